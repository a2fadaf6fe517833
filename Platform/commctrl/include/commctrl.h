// The common controls the program uses: the tooltip control and the button class, registered when
// the library is linked in (as loading it registers them), and again harmlessly by
// InitCommonControls(Ex). Nothing is drawn: a tooltip keeps its tools and settings for whoever
// asks, and never shows a tip.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// ---- initialisation ----
#define ICC_LISTVIEW_CLASSES 0x00000001u
#define ICC_TREEVIEW_CLASSES 0x00000002u
#define ICC_BAR_CLASSES 0x00000004u
#define ICC_TAB_CLASSES 0x00000008u
#define ICC_UPDOWN_CLASS 0x00000010u
#define ICC_PROGRESS_CLASS 0x00000020u
#define ICC_HOTKEY_CLASS 0x00000040u
#define ICC_ANIMATE_CLASS 0x00000080u
#define ICC_WIN95_CLASSES 0x000000FFu
#define ICC_DATE_CLASSES 0x00000100u
#define ICC_USEREX_CLASSES 0x00000200u
#define ICC_COOL_CLASSES 0x00000400u
#define ICC_INTERNET_CLASSES 0x00000800u
#define ICC_PAGESCROLLER_CLASS 0x00001000u
#define ICC_NATIVEFNTCTL_CLASS 0x00002000u
#define ICC_STANDARD_CLASSES 0x00004000u
#define ICC_LINK_CLASS 0x00008000u

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
using LPINITCOMMONCONTROLSEX = INITCOMMONCONTROLSEX*;

void InitCommonControls();
// FALSE for a null record or one whose dwSize is not the record's size.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// ---- buttons ----
#define WC_BUTTONA "Button"

// ---- tooltips ----
#define TOOLTIPS_CLASSA "tooltips_class32"

#define TTS_ALWAYSTIP 0x01u
#define TTS_NOPREFIX 0x02u

#define TTF_IDISHWND 0x0001u
#define TTF_CENTERTIP 0x0002u
#define TTF_RTLREADING 0x0004u
#define TTF_SUBCLASS 0x0010u

#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_ADDTOOLA (WM_USER + 4)
#define TTM_DELTOOLA (WM_USER + 5)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)

#define LPSTR_TEXTCALLBACKA (reinterpret_cast<LPSTR>(static_cast<INT_PTR>(-1)))

struct TOOLINFOA {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPSTR lpszText;
    LPARAM lParam;
    void* lpReserved;
};
using LPTOOLINFOA = TOOLINFOA*;
using TTTOOLINFOA = TOOLINFOA;
// The first form of the record ends with lpszText; TTM_ADDTOOLA refuses anything shorter.
#define TTTOOLINFOA_V1_SIZE (offsetof(TOOLINFOA, lpszText) + sizeof(LPSTR))

namespace tqwin {

// What a tooltip window holds (there is no display to read it from).
struct ToolTipTool {
    UINT flags = 0;
    HWND window = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE instance = nullptr;
    std::string text;           // a copy of the caller's text (CP932)
    bool textCallback = false;  // LPSTR_TEXTCALLBACKA: the owner is asked when the tip shows
    UINT_PTR textResource = 0;  // a string resource id of `instance`
};
struct ToolTipState {
    bool active = true;
    std::vector<ToolTipTool> tools;
};
// Null when `tip` is no live tooltip window.
std::optional<ToolTipState> InspectToolTip(HWND tip);

// Defined where the classes are registered; taking its address below links that part in.
extern const int kCommonControlsLoaded;

}  // namespace tqwin

[[gnu::used]] static const int* const tqCommonControlsLinked = &tqwin::kCommonControlsLoaded;
