/*
 * Checks the emulated key state by feeding it messages and reading it back through GetKeyState,
 * GetAsyncKeyState and GetKeyboardState. The fixture tests hand messages straight to
 * tqwin::UpdateKeyState, while the last test lets them pass through the thread's message queue.
 * The state outlives a single test, so it is reset before and after each one; the queue test has
 * no fixture and does this itself.
 */
#include <windows.h>

#include <gtest/gtest.h>

namespace {

constexpr UINT kKeyDown = 0x0100, kKeyUp = 0x0101;
constexpr UINT kLDown = 0x0201, kLUp = 0x0202, kXDown = 0x020B;

class KeyboardState : public ::testing::Test {
protected:
    void SetUp() override { tqwin::ResetKeyState(); }
    void TearDown() override { tqwin::ResetKeyState(); }
    // Takes a snapshot of the whole table and returns one raw byte: 0x80 means down, bit 0 is the
    // toggle. vk is used as an index, so it must lie in 0 to 255.
    static BYTE Byte(int vk) {
        BYTE table[256];
        GetKeyboardState(table);
        return table[vk];
    }
};

TEST_F(KeyboardState, KeyDownAndUpSetAndClearBit7) {
    tqwin::UpdateKeyState(kKeyDown, 'A', 0);
    EXPECT_EQ(Byte('A') & 0x80, 0x80);
    EXPECT_LT(GetKeyState('A'), 0);
    EXPECT_NE(GetAsyncKeyState('A') & 0x8000, 0);
    tqwin::UpdateKeyState(kKeyUp, 'A', 0);
    EXPECT_EQ(Byte('A') & 0x80, 0);
    EXPECT_GE(GetKeyState('A'), 0);
}

TEST_F(KeyboardState, LocksToggleOnPressNotOnAutoRepeat) {
    struct Step { UINT msg; int toggledAfter; bool downAfter; };
    const Step steps[] = {
        {kKeyDown, 1, true},   // press turns Caps Lock on
        {kKeyDown, 1, true},   // auto-repeat keeps it
        {kKeyUp, 1, false},    // release keeps the toggle
        {kKeyDown, 0, true},   // second press turns it off
        {kKeyUp, 0, false},
    };
    for (const Step& s : steps) {
        tqwin::UpdateKeyState(s.msg, VK_CAPITAL, 0);
        SHORT st = GetKeyState(VK_CAPITAL);
        EXPECT_EQ(st & 1, s.toggledAfter);
        // GetKeyState reports "down" in the sign bit of its SHORT, so a held key reads as negative
        // whatever its toggle bit says.
        EXPECT_EQ(st < 0, s.downAfter);
    }
}

TEST_F(KeyboardState, HostLockStateAndMouseButtons) {
    tqwin::SetKeyToggle(VK_NUMLOCK, true);
    EXPECT_EQ(GetKeyState(VK_NUMLOCK), 1);
    EXPECT_EQ(Byte(VK_NUMLOCK), 1);

    tqwin::UpdateKeyState(kLDown, 0, 0);
    EXPECT_EQ(Byte(VK_LBUTTON) & 0x80, 0x80);
    tqwin::UpdateKeyState(kLUp, 0, 0);
    EXPECT_EQ(Byte(VK_LBUTTON) & 0x80, 0);
    // The high word of wParam carries the button number: 2 here, so VK_XBUTTON2 goes down and
    // VK_XBUTTON1 stays up.
    tqwin::UpdateKeyState(kXDown, MAKEWPARAM(0, 2), 0);
    EXPECT_EQ(Byte(VK_XBUTTON2) & 0x80, 0x80);
    EXPECT_EQ(Byte(VK_XBUTTON1) & 0x80, 0);
}

TEST_F(KeyboardState, SideModifiersHoldTheGenericKey) {
    tqwin::UpdateKeyState(kKeyDown, VK_LSHIFT, 0);
    tqwin::UpdateKeyState(kKeyDown, VK_RSHIFT, 0);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    // The right Shift is still held, so the generic VK_SHIFT must stay down until that one is
    // released too.
    tqwin::UpdateKeyState(kKeyUp, VK_LSHIFT, 0);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    tqwin::UpdateKeyState(kKeyUp, VK_RSHIFT, 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

TEST_F(KeyboardState, OutOfRangeCodesReadAsUp) {
    EXPECT_EQ(GetKeyState(-1), 0);
    EXPECT_EQ(GetKeyState(256), 0);
    EXPECT_FALSE(GetKeyboardState(nullptr));
}

}  // namespace

namespace {

TEST(KeyboardStateFromMessages, RetrievingAKeyMessageUpdatesTheTable) {
    tqwin::ResetKeyState();
    DWORD thread = GetCurrentThreadId();
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // make sure the thread has a queue
    ASSERT_TRUE(PostThreadMessageA(thread, WM_KEYDOWN, 'K', 0));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_GE(GetKeyState('K'), 0);  // only looked at: not yet down
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_LT(GetKeyState('K'), 0);
    ASSERT_TRUE(PostThreadMessageA(thread, WM_KEYUP, 'K', 0));
    ASSERT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_GE(GetKeyState('K'), 0);
    tqwin::ResetKeyState();
}

}  // namespace
