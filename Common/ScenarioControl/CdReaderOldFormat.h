// Layout constants of the older table-file generations and of the word records read out of a
// table file, shared by the readers here and the writers in tools/cd3.
#pragma once

#include <cstdint>

namespace tq::cdformat::older {

// "CRC" generation: entry-table size, code size, data size, each block followed by its CRC.
inline constexpr std::uint32_t kCrcHeaderSize = 12;
// Second generation: record-table size, record count, code size, data size; no CRC at all.
inline constexpr std::uint32_t kPlainHeaderSize = 16;
// Third generation: "VTQ ", version, two record tables, code and data size; CRCs as today.
inline constexpr std::uint32_t kV3HeaderSize = 32;

// Word records: {value, skipped, count, count x {length ^ key, bytes ^ table byte key}}.
inline constexpr std::uint32_t kWordLengthKey = 0x2E91C57Bu;
inline constexpr std::uint32_t kWordSlots = 3;
inline constexpr std::uint32_t kWordMaxLength = 44;
inline constexpr std::uint32_t kWordSlotSize = kWordMaxLength + 1;

}  // namespace tq::cdformat::older
