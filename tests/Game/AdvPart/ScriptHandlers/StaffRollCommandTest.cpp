// The staff-roll command on the running adventure with the sample's roll: the screen is cleared,
// the roll runs as an interrupt over the adventure (a click skips it, the fade-out follows), and the
// scenario goes on once it has ended with the adventure's images back.
#include <gtest/gtest.h>

#include "Common/TaskSystem/TaskController.h"
#include "Game/StaffRole/StaffRole.h"
#include "tests/Game/AdvPart/ScriptHandlers/HandlerWorld.h"

namespace {

using namespace handlertest;

class StaffRollCommand : public HandlerWorld {
protected:
    void SetUp() override {
        HandlerWorld::SetUp();
        if (HasFatalFailure()) return;
        namespace fs = std::filesystem;
        const fs::path sample = TQ_DATA_DIR;
        fs::create_directories(host_ / "gd");
        fs::create_directories(host_ / "tq5810");
        fs::copy_file(sample / "gd" / "StaffRole.4ag", host_ / "gd" / "StaffRole.4ag");
        for (const char* name : {"sc0.Info.cd3", "sc1.cd3"}) fs::copy_file(sample / "tq5810" / name, host_ / "tq5810" / name);
        ASSERT_EQ(StaffResources_Load(), S_OK);
    }
    void TearDown() override {
        harness_.reset();
        StaffResources_Free();
        HandlerWorld::TearDown();
    }
};

TEST_F(StaffRollCommand, TheRollRunsOverTheAdventureAndTheScenarioGoesOnAfterIt) {
    Start("op 166 1\n");
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    ASSERT_EQ(GetInterruptDepth(), 1u) << "the roll runs as an interrupt";
    EXPECT_TRUE(Work()->imagesHeld) << "the adventure's images stay released while it runs";
    EXPECT_FALSE(IsTaskVisible(Work()->trayTask));
    EXPECT_EQ(harness_->Var("a"), 0);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
    // A click skips the roll (the sample's credit allows it); the fade-out runs in frame time.
    SetScenarioFrameInput({0x1, 0x1, 0});
    ASSERT_TRUE(Frame());
    SetScenarioFrameInput({});
    EXPECT_GE(FramesToEnd(400), 0);
    EXPECT_EQ(GetInterruptDepth(), 0u);
    EXPECT_FALSE(Work()->imagesHeld);
    EXPECT_FALSE(HasExitError());
}

}  // namespace
