#include "Platform/d3d9/PointRows.h"

#include "Platform/d3d9/BlendKernels.h"
#include "Platform/d3d9/Rasterizer.h"

#include <algorithm>
#include <cstddef>

namespace tqd3d {

PointRows::PointRows(std::span<const std::int32_t> texelColumns) : columns_(static_cast<int>(texelColumns.size())) {
    for (std::size_t i = 0; i < texelColumns.size(); ++i) {
        if (runs_.empty() || runs_.back().column != texelColumns[i])
            runs_.push_back({static_cast<std::int32_t>(i), 0, texelColumns[i]});
        ++runs_.back().count;
    }
}

void PointRows::Band::Draw(const SamplerSetup& sm, int textureRow, std::uint32_t color, std::uint32_t* dst,
                           std::uint32_t orMask) {
    if (row_ != textureRow) {
        texels_.resize(static_cast<std::size_t>(rows_.columns_));
        const std::uint32_t* line = sm.texels + static_cast<std::size_t>(textureRow) * sm.pitch;
        for (const Run& r : rows_.runs_)
            std::fill_n(texels_.data() + r.at, r.count, r.column < 0 ? sm.border : line[r.column] | sm.alphaForce);
        row_ = textureRow;
    }
    kernels::Active().modulateBlend(texels_.data(), color, dst, rows_.columns_, orMask, nullptr);
}

}  // namespace tqd3d
