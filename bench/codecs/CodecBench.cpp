/*
 * Times the decoding of one synthetic 800 x 600 picture along several roads: the project's PNG and
 * JPEG loaders, the bare libraries, the ".4ag" container, and loads into system textures. The
 * picture comes from Pixel, is encoded by the project's own writers on first use and kept in
 * memory, so benchmarks of one format decode the same bytes. Loaders read it through a Memory
 * cursor, or from temporary files written before the loop and removed after it. Comparing
 * neighbouring benchmarks shows what each layer adds to the library's own time.
 */
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Common/Utilitys/PngImageHelpers.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "Lib/user/gaf004/Gaf004Loader.h"
#include "Lib/user/gaf004/JpegLoader.h"
#include "Lib/user/gaf004/JpegWriter.h"
#include "Lib/user/gaf004/PngLoader.h"
#include "Lib/user/gaf004/PngWriter.h"
#include "Platform/win32/PathMap.h"
#include "tools/gaf004/Gaf004Writer.h"

#include <benchmark/benchmark.h>

#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <jpeglib.h>

namespace {

using Bytes = std::vector<BYTE>;
// The streams, target buffers and pitches all derive from these two, so they must change together.
constexpr DWORD kWidth = 800, kHeight = 600;

// A picture with gradients, edges and some noise, like a background.
int Pixel(SEncodePixel* p, void*) {
    // A linear congruential generator whose state runs on from call to call. Its low bits repeat
    // after short periods, so the noise is taken from bits 16 to 18 and lies between 0 and 7.
    static unsigned noise = 12345;
    noise = noise * 1103515245u + 12345u;
    const DWORD x = p->x, y = p->y;
    const BYTE n = static_cast<BYTE>((noise >> 16) & 7);
    // The ramp may wrap at the right edge: x = 799 gives 254, and with noise 7 the sum 261 becomes
    // 5.
    p->pixel[0] = static_cast<BYTE>((x * 255 / kWidth + n) & 0xFF);
    // Every second 50-pixel stripe has bit 0x40 flipped, which makes hard vertical edges: at y =
    // 300 the base is 127 in one stripe and 63 in the next.
    p->pixel[1] = static_cast<BYTE>(((y * 255 / kHeight) ^ ((x / 50) % 2 ? 0x40 : 0)) + n);
    p->pixel[2] = static_cast<BYTE>(((x + y) / 7) + n);
    p->pixel[3] = 255;
    return 0;
}

// The writers' output callback: it grows the vector given as sink, so no size is needed
// beforehand.
DWORD Append(const void* data, DWORD count, DWORD, void* sink) {
    auto* out = static_cast<Bytes*>(sink);
    out->insert(out->end(), static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + count);
    return 0;
}
DWORD NoFlush(void*) { return 0; }

const Bytes& PngStream() {
    // Encoded once, at the first call. The reference stays valid to the end of the process, which
    // lets Memory keep a plain pointer to it.
    static const Bytes png = [] {
        Bytes out;
        CPngWriter w;
        w.SetOutput(Append, NoFlush, 0, 0, &out);
        const RECT r{0, 0, kWidth, kHeight};
        w.Write(&r, Pixel, nullptr, 2);
        return out;
    }();
    return png;
}

const Bytes& JpegStream() {
    static const Bytes jpeg = [] {
        Bytes out;
        CJpegWriter w;
        w.Init(Append, NoFlush, &out, 0, 0, 0);
        const RECT r{0, 0, kWidth, kHeight};
        w.Write(&r, Pixel, nullptr, 2, 90);
        return out;
    }();
    return jpeg;
}

// A read position over bytes it does not own; the readers keep pos at or below the size.
struct Memory {
    const Bytes* bytes;
    std::size_t pos;
};
DWORD PngRead(void* buffer, DWORD count, DWORD, void* source) {
    auto* m = static_cast<Memory*>(source);
    // All or nothing: a request past the end copies nothing, leaves pos alone and returns an error
    // code.
    if (m->pos + count > m->bytes->size()) return 10;
    std::memcpy(buffer, m->bytes->data() + m->pos, count);
    m->pos += count;
    return 0;
}
DWORD JpegRead(void* buffer, DWORD* count, DWORD, void* source) {
    auto* m = static_cast<Memory*>(source);
    // Unlike PngRead, a short read is allowed here and reported through count: with 100 bytes
    // left, a request for 4096 gives 100, and the next one gives 0.
    const std::size_t n = std::min<std::size_t>(*count, m->bytes->size() - m->pos);
    std::memcpy(buffer, m->bytes->data() + m->pos, n);
    m->pos += n;
    *count = static_cast<DWORD>(n);
    return 0;
}
// The benchmark loops never reset pos; going back to the start between decodes is left to the
// loader through this callback.
DWORD Rewind(void* source) {
    static_cast<Memory*>(source)->pos = 0;
    return 0;
}

// Describes mem as A8R8G8B8 with rows of 3200 bytes. It only borrows the memory, so mem must hold
// kWidth * kHeight pixels and outlive the target.
SDecodeTarget Argb(std::vector<DWORD>& mem) {
    SDecodeTarget t{};
    t.size = DECODE_TARGET_SIZE;
    t.pixels = reinterpret_cast<BYTE*>(mem.data());
    t.pitch = kWidth * 4;
    t.kind = DECODE_TARGET_PIXELS;
    t.bytesPerPixel = 4;
    t.redMask = 0xff0000;
    t.greenMask = 0xff00;
    t.blueMask = 0xff;
    t.alphaMask = 0xff000000;
    t.channel = -1;
    return t;
}

void OurPng(benchmark::State& state) {
    std::vector<DWORD> target(kWidth * kHeight);
    Memory m{&PngStream(), 0};
    // One loader serves all rounds, so its construction is not timed; the target description is
    // made afresh for each decode.
    CPngLoader loader;
    loader.SetSource(PngRead, Rewind, 0, 0, &m);
    for (auto _ : state) {
        SDecodeTarget t = Argb(target);
        if (loader.DecodeTo(&t, 1, nullptr, nullptr) != 0) state.SkipWithError("decode");
        benchmark::DoNotOptimize(target.data());
    }
    // The encoded size is reported with the time, as decoding cost depends on it.
    state.counters["stream_bytes"] = static_cast<double>(PngStream().size());
}
BENCHMARK(OurPng)->Unit(benchmark::kMillisecond);

void PngMemoryRead(png_structp png, png_bytep data, png_size_t n) {
    auto* m = static_cast<Memory*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp point in BarePngOnce.
    if (m->pos + n > m->bytes->size()) png_error(png, "short");
    std::memcpy(data, m->bytes->data() + m->pos, n);
    m->pos += n;
}

// The library alone: the same stream decoded row by row into an RGB picture in memory.
bool BarePngOnce(Bytes& picture) {
    Memory m{&PngStream(), 0};
    // A libpng read struct serves one stream only, so its creation and destruction are part of
    // each timed decode.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Errors from the libpng calls below land here. png and info were set before setjmp and not
    // changed since, so they are still valid to free.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &m, PngMemoryRead);
    png_read_info(png, info);
    png_read_update_info(png, info);
    // The row stride comes from the stream: 2400 bytes for 8-bit RGB, which is what the caller's
    // picture is sized for. A stream with alpha would need a larger buffer.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // A single pass over the rows is enough only for a stream that is not interlaced.
    for (DWORD y = 0; y < kHeight; ++y) png_read_row(png, picture.data() + y * rowBytes, nullptr);
    // Reads on to the closing chunk, so the whole stream is consumed.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void BarePng(benchmark::State& state) {
    Bytes picture(kWidth * kHeight * 3);
    for (auto _ : state) {
        if (!BarePngOnce(picture)) state.SkipWithError("decode");
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BarePng)->Unit(benchmark::kMillisecond);

// BareJpeg is the baseline for this one; it writes 3 bytes a pixel, this one 4.
void OurJpeg(benchmark::State& state) {
    std::vector<DWORD> target(kWidth * kHeight);
    Memory m{&JpegStream(), 0};
    CJpegLoader loader;
    loader.SetSource(JpegRead, Rewind, 0, 0, &m);
    for (auto _ : state) {
        SDecodeTarget t = Argb(target);
        if (loader.DecodeTo(&t, 1, nullptr, nullptr) != 0) state.SkipWithError("decode");
        benchmark::DoNotOptimize(target.data());
    }
    state.counters["stream_bytes"] = static_cast<double>(JpegStream().size());
}
BENCHMARK(OurJpeg)->Unit(benchmark::kMillisecond);

// The library alone: the bench's stream decoded row by row into `rows` in the given output order.
void BareJpegOnce(BYTE* rows, std::size_t pitch, J_COLOR_SPACE order) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, JpegStream().data(), JpegStream().size());
    jpeg_read_header(&cinfo, TRUE);
    // Must stand between these two calls: reading the header sets the default colour space, and
    // starting the decoder fixes it.
    cinfo.out_color_space = order;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rows + std::size_t{cinfo.output_scanline} * pitch;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

void BareJpeg(benchmark::State& state) {
    Bytes picture(kWidth * kHeight * 3);
    for (auto _ : state) {
        BareJpegOnce(picture.data(), kWidth * 3, JCS_RGB);
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BareJpeg)->Unit(benchmark::kMillisecond);

// The same PNG as picture 0 of a ".4ag" file on disk, read through the container (descrambling included).
void Our4agPng(benchmark::State& state) {
    namespace fs = std::filesystem;
    // The process id keeps two benchmark runs at the same time from sharing a file.
    const fs::path path = fs::temp_directory_path() / ("bench" + std::to_string(getpid()) + ".4ag");
    gaf004tool::SPackedPicture pic;
    pic.color = PngStream();
    // The name and format id given here must be those the two keys below are derived from. The
    // name on disk carries the process id and plays no part in the key.
    const Bytes file = gaf004tool::Build4ag("bench.4ag", {pic}, kGaf004DefaultFormatId);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // loader opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    BYTE fileKey[kGaf004MaxKeyLength], contentKey[kGaf004MaxKeyLength];
    const DWORD fileKeyLength = DeriveArchiveFileKey("bench.4ag", fileKey);
    const DWORD contentKeyLength = DeriveKeyBytes(kGaf004DefaultFormatId, contentKey);
    const std::string win = tqwin::ToWindowsPath(path.string());
    std::vector<DWORD> target(kWidth * kHeight);
    for (auto _ : state) {
        // The loader is new in each round, so opening the file and setting the key are timed as
        // well, unlike in OurPng.
        CGaf004Loader loader;
        if (loader.OpenFile(win.c_str(), fileKey, fileKeyLength) != 0) state.SkipWithError("open");
        loader.SetKey(contentKey, contentKeyLength);
        SGaf004Target t{};
        t.size = GAF004_TARGET_SIZE;
        t.kind = GAF004_TARGET_MASKED;
        t.pitch = kWidth * 4;
        t.red = 0xff0000;
        t.green = 0xff00;
        t.blue = 0xff;
        t.alpha = 0xff000000;
        t.bytesPerPixel = 4;
        t.pixels = reinterpret_cast<BYTE*>(target.data());
        if (loader.DecodeTo(0, &t, 1, nullptr, nullptr) != 0) state.SkipWithError("decode");
        benchmark::DoNotOptimize(target.data());
    }
    std::error_code ec;
    // The error_code form does not throw, so a file that cannot be removed does not end the run.
    fs::remove(path, ec);
}
BENCHMARK(Our4agPng)->Unit(benchmark::kMillisecond);

// The program's own roads: a PNG file into a created system texture (1024 x 1024 A8R8G8B8), and the
// same PNG as a ".4ag" picture in the data folder into a created system texture.
struct Device {
    IDirect3D9* d3d = nullptr;
    Device() {
        // No window is created: the handle below is a bare constant, and the presenter is switched
        // off before the device exists.
        SetPresenterEnabled(false);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        D3DPRESENT_PARAMETERS pp{};
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window;
        pp.Windowed = TRUE;
        g_Graphics.Create(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                          &pp, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1, 1920, 1080, 800, 600, false);
    }
    ~Device() {
        // The device goes before the Direct3D object that made it. Benchmarks declare Device
        // first, so their textures are gone by then.
        g_Graphics.Destroy();
        if (d3d) d3d->Release();
    }
};

void PngToSystemTexture(benchmark::State& state) {
    namespace fs = std::filesystem;
    Device device;
    const fs::path path = fs::temp_directory_path() / ("bench" + std::to_string(getpid()) + ".png");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(PngStream().data()),
                                                static_cast<std::streamsize>(PngStream().size()));
    const std::string win = tqwin::ToWindowsPath(path.string());
    for (auto _ : state) {
        // Opening and closing the file are inside the timed loop, and a new texture is made each
        // round, so none of the work carries over.
        HANDLE h = CreateFileA(win.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        CSTexture texture;
        if (FAILED(LoadPngToTexture(&texture, nullptr, h, static_cast<D3DFORMAT>(0), true, nullptr, nullptr)))
            state.SkipWithError("load");
        CloseHandle(h);
    }
    std::error_code ec;
    fs::remove(path, ec);
}
BENCHMARK(PngToSystemTexture)->Unit(benchmark::kMillisecond);

void JpegAs4agToSystemTexture(benchmark::State& state) {
    namespace fs = std::filesystem;
    Device device;
    const fs::path folder = fs::temp_directory_path() / ("bench4ag" + std::to_string(getpid()));
    fs::create_directories(folder);
    gaf004tool::SPackedPicture pic;
    pic.color = JpegStream();
    // Here the archive name and the name on disk agree: LoadBgImage is told only picture number 0
    // and gets neither a name nor a key.
    const Bytes file = gaf004tool::Build4ag("bg0000.4ag", {pic}, kGaf004DefaultFormatId);
    std::ofstream(folder / "bg0000.4ag", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // LoadBgImage takes no path; the folder reaches it through this global, which must be set
    // before the loop.
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(folder.string()).c_str());
    for (auto _ : state) {
        CSTexture texture;
        if (FAILED(LoadBgImage(&texture, 0, true, nullptr, nullptr, nullptr))) state.SkipWithError("load");
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(JpegAs4agToSystemTexture)->Unit(benchmark::kMillisecond);

// The library alone into the same memory as above: a system texture created for each picture and
// its rows written by the decoder in the texture's byte order. Beside BareJpeg it shows what the
// texture's fresh pages cost; beside JpegAs4agToSystemTexture, what the container and our reader add.
void BareJpegToSystemTexture(benchmark::State& state) {
    Device device;
    for (auto _ : state) {
        CSTexture texture;
        void* bits = nullptr;
        INT pitch = 0;
        const RECT rect{0, 0, kWidth, kHeight};
        // The lock is tried only once the texture exists. 1024 is large enough for both 800 and
        // 600.
        if (FAILED(texture.Create(&g_Graphics, 1024, static_cast<D3DFORMAT>(0))) ||
            FAILED(texture.LockRect(0, &rect, D3DLOCK_NOSYSLOCK, &bits, &pitch))) {
            state.SkipWithError("texture");
            // SkipWithError only marks the run as failed; without the break the decoder would
            // write through a null pointer.
            break;
        }
        // The texture is wider than the picture, so rows are spaced by the locked pitch, not by
        // kWidth * 4. BGRA byte order is A8R8G8B8 as a little-endian DWORD.
        BareJpegOnce(static_cast<BYTE*>(bits), static_cast<std::size_t>(pitch), JCS_EXT_BGRA);
        texture.UnlockRect(0);
    }
}
BENCHMARK(BareJpegToSystemTexture)->Unit(benchmark::kMillisecond);

// The row converter alone: 600 RGB rows of 800 pixels into A8R8G8B8.
void RgbRowsToArgb(benchmark::State& state) {
    std::vector<DWORD> target(kWidth * kHeight);
    Bytes row(kWidth * 3);
    // The values wrap at 256, so i = 37 gives 259 - 256 = 3 and neighbouring bytes differ.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<BYTE>(i * 7);
    SDecodeTarget t = Argb(target);
    // Must run before converterIndex is read, as that index selects the converter.
    PrepareDecodeTarget(&t, false);
    const PixelRowConverter convert = GetRgbRowConverter(t.converterIndex);
    for (auto _ : state) {
        // The same source row feeds every y and only the destination moves: 1440000 bytes are
        // converted to 1920000 with no decoding in the time.
        for (DWORD y = 0; y < kHeight; ++y) convert(&t, row.data(), y, kWidth, nullptr);
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(RgbRowsToArgb)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
