// A fresh folder under the host's temporary folder, removed with everything in it at the end;
// paths are handed out in the program's Windows form.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include "Platform/win32/PathMap.h"

class CTestFolder {
public:
    CTestFolder() {
        static int serial = 0;
        host_ = std::filesystem::temp_directory_path() /
                ("tq-core-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial));
        std::filesystem::remove_all(host_);
        std::filesystem::create_directories(host_);
    }
    ~CTestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(host_, ec);
    }
    CTestFolder(const CTestFolder&) = delete;
    CTestFolder& operator=(const CTestFolder&) = delete;

    // Windows form of the folder, ending with a backslash.
    std::string Win() const { return tqwin::ToWindowsPath(host_.string()) + "\\"; }
    std::string Win(const std::string& relative) const { return Win() + relative; }
    const std::filesystem::path& Host() const { return host_; }

    void WriteFile(const std::string& relative, const std::vector<unsigned char>& bytes) const {
        auto p = host_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::vector<unsigned char> ReadFile(const std::string& relative) const {
        std::ifstream in(host_ / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path host_;
};
