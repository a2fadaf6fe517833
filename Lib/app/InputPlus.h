// The one input object: once per frame the keyboard, the three mouse buttons and up to 32 pads
// become four logical words (pressed, triggered, repeat, released) through the key assignment.
// Presses the window procedure latches between frames are never lost.
#pragma once

#include <windows.h>

#include "Lib/app/JoyStickInterface.h"

#include <utility>
#include <vector>

inline constexpr int kInputPadCount = 32;

class CInput {
public:
    virtual ~CInput() = default;
    // x := signed low 16 bits, y := signed high 16 bits (a mouse message's lParam).
    virtual void SetCursorPosition(LPARAM packed);

protected:
    BYTE pressed_[256] = {};
    BYTE triggered_[256] = {};
    LONG cursorX_ = 0;
    LONG cursorY_ = 0;
};

// One physical binding of a logical mask: device 0 the keyboard (code: virtual key),
// 1-32 pad number (code: pad button 0-63).
struct SInputAssignment {
    BYTE device;
    BYTE code;
};

class CInputPlus : public CInput {
public:
    using Clock = DWORD (*)();

    CInputPlus();

    void SetRepeat(DWORD delay, DWORD interval);
    bool SetPad(DWORD index, IJoyStick* pad);
    bool GetPad(DWORD index, IJoyStick** pad) const;
    void ClearAssignments();
    bool AddAssignment(DWORD mask, const SInputAssignment* assignment);
    bool Assign(DWORD mask, BYTE device, BYTE code);
    bool SetScreenSize(int width, int height) const;

    // Window-procedure side.
    void LatchKey(UINT virtualKey);
    void LatchMouseButton(UINT message);
    void UpdateIdleTime();

    // Frame side.
    void SetCursorPosition(LPARAM packed) override;
    void UpdateKeys(bool pollPads, bool suppressMouseTriggers, DWORD elapsed);
    void ClearKeys();

    DWORD IsPress(DWORD mask) const { return pressWord_ & mask; }
    DWORD IsTrigger(DWORD mask) const { return triggerWord_ & mask; }
    DWORD IsRepeat(DWORD mask) const { return repeatWord_ & mask; }
    DWORD IsRelease(DWORD mask) const { return releaseWord_ & mask; }
    // A virtual key newly pressed in this frame.
    bool IsKeyTriggered(UINT virtualKey) const { return virtualKey < 256 && (triggered_[virtualKey] & 0x80) != 0; }
    DWORD GetPressWord() const { return pressWord_; }
    DWORD GetTriggerWord() const { return triggerWord_; }
    DWORD GetRepeatWord() const { return repeatWord_; }
    DWORD GetReleaseWord() const { return releaseWord_; }
    LONG GetMouseX() const { return cursorX_; }
    LONG GetMouseY() const { return cursorY_; }
    DWORD GetIdleTime() const { return idleTime_; }
    bool IsIdle() const { return idleTime_ == 0; }
    BYTE GetAnalog(DWORD mask) const;

    // Words over arrays the caller holds; one 64-byte pad array stands for every pad.
    DWORD MapPressedWord(const BYTE* keys, const BYTE* pad) const;
    DWORD MapTriggeredWord(const BYTE* keysNow, const BYTE* keysBefore, const BYTE* padNow,
                           const BYTE* padBefore) const;

    // The time source of the idle clock (timeGetTime unless a test sets another).
    void SetClock(Clock clock);

private:
    using PadBytes = BYTE[kInputPadCount][kPadButtonCount];

    void UpdateRepeat(int count, const BYTE* now, const BYTE* triggered, const BYTE* before, SHORT* timers,
                      BYTE* repeat, DWORD elapsed) const;
    DWORD MapWord(const BYTE* keys, const PadBytes& pads) const;
    void MapAnalog();

    SHORT keyTimers_[256] = {};
    SHORT padTimers_[kInputPadCount][128] = {};
    DWORD repeatDelay_ = 400;
    DWORD repeatInterval_ = 200;
    BYTE latched_[256] = {};
    BYTE repeat_[256] = {};
    BYTE released_[256] = {};
    IJoyStick* pads_[kInputPadCount] = {};  // not owned
    PadBytes padPressed_ = {};
    PadBytes padAnalog_ = {};
    PadBytes padTriggered_ = {};
    PadBytes padRepeat_ = {};
    PadBytes padReleased_ = {};
    DWORD pressWord_ = 0;
    DWORD triggerWord_ = 0;
    DWORD repeatWord_ = 0;
    DWORD releaseWord_ = 0;
    BYTE analog_[32] = {};
    // Read five times a frame, in no particular order (the words OR the masks, the analog values take
    // the largest): one block instead of tree nodes all over the heap.
    std::vector<std::pair<DWORD, SInputAssignment>> assignments_;
    Clock clock_;
    DWORD idleLast_ = 0;
    DWORD idleTime_ = 0;
};

// One stored binding of the key assignment as it reaches the input object: its logical mask,
// its device byte and its code word (-1: no key).
struct SKeyBinding {
    DWORD mask;
    BYTE device;
    LONG code;
};

// Rebuilds the assignment map from the key assignment: null logs "error" and gives false;
// otherwise masks 1, 2 and 4 go to the mouse buttons (virtual keys 1, 2, 4), then every binding
// with a code other than -1. The settings hand their stored assignment over in this form.
bool ApplyKeyAssignment(CInputPlus* input, const std::vector<SKeyBinding>* bindings);
