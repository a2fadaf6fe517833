// The "Button" item's behaviour: focus, press with the pointer or a key, release inside (a click)
// or outside, confirm and cancel; it draws nothing and reports to the parent item with event 9.
#pragma once

#include "Common/UserInterface/Toolkit/UIControl.h"

namespace GsUIF {

// Create data of a "Button" (none means both 0).
struct SButtonCreate {
    BYTE holdEnter;    // a mouse button already down when the focus arrives also holds it; no capture
    BYTE rightButton;  // the right mouse button acts like the left one
};

class CButtonForm : public CItemForm {
public:
    enum State { kReady = 0, kSelected = 1, kHeld = 2, kHeldOutside = 3 };

    CButtonForm() : CItemForm(kHeldOutside) {}
    bool Init(CItem* item, const SButtonCreate* create);

    bool OnFocusGained(const SFocusGained* data, int* result) override;
    bool OnFocusLost(int* result) override;
    bool OnKeys(const SKeyWords& keys, int* result) override;
    bool OnPointer(const SPointerEvent& pointer, int* result) override;

private:
    DWORD MouseMask() const { return rightButton_ ? kKeyMouseLeft | kKeyMouseRight : kKeyMouseLeft; }

    BYTE holdEnter_ = 0;
    BYTE rightButton_ = 0;
};

}  // namespace GsUIF
