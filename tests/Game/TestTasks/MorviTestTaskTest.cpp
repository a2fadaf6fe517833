// The test task and the skinned-mesh task it starts, run frame by frame by the task controller on
// the sample's "model.qarc": loaded by the worker, the camera track selected, the model drawn by the
// draw ring at two animation times (two PNGs), and both tasks freed with the tree.
#include "Game/TestTasks/MorviTest.h"

#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFrameHost.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/morviutility/SkinMeshTask.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/dx/SurfacePng.h"
#include "Platform/win32/PathMap.h"
#include "tests/Common/DirectGraphics/GraphicsFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

class CDrawingHost final : public CNullTaskFrameHost {
public:
    bool HasDevice() override { return true; }
};

class MorviTestTask : public gfxtest::ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        SetMainThread();
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
        std::strcpy(saved_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", tqwin::ToWindowsPath(TQ_SAMPLE_HD).c_str());
        g_TaskController = &tasks_;
        ASSERT_TRUE(tasks_.Initialize(&host_));
        SetTaskProc(tasks_.GetRoot(), EmptyTaskStep, nullptr);
    }
    void TearDown() override {
        tasks_.ReleaseAll();
        g_TaskController = nullptr;
        worker_.Stop();
        g_ThreadWorker = nullptr;
        std::strcpy(g_DataFolder, saved_);
        ResourceTest::TearDown();
    }
    bool Frame() {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        return tasks_.Frame();
    }
    std::vector<std::uint32_t> Shot(const char* png) {
        IDirect3DSurface9* back = nullptr;
        device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        EXPECT_EQ(SaveRenderTargetAsPng(png, back), S_OK);
        std::vector<std::uint32_t> pixels = tqd3d::ReadPixels(back);
        back->Release();
        return pixels;
    }
    static int Lit(const std::vector<std::uint32_t>& pixels) {
        int n = 0;
        for (std::uint32_t p : pixels) n += (p & 0xFFFFFF) != 0;
        return n;
    }

    CThreadWorker worker_;
    CDrawingHost host_;
    CTaskController tasks_;
    char saved_[sizeof g_DataFolder] = {};
};

TEST_F(MorviTestTask, TheTaskTreeLoadsSelectsTheCameraTrackAndDrawsTheModelBending) {
    CTaskInfo* test = nullptr;
    ASSERT_EQ(StartMorviTestTask(&test, tasks_.GetRoot()), S_OK);
    ASSERT_NE(test, nullptr);
    auto* work = dynamic_cast<CMorviTestWork*>(test->GetWork());
    ASSERT_NE(work, nullptr);
    // The test task's first step starts the mesh task; the mesh task loads, then waits for the
    // worker's texture; the test task selects set 0, animation 0 once the tracks are known.
    CSkinMeshTaskWork* mesh = nullptr;
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(Frame());
        mesh = work->meshTask ? dynamic_cast<CSkinMeshTaskWork*>(work->meshTask->GetWork()) : nullptr;
        if (mesh && mesh->animating) break;
        Sleep(2);
    }
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->animating) << "tracks found " << mesh->tracksFound;
    EXPECT_EQ(mesh->tracksFound, 1u);
    ASSERT_NE(mesh->currentTrack, nullptr);
    EXPECT_EQ(mesh->currentTrack->set, 0u);
    ASSERT_NE(mesh->hierarchy.controller, nullptr);
    const double start = mesh->hierarchy.controller->GetTime();
    const std::vector<std::uint32_t> first = Shot("morvitest-task-first.png");
    ASSERT_TRUE(Frame());  // half a period further: bent
    EXPECT_DOUBLE_EQ(mesh->hierarchy.controller->GetTime(), start + 0.5);
    const std::vector<std::uint32_t> later = Shot("morvitest-task-later.png");
    EXPECT_GT(Lit(first), 1000);
    EXPECT_GT(Lit(later), 1000);
    int changed = 0;
    for (std::size_t i = 0; i < first.size(); ++i) changed += (first[i] & 0xFFFFFF) != (later[i] & 0xFFFFFF);
    EXPECT_GT(changed, 1000) << "the model moves between the two frames";

    // Releasing the tree frees the test task and the mesh task under it.
    tasks_.ReleaseAll();
    EXPECT_EQ(tasks_.GetRoot(), nullptr);
}

}  // namespace
