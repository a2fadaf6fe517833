/*
 * Builds a temporary data folder holding a single movie and points the global folder at it, then
 * starts movie 7 and expects it to play without an error box. The globals it changes are put back
 * at the end.
 */
#include "Common/Tasks/MovieTask.h"

#include <gtest/gtest.h>

#include "Common/DirectGraphics/VFS.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Lib/app/AppGlobals.h"
#include "Platform/dsound/AudioOutput.h"
#include "Platform/win32/PathMap.h"
#include "tools/scenario-runner/ScenarioHarness.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Movie 7 is the file mv0007.bin of the data folder: a copy of the sample's movie under that name
// plays, and nothing else is looked for.
TEST(MovieTaskPath, NumberSevenPlaysMv0007) {
    CScenarioHarness harness;
    // The process id keeps runs at the same time apart.
    const fs::path folder = fs::temp_directory_path() / ("moviepath-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy_file(fs::path(TQ_SAMPLE_HD) / "mv0001.bin", folder / "mv0007.bin",
                  fs::copy_options::overwrite_existing);
    char saved[sizeof g_DataFolder];
    std::memcpy(saved, g_DataFolder, sizeof saved);
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(folder.string()).c_str());
    tqds::SetVirtualOutput(true, false);
    g_ScreenViewport = SScreenViewport{0, 0, 800, 600, 1, 1};
    // Drops boxes left by earlier tests, so that the check below sees only those of this movie.
    tqwin::TakeShownMessageBoxes();

    CTaskInfo* slot = nullptr;
    ASSERT_EQ(CreateMovieTask(&slot, g_TaskController->GetRoot(), 7, 255, true), S_OK);
    for (int i = 0; i < 3 && slot && slot->GetMoveProc() == MovieStartStep; ++i) harness.Step();
    EXPECT_TRUE(IsMoviePlaying());
    EXPECT_TRUE(tqwin::TakeShownMessageBoxes().empty()) << "no box: the file was found";

    StopMovie();
    for (int i = 0; i < 3 && slot; ++i) harness.Step();
    tqds::SetVirtualOutput(false);
    std::memcpy(g_DataFolder, saved, sizeof saved);
    // With an error code, remove_all does not throw when the folder cannot be removed.
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
