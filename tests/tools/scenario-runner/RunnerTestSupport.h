// What the runner's process tests share: PNG pictures drawn by callbacks, the files they write and
// read, a shot decoded for sampling, and the input lines that draw in the sample's battle.
#pragma once

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include "Lib/user/gaf004/PngLoader.h"
#include "Lib/user/gaf004/PngWriter.h"

namespace runnertest {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

inline DWORD Append(const void* data, DWORD n, DWORD, void* sink) {
    auto* out = static_cast<Bytes*>(sink);
    out->insert(out->end(), static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + n);
    return 0;
}
inline DWORD NoFlush(void*) { return 0; }

inline Bytes Png(LONG w, LONG h, DWORD colorType, EncodePixelCallback source) {
    Bytes out;
    CPngWriter writer;
    writer.SetOutput(Append, NoFlush, 0, 0, &out);
    const RECT r{0, 0, w, h};
    writer.Write(&r, source, nullptr, colorType);
    return out;
}

// A bust-up picture: red above y 200, green below.
inline int HalvesSource(SEncodePixel* p, void*) {
    const bool top = p->y < 200;
    p->pixel[0] = top ? 255 : 0;
    p->pixel[1] = top ? 0 : 255;
    p->pixel[2] = 0;
    p->pixel[3] = 255;
    return 0;
}

struct Source {
    const Bytes* bytes;
    std::size_t pos = 0;
};
inline DWORD Read(void* buffer, DWORD count, DWORD, void* user) {
    auto* s = static_cast<Source*>(user);
    if (s->pos + count > s->bytes->size()) return 1;
    std::memcpy(buffer, s->bytes->data() + s->pos, count);
    s->pos += count;
    return 0;
}
inline DWORD Rewind(void* user) {
    static_cast<Source*>(user)->pos = 0;
    return 0;
}

struct Shot {
    DWORD width = 0, height = 0;
    std::vector<DWORD> rgb;
    DWORD At(DWORD x, DWORD y) const { return rgb[y * width + x]; }
};
inline int Keep(const SDecodePixel* p, void* user) {
    auto* shot = static_cast<Shot*>(user);
    shot->width = p->width;
    shot->height = p->height;
    shot->rgb.resize(std::size_t{p->width} * p->height);
    shot->rgb[p->y * p->width + p->x] = DWORD{p->red} << 16 | DWORD{p->green} << 8 | p->blue;
    return 0;
}

inline std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void Write(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}
inline std::string Q(const fs::path& p) { return "\"" + p.string() + "\""; }

// A PNG file decoded into its pixels (0xRRGGBB); empty when it cannot be read.
inline Shot ReadShot(const fs::path& p) {
    const std::string text = Slurp(p);
    const Bytes bytes(text.begin(), text.end());
    Source src{&bytes};
    Shot shot;
    CPngLoader loader;
    if (loader.SetSource(Read, Rewind, 0, 0, &src) != 0 || loader.Decode(Keep, &shot) != 0) return {};
    return shot;
}

// Input lines: press and release at each point of a pentagram about the centre from its top vertex,
// from frame f; a press at (x, y) in frame f. The battle sees a press held for 2 frames.
inline std::string Pentagram(int f) {
    std::string out;
    for (int v : {-90, 126, -18, -162, 54, -90}) {
        const double a = v * 3.14159265358979 / 180;
        const std::string at = std::to_string(f) + " ";
        out += at + "move " + std::to_string(std::lround(400 + 200 * std::cos(a))) + " " +
               std::to_string(std::lround(300 + 200 * std::sin(a))) + "\n" + at + "hold LBUTTON 2\n";
        f += 5;
    }
    return out;
}
inline std::string PressAt(int f, int x, int y) {
    const std::string at = std::to_string(f) + " ";
    return at + "move " + std::to_string(x) + " " + std::to_string(y) + "\n" + at + "hold LBUTTON 2\n";
}

}  // namespace runnertest
