/*
 * Checks that PNG pictures decode into textures and surfaces, and that a surface is written back
 * as PNG, by predicting pixels instead of comparing with stored files. The pictures are built from
 * one formula per channel, put into temporary files and loaded through handles; the tests then
 * read the result back and apply the same formulas. Failure cases look at the HRESULT and often at
 * whether a texture is still held. The job test queues several loads and gets the outcome through
 * a handler object.
 */
#include "Common/Utilitys/PngImageHelpers.h"

#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/user/gaf004/PngLoader.h"
#include "Lib/user/gaf004/PngWriter.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using imagetest::TempFile;

namespace {

using imagetest::Bytes;

// The four channels depend on x and y in different ways, so swapped channels or a shifted row give
// a mismatch. The cast keeps the low byte: at (99, 59) the sum 356 becomes 100.
BYTE R(DWORD x, DWORD y) { return static_cast<BYTE>(x * 3 + y); }
BYTE G(DWORD x, DWORD y) { return static_cast<BYTE>(x ^ y); }
BYTE B(DWORD x, DWORD) { return static_cast<BYTE>(200 - x); }
BYTE A(DWORD x, DWORD y) { return static_cast<BYTE>((x + y) * 5); }
int Pixels(SEncodePixel* p, void*) {
    p->pixel[0] = R(p->x, p->y);
    p->pixel[1] = G(p->x, p->y);
    p->pixel[2] = B(p->x, p->y);
    p->pixel[3] = A(p->x, p->y);
    return 0;
}
Bytes Png(LONG w, LONG h) { return imagetest::EncodePng(w, h, 6, Pixels); }
// Packs the channels in A8R8G8B8 order with alpha on top; Argb(0, 0) is 0x000000C8, since only
// blue is nonzero there.
DWORD Argb(DWORD x, DWORD y) { return DWORD{A(x, y)} << 24 | DWORD{R(x, y)} << 16 | DWORD{G(x, y)} << 8 | B(x, y); }

// Level 0 as 32-bit words.
std::vector<DWORD> Words(CSTexture& t) {
    void* bits = nullptr;
    INT pitch = 0;
    std::vector<DWORD> out;
    if (t.LockRect(0, nullptr, 0, &bits, &pitch) != S_OK) return out;
    // Both loops run to the width because these textures are square, so pixel (x, y) lands at
    // index y * width + x. The pitch counts bytes, hence the row offset is added before the cast
    // to DWORD.
    for (UINT y = 0; y < t.GetWidth(); ++y)
        for (UINT x = 0; x < t.GetWidth(); ++x)
            out.push_back(reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(bits) + y * pitch)[x]);
    t.UnlockRect(0);
    return out;
}

using PngImageHelpers = imagetest::DeviceTest;

TEST_F(PngImageHelpers, CreatesAPowerOfTwoTextureAndDecodesIntoIt) {
    TempFile file(Png(100, 60));
    CSTexture texture;
    SIZE size{};
    ASSERT_EQ(LoadPngToTexture(&texture, &size, file.Open(), static_cast<D3DFORMAT>(0), true, nullptr, nullptr), S_OK);
    EXPECT_EQ(size.cx, 100);
    EXPECT_EQ(size.cy, 60);
    EXPECT_EQ(texture.GetWidth(), 128u);
    EXPECT_EQ(texture.GetFormat(), D3DFMT_A8R8G8B8) << "format 0 is the default texture format";
    const std::vector<DWORD> w = Words(texture);
    EXPECT_EQ(w[0], Argb(0, 0));
    // The last pixel of the picture: rows are 128 words long in the texture, not 100, so its index
    // is 59 * 128 + 99 = 7651.
    EXPECT_EQ(w[59 * 128 + 99], Argb(99, 59));

    // A stream standing further into the file, into an R5G6B5 texture.
    Bytes prefixed(37, 0xEE);
    const Bytes png = Png(10, 4);
    prefixed.insert(prefixed.end(), png.begin(), png.end());
    TempFile inside(prefixed);
    CSTexture small;
    ASSERT_EQ(LoadPngToTexture(&small, nullptr, inside.Open(37), D3DFMT_R5G6B5, true, nullptr, nullptr), S_OK);
    EXPECT_EQ(small.GetWidth(), 16u);
    void* bits = nullptr;
    INT pitch = 0;
    ASSERT_EQ(small.LockRect(0, nullptr, 0, &bits, &pitch), S_OK);
    const WORD p = reinterpret_cast<const WORD*>(static_cast<const BYTE*>(bits) + 3 * pitch)[9];
    small.UnlockRect(0);
    // R, G and B at (9, 3) are 30, 10 and 191; dropping the low bits gives 3, 2 and 23, packed as
    // 0x1857. A conversion that rounds would fail here.
    EXPECT_EQ(p, static_cast<WORD>((R(9, 3) >> 3) << 11 | (G(9, 3) >> 2) << 5 | (B(9, 3) >> 3)));
}

TEST_F(PngImageHelpers, ExistingTexturesMustHoldThePicture) {
    CSTexture texture;
    ASSERT_EQ(texture.Create(&g_Graphics, 256, D3DFMT_A8R8G8B8), S_OK);
    TempFile fits(Png(256, 256)), wide(Png(257, 10));
    EXPECT_EQ(LoadPngToTexture(&texture, nullptr, fits.Open(), static_cast<D3DFORMAT>(0), false, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(Words(texture)[255 * 256 + 255], Argb(255, 255));
    EXPECT_EQ(LoadPngToTexture(&texture, nullptr, wide.Open(), static_cast<D3DFORMAT>(0), false, nullptr, nullptr),
              static_cast<HRESULT>(0x8007000Du));
    EXPECT_NE(texture.GetD3DObject(), nullptr) << "the caller's texture stays";
}

TEST_F(PngImageHelpers, FailedLoadsReleaseTheTexturesTheyMade) {
    TempFile file(Png(40, 40));
    CSTexture texture;
    // A nonzero return asks the load to stop, which comes back as ERROR_CANCELLED in HRESULT form.
    auto cancelAtOnce = [](void*) { return 1; };
    EXPECT_EQ(LoadPngToTexture(&texture, nullptr, file.Open(), static_cast<D3DFORMAT>(0), true, cancelAtOnce, nullptr),
              static_cast<HRESULT>(0x800704C7u));
    EXPECT_EQ(texture.GetD3DObject(), nullptr);
    Bytes cut = Png(40, 40);
    // Without its second half the file runs out of data during the load, reported as
    // ERROR_READ_FAULT in HRESULT form.
    cut.resize(cut.size() / 2);
    TempFile truncated(cut);
    EXPECT_EQ(LoadPngToTexture(&texture, nullptr, truncated.Open(), static_cast<D3DFORMAT>(0), true, nullptr, nullptr),
              static_cast<HRESULT>(0x8007001Eu));
    EXPECT_EQ(texture.GetD3DObject(), nullptr);
    EXPECT_EQ(LoadPngToTexture(nullptr, nullptr, file.Open(), static_cast<D3DFORMAT>(0), true, nullptr, nullptr),
              E_INVALIDARG);
}

TEST_F(PngImageHelpers, SurfacesOfThePicturesSize) {
    TempFile file(Png(30, 20));
    CSSurface surface;
    SIZE size{};
    // A surface takes the picture's exact size, with no rounding up to a power of two.
    ASSERT_EQ(LoadPngToSurfaceChecked(&surface, &size, file.Open(), D3DFMT_A8R8G8B8, true, nullptr, nullptr), S_OK);
    EXPECT_EQ(surface.GetWidth(), 30u);
    EXPECT_EQ(surface.GetHeight(), 20u);
    CSSurface small;
    // One row short of the picture's 20: the load must refuse it and not crop.
    ASSERT_EQ(small.Create(&g_Graphics, 30, 19, D3DFMT_A8R8G8B8), S_OK);
    EXPECT_EQ(LoadPngToSurfaceChecked(&small, nullptr, file.Open(), D3DFMT_A8R8G8B8, false, nullptr, nullptr),
              static_cast<HRESULT>(0x8007000Du));
}

TEST_F(PngImageHelpers, SurfaceWrittenAsPng) {
    TempFile source(Png(64, 40));
    CSSurface surface;
    // X8R8G8B8 holds no alpha, so the alpha formula is lost here and the written file is expected
    // to be opaque.
    ASSERT_EQ(LoadPngToSurfaceChecked(&surface, nullptr, source.Open(), D3DFMT_X8R8G8B8, true, nullptr, nullptr), S_OK);
    TempFile out;
    const RECT outside{100, 100, 120, 120};
    EXPECT_EQ(SaveSurfaceAsPng(out.Open(0, true), &surface, &outside), static_cast<HRESULT>(0x8007000Du));
    EXPECT_EQ(SaveSurfaceAsPng(nullptr, &surface, nullptr), E_INVALIDARG);
    // Clipped to the 64 x 40 surface this leaves (0, 0) to (50, 40). As the corner stays at the
    // origin, coordinates in the written file equal those of the source and the formulas apply
    // unshifted.
    const RECT partly{-10, -10, 50, 50};
    {
        TempFile written;
        HANDLE h = written.Open(0, true);
        ASSERT_EQ(SaveSurfaceAsPng(h, &surface, &partly), S_OK);
        CloseHandle(h);
        // Read it back: 50 x 40 from the surface's top-left corner, RGBA with alpha 255.
        HANDLE r = written.Open();
        SPngHandleSource src{r, 0};
        CPngLoader loader;
        loader.SetSource(PngReadFromHandle, PngRewindHandle, 0, 0, &src);
        ASSERT_EQ(loader.ReadInfo(), GR_OK);
        EXPECT_EQ(loader.GetWidth(), 50u);
        EXPECT_EQ(loader.GetHeight(), 40u);
        EXPECT_EQ(loader.GetColorType(), 6u);
        struct Check {
            // Stays false after the first wrong pixel; the flag goes through the data pointer
            // because the callback is a lambda without captures.
            bool ok = true;
        } check;
        ASSERT_EQ(loader.Decode(
                      [](const SDecodePixel* p, void* data) {
                          auto* c = static_cast<Check*>(data);
                          c->ok = c->ok && p->alpha == 255 && p->red == R(p->x, p->y) && p->green == G(p->x, p->y) &&
                                  p->blue == B(p->x, p->y);
                          return 0;
                      },
                      &check),
                  GR_OK);
        EXPECT_TRUE(check.ok);
    }
}

// A handler that records what the job reports.
class Handler : public IThreadJobHandlerInterface {
public:
    bool IsCancelRequested() override { return false; }
    DWORD Lock() override { return 0; }
    void Unlock() override {}
    void SetResult(DWORD value) override { result = value; }
    DWORD result = 0;
};

TEST_F(PngImageHelpers, PngSetJobLoadsEveryRequestItCan) {
    TempFile a(Png(8, 8)), bad(Bytes{1, 2, 3, 4}), c(Png(20, 3));
    CSTexture ta, tb, tc;
    SIZE sa{}, sc{};
    CThreadJob_LoadPngSetForSTexture job;
    EXPECT_EQ(job.AddRequest(INVALID_HANDLE_VALUE, &ta, nullptr, true), E_INVALIDARG);
    EXPECT_EQ(job.AddRequest(a.Open(), nullptr, nullptr, true), E_INVALIDARG);
    ASSERT_EQ(job.AddRequest(a.Open(), &ta, &sa, true), S_OK);
    ASSERT_EQ(job.AddRequest(bad.Open(), &tb, nullptr, true), S_OK);
    ASSERT_EQ(job.AddRequest(c.Open(), &tc, &sc, true), S_OK);
    char info[32];
    ASSERT_EQ(job.GetInfo(info, sizeof info), S_OK);
    // The two refused requests above are not counted.
    EXPECT_STREQ(info, "count=3");
    EXPECT_STREQ(job.GetName(), "CThreadJob_LoadPngSetForSTexture");
    Handler handler;
    EXPECT_EQ(job.Execute(&handler), kJobFailed);
    EXPECT_EQ(handler.result, 0x8007049Cu);
    EXPECT_EQ(sa.cx, 8);
    EXPECT_EQ(sc.cx, 20) << "the request after the failed one is still loaded";
    EXPECT_EQ(Words(tc)[2 * 32 + 19], Argb(19, 2));
    EXPECT_EQ(tb.GetD3DObject(), nullptr);

    CThreadJob_LoadPngSetForSTexture cancelled;
    CSTexture td;
    cancelled.AddRequest(a.Open(), &td, nullptr, true);
    // Cancelled before it runs, the job must return without creating the queued texture.
    cancelled.Cancel();
    Handler h2;
    EXPECT_EQ(cancelled.Execute(&h2), kJobCancelled);
    EXPECT_EQ(td.GetD3DObject(), nullptr);
}

}  // namespace
