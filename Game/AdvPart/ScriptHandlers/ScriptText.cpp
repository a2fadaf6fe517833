/*
 * Turns script strings into terminated texts of limited size, along two separate paths. Unescaping
 * goes straight from input to output and fails when the room runs out; formatting cuts the text
 * quietly instead. The formatter walks the format once: Parse measures a conversion and bounds its
 * numbers, Render prints one value through a spec rebuilt from those parts, and CBoundedOut
 * appends the result. Both paths step by character rather than by byte, asking the system code
 * page which bytes lead a pair.
 */
#include "Game/AdvPart/ScriptHandlers/ScriptText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace AdvPart {

namespace {

bool IsLead(char c) { return IsDBCSLeadByte(static_cast<BYTE>(c)) != 0; }

// Appends to a bounded output, never splitting a double-byte character.
class CBoundedOut {
public:
    explicit CBoundedOut(std::span<char> out) : out_(out) {
        // Terminated from the start, so a null format still leaves an empty text in the buffer.
        if (!out_.empty()) out_[0] = '\0';
    }
    bool Full() const { return full_; }
    void Put(const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length && !full_;) {
            const std::size_t n = IsLead(text[i]) && i + 1 < length ? 2 : 1;
            if (n == 2 && text[i + 1] == '\0') return;
            // The extra 1 keeps room for the terminator. With 1024 bytes and 1022 used, a single
            // byte still fits but a pair does not. The full flag then stays set, so a shorter
            // piece cannot slip in after the gap.
            if (used_ + n + 1 > out_.size()) {
                full_ = true;
                break;
            }
            std::memcpy(&out_[used_], text + i, n);
            used_ += n;
            i += n;
        }
        if (!out_.empty()) out_[used_] = '\0';
    }
    void Put(const std::string& text) { Put(text.data(), text.size()); }

private:
    std::span<char> out_;
    std::size_t used_ = 0;
    bool full_ = false;
};

// One parsed conversion: flags, width and precision (already bounded) and its letter.
struct SConversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    char letter = 0;
    bool refused = false;
    std::size_t length = 0;  // bytes of the format it spans
};

constexpr int kFieldLimit = static_cast<int>(kScriptTextBytes);

// The value is capped after each digit, so it cannot overflow however long the number is: 5000
// goes 5, 50, 500, 1024. The remaining digits are still consumed, which leaves the index on the
// first character after them.
int ReadNumber(const char* p, std::size_t* i) {
    int value = 0;
    while (p[*i] >= '0' && p[*i] <= '9') {
        value = std::min(value * 10 + (p[*i] - '0'), kFieldLimit);
        ++*i;
    }
    return value;
}

// Expects the percent sign at the first byte. For %-08.3ld it gives flags "-0", width 8, precision
// 3, letter d and length 8. A refused %*d stops after the star with length 2, and the d follows as
// plain text. The length is at least 1, so the caller's loop moves on.
SConversion Parse(const char* at) {
    SConversion c;
    std::size_t i = 1;
    while (at[i] && std::strchr("-+ #0", at[i])) c.flags += at[i++];
    if (at[i] == '*') c.refused = true;
    else c.width = at[i] >= '0' && at[i] <= '9' ? ReadNumber(at, &i) : -1;
    if (!c.refused && at[i] == '.') {
        ++i;
        if (at[i] == '*') c.refused = true;
        else c.precision = ReadNumber(at, &i);
    }
    // Length modifiers say nothing here: every value is one 32-bit slot.
    while (!c.refused && at[i] && std::strchr("hlLqjzt", at[i])) ++i;
    if (!c.refused) {
        c.letter = at[i];
        // The test for a zero letter is needed because strchr also finds the terminator of its
        // list.
        if (c.letter == 'n' || !c.letter || !std::strchr("diuxXocs%", c.letter)) c.refused = true;
        if (at[i]) ++i;
    } else if (at[i]) {
        ++i;
    }
    c.length = i;
    return c;
}

// Rebuilt from the bounded parts without length modifiers, so that printf reads exactly the one
// 32-bit argument it is given: %-08.3ld becomes %-08.3d.
std::string Spec(const SConversion& c, char letter) {
    std::string spec = "%" + c.flags;
    if (c.width >= 0) spec += std::to_string(c.width);
    if (c.precision >= 0) spec += "." + std::to_string(c.precision);
    return spec + letter;
}

std::string Render(const SConversion& c, const SFormatValue& v) {
    char field[kScriptTextBytes + 1] = {};
    if (c.letter == 's' && !v.isNumber) {
        std::snprintf(field, sizeof field, Spec(c, 's').c_str(), v.text ? v.text : "");
    } else {
        const LONG number = v.isNumber ? v.number : 0;
        // Flags, width and precision carry over to the new letter, so %.3s of the number 7 prints
        // 007.
        const char letter = c.letter == 's' ? 'd' : c.letter;
        // A zero character would end the field early, so it prints nothing, not even the padding
        // of a width.
        if (letter == 'c' && number == 0) return {};
        std::snprintf(field, sizeof field, Spec(c, letter).c_str(), number);
    }
    return field;
}

}  // namespace

HRESULT UnescapeScriptText(const char* text, std::span<char> out) {
    if (!text || out.empty()) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    std::size_t used = 0;
    // Counts the terminator too, so the writes of out[used] below stay inside the buffer.
    const auto fits = [&](std::size_t n) { return used + n + 1 <= out.size(); };
    for (const char* p = text; *p;) {
        char c = *p;
        std::size_t take = 1, skip = 1;
        if (c == '\\') {
            skip = 2;
            switch (p[1]) {
            case '\\': c = '\\'; break;
            case 'n': c = '\n'; break;
            case 'q': c = '"'; break;
            // Only the backslash is skipped here; skipping two would step over the terminator and
            // read past the text.
            case '\0': skip = 1; take = 0; break;
            default: take = 0; break;
            }
        } else if (IsLead(c)) {
            // A lead byte before the end is no character.
            if (p[1] == '\0') break;
            take = skip = 2;
        }
        if (take && !fits(take)) {
            out[used] = '\0';
            return TraceHr(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), TQ_HERE, kLogError, "error");
        }
        if (take == 1) out[used++] = c;
        else if (take == 2) {
            out[used++] = p[0];
            out[used++] = p[1];
        }
        p += skip;
    }
    out[used] = '\0';
    return S_OK;
}

void FormatScriptMessage(const char* format, std::span<const SFormatValue> values, std::span<char> out) {
    CBoundedOut text(out);
    if (!format) return;
    std::size_t next = 0;
    // Stands in for a missing value: %d and %s print 0 from it, and %c prints nothing.
    const SFormatValue none{true, 0, nullptr};
    for (const char* p = format; *p && !text.Full();) {
        if (*p != '%') {
            const std::size_t n = IsLead(*p) && p[1] ? 2 : 1;
            text.Put(p, n);
            p += n;
            continue;
        }
        const SConversion c = Parse(p);
        if (c.refused) {
            Trace(TQ_HERE, kLogError, "error");
            text.Put(p, c.length);
        } else if (c.letter == '%') {
            text.Put("%", 1);
        } else {
            text.Put(Render(c, next < values.size() ? values[next] : none));
            // Only a printed conversion moves to the next value: "%d %% %d" with 5 and 6 gives "5
            // % 6".
            ++next;
        }
        p += c.length;
    }
}

}  // namespace AdvPart
