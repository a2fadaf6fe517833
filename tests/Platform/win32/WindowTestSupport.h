// A top-level test window that records every message its procedure sees, and the queue drain the
// tests use after injecting input.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include "Platform/win32/WinKeyboard.h"

#include <algorithm>
#include <vector>

namespace tqtest {

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The object and its window are tied by address: the constructor passes this to CreateWindowExA
// and Proc stores it in the window's user data. The object must therefore stay in place for as
// long as the window exists.
class RecordingWindow {
public:
    // The default rectangle is 406 x 325 outside, which leaves a client area of 400 x 300 starting
    // at (103, 122).
    explicit RecordingWindow(DWORD style = WS_CAPTION | WS_SYSMENU, RECT rect = RECT{100, 100, 506, 425},
                             const char* title = "recording", HWND parent = nullptr, DWORD exStyle = 0) {
        Register();
        // Messages sent during creation reach Proc before this assignment, so Proc works with its
        // own handle parameter and not with the member.
        hwnd = CreateWindowExA(exStyle, kClass, title, style, rect.left, rect.top, rect.right - rect.left,
                               rect.bottom - rect.top, parent, nullptr, nullptr, this);
    }
    ~RecordingWindow() {
        // A test may have destroyed the window already, for example through closeDestroys.
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    // A copy would share the handle, and the window's user data would still point to the first
    // object.
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    std::vector<Seen> Of(UINT message) const {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.message == message) out.push_back(s);
        return out;
    }
    // The messages of `wanted` in the order they came.
    std::vector<UINT> Sequence(std::initializer_list<UINT> wanted) const {
        std::vector<UINT> out;
        for (const Seen& s : seen)
            if (std::find(wanted.begin(), wanted.end(), s.message) != wanted.end()) out.push_back(s.message);
        return out;
    }
    void Clear() { seen.clear(); }

    HWND hwnd = nullptr;
    std::vector<Seen> seen;
    bool closeDestroys = false;
    LRESULT hitAnswer = 0;  // non-zero: WM_NCHITTEST answers it

    static constexpr const char* kClass = "TqRecordingWindow";

private:
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (message == WM_NCCREATE) {
            // WM_NCCREATE brings the pointer given to CreateWindowExA. Storing it now lets the
            // following messages find their object.
            self = static_cast<RecordingWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        // No object is known before WM_NCCREATE, so such messages get default handling and are not
        // recorded.
        if (!self) return DefWindowProcA(hwnd, message, wParam, lParam);
        // Recorded before it is handled, so messages sent from inside the default handling appear
        // after their cause, such as WM_CLOSE after WM_SYSCOMMAND.
        self->seen.push_back(Seen{message, wParam, lParam});
        if (message == WM_CLOSE && !self->closeDestroys) return 0;
        if (message == WM_NCHITTEST && self->hitAnswer) return self->hitAnswer;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }

    static void Register() {
        // A static local runs the registration once per process; the windows created later reuse
        // the class.
        static const bool registered = [] {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &Proc;
            wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            wc.lpszClassName = kClass;
            return RegisterClassExA(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
    }
};

// The window's messages in [first, last] are exactly `expected` (lParam compared as 32 bits).
inline void ExpectMessages(const RecordingWindow& w, UINT first, UINT last, const std::vector<Seen>& expected) {
    std::vector<Seen> got;
    for (const Seen& s : w.seen)
        if (s.message >= first && s.message <= last) got.push_back(s);
    // Stops here on a length mismatch, as the loop below indexes both lists with the same counter.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].message, expected[i].message) << i;
        EXPECT_EQ(got[i].wParam, expected[i].wParam) << i;
        // The cut to 32 bits keeps a value such as 0xC01E0001 equal whether or not it was
        // sign-extended into a 64-bit LPARAM.
        EXPECT_EQ(static_cast<DWORD>(got[i].lParam), static_cast<DWORD>(expected[i].lParam)) << i;
    }
}

// Hands out everything queued for the calling thread, keys through TranslateMessage as a loop does.
inline void DrainMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The window layer's process-wide input and activation state back to the start.
inline void ResetWindowLayer() {
    tqwin::ResetActivation();
    tqwin::ResetInputState();
    tqwin::ResetKeyState();
    tqwin::ResetSystemState();
}

inline INPUT KeyInputOf(WORD vk, bool up = false, DWORD flags = 0) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = flags | (up ? KEYEVENTF_KEYUP : 0);
    return in;
}

inline INPUT MouseInputOf(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.mouseData = data;
    return in;
}

// Taken by value so that SendInput gets a writable array. The result is the number of events
// accepted, and the messages still have to be drained afterwards.
inline UINT Send(std::vector<INPUT> inputs) {
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

}  // namespace tqtest
