// The system-voice export screen on the sample's pictures and voices, under a stand-in hub: its
// layout and focus links, the rows and the register button's disabled look, the characters by
// button and by page keys, register without a confirmation (the settings switch it off, or the
// folder option is on and the browser is cancelled or answered), save as, and the close.
#include "tests/Game/AppendixPart/AppendixWorld.h"

#include <commctrl.h>
#include <dlgdriver.h>
#include <shlobj.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Common/TaskSystem/TaskController.h"
#include "Game/AppendixPart/AppendixWss.h"
#include "Game/AppendixPart/SystemVoiceExport.h"

namespace {

using namespace appendixtest;
namespace drv = tqwin::driver;

constexpr char kMailKey[] = "[AppEvents\\Schemes\\Apps\\.Default\\MailBeep\\.current]\n";

class AppendixWss : public World {
protected:
    void SetUp() override {
        World::SetUp();
        if (HasFatalFailure()) return;
        config_ = fs::temp_directory_path() /
                  ("tq-wss-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(config_);
        fs::create_directories(config_ / "tq5830");
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        std::ofstream(config_ / "tq5830" / "registry", std::ios::binary) << kMailKey;
        confirm_ = g_GameSystemInf.IsConfirmOn(0);
        folderChoice_ = g_GameSystemInf.IsVoiceExportFolderChoice();
        g_TaskController = &controller_;  // the dialogs run as its interrupts
        ASSERT_EQ(CreateAppendixWssTask(&screen_, hub_, &res_), S_OK);
        ASSERT_TRUE(Open(5));
        wss_ = Screen<CTWork_AppendixWss>();
        ASSERT_TRUE(wss_);
    }
    void TearDown() override {
        tqwin::ClearDialogScripts();
        tqwin::TakeShownMessageBoxes();
        g_GameSystemInf.SetConfirm(0, confirm_);
        g_GameSystemInf.SetVoiceExportFolderChoice(folderChoice_);
        ::unsetenv("XDG_CONFIG_HOME");
        World::TearDown();
        g_TaskController = nullptr;
        fs::remove_all(config_);
    }
    std::string Store() const {
        std::ifstream in(config_ / "tq5830" / "registry", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static POINT EventAt(int i) { return {271 + 268 * (i % 2) + 100, 119 + 48 * (i / 2) + 18}; }
    static POINT ActionAt(int k) { return {271 + 134 * k + 60, 64 + 20}; }
    static POINT CharacterAt(int c) { return {48 + 90, 128 + 48 * c + 15}; }
    bool Click(POINT p) { return ClickAt(p.x, p.y); }
    // The next folder browser answers with this folder.
    static void PickFolder(const std::string& folder) {
        tqwin::PushDialogScript([folder](HWND d) {
            drv::Type(d, tqwin::kFolderChooserId, folder);
            drv::Click(d, IDOK);
        });
    }
    // Frames until the voice is registered (the store names it); the message that it is done then
    // runs as an interrupt, whose own pictures this world does not have: its frames are not checked.
    bool UntilRegistered() {
        for (int i = 0; i < 6 && Store().find("@=") == std::string::npos; ++i) Step(16);
        ClearExitError();
        return Store().find("@=") != std::string::npos;
    }
    const CTWork_AppendixWss::SEventButton& Event(int i) const { return wss_->events[static_cast<std::size_t>(i)]; }

    fs::path config_;
    bool confirm_ = true, folderChoice_ = false;
    CTWork_AppendixWss* wss_ = nullptr;
};

TEST_F(AppendixWss, OpensWithTheEventGridBesideTheCharactersAndTheFocusOnTheFirstEvent) {
    EXPECT_EQ(wss_->characterCount, 3);  // the adventure's mode
    EXPECT_EQ(wss_->FirstEventId(), 13);
    ASSERT_TRUE(g_UIControl.GetFocusItem());
    EXPECT_EQ(g_UIControl.GetFocusItem()->GetId(), 13);
    EXPECT_EQ(Event(13).item->GetX(), 271 + 268);
    EXPECT_EQ(Event(13).item->GetY(), 119 + 48 * 6);
    // Up from the top row to register, down from the bottom row to the bar, sideways out of the
    // grid to the current character; the character buttons lead to the last and the first event.
    EXPECT_EQ(Event(0).item->GetLink(0), static_cast<DWORD>(CTWork_AppendixWss::kRegister));
    EXPECT_EQ(Event(12).item->GetLink(1), 1u);
    EXPECT_EQ(Event(0).item->GetLink(2), 10u);
    EXPECT_EQ(Event(1).item->GetLink(3), 10u);
    EXPECT_EQ(Event(1).item->GetLink(2), 13u);
    EXPECT_EQ(wss_->characters[1].item->GetLink(2), 26u);
    EXPECT_EQ(wss_->characters[1].item->GetLink(3), 13u);
    EXPECT_EQ(wss_->bar.Entry(0).item->GetLink(0), 26u);
    EXPECT_EQ(wss_->bar.Entry(0).item->GetLink(1), 13u);

    // A row whose event cannot be registered disables the register button, which then only plays
    // sound 0; stop with nothing playing plays sound 0 too.
    ASSERT_TRUE(Click(EventAt(3)));
    EXPECT_EQ(wss_->selectedRow, 3);
    EXPECT_TRUE(wss_->actions[2].disabled);
    const POINT reg = ActionAt(2);
    ASSERT_TRUE(Step(16, {}, reg.x, reg.y));
    EXPECT_EQ(SoundOf([&] { return Step(16, {VK_LBUTTON}, reg.x, reg.y) && Step(16, {}, reg.x, reg.y); }), 0);
    EXPECT_EQ(wss_->GetState(), 5);
    ASSERT_TRUE(Step(16, {}, 780, 590));
    ASSERT_TRUE(Frames(2));
    SavePng("AppendixWss.png");
    const POINT stop = ActionAt(1);
    ASSERT_TRUE(Step(16, {}, stop.x, stop.y));
    EXPECT_EQ(SoundOf([&] { return Step(16, {VK_LBUTTON}, stop.x, stop.y) && Step(16, {}, stop.x, stop.y); }), 0);
    ASSERT_TRUE(Click(EventAt(1)));
    EXPECT_FALSE(wss_->actions[2].disabled);

    // Cancel: result 4 to the hub after its fade request.
    HubMessages().clear();
    EXPECT_EQ(SoundOf([&] { return Step(16, {VK_ESCAPE}) && Step(16); }), 2);
    ASSERT_TRUE(Step(16));
    EXPECT_EQ(wss_->GetState(), 0);
    EXPECT_EQ(Codes(), (std::vector<DWORD>{kAppendixMsgFade, kAppendixMsgSelect}));
    EXPECT_EQ(HubMessages().back().argument, kAppendixLeave);
}

TEST_F(AppendixWss, CharactersByButtonAndByPageKeysWrapping) {
    EXPECT_EQ(SoundOf([&] { return Click(CharacterAt(0)); }), 0);  // the current one
    EXPECT_EQ(wss_->current, 0);
    ASSERT_TRUE(Click(CharacterAt(2)));
    ASSERT_TRUE(Open(5));
    EXPECT_EQ(wss_->current, 2);
    EXPECT_EQ(Event(0).item->GetLink(2), 12u);  // the grid now leads out to character 2
    ASSERT_TRUE(Press(VK_NEXT) && Open(5));
    EXPECT_EQ(wss_->current, 0);
    EXPECT_EQ(res_.byMouse, 0);
    EXPECT_EQ(SoundOf([&] { return Press(VK_PRIOR); }), 1);
    ASSERT_TRUE(Open(5));
    EXPECT_EQ(wss_->current, 2);
    EXPECT_FALSE(wss_->focus.IsLocked());
}

TEST_F(AppendixWss, RegisterWithoutAConfirmationWritesTheDefaultFileAndSetsTheEvent) {
    g_GameSystemInf.SetConfirm(0, false);
    g_GameSystemInf.SetVoiceExportFolderChoice(false);
    ASSERT_TRUE(Click(EventAt(1)));  // new mail: event 8
    ASSERT_TRUE(Click(ActionAt(2)));
    ASSERT_TRUE(UntilRegistered());
    char path[MAX_PATH * 2];
    ASSERT_TRUE(MakeSystemVoicePath(path, sizeof path, 0, 7));
    EXPECT_NE(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(wss_->GetState(), 10);
    DeleteFileA(path);
}

TEST_F(AppendixWss, WithTheFolderOptionOnNoConfirmationAndACancelledBrowserRegistersNothing) {
    g_GameSystemInf.SetConfirm(0, true);
    g_GameSystemInf.SetVoiceExportFolderChoice(true);
    ASSERT_TRUE(Click(EventAt(1)));
    std::string title;
    tqwin::PushDialogScript([&](HWND d) {
        title = drv::Text(d, tqwin::kFolderBrowserTitleId);
        drv::Click(d, IDCANCEL);
    });
    ASSERT_TRUE(Click(ActionAt(2)));
    ASSERT_TRUE(Open(5));
    EXPECT_NE(title.find(".wav"), std::string::npos);
    EXPECT_EQ(Store(), kMailKey);

    // Answered: the voice goes into the chosen folder and is registered there.
    const std::string picked = tqwin::ToWindowsPath((config_ / "picked").string());
    ASSERT_TRUE(CreateDirectoryA(picked.c_str(), nullptr));
    PickFolder(picked);
    ASSERT_TRUE(Click(ActionAt(2)));
    ASSERT_TRUE(UntilRegistered());
    EXPECT_NE(Store().find("picked"), std::string::npos) << Store();
    EXPECT_EQ(std::distance(fs::directory_iterator(config_ / "picked"), {}), 1);
}

TEST_F(AppendixWss, SaveAsWritesTheVoiceIntoThePickedFolder) {
    ASSERT_TRUE(Click(CharacterAt(1)) && Open(5));
    ASSERT_TRUE(Click(EventAt(4)));  // voice 2
    const std::string picked = tqwin::ToWindowsPath((config_ / "saved").string());
    ASSERT_TRUE(CreateDirectoryA(picked.c_str(), nullptr));
    PickFolder(picked);
    ASSERT_TRUE(Click(ActionAt(3)));
    ASSERT_TRUE(Open(5));
    char defaultPath[MAX_PATH * 2];
    ASSERT_TRUE(MakeSystemVoicePath(defaultPath, sizeof defaultPath, 1, 2));
    const std::string name = std::string(defaultPath).substr(std::string(defaultPath).rfind("\\"));
    EXPECT_NE(GetFileAttributesA((picked + name).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Store(), kMailKey);  // save as registers nothing
    EXPECT_FALSE(wss_->focus.IsLocked());
}

}  // namespace
