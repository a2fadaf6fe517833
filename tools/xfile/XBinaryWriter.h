// The binary token form of X files (Platform/d3dx9/XFileFormat.h) from the text form.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace xtool {

// "xof 0303txt 0032" -> "xof 0303bin 0032": every name, string, GUID and brace as its token, each
// run of numbers as an integer list (non-negative integers) or a float list (32-bit), template
// definitions with their keywords; separators are left out but for the one ending each string.
// Throws std::runtime_error naming the line of the first thing it cannot read.
std::vector<std::uint8_t> TextToBinary(std::string_view text);

}  // namespace xtool
