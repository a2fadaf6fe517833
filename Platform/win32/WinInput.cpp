/*
 * Turns host keyboard, text, mouse and wheel input into Win32 window messages, and answers the
 * cursor, tracking and SendInput calls from the same remembered state. SendInput unpacks its
 * records into the Input functions, which update one process-wide state under its lock, choose a
 * target window and post to it. Moves and button changes first ask the target for a hit test and
 * its cursor, and are posted only for client-area hits. Button and wheel events carry no position,
 * so the move must be reported before them. The lock is released before window messages are sent
 * or posted, because a window procedure may call back into these functions.
 */
#include "Platform/win32/WinInput.h"

#include "Platform/win32/CursorResource.h"
#include "Platform/win32/WinError.h"
#include "Platform/win32/WinKeyboard.h"
#include "Platform/win32/WinModule.h"
#include "Platform/win32/WinSystem.h"
#include "Platform/win32/WinText.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>
#include <utility>

namespace tqwin {
namespace {

// The one lock guards every other field. It is not recursive, so code that holds it must not call
// a function here that takes it again.
struct InputState {
    std::mutex lock;
    POINT cursor{0, 0};
    unsigned buttons = 0;  // bit per MouseButton
    // Indexed by virtual key. InputKey folds the left and right modifier codes into VK_SHIFT,
    // VK_CONTROL and VK_MENU first, so those generic entries are the ones to test.
    std::array<bool, 256> down{};
    // The window owed a WM_MOUSELEAVE. It is cleared before the message is posted, so one request
    // gives one message.
    HWND tracked = nullptr;  // TME_LEAVE
    HWND lastOver = nullptr;  // the backend window the pointer was last reported over
    // The pointer may show while this is zero or more.
    int showCount = 0;
    HCURSOR cursorShape = nullptr;
    bool shapeSet = false;  // before the first SetCursor the arrow shows
    CursorHost host;
};

// Allocated once and never deleted, so input that arrives while other statics are being destroyed
// still finds a live lock.
InputState& State() {
    static auto& state = *new InputState;
    return state;
}

// ---- cursors ----

struct SystemCursor {
    WORD id;
    int unused = 0;
};
// The address of an entry is its cursor handle, so entries must stay where they are for the life
// of the process. Arrow() relies on the arrow being first.
SystemCursor kCursors[] = {{32512}, {32513}, {32514}, {32515}, {32516}, {32642}, {32643},
                           {32644}, {32645}, {32646}, {32648}, {32649}, {32650}, {32651}};

HCURSOR CursorHandle(SystemCursor& c) { return reinterpret_cast<HCURSOR>(&c); }
HCURSOR Arrow() { return CursorHandle(kCursors[0]); }

// Under the state lock: what the host should show now.
void NotifyCursorLocked(InputState& s) {
    // A null shape hides the pointer even when the count allows it. The host is called with the
    // lock held, so its show function must not call back into the cursor functions here.
    if (s.host.show) s.host.show(s.showCount >= 0 && (s.shapeSet ? s.cursorShape : Arrow()) != nullptr,
                                 s.shapeSet ? s.cursorShape : Arrow());
}

// ---- key table ----

struct UsageKey {
    int usage;
    WORD vk;
    WORD vkNoNumLock;  // keypad digits with Num Lock off; 0: same as vk
    WORD scan;
    // Tells apart keys that share a scan code: 0x1C is the main Enter without it and the keypad
    // Enter with it.
    bool extended;
};

// Lookups by virtual key or scan code take the first match, so order matters where a value
// repeats: VK_RETURN at usage 40 must stay ahead of the keypad's at 88, and VK_OEM_5 at 49 ahead
// of the yen key at 137.
constexpr UsageKey kKeys[] = {
    {4, 'A', 0, 0x1E, false},    {5, 'B', 0, 0x30, false},    {6, 'C', 0, 0x2E, false},
    {7, 'D', 0, 0x20, false},    {8, 'E', 0, 0x12, false},    {9, 'F', 0, 0x21, false},
    {10, 'G', 0, 0x22, false},   {11, 'H', 0, 0x23, false},   {12, 'I', 0, 0x17, false},
    {13, 'J', 0, 0x24, false},   {14, 'K', 0, 0x25, false},   {15, 'L', 0, 0x26, false},
    {16, 'M', 0, 0x32, false},   {17, 'N', 0, 0x31, false},   {18, 'O', 0, 0x18, false},
    {19, 'P', 0, 0x19, false},   {20, 'Q', 0, 0x10, false},   {21, 'R', 0, 0x13, false},
    {22, 'S', 0, 0x1F, false},   {23, 'T', 0, 0x14, false},   {24, 'U', 0, 0x16, false},
    {25, 'V', 0, 0x2F, false},   {26, 'W', 0, 0x11, false},   {27, 'X', 0, 0x2D, false},
    {28, 'Y', 0, 0x15, false},   {29, 'Z', 0, 0x2C, false},   {30, '1', 0, 0x02, false},
    {31, '2', 0, 0x03, false},   {32, '3', 0, 0x04, false},   {33, '4', 0, 0x05, false},
    {34, '5', 0, 0x06, false},   {35, '6', 0, 0x07, false},   {36, '7', 0, 0x08, false},
    {37, '8', 0, 0x09, false},   {38, '9', 0, 0x0A, false},   {39, '0', 0, 0x0B, false},
    {40, VK_RETURN, 0, 0x1C, false},      {41, VK_ESCAPE, 0, 0x01, false},
    {42, VK_BACK, 0, 0x0E, false},        {43, VK_TAB, 0, 0x0F, false},
    {44, VK_SPACE, 0, 0x39, false},       {45, VK_OEM_MINUS, 0, 0x0C, false},
    {46, VK_OEM_PLUS, 0, 0x0D, false},    {47, VK_OEM_4, 0, 0x1A, false},
    {48, VK_OEM_6, 0, 0x1B, false},       {49, VK_OEM_5, 0, 0x2B, false},
    {51, VK_OEM_1, 0, 0x27, false},       {52, VK_OEM_7, 0, 0x28, false},
    {53, VK_OEM_3, 0, 0x29, false},       {54, VK_OEM_COMMA, 0, 0x33, false},
    {55, VK_OEM_PERIOD, 0, 0x34, false},  {56, VK_OEM_2, 0, 0x35, false},
    {57, VK_CAPITAL, 0, 0x3A, false},     {58, VK_F1, 0, 0x3B, false},
    {59, VK_F2, 0, 0x3C, false},          {60, VK_F3, 0, 0x3D, false},
    {61, VK_F4, 0, 0x3E, false},          {62, VK_F5, 0, 0x3F, false},
    {63, VK_F6, 0, 0x40, false},          {64, VK_F7, 0, 0x41, false},
    {65, VK_F8, 0, 0x42, false},          {66, VK_F9, 0, 0x43, false},
    {67, VK_F10, 0, 0x44, false},         {68, VK_F11, 0, 0x57, false},
    {69, VK_F12, 0, 0x58, false},         {70, VK_SNAPSHOT, 0, 0x37, true},
    {71, VK_SCROLL, 0, 0x46, false},      {72, VK_PAUSE, 0, 0x45, false},
    {73, VK_INSERT, 0, 0x52, true},       {74, VK_HOME, 0, 0x47, true},
    {75, VK_PRIOR, 0, 0x49, true},        {76, VK_DELETE, 0, 0x53, true},
    {77, VK_END, 0, 0x4F, true},          {78, VK_NEXT, 0, 0x51, true},
    {79, VK_RIGHT, 0, 0x4D, true},        {80, VK_LEFT, 0, 0x4B, true},
    {81, VK_DOWN, 0, 0x50, true},         {82, VK_UP, 0, 0x48, true},
    {83, VK_NUMLOCK, 0, 0x45, true},      {84, VK_DIVIDE, 0, 0x35, true},
    {85, VK_MULTIPLY, 0, 0x37, false},    {86, VK_SUBTRACT, 0, 0x4A, false},
    {87, VK_ADD, 0, 0x4E, false},         {88, VK_RETURN, 0, 0x1C, true},
    {89, VK_NUMPAD1, VK_END, 0x4F, false},   {90, VK_NUMPAD2, VK_DOWN, 0x50, false},
    {91, VK_NUMPAD3, VK_NEXT, 0x51, false},  {92, VK_NUMPAD4, VK_LEFT, 0x4B, false},
    {93, VK_NUMPAD5, VK_CLEAR, 0x4C, false}, {94, VK_NUMPAD6, VK_RIGHT, 0x4D, false},
    {95, VK_NUMPAD7, VK_HOME, 0x47, false},  {96, VK_NUMPAD8, VK_UP, 0x48, false},
    {97, VK_NUMPAD9, VK_PRIOR, 0x49, false}, {98, VK_NUMPAD0, VK_INSERT, 0x52, false},
    {99, VK_DECIMAL, VK_DELETE, 0x53, false}, {100, VK_OEM_102, 0, 0x56, false},
    {101, VK_APPS, 0, 0x5D, true},
    {104, 0x7C, 0, 0x64, false}, {105, 0x7D, 0, 0x65, false}, {106, 0x7E, 0, 0x66, false},  // F13-F15
    {107, 0x7F, 0, 0x67, false}, {108, 0x80, 0, 0x68, false}, {109, 0x81, 0, 0x69, false},  // F16-F18
    {110, 0x82, 0, 0x6A, false}, {111, 0x83, 0, 0x6B, false}, {112, 0x84, 0, 0x6C, false},  // F19-F21
    {113, 0x85, 0, 0x6D, false}, {114, 0x86, 0, 0x6E, false}, {115, 0x87, 0, 0x76, false},  // F22-F24
    // The Japanese keyboard's own keys.
    {135, VK_OEM_102, 0, 0x73, false},    // ro
    {136, VK_KANA, 0, 0x70, false},       // katakana/hiragana
    {137, VK_OEM_5, 0, 0x7D, false},      // yen
    {138, VK_CONVERT, 0, 0x79, false},    // henkan
    {139, VK_NONCONVERT, 0, 0x7B, false}, // muhenkan
    {224, VK_CONTROL, 0, 0x1D, false},    {225, VK_SHIFT, 0, 0x2A, false},
    {226, VK_MENU, 0, 0x38, false},       {227, VK_LWIN, 0, 0x5B, true},
    {228, VK_CONTROL, 0, 0x1D, true},     {229, VK_SHIFT, 0, 0x36, false},
    {230, VK_MENU, 0, 0x38, true},        {231, VK_RWIN, 0, 0x5C, true},
};

// The scan code of a virtual key (the main block's key where several share the code).
KeyCode CodeOfVirtualKey(WORD vk) {
    // The table holds only the generic modifiers, so the sided codes are answered here. The two
    // Shifts differ by scan code, the two Ctrl and Alt keys by the extended flag.
    switch (vk) {
    case VK_LSHIFT: return KeyCode{VK_SHIFT, 0x2A, false};
    case VK_RSHIFT: return KeyCode{VK_SHIFT, 0x36, false};
    case VK_LCONTROL: return KeyCode{VK_CONTROL, 0x1D, false};
    case VK_RCONTROL: return KeyCode{VK_CONTROL, 0x1D, true};
    case VK_LMENU: return KeyCode{VK_MENU, 0x38, false};
    case VK_RMENU: return KeyCode{VK_MENU, 0x38, true};
    default: break;
    }
    // Editing keys have entries of their own, so VK_HOME gives the extended 0x47 of usage 74 and
    // not the keypad's 7.
    for (const UsageKey& k : kKeys)
        if (k.vk == vk) return KeyCode{vk, k.scan, k.extended};
    for (const UsageKey& k : kKeys)
        if (k.vkNoNumLock == vk) return KeyCode{vk, k.scan, true};  // editing keys of the main block
    // An unknown key keeps its virtual key with scan code 0, so it can still be delivered.
    return KeyCode{vk, 0, false};
}

// Num Lock is not consulted: scan 0x47 is VK_NUMPAD7 without the extended flag and VK_HOME with
// it. An unknown scan code gives 0, which InputKey drops.
WORD VirtualKeyOfScan(WORD scan, bool extended) {
    for (const UsageKey& k : kKeys)
        if (k.scan == scan && k.extended == extended) return k.vk;
    for (const UsageKey& k : kKeys)
        if (k.scan == scan && k.vkNoNumLock && extended) return k.vkNoNumLock;
    return 0;
}

// ---- message delivery ----

WPARAM MouseKeysLocked(const InputState& s) {
    // The caller holds the lock. The bits follow the order of MouseButton: left, right, middle,
    // X1, X2.
    WPARAM mk = 0;
    if (s.buttons & 1u) mk |= MK_LBUTTON;
    if (s.buttons & 2u) mk |= MK_RBUTTON;
    if (s.buttons & 4u) mk |= MK_MBUTTON;
    if (s.buttons & 8u) mk |= MK_XBUTTON1;
    if (s.buttons & 16u) mk |= MK_XBUTTON2;
    if (s.down[VK_SHIFT]) mk |= MK_SHIFT;
    if (s.down[VK_CONTROL]) mk |= MK_CONTROL;
    return mk;
}

// Null when there is neither a focus nor an active window. InputKey does not use this, because it
// must know which of the two it got.
HWND KeyboardTarget() {
    if (HWND focus = GetFocus()) return focus;
    return GetActiveWindow();
}

// The window the pointer is over at `p`: the deepest window under it, kept inside the backend's
// window when one is named.
HWND PointerTarget(POINT p, HWND over) {
    HWND hit = WindowFromPoint(p);
    // When the hit test finds nothing, or a window of another top-level window, the backend's word
    // wins and its own window becomes the target, provided it still exists.
    if (over && (!hit || TopLevelOf(hit) != over)) return IsWindow(over) ? over : nullptr;
    return hit;
}

// The point is taken by value, so the caller's screen position is untouched. Negative coordinates
// keep their low 16 bits: -1 travels as 0xFFFF and reads back as -1 when taken as signed.
LPARAM ClientPoint(HWND hwnd, POINT screen) {
    ScreenToClient(hwnd, &screen);
    return MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y));
}

// Accepts null, and checks the window again because it may have been destroyed since it asked for
// tracking. Call it without the lock.
void PostLeave(HWND hwnd) {
    if (hwnd && IsWindow(hwnd)) PostMessageA(hwnd, WM_MOUSELEAVE, 0, 0);
}

// Hit test and cursor question for a mouse message; the hit code.
LRESULT AskWindow(HWND target, POINT p, UINT mouseMessage) {
    // SendMessageA waits for the window procedure, which may call SetCursor, so the state lock
    // must not be held here.
    const LRESULT hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                 MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(mouseMessage)));
    return hit;
}

void EndTrackingUnless(HWND target, LRESULT hit) {
    HWND leave = nullptr;
    {
        InputState& s = State();
        std::lock_guard guard(s.lock);
        // Moving from the client area to the title bar of the same window also counts as leaving.
        // The exchange clears the request under the lock, so two threads cannot both post the
        // message.
        if (s.tracked && (s.tracked != target || hit != HTCLIENT)) leave = std::exchange(s.tracked, nullptr);
    }
    PostLeave(leave);
}

// The last valid pixel is one less than the size: a width of 1920 allows 0 to 1919. The desktop
// must be at least 1 by 1, since std::clamp needs its low bound not above its high one.
POINT ClampToScreen(POINT p) {
    const DesktopModel d = Desktop();
    return POINT{std::clamp<LONG>(p.x, 0, d.width - 1), std::clamp<LONG>(p.y, 0, d.height - 1)};
}

}  // namespace

// Num Lock changes only the virtual key: usage 95 is VK_NUMPAD7 with it on and VK_HOME with it
// off, both with scan 0x47 and not extended. An unknown usage gives virtual key 0, which InputKey
// ignores.
KeyCode KeyFromUsage(int usage, bool numLock) {
    for (const UsageKey& k : kKeys)
        if (k.usage == usage) return KeyCode{(!numLock && k.vkNoNumLock) ? k.vkNoNumLock : k.vk, k.scan, k.extended};
    return KeyCode{0, 0, false};
}

void InputKey(const KeyInput& key) {
    KeyCode code{key.vk, key.scan, key.extended};
    // Messages carry the generic modifier, with the side left to the scan code and extended flag.
    // VK_RCONTROL with scan 0 becomes VK_CONTROL, 0x1D, extended; a scan code the caller gave is
    // kept.
    if (code.vk == VK_LSHIFT || code.vk == VK_RSHIFT || code.vk == VK_LCONTROL || code.vk == VK_RCONTROL ||
        code.vk == VK_LMENU || code.vk == VK_RMENU) {
        const KeyCode generic = CodeOfVirtualKey(code.vk);
        code.vk = generic.vk;
        code.extended = code.extended || generic.extended;
        if (!code.scan) code.scan = generic.scan;
    }
    // Also keeps the index into the 256 entries of down in range.
    if (code.vk == 0 || code.vk > 0xFE) return;
    bool previous;
    bool sys;
    bool context;
    {
        InputState& s = State();
        std::lock_guard guard(s.lock);
        // A release always reports the key as held before; a press does so only when it repeats.
        previous = key.up || s.down[code.vk];
        // Read before the update, because releasing Alt clears its own entry and that release must
        // still go out as WM_SYSKEYUP.
        const bool altBefore = s.down[VK_MENU];
        s.down[code.vk] = !key.up;
        const bool alt = s.down[VK_MENU];
        const bool ctrl = s.down[VK_CONTROL];
        // Ctrl held together with Alt makes the key an ordinary one, and F10 without Ctrl is a
        // system key even without Alt.
        sys = !ctrl && (code.vk == VK_F10 || (key.up ? altBefore : alt));
        context = sys && alt;
    }
    HWND target = GetFocus();
    if (!target) {
        // Without a focus window the active window gets the keys as system keys.
        target = GetActiveWindow();
        sys = true;
    }
    if (!target) return;
    const UINT message = key.up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
    // Bits 0-15 hold the repeat count, 16-23 the scan code, 24 extended, 29 Alt held, 30
    // previously down and 31 release. A first press of A (scan 0x1E) gives 0x001E0001 and its
    // release 0xC01E0001.
    const DWORD lParam = 1u | (static_cast<DWORD>(code.scan & 0xFF) << 16) | (code.extended ? 1u << 24 : 0u) |
                         (context ? 1u << 29 : 0u) | (previous ? 1u << 30 : 0u) | (key.up ? 1u << 31 : 0u);
    PostMessageA(target, message, code.vk, static_cast<LPARAM>(lParam));
}

void InputText(std::string_view cp932) {
    HWND target = KeyboardTarget();
    if (!target) return;
    // Each byte is its own WM_CHAR, so a two-byte character arrives as lead byte, then trail byte.
    // The cast to BYTE stops bytes from 0x80 up being sign-extended.
    for (char c : cp932) PostMessageA(target, WM_CHAR, static_cast<BYTE>(c), 1);
}

void InputMouseMove(POINT screen, HWND over) {
    {
        InputState& s = State();
        std::lock_guard guard(s.lock);
        // Stored before any window is asked, so a handler that calls GetCursorPos during the hit
        // test sees the new position.
        s.cursor = screen;
        s.lastOver = over;
    }
    HWND target = PointerTarget(screen, over);
    const LRESULT hit = target ? AskWindow(target, screen, WM_MOUSEMOVE) : HTNOWHERE;
    // Runs before the move is posted, so the old window's leave is queued first. With no target,
    // HTNOWHERE ends the tracking too.
    EndTrackingUnless(target, hit);
    if (target && hit == HTCLIENT) {
        WPARAM mk;
        {
            InputState& s = State();
            std::lock_guard guard(s.lock);
            // Read only now, after the window procedure has run, since the buttons and keys may
            // have changed meanwhile.
            mk = MouseKeysLocked(s);
        }
        PostMessageA(target, WM_MOUSEMOVE, mk, ClientPoint(target, screen));
    }
}

void InputMouseButton(MouseButton button, bool down) {
    // The enumerator's value is both the bit number in buttons and the index into the two message
    // tables below, so the three must keep the same order.
    const unsigned bit = 1u << static_cast<unsigned>(button);
    POINT p;
    HWND over;
    WPARAM mk;
    {
        InputState& s = State();
        std::lock_guard guard(s.lock);
        // Updated before the key flags are built, so a press includes its own button and a release
        // does not. It is recorded even if no window gets the message.
        if (down) s.buttons |= bit;
        else s.buttons &= ~bit;
        p = s.cursor;
        over = s.lastOver;
        mk = MouseKeysLocked(s);
    }
    static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_XBUTTONDOWN, WM_XBUTTONDOWN};
    static constexpr UINT kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP, WM_XBUTTONUP, WM_XBUTTONUP};
    const auto index = static_cast<std::size_t>(button);
    const UINT message = down ? kDown[index] : kUp[index];
    HWND target = PointerTarget(p, over);
    if (!target) return;
    if (down) {
        HWND top = TopLevelOf(target);
        // Activation comes before the hit test and the press, so the window already knows it is
        // active when the click arrives.
        if (top && GetActiveWindow() != top) HostActivated(top);
    }
    const LRESULT hit = AskWindow(target, p, message);
    if (hit != HTCLIENT) return;
    // Both X buttons share one message, and the high word says which one changed.
    if (button == MouseButton::X1 || button == MouseButton::X2)
        mk = MAKEWPARAM(static_cast<WORD>(mk), button == MouseButton::X1 ? XBUTTON1 : XBUTTON2);
    PostMessageA(target, message, mk, ClientPoint(target, p));
}

void InputWheel(int delta) {
    // The wheel goes to the keyboard's window, not the one under the pointer, and its position
    // stays in screen coordinates.
    HWND target = KeyboardTarget();
    if (!target || delta == 0) return;
    POINT p;
    WPARAM mk;
    {
        InputState& s = State();
        std::lock_guard guard(s.lock);
        p = s.cursor;
        mk = MouseKeysLocked(s);
    }
    // The delta must fit a signed 16-bit word: 40000 is cut to 32767, and -120 travels as 0xFF88
    // in the high word.
    const auto amount = static_cast<SHORT>(std::clamp(delta, -32768, 32767));
    PostMessageA(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(mk), static_cast<WORD>(amount)),
                 MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

void InputMouseLeft(HWND window) {
    InputState& s = State();
    HWND tracked;
    {
        std::lock_guard guard(s.lock);
        // Cleared only if it still names this window, as the pointer may already have been
        // reported over another.
        if (s.lastOver == window) s.lastOver = nullptr;
        tracked = s.tracked;
    }
    if (!tracked || TopLevelOf(tracked) != window) return;
    {
        std::lock_guard guard(s.lock);
        // TopLevelOf ran without the lock, so the request may have been ended or replaced
        // meanwhile; only the one that was checked is cleared.
        if (s.tracked != tracked) return;
        s.tracked = nullptr;
    }
    PostLeave(tracked);
}

void SetCursorHost(CursorHost host) {
    InputState& s = State();
    std::lock_guard guard(s.lock);
    // The new host is told the current shape and visibility at once, without waiting for the next
    // change.
    s.host = std::move(host);
    NotifyCursorLocked(s);
}

// Compares addresses without reading through the handle, so it accepts any cursor. Null and
// cursors that are not system ones give 0.
WORD SystemCursorId(HCURSOR cursor) {
    for (SystemCursor& c : kCursors)
        if (CursorHandle(c) == cursor) return c.id;
    return 0;
}

// The host stays attached and is told to show the arrow again. A pending tracking request is
// dropped without a WM_MOUSELEAVE.
void ResetInputState() {
    InputState& s = State();
    std::lock_guard guard(s.lock);
    s.cursor = POINT{0, 0};
    s.buttons = 0;
    s.down.fill(false);
    s.tracked = nullptr;
    s.lastOver = nullptr;
    s.showCount = 0;
    s.cursorShape = nullptr;
    s.shapeSet = false;
    NotifyCursorLocked(s);
}

}  // namespace tqwin

using namespace tqwin;

// Handles the records in order before returning. After the argument check the result is the full
// count, even if no window took an event.
UINT SendInput(UINT count, LPINPUT inputs, int size) {
    if (size != static_cast<int>(sizeof(INPUT)) || (count && !inputs)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (UINT i = 0; i < count; ++i) {
        const INPUT& in = inputs[i];
        if (in.type == INPUT_KEYBOARD) {
            const KEYBDINPUT& k = in.ki;
            const bool up = (k.dwFlags & KEYEVENTF_KEYUP) != 0;
            if (k.dwFlags & KEYEVENTF_UNICODE) {
                // The character was already delivered on the press.
                if (up) continue;
                // One UTF-16 unit is written as one to three UTF-8 bytes: 0x3042 becomes E3 81 82.
                // A surrogate half adds no bytes.
                const char32_t unit = k.wScan;
                std::string utf8;
                if (unit < 0x80) {
                    utf8 += static_cast<char>(unit);
                } else if (unit < 0x800) {
                    utf8 += static_cast<char>(0xC0 | (unit >> 6));
                    utf8 += static_cast<char>(0x80 | (unit & 0x3F));
                } else if (unit < 0xD800 || unit > 0xDFFF) {
                    utf8 += static_cast<char>(0xE0 | (unit >> 12));
                    utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                    utf8 += static_cast<char>(0x80 | (unit & 0x3F));
                }
                InputText(Utf8ToCp932(utf8));
                continue;
            }
            const bool extendedFlag = (k.dwFlags & KEYEVENTF_EXTENDEDKEY) != 0;
            KeyCode code{k.wVk, k.wScan, extendedFlag};
            if (k.dwFlags & KEYEVENTF_SCANCODE) {
                // With this flag wVk is ignored and the scan code alone decides the key.
                code.vk = VirtualKeyOfScan(k.wScan, extendedFlag);
            } else if (!code.scan) {
                const KeyCode known = CodeOfVirtualKey(k.wVk);
                // Only a virtual key was given, so the table supplies the rest: VK_RIGHT gets scan
                // 0x4D and the extended flag.
                code.scan = known.scan;
                code.extended = extendedFlag || known.extended;
            }
            InputKey(KeyInput{code.vk, code.scan, code.extended, up});
        } else if (in.type == INPUT_MOUSE) {
            const MOUSEINPUT& m = in.mi;
            // One record may combine a move, buttons and the wheel. The move comes first so that
            // the others act at the new position.
            if (m.dwFlags & MOUSEEVENTF_MOVE) {
                POINT p;
                if (m.dwFlags & MOUSEEVENTF_ABSOLUTE) {
                    const DesktopModel d = Desktop();
                    // Absolute coordinates run from 0 to 65535 across the screen: 32768 on a width
                    // of 1920 gives 960. The product is taken in 64 bits so it cannot overflow
                    // before the shift.
                    p = POINT{static_cast<LONG>((static_cast<long long>(m.dx) * d.width) >> 16),
                              static_cast<LONG>((static_cast<long long>(m.dy) * d.height) >> 16)};
                } else {
                    GetCursorPos(&p);
                    p.x += m.dx;
                    p.y += m.dy;
                }
                InputMouseMove(ClampToScreen(p));
            }
            const bool x2 = (m.mouseData & XBUTTON2) != 0;
            static constexpr struct {
                DWORD flag;
                MouseButton button;
                bool down;
            } kButtons[] = {
                {MOUSEEVENTF_LEFTDOWN, MouseButton::Left, true},   {MOUSEEVENTF_LEFTUP, MouseButton::Left, false},
                {MOUSEEVENTF_RIGHTDOWN, MouseButton::Right, true}, {MOUSEEVENTF_RIGHTUP, MouseButton::Right, false},
                {MOUSEEVENTF_MIDDLEDOWN, MouseButton::Middle, true}, {MOUSEEVENTF_MIDDLEUP, MouseButton::Middle, false},
                {MOUSEEVENTF_XDOWN, MouseButton::X1, true},        {MOUSEEVENTF_XUP, MouseButton::X1, false},
            };
            // Each press precedes its release in the table, so a record with both flags makes a
            // click.
            for (const auto& b : kButtons)
                if (m.dwFlags & b.flag) {
                    // mouseData picks the X button only for X events; for the wheel the same field
                    // is the delta.
                    const bool isX = b.button == MouseButton::X1;
                    InputMouseButton(isX && x2 ? MouseButton::X2 : b.button, b.down);
                }
            // The field is unsigned, so the cast to LONG brings back the sign: 0xFFFFFF88 is -120.
            if (m.dwFlags & MOUSEEVENTF_WHEEL) InputWheel(static_cast<int>(static_cast<LONG>(m.mouseData)));
        }
    }
    return count;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    InputState& s = State();
    // A query writes its answer into the caller's structure and changes nothing else.
    if (track->dwFlags & TME_QUERY) {
        std::lock_guard guard(s.lock);
        track->dwFlags = s.tracked ? TME_LEAVE : 0;
        track->hwndTrack = s.tracked;
        track->dwHoverTime = 0;
        return TRUE;
    }
    if (track->dwFlags & (TME_HOVER | TME_NONCLIENT)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!IsWindow(track->hwndTrack)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!(track->dwFlags & TME_LEAVE)) return TRUE;
    if (track->dwFlags & TME_CANCEL) {
        std::lock_guard guard(s.lock);
        // A window can cancel only its own request, not one made by another.
        if (s.tracked == track->hwndTrack) s.tracked = nullptr;
        return TRUE;
    }
    POINT p;
    HWND over;
    {
        std::lock_guard guard(s.lock);
        p = s.cursor;
        over = s.lastOver;
    }
    RECT client{};
    // The rectangle test is needed because PointerTarget also names the window when the pointer is
    // over its border or title bar.
    const bool inside = PointerTarget(p, over) == track->hwndTrack && ClientRectOnScreen(track->hwndTrack, client) &&
                        p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom;
    if (!inside) {
        // The pointer is already outside, so the message is posted at once and no request is
        // stored.
        PostLeave(track->hwndTrack);
        return TRUE;
    }
    std::lock_guard guard(s.lock);
    // One window is tracked at a time, so a new request replaces the earlier one.
    s.tracked = track->hwndTrack;
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name) {
    if (module) return LoadModuleCursor(module, name, 0, 0, true, true);
    // Without a module only integer names are looked up; a text name fails. The handles found here
    // point into kCursors, so there is nothing to free.
    if (name && IS_INTRESOURCE(name)) {
        const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
        for (SystemCursor& c : kCursors)
            if (c.id == id) return CursorHandle(c);
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    InputState& s = State();
    std::lock_guard guard(s.lock);
    HCURSOR previous = s.shapeSet ? s.cursorShape : Arrow();
    s.cursorShape = cursor;
    // Tells a deliberate null, which hides the pointer, from never having been set, which shows
    // the arrow.
    s.shapeSet = true;
    NotifyCursorLocked(s);
    return previous;
}

HCURSOR GetCursor() {
    InputState& s = State();
    std::lock_guard guard(s.lock);
    return s.shapeSet ? s.cursorShape : Arrow();
}

int ShowCursor(BOOL show) {
    InputState& s = State();
    std::lock_guard guard(s.lock);
    // Calls are counted, so two hides need two shows before the pointer returns.
    s.showCount += show ? 1 : -1;
    NotifyCursorLocked(s);
    return s.showCount;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    InputState& s = State();
    std::lock_guard guard(s.lock);
    *point = s.cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    const POINT p = ClampToScreen(POINT{x, y});
    std::function<void(POINT)> warp;
    {
        InputState& s = State();
        std::lock_guard guard(s.lock);
        // Copied under the lock but called after it is released, so a host that reports the move
        // straight back can enter InputMouseMove without deadlock.
        warp = s.host.warp;
    }
    InputMouseMove(p);
    if (warp) warp(p);
    return TRUE;
}
