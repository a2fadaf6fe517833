// Layout of the scene parameters' save chunks. Little-endian; each CRC-16 is stored high byte
// first. "LSNP" has one CRC over everything from its tag; "CLST" one over its head and one per
// call entry.
#pragma once

#include <windows.h>

namespace lsnp {

inline constexpr char kTag[4] = {'L', 'S', 'N', 'P'};
inline constexpr DWORD kVersion = 1;
inline constexpr DWORD kTitleBytes = 36;    // stored bytes of a title (37 with its terminator)
inline constexpr DWORD kNameBytes = 128;    // stored bytes of a name (129 with its terminator)
inline constexpr DWORD kTitleStackSize = 10;
// tag, version, title, name, offset, line, digest, restore point, values, stack, count, CRC
inline constexpr DWORD kChunkBytes = 4 + 4 + 36 + 128 + 4 + 4 + 16 + 128 + 44 + 370 + 4 + 2;

inline constexpr char kCallTag[4] = {'C', 'L', 'S', 'T'};
inline constexpr DWORD kCallHeadBytes = 12;           // tag, reserved, count
inline constexpr DWORD kCallEntryBytes = 128 + 128 + 4 + 1;

}  // namespace lsnp
