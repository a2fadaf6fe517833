// Sound-instance commands run by the adventure: loading from the effects archive of the id, the
// token a variable holds (a number the script wrote is no instance), playing, waiting, the fade
// and release of listed or all instances, and what a save brings back.
#include <gtest/gtest.h>

#include "Game/AdvPart/ScriptHandlers/SoundInstanceCommands.h"
#include "Lib/dx/OV.h"
#include "tests/Game/AdvPart/ScriptHandlers/HandlerWorld.h"

using namespace handlertest;

namespace {

class SoundInstanceCommands : public HandlerWorld {
protected:
    void SetUp() override {
        HandlerWorld::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the archive would be written with a host that may not be ready.
        if (HasFatalFailure()) return;
        // Archive 1: ids 257 (long: it streams, unlike every sound of archive 0) and 258 (short).
        soundtest::WriteArchive((host_ / "K0001.bin").string(),
                                {soundtest::Sine(22050, 3.0, 330), soundtest::Sine(22050, 0.1)});
        // Set here because the variables must be declared before a test calls Start with a script
        // that uses them.
        extraVariables_ = "var local s1\nvar local s2\nvar local s3\n";
    }
    // Finds the instance through the token in the variable. Entries without a sound are passed
    // over, so null does not prove that the table is empty. The pointer leads into the table and
    // must be fetched again after a release or a load.
    CTWork_Adventure::SSoundInstance* Entry(const char* variable) {
        const LONG value = harness_->Var(variable);
        for (auto& [index, entry] : Work()->soundInstances)
            if (entry.token == value && entry.sound) return &entry;
        return nullptr;
    }
    bool Playing(const char* variable) {
        CTWork_Adventure::SSoundInstance* e = Entry(variable);
        // Waiting for 0 ms only asks: a timeout means that the sound has not ended yet.
        return e && e->sound->Wait(0) == WAIT_TIMEOUT;
    }
};

TEST_F(SoundInstanceCommands, EachVariableGetsItsOwnInstanceOfTheIdsContent) {
    Start("seload 257 $s1 $s2\nseload 0 $s3\nset $c 1");
    ASSERT_TRUE(RunUntilStage(1, 2)) << "same frame";
    const CTWork_Adventure* adv = Work();
    // Two variables with one id give two entries, and id 0 adds none and leaves its variable at 0.
    ASSERT_EQ(adv->soundInstances.size(), 2u) << "id 0 loads nothing";
    EXPECT_EQ(harness_->Var("s3"), 0);
    ASSERT_NE(Entry("s1"), nullptr);
    ASSERT_NE(Entry("s2"), nullptr);
    EXPECT_NE(Entry("s1"), Entry("s2"));
    EXPECT_NE(harness_->Var("s1"), harness_->Var("s2"));
    // The id holds the archive in its high byte and the content, counted from 1, in its low byte:
    // 257 is 0x101, archive 1 and content 0.
    for (const char* v : {"s1", "s2"}) {
        EXPECT_EQ(Entry(v)->soundId, 257u);
        EXPECT_NE(harness_->Var(v), 0);
        EXPECT_FALSE(Entry(v)->sound->IsWhole()) << "content 0 of K0001.bin";
    }
}

// Variables are filled from left to right. s1 gets its instance, s2 already holds one and stops
// the command, so s3 is not reached and the table ends with two entries.
TEST_F(SoundInstanceCommands, LoadingIntoAVariableThatHasOneStopsThere) {
    Start("seload 257 $s2\nseload 258 $s1 $s2 $s3\nset $c 1");
    ASSERT_TRUE(RunUntilStage(1, 2));
    ASSERT_NE(Entry("s1"), nullptr);
    EXPECT_EQ(Entry("s1")->soundId, 258u) << "the earlier variable keeps its new instance";
    EXPECT_EQ(Entry("s2")->soundId, 257u);
    EXPECT_EQ(harness_->Var("s3"), 0);
    EXPECT_EQ(Work()->soundInstances.size(), 2u);
    EXPECT_EQ(CountLog("error : param=0x00000102, (0n258)"), 1);
}

TEST_F(SoundInstanceCommands, ANumberWrittenIntoTheVariableIsNoInstance) {
    Start("seload 257 $s1\nset $s1 12345\nseplay $s1 255\nseinstwait $s1 5000 0\nset $c 1\nyield\nserelease $s1\nset $c 2");
    ASSERT_TRUE(RunUntilStage(1, 2)) << "nothing to play or wait for";
    // Entry cannot find the instance any more, because 12345 matches no token, so the table is
    // read directly.
    const auto it = Work()->soundInstances.begin();
    ASSERT_NE(it, Work()->soundInstances.end());
    EXPECT_EQ(it->second.played, 0);
    EXPECT_NE(it->second.sound->Wait(0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(RunUntilStage(2, 2));
    // The entry goes although the variable no longer held its token, so a release does not depend
    // on the number found there.
    EXPECT_TRUE(Work()->soundInstances.empty()) << "the release takes the entry away";
    EXPECT_EQ(harness_->Var("s1"), 0);
}

TEST_F(SoundInstanceCommands, PlayWaitAndReleaseFadingOut) {
    g_GameSystemInf.SetVolume(1, 200);
    Start("seload 258 $s1\nseload 257 $s2\nseplay $s1 128\nseplay $s2 300\nset $c 1\nseinstwait $s1 2000 0\nset $c 2\n"
          "serelease $s1 $s2\nset $c 3");
    ASSERT_TRUE(RunUntilStage(1, 2));
    ASSERT_TRUE(Playing("s1"));
    ASSERT_TRUE(Playing("s2"));
    // The share is scaled by the effects volume: 200 * 128 / 256 = 100. For s2 the 300 is cut to
    // 255 first, which gives 199.
    EXPECT_EQ(AttenuationToVolume(Entry("s1")->sound->GetVolume()), (200 * 128) >> 8);
    EXPECT_EQ(AttenuationToVolume(Entry("s2")->sound->GetVolume()), (200 * 255) >> 8) << "the share is at most 255";
    // Counts the frames until stage 2. A failed frame or 100 frames without success give -1, which
    // the check below rejects too.
    const int waited = [&] {
        for (int i = 0; i < 100; ++i) {
            if (Stage() == 2) return i;
            if (!Frame()) return -1;
        }
        return -1;
    }();
    EXPECT_GT(waited, 3) << "the wait lasts until the short instance has ended";
    ASSERT_TRUE(Playing("s2"));
    const LONG before = AttenuationToVolume(Entry("s2")->sound->GetVolume());
    // The release keeps the script waiting while it fades, so after six frames the stage is
    // unchanged and the entry is still in the table, only quieter.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(Frame());
    EXPECT_EQ(Stage(), 2) << "fading";
    ASSERT_NE(Entry("s2"), nullptr);
    EXPECT_LT(AttenuationToVolume(Entry("s2")->sound->GetVolume()), before);
    ASSERT_TRUE(RunUntilStage(3, 40));
    EXPECT_TRUE(Work()->soundInstances.empty());
    EXPECT_EQ(harness_->Var("s1"), 0);
    EXPECT_EQ(harness_->Var("s2"), 0);
}

TEST_F(SoundInstanceCommands, WaitsWithoutATimeOrSkippedGoOnAtOnce) {
    Start("seload 257 $s1\nseplay $s1 255\nseinstwait $s1 0 0\nset $c 1\nyield\nseinstwait $s1 5000 1\nset $c 2\n"
          "sereleaseall\nset $c 3\nsereleaseall\nset $c 4");
    ASSERT_TRUE(RunUntilStage(1, 3));
    // The second wait has 5000 ms but is marked skippable by its last argument, so the held key
    // ends it long before the time or the 3 s sound runs out.
    SetScenarioFrameInput({0x1000, 0, 0});
    ASSERT_TRUE(RunUntilStage(2, 3)) << "skippable, with the fast key held";
    SetScenarioFrameInput({});
    ASSERT_TRUE(RunUntilStage(3, 40));
    EXPECT_TRUE(Work()->soundInstances.empty());
    // The second sereleaseall has nothing to fade, yet it still gives up its frame, so stage 4
    // needs one more.
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Stage(), 4) << "with an empty table, the next frame";
}

TEST_F(SoundInstanceCommands, AnInstanceNeverPlayedComesBackWithASavedGame) {
    Start("seload 257 $s1\nseload 258 $s2\nseplay $s2 100\nset $c 1");
    ASSERT_TRUE(RunUntilStage(1, 2));
    SaveBody();
    LoadBody();
    ASSERT_NE(Entry("s1"), nullptr) << "loaded and never played: with its sound";
    EXPECT_EQ(Entry("s1")->soundId, 257u);
    EXPECT_EQ(Entry("s2"), nullptr) << "played: without";
    EXPECT_EQ(harness_->Var("s2"), 0);
    // The played instance keeps its table entry but loses its sound, and its variable is back at
    // 0; that is why two entries are counted while Entry finds one.
    EXPECT_EQ(Work()->soundInstances.size(), 2u);
}

}  // namespace
