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

// In place, pitch unchanged: 2 x 2 averages; an odd last column, row or corner takes the lone
// pixels halved (the corner quartered).
void DownsampleGlyph2x2(std::uint8_t* buffer, std::uint32_t width, std::uint32_t height, std::uint32_t pitch);
