// Sprite rectangles of a draw that blend opaque texels at a constant alpha into an X8R8G8B8 target,
// kept as the rasteriser meets them and drawn together: each target row is read and written once for
// all the rectangles over it instead of once per rectangle (the smoothing blur lays twenty copies of
// the screen over it). The pixels are those of drawing the rectangles one after the other.
#pragma once

#include "Platform/d3d9/BlendKernels.h"

#include <cstdint>
#include <vector>

namespace tqd3d {

class LayerStack {
public:
    // Target pixels from `base` (row 0, column 0), `pitch` pixels a row, `height` rows, ORed with
    // orMask after each blend.
    struct Target {
        std::uint32_t* base;
        int pitch;
        int height;
        std::uint32_t orMask;
    };
    // What the modulated-blend rectangle kernel is called with: texels from src (pitch srcPitch,
    // each ORed with texelOr), colour, `rows` rows of n pixels at column x, row y of the target.
    struct Layer {
        const std::uint32_t* src;
        int srcPitch;
        std::uint32_t color;
        int x, y, n, rows;
        bool nextRow;
        std::uint32_t texelOr;
    };

    LayerStack() = default;
    LayerStack(const LayerStack&) = delete;
    LayerStack& operator=(const LayerStack&) = delete;
    ~LayerStack() { Flush(); }

    // Keeps the layer for Flush, or false: it cannot be stacked, and the caller draws it itself once
    // Flush has drawn what came before.
    bool Add(const Target& target, const Layer& layer);
    // Draws the kept layers.
    void Flush();

private:
    // A run of columns and the layers over each of its pixels.
    struct Run {
        int from, to, count;
        std::uint8_t layer[kernels::kMaxLayers];
        std::uint32_t alpha[kernels::kMaxLayers];
    };
    // Layers over a row that all cover nearly the whole of it (the blur's shifted copies): one
    // blendLayerSpans call for the row instead of a run for each few columns at its ends.
    struct Spans {
        int from, to, count;  // the row's columns, the layers over it
        std::uint8_t layer[kernels::kMaxLayers];
        std::int32_t begin[kernels::kMaxLayers], end[kernels::kMaxLayers];  // each layer's columns from `from`
        std::uint32_t alpha[kernels::kMaxLayers];
    };
    void DrawRow(int y);
    // The runs of a row over which the layers in the mask `over` lie.
    void Plan(std::uint32_t over);
    bool PlanSpans(std::uint32_t over);

    Target target_{};
    std::vector<Layer> layers_;
    std::uint32_t plannedFor_ = 0;  // no layers: no runs
    Run runs_[2 * kernels::kMaxLayers];
    int runCount_ = 0;
    bool spans_ = false;  // the row is drawn by spansPlan_
    Spans spansPlan_{};
};

}  // namespace tqd3d
