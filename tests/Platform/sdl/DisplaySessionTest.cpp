#include "Platform/sdl/SdlDisplay.h"

#include "Platform/d3d9/D3D9Debug.h"
#include "Platform/gdi/GdiObjects.h"
#include "Platform/gtk/GtkDialogView.h"
#include "Platform/sdl/PresentWindow.h"
#include "Platform/sdl/X11Connection.h"
#include "tests/Platform/win32/WindowTestSupport.h"

#include <SDL.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <signal.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

using tqtest::RecordingWindow;
using tqtest::Seen;

namespace {

constexpr DWORD kMainStyle = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

class DisplaySessionTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
        tqtest::ResetWindowLayer();
        session_ = std::make_unique<tqsdl::CDisplaySession>();
        ASSERT_TRUE(session_->IsOpen());
    }
    void TearDown() override {
        tqtest::DrainMessages();
        session_.reset();
        tqd3d::ResetConfiguration();
        tqtest::ResetWindowLayer();
    }

    // The main window as the program makes it: outer 800 x 600 first, then grown so that the client
    // area is 800 x 600, and shown.
    static void PlaceAsMainWindow(HWND hwnd) {
        RECT r{0, 0, 800, 600};
        AdjustWindowRectEx(&r, kMainStyle, FALSE, 0);
        SetWindowPos(hwnd, HWND_NOTOPMOST, 40, 30, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    }

    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

    static SDL_Event WindowEvent(SDL_Window* window, SDL_WindowEventID id, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window);
        e.window.event = static_cast<Uint8>(id);
        e.window.data1 = data1;
        e.window.data2 = data2;
        return e;
    }

    std::unique_ptr<tqsdl::CDisplaySession> session_;
};

TEST_F(DisplaySessionTest, MainWindowIsAnSdlWindowWithAnEightHundredBySixHundredClient) {
    RecordingWindow w(kMainStyle, RECT{40, 30, 840, 630}, "main");
    ASSERT_NE(w.hwnd, nullptr);
    EXPECT_EQ(w.Of(WM_CREATE).size(), 1u);
    SDL_Window* sdl = session_->SdlWindowOf(w.hwnd);
    ASSERT_NE(sdl, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN);
    EXPECT_EQ(session_->MainWindow(), w.hwnd);

    PlaceAsMainWindow(w.hwnd);
    tqtest::DrainMessages();
    RECT client{};
    GetClientRect(w.hwnd, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN);

    // Hidden and shown again on the session's thread: on the screen as ShowWindow returns, before any pump.
    ShowWindow(w.hwnd, SW_HIDE);
    tqtest::DrainMessages();
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN);
    ShowWindow(w.hwnd, SW_SHOW);
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN);
    tqtest::DrainMessages();

    // Child windows have no SDL window of their own; the title follows the window's text (CP932).
    RecordingWindow child(WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, "child", w.hwnd);
    EXPECT_EQ(session_->SdlWindowOf(child.hwnd), nullptr);
    SetWindowTextA(w.hwnd, "タイトル");
    tqtest::DrainMessages();
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), reinterpret_cast<const char*>(u8"タイトル"));

    DestroyWindow(w.hwnd);
    EXPECT_EQ(session_->SdlWindowOf(w.hwnd), nullptr);

    // A class icon (a GDI picture) goes with the window to the host.
    auto picture = std::make_shared<tqgdi::ImageObject>(true);
    picture->width = 2;
    picture->height = 2;
    picture->pixels.assign(16, 0x80);
    HICON icon = static_cast<HICON>(tqgdi::RegisterObject(picture));
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.hIcon = icon;
    wc.lpszClassName = "TqIconWindow";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    HWND withIcon = CreateWindowExA(0, "TqIconWindow", "icon", kMainStyle, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(session_->SdlWindowOf(withIcon), nullptr);
    DestroyWindow(withIcon);
    UnregisterClassA("TqIconWindow", nullptr);
    DestroyIcon(icon);
}

TEST_F(DisplaySessionTest, FullScreenPopupBecomesDesktopFullScreenAndComesBack) {
    RecordingWindow w(kMainStyle, RECT{40, 30, 840, 630}, "main");
    PlaceAsMainWindow(w.hwnd);
    SDL_Window* sdl = session_->SdlWindowOf(w.hwnd);
    ASSERT_NE(sdl, nullptr);
    SetWindowLongA(w.hwnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE));
    SetWindowLongA(w.hwnd, GWL_EXSTYLE, WS_EX_TOPMOST);
    SetWindowPos(w.hwnd, HWND_TOP, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    tqtest::DrainMessages();
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP, static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));

    SetWindowLongA(w.hwnd, GWL_STYLE, static_cast<LONG>(kMainStyle | WS_VISIBLE));
    SetWindowLongA(w.hwnd, GWL_EXSTYLE, 0);
    PlaceAsMainWindow(w.hwnd);
    tqtest::DrainMessages();
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

struct EventCase {
    const char* name;
    std::function<std::vector<SDL_Event>(SDL_Window*)> events;
    UINT first;
    UINT last;
    std::vector<Seen> expected;
};

SDL_Event Key(SDL_Scancode code, bool up) {
    SDL_Event e{};
    e.type = up ? SDL_KEYUP : SDL_KEYDOWN;
    e.key.state = up ? SDL_RELEASED : SDL_PRESSED;
    e.key.keysym.scancode = code;
    return e;
}

SDL_Event Motion(SDL_Window* w, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(w);
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event Button(SDL_Window* w, Uint8 button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(w);
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event Wheel(SDL_Window* w, int notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(w);
    e.wheel.y = notches;
    e.wheel.preciseY = static_cast<float>(notches);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return e;
}

TEST_F(DisplaySessionTest, SdlInputBecomesWindowMessages) {
    // The client area of the placed main window starts at (43, 52) on the screen.
    const EventCase cases[] = {
        {"letter key", [](SDL_Window*) { return std::vector<SDL_Event>{Key(SDL_SCANCODE_A, false), Key(SDL_SCANCODE_A, true)}; },
         WM_KEYFIRST, WM_KEYLAST,
         {{WM_KEYDOWN, 'A', 0x001E0001}, {WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001u)}}},
        {"Alt+Enter", [](SDL_Window*) { return std::vector<SDL_Event>{Key(SDL_SCANCODE_LALT, false), Key(SDL_SCANCODE_RETURN, false)}; },
         WM_KEYFIRST, WM_KEYLAST,
         {{WM_SYSKEYDOWN, VK_MENU, 0x20380001}, {WM_SYSKEYDOWN, VK_RETURN, 0x201C0001}}},
        {"right Ctrl and an arrow", [](SDL_Window*) { return std::vector<SDL_Event>{Key(SDL_SCANCODE_RCTRL, false), Key(SDL_SCANCODE_LEFT, false)}; },
         WM_KEYFIRST, WM_KEYLAST,
         {{WM_KEYDOWN, VK_CONTROL, 0x011D0001}, {WM_KEYDOWN, VK_LEFT, 0x014B0001}}},
        {"keypad without Num Lock", [](SDL_Window*) { return std::vector<SDL_Event>{Key(SDL_SCANCODE_KP_1, false)}; },
         WM_KEYFIRST, WM_KEYLAST, {{WM_KEYDOWN, VK_END, 0x004F0001}}},
        {"Japanese conversion key", [](SDL_Window*) { return std::vector<SDL_Event>{Key(SDL_SCANCODE_INTERNATIONAL4, false)}; },
         WM_KEYFIRST, WM_KEYLAST, {{WM_KEYDOWN, VK_CONVERT, 0x00790001}}},
        {"text", [](SDL_Window*) {
             SDL_Event e{};
             e.type = SDL_TEXTINPUT;
             std::strcpy(e.text.text, reinterpret_cast<const char*>(u8"aソ"));
             return std::vector<SDL_Event>{e};
         },
         WM_CHAR, WM_CHAR, {{WM_CHAR, 'a', 1}, {WM_CHAR, 0x83, 1}, {WM_CHAR, 0x5C, 1}}},
        {"motion", [](SDL_Window* w) { return std::vector<SDL_Event>{Motion(w, 100, 50)}; },
         WM_MOUSEFIRST, WM_MOUSELAST, {{WM_MOUSEMOVE, 0, MAKELPARAM(100, 50)}}},
        {"click moves first", [](SDL_Window* w) {
             return std::vector<SDL_Event>{Button(w, SDL_BUTTON_LEFT, true, 10, 20), Button(w, SDL_BUTTON_LEFT, false, 10, 20)};
         },
         WM_MOUSEFIRST, WM_MOUSELAST,
         {{WM_MOUSEMOVE, 0, MAKELPARAM(10, 20)}, {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20)},
          {WM_LBUTTONUP, 0, MAKELPARAM(10, 20)}}},
        {"right button", [](SDL_Window* w) { return std::vector<SDL_Event>{Motion(w, 5, 6), Button(w, SDL_BUTTON_RIGHT, true, 5, 6)}; },
         WM_RBUTTONDOWN, WM_RBUTTONDOWN, {{WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6)}}},
        {"wheel notches", [](SDL_Window* w) { return std::vector<SDL_Event>{Motion(w, 1, 2), Wheel(w, 1), Wheel(w, -2)}; },
         WM_MOUSEWHEEL, WM_MOUSEWHEEL,
         {{WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(44, 54)},
          {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), MAKELPARAM(44, 54)}}},
        {"half a notch from a touchpad", [](SDL_Window* w) {
             SDL_Event e = Wheel(w, 0);
             e.wheel.preciseY = 0.5f;
             return std::vector<SDL_Event>{Motion(w, 1, 2), e};
         },
         WM_MOUSEWHEEL, WM_MOUSEWHEEL, {{WM_MOUSEWHEEL, MAKEWPARAM(0, 60), MAKELPARAM(44, 54)}}},
        {"moved by the user", [](SDL_Window* w) { return std::vector<SDL_Event>{WindowEvent(w, SDL_WINDOWEVENT_MOVED, 200, 100)}; },
         WM_MOVE, WM_MOVE, {{WM_MOVE, 0, MAKELPARAM(200, 100)}}},
        {"close button", [](SDL_Window* w) { return std::vector<SDL_Event>{WindowEvent(w, SDL_WINDOWEVENT_CLOSE)}; },
         WM_CLOSE, WM_CLOSE, {{WM_CLOSE, 0, 0}}},
        {"maximise button", [](SDL_Window* w) { return std::vector<SDL_Event>{WindowEvent(w, SDL_WINDOWEVENT_MAXIMIZED)}; },
         WM_SYSCOMMAND, WM_SYSCOMMAND, {{WM_SYSCOMMAND, SC_MAXIMIZE, 0}}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        tqtest::ResetWindowLayer();
        SDL_SetModState(KMOD_NONE);
        RecordingWindow w(kMainStyle, RECT{40, 30, 840, 630}, "main");
        PlaceAsMainWindow(w.hwnd);
        tqtest::DrainMessages();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        w.Clear();
        for (const SDL_Event& e : c.events(session_->SdlWindowOf(w.hwnd))) Push(e);
        tqtest::DrainMessages();
        tqtest::ExpectMessages(w, c.first, c.last, c.expected);
    }
}

TEST_F(DisplaySessionTest, FocusAndMinimiseEventsDriveActivation) {
    RecordingWindow w(kMainStyle, RECT{40, 30, 840, 630}, "main");
    PlaceAsMainWindow(w.hwnd);
    SDL_Window* sdl = session_->SdlWindowOf(w.hwnd);
    tqtest::DrainMessages();
    ASSERT_EQ(GetFocus(), w.hwnd);
    w.Clear();
    Push(WindowEvent(sdl, SDL_WINDOWEVENT_FOCUS_LOST));
    Push(WindowEvent(sdl, SDL_WINDOWEVENT_MINIMIZED));
    tqtest::DrainMessages();
    EXPECT_EQ(w.Sequence({WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_SETFOCUS}),
              (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS}));
    EXPECT_TRUE(IsIconic(w.hwnd));
    ASSERT_FALSE(w.Of(WM_SIZE).empty());
    EXPECT_EQ(w.Of(WM_SIZE).back().wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    w.Clear();
    Push(WindowEvent(sdl, SDL_WINDOWEVENT_RESTORED));
    Push(WindowEvent(sdl, SDL_WINDOWEVENT_FOCUS_GAINED));
    tqtest::DrainMessages();
    EXPECT_FALSE(IsIconic(w.hwnd));
    EXPECT_EQ(w.Of(WM_SIZE).back().wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(w.Of(WM_SIZE).back().lParam, MAKELPARAM(800, 600));
    EXPECT_EQ(w.Sequence({WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}),
              (std::vector<UINT>{WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(GetFocus(), w.hwnd);

    // The pointer leaving the SDL window ends mouse tracking.
    Push(Motion(sdl, 10, 10));
    tqtest::DrainMessages();
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, w.hwnd, 0};
    ASSERT_TRUE(TrackMouseEvent(&track));
    tqtest::DrainMessages();
    w.Clear();
    Push(WindowEvent(sdl, SDL_WINDOWEVENT_LEAVE));
    tqtest::DrainMessages();
    EXPECT_EQ(w.Of(WM_MOUSELEAVE).size(), 1u);
}

// A termination signal ends the session: the windows hear WM_ENDSESSION (a quit without the
// question), not WM_CLOSE.
TEST_F(DisplaySessionTest, TerminationSignalsEndTheSession) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        RecordingWindow main(kMainStyle, RECT{40, 30, 840, 630}, "main");
        RecordingWindow second(WS_POPUP, RECT{0, 0, 50, 50}, "second");
        tqtest::DrainMessages();
        ASSERT_EQ(std::raise(signal), 0);
        for (int i = 0; i < 300 && main.Of(WM_ENDSESSION).empty(); ++i) {
            Sleep(10);
            tqtest::DrainMessages();
        }
        EXPECT_EQ(main.Of(WM_ENDSESSION).size(), 1u);
        EXPECT_TRUE(main.Of(WM_CLOSE).empty());
        EXPECT_TRUE(second.Of(WM_CLOSE).empty());
    }
}

TEST_F(DisplaySessionTest, PresentedFramesShowInTheirWindow) {
    RecordingWindow w(kMainStyle, RECT{40, 30, 840, 630}, "main");
    PlaceAsMainWindow(w.hwnd);
    EXPECT_EQ(session_->PresenterOf(w.hwnd), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = w.hwnd;
    pp.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, w.hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    tqsdl::CPresentWindow* presenter = session_->PresenterOf(w.hwnd);
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->GetLastFrame().width, 800);
    EXPECT_EQ(presenter->GetLastPixel(799, 599), 0xFF336699u);
    device->Release();
    d3d->Release();
}

TEST_F(DisplaySessionTest, HeadlessMessageBoxesStayScripted) {
    ASSERT_TRUE(session_->IsHeadless());
    tqwin::ClearMessageBoxAnswers();
    tqwin::TakeShownMessageBoxes();
    tqwin::PushMessageBoxAnswer(IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "question", "caption", MB_YESNO | MB_DEFBUTTON2), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "question", "caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(tqwin::TakeShownMessageBoxes().size(), 2u);
}

// The test program's own path, for starting it again as a second process.
std::string SelfPath() {
    char path[4096];
    if (GetModuleFileNameA(nullptr, path, sizeof path) == 0) return {};
    std::string self = path;  // the program's form: '\\' separators
    for (char& c : self)
        if (c == '\\') c = '/';
    return self;
}

std::string RandomName(const char* prefix) { return prefix + std::to_string(std::random_device{}()); }

// Runs this test program again under an X server of its own (tests/with-display.sh), with the
// tests of the filter, whose inner run sees TQ_DISPLAY_XVFB_CHILD.
void RunUnderXServer(const std::string& filter) {
    // The X11 video driver's D-Bus connection keeps a buffer to the end: forgiven.
    const std::filesystem::path suppressions = std::filesystem::temp_directory_path() / RandomName("tq-display-lsan-");
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    // And what GTK and its libraries keep for the life of the process, where a test starts it.
    std::ofstream(suppressions, std::ios::app) << "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
                                                  "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\nleak:libcairo\n"
                                                  "leak:libharfbuzz\n";
    const std::string command = "env -u SDL_VIDEODRIVER TQ_DISPLAY_XVFB_CHILD=1 LSAN_OPTIONS=suppressions='" +
                                suppressions.string() + "' '" TQ_WITH_DISPLAY "' '" + SelfPath() +
                                "' --gtest_filter=" + filter;
    const int status = std::system(command.c_str());
    std::filesystem::remove(suppressions);
    EXPECT_EQ(status, 0) << command;
}

// Another process finds this one's window by class and title, restores it and brings it to the front,
// as a second start of the program does with the first.
TEST(PeerWindows, AnotherProcessRestoresAndRaisesTheWindow) {
    if (const char* title = std::getenv("TQ_DISPLAY_PEER_CHILD")) {
        tqsdl::CDisplaySession session;
        RecordingWindow w(kMainStyle, RECT{40, 30, 840, 630}, title);
        ShowWindow(w.hwnd, SW_SHOW);
        ShowWindow(w.hwnd, SW_MINIMIZE);
        for (int i = 0; i < 1000 && (IsIconic(w.hwnd) || GetForegroundWindow() != w.hwnd); ++i) {
            tqtest::DrainMessages();
            Sleep(10);
        }
        EXPECT_FALSE(IsIconic(w.hwnd));
        EXPECT_EQ(GetForegroundWindow(), w.hwnd);
        return;
    }
    const std::string title = RandomName("tq-peer-");
    const std::string command = "TQ_DISPLAY_PEER_CHILD=" + title + " SDL_VIDEODRIVER=dummy '" + SelfPath() +
                                "' --gtest_filter=PeerWindows.* >/dev/null";
    int status = -1;
    std::thread first([&] { status = std::system(command.c_str()); });
    HWND peer = nullptr;
    for (int i = 0; i < 1000 && !(peer && IsIconic(peer)); ++i) {
        Sleep(10);
        peer = FindWindowA(RecordingWindow::kClass, title.c_str());
    }
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(IsIconic(peer));
    EXPECT_TRUE(IsWindowVisible(peer));
    EXPECT_FALSE(IsWindow(peer));  // not a window of this process
    ShowWindow(peer, SW_RESTORE);
    EXPECT_TRUE(SetForegroundWindow(GetLastActivePopup(peer)));
    first.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FindWindowA(RecordingWindow::kClass, title.c_str()), nullptr);  // gone with its process
}

// Under a real X server: the main window appears with an 800 x 600 client area. The test starts
// itself again under an X server of its own (tests/with-display.sh); the inner run makes the window,
// reads its geometry with xwininfo and closes it with real keys.
TEST(DisplayOnXServer, MainWindowHasAnEightHundredBySixHundredClient) {
    if (std::getenv("TQ_DISPLAY_XVFB_CHILD")) {
        tqsdl::CDisplaySession session;
        // The desktop is the server's from the start (SDL video starts meanwhile); a window made
        // at once is the main window, and on the screen as soon as it is shown.
        EXPECT_FALSE(session.IsHeadless());
        EXPECT_EQ(tqwin::Desktop().width, 1024);
        EXPECT_EQ(tqwin::Desktop().height, 768);
        {
            RecordingWindow early(kMainStyle, RECT{10, 10, 210, 110}, "tq-display-early");
            EXPECT_EQ(session.MainWindow(), early.hwnd);
            ShowWindow(early.hwnd, SW_SHOW);
            SDL_Window* sdl = session.SdlWindowOf(early.hwnd);
            ASSERT_NE(sdl, nullptr);
            EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN);
            EXPECT_STREQ(SDL_GetWindowTitle(sdl), "tq-display-early");
        }
        ASSERT_TRUE(session.IsOpen());
        ASSERT_FALSE(session.IsHeadless());
        RecordingWindow w(kMainStyle, RECT{40, 30, 840, 630}, "tq-display-xvfb");
        RECT r{0, 0, 800, 600};
        AdjustWindowRectEx(&r, kMainStyle, FALSE, 0);
        SetWindowPos(w.hwnd, HWND_NOTOPMOST, 40, 30, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
        for (int i = 0; i < 20; ++i) {
            tqtest::DrainMessages();
            Sleep(25);
        }
        const std::filesystem::path out = std::filesystem::temp_directory_path() / RandomName("tq-display-xvfb-");
        ASSERT_EQ(std::system(("xwininfo -name tq-display-xvfb > '" + out.string() + "'").c_str()), 0);
        std::ifstream file(out);
        const std::string info((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        file.close();
        std::filesystem::remove(out);
        EXPECT_NE(info.find("Width: 800"), std::string::npos) << info;
        EXPECT_NE(info.find("Height: 600"), std::string::npos) << info;
        EXPECT_NE(info.find("IsViewable"), std::string::npos) << info;
        // The real pointer: client coordinates for the click, screen coordinates and 120 for a wheel notch.
        RECT client{};
        tqwin::ClientRectOnScreen(w.hwnd, client);
        w.Clear();
        const std::string pointer = "xdotool mousemove --sync " + std::to_string(client.left + 100) + " " +
                                    std::to_string(client.top + 50) + " click 1 click 4";
        ASSERT_EQ(std::system(pointer.c_str()), 0);
        for (int i = 0; i < 400 && w.Of(WM_MOUSEWHEEL).empty(); ++i) {
            tqtest::DrainMessages();
            Sleep(25);
        }
        ASSERT_EQ(w.Of(WM_LBUTTONDOWN).size(), 1u);
        EXPECT_EQ(w.Of(WM_LBUTTONDOWN)[0].lParam, MAKELPARAM(100, 50));
        ASSERT_EQ(w.Of(WM_MOUSEWHEEL).size(), 1u);
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(w.Of(WM_MOUSEWHEEL)[0].wParam), WHEEL_DELTA);
        EXPECT_EQ(w.Of(WM_MOUSEWHEEL)[0].lParam, MAKELPARAM(client.left + 100, client.top + 50));
        // Real keys from the X server: Alt+F4 on the focused window asks it to close.
        w.Clear();
        ASSERT_EQ(std::system("xdotool search --name tq-display-xvfb windowfocus --sync key alt+F4"), 0);
        for (int i = 0; i < 400 && w.Of(WM_CLOSE).empty(); ++i) {
            tqtest::DrainMessages();
            Sleep(25);
        }
        EXPECT_EQ(w.Of(WM_SYSKEYDOWN).size(), 2u);
        EXPECT_EQ(w.Of(WM_CLOSE).size(), 1u);
        return;
    }
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb or xwininfo missing";
    RunUnderXServer("DisplayOnXServer.MainWindowHasAnEightHundredBySixHundredClient");
}

// Under a real X server that goes away: the session ends (the windows hear WM_ENDSESSION) and the
// process goes on, as the program must to end in order; SDL's calls that would wait for the server
// are no longer made. GTK, started after the window as a dialog opened in the game starts it, does
// not put its own handler in, which would end the process at once.
TEST(DisplayOnXServer, TheServerGoingAwayEndsTheSession) {
    if (!std::getenv("TQ_DISPLAY_XVFB_CHILD")) {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb missing";
        RunUnderXServer("DisplayOnXServer.TheServerGoingAwayEndsTheSession");
        return;
    }
    const char* server = std::getenv("TQ_X_SERVER_PID");
    ASSERT_NE(server, nullptr);
    tqsdl::CDisplaySession session;
    ASSERT_TRUE(session.IsOpen());
    ASSERT_FALSE(session.IsHeadless());
    RecordingWindow w(kMainStyle, RECT{40, 30, 840, 630}, "tq-display-loss");
    ShowWindow(w.hwnd, SW_SHOW);
    ASSERT_NE(session.SdlWindowOf(w.hwnd), nullptr);
    ASSERT_TRUE(tqgtk::InstallDialogView());
    tqtest::DrainMessages();
    ASSERT_EQ(::kill(std::atoi(server), SIGTERM), 0);
    for (int i = 0; i < 3000 && w.Of(WM_ENDSESSION).empty(); ++i) {
        Sleep(10);
        tqtest::DrainMessages();
    }
    ASSERT_EQ(w.Of(WM_ENDSESSION).size(), 1u);
    EXPECT_EQ(w.Of(WM_ENDSESSION)[0].wParam, static_cast<WPARAM>(TRUE));
    // Hiding, showing and destroying a window wait for the server's answer in SDL.
    ShowWindow(w.hwnd, SW_HIDE);
    ShowWindow(w.hwnd, SW_SHOW);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    tqtest::DrainMessages();
    DestroyWindow(w.hwnd);
}

// The colour of a pixel of an X window as the server holds it ("RRGGBB"), read by another client.
std::string WindowPixel(unsigned long window, int x, int y) {
    const std::string command = "import -window " + std::to_string(window) + " png:- 2>/dev/null | convert - -format '%[hex:p{" +
                                std::to_string(x) + "," + std::to_string(y) + "}]' info: 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// Under a real X server, on the window's own surface: a whole frame goes through SDL (which waits
// for the server), a small change of the next one is sent with its pixels and waits for nothing,
// and the server shows both where they belong.
TEST(PresentOnXServer, ASmallChangeIsSentWithoutARoundTrip) {
    if (!std::getenv("TQ_DISPLAY_XVFB_CHILD")) {
        if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v import >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "Xvfb or ImageMagick missing";
        RunUnderXServer("PresentOnXServer.*");
        return;
    }
    setenv("TQ_PRESENTER", "surface", 1);
    tqsdl::CDisplaySession session;
    ASSERT_FALSE(session.IsHeadless());
    RecordingWindow w(kMainStyle, RECT{40, 30, 840, 630}, "tq-present-xvfb");
    ShowWindow(w.hwnd, SW_SHOW);
    SDL_Window* sdl = session.SdlWindowOf(w.hwnd);
    ASSERT_NE(sdl, nullptr);
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    ASSERT_GT(width, 140);
    ASSERT_GT(height, 240);
    tqsdl::CPresentWindow presenter(sdl);
    ASSERT_TRUE(presenter.UsesWindowSurface());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0x0000FFu);
    tqd3d::PresentFrame frame{pixels.data(), width * 4, width, height, D3DFMT_X8R8G8B8, nullptr, nullptr, nullptr};
    frame.picture = 1;
    presenter.Show(frame);
    EXPECT_TRUE(presenter.WaitedForServer());
    // A rectangle of odd width and height, and one of a single pixel.
    const RECT changed[] = {{101, 200, 134, 231}, {7, 9, 8, 10}};
    for (const RECT& r : changed)
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) pixels[static_cast<std::size_t>(y) * width + x] = 0xFF0000u;
    frame.picture = 2;
    frame.previous = 1;
    frame.changedOnly = true;
    frame.changed = changed;
    presenter.Show(frame);
    EXPECT_FALSE(presenter.WaitedForServer());
    const unsigned long id = tqsdl::X11WindowId(sdl);
    ASSERT_NE(id, 0u);
    // The other client's view comes after the server has taken our requests.
    for (int i = 0; i < 40 && WindowPixel(id, 101, 200) != "FF0000"; ++i) Sleep(50);
    const struct {
        int x, y;
        const char* colour;
    } expected[] = {{101, 200, "FF0000"}, {133, 230, "FF0000"}, {100, 200, "0000FF"}, {134, 230, "0000FF"},
                    {101, 231, "0000FF"}, {7, 9, "FF0000"},     {8, 9, "0000FF"},     {width - 1, height - 1, "0000FF"}};
    for (const auto& e : expected) EXPECT_EQ(WindowPixel(id, e.x, e.y), e.colour) << e.x << "," << e.y;
}

// Under a real X server: a module's cursor shows as an SDL cursor of its own, made once; the
// arrow as SDL's arrow.
TEST(CursorOnXServer, AModulesCursorShowsAsAnSdlCursorOfItsOwn) {
    if (!std::getenv("TQ_DISPLAY_XVFB_CHILD")) {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb missing";
        RunUnderXServer("CursorOnXServer.*");
        return;
    }
    HMODULE module = LoadLibraryA("accel_fixture.dll");
    ASSERT_NE(module, nullptr);
    HCURSOR dart = LoadCursorA(module, MAKEINTRESOURCEA(5));
    ASSERT_NE(dart, nullptr);
    {
        tqsdl::CDisplaySession session;
        ASSERT_FALSE(session.IsHeadless());
        ASSERT_TRUE(session.IsOpen());  // SDL video has started (on X it starts in the background)
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        SDL_Cursor* arrow = SDL_GetCursor();
        SetCursor(dart);
        SDL_Cursor* shown = SDL_GetCursor();
        EXPECT_NE(shown, nullptr);
        EXPECT_NE(shown, arrow);
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        EXPECT_EQ(SDL_GetCursor(), arrow);
        SetCursor(dart);
        EXPECT_EQ(SDL_GetCursor(), shown) << "made once";
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    }
    FreeLibrary(module);
}

}  // namespace
