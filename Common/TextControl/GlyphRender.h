// One character of the font selected into a device context as 8-bit coverage (0 clear, 255 ink):
// GDI's grey levels (or bits) lightened through a fixed curve, turned for vertical writing, and at
// the higher qualities rendered twice as large and averaged down 2 x 2.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

// Index (level * 255) >> shift of a grey level; entry i is sqrt(i / 255) * 255 * 1.1 (single
// precision), capped at 255.
extern const std::array<std::uint8_t, 256> Lighten;

inline constexpr std::uint32_t kGlyphQualityMax = 6;
inline constexpr std::uint32_t kGlyphFlagVertical = 0x1;

// Quality 0 bits; 1-3 GRAY2/4/8 as they are; 4-6 the same at double size, averaged. With a buffer
// the black box is written at offset 0 (only its part inside `clip` when one is given); with
// `metrics` the (halved) metrics are stored. False when GDI refuses the glyph, or when neither a
// buffer nor metrics were asked for.
bool RenderGlyph(std::uint8_t* buffer, std::uint32_t pitch, const RECT* clip, HDC dc, std::uint32_t code,
                 std::uint32_t quality, std::uint32_t flags, GLYPHMETRICS* metrics);

// Grey levels (GDI's, `shift` 2, 4 or 6 for GRAY2/4/8) to coverage through the curve, only the
// pixels of `r`: each level as it is, or with `halve` the 2 x 2 averages of a `width` x `height`
// glyph of twice the size, where an odd last column or row takes its lone pixel halved and an odd
// corner its pixel quartered.
void LightenGlyph(const std::uint8_t* levels, std::uint32_t levelPitch, std::uint32_t width, std::uint32_t height,
                  bool halve, int shift, const RECT& r, std::uint8_t* out, std::uint32_t pitch);
