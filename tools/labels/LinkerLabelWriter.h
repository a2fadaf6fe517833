// Writes linker-label files (Lib/user/compiler/LinkerLabelFormat.h): sections of named records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tq::labels {

struct Label {
    std::string name;  // CP932
    std::array<std::uint32_t, 4> values{};
};

// The scrambled file; sections in order, records in the order given.
std::vector<std::uint8_t> BuildLinkerLabels(const std::vector<std::vector<Label>>& sections);
// The same before scrambling.
std::vector<std::uint8_t> BuildPlainLinkerLabels(const std::vector<std::vector<Label>>& sections);

}  // namespace tq::labels
