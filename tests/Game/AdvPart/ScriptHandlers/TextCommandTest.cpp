// The text command on the running adventure with the sample skin and the text task: the window
// opens before the text, the page goes to the text task and the history, the click at the page end
// sets the read flag and goes on, a text cut at its click waits runs once per portion, unread text
// ends skip mode, a name after a new line is dropped, a page's name goes to the name window, and the
// commands that end the game by design.
#include "tests/Game/AdvPart/AdventureFixture.h"

#include <cstring>
#include <filesystem>

#include "Common/BackLogControl/TextRecord.h"
#include "Common/ScenarioControl/BitSwitchDynamic.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/FontTable.h"
#include "Common/WindowControl/AdvWindow/AdvWindowApi.h"
#include "Common/WindowControl/AdvWindow/AdvWindowTask.h"
#include "Game/AdvPart/ScriptHandlers/TextCommands.h"
#include "Game/Text5829/Text5829Task.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ThreadWorker.h"
#include "Platform/win32/PathMap.h"

namespace {

using namespace advparttest;

class TextCommand : public AdventureTest {
protected:
    void SetUp() override {
        AdventureTest::SetUp();
        std::strcpy(savedFolder_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\",
                      tqwin::ToWindowsPath(std::filesystem::path(TQ_DATA_DIR).string()).c_str());
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
        SetText5829FrameTimer(&timer_);
        advparttest::UseSkinFontFaces();
        speed_ = g_GameSystemInf.GetTextSpeed();
        g_GameSystemInf.SetTextSpeed(0);
        unread_ = g_GameSystemInf.IsSkipUnreadAllowed();
        g_GameSystemInf.SetSkipUnreadAllowed(false);
        pack_ = GetAdvTextInfoPack(0);
        pack_->Reset();
        pack_->SetTextMode(0);
        ReadTextFlags().Clear();
        TextHistory().Clear();
        ASSERT_EQ(TextHistory().SetMaxLines(kTextHistoryLines), S_OK);
    }
    void TearDown() override {
        SetScenarioFrameInput({});
        harness_.reset();
        worker_.Stop();
        g_ThreadWorker = nullptr;
        SetText5829FrameTimer(nullptr);
        SetText5829History(nullptr);
        TakeText5829SavedPage();
        g_GameSystemInf.SetTextSpeed(speed_);
        g_GameSystemInf.SetSkipUnreadAllowed(unread_);
        pack_->Reset();
        pack_->SetTextMode(0);
        ReadTextFlags().Clear();
        TextHistory().Clear();
        std::strcpy(g_DataFolder, savedFolder_);
        AdventureTest::TearDown();
        g_FontTable.Faces().clear();
    }
    // The adventure on `body`; its start sequence runs with the first frames.
    void Start(const std::string& body) {
        AddScenario(body + "set $a 1\n");
        ASSERT_EQ(Create(), S_OK);
    }
    // Frames until stop() holds (at most n); false after a failed frame.
    template <class F>
    bool RunUntil(F stop, int n = 200) {
        for (int i = 0; i < n; ++i) {
            if (stop()) return true;
            if (!Frame()) return false;
            if (Work() && Work()->textTask && !IsText5829Ready(Work()->textTask)) Sleep(1);
        }
        return stop();
    }
    // The adventure's interpreter and its current continuation.
    ScenarioCommandHandler Callback() const {
        CTWork_Scenario* s = nullptr;
        return Work() && SUCCEEDED(GetTaskWork<CTWork_Scenario>(Work()->interpreterTask, &s)) ? s->GetCommandCallback()
                                                                                              : nullptr;
    }
    bool AtPageEnd() const { return Callback() == AdvPart::APS_TextPageEnd; }
    void Click() {
        SetScenarioFrameInput({0, 0x1, 0});
        ASSERT_TRUE(Frame());
        SetScenarioFrameInput({});
    }
    std::vector<std::string> History() const {
        std::vector<std::string> out;
        for (DWORD i = 0; i < TextHistory().GetLineCount(); ++i) out.push_back(TextHistory().GetLine(i)->Text());
        return out;
    }

    char savedFolder_[sizeof g_DataFolder] = {};
    CThreadWorker worker_;
    DWORD speed_ = 50;
    bool unread_ = false;
    CAdvTextInfoPack* pack_ = nullptr;
};

TEST_F(TextCommand, TheWindowOpensFirstThenThePageWaitsForTheClick) {
    g_GameSystemInf.SetUiAnimation(true);
    Start("text name id 5 \"美咲\" nl \"こんにちは\"\n");
    AdvPart::CTWork_Adventure* adv = Work();
    ASSERT_TRUE(RunUntil([&] { return AdvWindow_IsMoving(adv->messageWindow); }, 20));
    // Nothing of the text before the open fade has ended.
    EXPECT_EQ(adv->textTask, nullptr);
    EXPECT_EQ(TextHistory().GetLineCount(), 0u);
    ASSERT_TRUE(RunUntil([&] { return AtPageEnd(); }));
    EXPECT_FALSE(AdvWindow_IsMoving(adv->messageWindow));
    EXPECT_TRUE(AdvWindow_IsOpen(adv->messageWindow));
    ASSERT_NE(adv->textTask, nullptr);
    EXPECT_EQ(History(), (std::vector<std::string>{"美咲", "こんにちは"}));
    EXPECT_TRUE(pack_->HasNewText());
    EXPECT_EQ(pack_->TextId(), 5u);
    EXPECT_STREQ(pack_->ScenarioName(), "main");
    // The page waits for the player; the click sets its read flag and goes on.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
    EXPECT_EQ(harness_->Var("a"), 0);
    EXPECT_FALSE(ReadTextFlags().Test("main", 5));
    Click();
    EXPECT_TRUE(ReadTextFlags().Test("main", 5));
    EXPECT_FALSE(pack_->HasNewText());
    ASSERT_TRUE(RunUntil([&] { return harness_->Var("a") == 1; }, 5));
}

TEST_F(TextCommand, ATextCutAtItsClickWaitsRunsOncePerPortion) {
    Start("text id 7 \"一つ目、\" click \"二つ目。\"\n");
    ASSERT_TRUE(RunUntil([&] { return AtPageEnd(); }));
    EXPECT_EQ(History(), (std::vector<std::string>{"一つ目、"}));
    Click();
    // The read flag comes with each portion's click; the command runs again for the next one.
    EXPECT_TRUE(ReadTextFlags().Test("main", 7));
    ASSERT_TRUE(RunUntil([&] { return AtPageEnd(); }));
    EXPECT_EQ(harness_->Var("a"), 0);
    EXPECT_EQ(History(), (std::vector<std::string>{"一つ目、二つ目。"}));  // the page is present once
    Click();
    ASSERT_TRUE(RunUntil([&] { return harness_->Var("a") == 1; }, 5));
}

TEST_F(TextCommand, UnreadTextEndsSkipModeAndReadTextPassesWithoutAClick) {
    // Without the confirmation the unread text says nothing (its message dialog needs the dialog layout).
    const bool confirm = g_GameSystemInf.IsConfirmOn(0);
    g_GameSystemInf.SetConfirm(0, false);
    ReadTextFlags().Set("main", 1);
    Start("text id 1 \"読んだ。\"\ntext id 2 \"まだ読んでいない。\"\n");
    SetSkipModeFlag(1);
    ASSERT_TRUE(RunUntil([&] { return AtPageEnd() && pack_->TextId() == 2; }));
    EXPECT_EQ(GetSkipModeFlag(), 0);
    EXPECT_EQ(History(), (std::vector<std::string>{"読んだ。", "", "まだ読んでいない。"}));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
    EXPECT_EQ(harness_->Var("a"), 0) << "without skip mode the unread page waits";
    Click();
    EXPECT_TRUE(RunUntil([&] { return harness_->Var("a") == 1; }, 5));
    g_GameSystemInf.SetConfirm(0, confirm);
}

TEST_F(TextCommand, WithoutAutomaticBreaksANameAfterANewLineIsDropped) {
    pack_->SetTextMode(0x42);  // mode 2: names allowed, no page waits
    Start("text \"一行目\"\nop 79\ntext name \"美咲\" nl \"二行目\"\n");
    ASSERT_TRUE(RunUntil([&] { return harness_->Var("a") == 1; }));
    EXPECT_EQ(CountLog("テキストクリア直後でなければネームを表示することはできません。"), 1);
    EXPECT_FALSE(pack_->HasNameLine());
}

TEST_F(TextCommand, ThePagesNameGoesToTheNameWindowUntilThePageEndsAndAPageWithoutOneHidesIt) {
    Start("text name id 5 \"美咲\" nl \"こんにちは\"\nset $b 1\nyield\ntext id 6 \"雨が降っていた。\"\n");
    AdvPart::CTWork_Adventure* adv = Work();
    ASSERT_TRUE(RunUntil([&] { return AtPageEnd(); }));
    CTWork_AdvWindow* window = nullptr;
    TWork_CText5829* text = nullptr;
    ASSERT_EQ(GetTaskWork<CTWork_AdvWindow>(adv->messageWindow, &window), S_OK);
    ASSERT_EQ(GetTaskWork<TWork_CText5829>(adv->textTask, &text), S_OK);
    EXPECT_TRUE(window->Flags() & kAdvWindowNameShown);
    EXPECT_EQ(window->NameText().Field().Cells().size(), 2u);
    EXPECT_EQ(text->nameItems, 2u) << "the name and its new line are left out of the page";
    EXPECT_EQ(History(), (std::vector<std::string>{"美咲", "こんにちは"}));
    Click();
    // The name goes with its page, before the next text comes.
    ASSERT_TRUE(RunUntil([&] { return harness_->Var("b") == 1; }, 5));
    EXPECT_FALSE(window->Flags() & kAdvWindowNameShown);
    ASSERT_TRUE(RunUntil([&] { return AtPageEnd() && pack_->TextId() == 6; }));
    EXPECT_FALSE(window->Flags() & kAdvWindowNameShown);
    EXPECT_EQ(text->nameItems, 0u);
}

TEST_F(TextCommand, CommandsThatEndTheGameByDesign) {
    // The window refuses a change of its text mode.
    Start("op 73 1\n");
    EXPECT_FALSE(RunUntil([&] { return harness_->Var("a") == 1; }));
    EXPECT_GE(CountLog("ExitErrorReprot entry : error=1, type=3, code=0x80004001"), 1);
    TearDown();
    SetUp();
    // With automatic breaks a page break only warns and the next command runs in the same frame;
    // without them 80 fails after its click.
    Start("op 80 0 9\nop 81 0 9\nop 82 0 9\n");
    ASSERT_TRUE(RunUntil([&] { return CountLog("自動改行が有効になっているので何もせず通過します。") > 0; }));
    EXPECT_EQ(CountLog("自動改行が有効になっているので何もせず通過します。"), 3);
    EXPECT_EQ(harness_->Var("a"), 1);
    TearDown();
    SetUp();
    pack_->SetTextMode(0x02);
    Start("op 80 0 9\n");
    ASSERT_TRUE(RunUntil([&] { return Callback() == AdvPart::APS_TextClickWait; }));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
    EXPECT_EQ(harness_->Var("a"), 0) << "the break waits for its click";
    SetScenarioFrameInput({0, 0x1, 0});
    EXPECT_FALSE(RunUntil([&] { return harness_->Var("a") == 1; }, 5));
    EXPECT_GE(CountLog("ExitErrorReprot entry : error=1, type=3, code=0x80004001"), 1);
}

}  // namespace
