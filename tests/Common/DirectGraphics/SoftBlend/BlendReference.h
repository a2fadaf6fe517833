// Reference arithmetic of the software blend modes, written from the formulas apart from the
// library: divisions round with std::floor on exact integers, 16-bit word wrap-around is spelt
// out, and 2-byte Multiply and Screen work on channel values instead of bits in place.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ref {

using i64 = std::int64_t;

// Rounds towards minus infinity, as an arithmetic right shift does, where C++ integer division
// rounds towards zero: FloorDiv(-1, 256) is -1, while -1 / 256 is 0. The weighted mixes below
// depend on this whenever the source value is under the destination. The divisor must not be zero.
inline i64 FloorDiv(i64 a, i64 b) { return static_cast<i64>(std::floor(static_cast<long double>(a) / b)); }
// Rounds towards zero, so TruncDiv(-1, 256) is 0. Only the alpha-over-alpha mixes in Plain use it,
// where the divisor is the composited alpha.
inline i64 TruncDiv(i64 a, i64 b) { return static_cast<i64>(std::trunc(static_cast<long double>(a) / b)); }
// The value a signed 16-bit word holds.
inline i64 Wrap16(i64 v) {
    // The inner remainder takes the sign of v, so 65536 is added before the second one to bring it
    // into 0..65535. For example 40000 becomes -25536, and 65536 becomes 0.
    i64 r = ((v % 65536) + 65536) % 65536;
    return r >= 32768 ? r - 65536 : r;
}
inline i64 Clamp(i64 v, i64 lo, i64 hi) { return v < lo ? lo : v > hi ? hi : v; }

enum class Variant { AlphaOverAlpha, SourceAlpha, Opacity, Opaque };

// Source alpha decides first: with it, an opacity of 256 still does not give Opaque. Without it
// the destination and result alpha are ignored and only the opacity counts.
inline Variant ChooseVariant(bool sourceAlpha, bool destAndResultAlpha, int opacity) {
    if (sourceAlpha) return destAndResultAlpha ? Variant::AlphaOverAlpha : Variant::SourceAlpha;
    return opacity == 256 ? Variant::Opaque : Variant::Opacity;
}

// Blend value X of one 8-bit channel.
inline i64 Value8(int mode, i64 s, i64 d) {
    // Modes without a case here, such as 5, 6 and 10, end in abort. Callers must remap them or, as
    // Plain does for mode 6, handle them before calling.
    switch (mode) {
    case 0: return s;
    case 1: return std::min<i64>(255, s + d);
    case 2: return FloorDiv(s * d, 256);
    case 3: return 255 - FloorDiv((255 - s) * (255 - d), 256);
    // A source of 127 is neutral: d + 254 - 254 gives back d. Each step away from it moves the
    // result by two.
    case 4: return Clamp(d + 2 * s - 254, 0, 255);
    case 7: return std::max<i64>(0, d - s);
    case 8:
    case 9: {
        // The two modes share their formulas and differ only in which operand picks the half. With
        // s = 100 and d = 200, mode 8 takes the upper formula and gives 255 - 66 = 189, while mode
        // 9 takes the lower one and gives 156.
        const i64 test = mode == 8 ? d : s;
        return test < 128 ? FloorDiv(s * d, 128) : 255 - FloorDiv((255 - s) * (255 - d), 128);
    }
    case 11:
        if (s >= 128) {
            const i64 k = 2 * (255 - s);
            // A source of 255 makes k zero, and d >= 0 then holds for every destination, so the
            // division is never reached with a zero divisor.
            return d >= k ? 255 : FloorDiv(256 * d, k);
        }
        if (d < 255 - 2 * s) return 0;
        // The line above lets s = 0 through only when d is 255, and the result is then 0. Testing
        // s first also keeps zero out of the divisor.
        return s == 0 ? d + 2 * s - 255 : std::min<i64>(255, FloorDiv(128 * (d + 2 * s - 255), s));
    case 16: return std::min(s, d);
    case 17: return std::max(s, d);
    case 18: return std::abs(d - s);
    case 19: return std::abs(FloorDiv((128 - s) * (128 - d), 128) - 127);
    }
    std::abort();
}

struct Channel {
    i64 mask, low, bits;
};
// Finds the position and width of the lowest run of set bits, looking at the low 16 bits only:
// 0x1F800 is cut to 0xF800, giving low 11 and bits 5. A zero mask has to return early, because the
// first loop stops only at a set bit.
inline Channel DescribeMask(DWORD mask) {
    Channel c{static_cast<i64>(mask & 0xFFFF), 0, 0};
    if (!c.mask) return c;
    while (!((c.mask >> c.low) & 1)) ++c.low;
    while ((c.mask >> (c.low + c.bits)) & 1) ++c.bits;
    return c;
}

// Blend value Xm of one channel of 2-byte pixels, in place.
inline i64 Value16(int mode, i64 S, i64 D, const Channel& c) {
    // Three forms of each operand are prepared: sm and dm stay in place, sc and dc are shifted
    // down to start at bit 0, and si and di are the inverted channel in place. t is the bit just
    // above the channel, so 0x07E0 has low 5, bits 6 and t 11.
    const i64 m = c.mask, t = c.low + c.bits, sm = S & m, dm = D & m;
    const i64 sc = sm >> c.low, dc = dm >> c.low, mc = m >> c.low;
    const i64 si = m & ~S, di = m & ~D;
    switch (mode) {
    case 0: return sm;
    case 1: return std::min(m, sm + dm);
    case 2: return FloorDiv(sc * dc, i64{1} << c.bits) << c.low;
    case 3: return (mc - FloorDiv((mc - sc) * (mc - dc), i64{1} << c.bits)) << c.low;
    case 4: return Clamp(2 * sm + dm - m, 0, m);
    case 7: return std::max<i64>(0, dm - sm);
    case 8:
    case 9: {
        const i64 test = mode == 8 ? dm : sm;
        // Both factors carry the channel's offset, so the shift removes it once along with the
        // scale, and the mask drops the fraction left below the channel. For 0x07E0 with channel
        // values 10 and 20, 320 * 640 >> 10 is 200, and masking leaves 192, which is channel value
        // 6.
        if (test <= m / 2) return m & (sm * dm >> (t - 1));
        return m - (m & (si * di >> (t - 1)));
    }
    case 16: return std::min(sm, dm);
    case 17: return std::max(sm, dm);
    case 18: return std::abs(dm - sm);
    case 19: {
        // Halving can push a bit below the channel, and the mask removes it: 0x07E0 halves to
        // 0x03F0 and becomes 0x03E0.
        const i64 h = (m >> 1) & m;
        const i64 v = std::abs(FloorDiv((h - sm) * (h - dm), i64{1} << (t - 1)) - h);
        return v > m ? m : (m & v);
    }
    }
    std::abort();
}

struct Masks {
    DWORD m[3];
};

// One pixel through the operator of a mode (after the tables' remapping) and variant, plain kernels.
// r / ra hold the previous result and receive the new one.
inline void Plain(int mode, int bpp, Variant v, const Masks& masks, const BYTE* s, int as, const BYTE* d, int ad,
                  int opacity, BYTE* r, BYTE* ra) {
    // Only mode 0 composites alpha. Other modes fall back to the source-alpha mix and leave *ra as
    // it was.
    if (v == Variant::AlphaOverAlpha && mode != 0) v = Variant::SourceAlpha;
    const i64 p = static_cast<i64>(opacity) * as;
    // With opacity and coverage both full, p is 256 * 255 = 65280 and w is 255, not 256. A
    // source-alpha weight therefore never reaches a complete replacement by itself, which is why
    // some modes below test p directly.
    const i64 w = v == Variant::Opacity ? opacity : FloorDiv(p, 256);
    if (bpp == 2) {
        const i64 S = s[0] | (s[1] << 8), D = d[0] | (d[1] << 8);
        i64 out = 0;
        bool write = true;
        if (v == Variant::AlphaOverAlpha) {
            // The destination contributes what the source leaves uncovered. With e = 128 and ad =
            // 255 that is 127, so ao is 255. When ao is 0 the alpha is still stored but the pixel
            // keeps its earlier bytes, and this also avoids dividing by zero.
            const i64 e = w, ao = FloorDiv((256 - e) * ad, 256) + e;
            *ra = static_cast<BYTE>(ao);
            if (ao == 0) write = false;
            else if (ao == e) out = S;
            else
                for (const DWORD mk : masks.m) {
                    const Channel c = DescribeMask(mk);
                    // D goes into the sum unmasked, so bits of lower channels can carry into this
                    // one before the mask cuts the result. Masking D first would change some
                    // results by one step.
                    out |= c.mask & (D + TruncDiv(e * ((S & c.mask) - (D & c.mask)), ao));
                }
        } else {
            const bool multiplyScreen = mode == 2 || mode == 3;
            // Lists the cases that store the blend value without mixing. Source alpha needs p at
            // 65280, that is opacity 256 with coverage 255. A constant opacity of 255 counts as
            // full for modes 2 and 3 only, so mode 0 still mixes at 255.
            const bool unmixed = v == Variant::Opaque || (v == Variant::SourceAlpha && p >= 65280 && (mode == 0 || multiplyScreen)) ||
                                 (v == Variant::Opacity && opacity >= 255 && multiplyScreen);
            if (mode == 0 && unmixed) out = S;
            else
                for (const DWORD mk : masks.m) {
                    const Channel c = DescribeMask(mk);
                    const i64 m = c.mask;
                    // Mode 6 adds the weighted source to the destination and saturates at the
                    // mask, instead of moving the destination towards a blend value. It must
                    // branch off here because Value16 has no case for it.
                    if (mode == 6) {
                        out |= unmixed ? std::min(m, (S & m) + (D & m))
                                       : std::min(m, (m & FloorDiv(w * (S & m), 256)) + (D & m));
                    } else {
                        const i64 x = Value16(mode, S, D, c);
                        out |= unmixed ? x : m & (D + FloorDiv(w * (x - (D & m)), 256));
                    }
                }
        }
        if (write) {
            r[0] = static_cast<BYTE>(out);
            r[1] = static_cast<BYTE>(out >> 8);
        }
        return;
    }
    if (v == Variant::AlphaOverAlpha) {
        const i64 e = w, ao = FloorDiv((256 - e) * ad, 256) + e;
        *ra = static_cast<BYTE>(ao);
        if (ao == 0) return;
        // With s = 200, d = 100, e = 128 and ao = 160 the step is 12800 / 160 = 80, giving 180.
        // Only three bytes are written, so the fourth byte of a 4-byte pixel stays.
        for (int c = 0; c < 3; ++c) r[c] = static_cast<BYTE>(d[c] + TruncDiv(e * (s[c] - d[c]), ao));
        return;
    }
    for (int c = 0; c < 3; ++c) {
        const i64 sv = s[c], dv = d[c];
        i64 out;
        if (mode == 6)
            out = v == Variant::Opaque ? std::min<i64>(255, sv + dv) : std::min<i64>(255, dv + FloorDiv(w * sv, 256));
        else if (v == Variant::Opaque)
            out = Value8(mode, sv, dv);
        else
            out = dv + FloorDiv(w * (Value8(mode, sv, dv) - dv), 256);
        r[c] = static_cast<BYTE>(out & 0xFF);
    }
}

// One pixel through an "MMX" operator (modes 0, 1, 4) on n channels.
inline void Mmx(int mode, int n, Variant v, const BYTE* s, int as, const BYTE* d, int ad, int opacity, BYTE* r,
                BYTE* ra) {
    if (v == Variant::AlphaOverAlpha && mode != 0) v = Variant::SourceAlpha;
    const i64 w = v == Variant::Opacity ? opacity : FloorDiv(static_cast<i64>(opacity) * as, 256);
    if (v == Variant::AlphaOverAlpha) {
        const i64 e = w, ao = FloorDiv((256 - e) * ad, 256) + e;
        *ra = static_cast<BYTE>(ao);
        if (ao == 0) return;
        // A fixed-point reciprocal stands in for the division and loses precision: for s = 200, d
        // = 100, e = 128 and ao = 160, f is 409, t1 is 50 and t2 is 79, giving 179 where Plain
        // gives 180. At ao = 1 the reciprocal wraps to 0 and the destination colour stays.
        const i64 f = Wrap16(65536 / ao);
        for (int c = 0; c < n; ++c) {
            const i64 t1 = Wrap16(FloorDiv((s[c] - d[c]) * e, 256));
            const i64 t2 = Wrap16(FloorDiv(t1 * f, 256));
            r[c] = static_cast<BYTE>(Clamp(d[c] + t2, 0, 255));
        }
        return;
    }
    // Weighted mode 4 scales the offset before clamping, while Plain clamps first and then mixes.
    // With s = 227, d = 200 and w = 128 this gives 200 + 100, clamped to 255, against 227 from
    // Plain.
    for (int c = 0; c < n; ++c) {
        const i64 sv = s[c], dv = d[c];
        i64 out;
        if (v == Variant::Opaque)
            out = mode == 0 ? sv : mode == 1 ? std::min<i64>(255, sv + dv) : Clamp(dv + 2 * (sv - 127), 0, 255);
        else if (mode == 4)
            out = Clamp(dv + Wrap16(FloorDiv(2 * (sv - 127) * w, 256)), 0, 255);
        else
            out = Clamp(dv + Wrap16(FloorDiv(w * ((mode == 1 ? std::min<i64>(255, sv + dv) : sv) - dv), 256)), 0, 255);
        r[c] = static_cast<BYTE>(out);
    }
}

// The modes the tables give the row of plain Normal.
inline bool IsNormalRow(int mode) {
    // Mode 5 is not in this list. The fill test, whose table shares row 0 with mode 5 too, adds it
    // by itself.
    return mode == 0 || mode == 10 || mode == 12 || mode == 13 || mode == 14 || mode == 15 || mode == 20;
}

// A byte image with padding on every row, filled with random bytes.
struct Image {
    // The declaration order matters: members are initialised in this order, and bytes is sized
    // from pitch.
    int width = 0, height = 0, size = 0, pitch = 0;
    std::vector<BYTE> bytes;
    Image() = default;
    Image(int w, int h, int pixelSize, int pad, std::mt19937& rng)
        : width(w), height(h), size(pixelSize), pitch(w * std::max(pixelSize, 1) + pad), bytes(static_cast<std::size_t>(pitch) * h) {
        // Padding gets random bytes too, so a kernel that writes past the end of a row shows up
        // when whole buffers are compared.
        for (BYTE& b : bytes) b = static_cast<BYTE>(rng());
    }
    BYTE* At(int x, int y) { return bytes.data() + y * pitch + x * size; }
    const BYTE* At(int x, int y) const { return bytes.data() + y * pitch + x * size; }
};

// The first set has a second role: the tests recognise it by address to run pixel sizes without
// masks just once.
inline const Masks kMaskSets[] = {
    {{0xF800, 0x07E0, 0x001F}},
    {{0x7C00, 0x03E0, 0x001F}},
    {{0x0F00, 0x00F0, 0x000F}},
    {{0x1F800, 0xFFFF07E0, 0x2001F}},  // bits above 16 play no part
};

inline std::string FirstDifference(const std::vector<BYTE>& got, const std::vector<BYTE>& want) {
    // Returns an empty string when the buffers agree, and otherwise names the first byte that
    // differs. The length comes from got, so want must be at least as long.
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + ": got " + std::to_string(got[i]) + ", want " + std::to_string(want[i]);
    return {};
}

}  // namespace ref
