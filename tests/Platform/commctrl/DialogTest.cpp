/*
 * Runs modal dialogs from a template registered in memory and operates their controls as a user
 * would, through scripted clicks, typing and key presses. Run queues one script and opens the
 * dialog; the script acts, and the dialog procedure notes each command, notification and scroll in
 * a record that the test reads after the dialog has ended. That record is reached through a global
 * pointer set in SetUp, so no dialog may run outside the fixture's lifetime. The value returned by
 * the modal call tells which button closed the dialog.
 */
#include <commctrl.h>
#include <dlgdriver.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drv = tqwin::driver;

namespace {

constexpr int kTemplate = 9001;
constexpr DWORD kTab = WS_VISIBLE | WS_TABSTOP;

// The order of the entries matters. OK comes first and so is the first tab stop, which gets the
// focus on opening. The radio buttons 101 to 103 form one group, which starts at the WS_GROUP of
// 101 and ends before that of 104; checking one clears the others in it.
void RegisterTestTemplate() {
    tqwin::RegisterDialogTemplate({kTemplate, "テスト", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 200, 150,
                                   {
                                       {WC_BUTTONA, "OK", IDOK, kTab | BS_DEFPUSHBUTTON | WS_GROUP, 10, 120, 50, 14},
                                       {WC_BUTTONA, "キャンセル", IDCANCEL, kTab | BS_PUSHBUTTON, 70, 120, 50, 14},
                                       {WC_BUTTONA, "check", 100, kTab | BS_AUTOCHECKBOX, 10, 10, 80, 10},
                                       {WC_BUTTONA, "a", 101, kTab | BS_AUTORADIOBUTTON | WS_GROUP, 10, 25, 40, 10},
                                       {WC_BUTTONA, "b", 102, WS_VISIBLE | BS_AUTORADIOBUTTON, 50, 25, 40, 10},
                                       {WC_BUTTONA, "c", 103, WS_VISIBLE | BS_AUTORADIOBUTTON, 90, 25, 40, 10},
                                       {WC_EDITA, "", 104, kTab | WS_GROUP, 10, 40, 80, 12},
                                       {WC_COMBOBOXA, "", 105, kTab | CBS_DROPDOWNLIST, 10, 55, 80, 60},
                                       {WC_LISTBOXA, "", 106, kTab | LBS_NOTIFY, 100, 55, 80, 40},
                                       {TRACKBAR_CLASSA, "", 107, kTab, 10, 75, 80, 14},
                                       {WC_LISTVIEWA, "", 108, kTab | LVS_REPORT | LVS_SINGLESEL, 100, 10, 90, 40},
                                       {WC_TREEVIEWA, "", 109, kTab, 10, 95, 80, 20},
                                       {WC_STATICA, "label", 110, WS_VISIBLE, 100, 100, 80, 8},
                                   }});
}

// What the dialog procedure and the owner window saw during one test. Runs within the same test
// add to the same record.
struct Seen {
    std::vector<std::pair<int, int>> commands;  // id, notification
    std::vector<UINT> notifies;
    std::vector<std::pair<int, int>> scrolls;  // code, position
    LPARAM initParam = 0;
    int timers = 0;
};
Seen* g_seen = nullptr;

INT_PTR CALLBACK TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // This is the last argument of DialogBoxParamA, 77 when the dialog is opened through Run.
        g_seen->initParam = lParam;
        for (const char* s : {"one", "two", "three"}) SendDlgItemMessageA(dialog, 105, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        for (const char* s : {"x", "y"}) SendDlgItemMessageA(dialog, 106, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        // Positions end at 10, so the later attempt to slide to 15 stops there.
        SendDlgItemMessageA(dialog, 107, TBM_SETRANGEMAX, FALSE, 10);
        LVCOLUMNA column{LVCF_TEXT | LVCF_WIDTH, 0, 50, const_cast<char*>("c0"), 0, 0};
        // The column goes in before the rows, since a report view shows its texts in columns.
        SendDlgItemMessageA(dialog, 108, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
        for (int i = 0; i < 3; ++i) {
            // The text lives for one round of the loop, so the list view has to keep its own copy.
            std::string text = "row" + std::to_string(i);
            LVITEMA item{};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = i;
            item.pszText = text.data();
            item.lParam = 70 + i;
            SendDlgItemMessageA(dialog, 108, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        }
        TVINSERTSTRUCTA insert{};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<char*>("root");
        // The returned handle is needed as the parent of the leaf below; the same insert record is
        // used again with two fields changed.
        auto root = reinterpret_cast<HTREEITEM>(SendDlgItemMessageA(dialog, 109, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
        insert.hParent = root;
        insert.item.pszText = const_cast<char*>("leaf");
        SendDlgItemMessageA(dialog, 109, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert));
        // TRUE leaves the initial focus to the dialog code, which gives it to the first tab stop.
        return TRUE;
    }
    case WM_COMMAND:
        // The low word is the control id and the high word the notification code.
        g_seen->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        // The result is 10 plus the id: 11 for IDOK (1) and 12 for IDCANCEL (2). The offset tells
        // a result from this procedure apart from a bare button id.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 10 + LOWORD(wParam));
        return TRUE;
    case WM_NOTIFY: g_seen->notifies.push_back(reinterpret_cast<NMHDR*>(lParam)->code); return FALSE;
    case WM_HSCROLL: g_seen->scrolls.emplace_back(LOWORD(wParam), HIWORD(wParam)); return TRUE;
    default: return FALSE;
    }
}

// The dialog to be closed at the next owner timer, or null when timers are just counted.
HWND g_endOnTimer = nullptr;
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && g_seen) ++g_seen->timers;
    // Posted and not sent, so the command goes through the queue and the dialog ends outside this
    // handler. To the dialog procedure it looks like a click on Cancel.
    if (message == WM_TIMER && g_endOnTimer) PostMessageA(g_endOnTimer, WM_COMMAND, IDCANCEL, 0);
    return DefWindowProcA(window, message, wParam, lParam);
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestTemplate();
        // Has to be set before the first dialog, as TestProc writes through it without a check.
        g_seen = &seen_;
        WNDCLASSA wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "TqDialogOwner";
        RegisterClassA(&wc);
        owner_ = CreateWindowExA(0, "TqDialogOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        tqwin::ClearDialogScripts();
        DestroyWindow(owner_);
        g_seen = nullptr;
    }
    // The script has to end the dialog or set off something that does, because the modal call
    // returns only then. The result is the value given to EndDialog.
    INT_PTR Run(std::function<void(HWND)> script) {
        tqwin::PushDialogScript(std::move(script));
        return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTemplate), owner_, TestProc, 77);
    }
    Seen seen_;
    HWND owner_ = nullptr;
};

TEST_F(Dialogs, ModalRunDisablesTheOwnerAndEndsWithTheResult) {
    bool ownerEnabled = true;
    const INT_PTR r = Run([&](HWND d) {
        // Read inside the script, because the owner is disabled just while the dialog is open; by
        // the time Run returns it is enabled again.
        ownerEnabled = IsWindowEnabled(owner_);
        EXPECT_EQ(drv::Text(d, 110), "label");
        EXPECT_TRUE(drv::Click(d, IDOK));
    });
    EXPECT_EQ(r, 11);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(seen_.initParam, 77);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(4242), owner_, TestProc, 0), -1);  // no such template
}

TEST_F(Dialogs, TheLoopKeepsTheOwnersMessagesFlowing) {
    // The script returns at once; the owner's timer, handled by the dialog's loop, ends it.
    const INT_PTR r = Run([&](HWND d) {
        // The handle is stored before the timer starts, so the first tick already knows which
        // dialog to close.
        g_endOnTimer = d;
        SetTimer(owner_, 5, 1, nullptr);
    });
    // Reset once the dialog is gone, so that a late tick does not post to its old handle.
    g_endOnTimer = nullptr;
    KillTimer(owner_, 5);
    EXPECT_EQ(r, 12);
    // How many ticks arrive before the dialog closes depends on timing, so one is the least that
    // can be asked.
    EXPECT_GE(seen_.timers, 1);
}

TEST_F(Dialogs, ControlsAnswerTheDriverAndNotifyTheDialog) {
    Run([&](HWND d) {
        // Check box and radio group.
        EXPECT_TRUE(drv::Click(d, 100));
        EXPECT_TRUE(drv::Checked(d, 100));
        EXPECT_TRUE(drv::Click(d, 102));
        // Checking 103 right after 102 shows that the group clears the earlier choice.
        EXPECT_TRUE(drv::Click(d, 103));
        EXPECT_FALSE(drv::Checked(d, 102));
        EXPECT_TRUE(drv::Checked(d, 103));
        EnableWindow(GetDlgItem(d, 101), FALSE);
        EXPECT_FALSE(drv::Click(d, 101));  // disabled: nothing happens
        // Edit: setting the text notifies as typing does.
        EXPECT_TRUE(drv::Type(d, 104, "abc"));
        EXPECT_EQ(drv::Text(d, 104), "abc");
        // Combo box and list box.
        EXPECT_TRUE(drv::SelectCombo(d, 105, 2));
        EXPECT_EQ(drv::Selection(d, 105), 2);
        EXPECT_EQ(drv::Text(d, 105), "three");
        EXPECT_EQ(drv::Items(d, 105), (std::vector<std::string>{"one", "two", "three"}));
        // Three entries have the indexes 0 to 2, so 3 is refused.
        EXPECT_FALSE(drv::SelectCombo(d, 105, 3));
        EXPECT_TRUE(drv::SelectList(d, 106, 1));
        EXPECT_EQ(drv::Items(d, 106), (std::vector<std::string>{"x", "y"}));
        // Trackbar: positions clamp to the range.
        EXPECT_TRUE(drv::Slide(d, 107, 15));
        EXPECT_EQ(drv::Position(d, 107), 10);
        // List view and tree.
        EXPECT_TRUE(drv::ClickRow(d, 108, 1));
        EXPECT_TRUE(drv::ClickRow(d, 108, 2));
        EXPECT_EQ(drv::SelectedRow(d, 108), 2);
        EXPECT_EQ(drv::Rows(d, 108)[0][0], "row0");
        EXPECT_EQ(drv::TreeTexts(d, 109), (std::vector<std::string>{"root", "leaf"}));
        EXPECT_TRUE(drv::SelectTree(d, 109, "leaf"));
        EXPECT_EQ(drv::TreeSelection(d, 109), "leaf");
        drv::Click(d, IDCANCEL);
    });
    using C = std::pair<int, int>;
    // Looks for a command anywhere in the record. Its place is not checked, as other notifications
    // may come in between.
    const auto has = [&](C c) { return std::find(seen_.commands.begin(), seen_.commands.end(), c) != seen_.commands.end(); };
    EXPECT_TRUE(has(C{100, BN_CLICKED}));
    EXPECT_TRUE(has(C{103, BN_CLICKED}));
    EXPECT_FALSE(has(C{101, BN_CLICKED}));
    EXPECT_TRUE(has(C{104, EN_UPDATE}));
    EXPECT_TRUE(has(C{104, EN_CHANGE}));
    EXPECT_TRUE(has(C{105, CBN_SELENDOK}));
    EXPECT_TRUE(has(C{105, CBN_SELCHANGE}));
    EXPECT_TRUE(has(C{106, LBN_SELCHANGE}));
    // One slide yields exactly these three messages in this order. The position is the clamped 10,
    // not the requested 15, and the closing message carries 0.
    EXPECT_EQ(seen_.scrolls, (std::vector<std::pair<int, int>>{{TB_THUMBTRACK, 10}, {TB_THUMBPOSITION, 10}, {TB_ENDTRACK, 0}}));
    const auto count = [&](UINT code) { return std::count(seen_.notifies.begin(), seen_.notifies.end(), code); };
    // The number of custom draw notifications depends on how often the controls are painted, so
    // there is just a lower bound.
    EXPECT_GE(count(NM_CUSTOMDRAW), 1);
    // Single selection: row 1 selected, row 1 deselected, row 2 selected.
    EXPECT_EQ(count(LVN_ITEMCHANGED), 3);
    EXPECT_EQ(count(NM_CLICK), 2);
    EXPECT_EQ(count(TVN_SELCHANGINGA), 1);
    EXPECT_EQ(count(TVN_SELCHANGEDA), 1);
}

TEST_F(Dialogs, KeyboardMovesTheFocusAndPressesDefaultAndCancel) {
    const INT_PTR r = Run([&](HWND d) {
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDOK));  // the first tab stop
        drv::Key(d, VK_TAB);
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDCANCEL));
        // The focus is put on the first button of the group, so that one press of the right arrow
        // has to land on 102.
        drv::Focus(d, 101);
        drv::Key(d, VK_RIGHT);  // within the radio group, checking as it goes
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 102));
        EXPECT_TRUE(drv::Checked(d, 102));
        drv::Focus(d, 105);
        // Starts from entry 0, so the down arrow must give 1. The arrow changes the selection here
        // instead of moving the focus as it did among the radio buttons.
        SendDlgItemMessageA(d, 105, CB_SETCURSEL, 0, 0);
        drv::Key(d, VK_DOWN);  // the combo box wants arrows
        EXPECT_EQ(drv::Selection(d, 105), 1);
        // Escape acts as Cancel and so ends the run with 10 + 2 = 12.
        drv::Key(d, VK_ESCAPE);
    });
    EXPECT_EQ(r, 12);
    // A new dialog opens with the focus on OK, the default button, so Enter gives 10 + 1 = 11.
    const INT_PTR enter = Run([&](HWND d) { drv::Key(d, VK_RETURN); });
    EXPECT_EQ(enter, 11);
}

// A subclassed edit sees every message first and passes the rest on.
WNDPROC g_previous = nullptr;
int g_swallowed = 0;
LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Characters stop here and are counted; returning without the forwarding call keeps them from
    // the edit.
    if (message == WM_CHAR) {
        ++g_swallowed;
        return 0;
    }
    return CallWindowProcA(g_previous, window, message, wParam, lParam);
}

TEST_F(Dialogs, SubclassingAControl) {
    g_swallowed = 0;
    Run([&](HWND d) {
        HWND edit = GetDlgItem(d, 104);
        // The call returns the procedure it replaces. Subclass needs it for forwarding, and it is
        // put back further down.
        g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
        SendMessageA(edit, WM_CHAR, 'a', 0);
        // Setting the text is not a WM_CHAR, so it passes through Subclass and reaches the edit.
        SetWindowTextA(edit, "set");
        EXPECT_EQ(drv::Text(d, 104), "set");
        // From here on the edit handles characters itself again: 'b' is added to "set", while the
        // earlier 'a' never arrived.
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
        SendMessageA(edit, WM_CHAR, 'b', 0);
        EXPECT_EQ(drv::Text(d, 104), "setb");
        // Called directly, so no button command is involved in closing this dialog.
        EndDialog(d, 0);
    });
    // Counts 'a' alone; 'b' came after the old procedure was back.
    EXPECT_EQ(g_swallowed, 1);
}

}  // namespace
