// The program's fixed identity strings and the process-wide start-up state.
#pragma once

#include <windows.h>

inline constexpr char kFrameworkName[] = "クォンブ・フレームワーク";
inline constexpr char kProductIdentifier[] = "QombCorp|tq5830|{6B1D2E5A-3C47-4F8E-9A21-5D0C7E3B8F14}";
inline constexpr char kSaveSubPath[] = "\\Qomb\\tq5830\\Savedata\\";
inline constexpr char kProgramSaveFolder[] = "Savedata\\";
inline constexpr char kLogFileName[] = "tq5830.log";
inline constexpr char kProductCode[] = "tq5830";

struct SDesktopMode {
    DWORD width = 800;
    DWORD height = 600;
    DWORD refreshRate = 60;
    DWORD format = 0;
};

// Start-up state read by the main loop and the window procedure (main thread only).
struct SAppState {
    DWORD runFlags = 0;
    bool cheat = false;
    bool forceFullScreen = false;
    bool presenterEnabled = true;
    bool gamePadAtStart = false;
    SDesktopMode desktop;
};
extern SAppState g_App;
