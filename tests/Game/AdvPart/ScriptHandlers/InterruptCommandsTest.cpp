// The runners of the game's own commands (arguments, continuation or the same frame; the
// interrupt wait), their skip test, and opcode 334: the adventure fades out, the suspension task
// fades in, waits for a left click or Enter only, fades out, and the adventure comes back without
// its objects and goes on.
#include <gtest/gtest.h>

#include "Common/ScenarioControl/OpcodeTable.h"
#include "Common/TaskSystem/TaskController.h"
#include "Game/AdvPart/ScriptHandlers/CommandRunners.h"
#include "Game/AdvPart/ScriptHandlers/SuspendAdventure.h"
#include "Lib/app/InputPlus.h"
#include "tests/Game/AdvPart/ScriptHandlers/HandlerWorld.h"

using namespace handlertest;

namespace {

// Binds opcode 333 to small handlers of its own and drives them, and the real opcode 334, through
// whole adventure frames. Bodies and continuations leave what they saw in g_seen and
// g_continuationFrames, which SetUp clears, while the scenario marks its progress in $c; the
// checks compare the two after a known number of frames. Key presses reach a frame through input_,
// latched by FrameWith for that frame alone. The opcode has to be bound before the scenario
// reaches it, and TearDown unbinds it because the binding outlives the fixture.
constexpr DWORD kTestOpcode = 333;

struct SSeen {
    int calls = 0;
    // Tells a call without an accessor from one with an empty argument list: count and first are 0
    // in both.
    bool nullArgs = false;
    DWORD count = 0;
    LONG first = 0;
    DWORD value = 0;
};
SSeen g_seen;
int g_continuationFrames = 0;

// Keeps the default continuation when its first argument is not 0.
HRESULT RecordingBody(CTaskInfo*, CParamCtrl3* args, DWORD value, ScenarioCommandHandler* continuation) {
    ++g_seen.calls;
    g_seen.nullArgs = args == nullptr;
    g_seen.count = args ? args->Count() : 0;
    g_seen.first = args ? args->GetInt(0) : 0;
    g_seen.value = value;
    // Clearing the continuation lets the runner go on with the next command at once; otherwise it
    // installs ThreeFrames. So "op 333 value 0x12345 0 8" ends in its own frame and "op 333 1"
    // does not.
    if (!args || args->GetInt(0) == 0) *continuation = nullptr;
    return S_OK;
}

// Calls one and two return S_OK and stay installed, the third moves on. The count is not reset
// here, so a second waiting command in the same test would move on at its first call.
HRESULT ThreeFrames(CTaskInfo* task, CTWork_Scenario*, bool*) {
    return ++g_continuationFrames < 3 ? S_OK : NextCommand(task, nullptr, 0);
}

HRESULT APS_Recording(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return AdvPart::RunScriptCommandWithParams(task, work, again, RecordingBody, ThreeFrames);
}

// A boot object that makes no task: its boot fails.
class CEmptyBoot : public IBootInter {
public:
    // Reports success but leaves the task pointer unwritten, so the failure can only be noticed by
    // the missing task.
    HRESULT CreateInterruptTask(CTaskInfo**) override { return S_OK; }
};
HRESULT EmptyBootBody(CTaskInfo*, CParamCtrl3*, DWORD, CTWork_Adventure* adv) {
    adv->pendingBoot = std::make_unique<CEmptyBoot>();
    return adv->BeginInterrupt();
}
HRESULT APS_EmptyBoot(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return AdvPart::RunInterruptCommand(task, work, again, EmptyBootBody);
}

class InterruptCommands : public HandlerWorld {
protected:
    void SetUp() override {
        HandlerWorld::SetUp();
        g_seen = {};
        g_continuationFrames = 0;
        input_.SetClock(advparttest::FakeClock);
        SetScenarioFrameSources(nullptr, &input_, nullptr);
        // Replaces the hook of HandlerWorld::SetUp, so it has to render the sound itself; only the
        // depth clear is dropped, as no 3D scene is drawn here.
        harness_->SetFrameHook([this] {
            tqds::RenderVirtual(tqds::kOutputRate * kFrameMs / 1000);
            g_Graphics.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        });
    }
    void TearDown() override {
        BindAdventureOpcode(kTestOpcode, nullptr);
        // The frame sources point to input_, a member of this fixture, so they are withdrawn
        // before it is destroyed.
        SetScenarioFrameSources(nullptr, nullptr, nullptr);
        HandlerWorld::TearDown();
    }
    // One frame with the key (a virtual key) newly pressed.
    bool FrameWith(UINT key) {
        if (key == VK_LBUTTON) input_.LatchMouseButton(WM_LBUTTONDOWN);
        else if (key == VK_RBUTTON) input_.LatchMouseButton(WM_RBUTTONDOWN);
        else input_.LatchKey(key);
        input_.UpdateKeys(false, false, kFrameMs);
        const bool ok = Frame();
        // Clearing and updating once more ends the press here; otherwise it could carry over into
        // the next frame.
        input_.ClearKeys();
        input_.UpdateKeys(false, false, kFrameMs);
        return ok;
    }
    bool Interrupted() const { return g_TaskController->GetInterruptDepth() > 0; }
    // During an interrupt the controller's root is the pushed one, so the cast finds the
    // suspension task there; with another root in place the result is null.
    CTaskInfo* SuspensionTask() const {
        CTaskInfo* root = g_TaskController->GetRoot();
        return root && dynamic_cast<AdvPart::TWork_CSuspendAdventure*>(root->GetWork()) ? root : nullptr;
    }

    CInputPlus input_;
};

TEST_F(InterruptCommands, TheArgumentRunnerCompletesInTheSameFrameOrInstallsTheContinuation) {
    BindAdventureOpcode(kTestOpcode, APS_Recording);
    // One command in three forms: first argument 0, first argument 1, no arguments. The yields end
    // the frame after stages 1 and 2, so each can be checked before the next call overwrites
    // g_seen.
    Start("op 333 value 0x12345 0 8\nset $c 1\nyield\nop 333 1\nset $c 2\nyield\nop 333\nset $c 3");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Stage(), 1) << "the next command ran in the same frame";
    EXPECT_EQ(g_seen.count, 2u);
    EXPECT_EQ(g_seen.value, 0x12345u);

    ASSERT_TRUE(RunUntil([] { return g_seen.calls == 2; }, 5));
    EXPECT_EQ(g_seen.first, 1);
    int frames = 0;
    while (Stage() != 2 && frames < 10) {
        ASSERT_TRUE(Frame());
        ++frames;
    }
    EXPECT_EQ(g_continuationFrames, 3);
    EXPECT_EQ(frames, 4) << "the continuation from the next frame on; its NextCommand, the frame after";

    ASSERT_TRUE(RunUntilStage(3, 5));
    EXPECT_TRUE(g_seen.nullArgs) << "no arguments: no accessor";
}

TEST_F(InterruptCommands, TheSkipTestTakesTheFastKeyALeftClickDecideOrSkipMode) {
    struct Case {
        DWORD press, trigger;
        BYTE skip;
        bool skipped;
    };
    // The field matters as well as the bit: 0x1000 skips as press but not as trigger, 0x01 as
    // trigger but not as press.
    const Case cases[] = {
        {0x1000, 0, 0, true}, {0, 0x01, 0, true},  {0, 0x80, 0, true}, {0, 0, 1, true},
        {0, 0x1000, 0, false}, {0, 0x02, 0, false}, {0x01, 0, 0, false}, {0, 0, 0, false},
    };
    SetScenarioFrameSources(nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        SetScenarioFrameInput({c.press, c.trigger, 0});
        SetSkipModeFlag(c.skip);
        EXPECT_EQ(AdvPart::IsCommandSkipRequested(), c.skipped) << std::hex << c.press << " " << c.trigger << " " << +c.skip;
    }
}

TEST_F(InterruptCommands, SuspensionFadesOutWaitsForLeftClickOrEnterOnlyAndTheAdventureGoesOn) {
    for (UINT ending : {VK_RETURN, VK_LBUTTON}) {
        SCOPED_TRACE(ending);
        // Both endings share one fixture object, so the world is rebuilt for each. The order pairs
        // up with the SetUp that ran before the test body and the TearDown that follows it.
        TearDown();
        SetUp();
        Start("bg 0 1\nset $c 50\nop 334\nset $c 1\nyield\nset $c 2");
        ASSERT_TRUE(RunUntilStage(50, 20));
        ASSERT_NE(Object(1), nullptr);
        ASSERT_TRUE(Work()->IsBusy());
        ASSERT_TRUE(Frame());
        EXPECT_EQ(task_->GetMoveProc(), CTWork_Adventure::StepInterruptWaitFade);

        // 800 ms of the adventure's own fade-out, then the suspension task over the pushed root.
        int frames = 1;
        while (!Interrupted() && frames < 80) {
            ASSERT_TRUE(Frame());
            ++frames;
        }
        ASSERT_TRUE(Interrupted());
        // 800 ms are 50 frames of 16 ms, and the tolerance admits 47 to 53. The count began at 1
        // for the frame already run above.
        EXPECT_NEAR(frames * 16, 800, 48);
        EXPECT_EQ(Object(1), nullptr) << "the screen was released before the boot";
        EXPECT_EQ(Work()->pendingBoot, nullptr);
        ASSERT_TRUE(Frame());
        CTaskInfo* suspension = SuspensionTask();
        ASSERT_NE(suspension, nullptr);
        EXPECT_EQ(suspension->GetMoveProc(), AdvPart::TWork_CSuspendAdventure::StepWaitFade);
        ASSERT_TRUE(RunUntil([&] { return suspension->GetMoveProc() == AdvPart::TWork_CSuspendAdventure::StepWaitInput; }, 60));

        // Other keys and the right button leave it waiting.
        for (UINT other : {static_cast<UINT>(VK_RBUTTON), static_cast<UINT>(VK_SPACE), static_cast<UINT>(VK_ESCAPE),
                           static_cast<UINT>('A')})
            ASSERT_TRUE(FrameWith(other));
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(Frame());
        EXPECT_EQ(SuspensionTask(), suspension);
        EXPECT_EQ(suspension->GetMoveProc(), AdvPart::TWork_CSuspendAdventure::StepWaitInput);
        EXPECT_EQ(Stage(), 50);

        ASSERT_TRUE(FrameWith(ending));
        frames = 0;
        while (Interrupted() && frames < 80) {
            ASSERT_TRUE(Frame());
            ++frames;
        }
        EXPECT_FALSE(Interrupted());
        EXPECT_NEAR(frames * 16, 800, 64) << "the suspension's fade-out";
        // Rebuilt and resumed; the interrupt command moves on in the frame after the resume.
        ASSERT_TRUE(RunUntil([&] { return !Work()->IsBusy(); }, 5));
        EXPECT_EQ(task_->GetMoveProc(), CTWork_Adventure::StepMain);
        EXPECT_EQ(Stage(), 50);
        ASSERT_TRUE(Frame());
        EXPECT_EQ(Stage(), 1);
        EXPECT_EQ(Object(1), nullptr) << "the objects are not brought back";
        EXPECT_NE(Work()->messageWindow, nullptr);
        EXPECT_NE(Work()->trayTask, nullptr);
        EXPECT_GE(FramesToEnd(), 0);
        EXPECT_FALSE(HasExitError());
    }
}

TEST_F(InterruptCommands, ABootThatMakesNoTaskIsFatal) {
    BindAdventureOpcode(kTestOpcode, APS_EmptyBoot);
    AddStageScenario("op 333");
    ASSERT_EQ(Create(), S_OK);
    bool ended = false;
    // 100 frames of 16 ms leave 1.6 seconds for the start, a fade-out and the failing boot.
    for (int i = 0; i < 100 && !ended; ++i) ended = !Frame();
    EXPECT_TRUE(ended || HasExitError());
    // Work() may be null once the failure has ended the adventure.
    EXPECT_EQ(Work() ? Work()->pendingBoot.get() : nullptr, nullptr) << "deleted before the failure is reported";
    EXPECT_FALSE(Interrupted());
    EXPECT_EQ(harness_->Var("a"), 0);
}

}  // namespace
