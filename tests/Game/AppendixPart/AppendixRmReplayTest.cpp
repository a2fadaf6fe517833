// A replay from the appendix scene replay list with the real adventure on the sample's skins and
// appendix pictures: the scene marked viewed, the adventure as the list's child, the list back.
#include "tests/Game/AppendixPart/ReplayWorld.h"

#include "Game/AppendixPart/AppendixRm.h"

namespace {

// Runs the list directly under the controller's root, without a hub, and keeps its own common
// resources.
class AppendixRmReplay : public appendixtest::ReplayWorld {
protected:
    void SetUp() override {
        ReplayWorld::SetUp();
        if (HasFatalFailure()) return;
        feedControl_ = true;
        ASSERT_EQ(res_.Load(), S_OK);
    }
    // The list goes first because it was created on res_. The resources follow, and the base class
    // comes last, as they must be released before the device.
    void TearDown() override {
        ResetTask(list_);
        AppendixDeleteVideo(&res_.video);
        res_.system.Release();
        ReplayWorld::TearDown();
    }
    // Three frames: move, press, release.
    bool Click(LONG x, LONG y) { return Input(x, y) && Input(x, y, true) && Input(x, y); }
    CTWork_AppendixRm* List() const { return list_ ? dynamic_cast<CTWork_AppendixRm*>(list_->GetWork()) : nullptr; }

    CTaskInfo* list_ = nullptr;
    CAppendixCommonRes res_;
};

TEST_F(AppendixRmReplay, WithScreenEffectsOffTheSceneReplaysAndTheListReturnsWithoutItsNewMark) {
    tq::cd3::ScenarioAssembler asm_;
    // The variable is declared before the scene that uses it, and the same assembler then builds
    // the variable file, so both agree on $a.
    asm_.Assemble("var local a\n", "vars");
    harness_->AddFile("rm", asm_.Assemble("rm001:\nadd $a 1\nbg 0 3\nwait 100\nop 171\n", "rm.scn"));
    ASSERT_EQ(harness_->LoadVariables(asm_.BuildVariableFile()), S_OK);
    // Reached but not viewed, which makes entry 0 unlocked and new.
    GlobalSave_SetFlag2(0);
    // With effects off the replay starts without a fade, so fadeTask stays null below.
    g_GameSystemInf.SetEffectsEnabled(0);
    ASSERT_EQ(CreateAppendixRmTask(&list_, g_TaskController->GetRoot(), &res_), S_OK);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Input(5, 5));
    CTWork_AppendixRm* list = List();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetState(), 3);
    ASSERT_TRUE(list->entries[0].isNew);
    ASSERT_TRUE(Click(196 + 80, 123 + 60));
    ASSERT_TRUE(Input(5, 5));
    ASSERT_TRUE(list->adventureTask);
    EXPECT_EQ(list->GetState(), 6);
    EXPECT_FALSE(list->fadeTask);
    EXPECT_FALSE(IsTaskVisible(list_));
    EXPECT_TRUE(GlobalSave_IsFlagSet(0));
    // Runs until the adventure ends by itself, for at most 200 frames.
    for (int i = 0; i < 200 && list->adventureTask; ++i) ASSERT_TRUE(Input(5, 5));
    EXPECT_FALSE(list->adventureTask);
    // The list needs some frames after the adventure to show itself and return to state 3.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Input(5, 5));
    EXPECT_EQ(list->GetState(), 3);
    EXPECT_TRUE(IsTaskVisible(list_));
    EXPECT_FALSE(list->entries[0].isNew);
    EXPECT_FALSE(list->root->IsDisabled());
    EXPECT_FALSE(HasExitError());
}

}  // namespace
