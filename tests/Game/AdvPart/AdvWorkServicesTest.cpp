// The adventure work's services: the wait-icon kind and placement, the text-wait type, hiding the
// windows, the held release of the video images, and the small helpers.
#include "tests/Game/AdvPart/AdventureFixture.h"

#include "Common/WindowControl/AdvWindow/AdvWindowApi.h"
#include "Common/WindowControl/AdvWindow/WaitIcon.h"

namespace {

using namespace advparttest;
using AdvPart::AdvWaitIconKind;
using AdvPart::ComputeWaitIconPosition;
using AdvPart::SWaitIconFrame;
using AdvPart::SWaitIconPlacement;

// Checks the free helper functions first, from tables and fixed values without a task, then the
// services of a live adventure work. The live tests add a scenario, create the task and, where a
// running main step matters, go through FramesToMain before they call the work's methods. They
// read the result from the work's own fields and from the visible or suspended state of its tasks,
// so a call that returns S_OK but changes nothing still fails the test.
TEST(AdvWaitIcon, KindByModesThenByTextWaitType) {
    struct Case {
        LONG type;
        bool autoMode, skip, fast;
        LONG kind;
    };
    // The modes are asked before the type, in the order auto, skip, fast: type 4 with skip and
    // fast both on gives 4, and with fast alone 5. With no mode on the type decides, and types 0
    // and 2 share kind 8.
    const Case cases[] = {
        {0, true, true, true, 3}, {4, false, true, true, 4}, {4, false, false, true, 5}, {1, false, false, false, 6},
        {3, false, false, false, 1}, {4, false, false, false, 2}, {0, false, false, false, 8}, {2, false, false, false, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdvWaitIconKind(c.type, c.autoMode, c.skip, c.fast), c.kind)
            << c.type << c.autoMode << c.skip << c.fast;
}

TEST(AdvWaitIcon, PositionByPlacementModeAnchorsAndAlignment) {
    // The window's right and bottom edges are 100 + 601 = 701 and 400 + 151 = 551; the odd sizes
    // show which way a half is rounded.
    SWaitIconFrame frame;
    frame.windowPos = {100, 400};
    frame.windowSize = {601, 151};
    frame.textBounds = {130, 420, 517, 481};
    struct Case {
        DWORD anchor;
        LONG alignX, offsetX, alignY, offsetY;
        HRESULT hr;
        POINT at;
    };
    // In the anchor the last hex digit picks the area (0 screen, 1 window, 2 text), the middle one
    // the vertical and the first one the horizontal edge. 0x201 is the window's right and top
    // edge: alignment 2 takes off the full width, 701 - 32, and alignment 1 half the height, 400 -
    // 12. For the text, x is 517 whatever the first digit, and the middle of 420 and 481 rounds
    // down to 450.
    const Case cases[] = {
        {0x000, 0, 0, 0, 0, S_OK, {0, 0}},
        {0x110, 0, 0, 0, 0, S_OK, {400, 300}},
        {0x220, 0, 5, 0, -5, S_OK, {805, 595}},
        {0x221, 0, 0, 0, 0, S_OK, {701, 551}},
        {0x111, 0, 0, 0, 0, S_OK, {400, 475}},  // half of 601 and 151, rounded down
        {0x201, 2, 0, 1, 0, S_OK, {701 - 32, 400 - 12}},
        {0x012, 1, 3, 2, 0, S_OK, {517 - 16 + 3, 450 - 24}},
        {0x922, 0, 0, 0, 0, S_OK, {517, 481}},  // the text end has no horizontal anchor
        {0x003, 0, 0, 0, 0, E_FAIL, {}},
        {0x300, 0, 0, 0, 0, E_INVALIDARG, {}},
        {0x031, 0, 0, 0, 0, E_INVALIDARG, {}},
        {0x000, 7, 4, 0, 0, S_OK, {4, 0}},  // an unknown alignment adds the offset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.anchor);
        SWaitIconPlacement p{c.anchor, c.alignX, c.offsetX, c.alignY, c.offsetY, 32, 24};
        // No case expects -1, so a success that leaves the point unwritten is caught.
        POINT at{-1, -1};
        ASSERT_EQ(ComputeWaitIconPosition(p, frame, &at), c.hr);
        if (c.hr == S_OK) {
            EXPECT_EQ(at.x, c.at.x);
            EXPECT_EQ(at.y, c.at.y);
        }
    }
}

TEST(AdvWorkHelpers, FullWidthDigitsAndTheSaveLoadMask) {
    EXPECT_STREQ(AdvPart::GetFullWidthDigit(0), "０");
    EXPECT_STREQ(AdvPart::GetFullWidthDigit(7), "７");
    // Values above nine are held at nine.
    EXPECT_STREQ(AdvPart::GetFullWidthDigit(12), "９");
    EXPECT_EQ(AdvPart::AdvSaveLoadMask(0), 3u);
    EXPECT_EQ(AdvPart::AdvSaveLoadMask(2), 3u);
    EXPECT_EQ(AdvPart::AdvSaveLoadMask(1), 0u);
}

TEST_F(AdventureTest, TextWaitTypeAndWaitIconKindsAreChecked) {
    AddScenario();
    ASSERT_EQ(Create(), S_OK);
    AdvPart::CTWork_Adventure* w = Work();
    EXPECT_EQ(w->SetTextWaitType(5), E_INVALIDARG);
    EXPECT_EQ(w->SetTextWaitType(4), S_OK);
    EXPECT_EQ(w->textWaitType, 4);
    EXPECT_EQ(w->PlaceWaitIcon(0, 7, true), E_INVALIDARG);
    EXPECT_EQ(w->PlaceWaitIcon(-1, 2, true), E_INVALIDARG);
    // Kind 8 is accepted but ties the icon to no window: waitIconWindow is -1 although window 0
    // was passed.
    EXPECT_EQ(w->PlaceWaitIcon(0, 8, true), S_OK);
    EXPECT_EQ(w->waitIconKind, 8);
    EXPECT_EQ(w->waitIconWindow, -1);
    EXPECT_EQ(w->SelectWindow(1), E_INVALIDARG);
    EXPECT_EQ(w->GetWindow(1), nullptr);
}

TEST_F(AdventureTest, TheWaitIconIsPlacedOnceAndThenOnlyMoved) {
    AddScenario();
    ASSERT_EQ(Create(), S_OK);
    // FramesToMain gives 0 when the main step is not reached and -1 when a frame fails, so only a
    // positive count lets the test go on.
    ASSERT_GT(FramesToMain(), 0);
    AdvPart::CTWork_Adventure* w = Work();
    // Type 4 with all three modes off is the table's kind 2, the kind the skin is asked for below.
    ASSERT_EQ(w->SetTextWaitType(4), S_OK);
    ASSERT_EQ(w->UpdateWaitIcon(false, false, false), S_OK);
    EXPECT_EQ(w->waitIconKind, 2);
    EXPECT_EQ(w->waitIconWindow, 0);
    EXPECT_TRUE(IsTaskVisible(w->waitIcon));
    auto* icon = dynamic_cast<CTWork_WaitIcon*>(w->waitIcon->GetWork());
    ASSERT_NE(icon, nullptr);
    SkinWaitIcon expected{};
    const AdvWindow::CSkinVTextureList* textures = nullptr;
    ASSERT_EQ(AdvWindow_GetWaitIconParts(w->messageWindow, &expected, &textures, false, 2), S_OK);
    EXPECT_TRUE(icon->icon == expected) << "the closed window's set";
    icon->frame = 3;  // an attach would start the animation again
    ASSERT_EQ(w->UpdateWaitIcon(false, false, false), S_OK);
    EXPECT_EQ(icon->frame, 3u);
    ASSERT_EQ(w->UpdateWaitIcon(true, true, false), S_OK);
    EXPECT_EQ(w->waitIconKind, 3) << "auto wins over skip";
    ASSERT_EQ(w->SetTextWaitType(0), S_OK);
    // Type 0 without a mode gives kind 8. The fallback turns that into kind 0; without the
    // fallback the icon is hidden instead.
    w->SetWaitIconFallback(true);
    ASSERT_EQ(w->UpdateWaitIcon(false, false, false), S_OK);
    EXPECT_EQ(w->waitIconKind, 0) << "a click or sound wait shows kind 0 for none";
    w->SetWaitIconFallback(false);
    ASSERT_EQ(w->UpdateWaitIcon(false, false, false), S_OK);
    EXPECT_FALSE(IsTaskVisible(w->waitIcon));
}

TEST_F(AdventureTest, ClearingTheGameMarksTheNextStartAtTheStartScene) {
    AddScenario();
    ASSERT_EQ(Create(), S_OK);
    EXPECT_EQ(AdvPart::CountGameClear(Work()->interpreterTask), S_OK);
    EXPECT_EQ(Work()->restartAtStartScene, 1);
    // task_ is the adventure's own task, not its interpreter.
    EXPECT_TRUE(FAILED(AdvPart::CountGameClear(task_))) << "not an interpreter";
}

TEST_F(AdventureTest, HidingTheWindowsTwiceFailsAndChangesNothing) {
    AddScenario();
    ASSERT_EQ(Create(), S_OK);
    ASSERT_GT(FramesToMain(), 0);
    AdvPart::CTWork_Adventure* w = Work();
    ASSERT_NE(w->waitIcon, nullptr);
    // The icon is shown by hand so that the hide has a visible icon to put away and bring back.
    ShowTask(w->waitIcon);
    ASSERT_TRUE(IsTaskVisible(w->trayTask));
    // The flag is the wanted visibility: false hides, true shows again.
    ASSERT_EQ(w->HideAllWindows(false), S_OK);
    EXPECT_TRUE(IsTaskSuspended(w->interpreterTask));
    EXPECT_FALSE(IsTaskVisible(w->waitIcon));
    EXPECT_FALSE(IsTaskVisible(w->trayTask));
    EXPECT_FALSE(IsTaskVisible(w->messageWindow)) << "it was hidden already and stays so";
    // By now everything is hidden. The second call must not disturb what the first one left, or
    // the icon and tray would not return below.
    EXPECT_EQ(w->HideAllWindows(false), E_FAIL);
    EXPECT_EQ(w->windowsHidden, 1);
    ASSERT_EQ(w->HideAllWindows(true), S_OK);
    EXPECT_TRUE(IsTaskVisible(w->waitIcon));
    EXPECT_TRUE(IsTaskVisible(w->trayTask));
    EXPECT_TRUE(IsTaskSuspended(w->interpreterTask)) << "the interpreter stays as it is";
    // Showing needs a hide before it, and the last one has been used up.
    EXPECT_EQ(w->HideAllWindows(true), E_FAIL);
}

TEST_F(AdventureTest, ImagesReleasedByAScriptStayUntilAScriptRestoresThem) {
    AddScenario();
    ASSERT_EQ(Create(), S_OK);
    ASSERT_GT(FramesToMain(), 0);
    AdvPart::CTWork_Adventure* w = Work();
    // The flag names the holder, and release and restore must agree on it: images released with
    // true answer false with 0x80040202 in either call.
    ASSERT_EQ(w->ReleaseImages(true), S_OK);
    EXPECT_EQ(w->imagesReleased, 1);
    EXPECT_EQ(w->RestoreImages(false), static_cast<HRESULT>(0x80040202));
    EXPECT_EQ(w->ReleaseImages(false), static_cast<HRESULT>(0x80040202));
    ASSERT_TRUE(Frame());
    EXPECT_EQ(w->imagesReleased, 1) << "the main step leaves held images alone";
    EXPECT_EQ(w->RestoreImages(true), S_OK);
    EXPECT_EQ(w->imagesReleased, 0);
    // Released with false, the images need no matching restore call; the next frame's main step
    // brings them back.
    ASSERT_EQ(w->ReleaseImages(false), S_OK);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(w->imagesReleased, 0) << "the main step restores what a sub-screen released";
}

}  // namespace
