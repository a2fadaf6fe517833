/*
 * Hands frames to a present window and checks two results: the copy it keeps, read with
 * GetLastFrame and GetLastPixel, and the pixels that end up in the SDL window's surface. The
 * fixture makes a hidden 320 x 240 window for each test, and each test builds its own
 * CPresentWindow on it as a local, so that object is gone before TearDown destroys the window.
 * Frames are mostly described by hand as a buffer, pitch, size and format; the last test gets them
 * from a Direct3D device's Present instead.
 */
#include "Platform/sdl/PresentWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class PresentWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL picks its video driver when the subsystem starts, so this has to come first. A
        // driver already named in the environment wins; otherwise the dummy one lets the tests run
        // without a display.
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("present", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    // googletest calls this even when an ASSERT in SetUp failed, so window_ may still be null
    // here.
    void TearDown() override {
        tqd3d::ResetConfiguration();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // The colour (0xRRGGBB) the window's surface holds at x, y.
    std::uint32_t ShownPixel(int x, int y) const {
        SDL_Surface* shown = SDL_GetWindowSurface(window_);
        Uint8 r, g, b;
        Uint32 v;
        // Rows are found through the surface's own pitch, which may exceed width * 4. The surface
        // must have 4 bytes per pixel and x, y must lie inside it, as neither is checked.
        std::memcpy(&v, static_cast<Uint8*>(shown->pixels) + y * shown->pitch + x * 4, 4);
        SDL_GetRGB(v, shown->format, &r, &g, &b);
        // Alpha is left out, so r 0x33, g 0x66, b 0x99 give 0x336699, while GetLastPixel gives
        // 0xFF336699 for the same colour.
        return (static_cast<std::uint32_t>(r) << 16) | (g << 8) | b;
    }
    SDL_Window* window_ = nullptr;
};

struct SFormatCase {
    D3DFORMAT format;
    std::vector<std::uint8_t> pixel;  // one pixel as stored
    // What GetLastPixel must return; formats without alpha read as opaque, whatever their unused
    // bits hold.
    std::uint32_t argb;
};

TEST_F(PresentWindowTest, KeepsTheLastFrameOfEveryBackBufferFormat) {
    tqsdl::CPresentWindow present(window_);
    ASSERT_TRUE(present.IsOpen());
    // Bytes are in memory order, lowest first: 0x00, 0xF8 is the 16-bit value 0xF800, the five red
    // bits all set, which must widen to 0xFF and not 0xF8. The first two cases differ only in the
    // top byte: ignored for X8, kept as 0x80 for A8.
    const SFormatCase cases[] = {
        {D3DFMT_X8R8G8B8, {0x30, 0x20, 0x10, 0x00}, 0xFF102030u},
        {D3DFMT_A8R8G8B8, {0x30, 0x20, 0x10, 0x80}, 0x80102030u},
        {D3DFMT_R5G6B5, {0x00, 0xF8}, 0xFFFF0000u},
        {D3DFMT_X1R5G5B5, {0x1F, 0x00}, 0xFF0000FFu},
    };
    for (const auto& c : cases) {
        // A 3 x 2 buffer with padding at the end of each row; pixel (2, 1) carries the colour.
        const int bytes = static_cast<int>(c.pixel.size());
        // 17 bytes for 4-byte formats and 11 for 2-byte ones, so a reader that takes width * bytes
        // as the row step lands on the 0xEE filler or the wrong pixel.
        const int pitch = 3 * bytes + 5;
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(pitch) * 2, 0xEE);
        for (int i = 0; i < bytes; ++i) buffer[pitch + 2 * bytes + i] = c.pixel[i];
        tqd3d::PresentFrame frame{buffer.data(), pitch, 3, 2, c.format, nullptr, nullptr, nullptr};
        present.Show(frame);
        const auto last = present.GetLastFrame();
        EXPECT_EQ(last.width, 3);
        EXPECT_EQ(last.height, 2);
        // The kept copy stays in the frame's format with the row padding dropped: 24 or 12 bytes.
        EXPECT_EQ(last.pixels.size(), static_cast<std::size_t>(6 * bytes)) << c.format;
        EXPECT_EQ(present.GetLastPixel(2, 1), c.argb) << c.format;
        // x equal to the width is outside the frame and reads as 0, not as the padding.
        EXPECT_EQ(present.GetLastPixel(3, 1), 0u);
    }
    // The count runs on over all four formats, as they share one present window.
    EXPECT_EQ(present.GetLastFrame().count, 4u);
}

TEST_F(PresentWindowTest, HeadlessFramesGoThroughTheWindowSurfaceAndAreCopiedOnlyWhenKept) {
    tqsdl::CPresentWindow present(window_);
    // ShownPixel reads the window's surface, so its results mean something only when frames are
    // drawn that way.
    ASSERT_TRUE(present.UsesWindowSurface());
    std::vector<std::uint32_t> buffer(320 * 240, 0xFF336699u);
    buffer[320 * 100 + 7] = 0xFF00FF00u;  // a frame the window's size lands in it pixel for pixel
    tqd3d::PresentFrame frame{buffer.data(), 320 * 4, 320, 240, D3DFMT_X8R8G8B8, nullptr, nullptr, nullptr};
    present.Show(frame);
    ASSERT_NE(SDL_GetWindowSurface(window_), nullptr);
    auto pixel = [&](int x, int y) { return ShownPixel(x, y); };
    EXPECT_EQ(pixel(7, 100), 0x00FF00u);
    EXPECT_EQ(pixel(8, 100), 0x336699u);
    EXPECT_EQ(present.GetLastPixel(7, 100), 0xFF00FF00u);
    // Frames that are not kept are counted but not copied.
    present.KeepFrames(false);
    present.Show(frame);
    // The copy kept from the first Show must be gone too, not left as a stale frame.
    EXPECT_TRUE(present.GetLastFrame().pixels.empty());
    EXPECT_EQ(present.GetLastFrame().count, 2u);
    EXPECT_EQ(present.GetLastPixel(7, 100), 0u);
}

// A frame that names the picture shown as its previous one has only its changed rectangles copied;
// one that names another picture is taken whole.
TEST_F(PresentWindowTest, OnlyTheChangedRectanglesOfTheNextPictureAreCopied) {
    tqsdl::CPresentWindow present(window_);
    ASSERT_TRUE(present.UsesWindowSurface());
    // The second buffer is blue everywhere, so any pixel copied from outside the rectangle gives
    // itself away.
    std::vector<std::uint32_t> first(320 * 240, 0xFF336699u), second(320 * 240, 0xFF0000FFu);
    tqd3d::PresentFrame frame{first.data(), 320 * 4, 320, 240, D3DFMT_X8R8G8B8, nullptr, nullptr, nullptr};
    frame.picture = 7;
    present.Show(frame);
    // Outside its rectangle the second buffer is not what the rectangles promise: it must not show.
    const RECT changed[] = {{10, 20, 42, 52}};
    tqd3d::PresentFrame next{second.data(), 320 * 4, 320, 240, D3DFMT_X8R8G8B8, nullptr, nullptr, nullptr};
    next.picture = 8;
    next.previous = 7;
    next.changed = changed;
    next.changedOnly = true;
    present.Show(next);
    ASSERT_NE(SDL_GetWindowSurface(window_), nullptr);
    auto pixel = [&](int x, int y) { return ShownPixel(x, y); };
    struct Case {
        int x, y;
        std::uint32_t expect;
    };
    // Right and bottom are exclusive: the rectangle covers x 10 to 41 and y 20 to 51. So (41, 51)
    // is its last blue pixel, and (42, 51) and (9, 30) just outside keep the first picture's
    // colour.
    for (const Case& c : {Case{10, 20, 0x0000FFu}, Case{41, 51, 0x0000FFu}, Case{42, 51, 0x336699u}, Case{9, 30, 0x336699u}}) {
        EXPECT_EQ(pixel(c.x, c.y), c.expect) << c.x << "," << c.y;
        EXPECT_EQ(present.GetLastPixel(c.x, c.y), 0xFF000000u | c.expect) << c.x << "," << c.y;
    }
    // A frame after another picture than the one shown.
    next.picture = 9;
    // Picture 8 is shown now, so 5 does not match. The rectangle and changedOnly are still set,
    // yet (100, 100), far outside it, must turn blue.
    next.previous = 5;
    present.Show(next);
    EXPECT_EQ(pixel(100, 100), 0x0000FFu);
    EXPECT_EQ(present.GetLastPixel(100, 100), 0xFF0000FFu);
}

// The window's surface after a picture and the changed rectangles of the next holds every byte a
// whole blit of the picture they make together gives, in each frame format (those of the window's own
// format are copied as they are, others converted).
TEST_F(PresentWindowTest, ChangedRectanglesShowWhatAWholeBlitOfTheirPictureShows) {
    struct Case {
        D3DFORMAT format;
        int bytes;
        Uint32 sdl;  // how SDL reads it
    } cases[] = {{D3DFMT_X8R8G8B8, 4, SDL_PIXELFORMAT_RGB888},
                 {D3DFMT_A8R8G8B8, 4, SDL_PIXELFORMAT_ARGB8888},
                 {D3DFMT_R5G6B5, 2, SDL_PIXELFORMAT_RGB565}};
    // An inner block, a one-pixel column down the left edge, a block ending at the bottom right
    // corner and a single pixel.
    const RECT changed[] = {{10, 20, 42, 52}, {0, 0, 1, 240}, {300, 200, 320, 240}, {100, 100, 101, 101}};
    for (const Case& c : cases) {
        // A fresh one for each format, since picture numbers 1 and 2 are used again.
        tqsdl::CPresentWindow present(window_);
        ASSERT_TRUE(present.UsesWindowSurface());
        const int pitch = 320 * c.bytes + 12;  // rows with padding
        std::vector<std::uint8_t> first(static_cast<std::size_t>(pitch) * 240), second(first.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            first[i] = static_cast<std::uint8_t>(i * 7 + 3);
            // The i >> 9 term shifts the pattern every 512 bytes, so data taken from a wrong row
            // is less likely to match by chance.
            second[i] = static_cast<std::uint8_t>(i * 13 + 5 + (i >> 9));
        }
        std::vector<std::uint8_t> both = first;  // the second picture where it changed, the first elsewhere
        for (const RECT& r : changed)
            for (LONG y = r.top; y < r.bottom; ++y)
                std::memcpy(both.data() + y * pitch + r.left * c.bytes, second.data() + y * pitch + r.left * c.bytes,
                            static_cast<std::size_t>(r.right - r.left) * c.bytes);
        tqd3d::PresentFrame frame{first.data(), pitch, 320, 240, c.format, nullptr, nullptr, nullptr};
        frame.picture = 1;
        present.Show(frame);
        tqd3d::PresentFrame next{second.data(), pitch, 320, 240, c.format, nullptr, nullptr, nullptr};
        next.picture = 2;
        next.previous = 1;
        next.changed = changed;
        next.changedOnly = true;
        present.Show(next);
        SDL_Surface* shown = SDL_GetWindowSurface(window_);
        ASSERT_NE(shown, nullptr);
        // This wraps the memory of both without copying it, so both must outlive source.
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(both.data(), 320, 240, SDL_BITSPERPIXEL(c.sdl), pitch, c.sdl);
        // Made in the window's format, so that the two surfaces can be compared byte for byte.
        SDL_Surface* expected = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, shown->format->BitsPerPixel, shown->format->format);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(expected, nullptr);
        // The window has no alpha: an A8R8G8B8 frame shows its colour bytes as they are.
        if (c.sdl == SDL_PIXELFORMAT_ARGB8888 && shown->format->format == SDL_PIXELFORMAT_RGB888) {
            SDL_FreeSurface(source);
            source = SDL_CreateRGBSurfaceWithFormatFrom(both.data(), 320, 240, 32, pitch, SDL_PIXELFORMAT_RGB888);
        }
        // SDL turns blending on for surfaces with alpha, which would mix the colours with the
        // empty target instead of copying them.
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        ASSERT_EQ(SDL_BlitSurface(source, nullptr, expected, nullptr), 0);
        int differing = 0;
        // Compared row by row because the two pitches may differ; the total counts rows, not
        // bytes.
        for (int y = 0; y < 240; ++y)
            differing += std::memcmp(static_cast<std::uint8_t*>(shown->pixels) + y * shown->pitch,
                                     static_cast<std::uint8_t*>(expected->pixels) + y * expected->pitch,
                                     static_cast<std::size_t>(320) * shown->format->BytesPerPixel) != 0;
        EXPECT_EQ(differing, 0) << "rows differ, format " << c.format;
        SDL_FreeSurface(source);
        SDL_FreeSurface(expected);
    }
}

TEST_F(PresentWindowTest, SourceRectangleCutsTheFrame) {
    tqsdl::CPresentWindow present(window_);
    std::vector<std::uint32_t> buffer(4 * 4);
    // Each pixel's colour is its own index, so a result tells where it was read.
    for (int i = 0; i < 16; ++i) buffer[i] = 0xFF000000u | static_cast<std::uint32_t>(i);
    const RECT source{1, 2, 3, 4};
    tqd3d::PresentFrame frame{buffer.data(), 16, 4, 4, D3DFMT_X8R8G8B8, nullptr, &source, nullptr};
    present.Show(frame);
    const auto last = present.GetLastFrame();
    ASSERT_EQ(last.width, 2);
    ASSERT_EQ(last.height, 2);
    // The cut starts at column 1, row 2: index 2 * 4 + 1 = 9. Its last pixel is column 2, row 3: 3
    // * 4 + 2 = 14, or 0x0E.
    EXPECT_EQ(present.GetLastPixel(0, 0), 0xFF000009u);
    EXPECT_EQ(present.GetLastPixel(1, 1), 0xFF00000Eu);
}

TEST_F(PresentWindowTest, DevicePresentReachesTheWindowThroughTheSink) {
    tqsdl::CPresentWindow present(window_);
    present.AttachAsSink();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 48;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // Just a number, not a handle of window_; the picture gets there through the attached sink
    // alone.
    pp.hDeviceWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
    pp.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const auto last = present.GetLastFrame();
    // The kept frame has the back buffer's size, not the window's 320 x 240.
    EXPECT_EQ(last.width, 64);
    EXPECT_EQ(last.height, 48);
    EXPECT_EQ(present.GetLastPixel(63, 47), 0xFF336699u);
    present.Detach();
    // With the sink detached the device still presents successfully, but the count stays at 1.
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(present.GetLastFrame().count, 1u);
    device->Release();
    d3d->Release();
}

}  // namespace
