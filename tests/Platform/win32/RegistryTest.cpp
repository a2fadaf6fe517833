/*
 * Runs the Win32 registry calls against a text store on disk. SetUp points XDG_CONFIG_HOME at a
 * fresh folder before a test asks for the store path. A test then writes raw store text, opens
 * keys and sets values through the API, and compares the file byte for byte with the text it
 * should hold.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "Platform/win32/WinRegistry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

// The store of each test lives in a config folder of its own.
class RegistryTest : public ::testing::Test {
protected:
    // The subfolder is made here because an ofstream creates a file but no folders.
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // The value is copied before setenv, which may invalidate the pointer from getenv. The
        // flag tells a variable that was unset from one that was empty.
        if (old) saved_ = old, hadOld_ = true;
        folder_ = std::filesystem::temp_directory_path() / ("tqreg-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_ / "tq5830");
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk for the next
    // call.
    void WriteStore(const std::string& text) { std::ofstream(tqwin::RegistryStorePath(), std::ios::binary) << text; }
    static std::string ReadStore() {
        std::ifstream in(tqwin::RegistryStorePath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A null name addresses the key's default value; the size counts the terminating zero, as
    // REG_SZ data does.
    static LONG SetDefault(HKEY key, const std::string& value) {
        return RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1));
    }

    std::filesystem::path folder_;
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(RegistryTest, AMissingKeyOrStoreFailsToOpenAndNothingIsCreated) {
    // Starts as a non-null value to show that a failed open resets it.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "AppEvents\\Schemes\\Apps\\.Default\\SystemStart\\.current", 0,
                            KEY_ALL_ACCESS, &key),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(key, nullptr);
    EXPECT_FALSE(std::filesystem::exists(tqwin::RegistryStorePath()));

    WriteStore("[AppEvents\\Schemes\\Apps\\.Default\\SystemStart\\.current]\n");
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "AppEvents\\Schemes\\Apps\\.Default\\MailBeep\\.current", 0,
                            KEY_ALL_ACCESS, &key),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ReadStore(), "[AppEvents\\Schemes\\Apps\\.Default\\SystemStart\\.current]\n");
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(12345)), static_cast<LONG>(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryTest, TheDefaultValueIsSetKeptBesideOthersAndReplaced) {
    WriteStore("[Other]\nx=1\n[appevents\\schemes\\apps\\.default\\systemstart\\.current]\nname=keep\n");
    HKEY key = nullptr;
    // Names fold ASCII letters, as Windows keys do.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "AppEvents\\Schemes\\Apps\\.Default\\SystemStart\\.current", 0,
                            KEY_ALL_ACCESS, &key),
              static_cast<LONG>(ERROR_SUCCESS));
    // A CP932 path with a trail byte 0x5C and a line break stays byte for byte.
    const std::string first = "C:\\game\\\x83\x5C\x83\x74\x83\x67\\a.wav";
    EXPECT_EQ(SetDefault(key, first), static_cast<LONG>(ERROR_SUCCESS));
    // Replaces the first value. In the store the backslash is doubled and the line break becomes a
    // backslash and an n, so the value stays on one "@=" line.
    EXPECT_EQ(SetDefault(key, "D:\\b\nc.wav"), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_INVALID_HANDLE));
    // The section keeps its lower-case spelling, and the new line joins the matched section after
    // "name".
    EXPECT_EQ(ReadStore(),
              "[Other]\nx=1\n[appevents\\schemes\\apps\\.default\\systemstart\\.current]\nname=keep\n"
              "@=D:\\\\b\\nc.wav\n");
    // A closed handle sets nothing.
    EXPECT_EQ(SetDefault(key, first), static_cast<LONG>(ERROR_INVALID_HANDLE));
}

}  // namespace
