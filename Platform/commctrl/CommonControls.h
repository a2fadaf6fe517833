// Layer-private: the window procedures of the classes this library registers, and the state the
// controls keep beside their windows.
#pragma once

#include <commctrl.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tqwin {

LRESULT ToolTipProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TrackBarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ListViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TreeViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT FolderChooserProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int RegisterDialogClass();
// The items of the control's group (between WS_GROUP items of its parent), hidden and disabled ones too.
std::vector<HWND> DialogGroupOf(HWND control);
// Extra window bytes of a button: its check state.
inline constexpr int kButtonExtra = static_cast<int>(sizeof(LONG_PTR));

// State of a control window, kept from its creation to WM_NCDESTROY.
struct ControlState {
    virtual ~ControlState() = default;
};

std::mutex& ControlLock();
std::map<HWND, std::unique_ptr<ControlState>>& ControlStates();

// The state of `window`, made on first use (main thread only, like the controls themselves).
template <class T>
T& StateOf(HWND window) {
    std::lock_guard guard(ControlLock());
    auto& slot = ControlStates()[window];
    if (!slot) slot = std::make_unique<T>();
    return static_cast<T&>(*slot);
}
void ForgetState(HWND window);

// Sends WM_COMMAND (id, code) from `control` to its parent.
void NotifyParent(HWND control, int code);
// Sends WM_NOTIFY with `header` (filled with the control's window and id) to its parent.
LRESULT NotifyParent(HWND control, NMHDR& header, UINT code);
// The one list model of combo boxes and list boxes.
struct ListItem {
    std::string text;
    LPARAM data = 0;
};
struct ListState : ControlState {
    std::vector<ListItem> items;
    int selected = -1;
    int itemHeight = 16;
};
LRESULT HandleListMessage(HWND window, ListState& list, UINT message, WPARAM wParam, LPARAM lParam, bool combo,
                          bool& handled);

}  // namespace tqwin
