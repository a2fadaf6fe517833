/*
 * Checks the program's Windows helpers, from version numbers and grid cursor moves to window
 * placement, tooltips, check boxes and the single-instance test. Plain functions run through
 * tables of inputs and expected results. Window tests share a fixture that registers a window
 * class, sets a desktop of known size, and afterwards destroys the windows and resets the system
 * state. The cross-process test starts this same program again with a filter for one child test,
 * hands it the instance name in an environment variable and reads the verdict from its exit code.
 */
#include "Lib/app/WinHelpers.h"

#include "Platform/gdi/GdiObjects.h"
#include "Platform/win32/PathMap.h"
#include "Platform/win32/WinSystem.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(VersionTest, FileVersionTexts) {
    // Each part fills one byte, the first part highest: "255, 0, 9, 255" gives FF 00 09 FF. A
    // missing part, a part above 255, dots for commas or an empty text all give 0xFFFFFFFF.
    struct { const char* text; DWORD packed; } cases[] = {
        {"1, 2, 3, 4", 0x01020304u}, {"1,2,3,4", 0x01020304u}, {"255, 0, 9, 255", 0xFF0009FFu},
        {"1, 2, 3", 0xFFFFFFFFu}, {"1, 256, 3, 4", 0xFFFFFFFFu}, {"1.2.3.4", 0xFFFFFFFFu}, {"", 0xFFFFFFFFu},
    };
    for (auto c : cases) EXPECT_EQ(PackFileVersionText(c.text), c.packed) << c.text;
}

TEST(VersionTest, TheProgramsOwnRecord) {
    char exe[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameA(nullptr, exe, MAX_PATH), 0u);
    DWORD packed = GetFileVersion(exe);
    EXPECT_NE(packed, 0xFFFFFFFFu);
    DWORD module = 0;
    ASSERT_TRUE(GetModuleVersion(&module));
    // The module version holds three parts, the file version four. For 1, 2, 3, 4 they would be
    // 0x010203 and 0x01020304, so the same part sits eight bits lower in the first. This shift has
    // no mask, so the module's top byte must be zero.
    EXPECT_EQ(module >> 16, packed >> 24);                 // major
    EXPECT_EQ((module >> 8) & 0xFF, (packed >> 16) & 0xFF);  // minor
    EXPECT_EQ(module & 0xFF, (packed >> 8) & 0xFF);         // third part
    EXPECT_EQ(GetFileVersion("\\no\\such\\file.exe"), 0xFFFFFFFFu);
    EXPECT_FALSE(GetModuleVersion(nullptr));
}

// The child half of the cross-process test: a second start of the program.
TEST(SingleInstanceTest, ChildReportsASecondInstance) {
    // The name must match the variable set by the parent test exactly, because a skipped run also
    // ends with exit code 0.
    const char* name = std::getenv("TQ_INSTANCE_CHILD");
    if (!name) GTEST_SKIP() << "runs as the second process only";
    EXPECT_FALSE(CheckSingleInstance(name, name, nullptr));
}

TEST(SingleInstanceTest, SecondInstanceIsDetected) {
    // The process id keeps test runs that overlap from seeing each other's instance.
    std::string name = "QombCorp|tq5830|test-" + std::to_string(GetCurrentProcessId());
    // The claim has to outlast this call: both the repeat below and the child process depend on
    // the name still being taken.
    ASSERT_TRUE(CheckSingleInstance(name.c_str(), name.c_str(), nullptr));
    EXPECT_FALSE(CheckSingleInstance(name.c_str(), name.c_str(), nullptr));  // in this process

    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // The quotes matter, as the name contains "|", which the shell would take for a pipe. The
    // program's path is turned into a host path because the host's shell runs the command.
    std::string command = "TQ_INSTANCE_CHILD='" + name + "' '" + tqwin::ToHostPath(exe) +
                          "' --gtest_filter=SingleInstanceTest.ChildReportsASecondInstance >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);  // another process sees the first instance too
}

TEST(GridCursorTest, Moves) {
    // Seven items in three columns make the rows 0-2, 3-5 and a last row with 6 alone. Down from 1
    // goes to 4; the next place would be 7, which does not exist, so it wraps to 1 in the same
    // column. Left and right stay within their row: right from 5 wraps to 3. With no items or no
    // columns the index stays as it was and no wrap is reported.
    struct Walk {
        int (*move)(int, int, int, bool*);
        int count, columns, start;
        std::vector<std::pair<int, bool>> steps;  // index and wrap after each move
    } walks[] = {
        {GridCursorDown, 7, 3, 0, {{3, false}, {6, false}, {0, true}}},
        {GridCursorDown, 7, 3, 1, {{4, false}, {1, true}}},
        {GridCursorUp, 7, 3, 0, {{6, true}, {3, false}, {0, false}}},
        {GridCursorUp, 7, 3, 2, {{5, true}, {2, false}}},
        {GridCursorRight, 7, 3, 6, {{6, true}}},  // a short last row of one item
        {GridCursorRight, 7, 3, 3, {{4, false}, {5, false}, {3, true}}},
        {GridCursorLeft, 7, 3, 3, {{5, true}, {4, false}, {3, false}}},
        {GridCursorLeft, 7, 3, 6, {{6, true}}},
        {GridCursorDown, 7, 0, 2, {{2, false}}},  // no columns: stays
        {GridCursorRight, 0, 3, 0, {{0, false}}},
        {GridCursorLeft, 5, -1, 4, {{4, false}}},
    };
    for (const Walk& w : walks) {
        int index = w.start;
        for (auto [expected, wrap] : w.steps) {
            // Starts as the opposite of the expected flag, so a move that forgets to write it
            // fails whichever value is due.
            bool wrapped = !wrap;
            index = w.move(w.count, w.columns, index, &wrapped);
            EXPECT_EQ(index, expected) << w.count << "/" << w.columns << " from " << w.start;
            EXPECT_EQ(wrapped, wrap) << w.count << "/" << w.columns << " to " << expected;
        }
    }
    // The wrap flag is optional; a null pointer must not stop the move.
    EXPECT_EQ(GridCursorDown(7, 3, 0, nullptr), 3);
}

TEST(WinHelpersTest, TextsLatchAndFrame) {
    EXPECT_STREQ(EnableDisableText(true), "enable");
    EXPECT_STREQ(EnableDisableText(false), "disable");
    EXPECT_STREQ(YesNoText(true), "yes");
    EXPECT_STREQ(YesNoText(false), "no");
    // The flag means failure here: true becomes E_FAIL and false S_OK.
    EXPECT_EQ(ResultFromFlag(true), E_FAIL);
    EXPECT_EQ(ResultFromFlag(false), S_OK);
    EmptyHook();
    char devices[1024];
    QueryDisplayDevices(devices, sizeof(devices));
    EXPECT_STREQ(devices, "取得できませんでした");

    EXPECT_TRUE(SetSkipLatch(true));
    EXPECT_TRUE(GetSkipLatch());
    // The setter returns the new value, not the one before; otherwise this call would return true.
    EXPECT_FALSE(SetSkipLatch(false));
    EXPECT_FALSE(GetSkipLatch());
    g_SkipRequest = g_AutoRequest = true;
    ResetAutoAndSkip();
    EXPECT_FALSE(g_SkipRequest);
    EXPECT_FALSE(g_AutoRequest);

    HDC dc = CreateCompatibleDC(nullptr);
    RECT r{10, 20, 15, 24};
    // Right and bottom lie outside the frame, as usual for a RECT: 15 and 24 give lines at x = 14
    // and y = 23. The four lines run from the top left corner along the top, right, bottom and
    // left sides back to the start.
    DrawRectFrame(&r, dc);
    auto d = tqgdi::LookupDc(dc);
    ASSERT_TRUE(d);
    struct { LONG x0, y0, x1, y1; } expected[] = {{10, 20, 14, 20}, {14, 20, 14, 23}, {14, 23, 10, 23}, {10, 23, 10, 20}};
    // Stops the test on a wrong count, since the loop below indexes four lines.
    ASSERT_EQ(d->lines.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(d->lines[i].from.x, expected[i].x0);
        EXPECT_EQ(d->lines[i].from.y, expected[i].y0);
        EXPECT_EQ(d->lines[i].to.x, expected[i].x1);
        EXPECT_EQ(d->lines[i].to.y, expected[i].y1);
    }
    DeleteDC(dc);
}

// Plain top-level windows of one test class.
class Windows : public ::testing::Test {
protected:
    static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = kClass;
        RegisterClassA(&wc);
        tqwin::DesktopModel desktop;
        desktop.workArea = {0, 0, 1920, 1040};  // a task bar at the bottom
        tqwin::SetDesktop(desktop);
    }
    void TearDown() override {
        // Destroying an owner also destroys the windows it owns. Owners come first in the list, so
        // a later handle may already be gone, hence the IsWindow check.
        for (HWND h : made_)
            if (IsWindow(h)) DestroyWindow(h);
        tqwin::ResetSystemState();
    }
    // Takes edges, not a size: {100, 100, 500, 400} makes a window of 400 by 300. WS_POPUP gives
    // it no frame, and the parent becomes its owner. The handle is kept for teardown.
    HWND Make(const char* title, RECT r, HWND parent = nullptr) {
        HWND h = CreateWindowExA(0, kClass, title, WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                 parent, nullptr, nullptr, nullptr);
        made_.push_back(h);
        return h;
    }
    static RECT Rect(HWND h) {
        RECT r{};
        GetWindowRect(h, &r);
        return r;
    }
    static constexpr const char* kClass = "TqHelperTestWindow";
    std::vector<HWND> made_;
};

TEST_F(Windows, CenteringKeepsTheSizeAndStaysInTheWorkArea) {
    // A dialog of 200 by 150 over the first parent, whose centre is (300, 250), starts at (200,
    // 175). The second parent would put its left edge at -200, which is moved to 0. The third
    // would put it at (1900, 1025), which is pulled back to 1920 - 200 = 1720 and 1040 - 150 =
    // 890.
    struct Case { RECT parent; RECT expected; } cases[] = {
        {{100, 100, 500, 400}, {200, 175, 400, 325}},       // plainly centred
        {{-300, 100, 100, 400}, {0, 175, 200, 325}},        // parent partly off the left edge
        {{1800, 950, 2200, 1250}, {1720, 890, 1920, 1040}},  // off the bottom right: back above the task bar
    };
    for (const Case& c : cases) {
        HWND parent = Make("parent", c.parent);
        HWND dialog = Make("dialog", {0, 0, 200, 150}, parent);
        CenterWindowOnParent(dialog);
        RECT r = Rect(dialog);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    HWND reference = Make("reference", {-300, 100, 100, 400});
    HWND other = Make("other", {0, 0, 100, 50});
    // This variant does not keep to the work area: the reference's centre is (-100, 250), so a
    // window of 100 by 50 lands at (-150, 225).
    CenterWindowOver(reference, other);
    EXPECT_EQ(Rect(other).left, -150);  // over the reference, wherever it is
    EXPECT_EQ(Rect(other).top, 225);
    CenterWindowOnScreen(other, FALSE);
    RECT r = Rect(other);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXMAXTRACK) - 100) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYMAXTRACK) - 50) / 2);
    EXPECT_EQ(r.right - r.left, 100);
}

TEST_F(Windows, ClientRectOnScreen) {
    // Needs a frame and a caption, so that the client area starts elsewhere than the window; the
    // popups from Make would not show the difference.
    HWND h = CreateWindowExA(0, kClass, "framed", WS_OVERLAPPEDWINDOW, 50, 60, 300, 200, nullptr, nullptr, nullptr,
                             nullptr);
    made_.push_back(h);
    RECT client{}, onScreen{};
    GetClientRect(h, &client);
    ASSERT_TRUE(GetClientRectOnScreen(h, &onScreen));
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    EXPECT_EQ(onScreen.left, origin.x);
    EXPECT_EQ(onScreen.top, origin.y);
    // GetClientRect puts left and top at zero, so its right and bottom are the width and height.
    EXPECT_EQ(onScreen.right - onScreen.left, client.right);
    EXPECT_EQ(onScreen.bottom - onScreen.top, client.bottom);
    EXPECT_FALSE(GetClientRectOnScreen(h, nullptr));
}

// For a child window the menu parameter carries the control's id, hence the cast. The rectangle
// counts from the parent's client area. The handle is not kept for teardown, as a child is
// destroyed with its parent.
HWND MakeChild(const char* cls, HWND parent, int id, RECT r) {
    return CreateWindowExA(0, cls, nullptr, WS_CHILD, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

TEST_F(Windows, ToolTipWindowAndItsTools) {
    HWND owner = Make("page", {100, 100, 500, 400});
    HWND control = MakeChild(WC_BUTTONA, owner, 1001, {10, 20, 130, 50});
    ASSERT_NE(control, nullptr);
    HWND tip = CreateToolTipWindow(nullptr, owner);
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(GetWindowLongPtrA(tip, GWL_STYLE) & TTS_ALWAYSTIP);
    EXPECT_EQ(GetParent(tip), owner);
    // Delays are in milliseconds: a tip appears after 200 and stays for up to 30 seconds. The
    // width of 800 is in pixels.
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 30000);
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 200);
    EXPECT_EQ(SendMessageA(tip, TTM_GETMAXTIPWIDTH, 0, 0), 800);

    ASSERT_TRUE(AddToolTip(tip, control, "音量を変えます"));
    auto state = tqwin::InspectToolTip(tip);
    ASSERT_TRUE(state);
    ASSERT_EQ(state->tools.size(), 1u);
    const auto& tool = state->tools[0];
    // TTF_SUBCLASS lets the tooltip watch the control's mouse messages itself, so the page need
    // not pass them on. The rectangle is in the control's own coordinates: 10 to 130 and 20 to 50
    // become 120 by 30 from zero.
    EXPECT_EQ(tool.flags, TTF_SUBCLASS);
    EXPECT_EQ(tool.window, control);
    EXPECT_EQ(tool.rect.left, 0);  // the control's whole client area
    EXPECT_EQ(tool.rect.top, 0);
    EXPECT_EQ(tool.rect.right, 120);
    EXPECT_EQ(tool.rect.bottom, 30);
    EXPECT_EQ(tool.text, "音量を変えます");

    struct Refused { HWND tip; HWND control; const char* text; } refused[] = {
        {nullptr, control, "x"}, {tip, nullptr, "x"}, {tip, control, nullptr},
        {owner, control, "x"},  // not a tooltip: the message is not taken
    };
    for (const Refused& r : refused) EXPECT_FALSE(AddToolTip(r.tip, r.control, r.text));
    // Still the one tool from before, so the refused calls added nothing.
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

    // The handle belongs to no window, so the tooltip cannot be created and null comes back.
    EXPECT_EQ(CreateToolTipWindow(nullptr, reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFFFFF0))), nullptr);
}

TEST_F(Windows, DialogCheckBoxes) {
    HWND dialog = Make("dialog", {0, 0, 300, 200});
    HWND other = Make("other", {0, 0, 300, 200});
    ASSERT_NE(MakeChild(WC_BUTTONA, dialog, 1, {10, 10, 100, 30}), nullptr);
    // This handle is kept because the grey state is sent to the button directly; SetDlgItemCheck
    // takes just on or off.
    HWND second = MakeChild(WC_BUTTONA, dialog, 2, {10, 40, 100, 60});
    // Id 3 exists in the other window alone, so looking it up through the first dialog must find
    // nothing.
    ASSERT_NE(MakeChild(WC_BUTTONA, other, 3, {10, 10, 100, 30}), nullptr);

    SetDlgItemCheck(dialog, 1, true);
    EXPECT_TRUE(IsDlgItemChecked(dialog, 1));
    EXPECT_FALSE(IsDlgItemChecked(dialog, 2));
    SendMessageA(second, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_FALSE(IsDlgItemChecked(dialog, 2));  // grey is not checked
    SetDlgItemCheck(dialog, 1, false);
    EXPECT_FALSE(IsDlgItemChecked(dialog, 1));

    SetDlgItemCheck(dialog, 3, true);  // an item of another window: nothing happens
    SetDlgItemCheck(nullptr, 1, true);
    EXPECT_FALSE(IsDlgItemChecked(other, 3));
    EXPECT_FALSE(IsDlgItemChecked(dialog, 1));
    EXPECT_FALSE(IsDlgItemChecked(dialog, 3));
    EXPECT_FALSE(IsDlgItemChecked(nullptr, 1));
}

TEST_F(Windows, SecondStartBringsTheFirstWindowBack) {
    std::string name = "QombCorp|tq5830|front-" + std::to_string(GetCurrentProcessId());
    // Claims the name before any window exists. The class and title match the window made next,
    // which the second call has to bring back.
    ASSERT_TRUE(CheckSingleInstance(name.c_str(), kClass, "first"));
    HWND first = Make("first", {10, 10, 300, 200});
    ShowWindow(first, SW_SHOW);
    ShowWindow(first, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(first));
    // Another window takes the foreground, so the last check cannot pass merely because the first
    // one never lost it.
    HWND other = Make("other", {10, 10, 300, 200});
    ShowWindow(other, SW_SHOW);
    SetForegroundWindow(other);
    // Besides answering false, this call restores the minimised window and brings it to the front.
    EXPECT_FALSE(CheckSingleInstance(name.c_str(), kClass, "first"));
    EXPECT_FALSE(IsIconic(first));
    EXPECT_EQ(GetForegroundWindow(), first);
}

}  // namespace

namespace {

// Adds up its arguments, so one lost on the way changes the result: 0x400 + 2 + 3 = 0x405.
LRESULT CALLBACK EchoProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    return static_cast<LRESULT>(message + wParam + lParam);
}

TEST(WinHelpersTest, CallPreviousWindowProcPassesOnOrAnswersZero) {
    EXPECT_EQ(CallPreviousWindowProc(&EchoProc, nullptr, 0x400, 2, 3), 0x405);
    // With no previous procedure there is nothing to call, and the answer is zero.
    EXPECT_EQ(CallPreviousWindowProc(nullptr, nullptr, 0x400, 2, 3), 0);
}

}  // namespace
