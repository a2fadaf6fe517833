/*
 * Keeps one state byte per virtual key, 0x80 for down and 0x01 for toggled, in a shared table of
 * 256 atomics. UpdateKeyState feeds it from key and button messages; the message queue calls it as
 * a message is removed, so the state follows retrieval, not the moment of the press. GetKeyState,
 * GetAsyncKeyState and GetKeyboardState read that same table, and SetKeyboardState, SetKeyToggle
 * and ResetKeyState write to it directly.
 */
#include "Platform/win32/WinKeyboard.h"

#include <array>
#include <atomic>

namespace {

// Message numbers this file reacts to (the message layer declares them for everyone else).
constexpr UINT kKeyDown = 0x0100, kKeyUp = 0x0101, kSysKeyDown = 0x0104, kSysKeyUp = 0x0105;
constexpr UINT kLDown = 0x0201, kLUp = 0x0202, kLDouble = 0x0203;
constexpr UINT kRDown = 0x0204, kRUp = 0x0205, kRDouble = 0x0206;
constexpr UINT kMDown = 0x0207, kMUp = 0x0208, kMDouble = 0x0209;
constexpr UINT kXDown = 0x020B, kXUp = 0x020C, kXDouble = 0x020D;

constexpr BYTE kDown = 0x80;
constexpr BYTE kToggled = 0x01;

std::array<std::atomic<BYTE>, 256>& Table() {
    static std::array<std::atomic<BYTE>, 256> table{};
    return table;
}

// Starting from 0x00, a press gives 0x81, the release 0x01, the next press 0x80; a repeat while
// down leaves the byte as it is.
void Press(int vk) {
    auto& slot = Table()[static_cast<BYTE>(vk)];
    BYTE old = slot.load();
    // A lock toggles on the press, not on auto-repeated key-down messages.
    BYTE now = (old & kDown) ? old : static_cast<BYTE>((old ^ kToggled) | kDown);
    slot.store(now);
}

void Release(int vk) { Table()[static_cast<BYTE>(vk)].fetch_and(static_cast<BYTE>(~kDown)); }

bool IsDown(int vk) { return (Table()[static_cast<BYTE>(vk)].load() & kDown) != 0; }

// The side-specific modifier keys and the generic key they share.
int GenericOf(int vk) {
    switch (vk) {
        case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
        case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
        case VK_LMENU: case VK_RMENU: return VK_MENU;
        default: return 0;
    }
}

void KeyDown(int vk) {
    Press(vk);
    if (int g = GenericOf(vk)) Press(g);
}

void KeyUp(int vk) {
    Release(vk);
    if (int g = GenericOf(vk)) {
        // The right-hand code is the left one plus 1 for all three modifiers. With both Shift keys
        // held, releasing one leaves VK_SHIFT down until the other goes up too.
        int left = g == VK_SHIFT ? VK_LSHIFT : g == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
        if (!IsDown(left) && !IsDown(left + 1)) Release(g);
    } else if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
        // A generic key-up names no side, so both are cleared; otherwise a side key could stay
        // marked as down.
        int left = vk == VK_SHIFT ? VK_LSHIFT : vk == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
        Release(left);
        Release(left + 1);
    }
}

int XButtonKey(WPARAM wParam) { return HIWORD(wParam) == 2 ? VK_XBUTTON2 : VK_XBUTTON1; }

}  // namespace

BOOL GetKeyboardState(BYTE* keyState) {
    if (!keyState) return FALSE;
    for (int i = 0; i < 256; ++i) keyState[i] = Table()[i].load();
    return TRUE;
}

BOOL SetKeyboardState(const BYTE* keyState) {
    if (!keyState) return FALSE;
    for (int i = 0; i < 256; ++i) Table()[i].store(keyState[i]);
    return TRUE;
}

SHORT GetKeyState(int virtKey) {
    if (virtKey < 0 || virtKey > 255) return 0;
    BYTE b = Table()[virtKey].load();
    // Sign extension makes a held key negative: down and toggled gives 0xFF81, that is -127, while
    // toggled alone gives 1.
    unsigned v = ((b & kDown) ? 0xFF80u : 0u) | (b & kToggled);
    return static_cast<SHORT>(v);
}

SHORT GetAsyncKeyState(int virtKey) {
    if (virtKey < 0 || virtKey > 255) return 0;
    return static_cast<SHORT>(IsDown(virtKey) ? 0x8000u : 0u);
}

namespace tqwin {

void UpdateKeyState(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case kKeyDown: case kSysKeyDown: KeyDown(static_cast<int>(wParam & 0xFF)); break;
        case kKeyUp: case kSysKeyUp: KeyUp(static_cast<int>(wParam & 0xFF)); break;
        // The second press of a double click can arrive as the double-click message in place of a
        // button-down, so it must press too.
        case kLDown: case kLDouble: Press(VK_LBUTTON); break;
        case kLUp: Release(VK_LBUTTON); break;
        case kRDown: case kRDouble: Press(VK_RBUTTON); break;
        case kRUp: Release(VK_RBUTTON); break;
        case kMDown: case kMDouble: Press(VK_MBUTTON); break;
        case kMUp: Release(VK_MBUTTON); break;
        case kXDown: case kXDouble: Press(XButtonKey(wParam)); break;
        case kXUp: Release(XButtonKey(wParam)); break;
        default: break;
    }
}

void SetKeyToggle(int virtKey, bool on) {
    if (virtKey < 0 || virtKey > 255) return;
    auto& slot = Table()[virtKey];
    if (on) slot.fetch_or(kToggled); else slot.fetch_and(static_cast<BYTE>(~kToggled));
}

void ResetKeyState() {
    for (auto& b : Table()) b.store(0);
}

}  // namespace tqwin
