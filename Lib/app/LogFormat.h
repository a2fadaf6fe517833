// Layout of the log file, shared by the writer and whatever reads the log back.
//
// Little-endian. Every record ends with a CRC-16 (Crc16Update) over all its bytes before the CRC,
// stored high byte first, so that a record followed by its CRC checks to zero.
//   header (26 bytes): "LOG ", u32 0, SYSTEMTIME (eight u16), CRC
//   DATA record:       "DATA", u32 (level & 0xFFFF) << 16, SYSTEMTIME, u32 n, n bytes call-site
//                      path, u32 line, u32 thread id, u32 m, m bytes message text, CRC
// Strings are cut to kLogMaxString bytes; each stored byte is the source byte XOR kLogScramble.
// Once the file holds kLogMaxFileSize bytes or more, no record is appended.
#pragma once

#include <cstdint>

inline constexpr char kLogHeaderMagic[4] = {'L', 'O', 'G', ' '};
inline constexpr char kLogDataMagic[4] = {'D', 'A', 'T', 'A'};
inline constexpr std::uint8_t kLogScramble = 0xA7;
inline constexpr std::uint32_t kLogMaxString = 1024;
inline constexpr std::uint32_t kLogMaxFileSize = 0xA00000;
inline constexpr std::uint32_t kLogHeaderSize = 26;
