/*
 * Writes PNG files from raw pixel rows and from Direct3D surfaces, then decodes them with libpng
 * and compares the pixels. Decoding to RGBA gives one common form for 24-bit, 32-bit and palette
 * files, so a swapped colour order, a lost alpha or a wrongly skipped row padding shows as a plain
 * difference. Refused input is checked by return code.
 */
#include "Lib/dx/SurfacePng.h"

#include "tests/Lib/app/TestFolder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <vector>

namespace {

// The file decoded as RGBA rows.
std::vector<BYTE> DecodeRgba(const std::vector<unsigned char>& file, int* w, int* h) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    // A file that cannot be decoded gives an empty vector and leaves both sizes as the caller set
    // them, so it shows up as a mismatch in the comparison.
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<BYTE> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
    *w = static_cast<int>(image.width);
    *h = static_cast<int>(image.height);
    return px;
}

TEST(SurfacePngTest, WritesEachLayout) {
    CTestFolder folder;
    // Two pixels, blue-green-red(-alpha) order in memory, rows padded to 12 bytes.
    const BYTE bgra[12] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0, 0, 0, 0};
    const BYTE bgr[12] = {0x10, 0x20, 0x30, 0x50, 0x60, 0x70, 0, 0, 0, 0, 0, 0};
    // Palette entries are four bytes in red, green, blue order, the reverse of the pixel rows. The
    // fourth byte stays 0 here, yet the pixels must decode as opaque.
    BYTE palette[256 * 4] = {};
    palette[4 * 3 + 0] = 0xAA;  // entry 3: red, green, blue
    palette[4 * 3 + 1] = 0xBB;
    palette[4 * 3 + 2] = 0xCC;
    // The second pixel uses entry 0, which is all zero and so decodes to black.
    const BYTE indices[12] = {3, 0};
    struct Case {
        const BYTE* pixels;
        int outBits, inBits;
        const BYTE* palette;
        std::vector<BYTE> rgba;  // what the file decodes to
    } cases[] = {
        {bgra, 24, 32, nullptr, {0x30, 0x20, 0x10, 255, 0x70, 0x60, 0x50, 255}},
        {bgra, 32, 32, nullptr, {0x30, 0x20, 0x10, 0x40, 0x70, 0x60, 0x50, 0x80}},
        {bgr, 24, 24, nullptr, {0x30, 0x20, 0x10, 255, 0x70, 0x60, 0x50, 255}},
        {bgr, 32, 24, nullptr, {0x30, 0x20, 0x10, 255, 0x70, 0x60, 0x50, 255}},
        {indices, 8, 8, palette, {0xAA, 0xBB, 0xCC, 255, 0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        // The file depth and the memory depth vary separately: 32 to 24 bits drops the alpha, and
        // 24 to 32 bits has to fill it with 255.
        ASSERT_EQ(WritePngFile(folder.Win("a.png").c_str(), c.pixels, c.outBits, 2, 1, 12, c.palette, c.inBits), 0);
        int w = 0, h = 0;
        EXPECT_EQ(DecodeRgba(folder.ReadFile("a.png"), &w, &h), c.rgba) << c.outBits << "/" << c.inBits;
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 1);
    }
    EXPECT_EQ(WritePngFile(folder.Win("b.png").c_str(), bgra, 16, 2, 1, 12, nullptr, 32), -1);
    // Four pixels of 4 bytes need 16 bytes, but a row has only 12.
    EXPECT_EQ(WritePngFile(folder.Win("b.png").c_str(), bgra, 24, 4, 1, 12, nullptr, 32), -1);  // pitch too small
    EXPECT_EQ(WritePngFile(folder.Win("b.png").c_str(), indices, 8, 2, 1, 12, nullptr, 8), -1);  // no palette
    EXPECT_EQ(WritePngFile(folder.Win("no\\such\\dir\\b.png").c_str(), bgra, 24, 2, 1, 12, nullptr, 32), -1);
}

TEST(SurfacePngTest, SurfacesOfTheTwoFormats) {
    CTestFolder folder;
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
    pp.Windowed = TRUE;
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(3, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(surface->LockRect(&lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y) {
        // The pitch is in bytes and may be larger than 3 * 4, so the row address is computed on a
        // byte pointer before the cast.
        auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch);
        // Gives every pixel its own colour, so swapped rows or columns are noticed. x = 2, y = 1
        // gives 0x80505A07: alpha 0x80, red 80, green 90, blue 7.
        for (int x = 0; x < 3; ++x) row[x] = 0x80000000u | static_cast<DWORD>((x * 40) << 16 | (y * 90) << 8 | 7);
    }
    // The surface must be unlocked before the save functions can read it.
    surface->UnlockRect();

    // Both functions share a signature and must give the same picture for this surface. The second
    // one writes over the file of the first.
    for (auto save : {SaveD3DSurfaceAsPng, SaveRenderTargetAsPng}) {
        ASSERT_EQ(save(folder.Win("s.png").c_str(), surface), S_OK);
        int w = 0, h = 0;
        std::vector<BYTE> px = DecodeRgba(folder.ReadFile("s.png"), &w, &h);
        ASSERT_EQ(w, 3);
        ASSERT_EQ(h, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const BYTE* p = &px[(y * 3 + x) * 4];
                EXPECT_EQ(p[0], x * 40);
                EXPECT_EQ(p[1], y * 90);
                EXPECT_EQ(p[2], 7);
                EXPECT_EQ(p[3], 255);  // RGB file: the alpha is not kept
            }
    }
    IDirect3DSurface9* wide = nullptr;
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(2, 2, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &wide, nullptr), D3D_OK);
    // A 16-bit surface format is refused with an error code instead of being converted.
    EXPECT_EQ(SaveD3DSurfaceAsPng(folder.Win("w.png").c_str(), wide), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    wide->Release();
    surface->Release();
    dev->Release();
    d3d->Release();
}

}  // namespace
