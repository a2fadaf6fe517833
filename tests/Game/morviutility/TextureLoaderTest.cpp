/*
 * Runs two queued texture loaders against archives built in a temporary data folder, then cuts one
 * texture into several. Requests are added first, Execute opens the sources and starts the work,
 * and the test polls until the loader reports 1 before it reads any texture. Pixels come from a
 * formula of x and y, so a texel read back shows whether the right picture arrived at the right
 * place. The fixture owns the worker thread and the global pointer to it, which must be set before
 * Execute is called on a filled queue.
 */
#include "Game/morviutility/TextureLoader.h"

#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/gaf004/Gaf004Writer.h"
#include "tools/qarc/QarcWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fs = std::filesystem;

namespace {

// Both channels wrap modulo 256. The different factors for x and y make a swapped axis or a wrong
// row pitch show up in the texel.
BYTE R(DWORD x, DWORD y) { return static_cast<BYTE>(x * 5 + y); }
BYTE G(DWORD x, DWORD y) { return static_cast<BYTE>(y * 7 - x); }
int Rgb(SEncodePixel* p, void*) {
    p->pixel[0] = R(p->x, p->y);
    p->pixel[1] = G(p->x, p->y);
    p->pixel[2] = 99;
    return 0;
}
imagetest::Bytes Png(LONG w, LONG h) { return imagetest::EncodePng(w, h, 2, Rgb); }
// The texel expected after loading a picture from Png. Alpha is 255 because the source has no
// alpha channel. For (15, 7) red is 15 * 5 + 7 = 82, green 7 * 7 - 15 = 34 and blue 99, giving
// 0xFF522263.
DWORD Argb(DWORD x, DWORD y) { return 0xFF000000u | DWORD{R(x, y)} << 16 | DWORD{G(x, y)} << 8 | 99; }

// The pitch counts bytes, so the row is found on a byte pointer before the cast to DWORD. A failed
// lock returns 0xDEADBEEF, which cannot equal an Argb value because its alpha byte is not 0xFF.
DWORD TexelOf(CSTexture& t, DWORD x, DWORD y) {
    void* bits = nullptr;
    INT pitch = 0;
    if (t.LockRect(0, nullptr, D3DLOCK_READONLY, &bits, &pitch) != S_OK) return 0xDEADBEEF;
    const DWORD v = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(bits) + y * pitch)[x];
    t.UnlockRect(0);
    return v;
}

// Returns an empty list when there is no video texture or no level 0, so a comparison with
// SystemPixels of a real texture fails instead of crashing. GetSurfaceLevel adds a reference,
// which is released after the copy.
std::vector<std::uint32_t> VideoPixels(CVTexture* video) {
    IDirect3DSurface9* level = nullptr;
    if (!video || video->GetD3DObject()->GetSurfaceLevel(0, &level) != S_OK) return {};
    auto pixels = tqd3d::ReadPixels(level);
    level->Release();
    return pixels;
}

// Width serves as height too, since these textures are created square from a single edge length.
// Padding outside the picture is therefore compared as well.
std::vector<std::uint32_t> SystemPixels(CSTexture& t) {
    std::vector<std::uint32_t> out;
    for (UINT y = 0; y < t.GetWidth(); ++y)
        for (UINT x = 0; x < t.GetWidth(); ++x) out.push_back(TexelOf(t, x, y));
    return out;
}

class TextureLoaders : public imagetest::DeviceTest {
protected:
    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        SetMainThread();
        host_ = fs::temp_directory_path() / ("texloaders-" + std::to_string(getpid()));
        fs::create_directories(host_);
        std::strcpy(saved_, g_DataFolder);
        // The trailing backslash belongs to the folder value: file names are appended to it
        // directly, as the path check in the loose file test does.
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(host_.string()).c_str());

        std::vector<gaf004tool::SPackedPicture> bg(2);
        bg[0].color = Png(40, 30);
        bg[1].color = Png(20, 20);
        // The stored name has a folder and lower case letters, so that a lookup with another
        // folder and other case can be tried against it.
        bg[1].name = "sub\\face.png";
        const auto bgFile = gaf004tool::Build4ag("bg0000.4ag", bg, kGaf004DefaultFormatId);
        Write("bg0000.4ag", bgFile);

        CQarcWriter pics;
        ASSERT_TRUE(pics.Add("a.png", Png(16, 8)));
        ASSERT_TRUE(pics.Add("b.png", Png(50, 70)));
        ASSERT_TRUE(WriteHostFile((host_ / "pics.arc").string(), pics.BuildSingle()));
        std::vector<gaf004tool::SPackedPicture> title(2);
        title[0].color = Png(8, 8);
        title[1].color = Png(64, 32);
        title[1].name = "logo.png";
        CQarcWriter gd;
        // A 4ag file packed inside an archive, for the loader's archive mode; bg0000.4ag above
        // lies loose in the data folder.
        ASSERT_TRUE(gd.Add("title.4ag", gaf004tool::Build4ag("title.4ag", title, kGaf004DefaultFormatId)));
        ASSERT_TRUE(WriteHostFile((host_ / "gd.arc").string(), gd.BuildSingle()));

        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
    }
    // The worker stops first, so no job can still be reading the files or the data folder name
    // when they are removed and restored. Loaders are locals of the test bodies and are already
    // destroyed by then, while the worker was still running.
    void TearDown() override {
        worker_.Stop();
        g_ThreadWorker = nullptr;
        std::strcpy(g_DataFolder, saved_);
        std::error_code ec;
        fs::remove_all(host_, ec);
        imagetest::DeviceTest::TearDown();
    }
    void Write(const std::string& name, const imagetest::Bytes& b) {
        std::ofstream(host_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // Gives up after 5000 tries with a sleep of 1 ms between them, so a job that never finishes
    // fails the test instead of hanging it.
    template <class Poll>
    bool PollUntilDone(Poll poll) {
        for (int i = 0; i < 5000; ++i) {
            if (poll() == 1) return true;
            Sleep(1);
        }
        return false;
    }

    fs::path host_;
    char saved_[MAX_PATH + 1] = {};
    CThreadWorker worker_;
};

TEST_F(TextureLoaders, EmptyLoadersAreFinishedAtOnce) {
    CQarcMulTextureLoader png;
    CMrv4agMTTextureLoader mrv;
    EXPECT_EQ(png.Poll(), 1);
    EXPECT_EQ(mrv.Finish(), 1);
    EXPECT_EQ(png.Execute(), S_OK);
    EXPECT_EQ(png.GetAt(0), nullptr);
}

TEST_F(TextureLoaders, PngContentsOfArchives) {
    CQarcMulTextureLoader loader;
    ASSERT_EQ(loader.AddRequest("pics.arc", "a.png", false), S_OK);
    ASSERT_EQ(loader.AddRequest("pics.arc", "b.png", true), S_OK);
    ASSERT_EQ(loader.Execute(), S_OK);
    ASSERT_TRUE(PollUntilDone([&] { return loader.Poll(); }));
    // The request was added in lower case, so this lookup also proves that Find ignores case in
    // both names.
    CLoadRequest* a = loader.Find("PICS.ARC", "A.PNG");
    CLoadRequest* b = loader.GetAt(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(a->loaded);
    EXPECT_TRUE(b->loaded);
    EXPECT_EQ(a->pair.size.cx, 16);
    EXPECT_EQ(b->pair.size.cy, 70);
    EXPECT_EQ(TexelOf(*a->pair.system, 15, 7), Argb(15, 7));
    EXPECT_EQ(a->pair.video, nullptr) << "make-video 0: the system texture only";
    ASSERT_NE(b->pair.video, nullptr);
    // The picture is 50 x 70, and 128 is the smallest power of two that holds the longer side. The
    // pair's size keeps the picture's own dimensions.
    EXPECT_EQ(b->pair.video->GetWidth(), 128u);
    EXPECT_EQ(VideoPixels(b->pair.video), SystemPixels(*b->pair.system));
    EXPECT_EQ(b->file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(b->reader, nullptr) << "sources are closed once loaded";
    loader.Clear();
    EXPECT_EQ(loader.GetCount(), 0u);
}

TEST_F(TextureLoaders, FailedOpensEmptyTheQueueWithTheOpensResult) {
    CQarcMulTextureLoader png;
    ASSERT_EQ(png.AddRequest("pics.arc", "a.png", false), S_OK);
    ASSERT_EQ(png.AddRequest("pics.arc", "missing.png", false), S_OK);
    // The first request could be opened, yet the failure of the second drops both: a failed
    // Execute leaves no half-started queue behind.
    const HRESULT hr = png.Execute();
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_EQ(png.GetCount(), 0u);

    CMrv4agMTTextureLoader mrv;
    ASSERT_EQ(mrv.AddRequest("nothere.4ag", 0, false), S_OK);
    // This is the HRESULT form of the Win32 error for a file not found. The missing file is
    // noticed by Execute, as AddRequest with a picture number accepted it.
    EXPECT_EQ(mrv.Execute(), static_cast<HRESULT>(0x80070002u));
    EXPECT_EQ(mrv.GetCount(), 0u);
    EXPECT_EQ(mrv.AddRequest("..\\outside.4ag", 0, false), E_INVALIDARG) << "loose names stay in the data folder";
    // The HRESULT for an element not found. A loose file is searched while the request is being
    // added, so an unknown name is refused here and never enters the queue.
    EXPECT_EQ(mrv.AddRequestByName("bg0000.4ag", "nobody.png", false), static_cast<HRESULT>(0x80070490u));
    EXPECT_EQ(mrv.GetCount(), 0u);
}

TEST_F(TextureLoaders, PicturesOfLoose4agFiles) {
    CMrv4agMTTextureLoader loader;
    ASSERT_EQ(loader.AddRequest("bg0000.4ag", 0, true), S_OK);
    // Matches the stored "sub\\face.png": the folder part and the case are both ignored in the
    // search.
    ASSERT_EQ(loader.AddRequestByName("bg0000.4ag", "other\\FACE.png", false), S_OK);
    EXPECT_EQ(loader.GetAt(1)->index, 1) << "looked up at once in loose mode";
    ASSERT_EQ(loader.Execute(), S_OK);
    ASSERT_TRUE(PollUntilDone([&] { return loader.Finish(); }));
    CLoadRequest* first = loader.Find("bg0000.4ag", 0);
    CLoadRequest* byName = loader.FindByName("bg0000.4ag", "other\\FACE.png");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(std::string(first->path), std::string(g_DataFolder) + "bg0000.4ag");
    EXPECT_TRUE(first->loaded);
    EXPECT_EQ(first->pair.size.cx, 40);
    ASSERT_NE(first->pair.video, nullptr);
    EXPECT_EQ(VideoPixels(first->pair.video), SystemPixels(*first->pair.system));
    EXPECT_TRUE(byName->loaded);
    EXPECT_EQ(TexelOf(*byName->pair.system, 19, 19), Argb(19, 19));
    EXPECT_EQ(loader.Find("bg0000.4ag", 5), nullptr);
}

TEST_F(TextureLoaders, PicturesOf4agContentsOfAnArchive) {
    CMrv4agMTTextureLoader loader;
    loader.SetArchive("gd.arc");
    ASSERT_EQ(loader.AddRequestByName("title.4ag", "logo.png", false), S_OK);
    // The requests are in the opposite order to the pictures in the file, so slot 0 must resolve
    // to picture 1 and slot 1 to picture 0. Mixing up slot and picture number would give the wrong
    // sizes.
    ASSERT_EQ(loader.AddRequest("title.4ag", 0, false), S_OK);
    EXPECT_EQ(loader.GetAt(0)->index, -1) << "looked up by Execute in archive mode";
    ASSERT_EQ(loader.Execute(), S_OK);
    EXPECT_EQ(loader.GetAt(0)->index, 1);
    ASSERT_TRUE(PollUntilDone([&] { return loader.Finish(); }));
    EXPECT_TRUE(loader.GetAt(0)->loaded);
    EXPECT_EQ(loader.GetAt(0)->pair.size.cx, 64);
    EXPECT_EQ(TexelOf(*loader.GetAt(1)->pair.system, 7, 7), Argb(7, 7));
    loader.Clear();
    EXPECT_EQ(loader.GetCount(), 0u);

    loader.SetArchive("gd.arc");
    ASSERT_EQ(loader.AddRequestByName("title.4ag", "nobody.png", false), S_OK);
    // The same error as in loose mode, but reported by Execute, because the name is only looked up
    // once the archive is opened. The queue is emptied as well.
    EXPECT_EQ(loader.Execute(), static_cast<HRESULT>(0x80070490u));
    EXPECT_EQ(loader.GetCount(), 0u);
}

TEST_F(TextureLoaders, ClearCancelsRunningJobs) {
    CMrv4agMTTextureLoader loader;
    ASSERT_EQ(loader.AddRequest("bg0000.4ag", 0, true), S_OK);
    ASSERT_EQ(loader.AddRequest("bg0000.4ag", 1, true), S_OK);
    // Pausing before Execute keeps the jobs from completing, so the 0 from Finish below does not
    // depend on timing.
    ASSERT_EQ(worker_.Pause(), kTwOk);
    ASSERT_EQ(loader.Execute(), S_OK);
    EXPECT_EQ(loader.Finish(), 0);
    loader.Clear();
    EXPECT_EQ(loader.GetCount(), 0u);
    EXPECT_EQ(loader.Finish(), 1);
    EXPECT_FALSE(worker_.IsPaused()) << "Clear resumes the worker";
}

TEST_F(TextureLoaders, PictureSheetCutIntoPairs) {
    CSTexture sheet;
    ASSERT_EQ(sheet.Create(&g_Graphics, 64, D3DFMT_A8R8G8B8), S_OK);
    void* bits = nullptr;
    INT pitch = 0;
    ASSERT_EQ(sheet.LockRect(0, nullptr, 0, &bits, &pitch), S_OK);
    for (DWORD y = 0; y < 64; ++y)
        for (DWORD x = 0; x < 64; ++x) reinterpret_cast<DWORD*>(static_cast<BYTE*>(bits) + y * pitch)[x] = Argb(x, y);
    sheet.UnlockRect(0);
    // Right and bottom are exclusive. The second rectangle is 20 x 20 and gets a texture of edge
    // 32; its texel (0, 0) comes from sheet position (20, 5) and its last texel (19, 19) from (39,
    // 24).
    const RECT rects[2] = {{0, 0, 10, 10}, {20, 5, 40, 25}};
    CMrvTexture cut;
    ASSERT_EQ(cut.CreateFromRects(&sheet, 2, rects), S_OK);
    ASSERT_EQ(cut.GetCount(), 2u);
    STexturePair* second = cut.GetAt(1);
    EXPECT_EQ(second->system->GetWidth(), 32u);
    EXPECT_EQ(TexelOf(*second->system, 0, 0), Argb(20, 5));
    EXPECT_EQ(TexelOf(*second->system, 19, 19), Argb(39, 24));
    ASSERT_NE(second->video, nullptr);
    EXPECT_EQ(VideoPixels(second->video), SystemPixels(*second->system));
    EXPECT_EQ(cut.GetAt(2), nullptr);
    cut.Free();
    EXPECT_EQ(cut.GetCount(), 0u);
}

}  // namespace
