// A scene replay from the recollection screen with the real adventure on the sample's skins and
// extras pictures: what it clears before, what it leaves behind, and the return with the music.
#include "tests/Game/AppendixPart/ReplayWorld.h"

#include <unistd.h>

#include "Common/BackLogControl/TextRecord.h"
#include "Common/SaveControl/LocalSave/AutoSave.h"
#include "Common/SaveControl/LocalSave/SaveSlotFiles.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/SaveFolder.h"
#include "Common/SaveControl/SaveSlots.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Game/AppendixPart/ExtraCommon.h"
#include "Game/AppendixPart/ExtraMemory.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/ThreadWorker.h"

namespace {

namespace fs = std::filesystem;

// Runs the extras as their own task on the replay world. The recollection screen is a separate
// top-level task that appears some frames later, so the tests poll for it through MemoryTask and
// Memory.
class ExtraMemoryReplay : public appendixtest::ReplayWorld {
protected:
    void TearDown() override {
        // The extras go first, while the world their task runs in still exists.
        KillTask(extras_);
        ReplayWorld::TearDown();
    }
    CTaskInfo* MemoryTask() const {
        // The screen is recognised by the type of its work, and a task already dying is passed
        // over. The result is null until the extras have created the screen.
        for (CTaskInfo* t = g_TaskController->FirstTopLevel(); t; t = g_TaskController->NextTopLevel(t))
            if (dynamic_cast<TWork_CExtraMemory*>(t->GetWork()) && IsTaskAlive(t)) return t;
        return nullptr;
    }
    TWork_CExtraMemory* Memory() const {
        CTaskInfo* t = MemoryTask();
        return t ? dynamic_cast<TWork_CExtraMemory*>(t->GetWork()) : nullptr;
    }
    CTaskInfo* extras_ = nullptr;
};

TEST_F(ExtraMemoryReplay, StartsFromNothingWritesNoSlotAndReturnsToTheExtrasMusic) {
    tq::cd3::ScenarioAssembler asm_;
    // The same assembler takes the variable declaration before the script, so that $a is known
    // when the script uses it and the variable file matches.
    asm_.Assemble("var local a\n", "vars");
    harness_->AddFile("rm", asm_.Assemble("回想01:\nadd $a 1\nbg 0 3\nwait 200\nop 171\n", "rm.scn"));
    ASSERT_EQ(harness_->LoadVariables(asm_.BuildVariableFile()), S_OK);
    // Unlocks scene 1: the flags count from 0, the scenes from 1.
    GlobalSave_SetFlag2(0);
    // What a game played before leaves: a history line, its music, an object, a window's state and
    // the extras' slot 700.
    const STextPageItem line[1] = {{true, 0, "前のゲームの行"}};
    STextPageCommit page;
    page.items = line;
    TextHistory().NextPage();
    ASSERT_EQ(TextHistory().AppendPageText(&page), S_OK);
    ASSERT_GT(TextHistory().GetLineCount(), 0u);
    ASSERT_EQ(RequestBgm(1, 5, true, 0, 255), S_OK);
    ASSERT_TRUE(AdvObject::GlobalManager().CreateObject(0x01000007, 0, 0, "old"));
    GetAdvTextInfoPack(0)->SetSkinName("Other");
    GetAdvTextInfoPack(0)->SetVoiceId(77);
    // These checks before the replay give the later ones their meaning: a count of 0 afterwards
    // proves clearing only if something was there first.
    ASSERT_GT(AdvSound::g_SoundManager.ObjectCount(), 0u);
    char slot700[MAX_PATH] = {};
    ASSERT_TRUE(SaveSlot_FormatPath(slot700, sizeof slot700, 700));
    // Only the file name of the formatted slot path is kept and placed in this world's save
    // folder, where the replay is expected to delete it.
    const fs::path slot700File = saves_ / fs::path(tqwin::ToHostPath(slot700)).filename();
    std::ofstream(slot700File) << "old";

    ASSERT_EQ(CreateExtraTask(&extras_, nullptr, kExtraMemory), S_OK);
    // The track the screen must take up again after the replay; the end of the test looks for 23
    // playing.
    SetExtraCurrentBgm(extras_, 23);
    TWork_CExtraMemory* memory = nullptr;
    // The pictures load in real time, hence the Sleep in each of at most 3000 rounds. Memory is
    // tested before IsTaskVisible, so visibility is not asked until a round has found the screen.
    for (int i = 0; i < 3000 && !(memory && IsTaskVisible(MemoryTask())); ++i) {
        ASSERT_TRUE(Input(5, 5));
        memory = Memory();
        Sleep(1);
    }
    ASSERT_TRUE(memory);
    // Lets the entry fade finish, with the pointer at (5, 5), clear of the scenes.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(Input(5, 5));
    const SExtraMemoryScene& scene = GetExtraMemoryScene(1);
    // One frame brings the pointer onto the scene and the next one clicks, since the click acts on
    // the scene already hovered.
    ASSERT_TRUE(Input(scene.screenX + 80, scene.screenY + 60));
    ASSERT_TRUE(Input(scene.screenX + 80, scene.screenY + 60, true));
    // The 800 ms fade to black, then the replay starts from cleared state.
    int frames = 0;
    // Steps of 50 ms make the 800 ms fade last at least 16 frames; the limit of 100 frames ends
    // the loop after 5 seconds of game time if no replay starts. The memory pointer stays in use
    // throughout, as the screen is hidden during a replay and not destroyed.
    while (!memory->adventureTask && frames < 100) {
        ASSERT_TRUE(Input(5, 5, false, 50));
        ++frames;
    }
    ASSERT_TRUE(memory->adventureTask);
    EXPECT_GE(frames * 50, 800);
    EXPECT_EQ(TextHistory().GetLineCount(), 0u);
    EXPECT_EQ(AdvSound::g_SoundManager.ObjectCount(), 0u);
    EXPECT_TRUE(AdvObject::GlobalManager().Objects().empty());
    EXPECT_STREQ(GetAdvTextInfoPack(0)->SkinName(), "Normal");
    EXPECT_EQ(GetAdvTextInfoPack(0)->VoiceId(), 0u);
    EXPECT_FALSE(fs::exists(slot700File));
    EXPECT_TRUE(GlobalSave_IsFlagSet(0));  // replayed
    EXPECT_EQ(AutoSave_Count(), 0u);
    // A save asked for during the replay finds no body writer (the root ignores the request).
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Input(5, 5));
    EXPECT_TRUE(FAILED(SaveSlot_Save(5)));
    // The scene runs to its end and the screen comes back with the music the extras had.
    for (int i = 0; i < 200 && memory->adventureTask; ++i) ASSERT_TRUE(Input(5, 5));
    EXPECT_FALSE(memory->adventureTask);
    // Time for the screen to fade back in, after which its fade task must be gone.
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(Input(5, 5));
    EXPECT_TRUE(IsTaskVisible(MemoryTask()));
    EXPECT_TRUE(IsBgmChannelPlaying(23));
    EXPECT_FALSE(memory->fadeTask);
    // Covers both the deleted slot 700 and the refused save to slot 5, which must not leave a
    // partial file.
    EXPECT_EQ(SlotFiles(), std::vector<std::string>{});
    EXPECT_FALSE(HasExitError());
}

}  // namespace

namespace {

TEST_F(ExtraMemoryReplay, WithScreenEffectsOffTheReplayStartsInTheFrameAfterTheClick) {
    tq::cd3::ScenarioAssembler asm_;
    asm_.Assemble("var local a\n", "vars");
    // The script yields and jumps back to its label for ever, so the replay cannot end before the
    // checks below look at it.
    harness_->AddFile("rm", asm_.Assemble("回想01:\nyield\ngoto 回想01\n", "rm.scn"));
    ASSERT_EQ(harness_->LoadVariables(asm_.BuildVariableFile()), S_OK);
    GlobalSave_SetFlag2(0);
    g_GameSystemInf.SetEffectsEnabled(0);
    ASSERT_EQ(CreateExtraTask(&extras_, nullptr, kExtraMemory), S_OK);
    for (int i = 0; i < 3000 && !IsTaskVisible(MemoryTask()); ++i) {
        ASSERT_TRUE(Input(5, 5));
        Sleep(1);
    }
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(Input(5, 5));
    TWork_CExtraMemory* memory = Memory();
    ASSERT_TRUE(memory);
    const SExtraMemoryScene& scene = GetExtraMemoryScene(1);
    ASSERT_TRUE(Input(scene.screenX + 80, scene.screenY + 60));
    ASSERT_TRUE(Input(scene.screenX + 80, scene.screenY + 60, true));
    // With effects on, the click would have started the fade to black. Here there is none, and the
    // single frame that follows is enough to create the adventure and hide the screen.
    EXPECT_FALSE(memory->fadeTask);
    ASSERT_TRUE(Input(5, 5));
    EXPECT_TRUE(memory->adventureTask);
    EXPECT_FALSE(IsTaskVisible(MemoryTask()));
}

}  // namespace
