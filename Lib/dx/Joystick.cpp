/*
 * Turns DirectInput controller readings into the digital and analogue pad bytes. CDI makes the
 * DirectInput object and the devices of the attached game controllers; a CJoyStick either uses a
 * device handed to Create or makes its own in Open. Poll rebuilds both arrays from the device's
 * current state, then lays the buffered events over them through the same joy functions, relying
 * on the axis range and event buffer that Create has set. Devices obtained from CDI stay CDI's
 * property, so a CJoyStick that borrows one has to be closed before CDI releases its devices.
 */
#include "Lib/dx/Joystick.h"

#include "Lib/app/TraceLog.h"

#include <cstring>

// Defined in this order so that, at exit, the joysticks go before the object.
CDI g_DirectInput;
CJoyStick g_JoySticks[kMaxJoyDevices];

namespace joy {

// The + 1 makes every value from the dead zone's edge upwards non-zero. With a dead zone of 409
// the range is 3687: 409 gives 1, 2000 gives 1591 * 254 / 3687 + 1 = 110, 4096 gives 255. The dead
// zone must stay below 4096, or the divisor is zero or wraps.
BYTE Scale(DWORD value, DWORD deadZone) {
    if (value < deadZone) return 0;
    DWORD range = 4096 - deadZone;
    DWORD d = value - deadZone;
    if (d > range) return 255;
    return static_cast<BYTE>(d * 254 / range + 1);
}

// A value inside the dead zone leaves both arrays untouched, so the state form depends on Poll
// having cleared them. The opposite direction is not cleared either: a swing between two polls can
// set both. With dead zone 409 and threshold 85, the button goes down from 1629 on.
void ApplyAxis(LONG value, int positive, int negative, LONG deadZone, int threshold, BYTE* buttons,
               BYTE* analogue, bool event) {
    int index;
    DWORD magnitude;
    if (value > deadZone) {
        index = positive;
        magnitude = static_cast<DWORD>(value);
    } else if (value < -deadZone) {
        index = negative;
        // Widened before the sign change, since the lowest LONG has no positive counterpart.
        magnitude = static_cast<DWORD>(-static_cast<long long>(value));
    } else {
        return;
    }
    BYTE a = Scale(magnitude, static_cast<DWORD>(deadZone));
    if (event && analogue[index] > a) a = analogue[index];
    analogue[index] = a;
    if (a >= threshold) buttons[index] |= 0x80;
}

// The value is an angle in hundredths of a degree, clockwise from up, cut into eight sectors of 45
// degrees centred on the directions. Hat 1 at 9000 sets only button 21 (right); at 4500 it sets 17
// and 21. Sector up straddles zero, hence its two branches. Bits are only added, never cleared.
void ApplyHat(int hat, DWORD value, BYTE* buttons) {
    if (LOWORD(value) == 0xFFFF) return;  // centred
    const int up = 16 + hat, right = 20 + hat, down = 24 + hat, left = 28 + hat;
    auto set = [buttons](int a, int b) {
        buttons[a] |= 0x80;
        if (b >= 0) buttons[b] |= 0x80;
    };
    if (value <= 2249) set(up, -1);
    else if (value <= 6749) set(up, right);
    else if (value <= 11249) set(right, -1);
    else if (value <= 15749) set(right, down);
    else if (value <= 20249) set(down, -1);
    else if (value <= 24749) set(down, left);
    else if (value <= 29249) set(left, -1);
    else if (value <= 33749) set(left, up);
    else set(up, -1);
}

}  // namespace joy

namespace {

// Axis slots of DIJOYSTATE in state order with their button pairs; sliders 0 and 1 pair with
// (12, 14) and (13, 15).
constexpr int kAxisPairs[8][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 14}, {13, 15}};

}  // namespace

BOOL SetAxisRangeCallback(LPCDIDEVICEOBJECTINSTANCEA object, LPVOID device) {
    DIPROPRANGE range{};
    range.diph.dwSize = sizeof(DIPROPRANGE);
    range.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    range.diph.dwHow = DIPH_BYID;
    range.diph.dwObj = object->dwType;
    // Scale and the dead zone are expressed in this range, so the three have to change together.
    range.lMin = -4096;
    range.lMax = 4096;
    HRESULT hr = static_cast<IDirectInputDevice8A*>(device)->SetProperty(DIPROP_RANGE, &range.diph);
    return SUCCEEDED(hr) ? DIENUM_CONTINUE : DIENUM_STOP;
}

CJoyStick::~CJoyStick() { Close(); }

// The format, range and buffer size are set before Acquire because DirectInput refuses to change
// them on an acquired device. device_ is stored only after every checked step has succeeded, so on
// failure the reference remains the caller's to release.
bool CJoyStick::Create(IDirectInputDevice8A* device, HWND window, bool ownsDevice) {
    if (!device) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    HRESULT hr = device->SetDataFormat(&c_dfDIJoystick);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr), false;
    hr = device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr), false;
    hr = device->EnumObjects(SetAxisRangeCallback, device, DIDFT_AXIS);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr), false;
    DIPROPDWORD buffer{};
    buffer.diph.dwSize = sizeof(DIPROPDWORD);
    buffer.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    buffer.diph.dwHow = DIPH_DEVICE;
    // Up to 32 events are kept between two polls; with no buffer, GetData would have nothing to
    // deliver.
    buffer.dwData = 32;
    hr = device->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr), false;
    // The result may be ignored here: GetState acquires again before each reading.
    device->Acquire();
    device_ = device;
    ownsDevice_ = ownsDevice;
    return true;
}

bool CJoyStick::Open(IDirectInput8A* directInput, REFGUID instance, HWND window) {
    if (!directInput) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    IDirectInputDevice8A* device = nullptr;
    HRESULT hr = directInput->CreateDevice(instance, &device, nullptr);
    if (FAILED(hr) || !device) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (!Create(device, window, true)) {
        device->Release();
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

void CJoyStick::Close() {
    if (!device_) return;
    device_->Unacquire();
    if (ownsDevice_) device_->Release();
    device_ = nullptr;
    ownsDevice_ = false;
}

// Acquires again until the device stops reporting lost input; false on any other failure.
bool CJoyStick::Reacquire() {
    HRESULT hr;
    do {
        hr = device_->Acquire();
    } while (hr == DIERR_INPUTLOST);
    return SUCCEEDED(hr);
}

bool CJoyStick::GetState(DIJOYSTATE* state) {
    if (!device_ || !state) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    HRESULT hr = device_->Acquire();
    // Lost input is let through, as the Poll loop below recovers from it. Acquiring an already
    // acquired device counts as success.
    if (FAILED(hr) && hr != DIERR_INPUTLOST) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    hr = device_->Poll();
    while (hr == DIERR_INPUTLOST) {
        if (!Reacquire()) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
        hr = device_->Poll();
    }
    if (FAILED(hr)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    hr = device_->GetDeviceState(sizeof(DIJOYSTATE), state);
    if (FAILED(hr)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

bool CJoyStick::GetData(DIDEVICEOBJECTDATA* event, DWORD* count, DWORD flags) {
    if (!device_ || !count) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // GetDeviceData overwrites *count, so the requested number is kept for the second attempt.
    DWORD asked = *count;
    HRESULT hr = device_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), event, count, flags);
    if (hr == DIERR_INPUTLOST) {
        if (!Reacquire()) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
        *count = asked;
        hr = device_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), event, count, flags);
    }
    return SUCCEEDED(hr);
}

// Returns false if the state or an event cannot be read; in the second case the arrays already
// hold the state and the events handled so far.
bool CJoyStick::Poll(BYTE* buttons, BYTE* analogue) {
    if (!device_ || !buttons || !analogue) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    DIJOYSTATE st;
    if (!GetState(&st)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    std::memcpy(buttons + 32, st.rgbButtons, 32);
    std::memset(buttons, 0, 32);
    std::memset(analogue, 0, kPadButtonCount);

    const LONG axes[8] = {st.lX, st.lY, st.lZ, st.lRx, st.lRy, st.lRz, st.rglSlider[0], st.rglSlider[1]};
    for (int i = 0; i < 8; ++i)
        joy::ApplyAxis(axes[i], kAxisPairs[i][0], kAxisPairs[i][1], deadZone_, threshold_, buttons, analogue, false);
    for (int h = 0; h < 4; ++h) joy::ApplyHat(h, st.rgdwPOV[h], buttons);

    // Buffered events add what happened between two polls (a short tap, an extreme).
    for (;;) {
        DIDEVICEOBJECTDATA e{};
        // Events are fetched, and removed from the buffer, one at a time until none is left.
        DWORD n = 1;
        if (!GetData(&e, &n, 0)) return false;
        if (n == 0) return true;
        DWORD ofs = e.dwOfs;
        // Offsets follow DIJOYSTATE: eight axes in bytes 0-31, four hats in 32-47, 32 buttons in
        // 48-79. Offset 20 is axis 5, pair (10, 11); offset 36 is hat 1.
        if (ofs < 32 && ofs % 4 == 0) {
            int i = static_cast<int>(ofs / 4);
            joy::ApplyAxis(static_cast<LONG>(e.dwData), kAxisPairs[i][0], kAxisPairs[i][1], deadZone_, threshold_,
                           buttons, analogue, true);
        } else if (ofs >= 32 && ofs < 48 && ofs % 4 == 0) {
            joy::ApplyHat(static_cast<int>((ofs - 32) / 4), e.dwData, buttons);
        } else if (ofs >= 48 && ofs < 80) {
            // A release carries no 0x80 and so clears nothing: a button pressed and let go between
            // two polls still shows as down once.
            buttons[32 + (ofs - 48)] |= static_cast<BYTE>(e.dwData & 0x80);
        }
    }
}

CDI::~CDI() { Release(); }

// Can be called again, but that releases the earlier devices and ends the validity of pointers
// taken from GetDevice. Finding no controller is still S_OK.
HRESULT CDI::Create(HINSTANCE instance) {
    Release();
    void* out = nullptr;
    HRESULT hr = DirectInput8Create(instance, 0x0800, IID_IDirectInput8A, &out, nullptr);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    directInput_ = static_cast<IDirectInput8A*>(out);
    Enumerate();
    return S_OK;
}

void CDI::Enumerate() {
    ReleaseDevices();
    if (!directInput_) return;
    directInput_->EnumDevices(DI8DEVCLASS_GAMECTRL, EnumCallback, this, DIEDFL_ATTACHEDONLY);
}

// Runs inside EnumDevices, once per controller. A device that cannot be created ends the
// enumeration; those stored before it stay, so slots 0 to count_ - 1 are non-null.
BOOL CDI::EnumCallback(LPCDIDEVICEINSTANCEA instance, LPVOID selfPtr) {
    auto* self = static_cast<CDI*>(selfPtr);
    if (self->count_ >= kMaxJoyDevices) return DIENUM_STOP;
    Trace(TQ_HERE, kLogInfo, "InstName=\"%s\"\nProductName=\"%s\"\nDeviceType=0x%08x", instance->tszInstanceName,
          instance->tszProductName, static_cast<unsigned>(instance->dwDevType));
    IDirectInputDevice8A* device = nullptr;
    HRESULT hr = self->directInput_->CreateDevice(instance->guidInstance, &device, nullptr);
    if (FAILED(hr) || !device) {
        Trace(TQ_HERE, kLogError, "error");
        return DIENUM_STOP;
    }
    self->devices_[self->count_++] = device;
    return DIENUM_CONTINUE;
}

// The pointer comes without a reference of its own and is good only until the next Enumerate,
// Create or Release.
IDirectInputDevice8A* CDI::GetDevice(int index) const {
    if (index < 0 || index >= count_) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    return devices_[index];
}

void CDI::ReleaseDevices() {
    for (int i = 0; i < count_; ++i) {
        devices_[i]->Unacquire();
        devices_[i]->Release();
        devices_[i] = nullptr;
    }
    count_ = 0;
}

void CDI::Release() {
    ReleaseDevices();
    if (directInput_) {
        directInput_->Release();
        directInput_ = nullptr;
    }
}
