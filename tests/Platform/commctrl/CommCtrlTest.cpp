/*
 * Sends messages to tooltips, buttons and dialog items and compares the answers with fixed
 * expected values. The fixture registers a plain window class, remembers each window made through
 * it and destroys what is left after the test. Tooltip state is read both through messages and
 * through an inspection call, which also shows what no message here returns, such as the active
 * flag and the stored tool texts. Several tests build up state from step to step, so the order of
 * their statements matters.
 */
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Windows made by one test, destroyed at its end.
class Controls : public ::testing::Test {
protected:
    static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
    void SetUp() override {
        // The class is not unregistered in TearDown and the result of the registration is not
        // looked at, so later tests in the same process go on with the class that already exists.
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = kClass;
        RegisterClassA(&wc);
    }
    void TearDown() override {
        // Handles here can be stale, because destroying a parent or owner takes its children and
        // owned popups with it. IsWindow skips those, and also a null left by a failed creation.
        for (HWND h : made_)
            if (IsWindow(h)) DestroyWindow(h);
    }
    // For a child window the menu argument of CreateWindowExA carries the control id, hence the
    // cast. The handle is recorded even when it is null, so callers test the result themselves.
    HWND Make(const char* cls, DWORD style, HWND parent = nullptr, int id = 0, RECT r = {0, 0, 100, 30}) {
        HWND h = CreateWindowExA(0, cls, nullptr, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        made_.push_back(h);
        return h;
    }
    HWND MakeTip(HWND owner) { return Make(TOOLTIPS_CLASSA, TTS_ALWAYSTIP, owner); }
    static constexpr const char* kClass = "TqCommCtrlTestWindow";
    std::vector<HWND> made_;
};

TEST_F(Controls, ClassesAreThereAndInitialisationIsAccepted) {
    // Registered at start-up, before any initialisation call.
    EXPECT_NE(MakeTip(nullptr), nullptr);
    EXPECT_NE(Make("BUTTON", WS_POPUP), nullptr);  // class names fold case
    INITCOMMONCONTROLSEX init{sizeof(init), ICC_WIN95_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&init));
    init.dwICC = ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
    EXPECT_TRUE(InitCommonControlsEx(&init));
    InitCommonControls();
    // The size field must match the structure; four bytes too many is enough for a refusal.
    INITCOMMONCONTROLSEX wrongSize{sizeof(init) + 4, ICC_WIN95_CLASSES};
    EXPECT_FALSE(InitCommonControlsEx(&wrongSize));
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
}

TEST_F(Controls, ToolTipIsAnOwnedPopupWithDefaults) {
    HWND owner = Make(kClass, WS_OVERLAPPEDWINDOW);
    // The style asks for a child window, but the checks below expect WS_CHILD to be gone and
    // WS_POPUP to be set.
    HWND tip = Make(TOOLTIPS_CLASSA, TTS_ALWAYSTIP | WS_CHILD, owner);
    ASSERT_NE(tip, nullptr);
    LONG_PTR style = GetWindowLongPtrA(tip, GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_CHILD), LONG_PTR{WS_POPUP});
    EXPECT_TRUE(style & TTS_ALWAYSTIP);
    EXPECT_TRUE(GetWindowLongPtrA(tip, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    // For a popup, GetParent returns the owner, so this holds although the tooltip is no child.
    EXPECT_EQ(GetParent(tip), owner);
    // The defaults hang together: the autopop delay is ten times the initial 500 and the reshow
    // delay is a fifth of it. TTDT_AUTOMATIC uses the same ratios in the next test.
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500);
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 5000);
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_RESHOW, 0), 100);
    EXPECT_EQ(SendMessageA(tip, TTM_GETMAXTIPWIDTH, 0, 0), -1);
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    ASSERT_TRUE(tqwin::InspectToolTip(tip));
    EXPECT_TRUE(tqwin::InspectToolTip(tip)->active);
}

TEST_F(Controls, ToolTipDelaysAndWidth) {
    HWND tip = MakeTip(nullptr);
    // The steps run on one tooltip and add up: each row lists all three delays after it, including
    // those set by earlier rows. With TTDT_AUTOMATIC, 300 gives 300, 300 * 10 = 3000 and 300 / 5 =
    // 60.
    struct Step { WPARAM kind; int value; int initial, autoPop, reshow; } steps[] = {
        {TTDT_AUTOPOP, 30000, 500, 30000, 100},
        {TTDT_INITIAL, 200, 200, 30000, 100},
        {TTDT_RESHOW, 40, 200, 30000, 40},
        {TTDT_AUTOPOP, -1, 200, 5000, 40},     // negative: back to the default
        {TTDT_AUTOMATIC, 300, 300, 3000, 60},  // all three from the initial delay
        {TTDT_AUTOMATIC, -1, 500, 5000, 100},
    };
    for (const Step& s : steps) {
        // MAKELONG keeps the low 16 bits, so -1 travels as 0xFFFF and has to be read back as a
        // signed word to count as negative. The 30000 used above still fits that range.
        SendMessageA(tip, TTM_SETDELAYTIME, s.kind, MAKELONG(s.value, 0));
        EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), s.initial) << s.kind << " " << s.value;
        EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), s.autoPop) << s.kind << " " << s.value;
        EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_RESHOW, 0), s.reshow) << s.kind << " " << s.value;
    }
    // Each call returns the width it replaces: -1, meaning no limit, then 800. Swapping these
    // lines would break both checks.
    EXPECT_EQ(SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 800), -1);  // the previous width
    EXPECT_EQ(SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 120), 800);
    EXPECT_EQ(SendMessageA(tip, TTM_GETMAXTIPWIDTH, 0, 0), 120);
    SendMessageA(tip, TTM_ACTIVATE, FALSE, 0);
    EXPECT_FALSE(tqwin::InspectToolTip(tip)->active);
    SendMessageA(tip, TTM_ACTIVATE, TRUE, 0);
    EXPECT_TRUE(tqwin::InspectToolTip(tip)->active);
}

TEST_F(Controls, ToolsAddedRefusedAndRemoved) {
    HWND owner = Make(kClass, WS_OVERLAPPEDWINDOW);
    HWND control = Make(WC_BUTTONA, WS_CHILD, owner, 7);
    HWND tip = MakeTip(owner);
    // An array and not a literal pointer, because its first byte is overwritten later.
    char text[] = "説明";
    TOOLINFOA info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_SUBCLASS;
    info.hwnd = control;
    info.uId = 3;
    info.rect = {1, 2, 30, 40};
    info.lpszText = text;
    EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
    text[0] = 'x';  // the tooltip keeps its own copy
    // Window and id together name a tool, so a new id on the same window makes a second tool.
    info.uId = 4;
    info.lpszText = LPSTR_TEXTCALLBACKA;
    info.cbSize = TTTOOLINFOA_V1_SIZE;  // the first form of the record is enough
    EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
    // One byte less than the shortest accepted record. This call and the one with a null record
    // must leave the count at 2.
    info.cbSize = TTTOOLINFOA_V1_SIZE - 1;
    EXPECT_FALSE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_FALSE(SendMessageA(tip, TTM_ADDTOOLA, 0, 0));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 2);

    auto state = tqwin::InspectToolTip(tip);
    ASSERT_TRUE(state);
    ASSERT_EQ(state->tools.size(), 2u);
    const auto& first = state->tools[0];
    EXPECT_EQ(first.flags, TTF_SUBCLASS);
    EXPECT_EQ(first.window, control);
    EXPECT_EQ(first.id, 3u);
    EXPECT_EQ(first.rect.left, 1);
    EXPECT_EQ(first.rect.bottom, 40);
    EXPECT_EQ(first.text, "説明");
    EXPECT_TRUE(state->tools[1].textCallback);
    EXPECT_TRUE(state->tools[1].text.empty());

    // The full size is put back, since the field still holds the refused value from above.
    // Deletion needs just the window and the id; the other fields are left over from the second
    // tool.
    info.cbSize = sizeof(info);
    info.uId = 3;
    SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));  // no longer there: nothing happens
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    // Removing the first tool moves the second one to index 0.
    EXPECT_EQ(tqwin::InspectToolTip(tip)->tools[0].id, 4u);

    DestroyWindow(owner);  // takes the owned tooltip with it
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_FALSE(tqwin::InspectToolTip(tip));
    // A message to a window that no longer exists returns 0, so this is not a count kept somewhere
    // after the window's end.
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
}

TEST_F(Controls, ButtonCheckState) {
    HWND button = Make(WC_BUTTONA, WS_POPUP);
    EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), LRESULT{BST_UNCHECKED});
    // Each step starts from the state the one before left. The value 7 follows BST_INDETERMINATE,
    // so an unchanged state differs from the unchecked default.
    struct Step { WPARAM set; LRESULT expected; } steps[] = {
        {BST_CHECKED, BST_CHECKED}, {BST_INDETERMINATE, BST_INDETERMINATE},
        {7, BST_INDETERMINATE},  // not a state: left as it is
        {BST_UNCHECKED, BST_UNCHECKED},
    };
    for (const Step& s : steps) {
        SendMessageA(button, BM_SETCHECK, s.set, 0);
        EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), s.expected) << s.set;
    }
}

TEST_F(Controls, DialogItemsByIdAndTheirCheckState) {
    HWND dialog = Make(kClass, WS_POPUP);
    HWND other = Make(kClass, WS_POPUP);
    HWND first = Make(WC_BUTTONA, WS_CHILD, dialog, 1001);
    HWND second = Make(WC_BUTTONA, WS_CHILD, dialog, 1002);
    HWND group = Make(kClass, WS_CHILD, dialog, 1003);
    Make(WC_BUTTONA, WS_CHILD, group, 1004);  // a grandchild is no item of the dialog
    Make(WC_BUTTONA, WS_CHILD, other, 1005);
    Make(WC_BUTTONA, WS_POPUP, dialog, 0);  // an owned popup is no item either
    Make(WC_BUTTONA, WS_CHILD, dialog, 1002);  // a later one with the same id is not found

    EXPECT_EQ(GetDlgItem(dialog, 1001), first);
    EXPECT_EQ(GetDlgItem(dialog, 1002), second);
    EXPECT_EQ(GetDlgItem(dialog, 1003), group);
    // In order: the id of a grandchild, of another dialog's item, of the owned popup, and one that
    // no window was given.
    for (int missing : {1004, 1005, 0, -1}) {
        // Cleared on each round, so the code read below comes from this lookup and not from an
        // earlier one.
        SetLastError(0);
        EXPECT_EQ(GetDlgItem(dialog, missing), nullptr) << missing;
        EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND) << missing;
    }
    EXPECT_EQ(GetDlgItem(nullptr, 1001), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    EXPECT_TRUE(CheckDlgButton(dialog, 1002, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1002), BST_CHECKED);
    EXPECT_EQ(SendMessageA(second, BM_GETCHECK, 0, 0), LRESULT{BST_CHECKED});
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1001), BST_UNCHECKED);  // its neighbour untouched
    EXPECT_TRUE(CheckDlgButton(dialog, 1002, BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1002), BST_UNCHECKED);

    // The id exists, but in the other dialog, so the call must fail and change nothing there.
    EXPECT_FALSE(CheckDlgButton(dialog, 1005, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(other, 1005), BST_UNCHECKED);  // the other dialog's item kept its state
    // A missing item reads the same as an unchecked one; this return value alone cannot tell them
    // apart.
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1005), BST_UNCHECKED);
}

}  // namespace
