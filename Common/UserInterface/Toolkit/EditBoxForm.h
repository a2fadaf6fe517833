// The "Edit" item's behaviour: a click or confirm opens the box for typing and holds the capture
// until a click, confirm or cancel closes it. It keeps no text; no screen of the game creates one.
#pragma once

#include "Common/UserInterface/Toolkit/UIControl.h"

namespace GsUIF {

class CEditBoxForm : public CItemForm {
public:
    enum State { kIdle = 0, kUnfocused = 1, kFocused = 2, kEditing = 3 };

    CEditBoxForm() : CItemForm(kEditing) {}
    bool Init(CItem* item);

    bool OnFocusGained(const SFocusGained* data, int* result) override;
    bool OnFocusLost(int* result) override;
    bool OnKeys(const SKeyWords& keys, int* result) override;
    bool OnPointer(const SPointerEvent& pointer, int* result) override;

private:
    POINT last_{0, 0};
};

}  // namespace GsUIF
