// For tests that start the real program on a copy of the sample data: the copy, a file's text, and
// the settings file the program finds at its start.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Common/SystemOption/SystemFile.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Lib/app/AppGlobals.h"

// A fresh work folder with the program, its libraries and modules, and the sample's data folder.
inline void InstallProgramCopy(const std::filesystem::path& bin, const std::filesystem::path& install) {
    std::filesystem::remove_all(install);
    std::filesystem::create_directories(install);
    for (const char* f : {"tq5830", "libOndrel.so", "libtqgtk.so", "libtqmovie.so", "tq5830.dll"})
        std::filesystem::copy_file(bin / f, install / f);
    std::filesystem::copy(bin / "HD", install / "HD", std::filesystem::copy_options::recursive);
}

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The defaults for the sample's characters at the virtual display's mode (as the program would ask
// it of the adapter), with the question before ending the game switched off; `adjust` changes the
// record before it is written.
inline void WriteSampleSettings(const std::filesystem::path& install, const std::filesystem::path& save,
                                void (*adjust)(CGameSystemInf&) = nullptr) {
    const std::string hd = (install / "HD").string() + "/";
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", hd.c_str());
    ASSERT_EQ(LoadApplicationConfig(), S_OK);
    SettingsDefaults().desktopWidth = 1024;
    SettingsDefaults().desktopHeight = 768;
    SettingsDefaults().desktopRefreshRate = 60;
    ResetToDefaults(&g_GameSystemInf);
    ResetKeyAssignment(&g_KeyAssignInfo);
    g_GameSystemInf.SetConfirm(8, false);
    if (adjust) adjust(g_GameSystemInf);
    std::filesystem::create_directories(save);
    ASSERT_EQ(SystemFile_SaveToPath((save / kSystemFileName).string().c_str(), &g_GameSystemInf, &g_KeyAssignInfo, nullptr),
              S_OK);
    FreeApplicationConfig();
}
