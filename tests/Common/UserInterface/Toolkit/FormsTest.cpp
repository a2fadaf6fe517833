/*
 * Drives the button, radio and edit box forms with synthetic input frames and compares the
 * notifications that reach the parent with an expected journal. Each entry reads code:id, and the
 * radio tests add two values, the choice and a flag that is 1 for pointer moves and presses and 0
 * for keys and the wheel. Frames build on each other: focus, capture and the pressed state carry
 * over from one to the next, so their order matters. Tests clear the log between steps to judge
 * one step alone.
 */
#include "ToolkitTestSupport.h"

#include "Common/UserInterface/Toolkit/ButtonForm.h"
#include "Common/UserInterface/Toolkit/EditBoxForm.h"
#include "Common/UserInterface/Toolkit/RadioButtonForm.h"

namespace toolkit_test {
namespace {

constexpr DWORD L = kKeyMouseLeft;
constexpr DWORD R = kKeyMouseRight;

// A frame of the pointer at (x, y) with the left/right button words.
struct SPointerFrame {
    LONG x, y;
    // press holds the buttons that are down in this frame, trigger only those that went down in
    // it. A drag with the left button is therefore {x, y, L, 0} after the first {x, y, L, L}.
    DWORD press, trigger;
};

class ButtonTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        parent = MakeParent(50);
    }
    CItem* Button(const SButtonCreate* create = nullptr) {
        // Covers x 100 to 150 and y 100 to 120, so the tests' (110, 110) lies on it and (300, 300)
        // well outside.
        return Make(parent, "Button", Desc(1, kItemFocusable, 100, 100, 50, 20), create);
    }
    // Frames of pointer input; the pointer counts as moved when it changed since the frame before,
    // the release word follows from the press words.
    void Run(std::initializer_list<SPointerFrame> frames) {
        for (const SPointerFrame& f : frames) {
            // The release word is what was down in the last frame and is up now: L followed by 0
            // gives L, L followed by L gives 0.
            Frame(f.x, f.y, f.x != lastX || f.y != lastY, f.press, f.trigger, 0, lastPress & ~f.press);
            lastX = f.x;
            lastY = f.y;
            lastPress = f.press;
        }
    }
    CItem* parent = nullptr;
    // Starts off the button, so a first frame at (110, 110) counts as a move.
    LONG lastX = -100, lastY = -100;
    DWORD lastPress = 0;
};

// In the journals 7 and 2 come when the pointer reaches the button, 4 when it is pressed or
// re-entered while held, 5 when the held pointer leaves, 9 on a release over it, and 8 and 6 when
// the focus goes.
TEST_F(ButtonTest, PointerSequencesNotifyTheParent) {
    struct Case {
        const char* what;
        std::vector<SPointerFrame> frames;
        const char* journal;
        bool focusedAfter;
    } cases[] = {
        {"click", {{110, 110, 0, 0}, {110, 110, L, L}, {110, 110, 0, 0}}, "7:1 2:1 4:1 9:1", true},
        {"out and back in while held", {{110, 110, 0, 0}, {110, 110, L, L}, {300, 300, L, 0}, {110, 110, L, 0},
          {110, 110, 0, 0}}, "7:1 2:1 4:1 5:1 4:1 9:1", true},
        {"released outside: no click, the focus goes and the hit test finds nothing",
         {{110, 110, 0, 0}, {110, 110, L, L}, {300, 300, L, 0}, {300, 300, 0, 0}, {300, 300, 0, 0}},
         "7:1 2:1 4:1 5:1 8:1 6:1", false},
        {"the right button alone is no press", {{110, 110, 0, 0}, {110, 110, R, R}, {110, 110, 0, 0}}, "7:1 2:1",
         true},
    };
    for (const Case& c : cases) {
        log.entries.clear();
        ASSERT_TRUE(ctl.SetFocusItem(nullptr, false));
        // Without this reset the first frame of a case could count as unmoved, or carry a release
        // left from the case before.
        lastX = lastY = -100;
        lastPress = 0;
        CItem* b = Button();
        ASSERT_NE(b, nullptr);
        // Run takes an initializer list and the case holds a vector, so the frames go in one by
        // one; the last* members link them just as in a single call.
        for (const SPointerFrame& f : c.frames) Run({f});
        EXPECT_EQ(log.Text(), c.journal) << c.what;
        EXPECT_EQ(ctl.GetFocusItem() == b, c.focusedAfter) << c.what;
        EXPECT_FALSE(ctl.IsCaptured()) << c.what;
        ctl.RemoveItem(b);
    }
}

TEST_F(ButtonTest, ReleasedOutsideTheFocusReturnsWithTheNextHitTest) {
    Button();
    Run({{110, 110, 0, 0}, {110, 110, L, L}, {300, 300, L, 0}, {115, 110, 0, 0}});
    // Coming back over the button in the frame of the release still clicks.
    EXPECT_EQ(log.Text(), "7:1 2:1 4:1 5:1 4:1 9:1");
    log.entries.clear();
    // No 7 and 2 at the start: the button still has the focus from the click above. They come only
    // with the last frame, after the release outside has taken the focus away.
    Run({{110, 110, L, L}, {300, 300, L, 0}, {300, 300, 0, 0}, {120, 110, 0, 0}});
    EXPECT_EQ(log.Text(), "4:1 5:1 8:1 6:1 7:1 2:1");
}

TEST_F(ButtonTest, RightButtonByteAndHoldEnter) {
    // The second value makes the button answer to the right mouse button: the frames that gave
    // only 7 and 2 for a default button now give a full click.
    const SButtonCreate right{0, 1};
    CItem* b = Button(&right);
    Run({{110, 110, 0, 0}, {110, 110, R, R}, {110, 110, 0, 0}});
    EXPECT_EQ(log.Text(), "7:1 2:1 4:1 9:1");
    ctl.RemoveItem(b);

    // Hold-enter: a button already held when the pointer arrives holds the item, without capture.
    log.entries.clear();
    const SButtonCreate hold{1, 0};
    b = Button(&hold);
    // The left button goes down at (300, 300), so the frame that reaches the item has L in press
    // but not in trigger.
    Run({{300, 300, L, L}, {110, 110, L, 0}});
    EXPECT_EQ(log.Text(), "7:1 2:1 4:1");
    EXPECT_FALSE(ctl.IsCaptured());
    Run({{110, 110, 0, 0}});
    EXPECT_EQ(log.Text(), "7:1 2:1 4:1 9:1");
}

TEST_F(ButtonTest, ConfirmAndCancelKeys) {
    CItem* b = Button();
    ASSERT_TRUE(b->SetFocus());  // by key: code 3
    Keys(kKeyConfirm);
    Keys(kKeyCancel);
    EXPECT_EQ(log.Text(), "7:1 3:1 10:1 14:1");
    EXPECT_TRUE(b->IsFocused());  // the parent answered 0
    // From here on the parent answers 1 to a cancel, and that answer makes the button give up the
    // focus.
    log.answers[kNotifyCancelled] = 1;
    Keys(kKeyCancel);
    EXPECT_FALSE(b->IsFocused());
    // Disabling drops the focus; a disabled item that is focused anyway gets no key events.
    log.entries.clear();
    ASSERT_TRUE(b->SetFocus());
    b->Enable(false);
    EXPECT_FALSE(b->IsFocused());
    // Forces the focus onto the disabled item through the control, the only way left to aim a key
    // at it. The log is cleared afterwards so that the focus change itself is not counted.
    ASSERT_TRUE(ctl.SetFocusItem(b, false));
    log.entries.clear();
    Keys(kKeyConfirm);
    EXPECT_EQ(log.Text(), "");
    EXPECT_TRUE(b->IsFocused());
}

TEST_F(ButtonTest, AButtonAnswersTheQuery) {
    CItem* b = Button();
    // Starts non-zero so that a handler which clears the byte can be told from one which leaves it
    // alone.
    BYTE byte = 7;
    EXPECT_EQ(b->SendEvent(kEventQuery, &byte), 1);
    EXPECT_EQ(byte, 7);  // the button does not clear it; "Item" does
    EXPECT_EQ(parent->SendEvent(kEventQuery, &byte), 1);
    EXPECT_EQ(byte, 0);
}

class RadioTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        parent = MakeParent(50);
        log.withValues = true;
    }
    // Three choices side by side at (100 + 40 i, 100), 30 x 20.
    CItem* Radio(DWORD options, DWORD disabledMask = 0) {
        SRadioChoiceDesc choices[3];
        // Bit i of disabledMask disables choice i, so 0x2 disables only the middle one. The
        // choices span x 100 to 130, 140 to 170 and 180 to 210, with gaps of 10 between them.
        for (int i = 0; i < 3; ++i)
            choices[i] = {(disabledMask >> i) & 1, static_cast<SHORT>(40 * i), 0, 30, 20};
        const SRadioCreate create{options, 3, choices};
        return Make(parent, "Radio", Desc(1, kItemFocusable, 100, 100, 120, 20), &create);
    }
    CRadioButtonForm* Form(CItem* item) { return dynamic_cast<CRadioButtonForm*>(item->GetForm()); }
    CItem* parent = nullptr;
};

TEST_F(RadioTest, PointerHoversPressesAndSelects) {
    CItem* r = Radio(0);
    ASSERT_NE(r, nullptr);
    Frame(105, 105, true);  // onto choice 0
    Frame(145, 105, true);  // choice 1
    Frame(145, 105, false, L, L);  // press
    // The press stays with choice 1: leaving it sends 23 for choice 1 and no 21 for choice 0 under
    // the pointer. Coming back sends 22 again, and the release then selects with 25.
    Frame(105, 105, true, L);      // off the pressed choice (onto 0)
    Frame(145, 105, true, L);      // back
    Frame(145, 105, false, 0, 0, 0, L);  // release: selected
    EXPECT_EQ(log.Text(),
              "7:1:0:1 2:1:0:0 21:1:0:1 24:1:0:1 21:1:1:1 22:1:1:1 23:1:1:1 22:1:1:1 25:1:1:1 21:1:1:1");
    EXPECT_EQ(Form(r)->GetSelected(), 1);
    EXPECT_FALSE(ctl.IsCaptured());
    // Clicking the selected choice again sends no 25.
    log.entries.clear();
    Frame(145, 105, false, L, L);
    Frame(145, 105, false, 0, 0, 0, L);
    EXPECT_EQ(log.Text(), "22:1:1:1 21:1:1:1");
    // Pressed, dragged off and released there: 24 and no selection.
    log.entries.clear();
    Frame(185, 105, true);
    Frame(185, 105, false, L, L);
    Frame(105, 105, true, L);
    Frame(105, 105, false, 0, 0, 0, L);
    // Only after the release does choice 0 under the pointer get its 21. No 25 is sent, so the
    // selection stays at 1.
    EXPECT_EQ(log.Text(), "24:1:1:1 21:1:2:1 22:1:2:1 23:1:2:1 24:1:2:1 24:1:2:1 21:1:0:1");
    EXPECT_EQ(Form(r)->GetSelected(), 1);
}

// Each case starts with choice 0 of three current. One step back from 0 wraps to 2, and two
// notches forwards are made as two moves, 0 to 1 to 2, with their own 24 and 21 entries.
TEST_F(RadioTest, KeysAndWheelMoveTheCurrentChoice) {
    struct Case {
        const char* what;
        DWORD options, disabled;
        DWORD repeat;
        LONG notches;
        int current;  // after the move, -1 none
        const char* journal;
    } cases[] = {
        {"down moves forwards: 24 old, 21 twice, flag 0", kRadioUpDown, 0, kKeyDown, 0, 1,
         "24:1:0:0 21:1:1:0 21:1:1:0"},
        {"up wraps backwards", kRadioUpDown, 0, kKeyUp, 0, 2, "24:1:0:0 21:1:2:0 21:1:2:0"},
        {"disabled choices are skipped", kRadioLeftRight, 0x2, kKeyRight, 0, 2, "24:1:0:0 21:1:2:0 21:1:2:0"},
        {"keys of the other axis are not the radio's", kRadioLeftRight, 0, kKeyDown, 0, 0, ""},
        {"positive notches move backwards", kRadioWheel, 0, 0, 1, 2, "24:1:0:0 21:1:2:0 21:1:2:0"},
        {"negative notches forwards, once each", kRadioWheel, 0, 0, -2, 2,
         "24:1:0:0 21:1:1:0 21:1:1:0 24:1:1:0 21:1:2:0 21:1:2:0"},
        {"the wheel without its option does nothing", kRadioUpDown, 0, 0, 1, 0, ""},
    };
    for (const Case& c : cases) {
        CItem* r = Radio(c.options, c.disabled);
        ASSERT_NE(r, nullptr) << c.what;
        ASSERT_TRUE(r->SetFocus());  // by key: choice 0 current, state 2, no notification
        EXPECT_EQ(Form(r)->GetCurrent(), 0) << c.what;
        // Drops the notifications of taking the focus, so the journal holds only the move.
        log.entries.clear();
        // The same key word serves as press, trigger and repeat, as in the first frame of a key
        // going down; the pointer stays still, so it cannot change the current choice.
        Frame(-1, -1, false, c.repeat, c.repeat, c.repeat, 0, c.notches);
        EXPECT_EQ(log.Text(), c.journal) << c.what;
        EXPECT_EQ(Form(r)->GetCurrent(), c.current) << c.what;
        ctl.SetFocusItem(nullptr, false);
        ctl.RemoveItem(r);
    }
}

TEST_F(RadioTest, AllChoicesDisabledLetsTheKeysMoveTheFocus) {
    CItem* r = Radio(kRadioUpDown | kRadioWheel, 0x7);
    CItem* next = Make(parent, "Item", Desc(2, kItemFocusable, 0, 0, 10, 10));
    ASSERT_TRUE(r->SetFocus());
    // One wheel notch finds no enabled choice to go to, and the focus stays. The down key in the
    // same position is passed on and reaches the next item.
    Frame(-1, -1, false, 0, 0, 0, 0, 1);
    EXPECT_TRUE(r->IsFocused());
    Keys(kKeyDown, kKeyDown, kKeyDown);
    EXPECT_EQ(ctl.GetFocusItem(), next);
}

TEST_F(RadioTest, ConfirmSelectsAndFocusByKeyStartsAtTheSelection) {
    CItem* r = Radio(kRadioLeftRight);
    ASSERT_TRUE(r->SetFocus());
    Keys(kKeyRight, kKeyRight, kKeyRight);
    log.entries.clear();
    Keys(kKeyConfirm);
    // A choice confirmed by key reports 26, where a click reports 25.
    EXPECT_EQ(log.Text(), "26:1:1:0");
    Keys(kKeyConfirm);  // no change: no second 26
    EXPECT_EQ(log.Text(), "26:1:1:0");
    // Losing the focus clears the current choice but keeps the selection, which is where the next
    // focus by key begins.
    ASSERT_TRUE(ctl.SetFocusItem(nullptr, false));
    EXPECT_EQ(Form(r)->GetCurrent(), -1);
    ASSERT_TRUE(r->SetFocus());
    EXPECT_EQ(Form(r)->GetCurrent(), 1);
    EXPECT_EQ(Form(r)->GetState(), CRadioButtonForm::kCurrent);
    // The owner's setter of the selection.
    ASSERT_TRUE(ctl.SetFocusItem(nullptr, false));
    ASSERT_TRUE(Form(r)->SetSelected(2));
    ASSERT_TRUE(r->SetFocus());
    EXPECT_EQ(Form(r)->GetCurrent(), 2);
    // Empties the captured lines so that the error looked for below can only come from this call.
    // With three choices the valid indices are 0 to 2; 3 is refused and the selection stays at 2.
    Lines().clear();
    EXPECT_FALSE(Form(r)->SetSelected(3));
    EXPECT_TRUE(Logged("error"));
    EXPECT_EQ(Form(r)->GetSelected(), 2);
}

TEST_F(RadioTest, HitTestOnChoicesAndRefusedCreations) {
    CItem* plain = Radio(0);
    // Choice 0 ends at x = 130 and choice 1 begins at 140, yet the point is inside the item. A
    // plain radio counts its whole rectangle as hit, one with kRadioHitChoices only the choices.
    POINT gap{135, 105};  // between choices 0 and 1
    EXPECT_EQ(plain->SendEvent(kEventHitTest, &gap), 1);
    ctl.RemoveItem(plain);
    CItem* onChoices = Radio(kRadioHitChoices, 0x1);
    EXPECT_EQ(onChoices->SendEvent(kEventHitTest, &gap), 0);
    POINT disabledChoice{105, 105};
    EXPECT_EQ(onChoices->SendEvent(kEventHitTest, &disabledChoice), 1);  // disabled ones count

    Lines().clear();
    // Announces two choices but gives no array, so the creation must fail instead of reading
    // through null.
    const SRadioCreate noChoices{0, 2, nullptr};
    EXPECT_EQ(Make(parent, "Radio", Desc(2, 1, 0, 0, 10, 10), &noChoices), nullptr);
    EXPECT_TRUE(Logged("no imp."));
    EXPECT_EQ(Make(parent, "Radio", Desc(3, 1, 0, 0, 10, 10), nullptr), nullptr);
    EXPECT_FALSE(Form(onChoices)->SetState(5));
}

TEST_F(ToolkitTest, EditBoxHoldsTheInputWhileOpen) {
    CItem* parent = MakeParent(50);
    CItem* e = Make(parent, "Edit", Desc(1, kItemFocusable, 0, 0, 100, 20));
    // Gives the down key somewhere to go, so a focus that stays on the edit box shows that the box
    // kept the key.
    CItem* next = Make(parent, "Item", Desc(2, kItemFocusable, 0, 0, 10, 10));
    auto* form = dynamic_cast<CEditBoxForm*>(e->GetForm());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(e->SetFocus());
    EXPECT_EQ(form->GetState(), CEditBoxForm::kFocused);
    Keys(kKeyConfirm);
    EXPECT_EQ(form->GetState(), CEditBoxForm::kEditing);
    EXPECT_TRUE(ctl.IsCaptured());
    Keys(kKeyDown, kKeyDown, kKeyDown);  // typing: the focus stays
    EXPECT_TRUE(e->IsFocused());
    // Cancel only closes the editing and ends the capture; the box keeps the focus, and the next
    // down key moves it on.
    Keys(kKeyCancel);
    EXPECT_EQ(form->GetState(), CEditBoxForm::kFocused);
    EXPECT_FALSE(ctl.IsCaptured());
    Keys(kKeyDown, kKeyDown, kKeyDown);
    EXPECT_EQ(ctl.GetFocusItem(), next);
    EXPECT_EQ(form->GetState(), CEditBoxForm::kUnfocused);
    // Only focus changes reach the parent: opening and closing the box add no entries, unlike the
    // button's 10 and 14.
    EXPECT_EQ(log.Text(), "7:1 3:1 8:1 6:1 7:2");
}

}  // namespace
}  // namespace toolkit_test
