// Scrambling keys shared by every reader and writer of table files, script strings, saved
// parameter stacks, variable-definition files and "SVAR" chunks. Changing one breaks all data.
#pragma once

#include <cstdint>

namespace tq::cdkeys {

// XORed into every record-name length of a table file.
inline constexpr std::uint32_t kTableLengthKey = 0x5A3C96E1u;
// XORed into record-name bytes, script strings and every byte of a saved parameter stack.
inline constexpr std::uint8_t kTableByteKey = 0xA7u;
// XORed into the variable names of an "SVAR" chunk.
inline constexpr std::uint8_t kVariableNameKey = 0x3Du;

}  // namespace tq::cdkeys
