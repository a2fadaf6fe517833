/*
 * Steps the overlay with chosen frame times and checks its colour changes and its end.
 */
#include "Common/DebugControl/DebugMessageOverlay.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugMessageOverlay, BlinksForTenSecondsAfterAMessageIsSet) {
    CDebugMessageOverlay overlay;
    EXPECT_FALSE(overlay.Frame(16));  // nothing set: nothing shown
    overlay.SetMessage("jump");
    EXPECT_TRUE(overlay.Frame(4000));
    EXPECT_EQ(overlay.GetColour(), CDebugMessageOverlay::kColourB);
    EXPECT_TRUE(overlay.Frame(4000));
    EXPECT_EQ(overlay.GetColour(), CDebugMessageOverlay::kColourA);
    EXPECT_TRUE(overlay.Frame(1999));  // 9999 ms before this frame
    EXPECT_TRUE(overlay.Frame(1));
    // Time is judged before the frame is added: the previous frame began at 9999 ms and was shown,
    // this one begins at 10000.
    EXPECT_FALSE(overlay.Frame(1));  // 10000 ms have passed
    overlay.SetMessage("again");
    EXPECT_TRUE(overlay.Frame(1));
    overlay.SetMessage(nullptr);
    EXPECT_FALSE(overlay.Frame(1));
}

}  // namespace
