// Memory streams and encoders the codec tests build their fixtures with.
#pragma once

#include <windows.h>

#include "Lib/user/gaf004/PixelRowConverter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace codectest {

using Bytes = std::vector<BYTE>;

// A stream in memory for the readers' callbacks; reads beyond `limit` fail as a short source would.
struct MemorySource {
    Bytes bytes;
    std::size_t pos = 0;
    std::size_t limit = SIZE_MAX;
    int rewinds = 0;
    int reads = 0;
};

DWORD PngRead(void* buffer, DWORD count, DWORD phase, void* source);
DWORD PngRewind(void* source);
DWORD JpegRead(void* buffer, DWORD* count, DWORD reserved, void* source);
DWORD JpegRewind(void* source);

struct MemorySink {
    Bytes bytes;
    int failAfter = -1;  // number of successful writes before a failure (-1: never)
    DWORD failCode = 11;
    int flushes = 0;
    int completions = 0;
};
DWORD SinkWrite(const void* data, DWORD count, DWORD phase, void* sink);
DWORD SinkFlush(void* sink);

// A picture in the caller's layout: width x height pixels of `channels` bytes.
struct Picture {
    DWORD width = 0;
    DWORD height = 0;
    DWORD channels = 0;
    Bytes pixels;
    BYTE at(DWORD x, DWORD y, DWORD c) const { return pixels[(std::size_t{y} * width + x) * channels + c]; }
};
// A deterministic test picture.
Picture MakePicture(DWORD width, DWORD height, DWORD channels, unsigned seed = 1);

// Pixel source over a Picture for the writers.
int PicturePixels(SEncodePixel* pixel, void* picture);

// Encodes a whole picture through our writers (PNG colour type 0/2/4/6, JPEG colour space 1/2).
Bytes EncodePng(const Picture& picture, DWORD colorType);
Bytes EncodeJpeg(const Picture& picture, DWORD colorSpace, int quality = 95);

// Encodes with the library directly, for stream shapes our writer does not make.
struct RawPngSpec {
    DWORD width, height;
    int colorType;
    int bitDepth;
    bool interlaced = false;
    std::vector<BYTE> palette;  // triplets
    std::vector<BYTE> trns;
    // Sample value of (x, y, channel) at the stream's bit depth.
    std::function<unsigned(DWORD, DWORD, DWORD)> sample;
};
Bytes EncodeRawPng(const RawPngSpec& spec);

// Encodes a JPEG with the library directly (CMYK, progressive ...). colorSpace is the library's code.
struct RawJpegSpec {
    DWORD width, height;
    int components;
    int colorSpace;
    bool progressive = false;
    std::function<unsigned(DWORD, DWORD, DWORD)> sample;
};
Bytes EncodeRawJpeg(const RawJpegSpec& spec);

// A plain A8R8G8B8 target over `memory` (pitch = width * 4).
SDecodeTarget Argb32Target(std::vector<DWORD>& memory, DWORD width);

}  // namespace codectest
