/*
 * Checks a DirectInput 8 implementation from the caller's side, with virtual joysticks playing the
 * controllers. The fixture turns host devices off and creates the root interface, so a test sees
 * just the pads it builds itself. A test moves a pad's raw controls, then reads the result through
 * the COM device, either as a state snapshot or as buffered events. Devices follow a fixed order:
 * data format first, then properties, then Acquire, and several tests check what comes back when
 * that order is broken or the pad goes away.
 */
#include <dinput.h>

#include "Platform/dinput/VirtualJoystick.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Gives up one COM reference instead of deleting the object, which destroys itself when its count
// reaches zero.
struct ReleaseCom {
    void operator()(IUnknown* p) const { if (p) p->Release(); }
};
// Takes over the reference a create call hands out, without an AddRef, so the raw pointer must not
// be released separately.
template <class T>
using ComPtr = std::unique_ptr<T, ReleaseCom>;

class DirectInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before any enumeration: a real controller on the machine would otherwise upset
        // the exact device counts the tests expect.
        tqdi::SetHostDevicesEnabled(false);
        void* out = nullptr;
        ASSERT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, nullptr), DI_OK);
        di_.reset(static_cast<IDirectInput8A*>(out));
    }

    // Collects the devices in callback order. The lambda captures nothing so that it converts to a
    // plain function pointer, and the vector travels through the ref argument instead.
    std::vector<DIDEVICEINSTANCEA> Enumerate(DWORD type = DI8DEVCLASS_GAMECTRL, DWORD flags = DIEDFL_ATTACHEDONLY) {
        std::vector<DIDEVICEINSTANCEA> found;
        auto cb = [](LPCDIDEVICEINSTANCEA inst, LPVOID ref) -> BOOL {
            static_cast<std::vector<DIDEVICEINSTANCEA>*>(ref)->push_back(*inst);
            return DIENUM_CONTINUE;
        };
        // ASSERT macros need a function returning void, so a failure here is recorded and whatever
        // was collected is still returned.
        EXPECT_EQ(di_->EnumDevices(type, cb, &found, flags), DI_OK);
        return found;
    }

    // A device set up as the game sets up its pads: standard format, range ±4096, 32 events.
    ComPtr<IDirectInputDevice8A> OpenPad(const tqdi::VirtualJoystick& pad, DWORD bufferSize = 32) {
        IDirectInputDevice8A* dev = nullptr;
        EXPECT_EQ(di_->CreateDevice(pad.InstanceGuid(), &dev, nullptr), DI_OK);
        ComPtr<IDirectInputDevice8A> d(dev);
        EXPECT_EQ(d->SetDataFormat(&c_dfDIJoystick), DI_OK);
        EXPECT_EQ(d->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
        // Object 0 with DIPH_DEVICE addresses the whole device, so one call sets the range of all
        // its axes.
        SetRange(d.get(), DIPH_DEVICE, 0, -4096, 4096);
        // The buffer size counts events, not bytes. It is set before Acquire, and without it
        // GetDeviceData answers DIERR_NOTBUFFERED.
        DIPROPDWORD buf{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, bufferSize};
        EXPECT_EQ(d->SetProperty(DIPROP_BUFFERSIZE, &buf.diph), DI_OK);
        EXPECT_EQ(d->Acquire(), DI_OK);
        return d;
    }

    // The header says which object is meant: obj is read as an id, an offset or 0 for the device,
    // depending on how.
    static HRESULT SetRange(IDirectInputDevice8A* d, DWORD how, DWORD obj, LONG lo, LONG hi) {
        DIPROPRANGE r{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), obj, how}, lo, hi};
        return d->SetProperty(DIPROP_RANGE, &r.diph);
    }

    static DIJOYSTATE State(IDirectInputDevice8A* d) {
        DIJOYSTATE st{};
        EXPECT_EQ(d->GetDeviceState(sizeof(st), &st), DI_OK);
        return st;
    }

    // Takes the waiting events out of the buffer, since flags of 0 remove what is read. On entry n
    // is the room in the array, on return the number of events delivered. DI_BUFFEROVERFLOW is a
    // success code, so the events that did fit are kept; a real failure gives an empty vector.
    static std::vector<DIDEVICEOBJECTDATA> Drain(IDirectInputDevice8A* d, HRESULT* hr = nullptr) {
        std::vector<DIDEVICEOBJECTDATA> events(64);
        DWORD n = static_cast<DWORD>(events.size());
        HRESULT r = d->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events.data(), &n, 0);
        if (hr) *hr = r;
        events.resize(SUCCEEDED(r) ? n : 0);
        return events;
    }

    // Outlives the devices a test opens, because those are locals of the test body and the fixture
    // is destroyed after it.
    ComPtr<IDirectInput8A> di_;
};

TEST_F(DirectInputTest, CreateRefusesOtherVersionsAndInterfaces) {
    // Starts as a non-null dummy so that the check below proves the failed call cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &out, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInputDevice8A, &out, nullptr), DIERR_NOINTERFACE);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, nullptr, nullptr), DIERR_INVALIDPARAM);
}

TEST_F(DirectInputTest, EnumeratesGameControllersInOrderAttachedOnly) {
    tqdi::VirtualJoystick a({.name = "Pad A"}), b({.name = "Pad B"});
    auto all = Enumerate();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_STREQ(all[0].tszInstanceName, "Pad A");
    EXPECT_STREQ(all[1].tszProductName, "Pad B");
    EXPECT_TRUE(all[0].guidInstance == a.InstanceGuid());
    EXPECT_FALSE(all[0].guidInstance == all[1].guidInstance);
    EXPECT_TRUE(Enumerate(DI8DEVCLASS_KEYBOARD).empty());

    // An unplugged pad leaves the attached-only list but stays known, so DIEDFL_ALLDEVICES still
    // counts two.
    a.Unplug();
    auto attached = Enumerate();
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_STREQ(attached[0].tszInstanceName, "Pad B");
    EXPECT_EQ(Enumerate(DI8DEVCLASS_GAMECTRL, DIEDFL_ALLDEVICES).size(), 2u);

    // The callback can stop the walk.
    int calls = 0;
    // Two devices are on offer here, so a count of 1 shows that DIENUM_STOP ended the walk.
    auto stop = [](LPCDIDEVICEINSTANCEA, LPVOID ref) -> BOOL { ++*static_cast<int*>(ref); return DIENUM_STOP; };
    di_->EnumDevices(DI8DEVCLASS_GAMECTRL, stop, &calls, DIEDFL_ALLDEVICES);
    EXPECT_EQ(calls, 1);
}

TEST_F(DirectInputTest, StateReadsAxesHatsButtonsInTheSetRange) {
    tqdi::VirtualJoystick pad({.rawMin = -32768, .rawMax = 32767});
    auto d = OpenPad(pad);
    // The raw span of 65535 maps linearly onto 8192 steps. For 16384: (16384 + 32768) * 8192 /
    // 65535 - 4096 is about 2048. Raw 0 lies just above the exact middle and still reads 0.
    struct { LONG raw; LONG expect; } cases[] = {{-32768, -4096}, {32767, 4096}, {0, 0}, {16384, 2048}};
    for (auto c : cases) {
        pad.SetAxis(0, c.raw);
        // Axis 7 is the last one and lands in the second slider, so both ends of the axis order
        // are covered.
        pad.SetAxis(7, c.raw);
        DIJOYSTATE st = State(d.get());
        EXPECT_EQ(st.lX, c.expect) << c.raw;
        EXPECT_EQ(st.rglSlider[1], c.expect) << c.raw;
    }
    pad.SetPov(1, 9000);
    pad.SetButton(31, true);
    DIJOYSTATE st = State(d.get());
    // Hat 0 was never moved, and a centred hat reads as all bits set, since 0 would mean straight
    // up.
    EXPECT_EQ(st.rgdwPOV[0], 0xFFFFFFFFu);
    EXPECT_EQ(st.rgdwPOV[1], 9000u);
    EXPECT_EQ(st.rgbButtons[31], 0x80);

    // One axis by id gets its own range; a bad range or an unknown object is refused.
    EXPECT_EQ(SetRange(d.get(), DIPH_BYID, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(1), 0, 100), DI_OK);
    pad.SetAxis(1, 32767);
    EXPECT_EQ(State(d.get()).lY, 100);
    // A range needs its low end below its high end, so 5 to 5 is refused as empty.
    EXPECT_EQ(SetRange(d.get(), DIPH_BYID, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(1), 5, 5), DIERR_INVALIDPARAM);
    EXPECT_EQ(SetRange(d.get(), DIPH_BYID, 0x7777, 0, 1), DIERR_OBJECTNOTFOUND);
    // A button is a known object but has no range, hence a different error from the unknown id
    // above.
    EXPECT_EQ(SetRange(d.get(), DIPH_BYOFFSET, DIJOFS_BUTTON(0), 0, 1), DIERR_UNSUPPORTED);
}

TEST_F(DirectInputTest, EnumObjectsFiltersAxes) {
    // Mask 0x7 has three bits set, giving three axes; with four buttons and one hat that makes
    // eight objects.
    tqdi::VirtualJoystick pad({.axisMask = 0x7, .povCount = 1, .buttonCount = 4});
    IDirectInputDevice8A* dev = nullptr;
    ASSERT_EQ(di_->CreateDevice(pad.InstanceGuid(), &dev, nullptr), DI_OK);
    ComPtr<IDirectInputDevice8A> d(dev);
    auto count = [&](DWORD flags) {
        int n = 0;
        auto cb = [](LPCDIDEVICEOBJECTINSTANCEA, LPVOID ref) -> BOOL { ++*static_cast<int*>(ref); return DIENUM_CONTINUE; };
        // Neither a data format nor Acquire is needed to list a device's objects.
        d->EnumObjects(cb, &n, flags);
        return n;
    };
    EXPECT_EQ(count(DIDFT_AXIS), 3);
    EXPECT_EQ(count(DIDFT_BUTTON), 4);
    EXPECT_EQ(count(DIDFT_POV), 1);
    EXPECT_EQ(count(DIDFT_ALL), 8);
}

TEST_F(DirectInputTest, BufferKeepsTapsAndOverflowsAtItsSize) {
    tqdi::VirtualJoystick pad;
    auto d = OpenPad(pad, 4);
    // A tap leaves two events, press then release, so with the axis move three of the four places
    // are used.
    pad.Tap(3);
    pad.SetAxis(0, 4096);
    HRESULT hr;
    auto events = Drain(d.get(), &hr);
    EXPECT_EQ(hr, DI_OK);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].dwOfs, static_cast<DWORD>(DIJOFS_BUTTON(3)));
    EXPECT_EQ(events[0].dwData, 0x80u);
    EXPECT_EQ(events[1].dwData, 0u);
    EXPECT_EQ(events[2].dwOfs, static_cast<DWORD>(DIJOFS_X));
    EXPECT_EQ(events[2].dwData, 4096u);
    EXPECT_LT(events[0].dwSequence, events[1].dwSequence);
    EXPECT_EQ(State(d.get()).rgbButtons[3], 0);  // the state alone misses the tap

    // Six alternating changes go into a buffer of four: the read returns four events and reports
    // the overflow once, and the next read is back to DI_OK.
    for (int i = 0; i < 6; ++i) pad.SetButton(0, i % 2 == 0);
    events = Drain(d.get(), &hr);
    EXPECT_EQ(hr, DI_BUFFEROVERFLOW);
    EXPECT_EQ(events.size(), 4u);
    Drain(d.get(), &hr);
    EXPECT_EQ(hr, DI_OK);
}

TEST_F(DirectInputTest, AcquisitionRules) {
    tqdi::VirtualJoystick pad;
    IDirectInputDevice8A* dev = nullptr;
    ASSERT_EQ(di_->CreateDevice(pad.InstanceGuid(), &dev, nullptr), DI_OK);
    ComPtr<IDirectInputDevice8A> d(dev);
    DIJOYSTATE st;
    EXPECT_EQ(d->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
    EXPECT_EQ(d->GetDeviceState(sizeof(st), &st), DIERR_NOTINITIALIZED);
    ASSERT_EQ(d->SetDataFormat(&c_dfDIJoystick), DI_OK);
    EXPECT_EQ(d->GetDeviceState(sizeof(st), &st), DIERR_NOTACQUIRED);
    EXPECT_EQ(d->Poll(), DIERR_NOTACQUIRED);
    EXPECT_EQ(d->Acquire(), DI_OK);
    EXPECT_EQ(d->Acquire(), DI_NOEFFECT);
    // The size passed must match the data format exactly; one byte short is refused.
    EXPECT_EQ(d->GetDeviceState(sizeof(st) - 1, &st), DIERR_INVALIDPARAM);
    // The format is fixed while the device is acquired.
    EXPECT_EQ(d->SetDataFormat(&c_dfDIJoystick), DIERR_ACQUIRED);
    DWORD n = 1;
    DIDEVICEOBJECTDATA e;
    EXPECT_EQ(d->GetDeviceData(sizeof(e), &e, &n, 0), DIERR_NOTBUFFERED);
    EXPECT_EQ(d->Unacquire(), DI_OK);
    EXPECT_EQ(d->Unacquire(), DI_NOEFFECT);
    EXPECT_EQ(d->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DIERR_INVALIDPARAM);
}

TEST_F(DirectInputTest, LostInputAndUnplugging) {
    tqdi::VirtualJoystick pad;
    auto d = OpenPad(pad);
    DIJOYSTATE st;
    pad.LoseInput();
    EXPECT_EQ(d->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(d->GetDeviceState(sizeof(st), &st), DIERR_INPUTLOST);
    // DI_OK rather than DI_NOEFFECT shows that losing input had really ended the acquisition.
    EXPECT_EQ(d->Acquire(), DI_OK);
    EXPECT_EQ(d->Poll(), DI_OK);

    // A scripted loss behaves like a real one: Poll returns it, and the device has to be acquired
    // again.
    pad.QueuePollResults({DIERR_INPUTLOST});
    EXPECT_EQ(d->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(d->Acquire(), DI_OK);

    pad.Unplug();
    EXPECT_EQ(d->GetDeviceState(sizeof(st), &st), DIERR_INPUTLOST);
    // Unlike lost input, an unplugged pad cannot be won back by Acquire.
    EXPECT_EQ(d->Acquire(), DIERR_UNPLUGGED);
    EXPECT_EQ(di_->GetDeviceStatus(pad.InstanceGuid()), S_FALSE);
}

TEST_F(DirectInputTest, DeviceOutlivesItsController) {
    IDirectInputDevice8A* dev = nullptr;
    GUID id;
    {
        // Destroyed at the end of this block while the device stays open, which goes further than
        // Unplug: its GUID can no longer be opened at all.
        tqdi::VirtualJoystick pad;
        id = pad.InstanceGuid();
        ASSERT_EQ(di_->CreateDevice(id, &dev, nullptr), DI_OK);
    }
    ComPtr<IDirectInputDevice8A> d(dev);
    d->SetDataFormat(&c_dfDIJoystick);
    EXPECT_EQ(d->Acquire(), DIERR_UNPLUGGED);
    IDirectInputDevice8A* again = nullptr;
    EXPECT_EQ(di_->CreateDevice(id, &again, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(again, nullptr);
}

}  // namespace
