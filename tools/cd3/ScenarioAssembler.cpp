/*
 * Assembles scenario source into a table file, one command per line. SourceToCp932 turns UTF-8
 * into the double-byte text that Assemble expects. For each line, LineParser makes tokens, a
 * Reader walks them, and a branch chosen by the first word fills a Command, which is then written
 * as one header unit followed by one unit per argument. Labels become records holding code
 * offsets, and uses of local labels are checked only after the last line, so forward jumps work.
 * Errors in the source leave as AsmError with its name and line; overlong text lines only add a
 * warning.
 */
#include "tools/cd3/ScenarioAssembler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <windows.h>

#include "Common/ScenarioControl/TableFileFormat.h"
#include "Common/ScenarioControl/TableFileKeys.h"
#include "tools/cd3/ScenarioMnemonics.h"
#include "tools/cd3/TableFileWriter.h"

namespace tq::cd3 {

// Counts characters, not bytes: one single-byte letter and one double-byte character are 3 bytes
// but count as 2. A lead byte at the very end has no partner and counts as one, so the scan cannot
// step past the end.
int CountSjisChars(std::string_view s) {
    int n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        i += IsDBCSLeadByte(b) && i + 1 < s.size() ? 2 : 1;
    }
    return n;
}

namespace {

// The quoted flag keeps a string apart from a keyword of the same spelling: "goto" in quotes is
// text, bare goto is a command word.
struct Token {
    std::string text;
    bool quoted = false;
};

// Which fields matter depends on the tag: strings and records use bytes, other tags use word and
// value. A return label carries no text here; Assemble makes it once the command's offset is
// known.
struct Arg {
    std::uint16_t tag = cdformat::kArgInt;
    std::uint16_t word = 0;
    std::uint32_t value = 0;
    std::string bytes;      // string or record payload
    bool isReturn = false;  // the command's own return label
};

// The opcode, word and value become the command's header unit. A branch sets word only when it
// must differ from the argument count.
struct Command {
    std::uint16_t opcode = 0;
    std::uint32_t value = 0;
    int word = -1;  // -1: the number of arguments
    std::vector<Arg> args;
};

// Made afresh for each source line so that Fail can report the right line. It keeps references to
// the source name and the variable map, so both must outlive it.
class LineParser {
public:
    LineParser(const std::string& source, int line, const std::map<std::string, std::uint16_t>& vars)
        : m_source(source), m_line(line), m_vars(vars) {}

    [[noreturn]] void Fail(const std::string& message) const { throw AsmError(m_source, m_line, message); }

    // A comment mark counts only where a token would start: in a;b the semicolon belongs to the
    // word, in a ;b it ends the line. A quote ends a bare word, so x"y" gives two tokens, and an
    // empty string still gives one.
    std::vector<Token> Tokenize(std::string_view text) const {
        std::vector<Token> out;
        std::size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == ';' || c == '#') {
                break;
            } else if (c == '"') {
                Token t{"", true};
                ++i;
                for (;; ++i) {
                    if (i >= text.size()) Fail("unterminated string");
                    const char d = text[i];
                    if (d == '"') break;
                    // A double-byte character is copied whole: its trail byte may be 0x5C.
                    if (IsDBCSLeadByte(static_cast<BYTE>(d)) && i + 1 < text.size()) {
                        t.text += d;
                        t.text += text[++i];
                    } else if (d == '\\' && i + 1 < text.size()) {
                        // Backslash n becomes a newline; any other escaped character stands for
                        // itself, which is how a quote or a backslash gets into a string.
                        const char e = text[++i];
                        t.text += e == 'n' ? '\n' : e;
                    } else {
                        t.text += d;
                    }
                }
                ++i;
                out.push_back(t);
            } else {
                Token t;
                while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '"')
                    t.text += text[i++];
                out.push_back(t);
            }
        }
        return out;
    }

    // Base 0 lets strtoll read decimal, 0x hex and octal with a leading zero, so 010 is 8. The
    // range covers signed and unsigned 32-bit spellings: -1 and 0xFFFFFFFF both pass and become
    // the same word after the cast. Too large a literal saturates and is refused by the range
    // test, and *out is written only on success.
    static bool ParseNumber(const std::string& s, long long* out) {
        if (s.empty()) return false;
        char* end = nullptr;
        const long long v = std::strtoll(s.c_str(), &end, 0);
        if (*end != '\0' || v < -2147483648LL || v > 0xFFFFFFFFLL) return false;
        *out = v;
        return true;
    }

    std::uint32_t Number(const Token& t, const char* what) const {
        long long v = 0;
        if (t.quoted || !ParseNumber(t.text, &v)) Fail(std::string("expected a number for ") + what + ", got '" + t.text + "'");
        return static_cast<std::uint32_t>(v);
    }

    // The tests run in order. Quoted text is taken first, so a bare token is never empty when its
    // first character is read, and a lone "-" is caught before numbers while -5 still reaches
    // ParseNumber.
    Arg ParseArg(const Token& t) const {
        Arg a;
        long long v = 0;
        if (t.quoted) {
            a.tag = cdformat::kArgString;
            a.bytes = t.text;
        } else if (t.text == "-") {
            a.tag = cdformat::kArgInt;  // no file
        } else if (t.text == "ret") {
            a.tag = cdformat::kArgString;
            a.isReturn = true;
        } else if (t.text[0] == '$') {
            const auto it = m_vars.find(t.text.substr(1));
            if (it == m_vars.end()) Fail("unknown variable '" + t.text.substr(1) + "'");
            // The variable's number travels in the unit word; the value stays 0.
            a.tag = cdformat::kArgVariable;
            a.word = it->second;
        } else if (t.text[0] == '@' || t.text[0] == '&' || t.text[0] == '%') {
            if (!ParseNumber(t.text.substr(1), &v)) Fail("bad argument '" + t.text + "'");
            a.tag = t.text[0] == '@' ? cdformat::kArgFrameRef : t.text[0] == '&' ? cdformat::kArgFrameCopy : cdformat::kArgCell;
            a.value = static_cast<std::uint32_t>(v);
        } else if (t.text.rfind("pair:", 0) == 0) {
            const std::string rest = t.text.substr(5);
            const auto colon = rest.find(':');
            long long w = 0;
            if (colon == std::string::npos || !ParseNumber(rest.substr(0, colon), &w) ||
                !ParseNumber(rest.substr(colon + 1), &v))
                Fail("bad pair '" + t.text + "'");
            // Both halves are cut to 16 bits: pair:10:3 gives word 10 and value 3.
            a.tag = cdformat::kArgPair;
            a.word = static_cast<std::uint16_t>(w);
            a.value = static_cast<std::uint32_t>(v) & 0xFFFF;
        } else if (t.text.rfind("rec:", 0) == 0) {
            // Two hex digits make one byte, so rec:0AFF is the bytes 0A and FF, and a bare rec: is
            // an empty record.
            const std::string hex = t.text.substr(4);
            if (hex.size() % 2) Fail("record bytes need an even number of hex digits");
            a.tag = cdformat::kArgRecord;
            for (std::size_t i = 0; i < hex.size(); i += 2) {
                long long b = 0;
                if (!ParseNumber("0x" + hex.substr(i, 2), &b)) Fail("bad record byte in '" + t.text + "'");
                a.bytes += static_cast<char>(b);
            }
        } else if (ParseNumber(t.text, &v)) {
            a.tag = cdformat::kArgInt;
            a.value = static_cast<std::uint32_t>(v);
        } else {
            Fail("bad argument '" + t.text + "'");
        }
        return a;
    }

    static Arg String(const std::string& s) {
        Arg a;
        a.tag = cdformat::kArgString;
        a.bytes = s;
        return a;
    }
    static Arg Int(std::uint32_t v) {
        Arg a;
        a.value = v;
        return a;
    }
    static Arg Return() {
        Arg a = String("");
        a.isReturn = true;
        return a;
    }

private:
    const std::string& m_source;
    int m_line;
    const std::map<std::string, std::uint16_t>& m_vars;
};

// A cursor over one line's tokens. It holds references to the token list and the parser, and Next
// returns a reference into that list, so none of them may outlive the line being assembled.
struct Reader {
    const std::vector<Token>& t;
    std::size_t i;
    const LineParser& p;
    bool More() const { return i < t.size(); }
    // A quoted token never matches a keyword, so a string that spells "in" or "case" is still read
    // as a value.
    bool Is(const char* word) const { return i < t.size() && !t[i].quoted && t[i].text == word; }
    const Token& Next(const char* what) {
        if (i >= t.size()) p.Fail(std::string("missing ") + what);
        return t[i++];
    }
    void Expect(const char* word) {
        if (!Is(word)) p.Fail(std::string("expected '") + word + "'");
        ++i;
    }
    std::string Label() {
        const Token& k = Next("label");
        return k.text;
    }
    // "in FILE" after a label, or the no-file placeholder.
    Arg File() {
        // Without a file the argument is the integer 0. Its tag matters later: a label is checked
        // against this source unless the file argument is a string.
        if (!Is("in")) return LineParser::Int(0);
        ++i;
        return p.ParseArg(Next("file"));
    }
    Arg Value() { return p.ParseArg(Next("value")); }
};


// Writes the low byte first and drops everything above 16 bits; 32-bit fields are written as two
// calls, low half first.
void Put16(std::string* out, std::uint32_t v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>(v >> 8 & 0xFF));
}

// The text command as the adventure text task reads it: opcode 1, word = argument count, value =
// items | ruby << 16; a record {text id, voice id} whose unit word is the name flag; the items
// (strings, and pairs {code, parameter}); then one record per ruby {line, column (1-based), base
// count, mode, scrambled length and bytes}.
void ParseText(Reader& r, Command& c, std::uint32_t& nextTextId) {
    // The options may come in any order, and a repeated one overrides the earlier. The opcode can
    // be replaced here, but the layout of the arguments stays the same.
    c.opcode = 1;
    bool name = false;
    std::uint32_t textId = nextTextId, voiceId = 0;
    for (;;) {
        if (r.Is("name")) {
            ++r.i;
            name = true;
        } else if (r.Is("id")) {
            ++r.i;
            textId = r.p.Number(r.Next("text id"), "the text id");
        } else if (r.Is("voice")) {
            ++r.i;
            voiceId = r.p.Number(r.Next("voice id"), "the voice id");
        } else if (r.Is("opcode")) {
            ++r.i;
            c.opcode = static_cast<std::uint16_t>(r.p.Number(r.Next("opcode"), "the opcode"));
        } else {
            break;
        }
    }
    // An explicit id restarts the numbering: after id 100 the next text command without an id gets
    // 101.
    nextTextId = textId + 1;
    std::vector<Arg> items, ruby;
    // The 1-based position of the next character, needed only for the ruby records. Strings move
    // the column; a newline in a string or an nl item starts a new line.
    int line = 1, column = 1;
    const auto pair = [&](std::uint32_t code, std::uint32_t param) {
        Arg a;
        a.tag = cdformat::kArgPair;
        a.word = static_cast<std::uint16_t>(code);
        a.value = param & 0xFFFF;
        items.push_back(a);
    };
    const auto run = [&](const std::string& text) {
        std::size_t from = 0;
        for (;;) {
            const std::size_t nl = text.find('\n', from);
            const std::string piece = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
            if (!piece.empty()) {
                items.push_back(LineParser::String(piece));
                column += CountSjisChars(piece);
            }
            if (nl == std::string::npos) break;
            pair(10, 0);
            ++line;
            column = 1;
            from = nl + 1;
        }
    };
    while (r.More()) {
        const Token& t = r.Next("text item");
        if (t.quoted) {
            run(t.text);
        } else if (t.text == "ruby") {
            const Token& base = r.Next("ruby base");
            const Token& reading = r.Next("ruby text");
            if (!base.quoted || !reading.quoted) r.p.Fail("ruby takes a quoted base and a quoted reading");
            std::uint32_t mode = 0;
            if (r.Is("mode")) {
                ++r.i;
                mode = r.p.Number(r.Next("ruby mode"), "the ruby mode");
            }
            // A ruby record holds one line, one column and one base count, so a base split over
            // two lines could not be described.
            if (base.text.find('\n') != std::string::npos) r.p.Fail("a ruby base is one line");
            Arg a;
            a.tag = cdformat::kArgRecord;
            // The record must be filled before run(base.text), since that call moves the column
            // past the base. After "AB" on a fresh line, the base is recorded at column 3.
            Put16(&a.bytes, static_cast<std::uint32_t>(line));
            Put16(&a.bytes, static_cast<std::uint32_t>(column));
            Put16(&a.bytes, static_cast<std::uint32_t>(CountSjisChars(base.text)));
            Put16(&a.bytes, mode);
            // The length is scrambled as a 32-bit value first and only then split into halves;
            // swapping these steps would change the stored bytes.
            const std::uint32_t length = static_cast<std::uint32_t>(reading.text.size()) ^ cdkeys::kTableLengthKey;
            Put16(&a.bytes, length & 0xFFFF);
            Put16(&a.bytes, length >> 16);
            for (const char ch : reading.text) a.bytes.push_back(static_cast<char>(ch ^ cdkeys::kTableByteKey));
            ruby.push_back(a);
            // The base is also shown as ordinary text, so it goes into the items too, and later
            // columns allow for it.
            run(base.text);
        } else if (t.text == "wait" || t.text == "wait2") {
            pair(t.text == "wait" ? 0x1B03 : 0x1B04, r.p.Number(r.Next("wait frames"), "the wait frames"));
        } else if (kTextCodes.count(t.text)) {
            pair(kTextCodes.at(t.text), 0);
            if (t.text == "nl") {
                ++line;
                column = 1;
            }
        } else if (t.text.rfind("code:", 0) == 0) {
            // Reuses the pair syntax: code:27:3 is parsed as pair:27:3, with the same checks and
            // errors.
            const Arg raw = r.p.ParseArg(Token{"pair:" + t.text.substr(5), false});
            items.push_back(raw);
        } else {
            r.p.Fail("unknown text item '" + t.text + "'");
        }
    }
    // The two counts share one 32-bit header value, so each must fit in 16 bits.
    if (items.size() > 0xFFFF || ruby.size() > 0xFFFF) r.p.Fail("too many text items");
    Arg ids;
    ids.tag = cdformat::kArgRecord;
    ids.word = name ? 1 : 0;
    Put16(&ids.bytes, textId & 0xFFFF);
    Put16(&ids.bytes, textId >> 16);
    Put16(&ids.bytes, voiceId & 0xFFFF);
    Put16(&ids.bytes, voiceId >> 16);
    // Three items and one ruby give 0x00010003. The arguments must follow in the same order, ids,
    // items, ruby, because only these counts tell the last two groups apart.
    c.value = static_cast<std::uint32_t>(items.size()) | static_cast<std::uint32_t>(ruby.size()) << 16;
    c.args.push_back(ids);
    c.args.insert(c.args.end(), items.begin(), items.end());
    c.args.insert(c.args.end(), ruby.begin(), ruby.end());
}

// The most characters on one line of a text command's items (runs between new lines).
int LongestTextLine(const Command& c) {
    // Ruby records are neither strings nor pairs, so readings add nothing to the width; their
    // bases count through the items. A pair with code 10 resets the running length, but the
    // longest value seen is kept.
    int longest = 0, line = 0;
    for (const Arg& a : c.args) {
        if (a.tag == cdformat::kArgString) line += CountSjisChars(a.bytes);
        if (a.tag == cdformat::kArgPair && a.word == 10) line = 0;
        longest = std::max(longest, line);
    }
    return longest;
}

// goto|call: the mode word.
std::uint32_t FlowMode(Reader& r) {
    // The callers store the result as the header value, and where it is 2 they also append a
    // return label.
    if (r.Is("goto")) {
        ++r.i;
        return 1;
    }
    if (r.Is("call")) {
        ++r.i;
        return 2;
    }
    r.p.Fail("expected 'goto' or 'call'");
}

// Emits groups of four arguments: join flag, left value, operator, right value. "$a == 1 or $b ==
// 2" gives 1, $a, op, 1, then 2, $b, op, 2. "always" is a single 0 instead. Groups are read to the
// end of the line, so this must be the last thing parsed; a join with nothing after it fails for
// want of a value.
void ParseCondition(Reader& r, Command& c) {
    if (r.Is("always")) {
        ++r.i;
        c.args.push_back(LineParser::Int(0));
        return;
    }
    std::uint32_t join = 1;  // the first group's flag
    for (;;) {
        c.args.push_back(LineParser::Int(join));
        c.args.push_back(r.Value());
        const Token& op = r.Next("operator");
        // Operators and joins with no name can be given as raw numbers, op:N and join:N.
        long long raw = 0;
        const auto it = kConditionOps.find(op.text);
        if (it != kConditionOps.end())
            c.args.push_back(LineParser::Int(it->second));
        else if (op.text.rfind("op:", 0) == 0 && LineParser::ParseNumber(op.text.substr(3), &raw))
            c.args.push_back(LineParser::Int(static_cast<std::uint32_t>(raw)));
        else
            r.p.Fail("unknown condition operator '" + op.text + "'");
        c.args.push_back(r.Value());
        if (!r.More()) return;
        const Token& j = r.Next("join");
        if (j.text == "and")
            join = 1;
        else if (j.text == "or")
            join = 2;
        else if (j.text.rfind("join:", 0) == 0 && LineParser::ParseNumber(j.text.substr(5), &raw))
            join = static_cast<std::uint32_t>(raw);
        else
            r.p.Fail("expected 'and' or 'or', got '" + j.text + "'");
    }
}

}  // namespace

// Converts one character at a time, so that a failure can name the exact character and its line.
std::string SourceToCp932(std::string_view utf8, const std::string& sourceName) {
    std::string out;
    int line = 1;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<std::uint8_t>(utf8[i]);
        // The lead byte gives the sequence length; 0 marks a byte that cannot start one. A
        // sequence cut off by the end of the text, or with a wrong continuation byte, is refused
        // just below.
        const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        bool valid = n != 0 && i + n <= utf8.size();
        for (std::size_t k = 1; valid && k < n; ++k) valid = (static_cast<std::uint8_t>(utf8[i + k]) & 0xC0) == 0x80;
        if (!valid) throw AsmError(sourceName, line, "bytes that are not UTF-8 text");
        const std::string_view ch = utf8.substr(i, n);
        const std::string code = tqwin::Utf8ToCp932(ch);
        // A "?" that did not come from a "?" is taken to mean that the character has no code.
        if (code == "?" && ch != "?") {
            // Rebuilds the code point for the message. For E2 82 AC, n is 3, the mask 0x7F >> 3
            // keeps 2 of the lead byte, and two six-bit steps give 0x82 and then 0x20AC.
            std::uint32_t cp = n == 1 ? b : b & (0x7F >> n);
            for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<std::uint8_t>(ch[k]) & 0x3F);
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
            throw AsmError(sourceName, line,
                           std::string(name) + " '" + std::string(ch) + "' has no Shift-JIS (CP932) code");
        }
        if (b == '\n') ++line;
        out += code;
        i += n;
    }
    return out;
}

// Globals and locals count their slots separately but share one set of names. Bit 15 marks a
// local, so slots end at 0x7FFF and local slot 5 is stored as 0x8005. A negative index takes the
// next slot; an explicit one moves the counter past it but never back, so 10 makes the next
// automatic slot at least 11.
void ScenarioAssembler::DeclareVariable(const std::string& name, bool local, int index) {
    int& next = local ? m_nextLocal : m_nextGlobal;
    const int slot = index < 0 ? next : index;
    if (slot < 0 || slot > 0x7FFF) throw std::invalid_argument("variable index out of range: " + name);
    if (slot >= next) next = slot + 1;
    if (!m_vars.emplace(name, static_cast<std::uint16_t>(slot | (local ? 0x8000 : 0))).second)
        throw std::invalid_argument("variable declared twice: " + name);
}

// Comes out in name order, the order of the map, not in slot order.
std::vector<VariableDef> ScenarioAssembler::Variables() const {
    std::vector<VariableDef> out;
    for (const auto& [name, number] : m_vars) out.push_back({name, number});
    return out;
}

// Text ids restart at 0 on every call, but declared variables stay, so a variable from an earlier
// source is still known and declaring its name again fails.
std::vector<std::uint8_t> ScenarioAssembler::Assemble(std::string_view source, const std::string& sourceName) {
    TableFileWriter w;
    m_nextTextId = 0;
    std::map<std::string, std::uint32_t> stringOffsets;
    std::set<std::string> labels1, labels2;
    struct Use {
        std::string label;
        int table;
        int line;
    };
    std::vector<Use> uses;

    // Equal strings share one copy in the data block. The lookup uses the plain text; scrambling
    // happens only when a new string is added.
    const auto dataOf = [&](const std::string& plain) -> std::uint32_t {
        const auto it = stringOffsets.find(plain);
        if (it != stringOffsets.end()) return it->second;
        const std::uint32_t at = w.AddData(ScrambleScriptString(plain));
        stringOffsets.emplace(plain, at);
        return at;
    };

    int lineNo = 0;
    std::size_t pos = 0;
    // The last line needs no newline: end becomes the source size, and pos then passes it and
    // stops the loop. CP932 trail bytes start at 0x40, so a newline byte is never half of a
    // character.
    while (pos <= source.size()) {
        std::size_t end = source.find('\n', pos);
        if (end == std::string_view::npos) end = source.size();
        const std::string_view text = source.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        LineParser p(sourceName, lineNo, m_vars);
        const std::vector<Token> tokens = p.Tokenize(text);
        if (tokens.empty()) continue;
        Reader r{tokens, 0, p};
        // The byte offset in the code block of the next unit to be written. A label takes this
        // value and so points at the command that follows it.
        const std::uint32_t here = static_cast<std::uint32_t>(w.UnitCount() * cdformat::kUnitSize);

        // Labels: "name:" (table 1) and "sub name:" (table 2), alone on their line.
        const std::string& first = tokens[0].text;
        if (!tokens[0].quoted && tokens.size() == 1 && first.size() > 1 && first.back() == ':') {
            const std::string name = first.substr(0, first.size() - 1);
            // Labels and call targets are separate sets, so one name may appear once in each.
            if (!labels1.insert(name).second) p.Fail("label defined twice: " + name);
            w.AddRecord(1, name, here);
            continue;
        }
        if (r.Is("sub") && tokens.size() == 2 && tokens[1].text.size() > 1 && tokens[1].text.back() == ':') {
            const std::string name = tokens[1].text.substr(0, tokens[1].text.size() - 1);
            if (!labels2.insert(name).second) p.Fail("call target defined twice: " + name);
            w.AddRecord(2, name, here);
            continue;
        }
        if (r.Is("var")) {
            ++r.i;
            const Token& kind = r.Next("'global' or 'local'");
            if (kind.text != "global" && kind.text != "local") p.Fail("expected 'global' or 'local'");
            const std::string name = r.Next("variable name").text;
            const int index = r.More() ? static_cast<int>(p.Number(r.Next("index"), "the index")) : -1;
            // DeclareVariable knows nothing of lines, so its exception is turned here into an
            // error with the line number.
            try {
                DeclareVariable(name, kind.text == "local", index);
            } catch (const std::invalid_argument& e) {
                p.Fail(e.what());
            }
            continue;
        }

        Command c;
        const std::string word = r.Next("command").text;
        // A label in a file named by a string cannot be checked against this source, so it is not
        // remembered.
        const auto useLabel = [&](const std::string& label, const Arg& file, int table) {
            if (file.tag != cdformat::kArgString) uses.push_back({label, table, lineNo});
        };
        if (kBareCommands.count(word)) {
            c.opcode = kBareCommands.at(word);
        } else if (word == "goto") {
            c.opcode = 13;
            const std::string label = r.Label();
            const Arg file = r.File();
            useLabel(label, file, 1);
            c.args = {LineParser::String(label), file};
        } else if (word == "call") {
            c.opcode = 12;
            const std::string label = r.Label();
            const Arg file = r.File();
            // Targets of call come from table 2, the "sub name:" labels; the other jumping
            // commands look in table 1.
            useLabel(label, file, 2);
            c.args = {LineParser::String(label), file};
            while (r.More()) c.args.push_back(r.Value());
            c.args.push_back(LineParser::Return());
        } else if (word == "callret") {
            c.opcode = 23;
            c.value = 2;
            const std::string label = r.Label();
            const Arg file = r.File();
            useLabel(label, file, 1);
            // Here the return label comes first and is always present, while call puts it last.
            c.args = {LineParser::Return(), LineParser::String(label), file};
        } else if (word == "ifrv") {
            c.opcode = 14;
            const Arg v = r.Value();
            c.value = FlowMode(r);
            const std::string label = r.Label();
            const Arg file = r.File();
            useLabel(label, file, 1);
            c.args = {v, LineParser::String(label), file};
            if (c.value == 2) c.args.push_back(LineParser::Return());
        } else if (word == "if") {
            const Arg a = r.Value();
            const Token& op = r.Next("comparison");
            const auto it = kCompareOps.find(op.text);
            if (it == kCompareOps.end()) p.Fail("unknown comparison '" + op.text + "'");
            c.opcode = it->second;
            const Arg b = r.Value();
            c.value = FlowMode(r);
            const std::string label = r.Label();
            const Arg file = r.File();
            useLabel(label, file, 1);
            c.args = {a, b, LineParser::String(label), file};
            if (c.value == 2) c.args.push_back(LineParser::Return());
        } else if (word == "switch") {
            c.opcode = 22;
            c.args.push_back(r.Value());
            c.value = FlowMode(r);
            std::string label = r.Label();
            Arg file = r.File();
            useLabel(label, file, 1);
            // The label before the first case is written ahead of the cases, each of which adds
            // value, label and file. A goto switch with two cases therefore has 1 + 2 + 2 * 3 = 9
            // arguments, and a call switch ends with a return label as a tenth.
            c.args.push_back(LineParser::String(label));
            c.args.push_back(file);
            while (r.More()) {
                r.Expect("case");
                c.args.push_back(r.Value());
                label = r.Label();
                file = r.File();
                useLabel(label, file, 1);
                c.args.push_back(LineParser::String(label));
                c.args.push_back(file);
            }
            if (c.value == 2) c.args.push_back(LineParser::Return());
        } else if (kMathOps.count(word)) {
            // Opcodes below 41 take exactly two values, and a third is caught by the leftover
            // check after the branches; from 41 on any number may follow.
            c.opcode = kMathOps.at(word);
            c.args.push_back(r.Value());
            c.args.push_back(r.Value());
            while (c.opcode >= 41 && r.More()) c.args.push_back(r.Value());
        } else if (kBitCommands.count(word)) {
            c.opcode = kBitCommands.at(word);
            // The fixed values come before the bit numbers. With opcode 50 or lower and five
            // values, two are fixed and the unit word is 3.
            const std::size_t fixed = c.opcode <= 50 ? 2 : 3;
            for (std::size_t k = 0; k < fixed; ++k) c.args.push_back(r.Value());
            while (r.More()) c.args.push_back(r.Value());
            c.word = static_cast<int>(c.args.size() - fixed);  // counts only the bit numbers
        } else if (word == "random") {
            c.opcode = 53;
            c.args = {r.Value()};
        } else if (word == "marker") {
            c.opcode = 54;
            c.args.push_back(r.Value());
            c.args.push_back(r.Value());
        } else if (word == "wait") {
            c.opcode = 102;
            c.args.push_back(r.Value());
            c.args.push_back(r.More() ? r.Value() : LineParser::Int(0));
        } else if (word == "ifjump" || word == "ifcall") {
            c.opcode = word == "ifjump" ? 365 : 366;
            c.value = word == "ifjump" ? 1 : 2;
            const std::string label = r.Label();
            const Arg file = r.File();
            useLabel(label, file, 1);
            // For ifcall the return label must go in before the label, as the condition groups
            // take up the rest of the arguments.
            if (c.opcode == 366) c.args.push_back(LineParser::Return());
            c.args.push_back(LineParser::String(label));
            c.args.push_back(file);
            ParseCondition(r, c);
        } else if (word == "text") {
            ParseText(r, c, m_nextTextId);
            // A width of 0 or less turns the check off. The command is still assembled when the
            // warning is added.
            if (const int longest = LongestTextLine(c); m_lineWidth > 0 && longest > m_lineWidth)
                m_warnings.push_back(sourceName + ":" + std::to_string(lineNo) + ": warning: a text line of " +
                                     std::to_string(longest) + " characters does not fit the message window (" +
                                     std::to_string(m_lineWidth) + ")");
        } else if (kPlainCommands.count(word)) {
            // Left-out trailing values are filled with 0, so the command is always written with
            // its full number of arguments.
            const PlainCommand& plain = kPlainCommands.at(word);
            c.opcode = plain.opcode;
            while (r.More()) c.args.push_back(r.Value());
            if (c.args.size() < plain.least || c.args.size() > plain.most)
                p.Fail(word + " takes " + std::to_string(plain.least) +
                       (plain.most > plain.least ? " to " + std::to_string(plain.most) : std::string()) + " values");
            while (c.args.size() < plain.most) c.args.push_back(LineParser::Int(0));
        } else if (kListCommands.count(word)) {
            // No padding here: the unit word carries the real number of values.
            const PlainCommand& list = kListCommands.at(word);
            c.opcode = list.opcode;
            while (r.More()) c.args.push_back(r.Value());
            if (c.args.size() < list.least) p.Fail(word + " takes at least " + std::to_string(list.least) + " values");
        } else if (kWordCommands.count(word)) {
            c.opcode = kWordCommands.at(word);
            c.value = p.Number(r.Next("number"), "the header word") & 0xFFFF;
        } else if (word == "bustup") {
            // The fade time, then six values per entry; header word 2 is the entry count.
            c.opcode = 151;
            while (r.More()) c.args.push_back(r.Value());
            // The empty case is tested first because size() - 1 would wrap around. With six values
            // per entry, 13 values are the fade time and 2 entries.
            const std::size_t entries = c.args.empty() ? 0 : (c.args.size() - 1) / kBustupEntryValues;
            if (c.args.empty() || (c.args.size() - 1) % kBustupEntryValues != 0 || entries == 0 ||
                entries > kBustupMaxEntries)
                p.Fail("bustup takes a fade time and 1 to 10 entries of six values");
            c.value = static_cast<std::uint32_t>(entries);
        } else if (word == "voiceplay") {
            // The voice id sits in header words 2 and 3; the command has no arguments.
            c.opcode = 92;
            c.value = p.Number(r.Next("voice id"), "the voice id");
        } else if (word == "op") {
            c.opcode = static_cast<std::uint16_t>(p.Number(r.Next("opcode"), "the opcode"));
            // The keys apply in the order written: mode replaces only the low half, value replaces
            // the whole. "value 0x50001 mode 2" gives 0x00050002, while the reverse order loses
            // the mode. word overrides the argument count.
            while (r.Is("mode") || r.Is("value") || r.Is("word")) {
                const std::string key = r.Next("key").text;
                const std::uint32_t v = p.Number(r.Next(key.c_str()), key.c_str());
                if (key == "mode")
                    c.value = (c.value & 0xFFFF0000u) | (v & 0xFFFF);
                else if (key == "value")
                    c.value = v;
                else
                    c.word = static_cast<int>(v);
            }
            while (r.More()) c.args.push_back(r.Value());
        } else {
            p.Fail("unknown command '" + word + "'");
        }
        // Catches extra tokens after commands with a fixed shape, which stop reading once they
        // have what they need.
        if (r.More()) p.Fail("unexpected '" + tokens[r.i].text + "'");

        const std::uint16_t unitWord =
            static_cast<std::uint16_t>(c.word >= 0 ? c.word : static_cast<int>(c.args.size()));
        w.AddUnit(c.opcode, unitWord, c.value);
        for (const Arg& a : c.args) {
            switch (a.tag) {
            case cdformat::kArgString: {
                std::string text = a.bytes;
                if (a.isReturn) {
                    // The label is built from the command's own offset, which makes it different
                    // for each command: at offset 64 it is "@ret:64", and table 3 maps that name
                    // back to 64.
                    text = "@ret:" + std::to_string(here);
                    w.AddRecord(3, text, here);
                }
                // The length is stored in the 16-bit unit word. An empty string gets kNoData in
                // place of an offset and adds nothing to the data.
                if (text.size() > 0xFFFF) p.Fail("string longer than 65535 bytes");
                if (text.empty())
                    w.AddUnit(a.tag, 0, cdformat::kNoData);
                else
                    w.AddUnit(a.tag, static_cast<std::uint16_t>(text.size()), dataOf(text));
                break;
            }
            case cdformat::kArgRecord:
                // Records are stored as they are, without the string scrambling and without
                // sharing equal ones. Their unit word comes from the argument, such as the name
                // flag of a text command.
                w.AddUnit(a.tag, a.word, w.AddData(a.bytes));
                break;
            default:
                w.AddUnit(a.tag, a.word, a.value);
                break;
            }
        }
    }
    // Runs after all lines are read, so a label may be used before it is defined. The error names
    // the line of the use.
    for (const Use& u : uses) {
        const std::set<std::string>& defined = u.table == 1 ? labels1 : labels2;
        if (!defined.count(u.label)) throw AsmError(sourceName, u.line, "undefined label '" + u.label + "'");
    }
    return w.Build();
}

}  // namespace tq::cd3
