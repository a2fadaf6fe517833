// The message window's commands on the running adventure: open and close with their motion wait,
// show and hide without waiting, the motion wait and finish, the tray switch, the skin and the
// position kept in the window's text state.
#include "tests/Game/AdvPart/AdventureFixture.h"

#include <cstring>

#include "Common/ScenarioControl/SkipState.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/FontTable.h"
#include "Common/WindowControl/AdvWindow/AdvWindowApi.h"
#include "Game/AdvPart/ScriptHandlers/TextCommands.h"

namespace {

using namespace advparttest;

class WindowCommands : public AdventureTest {
protected:
    void SetUp() override {
        AdventureTest::SetUp();
        advparttest::UseSkinFontFaces();
        pack_ = GetAdvTextInfoPack(0);
        pack_->Reset();
        pack_->SetSkinName("Normal");
        pack_->SetMessagePosition({67, 50});
    }
    void TearDown() override {
        pack_->Reset();
        pack_->SetMessagePosition({67, 50});
        AdventureTest::TearDown();
        g_FontTable.Faces().clear();
    }
    void Start(const std::string& body) {
        AddScenario(body + "set $a 1\n");
        ASSERT_EQ(Create(), S_OK);
    }
    // Frames until $a is set (at most n); false after a failed frame.
    bool RunToEnd(int n = 60) {
        for (int i = 0; i < n && harness_->Var("a") == 0; ++i)
            if (!Frame()) return false;
        return harness_->Var("a") == 1;
    }
    CTaskInfo* Window() const { return Work() ? Work()->messageWindow : nullptr; }
    CAdvTextInfoPack* pack_ = nullptr;
};

TEST_F(WindowCommands, OpenAndCloseWaitForTheirMotion) {
    g_GameSystemInf.SetUiAnimation(true);
    Start("op 61\nset $b 2\nyield\nop 62\n");
    ASSERT_GT(FramesToMain(), 0);
    // The open fade runs; the script waits for it.
    int frames = 0;
    while (harness_->Var("b") != 2 && frames < 60) {
        ASSERT_TRUE(Frame());
        ++frames;
    }
    EXPECT_GE(frames, 400 / 16);
    EXPECT_TRUE(AdvWindow_IsOpen(Window()));
    EXPECT_FALSE(AdvWindow_IsMoving(Window()));
    frames = 0;
    while (harness_->Var("a") != 1 && frames < 60) {
        ASSERT_TRUE(Frame());
        ++frames;
    }
    EXPECT_GE(frames, 200 / 16);  // the close fade
    EXPECT_FALSE(AdvWindow_IsOpen(Window()));
    EXPECT_FALSE(AdvWindow_IsMoving(Window()));
}

TEST_F(WindowCommands, SkipModeEndsTheMotionsAtOnce) {
    g_GameSystemInf.SetUiAnimation(true);
    Start("op 61\n");
    ASSERT_GT(FramesToMain(), 0);
    SetSkipModeFlag(1);
    EXPECT_TRUE(RunToEnd(3));
    EXPECT_TRUE(AdvWindow_IsOpen(Window()));
    EXPECT_FALSE(AdvWindow_IsMoving(Window()));
    SetSkipModeFlag(0);
}

TEST_F(WindowCommands, ShowHideFinishAndTheTraySwitch) {
    g_GameSystemInf.SetUiAnimation(true);
    Start("op 63 0 1 1\nop 65 0\nset $b 1\nop 63 1 0 0\nop 66 0\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(AdvWindow_IsOpen(Window()));  // closed at once: no motion left
    EXPECT_FALSE(AdvWindow_IsMoving(Window()));
    EXPECT_EQ(CountLog("現状では個別に操作することはできません。"), 1);  // window 1 of "op 63 1 0 0"
    EXPECT_EQ(Work()->trayShown, 0);
    TearDown();
    SetUp();
    // The motion wait of a skippable motion: in skip mode it ends at once.
    g_GameSystemInf.SetUiAnimation(true);
    Start("op 63 0 1 1\nop 64 0 1\n");
    ASSERT_GT(FramesToMain(), 0);
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(AdvWindow_IsMoving(Window()));
    SetSkipModeFlag(1);
    EXPECT_TRUE(RunToEnd(3));
    EXPECT_FALSE(AdvWindow_IsMoving(Window()));
    SetSkipModeFlag(0);
}

TEST_F(WindowCommands, SkinAndPositionGoToThePackAndTheWindow) {
    Start("op 78 40 380\nop 77 \"Normal\"\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(pack_->MessagePosition().x, 40);
    EXPECT_EQ(pack_->MessagePosition().y, 380);
    POINT p{};
    SIZE s{};
    ASSERT_EQ(AdvWindow_GetPlacement(Window(), &p, &s), S_OK);
    EXPECT_EQ(p.x, 40);
    EXPECT_EQ(p.y, 380);
    EXPECT_STREQ(pack_->SkinName(), "Normal");
    TearDown();
    SetUp();
    Start("op 77 \"Nothing\"\n");
    EXPECT_FALSE(RunToEnd());
    EXPECT_EQ(CountLog("スキン \"Nothing\" は未定義のスキンです。"), 1);
}

}  // namespace
