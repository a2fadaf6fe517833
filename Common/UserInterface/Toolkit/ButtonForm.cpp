/*
 * Runs a button as a small state machine driven by focus, key and pointer events. Focus selects
 * it, a mouse press holds it, and the pointer's position at release decides between a click and a
 * silent loss of focus. Each step is reported through NotifyParent, and ButtonItemProc ties the
 * form to its item on creation.
 */
#include "Common/UserInterface/Toolkit/ButtonForm.h"

#include "Lib/app/TraceLog.h"

#include <memory>

namespace GsUIF {

bool CButtonForm::Init(CItem* item, const SButtonCreate* create) {
    if (!item) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    item_ = item;
    holdEnter_ = create ? create->holdEnter : 0;
    rightButton_ = create ? create->rightButton : 0;
    state_ = kReady;
    return true;
}

bool CButtonForm::OnFocusGained(const SFocusGained* data, int* result) {
    return EnterFocusState(kSelected, FocusGainedCode(data), result);
}

bool CButtonForm::OnFocusLost(int* result) { return EnterFocusState(kReady, kNotifyFocusLost, result); }

// The state changes before the notification: a parent may remove the item from its handler.
bool CButtonForm::OnKeys(const SKeyWords& keys, int* result) {
    *result = 0;
    // With rightButton_ set, either mouse button keeps the hold: after pressing left, adding right
    // and letting left go, the click waits until right is up too.
    const DWORD mask = MouseMask();
    switch (state_) {
        case kSelected:
            if (keys.trigger & kKeyConfirm) {
                if (item_->IsDisabled()) return false;
                NotifyParent(item_, kNotifyConfirmed);
                return true;
            }
            if (keys.trigger & kKeyCancel) {
                // The parent decides whether cancelling gives up the focus: a result of 0 keeps
                // the item selected.
                if (NotifyParent(item_, kNotifyCancelled) != 0) item_->DropFocus();
                return true;
            }
            if ((keys.trigger & mask) && !holdEnter_) {
                if (item_->IsDisabled()) return false;
                SetState(kHeld);
                item_->SetCapture();
                NotifyParent(item_, kNotifyPressed);
                return true;
            }
            // Tests the level, not the edge, so a mouse button pressed elsewhere and dragged onto
            // the item holds it at the next key event.
            if ((keys.press & mask) && holdEnter_) {
                if (item_->IsDisabled()) return false;
                SetState(kHeld);
                NotifyParent(item_, kNotifyPressed);
                return true;
            }
            return false;
        case kHeld:
            // The click is reported last, once state and capture are settled, because its handler
            // may remove the item.
            if (!(keys.press & mask)) {
                SetState(kSelected);
                item_->ReleaseCapture();
                item_->RequestHitTest();
                NotifyParent(item_, kNotifyClicked);
            }
            return true;
        case kHeldOutside:
            if (!(keys.press & mask)) {
                CItem* item = item_;
                item->DropFocus();
                item->RequestHitTest();
            }
            return true;
        default: return false;
    }
}

bool CButtonForm::OnPointer(const SPointerEvent& pointer, int* result) {
    *result = 0;
    // Leaving and re-entering during one press repeats kNotifyPressed, so a parent must accept it
    // several times before a single click.
    if (state_ == kHeld && !pointer.inside) {
        SetState(kHeldOutside);
        NotifyParent(item_, kNotifyPointerLeft);
        return true;
    }
    if (state_ == kHeldOutside && pointer.inside) {
        SetState(kHeld);
        NotifyParent(item_, kNotifyPressed);
        return true;
    }
    return false;
}

int ButtonItemProc(CItem* item, int event, void* data, void* param) {
    if (event == kEventCreate) {
        auto form = std::make_unique<CButtonForm>();
        // Init runs in its own statement because the form is moved in the next call, where the
        // order of argument evaluation is not fixed.
        const bool initialised = form->Init(item, static_cast<const SButtonCreate*>(data));
        return AdoptForm(item, std::move(form), initialised);
    }
    if (event == kEventQuery) return 1;
    return FormItemProc(item, event, data, param);
}

}  // namespace GsUIF
