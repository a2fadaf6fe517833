#include "Platform/sdl/SdlDisplay.h"

#include <windows.h>

#include "Platform/d3d9/D3D9Debug.h"
#include "Platform/gdi/GdiObjects.h"
#include "Platform/sdl/PresentWindow.h"
#include "Platform/sdl/SdlCursor.h"
#include "Platform/sdl/SdlMessageBox.h"
#include "Platform/sdl/X11Connection.h"
#include "Platform/win32/PeerWindows.h"
#include "Platform/win32/WinText.h"
#include "Platform/win32/Window.h"
#include "Platform/x11/X11Desktop.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tqsdl {

class CSdlWindow;

// What starting SDL video found.
struct VideoStart {
    bool ok = false;
    std::string error;
    bool headless = true;
    std::optional<tqwin::DesktopModel> desktop;
};

VideoStart StartVideo() {
    VideoStart start;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        start.error = SDL_GetError();
        return start;
    }
    start.ok = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string_view name = driver ? driver : "";
    start.headless = name == "dummy" || name == "offscreen";
    SDL_DisplayMode mode{};
    if (!start.headless && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        tqwin::DesktopModel desktop;
        desktop.width = mode.w;
        desktop.height = mode.h;
        desktop.refreshRate = mode.refresh_rate > 0 ? mode.refresh_rate : 60;
        desktop.bitsPerPixel = SDL_BYTESPERPIXEL(mode.format) >= 3 ? 32 : 16;
        desktop.workArea = RECT{0, 0, mode.w, mode.h};
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
            desktop.workArea = RECT{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
        start.desktop = desktop;
    }
    return start;
}

bool SameDesktop(const tqwin::DesktopModel& a, const tqwin::DesktopModel& b) {
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
           a.refreshRate == b.refreshRate && std::memcmp(&a.workArea, &b.workArea, sizeof a.workArea) == 0;
}

class CDisplayState {
public:
    DWORD videoThread = 0;
    bool open = false;
    std::atomic<bool> headless = true;  // read on any thread
    // On an X display whose desktop was read at once, SDL video starts on `starter` while the
    // program goes on; the video thread takes the start (Ready) when it first needs SDL, and
    // windows made before that get their SDL windows then.
    std::thread starter;
    std::shared_future<void> started;  // set when `starter` is done
    bool ready = true;                 // the start was taken (video thread)
    VideoStart start;
    std::optional<tqwin::DesktopModel> probed;
    bool hooked = false;  // the session's hooks are in (the layer's backend, pump, sinks)
    bool boxes = false;   // and the message box presenter
    mutable std::mutex lock;  // the tables below
    std::map<Uint32, HWND> byId;
    std::map<HWND, CSdlWindow*> windows;  // handles grow with creation: the first is the oldest
    std::vector<std::function<void()>> pending;
    std::map<WORD, SDL_Cursor*> cursors;
    // What the host shows (video thread): a program that sets the same cursor every frame costs
    // nothing, where SDL would define it on every window again and flush the X connection.
    bool cursorKnown = false;
    bool cursorVisible = false;
    HCURSOR cursorShown = nullptr;
    // Module cursors, each with its picture kept so that its handle cannot come back as another's.
    std::map<HCURSOR, std::pair<std::shared_ptr<const tqwin::CursorPicture>, SDL_Cursor*>> pictureCursors;
    bool pumping = false;  // the pump's thread only
    // The pump's thread only: SDL's X connection (once a window exists), and when the pump last ran
    // SDL's event loop and last found something to do.
    std::unique_ptr<CX11Connection> x11;
    Uint64 lastFullPump = 0;
    Uint64 lastBusyPump = 0;
    std::atomic<bool> presented{false};  // a frame was shown (a round trip) since the pump last looked

    bool OnVideoThread() const { return GetCurrentThreadId() == videoThread; }

    void RunOnVideoThread(std::function<void()> work) {
        if (X11ConnectionLost()) return;
        if (OnVideoThread() && ready) {
            work();
            return;
        }
        std::lock_guard guard(lock);
        pending.push_back(std::move(work));
    }

    CSdlWindow* Find(HWND hwnd) const {
        auto it = windows.find(hwnd);
        return it == windows.end() ? nullptr : it->second;
    }

    HWND HandleOf(Uint32 id) const {
        std::lock_guard guard(lock);
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }

    HWND MainWindow() const {
        std::lock_guard guard(lock);
        return windows.empty() ? nullptr : windows.begin()->first;
    }

    void TakeStart();
    void Ready();
    void Pump();
    // Whether SDL's event loop would find nothing: no X input queued or readable, none in SDL's
    // queue, and no reason to run it anyway.
    bool Quiet(Uint64 now);
    void Handle(const SDL_Event& e);
    void ShowCursorShape(bool visible, HCURSOR shape);
};

class CSdlWindow : public tqwin::WindowBackend {
public:
    CSdlWindow(CDisplayState& state, HWND hwnd) : state_(state), hwnd_(hwnd) {}
    ~CSdlWindow() override { Close(); }

    SDL_Window* Sdl() const { return window_; }
    HWND Handle() const { return hwnd_; }
    CPresentWindow* Presenter() const { return presenter_.get(); }  // under the state's lock
    bool IsFullScreen() const { return fullScreen_; }

    void Created(tqwin::Window& w) override {
        {
            std::lock_guard guard(state_.lock);
            state_.windows[hwnd_] = this;
        }
        if (state_.ready) Make(w);  // otherwise once SDL video has started (CDisplayState::Ready)
    }

    // Video thread: the SDL window, in the window's placement; a window SDL cannot show is left out.
    void Make(tqwin::Window& w) {
        if (window_) return;
        if (state_.open && !X11ConnectionLost()) {
            const std::string title = tqwin::Cp932ToUtf8(w.text);
            RECT client{};
            tqwin::ClientRectOnScreen(hwnd_, client);
            window_ = SDL_CreateWindow(title.c_str(), client.left, client.top,
                                       std::max<int>(client.right - client.left, 1),
                                       std::max<int>(client.bottom - client.top, 1), SDL_WINDOW_HIDDEN);
        }
        if (!window_) {
            std::lock_guard guard(state_.lock);
            state_.windows.erase(hwnd_);
            return;
        }
        ReturnOnX11Loss(window_);
        if (w.windowClass) SetIcon(w.windowClass->icon);
        const unsigned long nativeId = X11WindowId(window_);
        {
            std::lock_guard guard(state_.lock);
            state_.byId[SDL_GetWindowID(window_)] = hwnd_;
            nativeId_ = nativeId;
        }
        Apply(false);
    }

    // A window manager puts a new window's frame where the window asked for its client area, until
    // it has framed the window and SDL knows the frame: of the first moves it reports, one that is
    // off by just the frame is set right instead of taken, so that the client area is where the
    // window was placed (the place stored at the end crept down by the frame's height at every
    // start). True for a move set right.
    bool SetRightAfterPlacing(POINT at) {
        if (placing_ == 0) return false;
        --placing_;
        RECT client{};
        tqwin::ClientRectOnScreen(hwnd_, client);
        int top = 0, left = 0;
        if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) != 0 || (top == 0 && left == 0) ||
            at.x - client.left != left || at.y - client.top != top)
            return false;
        placing_ = 0;
        SDL_SetWindowPosition(window_, client.left, client.top);
        return true;
    }

    void Destroying(tqwin::Window&) override { Close(); }
    void StyleChanged(tqwin::Window&) override { Schedule(false); }
    void Placed(tqwin::Window&, bool fromHost) override {
        // A window shown on the video thread is on the screen when ShowWindow returns (as on
        // Windows), not at the next pump: start-up shows the window before it creates the device.
        if (!fromHost && state_.OnVideoThread() && window_ &&
            (SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) &&
            (static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE)) & WS_VISIBLE)) {
            Apply(false);
            return;
        }
        // Before SDL video has started, showing a window waits for the start, which then makes it.
        if (!fromHost && state_.OnVideoThread() && !state_.ready &&
            (static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE)) & WS_VISIBLE)) {
            state_.Ready();
            return;
        }
        Schedule(fromHost);
    }

    void TextChanged(tqwin::Window& w) override {
        std::string title = tqwin::Cp932ToUtf8(w.text);
        HWND hwnd = hwnd_;
        CDisplayState& state = state_;
        state_.RunOnVideoThread([&state, hwnd, title] {
            std::lock_guard guard(state.lock);
            if (CSdlWindow* self = state.Find(hwnd); self && self->window_) SDL_SetWindowTitle(self->window_, title.c_str());
        });
    }

    unsigned long NativeId() const override {
        std::lock_guard guard(state_.lock);
        return nativeId_;
    }

    void Raise(tqwin::Window&) override {
        HWND hwnd = hwnd_;
        CDisplayState& state = state_;
        state_.RunOnVideoThread([&state, hwnd] {
            std::lock_guard guard(state.lock);
            if (CSdlWindow* self = state.Find(hwnd); self && self->window_) SDL_RaiseWindow(self->window_);
        });
    }

    // Video thread: SDL's window takes the window's placement.
    void Apply(bool fromHost) {
        if (!window_ || X11ConnectionLost()) return;
        const auto style = static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE));
        const bool visible = (style & WS_VISIBLE) != 0;
        const bool minimised = (style & WS_MINIMIZE) != 0;
        const bool caption = (style & WS_CAPTION) == WS_CAPTION;
        RECT outer{};
        RECT client{};
        GetWindowRect(hwnd_, &outer);
        tqwin::ClientRectOnScreen(hwnd_, client);
        const tqwin::DesktopModel desktop = tqwin::Desktop();
        const bool coversScreen = outer.left <= 0 && outer.top <= 0 && outer.right >= desktop.width &&
                                  outer.bottom >= desktop.height;
        const bool fullScreen = !caption && !minimised && coversScreen;
        if (fullScreen != fullScreen_) {
            SDL_SetWindowFullscreen(window_, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            fullScreen_ = fullScreen;
            // Back in a frame, the window manager places the window anew.
            if (!fullScreen) placing_ = 3;
        }
        if (!fullScreen && !minimised) {
            SDL_SetWindowBordered(window_, caption ? SDL_TRUE : SDL_FALSE);
            const int width = std::max<int>(client.right - client.left, 1);
            const int height = std::max<int>(client.bottom - client.top, 1);
            int w = 0;
            int h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            if (w != width || h != height) SDL_SetWindowSize(window_, width, height);
            if (!fromHost) {
                int x = 0;
                int y = 0;
                SDL_GetWindowPosition(window_, &x, &y);
                if (x != client.left || y != client.top) SDL_SetWindowPosition(window_, client.left, client.top);
            }
        }
        const Uint32 flags = SDL_GetWindowFlags(window_);
        if (visible && (flags & SDL_WINDOW_HIDDEN)) SDL_ShowWindow(window_);
        if (!visible && !(flags & SDL_WINDOW_HIDDEN)) SDL_HideWindow(window_);
        if (!fromHost && visible) {
            if (minimised && !(flags & SDL_WINDOW_MINIMIZED)) SDL_MinimizeWindow(window_);
            if (!minimised && (flags & SDL_WINDOW_MINIMIZED)) SDL_RestoreWindow(window_);
        }
    }

    void Show(const tqd3d::PresentFrame& frame) {  // under the state's lock, video thread
        if (!window_ || X11ConnectionLost()) return;
        if (!presenter_) presenter_ = std::make_unique<CPresentWindow>(window_);
        presenter_->Show(frame);
        if (presenter_->WaitedForServer()) state_.presented = true;
    }

private:
    int placing_ = 3;  // moves still to set right (SetRightAfterPlacing)

    // The class icon (a picture of the GDI layer) as the host window's icon.
    void SetIcon(HICON icon) {
        auto image = icon ? tqgdi::LookupImage(icon) : nullptr;
        if (!image || image->width <= 0 || image->height <= 0 ||
            image->pixels.size() < static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4)
            return;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image->pixels.data(), image->width, image->height, 32,
                                                                  image->width * 4, SDL_PIXELFORMAT_BGRA32);
        if (!surface) return;
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
    }

    // Changes are applied at the next pump, together: a style change followed by a move is one step
    // for the host window, not two.
    void Schedule(bool fromHost) {
        std::lock_guard guard(state_.lock);
        dirtyFromHost_ = dirty_ ? (dirtyFromHost_ && fromHost) : fromHost;
        if (dirty_) return;
        dirty_ = true;
        HWND hwnd = hwnd_;
        CDisplayState& state = state_;
        state_.pending.push_back([&state, hwnd] {
            CSdlWindow* self = nullptr;
            bool fromHostOnly = false;
            {
                std::lock_guard inner(state.lock);
                self = state.Find(hwnd);
                if (!self) return;
                fromHostOnly = self->dirtyFromHost_;
                self->dirty_ = false;
            }
            self->Apply(fromHostOnly);
        });
    }

    void Close() {
        {
            std::lock_guard guard(state_.lock);
            if (state_.Find(hwnd_) == this) state_.windows.erase(hwnd_);
            if (!window_) return;
            state_.byId.erase(SDL_GetWindowID(window_));
            presenter_.reset();
            nativeId_ = 0;
        }
        // Without its server SDL would wait for ever for the window to go: it is left to the
        // process's end.
        if (!X11ConnectionLost()) SDL_DestroyWindow(window_);
        window_ = nullptr;
    }

    CDisplayState& state_;
    HWND hwnd_;
    SDL_Window* window_ = nullptr;
    unsigned long nativeId_ = 0;  // under the state's lock
    std::unique_ptr<CPresentWindow> presenter_;
    bool fullScreen_ = false;
    bool dirty_ = false;         // an Apply is pending (under the state's lock)
    bool dirtyFromHost_ = true;  // every pending change came from the host window
};

namespace {

tqwin::MouseButton ButtonOf(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_RIGHT: return tqwin::MouseButton::Right;
    case SDL_BUTTON_MIDDLE: return tqwin::MouseButton::Middle;
    case SDL_BUTTON_X1: return tqwin::MouseButton::X1;
    case SDL_BUTTON_X2: return tqwin::MouseButton::X2;
    default: return tqwin::MouseButton::Left;
    }
}

SDL_SystemCursor SdlCursorOf(WORD id) {
    switch (id) {
    case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514: return SDL_SYSTEM_CURSOR_WAIT;
    case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645: return SDL_SYSTEM_CURSOR_SIZENS;
    case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648: return SDL_SYSTEM_CURSOR_NO;
    case 32649: return SDL_SYSTEM_CURSOR_HAND;
    case 32650: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// Screen position of a point of the SDL window, scaled when the host window's size differs
// from the client area (full screen on a desktop of another size).
POINT ScreenPoint(SDL_Window* window, HWND hwnd, int x, int y) {
    RECT client{};
    tqwin::ClientRectOnScreen(hwnd, client);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const LONG cw = client.right - client.left;
    const LONG ch = client.bottom - client.top;
    if (w > 0 && h > 0 && cw > 0 && ch > 0 && (w != cw || h != ch)) {
        x = static_cast<int>(static_cast<long long>(x) * cw / w);
        y = static_cast<int>(static_cast<long long>(y) * ch / h);
    }
    return POINT{client.left + x, client.top + y};
}

}  // namespace

void CDisplayState::ShowCursorShape(bool visible, HCURSOR shape) {
    if (cursorKnown && visible == cursorVisible && (!visible || shape == cursorShown)) return;
    cursorKnown = true;
    cursorVisible = visible;
    cursorShown = shape;
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    if (!visible) return;
    if (auto picture = tqwin::CursorPictureOf(shape)) {
        auto& [kept, cursor] = pictureCursors[shape];
        if (kept != picture) {
            if (cursor) SDL_FreeCursor(cursor);
            kept = picture;
            cursor = CreateSdlCursor(*picture);
        }
        if (cursor) {
            SDL_SetCursor(cursor);
            return;
        }
    }
    const WORD id = tqwin::SystemCursorId(shape);
    SDL_Cursor*& cursor = cursors[id];
    if (!cursor) cursor = SDL_CreateSystemCursor(SdlCursorOf(id));
    if (cursor) SDL_SetCursor(cursor);
}

void CDisplayState::TakeStart() {
    if (!start.ok) {
        std::fprintf(stderr, "[display] SDL video unavailable: %s\n", start.error.c_str());
        open = false;
        headless = true;
        return;
    }
    open = true;
    headless = start.headless;
    SDL_EnableScreenSaver();  // the program asks for the display itself (SetThreadExecutionState)
    // SDL's own reading of the desktop holds from now on where it differs from the quick one.
    if (start.desktop && !(probed && SameDesktop(*probed, *start.desktop))) tqx11::UseDesktop(*start.desktop);
}

void CDisplayState::Ready() {
    if (ready || !OnVideoThread()) return;
    starter.join();
    ready = true;
    TakeStart();
    std::vector<CSdlWindow*> waiting;
    {
        std::lock_guard guard(lock);
        for (auto& [hwnd, w] : windows) waiting.push_back(w);
    }
    for (CSdlWindow* w : waiting)
        if (auto window = tqwin::LookupWindow(w->Handle())) w->Make(*window);
}

void CDisplayState::Pump() {
    if (!OnVideoThread() || !open || pumping) return;
    // Until SDL video has started there are no SDL windows and no events: nothing waits for it.
    const bool starting = !ready && started.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    if (!starting) Ready();
    if (!open) return;
    pumping = true;
    if (!starting && !X11ConnectionLost()) {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard guard(lock);
            work.swap(pending);
        }
        for (auto& w : work) w();
        const Uint64 now = SDL_GetTicks64();
        if (!work.empty() || !Quiet(now)) {
            bool busy = !work.empty();
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                Handle(e);
                busy = true;
            }
            lastFullPump = now;
            if (busy) lastBusyPump = now;
        }
    }
    tqwin::ServePeerWindows();
    pumping = false;
}

bool CDisplayState::Quiet(Uint64 now) {
    // Soon after something happened (an input method answers over a connection of its own) and now
    // and then (SDL's own timers: focus changes, joystick hot-plug, the screen saver) the event loop
    // runs regardless. A focus change SDL holds back for 200 ms falls in the busy span its event
    // starts; hot-plug and the screen saver can wait a quarter of a second.
    constexpr Uint64 kBusyMs = 250;
    constexpr Uint64 kFullEveryMs = 250;
    if (now - lastBusyPump < kBusyMs || now - lastFullPump >= kFullEveryMs) return false;
    if (!x11) {
        std::lock_guard guard(lock);
        if (windows.empty() || !windows.begin()->second->Sdl()) return false;
        x11 = std::make_unique<CX11Connection>(windows.begin()->second->Sdl());
    }
    const bool roundTrip = presented.exchange(false);
    return x11->IsOpen() && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0 &&
           x11->NothingToRead(roundTrip);
}

void CDisplayState::Handle(const SDL_Event& e) {
    auto sdlWindow = [&](Uint32 id) -> SDL_Window* { return SDL_GetWindowFromID(id); };
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const tqwin::KeyCode code = tqwin::KeyFromUsage(e.key.keysym.scancode, (SDL_GetModState() & KMOD_NUM) != 0);
        if (code.vk) tqwin::InputKey(tqwin::KeyInput{code.vk, code.scan, code.extended, e.type == SDL_KEYUP});
        break;
    }
    case SDL_TEXTINPUT: tqwin::InputText(tqwin::Utf8ToCp932(e.text.text)); break;
    case SDL_MOUSEMOTION:
        if (HWND hwnd = HandleOf(e.motion.windowID))
            tqwin::InputMouseMove(ScreenPoint(sdlWindow(e.motion.windowID), hwnd, e.motion.x, e.motion.y), hwnd);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (HWND hwnd = HandleOf(e.button.windowID)) {
            const POINT p = ScreenPoint(sdlWindow(e.button.windowID), hwnd, e.button.x, e.button.y);
            POINT now{};
            GetCursorPos(&now);
            if (now.x != p.x || now.y != p.y) tqwin::InputMouseMove(p, hwnd);
            tqwin::InputMouseButton(ButtonOf(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
        }
        break;
    case SDL_MOUSEWHEEL: {
        const float notches = e.wheel.preciseY != 0.0f ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
        const int sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        tqwin::InputWheel(sign * static_cast<int>(std::lround(notches * WHEEL_DELTA)));
        break;
    }
    case SDL_WINDOWEVENT: {
        HWND hwnd = HandleOf(e.window.windowID);
        if (!hwnd) break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: PostMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: tqwin::HostActivated(hwnd); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: tqwin::HostDeactivated(hwnd); break;
        case SDL_WINDOWEVENT_MINIMIZED: tqwin::HostMinimised(hwnd, true); break;
        case SDL_WINDOWEVENT_RESTORED: tqwin::HostMinimised(hwnd, false); break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            // The maximise button asks the program (which switches to full screen).
            if (SDL_Window* w = sdlWindow(e.window.windowID)) SDL_RestoreWindow(w);
            PostMessageA(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            break;
        case SDL_WINDOWEVENT_MOVED: {
            CSdlWindow* self = nullptr;
            bool full;
            {
                std::lock_guard guard(lock);
                self = Find(hwnd);
                full = !self || self->IsFullScreen();
            }
            const POINT at{e.window.data1, e.window.data2};
            if (!full && !IsIconic(hwnd) && !self->SetRightAfterPlacing(at)) tqwin::HostMoved(hwnd, at);
            break;
        }
        case SDL_WINDOWEVENT_LEAVE: tqwin::InputMouseLeft(hwnd); break;
        case SDL_WINDOWEVENT_EXPOSED: {  // a device may present nothing new for a long time
            std::lock_guard guard(lock);
            if (CSdlWindow* self = Find(hwnd); self && self->Presenter()) self->Presenter()->Repaint();
            break;
        }
        default: break;
        }
        break;
    }
    case SDL_QUIT:  // SDL's own signal handlers, when another part installed them
        if (HWND main = MainWindow()) PostMessageA(main, WM_CLOSE, 0, 0);
        break;
    default: break;
    }
}

CDisplaySession::CDisplaySession() : state_(std::make_unique<CDisplayState>()) {
    CDisplayState& s = *state_;
    s.videoThread = GetCurrentThreadId();
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Termination signals end the session (a quit without the question), not close the window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    tqwin::EndSessionOnTerminationSignals();
    EndSessionOnX11Loss();  // and so does the X server going away
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // On X the desktop is read at once and SDL video starts in the background: the program's own
    // start-up runs meanwhile, and showing the first window waits for SDL.
    std::optional<tqx11::X11DesktopProbe> probe = tqx11::X11DesktopApplies() ? tqx11::ProbeX11Desktop() : std::nullopt;
    if (probe) {
        s.probed = probe->desktop;
        s.open = true;
        s.headless = false;
        s.ready = false;
        tqx11::UseDesktop(*s.probed);
        std::promise<void> done;
        s.started = done.get_future().share();
        s.starter = std::thread([&s, done = std::move(done), connection = std::move(probe->connection)]() mutable {
            s.start = StartVideo();
            connection.reset();  // SDL holds its own now
            SDL_TLSCleanup();    // SDL's per-thread data (its error text) ends with the thread
            done.set_value();
        });
        tqwin::SetHostStartWait([started = s.started] {
            std::shared_future<void> mine = started;
            mine.wait();
        });
    } else {
        s.start = StartVideo();
        s.TakeStart();
        if (!s.open) return;
    }
    s.hooked = true;

    if (!s.headless) {
        s.boxes = true;
        tqwin::SetMessageBoxPresenter([&s](HWND owner, const std::string& text, const std::string& caption, UINT type) {
            SDL_Window* parent = nullptr;
            tqwin::WaitForHostStart();
            if (s.OnVideoThread()) {
                s.Ready();
                std::lock_guard guard(s.lock);
                if (CSdlWindow* w = s.Find(tqwin::TopLevelOf(owner))) parent = w->Sdl();
            }
            return ShowSdlMessageBox(parent, text, caption, type);
        });
    }

    tqwin::SetWindowBackendFactory([&s](tqwin::Window& w) -> std::unique_ptr<tqwin::WindowBackend> {
        if ((w.style & WS_CHILD) || !s.OnVideoThread()) return nullptr;
        // Dialogs show through the dialog view; tooltips show nothing.
        if (w.windowClass && (tqwin::FoldAscii(w.windowClass->name) == "#32770" ||
                              tqwin::FoldAscii(w.windowClass->name) == "tooltips_class32"))
            return nullptr;
        return std::make_unique<CSdlWindow>(s, w.handle);
    });
    tqwin::SetInputPump([&s] { s.Pump(); }, 10);
    tqd3d::SetPresentSink([&s](const tqd3d::PresentFrame& frame) {
        if (!s.OnVideoThread()) return;
        s.Ready();
        std::lock_guard guard(s.lock);
        if (CSdlWindow* w = s.Find(frame.window)) w->Show(frame);
    });
    tqwin::SetCursorHost(tqwin::CursorHost{
        [&s](bool visible, HCURSOR shape) { s.RunOnVideoThread([&s, visible, shape] { s.ShowCursorShape(visible, shape); }); },
        [&s](POINT p) {
            if (!s.headless) s.RunOnVideoThread([p] { SDL_WarpMouseGlobal(p.x, p.y); });
        }});
    tqwin::SetScreenSaverHook([&s](bool keepOn) {
        s.RunOnVideoThread([keepOn] { keepOn ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver(); });
    });
}

CDisplaySession::~CDisplaySession() {
    CDisplayState& s = *state_;
    if (!s.ready) {  // never needed: the start is waited for, and no window is made now
        s.starter.join();
        s.ready = true;
    }
    tqwin::SetHostStartWait(nullptr);
    if (!s.hooked) return;
    tqwin::SetScreenSaverHook(nullptr);
    tqwin::SetCursorHost(tqwin::CursorHost{});
    tqd3d::SetPresentSink(nullptr);
    tqwin::SetInputPump(nullptr, 0);
    tqwin::StopServingPeerWindows();
    tqwin::SetWindowBackendFactory(nullptr);
    if (s.boxes) tqwin::SetMessageBoxPresenter(nullptr);
    // Windows that outlive the session go on headless.
    std::vector<HWND> left;
    {
        std::lock_guard guard(s.lock);
        for (auto& [hwnd, w] : s.windows) left.push_back(hwnd);
    }
    for (HWND hwnd : left)
        if (auto w = tqwin::LookupWindow(hwnd)) w->backend.reset();
    if (!s.start.ok || X11ConnectionLost()) return;
    for (auto& [id, cursor] : s.cursors) SDL_FreeCursor(cursor);
    for (auto& [handle, kept] : s.pictureCursors)
        if (kept.second) SDL_FreeCursor(kept.second);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool CDisplaySession::IsOpen() const {
    state_->Ready();
    return state_->open;
}
bool CDisplaySession::IsHeadless() const { return state_->headless; }

SDL_Window* CDisplaySession::SdlWindowOf(HWND window) const {
    state_->Ready();
    std::lock_guard guard(state_->lock);
    CSdlWindow* w = state_->Find(window);
    return w ? w->Sdl() : nullptr;
}

CPresentWindow* CDisplaySession::PresenterOf(HWND window) const {
    state_->Ready();
    std::lock_guard guard(state_->lock);
    CSdlWindow* w = state_->Find(window);
    return w ? w->Presenter() : nullptr;
}

HWND CDisplaySession::MainWindow() const { return state_->MainWindow(); }

void CDisplaySession::Pump() { state_->Pump(); }

}  // namespace tqsdl
