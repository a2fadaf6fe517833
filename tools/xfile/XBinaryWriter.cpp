/*
 * Converts a text X file to binary tokens in one forward pass. Run checks and rewrites the header,
 * then calls Token until the text ends; Token picks a handler by the first character. Numbers wait
 * in run_ while their kind stays the same, and the other tokens go out through Plain, which
 * flushes that run first, so output keeps the order of the text. Two depth counters follow the
 * braces and decide when type keywords apply. A failure throws, and the partial output is dropped.
 */
#include "tools/xfile/XBinaryWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Platform/d3dx9/XFileFormat.h"

namespace xtool {

namespace {

class Writer {
public:
    explicit Writer(std::string_view text) : text_(text) {}

    std::vector<std::uint8_t> Run() {
        // The size test must come first, since substr throws std::out_of_range when its start lies
        // past the end.
        if (text_.size() < xfile::kHeaderSize || text_.substr(0, 4) != std::string_view(xfile::kMagic, 4) ||
            text_.substr(8, 4) != std::string_view(xfile::kText, 4))
            Fail("not a text X file");
        // The first eight bytes pass through unchanged, so "xof 0303txt 0032" keeps its "xof
        // 0303".
        out_.insert(out_.end(), text_.begin(), text_.begin() + 8);
        out_.insert(out_.end(), xfile::kBinary, xfile::kBinary + 4);
        out_.insert(out_.end(), xfile::kFloats32, xfile::kFloats32 + 4);
        pos_ = xfile::kHeaderSize;
        while (Token()) {
        }
        // Numbers at the very end have no later token to push them out.
        Flush();
        // This also catches a template whose opening brace never came, where the depth is still
        // -1.
        if (templateDepth_ != 0) Fail("unclosed template");
        if (braceDepth_ != 0) Fail("unclosed brace");
        return std::move(out_);
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        // Lines are counted only on failure, from the start up to pos_. Words and numbers have
        // been stepped over by then, so the line is the one where they end.
        int line = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
        throw std::runtime_error("line " + std::to_string(line) + ": " + what);
    }
    // Both integer writers put the low byte first, whatever the host's byte order.
    void U16(std::uint32_t v) {
        out_.push_back(static_cast<std::uint8_t>(v));
        out_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Bytes(std::string_view s) {
        U32(static_cast<std::uint32_t>(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    // A run of numbers ends at anything else: written as one list.
    void Flush() {
        // Plain calls this before each token, so an empty run must not produce a list of length
        // zero.
        if (run_.empty()) return;
        U16(runFloats_ ? xfile::kFloatList : xfile::kIntegerList);
        U32(static_cast<std::uint32_t>(run_.size()));
        for (double v : run_) {
            if (runFloats_) {
                const float f = static_cast<float>(v);
                std::uint32_t bits;
                std::memcpy(&bits, &f, 4);
                U32(bits);
            } else {
                // Number lets only whole values from 0 to 4294967295 into an integer run, so this
                // cast loses nothing.
                U32(static_cast<std::uint32_t>(v));
            }
        }
        run_.clear();
    }
    void Plain(std::uint16_t token) {
        Flush();
        U16(token);
    }
    void Number(std::string_view word) {
        // std::from_chars does not accept a leading plus. A lone "+" is kept and then fails as a
        // bad number.
        if (word.size() > 1 && word[0] == '+') word.remove_prefix(1);
        double v = 0;
        const auto r = std::from_chars(word.data(), word.data() + word.size(), v);
        if (r.ec != std::errc() || r.ptr != word.data() + word.size() || !std::isfinite(v)) Fail("bad number");
        // The spelling counts as well as the value: 5 is an integer, but 5.0, 5e0, -5 and
        // 4294967296 are floats.
        const bool integer = word.find_first_of(".eE") == std::string_view::npos && v >= 0 && v <= 4294967295.0;
        // The two flags have opposite senses, so equality means the kind has changed. The values
        // 3, 1.5, 2.5 become an integer list of one and a float list of two.
        if (!run_.empty() && runFloats_ == integer) Flush();
        runFloats_ = !integer;
        run_.push_back(v);
    }
    void Guid(std::string_view g) {  // 8-4-4-4-12 hex digits
        std::string hex;
        for (char c : g)
            if (c != '-') hex += c;
        if (hex.size() != 32 || g.size() != 36) Fail("bad GUID");
        auto field = [&](std::size_t at, std::size_t digits) {
            std::uint32_t v = 0;
            const auto r = std::from_chars(hex.data() + at, hex.data() + at + digits, v, 16);
            if (r.ec != std::errc() || r.ptr != hex.data() + at + digits) Fail("bad GUID");
            return v;
        };
        Plain(xfile::kGuid);
        // The first three fields are written as numbers, low byte first, so 01234567 becomes 67 45
        // 23 01. The last eight bytes keep the order in which they are written in the text.
        U32(field(0, 8));
        U16(field(8, 4));
        U16(field(12, 4));
        for (std::size_t i = 16; i < 32; i += 2) out_.push_back(static_cast<std::uint8_t>(field(i, 2)));
    }
    void Word(std::string_view word) {
        struct Keyword {
            const char* text;
            xfile::Token token;
        };
        static constexpr Keyword kKeywords[] = {
            {"WORD", xfile::kWord},   {"DWORD", xfile::kDword},     {"FLOAT", xfile::kFloat},
            {"DOUBLE", xfile::kDouble}, {"CHAR", xfile::kChar},     {"UCHAR", xfile::kUchar},
            {"SWORD", xfile::kSword}, {"SDWORD", xfile::kSdword},   {"VOID", xfile::kVoid},
            {"STRING", xfile::kLpstr}, {"UNICODE", xfile::kUnicode}, {"CSTRING", xfile::kCstring},
            {"array", xfile::kArray},
        };
        if (word == "template") {
            if (templateDepth_ != 0) Fail("template inside a template");
            Plain(xfile::kTemplate);
            templateDepth_ = -1;  // its name and brace come next
            return;
        }
        // Keywords count only inside a template's braces. At depth -1 the template's own name is
        // being read, and outside templates a word such as FLOAT is an ordinary name.
        if (templateDepth_ > 0)
            for (const Keyword& k : kKeywords)
                if (word == k.text) return Plain(k.token);
        Plain(xfile::kName);
        Bytes(word);
    }
    void Brace(bool open) {
        if (!open && braceDepth_ == 0) Fail("unexpected '}'");
        braceDepth_ += open ? 1 : -1;
        Plain(open ? xfile::kOpenBrace : xfile::kCloseBrace);
        if (templateDepth_ == 0) return;
        // The first opening brace takes -1 to 1, nested ones add one, and the closing brace that
        // brings it back to 0 ends the template.
        templateDepth_ = open ? (templateDepth_ < 0 ? 1 : templateDepth_ + 1) : templateDepth_ - 1;
    }
    // One token of the text; false at its end.
    bool Token() {
        pos_ = xfile::SkipBlanks(text_, pos_);
        if (pos_ >= text_.size()) return false;
        const char c = text_[pos_];
        auto until = [&](char end) {
            // Neither closing character can be escaped: the first one found ends the token. If
            // none is found, pos_ still marks the opener, so the error names its line.
            const std::size_t at = text_.find(end, pos_ + 1);
            if (at == std::string_view::npos) Fail(std::string("no closing ") + end);
            const std::string_view inside = text_.substr(pos_ + 1, at - pos_ - 1);
            pos_ = at + 1;
            return inside;
        };
        auto span = [&](bool (*in)(char)) {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && in(text_[pos_])) ++pos_;
            return text_.substr(start, pos_ - start);
        };
        if (c == '{' || c == '}') {
            ++pos_;
            Brace(c == '{');
        } else if (c == '"') {
            const std::string_view s = until('"');
            Plain(xfile::kString);
            Bytes(s);
            // This semicolon is written whatever follows the string in the text.
            U16(xfile::kSemicolon);
        } else if (c == '<') {
            Guid(until('>'));
        } else if (c == '[' || c == ']' || c == '(' || c == ')') {
            ++pos_;
            Plain(c == '[' ? xfile::kOpenBracket : c == ']' ? xfile::kCloseBracket : c == '(' ? xfile::kOpenParen
                                                                                                : xfile::kCloseParen);
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || (c == '.' && templateDepth_ <= 0)) {
            // A leading dot starts a number such as .5 only outside a template's braces. Inside
            // them each dot becomes its own token, so [...] gives a bracket, three dots and a
            // bracket.
            Number(span(&xfile::IsNumberChar));
        } else if (c == '.') {
            ++pos_;
            Plain(xfile::kDot);
        } else if (xfile::IsNameChar(c)) {
            Word(span(&xfile::IsNameChar));
        } else {
            Fail(std::string("unexpected '") + c + "'");
        }
        return true;
    }

    // Only a view, so the caller's text must outlive the Writer.
    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<std::uint8_t> out_;
    // A double holds every 32-bit unsigned integer exactly, so one vector serves both kinds.
    std::vector<double> run_;
    // Has meaning only while run_ is not empty.
    bool runFloats_ = false;
    int templateDepth_ = 0;  // braces open inside a template (-1: before its first)
    int braceDepth_ = 0;
};

}  // namespace

// Run moves its output away, so each conversion gets a fresh Writer.
std::vector<std::uint8_t> TextToBinary(std::string_view text) { return Writer(text).Run(); }

}  // namespace xtool
