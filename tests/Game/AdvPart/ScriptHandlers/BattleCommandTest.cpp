// The battle command run by the adventure: what it needs before it starts (the script's black
// screen, a free effect slot, a known enemy), its arguments, and a battle won and one lost: "rv"
// holds the outcome and never -1, the tray is away for the whole battle, the backgrounds are gone.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/MainWindow/MainWindow.h"
#include "Lib/app/InputPlus.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "Game/AdvPart/ScriptHandlers/BattleCommand.h"
#include "Game/Battle5829/Battle5829.h"
#include "tests/Game/AdvPart/ScriptHandlers/HandlerWorld.h"
#include "tools/qarc/QarcWriter.h"

using namespace handlertest;

namespace {

int Opaque(SEncodePixel* p, void*) {
    p->pixel[0] = 200;
    p->pixel[1] = 200;
    p->pixel[2] = 220;
    p->pixel[3] = 255;
    return 0;
}

class BattleCommand : public HandlerWorld {
protected:
    // Battles run in 17 ms frames: every frame holds one battle tick, so a press of one frame counts.
    static constexpr DWORD kTickMs = 17;

    void SetUp() override {
        HandlerWorld::SetUp();
        if (HasFatalFailure()) return;
        CQarcWriter sheets;
        ASSERT_TRUE(sheets.Add("SP_000.png", imagetest::EncodePng(1024, 1024, 6, Opaque)));
        ASSERT_TRUE(sheets.Add("M_SP3.png", imagetest::EncodePng(512, 512, 6, Opaque)));
        const auto bytes = sheets.BuildSingle();
        std::ofstream(host_ / "tq5829.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        MainInput().ClearAssignments();
        MainInput().Assign(0x1, 0, VK_LBUTTON);
        Release();
    }
    void TearDown() override {
        MainInput().ClearAssignments();
        HandlerWorld::TearDown();
    }
    static void Release() {
        BYTE keys[256] = {};
        SetKeyboardState(keys);
    }
    // The script's fade-out, left in the overlay slot.
    void BlackScreen() {
        CTWork_Adventure* adv = Work();
        ASSERT_EQ(StartFade(&adv->overlayTask, adv->interpreterTask, 10, 0, 0, 0, 40, 0x0600270F), S_OK);
    }
    TWork_CBattle5829* Battle() const {
        CTaskInfo* t = Work()->environmentTask;
        return t ? dynamic_cast<TWork_CBattle5829*>(t->GetWork()) : nullptr;
    }
    bool TrayAway() const {
        CTaskInfo* tray = Work()->trayTask;
        auto* w = tray ? dynamic_cast<CTWork_SystemTray*>(tray->GetWork()) : nullptr;
        return w && !IsTaskVisible(tray) && w->IsPaused();
    }
    // A left click at (x, y), pressed for one frame.
    bool Click(int x, int y) {
        SetCursorPos(x, y);
        BYTE keys[256] = {};
        keys[VK_LBUTTON] = 0x80;
        SetKeyboardState(keys);
        const bool ok = Frame(kTickMs);
        Release();
        return ok && Frame(kTickMs);
    }
    // A pentagram about the screen centre, from the top vertex, two ticks between the points.
    bool Pentagram() {
        constexpr int kVertices[6] = {-90, 126, -18, -162, 54, -90};
        for (int v : kVertices) {
            const double a = v * 3.14159265358979 / 180;
            if (!Click(static_cast<int>(std::lround(400 + 200 * std::cos(a))),
                       static_cast<int>(std::lround(300 + 200 * std::sin(a)))) ||
                !Frame(kTickMs) || !Frame(kTickMs))
                return false;
        }
        return true;
    }
    static std::string LogText() {
        std::string text;
        for (const auto& line : advparttest::LogLines()) text += line + "\n";
        return text;
    }
};

TEST_F(BattleCommand, ItTakesTheBlackScreenAFreeEffectSlotAndAKnownEnemy) {
    const struct {
        const char* what;
        bool black, effectBusy;
        const char* command;
        const char* hr;
    } cases[] = {
        {"no black fade before", false, false, "battle 4 3 0 10000", "hr=0x80004005"},
        {"an effect in the effect slot", true, true, "battle 4 3 0 10000", "hr=0x80004005"},
        {"an enemy outside the table", true, false, "battle 4 4 0 10000", "hr=0x80070057"},
        {"a negative enemy", true, false, "battle 4 -1 0 10000", "hr=0x80070057"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(std::string(c.command) + "\nset $c 1");
        CTWork_Adventure* adv = Work();
        if (c.black) BlackScreen();
        if (c.effectBusy) {
            ASSERT_EQ(StartFade(&adv->environmentTask, adv->interpreterTask, 5000, 0, 1, 0, 40, 0x06002705), S_OK);
        }
        for (int i = 0; i < 5 && Frame(); ++i) {
        }
        EXPECT_TRUE(HasExitError());
        EXPECT_GT(CountLog("BattleCommand.cpp"), 0) << LogText();
        EXPECT_GT(CountLog(c.hr), 0) << LogText();
        EXPECT_NE(Stage(), 1);
        EXPECT_EQ(Battle(), nullptr);
        TearDown();
        SetUp();
    }
}

TEST_F(BattleCommand, ArgumentsBelowOneTakeTheirDefaults) {
    Start("bg 0 1\nbattle 0 3 0 10000\nset $c 1");
    BlackScreen();
    for (int i = 0; i < 10 && !Battle(); ++i) ASSERT_TRUE(Frame(kTickMs));
    TWork_CBattle5829* b = Battle();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->livesAtStart, 4);
    EXPECT_EQ(b->hitPoints, 1000000);
    EXPECT_EQ(b->timeStep, 120);
    EXPECT_TRUE(TrayAway());
}

// Row 3 is won by three spells on its three targets; one life of one tick loses at the first attack.
TEST_F(BattleCommand, AWonAndALostBattleLeaveOneAndZeroInRvWithTheTrayAwayThroughout) {
    for (const bool win : {true, false}) {
        SCOPED_TRACE(win ? "won" : "lost");
        Start(std::string("bg 0 1\ntranswait\nset $rv 7\nbattle ") + (win ? "4" : "1") + " 3 0 " +
              (win ? "30000" : "9") + "\nset $c 1");
        BlackScreen();
        for (int i = 0; i < 300 && !(Battle() && IsTaskVisible(Work()->environmentTask)); ++i) {
            ASSERT_TRUE(Frame(kTickMs)) << LogText();
            if (Work()->environmentTask) {
                ASSERT_TRUE(TrayAway()) << i;
            }
        }
        ASSERT_NE(Battle(), nullptr);
        EXPECT_EQ(harness_->Var("rv"), 7) << "untouched while the battle runs";
        if (win) {
            for (const POINT target : {POINT{300, 300}, POINT{480, 300}, POINT{660, 300}}) {
                ASSERT_TRUE(Click(target.x, target.y));
                for (int i = 0; i < 20; ++i) ASSERT_TRUE(Frame(kTickMs));
                ASSERT_TRUE(Pentagram());
                for (int i = 0; i < 300 && Battle()->subStep != StepAim && Battle()->subStep != StepFadeToWhite; ++i)
                    ASSERT_TRUE(Frame(kTickMs));
            }
        }
        // The tray stays away while the battle lives; it comes back with the command's end.
        for (int i = 0; i < 1000 && Stage() != 1; ++i) {
            ASSERT_TRUE(Frame(kTickMs)) << LogText();
            if (Work()->environmentTask) {
                ASSERT_TRUE(TrayAway()) << i;
            }
            ASSERT_NE(harness_->Var("rv"), -1) << i;
        }
        ASSERT_EQ(Stage(), 1);
        EXPECT_EQ(harness_->Var("rv"), win ? 1 : 0);
        CTWork_Adventure* adv = Work();
        EXPECT_EQ(adv->environmentTask, nullptr) << "the battle is gone";
        EXPECT_EQ(Object(1), nullptr) << "the background went while the screen was white";
        EXPECT_TRUE(IsTaskVisible(adv->trayTask));
        EXPECT_FALSE(dynamic_cast<CTWork_SystemTray*>(adv->trayTask->GetWork())->IsPaused());
        EXPECT_FALSE(HasExitError());
        TearDown();
        SetUp();
    }
}

}  // namespace
