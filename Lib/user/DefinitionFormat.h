// The binary "DTFA" form of definition files, shared by the reader and the compiler.
// Little-endian; every group ends with its CRC-16 (high byte first, so a correct group checks to 0):
//   header:    "DTFA", u32 version, CRC
//   statement: u32 tag, u32 kind (0 ';', 1 '{', 2 '}', 3 end), u16 token count, CRC
//   token:     u16 reserved, u16 text length, u32 type, CRC;  then the text bytes XOR kDtfaTextKey, CRC
// The last statement has kind 3.
#pragma once

#include <windows.h>

inline constexpr char kDtfaMagic[4] = {'D', 'T', 'F', 'A'};
inline constexpr DWORD kDtfaVersion = 0x00020000;
inline constexpr char kDtfaRecordTag[4] = {'D', 'A', 'T', 'A'};  // written before each statement, not read
inline constexpr BYTE kDtfaTextKey = 0x6B;
inline constexpr WORD kDtfaMaxText = 259;  // a token holds 259 bytes and a terminator

enum DefStatementKind : DWORD {
    kDefEndStatement = 0,  // ';'
    kDefBlockStart = 1,    // '{'
    kDefBlockEnd = 2,      // '}'
    kDefEndOfData = 3,
};

enum DefTokenType : DWORD {
    kDefIdentifier = 0,
    kDefString = 1,
    kDefNumber = 2,
};
