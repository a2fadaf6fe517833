// A fresh data folder under the temp folder for one test: the program's data folder points at it
// while it lives, and it is removed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tq::boot {

class ScopedDataFolder {
public:
    ScopedDataFolder();
    ~ScopedDataFolder();
    ScopedDataFolder(const ScopedDataFolder&) = delete;
    ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    bool Write(std::string_view archive, std::string_view content, const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path m_path;
};

}  // namespace tq::boot
