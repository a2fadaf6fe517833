/*
 * Drives a choice window through simulated frames with mouse and keyboard input, and checks its
 * buttons, focus, fades, result and effect on a system tray. The fixture opens the window into a
 * task slot and runs frames until its work reaches a numbered step: 6 to 8 cover the fade-in, 9
 * waits for a choice, 10 to 13 cover the pick, blink and fade-out, and after 15 the window ends
 * its own task. Slot indexes and the reported result count shown choices, so a hidden entry shifts
 * those after it.
 */
#include "Common/WindowControl/Dest/Dest.h"

#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "tests/Common/WindowControl/Dest/DestFixture.h"

namespace {

using desttest::ParentLog;
using GsUIF::CItem;

SDestChoice Choice(const char* text, DWORD condition = kDestSelectable) {
    SDestChoice c;
    std::strncpy(c.text, text, sizeof c.text - 1);
    c.condition = condition;
    return c;
}

class DestTest : public desttest::World {
protected:
    HRESULT Open(std::vector<SDestChoice> choices, int lineCount = 2) {
        // The list moves into the fixture, so the pointer passed below stays valid after this
        // call, until the next Open replaces the list.
        choices_ = std::move(choices);
        return Dest_Create(&slot, parent, 15, 0xFE000005, static_cast<int>(choices_.size()), choices_.data(), &cache,
                           &result, lineCount, nullptr);
    }
    // Null both when the slot is empty and when its task does other work, so callers can use it to
    // ask whether the window still lives.
    CTWork_Dest* Work() const { return slot ? dynamic_cast<CTWork_Dest*>(slot->GetWork()) : nullptr; }
    // Frames of `ms` until the window reaches `step` (the picture job runs in real time).
    bool RunUntilStep(int step, DWORD ms = 16) {
        // The step is tested before each frame, so a step already reached costs no frame. The cap
        // turns a window that never arrives into a failed assertion instead of a hang.
        for (int i = 0; i < 2000; ++i) {
            if (!Work()) return false;
            if (Work()->GetStep() == step) return true;
            Frame(ms);
            // Frame time is simulated, but the job of step 2 needs real time; without the sleep
            // the 2000 frames could run out before it finishes.
            if (Work() && Work()->GetStep() == 2) Sleep(1);
        }
        return false;
    }
    // Frames until the player can choose.
    void OpenAndWait(std::vector<SDestChoice> choices, int lineCount = 2) {
        ASSERT_EQ(Open(std::move(choices), lineCount), S_OK);
        ASSERT_TRUE(RunUntilStep(9));
    }
    POINT Centre(int i) const {
        const CItem* b = Work()->GetSlot(i).button;
        return POINT{b->GetAbsX() + b->GetWidth() / 2, b->GetAbsY() + b->GetHeight() / 2};
    }
    CItem* Focus() const { return g_UIControl.GetFocusItem(); }

    std::vector<SDestChoice> choices_;
    // A shown position is not negative, so a surviving -7 means nothing was picked.
    int result = -7;
};

TEST_F(DestTest, ShownChoicesArePlacedAndThePickedPositionSkipsHiddenOnes) {
    // Six entries with one hidden give five slots: entries 0, 2, 3, 4 and 5 become slots 0 to 4.
    // The grey entry keeps its slot although it cannot be picked.
    OpenAndWait({Choice("一つ目"), Choice("隠れた", kDestHidden), Choice("二行\n三行\nの選択肢"),
                 Choice("灰色", kDestShownOnly), Choice("四つ目"), Choice("五つ目")});
    CTWork_Dest* w = Work();
    ASSERT_EQ(w->GetShownCount(), 5);
    EXPECT_EQ(w->GetFirstTop(), 180);
    // One text line is 40 high, so three lines take 120. Slots stack without gaps, with tops at
    // 180, 220, 340, 380 and 420.
    const int heights[] = {40, 120, 40, 40, 40};
    int top = 180;
    for (int i = 0; i < 5; ++i) {
        const SDestSlot& s = w->GetSlot(i);
        EXPECT_EQ(s.height, heights[i]) << i;
        EXPECT_EQ(s.top, top) << i;
        EXPECT_EQ(s.button->GetId(), i);
        // 264 is half of 528, which centres the column on x = 400; the text field shares the left
        // edge at 136.
        EXPECT_EQ(s.button->GetAbsX(), 400 - 264);
        EXPECT_EQ(s.button->GetWidth(), 528);
        EXPECT_EQ(s.field.GetX(), 136);
        EXPECT_EQ(s.field.GetY(), top);
        top += heights[i];
    }
    // Look 3 belongs to the disabled button; further down, 1 is the hovered look and 2 the pressed
    // one.
    EXPECT_EQ(w->GetSlot(2).display, 3);
    EXPECT_TRUE(w->GetSlot(2).button->IsDisabled());
    EXPECT_FALSE(Dest_IsBusy(slot));
    EXPECT_TRUE(IsTaskVisible(slot));

    // Hover over the grey one changes nothing; over the fourth shown it takes the focus look.
    const POINT grey = Centre(2), fourth = Centre(3);
    Frame(16, {}, grey.x, grey.y);
    EXPECT_EQ(w->GetHovered(), -1);
    EXPECT_EQ(w->GetSlot(2).lastColor, 0x7F7F7F);
    Frame(16, {}, fourth.x, fourth.y);
    EXPECT_EQ(w->GetHovered(), 3);
    EXPECT_EQ(w->GetSlot(3).display, 1);
    EXPECT_EQ(w->GetSlot(3).lastColor, 0x80FFFF);
    EXPECT_EQ(w->GetSlot(0).lastColor, 0xFFFFFF);
    Frame(16, {VK_LBUTTON}, fourth.x, fourth.y);
    EXPECT_EQ(w->GetSlot(3).display, 2);
    EXPECT_EQ(result, -7) << "a press alone picks nothing";
    // The pick falls on the release, not the press. Slot 3 is list entry 4, because hidden entry 1
    // has no slot.
    Frame(16, {}, fourth.x, fourth.y);
    EXPECT_EQ(w->GetChosen(), 3);
    EXPECT_EQ(result, 3) << "the hidden choice before it does not count";
    EXPECT_TRUE(Dest_IsBusy(slot));
    EXPECT_TRUE(w->GetParentItem()->IsDisabled()) << "input closes once a choice is made";
    EXPECT_EQ(w->GetSlot(3).lastColor, 0x32FFFF) << "the chosen look";
    ASSERT_TRUE(RunUntilStep(15));
    Frame(16);
    EXPECT_EQ(slot, nullptr) << "the window ends its own task";
    EXPECT_EQ(result, 3);
}

TEST_F(DestTest, KeysWrapOverSelectableButtonsAndSideMovesAskTheParent) {
    OpenAndWait({Choice("上"), Choice("灰色", kDestShownOnly), Choice("中"), Choice("下")});
    CTWork_Dest* w = Work();
    // The first key press focuses the first button, up wraps to the last, down back to the first,
    // and the grey one is stepped over.
    Key(VK_DOWN);
    EXPECT_EQ(Focus(), w->GetSlot(0).button);
    Key(VK_UP);
    EXPECT_EQ(Focus(), w->GetSlot(3).button);
    Key(VK_DOWN);
    EXPECT_EQ(Focus(), w->GetSlot(0).button);
    Key(VK_DOWN);
    EXPECT_EQ(Focus(), w->GetSlot(2).button);
    EXPECT_EQ(w->GetHovered(), 2);
    EXPECT_EQ(Dest_GetEdgeItem(slot, true), w->GetSlot(0).button);
    // Argument 0 yields the bottom button here, while the edge call with true yields the top one.
    EXPECT_EQ(Dest_GetItem(slot, 0), w->GetSlot(3).button);

    // Left and right leave the column: the parent hears bits 32 and 64 and may take the focus.
    ParentLog().offer = nullptr;
    Key(VK_LEFT);
    ASSERT_EQ(ParentLog().told.size(), 1u);
    EXPECT_EQ(ParentLog().told[0].sender, slot);
    EXPECT_EQ(ParentLog().told[0].code, 0u);
    EXPECT_EQ(ParentLog().told[0].argument, 32);
    EXPECT_EQ(Focus(), nullptr);
    // The left move found no offer and dropped the focus, so this key focuses a button again
    // before the right move.
    Key(VK_DOWN);
    ParentLog().offer = w->GetSlot(3).button;
    Key(VK_RIGHT);
    ASSERT_EQ(ParentLog().told.size(), 2u);
    EXPECT_EQ(ParentLog().told[1].argument, 64);
    EXPECT_EQ(Focus(), w->GetSlot(3).button);

    // Cancel keeps the window open; confirm picks the focused one.
    Key(VK_ESCAPE);
    EXPECT_EQ(w->GetStep(), 9);
    EXPECT_EQ(result, -7);
    w->GetSlot(3).button->SetFocus(false);
    // Unlike the mouse button, the confirm key picks in the frame where it is down.
    Frame(16, {VK_RETURN});
    EXPECT_EQ(w->GetChosen(), 3);
    EXPECT_EQ(result, 3);
}

TEST_F(DestTest, FadeInStaggersTheSlotsAndTheBlinkAndFadeOutFollowTheirTimes) {
    ASSERT_EQ(Open({Choice("甲"), Choice("乙"), Choice("丙")}), S_OK);
    // Stopping at step 6 leaves the window built but still hidden, so the frame that shows it can
    // be checked alone.
    ASSERT_TRUE(RunUntilStep(6));
    CTWork_Dest* w = Work();
    EXPECT_FALSE(IsTaskVisible(slot));
    Frame(50);  // step 6: shown, every slot still transparent
    ASSERT_EQ(w->GetStep(), 7);
    EXPECT_TRUE(IsTaskVisible(slot));
    EXPECT_EQ(w->GetSlot(0).alpha, 0);
    // 50 ms frames: slot i waits i frames (the frame in which its delay runs out still waits),
    // then takes 4 frames of 64.
    const int expected[6][3] = {{64, 0, 0}, {128, 64, 0}, {192, 128, 64}, {256, 192, 128}, {256, 256, 192},
                                {256, 256, 256}};
    // After frame f, slot i stands at 64 x (f - i + 1), held within 0 and 256: slot 2 at f = 3 has
    // 128. The last slot waits 2 frames and fades for 4, hence six rounds.
    for (int f = 0; f < 6; ++f) {
        // Input stays closed even once slot 0 is opaque, and opens when the last slot is done.
        EXPECT_TRUE(w->GetParentItem()->IsDisabled()) << f;
        Frame(50);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(w->GetSlot(i).alpha, expected[f][i]) << f << " " << i;
    }
    EXPECT_EQ(w->GetStep(), 8);
    EXPECT_TRUE(w->GetFlags() & CTWork_Dest::kInputReady);
    EXPECT_FALSE(w->GetParentItem()->IsDisabled());
    Frame(50);
    EXPECT_EQ(w->GetStep(), 9);

    const POINT p = Centre(1);
    Frame(16, {}, p.x, p.y);
    Frame(16, {VK_LBUTTON}, p.x, p.y);
    Frame(16, {}, p.x, p.y);  // the click: step 10 runs in the same frame
    ASSERT_EQ(w->GetStep(), 11);
    EXPECT_EQ(result, 1);
    // Six blinks of 50 ms on and 50 ms off: eleven phases, off first after the on phase it starts in.
    std::vector<int> blink, colour;
    // The on phase that step 11 starts in is not recorded, so six blinks leave five ones here, and
    // the step ends after 11 x 50 = 550 ms. The colour follows: focus colour while on, chosen
    // colour while off.
    for (int f = 0; f < 11; ++f) {
        Frame(50);
        blink.push_back(w->GetSlot(1).blink);
        colour.push_back(w->GetSlot(1).lastColor);
    }
    EXPECT_EQ(blink, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(colour[1], 0x80FFFF);
    EXPECT_EQ(colour[2], 0x32FFFF);
    EXPECT_EQ(w->GetStep(), 12);
    Frame(50);  // step 12: the unchosen ones wait 0 and 50 ms, the chosen one 50 x (3 + 4)
    ASSERT_EQ(w->GetStep(), 13);
    int frames = 0;
    // The bound of 40 keeps a fade that does not end from hanging the run.
    while (w->GetStep() == 13 && frames < 40) {
        Frame(50);
        ++frames;
        if (frames == 1) {
            EXPECT_EQ(w->GetSlot(0).alpha, 192);
            EXPECT_EQ(w->GetSlot(2).alpha, 256);
            EXPECT_EQ(w->GetSlot(1).alpha, 256) << "the chosen one stays while it waits";
        }
    }
    // The chosen slot waits 350 ms, which is 7 frames, then loses 64 in each of 4 frames, so it
    // vanishes last.
    EXPECT_EQ(frames, 7 + 4);
    EXPECT_EQ(w->GetSlot(1).alpha, 0);
    EXPECT_EQ(w->GetStep(), 14);
    Frame(16);
    EXPECT_EQ(w->GetStep(), 15);
    Frame(16);
    EXPECT_EQ(slot, nullptr);
}

TEST_F(DestTest, WithoutAnimationsOrWithFastForwardEverythingEndsAtOnce) {
    g_GameSystemInf.SetUiAnimation(false);
    ASSERT_EQ(Open({Choice("甲"), Choice("乙")}), S_OK);
    // With animations off the slots are already opaque on reaching step 7, where the animated
    // window still has slot 0 at 0.
    ASSERT_TRUE(RunUntilStep(7));
    CTWork_Dest* w = Work();
    EXPECT_EQ(w->GetSlot(0).alpha, 256);
    EXPECT_EQ(w->GetSlot(1).alpha, 256);
    Frame(16);
    EXPECT_EQ(w->GetStep(), 8);
    Frame(16);
    Frame(16, {VK_DOWN});
    Frame(16, {VK_RETURN});
    ASSERT_EQ(w->GetStep(), 11);
    // A single 16 ms frame leaves step 11, where the animated blink needs 550 ms.
    Frame(16);
    EXPECT_EQ(w->GetStep(), 12);
    Frame(16);
    Frame(16);
    EXPECT_EQ(w->GetStep(), 14) << "the fade-out completes in one frame";
    EXPECT_EQ(w->GetSlot(0).alpha, 0);
    // The first window has to end before the second is created, since both use the same task slot.
    KillTask(slot);
    Frame(16);

    // Animations on: the fast-forward key held during the blink ends it, and the fade-out keeps
    // skipping after the key is released.
    g_GameSystemInf.SetUiAnimation(true);
    OpenAndWait({Choice("甲"), Choice("乙")});
    w = Work();
    EXPECT_FALSE(w->GetFlags() & CTWork_Dest::kSkip);
    Frame(16, {VK_DOWN});
    Frame(16, {VK_RETURN});
    ASSERT_EQ(w->GetStep(), 11);
    Frame(16);
    EXPECT_EQ(w->GetStep(), 11);
    // One frame with the key down is enough. The two frames after it hold no key and total 32 ms,
    // yet complete a fade that otherwise takes 200 ms a slot.
    Frame(16, {VK_CONTROL});
    EXPECT_EQ(w->GetStep(), 12);
    Frame(16);
    Frame(16);
    EXPECT_EQ(w->GetStep(), 14);
}

TEST_F(DestTest, TheInputModeAndTheTaskFlagsGateTheButtons) {
    OpenAndWait({Choice("甲"), Choice("乙")});
    CTWork_Dest* w = Work();
    EXPECT_FALSE(w->GetParentItem()->IsDisabled());
    EXPECT_EQ(Dest_SetMode(slot, false), S_OK);
    EXPECT_TRUE(w->GetParentItem()->IsDisabled());
    EXPECT_TRUE(w->GetSlot(0).button->IsDisabled()) << "the parent's state reaches the buttons";
    const POINT p = Centre(0);
    Click(p.x, p.y);
    EXPECT_EQ(result, -7);
    HideTask(slot);
    // The call succeeds and the mode is kept, but input opens only when the mode allows it and the
    // task is visible, so ShowTask below completes the change.
    EXPECT_EQ(Dest_SetMode(slot, true), S_OK);
    EXPECT_TRUE(w->GetParentItem()->IsDisabled()) << "not while the task is hidden";
    ShowTask(slot);
    EXPECT_FALSE(w->GetParentItem()->IsDisabled());
    Click(p.x, p.y);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Dest_SetMode(nullptr, true), E_INVALIDARG);
    EXPECT_FALSE(Dest_IsBusy(nullptr));
    EXPECT_EQ(Dest_GetEdgeItem(parent, true), nullptr) << "a task without choice work";
}

TEST_F(DestTest, TheTrayIsFreedWhileTheWindowWaitsAndLimitedWhileItCloses) {
    ASSERT_EQ(SystemTray_LoadSharedImage(nullptr), S_OK);
    SSystemTrayParams p;
    p.control = &g_UIControl;
    ASSERT_EQ(SystemTray_Create(&traySlot, parent, &p), S_OK);
    ShowTask(traySlot);
    // Starting from an empty mask proves that the 511 below, nine set bits, comes from the waiting
    // window.
    ASSERT_EQ(SystemTray_SetButtonEnables(traySlot, 0), S_OK);
    choices_ = {Choice("甲"), Choice("乙")};
    // Created directly because Open passes no tray.
    ASSERT_EQ(Dest_Create(&slot, parent, 15, 0xFE000005, 2, choices_.data(), &cache, &result, 0, traySlot), S_OK);
    ASSERT_TRUE(RunUntilStep(9));
    auto* tray = dynamic_cast<CTWork_SystemTray*>(traySlot->GetWork());
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->GetEnableMask(), 511u);
    // The wheel moves nothing in the column (the tray turns it into the back log).
    Frame(16, {}, -1, -1, 1);
    Frame(16, {}, -1, -1, -1);
    EXPECT_EQ(Focus(), nullptr);
    EXPECT_EQ(Work()->GetStep(), 9);
    Key(VK_DOWN);
    Frame(16, {VK_RETURN});
    EXPECT_EQ(result, 0);
    // Only auto and skip while the column closes (bits no button has stay as they were).
    EXPECT_EQ(tray->GetEnableMask() & 0x19F, 3u);
    // 0x19F has seven bits, 0 to 4, 7 and 8, matching the seven items here. The remaining 3 is
    // bits 0 and 1, so items from 2 on are disabled.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(tray->GetSlot(i).item->IsDisabled(), i >= 2) << i;
}

TEST_F(DestTest, RefusedLists) {
    SDestChoice seven[7];
    // The entries are valid, so the count alone causes the refusal: the first test opens with six,
    // and seven is too many.
    for (auto& c : seven) c = Choice("多");
    EXPECT_EQ(Dest_Create(&slot, parent, 15, 0, 7, seven, &cache, &result, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(Dest_Create(&slot, parent, 15, 0, 1, seven, nullptr, &result, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(slot, nullptr);
    // Cleared so that the count of 1 covers this attempt alone.
    gfxtest::LogLines().clear();
    EXPECT_EQ(Open({Choice("灰", kDestShownOnly), Choice("隠", kDestHidden)}), E_FAIL);
    EXPECT_EQ(gfxtest::CountLines("選択可能な選択肢が１つもありません。"), 1);
    EXPECT_EQ(slot, nullptr);
    // One condition out of range refuses the whole list, although the other entry is selectable.
    EXPECT_EQ(Open({Choice("甲"), Choice("乙", 3)}), E_INVALIDARG);
    // 0xFFFFFFFF is -1 when read as signed, so a signed check of the upper limit alone would let
    // it through.
    EXPECT_EQ(Open({Choice("甲"), Choice("乙", 0xFFFFFFFFu)}), E_INVALIDARG) << "no negative conditions either";
    EXPECT_EQ(g_UIControl.GetRootItem()->GetChildCount(), 0u) << "nothing is left in the control";
}

TEST_F(DestTest, LongTextsAreCutAtWholeCharacters) {
    SDestChoice full;
    std::memset(full.text, 'a', sizeof full.text);  // 225 bytes, no NUL
    SDestChoice kanji;
    // Pairs fill bytes 0 to 223 and the 'z' takes byte 224, so this text has no terminator either.
    for (int i = 0; i + 1 < kDestTextBytes; i += 2) {
        kanji.text[i] = static_cast<char>(0x88);
        kanji.text[i + 1] = static_cast<char>(0x9F);
    }
    kanji.text[kDestTextBytes - 1] = 'z';
    OpenAndWait({full, kanji});
    // The last of the 225 bytes goes to the terminator. The 224 left hold exactly 112 pairs, so no
    // character is split.
    EXPECT_EQ(std::string(Work()->GetSlot(0).text), std::string(224, 'a'));
    EXPECT_EQ(std::strlen(Work()->GetSlot(1).text), 224u) << "112 double-byte characters";
}

}  // namespace
