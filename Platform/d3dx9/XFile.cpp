#include "XFile.h"

#include <charconv>
#include <cmath>

namespace tqd3dx {

namespace {

constexpr int kMaxDepth = 64;

enum class Tok { End, Open, Close, Name, Number, String, Guid, Bad };

class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    Tok Next(std::string_view& word) {
        SkipBlanks();
        if (pos_ >= text_.size()) return Tok::End;
        const char c = text_[pos_];
        if (c == '{') return ++pos_, Tok::Open;
        if (c == '}') return ++pos_, Tok::Close;
        if (c == '"') {
            const std::size_t end = text_.find('"', pos_ + 1);
            if (end == std::string_view::npos) return Tok::Bad;
            word = text_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
            return Tok::String;
        }
        if (c == '<' || c == '[') {  // identifiers and template restrictions: not needed
            const std::size_t end = text_.find(c == '<' ? '>' : ']', pos_ + 1);
            if (end == std::string_view::npos) return Tok::Bad;
            pos_ = end + 1;
            return Tok::Guid;
        }
        const std::size_t start = pos_;
        if (IsNumberStart(c)) {
            while (pos_ < text_.size() && IsNumberChar(text_[pos_])) ++pos_;
            word = text_.substr(start, pos_ - start);
            return Tok::Number;
        }
        if (IsNameChar(c)) {
            while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
            word = text_.substr(start, pos_ - start);
            return Tok::Name;
        }
        return Tok::Bad;
    }

private:
    static bool IsNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }
    static bool IsNumberChar(char c) { return IsNumberStart(c) || c == 'e' || c == 'E'; }
    static bool IsNameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.' || static_cast<unsigned char>(c) >= 0x80;
    }
    void SkipBlanks() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';') {
                ++pos_;
            } else if (c == '#' || (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/')) {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool SkipTemplate(Lexer& lex) {
    std::string_view word;
    if (lex.Next(word) != Tok::Name || lex.Next(word) != Tok::Open) return false;
    for (int depth = 1; depth > 0;) {
        const Tok t = lex.Next(word);
        if (t == Tok::End || t == Tok::Bad) return false;
        depth += t == Tok::Open ? 1 : t == Tok::Close ? -1 : 0;
    }
    return true;
}

bool ParseBody(Lexer& lex, XObject& object, int depth);

// An object from its type name on: [name] { body }.
bool ParseObject(Lexer& lex, std::string_view type, XObject& object, int depth) {
    object.type = std::string(type);
    std::string_view word;
    Tok after = lex.Next(word);
    if (after == Tok::Name) {
        object.name = std::string(word);
        after = lex.Next(word);
    }
    return after == Tok::Open && ParseBody(lex, object, depth);
}

// The body of an object after its opening brace, up to and including the closing one.
bool ParseBody(Lexer& lex, XObject& object, int depth) {
    if (depth > kMaxDepth) return false;
    std::string_view word;
    for (;;) {
        const Tok t = lex.Next(word);
        switch (t) {
        case Tok::Close: return true;
        case Tok::End:
        case Tok::Bad: return false;
        case Tok::Guid: break;
        case Tok::String: object.values.push_back({true, 0, std::string(word)}); break;
        case Tok::Number: {
            double v = 0;
            if (word.size() > 1 && word[0] == '+') word.remove_prefix(1);
            const auto r = std::from_chars(word.data(), word.data() + word.size(), v);
            if (r.ec != std::errc() || r.ptr != word.data() + word.size() || !std::isfinite(v)) return false;
            object.values.push_back({false, v, {}});
            break;
        }
        case Tok::Open: {  // a reference: { Name } or { Name <guid> }
            std::string_view name;
            if (lex.Next(name) != Tok::Name) return false;
            Tok after = lex.Next(word);
            if (after == Tok::Guid) after = lex.Next(word);
            if (after != Tok::Close) return false;
            object.references.emplace_back(name);
            break;
        }
        case Tok::Name: {
            XObject child;
            if (!ParseObject(lex, word, child, depth + 1)) return false;
            object.children.push_back(std::move(child));
            break;
        }
        }
    }
}

}  // namespace

const XObject* XObject::Child(std::string_view childType) const {
    for (const XObject& c : children)
        if (c.type == childType) return &c;
    return nullptr;
}

std::optional<std::vector<XObject>> ParseXFile(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kHeader = 16;
    if (bytes.size() < kHeader) return std::nullopt;
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (all.substr(0, 4) != "xof " || all.substr(8, 4) != "txt ") return std::nullopt;
    Lexer lex(all.substr(kHeader));
    std::vector<XObject> objects;
    std::string_view word;
    for (;;) {
        const Tok t = lex.Next(word);
        if (t == Tok::End) return objects;
        if (t != Tok::Name) return std::nullopt;
        if (word == "template") {
            if (!SkipTemplate(lex)) return std::nullopt;
            continue;
        }
        XObject object;
        if (!ParseObject(lex, word, object, 1)) return std::nullopt;
        objects.push_back(std::move(object));
    }
}

bool XCursor::Number(double& out) {
    if (next_ >= values_.size() || values_[next_].isString) return false;
    out = values_[next_++].number;
    return true;
}

bool XCursor::Float(float& out) {
    double v = 0;
    if (!Number(v) || std::fabs(v) > 3.0e38) return false;
    out = static_cast<float>(v);
    return true;
}

bool XCursor::Count(std::uint32_t& out, std::uint64_t limit) {
    double v = 0;
    if (!Number(v) || v < 0 || v != std::floor(v) || v > static_cast<double>(limit)) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool XCursor::String(std::string& out) {
    if (next_ >= values_.size() || !values_[next_].isString) return false;
    out = values_[next_++].text;
    return true;
}

}  // namespace tqd3dx
