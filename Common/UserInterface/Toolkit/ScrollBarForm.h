// The "ScrollBar" item's behaviour: the value model (range, page, position), the thumb and the
// five hit areas, and the pointer, wheel and key input that moves the position. It draws nothing:
// owners draw from the part rectangles, the thumb offset and length, and hear of changes by
// notification 19.
#pragma once

#include "Common/UserInterface/Toolkit/UIControl.h"

namespace GsUIF {

// Scroll-bar notification codes (event 9 value = the area or, for 19, the position).
inline constexpr DWORD kNotifyAreaCurrent = 15;
inline constexpr DWORD kNotifyAreaPressed = 16;
inline constexpr DWORD kNotifyAreaLeft = 17;
inline constexpr DWORD kNotifyAreaNotCurrent = 18;
inline constexpr DWORD kNotifyPositionChanged = 19;

inline constexpr DWORD kScrollFixedThumb = 0x1;
inline constexpr DWORD kScrollVertical = 0x2;
inline constexpr DWORD kScrollPageMode = 0x4;
inline constexpr DWORD kScrollCentreDrag = 0x8;
inline constexpr DWORD kScrollSnap = 0x10;
inline constexpr DWORD kScrollHitAreas = 0x100;

// Areas: 0 increment arrow, 1 decrement arrow, 2 thumb, 3 track after the thumb, 4 before it.
inline constexpr int kAreaIncrement = 0;
inline constexpr int kAreaDecrement = 1;
inline constexpr int kAreaThumb = 2;
inline constexpr int kAreaPageUp = 3;
inline constexpr int kAreaPageDown = 4;
inline constexpr int kAreaNone = 5;

// Parts, relative to the item: 0 decrement arrow, 1 increment arrow, 2 track.
inline constexpr int kPartDecrement = 0;
inline constexpr int kPartIncrement = 1;
inline constexpr int kPartTrack = 2;

inline constexpr LONG kMaxScrollRange = 30000;

struct SScrollBarCreate {
    DWORD options;
    LONG arrowLength;
    LONG thumbLength;  // with kScrollFixedThumb only
};

// An owner's value scale: values from minimum to maximum in steps; page in steps.
struct SScrollRange {
    LONG minimum, maximum, step, page;
};

class CScrollBarForm : public CItemForm {
public:
    enum State {
        kIdle = 0,
        kNoArea = 1,
        kAreaCurrent = 2,
        kAreaHeld = 3,
        kHeldOff = 4,
        kDragging = 5,
        kDragSuspended = 6,
        kKeyStepping = 7
    };

    CScrollBarForm() : CItemForm(kKeyStepping) {}
    bool Init(CItem* item, const SScrollBarCreate* create);

    bool SetPartRect(int index, const RECT* rect);
    bool GetPartRect(int index, RECT* rect) const;
    bool Refresh();
    void SetRange(LONG n);
    void SetPage(LONG n);
    void SetPosition(LONG n, bool absolute);
    // Answers whether the position changed.
    bool MovePosition(LONG delta, bool pageMode);
    void SetThumbLength(LONG n);
    void SetCurrentArea(int area, bool announceSame, bool quiet, bool silent);

    LONG GetRange() const { return range_; }
    LONG GetPage() const { return page_; }
    LONG GetPosition() const { return position_; }
    LONG GetThumbOffset() const { return thumbOffset_; }
    LONG GetThumbLength() const { return thumbLength_; }
    LONG GetTravel() const { return travel_; }
    int GetCurrentArea() const { return current_; }
    int GetPointerArea() const { return pointerArea_; }
    const RECT& GetArea(int area) const { return areas_[area]; }
    int AreaAt(LONG x, LONG y) const;

    bool OnFocusGained(const SFocusGained* data, int* result) override;
    bool OnFocusLost(int* result) override;
    bool OnKeys(const SKeyWords& keys, int* result) override;
    bool OnPointer(const SPointerEvent& pointer, int* result) override;
    bool OnWheel(const SWheelEvent& wheel, int* result) override;
    bool OnHitTest(const POINT& point, int* result) override;

private:
    struct SPart {
        LONG x, y, width, height;
    };

    bool Vertical() const { return (options_ & kScrollVertical) != 0; }
    bool PageMode() const { return (options_ & kScrollPageMode) != 0; }
    LONG TrackLength() const { return Vertical() ? parts_[kPartTrack].height : parts_[kPartTrack].width; }
    LONG PageLimit() const { return range_ - (PageMode() ? page_ : 0); }
    void UpdateThumbSize();
    void OffsetFromPosition();
    void PositionFromOffset();
    void UpdateAreas();
    bool StepByArea(int area, DWORD press);
    bool OnDirection(const SKeyWords& keys, bool newPressesOnly);
    bool InGrownTrack(LONG x, LONG y) const;
    void StartDrag();
    void DragStep(LONG x, LONG y);
    void NotifyPosition() { NotifyParent(item_, kNotifyPositionChanged, position_, 0); }
    void EndPress(bool announce, bool notifyOtherArea);
    void Reset();

    DWORD options_ = 0;
    int pointerArea_ = kAreaNone;
    int current_ = kAreaNone;
    LONG range_ = 1;
    LONG page_ = 1;
    LONG position_ = 0;
    LONG travel_ = 0;
    LONG thumbLength_ = 0;
    LONG thumbOffset_ = 0;
    LONG minThumb_ = 1;
    SPart parts_[3] = {{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}};
    RECT areas_[5] = {};
    POINT last_{0, 0};
    POINT anchor_{0, 0};
    LONG savedOffset_ = 0;
};

bool ScrollBar_SetRange(CScrollBarForm* form, const SScrollRange* range);
bool ScrollBar_SetValue(CScrollBarForm* form, const SScrollRange* range, LONG value);
LONG ScrollBar_GetValue(const CScrollBarForm* form, const SScrollRange* range);

}  // namespace GsUIF
