/*
 * Switches an edit item between focused and editing, without handling any text. A click or confirm
 * on the focused box starts editing and takes the capture; the next click, confirm or cancel ends
 * it and releases the capture, leaving the box focused.
 */
#include "Common/UserInterface/Toolkit/EditBoxForm.h"

#include "Lib/app/TraceLog.h"

namespace GsUIF {

bool CEditBoxForm::Init(CItem* item) {
    if (!item) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    item_ = item;
    state_ = kIdle;
    return true;
}

bool CEditBoxForm::OnFocusGained(const SFocusGained* data, int* result) {
    return EnterFocusState(kFocused, FocusGainedCode(data), result);
}

bool CEditBoxForm::OnFocusLost(int* result) { return EnterFocusState(kUnfocused, kNotifyFocusLost, result); }

bool CEditBoxForm::OnKeys(const SKeyWords& keys, int* result) {
    *result = 0;
    // Returning at once keeps the trigger that opens the box from also closing it in the test
    // below.
    if (state_ == kFocused && (keys.trigger & (kKeyMouseLeft | kKeyConfirm))) {
        SetState(kEditing);
        item_->SetCapture();
        return true;
    }
    if (state_ == kEditing) {
        if (keys.trigger & (kKeyMouseLeft | kKeyConfirm | kKeyCancel)) {
            SetState(kFocused);
            item_->ReleaseCapture();
        }
        return true;  // while typing, keys belong to the box
    }
    return false;
}

bool CEditBoxForm::OnPointer(const SPointerEvent& pointer, int* result) {
    *result = 0;
    // The position is only noted; false reports the event as not handled.
    last_ = POINT{pointer.x, pointer.y};
    return false;
}

int EditItemProc(CItem* item, int event, void* data, void* param) {
    if (event == kEventCreate) {
        auto form = std::make_unique<CEditBoxForm>();
        const bool initialised = form->Init(item);
        return AdoptForm(item, std::move(form), initialised);
    }
    return FormItemProc(item, event, data, param);
}

}  // namespace GsUIF
