// Host controllers through SDL: a virtual SDL joystick stands in for a plugged-in pad.
#include <dinput.h>

#include "Platform/dinput/VirtualJoystick.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// Drops the COM reference held by a unique_ptr when the test's scope ends.
struct ReleaseCom {
    void operator()(IUnknown* p) const { if (p) p->Release(); }
};

TEST(SdlJoystickTest, HostPadEnumeratesAndReads) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // The opposite of the virtual-joystick tests: host devices must be on for the SDL pad to be
    // listed.
    tqdi::SetHostDevicesEnabled(true);
    // Three axes, four buttons and one hat.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_ARCADE_STICK, 3, 4, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);  // the test's own handle, to drive it
    ASSERT_NE(stick, nullptr);

    void* out = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, nullptr), DI_OK);
    std::unique_ptr<IDirectInput8A, ReleaseCom> di(static_cast<IDirectInput8A*>(out));
    std::vector<DIDEVICEINSTANCEA> found;
    // The vector is passed through ref because the callback is a plain function pointer. The exact
    // count of one below also requires that no other controller is attached while this runs.
    di->EnumDevices(DI8DEVCLASS_GAMECTRL, [](LPCDIDEVICEINSTANCEA i, LPVOID ref) -> BOOL {
        static_cast<std::vector<DIDEVICEINSTANCEA>*>(ref)->push_back(*i);
        return DIENUM_CONTINUE;
    }, &found, DIEDFL_ATTACHEDONLY);
    ASSERT_EQ(found.size(), 1u);

    IDirectInputDevice8A* raw = nullptr;
    ASSERT_EQ(di->CreateDevice(found[0].guidInstance, &raw, nullptr), DI_OK);
    std::unique_ptr<IDirectInputDevice8A, ReleaseCom> dev(raw);
    ASSERT_EQ(dev->SetDataFormat(&c_dfDIJoystick), DI_OK);
    DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, -4096, 4096};
    ASSERT_EQ(dev->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    // Room for 32 events, the same as the array read further down, so one read can empty the
    // buffer.
    DIPROPDWORD buffer{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 32};
    ASSERT_EQ(dev->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph), DI_OK);
    ASSERT_EQ(dev->Acquire(), DI_OK);

    // SDL holds these values back until its next joystick update, so the device cannot show them
    // before Poll. Each call changes one control, which is why exactly three events are expected.
    SDL_JoystickSetVirtualAxis(stick, 0, 32767);
    SDL_JoystickSetVirtualButton(stick, 2, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
    ASSERT_EQ(dev->Poll(), DI_OK);
    DIJOYSTATE st{};
    ASSERT_EQ(dev->GetDeviceState(sizeof(st), &st), DI_OK);
    DWORD events = 0;
    DIDEVICEOBJECTDATA data[32];
    DWORD n = 32;
    ASSERT_TRUE(SUCCEEDED(dev->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &n, 0)));
    events = n;
    EXPECT_GT(events, 0u);
    EXPECT_EQ(events, 3u);
    // The low byte of dwDevType holds the device type; the bits above it carry the subtype and are
    // masked off.
    EXPECT_EQ(found[0].dwDevType & 0xFF, static_cast<DWORD>(DI8DEVTYPE_JOYSTICK));
    // Raw 32767 is the top of SDL's axis range and so reads as the top of the range set above.
    EXPECT_EQ(st.lX, 4096);
    EXPECT_EQ(st.rgbButtons[2], 0x80);
    // Hats are given in hundredths of a degree clockwise from up, so right is 90 * 100 = 9000.
    EXPECT_EQ(st.rgdwPOV[0], 9000u);

    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    // Lets SDL process the removal before the next Poll. Host devices stay enabled until after
    // that check, since the loss has to be seen through the open device.
    SDL_JoystickUpdate();
    EXPECT_EQ(dev->Poll(), DIERR_INPUTLOST);  // pulled out
    tqdi::SetHostDevicesEnabled(false);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST(SdlJoystickTest, GameControllerReadsInThePadLayout) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    tqdi::SetHostDevicesEnabled(true);
    // Built with zero hats: the d-pad exists only as buttons, so any hat reading below must have
    // been made from them.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    // The checks below rely on SDL's controller mapping, so they mean nothing for a pad that has
    // none.
    if (!SDL_IsGameController(index)) GTEST_SKIP() << "this SDL gives virtual pads no controller mapping";
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);

    void* out = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, nullptr), DI_OK);
    std::unique_ptr<IDirectInput8A, ReleaseCom> di(static_cast<IDirectInput8A*>(out));
    GUID id{};
    // Stops at the first attached device and keeps just its GUID, so the virtual pad has to come
    // first in the enumeration.
    di->EnumDevices(DI8DEVCLASS_GAMECTRL, [](LPCDIDEVICEINSTANCEA i, LPVOID ref) -> BOOL {
        *static_cast<GUID*>(ref) = i->guidInstance;
        return DIENUM_STOP;
    }, &id, DIEDFL_ATTACHEDONLY);
    IDirectInputDevice8A* raw = nullptr;
    ASSERT_EQ(di->CreateDevice(id, &raw, nullptr), DI_OK);
    std::unique_ptr<IDirectInputDevice8A, ReleaseCom> dev(raw);
    DIDEVICEINSTANCEA info{};
    // DirectInput checks dwSize to tell which version of the structure it was given, so it is set
    // before the call.
    info.dwSize = sizeof(info);
    dev->GetDeviceInfo(&info);
    EXPECT_EQ(info.dwDevType & 0xFF, static_cast<DWORD>(DI8DEVTYPE_GAMEPAD));
    ASSERT_EQ(dev->SetDataFormat(&c_dfDIJoystick), DI_OK);
    DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, -4096, 4096};
    ASSERT_EQ(dev->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    // No buffer size is set, because this test reads only the state.
    ASSERT_EQ(dev->Acquire(), DI_OK);

    // Right X is axis 2 in SDL's numbering, which plain index order would put on lZ. The check on
    // lRx therefore proves that the controller layout is applied.
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_PRESSED);
    ASSERT_EQ(dev->Poll(), DI_OK);
    DIJOYSTATE st{};
    ASSERT_EQ(dev->GetDeviceState(sizeof(st), &st), DI_OK);
    EXPECT_EQ(st.lRx, -4096);  // right stick on the rotation axes
    EXPECT_EQ(st.rgbButtons[1], 0x80);
    // Up is 0 and right is 9000, so both together give the diagonal halfway between, 4500.
    EXPECT_EQ(st.rgdwPOV[0], 4500u);  // d-pad up and right on hat 0

    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    tqdi::SetHostDevicesEnabled(false);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

}  // namespace
