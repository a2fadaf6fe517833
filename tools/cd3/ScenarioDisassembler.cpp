/*
 * Turns a loaded scenario table file back into assembler source, command by command.
 * DisassembleScenario loads the bytes and hands them to a Disassembler, whose constructor cuts the
 * code into units and indexes data offsets and labels. Run then walks the units, trying a named
 * form first, then the generic "op" form, then a dump in comments. The walk notes the variables
 * and return labels it meets, so the declarations at the top and the notes on leftovers can be
 * made only after it.
 */
#include "tools/cd3/ScenarioDisassembler.h"

#include <cstdio>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include <windows.h>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/ScenarioControl/TableFileFormat.h"
#include "Common/ScenarioControl/TableFileKeys.h"
#include "tools/cd3/ScenarioAssembler.h"
#include "tools/cd3/ScenarioMnemonics.h"

namespace tq::cd3 {

namespace {

// A command is a header unit followed by argument units, all of this shape. In a header, tag is
// the opcode, word counts arguments and value is a number whose use depends on the opcode; in an
// argument, tag is the kind and decides how word and value are read.
struct Unit {
    std::uint16_t tag = 0;
    std::uint16_t word = 0;
    std::uint32_t value = 0;
};

// Integers are stored unsigned but written signed: 0xFFFFFFFF comes out as -1.
std::string Signed(std::uint32_t v) { return std::to_string(static_cast<std::int32_t>(v)); }

// A token the tokenizer reads back as one word (labels, variable names).
bool IsBareWord(std::string_view s) {
    // An empty name would leave no token at all; Target writes it as a quoted "" instead.
    if (s.empty()) return false;
    for (const char c : s)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == ';' || c == '#') return false;
    return true;
}

// A quoted string the tokenizer reads back to the same bytes; none when the text ends in a lone
// lead byte (which would take the closing quote as its trail byte).
std::optional<std::string> Quote(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // A Shift-JIS trail byte can equal the backslash (0x5C), so a pair is copied whole and its
        // second byte is not escaped.
        if (IsDBCSLeadByte(static_cast<BYTE>(c))) {
            if (i + 1 >= s.size()) return std::nullopt;
            out += c;
            out += s[++i];
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            // The language goes line by line, so a raw line break would cut the string in two.
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Built byte by byte, so p needs no alignment: the bytes 34 12 give 0x1234.
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) { return Le16(p) | static_cast<std::uint32_t>(Le16(p + 2)) << 16; }

// Reverse lookup by linear search; an empty result means the table has no such opcode, which
// callers test for.
std::string NameOf(const std::map<std::string, std::uint16_t>& table, std::uint16_t opcode) {
    for (const auto& [name, op] : table)
        if (op == opcode) return name;
    return {};
}

// Good for one Run: printing a label removes it from m_labels, and the text id counter and the
// used sets carry over from command to command. Methods that return an optional give none when the
// form they try does not fit the units.
class Disassembler {
public:
    Disassembler(const CCdReader3Factor& file, const VariableNames& names) : m_file(file), m_names(names) {
        const BYTE* code = file.GetCodeStart();
        for (DWORD at = 0; at + cdformat::kUnitSize <= file.GetCodeSize(); at += cdformat::kUnitSize)
            m_units.push_back({Le16(code + at), Le16(code + at + 2), Le32(code + at + 4)});
        // Records carry no length, so RecordOf measures up to the next offset gathered here. All
        // units must be scanned before the walk, since the data after a record may belong to a
        // later command.
        for (const Unit& u : m_units)
            if ((u.tag == cdformat::kArgString && u.word != 0) || u.tag == cdformat::kArgRecord)
                m_dataOffsets.insert(u.value);
        // The end of the data closes the last record and guarantees that upper_bound in RecordOf
        // finds an entry.
        m_dataOffsets.insert(file.GetDataSize());
        // Tables 1 and 2 are kept by offset, where several labels may meet; table 3 holds the
        // return labels, which are looked up by name.
        for (int t = 1; t <= 3; ++t)
            for (DWORD i = 0; i < file.Table(t).count; ++i) {
                const CdRecordView r = file.Record(t, i);
                if (t == 3)
                    m_returns.insert({std::string(r.name), r.value});
                else
                    m_labels[r.value].push_back({t, std::string(r.name)});
            }
    }

    std::string Run() {
        std::string body;
        std::size_t i = 0;
        while (i < m_units.size()) {
            const std::uint32_t here = static_cast<std::uint32_t>(i * cdformat::kUnitSize);
            body += LabelsAt(here);
            const Unit& h = m_units[i];
            // Opcodes 49 to 52 have arguments the header word leaves uncounted, two for 49 and 50,
            // three for 51 and 52: setbits (49) with word 1 is followed by 3 units, testall (51)
            // with word 1 by 4.
            const std::size_t fixed = h.tag >= 49 && h.tag <= 52 ? (h.tag <= 50 ? 2 : 3) : 0;
            // Clamped to the units left, so a command cut off by the end of the code misses its
            // stated count and goes straight to Unwritable.
            const std::size_t n = std::min<std::size_t>(h.word + fixed, m_units.size() - i - 1);
            const std::span<const Unit> args(m_units.data() + i + 1, n);
            std::optional<std::string> line;
            if (h.word + fixed == n) {
                line = Command(h, args, here);
                if (!line) line = Raw(h, args, here);
            }
            body += line ? "    " + *line + "\n" : Unwritable(h, args, here);
            // Labels inside a command cannot be written; they are named in a comment.
            for (std::size_t k = 1; k <= n; ++k) body += LabelsAt(here + static_cast<std::uint32_t>(k * cdformat::kUnitSize), true);
            i += 1 + n;
        }
        // A label may also stand right after the last command.
        body += LabelsAt(static_cast<std::uint32_t>(m_units.size() * cdformat::kUnitSize));
        // LabelsAt erases what it returns, so the labels still here matched no unit offset.
        for (const auto& [offset, labels] : m_labels)
            for (const auto& [table, name] : labels)
                body += "; label " + std::to_string(table) + " " + name + " at " + std::to_string(offset) +
                        " lies past the code\n";
        // Return labels get no line of their own in the source, so those no command claimed are
        // named in a comment.
        for (const auto& [name, offset] : m_returns)
            if (!m_usedReturns.count(name))
                body += "; return label " + name + " " + std::to_string(offset) + " is not a command's own\n";
        std::string head;
        // Named variables are declared even when no command uses them. The set sorts by number,
        // which puts globals before locals, and the explicit index pins each number: an unnamed
        // 0x8003 becomes "var local l3 3".
        for (const auto& named : m_names) m_usedVariables.insert(named.first);
        for (const std::uint16_t number : m_usedVariables)
            head += std::string("var ") + (number & 0x8000 ? "local " : "global ") + VariableName(number) + " " +
                    std::to_string(number & 0x7FFF) + "\n";
        return head + (head.empty() ? "" : "\n") + body;
    }

private:
    std::string LabelsAt(std::uint32_t offset, bool inside = false) {
        const auto it = m_labels.find(offset);
        if (it == m_labels.end()) return {};
        std::string out;
        for (const auto& [table, name] : it->second) {
            if (inside || !IsBareWord(name))
                out += "; label " + std::to_string(table) + " " + name + " at " + std::to_string(offset) +
                       " cannot be written here\n";
            else
                out += (table == 2 ? "sub " : "") + name + ":\n";
        }
        m_labels.erase(it);
        return out;
    }

    std::string VariableName(std::uint16_t number) const {
        const auto it = m_names.find(number);
        // A name that would not read back as one word gives way to the numbered form.
        if (it != m_names.end() && IsBareWord(it->second)) return it->second;
        return (number & 0x8000 ? "l" : "g") + std::to_string(number & 0x7FFF);
    }

    std::optional<std::string> StringOf(const Unit& u) const {
        if (u.tag != cdformat::kArgString) return std::nullopt;
        // Length 0 is accepted only with the kNoData offset, as "" could not carry another offset.
        if (u.word == 0) return u.value == cdformat::kNoData ? std::optional<std::string>("") : std::nullopt;
        // The offset is tested first so that the subtraction cannot wrap.
        if (u.value > m_file.GetDataSize() || m_file.GetDataSize() - u.value < u.word) return std::nullopt;
        std::string s(reinterpret_cast<const char*>(m_file.GetDataStart()) + u.value, u.word);
        // String bytes are stored XORed with a single key byte; only the copy is decoded.
        for (char& c : s) c = static_cast<char>(c ^ cdkeys::kTableByteKey);
        return s;
    }

    // The bytes of a record: up to the next data anything points at.
    std::optional<std::string> RecordOf(const Unit& u) const {
        if (u.tag != cdformat::kArgRecord || u.value >= m_file.GetDataSize()) return std::nullopt;
        // With offsets 0, 8 and 20 gathered, the record at 8 is 12 bytes long. Bytes that nothing
        // points at count towards the record before them.
        const std::uint32_t end = *m_dataOffsets.upper_bound(u.value);
        return std::string(reinterpret_cast<const char*>(m_file.GetDataStart()) + u.value, end - u.value);
    }

    // A return label is the string "@ret:" plus the offset of the command's own header, and table
    // 3 must list it with that same offset: "@ret:48" with value 48 for the command at 48.
    // Anything else stays an ordinary string.
    bool IsReturn(const Unit& u, std::uint32_t here) const {
        const auto s = StringOf(u);
        const std::string name = "@ret:" + std::to_string(here);
        const auto it = m_returns.find(name);
        return s && *s == name && it != m_returns.end() && it->second == here;
    }

    bool IsInt(const Unit& u, std::uint32_t v) const {
        return u.tag == cdformat::kArgInt && u.word == 0 && u.value == v;
    }

    // Writes one argument as a token and marks the variable or return label in it as used; some
    // callers want only the marking. A field the token has no room for, such as a non-zero word on
    // an integer, gives none instead of being dropped.
    std::optional<std::string> Value(const Unit& u, std::uint32_t here) {
        switch (u.tag) {
        case cdformat::kArgInt:
            if (u.word == 0) return Signed(u.value);
            return std::nullopt;
        case cdformat::kArgString:
            // Tested before the plain string because the name contains the command's offset, and a
            // literal would go stale once earlier commands change size.
            if (IsReturn(u, here)) {
                m_usedReturns.insert("@ret:" + std::to_string(here));
                return "ret";
            }
            if (const auto s = StringOf(u)) return Quote(*s);
            return std::nullopt;
        case cdformat::kArgVariable:
            if (u.value != 0) return std::nullopt;
            m_usedVariables.insert(u.word);
            return "$" + VariableName(u.word);
        case cdformat::kArgFrameRef:
        case cdformat::kArgFrameCopy:
        case cdformat::kArgCell:
            if (u.word != 0) return std::nullopt;
            return (u.tag == cdformat::kArgFrameRef ? "@" : u.tag == cdformat::kArgFrameCopy ? "&" : "%") +
                   Signed(u.value);
        case cdformat::kArgPair:
            if (u.value > 0xFFFF) return std::nullopt;
            return "pair:" + std::to_string(u.word) + ":" + std::to_string(u.value);
        case cdformat::kArgRecord: {
            const auto bytes = RecordOf(u);
            if (u.word != 0 || !bytes) return std::nullopt;
            std::string hex = "rec:";
            for (const char c : *bytes) {
                char two[3];
                // The cast through uint8_t keeps bytes from 0x80 up from being sign-extended past
                // two digits.
                std::snprintf(two, sizeof two, "%02X", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
                hex += two;
            }
            return hex;
        }
        default:
            return std::nullopt;
        }
    }

    // Values joined by spaces, each with a space before it.
    std::optional<std::string> Values(std::span<const Unit> args, std::uint32_t here) {
        std::string out;
        for (const Unit& u : args) {
            const auto v = Value(u, here);
            if (!v) return std::nullopt;
            out += " " + *v;
        }
        return out;
    }

    // A label and its file: "L" or "L in F".
    std::optional<std::string> Target(const Unit& label, const Unit& file, std::uint32_t here) {
        const auto name = StringOf(label);
        if (!name) return std::nullopt;
        std::optional<std::string> out = IsBareWord(*name) ? *name : Quote(*name);
        // An integer 0 in the file argument is left unwritten; other values follow "in".
        if (!out || IsInt(file, 0)) return out;
        const auto f = Value(file, here);
        if (!f) return std::nullopt;
        return *out + " in " + *f;
    }

    // The header value of ifrv, if and switch: 1 jumps, 2 calls. A call has one more argument at
    // the end, the return label.
    std::optional<std::string> Flow(std::uint32_t mode) const {
        if (mode == 1) return std::string("goto");
        if (mode == 2) return std::string("call");
        return std::nullopt;
    }

    // Each branch checks the argument count, and the header value where it matters, since a short
    // form cannot express a deviation. Whatever fits no branch ends as none, and Run falls back to
    // Raw.
    std::optional<std::string> Command(const Unit& h, std::span<const Unit> a, std::uint32_t here) {
        const std::uint16_t op = h.tag;
        const std::size_t n = a.size();
        std::optional<std::string> s;
        if (const std::string bare = NameOf(kBareCommands, op); !bare.empty()) {
            if (n == 0 && h.value == 0) return bare;
        }
        if (op == 1 || op == 60) return Text(h, a, here);
        if (op == 13 && n == 2 && h.value == 0) {
            if ((s = Target(a[0], a[1], here))) return "goto " + *s;
        }
        // The return label comes last and is not printed, so it is marked as used by hand. With n
        // = 5 the values are a[2] and a[3].
        if (op == 12 && n >= 3 && h.value == 0 && IsReturn(a[n - 1], here)) {
            const auto t = Target(a[0], a[1], here);
            const auto v = Values(a.subspan(2, n - 3), here);  // the assembler adds the return label
            m_usedReturns.insert("@ret:" + std::to_string(here));
            if (t && v) return "call " + *t + *v;
        }
        // Here the return label comes first, before the target.
        if (op == 23 && n == 3 && h.value == 2 && IsReturn(a[0], here)) {
            m_usedReturns.insert("@ret:" + std::to_string(here));
            if ((s = Target(a[1], a[2], here))) return "callret " + *s;
        }
        const auto flow = Flow(h.value);
        const bool withReturn = h.value == 2;
        if (op == 14 && flow && n == 3u + withReturn && (!withReturn || IsReturn(a[3], here))) {
            const auto v = Value(a[0], here);
            const auto t = Target(a[1], a[2], here);
            // Called only to mark the return label as used.
            if (withReturn) Value(a[3], here);
            if (v && t) return "ifrv " + *v + " " + *flow + " " + *t;
        }
        if (const std::string cmp = NameOf(kCompareOps, op);
            !cmp.empty() && flow && n == 4u + withReturn && (!withReturn || IsReturn(a[4], here))) {
            const auto x = Value(a[0], here);
            const auto y = Value(a[1], here);
            const auto t = Target(a[2], a[3], here);
            if (withReturn) Value(a[4], here);
            if (x && y && t) return "if " + *x + " " + cmp + " " + *y + " " + *flow + " " + *t;
        }
        // Layout: the value, a first label and file, then a value, label and file for each case,
        // and in call mode the return label. With n = 10 in call mode, (10 - 3 - 1) % 3 is 0 and
        // the loop takes the cases at k = 3 and 6.
        if (op == 22 && flow && n >= 3u + withReturn && (n - 3 - withReturn) % 3 == 0 &&
            (!withReturn || IsReturn(a[n - 1], here))) {
            auto out = Value(a[0], here);
            const auto t = Target(a[1], a[2], here);
            if (!out || !t) return std::nullopt;
            *out = "switch " + *out + " " + *flow + " " + *t;
            for (std::size_t k = 3; k + 3 <= n - withReturn; k += 3) {
                const auto c = Value(a[k], here);
                const auto ct = Target(a[k + 1], a[k + 2], here);
                if (!c || !ct) return std::nullopt;
                *out += " case " + *c + " " + *ct;
            }
            if (withReturn) Value(a[n - 1], here);
            return out;
        }
        // Opcodes from 41 up take two or more values, the others exactly two.
        if (const std::string math = NameOf(kMathOps, op);
            !math.empty() && h.value == 0 && (op >= 41 ? n >= 2 : n == 2)) {
            if ((s = Values(a, here))) return math + *s;
        }
        if (const std::string bits = NameOf(kBitCommands, op); !bits.empty() && h.value == 0) {
            if ((s = Values(a, here))) return bits + *s;
        }
        if (((op == 53 && n == 1) || ((op == 54 || op == 102) && n == 2)) && h.value == 0) {
            if ((s = Values(a, here))) return (op == 53 ? "random" : op == 54 ? "marker" : "wait") + *s;
        }
        if ((op == 365 && h.value == 1) || (op == 366 && h.value == 2)) return Condition(op, a, here);
        // Only the full count matches, because the assembler fills missing trailing values with 0.
        // A bg stored with 2 arguments is therefore written as "op 97", which keeps its count.
        for (const auto& [name, plain] : kPlainCommands)
            if (plain.opcode == op && n == plain.most && h.value == 0) {
                if ((s = Values(a, here))) return name + *s;
            }
        // One leading value, then six for each entry, with the entry count repeated in the header:
        // 13 arguments need a header value of 2.
        if (op == 151 && n >= 1 && (n - 1) % kBustupEntryValues == 0 && h.value == (n - 1) / kBustupEntryValues &&
            h.value >= 1 && h.value <= kBustupMaxEntries) {
            if ((s = Values(a, here))) return "bustup" + *s;
        }
        // The number sits in the header value, not in an argument.
        if (op == 92 && n == 0) return "voiceplay " + std::to_string(h.value);
        for (const auto& [name, list] : kListCommands)
            if (list.opcode == op && n >= list.least && h.value == 0) {
                if ((s = Values(a, here))) return name + *s;
            }
        for (const auto& [name, wordOp] : kWordCommands)
            if (wordOp == op && n == 0 && h.value <= 0xFFFF) return name + " " + std::to_string(h.value);
        return std::nullopt;
    }

    // Layout: for 366 the return label, then label and file, then either a lone 0 ("always") or
    // groups of four: join, left value, operator, right value. The groups 1 x 0 y and 2 z 2 w give
    // "x == y or z < w".
    std::optional<std::string> Condition(std::uint16_t op, std::span<const Unit> a, std::uint32_t here) {
        const std::size_t first = op == 366 ? 1 : 0;
        if (a.size() < first + 3 || (first && !IsReturn(a[0], here))) return std::nullopt;
        if (first) Value(a[0], here);
        const auto t = Target(a[first], a[first + 1], here);
        if (!t) return std::nullopt;
        std::string out = (op == 365 ? "ifjump " : "ifcall ") + *t;
        const std::span<const Unit> c = a.subspan(first + 2);
        if (c.size() == 1 && IsInt(c[0], 0)) return out + " always";
        // The first group's join is not printed, so only the value 1 is accepted there.
        if (c.empty() || c.size() % 4 != 0 || !IsInt(c[0], 1)) return std::nullopt;
        for (std::size_t k = 0; k < c.size(); k += 4) {
            if (c[k].tag != cdformat::kArgInt || c[k].word != 0 || c[k + 2].tag != cdformat::kArgInt || c[k + 2].word != 0)
                return std::nullopt;
            if (k > 0) {
                const std::uint32_t join = c[k].value;
                out += join == 1 ? " and" : join == 2 ? " or" : " join:" + Signed(join);
            }
            const auto x = Value(c[k + 1], here);
            const auto y = Value(c[k + 3], here);
            if (!x || !y) return std::nullopt;
            std::string cmp;
            for (const auto& [name, v] : kConditionOps)
                if (v == c[k + 2].value) cmp = name;
            // An operator without a name keeps its number, as an unknown join does above.
            if (cmp.empty()) cmp = "op:" + Signed(c[k + 2].value);
            out += " " + *x + " " + cmp + " " + *y;
        }
        return out;
    }

    // Where a reading belongs: line and column count from 1, and base is the number of characters
    // it covers, 0 when it stands between items.
    struct Ruby {
        std::uint16_t line, column, base, mode;
        std::string reading;
    };

    // The text command: its ids record, its items and its ruby records as the assembler lays them out.
    std::optional<std::string> Text(const Unit& h, std::span<const Unit> a, std::uint32_t) {
        // The header value packs two counts: 0x00020005 means 5 items and 2 rubies, which with the
        // ids record makes 8 arguments.
        const std::size_t items = h.value & 0xFFFF, rubies = h.value >> 16;
        if (a.size() != 1 + items + rubies || a[0].tag != cdformat::kArgRecord || a[0].word > 1) return std::nullopt;
        const auto ids = RecordOf(a[0]);
        if (!ids || ids->size() < 8) return std::nullopt;
        const auto* idBytes = reinterpret_cast<const std::uint8_t*>(ids->data());
        const std::uint32_t textId = Le32(idBytes), voiceId = Le32(idBytes + 4);
        std::vector<Ruby> ruby;
        for (const Unit& u : a.subspan(1 + items)) {
            const auto rec = u.word == 0 ? RecordOf(u) : std::nullopt;
            if (!rec || rec->size() < 12) return std::nullopt;
            const auto* r = reinterpret_cast<const std::uint8_t*>(rec->data());
            // The length is stored XORed with its own key. The size check above ensures 12 bytes,
            // so the subtraction below cannot wrap.
            const std::uint32_t length = Le32(r + 8) ^ cdkeys::kTableLengthKey;
            if (length > rec->size() - 12) return std::nullopt;
            Ruby y{Le16(r), Le16(r + 2), Le16(r + 4), Le16(r + 6), rec->substr(12, length)};
            for (char& c : y.reading) c = static_cast<char>(c ^ cdkeys::kTableByteKey);
            ruby.push_back(y);
        }
        std::string out = "text";
        if (h.tag != 1) out += " opcode " + std::to_string(h.tag);
        if (a[0].word) out += " name";
        // The id is written only where it breaks the running count, which starts at 0: ids 0, 1,
        // 7, 8 print just "id 7".
        if (textId != m_nextTextId) out += " id " + std::to_string(textId);
        if (voiceId) out += " voice " + std::to_string(voiceId);
        std::uint16_t line = 1, column = 1;
        std::size_t next = 0;
        // Writes the rubies without base text that sit at the current position; several may share
        // it. Runs before each item and once after the last, so that none is passed over.
        const auto emptyRubies = [&]() -> bool {
            for (; next < ruby.size() && ruby[next].base == 0 && ruby[next].line == line && ruby[next].column == column; ++next) {
                const auto reading = Quote(ruby[next].reading);
                if (!reading) return false;
                out += " ruby \"\" " + *reading + (ruby[next].mode ? " mode " + std::to_string(ruby[next].mode) : "");
            }
            return true;
        };
        for (const Unit& u : a.subspan(1, items)) {
            if (!emptyRubies()) return std::nullopt;
            if (u.tag == cdformat::kArgString) {
                const auto s = StringOf(u);
                // Line breaks must be items of their own, or the line and column count would drift
                // from the ruby records.
                if (!s || s->empty() || s->find('\n') != std::string::npos) return std::nullopt;
                const auto q = Quote(*s);
                if (!q) return std::nullopt;
                const int chars = CountSjisChars(*s);
                // A ruby attaches only to a string that starts at its position and has exactly its
                // base length. Records are taken in order, so one that fits nowhere blocks those
                // behind it and the whole text is refused at the end.
                if (next < ruby.size() && ruby[next].line == line && ruby[next].column == column &&
                    ruby[next].base == chars) {
                    const auto reading = Quote(ruby[next].reading);
                    if (!reading) return std::nullopt;
                    out += " ruby " + *q + " " + *reading + (ruby[next].mode ? " mode " + std::to_string(ruby[next].mode) : "");
                    ++next;
                } else {
                    out += " " + *q;
                }
                // Counts characters, not bytes: three double-byte characters move column 1 to 4.
                column = static_cast<std::uint16_t>(column + chars);
            } else if (u.tag == cdformat::kArgPair && u.value <= 0xFFFF) {
                std::string code;
                for (const auto& [name, c] : kTextCodes)
                    if (c == u.word && u.value == 0) code = name;
                if (u.word == 10 && u.value == 0) {
                    ++line;
                    column = 1;
                } else if (u.word == 0x1B03 || u.word == 0x1B04) {
                    // These two codes carry a parameter, so they are written with their number
                    // even when it is 0.
                    code = (u.word == 0x1B03 ? "wait " : "wait2 ") + std::to_string(u.value);
                } else if (code.empty()) {
                    code = "code:" + std::to_string(u.word) + ":" + std::to_string(u.value);
                }
                out += " " + code;
            } else {
                return std::nullopt;
            }
        }
        if (!emptyRubies() || next != ruby.size()) return std::nullopt;
        // Moved on only when the text form succeeds; a text command written by Raw leaves the
        // count alone.
        m_nextTextId = textId + 1;
        return out;
    }

    // Any command as "op", its header words given where they differ from what op writes.
    std::optional<std::string> Raw(const Unit& h, std::span<const Unit> a, std::uint32_t here) {
        std::string out = "op " + std::to_string(h.tag);
        if (h.value != 0) out += " value " + std::to_string(h.value);
        // For opcodes 49 to 52 the word differs from the number of units, so it is spelled out.
        if (h.word != a.size()) out += " word " + std::to_string(h.word);
        const auto v = Values(a, here);
        if (!v) return std::nullopt;
        return out + *v;
    }

    // Starts each line with ";" so the source still assembles, though without this command.
    std::string Unwritable(const Unit& h, std::span<const Unit> a, std::uint32_t here) const {
        std::string out = "; unit " + std::to_string(here) + ": a command the assembler cannot write\n";
        const auto dump = [&](const Unit& u, std::uint32_t at) {
            char line[64];
            std::snprintf(line, sizeof line, ";   unit %u: %u %u 0x%08X\n", at, u.tag, u.word, u.value);
            out += line;
        };
        dump(h, here);
        for (std::size_t k = 0; k < a.size(); ++k)
            dump(a[k], here + static_cast<std::uint32_t>((k + 1) * cdformat::kUnitSize));
        return out;
    }

    // Both references must outlive the object.
    const CCdReader3Factor& m_file;
    const VariableNames& m_names;
    std::vector<Unit> m_units;
    std::set<std::uint32_t> m_dataOffsets;
    // By code offset: table number and name of each label not yet printed.
    std::map<std::uint32_t, std::vector<std::pair<int, std::string>>> m_labels;
    std::map<std::string, std::uint32_t> m_returns;
    std::set<std::string> m_usedReturns;
    std::set<std::uint16_t> m_usedVariables;
    std::uint32_t m_nextTextId = 0;
};

}  // namespace

std::string DisassembleScenario(std::span<const std::uint8_t> bytes, const VariableNames& names) {
    CCdReader3Factor file;
    const HRESULT hr = file.LoadFromMemory(bytes);
    if (FAILED(hr)) {
        char why[80];
        std::snprintf(why, sizeof why, "not a table file the reader takes (hr=0x%08X)", static_cast<unsigned>(hr));
        throw std::runtime_error(why);
    }
    // The Disassembler lives only for this call, while file is still in scope.
    return Disassembler(file, names).Run();
}

}  // namespace tq::cd3
