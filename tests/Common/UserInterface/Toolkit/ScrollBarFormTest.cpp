#include "ToolkitTestSupport.h"

#include "Common/UserInterface/Toolkit/ScrollBarForm.h"

namespace toolkit_test {
namespace {

constexpr DWORD L = kKeyMouseLeft;

// A vertical bar at (500, 100), 20 x 200, arrows of 20: the track runs from y 120 to 280 (160).
class ScrollBarTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        parent = MakeParent(50);
        log.withValues = true;
    }
    CItem* Bar(DWORD options, LONG arrow = 20, LONG thumb = 0) {
        const SScrollBarCreate create{options, arrow, thumb};
        CItem* item = Make(parent, "ScrollBar", Desc(1, kItemFocusable, 500, 100, 20, 200), &create);
        form = item ? dynamic_cast<CScrollBarForm*>(item->GetForm()) : nullptr;
        return item;
    }
    void Pointer(LONG x, LONG y, DWORD press = 0, DWORD trigger = 0, DWORD repeat = 0) {
        const DWORD release = lastPress & ~press;
        Frame(x, y, x != lastX || y != lastY, press, trigger, repeat, release);
        lastX = x;
        lastY = y;
        lastPress = press;
    }
    std::string Area(int a) const {
        const RECT& r = form->GetArea(a);
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
    CItem* parent = nullptr;
    CScrollBarForm* form = nullptr;
    LONG lastX = -100, lastY = -100;
    DWORD lastPress = 0;
};

TEST_F(ScrollBarTest, RangeAndPageAreClamped) {
    ASSERT_NE(Bar(kScrollVertical), nullptr);
    struct Case {
        LONG range, page;
        LONG wantRange, wantPage;
    } cases[] = {
        {0, 1, 1, 1}, {-5, 1, 1, 1}, {30001, 10, 30000, 10}, {100, 200, 100, 100}, {100, 0, 100, 1}, {100, -3, 100, 1},
    };
    for (const Case& c : cases) {
        form->SetRange(c.range);
        form->SetPage(c.page);
        EXPECT_EQ(form->GetRange(), c.wantRange) << c.range << "/" << c.page;
        EXPECT_EQ(form->GetPage(), c.wantPage) << c.range << "/" << c.page;
    }
    // Page and position are cut down with the range.
    form->SetRange(100);
    form->SetPage(50);
    form->SetPosition(90, true);
    form->SetRange(40);
    EXPECT_EQ(form->GetPage(), 40);
    EXPECT_EQ(form->GetPosition(), 40);
}

TEST_F(ScrollBarTest, ThumbLengthOffsetAndAreas) {
    struct Case {
        const char* what;
        DWORD options;
        LONG thumbOption;  // the create data's thumb length
        LONG minThumb;     // 0: none set
        LONG range, page, position;
        LONG length, travel, offset;
    } cases[] = {
        // 14 x 160 / 100 = 22.4; travel 138; 43 / 100 x 138 = 59.3
        {"plain", kScrollVertical, 0, 0, 100, 14, 43, 22, 138, 59},
        // in page mode the offset runs over range - page: 43 / 86 x 138 = 69
        {"page mode", kScrollVertical | kScrollPageMode, 0, 0, 100, 14, 43, 22, 138, 69},
        // the value may be set beyond range - page: the thumb then sits at the end
        {"page mode beyond the page limit", kScrollVertical | kScrollPageMode, 0, 0, 100, 14, 100, 22, 138, 138},
        {"a quarter", kScrollVertical, 0, 0, 4, 1, 1, 40, 120, 30},
        {"a thumb never shorter than the minimum", kScrollVertical, 0, 0, 30000, 1, 15000, 1, 159, 80},
        {"a set minimum", kScrollVertical, 0, 30, 30000, 1, 0, 30, 130, 0},
        {"fixed thumb", kScrollVertical | kScrollFixedThumb, 16, 0, 100, 50, 50, 16, 144, 72},
        {"fixed thumb clamped to the track", kScrollVertical | kScrollFixedThumb, 500, 0, 100, 50, 0, 160, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_NE(Bar(c.options, 20, c.thumbOption), nullptr) << c.what;
        if (c.minThumb) form->SetThumbLength(c.minThumb);
        form->SetRange(c.range);
        form->SetPage(c.page);
        form->SetPosition(c.position, true);
        EXPECT_EQ(form->GetThumbLength(), c.length) << c.what;
        EXPECT_EQ(form->GetTravel(), c.travel) << c.what;
        EXPECT_EQ(form->GetThumbOffset(), c.offset) << c.what;
        ctl.RemoveItem(parent->FindChild(1));
    }
    // Halves round up: 1 / 4 of a travel of 138 is 34.5.
    ASSERT_NE(Bar(kScrollVertical | kScrollFixedThumb, 20, 22), nullptr);
    form->SetRange(4);
    form->SetPage(1);
    form->SetPosition(1, true);
    EXPECT_EQ(form->GetTravel(), 138);
    EXPECT_EQ(form->GetThumbOffset(), 35);

    // The areas in screen coordinates: 0 the increment arrow at the bottom, 1 the decrement
    // arrow at the top, the thumb between the two page areas.
    ctl.RemoveItem(parent->FindChild(1));
    ASSERT_NE(Bar(kScrollVertical | kScrollPageMode), nullptr);
    form->SetRange(100);
    form->SetPage(14);
    form->SetPosition(43, true);
    EXPECT_EQ(Area(kAreaIncrement), "500,280,520,300");
    EXPECT_EQ(Area(kAreaDecrement), "500,100,520,120");
    EXPECT_EQ(Area(kAreaPageDown), "500,120,520,189");
    EXPECT_EQ(Area(kAreaThumb), "500,189,520,211");
    EXPECT_EQ(Area(kAreaPageUp), "500,211,520,280");
    EXPECT_EQ(form->AreaAt(510, 200), kAreaThumb);
    EXPECT_EQ(form->AreaAt(510, 150), kAreaPageDown);
    EXPECT_EQ(form->AreaAt(530, 150), kAreaNone);
}

TEST_F(ScrollBarTest, HorizontalLayoutAndPartRectangles) {
    const SScrollBarCreate create{0, 15, 0};
    CItem* item = Make(parent, "ScrollBar", Desc(2, kItemFocusable, 100, 400, 300, 12), &create);
    auto* bar = dynamic_cast<CScrollBarForm*>(item->GetForm());
    RECT r;
    ASSERT_TRUE(bar->GetPartRect(kPartIncrement, &r));
    EXPECT_EQ(r.left, 285);
    EXPECT_EQ(r.right, 300);
    ASSERT_TRUE(bar->GetPartRect(kPartTrack, &r));
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.right, 285);
    EXPECT_EQ(r.bottom, 12);
    const RECT inverted{40, 10, 20, 5};
    ASSERT_TRUE(bar->SetPartRect(kPartDecrement, &inverted));
    ASSERT_TRUE(bar->GetPartRect(kPartDecrement, &r));
    EXPECT_EQ(r.right, 40);  // negative sizes become 0
    EXPECT_EQ(r.bottom, 10);
    Lines().clear();
    EXPECT_FALSE(bar->SetPartRect(3, &inverted));
    EXPECT_FALSE(bar->SetPartRect(0, nullptr));
    EXPECT_FALSE(bar->GetPartRect(3, &r));
    EXPECT_TRUE(Logged("error"));
    const SScrollBarCreate negative{0, -1, 0};
    EXPECT_EQ(Make(parent, "ScrollBar", Desc(3, kItemFocusable, 0, 0, 10, 100), &negative), nullptr);
    EXPECT_EQ(Make(parent, "ScrollBar", Desc(4, kItemFocusable, 0, 0, 10, 100), nullptr), nullptr);
}

TEST_F(ScrollBarTest, OwnerValuesConvertToPositionsAndBack) {
    ASSERT_NE(Bar(kScrollVertical | kScrollPageMode), nullptr);
    const SScrollRange scale{0, 1000, 10, 14};
    ASSERT_TRUE(ScrollBar_SetRange(form, &scale));
    EXPECT_EQ(form->GetRange(), 100);
    EXPECT_EQ(form->GetPage(), 14);
    struct Case {
        LONG value;
        LONG position, readBack;
    } cases[] = {{435, 43, 430}, {-50, 0, 0}, {5000, 100, 1000}, {1000, 100, 1000}};
    for (const Case& c : cases) {
        ASSERT_TRUE(ScrollBar_SetValue(form, &scale, c.value));
        EXPECT_EQ(form->GetPosition(), c.position) << c.value;
        EXPECT_EQ(ScrollBar_GetValue(form, &scale), c.readBack) << c.value;
    }
    const SScrollRange offset{-20, 20, 4, 2};  // range 10
    ASSERT_TRUE(ScrollBar_SetRange(form, &offset));
    ASSERT_TRUE(ScrollBar_SetValue(form, &offset, 3));
    EXPECT_EQ(form->GetPosition(), 5);
    EXPECT_EQ(ScrollBar_GetValue(form, &offset), 0);
    Lines().clear();
    const SScrollRange zeroStep{0, 10, 0, 1};
    EXPECT_FALSE(ScrollBar_SetRange(form, &zeroStep));
    EXPECT_FALSE(ScrollBar_SetRange(nullptr, &scale));
    EXPECT_FALSE(ScrollBar_SetValue(form, nullptr, 1));
    EXPECT_EQ(ScrollBar_GetValue(form, &zeroStep), 0);
    EXPECT_TRUE(Logged("error"));
}

TEST_F(ScrollBarTest, ArrowHeldRepeatsLeavesReturnsAndReleases) {
    ASSERT_NE(Bar(kScrollVertical | kScrollPageMode), nullptr);
    form->SetRange(100);
    form->SetPage(14);
    Pointer(510, 290);               // onto the increment arrow: focus, area 0 current
    Pointer(510, 290, L, L, L);      // pressed: one step
    Pointer(510, 290, L, 0, 0);      // held, no repeat this frame
    Pointer(510, 290, L, 0, L);      // the input object's repeat: another step
    Pointer(510, 150, L);            // off the arrow
    Pointer(510, 150, L, 0, L);      // repeats do not step while off
    Pointer(510, 290, L);            // back
    Pointer(510, 290);               // released on it
    EXPECT_EQ(log.Text(),
              "7:1:0:1 2:1:0:0 15:1:0:1 16:1:0:1 19:1:1:0 19:1:2:0 17:1:0:1 16:1:0:1 15:1:0:1");
    EXPECT_EQ(form->GetPosition(), 2);
    EXPECT_FALSE(ctl.IsCaptured());
}

TEST_F(ScrollBarTest, StepsStopAtThePageLimitInPageMode) {
    struct Case {
        const char* what;
        LONG start;
        LONG pointerY;  // where the pointer presses (0: no press)
        DWORD keys;     // trigger and press
        LONG notches;
        LONG position;
    } cases[] = {
        {"increment arrow", 86, 290, 0, 0, 86},
        {"page area after the thumb", 80, 275, 0, 0, 86},
        {"page area before the thumb", 5, 125, 0, 0, 0},
        {"decrement arrow", 0, 110, 0, 0, 0},
        {"wheel towards the user", 0, 0, 0, -30, 86},
        {"wheel away", 50, 0, 0, 2, 44},
        {"down key", 86, 0, kKeyDown, 0, 86},
        {"down key with confirm held: a page", 60, 0, kKeyDown | kKeyConfirm, 0, 74},
        {"up key", 1, 0, kKeyUp, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_NE(Bar(kScrollVertical | kScrollPageMode), nullptr) << c.what;
        form->SetRange(100);
        form->SetPage(14);
        form->SetPosition(c.start, true);
        lastX = lastY = -100;
        lastPress = 0;
        Pointer(510, c.pointerY ? c.pointerY : 200);  // focus, hovering
        if (c.pointerY) Pointer(510, c.pointerY, L, L, L);
        if (c.keys) Frame(510, c.pointerY ? c.pointerY : 200, false, c.keys, c.keys, c.keys);
        if (c.notches) Frame(510, 200, false, 0, 0, 0, 0, c.notches);
        EXPECT_EQ(form->GetPosition(), c.position) << c.what;
        ctl.SetFocusItem(nullptr, false);
        ctl.RemoveItem(parent->FindChild(1));
    }
}

TEST_F(ScrollBarTest, DraggingTheThumbSuspendsFarFromTheTrackAndSnapsOnRelease) {
    ASSERT_NE(Bar(kScrollVertical | kScrollPageMode), nullptr);
    form->SetRange(100);
    form->SetPage(14);  // thumb 22, travel 138, positions 0..86
    Pointer(510, 130);           // on the thumb (120..142)
    log.entries.clear();
    Pointer(510, 130, L, L, L);  // grab: the offset is re-applied and announced
    Pointer(510, 180, L);        // 50 down: offset 50, position 50 x 86 / 138 = 31.2
    EXPECT_EQ(form->GetThumbOffset(), 50);
    Pointer(600, 180, L);        // more than 32 pixels beside the track: back to the start
    EXPECT_EQ(form->GetThumbOffset(), 0);
    Pointer(530, 200, L);        // within 32 pixels again: offset 70, position 43.6
    Pointer(530, 200);           // release: the thumb snaps to position 44 (70.6)
    EXPECT_EQ(log.Text(),
              "16:1:2:1 19:1:0:0 19:1:31:0 17:1:2:1 19:1:0:0 16:1:2:1 19:1:44:0 19:1:44:0 18:1:2:1 18:1:2:1");
    EXPECT_EQ(form->GetPosition(), 44);
    EXPECT_EQ(form->GetThumbOffset(), 71);
    EXPECT_FALSE(ctl.IsCaptured());
}

TEST_F(ScrollBarTest, SnapAndCentreDragOptions) {
    ASSERT_NE(Bar(kScrollVertical | kScrollSnap | kScrollCentreDrag), nullptr);
    form->SetRange(10);
    form->SetPage(1);  // thumb 16, travel 144: one position is 14.4 pixels
    Pointer(510, 250);  // a page area counts as the thumb
    EXPECT_EQ(form->GetCurrentArea(), kAreaThumb);
    Pointer(510, 250, L, L, L);  // the thumb's centre (128) jumps under the pointer: +122
    // 122 / 144 x 10 = 8.47 -> position 8, snapped back to 8 x 14.4 = 115.2 -> 115
    EXPECT_EQ(form->GetPosition(), 8);
    EXPECT_EQ(form->GetThumbOffset(), 115);
}

TEST_F(ScrollBarTest, KeyStepsRepeatUntilTheKeyIsReleased) {
    CItem* item = Bar(kScrollVertical);
    form->SetRange(100);
    form->SetPage(10);
    ASSERT_TRUE(item->SetFocus());
    log.entries.clear();
    Keys(kKeyDown, kKeyDown, kKeyDown);  // the first press
    Keys(0, kKeyDown, kKeyDown);         // a repeat
    Keys(0, kKeyDown, 0);                // held
    EXPECT_TRUE(ctl.IsCaptured());
    Keys(0, 0, 0, kKeyDown);             // released
    Keys(0, kKeyDown | kKeyConfirm, kKeyDown);  // not a new press: the form is back in state 2
    EXPECT_EQ(log.Text(), "16:1:0:0 19:1:1:0 19:1:2:0 18:1:0:0");
    EXPECT_FALSE(ctl.IsCaptured());
    Keys(kKeyUp, kKeyUp | kKeyConfirm, kKeyUp);  // a page back
    EXPECT_EQ(form->GetPosition(), 0);
    // Keys of the other axis are not the bar's: left moves the focus.
    CItem* next = Make(parent, "Item", Desc(2, kItemFocusable, 0, 0, 10, 10));
    Keys(0, 0, 0, kKeyUp);
    Keys(kKeyRight, kKeyRight, kKeyRight);
    EXPECT_EQ(ctl.GetFocusItem(), next);
}

TEST_F(ScrollBarTest, HitTestOnTheAreas) {
    const SScrollBarCreate create{kScrollVertical | kScrollHitAreas, 20, 0};
    CItem* item = Make(parent, "ScrollBar", Desc(1, kItemFocusable, 500, 100, 40, 200), &create);
    auto* bar = dynamic_cast<CScrollBarForm*>(item->GetForm());
    const RECT narrowTrack{10, 20, 30, 180};
    ASSERT_TRUE(bar->SetPartRect(kPartTrack, &narrowTrack));
    ASSERT_TRUE(bar->Refresh());
    POINT onTrack{515, 150}, besideTrack{505, 150}, onArrow{505, 110};
    EXPECT_EQ(item->SendEvent(kEventHitTest, &onTrack), 1);
    EXPECT_EQ(item->SendEvent(kEventHitTest, &besideTrack), 0);
    EXPECT_EQ(item->SendEvent(kEventHitTest, &onArrow), 1);
}

}  // namespace
}  // namespace toolkit_test
