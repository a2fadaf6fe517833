// Game controllers through DirectInput 8: CDI owns the DirectInput object and up to 16 devices;
// CJoyStick turns one device into 64 button bytes and 64 analogue bytes (axis and slider
// directions 0-15, hat directions 16-31, controller buttons 32-63).
#pragma once

#include <dinput.h>

#include "Lib/app/JoyStickInterface.h"

inline constexpr int kMaxJoyDevices = 16;

class CJoyStick : public IJoyStick {
public:
    CJoyStick() = default;
    ~CJoyStick() override;
    CJoyStick(const CJoyStick&) = delete;
    CJoyStick& operator=(const CJoyStick&) = delete;

    bool Create(IDirectInputDevice8A* device, HWND window, bool ownsDevice);
    bool Open(IDirectInput8A* directInput, REFGUID instance, HWND window);
    void Close();
    bool GetState(DIJOYSTATE* state);
    bool GetData(DIDEVICEOBJECTDATA* event, DWORD* count, DWORD flags);
    bool Poll(BYTE* buttons, BYTE* analogue) override;

    IDirectInputDevice8A* Device() const { return device_; }

private:
    bool Reacquire();

    IDirectInputDevice8A* device_ = nullptr;  // owned only when ownsDevice_
    LONG deadZone_ = 409;
    int threshold_ = 85;
    bool ownsDevice_ = false;
};

// SetProperty(DIPROP_RANGE) of one axis to -4096..4096; continues the enumeration on success.
BOOL SetAxisRangeCallback(LPCDIDEVICEOBJECTINSTANCEA object, LPVOID device);

class CDI {
public:
    CDI() = default;
    ~CDI();
    CDI(const CDI&) = delete;
    CDI& operator=(const CDI&) = delete;

    HRESULT Create(HINSTANCE instance);
    void Enumerate();
    int GetDeviceCount() const { return count_; }
    IDirectInputDevice8A* GetDevice(int index) const;
    IDirectInput8A* GetDirectInput() const { return directInput_; }
    void ReleaseDevices();
    void Release();

private:
    static BOOL EnumCallback(LPCDIDEVICEINSTANCEA instance, LPVOID self);

    IDirectInput8A* directInput_ = nullptr;
    IDirectInputDevice8A* devices_[kMaxJoyDevices] = {};
    int count_ = 0;
};

// The program's DirectInput object and its 16 joysticks (closed before the object is released).
extern CDI g_DirectInput;
extern CJoyStick g_JoySticks[kMaxJoyDevices];

// The rules that turn DirectInput values into pad bytes.
namespace joy {
// 0 below the dead zone, else 1..255 over the rest of the 4096 range.
BYTE Scale(DWORD value, DWORD deadZone);
// State form: sets the analogue byte and, at the threshold, the button. Event form keeps the
// larger analogue value and tests that.
void ApplyAxis(LONG value, int positive, int negative, LONG deadZone, int threshold, BYTE* buttons,
               BYTE* analogue, bool event);
void ApplyHat(int hat, DWORD value, BYTE* buttons);
}  // namespace joy
