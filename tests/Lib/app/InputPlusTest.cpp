/*
 * Drives the input mapper frame by frame with a fake clock, fake pads and the process-wide key
 * state. Bindings tie a key or pad code to a bit mask, and queries return the mask itself when one
 * of its bindings matches. A frame is UpdateKeys, then queries, then ClearKeys; press, trigger,
 * release and repeat come from comparing the new state with the previous one. Latches record
 * messages that arrive between frames, so a short tap is not lost.
 */
#include "Lib/app/InputPlus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr DWORD kFrame = 16;
DWORD g_now = 0;
// A plain function, because SetClock takes a function pointer; the tests move time by changing
// g_now.
DWORD FakeClock() { return g_now; }

// A pad whose next polls the test writes.
class FakePad : public IJoyStick {
public:
    // The parameters hide the members of the same name, hence this-> for the sources. On failure
    // the output buffers are left untouched.
    bool Poll(BYTE* buttons, BYTE* analogue) override {
        ++polls;
        if (fail) return false;
        std::memcpy(buttons, this->buttons, 64);
        std::memcpy(analogue, this->analogue, 64);
        return true;
    }
    BYTE buttons[64] = {};
    BYTE analogue[64] = {};
    bool fail = false;
    int polls = 0;
};

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The key state is shared by the whole process, so a key left down by one test would leak
        // into the next. TearDown resets it for tests outside this fixture.
        tqwin::ResetKeyState();
        // Set before the clock is installed, because the idle test expects its first 100 ms step
        // to count from 1000.
        g_now = 1000;
        in_.SetClock(FakeClock);
        in_.SetRepeat(400, 33);
    }
    void TearDown() override { tqwin::ResetKeyState(); }

    static void KeyDown(UINT vk) { tqwin::UpdateKeyState(WM_KEYDOWN, vk, 0); }
    static void KeyUp(UINT vk) { tqwin::UpdateKeyState(WM_KEYUP, vk, 0); }
    // One frame as the engine runs it: update, read, clear.
    DWORD Frame(DWORD mask, DWORD (CInputPlus::*query)(DWORD) const, bool poll = true, bool suppress = false) {
        // The query must sit between the update and the clear, as this frame's results are read
        // before they are reset.
        in_.UpdateKeys(poll, suppress, kFrame);
        DWORD v = (in_.*query)(mask);
        in_.ClearKeys();
        return v;
    }

    CInputPlus in_;
};

TEST_F(InputTest, TapBetweenFramesIsPressedThenReleased) {
    in_.Assign(8, 0, 'Z');
    // The key state says up, so the latch alone produces the press. It lasts one frame, and the
    // next one reports the release.
    in_.LatchKey('Z');  // only WM_KEYDOWN was seen; the key is up again
    in_.UpdateKeys(true, false, kFrame);
    EXPECT_EQ(in_.IsPress(8), 8u);
    EXPECT_EQ(in_.IsTrigger(8), 8u);
    EXPECT_EQ(in_.IsRelease(8), 0u);
    in_.ClearKeys();
    in_.UpdateKeys(true, false, kFrame);
    EXPECT_EQ(in_.IsPress(8), 0u);
    EXPECT_EQ(in_.IsRelease(8), 8u);
    in_.LatchKey(300);  // out of range: ignored
}

TEST_F(InputTest, RepeatCadenceAtSixteenMillisecondFrames) {
    in_.Assign(16, 0, VK_RETURN);
    KeyDown(VK_RETURN);
    std::vector<int> fired;
    for (int frame = 1; frame <= 40; ++frame)
        if (Frame(16, &CInputPlus::IsRepeat)) fired.push_back(frame);
    // First press, then once the 400 ms countdown no longer stays above 0 (25 x 16 = 400),
    // then every third frame (33 ms in 16 ms steps).
    std::vector<int> expected = {1, 26, 29, 32, 35, 38};
    EXPECT_EQ(fired, expected);
    // The next repeat would be due on frame 41, which is exactly the frame run below, so the
    // release must cancel it.
    KeyUp(VK_RETURN);
    EXPECT_EQ(Frame(16, &CInputPlus::IsRepeat), 0u);
}

TEST_F(InputTest, DefaultRepeatAndElapsedLimit) {
    CInputPlus fresh;  // 400 / 200 after construction
    fresh.Assign(1, 0, 'A');
    KeyDown('A');
    fresh.UpdateKeys(true, false, 0);
    EXPECT_TRUE(fresh.IsRepeat(1));
    fresh.ClearKeys();
    // The overshoot is not carried over: the countdown restarts at 200, so 199 ms leaves 1 and the
    // following 1 ms fires.
    fresh.UpdateKeys(true, false, 5000);  // one huge frame counts as 1000 ms: fires
    EXPECT_TRUE(fresh.IsRepeat(1));
    fresh.ClearKeys();
    fresh.UpdateKeys(true, false, 199);
    EXPECT_FALSE(fresh.IsRepeat(1));
    fresh.ClearKeys();
    fresh.UpdateKeys(true, false, 1);
    EXPECT_TRUE(fresh.IsRepeat(1));
}

TEST_F(InputTest, CapsLockReadsAsHeldWhileOn) {
    in_.Assign(32, 0, VK_CAPITAL);
    // One tap switches the toggle on, and the mapper reads the toggle and not the physical key.
    // The key therefore counts as held, with one trigger, until a second tap releases it.
    KeyDown(VK_CAPITAL);
    KeyUp(VK_CAPITAL);
    EXPECT_EQ(Frame(32, &CInputPlus::IsTrigger), 32u);
    for (int i = 0; i < 3; ++i) {
        in_.UpdateKeys(true, false, kFrame);
        EXPECT_EQ(in_.IsPress(32), 32u);
        EXPECT_EQ(in_.IsTrigger(32), 0u);
        in_.ClearKeys();
    }
    KeyDown(VK_CAPITAL);
    KeyUp(VK_CAPITAL);
    in_.UpdateKeys(true, false, kFrame);
    EXPECT_EQ(in_.IsPress(32), 0u);
    EXPECT_EQ(in_.IsRelease(32), 32u);
}

TEST_F(InputTest, FocusGainSuppressesMouseTriggers) {
    const std::vector<SKeyBinding> none;
    // An empty binding list still installs the mouse buttons: 1 for left, 2 for right.
    ASSERT_TRUE(ApplyKeyAssignment(&in_, &none));
    tqwin::UpdateKeyState(WM_LBUTTONDOWN, 0, 0);
    in_.LatchMouseButton(WM_LBUTTONDOWN);
    // The second flag hides the trigger but keeps the press, so the click that brings the window
    // to the front is not taken as a command.
    in_.UpdateKeys(true, true, kFrame);
    EXPECT_EQ(in_.IsPress(1), 1u);
    EXPECT_EQ(in_.IsTrigger(1), 0u);
    in_.ClearKeys();
    tqwin::UpdateKeyState(WM_LBUTTONUP, 0, 0);
    in_.UpdateKeys(true, false, kFrame);
    tqwin::UpdateKeyState(WM_RBUTTONDOWN, 0, 0);
    in_.UpdateKeys(true, false, kFrame);
    EXPECT_EQ(in_.IsTrigger(2), 2u);  // without suppression a click triggers
}

TEST_F(InputTest, TwoKeysOnOneMask) {
    in_.Assign(64, 0, 'A');
    in_.Assign(64, 0, 'B');
    KeyDown('A');
    KeyDown('B');
    in_.UpdateKeys(true, false, kFrame);
    EXPECT_EQ(in_.IsPress(64), 64u);
    in_.ClearKeys();
    KeyUp('A');
    in_.UpdateKeys(true, false, kFrame);
    EXPECT_EQ(in_.IsPress(64), 64u);
    // Edges belong to each binding and are then combined, so a mask can be pressed through B and
    // released through A in the same frame.
    EXPECT_EQ(in_.IsRelease(64), 64u);
}

TEST_F(InputTest, AssignmentAndPadRefusals) {
    FakePad pad;
    // Device 0 is the keyboard and 1 to 32 are pads, so 33 is refused.
    EXPECT_FALSE(in_.Assign(1, 33, 0));
    EXPECT_FALSE(in_.AddAssignment(1, nullptr));
    EXPECT_TRUE(in_.Assign(1, 32, 0));
    // Slots here count from 0 to 31, one less than the device number in a binding.
    EXPECT_FALSE(in_.SetPad(32, &pad));
    EXPECT_FALSE(in_.SetPad(0, nullptr));
    IJoyStick* got = &pad;
    // An empty slot is a success that writes null; only a bad index or a null output fails.
    EXPECT_TRUE(in_.GetPad(5, &got));
    EXPECT_EQ(got, nullptr);
    EXPECT_FALSE(in_.GetPad(32, &got));
    EXPECT_FALSE(in_.GetPad(0, nullptr));
    EXPECT_TRUE(in_.SetScreenSize(800, 600));
    EXPECT_FALSE(in_.SetScreenSize(-1, 600));
}

TEST_F(InputTest, PadsMappedThroughAssignments) {
    FakePad pad0, pad1;
    ASSERT_TRUE(in_.SetPad(0, &pad0));
    ASSERT_TRUE(in_.SetPad(1, &pad1));
    std::vector<SKeyBinding> bindings = {
        {8, 1, 32},     // pad 1 button 0
        {16, 2, 0},     // pad 2 X axis positive
        {16, 0, 'X'},   // and a key
        {32, 1, 64},    // code beyond the pad: never sets a bit
        {64, 1, -1},    // no key: skipped
    };
    // Device n in a binding reads slot n - 1. Codes index the pad's 64 button bytes, so 64 is the
    // first one outside.
    ASSERT_TRUE(ApplyKeyAssignment(&in_, &bindings));
    pad0.buttons[32] = 0x80;
    pad1.buttons[0] = 0x81;  // only bit 7 counts
    pad1.analogue[0] = 200;
    in_.UpdateKeys(true, false, kFrame);
    // pad0 contributes 8 through code 32 and pad1 contributes 16 through code 0.
    EXPECT_EQ(in_.GetPressWord(), 8u | 16u);
    EXPECT_EQ(in_.GetTriggerWord(), 8u | 16u);
    EXPECT_EQ(in_.GetAnalog(16), 200);
    EXPECT_EQ(in_.GetAnalog(8), 0);
    EXPECT_EQ(in_.GetAnalog(0), 0);
    in_.ClearKeys();

    // Not polling (window in the background) or a failed poll reads every button as up.
    in_.UpdateKeys(false, false, kFrame);
    EXPECT_EQ(in_.GetPressWord(), 0u);
    EXPECT_EQ(in_.GetReleaseWord(), 8u | 16u);
    in_.ClearKeys();
    in_.UpdateKeys(true, false, kFrame);
    EXPECT_EQ(in_.GetPressWord(), 8u | 16u);
    in_.ClearKeys();
    pad0.fail = true;
    in_.UpdateKeys(true, false, kFrame);
    // Only the failing pad drops out; the other keeps its bit.
    EXPECT_EQ(in_.GetPressWord(), 16u);

    // Analogue values are kept only for pad bindings.
    KeyDown('X');
    pad1.analogue[0] = 0;
    in_.UpdateKeys(true, false, kFrame);
    EXPECT_EQ(in_.IsPress(16), 16u);
    EXPECT_EQ(in_.GetAnalog(16), 0);
}

TEST_F(InputTest, PadButtonsRepeatOnTheirOwnTimers) {
    FakePad pad;
    in_.SetPad(3, &pad);
    in_.Assign(128, 4, 40);
    pad.buttons[40] = 0x80;
    int fired = 0;
    for (int frame = 1; frame <= 26; ++frame) fired += Frame(128, &CInputPlus::IsRepeat) ? 1 : 0;
    // Same timing as for keys: frame 1, then frame 26 after 25 x 16 = 400 ms.
    EXPECT_EQ(fired, 2);
}

TEST_F(InputTest, CallerArraysMapToWords) {
    in_.Assign(1, 0, 'Q');
    in_.Assign(2, 7, 10);  // any pad number reads the one pad array
    BYTE keys[256] = {}, keysBefore[256] = {}, pad[64] = {}, padBefore[64] = {};
    keys['Q'] = 0x80;
    pad[10] = 0x80;
    padBefore[10] = 0x80;
    // These two work on the arrays passed in, not on the state from UpdateKeys: Q gives 1 and pad
    // code 10 gives 2, together 3.
    EXPECT_EQ(in_.MapPressedWord(keys, pad), 3u);
    // Code 10 was already down before, so only Q is a new press.
    EXPECT_EQ(in_.MapTriggeredWord(keys, keysBefore, pad, padBefore), 1u);
}

TEST_F(InputTest, IdleTimeGrowsByTimerTicksAndResetsOnMouseOnly) {
    for (int i = 0; i < 3; ++i) {
        g_now += 100;
        in_.UpdateIdleTime();
    }
    EXPECT_EQ(in_.GetIdleTime(), 300u);
    EXPECT_FALSE(in_.IsIdle());
    // Keyboard input does not reset the idle time.
    in_.LatchKey('A');
    EXPECT_EQ(in_.GetIdleTime(), 300u);
    // Each coordinate is a signed 16-bit half of the value, so -5 has to be sign-extended when
    // unpacked.
    in_.SetCursorPosition(MAKELPARAM(10, -5));
    EXPECT_EQ(in_.GetIdleTime(), 0u);
    // IsIdle is true here with the time at 0 and was false at 300.
    EXPECT_TRUE(in_.IsIdle());
    EXPECT_EQ(in_.GetMouseX(), 10);
    EXPECT_EQ(in_.GetMouseY(), -5);
    g_now += 100;
    in_.UpdateIdleTime();
    in_.SetCursorPosition(MAKELPARAM(10, -5));  // same place: not a movement
    EXPECT_EQ(in_.GetIdleTime(), 100u);
    in_.LatchMouseButton(WM_MBUTTONDOWN);
    EXPECT_EQ(in_.GetIdleTime(), 0u);
    g_now += 0x30000000;  // a long gap counts as the limit
    in_.UpdateIdleTime();
    g_now += 100;
    in_.UpdateIdleTime();
    // The gap adds only 0x10000000, and the total stops there too, so the 100 ms that follow
    // change nothing.
    EXPECT_EQ(in_.GetIdleTime(), 0x10000000u);
}

TEST(ApplyKeyAssignmentTest, NullAndMouseDefaults) {
    CInputPlus in;
    EXPECT_FALSE(ApplyKeyAssignment(&in, nullptr));
    std::vector<SKeyBinding> none;
    ASSERT_TRUE(ApplyKeyAssignment(&in, &none));
    BYTE keys[256] = {}, pad[64] = {};
    keys[VK_LBUTTON] = keys[VK_RBUTTON] = keys[VK_MBUTTON] = 0x80;
    // Left 1, right 2 and middle 4 add up to 7.
    EXPECT_EQ(in.MapPressedWord(keys, pad), 7u);
}

}  // namespace
