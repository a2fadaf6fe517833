/*
 * Writes tray layout files into the fixture's data folder, loads them with SystemTray_LoadLayout
 * and checks the result code and the global g_TrayLayout. TrayLayout builds a well-formed file by
 * default, and its arguments let a test spoil single values. As g_TrayLayout outlives a single
 * test, the refusal tests look for zeros in it after a failed load, not for what an earlier load
 * put there.
 */
#include "Common/UserInterface/SystemTrayLayout.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "tools/boottables/LayoutFileBuilder.h"
#include "tools/boottables/ScopedDataFolder.h"

namespace {

using tq::boot::LayoutFileBuilder;

// The count is written as given, not taken from the pairs, so a test can make the two disagree.
// The order of the writes is the file format: a value added or moved here shifts what the loader
// reads after it.
LayoutFileBuilder TrayLayout(std::uint16_t count, std::vector<std::pair<std::int32_t, std::int32_t>> pairs,
                             std::int32_t frameRight = 260, std::int32_t marginRight = 8) {
    LayoutFileBuilder b;
    b.Unit(0).U16(count);
    for (auto [function, bit] : pairs) b.I32(function).I32(bit);
    b.I32(-1);
    b.U32s({520, 10, 4, 5});        // tray position, inset
    b.I32(0).I32(0).I32(frameRight).I32(40);      // frame rectangle
    b.I32(-8).I32(-6).I32(marginRight).I32(6);    // hover margins
    b.Repeat32(1, kRcLayoutValues).Repeat32(2, kRcLayoutValues);
    // Eight button records are written whatever the count says. For f = 2 the record starts at x =
    // 64 and its unchecked cells are (2, 0), (2, 30), (2, 60) and (2, 90).
    for (std::uint32_t f = 0; f < 8; ++f) {
        b.U32s({f * 32, 0, 30, 30, 1, 2, 28, 28});
        b.U32s({f, 0, f, 30, f, 60, f, 90});
        const bool checked = f == 7;
        b.U32(checked);
        // The four extra cells follow only a flag of 1; written after a 0 they would be read as
        // the next record.
        if (checked) b.U32s({100, 0, 100, 30, 100, 60, 100, 90});
    }
    return b;
}

class SystemTrayLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitLog(); }
    // GoogleTest makes a new fixture object for each test, so RefusedFiles can count on finding no
    // file at its first load.
    tq::boot::ScopedDataFolder data;
};

TEST_F(SystemTrayLayoutTest, ReadsPairsRectanglesFramesAndButtons) {
    ASSERT_TRUE(data.Write("tq5810.bin", "TrayWnd.rcinfo.cd3",
                           TrayLayout(3, {{0, 1}, {1, 2}, {7, -1}}).Build()));
    ASSERT_EQ(SystemTray_LoadLayout(), S_OK);
    const STrayLayout& t = g_TrayLayout;
    EXPECT_EQ(t.buttonCount, 3);
    EXPECT_EQ(t.function[2], 7);
    EXPECT_EQ(t.enableBit[2], -1);
    EXPECT_EQ(t.function[3], 0);  // slots without a pair
    EXPECT_EQ(t.enableBit[3], 0);
    EXPECT_EQ(t.trayX, 520);
    EXPECT_EQ(t.insetY, 5);
    EXPECT_EQ(t.frame.right, 260);
    EXPECT_EQ(t.hover.left, -8);  // the hover rectangle is the frame plus the margins
    EXPECT_EQ(t.hover.right, 268);
    EXPECT_EQ(t.hover.bottom, 46);
    EXPECT_EQ(t.outer.slices[0], 1);
    EXPECT_EQ(t.inner.inset[3], 2);
    EXPECT_EQ(t.buttons[2].x, 64);
    // Cells 4 to 7 are the checked set, so cells[5] is cells[1] again, (2, 30).
    EXPECT_EQ(t.buttons[2].cells[5].y, 30);  // unchecked cells repeat
    EXPECT_EQ(t.buttons[7].cells[6].x, 100);  // checked cells of their own
    EXPECT_EQ(t.buttons[7].cells[6].y, 60);
}

TEST_F(SystemTrayLayoutTest, PairCountMismatchIsRefused) {
    ASSERT_TRUE(data.Write("tq5810.bin", "TrayWnd.rcinfo.cd3", TrayLayout(4, {{0, 1}, {1, 2}}).Build()));
    EXPECT_EQ(SystemTray_LoadLayout(), kHrBadData);
    // The second pair's function is 1, so a zero shows that nothing of the refused file stayed;
    // slot 0 could not tell, its valid value being 0.
    EXPECT_EQ(g_TrayLayout.function[1], 0);
    EXPECT_EQ(g_TrayLayout.buttonCount, 0);
    // More than eight pairs.
    ASSERT_TRUE(data.Write("tq5810.bin", "TrayWnd.rcinfo.cd3",
                           TrayLayout(9, {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 128}, {6, 256}, {7, -1}, {0, 1}})
                               .Build()));
    EXPECT_EQ(SystemTray_LoadLayout(), kHrBadData);
}

TEST_F(SystemTrayLayoutTest, RefusedFiles) {
    EXPECT_EQ(SystemTray_LoadLayout(), kHrFileNotFound);
    // A function index that names no button record.
    ASSERT_TRUE(data.Write("tq5810.bin", "TrayWnd.rcinfo.cd3", TrayLayout(1, {{8, 1}}).Build()));
    EXPECT_EQ(SystemTray_LoadLayout(), kHrBadData);
    // Ends after two of the four position values, with the pairs before them complete.
    LayoutFileBuilder cut;
    cut.Unit(0).U16(1).I32(0).I32(1).I32(-1).U32s({520, 10});
    ASSERT_TRUE(data.Write("tq5810.bin", "TrayWnd.rcinfo.cd3", cut.Build()));
    EXPECT_EQ(SystemTray_LoadLayout(), kHrBadData);
    // A frame and margin whose sum leaves the 32-bit range.
    for (auto [right, margin] : {std::pair{INT32_MAX, 8}, std::pair{INT32_MIN, -8}}) {
        ASSERT_TRUE(data.Write("tq5810.bin", "TrayWnd.rcinfo.cd3", TrayLayout(1, {{0, 1}}, right, margin).Build()));
        EXPECT_EQ(SystemTray_LoadLayout(), kHrBadData) << right;
        EXPECT_EQ(g_TrayLayout.buttonCount, 0);
    }
}

}  // namespace
