/*
 * Runs a group of choices inside one item. current_ is the highlighted choice, selected_ the
 * chosen one and pointerChoice_ the one under the pointer; -1 means none. Pointer, wheel and
 * direction keys move current_, while confirm or a mouse release on the pressed choice copies it
 * to selected_. During a press current_ stays on the pressed choice, and the state tells whether
 * the pointer is still over it. The parent hears of changes through NotifyParent.
 */
#include "Common/UserInterface/Toolkit/RadioButtonForm.h"

#include "Common/DirectGraphics/VFS.h"
#include "Lib/app/TraceLog.h"

#include <cstdlib>

namespace GsUIF {

bool CRadioButtonForm::Init(CItem* item, const SRadioCreate* create) {
    if (!item || !create || create->count < 2) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (!create->choices) {
        Trace(TQ_HERE, kLogError, "no imp.");
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    item_ = item;
    options_ = create->options;
    choices_.clear();
    for (DWORD i = 0; i < create->count; ++i) {
        const SRadioChoiceDesc& d = create->choices[i];
        // Choice rectangles become absolute here, from the item's position at creation: an item at
        // x 100 and a choice at 20, 80 wide, give 120 to 200.
        const LONG left = item->GetAbsX() + d.x, top = item->GetAbsY() + d.y;
        choices_.push_back({d.flags, RECT{left, top, left + d.width, top + d.height}});
    }
    current_ = selected_ = pointerChoice_ = -1;
    state_ = kIdle;
    return true;
}

// Clears the highlight without telling the parent and keeps selected_; a caller that must announce
// the loss calls SetCurrent(-1) first.
void CRadioButtonForm::Reset() {
    current_ = pointerChoice_ = -1;
    SetState(kNoCurrent);
}

// Moves the highlight, reporting the old choice's loss before the new one's gain; an index out of
// range means none. A quiet change still notifies, but with flag 0, and leaves state_ alone.
// Setting the same index does nothing unless announceSame asks for a repeat, which also puts the
// state back to kCurrent.
void CRadioButtonForm::SetCurrent(int index, bool announceSame, bool quiet) {
    if (index == current_) {
        if (IsValid(current_) && announceSame && !quiet) {
            NotifyParent(item_, kNotifyChoiceCurrent, current_, 1);
            SetState(kCurrent);
        }
        return;
    }
    const LONG flag = quiet ? 0 : 1;
    const int old = current_;
    current_ = IsValid(index) ? index : -1;
    if (!quiet) SetState(IsValid(current_) ? kCurrent : kNoCurrent);
    if (IsValid(old)) NotifyParent(item_, kNotifyChoiceNotCurrent, old, flag);
    if (IsValid(current_)) NotifyParent(item_, kNotifyChoiceCurrent, current_, flag);
}

bool CRadioButtonForm::MoveCurrent(bool forwards) {
    const int count = GetCount();
    int i = IsValid(current_) ? current_ : (forwards ? -1 : count);
    for (int n = 0; n < count; ++n) {
        // Adding count - 1 steps back with wrap-around. With four choices and none current, going
        // backwards starts at 4 and gives (4 + 3) % 4 = 3; forwards starts at -1 and gives 0.
        // After count steps without an enabled choice the search gives up.
        i = (i + (forwards ? 1 : count - 1)) % count;
        if (i < 0) i += count;
        if (choices_[i].flags & kChoiceDisabled) continue;
        SetCurrent(i, true, true);
        NotifyParent(item_, kNotifyChoiceCurrent, current_, 0);
        return true;
    }
    return false;
}

// A negative index clears the selection; one past the end is refused and the old selection stays.
// The parent is not notified.
bool CRadioButtonForm::SetSelected(int index) {
    if (index >= GetCount()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    selected_ = index < 0 ? -1 : index;
    return true;
}

bool CRadioButtonForm::OnDirection(DWORD repeat) {
    // Up wins if both vertical keys are set, and a vertical key is tried before a horizontal one
    // when both options are on.
    if ((options_ & kRadioUpDown) && (repeat & (kKeyUp | kKeyDown))) return MoveCurrent((repeat & kKeyUp) == 0);
    if ((options_ & kRadioLeftRight) && (repeat & (kKeyLeft | kKeyRight)))
        return MoveCurrent((repeat & kKeyLeft) == 0);
    return false;
}

int CRadioButtonForm::ChoiceAt(LONG x, LONG y) const {
    for (int i = 0; i < GetCount(); ++i) {
        const SChoice& c = choices_[i];
        if (c.flags & kChoiceDisabled) continue;
        if (HitTestScaledPoint(g_ScreenViewport, x, y, c.rect.left, c.rect.top, c.rect.right - c.rect.left,
                               c.rect.bottom - c.rect.top))
            return i;
    }
    return -1;
}

bool CRadioButtonForm::OnFocusGained(const SFocusGained* data, int* result) {
    Reset();
    if (data && data->fromPointer) {
        NotifyParent(item_, kNotifyFocusByPointer);
    } else {
        // Focus by key, or without data, starts on the selected choice, or on the first if none is
        // selected. Focus by pointer starts with none, and the next pointer event finds the
        // choice.
        current_ = IsValid(selected_) ? selected_ : 0;
        SetState(kCurrent);
        NotifyParent(item_, kNotifyFocusByKey);
    }
    *result = 0;
    return true;
}

bool CRadioButtonForm::OnFocusLost(int* result) {
    // Comes before Reset so that the parent learns which choice lost the highlight, and before the
    // focus notification.
    SetCurrent(-1, false, false);
    Reset();
    NotifyParent(item_, kNotifyFocusLost);
    *result = 0;
    return true;
}

bool CRadioButtonForm::OnPointer(const SPointerEvent& pointer, int* result) {
    *result = 0;
    pointerChoice_ = ChoiceAt(pointer.x, pointer.y);
    last_ = POINT{pointer.x, pointer.y};
    switch (state_) {
        case kNoCurrent:
        case kCurrent: SetCurrent(pointerChoice_, false, false); return true;
        case kPressed:
            // The highlight does not follow the pointer during a press; sliding off and back only
            // switches between the two pressed states.
            if (pointerChoice_ != current_) {
                SetState(kPressedOff);
                NotifyParent(item_, kNotifyChoiceLeft, current_, 1);
            }
            return true;
        case kPressedOff:
            if (pointerChoice_ == current_) {
                SetState(kPressed);
                NotifyParent(item_, kNotifyChoicePressed, current_, 1);
            }
            return true;
        default: return true;
    }
}

bool CRadioButtonForm::OnWheel(const SWheelEvent& wheel, int* result) {
    *result = 0;
    if ((state_ != kNoCurrent && state_ != kCurrent) || !(options_ & kRadioWheel)) return false;
    bool moved = false;
    // Positive notches step backwards, so -2 moves two choices forwards. MoveCurrent stands left
    // of the || because a true moved would otherwise skip the later steps.
    for (LONG n = std::labs(wheel.notches); n > 0; --n) moved = MoveCurrent(wheel.notches < 0) || moved;
    return moved;
}

bool CRadioButtonForm::OnKeys(const SKeyWords& keys, int* result) {
    *result = 0;
    switch (state_) {
        case kIdle: return true;
        case kNoCurrent: return OnDirection(keys.repeat);
        case kCurrent:
            if (OnDirection(keys.repeat)) return true;
            if (!IsValid(current_)) return false;
            if (keys.trigger & kKeyMouseLeft) {
                SetState(kPressed);
                item_->SetCapture();
                NotifyParent(item_, kNotifyChoicePressed, current_, 1);
                return true;
            }
            // Confirming the choice that is already selected sends nothing.
            if ((keys.trigger & kKeyConfirm) && selected_ != current_) {
                selected_ = current_;
                NotifyParent(item_, kNotifyChoiceConfirmed, current_, 0);
            }
            return false;  // the default procedure also sees the keys
        case kPressed:
            if (!(keys.press & kKeyMouseLeft)) {
                const bool changed = selected_ != current_;
                // selected_ is updated before the notification, so a handler that reads it finds
                // the new choice.
                if (changed) selected_ = current_;
                if (changed) NotifyParent(item_, kNotifyChoiceClicked, current_, 1);
                item_->ReleaseCapture();
                item_->RequestHitTest();
                // The pointer is usually still on current_ here, and announceSame is then what
                // takes the state from kPressed back to kCurrent; with false the group would stay
                // pressed.
                SetCurrent(pointerChoice_, true, false);
            }
            return true;
        case kPressedOff:
            // A release away from the pressed choice leaves selected_ unchanged, and the highlight
            // goes to whatever lies under the pointer.
            if (!(keys.press & kKeyMouseLeft)) {
                NotifyParent(item_, kNotifyChoiceNotCurrent, current_, 1);
                item_->ReleaseCapture();
                item_->RequestHitTest();
                SetCurrent(pointerChoice_, false, false);
            }
            return true;
        default: return false;
    }
}

bool CRadioButtonForm::OnHitTest(const POINT& point, int* result) {
    if (!(options_ & kRadioHitChoices)) return false;
    *result = 0;
    // With kRadioHitChoices the gaps between choices do not belong to the item. Disabled choices
    // still count as hits, unlike in ChoiceAt, so they cover what lies below.
    for (const SChoice& c : choices_)
        if (HitTestScaledPoint(g_ScreenViewport, point.x, point.y, c.rect.left, c.rect.top,
                               c.rect.right - c.rect.left, c.rect.bottom - c.rect.top)) {
            *result = 1;
            break;
        }
    return true;
}

int RadioItemProc(CItem* item, int event, void* data, void* param) {
    if (event == kEventCreate) {
        auto form = std::make_unique<CRadioButtonForm>();
        // Creation data is required here: Init fails on null, and AdoptForm receives that result.
        const bool initialised = form->Init(item, static_cast<const SRadioCreate*>(data));
        return AdoptForm(item, std::move(form), initialised);
    }
    return FormItemProc(item, event, data, param);
}

}  // namespace GsUIF
