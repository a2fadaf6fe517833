// PNG and JPEG streams for seeds, made with the codec writers of Lib/user/gaf004.
#pragma once

#include <windows.h>

#include "Lib/user/gaf004/JpegWriter.h"
#include "Lib/user/gaf004/PngWriter.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzzpictures {

inline DWORD Append(const void* data, DWORD n, DWORD, void* sink) {
    auto* out = static_cast<FuzzBytes*>(sink);
    out->insert(out->end(), static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + n);
    return 0;
}
inline DWORD Done(void*) { return 0; }
inline int Pattern(SEncodePixel* p, void*) {
    for (int i = 0; i < 4; ++i) p->pixel[i] = static_cast<BYTE>(p->x * 7 + p->y * 3 + i * 60);
    return 0;
}

}  // namespace fuzzpictures

// colorType: PNG colour type 0, 2, 4 or 6.
inline FuzzBytes FuzzPng(LONG w, LONG h, DWORD colorType) {
    FuzzBytes out;
    CPngWriter writer;
    writer.SetOutput(fuzzpictures::Append, fuzzpictures::Done, 0, 0, &out);
    const RECT r{0, 0, w, h};
    writer.Write(&r, fuzzpictures::Pattern, nullptr, colorType);
    return out;
}

// colorSpace: 1 gray, 2 RGB. Empty when the writer fails.
inline FuzzBytes FuzzJpeg(LONG w, LONG h, DWORD colorSpace) {
    FuzzBytes out;
    CJpegWriter writer;
    const RECT r{0, 0, w, h};
    if (writer.Init(fuzzpictures::Append, fuzzpictures::Done, &out, 0, 0, 0) ||
        writer.Write(&r, fuzzpictures::Pattern, nullptr, colorSpace, 80))
        return {};
    return out;
}
