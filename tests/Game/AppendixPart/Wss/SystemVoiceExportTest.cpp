#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Game/AppendixPart/SystemVoiceExport.h"
#include "Lib/app/AppGlobals.h"
#include "tests/Lib/dx/SoundFixture.h"

namespace {

// An install folder with "HD\wsv.bin" (two voices of the first character) and a config folder
// of its own for the registry store.
class SystemVoiceExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_.Host("HD"));
        std::filesystem::create_directories(folder_.Host("config/tq5830"));
        soundtest::WriteArchive(folder_.Host("HD/wsv.bin"), {soundtest::Sine(22050, 0.1), soundtest::Sine(22050, 0.3)});
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%sHD\\", folder_.Win().c_str());
        ::setenv("XDG_CONFIG_HOME", folder_.Host("config").c_str(), 1);
    }
    void TearDown() override {
        g_DataFolder[0] = 0;
        ::unsetenv("XDG_CONFIG_HOME");
    }
    void WriteStore(const std::string& text) {
        std::ofstream(folder_.Host("config/tq5830/registry"), std::ios::binary) << text;
    }
    std::string Store() {
        std::ifstream in(folder_.Host("config/tq5830/registry"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    soundtest::CTempFolder folder_;
};

TEST_F(SystemVoiceExportTest, PathsOfTheArchiveAndOfTheDefaultDestination) {
    char path[MAX_PATH * 2];
    ASSERT_TRUE(MakeSystemVoicePath(path, sizeof path, -1, 3));
    EXPECT_EQ(std::string(path), folder_.Win() + "HD\\wsv.bin");
    ASSERT_TRUE(MakeSystemVoicePath(path, sizeof path, 0, 1));
    EXPECT_EQ(std::string(path).rfind(folder_.Win() + "システムボイス\\", 0), 0u) << path;
    EXPECT_TRUE(std::string(path).ends_with(".wav"));
    EXPECT_FALSE(MakeSystemVoicePath(nullptr, 10, 0, 1));
    EXPECT_FALSE(MakeSystemVoicePath(path, 8, 0, 1));  // cut short
}

TEST_F(SystemVoiceExportTest, AMissingEventKeyFailsTheRegistrationAfterTheFileIsWritten) {
    WriteStore("[AppEvents\\Schemes\\Apps\\.Default\\MailBeep\\.current]\n");
    char path[MAX_PATH * 2];
    ASSERT_TRUE(MakeSystemVoicePath(path, sizeof path, 0, 1));
    EXPECT_FALSE(ExportAndRegisterSystemVoice(0, 1, 0, true));  // SystemStart's key does not exist
    EXPECT_EQ(Store(), "[AppEvents\\Schemes\\Apps\\.Default\\MailBeep\\.current]\n");
    // The missing folders were made on the way.
    EXPECT_NE(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);

    ASSERT_TRUE(ExportAndRegisterSystemVoice(0, 1, 8, true));
    const std::string store = Store();
    const std::string value = store.substr(store.find("@=") + 2);
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) unescaped += value[i] == '\\' ? value[++i] : value[i];
    EXPECT_EQ(unescaped, std::string(path) + "\n");

    EXPECT_FALSE(RegisterEventSound(-1, path));
    EXPECT_FALSE(RegisterEventSound(10, path));
    EXPECT_FALSE(ExportSystemVoice(nullptr, 0, 1));
    EXPECT_FALSE(ExportSystemVoice(path, 0, -1));
}

TEST_F(SystemVoiceExportTest, FolderPathsAreCreatedOutermostFirst) {
    const std::string file = folder_.Win("a\\b\\c\\voice.wav");
    CreateFolderPath(file.c_str());
    EXPECT_TRUE(std::filesystem::is_directory(folder_.Host("a/b/c")));
    EXPECT_FALSE(std::filesystem::exists(folder_.Host("a/b/c/voice.wav")));
    CreateFolderPath(file.c_str());  // all there: nothing happens
    EXPECT_TRUE(std::filesystem::is_directory(folder_.Host("a/b/c")));
}

}  // namespace
