// The adventure's system menu from the waiting text: auto and skip from the tray's buttons, auto
// mode advancing by itself and held by a playing voice, the popup on a right click with one
// auto-save item per auto-save, the return to an auto-save (a sound one restarts the adventure
// with its slot after the fade, a damaged one is reported and play goes on), a slot chosen with the
// pointer on the load screen opened from the popup (the same restart), and a scene replay
// that takes save and load codes without opening anything and asks before the scene select.
#include <gtest/gtest.h>

#include <fstream>

#include "Common/BackLogControl/BackLogLayout.h"
#include "Common/BackLogControl/BackLogScreen.h"
#include "Common/BackLogControl/TextRecord.h"
#include "Common/Menu/PopupMenuTask.h"
#include "Common/Menu/ShortcutMenuLayout.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/SaveControl/LocalSave/AutoSave.h"
#include "Common/SaveControl/LocalSave/SaveSlotFiles.h"
#include "Common/SaveControl/SaveMode/SaveLoadScreen.h"
#include "Common/SaveControl/SaveMode/SaveModeLayout.h"
#include "Common/SaveControl/SaveFolder.h"
#include "Common/SaveControl/SaveSlots.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/TextUtil.h"
#include "Common/UserInterface/QueryDialog.h"
#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Game/AdvPart/ScriptHandlers/TextCommands.h"
#include "Game/Text5829/Text5829Task.h"
#include "Lib/app/Datapath.h"
#include "Lib/app/FileObject.h"
#include "Platform/win32/PathMap.h"
#include "Lib/app/InputPlus.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/main/WheelAccumulator.h"
#include "tests/Game/AdvPart/ScriptHandlers/HandlerWorld.h"

namespace {

using namespace handlertest;
using advparttest::ParentMessages;

// SetUp binds this key to the input bit 0x4000, so pressing it in a test takes the same way
// through the program's input as a real key.
constexpr UINT kAutoVk = 'A';

// The root as the part: it writes a small body into a saved game and collects the rest.
HRESULT PartHook(CTaskInfo* task, DWORD code, LPARAM parameter) {
    // The parameter is read as a result block before the code is known, so nothing in it may be
    // touched until the code has been compared; the condition below tests in that order.
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    // The null sender is what tells a request for the save body from the adventure's restart
    // request: both have code 0, but the restart names the adventure's task. For the body, the
    // argument is the open file itself.
    if (code == kTaskMsgResult && block && !block->sender && block->code == 0)
        return reinterpret_cast<IRWFile*>(block->argument)->Write("BODY", 4);
    // What arrives here ends up in ParentMessages(), where the restart tests look for the slot.
    // Body requests never get there, so writing a save does not disturb their counts.
    return advparttest::CollectParentMessage(task, code, parameter);
}

// Fixture for driving the adventure to a waiting page and working its menus. Much of what it sets
// is global (key assignments, save folder, slot patterns, text history), so whatever SetUp changes
// there has to be undone in TearDown or it reaches the next test.
class SystemMenu : public HandlerWorld {
protected:
    void SetUp() override {
        HandlerWorld::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be asked
        // for here before anything is built on the world.
        if (HasFatalFailure()) return;
        namespace fs = std::filesystem;
        // A plain picture is enough for the tray's text state: 64 by 256 pixels with all four
        // channels at 255.
        const auto png = imagetest::EncodePng(64, 256, 6, [](SEncodePixel* p, void*) {
            p->pixel[0] = p->pixel[1] = p->pixel[2] = p->pixel[3] = 255;
            return 0;
        });
        std::ofstream(host_ / "wnd" / "TextState.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        fs::create_directories(host_ / "tq5810");
        fs::copy_file(fs::path(TQ_DATA_DIR) / "tq5810" / "ShortcutMenu.rcinfo.cd3",
                      host_ / "tq5810" / "ShortcutMenu.rcinfo.cd3");
        fs::copy_file(fs::path(TQ_DATA_DIR) / "wnd" / "MenuBase.png", host_ / "wnd" / "MenuBase.png");
        ASSERT_EQ(PopupMenu_LoadResources(), S_OK);
        ASSERT_EQ(PopupMenu_LoadImage(&g_Graphics), S_OK);
        SetText5829FrameTimer(&timer_);
        advparttest::UseSkinFontFaces();
        g_GameSystemInf.SetTextSpeed(0);
        // Shown() searches the whole history, so a line left by an earlier test would count as
        // already shown.
        TextHistory().Clear();
        MainInput().Assign(0x4000, 0, static_cast<BYTE>(kAutoVk));
        MainInput().Assign(0x2, 0, VK_RBUTTON);
        saves_ = host_ / "saves";
        fs::create_directories(saves_);
        // Saves go into this test's own folder, handed over as a Windows path that ends in a
        // backslash.
        SetSaveFolder((tqwin::ToWindowsPath(saves_.string()) + "\\").c_str());
        char a[MAX_PATH], q[MAX_PATH];
        BuildSaveSlotPatterns("tq5830", a, q);
        SaveSlot_SetNamePatterns(a, q);
        // AutoSaves() expects the count to equal exactly what it wrote, which holds only when the
        // ring starts empty.
        AutoSave_ResetRing();
        // The hook must be on the root before the first save is written, since it supplies the
        // body of each saved game.
        g_TaskController->GetRoot()->SetMessageHook(PartHook);
    }
    void TearDown() override {
        AutoSave_ResetRing();
        SaveSlot_SetNamePatterns("", "");
        SetSaveFolder("");
        MainInput().ClearKeys();
        MainInput().ClearAssignments();
        SetText5829FrameTimer(nullptr);
        SetText5829History(nullptr);
        TakeText5829SavedPage();
        TextHistory().Clear();
        // The harness goes first, before the popup image, the save screen's pictures and the
        // layouts are freed. Resources added to SetUp later should be released below this line
        // too.
        harness_.reset();
        PopupMenu_FreeImage(&g_Graphics);
        SaveMode_FreePictures();
        SaveMode_FreeLayout();
        HandlerWorld::TearDown();
        PopupMenu_FreeLayout();
        g_FontTable.Faces().clear();
    }
    // The handler the interpreter will continue with. It is null when there is no adventure or its
    // interpreter has no scenario work, so AtPageEnd() is simply false then.
    ScenarioCommandHandler Callback() const {
        CTWork_Scenario* s = nullptr;
        return Work() && SUCCEEDED(GetTaskWork<CTWork_Scenario>(Work()->interpreterTask, &s)) ? s->GetCommandCallback()
                                                                                              : nullptr;
    }
    bool AtPageEnd() const { return Callback() == AdvPart::APS_TextPageEnd; }
    // Compares whole history lines, and a line stays in the history after its page has gone: true
    // means the text has been reached, not that it is on the screen now.
    bool Shown(const char* text) const {
        for (DWORD i = 0; i < TextHistory().GetLineCount(); ++i)
            if (TextHistory().GetLine(i)->Text() == text) return true;
        return false;
    }
    // One frame with these keys held (through the program's input, as the tray reads it).
    bool Step(std::initializer_list<UINT> held = {}) {
        // Keys are latched before UpdateKeys, which turns them into this frame's input, and
        // cleared after the frame, so the next Step without them counts as the release.
        for (UINT vk : held) MainInput().LatchKey(vk);
        MainInput().UpdateKeys(false, false, kFrameMs);
        const bool ok = Frame(kFrameMs);
        // While the text task is not ready, a little real time is given away; otherwise StepUntil
        // could use up its frames faster than the text gets prepared.
        if (Work() && Work()->textTask && !IsText5829Ready(Work()->textTask)) Sleep(1);
        // The wheel moves on only after the frame, so a notch added before Step is still there for
        // the adventure to see.
        g_WheelAccumulator.Advance(kFrameMs);
        MainInput().ClearKeys();
        // A failed frame puts the program's log into the test's output, where the reason would
        // otherwise be missing.
        if (!ok)
            for (const auto& line : advparttest::LogLines()) ADD_FAILURE() << line;
        return ok;
    }
    // One press costs two frames, one with the key down and one with it up. Tests that measure
    // time have to allow for the second.
    bool Press(UINT vk) { return Step({vk}) && Step(); }
    // The condition is tested before each frame and once more after the last, so one that already
    // holds costs no frame. The result is false both when a frame fails and when n frames were not
    // enough.
    bool StepUntil(const std::function<bool()>& done, int n = 200) {
        for (int i = 0; i < n && !done(); ++i)
            if (!Step()) return false;
        return done();
    }
    // The ASSERT leaves only this helper; a test that calls it runs on after a failure.
    void StartAtPageEnd(const std::string& body) {
        Start(body);
        ASSERT_TRUE(StepUntil([&] { return AtPageEnd(); }));
    }
    // Calls the adventure's button handler directly with the tray as sender, so no pointer
    // position is involved. The handler's answer is read back from the block's argument.
    void OnTray(DWORD code) {
        SChildMessageBlock block;
        block.sender = Work()->trayTask;
        block.code = code;
        Work()->OnTrayButton(&block);
        EXPECT_GE(block.argument, 0);
    }
    // The popup's choice as the popup task reports it when it closes.
    void ChoosePopupItem(LONG id) {
        // The sender is the popup task the adventure holds at this moment, so the popup must have
        // been opened first.
        STaskResultBlock block{Work()->popupTask, 0, id};
        Work()->OnChildMessage(&block);
    }
    // The first save is the start kind and the later ones are the choice kind. Position 0 is the
    // newest, so after AutoSaves(2) the start save is at position 1.
    void AutoSaves(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(AutoSave_Write(i == 0 ? kAutoSaveStart : kAutoSaveChoice), S_OK);
        ASSERT_EQ(AutoSave_Count(), static_cast<DWORD>(n));
    }
    const GsMenu::CMenu* AutoSaveMenu() const {
        const SMenuItem* owner = Work()->popupMenu.At(static_cast<std::size_t>(GetAutoSaveEntryPosition()));
        return owner ? owner->submenu : nullptr;
    }

    // Returns 0 when a frame fails or no request comes within a second; the lower bound in each
    // calling test turns that into a failure.
    DWORD MsToRestartFromAutoSave();

    // The load screen's widgets take the pointer as the program's frame gives it to them.
    CTWork_SaveLoadInter* LoadScreen() const {
        // While an interrupt runs, its task is the controller's root, so the screen's work is
        // found there. The cast gives null when the interrupt is something other than the save and
        // load screen.
        return GetInterruptDepth() ? dynamic_cast<CTWork_SaveLoadInter*>(g_TaskController->GetRoot()->GetWork()) : nullptr;
    }
    bool UiStep(LONG x, LONG y, bool down) {
        if (down) MainInput().LatchKey(VK_LBUTTON);
        MainInput().UpdateKeys(false, false, kFrameMs);
        // The words are read after UpdateKeys and given to the widgets before the frame runs, so
        // the screen's task finds this frame's pointer state already worked out.
        GsUIF::SFrameInput in{};
        in.keys = {MainInput().GetPressWord(), MainInput().GetTriggerWord(), MainInput().GetRepeatWord(),
                   MainInput().GetReleaseWord()};
        in.x = x;
        in.y = y;
        in.pointerMoved = true;
        g_UIControl.UpdateFrame(in);
        const bool ok = Frame(kFrameMs);
        MainInput().ClearKeys();
        return ok;
    }
    // Aims at the middle of the row: an item at x 100 with width 40 is clicked at 120. The three
    // frames are pointer over it, button down, button up. The load screen must be open.
    bool ClickRow(int row) {
        const GsUIF::CItem* item = LoadScreen()->controls[static_cast<std::size_t>(row)].item;
        const LONG x = item->GetAbsX() + item->GetWidth() / 2, y = item->GetAbsY() + item->GetHeight() / 2;
        return UiStep(x, y, false) && UiStep(x, y, true) && UiStep(x, y, false);
    }

    std::filesystem::path saves_;
};

TEST_F(SystemMenu, TheAutoButtonTurnsSkipOffAndTheSkipButtonTurnsAutoOff) {
    StartAtPageEnd("text \"一つ目。\"\ntext \"二つ目。\"");
    CTWork_Adventure* adv = Work();
    OnTray(kTraySkip);
    EXPECT_EQ(GetSkipModeFlag(), 1);
    OnTray(kTrayAuto);
    EXPECT_EQ(GetAutoModeFlag(), 1);
    EXPECT_EQ(GetSkipModeFlag(), 0) << "auto turns skip off";
    // The countdown is expected only if the wait for this text length is above zero, so the check
    // holds whatever the wait setting is.
    EXPECT_EQ(SystemTray_IsCounting(adv->trayTask), GetAutoModeWait(static_cast<int>(adv->GetCurrentTextLength())) > 0);
    OnTray(kTraySkip);
    EXPECT_EQ(GetSkipModeFlag(), 1);
    EXPECT_EQ(GetAutoModeFlag(), 0) << "skip turns auto off";
    // Skip is still on here: the first press switches to auto and the second switches auto off,
    // which leaves both modes off.
    OnTray(kTrayAuto);
    OnTray(kTrayAuto);
    EXPECT_EQ(GetAutoModeFlag(), 0);
    EXPECT_EQ(GetSkipModeFlag(), 0);
    EXPECT_FALSE(SystemTray_IsCounting(adv->trayTask)) << "auto off stops the countdown";
}

TEST_F(SystemMenu, TheAutoKeyAdvancesThePagesByThemselvesAfterTheCountdown) {
    StartAtPageEnd("text \"一つ目。\"\ntext \"二つ目。\"");
    const DWORD wait = static_cast<DWORD>(GetAutoModeWait(static_cast<int>(Work()->GetCurrentTextLength())));
    // The checks below need the page still waiting a few frames after the key, so a shorter wait
    // would make them meaningless.
    ASSERT_GT(wait, 4 * kFrameMs);
    ASSERT_TRUE(Press(kAutoVk));
    EXPECT_EQ(GetAutoModeFlag(), 1);
    // The page waits while the tray counts down, then goes on without input.
    ASSERT_TRUE(Step());
    EXPECT_TRUE(AtPageEnd());
    EXPECT_FALSE(Shown("二つ目。"));
    int frames = 0;
    while (!Shown("二つ目。") && frames < 400) {
        ASSERT_TRUE(Step());
        ++frames;
    }
    EXPECT_TRUE(Shown("二つ目。"));
    // Two frames passed before the counting began, the key's release inside Press and the single
    // Step, so they are added before comparing with the wait.
    EXPECT_GE(static_cast<DWORD>(frames + 2) * kFrameMs, wait);
    EXPECT_LE(static_cast<DWORD>(frames) * kFrameMs, wait + 20 * kFrameMs);
    EXPECT_EQ(GetAutoModeFlag(), 1) << "auto mode stays on";
}

TEST_F(SystemMenu, AutoModeHoldsTheTextWhileTheVoicePlays) {
    StartAtPageEnd("text voice 100001 \"声のある頁。\"\ntext \"次の頁。\"");
    ASSERT_TRUE(IsVoicePlaying());
    OnTray(kTrayAuto);
    // With the countdown set to 0 only the voice is left to hold the page.
    SystemTray_SetAutoWait(Work()->trayTask, 0);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Step());
    EXPECT_TRUE(IsVoicePlaying());
    EXPECT_FALSE(Shown("次の頁。")) << "held while the voice plays";
    // After this request the voice no longer holds the text, and the next page must come without
    // any click.
    ASSERT_EQ(RequestVoice(0, 0, 0, false, 0), S_OK);
    EXPECT_TRUE(StepUntil([&] { return Shown("次の頁。"); }, 30));
}

TEST_F(SystemMenu, ARightClickOpensThePopupWithOneItemPerAutoSave) {
    StartAtPageEnd("text \"一つ目。\"\ntext \"二つ目。\"");
    for (int n = 0; n <= 3; ++n) {
        // Each round starts from an empty ring, so the menu is seen with 0, 1, 2 and 3 auto-saves.
        // With none the submenu still exists but has no items.
        AutoSave_ResetRing();
        AutoSaves(n);
        ASSERT_TRUE(Press(VK_RBUTTON));
        ASSERT_TRUE(IsTaskAlive(Work()->popupTask)) << n;
        EXPECT_TRUE(IsTaskSuspended(Work()->interpreterTask));
        ASSERT_NE(AutoSaveMenu(), nullptr);
        EXPECT_EQ(AutoSaveMenu()->GetItemCount(), AutoSave_Count());
        if (n == 3) {
            // Auto-save items have the id 3 plus their position, so position 2 is id 5. The other
            // tests choose with the same numbers.
            EXPECT_EQ(AutoSaveMenu()->At(2)->id, 5u);
            EXPECT_FALSE(AutoSaveMenu()->At(2)->flags & kMenuItemDisabled) << "the third exists with three";
        }
        if (n == 0) {
            Step();
            Step();
            SavePng("SystemMenu-popup.png");
        }
        // Closed without a choice: the page waits again.
        PopupMenu_Close(Work()->popupTask);
        // Three things have to come together: the popup task is gone, the interpreter runs again
        // and the page is back at its wait. Only then may the next round open the popup.
        ASSERT_TRUE(StepUntil(
            [&] { return !IsTaskAlive(Work()->popupTask) && !IsTaskSuspended(Work()->interpreterTask) && AtPageEnd(); },
            10));
    }
    // Opening and closing the popup four times must not have counted as a click on the page.
    EXPECT_FALSE(Shown("二つ目。"));
}

// With two auto-saves and their question switched off: the milliseconds from choosing the second
// (the start position) to the adventure's restart request, which must name its slot.
DWORD SystemMenu::MsToRestartFromAutoSave() {
    g_GameSystemInf.SetConfirm(5, false);
    StartAtPageEnd("text \"一つ目。\"");
    AutoSaves(2);
    // The wait loop ends at the first message, so anything collected earlier has to go.
    ParentMessages().clear();
    EXPECT_TRUE(Press(VK_RBUTTON));
    // Id 4 is position 1, the older of the two saves. Time is counted from this choice, not from
    // the right click.
    ChoosePopupItem(4);
    DWORD ms = 0;
    while (ParentMessages().empty() && ms < 1000) {
        if (!Step()) return 0;
        ms += kFrameMs;
    }
    SAutoSaveEntry entry;
    EXPECT_EQ(AutoSave_GetEntry(1, &entry), S_OK);
    EXPECT_EQ(entry.situation, kAutoSaveStart);
    EXPECT_EQ(ParentMessages().size(), 1u);
    if (ParentMessages().empty()) return 0;
    EXPECT_EQ(ParentMessages()[0].sender, task_);
    EXPECT_EQ(ParentMessages()[0].code, 0u);
    EXPECT_EQ(ParentMessages()[0].argument, static_cast<LONG_PTR>(entry.slot));
    return ms;
}

// The command, the question, its answer, the restore and the fade's start take a frame each.
TEST_F(SystemMenu, ASoundAutoSaveRestartsWithItsSlotAfterA300MsFade) {
    g_GameSystemInf.SetUiAnimation(true);
    const DWORD ms = MsToRestartFromAutoSave();
    // The upper bound leaves 8 frames for the steps around the fade.
    EXPECT_GE(ms, 300u);
    EXPECT_LE(ms, 300u + 8 * kFrameMs);
}

TEST_F(SystemMenu, WithoutUiAnimationTheRestartFollowsAtOnce) {
    g_GameSystemInf.SetUiAnimation(false);
    const DWORD ms = MsToRestartFromAutoSave();
    // At least one frame always passes, because the request is looked for before the first Step; a
    // result of 0 means the helper failed.
    EXPECT_GT(ms, 0u);
    EXPECT_LE(ms, 8 * kFrameMs);
}

// The popup's load item opens the load screen over the page; a saved slot chosen there (its question
// switched off) restarts the adventure with that slot after the 300 ms fade.
TEST_F(SystemMenu, ASlotChosenOnTheLoadScreenOpenedInPlayRestartsWithItAfterTheFade) {
    namespace fs = std::filesystem;
    for (const char* name : {"SaveMode.rcinfo.cd3", "Save.4ag", "Load.4ag"})
        fs::copy_file(fs::path(TQ_DATA_DIR) / "wnd" / name, host_ / "wnd" / name);
    // The left button needs an assignment as well, since UiStep passes the widgets the words built
    // from assigned keys.
    MainInput().Assign(0x1, 0, VK_LBUTTON);
    g_GameSystemInf.SetConfirm(2, false);
    // Rows count from 0 and slots from 1, so on the first page row 1 shows slot 2, the one written
    // below.
    g_GameSystemInf.SetSavePage(0);
    g_GameSystemInf.SetUiAnimation(true);
    StartAtPageEnd("text \"一つ目。\"");
    {
        // The inner block releases both pictures as soon as the slot is written, before the load
        // screen opens.
        CSSurface small, large;
        ASSERT_EQ(small.Create(&g_Graphics, 100, 75, static_cast<D3DFORMAT>(0)), S_OK);
        ASSERT_EQ(large.Create(&g_Graphics, 400, 300, static_cast<D3DFORMAT>(0)), S_OK);
        ASSERT_EQ(SaveSlot_Write(2, &small, &large), S_OK);
    }
    ParentMessages().clear();
    ASSERT_TRUE(Press(VK_RBUTTON));
    ChoosePopupItem(2);
    ASSERT_TRUE(StepUntil([&] { return LoadScreen() && LoadScreen()->step == kSaveStepSelect; }, 200));
    EXPECT_TRUE(IsTaskSuspended(Work()->interpreterTask)) << "play waits under the screen";
    EXPECT_TRUE(LoadScreen()->EntryOfRow(1).hasData);
    // The first click only selects the row, as the check after it shows; the second click on the
    // selected row chooses it.
    ASSERT_TRUE(ClickRow(1));
    EXPECT_EQ(LoadScreen()->selected, 1);
    ASSERT_TRUE(ClickRow(1));
    ASSERT_TRUE(StepUntil([&] { return !GetInterruptDepth(); }, 200)) << "the screen closes";
    DWORD ms = 0;
    while (ParentMessages().empty() && ms < 1000) {
        ASSERT_TRUE(Step());
        ms += kFrameMs;
    }
    ASSERT_EQ(ParentMessages().size(), 1u);
    EXPECT_EQ(ParentMessages()[0].sender, task_);
    EXPECT_EQ(ParentMessages()[0].argument, 2) << "the adventure restarts with slot 2";
    // Counting starts only after the screen is seen closed, when the fade may already have been
    // running for a few frames, so the lower bound is 4 frames short of 300 ms.
    EXPECT_GE(ms, 300u - 4 * kFrameMs);
    EXPECT_LE(ms, 300u + 8 * kFrameMs);
    EXPECT_FALSE(HasExitError());
}

TEST_F(SystemMenu, ADamagedAutoSaveIsReportedAndTheTextWaitsAgain) {
    g_GameSystemInf.SetConfirm(5, false);
    StartAtPageEnd("text \"一つ目。\"");
    AutoSaves(1);
    SAutoSaveEntry entry;
    ASSERT_EQ(AutoSave_GetEntry(0, &entry), S_OK);
    char path[MAX_PATH] = {};
    ASSERT_TRUE(SaveSlot_FormatPath(path, sizeof path, entry.slot));
    // The file is cut to 40 bytes but stays in place, so the auto-save is still listed and the
    // failure comes when it is read.
    std::filesystem::resize_file(tqwin::ToHostPath(path), 40);
    // Boxes shown earlier are taken away so that the single one counted below belongs to this
    // load.
    tqwin::TakeShownMessageBoxes();
    ParentMessages().clear();
    ASSERT_TRUE(Press(VK_RBUTTON));
    // Id 3 is position 0, the only auto-save there is.
    ChoosePopupItem(3);
    ASSERT_TRUE(StepUntil([&] { return AtPageEnd() && !IsTaskSuspended(Work()->interpreterTask); }, 10));
    const auto boxes = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("セーブファイルの読み込みに失敗しました。"), std::string::npos);
    EXPECT_TRUE(ParentMessages().empty());
    EXPECT_FALSE(HasExitError());
    // Still playing: a click goes on.
    SetScenarioFrameInput({0, 0x1, 0});
    // The page is proved alive by its effect: after the click the scenario runs on until a is 1.
    ASSERT_TRUE(Step());
    SetScenarioFrameInput({});
    EXPECT_TRUE(StepUntil([&] { return harness_->Var("a") == 1; }, 20));
}

TEST_F(SystemMenu, ASceneReplayTakesSaveAndLoadKeysAndAsksBeforeTheSceneSelect) {
    AddStageScenario("text \"場面。\"\n");
    // Creating the adventure with a scene entry instead of a slot is what makes it a replay;
    // startKind 1 confirms it below.
    const AdvPart::SSceneEntry scene{"main", "start"};
    ASSERT_EQ(Create(nullptr, &scene), S_OK);
    ASSERT_TRUE(StepUntil([&] { return AtPageEnd(); }));
    ASSERT_EQ(Work()->startKind, 1);
    MainInput().Assign(0x100000, 0, 'S');
    MainInput().Assign(0x200000, 0, 'L');
    for (UINT vk : {'S', 'L'}) {
        ASSERT_TRUE(Press(vk));
        // Besides the unchanged step function, the interpreter must not be suspended and no
        // interrupt may be pending, which covers a screen that would open only in the next frame.
        EXPECT_EQ(task_->GetMoveProc(), CTWork_Adventure::StepMain) << "nothing opens";
        EXPECT_FALSE(IsTaskSuspended(Work()->interpreterTask));
        EXPECT_EQ(g_TaskController->GetPendingInterrupt(), nullptr);
        EXPECT_TRUE(AtPageEnd());
    }
    // The popup holds the second list: no save, load or auto-saves.
    ASSERT_TRUE(Press(VK_RBUTTON));
    ASSERT_TRUE(IsTaskAlive(Work()->popupTask));
    for (std::size_t i = 0; i < Work()->popupMenu.GetItemCount(); ++i) {
        const DWORD id = Work()->popupMenu.At(i)->id;
        EXPECT_TRUE(id != 1 && id != 2 && Work()->popupMenu.At(i)->submenu == nullptr) << i;
    }
    // Here 11 is both the number of the question and the id of the popup item that asks it.
    g_GameSystemInf.SetConfirm(11, true);
    ChoosePopupItem(11);
    CTaskWork_QueryDialogInter* query = nullptr;
    for (int i = 0; i < 5 && !query; ++i) {
        ASSERT_TRUE(Step());
        // The question is first a pending interrupt and becomes the root once it runs, so both
        // places are looked at.
        CTaskInfo* asked = g_TaskController->GetPendingInterrupt();
        if (!asked && GetInterruptDepth()) asked = g_TaskController->GetRoot();
        // If the task found is not the question, the pointer is set back to null and the search
        // goes on with the next frame.
        if (asked && FAILED(GetTaskWork(asked, &query))) query = nullptr;
    }
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->message, "シーン選択へ戻ります。よろしいですか？");
}

// The wheel turned up on the page opens the back log once; after the right button has closed it the
// page waits, and the next right click opens the popup.
TEST_F(SystemMenu, AWheelNotchOpensTheBackLogOnceAndTheRightClickAfterItsCloseOpensThePopup) {
    namespace fs = std::filesystem;
    for (const char* name : {"BackLog.rcinfo.cd3", "Log.4ag"})
        fs::copy_file(fs::path(TQ_DATA_DIR) / "wnd" / name, host_ / "wnd" / name);
    ASSERT_EQ(LoadBackLogLayout(), S_OK);
    g_GameSystemInf.SetWheelOpensBacklog(true);
    StartAtPageEnd("text \"一つ目。\"\ntext \"二つ目。\"");
    // As in LoadScreen(), the running interrupt is the root, and the cast tells the back log from
    // any other screen.
    const auto backLogOpen = [] {
        return GetInterruptDepth() && dynamic_cast<CTWork_RecordInter*>(g_TaskController->GetRoot()->GetWork());
    };
    int opened = 0;
    g_WheelAccumulator.AddDelta(g_WheelAccumulator.NotchSize());
    for (int i = 0; i < 30; ++i) {
        const bool before = backLogOpen();
        ASSERT_TRUE(Step());
        // Only a change from closed to open is counted, so a back log that stays open counts once
        // and one that reopens would count twice.
        opened += !before && backLogOpen();
    }
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(backLogOpen());
    ASSERT_TRUE(Press(VK_RBUTTON));
    ASSERT_TRUE(StepUntil([&] { return !GetInterruptDepth() && !IsTaskSuspended(Work()->interpreterTask); }, 100));
    // These frames would reveal a leftover of the wheel notch, or the closing right click, opening
    // the back log again.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(Step());
        EXPECT_FALSE(backLogOpen()) << "frame " << i << " after the close";
    }
    EXPECT_TRUE(AtPageEnd());
    ASSERT_TRUE(Press(VK_RBUTTON));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Step());
    EXPECT_FALSE(backLogOpen());
    EXPECT_TRUE(IsTaskAlive(Work()->popupTask)) << "the right click opens the popup";
    PopupMenu_Close(Work()->popupTask);
    // The popup is closed and the page waits again before the back log's resources and then its
    // layout are released.
    ASSERT_TRUE(StepUntil([&] { return !IsTaskAlive(Work()->popupTask) && AtPageEnd(); }, 20));
    ReleaseBackLogResources();
    ReleaseBackLogLayout();
}

}  // namespace
