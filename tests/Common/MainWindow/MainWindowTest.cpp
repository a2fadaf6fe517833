/*
 * Sends messages to the program's main window and checks what it does with them: screen mode
 * switches, closing, run flags, power queries, boxes for other threads and cursors. The fixture
 * puts counting functions in the screen-mode and shutdown hooks, resets the global state and makes
 * a new window for every test. A sent message is handled before SendMessageA returns, a posted one
 * only when Pump runs, and several tests check the state between the two. The window class and the
 * cursors outlast a test, so tests that change them must leave usable ones behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "Common/Initial/AppIdentity.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/main/FramePacing.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/InputPlus.h"
#include "Lib/dx/SurfacePng.h"
#include "Platform/win32/CursorResource.h"
#include "tests/Common/TaskSystem/TaskTestSupport.h"

namespace {

int g_Toggles = 0;
// Set to false by a test to play a screen mode switch that fails.
bool g_ToggleResult = true;
int g_Shutdowns = 0;
bool Toggle() {
    ++g_Toggles;
    return g_ToggleResult;
}
void CountShutdown(HWND) { ++g_Shutdowns; }

// Delivers what is waiting in this thread's queue and returns as soon as it is empty; it does not
// wait for more.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        BeginLogCapture();
        tqwin::ClearMessageBoxAnswers();
        g_Toggles = g_Shutdowns = 0;
        g_ToggleResult = true;
        MainWindowHooks().toggleScreenMode = &Toggle;
        MainWindowHooks().shutdown = &CountShutdown;
        g_App = SAppState{};
        ResetToDefaults(&g_GameSystemInf);
        // A class name can be registered once per process, so this is done for the first test
        // alone. The cursors come first because the class takes its cursor when it is registered.
        // If registering fails the flag stays false and the next test tries again.
        static bool registered = false;
        if (!registered) {
            LoadCursors(GetModuleHandleA(nullptr));
            registered = RegisterMainWindowClass(nullptr, nullptr) != 0;
        }
        ASSERT_TRUE(CreateMainWindow(nullptr, 0, 0));
        window = g_MainWindow;
        // Set after the window is made, as creating it sends messages of its own. With the four
        // low bits on, a test can see a flag being cleared.
        g_App.runFlags = 0xF;
    }
    void TearDown() override {
        // Many tests destroy the window themselves. Pump then clears messages still waiting,
        // before the next test makes its window.
        if (IsWindow(window)) DestroyWindow(window);
        Pump();
        g_MainWindow = nullptr;
        EndLogCapture();
    }
    HWND window = nullptr;
};

TEST_F(MainWindowTest, ScreenModeCommandsUnlessFullScreenIsForced) {
    // Windows uses the low four bits of a WM_SYSCOMMAND parameter itself, so kScMaximize | 2 must
    // still count as maximise. Forced full screen turns both ways of switching off, and a command
    // with no switch toggles nothing.
    const struct {
        UINT message;
        WPARAM wParam;
        bool forced;
        int toggles;
    } cases[] = {
        {WM_COMMAND, kCmdToggleScreenMode, false, 1},
        {WM_COMMAND, kCmdToggleScreenMode, true, 0},
        {WM_SYSCOMMAND, kScMaximize, false, 1},
        {WM_SYSCOMMAND, kScMaximize | 2, false, 1},
        {WM_SYSCOMMAND, kScMaximize, true, 0},
        {WM_SYSCOMMAND, kScKeyMenu, false, 0},
    };
    for (const auto& c : cases) {
        g_Toggles = 0;
        g_App.forceFullScreen = c.forced;
        EXPECT_EQ(SendMessageA(window, c.message, c.wParam, 0), 0);
        EXPECT_EQ(g_Toggles, c.toggles) << c.message << " " << c.wParam << " " << c.forced;
        // Whether or not a switch took place, the flag must be on again afterwards, or the frames
        // would stay stopped.
        EXPECT_EQ(g_App.runFlags & kRunModeSettled, kRunModeSettled);
    }
}

TEST_F(MainWindowTest, AFailedScreenModeSwitchEndsTheProgram) {
    g_ToggleResult = false;
    // WM_APP runs the toggle hook as well, and here the hook reports failure.
    SendMessageA(window, WM_APP, 0, 0);
    EXPECT_EQ(g_App.runFlags & kRunModeSettled, 0u) << "frames stay stopped";
    Pump();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(g_Shutdowns, 1);
}

TEST_F(MainWindowTest, QuitCommandAndCloseBoxWithTheEndGameQuestion) {
    tqwin::PushMessageBoxAnswer(IDNO);
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window)) << "No keeps the game running";
    tqwin::PushMessageBoxAnswer(IDYES);
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(g_Shutdowns, 1);

    ASSERT_TRUE(CreateMainWindow(nullptr, 0, 0));
    window = g_MainWindow;
    // Unlike the close box, the quit command is given no answer here: it asks nothing and only
    // posts the request, so the window lives until Pump. The counter runs on from the first
    // window, hence 2 at the end.
    SendMessageA(window, WM_COMMAND, kCmdQuit, 0);
    EXPECT_TRUE(IsWindow(window)) << "the destroy request is posted";
    Pump();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(g_Shutdowns, 2);
}

TEST_F(MainWindowTest, RunFlagsFollowMinimiseRestoreAndTheColourDepth) {
    // Each flag is tested both ways, cleared and then set again, so a handler that merely leaves
    // it alone would fail. For the display change the parameter is the colour depth in bits: 8 is
    // too low, 24 will do.
    SendMessageA(window, WM_SIZE, kSizeMinimized, 0);
    EXPECT_EQ(g_App.runFlags & kRunNotMinimised, 0u);
    SendMessageA(window, WM_SIZE, kSizeRestored, 0);
    EXPECT_EQ(g_App.runFlags & kRunNotMinimised, kRunNotMinimised);
    SendMessageA(window, kWmDisplayChange, 8, 0);
    EXPECT_EQ(g_App.runFlags & kRunColourDepthOk, 0u);
    SendMessageA(window, kWmDisplayChange, 24, 0);
    EXPECT_EQ(g_App.runFlags & kRunColourDepthOk, kRunColourDepthOk);
}

TEST_F(MainWindowTest, SuspendQueriesAreRefusedOnlyWhenTheOptionIsOn) {
    EXPECT_NE(SendMessageA(window, kWmPowerBroadcast, 0, 0), kBroadcastQueryDeny);
    g_GameSystemInf.Record().DenyStandby = 1;
    EXPECT_EQ(SendMessageA(window, kWmPowerBroadcast, 0, 0), kBroadcastQueryDeny);
    // 0 and 1 are the system's questions whether it may suspend or stand by, and both can be
    // denied. 4 is the notice that it is suspending now: it is logged, not refused.
    EXPECT_EQ(SendMessageA(window, kWmPowerBroadcast, 1, 0), kBroadcastQueryDeny);
    EXPECT_NE(SendMessageA(window, kWmPowerBroadcast, 4, 0), kBroadcastQueryDeny);
    EXPECT_TRUE(LogContains("APM suspend."));
}

TEST_F(MainWindowTest, BoxesForOtherThreadsAreShownByTheWindow) {
    tqwin::PushMessageBoxAnswer(IDRETRY);
    // Doubles as the sign that the box was answered: it starts at 0, and IDRETRY is not 0.
    std::atomic<LRESULT> answer{0};
    std::thread other([&] {
        // The request lies on the other thread's stack. That holds because SendMessageA does not
        // return until the window's thread has dealt with it.
        SMsgBoxRequest request{CSrcPos{"x", 1}, MB_RETRYCANCEL, "caption", "text"};
        answer = SendMessageA(window, kMsgShowMessageBox, 0, reinterpret_cast<LPARAM>(&request));
    });
    // The window's thread handles the sent message while it waits for messages.
    for (int i = 0; i < 200 && !answer; ++i) {
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        Sleep(5);
    }
    other.join();
    EXPECT_EQ(answer.load(), IDRETRY);
}

DWORD g_Now = 0;
DWORD FakeClock() { return g_Now; }

TEST_F(MainWindowTest, AnIdleCursorHidesAtTheNextTickAfterTheDelay) {
    g_GameSystemInf.SetCursorAutoHideOn(true);
    g_GameSystemInf.SetCursorHideDelay(1000);
    g_Now = 0;  // the idle clock starts at 0
    MainInput().SetClock(&FakeClock);
    // The order matters: the button press is latched first, and UpdateIdleTime then takes it as
    // use of the mouse at time 0.
    MainInput().LatchMouseButton(WM_LBUTTONDOWN);  // the mouse was just used: no idle time yet
    MainInput().UpdateIdleTime();
    SendMessageA(window, WM_SETFOCUS, 0, 0);
    POINT p{400, 300};
    ClientToScreen(window, &p);
    SetCursorPos(p.x, p.y);
    SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    // The delay is 1000 and the clock reads 100, 900 and 1100 at the three ticks, so the third is
    // the first one past the delay.
    const struct {
        DWORD advance;
        bool shown;
    } ticks[] = {{100, true}, {800, true}, {200, false}};
    for (const auto& t : ticks) {
        g_Now += t.advance;
        SendMessageA(window, WM_TIMER, 1, 0);
        EXPECT_EQ(GetCursor() != nullptr, t.shown) << g_Now;
    }
    // The input object is shared with later tests, which need the real clock back.
    MainInput().SetClock(&timeGetTime);
    SendMessageA(window, WM_KILLFOCUS, 0, 0);
}

// The program's cursor 221 (this program links the main window, and with it the program's
// resources), and the arrow standing in when it cannot be had.
TEST_F(MainWindowTest, TheProgramsCursorOrTheArrowInItsPlace) {
    // Empties the list of shown boxes, so the checks below count just those of this test.
    tqwin::TakeShownMessageBoxes();
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    EXPECT_EQ(LoadCursors(GetModuleHandleA(nullptr)), S_OK);
    EXPECT_EQ(CursorOfStyle(0), arrow);
    ASSERT_NE(CursorOfStyle(1), arrow);
    auto dart = tqwin::CursorPictureOf(CursorOfStyle(1));
    ASSERT_NE(dart, nullptr);
    EXPECT_EQ(dart->width, 32);
    EXPECT_EQ(dart->hotSpot.x, 1);
    EXPECT_EQ(dart->hotSpot.y, 1);
    EXPECT_EQ(dart->At(1, 1), tqwin::CursorPixel::Black) << "the tip is the hot spot";
    EXPECT_EQ(dart->At(31, 31), tqwin::CursorPixel::Clear);
    EXPECT_EQ(LoadCursors(GetModuleHandleA(nullptr)), S_OK);
    EXPECT_EQ(tqwin::CursorPictureOf(CursorOfStyle(1)), dart) << "loaded shared";
    // For a look: the dart six times its size on grey.
    constexpr int kScale = 6;
    // The buffer starts as zeros and three of the four bytes of each pixel are filled; the fourth
    // stays 0. Dividing by kScale turns each 6 x 6 block into one cursor pixel: (7, 13) shows (1,
    // 2).
    std::vector<BYTE> png(static_cast<size_t>(32 * kScale * 32 * kScale) * 4);
    for (int y = 0; y < 32 * kScale; ++y)
        for (int x = 0; x < 32 * kScale; ++x) {
            const tqwin::CursorPixel c = dart->At(x / kScale, y / kScale);
            const BYTE v = c == tqwin::CursorPixel::Black ? 0 : c == tqwin::CursorPixel::White ? 255 : 128;
            std::fill_n(&png[(static_cast<size_t>(y) * 32 * kScale + x) * 4], 3, v);
        }
    EXPECT_EQ(WritePngFile("program_cursor.png", png.data(), 24, 32 * kScale, 32 * kScale, 32 * kScale * 4, nullptr, 32), 0);

    // A module without it: the arrow for both styles, the error reported; at start a warning box.
    EXPECT_EQ(LoadCursors(nullptr), S_FALSE);
    EXPECT_EQ(CursorOfStyle(1), arrow);
    EXPECT_EQ(CursorOfStyle(0), arrow);
    EXPECT_TRUE(LogContains("hr=0x80070716"));
    EXPECT_TRUE(tqwin::TakeShownMessageBoxes().empty());
    // The failed load above already logged an error, which would satisfy the next check by itself.
    LoggedLines().clear();
    // Fails like LoadCursors but also shows the player a warning. S_FALSE is a success code, so
    // the program can go on with the arrow.
    EXPECT_EQ(SetUpCursors(nullptr), S_FALSE);
    EXPECT_TRUE(LogContains("error"));
    const auto boxes = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_NE(boxes[0].text.find("カーソル"), std::string::npos);
    // Also puts the real cursors back for later tests, since the fixture loads them just once.
    EXPECT_EQ(SetUpCursors(GetModuleHandleA(nullptr)), S_OK);
    EXPECT_TRUE(tqwin::TakeShownMessageBoxes().empty());
}

TEST_F(MainWindowTest, TheClassCursorIsTheOneOfTheCursorStyle) {
    ASSERT_EQ(LoadCursors(GetModuleHandleA(nullptr)), S_OK);
    // Windows refuses to unregister a class while a window of it exists. For the same reason the
    // loop destroys the window of style 1 before going round; the one of style 0 is left to
    // TearDown.
    DestroyWindow(window);
    for (BYTE style : {1, 0}) {
        ASSERT_TRUE(g_GameSystemInf.SetCursorStyle(style));
        // The class gets its cursor at registration, so a new style shows only after registering
        // again.
        ASSERT_TRUE(UnregisterClassA(kProductIdentifier, nullptr));
        ASSERT_NE(RegisterMainWindowClass(nullptr, nullptr), 0);
        ASSERT_TRUE(CreateMainWindow(nullptr, 0, 0));
        window = g_MainWindow;
        EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrA(window, GCLP_HCURSOR)), CursorOfStyle(style));
        // Over the client area, the mouse in use: the class cursor shows.
        SendMessageA(window, WM_SETFOCUS, 0, 0);
        MainInput().UpdateIdleTime();
        EXPECT_EQ(SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
                  TRUE);
        EXPECT_EQ(GetCursor(), CursorOfStyle(style)) << int(style);
        SendMessageA(window, WM_KILLFOCUS, 0, 0);
        if (style) DestroyWindow(window);
    }
}

}  // namespace
