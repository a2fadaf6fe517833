// The device as an object: adapter queries, resource rules, copies, state blocks, loss and reset,
// injected failures, reference counts and the present hook.
#include "DeviceFixture.h"

#include <atomic>
#include <bit>
#include <thread>

namespace d3dtest {
namespace {

// Drives the device through its public interface and checks return codes, reference counts and
// pixels read back. The tests named after Direct3D itself make their own interface; the others
// inherit a ready device and back buffer from the fixture. Loss tests follow the path from lost to
// not reset to working, where Reset succeeds only after references to the back buffer and other
// default resources are given back. Settings such as the desktop mode, the memory limit, injected
// failures and the present sink lie outside the device object, so tests set them through free
// functions. Two tests also call the device from a second thread.
TEST(Direct3DTest, AdapterListsItsModesAndFormats) {
    tqd3d::ResetConfiguration();
    tqd3d::SetDesktopMode(1280, 1024, D3DFMT_X8R8G8B8);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        const UINT n = d3d->GetAdapterModeCount(0, f);
        ASSERT_EQ(n, 4u);
        // Ascending, and the same for both formats although the desktop is 32 bit. The last entry
        // is the desktop size set above.
        const UINT sizes[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
        for (UINT i = 0; i < n; ++i) {
            D3DDISPLAYMODE m{};
            ASSERT_EQ(d3d->EnumAdapterModes(0, f, i, &m), D3D_OK);
            EXPECT_EQ(m.Width, sizes[i][0]);
            EXPECT_EQ(m.Height, sizes[i][1]);
            EXPECT_EQ(m.Format, f);
        }
        // Valid indices are 0 to n - 1, so n itself, here 4, is the first one refused.
        D3DDISPLAYMODE m{};
        EXPECT_EQ(d3d->EnumAdapterModes(0, f, n, &m), D3DERR_INVALIDCALL);
    }
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X1R5G5B5), 0u);
    D3DDISPLAYMODE desk{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desk), D3D_OK);
    EXPECT_EQ(desk.Width, 1280u);
    EXPECT_EQ(desk.Format, D3DFMT_X8R8G8B8);

    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_GT(std::strlen(id.Description), 0u);
    // The identifier must be stable: two queries of the same adapter give equal GUIDs.
    D3DADAPTER_IDENTIFIER9 again{};
    d3d->GetAdapterIdentifier(0, 0, &again);
    EXPECT_TRUE(id.DeviceIdentifier == again.DeviceIdentifier);
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);

    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(caps.DevCaps2 & D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS);
    EXPECT_TRUE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP);
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    // Masking first lets the adapter report further filters; only these four bits must all be
    // present.
    const DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MAGFLINEAR;
    EXPECT_EQ(caps.TextureFilterCaps & filters, filters);

    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                     D3DFMT_A8R8G8B8),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_P8),
              D3DERR_NOTAVAILABLE);
    // Converting a format to itself is accepted even for X1R5G5B5, which has no display modes; the
    // 24-bit source is refused.
    EXPECT_EQ(d3d->CheckDeviceFormatConversion(0, D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormatConversion(0, D3DDEVTYPE_HAL, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8), D3DERR_NOTAVAILABLE);
    // A count of 0 also shows that none of the queries kept a reference to the interface.
    EXPECT_EQ(d3d->Release(), 0u);
    tqd3d::ResetConfiguration();
}

TEST(Direct3DTest, CreateDeviceChecksItsParameters) {
    tqd3d::ResetConfiguration();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // Each refused row breaks one rule of an otherwise valid request: a full-screen size must be
    // listed, a full-screen format must be named, and exactly one kind of vertex processing must
    // be chosen.
    struct Case {
        const char* name;
        BOOL windowed;
        UINT w, h;
        D3DFORMAT format;
        DWORD behaviour;
        HRESULT expected;
    } cases[] = {
        {"window, desktop format", TRUE, 800, 600, D3DFMT_UNKNOWN, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK},
        {"full screen, listed mode", FALSE, 1024, 768, D3DFMT_X8R8G8B8,
         D3DCREATE_MULTITHREADED | D3DCREATE_MIXED_VERTEXPROCESSING, D3D_OK},
        {"full screen, 16 bit", FALSE, 800, 600, D3DFMT_R5G6B5, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3D_OK},
        {"full screen, unlisted size", FALSE, 1000, 700, D3DFMT_X8R8G8B8, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         D3DERR_INVALIDCALL},
        {"full screen, unknown format", FALSE, 800, 600, D3DFMT_UNKNOWN, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         D3DERR_INVALIDCALL},
        {"no vertex processing", TRUE, 800, 600, D3DFMT_UNKNOWN, D3DCREATE_MULTITHREADED, D3DERR_INVALIDCALL},
        {"two vertex processings", TRUE, 800, 600, D3DFMT_UNKNOWN,
         D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = c.w;
        pp.BackBufferHeight = c.h;
        pp.BackBufferFormat = c.format;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = FakeWindow();
        pp.Windowed = c.windowed;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        IDirect3DDevice9* dev = nullptr;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), c.behaviour, &pp, &dev), c.expected) << c.name;
        // An accepted device is released before the next row, so no two devices of this loop live
        // at once. A refused call must leave the out-pointer null.
        if (SUCCEEDED(c.expected)) {
            ASSERT_NE(dev, nullptr);
            // In a window the desktop format is filled in for the caller.
            EXPECT_NE(pp.BackBufferFormat, D3DFMT_UNKNOWN) << c.name;
            EXPECT_EQ(dev->Release(), 0u);
        } else {
            EXPECT_EQ(dev, nullptr);
        }
    }
    d3d->Release();
}

using ResourceTest = DeviceTest;

// The first table runs on one system-memory texture of 16 by 8 texels; the rules that depend on
// pool and usage follow with a texture or surface of each kind.
TEST_F(ResourceTest, LockRectValidatesRectanglesFlagsAndState) {
    IDirect3DTexture9* sys = nullptr;
    ASSERT_EQ(dev_->CreateTexture(16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    // Right and bottom are exclusive: 16 and 8 still fit, 17 and 9 don't. Empty and inverted
    // rectangles are refused, not taken as the whole level.
    struct Case {
        const char* name;
        bool nullOut;
        bool hasRect;
        RECT rect;
        DWORD flags;
        HRESULT expected;
    } cases[] = {
        {"whole", false, false, {}, 0, D3D_OK},
        {"inside", false, true, {2, 1, 10, 7}, 0, D3D_OK},
        {"edge to edge", false, true, {0, 0, 16, 8}, D3DLOCK_READONLY, D3D_OK},
        {"null out-pointer", true, false, {}, 0, D3DERR_INVALIDCALL},
        {"past the right", false, true, {8, 0, 17, 4}, 0, D3DERR_INVALIDCALL},
        {"past the bottom", false, true, {0, 4, 4, 9}, 0, D3DERR_INVALIDCALL},
        {"negative", false, true, {-1, 0, 4, 4}, 0, D3DERR_INVALIDCALL},
        {"empty", false, true, {3, 3, 3, 5}, 0, D3DERR_INVALIDCALL},
        {"inverted", false, true, {5, 5, 3, 6}, 0, D3DERR_INVALIDCALL},
        {"discard on a static texture", false, false, {}, D3DLOCK_DISCARD, D3DERR_INVALIDCALL},
        {"no-overwrite is for buffers", false, false, {}, D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL},
        {"unknown flag", false, false, {}, 0x1, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        // Starts with values no lock would give, so a null pBits after a refusal proves that the
        // call cleared it.
        D3DLOCKED_RECT lr{123, reinterpret_cast<void*>(1)};
        const HRESULT hr = sys->LockRect(0, c.nullOut ? nullptr : &lr, c.hasRect ? &c.rect : nullptr, c.flags);
        EXPECT_EQ(hr, c.expected) << c.name;
        if (SUCCEEDED(hr)) {
            // At least 64 bytes for 16 texels; rows may be padded, so callers must step by Pitch
            // and not by width.
            EXPECT_GE(lr.Pitch, 16 * 4) << c.name;
            EXPECT_NE(lr.pBits, nullptr);
            EXPECT_EQ(sys->UnlockRect(0), D3D_OK);
        } else if (!c.nullOut) {
            EXPECT_EQ(lr.pBits, nullptr) << c.name;
        }
    }
    // The locked rectangle starts at its top-left texel.
    D3DLOCKED_RECT whole, part;
    ASSERT_EQ(sys->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Kept past the unlock only to compare addresses; nothing is read through it.
    BYTE* base = static_cast<BYTE*>(whole.pBits);
    sys->UnlockRect(0);
    RECT r{3, 2, 5, 4};
    ASSERT_EQ(sys->LockRect(0, &part, &r, 0), D3D_OK);
    // Rectangle {3, 2, 5, 4} starts two rows down and three texels of 4 bytes in, so 2 * Pitch +
    // 12 bytes from the base. This also needs the level to stay at the same address between the
    // two locks.
    EXPECT_EQ(static_cast<BYTE*>(part.pBits), base + 2 * whole.Pitch + 3 * 4);
    // A second lock of a locked level fails; unlocking twice fails.
    D3DLOCKED_RECT again;
    EXPECT_EQ(sys->LockRect(0, &again, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(sys->UnlockRect(0), D3D_OK);
    EXPECT_EQ(sys->UnlockRect(0), D3DERR_INVALIDCALL);
    // The texture has one level, so index 1 is out of range; the level is unlocked by now, which
    // rules out the other reason to refuse.
    EXPECT_EQ(sys->LockRect(1, &again, nullptr, 0), D3DERR_INVALIDCALL);
    sys->Release();

    // DEFAULT-pool textures cannot be locked unless dynamic; render targets only when made lockable.
    IDirect3DTexture9* video = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(video->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    video->Release();
    IDirect3DTexture9* dynamic = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr), D3D_OK);
    // Dynamic usage is what makes both the lock and the discard flag valid here; the static
    // texture above refused the same flag.
    EXPECT_EQ(dynamic->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
    dynamic->UnlockRect(0);
    dynamic->Release();
    IDirect3DSurface9* rt = nullptr;
    // The FALSE argument asks for a target that can't be locked.
    ASSERT_EQ(dev_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
    EXPECT_EQ(rt->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
    rt->Release();
    // The back buffer is lockable because the device was made with a lockable back buffer.
    EXPECT_EQ(backBuffer_->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    backBuffer_->UnlockRect();
}

// Refused creations come first and must leave the pointer null; the same pointer then takes the
// real texture.
TEST_F(ResourceTest, CreateTextureRulesAndLevels) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(dev_->CreateTexture(0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &t, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(t, nullptr);
    // A level count of 0 asks for the full chain: widths 64, 32, 16, 8, 4, 2 and 1.
    ASSERT_EQ(dev_->CreateTexture(64, 16, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 7u);  // 64x16 down to 1x1
    D3DSURFACE_DESC d{};
    // Level 3 halves each side three times: 64 becomes 8 and 16 becomes 2.
    ASSERT_EQ(t->GetLevelDesc(3, &d), D3D_OK);
    EXPECT_EQ(d.Width, 8u);
    EXPECT_EQ(d.Height, 2u);
    EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(t->GetLevelDesc(7, &d), D3DERR_INVALIDCALL);
    // A level surface keeps the texture alive and names it as its container.
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(1, &level), D3D_OK);
    // The count left is the level surface's hold on its texture, so the texture stays valid
    // although the test has given up its own reference.
    EXPECT_EQ(t->Release(), 1u);
    IDirect3DTexture9* container = nullptr;
    // GetContainer hands out a new reference, which must go back before the last Release below can
    // reach 0.
    ASSERT_EQ(level->GetContainer(IID_IDirect3DTexture9, reinterpret_cast<void**>(&container)), D3D_OK);
    EXPECT_EQ(container, t);
    container->Release();
    // Surface and texture share their lifetime: this ends both, and t must not be used after it.
    EXPECT_EQ(level->Release(), 0u);
}

TEST_F(ResourceTest, VideoMemoryRunsOutAndComesBack) {
    // Room for one texture of 1024 * 1024 * 4 bytes, which is 4 MiB, but not for two. What is free
    // may already be below 6 MiB, so later checks compare with the value read here.
    tqd3d::SetVideoMemory(6u << 20);
    const UINT before = dev_->GetAvailableTextureMem();
    EXPECT_LE(before, 6u << 20);
    IDirect3DTexture9* a = nullptr;
    IDirect3DTexture9* b = nullptr;
    ASSERT_EQ(dev_->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &a, nullptr), D3D_OK);
    EXPECT_EQ(dev_->GetAvailableTextureMem(), before - (4u << 20));
    // At most 2 MiB are left, too few for another 4. The failed call leaves b to be used again for
    // the system-memory texture.
    EXPECT_EQ(dev_->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &b, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    // System memory is not video memory.
    ASSERT_EQ(dev_->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &b, nullptr), D3D_OK);
    b->Release();
    // The release must return the full 4 MiB at once, so the free amount is exactly what it was
    // before.
    a->Release();
    EXPECT_EQ(dev_->GetAvailableTextureMem(), before);
}

// Follows the source's dirty record through five uploads. Each upload uses the record up, so a
// texel reaches the video texture only if it was marked since the upload before.
TEST_F(ResourceTest, UpdateTextureCopiesOnlyDirtyRectangles) {
    IDirect3DTexture9* sys = nullptr;
    IDirect3DTexture9* video = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video, nullptr), D3D_OK);
    // Writes one colour through a lock of the given rectangle, or of all 8 by 8 texels on null.
    // The flags decide whether the lock marks what it covers as dirty.
    auto fill = [&](const RECT* r, std::uint32_t value, DWORD flags) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(sys->LockRect(0, &lr, r, flags), D3D_OK);
        const int w = r ? r->right - r->left : 8, h = r ? r->bottom - r->top : 8;
        for (int y = 0; y < h; ++y)
            std::fill_n(reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch), w, value);
        sys->UnlockRect(0);
    };
    IDirect3DSurface9* vs = nullptr;
    video->GetSurfaceLevel(0, &vs);
    fill(nullptr, 0xFF111111, 0);
    ASSERT_EQ(dev_->UpdateTexture(sys, video), D3D_OK);  // new texture: all dirty
    EXPECT_EQ(tqd3d::ReadPixel(vs, 7, 7), 0xFF111111u);
    // Changes without a dirty record are not copied; a locked rectangle is.
    fill(nullptr, 0xFF222222, D3DLOCK_NO_DIRTY_UPDATE);
    // Only the texels of columns and rows 2 and 3 are marked. The source now holds 0xFF222222
    // around them, but the video texture keeps 0xFF111111 there.
    RECT r{2, 2, 4, 4};
    fill(&r, 0xFF333333, 0);
    ASSERT_EQ(dev_->UpdateTexture(sys, video), D3D_OK);
    EXPECT_EQ(tqd3d::ReadPixel(vs, 2, 2), 0xFF333333u);
    EXPECT_EQ(tqd3d::ReadPixel(vs, 0, 0), 0xFF111111u);
    // AddDirtyRect marks a region by hand; null marks everything.
    RECT r2{0, 0, 1, 1};
    ASSERT_EQ(sys->AddDirtyRect(&r2), D3D_OK);
    ASSERT_EQ(dev_->UpdateTexture(sys, video), D3D_OK);
    // The value was written two uploads ago without a mark; the record decides when it travels,
    // not the time of the write. Texel (7, 0) lies outside the marked one and stays old.
    EXPECT_EQ(tqd3d::ReadPixel(vs, 0, 0), 0xFF222222u);
    EXPECT_EQ(tqd3d::ReadPixel(vs, 7, 0), 0xFF111111u);
    ASSERT_EQ(sys->AddDirtyRect(nullptr), D3D_OK);
    ASSERT_EQ(dev_->UpdateTexture(sys, video), D3D_OK);
    EXPECT_EQ(tqd3d::ReadPixel(vs, 7, 0), 0xFF222222u);
    // Wrong direction or format.
    EXPECT_EQ(dev_->UpdateTexture(video, sys), D3DERR_INVALIDCALL);
    IDirect3DTexture9* other = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &other, nullptr), D3D_OK);
    // Sizes match and the direction is right, so the format alone is the reason to refuse.
    EXPECT_EQ(dev_->UpdateTexture(sys, other), D3DERR_INVALIDCALL);
    other->Release();
    vs->Release();
    video->Release();
    sys->Release();
}

// A whole upload lets both textures use the same memory; the first write on either side must split
// them without changing what the other side reads. SharePixelMemory shows the sharing, and the
// pixel reads show that it can't be noticed otherwise.
TEST_F(ResourceTest, AWholeUploadSharesMemoryUntilEitherSideIsWritten) {
    // 256 x 256 texels: pages of their own, most of them never written.
    IDirect3DTexture9* sys = nullptr;
    IDirect3DTexture9* video = nullptr;
    ASSERT_EQ(dev_->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video, nullptr), D3D_OK);
    IDirect3DSurface9* ss = nullptr;
    IDirect3DSurface9* vs = nullptr;
    sys->GetSurfaceLevel(0, &ss);
    video->GetSurfaceLevel(0, &vs);
    // The lock covers a single texel, so it marks just that one as dirty, which matters for the
    // second upload below.
    auto put = [&](int x, int y, std::uint32_t value) {
        D3DLOCKED_RECT lr;
        RECT r{x, y, x + 1, y + 1};
        ASSERT_EQ(sys->LockRect(0, &lr, &r, 0), D3D_OK);
        *static_cast<std::uint32_t*>(lr.pBits) = value;
        sys->UnlockRect(0);
    };
    put(3, 5, 0xFF123456);
    ASSERT_EQ(dev_->UpdateTexture(sys, video), D3D_OK);
    // The new texture counts as dirty all over, so this upload is whole although one texel was
    // written.
    EXPECT_TRUE(tqd3d::SharePixelMemory(ss, vs));
    EXPECT_EQ(tqd3d::ReadPixel(vs, 3, 5), 0xFF123456u);
    // A read-only lock keeps the memory shared; a write gives the writer a copy of its own.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(sys->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    sys->UnlockRect(0);
    EXPECT_TRUE(tqd3d::SharePixelMemory(ss, vs));
    put(200, 250, 0xFF654321);
    // The write split the memory: the video texture still reads the old 0 at (200, 250), while the
    // source has the new value. Sharing must never let a write through before an upload.
    EXPECT_FALSE(tqd3d::SharePixelMemory(ss, vs));
    EXPECT_EQ(tqd3d::ReadPixel(vs, 200, 250), 0u);
    EXPECT_EQ(tqd3d::ReadPixel(ss, 200, 250), 0xFF654321u);
    // Pixels come row by row without padding, so (3, 5) is at 5 * 256 + 3 = 1283. The copy made
    // for the writer has to carry over the texels written before.
    EXPECT_EQ(tqd3d::ReadPixels(ss)[5 * 256 + 3], 0xFF123456u);
    // Shared again (only a whole upload shares), then the texture written through a device context.
    ASSERT_EQ(dev_->UpdateTexture(sys, video), D3D_OK);
    // Only the texel put above was dirty, so this upload copied it into the video texture's own
    // memory and shared nothing.
    EXPECT_FALSE(tqd3d::SharePixelMemory(ss, vs));
    EXPECT_EQ(tqd3d::ReadPixel(vs, 200, 250), 0xFF654321u);
    // Marking everything makes the next upload a whole one again, which brings the sharing back.
    ASSERT_EQ(sys->AddDirtyRect(nullptr), D3D_OK);
    ASSERT_EQ(dev_->UpdateTexture(sys, video), D3D_OK);
    ASSERT_TRUE(tqd3d::SharePixelMemory(ss, vs));
    HDC dc = nullptr;
    // Handing out a device context counts as a write even if nothing is drawn, since drawing
    // through it can't be observed. The contents stay equal; only the memory is separate.
    ASSERT_EQ(vs->GetDC(&dc), D3D_OK);
    vs->ReleaseDC(dc);
    EXPECT_FALSE(tqd3d::SharePixelMemory(ss, vs));
    EXPECT_EQ(tqd3d::ReadPixels(vs), tqd3d::ReadPixels(ss));
    // A render target never shares (the rasteriser writes it without a lock).
    IDirect3DTexture9* target = nullptr;
    IDirect3DSurface9* ts = nullptr;
    ASSERT_EQ(dev_->CreateTexture(256, 256, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    target->GetSurfaceLevel(0, &ts);
    // A whole copy too, but by value: the pixels arrive while the target keeps memory of its own.
    ASSERT_EQ(dev_->UpdateSurface(ss, nullptr, ts, nullptr), D3D_OK);
    EXPECT_FALSE(tqd3d::SharePixelMemory(ss, ts));
    EXPECT_EQ(tqd3d::ReadPixel(ts, 200, 250), 0xFF654321u);
    ts->Release();
    target->Release();
    vs->Release();
    ss->Release();
    video->Release();
    sys->Release();
}

// Runs one picture through the copy calls: green on the left half, blue on the right, doubled into
// a 16 by 16 target and read back. Each call has its own rule for the pools it takes, checked
// beside it.
TEST_F(ResourceTest, SurfaceCopiesFillsAndReadBack) {
    IDirect3DSurface9* sys = nullptr;
    IDirect3DSurface9* plain = nullptr;
    IDirect3DSurface9* rt = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
    // ColorFill works on DEFAULT-pool surfaces only and honours its rectangle.
    RECT half{0, 0, 4, 8};
    EXPECT_EQ(dev_->ColorFill(sys, nullptr, 0xFFFF0000), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev_->ColorFill(plain, nullptr, 0xFF0000FF), D3D_OK);
    ASSERT_EQ(dev_->ColorFill(plain, &half, 0xFF00FF00), D3D_OK);
    // The right edge is exclusive, so column 3 is the last green one and column 4 the first blue.
    EXPECT_EQ(tqd3d::ReadPixel(plain, 3, 0), 0xFF00FF00u);
    EXPECT_EQ(tqd3d::ReadPixel(plain, 4, 0), 0xFF0000FFu);
    // Right and bottom of 9 pass the 8 by 8 surface by one; the fill is refused and not clipped.
    RECT outside{4, 4, 9, 9};
    EXPECT_EQ(dev_->ColorFill(plain, &outside, 0), D3DERR_INVALIDCALL);
    // StretchRect doubles the plain surface into the render target, point-sampled.
    ASSERT_EQ(dev_->StretchRect(plain, nullptr, rt, nullptr, D3DTEXF_NONE), D3D_OK);
    // The target is twice as wide: the centre of pixel 7 falls on 3.75 in the source, inside green
    // column 3, and that of pixel 8 on 4.25, inside blue column 4.
    EXPECT_EQ(tqd3d::ReadPixel(rt, 7, 5), 0xFF00FF00u);
    EXPECT_EQ(tqd3d::ReadPixel(rt, 8, 5), 0xFF0000FFu);
    // Linear stretching blends across the border of the two halves.
    ASSERT_EQ(dev_->StretchRect(plain, nullptr, rt, nullptr, D3DTEXF_LINEAR), D3D_OK);
    // Pixel 8 samples at 4.25, between the texel centres 3.5 and 4.5, so about a quarter green and
    // three quarters blue. The test asks only that both are present, not for exact weights.
    const std::uint32_t mid = tqd3d::ReadPixel(rt, 8, 5);
    EXPECT_GT(mid & 0xFF, 0u);
    EXPECT_GT((mid >> 8) & 0xFF, 0u);
    EXPECT_EQ(dev_->StretchRect(sys, nullptr, rt, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    // GetRenderTargetData needs a system surface of the same size and format.
    IDirect3DSurface9* sys16 = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(16, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys16, nullptr), D3D_OK);
    ASSERT_EQ(dev_->GetRenderTargetData(rt, sys16), D3D_OK);
    EXPECT_EQ(tqd3d::ReadPixel(sys16, 0, 0), 0xFF00FF00u);
    // The format agrees, but 8 by 8 isn't the target's 16 by 16; the data isn't scaled or cut to
    // fit.
    EXPECT_EQ(dev_->GetRenderTargetData(rt, sys), D3DERR_INVALIDCALL);
    // UpdateSurface moves a system rectangle to a point of a DEFAULT surface.
    ASSERT_EQ(dev_->ColorFill(rt, nullptr, 0xFF000000), D3D_OK);
    RECT src{0, 0, 2, 2};
    // Two pixels from 14 end at 16, just inside the target; from 15 they would end at 17, and the
    // call is refused as a whole.
    POINT at{14, 14};
    ASSERT_EQ(dev_->UpdateSurface(sys16, &src, rt, &at), D3D_OK);
    EXPECT_EQ(tqd3d::ReadPixel(rt, 15, 15), 0xFF00FF00u);
    POINT beyond{15, 15};
    EXPECT_EQ(dev_->UpdateSurface(sys16, &src, rt, &beyond), D3DERR_INVALIDCALL);
    sys16->Release();
    rt->Release();
    plain->Release();
    sys->Release();
}

// A device context and a lock exclude each other, and a surface gives out one context at a time.
// Releasing it frees the surface for both again, and a second release of the same handle fails.
TEST_F(ResourceTest, GetDCLocksTheSurfaceUntilReleased) {
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr), D3D_OK);
    HDC dc = nullptr;
    ASSERT_EQ(s->GetDC(&dc), D3D_OK);
    EXPECT_NE(dc, nullptr);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(s->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
    HDC second = nullptr;
    EXPECT_EQ(s->GetDC(&second), D3DERR_INVALIDCALL);
    EXPECT_EQ(s->ReleaseDC(dc), D3D_OK);
    EXPECT_EQ(s->ReleaseDC(dc), D3DERR_INVALIDCALL);
    EXPECT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
    s->UnlockRect();
    s->Release();
    IDirect3DSurface9* a4 = nullptr;
    // A format with four bits a channel can't back a device context at all, although the surface
    // itself can be created.
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(8, 8, D3DFMT_A4R4G4B4, D3DPOOL_SYSTEMMEM, &a4, nullptr), D3D_OK);
    EXPECT_EQ(a4->GetDC(&dc), D3DERR_INVALIDCALL);
    a4->Release();
}

using StateTest = DeviceTest;

TEST_F(StateTest, DefaultsAreTheDocumentedOnes) {
    // One render state and the value a new device must report for it.
    struct Rs {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } rs[] = {{D3DRS_ZENABLE, D3DZB_TRUE},        {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
              {D3DRS_DESTBLEND, D3DBLEND_ZERO},    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}, {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
              {D3DRS_LIGHTING, TRUE},              {D3DRS_CLIPPING, TRUE},       {D3DRS_BLENDOP, D3DBLENDOP_ADD},
              {D3DRS_COLORWRITEENABLE, 0xF},       {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}};
    // A second device is needed because the fixture has already changed culling, lighting and
    // depth on its own. Its parameters ask for an automatic depth buffer, which is why depth
    // testing starts enabled.
    IDirect3DDevice9* fresh = nullptr;
    D3DPRESENT_PARAMETERS pp = Params();
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &fresh),
              D3D_OK);
    for (const Rs& r : rs) {
        DWORD v = 0;
        ASSERT_EQ(fresh->GetRenderState(r.state, &v), D3D_OK);
        EXPECT_EQ(v, r.value) << r.state;
    }
    DWORD v = 0;
    fresh->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
    // Stage 0 alone modulates by default; stage 1 is disabled and ends the texture cascade there.
    fresh->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_DISABLE));
    fresh->GetTextureStageState(0, D3DTSS_ALPHAOP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_SELECTARG1));
    // Each stage starts with the coordinate set of its own number; stage 3 is looked at because 0
    // couldn't be told from a value never set.
    fresh->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &v);
    EXPECT_EQ(v, 3u);
    fresh->GetSamplerState(0, D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_POINT));
    fresh->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_WRAP));
    // Numbers Direct3D 9 does not define are refused.
    EXPECT_EQ(fresh->SetRenderState(static_cast<D3DRENDERSTATETYPE>(10), 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(fresh->GetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(12), &v), D3DERR_INVALIDCALL);
    EXPECT_EQ(fresh->Release(), 0u);
}

// A block applied again is the whole state again: after a few slots were set, after more than are
// noted one by one, and after another block in between. A frame after each checks (in verify mode)
// that the kept state hash is the state's.
TEST_F(StateTest, ABlockAppliedAgainIsTheWholeStateAgain) {
    // Collects every state the device will report into one list, so that two states compare with a
    // single ==. Numbers it refuses are skipped, which lets the loops run over plain ranges.
    auto snapshot = [&] {
        std::vector<DWORD> s;
        DWORD v = 0;
        for (DWORD r = 0; r < 256; ++r)
            if (dev_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(r), &v) == D3D_OK) s.push_back(v);
        for (DWORD st = 0; st < 8; ++st)
            for (DWORD t = 0; t < 33; ++t)
                if (dev_->GetTextureStageState(st, static_cast<D3DTEXTURESTAGESTATETYPE>(t), &v) == D3D_OK) s.push_back(v);
        for (DWORD sm = 0; sm < 16; ++sm)
            for (DWORD t = 1; t < 14; ++t)
                if (dev_->GetSamplerState(sm, static_cast<D3DSAMPLERSTATETYPE>(t), &v) == D3D_OK) s.push_back(v);
        // Transforms from 256 on are the world matrices. Only the fourth row is taken, because
        // that is where the change below puts its translation, and as raw bits, so the comparison
        // is exact.
        for (DWORD m = 0; m < 256; ++m) {
            D3DMATRIX x{};
            dev_->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(256 + m), &x);
            for (float f : x.m[3]) s.push_back(std::bit_cast<DWORD>(f));
        }
        return s;
    };
    // Writes four kinds of state n times each. With 3 it touches few slots; with 300 it wraps
    // round all 8 stages, 16 samplers and 256 matrices and writes matrices 0 to 43 twice.
    auto change = [&](int n) {
        for (int i = 0; i < n; ++i) {
            dev_->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(i + 1));
            dev_->SetTextureStageState(i % 8, D3DTSS_COLORARG1, i % 2 ? D3DTA_TFACTOR : D3DTA_SPECULAR);
            dev_->SetSamplerState(i % 16, D3DSAMP_MAXANISOTROPY, static_cast<DWORD>(i + 2));
            D3DMATRIX m{};
            m._11 = m._22 = m._33 = m._44 = 1.0f;
            m._41 = static_cast<float>(i + 1);
            dev_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(256 + i % 256), &m);
        }
    };
    auto frame = [&] {
        Clear(0xFF000000);
        EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    };
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(dev_->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    // Taken right after the block, with nothing set in between, so it lists exactly what the block
    // holds.
    const std::vector<DWORD> want = snapshot();
    for (int n : {3, 300}) {
        SCOPED_TRACE(n);
        // The first Apply gives the changes a known starting point; the second must then undo all
        // of them, whichever way they were noted.
        block->Apply();
        change(n);
        frame();
        block->Apply();
        EXPECT_TRUE(snapshot() == want);
        frame();
    }
    // Makes the state differ from the first block's, so the second block holds other values and
    // applying it really moves the state away.
    change(5);
    IDirect3DStateBlock9* other = nullptr;
    ASSERT_EQ(dev_->CreateStateBlock(D3DSBT_ALL, &other), D3D_OK);
    block->Apply();
    // Changes made after one block and followed by another block must not make the last Apply
    // believe that the first block's values are still in place.
    change(2);
    other->Apply();
    block->Apply();
    EXPECT_TRUE(snapshot() == want);
    frame();
    other->Release();
    block->Release();
}

// Sets one state of each kind, captures them, overwrites every one with another value and expects
// Apply to bring them back. Later the same block captures anew.
TEST_F(StateTest, StateBlockCapturesAndApplies) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DMATRIX world{};
    // Twice the identity, so the matrix can't be mistaken for the identity that replaces it below.
    world._11 = world._22 = world._33 = world._44 = 2.0f;
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev_->SetTransform(D3DTS_WORLD, &world);
    dev_->SetTexture(0, tex);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(dev_->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    IDirect3DStateBlock9* partial = nullptr;
    // Only full blocks are supported here; the pixel-state kind is refused and leaves the pointer
    // null.
    EXPECT_EQ(dev_->CreateStateBlock(D3DSBT_PIXELSTATE, &partial), D3DERR_INVALIDCALL);
    EXPECT_EQ(partial, nullptr);

    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    dev_->SetTransform(D3DTS_WORLD, &identity);
    dev_->SetTexture(0, nullptr);
    tex->Release();  // the block's binding keeps it alive

    ASSERT_EQ(block->Apply(), D3D_OK);
    DWORD v = 0;
    dev_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(TRUE));
    dev_->GetRenderState(D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DBLEND_SRCALPHA));
    dev_->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_ADD));
    dev_->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_LINEAR));
    D3DMATRIX got{};
    dev_->GetTransform(D3DTS_WORLD, &got);
    EXPECT_EQ(got._11, 2.0f);
    IDirect3DBaseTexture9* bound = nullptr;
    // The texture comes back although the test released it, because the block kept its own hold.
    // GetTexture adds a reference, which is given back below.
    ASSERT_EQ(dev_->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture9*>(tex));
    bound->Release();

    // Capture takes the current state into the block.
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    ASSERT_EQ(block->Capture(), D3D_OK);
    // A third value, so that neither the first capture nor the current state could pass for the
    // newly captured one.
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    block->Apply();
    dev_->GetRenderState(D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DBLEND_DESTCOLOR));
    // The device's binding goes first; then the block holds the texture alone, and its last
    // Release lets go of that too.
    dev_->SetTexture(0, nullptr);
    EXPECT_EQ(block->Release(), 0u);
}

using LossTest = DeviceTest;

// Each kind of resource is held in turn as the only thing in the way of a reset, then released to
// show that the same device can be reset after all.
TEST_F(LossTest, ResetIsRefusedWhileDefaultResourcesLive) {
    struct Case {
        const char* name;
        int kind;
    } cases[] = {{"DEFAULT texture", 0}, {"render target", 1}, {"state block", 2}, {"back buffer reference", 3}};
    // The fixture's own reference would make every reset below fail, whatever the case holds.
    backBuffer_->Release();
    backBuffer_ = nullptr;
    for (const Case& c : cases) {
        // The common base lets one Release serve all four kinds.
        IUnknown* held = nullptr;
        if (c.kind == 0) {
            IDirect3DTexture9* t = nullptr;
            ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
            held = t;
        } else if (c.kind == 1) {
            IDirect3DSurface9* s = nullptr;
            ASSERT_EQ(dev_->CreateRenderTarget(4, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr), D3D_OK);
            held = s;
        } else if (c.kind == 2) {
            IDirect3DStateBlock9* b = nullptr;
            ASSERT_EQ(dev_->CreateStateBlock(D3DSBT_ALL, &b), D3D_OK);
            held = b;
        } else {
            IDirect3DSurface9* bb = nullptr;
            ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
            held = bb;
        }
        D3DPRESENT_PARAMETERS pp = Params();
        EXPECT_EQ(dev_->Reset(&pp), D3DERR_INVALIDCALL) << c.name;
        // A refused reset isn't free of effect: the device now reports that it needs one, and does
        // so until a Reset succeeds.
        EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET) << c.name;
        held->Release();
        // Filled anew, since the call takes the structure by pointer and may have written to it.
        pp = Params();
        EXPECT_EQ(dev_->Reset(&pp), D3D_OK) << c.name;
        EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK) << c.name;
    }
    // MANAGED and SYSTEMMEM resources survive a reset.
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    D3DPRESENT_PARAMETERS pp = Params();
    // The managed texture is still held during this reset and must not stand in its way.
    EXPECT_EQ(dev_->Reset(&pp), D3D_OK);
    managed->Release();
    ASSERT_EQ(dev_->GetRenderTarget(0, &backBuffer_), D3D_OK);
}

// The state advances by asking: the first query after the loss says lost, later ones say not
// reset, and only Reset leads back to D3D_OK.
TEST_F(LossTest, LostDeviceGoesThroughLostAndNotResetBackToOk) {
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
    tqd3d::LoseDevice(dev_, 2);
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Drawing while lost succeeds and does nothing.
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    // A valid triangle in an open scene, so D3D_OK can't be confused with the checks that refuse
    // bad draws.
    Vertex v[3] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {9, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {0, 9, 0, 1, 0xFFFFFFFF, 0, 0}};
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), D3D_OK);
    dev_->EndScene();
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Asked twice, because the answer must hold; queries alone never repair the device.
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    backBuffer_->Release();
    backBuffer_ = nullptr;
    D3DPRESENT_PARAMETERS pp = Params();
    // Another width than before, so the description read below proves that the reset used the new
    // parameters.
    pp.BackBufferWidth = 32;
    ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(dev_->GetRenderTarget(0, &backBuffer_), D3D_OK);
    D3DSURFACE_DESC d{};
    backBuffer_->GetDesc(&d);
    EXPECT_EQ(d.Width, 32u);
    // Reset puts every state back to its default.
    DWORD cull = 0;
    // The fixture had turned culling off. A test that draws after a reset must therefore set its
    // states again, for example through Prepare2D.
    dev_->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW));
}

// The loss is planned in advance: of three Presents the first two succeed and the third fails. The
// failed one is counted as well, so the count is 3.
TEST_F(LossTest, LossAtAChosenPresent) {
    tqd3d::LoseDeviceAtPresent(dev_, 3);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(tqd3d::GetPresentCount(dev_), 3u);
}

// Arms one failure per call kind and makes that call three times. The middle one alone must fail,
// with exactly the given code, and the device must work on afterwards.
TEST_F(LossTest, InjectedFailuresHitTheChosenCalls) {
    struct Case {
        tqd3d::Call call;
        HRESULT hr;
    } cases[] = {{tqd3d::Call::CreateTexture, D3DERR_OUTOFVIDEOMEMORY},
                 {tqd3d::Call::Present, D3DERR_DEVICELOST},
                 {tqd3d::Call::BeginScene, D3DERR_INVALIDCALL},
                 {tqd3d::Call::LockRect, D3DERR_INVALIDCALL},
                 {tqd3d::Call::CreateDevice, D3DERR_NOTAVAILABLE}};
    for (const Case& c : cases) {
        tqd3d::InjectFailure(c.call, c.hr, 1, 1);  // the second call fails, the third works again
        // Makes one call of the chosen kind and undoes its effect at once, so the three calls
        // start from the same state. A scene or lock is ended only if it was begun, since ending
        // one that isn't open is an error of its own.
        auto call = [&]() -> HRESULT {
            switch (c.call) {
            case tqd3d::Call::CreateTexture: {
                IDirect3DTexture9* t = nullptr;
                HRESULT hr = dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &t, nullptr);
                if (t) t->Release();
                return hr;
            }
            case tqd3d::Call::Present: return dev_->Present(nullptr, nullptr, nullptr, nullptr);
            case tqd3d::Call::BeginScene: {
                HRESULT hr = dev_->BeginScene();
                if (SUCCEEDED(hr)) dev_->EndScene();
                return hr;
            }
            case tqd3d::Call::LockRect: {
                D3DLOCKED_RECT lr;
                HRESULT hr = backBuffer_->LockRect(&lr, nullptr, D3DLOCK_READONLY);
                if (SUCCEEDED(hr)) backBuffer_->UnlockRect();
                return hr;
            }
            // Stands for CreateDevice, the one kind left in the table.
            default: {
                IDirect3DDevice9* d = nullptr;
                D3DPRESENT_PARAMETERS pp = Params();
                HRESULT hr = d3d_->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &d);
                if (d) d->Release();
                return hr;
            }
            }
        };
        EXPECT_EQ(call(), D3D_OK);
        EXPECT_EQ(call(), c.hr);
        EXPECT_EQ(call(), D3D_OK);
    }
    // The Present case above made three calls, the failed one among them.
    EXPECT_GE(tqd3d::GetCallCount(tqd3d::Call::Present), 3u);
}

using FrameTest = DeviceTest;

// The sink gets the finished frame within the call to Present. Scene rules and the front buffer
// are checked on the same device afterwards.
TEST_F(FrameTest, PresentHandsTheBackBufferToTheSink) {
    int frames = 0;
    std::uint32_t seen = 0;
    HWND window = nullptr;
    // Holds references to this test's locals, so it must be taken out again before they go, which
    // the last line does.
    tqd3d::SetPresentSink([&](const tqd3d::PresentFrame& f) {
        ++frames;
        window = f.window;
        EXPECT_EQ(f.width, static_cast<int>(kWidth));
        EXPECT_EQ(f.height, static_cast<int>(kHeight));
        EXPECT_GE(f.pitch, f.width * 4);
        // Five rows of pitch and 7 * 4 = 28 bytes lead to pixel (7, 5).
        std::memcpy(&seen, static_cast<const BYTE*>(f.pixels) + 5 * f.pitch + 7 * 4, 4);
    });
    Clear(0xFF123456);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(frames, 1);
    // The back buffer's format has no alpha, so the top byte is filled in before comparing.
    EXPECT_EQ(seen | 0xFF000000u, 0xFF123456u);
    EXPECT_EQ(window, FakeWindow());
    // Present inside a scene is refused; scenes do not nest.
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    EXPECT_EQ(dev_->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    // The refused BeginScene and Present leave the first scene open: one EndScene closes it, and a
    // second finds none.
    EXPECT_EQ(dev_->EndScene(), D3D_OK);
    EXPECT_EQ(dev_->EndScene(), D3DERR_INVALIDCALL);
    // The front buffer holds the last presented frame.
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    // Blackens the back buffer after the Present, so the old colour can only come from a separate
    // front buffer.
    Clear(0xFF000000);
    ASSERT_EQ(dev_->GetFrontBufferData(0, copy), D3D_OK);
    EXPECT_EQ(tqd3d::ReadPixel(copy, 7, 5), 0xFF123456u);
    copy->Release();
    tqd3d::SetPresentSink(nullptr);
}

// Each refused draw breaks one rule: no scene, no vertex format, and a stride of 8 where the
// format needs 28 bytes. The last draw then works, so the refusals leave the scene usable.
TEST_F(FrameTest, DrawsOutsideAScenesAreRefused) {
    Vertex v[3] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {9, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {0, 9, 0, 1, 0xFFFFFFFF, 0, 0}};
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    dev_->SetFVF(0);
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), D3DERR_INVALIDCALL);
    dev_->SetFVF(kFvf);
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 8), D3DERR_INVALIDCALL);  // stride below the FVF size
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), D3D_OK);
    dev_->EndScene();
}

// The worker creates, locks and fills a texture, and the main thread reads it after the join.
TEST_F(FrameTest, ResourcesMayBeCreatedAndFilledOnAnotherThread) {
    IDirect3DTexture9* made = nullptr;
    std::thread worker([&] {
        IDirect3DTexture9* t = nullptr;
        // Leaves made null on failure, so the check after the join reports it from the main
        // thread.
        if (FAILED(dev_->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &t, nullptr))) return;
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(t->LockRect(0, &lr, nullptr, 0))) {
            // Pitch times 32 rows covers any padding too; every byte is 0x7F, so the last pixel
            // must read 0x7F7F7F7F.
            std::memset(lr.pBits, 0x7F, static_cast<std::size_t>(lr.Pitch) * 32);
            t->UnlockRect(0);
        }
        made = t;
    });
    // The join orders the worker's writes before the reads below, so the plain pointer needs no
    // atomic.
    worker.join();
    ASSERT_NE(made, nullptr);
    IDirect3DSurface9* level = nullptr;
    made->GetSurfaceLevel(0, &level);
    EXPECT_EQ(tqd3d::ReadPixel(level, 31, 31), 0x7F7F7F7Fu);
    level->Release();
    made->Release();
}

// A multithreaded device's calls from two threads at once: each thread finds the states it set, and
// resources come and go while the other thread draws and presents.
TEST_F(FrameTest, CallsFromTwoThreadsAtOnce) {
    // Written by the worker alone and read after the join, so it needs no atomic, unlike the flag
    // that both threads use at once.
    bool keptItsStates = true;
    std::atomic<bool> drawn{false};
    std::thread worker([&] {
        // Runs at least 1000 rounds and on until the drawing ends, so the threads overlap however
        // fast either one is.
        for (DWORD i = 1; !drawn || i <= 1000; ++i) {
            // Each thread keeps to a state of its own, this one to the texture factor and the
            // other to the alpha reference. A value read back wrong therefore means that the calls
            // disturbed each other.
            dev_->SetRenderState(D3DRS_TEXTUREFACTOR, i);
            DWORD v = 0;
            dev_->GetRenderState(D3DRS_TEXTUREFACTOR, &v);
            keptItsStates &= v == i;
            // Every fiftieth round also creates, locks and frees a texture, at least 20 times in
            // all.
            if (i % 50 != 0) continue;
            IDirect3DTexture9* t = nullptr;
            if (FAILED(dev_->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr))) continue;
            D3DLOCKED_RECT lr;
            if (SUCCEEDED(t->LockRect(0, &lr, nullptr, 0))) t->UnlockRect(0);
            t->Release();
        }
    });
    for (int f = 0; f < 30; ++f) {
        dev_->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(f));
        Clear(0xFF000000u | static_cast<DWORD>(f));
        Quad(2.0f + f % 10, 2, 20, 20, 0xFFFFFFFF);
        // EXPECT and not ASSERT: leaving the test here would destroy a thread that wasn't joined,
        // which ends the whole program. Assertions inside Clear and Quad leave only those helpers.
        EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        DWORD ref = 0;
        dev_->GetRenderState(D3DRS_ALPHAREF, &ref);
        EXPECT_EQ(ref, static_cast<DWORD>(f));
    }
    // Must come before the join, or the worker would loop for ever.
    drawn = true;
    worker.join();
    EXPECT_TRUE(keptItsStates);
}

// Only video-memory textures can be bound: the caps do not offer textures in system memory.
TEST_F(FrameTest, SetTextureTakesVideoTexturesOnly) {
    D3DCAPS9 caps{};
    dev_->GetDeviceCaps(&caps);
    EXPECT_FALSE(caps.DevCaps & D3DDEVCAPS_TEXTURESYSTEMMEMORY);
    // All four pools allow the texture to be created; the rule is applied when it is bound.
    struct Case {
        D3DPOOL pool;
        HRESULT expected;
    } cases[] = {{D3DPOOL_DEFAULT, D3D_OK}, {D3DPOOL_MANAGED, D3D_OK}, {D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL},
                 {D3DPOOL_SCRATCH, D3DERR_INVALIDCALL}};
    for (const Case& c : cases) {
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, c.pool, &t, nullptr), D3D_OK);
        EXPECT_EQ(dev_->SetTexture(0, t), c.expected) << c.pool;
        dev_->SetTexture(0, nullptr);
        t->Release();
    }
}

// Bindings are counted apart from public references: Release reports 0 twice here while the
// texture still works.
TEST_F(FrameTest, BoundTexturesOutliveTheirLastReferenceUntilUnbound) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    dev_->SetTexture(0, t);
    EXPECT_EQ(t->Release(), 0u);  // no public reference, still bound
    IDirect3DBaseTexture9* bound = nullptr;
    // Takes the public count from 0 back to 1, so a texture without any outside owner can still be
    // handed out.
    ASSERT_EQ(dev_->GetTexture(0, &bound), D3D_OK);
    ASSERT_NE(bound, nullptr);
    D3DSURFACE_DESC d{};
    // The description can only be read if the object is alive, which the count alone wouldn't
    // show.
    EXPECT_EQ(static_cast<IDirect3DTexture9*>(bound)->GetLevelDesc(0, &d), D3D_OK);
    EXPECT_EQ(bound->Release(), 0u);
    dev_->SetTexture(0, nullptr);  // gone now; the sanitizer sees any leak or late use
}

}  // namespace
}  // namespace d3dtest
