/*
 * Drives the start-up and restart steps on the root task with a fake clock, a fake step in place
 * of the parts that follow, and a real worker thread for the loading job. Frame advances the clock
 * and moves the root once, and the tests follow the chain by comparing the root's move procedure.
 * The startup services, the restart slot and the text and object stores are shared by the whole
 * process, so the tests reset or restore what they change.
 */
#include "Common/Tasks/InitialSteps.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Common/AdvObject/Manager.h"
#include "Common/BackLogControl/TextRecord.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "tools/scenario-runner/ScenarioHarness.h"

namespace {

// Temp names of this run: several builds may run these tests at the same time.
std::string UniqueSuffix() {
    // Drawn once per process, so that RepairPath and the test that checks its file build the same
    // name.
    static const std::string suffix = std::to_string(std::random_device{}());
    return suffix;
}


DWORD g_clock = 0;
DWORD FakeClock() { return g_clock; }
int g_logoFrames = 0;
StepResult FakeLogo(CTaskInfo*) {
    ++g_logoFrames;
    return kStepDone;
}

class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStartupServices();
        StartupServices().frameTotalMs = FakeClock;
        StartupServices().logoPartEnter = FakeLogo;
        g_clock = 5000;
        g_logoFrames = 0;
        // A fatal failure in SetUp keeps the test body from running, so no test waits for a job
        // without a worker.
        ASSERT_EQ(worker.Start(nullptr, 0), 0u);
        g_ThreadWorker = &worker;
        root = controller.GetRoot();
        SetTaskProc(root, InitialStep, nullptr);
    }
    void TearDown() override {
        ResetStartupServices();
        worker.Stop();
        g_ThreadWorker = nullptr;
    }
    // One frame of the root with ms of frame time; waits for the worker a little between frames.
    StepResult Frame(DWORD ms) {
        g_clock += ms;
        const StepResult r = root->Move();
        // The worker runs in real time, which the fake clock does not provide, so the frame sleeps
        // while the root waits for the job.
        if (root->GetMoveProc() == WaitInitialJobStep) Sleep(1);
        return r;
    }

    // Must stay declared before controller: members are initialised in this order, and the
    // reference below is bound by reading g_TaskController.
    CScenarioHarness harness;  // log, main thread and a task controller
    CTaskController& controller = *g_TaskController;
    CThreadWorker worker;
    CTaskInfo* root = nullptr;
};

TEST_F(StartUp, ReachesTheLogoOnlyAfterMoreThanASecondOfFrameTime) {
    // Moves the clock from 5000 to 5010, the start time expected below.
    ASSERT_EQ(Frame(10), kStepDone);
    // Frames without frame time until the loading is done (the worker runs at its own pace).
    for (int i = 0; i < 5000 && root->GetMoveProc() != InitialFinishStep; ++i) ASSERT_EQ(Frame(0), kStepDone);
    ASSERT_EQ(root->GetMoveProc(), InitialFinishStep);
    const auto* work = dynamic_cast<CTWork_Initial*>(root->GetWork());
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->startTime, 5010u);
    EXPECT_EQ(GetAppPhase(), 1u);
    // 1000 ms after the start time is not enough: it takes more than that.
    while (g_clock < 5010u + 1000u) ASSERT_EQ(Frame(10), kStepDone);
    EXPECT_EQ(root->GetMoveProc(), InitialFinishStep);
    // The clock goes from 6010 to 6011, which is 1001 ms after the start and the first value past
    // the limit.
    ASSERT_EQ(Frame(1), kStepDone);
    EXPECT_EQ(root->GetMoveProc(), FakeLogo);
    EXPECT_EQ(root->GetWork(), nullptr);
    EXPECT_EQ(GetAppPhase(), 0u);
}

TEST_F(StartUp, SkippedFrameTimeDoesNotCount) {
    for (int i = 0; i < 5000 && root->GetMoveProc() != InitialFinishStep; ++i) ASSERT_EQ(Frame(0), kStepDone);
    // The clock stays at 5000 through all these frames, so the elapsed time is 0 however many of
    // them run.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Frame(0), kStepDone);
    EXPECT_EQ(root->GetMoveProc(), InitialFinishStep);
}

HRESULT MissingLayout(const CThreadJob_Initial*) { return static_cast<HRESULT>(0x80070002u); }

TEST_F(StartUp, AFailingJobStepEndsTheStartUp) {
    // Only this one step is replaced. It runs on the worker, so its failure reaches the root some
    // frames later, and the loop below allows up to 500 for it.
    StartupServices().jobSteps[3] = MissingLayout;
    StepResult r = kStepDone;
    for (int i = 0; i < 500 && r == kStepDone; ++i) r = Frame(16);
    EXPECT_EQ(r, kStepError);
    // A missing file: installed data broken, with the HRESULT as code.
    EXPECT_EQ(GetExitError().errorClass, 3u);
    EXPECT_EQ(GetExitError().type, 3u);
    EXPECT_EQ(GetExitError().code, 0x80070002u);
}

TEST_F(StartUp, AWorkLeftOnTheRootIsRefused) {
    ASSERT_EQ(Frame(16), kStepDone);
    // Enters the first step again while the work made by the frame before is still attached to the
    // root.
    SetTaskProc(root, InitialStep, nullptr);
    EXPECT_EQ(Frame(16), kStepError);
}

bool g_slotPathAsked = false;
bool RepairPath(char* buffer, std::size_t size, DWORD slot) {
    g_slotPathAsked = slot == 700;
    std::snprintf(buffer, size, "%s", (std::filesystem::temp_directory_path() / ("tq-repair-700-" + UniqueSuffix() + ".bin")).string().c_str());
    // The path is handed over with Windows separators, while the test checks the same file through
    // its native path.
    for (char* p = buffer; *p; ++p)
        if (*p == '/') *p = '\\';
    return true;
}

TEST_F(StartUp, TheRepairSaveIsDeletedAndAMissingOneIsFine) {
    const auto path = std::filesystem::temp_directory_path() / ("tq-repair-700-" + UniqueSuffix() + ".bin");
    // The temporary stream closes at the end of this statement, so the file is complete and closed
    // before it is deleted.
    std::ofstream(path) << "x";
    StartupServices().formatSaveSlotPath = RepairPath;
    EXPECT_EQ(DeleteRepairSaveFile(), S_OK);
    EXPECT_TRUE(g_slotPathAsked);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(DeleteRepairSaveFile(), S_OK);
}

TEST(StartUpJob, CancelIsSeenBetweenSteps) {
    struct Handler : IThreadJobHandlerInterface {
        // The handler never asks for a cancel, so the kJobCancelled below can only come from the
        // job's own flag set by Cancel.
        bool IsCancelRequested() override { return false; }
        DWORD Lock() override { return 0; }
        void Unlock() override {}
        void SetResult(DWORD v) override { result = v; }
        DWORD result = 0;
    } handler;
    CThreadJob_Initial job;
    EXPECT_FALSE(IsInitialJobCancelled(&job));
    job.Cancel();
    EXPECT_TRUE(IsInitialJobCancelled(&job));
    EXPECT_EQ(job.Run(&handler), kJobCancelled);
}

int g_resets = 0, g_deletes = 0, g_restored[3] = {};
void CountReset() { ++g_resets; }
void CountDelete() { ++g_deletes; }
HRESULT RestoreA(DWORD) { return ++g_restored[0], S_OK; }
HRESULT RestoreB(DWORD) { return ++g_restored[1], E_FAIL; }  // logged, the restart goes on
HRESULT RestoreC(DWORD) { return ++g_restored[2], S_OK; }

TEST_F(StartUp, RestartChain) {
    struct Case { DWORD slot; int deletes; int a, b, c; };
    // Slot 0 deletes twice and restores nothing. Slot 7 deletes nothing and calls all three
    // restores, the third one even though RestoreB fails. Slot 54 calls the first restore only.
    const Case cases[] = {{0, 2, 0, 0, 0}, {7, 0, 1, 1, 1}, {54, 0, 1, 0, 0}};
    for (const Case& c : cases) {
        g_resets = g_deletes = 0;
        g_restored[0] = g_restored[1] = g_restored[2] = 0;
        StartupServices().resetGameState = CountReset;
        StartupServices().deleteWorking54 = CountDelete;
        StartupServices().restoreWorking[0] = RestoreA;
        StartupServices().restoreWorking[1] = RestoreB;
        StartupServices().restoreWorking[2] = RestoreC;
        StartupServices().advPartEnter = FakeLogo;
        g_RestartSlot = c.slot;
        SetTaskProc(root, ResetForNewGame, nullptr);
        for (int i = 0; i < 5 && root->GetMoveProc() != FakeLogo; ++i) ASSERT_EQ(Frame(16), kStepDone);
        EXPECT_EQ(root->GetMoveProc(), FakeLogo) << c.slot;
        EXPECT_EQ(g_resets, 1) << c.slot;
        EXPECT_EQ(g_deletes, c.deletes) << c.slot;
        EXPECT_EQ(g_restored[0], c.a) << c.slot;
        EXPECT_EQ(g_restored[1], c.b) << c.slot;
        EXPECT_EQ(g_restored[2], c.c) << c.slot;
        EXPECT_EQ(GetAppPhase(), 0u);
    }
    // The slot is a global, and the last case left 54 in it.
    g_RestartSlot = 0;
}

TEST_F(StartUp, ResetLocalStateClearsWhatASavedGameCarries) {
    LocalSceneParam_SetName("scene");
    LocalSceneParam_SetRestorePointName("rp");
    CAdvTextInfoPack* pack = GetAdvTextInfoPack(0);
    ASSERT_EQ(pack->Stream().AddText("a page"), S_OK);
    ASSERT_EQ(pack->SetSkinName("Other"), S_OK);
    ResetLocalState();
    EXPECT_STREQ(LocalSceneParam_GetRestorePointName(), "");
    // The name only has to differ from the one set above; the restore point name has to be empty.
    EXPECT_STRNE(LocalSceneParam_GetName(), "scene");
    EXPECT_FALSE(pack->HasText());
    EXPECT_STREQ(pack->SkinName(), "Normal");
}

// Return to the title, new game, twice: nothing of the game before survives into the next.
TEST_F(StartUp, ANewGameStartsWithoutTheLastOnesHistoryObjectsAndWindows) {
    AdvObject::CManager& objects = AdvObject::GlobalManager();
    // The object manager is global and may already be live, so it is released at the end only if
    // this test initialised it.
    const bool wasLive = objects.IsLive();
    if (!wasLive) {
        ASSERT_EQ(objects.Initialize(800, 600, &controller, &g_Graphics, 10), S_OK);
    }
    StartupServices().advPartEnter = FakeLogo;
    g_RestartSlot = 0;
    // The second round shows that the stores can be filled again after a reset and are emptied
    // again.
    for (int game = 0; game < 2; ++game) {
        ASSERT_EQ(TextHistory().AddEmptyLines(3), S_OK);
        ASSERT_NE(objects.CreateObject(40 + game, 0, 0, "left over"), nullptr);
        ASSERT_EQ(objects.AddPresetSet(std::make_unique<AdvObject::CPresetModuleSet>()), S_OK);
        ASSERT_EQ(GetAdvTextInfoPack(0)->Stream().AddText("an old page"), S_OK);
        SetTaskProc(root, ResetForNewGame, nullptr);
        for (int i = 0; i < 5 && root->GetMoveProc() != FakeLogo; ++i) ASSERT_EQ(Frame(16), kStepDone);
        ASSERT_EQ(root->GetMoveProc(), FakeLogo) << game;
        EXPECT_EQ(TextHistory().GetLineCount(), 0u) << game;
        EXPECT_EQ(TextHistory().PageNumber(), 1) << game;
        EXPECT_TRUE(objects.Objects().empty()) << game;
        EXPECT_EQ(objects.GetPresetSetCount(), 0u) << game;
        EXPECT_FALSE(GetAdvTextInfoPack(0)->HasText()) << game;
    }
    if (!wasLive) objects.Release();
}

}  // namespace
