#include "Platform/commctrl/CommonControls.h"

#include <shlobj.h>

namespace tqwin {
namespace {

// True when the class is there afterwards (registered now or before).
bool Register(const char* name, WNDPROC procedure, int windowExtra) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = procedure;
    wc.cbWndExtra = windowExtra;
    wc.lpszClassName = name;
    return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

int RegisterClasses() {
    bool ok = Register(TOOLTIPS_CLASSA, ToolTipProcedure, 0);
    ok = Register(WC_BUTTONA, ButtonProcedure, kButtonExtra) && ok;
    ok = Register(WC_STATICA, StaticProcedure, 0) && ok;
    ok = Register(WC_EDITA, EditProcedure, 0) && ok;
    ok = Register(WC_COMBOBOXA, ComboBoxProcedure, 0) && ok;
    ok = Register(WC_LISTBOXA, ListBoxProcedure, 0) && ok;
    ok = Register(TRACKBAR_CLASSA, TrackBarProcedure, 0) && ok;
    ok = Register(WC_LISTVIEWA, ListViewProcedure, 0) && ok;
    ok = Register(WC_TREEVIEWA, TreeViewProcedure, 0) && ok;
    ok = Register(FOLDERCHOOSER_CLASSA, FolderChooserProcedure, 0) && ok;
    ok = RegisterDialogClass() && ok;
    // A repaint request reaches the display view as a change of the control.
    SetInvalidateObserver(&NotifyControlChanged);
    return ok ? 1 : 0;
}

}  // namespace

// Runs at start-up in every program that includes <commctrl.h>.
const int kCommonControlsLoaded = RegisterClasses();

}  // namespace tqwin

void InitCommonControls() { tqwin::RegisterClasses(); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    return tqwin::RegisterClasses() ? TRUE : FALSE;
}
