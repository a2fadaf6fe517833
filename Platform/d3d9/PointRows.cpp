/*
 * Splits a row of texel columns into runs once, then draws target rows from them: a band samples a
 * texture row when it changes and passes the kept samples to a blend kernel, per run or per pixel.
 */
#include "Platform/d3d9/PointRows.h"

#include "Platform/d3d9/BlendKernels.h"
#include "Platform/d3d9/Rasterizer.h"

#include <algorithm>
#include <cstddef>

namespace tqd3d {

PointRows::PointRows(std::span<const std::int32_t> texelColumns) : width_(static_cast<int>(texelColumns.size())) {
    for (std::size_t i = 0; i < texelColumns.size(); ++i) {
        // Only neighbours merge: 5, 5, 5, 6 gives columns 5, 6 with counts 3, 1; as 2 * 4 > 4,
        // that row is not drawn by runs.
        if (columns_.empty() || columns_.back() != texelColumns[i]) {
            columns_.push_back(texelColumns[i]);
            counts_.push_back(0);
        }
        ++counts_.back();
    }
    // Shorter runs cost more one by one than blended as a row.
    byRuns_ = columns_.size() * 4 <= texelColumns.size();
}

void PointRows::Band::Draw(const SamplerSetup& sm, int textureRow, std::uint32_t color, std::uint32_t* dst,
                           std::uint32_t orMask) {
    const std::size_t runs = rows_.columns_.size();
    // The samples are keyed by row alone, so a band must keep to one sampler; the colour may
    // change, since it enters only at the blend.
    if (row_ != textureRow) {
        const std::uint32_t* line = sm.texels + static_cast<std::size_t>(textureRow) * sm.pitch;
        auto texel = [&](std::int32_t column) { return column < 0 ? sm.border : line[column] | sm.alphaForce; };
        if (rows_.byRuns_) {
            texels_.resize(runs);
            for (std::size_t r = 0; r < runs; ++r) texels_[r] = texel(rows_.columns_[r]);
        } else {
            texels_.resize(static_cast<std::size_t>(rows_.width_));
            std::uint32_t* out = texels_.data();
            // The counts add up to width_, so the fill ends exactly at the buffer's end.
            for (std::size_t r = 0; r < runs; ++r) out = std::fill_n(out, rows_.counts_[r], texel(rows_.columns_[r]));
        }
        row_ = textureRow;
    }
    if (rows_.byRuns_)
        kernels::Active().modulateBlendRuns(texels_.data(), rows_.counts_.data(), static_cast<int>(runs), color, dst,
                                            orMask);
    else
        kernels::Active().modulateBlend(texels_.data(), color, dst, rows_.width_, orMask, nullptr);
}

}  // namespace tqd3d
