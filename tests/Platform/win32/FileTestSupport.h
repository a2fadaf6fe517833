// A fresh host folder per test, with helpers to lay out fixtures by host (UTF-8) path and to
// name them in the program's form (CP932, '\').
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include "Platform/win32/PathMap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tqtest {

// UTF-8 text from a u8 literal (narrow literals are CP932 in this build).
inline std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

class TempFolderTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tqwinXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        win_ = tqwin::ToWindowsPath(root_);
    }
    void TearDown() override {
        if (!cwd_.empty()) {
            EXPECT_EQ(::chdir(cwd_.c_str()), 0);
        }
        std::error_code ec;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(root_, ec);
    }

    // Host path below the folder.
    std::string Host(const std::string& rel) const { return root_ + "/" + rel; }
    // Program-form path below the folder; `rel` is CP932 with '\' separators.
    std::string Win(const std::string& rel) const { return win_ + "\\" + rel; }

    void MakeFolder(const std::string& relUtf8) const { std::filesystem::create_directories(Host(relUtf8)); }
    void MakeFile(const std::string& relUtf8, const std::string& content = "") const {
        std::filesystem::create_directories(std::filesystem::path(Host(relUtf8)).parent_path());
        std::ofstream(Host(relUtf8), std::ios::binary) << content;
    }
    std::string Content(const std::string& relUtf8) const {
        std::ifstream in(Host(relUtf8), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool HostExists(const std::string& relUtf8) const {
        struct stat st;
        return ::lstat(Host(relUtf8).c_str(), &st) == 0;
    }
    // Makes the folder the current one until the test ends.
    void EnterFolder() {
        char buf[4096];
        ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
        cwd_ = buf;
        ASSERT_EQ(::chdir(root_.c_str()), 0);
    }

    std::string root_;  // host form
    std::string win_;   // program form

private:
    std::string cwd_;
};

// Closes a handle at the end of a scope.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~ScopedHandle() {
        if (valid()) CloseHandle(h_);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }

private:
    HANDLE h_;
};

}  // namespace tqtest
