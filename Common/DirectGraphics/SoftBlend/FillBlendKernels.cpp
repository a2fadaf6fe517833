/*
 * Blends one colour over a rectangle by posing it as a source image that does not advance. The
 * table maps blend mode and pixel size to a function. That function picks the channel operators
 * and pixel step, and RunFill hands them to RunRows.
 */
#include "Common/DirectGraphics/SoftBlend/FillBlendKernels.h"

#include "Common/DirectGraphics/SoftBlend/BlendOperators.h"

using namespace softblend;

namespace {

// The colour stands as the source pixel of every call.
template <class Ops>
void RunFill(const SFillBlendContext* c, const Ops& ops, std::ptrdiff_t size) {
    // Low byte first, as a pixel lies in memory: 0x00112233 becomes 33 22 11 00.
    const BYTE color[4] = {static_cast<BYTE>(c->color), static_cast<BYTE>(c->color >> 8),
                           static_cast<BYTE>(c->color >> 16), static_cast<BYTE>(c->color >> 24)};
    // Zero step and zero pitch keep the source plane on these four bytes.
    RunRows(c->width, c->height, ops, c->opacity, SOutPlane{c->result, c->resultPitch, size},
            SOutPlane{c->resultAlpha, c->resultAlphaPitch, 1}, SInPlane{color, 0, 0},
            SInPlane{c->sourceAlpha, c->sourceAlphaPitch, 1}, SInPlane{c->destination, c->destinationPitch, size},
            SInPlane{c->destinationAlpha, c->destinationAlphaPitch, 1});
}

template <int M>
void FillRows16(const SFillBlendContext* c) {
    RunFill(c, Ops16<M>{MakeChannels16(c->masks)}, 2);
}

template <int M>
void FillRows8(const SFillBlendContext* c) {
    RunFill(c, Ops8<M>{}, c->bytesPerPixel);
}

template <int M2, int M8 = M2>
constexpr FillBlendKernelRow Row() {
    return {NullFillKernel, NullFillKernel, FillRows16<M2>, FillRows8<M8>, FillRows8<M8>};
}

}  // namespace

void NullFillKernel(const SFillBlendContext*) {}

// Modes 5, 10, 12 to 15 and 20 fall back to Normal; mode 11 is Lighten for 2-byte pixels but
// VividLight for 3 and 4.
const std::array<FillBlendKernelRow, 21> g_FillBlendKernels = {
    Row<kNormal>(),    Row<kAdd>(),       Row<kMultiply>(),  Row<kScreen>(),
    Row<kSignedAdd>(), Row<kNormal>(),    Row<kDissolve>(),  Row<kSubtract>(),
    Row<kOverlay>(),   Row<kHardLight>(), Row<kNormal>(),    Row<kLighten, kVividLight>(),
    Row<kNormal>(),    Row<kNormal>(),    Row<kNormal>(),    Row<kNormal>(),
    Row<kDarken>(),    Row<kLighten>(),   Row<kDifference>(), Row<kExclusion>(),
    Row<kNormal>(),
};
