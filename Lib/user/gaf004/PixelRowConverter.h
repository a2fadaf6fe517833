// Caller-described pixel memory that the decoders fill in place, and the routines that pack decoded
// 8-bit components into it: row converters for the row decoders, pixel writers for the per-pixel one.
#pragma once

#include <windows.h>

// Kinds of SDecodeTarget.
enum : DWORD {
    DECODE_TARGET_PIXELS = 7,
    DECODE_TARGET_PALETTE = 8,
    DECODE_TARGET_TWO_CHANNEL = 9,
    DECODE_TARGET_RAW_INDEX = 10,
    DECODE_TARGET_NONE = 11,
};

// The record's size field is a layout tag: callers always store this value.
inline constexpr DWORD DECODE_TARGET_SIZE = 60;
inline constexpr DWORD GAF004_TARGET_SIZE = 52;

struct SDecodeTarget {
    DWORD size;            // DECODE_TARGET_SIZE
    BYTE* pixels;          // row 0 (palette targets: the first palette slot)
    DWORD pitch;
    DWORD kind;
    DWORD bytesPerPixel;   // 1 to 4
    DWORD redMask;
    DWORD greenMask;
    DWORD blueMask;
    DWORD alphaMask;
    LONG channel;          // -1: colour; 0 or more: one source component feeds every channel
    // Written by the decoder while it prepares the target.
    BYTE leftShift[4];     // red, green, blue, alpha
    BYTE rightShift[4];
    DWORD keptBits;
    DWORD converterIndex;
};

// Kinds of SGaf004Target.
enum : DWORD {
    GAF004_TARGET_RGBA32 = 0,   // four byte offsets
    GAF004_TARGET_RGB32 = 1,    // three byte offsets, 4-byte pixel
    GAF004_TARGET_RGB24 = 2,    // three byte offsets, 3-byte pixel
    GAF004_TARGET_MASK16 = 3,   // four masks, 2-byte pixel
    GAF004_TARGET_RGB16 = 4,    // three masks, 2-byte pixel
    GAF004_TARGET_LUMA8 = 5,
    GAF004_TARGET_ALPHA8 = 6,
    GAF004_TARGET_MASKED = 7,   // four masks, bytesPerPixel bytes
};

// Flag of SGaf004Target: take alpha from the colour picture even when a separate alpha picture exists.
inline constexpr DWORD GAF004_TARGET_COLOR_ALPHA = 1;

struct SGaf004Target {
    DWORD size;            // GAF004_TARGET_SIZE
    DWORD kind;
    DWORD flags;
    DWORD pitch;
    DWORD red;             // byte offsets (kinds 0-2) or masks (kinds 3, 4, 7)
    DWORD green;
    DWORD blue;
    DWORD alpha;
    DWORD bytesPerPixel;   // kind 7
    BYTE* pixels;
    // Written by the decoder.
    BYTE* cursor;
    BYTE leftShift[4];
    BYTE rightShift[4];
};

// One decoded pixel, handed to per-pixel callbacks.
struct SDecodePixel {
    DWORD width;
    DWORD height;
    DWORD x;
    DWORD y;
    BYTE red;
    BYTE green;
    BYTE blue;
    BYTE alpha;
};

// What an encoder asks of a pixel source; the source fills `pixel` (gray; gray, alpha; RGB; RGBA).
struct SEncodePixel {
    DWORD width;
    DWORD height;
    DWORD x;
    DWORD y;
    DWORD left;
    DWORD top;
    BYTE pixel[4];
};

using DecodePixelCallback = int (*)(const SDecodePixel* pixel, void* userData);
using EncodePixelCallback = int (*)(SEncodePixel* pixel, void* userData);

// Packs `count` source pixels into row y of the target (palette converters: from `pixels`, y unused).
// `palette` is used by the indexed converters only and must hold 256 (red, green, blue) triplets,
// so that every index byte has an entry; decoders pad a shorter palette (see PadPalette).
using PixelRowConverter = DWORD (*)(const SDecodeTarget* target, const BYTE* source, DWORD y, DWORD count,
                                    const BYTE* palette);

PixelRowConverter GetGrayRowConverter(DWORD index);
PixelRowConverter GetGrayAlphaRowConverter(DWORD index);
PixelRowConverter GetRgbRowConverter(DWORD index);
PixelRowConverter GetRgbaRowConverter(DWORD index);
PixelRowConverter GetIndexedRowConverter(DWORD index);
PixelRowConverter GetPaletteConverter(DWORD index);

// The right shift (8 - width) and left shift (lowest bit) of one channel mask; both 0 for an empty mask
// or one wider than 8 bits.
void GetMaskShiftWidth(DWORD mask, DWORD bytesPerPixel, BYTE* rightShift, BYTE* leftShift);

// Validates one target and writes its shifts, kept bits and converter index: 0, 22 or 5.
// With `pixelKindsOnly` only kinds 7 and 11 are accepted (the JPEG reader's form).
DWORD PrepareDecodeTarget(SDecodeTarget* target, bool pixelKindsOnly);

// Fills a 256-entry palette from `count` triplets; indexes at or beyond the palette take its last
// entry (black when the palette is empty).
void PadPalette(const BYTE* triplets, DWORD count, BYTE (&padded)[256 * 3]);

// Validates an SGaf004Target for the per-pixel decode and writes its shifts: 0, 22, 5 or 38.
DWORD PrepareGaf004Target(SGaf004Target* target);

// Stores one decoded pixel at the target's cursor by its kind and advances the cursor.
using Gaf004PixelWriter = void (*)(const SDecodePixel* pixel, SGaf004Target* target);
// The writer of a prepared target's kind (0-7).
Gaf004PixelWriter GetGaf004PixelWriter(DWORD kind);
