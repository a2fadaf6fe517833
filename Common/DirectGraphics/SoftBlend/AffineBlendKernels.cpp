/*
 * Blends an affinely mapped source into a destination rectangle through two tables of kernels,
 * picked by blend mode and bytes per pixel. A kernel sets up the operators for its pixel size,
 * RunAffine chooses the operator variant once per call, and WalkAffine steps through the rectangle
 * and calls it for each pixel whose sample lies inside the source. The pixel arithmetic itself
 * sits in the operator types. Source positions are tested but the rectangle is not, so the caller
 * must keep it non-empty and inside the result and destination planes.
 */
#include "Common/DirectGraphics/SoftBlend/AffineBlendKernels.h"

#include <cstring>

#include "Common/DirectGraphics/SoftBlend/BlendOperators.h"

using namespace softblend;

namespace {

// Two 64-bit additions per pixel; the position rounds towards minus infinity. Bounds are tested
// after the body, so an empty rectangle still visits its first pixel.
template <class Fn>
void WalkAffine(const SAffineBlendContext* c, const RECT* rect, std::int64_t u, std::int64_t v,
                const SAffineStep* step, Fn fn) {
    // The start of the row is kept apart from the running position, so uPerRow and vPerRow lead
    // from one row start to the next, not from the end of a row.
    std::int64_t ur = u, vr = v;
    int y = rect->top;
    do {
        std::int64_t uc = ur, vc = vr;
        int x = rect->left;
        do {
            // With u at 1.5 (98304) and a step of 0.5 (32768) the columns are 1, 2, 2, 3. Because
            // the shift rounds down, -0.5 gives -1 and is rejected below; rounding towards zero
            // would wrongly sample column 0. The 64-bit sum keeps long walks from wrapping at
            // 32768 pixels.
            const auto sx = static_cast<std::int32_t>(uc >> 16);
            const auto sy = static_cast<std::int32_t>(vc >> 16);
            if (sx >= 0 && sx < c->sourceWidth && sy >= 0 && sy < c->sourceHeight) fn(x, y, sx, sy);
            uc += step->uPerPixel;
            vc += step->vPerPixel;
            ++x;
        } while (x < rect->right);
        ur += step->uPerRow;
        vr += step->vPerRow;
        ++y;
    } while (y < rect->bottom);
}

// Byte offset of a pixel, widened before the multiplication so that a tall plane or a negative
// pitch does not overflow an int.
inline std::ptrdiff_t Offset(int x, int y, std::int32_t pitch, std::ptrdiff_t size) {
    return static_cast<std::ptrdiff_t>(y) * pitch + x * size;
}

// No alpha-over-alpha here: destination and result alpha planes play no part.
template <class Ops>
void RunAffine(const SAffineBlendContext* c, const RECT* rect, std::int64_t u, std::int64_t v,
               const SAffineStep* step, const Ops& ops) {
    const std::ptrdiff_t size = c->bytesPerPixel;
    const int opacity = c->opacity;
    // A source alpha plane takes precedence, even at opacity 256. Alpha is read at the sampled
    // position (sx, sy), destination and result at (x, y). Alpha 255 at opacity 256 weighs 255,
    // not 256, so 8-bit Normal of 255 over 0 gives 254.
    if (c->sourceAlpha) {
        WalkAffine(c, rect, u, v, step, [&](int x, int y, int sx, int sy) {
            ops.SourceAlpha(c->result + Offset(x, y, c->resultPitch, size),
                            c->source + Offset(sx, sy, c->sourcePitch, size),
                            c->sourceAlpha + Offset(sx, sy, c->sourceAlphaPitch, 1),
                            c->destination + Offset(x, y, c->destinationPitch, size), opacity);
        });
    } else if (opacity == 256) {
        // Opaque has no weight to apply and so gives the exact blend value; it is valid only for
        // opacity 256.
        WalkAffine(c, rect, u, v, step, [&](int x, int y, int sx, int sy) {
            ops.Opaque(c->result + Offset(x, y, c->resultPitch, size), c->source + Offset(sx, sy, c->sourcePitch, size),
                       c->destination + Offset(x, y, c->destinationPitch, size));
        });
    } else {
        WalkAffine(c, rect, u, v, step, [&](int x, int y, int sx, int sy) {
            ops.Opacity(c->result + Offset(x, y, c->resultPitch, size),
                        c->source + Offset(sx, sy, c->sourcePitch, size),
                        c->destination + Offset(x, y, c->destinationPitch, size), opacity);
        });
    }
}

template <int M>
void AffineRows16(const SAffineBlendContext* c, const RECT* rect, std::int64_t u, std::int64_t v,
                  const SAffineStep* step) {
    // The channel layout is derived from the masks once per call and carried in the operator
    // object.
    RunAffine(c, rect, u, v, step, Ops16<M>{MakeChannels16(c->masks)});
}

// Serves both 3- and 4-byte pixels: the stride comes from the record and the operators handle
// bytes 0 to 2 only.
template <int M>
void AffineRows8(const SAffineBlendContext* c, const RECT* rect, std::int64_t u, std::int64_t v,
                 const SAffineStep* step) {
    RunAffine(c, rect, u, v, step, Ops8<M>{});
}

// N has to match the pixel size of the table column. With 4, byte 3 is blended as a channel, which
// on 3-byte pixels would be the first byte of the next pixel.
template <int M, int N>
void AffineRowsMmx(const SAffineBlendContext* c, const RECT* rect, std::int64_t u, std::int64_t v,
                   const SAffineStep* step) {
    RunAffine(c, rect, u, v, step, OpsMmx<M, N>{});
}

// Normal without source alpha at full strength copies samples.
template <AffineBlendKernel Loop, int CopyBytes>
void NormalDispatcher(const SAffineBlendContext* c, const RECT* rect, std::int64_t u, std::int64_t v,
                      const SAffineStep* step) {
    if (!c->sourceAlpha && c->opacity == 256)
        AffineCopyKernel<CopyBytes>(c, rect, u, v, step);
    else
        Loop(c, rect, u, v, step);
}

// Row of an ordinary mode; 0- and 1-byte pixels do nothing. M8 exists for VividLight, which has no
// 2-byte formula in Ops16: its row blends 2-byte pixels as Lighten.
template <int M2, int M8 = M2>
constexpr AffineBlendKernelRow Row() {
    return {NullAffineKernel, NullAffineKernel, AffineRows16<M2>, AffineRows8<M8>, AffineRows8<M8>};
}

constexpr AffineBlendKernelRow kNormalRow{NullAffineKernel, NullAffineKernel,
                                          NormalDispatcher<AffineRows16<kNormal>, 2>,
                                          NormalDispatcher<AffineRows8<kNormal>, 3>,
                                          NormalDispatcher<AffineRows8<kNormal>, 3>};
// Copy ignores opacity and source alpha, and it is the only row that handles 1-byte pixels.
constexpr AffineBlendKernelRow kCopyRow{NullAffineKernel, AffineCopyKernel<1>, AffineCopyKernel<2>,
                                        AffineCopyKernel<3>, AffineCopyKernel<3>};

// The position in the list is the mode number, so entries must stay in the order of the Mode
// values. Modes 10, 12 to 15 and 20 have no enumerator and run as Normal.
constexpr std::array<AffineBlendKernelRow, 21> MakeTable(const AffineBlendKernelRow& normal,
                                                         const AffineBlendKernelRow& add,
                                                         const AffineBlendKernelRow& signedAdd) {
    return {normal,           add,               Row<kMultiply>(),  Row<kScreen>(),
            signedAdd,        kCopyRow,          Row<kDissolve>(),  Row<kSubtract>(),
            Row<kOverlay>(),  Row<kHardLight>(), kNormalRow,        Row<kLighten, kVividLight>(),
            kNormalRow,       kNormalRow,        kNormalRow,        kNormalRow,
            Row<kDarken>(),   Row<kLighten>(),   Row<kDifference>(), Row<kExclusion>(),
            kNormalRow};
}

}  // namespace

// Fills the unsupported cells so that every entry can be called without a null test; the result
// stays unchanged.
void NullAffineKernel(const SAffineBlendContext*, const RECT*, std::int64_t, std::int64_t, const SAffineStep*) {}

// N bytes are copied while the addresses advance by the record's pixel size, so the two may
// differ. memmove allows a sample and its target to overlap.
template <int N>
void AffineCopyKernel(const SAffineBlendContext* c, const RECT* rect, std::int64_t u, std::int64_t v,
                      const SAffineStep* step) {
    const std::ptrdiff_t size = c->bytesPerPixel;
    WalkAffine(c, rect, u, v, step, [&](int x, int y, int sx, int sy) {
        std::memmove(c->result + Offset(x, y, c->resultPitch, size), c->source + Offset(sx, sy, c->sourcePitch, size),
                     N);
    });
}
// The header only declares the template, so the sizes used elsewhere must be instantiated here;
// another N would need its own line.
template void AffineCopyKernel<1>(const SAffineBlendContext*, const RECT*, std::int64_t, std::int64_t,
                                  const SAffineStep*);
template void AffineCopyKernel<2>(const SAffineBlendContext*, const RECT*, std::int64_t, std::int64_t,
                                  const SAffineStep*);
template void AffineCopyKernel<3>(const SAffineBlendContext*, const RECT*, std::int64_t, std::int64_t,
                                  const SAffineStep*);

const std::array<AffineBlendKernelRow, 21> g_AffineBlendKernels =
    MakeTable(kNormalRow, Row<kAdd>(), Row<kSignedAdd>());

// Only Normal, Add and SignedAdd at 3 and 4 bytes differ from the plain table. The other modes
// that run as Normal keep the plain row here as well.
const std::array<AffineBlendKernelRow, 21> g_AffineBlendKernelsMmx =
    MakeTable({NullAffineKernel, NullAffineKernel, NormalDispatcher<AffineRows16<kNormal>, 2>,
               NormalDispatcher<AffineRowsMmx<kNormal, 3>, 3>, NormalDispatcher<AffineRowsMmx<kNormal, 4>, 3>},
              {NullAffineKernel, NullAffineKernel, AffineRows16<kAdd>, AffineRowsMmx<kAdd, 3>,
               AffineRowsMmx<kAdd, 4>},
              {NullAffineKernel, NullAffineKernel, AffineRows16<kSignedAdd>, AffineRowsMmx<kSignedAdd, 3>,
               AffineRowsMmx<kSignedAdd, 4>});
