/*
 * Blends a source image over a destination, with the strength of each pixel looked up from its
 * alpha byte. WalkWeighted steps through the planes and hands pixel pointers and the final weight
 * to a lambda. The 8-bit lambdas work on separate bytes, the 16-bit ones on channels left in place
 * under their masks.
 */
#include "Common/DirectGraphics/SoftBlend/WeightTableKernels.h"

#include <algorithm>

#include "Common/DirectGraphics/SoftBlend/BlendOperators.h"

using namespace softblend;

namespace {

// Both loops test at the end, so width and height must be at least 1.
template <class Fn>
void WalkWeighted(const SBlendContext* c, const BYTE* weights, std::ptrdiff_t size, Fn fn) {
    int y = 0;
    do {
        BYTE* r = c->result + static_cast<std::ptrdiff_t>(y) * c->resultPitch;
        const BYTE* s = c->source + static_cast<std::ptrdiff_t>(y) * c->sourcePitch;
        const BYTE* d = c->destination + static_cast<std::ptrdiff_t>(y) * c->destinationPitch;
        const BYTE* a = c->sourceAlpha + static_cast<std::ptrdiff_t>(y) * c->sourceAlphaPitch;
        int x = 0;
        do {
            fn(r, s, d, (weights[a[x]] * c->opacity) >> 8);
            r += size;
            s += size;
            d += size;
        } while (++x < c->width);
    } while (++y < c->height);
}

// Blend value g of one 8-bit channel of rows 2 and 3.
template <int M>
int Weighted8(int s, int d) {
    if constexpr (M == kMultiply) return (d * s) >> 8;
    else return 255 - (((255 - d) * (255 - s)) >> 8);
}

template <int M>
void WeightRows8(const SBlendContext* c, const BYTE* weights) {
    WalkWeighted(c, weights, c->bytesPerPixel, [](BYTE* r, const BYTE* s, const BYTE* d, int w) {
        int out[3];
        for (int ch = 0; ch < 3; ++ch) {
            const int sv = s[ch], dv = d[ch];
            if constexpr (M == kNormal) {
                // The last formula never quite reaches the source: at w = 255, sv = 255 and dv = 0
                // it gives 255 + (-255 >> 8) = 254. Hence the separate case for 255.
                out[ch] = w == 0 ? dv : w == 255 ? sv : sv + (((dv - sv) * (256 - w)) >> 8);
            } else if constexpr (M == kAdd) {
                out[ch] = std::min(255, dv + ((w * sv) >> 8));
            } else {
                const int g = Weighted8<M>(sv, dv);
                // Multiply with s = 128, d = 200 gives g = 100; at w = 128 the result is 100 +
                // ((100 * 128) >> 8) = 150.
                out[ch] = g + (((dv - g) * (256 - w)) >> 8);
            }
        }
        // Three channels only; the fourth byte of a 4-byte result pixel keeps its old value.
        for (int ch = 0; ch < 3; ++ch) r[ch] = static_cast<BYTE>(out[ch]);
    });
}

template <int M>
void WeightRows16(const SBlendContext* c, const BYTE* weights) {
    const SChannels16 chans = MakeChannels16(c->masks);
    WalkWeighted(c, weights, 2, [&chans](BYTE* r, const BYTE* s, const BYTE* d, int w) {
        const std::uint32_t S = Load16(s), D = Load16(d);
        // Copies the whole pixel, including bits outside the three masks, which the blended path
        // leaves zero.
        if (M == kNormal && (w == 0 || w == 255)) {
            Store16(r, w == 0 ? D : S);
            return;
        }
        std::uint32_t out = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const std::uint32_t m = chans.mask[ch];
            const int t = chans.top[ch];
            const std::uint32_t sm = S & m, dm = D & m;
            if constexpr (M == kNormal) {
                const int delta = static_cast<int>(dm) - static_cast<int>(sm);
                // The sum starts from all of S, so bits below the channel can carry into it; using
                // sm instead can change results.
                out |= m & static_cast<std::uint32_t>(static_cast<int>(S) + ((delta * (256 - w)) >> 8));
            } else if constexpr (M == kAdd) {
                // The inner mask drops fraction bits that fall below the channel. A full channel
                // equals m, so min saturates: with m = 31, dm = sm = 20 and w = 255, 20 + 19
                // becomes 31.
                out |= std::min(m, dm + (static_cast<std::uint32_t>((w * static_cast<int>(sm)) >> 8) & m));
            } else {
                // The products exceed 31 bits; the bits kept under the mask are the same either way.
                const std::uint32_t g = M == kMultiply ? ((dm * sm) >> t) & m : m ^ ((((dm ^ m) * (sm ^ m)) >> t) & m);
                const int delta = static_cast<int>(dm) - static_cast<int>(g);
                out |= m & static_cast<std::uint32_t>(static_cast<int>(g) + ((delta * (256 - w)) >> 8));
            }
        }
        Store16(r, out);
    });
}

template <int M>
constexpr WeightTableKernelRow Row() {
    // The first two entries are null pointers, not do-nothing functions as in the fill table, so
    // they must not be called.
    return {nullptr, nullptr, WeightRows16<M>, WeightRows8<M>, WeightRows8<M>};
}

}  // namespace

const std::array<WeightTableKernelRow, 4> g_WeightTableKernels = {Row<kNormal>(), Row<kAdd>(), Row<kMultiply>(),
                                                                  Row<kScreen>()};
