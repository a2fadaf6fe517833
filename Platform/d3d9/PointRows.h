// The rows of an unrotated, point-sampled rectangle under the modulated source-over blend (a picture
// or a window's edge drawn larger or smaller): the columns that take the same texel make runs; a
// picture drawn several times larger blends each run's texel once for all its pixels, any other takes
// each texture row's samples across once and keeps them while the target rows below take that texture
// row again. The same pixels as sampling each chunk of the row through the pixel pipeline.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tqd3d {

struct SamplerSetup;

class PointRows {
public:
    // The texel column of each pixel column (-1: the border colour).
    explicit PointRows(std::span<const std::int32_t> texelColumns);

    // The samples of one run of target rows (one band: each has its own).
    class Band {
    public:
        explicit Band(const PointRows& rows) : rows_(rows) {}
        // Texture row `textureRow` (inside the texture) drawn over dst's columns with colour `color`,
        // ORed with orMask.
        void Draw(const SamplerSetup& sm, int textureRow, std::uint32_t color, std::uint32_t* dst, std::uint32_t orMask);

    private:
        const PointRows& rows_;
        std::vector<std::uint32_t> texels_;  // the row's, or each run's
        int row_ = -1;
    };

private:
    std::vector<std::int32_t> counts_, columns_;  // each run's pixels and texel column
    int width_;
    bool byRuns_;
};

}  // namespace tqd3d
