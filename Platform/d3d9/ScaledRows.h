// The rows of an unrotated, linearly filtered rectangle under the modulated source-over blend (a
// picture drawn larger or smaller): each texture row is lerped across once by a plan of the
// rectangle's columns and kept while the target rows below still mix it; two such rows are mixed
// down and blended straight into the target row. The same pixels as sampling each chunk of the
// row through the pixel pipeline.
#pragma once

#include <cstdint>
#include <vector>

namespace tqd3d {

struct SamplerSetup;

class ScaledRows {
public:
    // Texel columns x0 and x1 (inside the texture) mixed by wx (0..256) for each of `columns` pixels.
    ScaledRows(const std::int32_t* x0, const std::int32_t* x1, const std::int32_t* wx, int columns);

    // The lerped rows of one run of target rows (one band: each has its own).
    class Band {
    public:
        explicit Band(const ScaledRows& rows) : rows_(rows) {}
        // Texture rows top and bottom (inside the texture) mixed by wy and drawn over dst's `columns`
        // pixels with colour `color`, ORed with orMask.
        void Draw(const SamplerSetup& sm, int top, int bottom, std::uint32_t wy, std::uint32_t color, std::uint32_t* dst,
                  std::uint32_t orMask);

    private:
        // The kept row k holding textureRow, lerped into it if it is not there yet.
        int Lerped(const SamplerSetup& sm, int textureRow, int keep);
        const ScaledRows& rows_;
        std::vector<std::uint32_t> texels_;  // two rows, as the kernels keep them (XORed with keptBias)
        int row_[2] = {-1, -1};
        bool opaque_[2] = {};  // every pixel of the row has alpha 255: the blend skips its checks
    };

private:
    std::vector<std::int32_t> plan_;
    int columns_;
};

}  // namespace tqd3d
