/*
 * Tests the window layer through its Win32 calls: frame sizes, placement, activation, focus,
 * injected input, cursor, accelerators and desktop queries. The usual path is to create a
 * RecordingWindow, clear its record, make a call or inject input, drain the queue, and compare the
 * messages the window procedure saw. Input, activation, key and system state is shared by the
 * whole process, so the fixture resets it around each test, and loops over input cases reset it
 * again for each case. The peer window test works on real files and processes instead.
 */
#include "WindowTestSupport.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include "Platform/win32/PeerWindows.h"

using tqtest::KeyInputOf;
using tqtest::MouseInputOf;
using tqtest::RecordingWindow;
using tqtest::Send;
using tqtest::Seen;

namespace {

class WindowTest : public testing::Test {
protected:
    void SetUp() override { tqtest::ResetWindowLayer(); }
    void TearDown() override {
        // Messages still queued are handed out before the reset, so that they can't reach the next
        // test. The windows a test body created as locals are already gone by now.
        tqtest::DrainMessages();
        tqtest::ResetWindowLayer();
    }
};

// ---- frame model ----

TEST_F(WindowTest, AdjustedRectanglesGiveBackTheClientSize) {
    // Insets are the frame's thickness on each side. The first case has a 3 pixel frame and a 19
    // pixel caption, so its top is 22; the menu case adds another 19 and gets 41.
    struct Case {
        DWORD style;
        DWORD exStyle;
        BOOL menu;
        RECT insets;  // left, top, right, bottom
    } cases[] = {
        {0x02CB0000u, 0, FALSE, {3, 22, 3, 3}},                 // the main window's caption style
        {WS_OVERLAPPEDWINDOW, 0, FALSE, {4, 23, 4, 4}},         // thick frame
        {WS_POPUP, WS_EX_TOPMOST, FALSE, {0, 0, 0, 0}},         // the full-screen style
        {WS_POPUP | WS_BORDER, 0, FALSE, {1, 1, 1, 1}},
        {WS_CAPTION | WS_SYSMENU, 0, TRUE, {3, 41, 3, 3}},
    };
    for (const Case& c : cases) {
        RECT r{0, 0, 800, 600};
        // The client rectangle grows outwards, so left and top turn negative: the first case goes
        // from (0, 0, 800, 600) to (-3, -22, 803, 603).
        ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, c.exStyle));
        EXPECT_EQ(r.left, -c.insets.left) << std::hex << c.style;
        EXPECT_EQ(r.top, -c.insets.top) << std::hex << c.style;
        EXPECT_EQ(r.right, 800 + c.insets.right) << std::hex << c.style;
        EXPECT_EQ(r.bottom, 600 + c.insets.bottom) << std::hex << c.style;
        if (c.menu) continue;  // windows here have no menus
        RecordingWindow w(c.style, RECT{0, 0, 10, 10});
        // The round trip: the window gets the adjusted outer size, 806 x 625 in the first case,
        // and its client area must come back as 800 x 600.
        ASSERT_TRUE(SetWindowPos(w.hwnd, HWND_TOP, 50, 40, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE));
        RECT client{};
        ASSERT_TRUE(GetClientRect(w.hwnd, &client));
        EXPECT_EQ(client.right, 800);
        EXPECT_EQ(client.bottom, 600);
        POINT origin{0, 0};
        // Client point (0, 0) lies inside the frame, so the first case expects the screen point
        // (53, 62) for a window placed at (50, 40).
        ClientToScreen(w.hwnd, &origin);
        EXPECT_EQ(origin.x, 50 + c.insets.left);
        EXPECT_EQ(origin.y, 40 + c.insets.top);
    }
    // The metrics the start-up's window position is computed from agree with the model.
    EXPECT_EQ(GetSystemMetrics(SM_CXDLGFRAME), 3);
    // Frame 3 plus caption 19 gives the top inset of 22 used in the first case above.
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
}

TEST_F(WindowTest, PlacementSendsChangeNoticesWithClientOriginAndSize) {
    RecordingWindow w;  // caption style at (100, 100), outer 406 x 325
    w.Clear();
    ASSERT_TRUE(SetWindowPos(w.hwnd, nullptr, 10, 20, 806, 625, SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_EQ(w.Sequence({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
              (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
    ASSERT_EQ(w.Of(WM_MOVE).size(), 1u);
    // WM_MOVE carries the client origin, not the outer corner: 10 + 3 and 20 + 22.
    EXPECT_EQ(w.Of(WM_MOVE)[0].lParam, MAKELPARAM(13, 42));
    EXPECT_EQ(w.Of(WM_SIZE)[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    // The client size is the outer size less the frame: 806 - 6 and 625 - 25.
    EXPECT_EQ(w.Of(WM_SIZE)[0].lParam, MAKELPARAM(800, 600));

    // Only what changed is announced; SWP_NOSENDCHANGING skips the question.
    w.Clear();
    // Only the left edge differs from the last placement, 30 instead of 10, so a move is announced
    // but no size.
    MoveWindow(w.hwnd, 30, 20, 806, 625, TRUE);
    EXPECT_EQ(w.Of(WM_MOVE).size(), 1u);
    EXPECT_TRUE(w.Of(WM_SIZE).empty());
    w.Clear();
    // With SWP_NOMOVE and SWP_NOSIZE the zero position and size are ignored, so nothing is left to
    // announce.
    SetWindowPos(w.hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOSENDCHANGING);
    EXPECT_TRUE(w.Of(WM_WINDOWPOSCHANGING).empty());
    EXPECT_TRUE(w.Of(WM_MOVE).empty());
    EXPECT_TRUE(w.Of(WM_SIZE).empty());

    // Topmost insertion is recorded in the extended style and taken back by HWND_NOTOPMOST.
    SetWindowPos(w.hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(GetWindowLongA(w.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    SetWindowPos(w.hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_FALSE(GetWindowLongA(w.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(WindowTest, ShowingActivatesAndMinimisingDeactivates) {
    RecordingWindow w;
    EXPECT_FALSE(IsWindowVisible(w.hwnd));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    w.Clear();
    // ShowWindow answers whether the window was visible before the call, not whether it worked:
    // false here, true when the shown window is minimised below.
    EXPECT_FALSE(ShowWindow(w.hwnd, SW_SHOWNORMAL));
    EXPECT_TRUE(IsWindowVisible(w.hwnd));
    // WM_KILLFOCUS is in the filter but not in the expected list, which proves that a first
    // activation takes the focus from no window of this program.
    EXPECT_EQ(w.Sequence({WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
              (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(w.Of(WM_ACTIVATEAPP)[0].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(LOWORD(w.Of(WM_ACTIVATE)[0].wParam), WA_ACTIVE);
    EXPECT_EQ(GetForegroundWindow(), w.hwnd);
    EXPECT_EQ(GetFocus(), w.hwnd);

    w.Clear();
    EXPECT_TRUE(ShowWindow(w.hwnd, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(w.hwnd));
    // The size notice comes last, after the window has lost activation and focus.
    EXPECT_EQ(w.Sequence({WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_SIZE}),
              (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_SIZE}));
    EXPECT_EQ(w.Of(WM_SIZE)[0].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    RECT client{};
    GetClientRect(w.hwnd, &client);
    // A minimised window has an empty client area; its restored place is kept apart and is read
    // through GetWindowPlacement.
    EXPECT_EQ(client.right, 0);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ASSERT_TRUE(GetWindowPlacement(w.hwnd, &placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
    EXPECT_EQ(placement.rcNormalPosition.left, 100);
    EXPECT_EQ(placement.rcNormalPosition.top, 100);

    // A move while minimised lands in the normal position.
    SetWindowPos(w.hwnd, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Clearing after the move leaves only the messages of the restore to be counted.
    w.Clear();
    ShowWindow(w.hwnd, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w.hwnd));
    ASSERT_EQ(w.Of(WM_SIZE).size(), 1u);
    EXPECT_EQ(w.Of(WM_SIZE)[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    // The size is the one from before minimising, 406 - 6 by 325 - 25, while the position is the
    // one set in the meantime.
    EXPECT_EQ(w.Of(WM_SIZE)[0].lParam, MAKELPARAM(400, 300));
    RECT outer{};
    GetWindowRect(w.hwnd, &outer);
    EXPECT_EQ(outer.left, 5);
    EXPECT_EQ(outer.top, 6);
    EXPECT_EQ(GetFocus(), w.hwnd);

    w.Clear();
    ShowWindow(w.hwnd, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(w.hwnd));
    // Hiding the focused window leaves the focus with nobody, as there is no other window to take
    // it.
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(w.Of(WM_KILLFOCUS).size(), 1u);
}

TEST_F(WindowTest, FocusMovesBetweenWindowsWithKillAndSet) {
    RecordingWindow a;
    RecordingWindow b;
    ShowWindow(a.hwnd, SW_SHOW);
    // SW_SHOWNA shows b without activating it, so a keeps the focus and the switch below has
    // something to move.
    ShowWindow(b.hwnd, SW_SHOWNA);
    a.Clear();
    b.Clear();
    EXPECT_TRUE(SetForegroundWindow(b.hwnd));
    EXPECT_EQ(GetActiveWindow(), b.hwnd);
    EXPECT_EQ(GetFocus(), b.hwnd);
    // WM_ACTIVATEAPP is filtered for but not expected: activation moves inside one program, so a
    // is not told that the program lost it.
    EXPECT_EQ(a.Sequence({WM_ACTIVATE, WM_KILLFOCUS, WM_ACTIVATEAPP}), (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS}));
    ASSERT_EQ(b.Of(WM_SETFOCUS).size(), 1u);
    // wParam of WM_SETFOCUS names the window that lost the focus.
    EXPECT_EQ(b.Of(WM_SETFOCUS)[0].wParam, reinterpret_cast<WPARAM>(a.hwnd));
    EXPECT_TRUE(b.Of(WM_ACTIVATEAPP).empty());  // the program was active already

    // An owned popup that was active is the owner's last active popup.
    RecordingWindow popup(WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50}, "popup", a.hwnd);
    // Being visible is not enough: until the popup has been active itself, the owner is its own
    // answer.
    EXPECT_EQ(GetLastActivePopup(a.hwnd), a.hwnd);
    SetForegroundWindow(popup.hwnd);
    EXPECT_EQ(GetLastActivePopup(a.hwnd), popup.hwnd);
}

TEST_F(WindowTest, FindWindowMatchesClassAndTitleOfTopLevelWindows) {
    RecordingWindow main(WS_CAPTION, RECT{0, 0, 100, 100}, "Main Title");
    RecordingWindow child(WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, "Child Title", main.hwnd);
    struct Case {
        // A null class or title matches any value.
        const char* className;
        const char* title;
        HWND expected;
    } cases[] = {
        {RecordingWindow::kClass, "Main Title", main.hwnd},
        {"tqrecordingwindow", nullptr, main.hwnd},  // ASCII case folded
        {nullptr, "main title", main.hwnd},
        {RecordingWindow::kClass, "Other", nullptr},
        {"NoSuchClass", "Main Title", nullptr},
        {nullptr, "Child Title", nullptr},  // child windows are not searched
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindWindowA(c.className, c.title), c.expected)
            << (c.className ? c.className : "(any)") << " / " << (c.title ? c.title : "(any)");
    SetWindowTextA(main.hwnd, "Renamed");
    EXPECT_EQ(FindWindowA(nullptr, "Renamed"), main.hwnd);
    // Room for three characters and the terminator, so "Renamed" is cut to "Ren" and the call
    // returns 3. GetWindowTextLengthA still reports the full 7.
    char text[4];
    EXPECT_EQ(GetWindowTextA(main.hwnd, text, sizeof text), 3);
    EXPECT_STREQ(text, "Ren");
    EXPECT_EQ(GetWindowTextLengthA(main.hwnd), 7);
}

// A killed program leaves its window list and socket in the runtime folder: the next program that
// serves its windows removes the entries of dead processes and leaves living ones alone.
TEST(PeerWindowFolder, StartRemovesTheEntriesOfDeadProcesses) {
    namespace fs = std::filesystem;
    // Rebuilds the path of the runtime folder so that files can be planted in it. A variable that
    // is unset, empty or not an absolute path falls back to /tmp, and the user id keeps the
    // folders of different users apart.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const fs::path folder = fs::path(runtime && runtime[0] == '/' ? runtime : "/tmp") /
                            ("tq-windows-" + std::to_string(getuid()));
    // A child that exits at once supplies a process id that was real and is now dead. It has to be
    // waited for, because an unreaped child still counts as an existing process.
    const pid_t dead = ::fork();
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // inherited from the test program.
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    // The parent process outlives this test, so its id stands for a living program other than this
    // one.
    const std::string living = std::to_string(getppid());
    // Serving may already be on from earlier work in this process; stopping first makes the next
    // call a real start.
    tqwin::StopServingPeerWindows();
    tqwin::ServePeerWindows();  // makes the folder
    const std::vector<std::string> stale = {std::to_string(dead) + ".windows", std::to_string(dead) + ".sock",
                                            std::to_string(dead) + ".windows.new"};
    // Three reasons to be left alone: the process lives, the name holds no process id, or the
    // digits are followed by something else, as in "12x".
    const std::vector<std::string> kept = {living + ".sock", "notes.txt", "12x.windows"};
    for (const auto& names : {stale, kept})
        for (const std::string& name : names) std::ofstream(folder / name) << "x";
    // The stale files were planted after the first start, so serving has to stop and start again
    // for the clean-up to meet them.
    tqwin::StopServingPeerWindows();
    tqwin::ServePeerWindows();
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::exists(folder / (std::to_string(getpid()) + ".sock")));
    tqwin::StopServingPeerWindows();
    // The layer leaves these files alone by design, so the test takes its own plants away.
    for (const std::string& name : kept) fs::remove(folder / name);
}

// ---- input ----

struct InputCase {
    const char* name;
    std::vector<INPUT> inputs;
    std::vector<Seen> expected;
};

// A fresh shown window with the cursor at (203, 172), the case's input, then its messages checked.
void RunInputCase(const InputCase& c, UINT first, UINT last) {
    SCOPED_TRACE(c.name);
    // Some cases end with keys or buttons still down, such as Ctrl+Alt+F4 or the right drag, and
    // these would change the messages of the next case.
    tqtest::ResetWindowLayer();
    RecordingWindow w;
    ShowWindow(w.hwnd, SW_SHOW);
    SetCursorPos(203, 172);
    // Showing the window and placing the cursor cause messages of their own; they are drained and
    // cleared before the input, so only its effects are compared.
    tqtest::DrainMessages();
    w.Clear();
    // SendInput returns how many events it took, so a smaller number means that part of the input
    // was refused.
    EXPECT_EQ(Send(c.inputs), c.inputs.size());
    tqtest::DrainMessages();
    tqtest::ExpectMessages(w, first, last, c.expected);
}

// The lParam values pack a repeat count in the low word, the scan code in bits 16 to 23, the
// extended flag in bit 24, Alt held in bit 29, the previous state in bit 30 and release in bit 31.
// For example 0x401E0001 is scan code 0x1E, count 1, already down. Releasing Alt gives 0xC0380001
// without bit 29, as Alt is no longer held, yet it is still a WM_SYSKEYUP.
TEST_F(WindowTest, KeyInputBecomesKeyMessages) {
    InputCase cases[] = {
        {"letter", {KeyInputOf('A'), KeyInputOf('A', true)},
         {{WM_KEYDOWN, 'A', 0x001E0001}, {WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001u)}}},
        {"auto-repeat keeps the previous-state bit", {KeyInputOf('A'), KeyInputOf('A'), KeyInputOf('A', true)},
         {{WM_KEYDOWN, 'A', 0x001E0001}, {WM_KEYDOWN, 'A', 0x401E0001}, {WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001u)}}},
        {"Alt+Enter", {KeyInputOf(VK_MENU), KeyInputOf(VK_RETURN), KeyInputOf(VK_RETURN, true), KeyInputOf(VK_MENU, true)},
         {{WM_SYSKEYDOWN, VK_MENU, 0x20380001},
          {WM_SYSKEYDOWN, VK_RETURN, 0x201C0001},
          {WM_SYSKEYUP, VK_RETURN, static_cast<LPARAM>(0xE01C0001u)},
          {WM_SYSKEYUP, VK_MENU, static_cast<LPARAM>(0xC0380001u)}}},
        {"Ctrl+Alt+F4 are plain keys", {KeyInputOf(VK_CONTROL), KeyInputOf(VK_MENU), KeyInputOf(VK_F4)},
         {{WM_KEYDOWN, VK_CONTROL, 0x001D0001}, {WM_KEYDOWN, VK_MENU, 0x00380001}, {WM_KEYDOWN, VK_F4, 0x003E0001}}},
        {"F10 is a system key", {KeyInputOf(VK_F10)}, {{WM_SYSKEYDOWN, VK_F10, 0x00440001}}},
        {"right Ctrl is the extended Ctrl", {KeyInputOf(VK_RCONTROL)}, {{WM_KEYDOWN, VK_CONTROL, 0x011D0001}}},
        {"arrow keys are extended", {KeyInputOf(VK_UP)}, {{WM_KEYDOWN, VK_UP, 0x01480001}}},
        {"scan code input", {[] {
             // The virtual key is left 0, so the layer has to find 'A' from scan code 0x1E alone.
             INPUT in = KeyInputOf(0, false, KEYEVENTF_SCANCODE);
             in.ki.wScan = 0x1E;
             return in;
         }()},
         {{WM_KEYDOWN, 'A', 0x001E0001}}},
        {"a key code without a key", {KeyInputOf(0xE8), KeyInputOf(0xE8, true)},
         {{WM_KEYDOWN, 0xE8, 0x00000001}, {WM_KEYUP, 0xE8, static_cast<LPARAM>(0xC0000001u)}}},
        {"unicode input is text", {[] {
             // One UTF-16 unit becomes two WM_CHAR messages, one for each CP932 byte, with no key
             // down or up around them.
             INPUT in = KeyInputOf(0, false, KEYEVENTF_UNICODE);
             in.ki.wScan = 0x30BD;  // katakana so: 83 5C in CP932
             return in;
         }()},
         {{WM_CHAR, 0x83, 1}, {WM_CHAR, 0x5C, 1}}},
    };
    // The range also covers WM_CHAR, so the letter case checks as well that translation adds no
    // character message for a plain key press.
    for (const auto& c : cases) RunInputCase(c, WM_KEYFIRST, WM_KEYLAST);
}

// Screen point (203, 172) is client point (100, 50), the base of the expected values. Absolute
// moves run over 65536 steps for the whole screen, so 8192 is an eighth: (240, 135) on a 1920 x
// 1080 desktop. Wheel messages keep screen coordinates and carry the signed distance in the high
// word of wParam.
TEST_F(WindowTest, MouseInputBecomesClientMessagesAndTheWheelScreenMessages) {
    // Caption window at (100, 100): its client area starts at (103, 122).
    InputCase cases[] = {
        {"relative move", {MouseInputOf(MOUSEEVENTF_MOVE, 10, -5)}, {{WM_MOUSEMOVE, 0, MAKELPARAM(110, 45)}}},
        {"absolute move", {MouseInputOf(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 8192, 8192)},
         {{WM_MOUSEMOVE, 0, MAKELPARAM(240 - 103, 135 - 122)}}},
        {"left click", {MouseInputOf(MOUSEEVENTF_LEFTDOWN), MouseInputOf(MOUSEEVENTF_LEFTUP)},
         {{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 50)}, {WM_LBUTTONUP, 0, MAKELPARAM(100, 50)}}},
        {"right drag", {MouseInputOf(MOUSEEVENTF_RIGHTDOWN), MouseInputOf(MOUSEEVENTF_MOVE, 1, 1)},
         {{WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 50)}, {WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(101, 51)}}},
        {"shifted middle click", {KeyInputOf(VK_SHIFT), MouseInputOf(MOUSEEVENTF_MIDDLEDOWN)},
         {{WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, MAKELPARAM(100, 50)}}},
        {"second extra button", {MouseInputOf(MOUSEEVENTF_XDOWN, 0, 0, XBUTTON2)},
         {{WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), MAKELPARAM(100, 50)}}},
        {"wheel away", {MouseInputOf(MOUSEEVENTF_WHEEL, 0, 0, 120)},
         {{WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(203, 172)}}},
        {"wheel towards, two notches", {MouseInputOf(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(-240))},
         {{WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), MAKELPARAM(203, 172)}}},
    };
    for (const auto& c : cases) RunInputCase(c, WM_MOUSEFIRST, WM_XBUTTONUP);
}

TEST_F(WindowTest, PointerOverTheFrameGetsNoClientMessages) {
    RecordingWindow w;
    ShowWindow(w.hwnd, SW_SHOW);
    w.Clear();
    SetCursorPos(200, 110);  // in the caption
    Send({MouseInputOf(MOUSEEVENTF_LEFTDOWN)});
    tqtest::DrainMessages();
    EXPECT_TRUE(w.Of(WM_MOUSEMOVE).empty());
    EXPECT_TRUE(w.Of(WM_LBUTTONDOWN).empty());
    ASSERT_FALSE(w.Of(WM_SETCURSOR).empty());
    // WM_SETCURSOR carries the hit-test result in the low word of lParam and the mouse message
    // that caused it in the high word. The last one recorded belongs to the click.
    EXPECT_EQ(LOWORD(w.Of(WM_SETCURSOR).back().lParam), HTCAPTION);
    EXPECT_EQ(HIWORD(w.Of(WM_SETCURSOR).back().lParam), WM_LBUTTONDOWN);
}

TEST_F(WindowTest, TrackedWindowHearsWhenTheMouseLeaves) {
    RecordingWindow w;
    ShowWindow(w.hwnd, SW_SHOW);
    SetCursorPos(150, 150);
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, w.hwnd, 0};
    // The cursor is already inside, so the request stays pending; made from outside it would be
    // answered at once, as the end of this test shows.
    ASSERT_TRUE(TrackMouseEvent(&track));
    // TME_QUERY fills the structure with the pending request instead of making a new one.
    TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
    ASSERT_TRUE(TrackMouseEvent(&query));
    EXPECT_EQ(query.hwndTrack, w.hwnd);
    tqtest::DrainMessages();
    w.Clear();
    SetCursorPos(160, 160);  // still inside
    tqtest::DrainMessages();
    EXPECT_TRUE(w.Of(WM_MOUSELEAVE).empty());
    SetCursorPos(1000, 900);  // off the window
    tqtest::DrainMessages();
    EXPECT_EQ(w.Of(WM_MOUSELEAVE).size(), 1u);
    SetCursorPos(1001, 900);
    tqtest::DrainMessages();
    EXPECT_EQ(w.Of(WM_MOUSELEAVE).size(), 1u);  // once per request

    // Asking while the cursor is outside answers at once; hover tracking is not offered.
    w.Clear();
    ASSERT_TRUE(TrackMouseEvent(&track));
    tqtest::DrainMessages();
    EXPECT_EQ(w.Of(WM_MOUSELEAVE).size(), 1u);
    TRACKMOUSEEVENT hover{sizeof hover, TME_HOVER, w.hwnd, HOVER_DEFAULT};
    EXPECT_FALSE(TrackMouseEvent(&hover));
}

TEST_F(WindowTest, ClickActivatesAndTheClassCursorIsSetOverTheClientArea) {
    RecordingWindow w;
    // Shown without activation, so the click below is what makes the window active.
    ShowWindow(w.hwnd, SW_SHOWNA);
    ASSERT_EQ(GetActiveWindow(), nullptr);
    // With no shape set beforehand, the arrow checked next can only have come from the move over
    // the window.
    SetCursor(nullptr);
    SetCursorPos(150, 150);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));  // the class cursor
    Send({MouseInputOf(MOUSEEVENTF_LEFTDOWN)});
    // No drain comes before this check, so activation must not depend on the test fetching the
    // click from the queue.
    EXPECT_EQ(GetActiveWindow(), w.hwnd);
}

TEST_F(WindowTest, ShowCursorCountsAndTheHostSeesVisibility) {
    std::vector<bool> shown;
    tqwin::SetCursorHost(tqwin::CursorHost{[&](bool visible, HCURSOR) { shown.push_back(visible); }, nullptr});
    // Drops anything the host may have been told while it was being installed.
    shown.clear();
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    // The cursor is visible while the count is 0 or more. The counts -1, -2, -1 and 0 each reach
    // the host, and only the last one means visible.
    EXPECT_EQ(shown, (std::vector<bool>{false, false, false, true}));
    shown.clear();
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    ASSERT_NE(wait, nullptr);
    // SetCursor returns the shape it replaces, here the arrow that was current at the start.
    EXPECT_EQ(SetCursor(wait), LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(SetCursor(nullptr), wait);  // no shape: hidden
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(221)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // The host's callback refers to the local vector, so it must be taken out before the test
    // returns.
    tqwin::SetCursorHost(tqwin::CursorHost{});
}

TEST_F(WindowTest, DefaultHandlingClosesOnAltF4AndTheCloseCommand) {
    RecordingWindow w;
    ShowWindow(w.hwnd, SW_SHOW);
    w.Clear();
    Send({KeyInputOf(VK_MENU), KeyInputOf(VK_F4)});
    tqtest::DrainMessages();
    // Two WM_SYSKEYDOWN messages are expected because Alt itself sends the first and F4 the
    // second. The window swallows WM_CLOSE at this point, so it survives for the next step.
    EXPECT_EQ(w.Sequence({WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE}),
              (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE}));
    w.Clear();
    // From here on WM_CLOSE reaches the default procedure, which destroys the window.
    w.closeDestroys = true;
    SendMessageA(w.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(w.hwnd));
}

// ---- accelerators ----

TEST_F(WindowTest, AcceleratorsTurnTheirKeysIntoCommands) {
    ACCEL entries[] = {{FVIRTKEY | FALT, VK_RETURN, 40001}, {FVIRTKEY | FCONTROL | FALT, VK_F4, 41485}};
    HACCEL table = CreateAcceleratorTableA(entries, 2);
    ASSERT_NE(table, nullptr);
    // The commands are WM_COMMAND wParam values: the id in the low word and 1 in the high word to
    // mark an accelerator. The cases without commands show that modifiers must match exactly:
    // Ctrl+Alt+Enter has one too many and Alt+F4 one too few.
    struct Case {
        const char* name;
        std::vector<INPUT> inputs;
        std::vector<WPARAM> commands;
    } cases[] = {
        {"Alt+Enter", {KeyInputOf(VK_MENU), KeyInputOf(VK_RETURN)}, {MAKEWPARAM(40001, 1)}},
        {"Ctrl+Alt+F4", {KeyInputOf(VK_CONTROL), KeyInputOf(VK_MENU), KeyInputOf(VK_F4)}, {MAKEWPARAM(41485, 1)}},
        {"Enter alone", {KeyInputOf(VK_RETURN)}, {}},
        {"Ctrl+Alt+Enter", {KeyInputOf(VK_CONTROL), KeyInputOf(VK_MENU), KeyInputOf(VK_RETURN)}, {}},
        {"Alt+F4", {KeyInputOf(VK_MENU), KeyInputOf(VK_F4)}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        tqtest::ResetWindowLayer();
        RecordingWindow w;
        ShowWindow(w.hwnd, SW_SHOW);
        w.Clear();
        Send(c.inputs);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!TranslateAcceleratorA(w.hwnd, table, &msg)) {
                // Only messages that the table did not use go on; dispatching a used one as well
                // would handle the same key twice.
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        std::vector<WPARAM> commands;
        for (const Seen& s : w.Of(WM_COMMAND)) commands.push_back(s.wParam);
        EXPECT_EQ(commands, c.commands);
    }
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    // The handle is gone after the first call, so destroying it again reports failure.
    EXPECT_FALSE(DestroyAcceleratorTable(table));
}

TEST_F(WindowTest, AcceleratorTablesLoadFromAModulesResources) {
    HMODULE module = LoadLibraryA("accel_fixture.dll");
    ASSERT_NE(module, nullptr);
    HACCEL table = LoadAcceleratorsA(module, MAKEINTRESOURCEA(106));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(LoadAcceleratorsA(module, MAKEINTRESOURCEA(106)), table);  // shared
    ACCEL got[4]{};
    // The buffer has room for four entries, but the return value counts those copied, which is
    // two.
    ASSERT_EQ(CopyAcceleratorTableA(table, got, 4), 2);
    EXPECT_EQ(got[0].fVirt, FVIRTKEY | FALT);
    EXPECT_EQ(got[0].key, VK_RETURN);
    EXPECT_EQ(got[0].cmd, 40001);
    EXPECT_EQ(got[1].fVirt, FVIRTKEY | FCONTROL | FALT);
    EXPECT_EQ(got[1].key, VK_F4);
    EXPECT_EQ(got[1].cmd, 41485);
    // A cut table keeps its whole entries; a missing one is an error.
    HACCEL cut = LoadAcceleratorsA(module, MAKEINTRESOURCEA(107));
    ASSERT_NE(cut, nullptr);
    // With no buffer and a size of 0 the call only reports how many entries the table holds.
    EXPECT_EQ(CopyAcceleratorTableA(cut, nullptr, 0), 1);
    EXPECT_EQ(LoadAcceleratorsA(module, MAKEINTRESOURCEA(108)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    FreeLibrary(module);
}

// ---- system ----

TEST_F(WindowTest, DesktopQueriesFollowTheDesktopModel) {
    tqwin::DesktopModel desktop;
    desktop.width = 1280;
    desktop.height = 1024;
    desktop.bitsPerPixel = 16;
    desktop.refreshRate = 75;
    desktop.workArea = RECT{0, 0, 1280, 984};
    tqwin::SetDesktop(desktop);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    EXPECT_GT(GetSystemMetrics(SM_CXMAXTRACK), 1280);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.bottom, 984);
    UINT lines = 0;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
    EXPECT_EQ(lines, 3u);
    // A null device context stands for the screen, so these values come from the desktop model.
    HDC dc = nullptr;
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1280);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1024);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
    EXPECT_EQ(GetDeviceCaps(dc, VREFRESH), 75);
    RecordingWindow w;
    MONITORINFOEXA info{};
    info.cbSize = sizeof info;
    // MONITORINFOEXA starts with the fields of MONITORINFO, hence the cast; cbSize tells the call
    // that there is room for the device name too.
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(w.hwnd, MONITOR_DEFAULTTONEAREST), reinterpret_cast<MONITORINFO*>(&info)));
    EXPECT_EQ(info.rcMonitor.right, 1280);
    EXPECT_EQ(info.rcWork.bottom, 984);
    EXPECT_STREQ(info.szDevice, "\\\\.\\DISPLAY1");
    // The cursor stays on the screen.
    SetCursorPos(5000, -20);
    POINT p{};
    GetCursorPos(&p);
    // The last valid column is the width less one, so 5000 becomes 1279, and -20 becomes row 0.
    EXPECT_EQ(p.x, 1279);
    EXPECT_EQ(p.y, 0);
}

TEST_F(WindowTest, ExecutionStateAndInputMethodAnswerTheirPreviousState) {
    std::vector<bool> keepOn;
    tqwin::SetScreenSaverHook([&](bool on) { keepOn.push_back(on); });
    keepOn.clear();
    // Each call returns the state it replaces, so the flags set here come back from the next call.
    // The hook hears true when the display is required and false when that ends.
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED), ES_CONTINUOUS);
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
    EXPECT_EQ(keepOn, (std::vector<bool>{true, false}));
    // The hook writes to a local vector and must not outlive it.
    tqwin::SetScreenSaverHook(nullptr);
    RecordingWindow w;
    // The answer is the state before the call: enabled at first, then disabled by this very call.
    EXPECT_TRUE(WINNLSEnableIME(w.hwnd, FALSE));
    EXPECT_FALSE(WINNLSEnableIME(w.hwnd, TRUE));
}

}  // namespace
