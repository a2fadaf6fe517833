/*
 * Checks what the program does at start and shutdown, from the command line, loaders and folders
 * to the settings, save files, device hooks and input. The fixtures capture the log and script the
 * player: a test queues message box answers before the call that will ask for them. Much of the
 * state lies in globals such as g_GameSystemInf and g_JoySticks, so tests set their own starting
 * values and undo what would reach later ones. Save tests work on real files in a temporary
 * folder, and often change the value in memory first, to show that a later one was read from disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Common/Initial/BootExchange.h"
#include "Common/Initial/DeviceHooks.h"
#include "Common/Initial/InputSetup.h"
#include "Common/SystemOption/KeyAssignInfo.h"
#include "Lib/app/InputPlus.h"
#include "Lib/dx/Joystick.h"
#include "Platform/dinput/VirtualJoystick.h"
#include "Common/Initial/ShutdownSteps.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/Initial/StartupSteps.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/SaveFolder.h"
#include "Common/ScenarioControl/GlobalVariableBank.h"
#include "Common/SystemOption/SystemFile.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/HResult.h"
#include "tests/Common/SaveControl/FileBytes.h"
#include "tests/Common/TaskSystem/TaskTestSupport.h"

namespace fs = std::filesystem;

namespace {

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        BeginLogCapture();
        // Answers left in the queue by an earlier test would otherwise reply to this test's boxes.
        tqwin::ClearMessageBoxAnswers();
    }
    void TearDown() override { EndLogCapture(); }
};

// The word is compared whole and with its case: "bootx" and "Setting" give None. Leading blanks
// and surrounding quotes are dropped, and null counts as an empty line.
TEST_F(Startup, OnlyTheFirstCommandLineWordCounts) {
    const struct {
        const char* line;
        CommandLineWord word;
    } cases[] = {
        {"cheat boot", CommandLineWord::Cheat}, {"boot", CommandLineWord::Boot},     {"setting", CommandLineWord::Setting},
        {"  setting x", CommandLineWord::Setting}, {"Setting", CommandLineWord::None}, {"bootx", CommandLineWord::None},
        {"\"boot\"", CommandLineWord::Boot},     {"", CommandLineWord::None},        {nullptr, CommandLineWord::None},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadCommandLineWord(c.line), c.word) << (c.line ? c.line : "(null)");
    EXPECT_TRUE(LogContains("command line option : cheat"));
}

std::vector<int> g_LoadersRun;
// A BootLoader is a bare function pointer and carries no state, so the slot and the result are
// template arguments: every instantiation is a function of its own that knows which slot it stands
// for.
template <int Slot, HRESULT Result = S_OK>
HRESULT Loader() {
    g_LoadersRun.push_back(Slot);
    return Result;
}

TEST_F(Startup, AFailingLoaderStopsTheBootWithItsSlot) {
    g_LoadersRun.clear();
    // Slot 3 fails, so the record must end with 3: the failing loader itself ran, and 4 to 7 did
    // not. The slot reaches the log in hexadecimal and decimal.
    const BootLoader table[] = {&Loader<0>, &Loader<1>, &Loader<2>, &Loader<3, E_FAIL>,
                                &Loader<4>, &Loader<5>, &Loader<6>, &Loader<7>};
    EXPECT_FALSE(RunBootLoaders(table));
    EXPECT_EQ(g_LoadersRun, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(LogContains("error : param=0x00000003, (0n3)"));
    g_LoadersRun.clear();
    // S_FALSE is 1, not negative, so it counts as success although it differs from S_OK. The table
    // is also shorter than the one above: its length is not fixed at eight.
    const BootLoader good[] = {&Loader<0>, &Loader<1, S_FALSE>};
    EXPECT_TRUE(RunBootLoaders(good)) << "only negative results stop";
    EXPECT_EQ(g_LoadersRun.size(), 2u);
}

TEST_F(Startup, FolderChainCreatesEveryMissingFolder) {
    const fs::path dir = FreshTestFolder("tq-");
    const std::string base = dir.string();
    // The trailing backslash must not ask for a further folder with an empty name.
    EXPECT_TRUE(CreateFolderChain((base + "\\a\\b\\c\\").c_str()));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
    EXPECT_TRUE(CreateFolderChain((base + "/a/b").c_str())) << "existing folders are fine";
    // "ソ" is 83 5C in Shift-JIS: its trail byte is no separator.
    EXPECT_TRUE(CreateFolderChain((base + "\\x" "ソ" "y").c_str()));
    EXPECT_TRUE(fs::is_directory(dir / fs::path(u8"xソy")));
    // A byte-wise scan that took the trail byte 5C for a backslash would cut the name after 83 and
    // leave this folder behind.
    EXPECT_FALSE(fs::exists(dir / "x\x83"));
    // A plain file stands where the chain needs a folder, so the call must fail. The OK queued
    // next is for the message box that reports it.
    WriteAll(dir / "file", Bytes{1});
    tqwin::PushMessageBoxAnswer(IDOK);
    EXPECT_FALSE(CreateFolderChain((base + "\\file\\sub").c_str()));
    EXPECT_FALSE(CreateFolderChain(nullptr));
    fs::remove_all(dir);
}

TEST_F(Startup, WindowPositionCentredWhenNewElseClampedIntoTheWorkArea) {
    // A new window is centred with its outer size: 800 + 2 * 3 = 806 wide and 600 + 2 * 3 + 19 =
    // 625 high, which gives (557, 207) and ignores the stored (5, 5). A stored position is clamped
    // by its top-left corner alone, and the right and bottom edges are exclusive: 5000 becomes
    // 1039 and 4000 becomes 1919.
    const RECT work{0, 0, 1920, 1040};
    const struct {
        bool fresh;
        LONG x, y, wantX, wantY;
    } cases[] = {{true, 5, 5, (1920 - 806) / 2, (1040 - (606 + 19)) / 2},
                 {false, 100, 200, 100, 200},
                 {false, -500, 5000, 0, 1039},
                 {false, 4000, -1, 1919, 0}};
    for (const auto& c : cases) {
        const POINT p = MainWindowPosition(work, c.fresh, c.x, c.y, 3, 3, 19);
        EXPECT_EQ(p.x, c.wantX);
        EXPECT_EQ(p.y, c.wantY);
    }
}

// Adds a temporary save folder and the tables the save files are filled from. The base SetUp runs
// first and the base TearDown last, so log capture covers the setting up and freeing too.
class SaveFilesAtStart : public Startup {
protected:
    void SetUp() override {
        Startup::SetUp();
        dir = FreshTestFolder("tq-");
        SetSaveFolder((dir.string() + "/").c_str());
        // The same count, 4, goes to the settings defaults and to the global save's character bits
        // below; change them together.
        SettingsDefaults().characterCount = 4;
        // GoogleTest skips the test body when an ASSERT fails here but still runs TearDown, so the
        // frees there can meet tables that were not allocated.
        ASSERT_EQ(g_GameSystemInf.AllocCharacterTables(), S_OK);
        ASSERT_EQ(GlobalSave_AllocCharacterBits(4), S_OK);
        ASSERT_EQ(GlobalSave_AllocVariables(1), S_OK);
        ASSERT_EQ(GlobalSave_RegisterVariable("g", 0), S_OK);
    }
    void TearDown() override {
        GlobalSave_FreeVariables();
        GlobalSave_FreeCharacterBits();
        fs::remove_all(dir);
        Startup::TearDown();
    }
    fs::path dir;
};

TEST_F(SaveFilesAtStart, MissingFilesAreCreatedWithDefaults) {
    bool created = false;
    ASSERT_EQ(LoadOrCreateSaveFiles(&created), S_OK);
    EXPECT_TRUE(created);
    EXPECT_TRUE(fs::exists(dir / kSystemFileName));
    EXPECT_TRUE(fs::exists(dir / kGlobalSaveFileName));
    EXPECT_TRUE(LogContains("システム設定を新規作成"));
    EXPECT_TRUE(LogContains("グローバルセーブを新規作成"));
    // Changed in memory without saving. If the second call made new files or read nothing, created
    // would be true or the speed would still be 3; 50 is the default that the first call wrote.
    g_GameSystemInf.SetTextSpeed(3);
    ASSERT_EQ(LoadOrCreateSaveFiles(&created), S_OK);
    EXPECT_FALSE(created);
    EXPECT_EQ(g_GameSystemInf.GetTextSpeed(), 50u) << "read back from the file";
}

TEST_F(SaveFilesAtStart, ABrokenFileIsRecreatedOnlyWhenThePlayerAgrees) {
    ASSERT_EQ(LoadOrCreateSaveFiles(nullptr), S_OK);
    Bytes broken = ReadAll(dir / kSystemFileName);
    // One changed byte is enough for the file to be taken as broken, which makes the next call ask
    // the player.
    broken[25] ^= 0xFF;
    WriteAll(dir / kSystemFileName, broken);
    tqwin::PushMessageBoxAnswer(IDNO);
    // No gives a result of its own, kHrCancelled, and the comparison of the whole file shows that
    // the damaged bytes were left as they were.
    EXPECT_EQ(LoadOrCreateSaveFiles(nullptr), kHrCancelled);
    EXPECT_EQ(ReadAll(dir / kSystemFileName), broken) << "nothing rewritten on No";
    tqwin::PushMessageBoxAnswer(IDYES);
    bool created = false;
    EXPECT_EQ(LoadOrCreateSaveFiles(&created), S_OK);
    EXPECT_TRUE(created);
    EXPECT_EQ(LoadSystemSettings(), S_OK);

    // The system file was recreated just before, so the one question now comes from the global
    // save. A single flipped bit is enough here.
    Bytes global = ReadAll(dir / kGlobalSaveFileName);
    global[12] ^= 1;
    WriteAll(dir / kGlobalSaveFileName, global);
    tqwin::PushMessageBoxAnswer(IDNO);
    EXPECT_EQ(LoadOrCreateSaveFiles(nullptr), kHrCancelled);
}

// ---- boot block ----

TEST_F(Startup, BootBlockWriteBack) {
    SBootBlock block;
    block.width = 1024;
    block.height = 768;
    block.refreshRate = 60;
    block.screenFormat = 22;
    block.textureFormat = 21;
    block.hardwareTnL = 1;
    block.pixelShader = 1;
    BootCfgParam p;
    D3DDISPLAYMODE mode;
    // The second argument says whether the dialog is wanted. False sets the top bit of options,
    // and the call with true further down must leave it clear.
    FillBootParam(block, false, nullptr, 0x400000, &p, &mode);
    EXPECT_EQ(p.userWord, 0x400000) << "the program's instance";
    EXPECT_EQ(p.capabilities, 0x10000004u);
    EXPECT_EQ(p.options, 0x80000000u | 0x4 | 0x20);
    EXPECT_EQ(p.displayModeIndex, 0u);
    EXPECT_EQ(p.textureFilter, 2u);
    EXPECT_EQ(mode.Width, 1024u);
    FillBootParam(block, true, nullptr, 0, &p, &mode);
    EXPECT_EQ(p.options & 0x80000000u, 0u) << "the dialog is asked for";

    // In window mode the block stores format 0, yet fullScreen still receives 22, the value of
    // D3DFMT_X8R8G8B8, so the full-screen format is not lost. Without the presenter the width is
    // 800, taken neither from the mode (1280) nor from the old block (1024).
    const struct {
        const char* what;
        DWORD modeIndex;
        DWORD options;
        bool presenter;
        DWORD width, screenFormat;
        BYTE vsync, tnl;
        bool dontShow;
    } cases[] = {
        {"full screen", 0, 0x4, true, 1280, 22, 0, 1, false},
        {"window mode stores format 0", 1, 0x2, true, 1280, 0, 1, 0, false},
        {"without the presenter the size is 800 x 600", 0, 0x4, false, 800, 22, 0, 1, false},
        {"do not show again", 0, 0x10000004, true, 1280, 22, 0, 1, true},
    };
    for (const auto& c : cases) {
        // A fresh copy for every case, so that a field left unwritten shows its old value from
        // block and not the result of the case before.
        SBootBlock b = block;
        p.displayModeIndex = c.modeIndex;
        p.options = c.options;
        p.adapter = 1;
        p.deviceType = 2;
        p.textureFormat = 26;
        mode = {1280, 1024, 75, D3DFMT_X8R8G8B8};
        DWORD fullScreen = 0;
        EXPECT_EQ(ApplyBootResult(p, mode, c.presenter, &b, &fullScreen), c.dontShow) << c.what;
        EXPECT_EQ(b.width, c.width) << c.what;
        EXPECT_EQ(b.screenFormat, c.screenFormat) << c.what;
        EXPECT_EQ(fullScreen, 22u) << c.what;
        EXPECT_EQ(b.vSync, c.vsync) << c.what;
        EXPECT_EQ(b.hardwareTnL, c.tnl) << c.what;
        EXPECT_EQ(b.adapter, 1u);
        EXPECT_EQ(b.deviceType, 2u);
        EXPECT_EQ(b.textureFormat, 26u);
        EXPECT_EQ(b.refreshRate, 75u);
    }

    CGameSystemInf settings;
    SBootBlock stored = block;
    stored.deviceIdentifier.Data1 = 0xABCDEF01;
    StoreBootSettings(stored, &settings);
    SBootBlock back;
    // A value that differs from the one in stored: it must survive the read, because the settings
    // have no place for the adapter.
    back.adapter = 5;
    ReadBootSettings(settings, &back);
    EXPECT_EQ(back.width, 1024u);
    EXPECT_EQ(back.deviceIdentifier.Data1, 0xABCDEF01u);
    EXPECT_EQ(back.pixelShaderLimit, 0xFFFF0100u);
    EXPECT_EQ(back.adapter, 5u) << "the adapter is not stored";
}

TEST_F(Startup, SilentExchangeWithTheLibraryKeepsAValidatedBlock) {
    ResetToDefaults(&g_GameSystemInf);
    // With the dialog off the exchange runs without waiting for the player, which the test could
    // not answer.
    g_GameSystemInf.SetBootDialogOn(false);
    SBootBlock block;
    ReadBootSettings(g_GameSystemInf, &block);
    block.width = 800;
    block.height = 600;
    block.refreshRate = 60;
    DWORD fullScreen = 0;
    ASSERT_EQ(RunBootExchange(reinterpret_cast<HINSTANCE>(0x400000), true, nullptr, &block, &fullScreen), S_OK);
    EXPECT_EQ(block.screenFormat, 0u) << "window mode: the stored format was 0";
    // The full-screen format and the size are only required to be non-zero, so the test is not
    // tied to one display mode.
    EXPECT_NE(fullScreen, 0u);
    EXPECT_GT(block.width, 0u);
    // The log shows the size as it went in, 800 x 600. The match stops before the name of the
    // screen format and goes on at the texture filter; what lies between is not checked.
    EXPECT_TRUE(LogContains("BootSetting :\n  Width=800\n  Height=600\n  PixelShaderLimit=ffff0100\n"
                            "  VertexShaderLimit=fffe0100\n  AdapterID=0\n"
                            "  DeviceIdentifier={00000000-0000-0000-0000-000000000000}\n  DeviceType=1 - HAL\n"
                            "  ScreenFormat=0 - "));
    EXPECT_TRUE(LogContains("  TextureFilter=1 - Linear\n  HardwareTnL=enable\n  VSync=disable\n"
                            "  PixelShader=enable\n  VertexShader=enable\n  MipMap=disable\n"));
}

// ---- device hooks ----

class CFakePresenter : public IPresenterTarget {
public:
    // Both calls are counted, and CreateTarget counts before it returns, so a failing attempt
    // shows in creates as well.
    void ReleaseTarget() override { ++releases; }
    HRESULT CreateTarget() override {
        ++creates;
        return createResult;
    }
    int releases = 0, creates = 0;
    HRESULT createResult = S_OK;
};

int g_LostHooks = 0;
// A lost hook answers true to accept the loss and false to refuse it; Refuse below is the other
// answer.
bool CountLost(CTaskInfo*) {
    ++g_LostHooks;
    return true;
}
bool Refuse(CTaskInfo*) { return false; }

TEST_F(Startup, DeviceHooksReachEveryTaskAndRebuildThePresenter) {
    CFakeFrameHost host;
    CTaskController tc;
    ASSERT_TRUE(tc.Initialize(&host));
    CTaskInfo* t = CreateTask(TQ_HERE, nullptr, "t");
    t->SetReleaseCallback(&NoReleaseCallback);
    // The task and the root both get an empty step, so the controller can run the real frames
    // further down.
    SetTaskProc(t, &EmptyTaskStep, nullptr);
    SetTaskProc(tc.GetRoot(), &EmptyTaskStep, nullptr);
    RegisterTask(nullptr, t, 0);
    t->SetDeviceLostHook(&CountLost);
    CFakePresenter presenter;
    g_LostHooks = 0;
    EXPECT_TRUE(OnGraphicsDeviceLost(&tc, &presenter));
    EXPECT_EQ(g_LostHooks, 1);
    EXPECT_EQ(presenter.releases, 1);
    EXPECT_TRUE(OnGraphicsDeviceReset(&tc, &presenter, true));
    EXPECT_EQ(presenter.creates, 1);
    // The last argument is the marker for a presenter: with false the reset still succeeds, but
    // creates stays at 1.
    EXPECT_TRUE(OnGraphicsDeviceReset(&tc, &presenter, false));
    EXPECT_EQ(presenter.creates, 1) << "no presenter without the marker";
    // A target that cannot be made is logged with its code, 0x8007000E, but does not fail the
    // reset; the three frames show that the controller keeps running.
    presenter.createResult = E_OUTOFMEMORY;
    EXPECT_TRUE(OnGraphicsDeviceReset(&tc, &presenter, true)) << "the frames go on without the presenter";
    EXPECT_TRUE(LogContains("hr=0x8007000E : error"));
    for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(tc.Frame()) << frame;
    // The hooks are asked before the target is released: one refusal makes the whole call false,
    // and releases stays at 1.
    t->SetDeviceLostHook(&Refuse);
    EXPECT_FALSE(OnGraphicsDeviceLost(&tc, &presenter));
    EXPECT_EQ(presenter.releases, 1) << "a refused loss keeps the target";
}

}  // namespace

namespace {

int g_SaveCalls = 0;
HRESULT FailingSave() {
    ++g_SaveCalls;
    return E_ACCESSDENIED;
}

TEST_F(Startup, AFailingSaveIsRetriedUntilThePlayerAnswersNo) {
    g_SaveCalls = 0;
    // The first save runs before any question. Each Yes brings one more, so Yes, Yes, No makes
    // three calls, and the error of the last one is returned.
    for (int a : {IDYES, IDYES, IDNO}) tqwin::PushMessageBoxAnswer(a);
    EXPECT_EQ(SaveWithRetry(&FailingSave, "again?"), E_ACCESSDENIED);
    EXPECT_EQ(g_SaveCalls, 3);
}

TEST_F(SaveFilesAtStart, ShutdownStoresTheScreenModeUnlessAnExitErrorWasRecorded) {
    ASSERT_EQ(LoadOrCreateSaveFiles(nullptr), S_OK);
    const struct {
        bool windowed;
        DWORD backBuffer, stored;
        LONG x;
    } cases[] = {{true, 22, 0, 40}, {false, 23, 23, 0}};
    for (const auto& c : cases) {
        // Gives the position a known value first. The windowed case replaces it with x = 40; the
        // full-screen case must leave the 0, as a full-screen window has no position worth
        // keeping.
        g_GameSystemInf.SetWindowPos(0, 0);
        ASSERT_TRUE(StoreSettingsAtShutdown(c.windowed, POINT{40, 50}, c.backBuffer));
        // Spoils the position in memory, so that the value checked below can only come from the
        // file.
        g_GameSystemInf.SetWindowPos(-1, -1);
        ASSERT_EQ(LoadSystemSettings(), S_OK);
        EXPECT_EQ(g_GameSystemInf.GetBootConfig()->ScreenFormat, c.stored);
        EXPECT_EQ(g_GameSystemInf.GetWindowX(), c.x);
    }
    const Bytes before = ReadAll(dir / kSystemFileName);
    // A recorded exit error blocks the store: the call returns false and the file stays the same
    // byte for byte.
    RecordExitError(TQ_HERE, 1, 0, 0);
    EXPECT_FALSE(StoreSettingsAtShutdown(true, POINT{99, 99}, 22));
    EXPECT_EQ(ReadAll(dir / kSystemFileName), before);
    // The record is global and would block the store in later tests too.
    ClearExitError();
}

}  // namespace

namespace {

// Pads are bound only when the game-pad option was on at start, and released with the input.
TEST_F(Startup, GamePadsBoundOnlyWithTheOptionAndReleasedAgain) {
    // Real pads on the machine would take slots and upset the counts; with them off, the two
    // virtual ones are all there is.
    tqdi::SetHostDevicesEnabled(false);
    tqdi::VirtualJoystick first, second;
    CInputPlus input;
    CKeyAssignInfo keys;
    ASSERT_TRUE(ResetKeyAssignment(&keys));
    IJoyStick* pad = nullptr;
    ASSERT_EQ(SetupInput(nullptr, nullptr, false, input, keys), S_OK);
    // GetPad succeeds for a slot without a pad and hands back null, so the result and the pointer
    // are checked separately.
    EXPECT_TRUE(input.GetPad(0, &pad) && pad == nullptr) << "option off: no joystick";
    ASSERT_EQ(SetupInput(nullptr, nullptr, true, input, keys), S_OK);
    EXPECT_TRUE(input.GetPad(0, &pad) && pad == &g_JoySticks[0]);
    EXPECT_TRUE(input.GetPad(1, &pad) && pad == &g_JoySticks[1]);
    EXPECT_TRUE(input.GetPad(2, &pad) && pad == nullptr);
    first.SetButton(0, true);
    input.UpdateKeys(true, false, 16);
    EXPECT_TRUE(input.IsPress(0x80)) << "pad 1's first button is bound to 0x80";
    // Drops the pads' devices and the DirectInput object as well, not just the bindings held by
    // input.
    ReleaseInputDevices(input);
    EXPECT_EQ(g_JoySticks[0].Device(), nullptr);
    EXPECT_EQ(g_JoySticks[1].Device(), nullptr);
    EXPECT_EQ(g_DirectInput.GetDirectInput(), nullptr);
}

}  // namespace
