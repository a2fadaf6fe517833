// The game's own commands run by the adventure: the black fades and the overlay layer they share,
// the environment effects of the one effect slot with their endings, the effects without one, what
// a save keeps of the slot, the variable fill, the summary values, the seen pictures, the scroll
// and the full-screen animation with the scene they leave.
#include <gtest/gtest.h>

#include "Common/EffectControl/SceneEffect/Curtains.h"
#include "Common/EffectControl/SceneEffect/Weather.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/LocalSave/LocalSaveHeader.h"
#include "Common/TaskSystem/ExitError.h"
#include "Game/AdvPart/ScriptHandlers/GameCommands.h"
#include "Game/SceneEffect/EnvironmentEffects.h"
#include "Game/SceneEffect/Pentagram.h"
#include "tests/Common/SaveControl/FileBytes.h"
#include "tests/Game/AdvPart/ScriptHandlers/HandlerWorld.h"

using namespace handlertest;

namespace {

// The scripts write a stage number to $c between their commands, and RunUntilStage runs frames
// until that number is reached or its frame limit is used up. The state is then read from the
// adventure's work.
class GameCommands : public HandlerWorld {
protected:
    void SetUp() override {
        HandlerWorld::SetUp();
        if (HasFatalFailure()) return;
        InstallEnvironmentEffects();
        // The global save and the summary are not part of the fixture, so flags and values left by
        // an earlier test would show up in the checks of this one.
        GlobalSave_Reset();
        LocalSave_ResetSummary();
    }
    // The sample's scene-effect pictures (and its backgrounds, the scroll's pair among them).
    void UseSamplePictures() {
        namespace fs = std::filesystem;
        for (const char* name : {"tq5829.bin", "bg0000.4ag", "bg0001.4ag"})
            fs::copy_file(fs::path(TQ_DATA_DIR) / name, host_ / name, fs::copy_options::overwrite_existing);
    }
    // The "ADVs" chunk the running game would save now.
    Bytes StateChunk() {
        const std::string path = tqwin::ToWindowsPath((host_ / "state.bin").string());
        // CREATE_ALWAYS empties the file, so a second call in the same test reads the new chunk
        // alone. The handle is opened without sharing and must be closed before the file is read
        // back.
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        // An EXPECT, because an ASSERT can't be used in a function that returns a value.
        EXPECT_EQ(Work()->WriteStateChunk(h), S_OK);
        CloseHandle(h);
        return ReadAll(host_ / "state.bin");
    }
    static DWORD Get32(const Bytes& b, std::size_t at) {
        // Lowest byte first: the bytes 04 00 00 00 give 4. The highest byte is widened to DWORD
        // before its shift, since a byte of 0x80 or more would otherwise reach the sign bit of an
        // int. There must be four bytes from `at` on.
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24;
    }
};

template <class W>
W* WorkOf(CTaskInfo* task) {
    // Null for a missing task, a task without work and a work of another class alike.
    return task && task->GetWork() ? dynamic_cast<W*>(task->GetWork()) : nullptr;
}

// By name: some effect works have no key function, and their type identity differs per library.
const char* ClassOf(CTaskInfo* task) { return task && task->GetWork() ? task->GetWork()->GetClassName() : ""; }

TEST_F(GameCommands, BlackFadesOnTheirTwoLayersAndTheirRemoval) {
    // A yield after a stage ends the script's frame there, so the checks see the state that the
    // stage stands for before the next command changes it.
    Start("blackout 100\nset $c 1\nblackin 100\nset $c 2\nyield\ntopblackout 100\nset $c 3\nyield\ntopblackclear\nset $c 4\n"
          "yield\nblackclear\nset $c 5");
    CTWork_Adventure* adv = Work();
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(IsFadeRunning(adv->overlayTask));
    EXPECT_EQ(GetTaskDrawPriority(adv->overlayTask), AdvPart::kBlackFadePriority);
    EXPECT_EQ(GetTaskMovePriority(adv->overlayTask), 40u);
    ASSERT_TRUE(RunUntilStage(1, 20));
    EXPECT_TRUE(IsTaskAlive(adv->overlayTask)) << "the black stays after a fade-out";
    ASSERT_TRUE(RunUntilStage(2, 20));
    EXPECT_FALSE(IsTaskAlive(adv->overlayTask)) << "the fade-in takes it away";
    ASSERT_TRUE(RunUntilStage(3, 20));
    // Both kinds of fade use the same overlay slot, and the draw priority is what tells them
    // apart.
    EXPECT_EQ(GetTaskDrawPriority(adv->overlayTask), AdvPart::kTopBlackFadePriority);
    ASSERT_TRUE(RunUntilStage(4, 3));
    EXPECT_FALSE(IsTaskAlive(adv->overlayTask));
    ASSERT_TRUE(RunUntilStage(5, 3)) << "with nothing to clear it moves on in the next frame";
}

TEST_F(GameCommands, ABlackFadeOverAnotherOverlayEffectEndsTheScript) {
    // A blackin over a finished blackout is fine, as the test above shows, because the slot then
    // holds a black fade. Here it holds something else, and the script ends instead of replacing
    // it.
    EXPECT_TRUE(EndsWithExitError("overlay 7 0\nblackin 300", 300)) << "the light ball stays in the overlay slot";
}

TEST_F(GameCommands, AnOverlayEffectIsWaitedForAndStaysUntilItsClear) {
    // The blackclear right after overlayclear finds the slot empty and has to let the script go on
    // to stage 3.
    Start("overlay 4 1\nset $c 1\noverlay 2 0\nset $c 2\nyield\noverlayclear\nblackclear\nset $c 3");
    ASSERT_TRUE(Frame());
    CTWork_Adventure* adv = Work();
    EXPECT_STREQ(ClassOf(adv->overlayTask), "TWork_CEffectKoushi");
    ASSERT_TRUE(RunUntilStage(2, 600)) << "the second starts nothing while the first holds the slot";
    EXPECT_STREQ(ClassOf(adv->overlayTask), "TWork_CEffectKoushi");
    ASSERT_TRUE(RunUntilStage(3, 3));
    EXPECT_FALSE(IsTaskAlive(adv->overlayTask));
}

TEST_F(GameCommands, OverlayEffectsOutsideTwoToEightEndTheScript) {
    // 9 is the first kind past the end of the range.
    EXPECT_TRUE(EndsWithExitError("overlay 9 0"));
}

TEST_F(GameCommands, RainRunsUntilItsEndingAndAShortEndingRemovesItAtOnce) {
    // The endings are given in milliseconds and become whole frames: 17 * 60 / 1000 is 1, a fade
    // of one frame, while 16 * 60 / 1000 is 0 and leaves nothing to fade.
    Start("env 1\nset $c 1\nyield\nenvend 17\nset $c 2\nenvwait\nset $c 3\nenv 2\nset $c 4\nyield\nenvend 16\nset $c 5");
    ASSERT_TRUE(RunUntilStage(1, 2));
    CTWork_Adventure* adv = Work();
    EXPECT_EQ(adv->environmentKind, 1);
    ASSERT_NE(WorkOf<TWork_CEffectRain>(adv->environmentTask), nullptr);
    ASSERT_TRUE(RunUntilStage(2, 2));
    auto* rain = WorkOf<TWork_CEffectRain>(adv->environmentTask);
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->fade.length, 1u) << "17 ms is one frame at 60 per second";
    // Stage 3 has no yield, so the script runs on into env 2. The envwait before it matters: the
    // rain must have left the slot, or env 2 would not replace it and the kind would still be 1.
    ASSERT_TRUE(RunUntilStage(4, 30));
    EXPECT_EQ(adv->environmentKind, 2);
    ASSERT_NE(WorkOf<TWork_CEffectSnow>(adv->environmentTask), nullptr);
    ASSERT_TRUE(RunUntilStage(5, 2));
    EXPECT_EQ(adv->environmentTask, nullptr) << "16 ms removes it in the same frame";
    EXPECT_EQ(adv->environmentKind, 0);
}

TEST_F(GameCommands, AnEffectWithoutAnEndingIsRemovedAtOnceWithAWarning) {
    Start("set $c 1\nyield\nenvend 500\nset $c 2\nyield\nenvwait\nset $c 3");
    ASSERT_TRUE(RunUntilStage(1, 2));
    CTWork_Adventure* adv = Work();
    // The test puts the effect into the slot itself while the script rests at its yield. The
    // script's next command, envend 500, then meets an effect that has no ending and must not wait
    // the 500 ms for it.
    ASSERT_EQ(StartEffectPentagram(&adv->environmentTask, adv->interpreterTask), S_OK);
    ASSERT_TRUE(RunUntilStage(2, 2));
    EXPECT_EQ(adv->environmentTask, nullptr);
    EXPECT_EQ(CountLog("warning"), 1);
    // The second round checks the same for envwait, which would otherwise wait for an effect that
    // doesn't end. The log count goes on from the first round, so 2 means one more warning.
    ASSERT_EQ(StartEffectLightBall1(&adv->environmentTask, adv->interpreterTask), S_OK);
    ASSERT_TRUE(RunUntilStage(3, 3));
    EXPECT_EQ(adv->environmentTask, nullptr);
    EXPECT_EQ(CountLog("warning"), 2);
}

class GameCommandsBadKind : public GameCommands, public testing::WithParamInterface<const char*> {};

// The parameter is the whole script: a single env command with a kind that can't be started.
TEST_P(GameCommandsBadKind, EndsTheScript) { EXPECT_TRUE(EndsWithExitError(GetParam())); }

// The wave and the image animation have no creator: their own commands start them.
INSTANTIATE_TEST_SUITE_P(WithoutACreatorOrOutsideTheTable, GameCommandsBadKind,
                         testing::Values("env 8", "env 10", "env 0", "env 11"));

TEST_F(GameCommands, AnEnvironmentEffectRemovedByKillIsNotSaved) {
    Start("env 4\nset $c 1\nyield\nenv 1\nset $c 2\nyield\nenvkill\nset $c 3");
    ASSERT_TRUE(RunUntilStage(1, 2));
    // The four bytes at offset 12 are 4 here and 0 after the kill, although environmentKind is 4
    // both times. The saved value therefore depends on the running task and not on the kind alone.
    EXPECT_EQ(Get32(StateChunk(), 12), 4u);
    ASSERT_TRUE(RunUntilStage(2, 2));
    EXPECT_EQ(Work()->environmentKind, 4) << "a running effect is not replaced";
    ASSERT_TRUE(RunUntilStage(3, 2));
    EXPECT_EQ(Work()->environmentTask, nullptr);
    EXPECT_EQ(Work()->environmentKind, 4) << "the kind keeps its value";
    EXPECT_EQ(Get32(StateChunk(), 12), 0u) << "but the save does not bring the effect back";
}

TEST_F(GameCommands, AGameSavedDuringRainRainsAgainWhenLoaded) {
    Start("env 1\nset $c 1");
    ASSERT_TRUE(RunUntilStage(1, 2));
    SaveBody();
    LoadBody();
    // The work is asked for again after the load, since pointers taken before it may belong to an
    // adventure that is gone.
    EXPECT_EQ(Work()->environmentKind, 1);
    auto* rain = WorkOf<TWork_CEffectRain>(Work()->environmentTask);
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(GetTaskParent(Work()->environmentTask), task_) << "under the adventure, as the command starts it";
}

TEST_F(GameCommands, FillWritesTheRangeInOneStoreOnly) {
    // Has to be set before Start, which makes the variables that the script uses.
    extraVariables_ = "var local d\nvar local e\nvar global g\n";
    // The first fill includes its last variable, as the check of $e shows. The other two write 9
    // and not 7, so a single wrong write would be seen.
    Start("fill $a $e 7\nset $c 1\nyield\nfill $e $d 9\nfill $d $g 9\nset $c 2");
    ASSERT_TRUE(RunUntilStage(1, 2));
    for (const char* v : {"b", "d", "e"}) EXPECT_EQ(harness_->Var(v), 7) << v;
    EXPECT_EQ(harness_->Var("g"), 0);
    ASSERT_TRUE(RunUntilStage(2, 2));
    EXPECT_EQ(harness_->Var("d"), 7) << "a range that ends before it begins writes nothing";
    EXPECT_EQ(harness_->Var("e"), 7);
    EXPECT_EQ(harness_->Var("g"), 0) << "nor one across the stores";
    // The range across the local and global variables is reported, and the reversed one adds no
    // such line.
    EXPECT_EQ(CountLog("across"), 1);
}

TEST_F(GameCommands, SummaryValuesAndSeenPictures) {
    extraVariables_ = "var local d\nvar local e\n";
    // The 7 for selector 2 comes back as 2, both from GetDifficulty and through summaryget. $d is
    // set to 5 first, so that a selector which writes nothing can be told from one that writes 0.
    Start("summaryset 2 7\nsummaryset 1 0x00FF8040\nset $d 5\nsummaryget 3 $d\nsummaryget 2 $e\nregcg 5 0 905 6\n"
          "set $c 1");
    ASSERT_TRUE(RunUntilStage(1, 2));
    EXPECT_EQ(GetDifficulty(), 2);
    EXPECT_EQ(LocalSaveSummary().listColor, 0x00FF8040u);
    EXPECT_EQ(harness_->Var("d"), 5) << "selector 3 leaves it";
    EXPECT_EQ(harness_->Var("e"), 2);
    // Picture numbers start at 1 and flags at 0, so picture 5 sets flag 4. The 0 sets none, and
    // the 6 at the end of the list leaves flag 5 clear. The loop looks at each flag from 0 to 903
    // to catch a stray one.
    for (DWORD n = 0; n < 904; ++n) EXPECT_EQ(GlobalSave_IsSceneFlagSet(n), n == 4) << n;
}

TEST_F(GameCommands, TheScrollEndsOnItsBackgroundPicture) {
    UseSamplePictures();
    Start("scroll 1 400 1 4\nset $c 1");
    CTWork_Adventure* adv = Work();
    ASSERT_TRUE(Frame());
    // The running scroll occupies the environment slot, and the slot must be empty again once the
    // command is done.
    ASSERT_NE(adv->environmentTask, nullptr);
    ASSERT_TRUE(RunUntilStage(1, 3000)) << "the pictures load on the worker: a loaded machine takes frames";
    const AdvObject::CObject* bg = Object(1);
    ASSERT_NE(bg, nullptr);
    // Background 4 has the image id 10000000 + 4 - 1, and its seen flag is 4 - 1 = 3 by the same
    // rule.
    EXPECT_EQ(bg->Record().imageId, 10000003u);
    EXPECT_TRUE(GlobalSave_IsSceneFlagSet(3));
    EXPECT_EQ(adv->environmentTask, nullptr);
}

TEST_F(GameCommands, AFullScreenAnimationLeavesItsLastFrameUnlessTheSceneIsKept) {
    UseSamplePictures();
    // The first animation must leave the id of background 1 in place. That makes the check after
    // the second one meaningful, because a changed id can then come from the second alone.
    Start("bg 0 1\nfullanm 1 1 1\nset $c 1\nfullanm 1 0 0\nset $c 2");
    SetSkipModeFlag(1);
    ASSERT_TRUE(RunUntilStage(1, 3000));
    ASSERT_NE(Object(1), nullptr);
    EXPECT_EQ(Object(1)->Record().imageId, 10000000u) << "both kept: the scene is as it was";
    ASSERT_TRUE(RunUntilStage(2, 3000));
    ASSERT_NE(Object(1), nullptr);
    EXPECT_NE(Object(1)->Record().imageId, 10000000u) << "background 1 shows the last frame";
}

}  // namespace
