// Layout constants of ".cd3" table files and of the variable-definition file, shared by the
// readers here and the writers in tools/cd3.
#pragma once

#include <cstdint>

namespace tq::cdformat {

inline constexpr char kTableMagic[4] = {'V', 'T', 'Q', ' '};
inline constexpr std::uint32_t kTableVersion = 0x00010000u;
inline constexpr std::uint32_t kHeaderSize = 40;  // without its CRC
inline constexpr std::uint32_t kUnitSize = 8;
inline constexpr std::uint32_t kNoData = 0xFFFFFFFFu;
// Whole files above this are refused before anything is allocated.
inline constexpr std::uint64_t kMaxLoadBytes = 0x40000000u;

inline constexpr char kVarMagic[4] = {'V', 'A', 'R', '\0'};
inline constexpr std::uint32_t kVarVersion = 0x00010000u;
inline constexpr std::uint32_t kVarHeaderSize = 32;
inline constexpr std::uint32_t kVarMaxEntries = 320;
inline constexpr std::uint32_t kVarMaxNameLength = 64;

// Argument-unit tags of compiled scenario code.
enum ArgTag : std::uint16_t {
    kArgPair = 2,
    kArgRecord = 3,
    kArgInt = 4,
    kArgString = 5,
    kArgVariable = 6,
    kArgFrameRef = 7,
    kArgFrameCopy = 8,
    kArgCell = 9,
};

}  // namespace tq::cdformat
