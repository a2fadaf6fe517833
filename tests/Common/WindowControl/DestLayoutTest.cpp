/*
 * Checks how the choice window's layout is read from an archive entry into a global record. The
 * builder writes a synthetic file whose values mostly count up, so a field read from the wrong
 * place shows up as a wrong number. The tests load it and compare fields, or expect an error code
 * for a bad or absent file.
 */
#include "Common/WindowControl/DestLayout.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "tools/boottables/LayoutFileBuilder.h"
#include "tools/boottables/ScopedDataFolder.h"

namespace {

using tq::boot::LayoutFileBuilder;

// A frame descriptor whose values count up from base.
void Frame(LayoutFileBuilder& b, std::uint32_t base) {
    for (std::uint32_t i = 0; i < kRcLayoutValues; ++i) b.U32(base + i);
}

LayoutFileBuilder SelectionLayout(std::int32_t buttonHeight = 40, std::int32_t gap = 6) {
    LayoutFileBuilder b;
    // Height and gap are parameters because the loader adds them into the vertical step: 40 + 6 =
    // 46.
    b.Unit(0).U32(300).I32(buttonHeight).U32(7).I32(gap).U32s({9, 12, 14});
    b.U32s({1, 2, 3, 4, 5, 6, 7, 8});
    Frame(b, 100);
    b.U32s({11, 12, 13, 14, 15, 16, 17, 18});
    Frame(b, 200);
    return b;
}

class DestLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitLog(); }
    tq::boot::ScopedDataFolder data;
};

TEST_F(DestLayoutTest, ReadsValuesPointsAndFramesInFileOrder) {
    ASSERT_TRUE(data.Write("wnd.arc", "SelectionWnd.rcinfo.cd3", SelectionLayout().Build()));
    ASSERT_EQ(Dest_LoadLayout(), S_OK);
    const SDestLayout& l = g_DestLayout;
    EXPECT_EQ(l.buttonWidth, 300);
    EXPECT_EQ(l.buttonHeight, 40);
    EXPECT_EQ(l.verticalGap, 6);
    EXPECT_EQ(l.textOffsetX, 12);
    EXPECT_EQ(l.textOffsetY, 14);
    EXPECT_EQ(l.stepX, 0);
    EXPECT_EQ(l.stepY, 46);
    EXPECT_EQ(l.frameAStates[3].x, 7);
    EXPECT_EQ(l.frameAStates[3].y, 8);
    // slices, then nine {x, y, flags}, then minimum, maximum and inset
    EXPECT_EQ(l.frameA.slices[0], 100);
    // Counting from 100, six slices end at 105, the 27 part values run from 106 to 132, and
    // minimum, maximum and inset take 133 to 140.
    EXPECT_EQ(l.frameA.parts[0].sourceX, 106);
    EXPECT_EQ(l.frameA.parts[8].flags, 132u);
    EXPECT_EQ(l.frameA.minWidth, 133);
    EXPECT_EQ(l.frameA.maxHeight, 136);
    EXPECT_EQ(l.frameA.inset[3], 140);
    EXPECT_EQ(l.frameBStates[0].x, 11);
    EXPECT_EQ(l.frameB.inset[3], 240);
}

TEST_F(DestLayoutTest, ButtonStepOutsideTheIntegerRangeIsRefused) {
    // Each sum lies one past an end of the 32-bit range and must be refused, not wrapped.
    for (auto [height, gap] : {std::pair{INT32_MAX, 1}, std::pair{INT32_MIN, -1}}) {
        ASSERT_TRUE(data.Write("wnd.arc", "SelectionWnd.rcinfo.cd3", SelectionLayout(height, gap).Build()));
        EXPECT_EQ(Dest_LoadLayout(), kHrBadData) << height;
    }
}

TEST_F(DestLayoutTest, MissingOrShortFileFails) {
    // Loaded before the first write, while the file does not exist.
    EXPECT_EQ(Dest_LoadLayout(), kHrFileNotFound);
    LayoutFileBuilder shortFile;
    // The points and frames after the seven leading values are left out, which counts as bad data,
    // not as a missing file.
    shortFile.Unit(0).U32s({300, 40, 7, 6, 9, 12, 14});
    ASSERT_TRUE(data.Write("wnd.arc", "SelectionWnd.rcinfo.cd3", shortFile.Build()));
    EXPECT_EQ(Dest_LoadLayout(), kHrBadData);
}

}  // namespace
