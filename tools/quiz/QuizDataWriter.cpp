/*
 * Turns a quiz listing into the bytes of the question table. The parser splits each line into
 * words and fills question records, remembering which form block is open so that lines and objects
 * land in the right one. The builder then packs texts, lines and objects into data blobs and adds
 * five units per question that refer to them. Parse errors are thrown as exceptions carrying the
 * line number.
 */
#include "tools/quiz/QuizDataWriter.h"

#include "Game/QuizCore/QuizDataFormat.h"
#include "Platform/win32/WinText.h"
#include "tools/cd3/TableFileWriter.h"

#include <sstream>
#include <stdexcept>

namespace tq::quiz {

namespace {

// Takes a wider value and keeps its low 16 bits, low byte first: 0x1234 becomes 34 12.
void U16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void U32(std::string& out, std::uint32_t v) {
    U16(out, v & 0xFFFF);
    U16(out, v >> 16);
}
// The length stays readable and just the text is scrambled; scrambling keeps the size, so the
// plain length fits both.
void Chunk(std::string& out, std::string_view text) {
    U32(out, static_cast<std::uint32_t>(text.size()));
    out += Scramble(text);
}
// Nothing in the blob tells whether the two extra numbers per line are there. The form value in
// the question's unit does, so timed must agree with it.
void Lines(std::string& out, const std::vector<Line>& lines, bool timed) {
    U16(out, static_cast<std::uint32_t>(lines.size()));
    for (const Line& l : lines) {
        Chunk(out, l.text);
        if (timed) {
            U32(out, l.blankAfter);
            U32(out, l.duration);
        }
    }
}
std::uint32_t ObjectData(cd3::TableFileWriter& w, const Object& o) {
    // An object of kind 0 adds no data, and this value stands in its unit instead of a data
    // reference.
    if (o.kind == 0) return 0xFFFFFFFFu;
    std::string d;
    if (o.kind == 1) {
        U16(d, o.shape);
        Chunk(d, o.name);
    } else {
        Chunk(d, o.name);
        // The cast keeps the bit pattern of negative coordinates: -1 is stored as FF FF.
        for (std::int16_t v : o.start) U16(d, static_cast<std::uint16_t>(v));
        for (std::int16_t v : o.end) U16(d, static_cast<std::uint16_t>(v));
    }
    return w.AddData(d);
}

}  // namespace

// XOR with a fixed key, so a second call gives the plain text back.
std::string Scramble(std::string_view plain) {
    std::string s(plain);
    for (char& c : s) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ kQuizTextKey);
    return s;
}

std::vector<std::uint8_t> BuildQuizTable(const std::vector<Question>& questions) {
    cd3::TableFileWriter w;
    for (const Question& q : questions) {
        // A form that is absent keeps this value and adds no blob.
        std::uint32_t boolData = 0xFFFFFFFFu, answerData = 0xFFFFFFFFu;
        if (q.boolForm) {
            std::string d;
            U16(d, q.correct);
            Lines(d, q.boolLines, q.boolForm == 2);
            boolData = w.AddData(d);
        }
        if (q.answerForm) {
            std::string d;
            U32(d, q.mask);
            for (const std::string& c : q.chunks) Chunk(d, c);
            Lines(d, q.answerLines, q.answerForm == 2);
            answerData = w.AddData(d);
        }
        // Declarators are evaluated from left to right, so the true-false object's data is added
        // before the other object's.
        const std::uint32_t boolObject = ObjectData(w, q.boolObject), object = ObjectData(w, q.object);
        // Question k supplies units 5k to 5k + 4. Their order within the five is what tells them
        // apart, so it must not change.
        w.AddUnit(0, q.source, 0);
        w.AddUnit(0, q.boolObject.kind, boolObject);
        w.AddUnit(0, q.boolForm, boolData);
        w.AddUnit(0, q.object.kind, object);
        w.AddUnit(0, q.answerForm, answerData);
    }
    return w.Build();
}

namespace {

// Words of a listing line: bare words and "quoted" texts (\" and \\ escaped).
std::vector<std::string> Words(const std::string& line, std::size_t number) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        // A comment starts only where a new word could: in "a;b" the semicolon belongs to the
        // word.
        if (c == ';' || c == '#') break;
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        std::string w;
        if (c == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                // A backslash makes the next character literal, so an escaped quote does not end
                // the text.
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                w.push_back(line[i]);
            }
            if (i >= line.size()) throw std::runtime_error("line " + std::to_string(number) + ": unterminated text");
            ++i;
            // The leading quote stays as a mark that this word was quoted. It keeps "12" in quotes
            // from passing as a number, and quoted() removes it again.
            words.push_back("\"" + tqwin::Utf8ToCp932(w));
            continue;
        }
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w.push_back(line[i++]);
        words.push_back(w);
    }
    return words;
}

}  // namespace

std::vector<Question> ParseQuizListing(const std::string& text) {
    std::vector<Question> out;
    std::istringstream in(text);
    std::string raw;
    std::size_t number = 0;
    int block = 0;  // 1 true-false, 2 answer
    while (std::getline(in, raw)) {
        ++number;
        const std::vector<std::string> w = Words(raw, number);
        if (w.empty()) continue;
        const auto fail = [&](const std::string& what) {
            throw std::runtime_error("line " + std::to_string(number) + ": " + what);
        };
        const auto integer = [&](std::size_t i) -> long {
            if (i >= w.size() || w[i].empty() || w[i][0] == '"') fail("number expected");
            char* end = nullptr;
            // Base 0 accepts prefixes: 0x14 is 20, which sets bits 2 and 4, while 010 is octal and
            // gives 8. Anything left after the digits is refused.
            const long v = std::strtol(w[i].c_str(), &end, 0);
            if (*end) fail("bad number " + w[i]);
            return v;
        };
        const auto quoted = [&](std::size_t i) -> std::string {
            if (i >= w.size() || w[i].empty() || w[i][0] != '"') fail("text expected");
            return w[i].substr(1);
        };
        const std::string& op = w[0];
        if (op == "question") {
            out.emplace_back();
            out.back().source = static_cast<std::uint16_t>(integer(1));
            // Closes the previous question's block, so a line or object needs a new form statement
            // first.
            block = 0;
            continue;
        }
        if (out.empty()) fail("no question");
        Question& q = out.back();
        const bool timed = w.size() > 2 && w[2] == "timed";
        if (op == "truefalse") {
            q.correct = static_cast<std::uint16_t>(integer(1));
            q.boolForm = timed ? 2 : 1;
            block = 1;
        } else if (op == "answer") {
            q.mask = static_cast<std::uint32_t>(integer(1));
            q.answerForm = timed ? 2 : 1;
            block = 2;
        } else if (op == "correct" || op == "decoys") {
            // Chunk 0 holds the right answer, 1 to 3 the wrong ones and 4 the decoys, the order in
            // which the builder writes them. These statements need a question but no open block.
            q.chunks[op == "correct" ? 0 : 4] = quoted(1);
        } else if (op == "wrong") {
            for (int i = 0; i < 3; ++i) q.chunks[1 + i] = quoted(1 + static_cast<std::size_t>(i));
        } else if (op == "line") {
            if (!block) fail("line outside a form");
            Line l;
            l.text = quoted(1);
            // A timed block requires both numbers on each line; lines of a plain block keep the
            // defaults.
            if ((block == 1 ? q.boolForm : q.answerForm) == 2) {
                l.blankAfter = static_cast<std::uint32_t>(integer(2));
                l.duration = static_cast<std::uint32_t>(integer(3));
            }
            (block == 1 ? q.boolLines : q.answerLines).push_back(l);
        } else if (op == "object") {
            if (!block) fail("object outside a form");
            // The object belongs to the block opened last, as lines do.
            Object& o = block == 1 ? q.boolObject : q.object;
            if (w.size() > 1 && w[1] == "scale") {
                o.kind = 2;
                o.name = quoted(2);
                // Words 3 to 6 are the start rectangle and words 7 to 10 the end rectangle; a
                // missing one fails as "number expected".
                for (int i = 0; i < 4; ++i) o.start[i] = static_cast<std::int16_t>(integer(3 + static_cast<std::size_t>(i)));
                for (int i = 0; i < 4; ++i) o.end[i] = static_cast<std::int16_t>(integer(7 + static_cast<std::size_t>(i)));
            } else if (w.size() > 1 && w[1] == "solid") {
                o.kind = 1;
                o.shape = static_cast<std::uint16_t>(integer(2));
                o.name = quoted(3);
            } else {
                fail("object scale or solid expected");
            }
        } else {
            fail("unknown statement " + op);
        }
    }
    return out;
}

}  // namespace tq::quiz
