/*
 * Keeps one whole-number position between 0 and a range, and turns pointer, wheel and
 * direction-key input into changes of it. Range, page and position give the thumb its size and
 * offset, and these feed cached screen rectangles used for hit tests, which UpdateAreas must
 * rebuild after a change. Input runs through a state machine: a pointer event records the area
 * under the pointer, and a key event then starts, repeats or ends a press, drag or key step. The
 * free functions at the end map an owner's scale onto the position.
 */
#include "Common/UserInterface/Toolkit/ScrollBarForm.h"

#include "Common/DirectGraphics/VFS.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace GsUIF {

namespace {

// Rounds halves up.
LONG Round(double v) { return static_cast<LONG>(std::floor(v + 0.5)); }

// A pointer that leaves the track by more than this suspends a drag.
constexpr LONG kDragMargin = 32;

bool InRect(const RECT& r, LONG x, LONG y) {
    return HitTestScaledPoint(g_ScreenViewport, x, y, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

bool IsRealArea(int area) { return area >= kAreaIncrement && area <= kAreaPageDown; }
int Normalised(int area) { return IsRealArea(area) ? area : kAreaNone; }

}  // namespace

// options_ must be stored first because Vertical() reads it. The track gets what the arrows leave:
// a vertical bar 200 high with arrows of 16 has a track of 168 starting at 16.
bool CScrollBarForm::Init(CItem* item, const SScrollBarCreate* create) {
    if (!item || !create || create->arrowLength < 0 || create->thumbLength < 0) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    item_ = item;
    options_ = create->options;
    const LONG w = item->GetWidth(), h = item->GetHeight(), a = create->arrowLength;
    if (Vertical()) {
        const LONG t = std::max<LONG>(0, h - 2 * a);
        parts_[kPartDecrement] = {0, 0, w, a};
        parts_[kPartIncrement] = {0, h - a, w, a};
        parts_[kPartTrack] = {0, a, w, t};
    } else {
        const LONG t = std::max<LONG>(0, w - 2 * a);
        parts_[kPartDecrement] = {0, 0, a, h};
        parts_[kPartIncrement] = {w - a, 0, a, h};
        parts_[kPartTrack] = {a, 0, t, h};
    }
    Refresh();
    if (options_ & kScrollFixedThumb) SetThumbLength(create->thumbLength);
    return true;
}

// Stores the edges as origin and size, an inverted rectangle becoming empty. Thumb and areas keep
// their old values until Refresh is called.
bool CScrollBarForm::SetPartRect(int index, const RECT* rect) {
    if (!rect || index < 0 || index > kPartTrack) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    parts_[index] = {rect->left, rect->top, std::max<LONG>(0, rect->right - rect->left),
                     std::max<LONG>(0, rect->bottom - rect->top)};
    return true;
}

bool CScrollBarForm::GetPartRect(int index, RECT* rect) const {
    if (!rect || index < 0 || index > kPartTrack) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    const SPart& p = parts_[index];
    *rect = RECT{p.x, p.y, p.x + p.width, p.y + p.height};
    return true;
}

bool CScrollBarForm::Refresh() {
    UpdateThumbSize();
    UpdateAreas();
    return true;
}

// The lower bound of 1 keeps the divisions by range_ defined.
void CScrollBarForm::SetRange(LONG n) {
    range_ = std::clamp<LONG>(n, 1, kMaxScrollRange);
    page_ = std::min(page_, range_);
    position_ = std::min(position_, range_);
    Refresh();
}

void CScrollBarForm::SetPage(LONG n) {
    page_ = n > 0 ? std::min(n, range_) : 1;
    Refresh();
}

// Sends no notification. Even in page mode the position may reach the whole range, and only the
// thumb is capped: with range 100 and page 10, position 95 puts it where 90 would.
void CScrollBarForm::SetPosition(LONG n, bool absolute) {
    position_ = std::clamp<LONG>(absolute ? n : position_ + n, 0, range_);
    OffsetFromPosition();
    UpdateAreas();
}

// Page mode stops one page short of the range: range 100 and page 10 give a limit of 90. A delta
// of 0 still clamps the position and puts the thumb back on it. Notifying the owner is left to the
// caller.
bool CScrollBarForm::MovePosition(LONG delta, bool pageMode) {
    const LONG limit = pageMode ? range_ - page_ : range_;
    const LONG before = position_;
    position_ = std::clamp<LONG>(position_ + delta, 0, std::max<LONG>(0, limit));
    OffsetFromPosition();
    UpdateAreas();
    return position_ != before;
}

void CScrollBarForm::SetThumbLength(LONG n) {
    const LONG length = TrackLength();
    if (options_ & kScrollFixedThumb)
        thumbLength_ = std::clamp<LONG>(n, 0, std::max<LONG>(0, length));
    else
        minThumb_ = std::clamp<LONG>(n, 1, std::max<LONG>(1, length));
    Refresh();
}

void CScrollBarForm::UpdateThumbSize() {
    const LONG length = TrackLength();
    if (!(options_ & kScrollFixedThumb)) {
        // Page over range as a 16.16 fraction of the track, rounded down: page 10 of range 100 on
        // a track of 168 gives 16. Multiplying the shifted page by the length needs 64 bits.
        const std::int64_t scaled = (static_cast<std::int64_t>(page_) << 16) * length / range_ >> 16;
        thumbLength_ = std::max<LONG>(minThumb_, static_cast<LONG>(scaled));
    }
    // Negative when the minimum thumb is longer than the track, which is why DragStep raises its
    // upper bound to 0.
    travel_ = length - thumbLength_;
    thumbOffset_ = Round(static_cast<double>(position_) / range_ * travel_);
}

// In page mode the thumb reaches the end at range minus page. With range 100, page 10 and travel
// 152, position 45 gives 45 / 90 * 152 = 76. A page equal to the range pins the thumb at 0.
void CScrollBarForm::OffsetFromPosition() {
    const LONG r = PageLimit();
    thumbOffset_ = r != 0 ? Round(static_cast<double>(std::min(position_, r)) / r * travel_) : 0;
}

void CScrollBarForm::PositionFromOffset() {
    const LONG r = PageLimit();
    position_ = travel_ != 0 ? Round(static_cast<double>(thumbOffset_) * r / travel_) : 0;
}

// The rectangles include the item's absolute position at this moment, so moving the item leaves
// them stale until Refresh or a position change. Page-down lies before the thumb, page-up after
// it.
void CScrollBarForm::UpdateAreas() {
    const LONG ax = item_ ? item_->GetAbsX() : 0, ay = item_ ? item_->GetAbsY() : 0;
    auto screen = [&](const SPart& p) { return RECT{ax + p.x, ay + p.y, ax + p.x + p.width, ay + p.y + p.height}; };
    areas_[kAreaIncrement] = screen(parts_[kPartIncrement]);
    areas_[kAreaDecrement] = screen(parts_[kPartDecrement]);
    const RECT track = screen(parts_[kPartTrack]);
    const LONG x = track.left, y = track.top, length = TrackLength();
    if (Vertical()) {
        const LONG k = parts_[kPartTrack].width;
        areas_[kAreaPageDown] = {x, y, x + k, y + thumbOffset_};
        areas_[kAreaThumb] = {x, y + thumbOffset_, x + k, y + thumbOffset_ + thumbLength_};
        areas_[kAreaPageUp] = {x, areas_[kAreaThumb].bottom, x + k, y + length};
    } else {
        const LONG k = parts_[kPartTrack].height;
        areas_[kAreaPageDown] = {x, y, x + thumbOffset_, y + k};
        areas_[kAreaThumb] = {x + thumbOffset_, y, x + thumbOffset_ + thumbLength_, y + k};
        areas_[kAreaPageUp] = {areas_[kAreaThumb].right, y, x + length, y + k};
    }
}

// Areas are tried in index order, so an arrow wins over a track part that overlaps it. With centre
// dragging the whole track counts as the thumb, so pressing beside it starts a drag.
int CScrollBarForm::AreaAt(LONG x, LONG y) const {
    for (int a = kAreaIncrement; a <= kAreaPageDown; ++a) {
        if (!InRect(areas_[a], x, y)) continue;
        if ((options_ & kScrollCentreDrag) && (a == kAreaPageUp || a == kAreaPageDown)) return kAreaThumb;
        return a;
    }
    return kAreaNone;
}

// Holding confirm turns an arrow's single step into a page. The track areas use the page limit
// whatever the page-mode option says.
bool CScrollBarForm::StepByArea(int area, DWORD press) {
    switch (area) {
        case kAreaIncrement:
        case kAreaDecrement: {
            const LONG step = (press & kKeyConfirm) ? page_ : 1;
            return MovePosition(area == kAreaIncrement ? step : -step, PageMode());
        }
        case kAreaPageUp: return MovePosition(page_, true);
        case kAreaPageDown: return MovePosition(-page_, true);
        default: return false;
    }
}

// Quiet leaves state_ alone and sends flag 0; silent drops only the message that the new area is
// current. The old area's message goes out before the new one's, when current_ already holds the
// new area. An unchanged area does nothing unless announceSame is set.
void CScrollBarForm::SetCurrentArea(int area, bool announceSame, bool quiet, bool silent) {
    area = Normalised(area);
    if (area == current_) {
        if (IsRealArea(area) && announceSame && !quiet) {
            if (!silent) NotifyParent(item_, kNotifyAreaCurrent, area, 1);
            SetState(kAreaCurrent);
        }
        return;
    }
    const LONG flag = quiet ? 0 : 1;
    const int old = current_;
    current_ = area;
    if (!quiet) SetState(IsRealArea(current_) ? kAreaCurrent : kNoArea);
    if (IsRealArea(old)) NotifyParent(item_, kNotifyAreaNotCurrent, old, flag);
    if (IsRealArea(area) && !silent) NotifyParent(item_, kNotifyAreaCurrent, area, flag);
}

// Entry states ask for new presses only, so a key held from before does not start stepping;
// kKeyStepping accepts repeats too. The answer is true even at the end of the range, which keeps
// the key from moving the focus.
bool CScrollBarForm::OnDirection(const SKeyWords& keys, bool newPressesOnly) {
    const DWORD k = keys.trigger | (newPressesOnly ? 0 : keys.repeat);
    const DWORD back = Vertical() ? kKeyUp : kKeyLeft, forth = Vertical() ? kKeyDown : kKeyRight;
    LONG step;
    int area;
    if (k & back) {
        step = -1;
        area = kAreaDecrement;
    } else if (k & forth) {
        step = 1;
        area = kAreaIncrement;
    } else {
        return false;
    }
    if (keys.press & kKeyConfirm) step *= page_;
    if (current_ != area || newPressesOnly) {
        SetCurrentArea(area, false, true, true);
        NotifyParent(item_, kNotifyAreaPressed, area, 0);
    }
    const bool changed = MovePosition(step, PageMode());
    SetState(kKeyStepping);
    item_->SetCapture();
    if (changed) NotifyPosition();
    return true;
}

bool CScrollBarForm::InGrownTrack(LONG x, LONG y) const {
    const LONG ax = item_->GetAbsX() + parts_[kPartTrack].x, ay = item_->GetAbsY() + parts_[kPartTrack].y;
    return HitTestScaledPoint(g_ScreenViewport, x, y, ax - kDragMargin, ay - kDragMargin,
                              parts_[kPartTrack].width + 2 * kDragMargin, parts_[kPartTrack].height + 2 * kDragMargin);
}

// savedOffset_ is both the base for drag distances and the offset restored when the drag is
// suspended.
void CScrollBarForm::StartDrag() {
    savedOffset_ = thumbOffset_;
    if (options_ & kScrollCentreDrag) {
        // The thumb's centre, taken back to window coordinates so that every drag distance is
        // measured in one unit.
        const RECT& t = areas_[kAreaThumb];
        const SScreenViewport& v = g_ScreenViewport;
        anchor_ = POINT{v.x + static_cast<LONG>((t.left + t.right) / 2 * v.scaleX),
                        v.y + static_cast<LONG>((t.top + t.bottom) / 2 * v.scaleY)};
        // Measured from the thumb's centre, this first step brings the centre under the pointer.
        DragStep(last_.x, last_.y);
    } else {
        anchor_ = last_;
        DragStep(last_.x, last_.y);
        NotifyPosition();
    }
}

// Distances run from the anchor, not from the last step, so rounding does not build up. At scale
// 1.5, 30 window units move a saved offset of 76 to 96.
void CScrollBarForm::DragStep(LONG x, LONG y) {
    const SScreenViewport& v = g_ScreenViewport;
    const double distance = Vertical() ? (y - anchor_.y) / v.scaleY : (x - anchor_.x) / v.scaleX;
    const LONG before = thumbOffset_;
    thumbOffset_ = std::clamp<LONG>(savedOffset_ + static_cast<LONG>(distance), 0, std::max<LONG>(0, travel_));
    PositionFromOffset();
    // Holds the thumb on whole positions: outside page mode, with range 4 and travel 100, offset
    // 30 gives position 1 and so offset 25.
    if (options_ & kScrollSnap) OffsetFromPosition();
    UpdateAreas();
    if (thumbOffset_ != before) NotifyPosition();
}

// SetCurrentArea also takes the state out of the press. If the pointer is still on the pressed
// area it does so only when announce is true; otherwise it returns early and the state would stay
// held.
void CScrollBarForm::EndPress(bool announce, bool notifyOtherArea) {
    if (notifyOtherArea && pointerArea_ != current_ && IsRealArea(current_))
        NotifyParent(item_, kNotifyAreaNotCurrent, current_, 1);
    item_->ReleaseCapture();
    item_->RequestHitTest();
    SetCurrentArea(pointerArea_, announce, false, false);
}

void CScrollBarForm::Reset() {
    current_ = pointerArea_ = kAreaNone;
    SetState(kNoArea);
}

bool CScrollBarForm::OnFocusGained(const SFocusGained* data, int* result) {
    Reset();
    return EnterFocusState(kNoArea, FocusGainedCode(data), result);
}

bool CScrollBarForm::OnFocusLost(int* result) {
    SetCurrentArea(kAreaNone, false, false, false);
    Reset();
    return EnterFocusState(kNoArea, kNotifyFocusLost, result);
}

bool CScrollBarForm::OnPointer(const SPointerEvent& pointer, int* result) {
    *result = 0;
    // Recorded in every state, because StartDrag and EndPress use these values later, when called
    // from OnKeys.
    pointerArea_ = AreaAt(pointer.x, pointer.y);
    last_ = POINT{pointer.x, pointer.y};
    switch (state_) {
        case kNoArea:
        case kAreaCurrent: SetCurrentArea(pointerArea_, false, false, false); break;
        case kAreaHeld:
            if (pointerArea_ != current_) {
                SetState(kHeldOff);
                NotifyParent(item_, kNotifyAreaLeft, current_, 1);
            }
            break;
        case kHeldOff:
            if (pointerArea_ == current_) {
                SetState(kAreaHeld);
                NotifyParent(item_, kNotifyAreaPressed, current_, 1);
            }
            break;
        case kDragging:
            if (InGrownTrack(pointer.x, pointer.y)) {
                DragStep(pointer.x, pointer.y);
            } else {
                // Too far from the track, so the thumb returns to where the drag began. The anchor
                // is kept, and coming back resumes the same drag.
                thumbOffset_ = savedOffset_;
                PositionFromOffset();
                UpdateAreas();
                SetState(kDragSuspended);
                NotifyParent(item_, kNotifyAreaLeft, current_, 1);
                NotifyPosition();
            }
            break;
        case kDragSuspended:
            if (InGrownTrack(pointer.x, pointer.y)) {
                SetState(kDragging);
                NotifyParent(item_, kNotifyAreaPressed, current_, 1);
                DragStep(pointer.x, pointer.y);
            }
            break;
        default: break;
    }
    return true;
}

bool CScrollBarForm::OnWheel(const SWheelEvent& wheel, int* result) {
    *result = 0;
    // Presses, drags and key steps are not disturbed by the wheel. Otherwise one notch of 3 lines
    // takes position 45 to 42.
    if (state_ != kNoArea && state_ != kAreaCurrent) return false;
    if (MovePosition(-(wheel.notches * wheel.lines), PageMode())) NotifyPosition();
    return true;
}

// Answering false passes the keys to DefaultItemProc, which may move the focus, so a horizontal
// bar leaves up and down to navigation.
bool CScrollBarForm::OnKeys(const SKeyWords& keys, int* result) {
    *result = 0;
    const bool released = !(keys.press & kKeyMouseLeft);
    switch (state_) {
        case kIdle: return true;
        case kNoArea: return OnDirection(keys, true);
        case kAreaCurrent:
            if (OnDirection(keys, true)) return true;
            // A quiet SetCurrentArea changes current_ without state_, so the two can disagree
            // here.
            if (!IsRealArea(current_)) {
                SetState(kNoArea);
                return false;
            }
            if (!(keys.press & kKeyMouseLeft)) return false;
            NotifyParent(item_, kNotifyAreaPressed, current_, 1);
            if (current_ == kAreaThumb) {
                SetState(kDragging);
                StartDrag();
            } else {
                SetState(kAreaHeld);
                if (StepByArea(current_, keys.press)) NotifyPosition();
            }
            item_->SetCapture();
            return true;
        case kAreaHeld:
            if (!released) {
                if ((keys.repeat & kKeyMouseLeft) && StepByArea(current_, keys.press)) NotifyPosition();
            } else {
                EndPress(true, true);
            }
            return true;
        case kHeldOff:
            if (released) {
                NotifyParent(item_, kNotifyAreaNotCurrent, current_, 1);
                EndPress(false, false);
            }
            return true;
        case kDragging:
            if (released) {
                // Applies the page limit and settles the thumb on the rounded position before the
                // final value is reported.
                MovePosition(0, PageMode());
                NotifyPosition();
                EndPress(true, true);
            }
            return true;
        case kDragSuspended:
            if (released) EndPress(true, true);
            return true;
        case kKeyStepping: {
            if (OnDirection(keys, false)) return true;
            // Between repeats a held key shows in neither trigger nor repeat, so the end is judged
            // by press.
            const DWORD axis = Vertical() ? kKeyUp | kKeyDown : kKeyLeft | kKeyRight;
            if (!(keys.press & axis)) {
                NotifyParent(item_, kNotifyAreaNotCurrent, current_, 0);
                item_->ReleaseCapture();
                pointerArea_ = kAreaNone;
                SetState(kAreaCurrent);
            }
            return true;
        }
        default: return false;
    }
}

// With the option set, gaps between the areas do not count as hits; without it DefaultItemProc
// tests the whole item.
bool CScrollBarForm::OnHitTest(const POINT& point, int* result) {
    if (!(options_ & kScrollHitAreas)) return false;
    *result = 0;
    for (const RECT& a : areas_)
        if (InRect(a, point.x, point.y)) {
            *result = 1;
            break;
        }
    return true;
}

bool ScrollBar_SetRange(CScrollBarForm* form, const SScrollRange* range) {
    // A step of zero or less gives no scale at all.
    if (!form || !range || range->step <= 0) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // Counts whole steps: 0 to 102 in steps of 5 gives 20. The range goes first because SetPage
    // clamps to it.
    form->SetRange((range->maximum - range->minimum) / range->step);
    form->SetPage(range->page);
    return true;
}

bool ScrollBar_SetValue(CScrollBarForm* form, const SScrollRange* range, LONG value) {
    if (!form || !range || range->step <= 0) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // std::clamp needs ordered bounds, hence the inner max. The division drops a part step: 37
    // from minimum 0 in fives becomes position 7.
    value = std::clamp(value, range->minimum, std::max(range->minimum, range->maximum));
    form->SetPosition((value - range->minimum) / range->step, true);
    return true;
}

LONG ScrollBar_GetValue(const CScrollBarForm* form, const SScrollRange* range) {
    if (!form || !range || range->step <= 0) {
        Trace(TQ_HERE, kLogError, "error");
        return 0;
    }
    const std::int64_t steps = (range->maximum - range->minimum) / range->step;
    // Multiplying by the step last keeps the result on a whole step: position 7 of range 20, on 0
    // to 100 in fives, gives 35.
    return static_cast<LONG>(form->GetPosition() * steps / form->GetRange() * range->step + range->minimum);
}

int ScrollBarItemProc(CItem* item, int event, void* data, void* param) {
    if (event == kEventCreate) {
        auto form = std::make_unique<CScrollBarForm>();
        const bool initialised = form->Init(item, static_cast<const SScrollBarCreate*>(data));
        return AdoptForm(item, std::move(form), initialised);
    }
    return FormItemProc(item, event, data, param);
}

}  // namespace GsUIF
