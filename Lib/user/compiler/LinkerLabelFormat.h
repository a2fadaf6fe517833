// Linker-label files: sections of named records with four 32-bit values. Little-endian; the whole
// file is scrambled with a rolling 8-bit key (ScrambleLinkerLabels, its own inverse).
//   file:    u32 section count n, n x u32 section offsets (from the file start), CRC-16 of those
//   section: u32 record count m, m x u32 record offsets (from the section start), CRC-16, records
//   record:  u32 name length L, L name bytes, u32 value 1..4, CRC-16 of the L + 20 bytes before it
// A section runs from its offset to the next one's, the last to the end of the file. Each CRC is
// stored high byte first, so that a group and its CRC check to zero.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t kLinkerLabelSeed = 0x5A;
inline constexpr std::uint8_t kLinkerLabelMix = 0xA7;

inline void ScrambleLinkerLabels(std::uint8_t* bytes, std::size_t size) {
    std::uint8_t key = kLinkerLabelSeed;
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] ^= key;
        key = static_cast<std::uint8_t>(i + ((key >> 1) ^ kLinkerLabelMix));
    }
}
