// The rows of an unrotated, point-sampled rectangle under the modulated source-over blend (a picture
// or a window's edge drawn larger or smaller): each texture row's samples across the rectangle are
// made once, from runs of columns that take the same texel, and kept while the target rows below take
// that texture row again; each target row is blended whole by one kernel call. The same pixels as
// sampling each chunk of the row through the pixel pipeline.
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
        std::vector<std::uint32_t> texels_;
        int row_ = -1;
    };

private:
    struct Run {
        std::int32_t at, count, column;
    };
    std::vector<Run> runs_;
    int columns_;
};

}  // namespace tqd3d
