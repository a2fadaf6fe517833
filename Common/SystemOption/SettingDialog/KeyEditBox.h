// A subclassed edit control that captures the next key press, or the first pressed button of one
// of 16 game pads, as a key record and shows its name. Typing never edits its text.
#pragma once

#include <windows.h>

#include "Common/SystemOption/KeyAssignInfo.h"

class IJoyStick;

// lParam: a key record to show and take as the captured key.
inline constexpr UINT kKeyEditShowKey = 0x8001;
inline constexpr int kKeyEditPads = 16;

class CKeyEditBox {
public:
    CKeyEditBox() = default;
    virtual ~CKeyEditBox() { Detach(); }
    CKeyEditBox(const CKeyEditBox&) = delete;
    CKeyEditBox& operator=(const CKeyEditBox&) = delete;

    // Options: bit 0 Ctrl latches as a modifier, bit 1 Shift, bit 2 Alt. `pads`: 16 pads or null.
    bool Attach(HWND edit, DWORD options, IJoyStick* const* pads);
    bool Detach();
    const SKeyRecord& Captured() const { return captured_; }
    HWND Window() const { return edit_; }

private:
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    void Show(const SKeyRecord& key);

    HWND edit_ = nullptr;
    WNDPROC saved_ = nullptr;
    LONG_PTR savedUser_ = 0;
    DWORD options_ = 0;
    SKeyRecord captured_{};
    bool ctrl_ = false, shift_ = false, alt_ = false;
    IJoyStick* pads_[kKeyEditPads] = {};
    bool hasPads_ = false;
    bool focused_ = false;
};
