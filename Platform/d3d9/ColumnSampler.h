// Bilinear samples of a perspective primitive whose 1/w and u are the same down each screen column
// (a picture turned about the vertical axis): each column's 1/w and texel columns are found once per
// primitive; each texture row is lerped across once per block of eight columns and kept while the
// rows below still read it; each pixel then only mixes two kept rows down (with AVX2 eight rows of a
// block at a time, column by column: each column's rows picked by permutes). The same bits as
// BilinearTexel of the pixel's own coordinates (RowKernels.h arithmetic), in SSE2 or AVX2 as
// rows::Active() chose.
#pragma once

#include "Platform/d3d9/Rasterizer.h"
#include "Platform/d3d9/RowKernels.h"

#include <cstdint>
#include <vector>

namespace tqd3d {

class ColumnSampler {
public:
    ColumnSampler() = default;
    ColumnSampler(const ColumnSampler&) = default;
    ColumnSampler& operator=(const ColumnSampler&) = default;
    ~ColumnSampler();

    // An attribute's plane in pixels relative to the primitive's first corner (x0, y0).
    struct Plane {
        double a0, dx, dy;
    };
    // For the columns [from, to) of a primitive with 1/w plane q and u/w, v/w planes u, v; false (and
    // inactive) unless q and u have no slope down the columns and both axes are clamped or wrapped
    // powers of two.
    bool Start(const SamplerSetup& s, int from, int to, double x0, double y0, const Plane& q, const Plane& u,
               const Plane& v);
    bool Active() const { return !blocks_.empty(); }
    // The samples of pixels (x .. x + n - 1, y), all inside the columns, by the version of `set`.
    void Sample(int y, int x, int n, std::uint32_t* out, const rows::Set& set = rows::Active());

    struct Block;
    // What the blocks' columns follow from (bit for bit): the bands of a batch start the same
    // primitives again.
    struct Key {
        double bits[7];
        int from, to, width, pitch;
        DWORD addressU;
        bool operator==(const Key& k) const;
    };

private:
    void Keep();
    const SamplerSetup* s_ = nullptr;
    int from_ = 0;
    double y0_ = 0, vdy_ = 0;
    // The first row of the tiles: the first row sampled since Start; none yet while haveOrigin_ is false.
    int origin_ = 0;
    bool haveOrigin_ = false;
    Key key_{};
    std::vector<Block> blocks_;
};

// A block of eight columns and the texture rows lerped across them that the rows below still read.
struct ColumnSampler::Block {
    static constexpr int kRing = 16;
    Block() {}  // the rows are filled as they are needed, not zeroed first
    alignas(32) double q[8];   // 1 / w
    alignas(32) double vq[8];  // v/w without the row's part
    alignas(32) std::int32_t x0[8], x1[8], w[8];
    alignas(32) float u[8];
    // The lerped rows lo .. hi - 1 (texture rows before addressing) at ring[row % kRing].
    int lo = 0, hi = 0;
    // Texel columns base .. base + 8 windows - 1 (windows of 1 to 4) hold every column's two (read
    // as eight at a time), or -1.
    int base = -1, windows = 0;
    alignas(32) std::uint32_t ring[kRing][8];
    // The samples of the rows tileY .. tileY + 7 (AVX2); none yet at kNoTile.
    static constexpr int kNoTile = INT32_MIN;
    int tileY = kNoTile;
    alignas(32) std::uint32_t tile[8][8];
};

}  // namespace tqd3d
