// A scripted controller for tests: it enumerates and reads like a real one, and its axes,
// hats and buttons change when the test says so (each change is a buffered event).
#pragma once

#include "Platform/dinput/JoystickSource.h"

namespace tqdi {

// Host controllers take part in enumeration unless turned off (tests turn them off).
void SetHostDevicesEnabled(bool enabled);

struct VirtualJoystickSpec {
    std::string name = "Virtual Pad";
    unsigned axisMask = 0xFF;  // all eight axis slots
    int povCount = 4;
    int buttonCount = 32;
    LONG rawMin = -4096;       // with the range set to the same, values read back unchanged
    LONG rawMax = 4096;
};

class VirtualJoystick {
public:
    explicit VirtualJoystick(const VirtualJoystickSpec& spec = {});
    ~VirtualJoystick();  // leaves the system: it no longer enumerates and its devices are lost
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;

    GUID InstanceGuid() const { return source_->InstanceGuid(); }

    void SetAxis(int slot, LONG raw) { source_->Change(ObjectKind::Axis, slot, raw); }
    void SetPov(int pov, DWORD hundredths) { source_->Change(ObjectKind::Pov, pov, static_cast<LONG>(hundredths)); }
    void SetButton(int button, bool down) { source_->Change(ObjectKind::Button, button, down ? 0x80 : 0); }
    // Press and release at once: only the event buffer sees it.
    void Tap(int button) { SetButton(button, true); SetButton(button, false); }

    // Every acquired device reports input lost until it is acquired again.
    void LoseInput() { source_->LoseInput(false); }
    // Pulled out: reads report input lost and acquiring fails with DIERR_UNPLUGGED.
    void Unplug() { source_->LoseInput(true); }

    // Results the next calls of Acquire / Poll on its devices give instead of the normal ones.
    void QueueAcquireResults(std::initializer_list<HRESULT> r) { source_->QueueResults(Source::Call::Acquire, r); }
    void QueuePollResults(std::initializer_list<HRESULT> r) { source_->QueueResults(Source::Call::Poll, r); }

private:
    std::shared_ptr<Source> source_;
};

}  // namespace tqdi
