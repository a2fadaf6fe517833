// The system-voice export: paths, the registration (a missing key fails it, only a complete file
// is registered), the folders made on the way, and the folders the player picks in the browser
// (save-as, export and register, cancel) driven by dialog scripts.
#include <commctrl.h>
#include <dlgdriver.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Game/AppendixPart/SystemVoiceExport.h"
#include "Lib/app/AppGlobals.h"
#include "Platform/win32/PathMap.h"
#include "tests/Lib/dx/SoundFixture.h"

namespace drv = tqwin::driver;

namespace {

// An install folder with "HD\wsv.bin" (two voices of the first character) and a config folder
// of its own for the registry store.
class SystemVoiceExportTest : public ::testing::Test {
protected:
    // The order matters little between the files, but all of them must exist before a test asks
    // for a path: the archive sits in "HD", which g_DataFolder names, and XDG_CONFIG_HOME sends
    // the registry store into this folder instead of the user's own.
    void SetUp() override {
        // An output file stream makes no folders, so WriteStore would silently write nothing if
        // "config/tq5830" were not made here.
        std::filesystem::create_directories(folder_.Host("HD"));
        std::filesystem::create_directories(folder_.Host("config/tq5830"));
        soundtest::WriteArchive(folder_.Host("HD/wsv.bin"), {soundtest::Sine(22050, 0.1), soundtest::Sine(22050, 0.3)});
        // The trailing backslash belongs to the value. The default destination is expected beside
        // "HD", not inside it.
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%sHD\\", folder_.Win().c_str());
        ::setenv("XDG_CONFIG_HOME", folder_.Host("config").c_str(), 1);
    }
    void TearDown() override {
        tqwin::ClearDialogScripts();
        // The result is dropped on purpose: taking the boxes empties the list, so the next test
        // does not count them.
        tqwin::TakeShownMessageBoxes();
        g_DataFolder[0] = 0;
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // Opening truncates, so the text replaces the whole store. Binary mode keeps the bytes as
    // given for the comparisons with Store().
    void WriteStore(const std::string& text) {
        std::ofstream(folder_.Host("config/tq5830/registry"), std::ios::binary) << text;
    }
    // A store that does not exist reads as an empty string.
    std::string Store() {
        std::ifstream in(folder_.Host("config/tq5830/registry"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // A file by its program path; "" when there is none.
    static std::string ReadFile(const std::string& winPath) {
        std::ifstream in(tqwin::ToHostPath(winPath), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The next folder browser answers with this folder (cancels for ""); its title comes back.
    void Pick(const std::string& folder, std::string* title = nullptr, std::string* preselected = nullptr) {
        // The script runs later, when the browser opens, so Pick must come before the call that
        // opens it. The folder is captured by copy, but title and preselected are captured as
        // pointers and their strings must still be alive then.
        tqwin::PushDialogScript([=](HWND d) {
            if (title) *title = drv::Text(d, tqwin::kFolderBrowserTitleId);
            // Read before Type below changes the same field, otherwise the preselected folder
            // would be lost.
            if (preselected) *preselected = drv::Text(d, tqwin::kFolderChooserId);
            if (folder.empty()) {
                drv::Click(d, IDCANCEL);
                return;
            }
            drv::Type(d, tqwin::kFolderChooserId, folder);
            drv::Click(d, IDOK);
        });
    }

    soundtest::CTempFolder folder_;
};

TEST_F(SystemVoiceExportTest, PathsOfTheArchiveAndOfTheDefaultDestination) {
    char path[MAX_PATH * 2];
    // With -1 the path is the archive's own, and the 3 leaves no trace in it.
    ASSERT_TRUE(MakeSystemVoicePath(path, sizeof path, -1, 3));
    EXPECT_EQ(std::string(path), folder_.Win() + "HD\\wsv.bin");
    ASSERT_TRUE(MakeSystemVoicePath(path, sizeof path, 0, 1));
    // rfind with position 0 can match only at the start, so this is a "starts with" check.
    EXPECT_EQ(std::string(path).rfind(folder_.Win() + "システムボイス\\", 0), 0u) << path;
    EXPECT_TRUE(std::string(path).ends_with(".wav"));
    EXPECT_FALSE(MakeSystemVoicePath(nullptr, 10, 0, 1));
    EXPECT_FALSE(MakeSystemVoicePath(path, 8, 0, 1));  // cut short
}

TEST_F(SystemVoiceExportTest, AMissingEventKeyFailsTheRegistrationAfterTheFileIsWritten) {
    WriteStore("[AppEvents\\Schemes\\Apps\\.Default\\MailBeep\\.current]\n");
    char path[MAX_PATH * 2];
    ASSERT_TRUE(MakeSystemVoicePath(path, sizeof path, 0, 1));
    // The false comes from the registration alone: the store stays as it was, yet the file is
    // there at the default path.
    EXPECT_FALSE(ExportAndRegisterSystemVoice(0, 1, 0, true));  // SystemStart's key does not exist
    EXPECT_EQ(Store(), "[AppEvents\\Schemes\\Apps\\.Default\\MailBeep\\.current]\n");
    // The missing folders were made on the way.
    EXPECT_NE(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);

    // Event 8 is MailBeep, whose key is in the store, so the same export now succeeds as a whole.
    ASSERT_TRUE(ExportAndRegisterSystemVoice(0, 1, 8, true));
    const std::string store = Store();
    const std::string value = store.substr(store.find("@=") + 2);
    std::string unescaped;
    // The store doubles its backslashes. Each one is skipped and the character after it taken, so
    // "HD\\\\x" in the file's text becomes "HD\\x"; the line's newline stays and is expected
    // below.
    for (size_t i = 0; i < value.size(); ++i) unescaped += value[i] == '\\' ? value[++i] : value[i];
    EXPECT_EQ(unescaped, std::string(path) + "\n");

    // Event numbers outside the table are refused on both sides, even with a valid file path.
    EXPECT_FALSE(RegisterEventSound(-1, path));
    EXPECT_FALSE(RegisterEventSound(10, path));
    EXPECT_FALSE(ExportSystemVoice(nullptr, 0, 1));
    EXPECT_FALSE(ExportSystemVoice(path, 0, -1));
}

TEST_F(SystemVoiceExportTest, FolderPathsAreCreatedOutermostFirst) {
    // The last part counts as the file name: a, b and c become folders, voice.wav is not created.
    const std::string file = folder_.Win("a\\b\\c\\voice.wav");
    CreateFolderPath(file.c_str());
    EXPECT_TRUE(std::filesystem::is_directory(folder_.Host("a/b/c")));
    EXPECT_FALSE(std::filesystem::exists(folder_.Host("a/b/c/voice.wav")));
    CreateFolderPath(file.c_str());  // all there: nothing happens
    EXPECT_TRUE(std::filesystem::is_directory(folder_.Host("a/b/c")));
}

TEST_F(SystemVoiceExportTest, TheChosenFolderTakesTheFileName) {
    ASSERT_TRUE(CreateDirectoryA(folder_.Win("sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(folder_.Win("ボイス").c_str(), nullptr));
    char path[MAX_PATH * 2];
    // The buffer goes both ways: it enters with a suggested file path and comes back with the
    // picked folder and the same file name.
    std::snprintf(path, sizeof path, "%s", folder_.Win("sub\\voice.wav").c_str());
    std::string title, preselected;
    Pick(folder_.Win("ボイス"), &title, &preselected);
    ASSERT_TRUE(ChooseExportFolder(path, sizeof path));
    EXPECT_EQ(std::string(path), folder_.Win("ボイス\\voice.wav"));
    EXPECT_NE(title.find("voice.wav"), std::string::npos) << title;
    EXPECT_EQ(preselected, folder_.Win("sub"));  // the given path's folder

    Pick("");
    EXPECT_FALSE(ChooseExportFolder(path, sizeof path));
    // Cancelling empties the buffer, so the path from the successful choice above cannot be used
    // by mistake.
    EXPECT_EQ(path[0], 0);
}

TEST_F(SystemVoiceExportTest, SaveAsAndRegisterIntoAPickedFolder) {
    WriteStore("[AppEvents\\Schemes\\Apps\\.Default\\MailBeep\\.current]\n");
    const std::string picked = folder_.Win("picked");
    ASSERT_TRUE(CreateDirectoryA(picked.c_str(), nullptr));
    char defaultPath[MAX_PATH * 2];
    ASSERT_TRUE(MakeSystemVoicePath(defaultPath, sizeof defaultPath, 0, 1));
    // The name keeps its leading backslash, which joins it to the picked folder; substr(1) drops
    // it again for the title check.
    const std::string name = std::string(defaultPath).substr(std::string(defaultPath).rfind("\\"));
    const std::string target = picked + name;

    std::string title;
    Pick(picked, &title);
    SaveSystemVoiceAs(0, 1);
    EXPECT_NE(title.find(name.substr(1)), std::string::npos) << title;
    const std::string wav = ReadFile(target);
    ASSERT_GT(wav.size(), 46u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_TRUE(tqwin::TakeShownMessageBoxes().empty());

    // Cancelling the browser writes and registers nothing.
    Pick("");
    EXPECT_FALSE(ExportAndRegisterSystemVoice(0, 0, 8, false));
    Pick("");
    SaveSystemVoiceAs(0, 0);
    EXPECT_EQ(Store(), "[AppEvents\\Schemes\\Apps\\.Default\\MailBeep\\.current]\n");
    // The one entry is voice 1 from the save-as above. A file for the cancelled voice 0 would make
    // it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tqwin::ToHostPath(picked)), {}), 1);

    Pick(picked);
    // The target already exists from the save-as, so this export also goes over an existing file.
    ASSERT_TRUE(ExportAndRegisterSystemVoice(0, 1, 8, false));
    EXPECT_NE(Store().find("@="), std::string::npos);
    EXPECT_EQ(GetFileAttributesA(defaultPath), INVALID_FILE_ATTRIBUTES);  // not the default place
}

TEST_F(SystemVoiceExportTest, AnExportFailingHalfWayKeepsThePreviousFileAndRegistersNothing) {
    // Voice 1 damaged in the middle of its stream: decoding fails after a part has been written.
    soundtest::WriteArchive(folder_.Host("HD/wsv.bin"), {soundtest::Sine(22050, 0.1), soundtest::Sine(22050, 6.0)});
    std::string archive = ReadFile(folder_.Win("HD\\wsv.bin"));
    // Inverting changes every one of the 64 bytes. Voice 1 lasts 6 seconds against 0.1 for voice
    // 0, so a point three quarters into the archive falls inside its stream.
    for (size_t i = archive.size() * 3 / 4; i < archive.size() * 3 / 4 + 64; ++i) archive[i] = static_cast<char>(~archive[i]);
    std::ofstream(folder_.Host("HD/wsv.bin"), std::ios::binary) << archive;
    const std::string store = "[AppEvents\\Schemes\\Apps\\.Default\\MailBeep\\.current]\n";
    WriteStore(store);
    char path[MAX_PATH * 2];
    ASSERT_TRUE(MakeSystemVoicePath(path, sizeof path, 0, 1));
    // The folder must exist before the test can place its own "previous" file there.
    CreateFolderPath(path);
    std::ofstream(tqwin::ToHostPath(path), std::ios::binary) << "previous";

    // Drops boxes shown so far, so that the single box counted below comes from this export.
    tqwin::TakeShownMessageBoxes();
    EXPECT_FALSE(ExportAndRegisterSystemVoice(0, 1, 8, true));
    EXPECT_EQ(ReadFile(path), "previous");
    EXPECT_EQ(Store(), store);
    const auto boxes = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(path), std::string::npos);
    // The mask keeps the icon bits of the type and ignores which buttons the box has.
    EXPECT_EQ(boxes[0].type & 0xF0u, static_cast<UINT>(MB_ICONERROR));
}

}  // namespace
