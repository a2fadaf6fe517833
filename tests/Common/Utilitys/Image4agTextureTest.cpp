/*
 * Loads pictures out of container files into textures, surfaces and texture arrays and compares
 * the resulting pixels with the formulas that generated them. The fixture adds a data folder and
 * an optional worker thread to the device set up by its base. The same loads run directly, as jobs
 * queued on the worker, and as job objects executed on the test's own thread with a stand-alone
 * handler. Besides the pixels, the tests check the error codes and what becomes of the target when
 * a load is refused, fails or is cancelled.
 */
#include "Common/Utilitys/Image4agTexture.h"

#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/Utilitys/MosaicArea.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/gaf004/Gaf004Writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace fs = std::filesystem;
using namespace gaf004tool;
using imagetest::Bytes;

namespace {

// The three channels together identify a pixel of these pictures, so a shifted, swapped or wrongly
// strided copy shows up. At (7, 3) red is 7 * 2 + 3 = 17, green 7 ^ 9 = 14 and blue 255 - 7 = 248.
BYTE R(DWORD x, DWORD y) { return static_cast<BYTE>(x * 2 + y); }
BYTE G(DWORD x, DWORD y) { return static_cast<BYTE>(x ^ (y * 3)); }
BYTE B(DWORD x, DWORD) { return static_cast<BYTE>(255 - x); }
int Rgb(SEncodePixel* p, void*) {
    p->pixel[0] = R(p->x, p->y);
    p->pixel[1] = G(p->x, p->y);
    p->pixel[2] = B(p->x, p->y);
    return 0;
}
int Gray(SEncodePixel* p, void*) {
    // Used as the alpha picture. Row 3 gives 12, the alpha value that the tests expect at (7, 3).
    p->pixel[0] = static_cast<BYTE>(p->y * 4);
    return 0;
}
Bytes Png(LONG w, LONG h) { return imagetest::EncodePng(w, h, 2, Rgb); }
// Packs the generated channels in the A8R8G8B8 order in which the texels are read back. Argb(7, 3,
// 12) is 0x0C110EF8.
DWORD Argb(DWORD x, DWORD y, DWORD alpha = 255) {
    return alpha << 24 | DWORD{R(x, y)} << 16 | DWORD{G(x, y)} << 8 | B(x, y);
}

// The pitch counts bytes, so the row offset is added to a byte pointer before the cast, and x then
// steps in whole texels. A failed lock gives 0xDEADBEEF, whose alpha of 0xDE occurs in none of the
// expected values, so the comparison fails instead of passing by chance.
DWORD TexelOf(CSTexture& t, DWORD x, DWORD y) {
    void* bits = nullptr;
    INT pitch = 0;
    if (t.LockRect(0, nullptr, D3DLOCK_READONLY, &bits, &pitch) != S_OK) return 0xDEADBEEF;
    const DWORD v = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(bits) + y * pitch)[x];
    t.UnlockRect(0);
    return v;
}

// Does for a surface what TexelOf does for level 0 of a texture.
DWORD PixelOf(CSSurface& s, DWORD x, DWORD y) {
    void* bits = nullptr;
    INT pitch = 0;
    if (s.LockRect(nullptr, D3DLOCK_READONLY, &bits, &pitch) != S_OK) return 0xDEADBEEF;
    const DWORD v = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(bits) + y * pitch)[x];
    s.UnlockRect();
    return v;
}

// A handler that runs a hook when the job takes its lock (the texture is made under it).
class Handler : public IThreadJobHandlerInterface {
public:
    // The handler itself does not ask for cancellation, so a cancelled result in these tests must
    // come from Cancel on the job.
    bool IsCancelRequested() override { return false; }
    DWORD Lock() override {
        ++locks;
        // Calling the hook inside Lock gives a test a fixed point in the middle of Execute, with
        // no second thread and no timing involved.
        if (onLock) onLock();
        return 0;
    }
    void Unlock() override {}
    void SetResult(DWORD value) override { result = value; }
    std::function<void()> onLock;
    int locks = 0;
    // Starts at a value that no test expects, so a job that ends without calling SetResult is
    // noticed even where 0 is the expected result.
    DWORD result = 0xFFFFFFFF;
};

// Derived from the device fixture because creating a texture or surface needs a live g_Graphics.
// Tests that queue jobs call StartWorker themselves; the others run without a worker thread.
class Image4agTexture : public imagetest::DeviceTest {
protected:
    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        // Picture jobs may be started on the main thread only, so the thread that runs the tests
        // has to be declared as such before the first job start.
        SetMainThread();
        host_ = fs::temp_directory_path() / ("image4agtex-" + std::to_string(getpid()));
        fs::create_directories(host_);
        std::strcpy(saved_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(host_.string()).c_str());

        // The pictures differ in what they exercise. Picture 0 is wider than high, picture 1
        // carries a mosaic ellipse and picture 2 has a separate alpha picture. There is a
        // bu0001.4ag but no bu0000.4ag, which a later test relies on.
        std::vector<SPackedPicture> bg(3);
        bg[0].color = Png(100, 60);
        bg[1].color = Png(100, 100);
        bg[1].mosaic = {{0, {50, 40, 8, 9}}};
        bg[2].color = Png(20, 10);
        bg[2].alpha = imagetest::EncodePng(20, 10, 0, Gray);
        Write("bg0000.4ag", Build4ag("bg0000.4ag", bg, kGaf004DefaultFormatId));
        std::vector<SPackedPicture> bu(1);
        bu[0].color = Png(12, 30);
        Write("bu0001.4ag", Build4ag("bu0001.4ag", bu, kGaf004FormatIds[2]));

        SContainerSpec odd;
        odd.identity = "unknown format";
        // Both keys are derived properly from the file name and the odd identity, so the container
        // is consistent and it is the identifier that gets it refused.
        odd.fileKey.resize(kGaf004MaxKeyLength);
        odd.fileKey.resize(DeriveArchiveFileKey("odd.4ag", odd.fileKey.data()));
        odd.contentKey.resize(kGaf004MaxKeyLength);
        odd.contentKey.resize(DeriveKeyBytes(odd.identity.c_str(), odd.contentKey.data()));
        odd.pictures = {{PictureChunk(0, Png(4, 4))}};
        Write("odd.4ag", BuildGaf004(odd));
        Write("empty.4ag", Build4ag("empty.4ag", {}, kGaf004DefaultFormatId));
    }
    void TearDown() override {
        // The worker stops first, since a job still running could use the device, the data folder
        // or the global pointer that the following lines take away. The base class destroys the
        // device last.
        if (workerStarted_) worker_.Stop();
        g_ThreadWorker = nullptr;
        std::strcpy(g_DataFolder, saved_);
        std::error_code ec;
        fs::remove_all(host_, ec);
        imagetest::DeviceTest::TearDown();
    }
    void Write(const std::string& name, const Bytes& b) {
        std::ofstream(host_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    std::string DataPath(const char* name) const { return std::string(g_DataFolder) + name; }
    void StartWorker() {
        // An ASSERT here leaves this function, so a failed start sets neither the flag nor the
        // global pointer, and TearDown then does not try to stop the worker.
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        workerStarted_ = true;
        g_ThreadWorker = &worker_;
    }
    // Blocks until the job has ended and returns its final state followed by its error code. The
    // 99s show up in the comparison if GetJobResult writes nothing.
    std::pair<DWORD, DWORD> Finish(DWORD id) {
        EXPECT_EQ(worker_.WaitJob(id), kTwOk);
        DWORD r1 = 99, r2 = 99;
        EXPECT_EQ(worker_.GetJobResult(id, &r1, &r2), kTwOk);
        return {r1, r2};
    }

    fs::path host_;
    char saved_[MAX_PATH + 1] = {};
    CThreadWorker worker_;
    bool workerStarted_ = false;
};

TEST_F(Image4agTexture, CreatesSquarePowerOfTwoTextures) {
    CSTexture t;
    SIZE size{};
    ASSERT_EQ(Load4agFileToTextureEx(&t, &size, "bg0000.4ag", 0, true, 5, 5, static_cast<D3DFORMAT>(0), nullptr, 0),
              S_OK);
    // A created texture is square, with a side of the next power of two that holds the longer
    // edge: 100 x 60 goes into 128. The reported size remains that of the picture, which callers
    // need to find the used part.
    EXPECT_EQ(t.GetWidth(), 128u);
    EXPECT_EQ(size.cx, 100);
    EXPECT_EQ(size.cy, 60);
    // The position 5, 5 was passed in, yet it has no effect when the load creates the texture.
    EXPECT_EQ(TexelOf(t, 0, 0), Argb(0, 0)) << "a created texture takes the picture at (0, 0)";
    EXPECT_EQ(TexelOf(t, 99, 59), Argb(99, 59));

    CSTexture two;
    ASSERT_EQ(Load4agFileToTextureEx(&two, nullptr, "bg0000.4ag", 2, true, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0),
              S_OK);
    EXPECT_EQ(TexelOf(two, 7, 3), Argb(7, 3, 12)) << "alpha from the EXAL picture";
}

TEST_F(Image4agTexture, ExistingTexturesTakeThePictureWhereItFits) {
    CSTexture t;
    // The texture is filled with one colour first, so a texel the load did not touch can be told
    // from one it wrote.
    ASSERT_EQ(t.Create(&g_Graphics, 128, D3DFMT_A8R8G8B8), S_OK);
    ASSERT_EQ(t.FillARGB(0xFF123456), S_OK);
    // The picture is 100 x 100 and 28 + 100 = 128, so it ends exactly at the border. At x = 29 it
    // would need 129 columns, and the load is refused as a whole instead of being clipped.
    ASSERT_EQ(Load4agFileToTextureEx(&t, nullptr, "bg0000.4ag", 1, false, 28, 28, static_cast<D3DFORMAT>(0), nullptr, 0),
              S_OK);
    EXPECT_EQ(TexelOf(t, 28, 28), Argb(0, 0));
    EXPECT_EQ(TexelOf(t, 127, 127), Argb(99, 99));
    EXPECT_EQ(TexelOf(t, 27, 27), 0xFF123456u);
    ASSERT_EQ(t.FillARGB(0xFF123456), S_OK);
    EXPECT_EQ(Load4agFileToTextureEx(&t, nullptr, "bg0000.4ag", 1, false, 29, 28, static_cast<D3DFORMAT>(0), nullptr, 0),
              E_FAIL);
    EXPECT_EQ(TexelOf(t, 50, 50), 0xFF123456u) << "the texture keeps its former pixels";
    EXPECT_EQ(Load4agFileToTextureEx(&t, nullptr, "bg0000.4ag", 1, false, -1, 0, static_cast<D3DFORMAT>(0), nullptr, 0),
              E_INVALIDARG);
}

TEST_F(Image4agTexture, RefusedContainersCreateNoTexture) {
    // One texture serves the whole test. Checking for a null D3D object after a refusal shows that
    // the container and the index are judged before a texture is left behind.
    CSTexture t;
    EXPECT_EQ(Load4agFileToTextureEx(&t, nullptr, "odd.4ag", 0, true, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0),
              E_FAIL);
    EXPECT_EQ(t.GetD3DObject(), nullptr);
    EXPECT_EQ(Load4agFileToTextureEx(&t, nullptr, "bg0000.4ag", 3, true, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0),
              static_cast<HRESULT>(0x8007049Cu))
        << "a picture index beyond the count fails at its info block";
    EXPECT_EQ(t.GetD3DObject(), nullptr);
    EXPECT_EQ(Load4agFileToTextureEx(&t, nullptr, "missing.4ag", 0, true, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0),
              static_cast<HRESULT>(0x80070002u));
    EXPECT_EQ(Load4agFileToTextureEx(&t, nullptr, "..\\bg0000.4ag", 0, true, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0),
              E_INVALIDARG);
}

TEST_F(Image4agTexture, BackgroundsAndBustupsByPackedIdWithTheirMosaic) {
    CSTexture t;
    CEsMosaicArea area;
    ASSERT_EQ(area.Create(1, 1024, 1024), MOSAIC_OK);
    SIZE size{};
    // The ids taken here count from 0, unlike those of the size queries such as GetBgImageSize,
    // which count from 1. Id 1 therefore means picture 1, the one with the mosaic. The null last
    // argument makes the call load at once; a pointer there would start a job.
    ASSERT_EQ(LoadBgImage(&t, 1, true, &size, &area, nullptr), S_OK);
    EXPECT_EQ(size.cx, 100);
    ASSERT_EQ(area.Regions().size(), 1u);
    EXPECT_EQ(area.Regions()[0].radiusY, 9);
    // The area still holds the ellipse from the load before, so this also shows that old regions
    // don't survive a change of picture.
    ASSERT_EQ(LoadBgImage(&t, 0, true, &size, &area, nullptr), S_OK);
    EXPECT_TRUE(area.IsEmpty()) << "a picture without mosaic clears the area";
    EXPECT_EQ(size.cy, 60);

    CSTexture bu;
    ASSERT_EQ(LoadBustupImage(&bu, 0x200, true, &size, nullptr, nullptr), S_OK) << "bu0001.4ag, picture 0";
    EXPECT_EQ(size.cy, 30);
    EXPECT_EQ(LoadBustupImage(&bu, 0x1FF, true, &size, nullptr, nullptr), static_cast<HRESULT>(0x80070002u))
        << "picture 511 of bu0000.4ag, which does not exist";
    EXPECT_EQ(LoadBgImage(nullptr, 0, true, &size, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(Image4agTexture, JobsLoadOnTheWorker) {
    StartWorker();
    CSTexture t;
    SIZE size{};
    DWORD id = 0;
    // The job writes to t and size later, on the worker, so both have to outlive it. They can be
    // read once Finish has returned.
    ASSERT_EQ(Start4agFileLoadJob(&t, &size, "bg0000.4ag", 0, true, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0, &id,
                                  k4agJobBoost),
              S_OK);
    EXPECT_EQ(Finish(id), std::make_pair(kJobSucceeded, 0u));
    EXPECT_EQ(size.cx, 100);
    EXPECT_EQ(TexelOf(t, 10, 20), Argb(10, 20));

    // From a handle: the job works on its own duplicate, from where the container stood.
    CSTexture fromHandle;
    HANDLE h = CreateFileA(DataPath("bu0001.4ag").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Pausing the worker holds the job back until the caller's handle has been moved and closed,
    // so the load can't succeed by using it early.
    ASSERT_EQ(worker_.Pause(), kTwOk);
    ASSERT_EQ(Start4agTextureLoadJob(&fromHandle, &size, h, 0, true, 0, 0, static_cast<D3DFORMAT>(0), "bu0001.4ag",
                                     nullptr, 0, &id, k4agJobBoost),
              S_OK);
    // A duplicated handle shares its file position with the original, so this move also affects
    // the job's own handle. The load succeeds because the job goes back to the position it was
    // started with.
    SetFilePointer(h, 77, nullptr, FILE_BEGIN);
    CloseHandle(h);
    ASSERT_EQ(worker_.Resume(), kTwOk);
    EXPECT_EQ(Finish(id), std::make_pair(kJobSucceeded, 0u));
    EXPECT_EQ(size.cy, 30);

    CSTexture bad;
    // The start succeeds although picture 9 does not exist, because the index is looked at when
    // the job runs. The error then arrives as the job's second result value.
    ASSERT_EQ(Start4agFileLoadJob(&bad, nullptr, "bg0000.4ag", 9, true, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0, &id,
                                  k4agJobBoost),
              S_OK);
    EXPECT_EQ(Finish(id), std::make_pair(kJobFailed, 0x8007049Cu));
    EXPECT_EQ(bad.GetD3DObject(), nullptr);
    CSTexture odd;
    ASSERT_EQ(Start4agFileLoadJob(&odd, nullptr, "odd.4ag", 0, true, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0, &id,
                                  k4agJobBoost),
              S_OK);
    // The same container loaded directly returns E_FAIL, so code that handles both ways has to
    // know both values.
    EXPECT_EQ(Finish(id), std::make_pair(kJobFailed, 0x8007000Du)) << "an identifier not accepted, inside a job";

    // Cancelled before it starts: no texture is ever made.
    CSTexture never;
    // With the worker paused the job is certain to be still waiting in the queue when it is
    // cancelled.
    ASSERT_EQ(worker_.Pause(), kTwOk);
    ASSERT_EQ(Start4agFileLoadJob(&never, nullptr, "bg0000.4ag", 0, true, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0,
                                  &id, k4agJobBoost),
              S_OK);
    worker_.CancelJobOrIgnore(id);
    ASSERT_EQ(worker_.Resume(), kTwOk);
    // A later job has run once the queue has moved past the cancelled one.
    CSTexture after;
    DWORD next = 0;
    ASSERT_EQ(Start4agFileLoadJob(&after, nullptr, "bu0001.4ag", 0, true, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0,
                                  &next, k4agJobBoost),
              S_OK);
    EXPECT_EQ(Finish(next).first, kJobSucceeded);
    EXPECT_EQ(never.GetD3DObject(), nullptr);

    // Background by packed id as a job.
    CSTexture bg;
    // Passing an id pointer turns the call into a job start. Packed id 2 is the 20 x 10 picture,
    // hence the width checked below.
    ASSERT_EQ(LoadBgImage(&bg, 2, true, &size, nullptr, &id), S_OK);
    EXPECT_EQ(Finish(id).first, kJobSucceeded);
    EXPECT_EQ(size.cx, 20);
}

TEST_F(Image4agTexture, JobStartsAreChecked) {
    StartWorker();
    CSTexture t;
    DWORD id = 0;
    HRESULT offMain = S_OK;
    // The start is called from a second thread, and join comes before offMain is read, so the
    // result is complete and there is no race on it.
    std::thread other([&] {
        offMain = Start4agFileLoadJob(&t, nullptr, "bg0000.4ag", 0, true, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0,
                                      &id, k4agJobBoost);
    });
    other.join();
    EXPECT_EQ(offMain, static_cast<HRESULT>(0x80040202u)) << "picture jobs start on the main thread only";
    // The following starts fail in the call itself, before a job exists: an overlong key, no place
    // for the job id, an invalid handle.
    std::vector<BYTE> key(1025, 7);
    EXPECT_EQ(Start4agFileLoadJob(&t, nullptr, "bg0000.4ag", 0, true, 0, 0, static_cast<D3DFORMAT>(0), key.data(),
                                  1025, &id, k4agJobBoost),
              E_INVALIDARG);
    EXPECT_EQ(Start4agFileLoadJob(&t, nullptr, "bg0000.4ag", 0, true, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0,
                                  nullptr, k4agJobBoost),
              E_INVALIDARG);
    EXPECT_EQ(Start4agTextureLoadJob(&t, nullptr, INVALID_HANDLE_VALUE, 0, true, 0, 0, static_cast<D3DFORMAT>(0),
                                     "bg0000.4ag", nullptr, 0, &id, k4agJobBoost),
              E_INVALIDARG);
    // The file is opened when the job is started, so a missing file is reported here and not as a
    // job result, unlike a picture index that is out of range.
    EXPECT_EQ(Start4agFileLoadJob(&t, nullptr, "missing.4ag", 0, true, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0, &id,
                                  k4agJobBoost),
              static_cast<HRESULT>(0x80070002u));
}

TEST_F(Image4agTexture, JobCancelledWhileDecodingReleasesItsTexture) {
    HANDLE h = CreateFileA(DataPath("bg0000.4ag").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CSTexture t;
    SIZE size{};
    // The job object runs on this thread without a worker, which makes the moment of the cancel
    // exact.
    CThreadJob_Load4agForSTexture job(h, 0, S4agJobParams{&t, &size, 1, true, 0, 0, static_cast<D3DFORMAT>(0),
                                                          "bg0000.4ag", nullptr, 0});
    char info[128];
    ASSERT_EQ(job.GetInfo(info, sizeof info), S_OK);
    // rfind with position 0 tests for a prefix. The text goes on with the handle value, which
    // differs from run to run.
    EXPECT_EQ(std::string(info).rfind("file=\"bg0000.4ag\", index=1, handle=0x", 0), 0u) << info;
    Handler handler;
    handler.onLock = [&] { job.Cancel(); };  // the texture exists by now; the decode sees the flag
    // Execute takes the lock to make the texture, the hook cancels the job there, and the decode
    // that follows stops at the flag. The job then reports the cancellation and releases the
    // texture, so the caller gets no half-filled one.
    EXPECT_EQ(job.Execute(&handler), kJobCancelled);
    EXPECT_EQ(handler.locks, 1);
    EXPECT_EQ(handler.result, 0x800704C7u);
    EXPECT_EQ(t.GetD3DObject(), nullptr);
}

TEST_F(Image4agTexture, SurfaceJobsTakeThePictureAtItsOwnSize) {
    auto open = [&](const char* name) {
        HANDLE h = CreateFileA(DataPath(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        // EXPECT is used because ASSERT returns without a value and so can't stand in a lambda
        // that returns a handle.
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        return h;
    };
    {
        CSSurface s;
        SIZE size{};
        CThreadJob_Load4agForSSurface job(open("bg0000.4ag"), 0,
                                          S4agSurfaceJobParams{&s, &size, 0, true, 0, 0, D3DFMT_A8R8G8B8, "bg0000.4ag",
                                                               nullptr, 0});
        EXPECT_STREQ(job.GetName(), "CThreadJob_Load4agForSSurface");
        char info[128];
        ASSERT_EQ(job.GetInfo(info, sizeof info), S_OK);
        EXPECT_EQ(std::string(info).rfind("file=\"bg0000.4ag\", index=0, handle=0x", 0), 0u) << info;
        Handler handler;
        EXPECT_EQ(job.Execute(&handler), kJobSucceeded);
        EXPECT_EQ(handler.result, 0u);
        EXPECT_EQ(handler.locks, 1) << "the surface is made under the handler's lock";
        EXPECT_EQ(s.GetWidth(), 100u) << "not rounded up to a power of two";
        EXPECT_EQ(s.GetHeight(), 60u);
        EXPECT_EQ(size.cx, 100);
        EXPECT_EQ(size.cy, 60);
        EXPECT_EQ(PixelOf(s, 0, 0), Argb(0, 0));
        EXPECT_EQ(PixelOf(s, 99, 59), Argb(99, 59));
    }
    {
        // Into an existing surface: where it fits, and refused where it does not.
        CSSurface s;
        ASSERT_EQ(s.Create(&g_Graphics, 40, 40, D3DFMT_A8R8G8B8), S_OK);
        ASSERT_EQ(s.Fill(0xFF123456), S_OK);
        // The 20 x 10 picture at (20, 30) ends exactly at 40 x 40. Pixel (27, 33) is therefore
        // picture pixel (7, 3) with alpha 12, and (19, 29) lies just outside its corner.
        CThreadJob_Load4agForSSurface fits(open("bg0000.4ag"), 0,
                                           S4agSurfaceJobParams{&s, nullptr, 2, false, 20, 30, static_cast<D3DFORMAT>(0),
                                                                "bg0000.4ag", nullptr, 0});
        Handler handler;
        EXPECT_EQ(fits.Execute(&handler), kJobSucceeded);
        EXPECT_EQ(PixelOf(s, 27, 33), Argb(7, 3, 12));
        EXPECT_EQ(PixelOf(s, 19, 29), 0xFF123456u);
        ASSERT_EQ(s.Fill(0xFF123456), S_OK);
        // One column further right the picture would end at 41, so the job fails. The fresh fill
        // proves that nothing was written: (30, 35) would lie inside the picture.
        CThreadJob_Load4agForSSurface beyond(open("bg0000.4ag"), 0,
                                             S4agSurfaceJobParams{&s, nullptr, 2, false, 21, 30,
                                                                  static_cast<D3DFORMAT>(0), "bg0000.4ag", nullptr, 0});
        EXPECT_EQ(beyond.Execute(&handler), kJobFailed);
        EXPECT_EQ(handler.result, static_cast<DWORD>(E_FAIL));
        EXPECT_NE(s.GetD3DObject(), nullptr) << "the caller's surface stays";
        EXPECT_EQ(PixelOf(s, 30, 35), 0xFF123456u);
    }
    {
        CSSurface s;
        CThreadJob_Load4agForSSurface job(open("bg0000.4ag"), 0,
                                          S4agSurfaceJobParams{&s, nullptr, 3, true, 0, 0, static_cast<D3DFORMAT>(0),
                                                               "bg0000.4ag", nullptr, 0});
        Handler handler;
        EXPECT_EQ(job.Execute(&handler), kJobFailed);
        EXPECT_EQ(handler.result, 0x8007049Cu);
        EXPECT_EQ(s.GetD3DObject(), nullptr);
    }
    {
        CSSurface s;
        CThreadJob_Load4agForSSurface job(open("bg0000.4ag"), 0,
                                          S4agSurfaceJobParams{&s, nullptr, 1, true, 0, 0, static_cast<D3DFORMAT>(0),
                                                               "bg0000.4ag", nullptr, 0});
        Handler handler;
        // Same cancel point as in the texture test, inside the lock under which the surface is
        // made.
        handler.onLock = [&] { job.Cancel(); };
        EXPECT_EQ(job.Execute(&handler), kJobCancelled);
        EXPECT_EQ(handler.result, 0x800704C7u);
        EXPECT_EQ(s.GetD3DObject(), nullptr) << "a cancelled job releases the surface it made";
    }
    {
        // A missing target does not stop the job from being built; it is reported through the
        // handler when the job executes.
        CThreadJob_Load4agForSSurface job(open("bg0000.4ag"), 0,
                                          S4agSurfaceJobParams{nullptr, nullptr, 0, true, 0, 0,
                                                               static_cast<D3DFORMAT>(0), "bg0000.4ag", nullptr, 0});
        Handler handler;
        EXPECT_EQ(job.Execute(&handler), kJobFailed);
        EXPECT_EQ(handler.result, static_cast<DWORD>(E_INVALIDARG)) << "no surface to load into";
    }
}

TEST_F(Image4agTexture, TextureArraysHoldEveryPicture) {
    CSTextureArray array;
    // An array of 0 can't be requested, although loading a container without pictures further down
    // does succeed and leaves a count of 0.
    EXPECT_EQ(array.Create(0), E_INVALIDARG);
    CArchiveReader reader;
    ASSERT_EQ(LoadFileToReader(&reader, DataPath("bg0000.4ag").c_str()), S_OK);
    ASSERT_EQ(array.LoadFromArchive(&reader, "bg0000.4ag", nullptr, nullptr), S_OK);
    ASSERT_EQ(array.GetCount(), 3u);
    EXPECT_EQ(array.GetAt(0)->GetWidth(), 128u);
    // Textures in the array are sized one by one: the 20 x 10 picture gets 32 while the 100-wide
    // ones get 128.
    EXPECT_EQ(array.GetAt(2)->GetWidth(), 32u);
    EXPECT_EQ(TexelOf(*array.GetAt(1), 40, 30), Argb(40, 30));
    EXPECT_EQ(array.GetAt(3), nullptr);

    CArchiveReader empty;
    ASSERT_EQ(LoadFileToReader(&empty, DataPath("empty.4ag").c_str()), S_OK);
    // The array still holds three textures at this point, so the count of 0 shows that a load
    // replaces the former contents.
    ASSERT_EQ(array.LoadFromArchive(&empty, "empty.4ag", nullptr, nullptr), S_OK);
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_EQ(array.GetAt(0), nullptr);

    int calls = 0;
    // The first 40 calls return 0 and the 41st returns 1, which ends the load after it has begun.
    // The counter is passed as user data because the callback is a plain function pointer and
    // can't capture.
    auto cancelLater = [](void* data) { return ++*static_cast<int*>(data) > 40 ? 1 : 0; };
    EXPECT_EQ(array.LoadFromArchive(&reader, "bg0000.4ag", cancelLater, &calls), static_cast<HRESULT>(0x800704C7u));
    EXPECT_EQ(array.GetCount(), 0u) << "the first failure frees the whole array";
    CArchiveReader odd;
    ASSERT_EQ(LoadFileToReader(&odd, DataPath("odd.4ag").c_str()), S_OK);
    EXPECT_EQ(array.LoadFromArchive(&odd, "odd.4ag", nullptr, nullptr), E_FAIL);
}

}  // namespace
