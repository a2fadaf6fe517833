// Layout of the text history's save chunk "TREC" and its line records "TLIN". Little-endian; each
// CRC-16 covers the bytes since the previous one and is stored high byte first.
#pragma once

#include <windows.h>

namespace trec {

inline constexpr char kTag[4] = {'T', 'R', 'E', 'C'};
inline constexpr DWORD kHeadBytes = 4 + 2 + 4 + 4;  // tag, page number, page lines, line count
inline constexpr char kLineTag[4] = {'T', 'L', 'I', 'N'};
// tag, voice, character, kind, page number, face, text length
inline constexpr DWORD kLineHeadBytes = 4 + 4 + 4 + 2 + 2 + 4 + 4;
inline constexpr DWORD kMaxText = 1024;
inline constexpr WORD kMaxKind = 2;  // 0 text line, 1 first line of a page, 2 empty line
inline constexpr DWORD kLineBuffer = 2044;  // the line being gathered from a page's items
inline constexpr DWORD kMinLines = 4;

}  // namespace trec
