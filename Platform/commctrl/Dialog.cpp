/*
 * Builds dialogs from registered templates and runs them, with the standard message, focus and
 * control helpers around them. CreateDialogInternal makes the window and its controls, installs
 * the dialog procedure, then sends WM_INITDIALOG. DialogBoxParamA adds a message loop that runs
 * until EndDialog marks the dialog's entry as ended. Messages reach DialogProcedure, which asks
 * the dialog procedure first and leaves the rest to DefDlgProcA. Templates, dialog states and
 * queued scripts are shared tables under DialogLock; the lock is not recursive, so it must be
 * released before a message is sent or a callback is run.
 */
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "Platform/commctrl/CommonControls.h"
#include "Platform/win32/ThreadState.h"
#include "Platform/win32/Window.h"

namespace tqwin {
namespace {

// Dialog base units of the model (a 12-pixel dialog font).
constexpr int kBaseX = 6;
constexpr int kBaseY = 12;
// The extra bytes hold the message result, the dialog procedure and one user value. With 8-byte
// pointers they lie at offsets 0, 8 and 16, which makes 24 bytes.
constexpr int kDialogExtra = DWLP_USER + static_cast<int>(sizeof(LONG_PTR));

// One entry per live dialog, added right after its window is created and erased at WM_NCDESTROY.
// Having an entry is also what makes IsDialogWindow treat a window as a dialog.
struct DialogState {
    bool modal = false;
    // Set by EndDialog for modal dialogs only. The window still exists at that point; the modal
    // loop sees the flag and DialogBoxParamA destroys the window.
    bool ended = false;
    INT_PTR result = 0;
    // The id that Enter triggers, IDOK until DM_SETDEFID changes it.
    int defaultId = IDOK;
};

// Allocated once and never freed, like the tables below, so it stays usable while static objects
// are destroyed at exit.
std::mutex& DialogLock() {
    static std::mutex& lock = *new std::mutex;
    return lock;
}
// Keyed by template id. Entries are replaced but not erased, so the pointer from
// FindDialogTemplate stays valid while its contents may change.
std::map<int, DialogTemplate>& Templates() {
    static auto& templates = *new std::map<int, DialogTemplate>;
    return templates;
}
std::map<HWND, DialogState>& Dialogs() {
    static auto& dialogs = *new std::map<HWND, DialogState>;
    return dialogs;
}
// First in, first out: each modal dialog that reaches its loop takes one script from the front.
std::deque<std::function<void(HWND)>>& Scripts() {
    static auto& scripts = *new std::deque<std::function<void(HWND)>>;
    return scripts;
}
// Null means that no view is attached; the modal loop then blocks in GetMessageA and the view
// notifications are skipped.
DialogView*& View() {
    static DialogView* view = nullptr;
    return view;
}

// The pointer outlives the lock because map nodes do not move, but it dies when WM_NCDESTROY
// erases the entry. Look the state up again after anything that can dispatch a message.
DialogState* DialogStateOf(HWND dialog) {
    std::lock_guard guard(DialogLock());
    auto it = Dialogs().find(dialog);
    return it == Dialogs().end() ? nullptr : &it->second;
}

bool IsColourMessage(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

// Messages whose dialog-procedure result is the answer itself, not DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
    return message == WM_INITDIALOG || message == WM_VKEYTOITEM || message == WM_CHARTOITEM || IsColourMessage(message);
}

// Returns a copy of the handles, so callers can send messages to the children without holding the
// kernel lock. Windows already being destroyed are left out.
std::vector<HWND> ChildrenOf(HWND parent) {
    std::vector<HWND> children;
    std::lock_guard guard(KernelLock());
    for (const auto& w : AllWindowsLocked())
        if (w->parent == parent && (w->style & WS_CHILD) && !w->destroying) children.push_back(w->handle);
    return children;
}

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)); }

// Tests the window's own style bits and not its parents', so the controls of a dialog that is
// still hidden count as usable. CreateDialogInternal depends on this when it picks the first
// focus.
bool IsUsable(HWND window) {
    const DWORD style = StyleOf(window);
    return IsWindow(window) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

bool IsDialogWindow(HWND window) {
    std::lock_guard guard(DialogLock());
    return Dialogs().count(window) != 0;
}

// The dialog's controls in creation order, child dialogs (DS_CONTROL pages) entered in place.
void CollectControls(HWND dialog, std::vector<HWND>& out) {
    for (HWND child : ChildrenOf(dialog)) {
        if (IsDialogWindow(child)) {
            // A hidden page is skipped with everything on it, so Tab cannot land on a control of a
            // page that is not shown.
            if (StyleOf(child) & WS_VISIBLE) CollectControls(child, out);
        } else {
            out.push_back(child);
        }
    }
}

void Command(HWND dialog, int id, int code, HWND from) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
                 reinterpret_cast<LPARAM>(from));
}

// The top-level dialog a control belongs to.
HWND RootDialog(HWND window) {
    // The walk goes on after the first dialog it meets, so the outermost one wins: for an edit box
    // on a page inside a sheet the result is the sheet. It stops at the first window without
    // WS_CHILD, so a dialog's owner is not taken for its root.
    HWND root = nullptr;
    for (HWND w = window; w; w = (StyleOf(w) & WS_CHILD) ? GetParent(w) : nullptr)
        if (IsDialogWindow(w)) root = w;
    return root;
}

}  // namespace

void RegisterDialogTemplate(const DialogTemplate& dialogTemplate) {
    std::lock_guard guard(DialogLock());
    // Registering an id again replaces the earlier template.
    Templates()[dialogTemplate.id] = dialogTemplate;
}

const DialogTemplate* FindDialogTemplate(int id) {
    std::lock_guard guard(DialogLock());
    auto it = Templates().find(id);
    return it == Templates().end() ? nullptr : &it->second;
}

void PushDialogScript(std::function<void(HWND)> script) {
    std::lock_guard guard(DialogLock());
    Scripts().push_back(std::move(script));
}

void ClearDialogScripts() {
    std::lock_guard guard(DialogLock());
    Scripts().clear();
}

void SetDialogView(DialogView* view) { View() = view; }
DialogView* CurrentDialogView() { return View(); }
void NotifyControlChanged(HWND control) {
    if (View()) View()->Changed(control);
}

// A nonzero result from the dialog procedure means handled. For most messages the value to return
// then comes from DWLP_MSGRESULT, while the messages in AnswersDirectly return the result itself,
// such as a brush for a colour message.
LRESULT DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto procedure = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    if (procedure) {
        // Cleared before each call, so a procedure that returns TRUE without setting a result
        // answers 0 and not the value left by an earlier message.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        const INT_PTR r = procedure(dialog, message, wParam, lParam);
        if (r) return AnswersDirectly(message) ? r : GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
        // A zero answer stops here for these messages. If a colour message went on to DefDlgProcA,
        // the defaults would overwrite the text and background colours the procedure may have set
        // on the DC.
        if (AnswersDirectly(message)) return 0;
    }
    return DefDlgProcA(dialog, message, wParam, lParam);
}

int RegisterDialogClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DialogProcedure;
    wc.cbWndExtra = kDialogExtra;
    wc.lpszClassName = WC_DIALOG;
    // A class that already exists counts as success, so the function may be called more than once.
    return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace tqwin

using namespace tqwin;

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ENDSESSION:
        // The session ends (a termination signal, the display gone): a modal dialog ends as Cancel,
        // without asking anything more, and its caller goes on to end in order.
        if (wParam && IsModalDialog(dialog)) EndDialog(dialog, IDCANCEL);
        return 0;
    case WM_CLOSE: {
        // The close box is Cancel, unless Cancel is there and disabled.
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        // The close box only sends the command; the dialog procedure decides whether to end the
        // dialog. A missing Cancel button still sends IDCANCEL, with a null control handle.
        if (!cancel || IsWindowEnabled(cancel)) Command(dialog, IDCANCEL, BN_CLICKED, cancel);
        return 0;
    }
    case DM_GETDEFID: {
        DialogState* s = DialogStateOf(dialog);
        // The id is in the low word and DC_HASDEFID in the high word, which is how the Enter key
        // in IsDialogMessageA tells a default id from no answer.
        return s ? MAKELONG(static_cast<WORD>(s->defaultId), DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
        if (DialogState* s = DialogStateOf(dialog)) s->defaultId = static_cast<int>(wParam);
        return TRUE;
    case WM_NCDESTROY: {
        // The view is told before the lock is taken and while the entry still exists, so it can
        // query the dialog's state without a deadlock.
        if (View()) View()->Destroyed(dialog);
        std::lock_guard guard(DialogLock());
        // Erasing the entry also ends a modal loop still running for this dialog, which then
        // returns -1.
        Dialogs().erase(dialog);
        return 0;
    }
    default:
        if (IsColourMessage(message)) return reinterpret_cast<LRESULT>(DefaultControlColours(message, reinterpret_cast<HDC>(wParam)));
        return DefWindowProcA(dialog, message, wParam, lParam);
    }
}

namespace {

// Returns null when the template is not found, a window cannot be created, or the procedure
// destroys the dialog during WM_INITDIALOG. The modal flag is only recorded here; the loop belongs
// to DialogBoxParamA.
HWND CreateDialogInternal(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param,
                          bool modal) {
    // Only integer resource ids are supported. A string name gives -1 and fails with
    // ERROR_RESOURCE_NAME_NOT_FOUND.
    const int id = IS_INTRESOURCE(templateName) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(templateName)) : -1;
    const DialogTemplate* t = id >= 0 ? FindDialogTemplate(id) : nullptr;
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const DialogTemplate copy = *t;  // a procedure may register templates meanwhile
    const bool child = (copy.style & (WS_CHILD | DS_CONTROL)) != 0;
    // Created hidden, so the controls are in place and WM_INITDIALOG has run before the dialog
    // appears.
    DWORD style = copy.style & ~WS_VISIBLE;
    if (child) style = (style | WS_CHILD) & ~(WS_POPUP | WS_CAPTION);
    RECT r{0, 0, copy.cx * kBaseX / 4, copy.cy * kBaseY / 8};
    // The template size is that of the client area, so a top-level window grows by its frame and
    // caption. A child page has neither and keeps the size.
    if (!child) AdjustWindowRectEx(&r, style, FALSE, 0);
    HWND dialog = CreateWindowExA(0, WC_DIALOG, copy.caption ? copy.caption : "", style, 0, 0, r.right - r.left,
                                  r.bottom - r.top, owner, nullptr, instance, nullptr);
    if (!dialog) return nullptr;
    {
        std::lock_guard guard(DialogLock());
        // Must come before WM_INITDIALOG, where the procedure may already call EndDialog, which
        // needs this entry.
        Dialogs()[dialog].modal = modal;
    }
    for (const DialogItemTemplate& item : copy.items) {
        // Horizontal units are quarters of the base width, vertical ones eighths of the base
        // height. A 50 by 14 button at x 7 becomes 75 by 21 pixels at x 10, as 7 * 6 / 4 is 10 in
        // integers.
        const int x = item.x * kBaseX / 4, y = item.y * kBaseY / 8;
        const int cx = item.cx * kBaseX / 4, cy = item.cy * kBaseY / 8;
        HWND control = CreateWindowExA(item.exStyle, item.className, item.text ? item.text : "",
                                       item.style | WS_CHILD, x, y, cx, cy, dialog,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance, nullptr);
        if (!control) {
            // One control that cannot be created fails the whole dialog; destroying it takes the
            // controls made so far with it.
            DestroyWindow(dialog);
            return nullptr;
        }
    }
    // Set only after all controls exist, so messages they send while being created go to
    // DefDlgProcA and the procedure sees a complete dialog.
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(procedure));
    std::vector<HWND> controls;
    CollectControls(dialog, controls);
    HWND first = nullptr;
    for (HWND c : controls)
        if ((StyleOf(c) & WS_TABSTOP) && IsUsable(c)) {
            first = c;
            break;
        }
    const LRESULT focus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // The procedure may have destroyed the dialog while handling WM_INITDIALOG, so the handle is
    // checked before further use.
    if (!IsWindow(dialog)) return nullptr;
    // A zero answer means the procedure has placed the focus itself. A child page does not take
    // the focus from the dialog around it.
    if (focus && first && IsWindow(first) && !child) SetFocus(first);
    if (copy.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
    if (View()) View()->Shown(dialog);
    return dialog;
}

}  // namespace

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param) {
    return CreateDialogInternal(instance, templateName, owner, procedure, param, false);
}

// Returns the value given to EndDialog, or -1 if the dialog could not be created or was destroyed
// without ending through the loop.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param) {
    if (owner && !IsWindow(owner)) owner = nullptr;
    HWND dialog = CreateDialogInternal(instance, templateName, owner, procedure, param, true);
    if (!dialog) return -1;
    // Remembered so that an owner which was already disabled, for instance by another modal
    // dialog, is not enabled on the way out.
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    DialogState* state = DialogStateOf(dialog);
    // If WM_INITDIALOG already called EndDialog, no script is taken from the queue and the loop
    // below does not run.
    if (state && !state->ended) {
        ShowWindow(dialog, SW_SHOW);
        std::function<void(HWND)> script;
        {
            std::lock_guard guard(DialogLock());
            if (!Scripts().empty()) {
                // Taken out under the lock but run after its release, so a script may queue
                // further scripts or open another modal dialog, which then takes the next one.
                script = std::move(Scripts().front());
                Scripts().pop_front();
            }
        }
        if (script) script(dialog);
    }
    // The loop dispatches every message of the thread, so the owner's messages keep flowing.
    while ((state = DialogStateOf(dialog)) && !state->ended) {
        MSG msg;
        BOOL got = TRUE;
        if (DialogView* view = View()) {
            // The toolkit's events come between the queue's messages.
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                view->Pump();
                // The wait ends on new input or after 10 ms, so the view is pumped regularly even
                // when the thread's queue stays empty.
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
                continue;
            }
            // PeekMessageA returns nonzero for WM_QUIT too, so the 0 that GetMessageA would give
            // is recreated here.
            got = msg.message == WM_QUIT ? 0 : 1;
        } else {
            got = GetMessageA(&msg, nullptr, 0, 0);
        }
        if (got <= 0) {
            // WM_QUIT ends the dialog and goes back into the queue for the outer loop.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    state = DialogStateOf(dialog);
    const INT_PTR result = state ? state->result : -1;
    // The owner is enabled before the dialog is destroyed; a disabled owner could not take the
    // activation and it might go to another window.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    return result;
}

// A modal dialog is only marked and stays alive until its loop unwinds. A modeless one is hidden
// and keeps its state until someone destroys it.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* s = DialogStateOf(dialog);
    if (!s) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    s->result = result;
    if (s->modal) {
        s->ended = true;
        PostMessageA(dialog, WM_NULL, 0, 0);  // wakes the modal loop
    } else {
        ShowWindow(dialog, SW_HIDE);
    }
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> all;
    CollectControls(dialog, all);
    std::vector<HWND> stops;
    for (HWND c : all)
        if ((StyleOf(c) & WS_TABSTOP) && IsUsable(c)) stops.push_back(c);
    if (stops.empty()) return nullptr;
    auto it = std::find(stops.begin(), stops.end(), control);
    // A control that is no tab stop, or is hidden or disabled, has no place in the list, so the
    // move starts at one end.
    if (it == stops.end()) return previous ? stops.back() : stops.front();
    std::size_t i = static_cast<std::size_t>(it - stops.begin());
    // Adding the size before subtracting keeps the unsigned index from going below zero. With
    // three stops, going back from index 0 gives (0 + 3 - 1) % 3 = 2.
    i = previous ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size();
    return stops[i];
}

namespace tqwin {
bool IsModalDialog(HWND dialog) {
    const DialogState* state = DialogStateOf(dialog);
    return state && state->modal;
}

std::vector<HWND> DialogGroupOf(HWND control) {
    std::vector<HWND> all = ChildrenOf(GetParent(control));
    auto it = std::find(all.begin(), all.end(), control);
    if (it == all.end()) return {control};
    std::size_t begin = static_cast<std::size_t>(it - all.begin());
    while (begin > 0 && !(StyleOf(all[begin]) & WS_GROUP)) --begin;
    // Starts one past the control, so the control's own WS_GROUP flag does not end its group.
    std::size_t end = static_cast<std::size_t>(it - all.begin()) + 1;
    while (end < all.size() && !(StyleOf(all[end]) & WS_GROUP)) ++end;
    return std::vector<HWND>(all.begin() + static_cast<std::ptrdiff_t>(begin), all.begin() + static_cast<std::ptrdiff_t>(end));
}
}  // namespace tqwin

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> all = ChildrenOf(control ? GetParent(control) : dialog);
    auto it = std::find(all.begin(), all.end(), control);
    if (it == all.end()) return nullptr;
    // The group: from the item with WS_GROUP at or before the control to the next WS_GROUP item.
    std::size_t at = static_cast<std::size_t>(it - all.begin());
    std::size_t begin = at;
    while (begin > 0 && !(StyleOf(all[begin]) & WS_GROUP)) --begin;
    std::size_t end = at + 1;
    while (end < all.size() && !(StyleOf(all[end]) & WS_GROUP)) ++end;
    const std::size_t n = end - begin;
    for (std::size_t step = 1; step < n; ++step) {
        // Offsets are counted from the group's start and wrap within it. For a group at 4 to 7
        // with the control at 4, the first step back gives 4 + (0 + 4 - 1) % 4 = 7 and the first
        // step forward gives 5.
        const std::size_t k = previous ? begin + (at - begin + n - step) % n : begin + (at - begin + step) % n;
        if (IsUsable(all[k])) return all[k];
    }
    // No other item of the group is usable, so the control keeps its place.
    return control;
}

// Returns TRUE when the message has been fully handled, dispatch included, so the caller must not
// dispatch it again.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
    if (!msg || !dialog || !msg->hwnd) return FALSE;
    // Only the outermost dialog handles its controls' keys, so Tab moves across the whole sheet
    // and not within one page.
    if (msg->hwnd != dialog && RootDialog(msg->hwnd) != dialog) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR) {
        TranslateMessage(msg);
        DispatchMessageA(msg);
        return TRUE;
    }
    HWND focus = msg->hwnd;
    // The control says which keys it wants for itself, for example the arrows in an edit box;
    // these are dispatched to it below.
    const LRESULT code = SendMessageA(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (msg->message == WM_CHAR || (code & DLGC_WANTALLKEYS)) {
        DispatchMessageA(msg);
        return TRUE;
    }
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (msg->wParam) {
    case VK_TAB:
        if (code & DLGC_WANTTAB) break;
        if (HWND next = GetNextDlgTabItem(dialog, focus, shift)) SetFocus(next);
        return TRUE;
    case VK_RETURN: {
        const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
        const int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
        HWND button = GetDlgItem(dialog, id);
        // An unusable default button swallows Enter without a command. If no control has the id,
        // the command is still sent.
        if (!button || IsUsable(button)) Command(dialog, id, BN_CLICKED, button);
        return TRUE;
    }
    case VK_ESCAPE: {
        HWND button = GetDlgItem(dialog, IDCANCEL);
        // Only the enabled state counts here, so a hidden Cancel button still lets Escape work.
        if (!button || IsWindowEnabled(button)) Command(dialog, IDCANCEL, BN_CLICKED, button);
        return TRUE;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (code & DLGC_WANTARROWS) break;
        if (HWND next = GetNextDlgGroupItem(dialog, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP)) {
            SetFocus(next);
            // Moving between automatic radio buttons also clicks the new one, so the check mark
            // follows the focus.
            if ((StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON && (code & DLGC_RADIOBUTTON))
                SendMessageA(next, BM_CLICK, 0, 0);
        }
        return TRUE;
    default: break;
    }
    DispatchMessageA(msg);
    return TRUE;
}

BOOL MapDialogRect(HWND, RECT* rect) {
    if (!rect) return FALSE;
    rect->left = rect->left * kBaseX / 4;
    rect->right = rect->right * kBaseX / 4;
    rect->top = rect->top * kBaseY / 8;
    rect->bottom = rect->bottom * kBaseY / 8;
    return TRUE;
}

LONG GetDialogBaseUnits() { return MAKELONG(kBaseX, kBaseY); }

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        // A missing control leaves an empty string, which GetDlgItemInt relies on to see defined
        // text.
        if (text && size > 0) text[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(item, text, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // The same bits print differently: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when
    // not.
    const std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemTextA(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    char text[64];
    GetDlgItemTextA(dialog, id, text, sizeof text);
    char* end = nullptr;
    const long long v = isSigned ? std::strtoll(text, &end, 10) : static_cast<long long>(std::strtoull(text, &end, 10));
    // At least one digit is needed and nothing may follow the number, so an empty text and "12a"
    // both fail. Since failure returns 0, only `translated` tells it from a real zero.
    const bool ok = end != text && *end == 0;
    if (translated) *translated = ok;
    return ok ? static_cast<UINT>(v) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    // Ids without a control are skipped. A `check` outside the range clears every button in it.
    for (int id = first; id <= last; ++id)
        if (HWND item = GetDlgItem(dialog, id)) SendMessageA(item, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

int GetDlgCtrlID(HWND window) { return static_cast<int>(GetWindowLongPtrA(window, GWL_ID)); }

BOOL EnableWindow(HWND window, BOOL enable) {
    const DWORD style = StyleOf(window);
    if (!IsWindow(window)) return FALSE;
    const bool wasDisabled = (style & WS_DISABLED) != 0;
    // Nothing changes, so no WM_ENABLE is sent and the view is not notified. The result is the
    // earlier state: nonzero if the window was disabled.
    if (wasDisabled == !enable) return wasDisabled;
    SetWindowLongPtrA(window, GWL_STYLE, static_cast<LONG_PTR>(enable ? style & ~WS_DISABLED : style | WS_DISABLED));
    // A disabled window must not keep the keyboard focus.
    if (!enable && GetFocus() == window) SetFocus(nullptr);
    SendMessageA(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    NotifyControlChanged(window);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) { return IsWindow(window) && !(StyleOf(window) & WS_DISABLED); }
