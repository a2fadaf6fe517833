// The adventure's start: the start-path table (new game, save numbers, repair slots, a scene
// entry), the changed-scenario check with and without a repair file, the start sequence up to the
// main step, the cheat variable, the leave to the title, and the part on the root task with its
// messages.
#include "tests/Game/AdvPart/AdventureFixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Common/Initial/AppIdentity.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/FontTable.h"
#include "tests/Common/TextControl/FixedRasterizer.h"
#include "Common/WindowControl/AdvWindow/AdvWindowApi.h"
#include "Game/AdvPart/AdvPart.h"

namespace {

using namespace advparttest;
using AdvPart::CTWork_Adventure;

// Drives the adventure task one frame at a time and reads the outcome from its work, the
// scenario's variables and the messages it sends its parent. Create() starts the task, Frame()
// runs one frame and FramesToMain() goes on until the start sequence has reached StepMain; only
// then does the scenario play. $a and $b tell which label the scenario was entered at. Tests with
// several cases call TearDown() and SetUp() themselves, because slot, restore point and digest are
// global state. The last tests enter through AdvPart_Enter on the root task, which owns the
// adventure and acts on its messages.
TEST_F(AdventureTest, NewGameRunsTheStartSequenceWithoutAFadeThenTheScenario) {
    AddScenario();
    ASSERT_EQ(Create(), S_OK);
    CTWork_Adventure* w = Work();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->startKind, 0);
    EXPECT_EQ(w->fadeTask, nullptr);
    EXPECT_EQ(w->busy, 1);
    EXPECT_EQ(w->trayShown, 1);
    EXPECT_TRUE(IsTaskSuspended(w->interpreterTask));
    EXPECT_EQ(std::memcmp(LocalSceneParam_GetDigest(), GetScenarioFileDigest(w->interpreterTask), 16), 0);
    ASSERT_NE(g_UIControl.GetRootItem(), nullptr);
    // The whole user interface is locked through its root item until the start sequence is over;
    // the same item is enabled again at StepMain.
    EXPECT_TRUE(g_UIControl.GetRootItem()->IsDisabled());

    // Registration frame, then tray, sound, screen, 3D scene and fade-in steps.
    int frames = 0;
    // The cap of 10 makes a start that hangs fail on the frame count below instead of looping for
    // ever.
    while (task_->GetMoveProc() != CTWork_Adventure::StepMain && frames < 10) {
        EXPECT_EQ(harness_->Var("a"), 0) << "the scenario waits for the start sequence";
        ASSERT_TRUE(Frame());
        ++frames;
    }
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(w->busy, 0);
    EXPECT_EQ(w->firstStart, 0);
    EXPECT_FALSE(IsTaskSuspended(w->interpreterTask));
    EXPECT_FALSE(g_UIControl.GetRootItem()->IsDisabled());
    EXPECT_EQ(w->GetCurrentWindowIndex(), 0);
    ASSERT_NE(w->messageWindow, nullptr);
    EXPECT_FALSE(AdvWindow_IsOpen(w->messageWindow)) << "a new game opens the window with its first text";
    EXPECT_TRUE(AdvObject::GlobalManager().GetImageBuffer() == &w->objectImages);
    EXPECT_EQ(w->objectImages.GetPageCount(), 6u);
    ASSERT_NE(w->trayTask, nullptr);
    EXPECT_TRUE(IsTaskVisible(w->trayTask));
    // Reaching StepMain only resumes the interpreter. The scenario's first commands run in the
    // frame after it, so $a and $b can be 1 no earlier than here.
    ASSERT_TRUE(Frame());
    EXPECT_EQ(harness_->Var("a"), 1);
    EXPECT_EQ(harness_->Var("b"), 1);
}

// One way to start: the first three fields are set up before Create(), the others are what must
// come out. A null log means that no log line is checked.
struct StartPath {
    DWORD slot;
    bool scene;
    const char* restorePoint;
    LONG a, b;  // $a 1: started at "start"; $b 1 without $a: started at "rp"
    BYTE startKind;
    BYTE trayShown;
    const char* log;
};

TEST_F(AdventureTest, StartPathTable) {
    // Example: slot 200 with restore point "rp" enters behind the command that sets $a, so $a
    // stays 0 and $b becomes 1. Slots 54 and 201 differ from 7 and 200 only in hiding the tray
    // during the start. The scene row reaches "rp" through the scene entry, with an empty restore
    // point name, and is the one row with start kind 1.
    const StartPath paths[] = {
        {0, false, "", 1, 1, 0, 1, nullptr},
        {7, false, "", 1, 1, 0, 1, nullptr},
        {54, false, "", 1, 1, 0, 0, nullptr},
        {200, false, "rp", 0, 1, 0, 1, "repair : file=200, name=\"rp\""},
        {201, false, "rp", 0, 1, 0, 0, "repair : file=201, name=\"rp\""},
        {0, true, "", 0, 1, 1, 1, nullptr},
    };
    for (const StartPath& p : paths) {
        SCOPED_TRACE(testing::Message() << "slot " << p.slot << (p.scene ? " scene" : ""));
        TearDown();
        SetUp();
        AddScenario();
        g_RestartSlot = p.slot;
        LocalSceneParam_SetRestorePointName(p.restorePoint);
        const AdvPart::SSceneEntry scene{"main", "rp"};
        ASSERT_EQ(Create(nullptr, p.scene ? &scene : nullptr), S_OK);
        EXPECT_EQ(Work()->startKind, p.startKind);
        EXPECT_EQ(Work()->trayShown, p.trayShown);
        EXPECT_STREQ(LocalSceneParam_GetName(), "main");
        if (p.log) {
            EXPECT_EQ(CountLog(p.log), 1);
        }
        // Two frames, registration and the tray step, have to pass before the tray task exists and
        // its visibility can be checked.
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(Frame());
        ASSERT_NE(Work()->trayTask, nullptr);
        if (!p.trayShown) {
            EXPECT_FALSE(IsTaskVisible(Work()->trayTask)) << "the tray during the start";
        }
        ASSERT_GT(FramesToMain(), 0);
        EXPECT_TRUE(IsTaskVisible(Work()->trayTask)) << "the start's last step shows it";
        ASSERT_TRUE(Frame());
        EXPECT_EQ(harness_->Var("a"), p.a);
        EXPECT_EQ(harness_->Var("b"), p.b);
        // An empty list means that the start went through without asking the parent for a restart.
        EXPECT_TRUE(ParentMessages().empty());
    }
}

// Text already in the pack when the adventure is created makes the start open the message window
// with it, whereas a new game reaches StepMain with the window closed.
TEST_F(AdventureTest, TheSavedPageOfTheTextPackShowsAgainInTheOpenedWindow) {
    texttest::CFixedRasterizer fixed;
    IGlyphRasterizer* previous = SetGlyphRasterizer(&fixed);
    SFontFace face;
    std::strcpy(face.faceName, "ＭＳ ゴシック");
    face.charSet = SHIFTJIS_CHARSET;
    g_FontTable.Faces()[0] = face;
    g_FontTable.Faces()[2] = face;
    AddScenario();
    CAdvTextInfoPack* pack = GetAdvTextInfoPack(0);
    // The text has to be in the pack before Create(). Its six characters are the length expected
    // below, which therefore counts characters and not bytes.
    ASSERT_EQ(pack->Stream().AddText("保存された頁"), S_OK);
    ASSERT_EQ(Create(), S_OK);
    EXPECT_GT(FramesToMain(), 0);
    ASSERT_NE(Work()->messageWindow, nullptr);
    EXPECT_TRUE(AdvWindow_IsOpen(Work()->messageWindow));
    EXPECT_FALSE(AdvWindow_IsMoving(Work()->messageWindow)) << "no motion while UI animation is off";
    EXPECT_EQ(Work()->GetCurrentTextLength(), 6u);
    // The adventure is ended, with a frame to carry that out, before the font faces are cleared
    // and the rasterizer, a local object of this test, is replaced.
    KillTask(task_);
    ASSERT_TRUE(Frame());
    g_FontTable.Faces().clear();
    SetGlyphRasterizer(previous);
}

// A missing label is refused as an invalid argument. A file that cannot be opened fails with a
// code left open here, but the log must name both the file and the label.
TEST_F(AdventureTest, SceneEntryNeedsBothNamesAndAnOpenableFile) {
    AddScenario();
    const AdvPart::SSceneEntry noLabel{"main", nullptr};
    EXPECT_EQ(Create(nullptr, &noLabel), E_INVALIDARG);
    const AdvPart::SSceneEntry missing{"nofile", "rp"};
    EXPECT_TRUE(FAILED(Create(nullptr, &missing)));
    EXPECT_EQ(CountLog("file=\"nofile\", label=\"rp\""), 1);
}

// Sets up a saved game in slot 5 with restore point "rp" whose stored digest does not fit the
// scenario "main". Whether a repair file exists for slot 200 is left to each test.
class ChangedScenario : public AdventureTest {
protected:
    void SetUp() override {
        AdventureTest::SetUp();
        namespace fs = std::filesystem;
        repair_ = fs::temp_directory_path() / ("advpart-repair-" + std::to_string(getpid()) + ".bin");
        // A process ID can come round again, so a file left by an earlier run is removed;
        // otherwise the test without a repair file could find one.
        fs::remove(repair_);
        RepairPath() = repair_.string();
        // The lambda captures nothing and so reaches the path through the static RepairPath(). It
        // reports failure for each slot but 200, which leaves that slot as the only repair
        // candidate.
        StartupServices().formatSaveSlotPath = [](char* buffer, std::size_t size, DWORD slot) {
            return slot == 200 && std::snprintf(buffer, size, "%s", RepairPath().c_str()) > 0;
        };
        AddScenario();
        g_RestartSlot = 5;
        LocalSceneParam_SetRestorePointName("rp");
        // The bytes not listed are zero. The value itself does not matter as long as it differs
        // from the digest of "main".
        const BYTE stale[16] = {1, 2, 3};
        LocalSceneParam_SetDigest(stale);
    }
    void TearDown() override {
        std::filesystem::remove(repair_);
        AdventureTest::TearDown();
    }
    static std::string& RepairPath() {
        static std::string path;
        return path;
    }
    std::filesystem::path repair_;
};

TEST_F(ChangedScenario, WithARepairFileGoesBackToTheRestorePoint) {
    // These four letters are enough to get the restart, so at this stage the file need not hold a
    // valid save.
    std::ofstream(repair_) << "slot";
    ASSERT_EQ(Create(), S_OK);
    const auto boxes = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The mask 0xF0 keeps the icon bits of the message box type and drops the button bits.
    EXPECT_EQ(boxes[0].type & 0xF0, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(boxes[0].caption, kFrameworkName);
    EXPECT_EQ(task_->GetMoveProc(), CTWork_Adventure::StepRestart);
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    ASSERT_EQ(ParentMessages().size(), 1u);
    EXPECT_EQ(ParentMessages()[0].sender, task_);
    EXPECT_EQ(ParentMessages()[0].code, 0u);
    // The adventure only asks for slot 200. g_RestartSlot still holds 5, since taking over the new
    // slot is the parent's part, as AdvPart_OnMessage does further down.
    EXPECT_EQ(ParentMessages()[0].argument, 200);
    EXPECT_EQ(g_RestartSlot, 5u);
    // No interpreter was kept for the changed scenario, so neither variable can have been set.
    EXPECT_EQ(Work()->interpreterTask, nullptr);
    EXPECT_EQ(harness_->Var("a") + harness_->Var("b"), 0);
}

TEST_F(ChangedScenario, WithoutARepairFileStartsANewGame) {
    ASSERT_EQ(Create(), S_OK);
    const auto boxes = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type & 0xF0, static_cast<UINT>(MB_ICONERROR));
    // Unlike the case with a repair file, the slot is already 0 when Create() returns; the message
    // sent two frames later carries 0 as well.
    EXPECT_EQ(g_RestartSlot, 0u);
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    ASSERT_EQ(ParentMessages().size(), 1u);
    EXPECT_EQ(ParentMessages()[0].code, 0u);
    EXPECT_EQ(ParentMessages()[0].argument, 0);
}

// Either condition alone must suppress the restart: the first pass keeps the wrong digest but has
// no restore point, the second has the restore point and the right digest.
TEST_F(ChangedScenario, AnUnchangedScenarioOrNoRestorePointContinues) {
    for (int unchanged = 0; unchanged < 2; ++unchanged) {
        SCOPED_TRACE(unchanged ? "same digest" : "no restore point");
        if (unchanged) {
            // The digest of "main" as the interpreter opens it.
            ASSERT_EQ(Create(), S_OK);
            BYTE digest[16];
            // The digest is copied because the pointer comes from the interpreter task, which goes
            // away with the adventure killed on the next line.
            std::memcpy(digest, GetScenarioFileDigest(Work()->interpreterTask), 16);
            KillTask(task_);
            ASSERT_TRUE(Frame());
            g_RestartSlot = 5;
            LocalSceneParam_SetRestorePointName("rp");
            LocalSceneParam_SetDigest(digest);
            // Drops boxes from the start that only served to get the digest, so that the check
            // below sees those of the second start alone.
            tqwin::TakeShownMessageBoxes();
        } else {
            LocalSceneParam_SetRestorePointName("");
        }
        ASSERT_EQ(Create(), S_OK);
        EXPECT_TRUE(tqwin::TakeShownMessageBoxes().empty());
        EXPECT_EQ(task_->GetMoveProc(), CTWork_Adventure::StepStartTray);
        KillTask(task_);
        ASSERT_TRUE(Frame());
    }
}

TEST_F(AdventureTest, CheatSetsTheCheatVariable) {
    AddScenario();
    g_App.cheat = true;
    const HRESULT hr = Create();
    // The flag is cleared before the result is checked, so a failing assertion cannot leave it on
    // for later tests. It also shows that Create() itself reads the flag.
    g_App.cheat = false;
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(harness_->Var("nCheat"), 1);
}

TEST_F(AdventureTest, LeavingToTheTitleFadesReleasesTheScreenAndTellsTheParent) {
    AddScenario();
    ASSERT_EQ(Create(), S_OK);
    ASSERT_GT(FramesToMain(), 0);
    CTWork_Adventure* w = Work();
    // Animation is switched on only after the start, so that it is the leave that gets a fade
    // lasting several frames.
    g_GameSystemInf.SetUiAnimation(true);
    ASSERT_EQ(w->RequestReturnToTitle(), S_OK);
    EXPECT_TRUE(w->IsBusy());
    ASSERT_TRUE(Frame());  // leave: interpreter suspended
    EXPECT_TRUE(IsTaskSuspended(w->interpreterTask));
    ASSERT_TRUE(Frame());  // the 300 ms fade starts
    ASSERT_NE(w->fadeTask, nullptr);
    for (int i = 0; i < 30 && ParentMessages().empty(); ++i) ASSERT_TRUE(Frame());
    ASSERT_EQ(ParentMessages().size(), 1u);
    EXPECT_EQ(ParentMessages()[0].sender, task_);
    // Code 1 means the leave to the title; the restarts above use code 0 with the slot as
    // argument.
    EXPECT_EQ(ParentMessages()[0].code, 1u);
    // By the time the parent hears of the leave, the images are released and the global object
    // manager no longer points at them.
    EXPECT_EQ(w->objectImages.IsCreated(), false);
    EXPECT_EQ(AdvObject::GlobalManager().GetImageBuffer(), nullptr);
    EXPECT_EQ(w->waitIcon, nullptr);
}

TEST_F(AdventureTest, ALeaveClickEndsTheFadeAtOnce) {
    AddScenario();
    ASSERT_EQ(Create(), S_OK);
    ASSERT_GT(FramesToMain(), 0);
    g_GameSystemInf.SetUiAnimation(true);
    Work()->RequestReturnToTitle();
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    // The input is there for one frame only, and that frame alone must bring the message, without
    // the wait for the 300 ms fade.
    SetScenarioFrameInput({0, 0x1, 0});
    ASSERT_TRUE(Frame());
    SetScenarioFrameInput({});
    EXPECT_EQ(ParentMessages().size(), 1u);
}

TEST_F(AdventureTest, TheSequencesNothingEntersComeBackToPlayOrEndTheProgram) {
    // A step to enter by hand and the state expected when it is back at StepMain. For the row that
    // ends the program, screen and busy are not looked at.
    struct Case {
        TaskProc first;
        bool ends;  // the close sequence reports E_NOTIMPL
        bool screen;
        BYTE busy;  // a plain restart after the first start leaves busy as it was
    };
    const Case cases[] = {
        {CTWork_Adventure::StepClose, true, true, 1},        {CTWork_Adventure::StepOpen, false, true, 0},
        {CTWork_Adventure::StepClear, false, false, 0},      {CTWork_Adventure::StepPlainRestart, false, true, 1},
        {CTWork_Adventure::StepReturn, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << &c - cases);
        TearDown();
        SetUp();
        AddScenario();
        ASSERT_EQ(Create(), S_OK);
        ASSERT_GT(FramesToMain(), 0);
        CTWork_Adventure* w = Work();
        // Setting busy to 1 first shows which sequences clear it: StepPlainRestart leaves the 1,
        // while StepOpen, StepClear and StepReturn come back with 0.
        w->busy = 1;
        SetTaskProc(task_, c.first, nullptr);
        bool ended = false;
        for (int i = 0; i < 5 && !ended && task_->GetMoveProc() != CTWork_Adventure::StepMain; ++i) ended = !Frame();
        EXPECT_EQ(ended, c.ends);
        if (c.ends) {
            EXPECT_EQ(GetExitError().code, static_cast<DWORD>(E_NOTIMPL));
            continue;
        }
        EXPECT_EQ(task_->GetMoveProc(), CTWork_Adventure::StepMain);
        EXPECT_EQ(w->busy, c.busy);
        EXPECT_FALSE(IsTaskSuspended(w->interpreterTask));
        // Only StepClear returns to StepMain without a message window and without object images.
        EXPECT_EQ(w->messageWindow != nullptr, c.screen);
        EXPECT_EQ(w->objectImages.IsCreated(), c.screen);
    }
}

TEST_F(AdventureTest, AKeptEnvironmentEffectStartsAgainWithTheScreen) {
    AddScenario();
    ASSERT_EQ(Create(), S_OK);
    // The kind is set between Create() and the screen step, as if it had been kept from before;
    // the start sequence then has to create the effect's task from it.
    Work()->environmentKind = 2;  // snow
    ASSERT_GT(FramesToMain(), 0);
    EXPECT_NE(Work()->environmentTask, nullptr);
    EXPECT_EQ(Work()->environmentKind, 2);
    KillTask(task_);
    ASSERT_TRUE(Frame());

    ASSERT_EQ(Create(), S_OK);
    Work()->environmentKind = 3;  // its picture effect is installed by the program, not here
    // The start takes six frames, so eight are enough to reach the step that fails on kind 3 and
    // ends the program.
    bool ended = false;
    for (int i = 0; i < 8 && !ended; ++i) ended = !Frame();
    EXPECT_TRUE(ended);
    EXPECT_EQ(CountLog("error : param=0x00000003, (0n3)"), 1);
}

// Its address is what counts: the root's move procedure is compared with it to see that the title
// was entered.
StepResult FakeTitle(CTaskInfo*) { return kStepDone; }

TEST_F(AdventureTest, PartEntryChecksTheModeAndALeftoverWork) {
    CTaskInfo* root = g_TaskController->GetRoot();
    SetApplicationMode(3);
    EXPECT_EQ(AdvPart_Enter(root), kStepError);
    EXPECT_EQ(CountLog("アプリケーション・タイトル ID の指定が不正です。"), 1);
    SetApplicationMode(1);
    root->SetWork(new CTWork_AdvPart);
    EXPECT_EQ(AdvPart_Enter(root), kStepError);
    EXPECT_EQ(CountLog("タスクのワークが設定されたままです。"), 1);
    // The refused entry leaves the planted work on the root, so the test deletes it and clears the
    // pointer.
    delete root->GetWork();
    root->SetWork(nullptr);
}

TEST_F(AdventureTest, PartRunsTheAdventureAndLeavesToTheTitle) {
    AddScenario();
    StartupServices().titlePartEnter = FakeTitle;
    CTaskInfo* root = g_TaskController->GetRoot();
    ASSERT_EQ(AdvPart_Enter(root), kStepDone);
    auto* part = dynamic_cast<CTWork_AdvPart*>(root->GetWork());
    ASSERT_NE(part, nullptr);
    ASSERT_NE(part->adventureTask, nullptr);
    EXPECT_EQ(g_PlayTimeCounting, 1);
    EXPECT_EQ(root->GetMoveProc(), EmptyTaskStep);
    // FramesToMain() and Work() act on task_, so it is pointed at the adventure that the part
    // created itself.
    task_ = part->adventureTask;
    ASSERT_GT(FramesToMain(), 0);
    Work()->RequestReturnToTitle();
    for (int i = 0; i < 10 && root->GetMoveProc() != FakeTitle; ++i) ASSERT_TRUE(Frame());
    EXPECT_EQ(root->GetMoveProc(), FakeTitle);
    EXPECT_EQ(root->GetWork(), nullptr);
    EXPECT_EQ(g_PlayTimeCounting, 0);
    // The adventure dies with the part, so task_ must not keep pointing at it. One more frame
    // passes before the root has no children.
    task_ = nullptr;
    ASSERT_TRUE(Frame());
    EXPECT_FALSE(root->HasChildren()) << "the adventure task went with the part";
}

TEST_F(AdventureTest, PartMessagesRestartOnlyFromItsOwnAdventure) {
    AddScenario();
    CTaskInfo* root = g_TaskController->GetRoot();
    ASSERT_EQ(AdvPart_Enter(root), kStepDone);
    auto* part = dynamic_cast<CTWork_AdvPart*>(root->GetWork());
    CTaskInfo other;
    // Same code and argument as the genuine restart below; only the sender differs, so it alone
    // decides that the message is ignored.
    STaskResultBlock stranger{&other, 0, 12};
    AdvPart_OnMessage(root, kTaskMsgResult, reinterpret_cast<LPARAM>(&stranger));
    EXPECT_EQ(root->GetMoveProc(), EmptyTaskStep);
    STaskResultBlock restart{part->adventureTask, 0, 12};
    AdvPart_OnMessage(root, kTaskMsgResult, reinterpret_cast<LPARAM>(&restart));
    EXPECT_EQ(g_RestartSlot, 12u);
    // The change takes two stages: the handler stores the next entry and sets AdvPart_Leave, which
    // removes the part's work in the next frame and then installs ResetForNewGame.
    EXPECT_EQ(part->nextEntry, ResetForNewGame);
    EXPECT_EQ(root->GetMoveProc(), AdvPart_Leave);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(root->GetWork(), nullptr);
    EXPECT_EQ(root->GetMoveProc(), ResetForNewGame);
    // Replaces ResetForNewGame before another frame could run it.
    SetTaskProc(root, EmptyTaskStep, nullptr);
}

}  // namespace
