// Save slot files built in memory from a summary, two PNG pictures and the body bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tq::slot {

using Bytes = std::vector<std::uint8_t>;

struct SSlotSummary {
    std::uint64_t reserved = 0;
    std::uint32_t saveTimeLow = 0, saveTimeHigh = 0;
    std::uint64_t playTime = 0;
    std::uint8_t difficulty = 0;
    std::uint32_t clearCount = 0;
    std::string title;  // Shift-JIS; the first 36 bytes are stored
    std::string memo;   // the first 64 bytes
    std::uint32_t listColor = 0xFFFFFF;
};

Bytes BuildSlotFile(const SSlotSummary& summary, const Bytes& smallPng, const Bytes& largePng, const Bytes& body);
// A transparent black RGBA picture.
Bytes BlankPng(int width, int height);

}  // namespace tq::slot
