// The full-screen animation table "Anm%03d.cd3" in "tq5829.bin": a table file whose code block is
// exactly four units, tags 1, 2, 3 and 0 in this order, each unit's value the data offset of its
// section (tag 0: the end of section 3). The data block holds, as little-endian 32-bit values read
// one after the other: section 1 the layout (0 or 1), the sound delay in ticks and the sound
// number (0 or less: none); section 2 the packed background ids (1-based: id - 1 = file x 512 +
// index of "bg%04d.4ag"); section 3 the frame records {image index, hold ticks, fade step}.
#pragma once

#include <cstdint>

namespace fullanm {

inline constexpr const char* kArchive = "tq5829.bin";
inline constexpr const char* kNameFormat = "Anm%03d.cd3";
inline constexpr std::uint16_t kSectionTags[4] = {1, 2, 3, 0};
inline constexpr std::uint32_t kHeaderBytes = 12;
inline constexpr std::uint32_t kIdBytes = 4;
inline constexpr std::uint32_t kFrameBytes = 12;
inline constexpr std::int32_t kLayoutMax = 1;
// Layout 1: three 640 x 480 frames to a picture; an image index i is sub-frame i mod 3 of
// picture i / 3. Layout 0: one 800 x 600 picture, the index names it.
inline constexpr std::int32_t FramesPerPicture(std::int32_t layout) { return layout == 1 ? 3 : 1; }

}  // namespace fullanm
