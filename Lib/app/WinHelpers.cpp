/*
 * Wraps Win32 calls for version records, a single-instance guard, tooltips, window placement and
 * outlines, and adds grid-cursor arithmetic and a few flags. Most functions stand alone and report
 * failure through their return value. The version readers share ReadVersionRecord, and the
 * centring functions share the small rectangle helpers. State that outlives a call is limited to
 * the instance mutex, the skip latch and the two request flags, none of which is guarded by a
 * lock.
 */
#include "Lib/app/WinHelpers.h"

#include "Lib/app/TextUtil.h"
#include "Lib/app/TraceLog.h"

#include <commctrl.h>

#include <cstdio>
#include <vector>

bool g_SkipRequest = false;
bool g_AutoRequest = false;

namespace {

bool g_skipLatch = false;
HANDLE g_instanceMutex = nullptr;  // held for the life of the process

// Fills block with the raw version resource; a size of 0 means there is none to read.
// VerQueryValueA later returns pointers into this block, so callers must keep it alive while they
// use them.
bool ReadVersionRecord(const char* path, std::vector<BYTE>* block) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return false;
    block->assign(size, 0);
    return GetFileVersionInfoA(path, handle, size, block->data()) != FALSE;
}

}  // namespace

bool GetModuleVersion(DWORD* version) {
    char path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::vector<BYTE> block;
    // A length of MAX_PATH means the path was cut, so it is rejected like a failure.
    if (!version || n == 0 || n >= MAX_PATH || !ReadVersionRecord(path, &block)) return false;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", &value, &length) || !value || length < sizeof(VS_FIXEDFILEINFO))
        return false;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    *version = (static_cast<DWORD>(HIWORD(info->dwFileVersionMS)) << 16) | ((info->dwFileVersionMS & 0xFF) << 8) |
               (HIWORD(info->dwFileVersionLS) & 0xFF);
    return true;
}

DWORD PackFileVersionText(const char* text) {
    DWORD parts[4] = {};
    if (!text || !ParseNumberList(text, 4, parts)) {
        Trace(TQ_HERE, kLogError, "error");
        return 0xFFFFFFFFu;
    }
    for (DWORD p : parts) {
        // Each part has one byte in the result, and a larger one would spill into its neighbour.
        // "1,2,3,4" becomes 0x01020304.
        if (p > 255) {
            Trace(TQ_HERE, kLogError, "error");
            return 0xFFFFFFFFu;
        }
    }
    return (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
}

DWORD GetFileVersion(const char* path) {
    std::vector<BYTE> block;
    if (!path || !ReadVersionRecord(path, &block)) return 0xFFFFFFFFu;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || !value || length < 4)
        return 0xFFFFFFFFu;
    // The strings are filed under language and code page, and the first pair listed is used:
    // 0x0411 and 0x04b0 give "\StringFileInfo\041104b0\FileVersion".
    const auto* pair = static_cast<const WORD*>(value);
    char query[64];
    std::snprintf(query, sizeof(query), "\\StringFileInfo\\%04x%04x\\FileVersion", pair[0], pair[1]);
    if (!VerQueryValueA(block.data(), query, &value, &length) || !value || length == 0) return 0xFFFFFFFFu;
    return PackFileVersionText(static_cast<const char*>(value));
}

bool CheckSingleInstance(const char* mutexName, const char* className, const char* title) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, mutexName);
    if (!mutex) return false;
    // CreateMutexA also succeeds when the name exists, and only the last error tells the cases
    // apart, so it must be read before another call can change it.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        if (HWND first = FindWindowA(className, title)) {
            if (IsIconic(first)) ShowWindow(first, SW_RESTORE);
            // If the first instance has a dialog open, that popup is activated instead of the
            // window behind it.
            SetForegroundWindow(GetLastActivePopup(first));
        }
        return false;
    }
    if (g_instanceMutex) CloseHandle(g_instanceMutex);
    // The handle stays open because the name disappears with its last handle, and a second
    // instance would then no longer be noticed.
    g_instanceMutex = mutex;
    return true;
}

HWND CreateToolTipWindow(HINSTANCE instance, HWND owner) {
    HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance, nullptr);
    if (!tip) return nullptr;
    // The delay is read as a signed 16-bit value, so 32767 ms is the upper limit.
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELONG(30000, 0));
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELONG(200, 0));
    // Setting a maximum width also makes the tooltip wrap long text and honour line breaks.
    SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 800);
    return tip;
}

bool AddToolTip(HWND tip, HWND control, const char* text) {
    if (!tip || !control || !text) return false;
    TOOLINFOA info{};
    info.cbSize = sizeof(info);
    // Subclassing lets the tooltip see the control's mouse messages without the caller relaying
    // them. The rectangle is measured once here, so a control resized later keeps its old tool
    // area.
    info.uFlags = TTF_SUBCLASS;
    info.hwnd = control;
    GetClientRect(control, &info.rect);
    info.lpszText = const_cast<char*>(text);  // only read: the tooltip keeps its own copy
    return SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
}

void SetDlgItemCheck(HWND dialog, int id, bool checked) {
    CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

// A three-state box in its indeterminate state counts as not checked.
bool IsDlgItemChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

namespace {

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// A start that puts `size` in the middle of [low, high).
LONG Centre(LONG low, LONG high, LONG size) { return low + (high - low - size) / 2; }

// Moves [pos, pos + size) back inside [low, high): right when it starts left of it, else left when
// it ends beyond it.
LONG KeepInside(LONG pos, LONG size, LONG low, LONG high) {
    // The low edge is tested first: a window 120 wide at -10 in [0, 100) moves to 0 and still
    // reaches past the high edge.
    if (pos < low) return low;
    if (pos + size > high) return high - size;
    return pos;
}

}  // namespace

// Works in screen coordinates, so the window must be a top-level one; for an owned popup,
// GetParent gives the owner. Without a parent the work area takes its place, and if that is
// unknown too, the window stays where it is.
void CenterWindowOnParent(HWND window) {
    RECT self{}, around{}, work{};
    if (!GetWindowRect(window, &self)) return;
    HWND parent = GetParent(window);
    bool haveWork = SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) != FALSE;
    if (!(parent && GetWindowRect(parent, &around))) {
        if (!haveWork) return;
        around = work;
    }
    LONG x = Centre(around.left, around.right, Width(self));
    LONG y = Centre(around.top, around.bottom, Height(self));
    if (haveWork) {
        x = KeepInside(x, Width(self), work.left, work.right);
        y = KeepInside(y, Height(self), work.top, work.bottom);
    }
    SetWindowPos(window, HWND_TOP, x, y, 0, 0, SWP_NOSIZE);
}

void CenterWindowOver(HWND reference, HWND window) {
    RECT self{}, around{};
    if (!GetWindowRect(window, &self) || !GetWindowRect(reference, &around)) return;
    SetWindowPos(window, nullptr, Centre(around.left, around.right, Width(self)),
                 Centre(around.top, around.bottom, Height(self)), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CenterWindowOnScreen(HWND window, BOOL repaint) {
    RECT self{};
    if (!GetWindowRect(window, &self)) return;
    LONG w = Width(self), h = Height(self);
    MoveWindow(window, Centre(0, GetSystemMetrics(SM_CXMAXTRACK), w), Centre(0, GetSystemMetrics(SM_CYMAXTRACK), h),
               w, h, repaint);
}

BOOL GetClientRectOnScreen(HWND window, RECT* rect) {
    if (!rect || !GetClientRect(window, rect)) return FALSE;
    POINT topLeft{rect->left, rect->top}, bottomRight{rect->right, rect->bottom};
    // By now rect already holds client coordinates, so after a failure here its contents must not
    // be used as a screen position.
    if (!ClientToScreen(window, &topLeft) || !ClientToScreen(window, &bottomRight)) return FALSE;
    *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return TRUE;
}

void DrawRectFrame(const RECT* rect, HDC dc) {
    if (!rect) return;
    // LineTo leaves out its end point, and each side starts on the pixel the one before omitted,
    // so the outline closes. For {0, 0, 10, 5} the corners are (0,0), (9,0), (9,4) and (0,4).
    MoveToEx(dc, rect->left, rect->top, nullptr);
    LineTo(dc, rect->right - 1, rect->top);
    LineTo(dc, rect->right - 1, rect->bottom - 1);
    LineTo(dc, rect->left, rect->bottom - 1);
    LineTo(dc, rect->left, rect->top);
}

const char* EnableDisableText(bool flag) { return flag ? "enable" : "disable"; }
const char* YesNoText(bool flag) { return flag ? "yes" : "no"; }
void EmptyHook() {}

LRESULT CallPreviousWindowProc(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!previous) {
        Trace(TQ_HERE, kLogError, "error");
        return 0;
    }
    // A previous procedure may be a special handle instead of a plain function address, so it must
    // go through CallWindowProcA and not be called directly.
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
// The flag means failure: true gives E_FAIL.
HRESULT ResultFromFlag(bool flag) { return flag ? E_FAIL : S_OK; }

int GridCursorDown(int count, int columns, int index, bool* wrapped) {
    if (wrapped) *wrapped = false;
    if (count < 1 || columns < 1) return index;
    const int rows = (count + columns - 1) / columns, col = index % columns;
    // With 7 items in 3 columns, 3 moves to 6. From 4, the last row has no column 1, so the cursor
    // comes round to 1 and wrapped is set.
    int row = index / columns + 1;
    while (row < rows && row * columns + col >= count) ++row;  // a short last row lacks the column
    if (row >= rows) {
        row = 0;
        if (wrapped) *wrapped = true;
    }
    return row * columns + col;
}

int GridCursorUp(int count, int columns, int index, bool* wrapped) {
    if (wrapped) *wrapped = false;
    if (count < 1 || columns < 1) return index;
    const int rows = (count + columns - 1) / columns, col = index % columns, oldRow = index / columns;
    int row = oldRow - 1;
    // Going up from the top row starts at the last row and climbs until the column exists: with 7
    // items in 3 columns, 1 goes to 4. A single row returns the same index with wrapped set.
    if (row < 0) row = rows - 1;
    while (row > 0 && row * columns + col >= count) --row;
    if (wrapped) *wrapped = row >= oldRow;
    return row * columns + col;
}

int GridCursorRight(int count, int columns, int index, bool* wrapped) {
    if (wrapped) *wrapped = false;
    if (count < 1 || columns < 1) return index;
    const int start = index / columns * columns;
    const int end = start + columns < count ? start + columns : count;
    // The move stays within its row: with 7 items in 3 columns, 5 goes back to 3, and 6, alone in
    // its row, stays at 6. Both count as wrapped.
    int next = index + 1 >= end ? start : index + 1;
    if (wrapped) *wrapped = next % columns == 0;
    return next;
}

int GridCursorLeft(int count, int columns, int index, bool* wrapped) {
    if (wrapped) *wrapped = false;
    if (count < 1 || columns < 1) return index;
    const int start = index / columns * columns;
    const int end = start + columns < count ? start + columns : count;
    int next = index == start ? end - 1 : index - 1;
    // A real step left lowers the column, so an equal or higher one means the move came round: 3
    // to 5 wraps, 5 to 4 does not.
    if (wrapped) *wrapped = next % columns >= index % columns;
    return next;
}

void QueryDisplayDevices(char* text, size_t size) {
    // The lines come from the system's diagnostics provider, a COM server this platform does not
    // have: creating it fails, and the query ends with no lines, as it does there on failure.
    static constexpr char kUnavailable[] = "取得できませんでした";
    if (!text || size == 0) return;
    std::snprintf(text, size < 1024 ? size : 1024, "%s", kUnavailable);
}

// Returns the value just set, not the previous one.
bool SetSkipLatch(bool flag) {
    g_skipLatch = flag;
    return flag;
}

bool GetSkipLatch() { return g_skipLatch; }

// Clears the two requests only; the skip latch keeps its value and is changed through
// SetSkipLatch.
void ResetAutoAndSkip() {
    g_SkipRequest = false;
    g_AutoRequest = false;
}
