// Writer of the full-screen animation tables "Anm%03d.cd3": the four code units and the three
// sections of Game/SceneEffect/FullAnmFormat.h, from values or from a listing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tq::anm {

struct FullAnmTable {
    std::int32_t layout = 0;
    std::int32_t soundDelay = 0;
    std::int32_t soundNumber = 0;
    std::vector<std::int32_t> ids;
    std::vector<std::array<std::int32_t, 3>> frames;  // image index, hold ticks, fade step
};

std::vector<std::uint8_t> BuildFullAnmTable(const FullAnmTable& table);

// The listing: one statement a line, '#' starts a comment.
//     layout 0|1
//     sound DELAY NUMBER
//     ids ID...                 (packed background ids, 1-based; may repeat)
//     frame IMAGE HOLD STEP     (one per frame, in order)
// Throws std::runtime_error naming the line on a fault.
FullAnmTable ParseFullAnmListing(std::string_view listing);

}  // namespace tq::anm
