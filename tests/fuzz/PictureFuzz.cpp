// PNG and JPEG streams: the first byte chooses a PNG into a new texture, a PNG into a new surface,
// or a JPEG decoded pixel by pixel.
#include <windows.h>

#include <cstring>

#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/Utilitys/PngImageHelpers.h"
#include "Lib/user/gaf004/JpegLoader.h"
#include "tests/fuzz/FuzzDevice.h"
#include "tests/fuzz/FuzzPictures.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// Sends the input to one of three decoding paths. The PNG loaders take a file handle, so their
// data goes through a file, while the JPEG loader pulls its bytes from memory through two
// callbacks that share one SSource as their user pointer. SSource only refers to the bytes, so
// they must outlive the decoding, and its position never passes their end because every read is
// clamped.
struct SSource {
    FuzzInput bytes;
    std::size_t pos = 0;
};

// The count comes in as the bytes wanted and goes out as the bytes delivered. With 10 bytes left,
// a request for 16 delivers 10 and the next one 0, still with a return of 0, so the end of the
// data shows only in the count.
DWORD JpegRead(void* buffer, DWORD* count, DWORD, void* user) {
    auto* s = static_cast<SSource*>(user);
    const std::size_t n = std::min<std::size_t>(*count, s->bytes.size() - s->pos);
    // An empty input may have a null data pointer, which memcpy must not be given even for a
    // length of 0.
    if (n) std::memcpy(buffer, s->bytes.data() + s->pos, n);
    s->pos += n;
    *count = static_cast<DWORD>(n);
    return 0;
}
DWORD Rewind(void* user) {
    static_cast<SSource*>(user)->pos = 0;
    return 0;
}
int Discard(const SDecodePixel*, void*) { return 0; }

void Jpeg(FuzzInput data) {
    SSource source{data};
    CJpegLoader loader;
    // These calls report failure with a nonzero value, and the header is read only once the source
    // is set.
    if (loader.SetSource(JpegRead, Rewind, 0, 0, &source) || loader.ReadHeader()) return;
    // The width is widened to 64 bits first, so the product cannot wrap. The limit is 16,777,216
    // pixels: 4096 by 4096 still passes, 4097 by 4096 does not.
    if (std::uint64_t{loader.GetWidth()} * loader.GetHeight() > (1u << 24)) return;
    loader.Decode(Discard, nullptr);
}

}  // namespace

void FuzzOne(FuzzInput input) {
    const auto [which, data] = FuzzChoose(input, 3);
    // The JPEG path draws nothing, so it leaves before the device is needed.
    if (which == 2) return Jpeg(data);
    FuzzEnsureDevice();
    const std::string path = CFuzzFolder::Get().Write("picture.png", data);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    SIZE size{};
    if (which == 0) {
        CSTexture texture;
        LoadPngToTexture(&texture, &size, file, D3DFORMAT(0), true, nullptr, nullptr);
    } else {
        CSSurface surface;
        LoadPngToSurfaceChecked(&surface, &size, file, D3DFMT_A8R8G8B8, true, nullptr, nullptr);
    }
    CloseHandle(file);
}

std::vector<FuzzSeed> FuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    for (DWORD type : {0u, 2u, 4u, 6u}) {
        // Each picture becomes two seeds, since the selector byte in front decides between texture
        // and surface.
        const FuzzBytes png = FuzzPng(9, 5, type);
        seeds.push_back({"png-texture-" + std::to_string(type), FuzzPrefixed(0, png)});
        seeds.push_back({"png-surface-" + std::to_string(type), FuzzPrefixed(1, png)});
    }
    for (DWORD space : {1u, 2u}) seeds.push_back({"jpeg-" + std::to_string(space), FuzzPrefixed(2, FuzzJpeg(17, 11, space))});
    return seeds;
}
