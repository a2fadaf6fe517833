/*
 * Lets the player bind keys to functions in a two-column list, working on the dialog's own copy of
 * the key assignment. Each list row carries an id that leads through keyRows to the entry it was
 * made from, and EntryOf checks that entry against the assignment before anything acts on it.
 * Selecting a row loads its key into the capture box; a captured key then decides whether Assign
 * is enabled. Assign and Delete change the assignment first and the list after it, keeping one row
 * per key and an empty-key row for a function with none.
 */
#include <cstring>
#include <optional>

#include "Common/SystemOption/KeyName.h"
#include "Common/SystemOption/SettingDialog/KeyEditBox.h"
#include "Common/SystemOption/SettingDialog/SettingWork.h"
#include "Lib/app/JoyStickInterface.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr int kList = 1117, kHint = 1119, kCaption = 1158, kEdit = 1153, kAssign = 1120, kBound = 1157, kDelete = 1154;
constexpr char kUsage[] = "機能を選び、キー欄で割り当てるキーを押してから「割り当て」を押してください。";

// Also called with kNoKey when a key is unbound; without a host callback the name is empty.
const char* FunctionName(DWORD bit) {
    const SSettingsDialogHost& host = SettingsDialogHost();
    return host.keyFunctionName ? host.keyFunctionName(bit) : "";
}

// Two entries without a key match whatever their modifier flags hold; otherwise code, Shift, Ctrl
// and Alt must all agree.
bool SameEntry(const SKeyAssignEntry& a, const SKeyAssignEntry& b) {
    if (a.command != b.command) return false;
    if (a.key.code == kNoKey || b.key.code == kNoKey) return a.key.code == b.key.code;
    return a.key.code == b.key.code && a.key.shift == b.key.shift && a.key.ctrl == b.key.ctrl && a.key.alt == b.key.alt;
}

HWND List(HWND page) { return GetDlgItem(page, kList); }
int RowCount(HWND page) { return static_cast<int>(SendMessageA(List(page), LVM_GETITEMCOUNT, 0, 0)); }

void SetText(HWND list, int row, int column, const char* text) {
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text);
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// The row's entry as the working assignment holds it now; none for a stale or missing row.
std::optional<SKeyAssignEntry> EntryOf(CSettingWork* w, HWND page, int row) {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (row < 0 || !SendMessageA(List(page), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return std::nullopt;
    // The id gives the entry as it was when the row was written. It's then looked up by value, so
    // a row whose entry has since been removed from the assignment yields nothing.
    auto it = w->keyRows.find(item.lParam);
    if (it == w->keyRows.end()) return std::nullopt;
    for (const SKeyAssignEntry& e : w->values.keys.Entries())
        if (SameEntry(e, it->second)) return e;
    return std::nullopt;
}

// Ids count upwards instead of using row numbers, which shift on insert and delete. Rewriting a
// row takes a new id, and the old one stays in the map until the list is refilled or the page
// destroyed.
LPARAM NewRowId(CSettingWork* w, const SKeyAssignEntry& entry) {
    const LPARAM id = w->nextKeyRow++;
    w->keyRows[id] = entry;
    return id;
}

std::string KeyText(const SKeyRecord& key) {
    char name[33] = {};
    KeyName_Format(name, sizeof name, &key);
    return name;
}

// A function's name appears on the first row of its group alone: three keys for one function show
// the name, then two blanks. EntryOf accepts index - 1 even at index 0 and returns nothing for it.
bool InsertRow(CSettingWork* w, HWND page, int index, const SKeyAssignEntry& entry) {
    HWND list = List(page);
    const auto above = EntryOf(w, page, index - 1);
    const bool sameAbove = above && above->command == entry.command;
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = const_cast<char*>(sameAbove ? "" : FunctionName(entry.command));
    item.lParam = NewRowId(w, entry);
    const int at = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (at < 0) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    SetText(list, at, 1, KeyText(entry.key).c_str());
    // When the new row lands on top of its group, the row below was showing the name and has to
    // give it up.
    const auto below = EntryOf(w, page, at + 1);
    if (below && below->command == entry.command) SetText(list, at + 1, 0, "");
    return true;
}

// Writes the function name unconditionally, so it suits a row that is the first of its group.
bool SetRow(CSettingWork* w, HWND page, int index, const SKeyAssignEntry& entry) {
    HWND list = List(page);
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = const_cast<char*>(FunctionName(entry.command));
    item.lParam = NewRowId(w, entry);
    if (!SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return false;
    SetText(list, index, 1, KeyText(entry.key).c_str());
    return true;
}

void FillList(CSettingWork* w, HWND page) {
    SendMessageA(List(page), LVM_DELETEALLITEMS, 0, 0);
    w->keyRows.clear();
    const std::vector<SKeyAssignEntry> entries = w->values.keys.Entries();
    for (const SKeyAssignEntry& e : entries) InsertRow(w, page, RowCount(page), e);
}

int SelectedRow(HWND page) {
    return static_cast<int>(SendMessageA(List(page), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Assign is enabled only for a real key that no function holds yet. kNoKey serves both as the
// empty key code and as the answer for an unbound key.
void ShowBoundCommand(CSettingWork* w, HWND page, const SKeyRecord& key) {
    const DWORD bound = key.code == kNoKey ? kNoKey : w->values.keys.CommandOfKey(&key);
    SetDlgItemTextA(page, kBound, FunctionName(bound));
    EnableWindow(GetDlgItem(page, kAssign), key.code != kNoKey && bound == kNoKey);
}

// Row -1 means no selection: the usage text is shown and the edit controls are disabled. A row
// past the end is logged and treated the same way.
void OnSelect(CSettingWork* w, HWND page, int row) {
    if (row >= RowCount(page)) {
        Trace(TQ_HERE, kLogError, "error");
        row = -1;
    }
    const auto entry = EntryOf(w, page, row);
    if (row >= 0 && !entry) Trace(TQ_HERE, kLogError, "error");
    if (!entry) {
        SetDlgItemTextA(page, kHint, kUsage);
    } else {
        SKeyRecord key = entry->key;
        // Makes the row's key the captured one, so the capture box and the list agree before
        // another key is pressed.
        SendDlgItemMessageA(page, kEdit, kKeyEditShowKey, 0, reinterpret_cast<LPARAM>(&key));
        ShowBoundCommand(w, page, key);
        const SSettingsDialogHost& host = SettingsDialogHost();
        SetDlgItemTextA(page, kHint, host.keyFunctionDescription ? host.keyFunctionDescription(entry->command) : "");
        // The empty-key row stands for the function itself and can't be deleted.
        EnableWindow(GetDlgItem(page, kDelete), key.code != kNoKey);
    }
    EnableWindow(GetDlgItem(page, kEdit), entry.has_value());
    EnableWindow(GetDlgItem(page, kCaption), entry.has_value());
    if (!entry) {
        EnableWindow(GetDlgItem(page, kAssign), FALSE);
        EnableWindow(GetDlgItem(page, kDelete), FALSE);
    }
}

void SelectRow(HWND page, int row) {
    LVITEMA item{};
    item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(List(page), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// A function whose selected row has no key gets that row overwritten; one that already has a key
// gains a further row. So the first key bound to a function leaves the row count unchanged, and
// the second adds one.
bool Assign(CSettingWork* w, HWND page) {
    const int row = SelectedRow(page);
    const auto entry = EntryOf(w, page, row);
    if (!entry || !w->keyBox) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    CKeyAssignInfo& keys = w->values.keys;
    const DWORD function = entry->command;
    const bool replace = entry->key.code == kNoKey;
    if (replace) {
        // The empty entry has to go before the key is added, or the function would hold both.
        // FindFirst confirms that nothing of it is left.
        if (!keys.RemoveCommand(function) || keys.FindFirst(function)) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
    }
    const SKeyRecord key = w->keyBox->Captured();
    const SKeyAssignEntry* added = keys.Add(function, &key);
    if (!added) {
        Trace(TQ_HERE, kLogError, "error");
        if (replace) keys.Add(function, &entry->key);  // the function keeps its row
        return false;
    }
    const SKeyAssignEntry fresh = *added;
    // The entry's position in the assignment is used as its list row, which keeps both in the same
    // order.
    const LONG index = keys.IndexOf(&fresh);
    if (replace)
        SetRow(w, page, row, fresh);
    else
        InsertRow(w, page, index, fresh);
    EnableWindow(GetDlgItem(page, kAssign), FALSE);
    EnableWindow(GetDlgItem(page, kDelete), TRUE);
    ShowBoundCommand(w, page, fresh.key);
    return true;
}

bool Delete(CSettingWork* w, HWND page) {
    int row = SelectedRow(page);
    const auto entry = EntryOf(w, page, row);
    CKeyAssignInfo& keys = w->values.keys;
    if (!entry || entry->key.code == kNoKey || !keys.RemoveKey(&entry->key)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (keys.FindFirst(entry->command)) {
        SendMessageA(List(page), LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
        // Deleting the last of five rows (row 4) leaves four, so the selection moves to row 3.
        if (row >= RowCount(page)) row = RowCount(page) - 1;
        const auto now = EntryOf(w, page, row);
        const auto above = EntryOf(w, page, row - 1);
        // If the deleted row headed its group, the row that moved up has a blank name cell and is
        // rewritten to show the name.
        if (now && now->command == entry->command && !(above && above->command == entry->command)) SetRow(w, page, row, *now);
    } else {
        // The function's last key is gone. An empty entry takes its place, so the function stays
        // listed and can be bound again.
        SKeyRecord none{};
        const SKeyAssignEntry* placeholder = keys.Add(entry->command, &none);
        if (placeholder) SetRow(w, page, row, *placeholder);
    }
    SelectRow(page, row);
    // Called directly because selecting a row that is already selected sends no change
    // notification.
    OnSelect(w, page, row);
    return true;
}

void Init(CSettingWork* w, HWND page) {
    const SSettingsDialogHost& host = SettingsDialogHost();
    IJoyStick* pads[kKeyEditPads] = {};
    const bool usePads = host.gamePadAtStart && host.pad;
    if (usePads)
        for (int i = 0; i < kKeyEditPads; ++i) pads[i] = host.pad(i);
    w->keyBox = std::make_unique<CKeyEditBox>();
    // Option 0 latches no modifier, so Ctrl or Shift held with a key is not recorded. With null
    // pads the box starts no polling timer.
    if (!w->keyBox->Attach(GetDlgItem(page, kEdit), 0, usePads ? pads : nullptr)) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    HWND list = List(page);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    LVCOLUMNA column{LVCF_TEXT | LVCF_WIDTH, 0, 150, const_cast<char*>("機能"), 0, 0};
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    column.cx = 200;
    column.pszText = const_cast<char*>("キー");
    SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
    FillList(w, page);
    for (int id : {kAssign, kDelete, kEdit, kCaption}) EnableWindow(GetDlgItem(page, id), FALSE);
    SetDlgItemTextA(page, kBound, FunctionName(kNoKey));
    SetDlgItemTextA(page, kHint, kUsage);
}

}  // namespace

INT_PTR SettingsPage_KeysProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    CSettingWork* w = WorkOf(page);
    if (!w) return FALSE;
    switch (message) {
    // FALSE tells the dialog manager not to move the focus into the page.
    case WM_INITDIALOG: Init(w, page); return FALSE;
    case WM_NOTIFY: {
        const auto* h = reinterpret_cast<const NMHDR*>(lParam);
        if (!h || h->idFrom != kList) return FALSE;
        if (h->code == LVN_ITEMCHANGED) {
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // A change of selection also notifies the row that loses it; this test lets through
            // just the row that gains it.
            if ((nm->uChanged & LVIF_STATE) && (nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED))
                OnSelect(w, page, nm->iItem);
        } else if (h->code == NM_CLICK) {
            const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            // A click on the empty part of the list arrives with item -1 and clears the details.
            if (nm->iItem == -1) OnSelect(w, page, -1);
        }
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kEdit:
            if (HIWORD(wParam) == EN_UPDATE && w->keyBox) {
                EnableWindow(GetDlgItem(page, kAssign), GetWindowTextLengthA(GetDlgItem(page, kEdit)) > 0);
                // Runs second and settles the Assign button: a non-empty text isn't enough, the
                // key must also be free.
                ShowBoundCommand(w, page, w->keyBox->Captured());
            }
            break;
        case kAssign: Assign(w, page); break;
        case kDelete: Delete(w, page); break;
        default: break;
        }
        return FALSE;
    case WM_DESTROY:
        // The page gets WM_DESTROY before its child controls do, so the edit still exists and can
        // take its old procedure back.
        if (w->keyBox) w->keyBox->Detach();
        w->keyBox.reset();
        w->keyRows.clear();
        return FALSE;
    default: return FALSE;
    }
}
