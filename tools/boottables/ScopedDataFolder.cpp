/*
 * Makes a temporary data folder, points the global g_DataFolder at it, and undoes both on
 * destruction.
 */
#include "tools/boottables/ScopedDataFolder.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <windows.h>

#include "Lib/app/AppGlobals.h"
#include "tools/boottables/LayoutFileBuilder.h"

namespace tq::boot {

ScopedDataFolder::ScopedDataFolder() {
    static std::atomic<int> serial{0};
    // The process id separates running programs and the serial separates folders made within one.
    m_path = std::filesystem::temp_directory_path() /
             ("tq-boot-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(m_path);
    std::string folder = m_path.string();
    for (char& c : folder)
        if (c == '/') c = '\\';
    // The stored path uses backslashes and ends in one.
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", folder.c_str());
}

ScopedDataFolder::~ScopedDataFolder() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
    g_DataFolder[0] = '\0';
}

bool ScopedDataFolder::Write(std::string_view archive, std::string_view content,
                             const std::vector<std::uint8_t>& bytes) const {
    return WriteLooseContent(m_path, archive, content, bytes);
}

}  // namespace tq::boot
