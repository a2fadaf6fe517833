// The staff roll on the sample's roll data and pictures, as an interrupt of a task controller on
// the software device, with a fake clock: the credits scroll over the two skies, the end fades to
// black over the fade-out in frame time and ends the interrupt; the skip rules; the picture and
// key mappings; roll numbers outside the index end the program.
#include "Game/StaffRole/StaffRole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFrameHost.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/TraceLog.h"
#include "Lib/dx/SurfacePng.h"
#include "Platform/win32/PathMap.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"

namespace {

DWORD g_now = 0;
DWORD FakeClock() { return g_now; }

class FrameHost final : public CNullTaskFrameHost {
public:
    bool HasDevice() override { return true; }
    void BeginDrawRing() override {
        g_Graphics.ApplyDefaultStateBlock();
        g_Graphics.ResetViewport();
        g_Graphics.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    }
};

class StaffRoleTest : public imagetest::DeviceTest {
protected:
    static constexpr DWORD kFrameMs = 16;

    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        InitLog();
        SetMainThread();
        ClearExitError();
        std::strcpy(savedFolder_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\",
                      tqwin::ToWindowsPath(std::filesystem::path(TQ_DATA_DIR).string()).c_str());
        ASSERT_EQ(StaffResources_Load(), S_OK);
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
        previous_ = g_TaskController;
        g_TaskController = &controller_;
        ASSERT_TRUE(controller_.Initialize(&host_));
        SetTaskProc(controller_.GetRoot(), EmptyTaskStep, nullptr);
        SetScenarioFrameInput({});
        g_now = 1000;
    }
    void TearDown() override {
        controller_.ReleaseAll();
        g_TaskController = previous_;
        worker_.Stop();
        g_ThreadWorker = nullptr;
        StaffResources_Free();
        SetScenarioFrameInput({});
        std::strcpy(g_DataFolder, savedFolder_);
        ClearExitError();
        imagetest::DeviceTest::TearDown();
    }
    // The roll's interrupt and, once it runs, its roll work on the fake clock.
    // The input of its first frames: what is down when the roll comes in.
    CTWork_StaffRole* Start(SScenarioFrameInput input = {}) {
        EXPECT_EQ(StaffRole_Start(1), S_OK);
        EXPECT_EQ(StaffRole_Start(1), static_cast<HRESULT>(0x80040200)) << "one interrupt at a time";
        for (int i = 0; i < 3 && !Roll(); ++i) Frame(0, input);
        if (CTWork_StaffRole* w = Roll()) {
            w->clock = FakeClock;
            Frame(kFrameMs, input);  // the start: the music, the first layout
        }
        return Roll();
    }
    CTWork_StaffRoleInter* Inter() {
        CTWork_StaffRoleInter* w = nullptr;
        return GetInterruptDepth() && SUCCEEDED(GetTaskWorkOrNull(controller_.GetRoot(), &w)) ? w : nullptr;
    }
    CTWork_StaffRole* Roll() {
        CTWork_StaffRole* w = nullptr;
        return Inter() && IsTaskAlive(Inter()->rollTask) && SUCCEEDED(GetTaskWork(Inter()->rollTask, &w)) ? w : nullptr;
    }
    bool Frame(DWORD ms = kFrameMs, SScenarioFrameInput input = {}) {
        g_now += ms;
        SetScenarioFrameInput(input);
        SetScenarioFrameElapsed(ms);
        return controller_.Frame();
    }
    // Frames of 80 ms until the roll's elapsed time reaches ms.
    void RunTo(DWORD ms) {
        for (int i = 0; i < 10000 && Roll() && Roll()->state == 2 && Roll()->elapsed < ms; ++i)
            Frame(std::min<DWORD>(80, ms - Roll()->elapsed));
    }
    void SavePng(const char* name) {
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(g_Graphics.GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
        EXPECT_EQ(SaveRenderTargetAsPng(tqwin::ToWindowsPath(std::filesystem::absolute(name).string()).c_str(), back),
                  S_OK);
        back->Release();
    }

    FrameHost host_;
    CTaskController controller_;
    CTaskController* previous_ = nullptr;
    CThreadWorker worker_;
    char savedFolder_[sizeof g_DataFolder] = {};
};

TEST_F(StaffRoleTest, TheCreditsScrollOverTheSkiesAndTheEndFadesToBlackInFrameTime) {
    CTWork_StaffRole* roll = Start();
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(g_FramePeriodOverride, 16u);
    const StaffCreditData& credit = *roll->credit;
    RunTo(9000);
    ASSERT_EQ(roll->state, 2);
    // Nine seconds in: the night sky has faded in over the dusk, credits stand on the screen.
    EXPECT_GT(roll->current.frontOpacity, 240);
    SavePng("StaffRole-9s.png");
    int onScreen = 0;
    for (const SStaffItemPlace& p : roll->items) onScreen += p.y > 0 && p.y < 600;
    EXPECT_GE(onScreen, 4);
    // Centred on x 400: the 480-wide items start at 160.
    EXPECT_EQ(roll->items[0].x, 160);
    RunTo(credit.endTime);
    // The closing card stands in the middle when the end comes.
    EXPECT_NEAR(roll->items.back().y, 280, 8);
    SavePng("StaffRole-end.png");
    Frame();
    Frame();
    ASSERT_EQ(roll->state, 4);
    // The fade counts frame time, not the clock: frames of 16 ms take fade-out / 16 frames.
    int frames = 0;
    while (Roll() && frames < 1000) {
        g_now += 5000;  // the clock runs far ahead; the fade does not follow it
        Frame();
        ++frames;
    }
    EXPECT_NEAR(frames, static_cast<int>(credit.fadeOutDuration / kFrameMs), 2);
    for (int i = 0; i < 3 && GetInterruptDepth(); ++i) Frame();
    EXPECT_EQ(GetInterruptDepth(), 0u) << "the interrupt ends with the roll";
    EXPECT_EQ(g_FramePeriodOverride, 0u);
    EXPECT_FALSE(HasExitError());
}

TEST_F(StaffRoleTest, SkipInputEndsTheRollOnlyWhereItMay) {
    struct Case {
        const char* what;
        bool skippable;
        SScenarioFrameInput before, during;
        bool skips;
    } cases[] = {
        {"fast key held from before", true, {0x1000, 0x1000, 0}, {0x1000, 0, 0}, false},
        {"fast key pressed anew", true, {}, {0x1000, 0x1000, 0}, true},
        {"a click", true, {}, {0x1, 0x1, 0}, true},
        {"a click, not skippable", false, {}, {0x1, 0x1, 0}, false},
        {"decide and left held together, not skippable", false, {}, {0x81, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& credit = const_cast<StaffCreditData&>(*GetStaffResources().rolls[0].credit);
        credit.skippable = c.skippable;
        CTWork_StaffRole* roll = Start(c.before);
        ASSERT_NE(roll, nullptr);
        ASSERT_EQ(roll->state, 2);
        Frame(kFrameMs, c.during);
        Frame();
        EXPECT_EQ(roll->state >= 3, c.skips);
        controller_.ReleaseAll();
        ASSERT_TRUE(controller_.Initialize(&host_));
        SetTaskProc(controller_.GetRoot(), EmptyTaskStep, nullptr);
    }
}

TEST_F(StaffRoleTest, PicturesAndKeyValuesMapToSlotsOrToNone) {
    CTWork_StaffRole* roll = Start();
    ASSERT_NE(roll, nullptr);
    // Roll range 1..1, common range 0..0, four extras; slot limit 16.
    EXPECT_EQ(roll->slots.size(), 6u);
    EXPECT_EQ(roll->SlotOfPicture(1), 0);
    EXPECT_EQ(roll->SlotOfPicture(0), 1);
    EXPECT_EQ(roll->SlotOfPicture(2), -1) << "outside both ranges: no slot at all";
    EXPECT_EQ(roll->SlotOfKeyValue(-1), 0) << "the roll's first picture";
    EXPECT_EQ(roll->SlotOfKeyValue(0), -1);
    EXPECT_EQ(roll->SlotOfKeyValue(17), -1);
    EXPECT_EQ(roll->SlotOfKeyValue(18), 2);
    EXPECT_EQ(roll->SlotOfKeyValue(21), 5);
    EXPECT_EQ(roll->SlotOfKeyValue(22), -1);
}

TEST_F(StaffRoleTest, ARollNumberOutsideTheIndexEndsTheProgram) {
    for (DWORD n : {0u, 2u}) {
        SCOPED_TRACE(n);
        ClearExitError();
        ASSERT_EQ(StaffRole_Start(n), S_OK);
        for (int i = 0; i < 3; ++i) controller_.Frame();
        EXPECT_TRUE(HasExitError());
        controller_.ReleaseAll();
        ASSERT_TRUE(controller_.Initialize(&host_));
        SetTaskProc(controller_.GetRoot(), EmptyTaskStep, nullptr);
    }
}

}  // namespace
