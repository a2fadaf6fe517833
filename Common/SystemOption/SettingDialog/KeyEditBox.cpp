/*
 * Takes over an edit control's window procedure so that key presses and pad buttons become a key
 * record instead of text. Messages reach Procedure, which finds the object through the window's
 * user data and lets Handle swallow them or pass them on to the saved procedure. Each capture ends
 * in Show, which sets the record and the visible name together. Attach must come before use, and
 * Detach gives the control its old procedure back.
 */
#include "Common/SystemOption/SettingDialog/KeyEditBox.h"

#include <commctrl.h>

#include "Common/SystemOption/KeyName.h"
#include "Lib/app/JoyStickInterface.h"
#include "Lib/app/TraceLog.h"
#include "Lib/app/WinHelpers.h"

namespace {
constexpr UINT_PTR kPadTimer = 1;
}

bool CKeyEditBox::Attach(HWND edit, DWORD options, IJoyStick* const* pads) {
    Detach();
    edit_ = edit;
    saved_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(edit, GWLP_WNDPROC));
    savedUser_ = GetWindowLongPtrA(edit, GWLP_USERDATA);
    // The user data goes in before the procedure, because Procedure looks the object up there from
    // its first message on.
    SetWindowLongPtrA(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
    options_ = options;
    hasPads_ = pads != nullptr;
    for (int i = 0; i < kKeyEditPads; ++i) pads_[i] = pads ? pads[i] : nullptr;
    if (hasPads_) SetTimer(edit, kPadTimer, 50, nullptr);
    return true;
}

// May be called repeatedly; the window is touched only while it still exists.
bool CKeyEditBox::Detach() {
    if (!edit_) return true;
    if (IsWindow(edit_)) {
        if (hasPads_) KillTimer(edit_, kPadTimer);
        SetWindowLongPtrA(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(saved_));
        SetWindowLongPtrA(edit_, GWLP_USERDATA, savedUser_);
    }
    edit_ = nullptr;
    saved_ = nullptr;
    savedUser_ = 0;
    options_ = 0;
    hasPads_ = false;
    return true;
}

void CKeyEditBox::Show(const SKeyRecord& key) {
    char name[64];
    if (!KeyName_Format(name, sizeof name, &key)) return;
    // Set before the text, since changing the text notifies the parent, which reads Captured() in
    // its handler.
    captured_ = key;
    SetWindowTextA(edit_, name);
}

bool CKeyEditBox::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
    case WM_KEYDOWN: {
        if (lParam & (1 << 30)) return true;  // auto-repeat
        SKeyRecord key{static_cast<DWORD>(wParam & 0xFF), 0, 0, 0};
        // A modifier pressed by itself is captured as its own key. It also latches for later keys
        // if its option bit is set.
        if (wParam == VK_SHIFT || wParam == VK_CONTROL || wParam == VK_MENU) {
            if (wParam == VK_CONTROL && (options_ & 1)) ctrl_ = true;
            if (wParam == VK_SHIFT && (options_ & 2)) shift_ = true;
            if (wParam == VK_MENU && (options_ & 4)) alt_ = true;
        } else {
            key.ctrl = ctrl_;
            key.shift = shift_;
            key.alt = alt_;
        }
        Show(key);
        return true;
    }
    case WM_KEYUP:
        if (wParam == VK_CONTROL) ctrl_ = false;
        if (wParam == VK_SHIFT) shift_ = false;
        if (wParam == VK_MENU) alt_ = false;
        return false;
    case WM_SYSKEYDOWN:
        if (wParam == VK_MENU || wParam == VK_F10) PostMessageA(edit_, WM_KEYDOWN, wParam, lParam);
        return true;
    case WM_CHAR:
    case WM_CONTEXTMENU:
    case EM_UNDO:
    case WM_APP: return true;
    // Makes the dialog manager hand over Tab, Enter and Esc too, so they can be captured.
    case WM_GETDLGCODE: *result = DLGC_WANTALLKEYS; return true;
    case WM_SETFOCUS: focused_ = true; return false;
    case WM_KILLFOCUS: focused_ = false; return false;
    case WM_TIMER: {
        if (wParam != kPadTimer) return false;
        if (!hasPads_ || !focused_) return true;
        for (int pad = 0; pad < kKeyEditPads; ++pad) {
            if (!pads_[pad]) continue;
            BYTE buttons[kPadButtonCount] = {}, analogue[kPadButtonCount] = {};
            if (!pads_[pad]->Poll(buttons, analogue)) continue;
            for (DWORD b = 0; b < kPadButtonCount; ++b) {
                if (!(buttons[b] & 0x80)) continue;
                // The pad number plus one sits above the button's low byte: pad index 2, button 5
                // gives 0x305. Keyboard codes stay below 0x100, so the two don't collide.
                const SKeyRecord key{b | static_cast<DWORD>(pad + 1) << 8, 0, 0, 0};
                // A button held across 50 ms ticks isn't shown again.
                if (key.code != captured_.code) Show(key);
                return true;
            }
        }
        return true;
    }
    case kKeyEditShowKey:
        if (!lParam) {
            Trace(TQ_HERE, kLogError, "error");
            return true;
        }
        Show(*reinterpret_cast<const SKeyRecord*>(lParam));
        *result = 1;
        return true;
    default: return false;
    }
}

LRESULT CKeyEditBox::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* box = reinterpret_cast<CKeyEditBox*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!box) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_DESTROY) {
        // Detach clears saved_, so the procedure is copied first to still receive WM_DESTROY.
        WNDPROC saved = box->saved_;
        box->Detach();
        return CallPreviousWindowProc(saved, window, message, wParam, lParam);
    }
    LRESULT result = 0;
    if (box->Handle(message, wParam, lParam, &result)) return result;
    return CallPreviousWindowProc(box->saved_, window, message, wParam, lParam);
}
