/*
 * Runs a modal Win32 dialog that lets the user pick a scenario and one of its labels.
 * ScenarioJumpDialog_Run registers the template and passes the caller's record to the dialog
 * procedure, which keeps the pointer in the window's user data. Choosing a scenario writes it to
 * the record and reloads the label list; choosing a label completes the record and enables the OK
 * button. The check-box tree works apart from this: a click or key press on an item spreads its
 * state to the items below and above it.
 */
#include "Common/DebugControl/ScenarioJumpDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "Common/ScenarioControl/ScenarioTask.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/QarcReader.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr int kTemplate = 180;
// Control ids shared by the template and the procedure. The two "Chosen" ids are static texts that
// show what the record holds at the moment.
constexpr int kScenario = 1092, kLabel = 1093, kTree = 1095, kChosenScenario = 1096, kChosenLabel = 1097;
constexpr UINT kApplyToggle = WM_APP + 1;  // after a check box click: the new state goes to the family
constexpr char kCaption[] = "ScenarioJumbDialog";

// One check box of the tree; the bit becomes the item's lParam.
struct SClearItem {
    const char* text;
    UINT bit;
};
struct SClearGroup {
    const char* text;
    std::vector<SClearItem> items;
};
// Each child has a power of two of its own, from 1 to 8192, so a set of them fits in one UINT. The
// group headings carry no bit and are inserted with 0.
const SClearGroup kGroups[] = {
    {"表示",
     {{"バストアップを消去", 1}, {"環境効果を消去", 2}, {"その他オブジェクトを消去", 4}, {"フィルタを消去", 8},
      {"プリセットフィルタを消去", 16}, {"背景を消去", 32}, {"フェイスを解除", 64}}},
    {"サウンド", {{"ＢＧＭを停止", 128}, {"効果音を停止", 256}}},
    {"その他",
     {{"コールスタックをクリア", 512}, {"セーブタイトルスタックをクリア", 1024}, {"シーンスタックをクリア", 2048},
      {"ルビ情報をクリア", 4096}, {"ハイパーリンク情報をクリア", 8192}}},
};

// Lowers only A-Z, so "EV01.CD3" matches as well as "ev01.cd3" whatever the locale. The size test
// keeps substr from being given a start before the beginning of the name.
bool EndsWithCd3(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == ".cd3";
}

void Box(HWND dialog, const char* text) { MessageBoxA(dialog, text, kCaption, MB_OK | MB_ICONWARNING); }

// Null until WM_INITDIALOG has stored the pointer, and after it when the caller passed a null
// record.
SScenarioJumpRecord* RecordOf(HWND dialog) {
    return reinterpret_cast<SScenarioJumpRecord*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

std::string SelectedText(HWND dialog, int id) {
    const LRESULT at = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    if (at < 0) return {};
    // CB_GETLBTEXTLEN leaves out the terminator, hence the + 1; an error value is raised to 0 and
    // still gives a one-byte buffer. The reported length may exceed the real one, so the string is
    // cut at its first zero afterwards: for "ev01" the buffer has 5 bytes and the result 4.
    std::string text(static_cast<std::size_t>(std::max<LRESULT>(0, SendDlgItemMessageA(dialog, id, CB_GETLBTEXTLEN, at, 0))) + 1, '\0');
    SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Taking the array by reference keeps sizeof at 129. At most 128 bytes are copied over a zeroed
// field, so it is always terminated; an empty text clears it.
void CopyField(char (&field)[129], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// ---- the check-box tree ----
HTREEITEM Insert(HWND tree, HTREEITEM parent, const char* text, UINT bit) {
    // TVI_LAST keeps the order of the table. The const_cast is needed by the structure's type; the
    // control only reads the text on insertion.
    TVINSERTSTRUCTA insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(text);
    insert.item.lParam = static_cast<LPARAM>(bit);
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

// With TVS_CHECKBOXES the check is a state image: 1 is unchecked, 2 is checked. If the item can't
// be read, the zeroed state gives false.
bool IsChecked(HWND tree, HTREEITEM item) {
    TVITEMA t{};
    t.mask = TVIF_STATE;
    t.hItem = item;
    t.stateMask = TVIS_STATEIMAGEMASK;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&t));
    return (t.state & TVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

void SetChecked(HWND tree, HTREEITEM item, bool checked) {
    TVITEMA t{};
    t.mask = TVIF_STATE;
    t.hItem = item;
    // The mask limits the change to the state image, so selection and expansion stay as they are.
    t.stateMask = TVIS_STATEIMAGEMASK;
    t.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&t));
}

// Null when there is no such item, which ends the loops of ApplyToFamily. TVGN_CARET ignores the
// item, so null may be passed with it.
HTREEITEM Next(HWND tree, HTREEITEM item, UINT how) {
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// An item's state goes to all its children; each parent shows checked only while none of its
// children is unchecked.
void ApplyToFamily(HWND tree, HTREEITEM item) {
    if (!item) return;
    const bool checked = IsChecked(tree, item);
    // Starts at the first child, not at the item, so the item's own siblings stay untouched. Each
    // popped handle pushes its next sibling and its first child; null handles mark the ends and
    // are skipped.
    std::vector<HTREEITEM> below{Next(tree, item, TVGN_CHILD)};
    while (!below.empty()) {
        HTREEITEM h = below.back();
        below.pop_back();
        if (!h) continue;
        SetChecked(tree, h, checked);
        below.push_back(Next(tree, h, TVGN_NEXT));
        below.push_back(Next(tree, h, TVGN_CHILD));
    }
    // Goes upward after the children are set, so each level is judged by states already brought up
    // to date. Unchecking one of the seven items under the first group unchecks the group;
    // checking it again restores the group only if the other six are checked.
    for (HTREEITEM parent = Next(tree, item, TVGN_PARENT); parent; parent = Next(tree, parent, TVGN_PARENT)) {
        bool all = true;
        for (HTREEITEM c = Next(tree, parent, TVGN_CHILD); c; c = Next(tree, c, TVGN_NEXT)) all &= IsChecked(tree, c);
        SetChecked(tree, parent, all);
    }
}

void FillTree(HWND tree) {
    for (const SClearGroup& g : kGroups) {
        HTREEITEM parent = Insert(tree, TVI_ROOT, g.text, 0);
        for (const SClearItem& i : g.items) Insert(tree, parent, i.text, i.bit);
        // Expanding comes after the children are inserted, since an item without children has
        // nothing to expand.
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
    }
}

// ---- the lists ----
void ShowLabels(HWND dialog, SScenarioJumpRecord& record) {
    HWND labels = GetDlgItem(dialog, kLabel);
    SendMessageA(labels, CB_RESETCONTENT, 0, 0);
    // The old label belongs to the previous scenario. Clearing it here keeps OK from returning it
    // together with the new one.
    CopyField(record.label, {});
    SetDlgItemTextA(dialog, kChosenLabel, "");
    ScenarioFileEntry entry;
    int count = 0;
    if (SUCCEEDED(LoadScenarioFile(record.scenario, entry))) {
        // The names of the records in table 1 are the labels offered.
        const CdRecordTable table = entry.file.Table(1);
        for (std::uint32_t i = 0; i < table.count; ++i) {
            const std::string name(entry.file.Record(1, i).name);
            SendMessageA(labels, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
            ++count;
        }
    } else {
        Trace(TQ_HERE, kLogError, "error");
    }
    // The placeholder only informs: the list is disabled along with it, and the procedure ignores
    // selections of a disabled label list. A file that fails to load ends up here too, with count
    // still 0.
    if (count == 0) SendMessageA(labels, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("scene が存在していません"));
    EnableWindow(labels, count > 0);
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
}

// False makes the procedure end the dialog with IDCANCEL; the user has been told why by then.
bool InitDialog(HWND dialog, SScenarioJumpRecord* record) {
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    if (!record) {
        Box(dialog, "引数が無効です。");
        return false;
    }
    const std::vector<std::string> names = ScenarioJump_CollectNames();
    if (names.empty()) {
        Box(dialog, "CDFiles フォルダ、または CDFiles.arc 内に .cd3 ファイルがありません。");
        return false;
    }
    // The combo box has no CBS_SORT style, so it shows the names in the order
    // ScenarioJump_CollectNames sorted them.
    for (const std::string& n : names) SendDlgItemMessageA(dialog, kScenario, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    FillTree(GetDlgItem(dialog, kTree));
    EnableWindow(GetDlgItem(dialog, kLabel), FALSE);
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    return true;
}

}  // namespace

std::vector<std::string> ScenarioJump_CollectNames() {
    std::vector<std::string> names;
    // Checks the extension for both sources. Folder matches need it too, because a Windows
    // wildcard can also match a file's short name and so let longer extensions through.
    const auto add = [&](const std::string& file) {
        if (EndsWithCd3(file)) names.push_back(file.substr(0, file.size() - 4));
    };
    WIN32_FIND_DATAA found{};
    const std::string pattern = std::string(g_DataFolder) + "CDFiles\\*.cd3";
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) add(found.cFileName);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    const std::string archive = std::string(g_DataFolder) + "CDFiles.arc";
    DWORD format = 0;
    SQarcArchiveInfo info;
    // An archive that can't be read is no error here: the names from the folder are used alone.
    if (QarcReadArchiveInfo(archive.c_str(), &format, &info) == kQarcOk) {
        for (DWORD i = 0; i < info.count; ++i) {
            HANDLE file = INVALID_HANDLE_VALUE;
            SQarcContentInfo content;
            if (QarcOpenContentByIndex(&file, archive.c_str(), i, nullptr, &content) != kQarcOk) continue;
            // The content is opened only to learn its name, so the handle is closed at once.
            // Entries that fail to open are skipped.
            CloseHandle(file);
            add(content.name);
        }
    }
    // unique removes only neighbouring duplicates, so sorting must come first. With a.cd3 and
    // b.cd3 in the folder and b.cd3 in the archive, the result is a, b.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

INT_PTR ScenarioJumpDialog_Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        if (!InitDialog(dialog, reinterpret_cast<SScenarioJumpRecord*>(lParam))) EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    SScenarioJumpRecord* record = RecordOf(dialog);
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG; without a record they get
    // the default handling.
    if (!record) return FALSE;
    HWND tree = GetDlgItem(dialog, kTree);
    switch (message) {
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        if (!n || n->idFrom != static_cast<UINT_PTR>(kTree)) return FALSE;
        // The notification is read as a key event only once its code says it is one.
        const bool space = n->code == TVN_KEYDOWN && reinterpret_cast<const NMTVKEYDOWN*>(lParam)->wVKey == VK_SPACE;
        // The tree toggles the check after telling: the family follows once it has.
        if (n->code == NM_CLICK || space) PostMessageA(dialog, kApplyToggle, 0, SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        return FALSE;
    }
    // The handle comes from the posted message and may be null when no item was focused;
    // ApplyToFamily then does nothing.
    case kApplyToggle: ApplyToFamily(tree, reinterpret_cast<HTREEITEM>(lParam)); return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        switch (id) {
        case IDOK: {
            // With the tree focused, OK acts on the item and returns without EndDialog, so the
            // dialog stays open. The state is set directly here, so the family can follow at once
            // without a posted message.
            if (GetFocus() == tree) {
                // Enter on the tree toggles the focused item.
                HTREEITEM item = Next(tree, nullptr, TVGN_CARET);
                if (item) {
                    SetChecked(tree, item, !IsChecked(tree, item));
                    ApplyToFamily(tree, item);
                }
                return TRUE;
            }
            if (!record->scenario[0] || !record->label[0]) {
                Box(dialog, "ラベル情報が無いのでジャンプできません。");
                return TRUE;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        // Selections are written straight into the caller's record, so it may have changed even on
        // cancel. Only the return value tells whether the choice was confirmed.
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kScenario:
            if (code == CBN_SELCHANGE) {
                // The record must hold the new scenario before ShowLabels runs, because that loads
                // the file named there.
                CopyField(record->scenario, SelectedText(dialog, kScenario));
                SetDlgItemTextA(dialog, kChosenScenario, record->scenario);
                ShowLabels(dialog, *record);
            }
            return TRUE;
        case kLabel:
            if (code == CBN_SELCHANGE && IsWindowEnabled(GetDlgItem(dialog, kLabel))) {
                CopyField(record->label, SelectedText(dialog, kLabel));
                SetDlgItemTextA(dialog, kChosenLabel, record->label);
                EnableWindow(GetDlgItem(dialog, IDOK), record->scenario[0] && record->label[0]);
            }
            return TRUE;
        default: return FALSE;
        }
    }
    default: return FALSE;
    }
}

void RegisterScenarioJumpTemplate() {
    // Static texts are only visible; controls the user operates are tab stops too. The combo boxes
    // are drop-down lists, so nothing can be typed that isn't in them.
    constexpr DWORD kV = WS_VISIBLE, kT = WS_VISIBLE | WS_TABSTOP;
    constexpr DWORD kDrop = kT | CBS_DROPDOWNLIST | WS_VSCROLL;
    tqwin::RegisterDialogTemplate(
        {kTemplate, "シナリオジャンプ", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 250, 200,
         {
             {WC_STATICA, "シナリオ", -1, kV, 7, 7, 60, 8},
             {WC_COMBOBOXA, "", kScenario, kDrop | WS_GROUP, 7, 17, 115, 120},
             {WC_STATICA, "ラベル", -1, kV, 128, 7, 60, 8},
             {WC_COMBOBOXA, "", kLabel, kDrop, 128, 17, 115, 120},
             {WC_STATICA, "ジャンプするときに消去するもの", -1, kV, 7, 36, 200, 8},
             {WC_TREEVIEWA, "", kTree, kT | TVS_CHECKBOXES | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 7, 46, 236, 104,
              WS_EX_CLIENTEDGE},
             {WC_STATICA, "シナリオ：", -1, kV, 7, 156, 40, 8},
             {WC_STATICA, "", kChosenScenario, kV, 47, 156, 196, 8},
             {WC_STATICA, "ラベル：", -1, kV, 7, 167, 40, 8},
             {WC_STATICA, "", kChosenLabel, kV, 47, 167, 196, 8},
             {WC_BUTTONA, "ジャンプ", IDOK, kT | BS_DEFPUSHBUTTON, 133, 180, 52, 14},
             {WC_BUTTONA, "キャンセル", IDCANCEL, kT | BS_PUSHBUTTON, 191, 180, 52, 14},
         }});
}

// Blocks until the dialog ends, so the record needs to live only for the duration of the call.
INT_PTR ScenarioJumpDialog_Run(HINSTANCE instance, HWND owner, SScenarioJumpRecord* record) {
    RegisterScenarioJumpTemplate();
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(kTemplate), owner, &ScenarioJumpDialog_Proc, reinterpret_cast<LPARAM>(record));
}
