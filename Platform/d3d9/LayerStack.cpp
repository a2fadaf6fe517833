#include "Platform/d3d9/LayerStack.h"

#include "Platform/d3d9/BlendKernels.h"

#include <algorithm>
#include <climits>
#include <cstddef>

namespace tqd3d {

bool LayerStack::Add(const Target& t, const Layer& l) {
    // Opaque texels under white colour channels into a target whose alpha is forced: the blend's colour
    // channels depend on the colour's alpha alone, as blendLayers computes them.
    if (t.orMask >> 24 != 0xFF || l.texelOr >> 24 != 0xFF || (l.color & 0xFFFFFFu) != 0xFFFFFFu || l.n <= 0 || l.rows <= 0)
        return false;
    // Texels of the target itself would change under the stack.
    const auto begin = reinterpret_cast<std::uintptr_t>(t.base);
    const auto end = reinterpret_cast<std::uintptr_t>(t.base + static_cast<std::ptrdiff_t>(t.pitch) * t.height);
    const auto first = reinterpret_cast<std::uintptr_t>(l.src);
    const auto last = reinterpret_cast<std::uintptr_t>(l.src + static_cast<std::ptrdiff_t>(l.rows - 1) * l.srcPitch + l.n);
    if (first < end && last > begin) return false;
    if (!layers_.empty() && (t.base != target_.base || t.pitch != target_.pitch || t.orMask != target_.orMask)) Flush();
    if (layers_.size() >= static_cast<std::size_t>(kernels::kMaxLayers)) Flush();
    target_ = t;
    layers_.push_back(l);
    return true;
}

void LayerStack::Flush() {
    if (layers_.empty()) return;
    if (layers_.size() == 1) {
        const Layer& l = layers_[0];
        kernels::Active().modulateBlendRect(l.src, l.srcPitch, l.color,
                                            target_.base + static_cast<std::ptrdiff_t>(l.y) * target_.pitch + l.x,
                                            target_.pitch, l.n, l.rows, target_.orMask, l.nextRow, l.texelOr);
        layers_.clear();
        return;
    }
    int top = INT_MAX, bottom = INT_MIN;
    for (const Layer& l : layers_) {
        top = std::min(top, l.y);
        bottom = std::max(bottom, l.y + l.rows);
    }
    plannedFor_ = 0;
    runCount_ = 0;
    spans_ = false;
    for (int y = top; y < bottom; ++y) DrawRow(y);
    layers_.clear();
}

void LayerStack::DrawRow(int y) {
    std::uint32_t over = 0;  // the layers over the row
    for (std::size_t j = 0; j < layers_.size(); ++j)
        if (y >= layers_[j].y && y < layers_[j].y + layers_[j].rows) over |= 1u << j;
    if (over != plannedFor_) Plan(over);
    std::uint32_t* row = target_.base + static_cast<std::ptrdiff_t>(y) * target_.pitch;
    if (spans_) {
        const Spans& p = spansPlan_;
        const std::uint32_t* src[kernels::kMaxLayers];
        for (int j = 0; j < p.count; ++j) {
            const Layer& l = layers_[p.layer[j]];
            src[j] = l.src + static_cast<std::ptrdiff_t>(y - l.y) * l.srcPitch;
        }
        kernels::Active().blendLayerSpans(src, p.begin, p.end, p.alpha, p.count, row + p.from, p.to - p.from,
                                          target_.orMask);
        return;
    }
    for (int r = 0; r < runCount_; ++r) {
        const Run& run = runs_[r];
        const std::uint32_t* src[kernels::kMaxLayers];
        for (int j = 0; j < run.count; ++j) {
            const Layer& l = layers_[run.layer[j]];
            src[j] = l.src + static_cast<std::ptrdiff_t>(y - l.y) * l.srcPitch + (run.from - l.x);
        }
        if (run.count == 1 && run.alpha[0] == 255)
            kernels::Active().modulateBlendRect(src[0], 0, 0xFFFFFFFFu, row + run.from, 0, run.to - run.from, 1,
                                                target_.orMask, false, 0xFF000000u);  // a copy
        else
            kernels::Active().blendLayers(src, run.alpha, run.count, row + run.from, run.to - run.from, target_.orMask);
    }
}

bool LayerStack::PlanSpans(std::uint32_t over) {
    // The columns every layer covers reach within this many of the row's ends: the runs there would
    // be a few columns each, every one a call whose layers wait for one another.
    constexpr int kEdges = 32;
    Spans& p = spansPlan_;
    p.count = 0;
    int from = INT_MAX, to = INT_MIN, lo = INT_MIN, hi = INT_MAX;
    for (std::size_t j = 0; j < layers_.size(); ++j) {
        if (!(over & 1u << j)) continue;
        const Layer& l = layers_[j];
        // An opaque layer hides those beneath it: the runs leave them out.
        if (l.color >> 24 == 255) return false;
        from = std::min(from, l.x);
        to = std::max(to, l.x + l.n);
        lo = std::max(lo, l.x);
        hi = std::min(hi, l.x + l.n);
        p.layer[p.count] = static_cast<std::uint8_t>(j);
        p.alpha[p.count++] = l.color >> 24;
    }
    // Overlapping spans: every column of [from, to) lies under a layer.
    if (p.count < 2 || lo >= hi || (lo - from) + (to - hi) > kEdges) return false;
    p.from = from;
    p.to = to;
    for (int j = 0; j < p.count; ++j) {
        const Layer& l = layers_[p.layer[j]];
        p.begin[j] = l.x - from;
        p.end[j] = l.x + l.n - from;
    }
    return true;
}

void LayerStack::Plan(std::uint32_t over) {
    plannedFor_ = over;
    runCount_ = 0;
    spans_ = PlanSpans(over);
    if (spans_) return;
    // Where the set of layers over a pixel changes: the ends of their spans.
    int ends[2 * kernels::kMaxLayers], count = 0;
    for (std::size_t j = 0; j < layers_.size(); ++j)
        if (over & 1u << j) {
            ends[count++] = layers_[j].x;
            ends[count++] = layers_[j].x + layers_[j].n;
        }
    std::sort(ends, ends + count);
    // Each run of columns between two ends has the same layers over every pixel, in their order.
    for (int e = 0; e + 1 < count; ++e) {
        Run& run = runs_[runCount_];
        run.from = ends[e];
        run.to = ends[e + 1];
        if (run.from >= run.to) continue;
        run.count = 0;
        for (std::size_t j = 0; j < layers_.size(); ++j) {
            const Layer& l = layers_[j];
            if (!(over & 1u << j) || l.x > run.from || l.x + l.n < run.to) continue;
            // An opaque layer hides those beneath it.
            if (l.color >> 24 == 255) run.count = 0;
            run.layer[run.count] = static_cast<std::uint8_t>(j);
            run.alpha[run.count++] = l.color >> 24;
        }
        if (run.count > 0) ++runCount_;
    }
}

}  // namespace tqd3d
