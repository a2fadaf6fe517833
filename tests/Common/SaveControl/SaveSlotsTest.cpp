// Slot file names from the start-up's patterns by application mode, and the deletion of the extra
// slot when a new game starts.
#include "Common/SaveControl/SaveSlots.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Common/SaveControl/SaveFolder.h"
#include "Lib/app/Datapath.h"
#include "Platform/win32/PathMap.h"

namespace {

// Handed to the slot code as a callback, so a test can change the mode between two names without
// another set-up call. Modes 0 and 1 give the "a" pattern, mode 2 the "q" pattern.
DWORD g_mode = 1;
DWORD Mode() { return g_mode; }

class SaveSlots : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // The process id keeps test runs that share the temp folder from deleting each other's
        // files.
        folder_ = fs::temp_directory_path() / ("saveslots-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        SetSaveFolder((tqwin::ToWindowsPath(folder_.string()) + "\\").c_str());
        SaveSlot_SetModeSource(Mode);
        g_mode = 1;
    }
    void TearDown() override {
        // Patterns, mode source and save folder live outside the fixture and would carry over. The
        // first check of NamesByModeAndNumber needs the patterns to be empty.
        SaveSlot_SetNamePatterns("", "");
        SaveSlot_SetModeSource(nullptr);
        SetSaveFolder("");
        std::filesystem::remove_all(folder_);
    }
    void Patterns(const char* base) {
        char a[MAX_PATH], q[MAX_PATH];
        BuildSaveSlotPatterns(base, a, q);
        SaveSlot_SetNamePatterns(a, q);
    }
    std::string Name(DWORD n) {
        char path[MAX_PATH] = {};
        // A failed format yields "-", which no built file name equals, so one string comparison
        // covers both outcomes.
        if (!SaveSlot_FormatPath(path, sizeof path, n)) return "-";
        const std::string s = path;
        return s.substr(s.rfind('\\') + 1);
    }
    std::filesystem::path folder_;
};

TEST_F(SaveSlots, NamesByModeAndNumber) {
    EXPECT_EQ(Name(1), "-") << "no patterns before the start-up made them";
    Patterns("tq5830");
    EXPECT_EQ(Name(1), "tq5830-a-0001.bin");
    EXPECT_EQ(Name(201), "tq5830-a-0201.bin");
    g_mode = 0;
    EXPECT_EQ(Name(700), "tq5830-a-0700.bin");
    g_mode = 2;
    EXPECT_EQ(Name(54), "tq5830-q-0054.bin");
    g_mode = 1;
    Patterns("a%s%n");
    EXPECT_EQ(Name(12), "a%s%n-a-0012.bin") << "the base name adds no conversions";
    // Ten bytes cannot hold even the bare name "a%s%n-a-0001.bin", which is 16 characters plus the
    // terminator.
    char small[10];
    EXPECT_FALSE(SaveSlot_FormatPath(small, sizeof small, 1));
    EXPECT_FALSE(SaveSlot_FormatPath(nullptr, MAX_PATH, 1));
}

TEST_F(SaveSlots, ANewGameDeletesOnlyTheExtraSlot) {
    Patterns("game");
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // the first existence check.
    for (const char* name : {"game-a-0054.bin", "game-a-0053.bin"}) std::ofstream(folder_ / name) << "slot";
    EXPECT_NE(SaveSlot_Exists(54), INVALID_FILE_ATTRIBUTES);
    SaveSlot_DeleteSlot54();
    EXPECT_EQ(SaveSlot_Exists(54), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(SaveSlot_Exists(53), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
