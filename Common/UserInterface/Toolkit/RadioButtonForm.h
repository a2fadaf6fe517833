// The "Radio" item's behaviour: a set of choice rectangles with a current (highlighted) and a
// selected choice, moved by the pointer, direction keys and the wheel; reported with event 9.
#pragma once

#include "Common/UserInterface/Toolkit/UIControl.h"

#include <vector>

namespace GsUIF {

// Radio notification codes (event 9 value = the choice index, flag = 1 when the pointer caused it).
inline constexpr DWORD kNotifyChoiceCurrent = 21;
inline constexpr DWORD kNotifyChoicePressed = 22;
inline constexpr DWORD kNotifyChoiceLeft = 23;
inline constexpr DWORD kNotifyChoiceNotCurrent = 24;
inline constexpr DWORD kNotifyChoiceClicked = 25;
inline constexpr DWORD kNotifyChoiceConfirmed = 26;

inline constexpr DWORD kRadioUpDown = 0x1;
inline constexpr DWORD kRadioLeftRight = 0x2;
inline constexpr DWORD kRadioWheel = 0x4;
inline constexpr DWORD kRadioHitChoices = 0x10;

inline constexpr DWORD kChoiceDisabled = 0x1;

struct SRadioChoiceDesc {
    DWORD flags;
    SHORT x, y;  // relative to the item
    SHORT width, height;
};

struct SRadioCreate {
    DWORD options;
    DWORD count;  // at least 2
    const SRadioChoiceDesc* choices;
};

class CRadioButtonForm : public CItemForm {
public:
    enum State { kIdle = 0, kNoCurrent = 1, kCurrent = 2, kPressed = 3, kPressedOff = 4 };

    struct SChoice {
        DWORD flags;
        RECT rect;  // screen coordinates
    };

    CRadioButtonForm() : CItemForm(kPressedOff) {}
    bool Init(CItem* item, const SRadioCreate* create);
    void SetCurrent(int index, bool announceSame, bool quiet);
    bool MoveCurrent(bool forwards);
    // The owner's choice; an index at or beyond the count is refused with "error".
    bool SetSelected(int index);

    int GetCurrent() const { return current_; }
    int GetSelected() const { return selected_; }
    int GetCount() const { return static_cast<int>(choices_.size()); }
    const SChoice& GetChoice(int index) const { return choices_[index]; }

    bool OnFocusGained(const SFocusGained* data, int* result) override;
    bool OnFocusLost(int* result) override;
    bool OnKeys(const SKeyWords& keys, int* result) override;
    bool OnPointer(const SPointerEvent& pointer, int* result) override;
    bool OnWheel(const SWheelEvent& wheel, int* result) override;
    bool OnHitTest(const POINT& point, int* result) override;

private:
    bool IsValid(int index) const { return index >= 0 && index < GetCount(); }
    bool OnDirection(DWORD repeat);
    int ChoiceAt(LONG x, LONG y) const;
    void Reset();

    DWORD options_ = 0;
    int pointerChoice_ = -1;
    int current_ = -1;
    int selected_ = -1;
    std::vector<SChoice> choices_;
    POINT last_{0, 0};
};

}  // namespace GsUIF
