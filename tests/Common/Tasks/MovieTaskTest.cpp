/*
 * Runs the movie task on the sample's movie with virtual sound output, through its normal end, a
 * skip, a missing file and a change of window focus. Start creates the task and passes its start
 * step, Frame feeds one frame of input and moves the tasks, and Step tells which step the task has
 * reached. A null slot means that the task has ended.
 */
#include "Common/Tasks/MovieTask.h"

#include <gtest/gtest.h>

#include "Common/DirectGraphics/VFS.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/InputPlus.h"
#include "Lib/dx/Wave2.h"
#include "Lib/user/DShowRender.h"
#include "Platform/dsound/AudioOutput.h"
#include "tools/scenario-runner/ScenarioHarness.h"

#include <cstdio>

namespace {

class MovieTask : public ::testing::Test {
protected:
    void SetUp() override {
        tqds::SetVirtualOutput(true, false);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", TQ_SAMPLE_HD);
        g_ScreenViewport = SScreenViewport{0, 0, 800, 600, 1, 1};
        SetSoundReady(true);
        MainInput().ClearAssignments();
        MainInput().Assign(0x1, 0, VK_RETURN);
        // MainWindowProc reaches the movie through these hooks, which the focus test depends on.
        MainWindowHooks().pauseMovie = &PauseMovie;
        MainWindowHooks().resumeMovie = &ResumeMovie;
        tqwin::TakeShownMessageBoxes();
    }
    void TearDown() override {
        StopMovie();
        MainWindowHooks().pauseMovie = MainWindowHooks().resumeMovie = nullptr;
        g_GameSystemInf.SetPauseWhenInactive(false);
        SetSoundReady(false);
        MainInput().ClearAssignments();
        tqds::SetVirtualOutput(false);
    }
    // One frame; with skip the skip key is newly pressed in it.
    void Frame(bool skip = false) {
        // The key is latched before UpdateKeys, so that this update sees it as newly pressed.
        if (skip) MainInput().LatchKey(VK_RETURN);
        MainInput().UpdateKeys(false, false, 16);
        harness.Step();
        MainInput().ClearKeys();
        if (skip) {  // the key goes up again
            MainInput().UpdateKeys(false, false, 16);
            MainInput().ClearKeys();
        }
    }
    TaskProc Step() const { return slot ? slot->GetMoveProc() : nullptr; }
    // Frames until the task has taken its start step (a new task moves from the next frame on).
    void Start(DWORD number, DWORD volume, bool skippable) {
        // A fatal assertion here leaves only this helper, not the test that called it; the tests
        // therefore check the playing state or the step themselves.
        ASSERT_EQ(CreateMovieTask(&slot, g_TaskController->GetRoot(), number, volume, skippable), S_OK);
        for (int i = 0; i < 3 && Step() == MovieStartStep; ++i) Frame();
        ASSERT_NE(Step(), MovieStartStep);
    }

    CScenarioHarness harness;  // log, main thread and a task controller
    CTaskInfo* slot = nullptr;
};

TEST_F(MovieTask, PlaysWithTheMovieVolumeScaledBy255Over256) {
    const struct {
        // With whole numbers, 255 * 255 / 256 gives 254 and 128 * 255 / 256 gives 127.
        DWORD volume;
        LONG scaled;
    } cases[] = {{255, 254}, {128, 127}};
    for (const auto& c : cases) {
        Start(1, c.volume, true);
        ASSERT_TRUE(IsMoviePlaying());
        LONG volume = 1;
        ASSERT_TRUE(CurrentMovie()->QueryVolume(&volume));
        EXPECT_EQ(volume, VolumeToAttenuation(c.scaled)) << c.volume;
        StopMovie();
        for (int i = 0; i < 3 && slot; ++i) Frame();
        EXPECT_EQ(slot, nullptr) << "a task without a movie ends";
    }
}

TEST_F(MovieTask, ASkipOnTheFirstFrameEndsTheMovieAFrameLater) {
    Start(1, 255, true);
    ASSERT_EQ(Step(), MoviePlayStep);
    // The skip frame stops the movie and enters the wait step, the next one enters the end step,
    // and the third frees the movie and ends the task.
    Frame(true);
    EXPECT_FALSE(IsMoviePlaying()) << "stopped at the skip";
    EXPECT_EQ(Step(), MovieStopWaitStep);
    Frame();
    EXPECT_EQ(Step(), MovieEndStep);
    ASSERT_NE(CurrentMovie(), nullptr);
    Frame();
    EXPECT_EQ(CurrentMovie(), nullptr);
    EXPECT_EQ(slot, nullptr);
}

TEST_F(MovieTask, AMovieThatCannotBeSkippedPlaysToItsEnd) {
    Start(1, 255, false);
    Frame(true);
    EXPECT_TRUE(IsMoviePlaying()) << "the skip key does nothing";
    // The length is measured with the real clock: the movie has to last at least two seconds
    // despite the skip key pressed before.
    const DWORD start = timeGetTime();
    for (int i = 0; i < 400 && slot; ++i) Frame();
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(CurrentMovie(), nullptr);
    EXPECT_GE(timeGetTime() - start, 2000u);
}

TEST_F(MovieTask, AMissingMovieIsReportedAndEndsAtOnce) {
    // No file exists for this number, so the task goes from its start step straight to its end
    // step.
    Start(9999, 255, true);
    const auto boxes = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "tq5830");
    EXPECT_EQ(Step(), MovieEndStep);
    Frame();
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(CurrentMovie(), nullptr);
}

TEST_F(MovieTask, TheWindowPausesAndRunsTheMovieWhileTheSettingSaysSo) {
    Start(1, 255, true);
    ASSERT_TRUE(IsMoviePlaying());
    // With the setting off, losing the focus leaves the movie running; with it on, the movie
    // pauses. Getting the focus back leaves it playing in both cases.
    for (bool pause : {false, true}) {
        g_GameSystemInf.SetPauseWhenInactive(pause);
        MainWindowProc(nullptr, WM_KILLFOCUS, 0, 0);
        EXPECT_EQ(IsMoviePlaying(), !pause) << pause;
        MainWindowProc(nullptr, WM_SETFOCUS, 0, 0);
        EXPECT_TRUE(IsMoviePlaying()) << pause;
    }
}

}  // namespace
