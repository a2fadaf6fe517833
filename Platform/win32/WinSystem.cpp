/*
 * Answers Win32 queries about the screen, its single monitor, system settings and the processor.
 * Screen metrics, monitor data and device caps are all computed from one desktop model that
 * SetDesktop replaces, so they agree with each other as long as the model is unchanged. The same
 * mutex-guarded state holds the execution flags, the IME switch and two callbacks which other code
 * registers. Processor and page data come from the host at each call instead and are not stored.
 */
#include "Platform/win32/WinSystem.h"

#include "Platform/win32/WinError.h"

#include <cstring>
#include <mutex>

#include <sched.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tqwin {
namespace {

// The one monitor: the handle the software adapter reports for adapter 0.
const HMONITOR kMonitor = reinterpret_cast<HMONITOR>(static_cast<ULONG_PTR>(0x10001));
constexpr int kWheelScrollLines = 3;
constexpr int kDragDistance = 4;

// Everything here is read and written under lock. The mutex is not recursive, so code that holds
// it must not call Desktop() or another function that takes it.
struct SystemState {
    std::mutex lock;
    DesktopModel desktop;
    EXECUTION_STATE execution = ES_CONTINUOUS;
    bool imeEnabled = true;
    std::function<void(bool)> screenSaverHook;
    std::function<void()> hostStartWait;
};

// Built on first use and never destroyed, so calls made while static objects are torn down at exit
// still find a live mutex and model.
SystemState& System() {
    static auto& state = *new SystemState;
    return state;
}

}  // namespace

// Returns a copy, so a caller that reads several fields sees one consistent model even if
// SetDesktop runs meanwhile.
DesktopModel Desktop() {
    std::lock_guard guard(System().lock);
    return System().desktop;
}

void SetDesktop(const DesktopModel& desktop) {
    std::lock_guard guard(System().lock);
    System().desktop = desktop;
}

// Restores the default model, flags and IME switch; both registered callbacks stay in place.
void ResetSystemState() {
    std::lock_guard guard(System().lock);
    System().desktop = DesktopModel{};
    System().execution = ES_CONTINUOUS;
    System().imeEnabled = true;
}

// A newly set hook is told the current display request at once, so it need not wait for the next
// SetThreadExecutionState. An empty function removes the hook.
void SetScreenSaverHook(std::function<void(bool keepDisplayOn)> hook) {
    std::lock_guard guard(System().lock);
    System().screenSaverHook = std::move(hook);
    if (System().screenSaverHook) System().screenSaverHook((System().execution & ES_DISPLAY_REQUIRED) != 0);
}

void SetHostStartWait(std::function<void()> wait) {
    std::lock_guard guard(System().lock);
    System().hostStartWait = std::move(wait);
}

// The callback is copied under the lock and run after its release, because a wait may block for
// long and would stall every user of the state. With no callback set this returns immediately.
void WaitForHostStart() {
    std::function<void()> wait;
    {
        std::lock_guard guard(System().lock);
        wait = System().hostStartWait;
    }
    if (wait) wait();
}

}  // namespace tqwin

using namespace tqwin;

// An unknown index gives 0 without setting an error, which a caller can't tell from a genuine 0
// such as the virtual screen's origin.
int GetSystemMetrics(int index) {
    const DesktopModel d = Desktop();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return d.width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return d.height;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: return 0;
    case SM_CXFULLSCREEN: return d.workArea.right - d.workArea.left;
    case SM_CYFULLSCREEN: return d.workArea.bottom - d.workArea.top - kCaptionHeight;
    // A maximized window's frame hangs over the work area on both sides, hence two frame widths.
    case SM_CXMAXIMIZED: return d.workArea.right - d.workArea.left + 2 * kThickFrame;
    case SM_CYMAXIMIZED: return d.workArea.bottom - d.workArea.top + 2 * kThickFrame;
    // A window may be sized up to the screen plus its thickest frame.
    case SM_CXMAXTRACK: return d.width + 2 * kThickFrame;
    case SM_CYMAXTRACK: return d.height + 2 * kThickFrame;
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CYMENU: return kMenuHeight;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kThickFrame;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return kDragDistance;
    case SM_MOUSEPRESENT:
    case SM_CMONITORS: return 1;
    default: return 0;
    }
}

// A null pvParam leaves the switch and fails just like an unsupported action.
BOOL SystemParametersInfoA(UINT action, UINT, PVOID pvParam, UINT) {
    switch (action) {
    case SPI_GETWORKAREA:
        if (!pvParam) break;
        *static_cast<RECT*>(pvParam) = Desktop().workArea;
        return TRUE;
    case SPI_GETWHEELSCROLLLINES:
        if (!pvParam) break;
        *static_cast<UINT*>(pvParam) = kWheelScrollLines;
        return TRUE;
    default: break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// An invalid window yields null only for MONITOR_DEFAULTTONULL; other flags fall back to the one
// monitor.
HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
    if (!IsWindow(window) && flags == MONITOR_DEFAULTTONULL) return nullptr;
    return kMonitor;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    const DesktopModel d = Desktop();
    // The right and bottom edges are exclusive: at width 1920, x = 1919 is inside and 1920 is not.
    const bool inside = point.x >= 0 && point.y >= 0 && point.x < d.width && point.y < d.height;
    return inside || flags != MONITOR_DEFAULTTONULL ? kMonitor : nullptr;
}

BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) {
    // cbSize, set by the caller, tells which structure was passed; the device name is written only
    // for the larger one, since a plain MONITORINFO has no room for it.
    if (monitor != kMonitor || !info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DesktopModel d = Desktop();
    info->rcMonitor = RECT{0, 0, d.width, d.height};
    info->rcWork = d.workArea;
    info->dwFlags = MONITORINFOF_PRIMARY;
    if (info->cbSize == sizeof(MONITORINFOEXA)) {
        auto* ex = reinterpret_cast<MONITORINFOEXA*>(info);
        std::memset(ex->szDevice, 0, sizeof ex->szDevice);
        // Copies the 12 visible characters; the memset before it supplies the terminator.
        std::memcpy(ex->szDevice, "\\\\.\\DISPLAY1", 12);
    }
    return TRUE;
}

int GetDeviceCaps(HDC, int index) {
    const DesktopModel d = Desktop();
    switch (index) {
    case HORZRES:
    case DESKTOPHORZRES: return d.width;
    case VERTRES:
    case DESKTOPVERTRES: return d.height;
    case BITSPIXEL: return d.bitsPerPixel;
    case PLANES: return 1;
    case VREFRESH: return d.refreshRate;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    // 25.4 / 96 is written as 254 / 960 to stay in integers, multiplying first to keep precision:
    // 1920 pixels give 508 mm.
    case HORZSIZE: return d.width * 254 / 960;  // millimetres at 96 dots per inch
    case VERTSIZE: return d.height * 254 / 960;
    default: return 0;
    }
}

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) {
    std::function<void(bool)> hook;
    EXECUTION_STATE previous;
    bool keepDisplayOn;
    {
        std::lock_guard guard(System().lock);
        previous = System().execution;
        // Without ES_CONTINUOUS the request only resets the idle timers once.
        if (flags & ES_CONTINUOUS) System().execution = flags;
        keepDisplayOn = (System().execution & ES_DISPLAY_REQUIRED) != 0;
        hook = System().screenSaverHook;
    }
    // Called on a copy after the lock is released, so a slow hook does not hold up other users of
    // the state. It gets the stored request, so a call without ES_CONTINUOUS repeats the earlier
    // value.
    if (hook) hook(keepDisplayOn);
    return previous;
}

BOOL WINNLSEnableIME(HWND, BOOL enable) {
    std::lock_guard guard(System().lock);
    const BOOL previous = System().imeEnabled ? TRUE : FALSE;
    System().imeEnabled = enable != FALSE;
    return previous;
}

void GetSystemInfo(LPSYSTEM_INFO info) {
    if (!info) return;
    *info = {};
    const long page = sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    info->dwAllocationGranularity = 65536;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(~static_cast<ULONG_PTR>(0) >> 17);
    cpu_set_t set;
    CPU_ZERO(&set);
    DWORD_PTR mask = 0;
    // Pid 0 means the calling thread, so the mask shows the processors it may run on, limited to
    // the bits of DWORD_PTR. The count below is of processors online and can differ from the bits
    // set.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (unsigned i = 0; i < sizeof(DWORD_PTR) * 8; ++i)
            if (CPU_ISSET(i, &set)) mask |= static_cast<DWORD_PTR>(1) << i;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = online > 0 ? static_cast<DWORD>(online) : 1;
    // Covers a failed affinity call, so the mask always names at least one processor.
    if (!mask) mask = 1;
    info->dwActiveProcessorMask = mask;
#if defined(__x86_64__) || defined(__i386__)
#if defined(__x86_64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    info->dwProcessorType = PROCESSOR_AMD_X8664;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
#endif
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        unsigned family = (a >> 8) & 0xF, model = (a >> 4) & 0xF;
        const unsigned stepping = a & 0xF;
        // The extended family counts only when the base family is 0xF, and the extended model
        // supplies the high four bits for family 6 or 0xF and up. For example, signature 0x906EA
        // gives family 6, model 0x9E and stepping 0xA, so the revision is 0x9E0A.
        if (family == 0xF) family += (a >> 20) & 0xFF;
        if (family == 0x6 || family >= 0xF) model |= ((a >> 16) & 0xF) << 4;
        info->wProcessorLevel = static_cast<WORD>(family);
        info->wProcessorRevision = static_cast<WORD>(model << 8 | stepping);
    }
#elif defined(__aarch64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__arm__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
}
