// Per-pixel blend operators of the software blend library and the row walkers that call them.
// Internal to this folder: the kernels reach the operators only through the walkers below.
//
// Every operator family has four variants, chosen once per call by the walker:
//   AlphaOverAlpha (source, destination and result alpha planes), SourceAlpha (source alpha
//   plane), Opacity (no plane, opacity below 256) and Opaque (no plane, opacity 256).
// Each operator reads all channels of its inputs before it writes the result, so the result may
// be the destination or the source image.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace softblend {

enum Mode : int {
    kNormal = 0,
    kAdd = 1,
    kMultiply = 2,
    kScreen = 3,
    kSignedAdd = 4,
    kCopy = 5,
    kDissolve = 6,
    kSubtract = 7,
    kOverlay = 8,
    kHardLight = 9,
    kVividLight = 11,
    kDarken = 16,
    kLighten = 17,
    kDifference = 18,
    kExclusion = 19,
};

inline constexpr int kModeCount = 21;

template <int>
inline constexpr bool kNoSuchMode = false;

inline std::uint32_t Load16(const BYTE* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store16(BYTE* p, std::uint32_t v) {
    const std::uint16_t w = static_cast<std::uint16_t>(v);
    std::memcpy(p, &w, 2);
}
// What a signed 16-bit word keeps of a value.
inline int Word(int v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }
inline int Saturate(int v) { return std::clamp(v, 0, 255); }

inline int Vivid(int s, int d) {
    if (s >= 128) {
        const int k = 2 * (255 - s);
        return d >= k ? 255 : 256 * d / k;
    }
    if (d < 255 - 2 * s) return 0;
    const int b = d + 2 * s - 255;
    return s == 0 ? b : std::min(255, 128 * b / s);
}

// Normal's alpha over alpha: stores the result alpha a_o (never above 255) and returns it; e is
// the weight of the source.
inline int ComposeAlpha(BYTE* ra, const BYTE* sa, const BYTE* da, int opacity, int& e) {
    e = (opacity * *sa) >> 8;
    const int ao = (((256 - e) * *da) >> 8) + e;
    *ra = static_cast<BYTE>(ao);
    return ao;
}

// Blend value of one 8-bit channel.
template <int M>
inline int Blend8(int s, int d) {
    if constexpr (M == kNormal) return s;
    else if constexpr (M == kAdd) return std::min(255, s + d);
    else if constexpr (M == kMultiply) return (s * d) >> 8;
    else if constexpr (M == kScreen) return 255 - (((255 - s) * (255 - d)) >> 8);
    else if constexpr (M == kSignedAdd) return std::clamp(d + 2 * s - 254, 0, 255);
    else if constexpr (M == kSubtract) return std::max(0, d - s);
    else if constexpr (M == kOverlay || M == kHardLight) {
        const bool low = (M == kOverlay ? d : s) < 128;
        return low ? (s * d) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7);
    } else if constexpr (M == kVividLight) return Vivid(s, d);
    else if constexpr (M == kDarken) return std::min(s, d);
    else if constexpr (M == kLighten) return std::max(s, d);
    else if constexpr (M == kDifference) return std::abs(d - s);
    else if constexpr (M == kExclusion) return std::abs((((128 - s) * (128 - d)) >> 7) - 127);
    else static_assert(kNoSuchMode<M>);
}

// The opacity and source-alpha variants of operators that mix with one weight (Derived::Mix).
template <class Derived>
struct SWeighted {
    void Opacity(BYTE* r, const BYTE* s, const BYTE* d, int opacity) const { Derived::Mix(r, s, d, opacity); }
    void SourceAlpha(BYTE* r, const BYTE* s, const BYTE* sa, const BYTE* d, int opacity) const {
        Derived::Mix(r, s, d, (opacity * *sa) >> 8);
    }
};

// Operators on 3- and 4-byte pixels: bytes 0 to 2 are the channels, byte 3 is never touched.
template <int M>
struct Ops8 : SWeighted<Ops8<M>> {
    static void Mix(BYTE* r, const BYTE* s, const BYTE* d, int w) {
        int out[3];
        for (int c = 0; c < 3; ++c) {
            const int sv = s[c], dv = d[c];
            if constexpr (M == kDissolve)
                out[c] = std::min(255, dv + ((w * sv) >> 8));
            else
                out[c] = dv + ((w * (Blend8<M>(sv, dv) - dv)) >> 8);
        }
        for (int c = 0; c < 3; ++c) r[c] = static_cast<BYTE>(out[c]);
    }
    void Opaque(BYTE* r, const BYTE* s, const BYTE* d) const {
        int out[3];
        for (int c = 0; c < 3; ++c) {
            if constexpr (M == kDissolve)
                out[c] = std::min(255, s[c] + d[c]);
            else
                out[c] = Blend8<M>(s[c], d[c]);
        }
        for (int c = 0; c < 3; ++c) r[c] = static_cast<BYTE>(out[c]);
    }
    void AlphaOverAlpha(BYTE* r, BYTE* ra, const BYTE* s, const BYTE* sa, const BYTE* d, const BYTE* da,
                        int opacity) const {
        if constexpr (M == kNormal) {
            int e;
            const int ao = ComposeAlpha(ra, sa, da, opacity, e);
            if (ao == 0) return;
            int out[3];
            for (int c = 0; c < 3; ++c) out[c] = d[c] + (e * (s[c] - d[c])) / ao;
            for (int c = 0; c < 3; ++c) r[c] = static_cast<BYTE>(out[c]);
        } else {
            this->SourceAlpha(r, s, sa, d, opacity);
        }
    }
};

// The three channels of a 2-byte pixel: masks (low 16 bits) and tops (lowest set bit + width).
struct SChannels16 {
    std::uint32_t mask[3];
    int top[3];
};
SChannels16 MakeChannels16(const DWORD masks[3]);

// Operators on 2-byte pixels; channel values stay in place inside the pixel.
template <int M>
struct Ops16 {
    SChannels16 ch;

    // Blend value Xm of the channel with mask m and top t.
    static std::uint32_t Value(std::uint32_t S, std::uint32_t D, std::uint32_t m, int t) {
        const std::uint32_t sm = S & m, dm = D & m;
        if constexpr (M == kNormal) return sm;
        else if constexpr (M == kAdd || M == kDissolve) return std::min(m, sm + dm);
        else if constexpr (M == kMultiply) return m & ((sm * dm) >> t);
        else if constexpr (M == kScreen) return m & ~(((m & ~S) * (m & ~D)) >> t);
        else if constexpr (M == kSignedAdd) {
            const std::int64_t v = 2 * static_cast<std::int64_t>(sm) + dm - m;
            return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, m));
        } else if constexpr (M == kSubtract) return dm > sm ? dm - sm : 0;
        else if constexpr (M == kOverlay || M == kHardLight) {
            const bool low = (M == kOverlay ? dm : sm) <= m / 2;
            if (low) return m & ((sm * dm) >> (t - 1));
            return m - (m & (((m & ~S) * (m & ~D)) >> (t - 1)));
        } else if constexpr (M == kDarken) return std::min(sm, dm);
        else if constexpr (M == kLighten) return std::max(sm, dm);
        else if constexpr (M == kDifference) return dm > sm ? dm - sm : sm - dm;
        else if constexpr (M == kExclusion) {
            const std::int64_t h = (m >> 1) & m;
            const std::int64_t prod = (h - static_cast<std::int64_t>(sm)) * (h - static_cast<std::int64_t>(dm));
            const std::int64_t v = std::llabs((prod >> (t - 1)) - h);
            return v > static_cast<std::int64_t>(m) ? m : m & static_cast<std::uint32_t>(v);
        } else static_assert(kNoSuchMode<M>);
    }
    std::uint32_t Unmixed(std::uint32_t S, std::uint32_t D) const {
        std::uint32_t out = 0;
        for (int c = 0; c < 3; ++c) out |= Value(S, D, ch.mask[c], ch.top[c]);
        return out;
    }
    std::uint32_t Mixed(std::uint32_t S, std::uint32_t D, int w) const {
        std::uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t m = ch.mask[c];
            if constexpr (M == kDissolve) {
                const std::uint32_t part = m & static_cast<std::uint32_t>((w * static_cast<int>(S & m)) >> 8);
                out |= std::min(m, part + (D & m));
            } else {
                const int delta = static_cast<int>(Value(S, D, m, ch.top[c])) - static_cast<int>(D & m);
                out |= m & static_cast<std::uint32_t>(static_cast<int>(D) + ((w * delta) >> 8));
            }
        }
        return out;
    }
    void Opaque(BYTE* r, const BYTE* s, const BYTE* d) const {
        const std::uint32_t S = Load16(s), D = Load16(d);
        Store16(r, M == kNormal ? S : Unmixed(S, D));
    }
    void Opacity(BYTE* r, const BYTE* s, const BYTE* d, int opacity) const {
        const std::uint32_t S = Load16(s), D = Load16(d);
        if ((M == kMultiply || M == kScreen) && opacity >= 255)
            Store16(r, Unmixed(S, D));
        else
            Store16(r, Mixed(S, D, opacity));
    }
    void SourceAlpha(BYTE* r, const BYTE* s, const BYTE* sa, const BYTE* d, int opacity) const {
        const std::uint32_t S = Load16(s), D = Load16(d);
        const int p = opacity * *sa;
        if (p >= 65280 && M == kNormal)
            Store16(r, S);
        else if (p >= 65280 && (M == kMultiply || M == kScreen))
            Store16(r, Unmixed(S, D));
        else
            Store16(r, Mixed(S, D, p >> 8));
    }
    void AlphaOverAlpha(BYTE* r, BYTE* ra, const BYTE* s, const BYTE* sa, const BYTE* d, const BYTE* da,
                        int opacity) const {
        if constexpr (M == kNormal) {
            int e;
            const int ao = ComposeAlpha(ra, sa, da, opacity, e);
            if (ao == 0) return;
            const std::uint32_t S = Load16(s), D = Load16(d);
            if (ao == e) {
                Store16(r, S);
                return;
            }
            std::uint32_t out = 0;
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t m = ch.mask[c];
                const int delta = static_cast<int>(S & m) - static_cast<int>(D & m);
                out |= m & static_cast<std::uint32_t>(static_cast<int>(D) + (e * delta) / ao);
            }
            Store16(r, out);
        } else {
            this->SourceAlpha(r, s, sa, d, opacity);
        }
    }
};

// The operators of the "MMX" kernels (Normal, Add, SignedAdd): N channels (3, or 4 with byte 3
// as a fourth channel), each widened to a signed 16-bit word, results saturated to 0..255.
template <int M, int N>
struct OpsMmx : SWeighted<OpsMmx<M, N>> {
    static_assert(M == kNormal || M == kAdd || M == kSignedAdd);

    static void Mix(BYTE* r, const BYTE* s, const BYTE* d, int w) {
        int out[N];
        for (int c = 0; c < N; ++c) {
            const int sv = s[c], dv = d[c];
            if constexpr (M == kSignedAdd) {
                out[c] = Saturate(dv + Word((2 * (sv - 127) * w) >> 8));
            } else {
                const int x = M == kAdd ? std::min(255, sv + dv) : sv;
                out[c] = Saturate(dv + Word((w * (x - dv)) >> 8));
            }
        }
        for (int c = 0; c < N; ++c) r[c] = static_cast<BYTE>(out[c]);
    }
    void Opaque(BYTE* r, const BYTE* s, const BYTE* d) const {
        int out[N];
        for (int c = 0; c < N; ++c) {
            if constexpr (M == kNormal) out[c] = s[c];
            else if constexpr (M == kAdd) out[c] = std::min(255, s[c] + d[c]);
            else out[c] = Saturate(d[c] + 2 * (s[c] - 127));
        }
        for (int c = 0; c < N; ++c) r[c] = static_cast<BYTE>(out[c]);
    }
    void AlphaOverAlpha(BYTE* r, BYTE* ra, const BYTE* s, const BYTE* sa, const BYTE* d, const BYTE* da,
                        int opacity) const {
        if constexpr (M == kNormal) {
            int e;
            const int ao = ComposeAlpha(ra, sa, da, opacity, e);
            if (ao == 0) return;
            // Reciprocal as the word holds it (alpha 1 and 2 overflow it).
            const int f = Word(65536 / ao);
            int out[N];
            for (int c = 0; c < N; ++c) {
                const int t1 = Word(((s[c] - d[c]) * e) >> 8);
                const int t2 = Word((t1 * f) >> 8);
                out[c] = Saturate(d[c] + t2);
            }
            for (int c = 0; c < N; ++c) r[c] = static_cast<BYTE>(out[c]);
        } else {
            this->SourceAlpha(r, s, sa, d, opacity);
        }
    }
};

// An image plane walked row by row: base, bytes per row and bytes per pixel.
template <class T>
struct SPlane {
    T* base;
    std::ptrdiff_t pitch;
    std::ptrdiff_t step;
    T* At(int x, int y) const { return base + static_cast<std::ptrdiff_t>(y) * pitch + x * step; }
};
using SInPlane = SPlane<const BYTE>;
using SOutPlane = SPlane<BYTE>;

enum class Variant { AlphaOverAlpha, SourceAlpha, Opacity, Opaque };

// Calls the chosen variant of ops for every pixel of a width x height rectangle. Bodies run
// before their bounds are tested. Planes a variant does not take are never addressed.
template <Variant V, class Ops>
void WalkRows(int width, int height, const Ops& ops, int opacity, SOutPlane r, SOutPlane ra, SInPlane s, SInPlane sa,
              SInPlane d, SInPlane da) {
    constexpr bool kSourceAlpha = V == Variant::AlphaOverAlpha || V == Variant::SourceAlpha;
    int y = 0;
    do {
        BYTE* rp = r.At(0, y);
        const BYTE* sp = s.At(0, y);
        const BYTE* dp = d.At(0, y);
        const BYTE* sap = kSourceAlpha ? sa.At(0, y) : nullptr;
        BYTE* rap = V == Variant::AlphaOverAlpha ? ra.At(0, y) : nullptr;
        const BYTE* dap = V == Variant::AlphaOverAlpha ? da.At(0, y) : nullptr;
        int x = 0;
        do {
            if constexpr (V == Variant::AlphaOverAlpha)
                ops.AlphaOverAlpha(rp, rap + x, sp, sap + x, dp, dap + x, opacity);
            else if constexpr (V == Variant::SourceAlpha)
                ops.SourceAlpha(rp, sp, sap + x, dp, opacity);
            else if constexpr (V == Variant::Opacity)
                ops.Opacity(rp, sp, dp, opacity);
            else
                ops.Opaque(rp, sp, dp);
            rp += r.step;
            sp += s.step;
            dp += d.step;
        } while (++x < width);
    } while (++y < height);
}

// Chooses the variant once for the call: with a source alpha plane alpha-over-alpha when the
// destination and result planes are both present, else source-alpha; without one opaque at
// opacity 256, else opacity.
template <class Ops>
void RunRows(int width, int height, const Ops& ops, int opacity, SOutPlane r, SOutPlane ra, SInPlane s, SInPlane sa,
             SInPlane d, SInPlane da) {
    if (sa.base) {
        if (da.base && ra.base)
            WalkRows<Variant::AlphaOverAlpha>(width, height, ops, opacity, r, ra, s, sa, d, da);
        else
            WalkRows<Variant::SourceAlpha>(width, height, ops, opacity, r, ra, s, sa, d, da);
    } else if (opacity == 256) {
        WalkRows<Variant::Opaque>(width, height, ops, opacity, r, ra, s, sa, d, da);
    } else {
        WalkRows<Variant::Opacity>(width, height, ops, opacity, r, ra, s, sa, d, da);
    }
}

}  // namespace softblend
