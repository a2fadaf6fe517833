// The QARC archive format, shared by the reader here and the writer in tools/qarc, so the two
// cannot drift. Little-endian; every CRC-16 (Crc16Update) is stored high byte first after the
// fields of its group, so that a group followed by its CRC checks to zero.
//
//   header        "QARC", u32 format (2), CRC                                      10 bytes
//   archive info  u16 version 0x1001, u32 flags (low 4 bits: layout), u32 count, CRC  12 bytes
//   layout 0      "DFNM", i64 offset of the CADR block, CRC                         14 bytes
//   layout 1      "DFNM", u16 base length b, u16 extension length e, u16 digits, CRC;
//                 then base and extension (scrambled), CRC over both as stored
//   name index    "NDIX", count x {u16 version, u32 content-record offset, CRC}, sorted by
//                 name with CompareStringA(NORM_IGNORECASE); right after the layout block
//   number index  "EDIX", count x the same entries in content-number order; right after
//   content       {u16 version, u16 volume, u16 CADR index, u16 name length n, CRC},
//   records       {n name bytes scrambled, CRC}
//   CADR block    "CADR", entries {u16 version, u64 position of the DATA record, CRC}
//   DATA records  {"DATA", u32 value, 8 x u16 words, u32 size, CRC} + the content's bytes
//
// Layout 0 (single file): the CADR block lies where the layout block says; positions are archive
// offsets. The writer puts the index entries, content records, CADR block and DATA records in
// that order.
//
// Layout 1 (split): the index file holds header, info, the layout-1 block, both indexes and the
// content records, and no CADR block. Volume v is the file "<base><v, digits wide>.<ext>" (no
// dot when the extension is empty) beside the index file. A volume holds the header, an info
// with layout 2 and its own count m, then ITS CADR block at offset 22 (m entries, numbered by the
// content records' CADR index), then its data area at 22 + 4 + 12 x m; a CADR position is
// relative to that data area.
//
// Stored names (content names and the two volume names) are XOR-ed byte by byte with
// kQarcNameScramble.
#pragma once

#include <cstdint>

inline constexpr char kQarcMagic[4] = {'Q', 'A', 'R', 'C'};
inline constexpr char kQarcLayoutMagic[4] = {'D', 'F', 'N', 'M'};
inline constexpr char kQarcNameIndexMagic[4] = {'N', 'D', 'I', 'X'};
inline constexpr char kQarcNumberIndexMagic[4] = {'E', 'D', 'I', 'X'};
inline constexpr char kQarcCadrMagic[4] = {'C', 'A', 'D', 'R'};
inline constexpr char kQarcDataMagic[4] = {'D', 'A', 'T', 'A'};

inline constexpr std::uint32_t kQarcFormat = 2;
inline constexpr std::uint16_t kQarcRecordVersion = 0x1001;
inline constexpr std::uint8_t kQarcNameScramble = 0x6B;

inline constexpr std::uint32_t kQarcLayoutMask = 0x0F;
inline constexpr std::uint32_t kQarcLayoutSingle = 0;
inline constexpr std::uint32_t kQarcLayoutSplit = 1;
inline constexpr std::uint32_t kQarcLayoutVolume = 2;

inline constexpr std::uint32_t kQarcHeaderSize = 10;
inline constexpr std::uint32_t kQarcInfoSize = 12;
inline constexpr std::uint32_t kQarcLayout0Size = 14;
inline constexpr std::uint32_t kQarcIndexEntrySize = 8;
inline constexpr std::uint32_t kQarcRecordHeadSize = 10;  // content record's first group
inline constexpr std::uint32_t kQarcCadrEntrySize = 12;
inline constexpr std::uint32_t kQarcDataRecordSize = 30;
inline constexpr std::uint32_t kQarcVolumeCadrOffset = kQarcHeaderSize + kQarcInfoSize;  // 22

inline constexpr std::uint32_t kQarcMaxName = 260;
inline constexpr std::uint32_t kQarcMaxDigits = 10;
inline constexpr std::uint32_t kQarcMaxDataSize = 0x80000000u;

// Start of a volume's data area.
inline constexpr std::uint64_t QarcVolumeDataArea(std::uint32_t volumeCount) {
    return kQarcVolumeCadrOffset + 4 + std::uint64_t{kQarcCadrEntrySize} * volumeCount;
}
