// Whole-file reads and writes for the save-file tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "Lib/app/TraceLog.h"

using Bytes = std::vector<BYTE>;

inline Bytes ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A fresh folder for one test, named after it and the process: two build trees running one suite at a
// time must not remove each other's files.
inline std::filesystem::path FreshTestFolder(const char* prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto dir = std::filesystem::temp_directory_path() / (std::string(prefix) + info->test_suite_name() + "-" + info->name() +
                                                         "-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The log is started once per test program.
inline void StartTestLog() {
    static const bool ready = (InitLog(), true);
    (void)ready;
}
