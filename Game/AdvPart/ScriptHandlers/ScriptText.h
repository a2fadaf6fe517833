// Texts of the message and query commands: the script's escapes, and the message format with its
// values, done by our own bounded formatter: the script's format never reaches printf.
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>

namespace AdvPart {

inline constexpr std::size_t kScriptTextBytes = 1024;

// Copies text into out (terminated): a backslash and a backslash, n or q become a backslash, a line
// break or a double quote; a backslash and any other character are both dropped. A double-byte
// character is copied whole or not at all. When the text does not fit, the copy stops with what
// fits, "error" is logged and the result is a failure.
HRESULT UnescapeScriptText(const char* text, std::span<char> out);

// One value of the format: a number, or a text (null reads as the empty text).
struct SFormatValue {
    bool isNumber = false;
    LONG number = 0;
    const char* text = nullptr;
};

// Formats into out (terminated, cut on a character): each conversion takes the next value, and the
// value's own kind decides what it prints: %s of a number prints the number, a number conversion of
// a text prints 0; values past the given ones are 0. %n and conversions with * are refused: they
// are copied as written and take no value. Conversions: d i u x X o c s and %%; any other one is
// copied as written.
void FormatScriptMessage(const char* format, std::span<const SFormatValue> values, std::span<char> out);

}  // namespace AdvPart
