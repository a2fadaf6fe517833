// Small Win32 helpers of the start-up code, the dialogs and the list screens: version numbers,
// the single-instance guard, tooltips and check boxes of dialogs, a rectangle outline, grid-cursor arithmetic, texts for log lines and
// the adventure's skip latch and request flags.
#pragma once

#include <windows.h>

// Major part of the file version in bits 16-31, the minor part's low byte in 8-15, the third
// part's low byte in 0-7; false when the program's version record cannot be read.
bool GetModuleVersion(DWORD* version);
// "FileVersion" of the file's version record as four bytes (major in 24-31), or -1.
DWORD GetFileVersion(const char* path);
// The packed form of a "FileVersion" text: four comma-separated numbers of at most 255, or -1
// (a text that does not parse, or a part above 255, is logged).
DWORD PackFileVersionText(const char* text);
// True for the first instance; false when another one runs (or the mutex cannot be made). The
// other instance's window (found by class and title) is restored and brought to the front.
bool CheckSingleInstance(const char* mutexName, const char* className, const char* title);

// A tooltip window owned by `owner` that always tips: shown after 200 ms, for 30 s, at most 800
// pixels wide. Null when it cannot be made.
HWND CreateToolTipWindow(HINSTANCE instance, HWND owner);
// A tool of `tip` over the whole client area of `control` (which the tooltip subclasses) showing
// `text`; false for a null argument or when the tooltip refuses it.
bool AddToolTip(HWND tip, HWND control, const char* text);
// The check box `id` of the dialog checked or cleared; a missing item changes nothing.
void SetDlgItemCheck(HWND dialog, int id, bool checked);
// Whether the check box `id` of the dialog is checked (false when there is none).
bool IsDlgItemChecked(HWND dialog, int id);

// Centred over the parent's window rectangle, then moved back inside the desktop work area;
// size kept, brought to the top.
void CenterWindowOnParent(HWND window);
// Centred over the reference window's rectangle; size and z-order kept.
void CenterWindowOver(HWND reference, HWND window);
// Centred in the largest size the system allows windows (SM_CXMAXTRACK by SM_CYMAXTRACK).
void CenterWindowOnScreen(HWND window, BOOL repaint);
// The client rectangle in screen coordinates.
BOOL GetClientRectOnScreen(HWND window, RECT* rect);

// The outline of a rectangle with the current pen (right and bottom outside, as RECT is).
void DrawRectFrame(const RECT* rect, HDC dc);

const char* EnableDisableText(bool flag);
const char* YesNoText(bool flag);
void EmptyHook();
// Passes a message of a subclassed window or dialog on to its previous procedure; without one
// "error" is logged and the answer is 0.
LRESULT CallPreviousWindowProc(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HRESULT ResultFromFlag(bool flag);

// Cursor moves over rows of `columns` items (the last row may be shorter); `wrapped` tells that
// the move came round. A count or column count below 1 leaves the index where it is.
int GridCursorDown(int count, int columns, int index, bool* wrapped);
int GridCursorUp(int count, int columns, int index, bool* wrapped);
int GridCursorRight(int count, int columns, int index, bool* wrapped);
int GridCursorLeft(int count, int columns, int index, bool* wrapped);

// The display-device lines of the boot log ("description\tmemory\n" each, at most 1024 bytes),
// or "取得できませんでした" when there are none or the query fails.
void QueryDisplayDevices(char* text, size_t size);

// The adventure's skip latch, and the one-shot requests the input handling makes.
bool SetSkipLatch(bool flag);
bool GetSkipLatch();
extern bool g_SkipRequest;
extern bool g_AutoRequest;
void ResetAutoAndSkip();
