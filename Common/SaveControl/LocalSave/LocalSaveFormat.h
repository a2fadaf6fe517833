// Layout of a slot file: identity, "LOCL" (versions and the body-record offset), "HDR_" (the
// summary record), two PNG thumbnails, the body record, the body and the closing MD5 digest. The
// reader and writer here and the tool's writer take every constant from this header.
#pragma once

#include <windows.h>

namespace localsave {

inline constexpr char kMagic[4] = {'Q', 'O', 'M', 'B'};
inline constexpr char kProduct[6] = {'t', 'q', '5', '8', '3', '0'};
inline constexpr char kTagLocl[4] = {'L', 'O', 'C', 'L'};
inline constexpr char kTagHeader[4] = {'H', 'D', 'R', '_'};

inline constexpr DWORD kFileVersion = 0x00010100;
inline constexpr DWORD kFileVersionOld = 0x00010000;
inline constexpr DWORD kHeaderFormat = 0x00010000;

// Offsets of the fixed part.
inline constexpr DWORD kLoclOffset = 10;
inline constexpr DWORD kBodyRecordFieldOffset = 22;  // X, inside "LOCL"
inline constexpr DWORD kLoclSize = 16;               // tag, version, format, X (then its CRC)
inline constexpr DWORD kHeaderOffset = 28;
inline constexpr DWORD kTitleBytes = 36;
inline constexpr DWORD kMemoBytes = 64;
// tag, reserved, save time, play time, difficulty, clear count, title, memo, list colour.
inline constexpr DWORD kHeaderSize = 4 + 8 + 8 + 8 + 1 + 4 + kTitleBytes + kMemoBytes + 4;
inline constexpr DWORD kThumbnailOffset = kHeaderOffset + kHeaderSize + 2;  // 167
inline constexpr DWORD kBodyRecordSize = 6;  // body-data offset and its CRC
inline constexpr DWORD kDigestSize = 16;

inline constexpr UINT kSmallWidth = 100, kSmallHeight = 75;
inline constexpr UINT kLargeWidth = 400, kLargeHeight = 300;

inline constexpr ULONGLONG kMaxPlayTime = 3596400000ull;  // 999 hours
inline constexpr BYTE kMaxDifficulty = 2;
inline constexpr DWORD kResetListColor = 0xFFFFFF;

}  // namespace localsave
