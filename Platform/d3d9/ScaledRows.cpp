/*
 * Scales texture rows in two passes: a column plan made once per set of columns drives the
 * horizontal lerp, and each Band keeps the last two lerped rows so that neighbouring output rows
 * reuse them in the vertical lerp and blend.
 */
#include "Platform/d3d9/ScaledRows.h"

#include "Platform/d3d9/BlendKernels.h"
#include "Platform/d3d9/Rasterizer.h"

#include <cstddef>

namespace tqd3d {

ScaledRows::ScaledRows(const std::int32_t* x0, const std::int32_t* x1, const std::int32_t* wx, int columns)
    : columns_(columns) {
    const kernels::Set& k = kernels::Active();
    // Rounds up so a partial group gets its plan too: 10 columns in groups of 8 give (10 + 7) / 8
    // = 2.
    const int groups = (columns + k.groupColumns - 1) / k.groupColumns;
    plan_.resize(static_cast<std::size_t>(groups) * k.planStride);
    k.planColumns(x0, x1, wx, columns, plan_.data());
}

int ScaledRows::Band::Lerped(const SamplerSetup& sm, int textureRow, int keep) {
    const std::size_t n = static_cast<std::size_t>(rows_.columns_);
    if (texels_.empty()) texels_.resize(2 * n);
    // Only the row number is compared, so a Band's cached rows hold for one texture only.
    for (int k = 0; k < 2; ++k)
        if (row_[k] == textureRow) return k;
    // Spares the slot holding `keep`, the other row of the same Draw. With rows 4 and 5 held,
    // drawing 5 and 6 overwrites 4.
    const int k = row_[0] == keep ? 1 : 0;
    // The rows below usually come next.
    const std::uint32_t* line = sm.texels + static_cast<std::size_t>(textureRow) * sm.pitch;
    opaque_[k] = kernels::Active().lerpPlanned(line, rows_.plan_.data(), sm.alphaForce, texels_.data() + k * n,
                                               rows_.columns_, textureRow + 1 < sm.height ? line + sm.pitch : nullptr);
    row_[k] = textureRow;
    return k;
}

void ScaledRows::Band::Draw(const SamplerSetup& sm, int top, int bottom, std::uint32_t wy, std::uint32_t color,
                            std::uint32_t* dst, std::uint32_t orMask) {
    const int upper = Lerped(sm, top, bottom);
    const int lower = bottom == top ? upper : Lerped(sm, bottom, top);
    const std::size_t n = static_cast<std::size_t>(rows_.columns_);
    kernels::Active().lerpRowsBlend(texels_.data() + upper * n, texels_.data() + lower * n, wy, color, dst,
                                    rows_.columns_, orMask, opaque_[upper] && opaque_[lower]);
}

}  // namespace tqd3d
