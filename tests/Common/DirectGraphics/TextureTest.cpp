// System and video textures: creation, locks, attached copies and uploads, temporary release.
#include "tests/Common/DirectGraphics/GraphicsFixture.h"

#include "Common/DirectGraphics/GsSprite.h"
#include "Lib/app/HResult.h"

#include <thread>

namespace {

using gfxtest::CountLines;
using gfxtest::ResourceTest;

// Each texel encodes its own position, x in the red byte and y in the green, so a swapped or
// shifted copy changes the value: Pattern(7, 5) is 0xFF07055A. The values are distinct only while
// both coordinates stay below 256; a larger y would spill into the red byte.
constexpr std::uint32_t Pattern(int x, int y) {
    return 0xFF000000u | (static_cast<std::uint32_t>(x) << 16) | (static_cast<std::uint32_t>(y) << 8) | 0x5A;
}

// Creation is checked with EXPECT, so a failure is recorded here but the calling test runs on with
// whatever pointer came back. Callers that would dereference null put their own ASSERT_NE behind
// it.
CVTexture* MakeVideo(UINT edge, UINT levels = 1, D3DFORMAT format = D3DFMT_A8R8G8B8, bool renderTarget = false) {
    CVTexture* texture = nullptr;
    EXPECT_EQ(g_Graphics.CreateVTexture(&texture, edge, levels, format, renderTarget, "test"), S_OK);
    return texture;
}

TEST_F(ResourceTest, VideoTextureUsageFollowsLevelsMipmapsAndRenderTarget) {
    struct Case {
        UINT levels;
        bool renderTarget;
        DWORD usage;
        UINT levelsStored;
    };
    // Levels and render target act independently. Zero levels asks for automatic mipmaps and stays
    // stored as 0, one level gives a plain texture, and the render target bit is added to either.
    const Case cases[] = {
        {0, false, D3DUSAGE_AUTOGENMIPMAP, 0},
        {1, false, 0, 1},
        {1, true, D3DUSAGE_RENDERTARGET, 1},
        {0, true, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP, 0},
    };
    for (const auto& c : cases) {
        CVTexture* t = MakeVideo(64, c.levels, D3DFMT_A8R8G8B8, c.renderTarget);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetUsage(), c.usage) << c.levels;
        EXPECT_EQ(t->GetLevels(), c.levelsStored);
        EXPECT_EQ(t->GetPool(), D3DPOOL_DEFAULT);
        EXPECT_EQ(t->GetWidth(), 64u);
        EXPECT_TRUE(g_Graphics.DeleteVTexture(t));
    }
}

class NoMipmapTest : public ResourceTest {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so the flag is already off when the
    // graphics set-up runs. Setting it in the test body would come after that.
    NoMipmapTest() { mipmaps_ = false; }
};

TEST_F(NoMipmapTest, LevelsBecomeOneWithoutAutoGeneration) {
    CVTexture* t = MakeVideo(64, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetUsage(), 0u);
    // Zero levels without the automatic mipmap usage would make Direct3D build the full chain,
    // seven levels for an edge of 64. Asking the device object itself proves that the request was
    // changed to 1 and not merely the stored number.
    EXPECT_EQ(t->GetD3DObject()->GetLevelCount(), 1u);
}

TEST_F(ResourceTest, FormatZeroAndMinusOneResolveThroughTheWrapper) {
    // The zero format resolves to A8R8G8B8 for video and system textures alike, while
    // kFormatBackBuffer follows whatever format the back buffer has.
    CVTexture* byDefault = MakeVideo(32, 1, D3DFMT_UNKNOWN);
    CVTexture* byBackBuffer = MakeVideo(32, 1, kFormatBackBuffer);
    EXPECT_EQ(byDefault->GetFormat(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(byBackBuffer->GetFormat(), g_Graphics.GetBackBufferFormat());
    CSTexture sys;
    ASSERT_EQ(sys.Create(&g_Graphics, 16, D3DFMT_UNKNOWN), S_OK);
    EXPECT_EQ(sys.GetFormat(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(sys.GetPool(), D3DPOOL_SYSTEMMEM);
}

TEST_F(ResourceTest, RefusalsOfLocksAndCreation) {
    // The object is used empty first, then created, because the two states refuse differently:
    // without a texture a lock or unlock gives E_FAIL and the description kHrInvalidData, whereas
    // with one a null argument is named as E_INVALIDARG or E_POINTER.
    CSTexture sys;
    // Without a wrapper nothing is created, and the caller learns it.
    EXPECT_EQ(sys.Create(nullptr, 16, D3DFMT_A8R8G8B8), E_FAIL);
    EXPECT_EQ(sys.GetD3DObject(), nullptr);
    void* bits = nullptr;
    INT pitch = 0;
    EXPECT_EQ(sys.LockRect(0, nullptr, 0, &bits, &pitch), E_FAIL);
    EXPECT_EQ(sys.UnlockRect(0), E_FAIL);
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(sys.GetLevelDesc(&desc), kHrInvalidData);
    ASSERT_EQ(sys.Create(&g_Graphics, 16, D3DFMT_A8R8G8B8), S_OK);
    EXPECT_EQ(sys.GetLevelDesc(nullptr), E_INVALIDARG);
    EXPECT_EQ(sys.LockRect(0, nullptr, 0, nullptr, &pitch), E_POINTER);
    EXPECT_EQ(sys.LockRect(0, nullptr, 0, &bits, nullptr), E_POINTER);
    EXPECT_FALSE(sys.IsLocked());
    // The rectangle reaches to 24 in a texture with an edge of 16, so the lock itself fails after
    // the arguments were accepted. The locked state must not be set by such a failure, or the full
    // lock further down would start from a wrong state.
    const RECT outside{8, 8, 24, 24};
    EXPECT_TRUE(FAILED(sys.LockRect(0, &outside, 0, &bits, &pitch)));
    EXPECT_FALSE(sys.IsLocked());
    ASSERT_EQ(sys.LockRect(0, nullptr, 0, &bits, &pitch), S_OK);
    EXPECT_TRUE(sys.IsLocked());
    // 16 texels of 4 bytes each.
    EXPECT_EQ(pitch, 64);
    EXPECT_EQ(sys.UnlockRect(0), S_OK);
    EXPECT_FALSE(sys.IsLocked());
    // Eight calls were refused above, but only a lower bound is checked, so a refusal may stay
    // silent without breaking the test.
    EXPECT_GE(CountLines("error"), 5);
}

TEST_F(ResourceTest, FillWritesEveryTexel) {
    CSTexture sys;
    ASSERT_EQ(sys.Create(&g_Graphics, 8, D3DFMT_A8R8G8B8), S_OK);
    ASSERT_EQ(sys.FillARGB(0x80FF4000u), S_OK);
    // ASSERT stops at the first wrong texel instead of reporting up to 64 of them.
    for (std::uint32_t p : TexturePixels(sys.GetD3DObject())) ASSERT_EQ(p, 0x80FF4000u);
}

TEST_F(ResourceTest, AttachAcceptsSmallerCopiesOfTheSameFormatOnly) {
    CVTexture* video = MakeVideo(512);
    struct Case {
        UINT edge;
        D3DFORMAT format;
        HRESULT hr;
    };
    // A copy may be smaller than the video texture or equal to it, never larger, and the format
    // must match even when the size would fit.
    const Case cases[] = {{256, D3DFMT_A8R8G8B8, S_OK},
                          {512, D3DFMT_A8R8G8B8, S_OK},
                          {1024, D3DFMT_A8R8G8B8, kHrInvalidData},
                          {256, D3DFMT_A4R4G4B4, kHrInvalidData}};
    for (const auto& c : cases) {
        // Declared inside the loop so that its destructor ends the attachment after each case and
        // the next copy meets a free video texture.
        CSTexture sys;
        ASSERT_EQ(sys.Create(&g_Graphics, c.edge, c.format), S_OK);
        EXPECT_EQ(video->AttachSurface(&sys), c.hr) << c.edge << " " << c.format;
        EXPECT_EQ(video->GetAttached(), c.hr == S_OK ? &sys : nullptr);
        EXPECT_EQ(sys.GetUser(), c.hr == S_OK ? video : nullptr);
    }
    // Each copy detached itself when it went.
    EXPECT_EQ(video->GetAttached(), nullptr);
    // A system texture that was never created counts as a bad argument, just like null.
    // kHrInvalidData is kept for real textures of the wrong size or format.
    CSTexture empty;
    EXPECT_EQ(video->AttachSurface(&empty), E_INVALIDARG);
    EXPECT_EQ(video->AttachSurface(nullptr), E_INVALIDARG);
}

TEST_F(ResourceTest, AttachingACopyElsewhereLeavesNoDanglingSource) {
    CVTexture* first = MakeVideo(64);
    CVTexture* second = MakeVideo(64);
    {
        CSTexture sys;
        ASSERT_EQ(sys.Create(&g_Graphics, 64, D3DFMT_A8R8G8B8), S_OK);
        ASSERT_EQ(first->AttachSurface(&sys), S_OK);
        // The link is held on both sides, the video texture knowing its copy and the copy its
        // user. Moving the copy must therefore clear the first texture's pointer too; otherwise
        // that pointer would outlive the copy, which is destroyed at the end of this block.
        ASSERT_EQ(second->AttachSurface(&sys), S_OK);
        EXPECT_EQ(first->GetAttached(), nullptr);
        EXPECT_EQ(sys.GetUser(), second);
    }
    EXPECT_EQ(second->GetAttached(), nullptr);
}

TEST_F(ResourceTest, UploadFromTheAttachedCopy) {
    CVTexture* video = MakeVideo(32);
    EXPECT_EQ(video->UpdateFromSurface(true), S_FALSE);  // nothing attached: silent
    CSTexture sys;
    ASSERT_EQ(sys.Create(&g_Graphics, 32, D3DFMT_A8R8G8B8), S_OK);
    FillTexture(sys, Pattern);
    ASSERT_EQ(video->AttachSurface(&sys), S_OK);
    // Emptied here so that the single error counted below can only come from the upload attempted
    // during the lock.
    gfxtest::LogLines().clear();
    void* bits = nullptr;
    INT pitch = 0;
    ASSERT_EQ(sys.LockRect(0, nullptr, 0, &bits, &pitch), S_OK);
    EXPECT_EQ(video->UpdateFromSurface(true), S_FALSE);  // the copy is locked
    EXPECT_EQ(CountLines("error"), 1);
    ASSERT_EQ(sys.UnlockRect(0), S_OK);
    ASSERT_EQ(video->UpdateFromSurface(true), S_OK);
    const auto pixels = TexturePixels(video->GetD3DObject());
    // Texels are stored row by row, so index 5 * 32 + 7 = 167 is x 7, y 5. Unequal coordinates
    // reveal a transposed copy, and the last texel, 1023, reveals one that stops short.
    EXPECT_EQ(pixels[5 * 32 + 7], Pattern(7, 5));
    EXPECT_EQ(pixels[31 * 32 + 31], Pattern(31, 31));

    CSTexture big;
    ASSERT_EQ(big.Create(&g_Graphics, 128, D3DFMT_A8R8G8B8), S_OK);
    EXPECT_EQ(video->UpdateFromTextureChecked(&big), E_INVALIDARG);
}

TEST_F(ResourceTest, WorkerThreadMayCreateButNotUploadOrLockAttachedCopies) {
    CVTexture* video = MakeVideo(32);
    CSTexture sys;
    ASSERT_EQ(sys.Create(&g_Graphics, 32, D3DFMT_A8R8G8B8), S_OK);
    ASSERT_EQ(video->AttachSurface(&sys), S_OK);
    // Each result starts as E_FAIL, which none of the checks expects, so a call that never ran
    // cannot pass as a success.
    HRESULT upload = E_FAIL, checked = E_FAIL, lock = E_FAIL, create = E_FAIL, lockFree = E_FAIL;
    std::thread worker([&] {
        // Off the main thread an upload is declined with S_FALSE, which SUCCEEDED still accepts; a
        // caller has to compare with S_OK to know that the pixels arrived.
        upload = video->UpdateFromSurface(true);
        checked = video->UpdateFromTextureChecked(&sys);
        void* bits = nullptr;
        INT pitch = 0;
        lock = sys.LockRectChecked(0, nullptr, 0, &bits, &pitch);
        // This texture has no user, which is what sets it apart from sys: the same checked lock
        // from the same thread is refused for the attached copy and granted here.
        CSTexture own;
        create = own.Create(&g_Graphics, 16, D3DFMT_A8R8G8B8);
        lockFree = own.LockRectChecked(0, nullptr, 0, &bits, &pitch);
        if (SUCCEEDED(lockFree)) own.UnlockRect(0);
        CVTexture* made = nullptr;
        if (SUCCEEDED(g_Graphics.CreateVTexture(&made, 16, 1, D3DFMT_A8R8G8B8, false, "worker")))
            g_Graphics.DeleteVTexture(made);
    });
    // The join comes before the results are read, so the worker's writes are complete and the
    // checks run on the main thread.
    worker.join();
    EXPECT_EQ(upload, S_FALSE);
    EXPECT_EQ(checked, S_FALSE);
    EXPECT_EQ(lock, D3DERR_INVALIDCALL);
    EXPECT_EQ(create, S_OK);
    EXPECT_EQ(lockFree, S_OK);
}

TEST_F(ResourceTest, TemporaryReleaseGivesMemoryBackUntilEndUpdate) {
    CVTexture* video = MakeVideo(32);
    CSTexture sys;
    ASSERT_EQ(sys.Create(&g_Graphics, 32, D3DFMT_A8R8G8B8), S_OK);
    FillTexture(sys, Pattern);
    ASSERT_EQ(video->AttachSurface(&sys), S_OK);
    ASSERT_EQ(video->UpdateFromSurface(true), S_OK);
    // Never marked for release, it shows that ReleasePendingResources frees only the textures on
    // which BeginUpdate was called.
    CVTexture* bystander = MakeVideo(32);

    EXPECT_EQ(video->BeginUpdate(), S_OK);
    // Repeating the call while the release is still pending is accepted. Once the texture is
    // actually released, the same call answers S_FALSE.
    EXPECT_EQ(video->BeginUpdate(), S_OK);
    EXPECT_TRUE(g_Graphics.IsReleasePending());
    EXPECT_NE(video->GetD3DObject(), nullptr);  // only at the end of the frame
    ASSERT_EQ(g_Graphics.ReleasePendingResources(), S_OK);
    EXPECT_FALSE(g_Graphics.IsReleasePending());
    EXPECT_TRUE(video->IsReleased());
    EXPECT_EQ(video->GetD3DObject(), nullptr);
    EXPECT_NE(bystander->GetD3DObject(), nullptr);
    EXPECT_EQ(video->BeginUpdate(), S_FALSE);

    // Drawing refuses the released texture and keeps the batch.
    CGsSprite sprite;
    ASSERT_EQ(sprite.Reserve(4), S_OK);
    sprite.SetTexture(video);
    ASSERT_EQ(sprite.AddRect(0, 0, nullptr, 255), S_OK);
    gfxtest::LogLines().clear();
    EXPECT_EQ(sprite.DrawOnDevice(device_, nullptr), kHrMissing);
    EXPECT_EQ(CountLines("は一時開放中です。"), 1);
    EXPECT_EQ(sprite.GetCount(), 1u);

    // A loss meanwhile leaves it released.
    tqd3d::LoseDevice(device_);
    ASSERT_EQ(g_Graphics.CheckAndRestoreDevice(true), S_OK);
    ASSERT_EQ(g_Graphics.CheckAndRestoreDevice(true), S_OK);
    EXPECT_TRUE(video->IsReleased());
    EXPECT_EQ(video->GetD3DObject(), nullptr);

    EXPECT_EQ(video->EndUpdate(), S_OK);
    EXPECT_FALSE(video->IsReleased());
    ASSERT_NE(video->GetD3DObject(), nullptr);
    // EndUpdate alone brought the picture back, with no separate upload call. The pixels can only
    // come from the attached system copy, which kept them through both the release and the device
    // loss; texel 9 * 32 + 3 is x 3, y 9.
    EXPECT_EQ(TexturePixels(video->GetD3DObject())[9 * 32 + 3], Pattern(3, 9));
    EXPECT_EQ(video->EndUpdate(), S_OK);
    // The rectangle added before the refusal is still in the sprite, so the same batch now draws
    // without being rebuilt.
    EXPECT_EQ(sprite.DrawOnDevice(device_, nullptr), S_OK);
}

TEST_F(ResourceTest, RegistryDeletesOnlyItsOwn) {
    // Lives on the stack and was never registered. A registry that deleted any pointer it was
    // handed would free memory that does not belong to the heap.
    CVTexture foreign;
    gfxtest::LogLines().clear();
    EXPECT_FALSE(g_Graphics.DeleteVTexture(nullptr));
    EXPECT_EQ(CountLines("error"), 0);
    EXPECT_FALSE(g_Graphics.DeleteVTexture(&foreign));
    EXPECT_EQ(CountLines("error"), 1);
    CVSurface foreignSurface;
    EXPECT_FALSE(g_Graphics.DeleteVSurface(nullptr));
    EXPECT_FALSE(g_Graphics.DeleteVSurface(&foreignSurface));
    // The count runs on from the one error above, so both surface refusals logged a line: a null
    // surface is reported, whereas a null texture is passed over silently.
    EXPECT_EQ(CountLines("error"), 3);
    EXPECT_EQ(g_Graphics.RemoveResource(&foreign), E_FAIL);
    CVTexture* out = nullptr;
    EXPECT_EQ(g_Graphics.CreateVTexture(nullptr, 16, 1, D3DFMT_A8R8G8B8, false, "x"), E_INVALIDARG);
    // The injected device error has to reach the caller unchanged, leave the output pointer null
    // and log the creation parameters, so that a failed allocation can be traced to its request.
    tqd3d::InjectFailure(tqd3d::Call::CreateTexture, D3DERR_OUTOFVIDEOMEMORY);
    gfxtest::LogLines().clear();
    EXPECT_EQ(g_Graphics.CreateVTexture(&out, 16, 1, D3DFMT_A8R8G8B8, false, "big"), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CountLines("Param : left="), 1);
    EXPECT_EQ(CountLines("size=16, levels=1, format=21, render=no, name=\"big\""), 1);
}

TEST_F(ResourceTest, DestroyDeletesEveryVideoResourceAndCreateStartsEmpty) {
    CVTexture* t = MakeVideo(16);
    CVSurface* s = nullptr;
    ASSERT_EQ(g_Graphics.CreateVSurface(&s, 16, 16, D3DFMT_X8R8G8B8, true, false, "s"), S_OK);
    ASSERT_NE(t, nullptr);
    CSTexture sys;
    ASSERT_EQ(sys.Create(&g_Graphics, 16, D3DFMT_A8R8G8B8), S_OK);
    ASSERT_EQ(t->AttachSurface(&sys), S_OK);
    // Here the video texture goes before its attached copy, the reverse of the attachment tests,
    // so the copy must lose its user or it would keep a pointer to a deleted object. From here on
    // t and s are dangling and are not touched again.
    g_Graphics.Destroy();
    EXPECT_EQ(sys.GetUser(), nullptr);
    EXPECT_EQ(g_Graphics.GetDevice(), nullptr);
    EXPECT_FALSE(g_Graphics.IsResourceRegistered(nullptr));
    CVTexture* out = nullptr;
    EXPECT_EQ(g_Graphics.CreateVTexture(&out, 16, 1, D3DFMT_A8R8G8B8, false, "x"), E_FAIL);
}

}  // namespace
