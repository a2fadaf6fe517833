// Scrambling of gaf004 containers and ".4ag" pictures: every constant the container reader, the 4ag
// layer and the writing tool must share, and the routines built on them. This is the only place
// these values live. They are obfuscation of shipped data, not protection.
//
// Container layout (little-endian; positions counted from the container's first byte):
//   "GAF4", u16 0x0300, 64-byte identity block, u32 picture count N, S1 filler bytes,
//   4N-byte offset table (scrambled with the table key), S2 filler bytes, CRC-16 of every stored
//   header byte before it (high byte first).
//   Data set at each table entry: {"DSET", u32 chunk count, CRC} then chunks {tag, u32 size, CRC,
//   data}. Every byte of a data set is XORed with the content key by its position, except the CRC
//   fields, which are plain and cover the stored (scrambled) bytes before them.
//   PICT/EXAL data: u32 stream format word, CRC, then the PNG or JPEG stream. CMNT/FTAG data: text,
//   CRC. MOZ_ data: a "MOZ0" block, whose own CRCs cover its plain bytes.
//   A ".4ag" picture may end its PICT data with an origin trailer {"ORGN", i32 x, i32 y, CRC of the
//   12 plain bytes}; all 14 bytes are scrambled like the rest of the chunk data.
#pragma once

#include <windows.h>

#include <string_view>

inline constexpr char kGaf004Magic[4] = {'G', 'A', 'F', '4'};
inline constexpr WORD kGaf004Version = 0x0300;
inline constexpr DWORD kGaf004IdentitySize = 64;
inline constexpr DWORD kGaf004HeaderFixedSize = 74;  // magic, version, identity block, count

// Stream format words of PICT and EXAL chunks.
inline constexpr DWORD kGaf004StreamPng = 0x00000;
inline constexpr DWORD kGaf004StreamJpeg = 0x10000;
inline constexpr DWORD kGaf004StreamHasAlpha = 0x2;  // added by the reader's stream info for a PNG with alpha

// Skip lengths: two running values mixed over the file key, each taken modulo the bound.
inline constexpr DWORD kGaf004SkipSeedA = 0x6A09E667u;
inline constexpr DWORD kGaf004SkipSeedB = 0xBB67AE85u;
inline constexpr int kGaf004SkipRotate1 = 5;
inline constexpr int kGaf004SkipRotate2 = 11;
inline constexpr int kGaf004SkipRotate3 = 7;
inline constexpr int kGaf004SkipRotate4 = 13;
inline constexpr DWORD kGaf004SkipBound = 61;

// Key derivation from names and identifier texts.
inline constexpr DWORD kGaf004MinKeyLength = 16;
inline constexpr DWORD kGaf004MaxKeyLength = kGaf004MinKeyLength + 255;
inline constexpr DWORD kGaf004KeySeed = 0x2545F491u;
inline constexpr DWORD kGaf004KeyMultiplier = 0x01000193u;
inline constexpr DWORD kGaf004KeyPositionWeight = 31;
inline constexpr DWORD kGaf004KeyAdvanceMultiplier = 0x9E3779B1u;
inline constexpr int kGaf004KeyAdvanceRotate = 9;
inline constexpr BYTE kGaf004KeyFixedBytes[2] = {0x5C, 0xA3};
inline constexpr DWORD kGaf004KeyChainMultiplier = 73;
inline constexpr DWORD kGaf004KeyChainPositionWeight = 17;

// The three accepted container format identifiers (the identity block's text); they also seed the
// content key of ".4ag" files.
inline constexpr const char* kGaf004FormatIds[3] = {
    "{6F1D2C83-4B7A-4E19-9C55-A2E07B3D9F41}",
    "{B83E5A10-97C4-4D2F-8E6B-1F0C29D7A564}",
    "gafimage",
};
// The identifier the tool writes into ".4ag" files.
inline constexpr const char* kGaf004DefaultFormatId = kGaf004FormatIds[0];

// A content key shorter than this is refused (the scramble modulus would be 0).
inline constexpr DWORD kGaf004MinContentKey = 2;

// XORs n bytes found at container position `position` with key byte (position + i) mod (length - 1).
// The same routine scrambles. Needs length >= 2.
void Gaf004Scramble(BYTE* data, DWORD n, ULONGLONG position, const BYTE* key, DWORD length);

// The table key of a container of `count` pictures: 4 x count bytes into `out`.
void DeriveGaf004TableKey(const BYTE* fileKey, DWORD fileKeyLength, DWORD count, BYTE* out);

// The two filler lengths of the header.
void DeriveGaf004SkipLengths(const BYTE* fileKey, DWORD fileKeyLength, DWORD* skip1, DWORD* skip2);

// Key of a text: returns its length (kGaf004MinKeyLength to kGaf004MaxKeyLength); with `out` given
// (room for kGaf004MaxKeyLength bytes) also the key bytes.
DWORD DeriveKeyBytes(const char* text, BYTE* out);

// File key of a file name: the part behind the last '\' (or else the last '/'), at most 259
// characters, lower-cased (double-byte aware), through DeriveKeyBytes. `out` as there.
DWORD DeriveArchiveFileKey(const char* fileName, BYTE* out);

// True for one of the three accepted identifiers (no logging; the image helpers log).
bool IsGaf004FormatId(std::string_view text);
