/*
 * Keeps a record of tools, delays and width for each live tooltip window and answers tooltip
 * messages from it. The window procedure creates the record at WM_NCCREATE and erases it at
 * WM_NCDESTROY; in between, messages from WM_USER to TTM_GETMAXTIPWIDTH are looked up by window
 * handle and handed to Answer. One mutex guards the whole map and stays held until Answer returns.
 * InspectToolTip takes the same lock and gives out a copy.
 */
#include "Platform/commctrl/CommonControls.h"

#include <map>
#include <mutex>

namespace tqwin {
namespace {

// The system's defaults: the initial delay is the double-click time, a tip stays ten times as
// long and the next one follows after a fifth of it.
constexpr int kDefaultInitial = 500;

struct ToolTip {
    ToolTipState state;
    int initial = kDefaultInitial;
    int autoPop = kDefaultInitial * 10;
    int reshow = kDefaultInitial / 5;
    int maxWidth = -1;  // no limit
};

// Allocated once and never freed, so a message that arrives during static destruction at exit
// still finds a live mutex. It is not recursive: code that runs under it must not take it again.
std::mutex& TipsLock() {
    static std::mutex& lock = *new std::mutex;
    return lock;
}

// Use the map, and references into it, only while holding TipsLock().
std::map<HWND, ToolTip>& Tips() {
    static auto& tips = *new std::map<HWND, ToolTip>;
    return tips;
}

bool IsUsableInfo(LPARAM lParam) {
    const auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
    // The record may end right after lpszText, so ToolFrom must not read lParam or lpReserved.
    return info && info->cbSize >= TTTOOLINFOA_V1_SIZE;
}

ToolTipTool ToolFrom(const TOOLINFOA& info) {
    ToolTipTool tool;
    tool.flags = info.uFlags;
    tool.window = info.hwnd;
    tool.id = info.uId;
    tool.rect = info.rect;
    tool.instance = info.hinst;
    // The callback marker comes first because it is the value -1, not a pointer to read. Null
    // would pass IS_INTRESOURCE, hence the null test before it; a tool without text keeps an empty
    // string.
    if (info.lpszText == LPSTR_TEXTCALLBACKA)
        tool.textCallback = true;
    else if (info.lpszText && IS_INTRESOURCE(info.lpszText))
        tool.textResource = reinterpret_cast<UINT_PTR>(info.lpszText);
    else if (info.lpszText)
        tool.text = info.lpszText;
    return tool;
}

void SetDelay(ToolTip& tip, WPARAM kind, int value) {
    const bool byDefault = value < 0;
    switch (kind) {
    // A value of 200 sets initial to 200, autoPop to 2000 and reshow to 40. The other kinds change
    // one field and leave the rest as they are.
    case TTDT_AUTOMATIC: {
        int initial = byDefault ? kDefaultInitial : value;
        tip.initial = initial;
        tip.autoPop = initial * 10;
        tip.reshow = initial / 5;
        break;
    }
    case TTDT_RESHOW: tip.reshow = byDefault ? kDefaultInitial / 5 : value; break;
    case TTDT_AUTOPOP: tip.autoPop = byDefault ? kDefaultInitial * 10 : value; break;
    case TTDT_INITIAL: tip.initial = byDefault ? kDefaultInitial : value; break;
    default: break;
    }
}

LRESULT GetDelay(const ToolTip& tip, WPARAM kind) {
    switch (kind) {
    case TTDT_RESHOW: return tip.reshow;
    case TTDT_AUTOPOP: return tip.autoPop;
    case TTDT_INITIAL: return tip.initial;
    default: return 0;
    }
}

// The tooltip messages, for a live tooltip's record.
LRESULT Answer(ToolTip& tip, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& tools = tip.state.tools;
    switch (message) {
    case TTM_ACTIVATE: tip.state.active = wParam != 0; return 0;
    // The delay is the signed low word: 0xFFFF becomes -1 and restores the default, and the
    // longest delay that can be set is 32767.
    case TTM_SETDELAYTIME: SetDelay(tip, wParam, static_cast<short>(LOWORD(lParam))); return 0;
    case TTM_GETDELAYTIME: return GetDelay(tip, wParam);
    case TTM_SETMAXTIPWIDTH: {
        int previous = tip.maxWidth;
        tip.maxWidth = static_cast<int>(lParam);
        return previous;
    }
    case TTM_GETMAXTIPWIDTH: return tip.maxWidth;
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(tools.size());
    case TTM_ADDTOOLA:
        if (!IsUsableInfo(lParam)) return FALSE;
        tools.push_back(ToolFrom(*reinterpret_cast<const TOOLINFOA*>(lParam)));
        return TRUE;
    case TTM_DELTOOLA:
        if (IsUsableInfo(lParam)) {
            const auto& info = *reinterpret_cast<const TOOLINFOA*>(lParam);
            // Window and id together identify a tool. Adding does not look for duplicates, so a
            // pair added twice needs two deletions.
            for (auto it = tools.begin(); it != tools.end(); ++it) {
                if (it->window == info.hwnd && it->id == info.uId) {
                    tools.erase(it);
                    break;
                }
            }
        }
        return 0;
    default: return 0;
    }
}

}  // namespace

LRESULT ToolTipProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE: {
        // A tooltip is always a popup tool window, whatever the caller asked for.
        SetWindowLongPtrA(window, GWL_STYLE, (GetWindowLongPtrA(window, GWL_STYLE) & ~LONG_PTR{WS_CHILD}) | WS_POPUP);
        SetWindowLongPtrA(window, GWL_EXSTYLE, GetWindowLongPtrA(window, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
        std::lock_guard guard(TipsLock());
        Tips()[window] = ToolTip{};
        return TRUE;
    }
    case WM_NCDESTROY: {
        std::lock_guard guard(TipsLock());
        Tips().erase(window);
        return 0;
    }
    default: break;
    }
    if (message >= WM_USER && message <= TTM_GETMAXTIPWIDTH) {
        std::lock_guard guard(TipsLock());
        auto it = Tips().find(window);
        return it == Tips().end() ? 0 : Answer(it->second, message, wParam, lParam);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

std::optional<ToolTipState> InspectToolTip(HWND tip) {
    std::lock_guard guard(TipsLock());
    auto it = Tips().find(tip);
    if (it == Tips().end()) return std::nullopt;
    return it->second.state;
}

}  // namespace tqwin
