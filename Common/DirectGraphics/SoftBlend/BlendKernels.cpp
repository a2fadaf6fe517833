/*
 * Fills two tables of kernels that blend one upright rectangle of pixels, picked by blend mode and
 * bytes per pixel. A kernel builds the operators for its pixel size, and RunContext turns the
 * record into planes for RunRows, which picks the operator variant and walks the rows.
 * Full-strength Normal without source alpha bypasses this path and copies rows directly.
 */
#include "Common/DirectGraphics/SoftBlend/BlendKernels.h"

#include <cstring>

#include "Common/DirectGraphics/SoftBlend/BlendOperators.h"

using namespace softblend;

namespace {

// Image planes advance by size, alpha planes by one byte. Absent alpha planes are passed on as
// null bases, from which RunRows picks the variant.
template <class Ops>
void RunContext(const SBlendContext* c, const Ops& ops, std::ptrdiff_t size) {
    RunRows(c->width, c->height, ops, c->opacity, SOutPlane{c->result, c->resultPitch, size},
            SOutPlane{c->resultAlpha, c->resultAlphaPitch, 1}, SInPlane{c->source, c->sourcePitch, size},
            SInPlane{c->sourceAlpha, c->sourceAlphaPitch, 1}, SInPlane{c->destination, c->destinationPitch, size},
            SInPlane{c->destinationAlpha, c->destinationAlphaPitch, 1});
}

// The stride is fixed at 2, so the record's bytesPerPixel is not read on this path.
template <int M>
void BlendRows16(const SBlendContext* c) {
    RunContext(c, Ops16<M>{MakeChannels16(c->masks)}, 2);
}

template <int M>
void BlendRows8(const SBlendContext* c) {
    RunContext(c, Ops8<M>{}, c->bytesPerPixel);
}

// N must equal the record's bytesPerPixel, which the table columns ensure when the caller indexes
// by it.
template <int M, int N>
void BlendRowsMmx(const SBlendContext* c) {
    RunContext(c, OpsMmx<M, N>{}, c->bytesPerPixel);
}

// Normal without source alpha at full strength is a copy.
template <BlendKernel Loop>
void NormalForwarder(const SBlendContext* c) {
    if (!c->sourceAlpha && c->opacity == 256)
        CopyBlendKernel(c);
    else
        Loop(c);
}

template <int M>
constexpr BlendKernelRow ModeRow() {
    return {NullBlendKernel, NullBlendKernel, BlendRows16<M>, BlendRows8<M>, BlendRows8<M>};
}

constexpr BlendKernelRow kNormalRow{NullBlendKernel, NullBlendKernel, NormalForwarder<BlendRows16<kNormal>>,
                                    NormalForwarder<BlendRows8<kNormal>>, NormalForwarder<BlendRows8<kNormal>>};
constexpr BlendKernelRow kCopyRow{NullBlendKernel, CopyBlendKernel, CopyBlendKernel, CopyBlendKernel,
                                  CopyBlendKernel};
// Ops16 has no VividLight formula, so 2-byte pixels use Lighten in this mode.
constexpr BlendKernelRow kVividRow{NullBlendKernel, NullBlendKernel, BlendRows16<kLighten>,
                                   BlendRows8<kVividLight>, BlendRows8<kVividLight>};

// The list position is the mode number; moving an entry changes what callers get for that mode.
// The parameters are the three rows in which the tables differ.
constexpr std::array<BlendKernelRow, 21> MakeTable(const BlendKernelRow& normal, const BlendKernelRow& add,
                                                   const BlendKernelRow& signedAdd) {
    return {normal,           add,                 ModeRow<kMultiply>(),  ModeRow<kScreen>(),
            signedAdd,        kCopyRow,            ModeRow<kDissolve>(),  ModeRow<kSubtract>(),
            ModeRow<kOverlay>(), ModeRow<kHardLight>(), kNormalRow,       kVividRow,
            kNormalRow,       kNormalRow,          kNormalRow,            kNormalRow,
            ModeRow<kDarken>(), ModeRow<kLighten>(), ModeRow<kDifference>(), ModeRow<kExclusion>(),
            kNormalRow};
}

}  // namespace

void NullBlendKernel(const SBlendContext*) {}

// Ignores opacity, masks and destination. memmove allows a row to overlap its own target, as when
// the result is the source image.
void CopyBlendKernel(const SBlendContext* c) {
    // Padding is not copied: 10 pixels of 3 bytes move 30 bytes, even if the pitch is 32.
    const std::size_t rowBytes = static_cast<std::size_t>(c->width) * c->bytesPerPixel;
    for (int y = 0; y < c->height; ++y)
        std::memmove(c->result + static_cast<std::ptrdiff_t>(y) * c->resultPitch,
                     c->source + static_cast<std::ptrdiff_t>(y) * c->sourcePitch, rowBytes);
    if (c->sourceAlpha && c->resultAlpha) {
        for (int y = 0; y < c->height; ++y)
            std::memmove(c->resultAlpha + static_cast<std::ptrdiff_t>(y) * c->resultAlphaPitch,
                         c->sourceAlpha + static_cast<std::ptrdiff_t>(y) * c->sourceAlphaPitch,
                         static_cast<std::size_t>(c->width));
    }
}

const std::array<BlendKernelRow, 21> g_BlendKernels = MakeTable(kNormalRow, ModeRow<kAdd>(), ModeRow<kSignedAdd>());

// Differs from the plain table only at 3 and 4 bytes of modes 0, 1 and 4; their 2-byte kernels are
// the same.
const std::array<BlendKernelRow, 21> g_BlendKernelsMmx =
    MakeTable({NullBlendKernel, NullBlendKernel, NormalForwarder<BlendRows16<kNormal>>,
               NormalForwarder<BlendRowsMmx<kNormal, 3>>, NormalForwarder<BlendRowsMmx<kNormal, 4>>},
              {NullBlendKernel, NullBlendKernel, BlendRows16<kAdd>, BlendRowsMmx<kAdd, 3>, BlendRowsMmx<kAdd, 4>},
              {NullBlendKernel, NullBlendKernel, BlendRows16<kSignedAdd>, BlendRowsMmx<kSignedAdd, 3>,
               BlendRowsMmx<kSignedAdd, 4>});
