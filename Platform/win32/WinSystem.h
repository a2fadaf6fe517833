// The desktop as the program sees it: one monitor, its mode and work area, system metrics and
// parameters, the desktop device caps, the execution state and the input-method switch.
//
// The desktop model defaults to 1920 x 1080, 32 bits, 60 Hz, the work area the whole screen; a
// display backend replaces it with the real desktop.
#pragma once

#include "Platform/win32/WinWindow.h"

#include <functional>

// ---- GetSystemMetrics ----
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXTRACK 59
#define SM_CYMAXTRACK 60
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80

// Unknown indexes give 0, as documented.
int GetSystemMetrics(int index);

// ---- SystemParametersInfoA ----
#define SPI_GETWORKAREA 0x0030u
#define SPI_GETWHEELSCROLLLINES 0x0068u
#define SPIF_UPDATEINIFILE 0x0001u
#define SPIF_SENDCHANGE 0x0002u
// Answers the two queries above; anything else fails with ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);

// ---- monitors ----
#define MONITOR_DEFAULTTONULL 0x00000000u
#define MONITOR_DEFAULTTOPRIMARY 0x00000001u
#define MONITOR_DEFAULTTONEAREST 0x00000002u
#define MONITORINFOF_PRIMARY 0x00000001u
#define CCHDEVICENAME 32
struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
struct MONITORINFOEXA {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
    CHAR szDevice[CCHDEVICENAME];
};
using LPMONITORINFO = MONITORINFO*;
// The one monitor's handle is the one IDirect3D9::GetAdapterMonitor gives for adapter 0.
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
// cbSize picks MONITORINFO or MONITORINFOEXA (device "\\.\DISPLAY1").
BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);

// ---- desktop device caps ----
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
// Every device context here is the display's or compatible with it, so all answer for the desktop.
int GetDeviceCaps(HDC dc, int index);

// ---- execution state ----
using EXECUTION_STATE = DWORD;
#define ES_SYSTEM_REQUIRED 0x00000001u
#define ES_DISPLAY_REQUIRED 0x00000002u
#define ES_USER_PRESENT 0x00000004u
#define ES_AWAYMODE_REQUIRED 0x00000040u
#define ES_CONTINUOUS 0x80000000u
// Returns the previous state. A continuous display request keeps the screen saver off.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);

// ---- input method ----
// Returns the previous state (on at start). Text input itself is not changed by it.
BOOL WINNLSEnableIME(HWND window, BOOL enable);

namespace tqwin {

struct DesktopModel {
    int width = 1920;
    int height = 1080;
    int bitsPerPixel = 32;
    int refreshRate = 60;
    RECT workArea{0, 0, 1920, 1080};
};
DesktopModel Desktop();
void SetDesktop(const DesktopModel& desktop);
// Back to the default desktop, the execution state and the input method as at start (tests).
void ResetSystemState();

// A backend's hook for keeping the screen saver away (true) or letting it run (false).
void SetScreenSaverHook(std::function<void(bool keepDisplayOn)> hook);

// A display backend whose host library starts in the background installs the wait for that start;
// the other users of the library (joysticks, audio) wait on any thread before they use it.
void SetHostStartWait(std::function<void()> wait);
void WaitForHostStart();

}  // namespace tqwin

// ---- GetSystemInfo ----
#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_AMD_X8664 8664

struct SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;
// The host's processors as the documented fields give them: on x86 the level is the CPU family
// and the revision the model in the high byte and the stepping in the low byte.
void GetSystemInfo(LPSYSTEM_INFO info);
