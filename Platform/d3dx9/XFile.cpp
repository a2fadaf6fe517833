/*
 * Turns the bytes of an X file into a tree of objects and reads their values back in order.
 * ParseXFile picks a lexer from the header, and both lexers give the same kinds of token, so one
 * set of templated parsing functions serves the text and binary forms. ParseObject and ParseBody
 * call each other for nested objects, while template definitions are skipped. A bad token or a
 * misplaced one fails the whole parse, so no partial tree is returned. XCursor then steps through
 * one object's flat value list.
 */
#include "XFile.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "XFileFormat.h"

namespace tqd3dx {

namespace {

// Bounds the recursion, as each nested object adds a ParseObject and a ParseBody call to the
// stack. Top-level bodies have depth 1, so 64 levels are accepted and the 65th fails.
constexpr int kMaxDepth = 64;

// Keyword: a word of a template's definition that the binary form codes as a token of its own.
enum class Tok { End, Open, Close, Name, Number, String, Guid, Keyword, Bad };

struct Token {
    Tok kind = Tok::End;
    // A view into the file's bytes, not a copy, so anything kept in the tree must be copied to a
    // std::string. It is set only for names and strings, and for the text of numbers in the text
    // form; after other tokens it may still hold an earlier word.
    std::string_view word;  // names and strings
    double number = 0;
};

class TextLexer {
public:
    explicit TextLexer(std::string_view text) : text_(text) {}

    Tok Next(Token& token) {
        token.kind = Scan(token.word);
        if (token.kind == Tok::Number) {
            std::string_view w = token.word;
            // std::from_chars does not accept a leading plus sign.
            if (w.size() > 1 && w[0] == '+') w.remove_prefix(1);
            const auto r = std::from_chars(w.data(), w.data() + w.size(), token.number);
            // The whole run must convert: if 1.2.3 was scanned as one run, conversion stops at the
            // second point and the token is bad. Values out of range for a double are refused too.
            if (r.ec != std::errc() || r.ptr != w.data() + w.size() || !std::isfinite(token.number)) token.kind = Tok::Bad;
        }
        return token.kind;
    }

private:
    Tok Scan(std::string_view& word) {
        SkipBlanks();
        if (pos_ >= text_.size()) return Tok::End;
        const char c = text_[pos_];
        if (c == '{') return ++pos_, Tok::Open;
        if (c == '}') return ++pos_, Tok::Close;
        // The word excludes the quotes. There are no escapes, so the next quote always ends the
        // string.
        if (c == '"') {
            const std::size_t end = text_.find('"', pos_ + 1);
            if (end == std::string_view::npos) return Tok::Bad;
            word = text_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
            return Tok::String;
        }
        // Both bracketed forms come out as Guid, which ParseBody drops and SkipTemplate passes
        // over.
        if (c == '<' || c == '[') {  // identifiers and template restrictions: not needed
            const std::size_t end = text_.find(c == '<' ? '>' : ']', pos_ + 1);
            if (end == std::string_view::npos) return Tok::Bad;
            pos_ = end + 1;
            return Tok::Guid;
        }
        const std::size_t start = pos_;
        // Tested before names, so a character that could start either one begins a number.
        if (xfile::IsNumberStart(c)) {
            while (pos_ < text_.size() && xfile::IsNumberChar(text_[pos_])) ++pos_;
            word = text_.substr(start, pos_ - start);
            return Tok::Number;
        }
        if (xfile::IsNameChar(c)) {
            while (pos_ < text_.size() && xfile::IsNameChar(text_[pos_])) ++pos_;
            word = text_.substr(start, pos_ - start);
            return Tok::Name;
        }
        return Tok::Bad;
    }

    void SkipBlanks() { pos_ = xfile::SkipBlanks(text_, pos_); }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// The binary token form: each token a u16 code and its record, read with a bounded cursor. The
// members of an integer or float list come out one number at a time.
class BinaryLexer {
public:
    BinaryLexer(std::span<const std::uint8_t> bytes, bool doubles) : bytes_(bytes), doubles_(doubles) {}

    Tok Next(Token& token) {
        token.kind = Scan(token);
        return token.kind;
    }

private:
    Tok Scan(Token& token) {
        // Finishes a list begun by an earlier call before another token code is read.
        if (listLeft_ > 0) {
            --listLeft_;
            return ListNumber(token);
        }
        for (;;) {
            // The data may end only between tokens; a single leftover byte fails the read of the
            // code and is bad.
            if (pos_ == bytes_.size()) return Tok::End;
            std::uint16_t code = 0;
            if (!Read(code)) return Tok::Bad;
            std::uint32_t count = 0;
            switch (code) {
            case xfile::kComma:
            case xfile::kSemicolon: continue;
            case xfile::kName:
            case xfile::kString:
                if (!Read(count) || count > bytes_.size() - pos_) return Tok::Bad;
                token.word = std::string_view(reinterpret_cast<const char*>(bytes_.data() + pos_), count);
                pos_ += count;
                return code == xfile::kName ? Tok::Name : Tok::String;
            case xfile::kInteger:
                if (!Read(count)) return Tok::Bad;
                token.number = count;
                return Tok::Number;
            case xfile::kGuid: return Skip(16) ? Tok::Guid : Tok::Bad;
            case xfile::kIntegerList:
            case xfile::kFloatList: {
                listFloats_ = code == xfile::kFloatList;
                const std::size_t size = listFloats_ ? (doubles_ ? 8 : 4) : 4;
                // Dividing the bytes left avoids the overflow that count * size could give. With
                // 40 bytes left and 8-byte doubles, a count of 5 passes and 6 fails.
                if (!Read(count) || count > (bytes_.size() - pos_) / size) return Tok::Bad;
                // An empty list has no number to return, so scanning goes on to the next token.
                if (count == 0) continue;
                // The first member is returned now and the rest by later calls: a count of 3
                // leaves 2 here.
                listLeft_ = count - 1;
                return ListNumber(token);
            }
            case xfile::kOpenBrace: return Tok::Open;
            case xfile::kCloseBrace: return Tok::Close;
            // Given as the name the text form would yield, so ParseObjects recognises templates in
            // both forms with one test.
            case xfile::kTemplate: token.word = "template"; return Tok::Name;
            default:
                if ((code >= xfile::kOpenParen && code <= xfile::kDot) || (code >= xfile::kWord && code <= xfile::kArray))
                    return Tok::Keyword;
                return Tok::Bad;
            }
        }
    }

    // The next member of the list being read (its bytes were counted when the list began).
    Tok ListNumber(Token& token) {
        if (!listFloats_) {
            std::uint32_t v = 0;
            Read(v);
            token.number = v;
        } else if (doubles_) {
            double d = 0;
            Read(d);
            token.number = d;
        } else {
            float f = 0;
            Read(f);
            token.number = f;
        }
        return std::isfinite(token.number) ? Tok::Number : Tok::Bad;
    }

    template <class T>
    bool Read(T& out) {  // little-endian, as the machine
        // pos_ never passes the end, so the subtraction cannot wrap; comparing pos_ + size instead
        // could overflow. The copy also copes with values that are not aligned.
        if (sizeof out > bytes_.size() - pos_) return false;
        std::memcpy(&out, bytes_.data() + pos_, sizeof out);
        pos_ += sizeof out;
        return true;
    }
    bool Skip(std::size_t n) {
        if (n > bytes_.size() - pos_) return false;
        pos_ += n;
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    bool doubles_;
    std::size_t pos_ = 0;
    std::uint32_t listLeft_ = 0;
    bool listFloats_ = false;
};

template <class Lexer>
bool SkipTemplate(Lexer& lex) {
    // The word "template" has already been read. After the name and opening brace only the brace
    // depth matters, and the loop ends at the brace that matches the first.
    Token token;
    if (lex.Next(token) != Tok::Name || lex.Next(token) != Tok::Open) return false;
    for (int depth = 1; depth > 0;) {
        const Tok t = lex.Next(token);
        if (t == Tok::End || t == Tok::Bad) return false;
        depth += t == Tok::Open ? 1 : t == Tok::Close ? -1 : 0;
    }
    return true;
}

template <class Lexer>
bool ParseBody(Lexer& lex, XObject& object, int depth);

// An object from its type name on: [name] { body }.
template <class Lexer>
bool ParseObject(Lexer& lex, std::string_view type, XObject& object, int depth) {
    object.type = std::string(type);
    Token token;
    Tok after = lex.Next(token);
    // The name is optional; without one, this token must already be the opening brace.
    if (after == Tok::Name) {
        object.name = std::string(token.word);
        after = lex.Next(token);
    }
    return after == Tok::Open && ParseBody(lex, object, depth);
}

// The body of an object after its opening brace, up to and including the closing one.
template <class Lexer>
bool ParseBody(Lexer& lex, XObject& object, int depth) {
    if (depth > kMaxDepth) return false;
    Token token;
    for (;;) {
        switch (lex.Next(token)) {
        case Tok::Close: return true;
        case Tok::End:
        case Tok::Keyword:
        case Tok::Bad: return false;
        case Tok::Guid: break;
        case Tok::String: object.values.push_back({true, 0, std::string(token.word)}); break;
        case Tok::Number: object.values.push_back({false, token.number, {}}); break;
        case Tok::Open: {  // a reference: { Name } or { Name <guid> }
            if (lex.Next(token) != Tok::Name) return false;
            // Kept apart because the next call may overwrite token.word; the view itself still
            // points into the file's bytes.
            const std::string_view name = token.word;
            Tok after = lex.Next(token);
            if (after == Tok::Guid) after = lex.Next(token);
            if (after != Tok::Close) return false;
            object.references.emplace_back(name);
            break;
        }
        case Tok::Name: {
            XObject child;
            // Any name inside a body starts a nested object, which joins the tree only once its
            // closing brace has been read.
            if (!ParseObject(lex, token.word, child, depth + 1)) return false;
            object.children.push_back(std::move(child));
            break;
        }
        }
    }
}

template <class Lexer>
std::optional<std::vector<XObject>> ParseObjects(Lexer lex) {
    std::vector<XObject> objects;
    Token token;
    for (;;) {
        const Tok t = lex.Next(token);
        // Reaching the end between objects is the only success, so input with no objects gives an
        // empty vector rather than nullopt.
        if (t == Tok::End) return objects;
        if (t != Tok::Name) return std::nullopt;
        if (token.word == "template") {
            if (!SkipTemplate(lex)) return std::nullopt;
            continue;
        }
        XObject object;
        if (!ParseObject(lex, token.word, object, 1)) return std::nullopt;
        objects.push_back(std::move(object));
    }
}

}  // namespace

// Looks at direct children only and returns the first match in file order. The pointer refers into
// children, so changing that vector can invalidate it.
const XObject* XObject::Child(std::string_view childType) const {
    for (const XObject& c : children)
        if (c.type == childType) return &c;
    return nullptr;
}

std::optional<std::vector<XObject>> ParseXFile(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < xfile::kHeaderSize) return std::nullopt;
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Compares exactly four characters, as the header fields have no terminator. In "xof 0303txt
    // 0032" the form is at 8 and the float size at 12; the version at 4 is not checked.
    auto field = [&](std::size_t at, const char (&value)[4]) { return all.substr(at, 4) == std::string_view(value, 4); };
    if (!field(0, xfile::kMagic)) return std::nullopt;
    if (field(8, xfile::kText)) return ParseObjects(TextLexer(all.substr(xfile::kHeaderSize)));
    const bool doubles = field(12, xfile::kFloats64);
    if (field(8, xfile::kBinary) && (doubles || field(12, xfile::kFloats32)))
        return ParseObjects(BinaryLexer(bytes.subspan(xfile::kHeaderSize), doubles));
    return std::nullopt;  // compressed forms
}

// On failure neither the cursor nor out changes, so the caller can try String on the same value.
bool XCursor::Number(double& out) {
    if (next_ >= values_.size() || values_[next_].isString) return false;
    out = values_[next_++].number;
    return true;
}

bool XCursor::Float(float& out) {
    double v = 0;
    // The limit lies just under the largest float, about 3.4e38, so the cast cannot overflow. A
    // value refused for its size has still been consumed.
    if (!Number(v) || std::fabs(v) > 3.0e38) return false;
    out = static_cast<float>(v);
    return true;
}

bool XCursor::Count(std::uint32_t& out, std::uint64_t limit) {
    double v = 0;
    // With a limit of 10, the value 3 passes while -1, 3.5 and 11 fail; as in Float, a refused
    // number is already consumed.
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
