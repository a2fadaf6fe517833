// The binary token form of X files and the words of the text form, shared by the reader here and the
// writer in tools/xfile.
//
//   header   "xof 0303bin 0032" (16 bytes; "0064": the float lists hold doubles)
//   tokens   each a u16 code, little-endian, then its record:
//            NAME     u32 count, count bytes
//            STRING   u32 count, count bytes (then a separator token ends it)
//            INTEGER  u32 value
//            GUID     u32, u16, u16, 8 bytes
//            INTEGER_LIST  u32 count, count x u32
//            FLOAT_LIST    u32 count, count x f32 (f64 with "0064")
//            every other token stands alone
// A data object is NAME (its template), an optional NAME (its own), OBRACE, its members, CBRACE; a
// reference is OBRACE NAME CBRACE. Commas and semicolons separate members and may be left out.
#pragma once

#include <cstdint>
#include <string_view>

namespace xfile {

inline constexpr char kMagic[4] = {'x', 'o', 'f', ' '};
inline constexpr char kBinary[4] = {'b', 'i', 'n', ' '};
inline constexpr char kText[4] = {'t', 'x', 't', ' '};
inline constexpr char kFloats32[4] = {'0', '0', '3', '2'};
inline constexpr char kFloats64[4] = {'0', '0', '6', '4'};
inline constexpr int kHeaderSize = 16;  // magic, "0303", form, float size

enum Token : std::uint16_t {
    kName = 1,
    kString = 2,
    kInteger = 3,
    kGuid = 5,
    kIntegerList = 6,
    kFloatList = 7,
    kOpenBrace = 10,
    kCloseBrace = 11,
    kOpenParen = 12,
    kCloseParen = 13,
    kOpenBracket = 14,
    kCloseBracket = 15,
    kOpenAngle = 16,
    kCloseAngle = 17,
    kDot = 18,
    kComma = 19,
    kSemicolon = 20,
    kTemplate = 31,
    kWord = 40,
    kDword = 41,
    kFloat = 42,
    kDouble = 43,
    kChar = 44,
    kUchar = 45,
    kSword = 46,
    kSdword = 47,
    kVoid = 48,
    kLpstr = 49,
    kUnicode = 50,
    kCstring = 51,
    kArray = 52,
};

// The words of the text form.
inline bool IsNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }
inline bool IsNumberChar(char c) { return IsNumberStart(c) || c == 'e' || c == 'E'; }
inline bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || static_cast<unsigned char>(c) >= 0x80;
}
// Past blanks, separators and comments ("//" or "#" to the end of the line) from pos.
inline std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';') {
            ++pos;
        } else if (c == '#' || (c == '/' && pos + 1 < text.size() && text[pos + 1] == '/')) {
            while (pos < text.size() && text[pos] != '\n') ++pos;
        } else {
            break;
        }
    }
    return pos;
}

}  // namespace xfile
