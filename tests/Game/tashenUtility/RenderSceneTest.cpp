// The scene renderer and its texture list over a data folder of the test's own (scene files, 4ag
// packs and archives built in code), and the sample's room drawn into PNGs.
#include "Game/slgpart/SLGSetDefaultFilter.h"
#include "Game/tashenUtility/RenderScene.h"
#include "Game/tashenUtility/RenderStateCache.h"

#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "Lib/dx/SurfacePng.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tests/Game/tashenUtility/SceneTestFiles.h"
#include "tools/gaf004/Gaf004Writer.h"
#include "tools/qarc/QarcWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace fs = std::filesystem;

namespace {

using scenetest::Bytes;

// The colour Solid paints, as 0xRRGGBB. Solid makes no use of its second argument and takes the
// colour from here, so Png has to set it before it starts the encoder.
DWORD g_fill = 0;
// Puts red first: a fill of 0xFF0000 gives the bytes FF, 00, 00.
int Solid(SEncodePixel* p, void*) {
    p->pixel[0] = static_cast<BYTE>(g_fill >> 16);
    p->pixel[1] = static_cast<BYTE>(g_fill >> 8);
    p->pixel[2] = static_cast<BYTE>(g_fill);
    return 0;
}
imagetest::Bytes Png(LONG edge, DWORD rgb) {
    g_fill = rgb;
    return imagetest::EncodePng(edge, edge, 2, Solid);
}

// Image 0 a 16-pixel red square, image 1 an 8-pixel blue one.
imagetest::Bytes RoomPack() {
    // The position in this vector is the image number that texture slots ask for, so swapping the
    // two would swap the widths the tests expect.
    std::vector<gaf004tool::SPackedPicture> pictures(2);
    pictures[0].color = Png(16, 0xFF0000);
    pictures[1].color = Png(8, 0x0000FF);
    return gaf004tool::Build4ag("room0000.4ag", pictures, kGaf004DefaultFormatId);
}

// Gives each test a data folder named after the process id, a running worker in g_ThreadWorker and
// an empty state cache. The cache, the folder name and the worker pointer are globals, so whatever
// SetUp changes in them TearDown has to put back.
class RenderScene : public imagetest::DeviceTest {
protected:
    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        SetMainThread();
        host_ = fs::temp_directory_path() / ("renderscene-" + std::to_string(getpid()));
        fs::create_directories(host_ / "o3d");
        std::strcpy(saved_, g_DataFolder);
        // The trailing backslash belongs to the value: paths are made by appending straight to it,
        // as the slot rules test does with "o3d\\room0000.4ag".
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(host_.string()).c_str());
        // The worker is published only once it has started, so a failed start leaves the global
        // pointer alone.
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
        RenderStateCache_Reset();
    }
    void TearDown() override {
        // The scene goes first, while the worker and the device it was using still stand. The
        // worker stops before its global pointer is cleared, and the base class comes last.
        scene_.reset();
        RenderStateCache_Reset();
        worker_.Stop();
        g_ThreadWorker = nullptr;
        std::strcpy(g_DataFolder, saved_);
        std::error_code ec;
        // The overload with an error code doesn't throw when the folder can't be removed, so the
        // base class still gets its turn.
        fs::remove_all(host_, ec);
        imagetest::DeviceTest::TearDown();
    }
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the next call opens it. SetUp makes only the o3d subfolder; a name in another one
    // would not be written.
    void Write(const fs::path& name, const Bytes& b) {
        std::ofstream(host_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // Made on first use, so a test of the texture list alone creates no scene. Later calls give
    // the same object, which is how the tests open one file after another in one scene.
    CRenderScene& Scene() {
        if (!scene_) scene_ = std::make_unique<CRenderScene>();
        return *scene_;
    }
    // Open, the four reads, the fog and the background texture load, as the scene's user does.
    HRESULT OpenAndRead(const char* content = "room.wed") {
        // Each step runs only if the one before it succeeded, and the first failure is what comes
        // back. The filter set-up is an EXPECT because gtest's ASSERT can't be used in a function
        // that returns a value. The file is left open, since LoadTexture follows.
        CRenderScene& s = Scene();
        EXPECT_EQ(SLGSetDefaultFilter(&s), S_OK);
        HRESULT hr = s.OpenFile("o3d.arc", content);
        if (SUCCEEDED(hr)) hr = s.ReadScene();
        if (SUCCEEDED(hr)) hr = s.LoadSurfElemObj();
        if (SUCCEEDED(hr)) hr = s.LoadTextureChunk();
        if (SUCCEEDED(hr)) hr = s.LoadInfo();
        if (SUCCEEDED(hr)) hr = s.ApplyFogParams();
        return hr;
    }
    // Polls as the scene's user does; the last poll's HRESULT.
    bool WaitLoaded(HRESULT* hr) {
        // Up to 5000 polls with a sleep of at least 1 ms between them, so about five seconds or
        // more. A false result has two meanings: with a failed hr a job went wrong, with a
        // successful one the time ran out.
        for (int i = 0; i < 5000; ++i) {
            if (Scene().IsTextureLoadingFinished(hr)) return true;
            if (FAILED(*hr)) return false;
            Sleep(1);
        }
        return false;
    }

    fs::path host_;
    char saved_[MAX_PATH + 1] = {};
    CThreadWorker worker_;
    std::unique_ptr<CRenderScene> scene_;
};

TEST_F(RenderScene, TheTextureListLoadsALoose4agFromItsStartAndLinksEveryNameToItsMaterials) {
    // The first texture is renamed in the list and in the material alike, because materials find
    // their textures by name.
    tq::wed::Scene s = scenetest::SmallScene();
    // A name longer than 127 bytes still links.
    const std::string longName(200, 'w');
    s.textures[0] = longName + ".png";
    s.materials[0].image1 = s.textures[0];
    Write("o3d/room.wed", tq::wed::BuildScene(s));
    Write("o3d/room0000.4ag", RoomPack());
    ASSERT_EQ(OpenAndRead(), S_OK);
    ASSERT_EQ(Scene().LoadTexture(false), S_OK);
    HRESULT hr = S_OK;
    ASSERT_TRUE(WaitLoaded(&hr)) << std::hex << hr;
    ASSERT_EQ(Scene().UpdateTexture(), S_OK);
    // Closed before the checks, so textures and material links have to outlast the open file.
    Scene().CloseFile();

    // Slots in name order: sky.png (image 1, 8 px), then the long name (image 0, 16 px).
    const CSorvaneTextureList& list = Scene().Textures();
    ASSERT_EQ(list.Count(), 2);
    // The file lists the long name first, but "s" sorts before "w". Slot number and image number
    // therefore differ: slot 0 holds image 1 and slot 1 image 0.
    EXPECT_EQ(list.Slot(0).name, "sky.png");
    EXPECT_EQ(list.Slot(0).index, 1);
    EXPECT_EQ(list.Slot(1).name, longName + ".png");
    ASSERT_NE(list.Slot(0).device, nullptr);
    ASSERT_NE(list.Slot(1).device, nullptr);
    EXPECT_EQ(list.Slot(0).device->GetWidth(), 8u);
    EXPECT_EQ(list.Slot(1).device->GetWidth(), 16u);
    const SSceneMaterial* red = Scene().Content().Materials().Find("red");
    const SSceneMaterial* glass = Scene().Content().Materials().Find("glass");
    ASSERT_TRUE(red && glass);
    // Compares pointers: the material must hold the very Direct3D texture that the slot's device
    // object wraps, not an equal copy.
    EXPECT_EQ(red->textures[0], list.Slot(1).device->GetD3DObject());
    EXPECT_EQ(glass->textures[1], list.Slot(0).device->GetD3DObject());

    // Suspended and restored: the device textures are the same objects, filled again.
    Scene().SuspendTextures();
    EXPECT_EQ(Scene().UpdateTexture(), S_OK);
    // The material was looked up before the suspend and is not looked up again, so the pointer it
    // holds must still be the slot's texture.
    EXPECT_EQ(red->textures[0], list.Slot(1).device->GetD3DObject());
}

TEST_F(RenderScene, TexturesComeFromTheArchiveWhenNoLooseFileExistsSynchronouslyOrNot) {
    CQarcWriter arc;
    // Goes in ahead of the others, so that a load which ignored where the pack begins inside the
    // archive could not pass.
    ASSERT_TRUE(arc.Add("padding.bin", Bytes(1000, 7)));
    ASSERT_TRUE(arc.Add("room.wed", tq::wed::BuildScene(scenetest::SmallScene())));
    ASSERT_TRUE(arc.Add("room0000.4ag", RoomPack()));
    ASSERT_TRUE(WriteHostFile((host_ / "o3d.arc").string(), arc.BuildSingle()));
    // Both rounds use the same scene object with no CloseFile between them, so the second also
    // opens over a file that is still open. The synchronous load is polled like the other one and
    // must report itself finished.
    for (bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous);
        ASSERT_EQ(OpenAndRead(), S_OK);
        ASSERT_EQ(Scene().LoadTexture(synchronous), S_OK);
        HRESULT hr = S_OK;
        ASSERT_TRUE(WaitLoaded(&hr)) << std::hex << hr;
        ASSERT_EQ(Scene().UpdateTexture(), S_OK);
        EXPECT_EQ(Scene().Textures().Slot(0).device->GetWidth(), 8u);
        EXPECT_EQ(Scene().Textures().Slot(1).device->GetWidth(), 16u);
    }
}

TEST_F(RenderScene, AFailedJobFailsEveryPollAndAPendingSlotCannotBeSetAgain) {
    tq::wed::Scene s = scenetest::SmallScene();
    // The new name is third in the list and so asks for image 2, while RoomPack holds only 0 and
    // 1. Its job is the one that fails.
    s.textures.push_back("third.png");  // image 2: the pack has two
    Write("o3d/room.wed", tq::wed::BuildScene(s));
    Write("o3d/room0000.4ag", RoomPack());
    ASSERT_EQ(OpenAndRead(), S_OK);
    // With the worker paused the jobs are sure to be still queued for the next checks; otherwise
    // these would race with the loading.
    worker_.Pause();
    ASSERT_EQ(Scene().LoadTexture(false), S_OK);
    EXPECT_EQ(Scene().Textures().SetTextureParam(0, 0, "x"), E_FAIL);
    HRESULT hr = S_OK;
    EXPECT_FALSE(Scene().IsTextureLoadingFinished(&hr));
    EXPECT_EQ(hr, S_OK) << "still queued";
    worker_.Resume();
    EXPECT_FALSE(WaitLoaded(&hr));
    // WaitLoaded is also false when time runs out, so the sign of hr is what shows that a job
    // failed.
    EXPECT_LT(hr, 0);
    // Starts as a success, so finding the old failure in it proves that the second poll wrote it
    // again.
    HRESULT again = S_OK;
    EXPECT_FALSE(Scene().IsTextureLoadingFinished(&again));
    EXPECT_EQ(again, hr) << "a load wait must end";
    EXPECT_EQ(Scene().UpdateTexture(), hr);
}

TEST_F(RenderScene, TheDeviceSetUpGivesTheSceneItsStatesAndTheCacheItsDevice) {
    IDirect3DDevice9* device = g_Graphics.GetDevice();
    // Lighting is switched on beforehand, so the FALSE read further down can only come from the
    // set-up with a scene.
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    EXPECT_EQ(SLGSetDefaultFilter(nullptr), S_OK);
    EXPECT_EQ(RenderStateCache_GetDevice(), nullptr) << "without a scene only the filters";
    DWORD mip = 0;
    device->GetSamplerState(1, D3DSAMP_MIPFILTER, &mip);
    EXPECT_EQ(mip, DWORD(g_Graphics.IsMipmapDisabled() ? D3DTEXF_NONE : D3DTEXF_LINEAR)) << "as the boot settings say";
    ASSERT_EQ(SLGSetDefaultFilter(&Scene()), S_OK);
    EXPECT_EQ(RenderStateCache_GetDevice(), device);
    DWORD lighting = 1, z = 0, func = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    device->GetRenderState(D3DRS_ZENABLE, &z);
    device->GetRenderState(D3DRS_ZFUNC, &func);
    EXPECT_EQ(lighting, DWORD{FALSE});
    EXPECT_EQ(z, DWORD{TRUE});
    EXPECT_EQ(func, DWORD{D3DCMP_LESSEQUAL});
    // The fog now reaches the device: on with its range, off with the vertex mode none.
    Scene().Fog().SetRange(900, 100);
    ASSERT_EQ(Scene().Fog().Apply(true, true), S_OK);
    DWORD on = 0, start = 0, mode = 0;
    device->GetRenderState(D3DRS_FOGENABLE, &on);
    device->GetRenderState(D3DRS_FOGSTART, &start);
    device->GetRenderState(D3DRS_FOGVERTEXMODE, &mode);
    EXPECT_EQ(on, DWORD{TRUE});
    // The range went in as 900, 100 and the start reads back as 100: the lower value becomes the
    // start even when it is given second. Direct3D keeps this state as the bits of a float in a
    // DWORD, hence the bit_cast.
    EXPECT_EQ(std::bit_cast<float>(start), 100.0f);
    EXPECT_EQ(mode, DWORD{D3DFOG_LINEAR});
    ASSERT_EQ(Scene().Fog().Apply(false, true), S_OK);
    device->GetRenderState(D3DRS_FOGENABLE, &on);
    device->GetRenderState(D3DRS_FOGVERTEXMODE, &mode);
    EXPECT_EQ(on, DWORD{FALSE});
    EXPECT_EQ(mode, DWORD{D3DFOG_NONE});
    EXPECT_EQ(CSceneFog().Apply(true, true), E_FAIL) << "no device yet";
}

TEST_F(RenderScene, TheTextureListsSlotRules) {
    Write("o3d/room0000.4ag", RoomPack());
    const std::string pack = std::string(g_DataFolder) + "o3d\\room0000.4ag";
    CSorvaneTextureList list;
    EXPECT_EQ(list.SetTextureParam(0, 0, "a"), static_cast<HRESULT>(0x80040203u)) << "before Startup";
    ASSERT_EQ(list.Startup(3), S_OK);
    // Startup(3) makes slots 0 to 2, so 3 is the first number out of range.
    EXPECT_EQ(list.SetTextureParam(3, 0, "a"), E_INVALIDARG);
    // An empty slot first: a synchronous load loads nothing.
    ASSERT_EQ(list.SetTextureParam(1, 0, "red"), S_OK);
    int count = 3;
    // Slot 1 is set but slot 0 is not, and the search ends at the first empty slot. It finds
    // nothing, and the load succeeds without touching slot 1. Slots must therefore be filled from
    // 0 without gaps.
    EXPECT_EQ(list.FindFirstUnloaded(&count), -1);
    EXPECT_EQ(list.LoadTexture(nullptr, pack.c_str(), 0), S_OK);
    EXPECT_FALSE(list.IsLoaded(1));
    // Filled in order, the first unloaded slot counts what is left.
    ASSERT_EQ(list.SetTextureParam(0, 1, "blue"), S_OK);
    ASSERT_EQ(list.SetTextureParam(2, 1, "blue2"), S_OK);
    count = 3;
    EXPECT_EQ(list.FindFirstUnloaded(&count), 0);
    // No archive is given, so the path names the pack itself. Slot 1, passed over before, is now
    // loaded with its neighbours.
    EXPECT_EQ(list.LoadTexture(nullptr, pack.c_str(), 0), S_OK);
    EXPECT_TRUE(list.IsLoaded(0) && list.IsLoaded(1) && list.IsLoaded(2));
    ASSERT_EQ(list.UpdateAll(), S_OK);
    CVTexture* before = list.Slot(1).device;
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->GetWidth(), 16u);
    // The slot's picture changes size: a new device texture of the new size.
    ASSERT_EQ(list.SetTextureParam(1, 1, "red"), S_OK);
    EXPECT_EQ(list.LoadTexture(nullptr, pack.c_str(), 0), S_OK);
    ASSERT_EQ(list.UpdateTexture(1), S_OK);
    EXPECT_EQ(list.Slot(1).device->GetWidth(), 8u);

    // Posting fails half-way (no such pack): the failure, and the worker runs again.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(list.SetTextureParam(i, 0, "x"), S_OK) << i;
    EXPECT_LT(list.LoadTextureAS(nullptr, (pack + ".none").c_str()), 0);
    EXPECT_FALSE(worker_.IsPaused());
    EXPECT_EQ(list.LoadTextureAS(nullptr, nullptr), E_INVALIDARG);
    list.Release();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(RenderScene, TheStoredDigestsGuardTheVerifiedReads) {
    // Digest entries: 2 ELEM, 3 OBJ, 4 SURF, 5 TXTR, 7 INFO.
    tq::wed::Scene s = scenetest::SmallScene();
    // Gives the scene an INFO chunk, which the last case needs: its chunk must be found and its
    // digest broken.
    s.projection = tq::wed::Projection{};
    const Bytes good = tq::wed::BuildScene(s);
    Write("o3d/room.wed", good);
    ASSERT_EQ(OpenAndRead(), S_OK);

    struct Case {
        int entry;
        bool upper;
        HRESULT (CRenderScene::*read)();
    };
    // LoadSurfElemObj has three cases because it checks three digests, one each for SURF, ELEM and
    // OBJ; breaking any one of them must fail the whole read.
    const Case cases[] = {{4, false, &CRenderScene::LoadSurfElemObj}, {2, true, &CRenderScene::LoadSurfElemObj},
                          {3, false, &CRenderScene::LoadSurfElemObj}, {5, true, &CRenderScene::LoadTextureChunk},
                          {7, false, &CRenderScene::LoadInfo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Bytes bad = good;
        const std::string text(bad.begin(), bad.end());
        // The entry's stored text is the MD5 of the chunk's data.
        CMMChankCheck chunk;
        // From the second round on this opens the file the round before left with a broken digest.
        // That does no harm: only digest text was altered, so the chunk data still hashes to the
        // text found in the good file.
        ASSERT_EQ(Scene().OpenFile("o3d.arc", "room.wed"), S_OK);
        // In the order of the digest entries, so an entry number picks its chunk: tags[4] is SURF.
        const DWORD tags[] = {wed::kVera, wed::kScen, wed::kElem, wed::kObj, wed::kSurf, wed::kTxtr, wed::kMap, wed::kInfo};
        ASSERT_TRUE(Scene().Content().FindChunk(chunk, tags[c.entry]));
        const SChankEntry* e = chunk.Find(0);
        const BYTE* data = chunk.GetData(e);
        const std::string hex = tq::wed::Md5Hex(Bytes(data, data + e->DataSize()));
        const std::size_t pos = text.find(hex);
        ASSERT_NE(pos, std::string::npos);
        if (c.upper) {
            // The digest keeps its value and changes only its case, so the refusal shows that the
            // comparison is exact and wants lower case. A digest of digits alone would come out
            // unchanged, and then its first character is replaced.
            for (std::size_t i = 0; i < 32; ++i) bad[pos + i] = static_cast<BYTE>(std::toupper(bad[pos + i]));
            if (bad == good) bad[pos] = bad[pos] == 'A' ? 'B' : 'A';
        } else {
            // Changes one digit and keeps the length of 32: a last "0" becomes "1", anything else
            // becomes "0".
            bad[pos + 31] = bad[pos + 31] == '0' ? '1' : '0';
        }
        Scene().CloseFile();
        Write("o3d/room.wed", bad);
        ASSERT_EQ(Scene().OpenFile("o3d.arc", "room.wed"), S_OK);
        ASSERT_EQ(Scene().ReadScene(), S_OK) << "the first read checks nothing";
        EXPECT_EQ((Scene().*c.read)(), E_FAIL);
    }
}

TEST_F(RenderScene, OpeningNeedsTheDigestsAndALooseSceneWinsOverTheArchive) {
    tq::wed::Scene s = scenetest::SmallScene();
    s.md5 = false;
    Write("o3d/room.wed", tq::wed::BuildScene(s));
    EXPECT_EQ(Scene().OpenFile("o3d.arc", "room.wed"), E_FAIL);
    EXPECT_NE(std::string(Scene().GetMessage()).find("MD5"), std::string::npos);
    EXPECT_EQ(Scene().GetLastResult(), E_FAIL);
    // At this point the folder holds neither a loose none.wed nor an archive.
    EXPECT_LT(Scene().OpenFile("o3d.arc", "none.wed"), 0);

    // The archive holds a scene with one object, the loose file one with two.
    tq::wed::Scene two = scenetest::SmallScene();
    // The object count tells the two sources apart: 2 means the loose file was read, 1 the
    // archive.
    two.objects.push_back(two.objects[0]);
    CQarcWriter arc;
    ASSERT_TRUE(arc.Add("room.wed", tq::wed::BuildScene(scenetest::SmallScene())));
    ASSERT_TRUE(WriteHostFile((host_ / "o3d.arc").string(), arc.BuildSingle()));
    Write("o3d/room.wed", tq::wed::BuildScene(two));
    ASSERT_EQ(OpenAndRead(), S_OK);
    EXPECT_EQ(Scene().Content().GetObjectCount(), 2);
    EXPECT_STREQ(Scene().GetPath(1), "o3d\\room.wed");
    // Nothing but the loose file goes away; the same call must now fall back to the archive.
    fs::remove(host_ / "o3d" / "room.wed");
    ASSERT_EQ(OpenAndRead(), S_OK);
    EXPECT_EQ(Scene().Content().GetObjectCount(), 1);
}

TEST_F(RenderScene, ASceneWithoutTexturesOrInfoKeepsTheDefaults) {
    tq::wed::Scene s = scenetest::SmallScene();
    s.textures.clear();
    Write("o3d/room.wed", tq::wed::BuildScene(s));
    ASSERT_EQ(OpenAndRead(), S_OK);
    EXPECT_EQ(Scene().LoadTexture(false), S_OK);
    EXPECT_NE(std::string(Scene().GetMessage()).find("スキップ"), std::string::npos);
    // Starts as a failure although nothing was queued: a scene without textures must count as
    // finished at the first poll.
    HRESULT hr = E_FAIL;
    EXPECT_TRUE(Scene().IsTextureLoadingFinished(&hr));
    // Zeroed first, so the values other than 0 below must have been written by the scene.
    SSceneParams p{};
    ASSERT_EQ(Scene().GetSceneParams(&p), S_OK);
    EXPECT_EQ(p.params[0], 75.0f);
    EXPECT_EQ(p.fogOn, 0u);
    EXPECT_EQ(p.fogEnd, 2500.0f);
    EXPECT_EQ(p.fogStart, 500.0f);
    EXPECT_EQ(p.bloomBlur, 4u);
    EXPECT_EQ(p.bloomPower, 255u);
    EXPECT_EQ(p.color, 0xFF000000u);
    EXPECT_FALSE(Scene().IsFogEnabled());
    // A quarter of pi, which is 45 degrees in radians.
    EXPECT_NEAR(Scene().Camera().GetFieldOfView(), 0.7853982f, 1e-6);
    EXPECT_EQ(Scene().Camera().GetFar(), 500.0f);
    // A software-processing device refuses the hardware switch: the frame draws all the same.
    Scene().SetHardwareVertexProcessing(true);
    IDirect3DDevice9* device = g_Graphics.GetDevice();
    device->BeginScene();
    EXPECT_EQ(Scene().Draw(0, nullptr), S_OK);
    device->EndScene();
}

}  // namespace
