/*
 * Drives CJoyStick and CDI with virtual pads: a test moves the pad, polls, and reads the two
 * 64-byte arrays that the poll fills. Entries 0 to 15 stand for axis and slider directions, 16 to
 * 31 for the hats and 32 to 63 for the buttons. Bit 0x80 marks a pressed entry, and the analogue
 * array gives the strength of an axis direction. Movement between polls is kept for the next poll,
 * so the order of pad calls and polls matters.
 */
#include "Lib/dx/Joystick.h"

#include "Platform/dinput/VirtualJoystick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class JoystickTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Host devices are off and the pad exists before the device list is made, so the list
        // holds exactly this one device.
        tqdi::SetHostDevicesEnabled(false);
        pad_ = std::make_unique<tqdi::VirtualJoystick>();
        ASSERT_EQ(di_.Create(nullptr), S_OK);
        ASSERT_EQ(di_.GetDeviceCount(), 1);
        ASSERT_TRUE(joy_.Create(di_.GetDevice(0), nullptr, false));
    }
    void TearDown() override {
        joy_.Close();
        di_.Release();
    }
    bool Poll() { return joy_.Poll(buttons_, analogue_); }
    bool Down(int i) const { return (buttons_[i] & 0x80) != 0; }

    CDI di_;
    std::unique_ptr<tqdi::VirtualJoystick> pad_;
    CJoyStick joy_;
    BYTE buttons_[64] = {};
    BYTE analogue_[64] = {};
};

TEST(JoyScale, DeadZoneAndRange) {
    struct { DWORD v; BYTE expect; } cases[] = {
        {0, 0}, {408, 0}, {409, 1}, {410, 1}, {4096, 255}, {5000, 255}, {1628, 84}, {1629, 85},
    };
    // The table fits 1 + (v - 409) * 254 / 3687 in whole numbers, with 0 below 409 and a cap at
    // 255: 1628 gives 1 + 83 = 84 and 1629 gives 1 + 84 = 85.
    for (auto c : cases) EXPECT_EQ(joy::Scale(c.v, 409), c.expect) << c.v;
}

TEST_F(JoystickTest, AxesUseDeadZoneAndThreshold) {
    struct { int slot; LONG value; int index; BYTE analogue; bool down; } cases[] = {
        {0, 409, 0, 0, false},      // inside the dead zone: nothing
        {0, -409, 1, 0, false},
        {0, 4096, 0, 255, true},
        {0, -4096, 1, 255, true},
        {1, 1628, 2, 84, false},    // just below the press threshold
        {1, 1629, 2, 85, true},
        {5, -2000, 11, 0, true},    // Z rotation negative
        {6, 4096, 12, 255, true},   // slider 0 positive
        {6, -4096, 14, 255, true},  // slider 0 negative
        {7, 4096, 13, 255, true},   // slider 1 positive
        {7, -4096, 15, 255, true},
    };
    for (auto c : cases) {
        // The return to centre gets a poll of its own. An extreme reached between polls is still
        // reported, so the previous row's value could otherwise show up in this row.
        for (int s = 0; s < 8; ++s) pad_->SetAxis(s, 0);
        ASSERT_TRUE(Poll());
        pad_->SetAxis(c.slot, c.value);
        ASSERT_TRUE(Poll());
        // An analogue of 0 in the table leaves the value uncompared, as for -2000 on slot 5, where
        // just the press is checked.
        if (c.analogue) {
            EXPECT_EQ(analogue_[c.index], c.analogue) << c.slot << " " << c.value;
        }
        EXPECT_EQ(Down(c.index), c.down) << c.slot << " " << c.value;
        for (int i = 0; i < 16; ++i) {
            if (i != c.index) {
                EXPECT_EQ(analogue_[i], 0) << i;
            }
        }
    }
}

TEST_F(JoystickTest, HatDirections) {
    // Angles are hundredths of a degree, and 0xFFFFFFFF is a centred hat. A diagonal presses both
    // neighbours: 4500 gives up (16) and right (20). 34000 is less than 2250 short of a full turn
    // and counts as up alone.
    struct { DWORD angle; std::vector<int> set; } cases[] = {
        {0xFFFFFFFF, {}}, {0, {16}}, {2249, {16}}, {4500, {16, 20}}, {9000, {20}}, {13500, {20, 24}},
        {18000, {24}}, {22500, {24, 28}}, {27000, {28}}, {31500, {28, 16}}, {34000, {16}},
    };
    for (auto& c : cases) {
        pad_->SetPov(0, c.angle);
        ASSERT_TRUE(Poll());
        for (int i = 16; i < 32; ++i) {
            bool want = std::find(c.set.begin(), c.set.end(), i) != c.set.end();
            EXPECT_EQ(Down(i), want) << c.angle << " button " << i;
        }
    }
    pad_->SetPov(0, 0xFFFFFFFF);
    pad_->SetPov(3, 9000);
    ASSERT_TRUE(Poll());
    // Directions lie four entries apart with one entry per hat, so right on hat 3 is 20 + 3.
    EXPECT_TRUE(Down(23));  // hat 3 right
}

TEST_F(JoystickTest, ButtonsAndTapsBetweenPolls) {
    pad_->SetButton(2, true);
    ASSERT_TRUE(Poll());
    // Button n is entry 32 + n: 2 gives 34, and 31 gives 63, the last one.
    EXPECT_TRUE(Down(34));
    EXPECT_EQ(analogue_[34], 0);
    pad_->SetButton(2, false);
    ASSERT_TRUE(Poll());
    EXPECT_FALSE(Down(34));

    pad_->Tap(31);  // pressed and released between two polls
    ASSERT_TRUE(Poll());
    EXPECT_TRUE(Down(63));
    ASSERT_TRUE(Poll());
    EXPECT_FALSE(Down(63));

    // An axis pushed to its end and back between polls still reports the extreme.
    pad_->SetAxis(0, 4096);
    pad_->SetAxis(0, 0);
    ASSERT_TRUE(Poll());
    EXPECT_EQ(analogue_[0], 255);
    EXPECT_TRUE(Down(0));
}

TEST_F(JoystickTest, LostInputIsReacquired) {
    pad_->LoseInput();
    EXPECT_TRUE(Poll());
    pad_->QueuePollResults({DIERR_INPUTLOST});
    pad_->QueueAcquireResults({DI_NOEFFECT, DIERR_INPUTLOST, DI_OK});
    EXPECT_TRUE(Poll());
    // Lost input is recovered within the poll, but an acquire refused because another application
    // has priority makes the poll fail.
    pad_->QueueAcquireResults({DIERR_OTHERAPPHASPRIO});
    EXPECT_FALSE(Poll());
}

TEST_F(JoystickTest, UnpluggedPadFailsItsPoll) {
    pad_->SetButton(0, true);
    ASSERT_TRUE(Poll());
    pad_->Unplug();
    EXPECT_FALSE(Poll());
}

TEST(JoyStickNoDevice, RefusesCalls) {
    CJoyStick joy;
    BYTE b[64], a[64];
    DIJOYSTATE st;
    DWORD n = 1;
    EXPECT_FALSE(joy.Poll(b, a));
    EXPECT_FALSE(joy.GetState(&st));
    EXPECT_FALSE(joy.GetData(nullptr, &n, 0));
    EXPECT_FALSE(joy.Create(nullptr, nullptr, false));
    EXPECT_FALSE(joy.Open(nullptr, GUID{}, nullptr));
}

TEST(JoyDevices, SeventeenControllersKeepSixteen) {
    tqdi::SetHostDevicesEnabled(false);
    // Declared before the device list and the joystick, the pads are destroyed after both.
    std::vector<std::unique_ptr<tqdi::VirtualJoystick>> pads;
    for (int i = 0; i < 17; ++i) pads.push_back(std::make_unique<tqdi::VirtualJoystick>());
    CDI di;
    ASSERT_EQ(di.Create(nullptr), S_OK);
    EXPECT_EQ(di.GetDeviceCount(), 16);
    EXPECT_NE(di.GetDevice(15), nullptr);
    EXPECT_EQ(di.GetDevice(16), nullptr);
    EXPECT_EQ(di.GetDevice(-1), nullptr);

    // A joystick that opens its own device owns it.
    CJoyStick joy;
    // Opening by instance GUID does not go through the list, so its limit of sixteen plays no
    // part.
    EXPECT_TRUE(joy.Open(di.GetDirectInput(), pads[16]->InstanceGuid(), nullptr));
    pads[16]->SetButton(0, true);
    BYTE b[64], a[64];
    EXPECT_TRUE(joy.Poll(b, a));
    EXPECT_EQ(b[32], 0x80);
    joy.Close();
    EXPECT_FALSE(joy.Open(di.GetDirectInput(), GUID{}, nullptr));
}

}  // namespace
