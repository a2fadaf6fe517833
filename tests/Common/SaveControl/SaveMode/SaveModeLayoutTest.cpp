// "SaveMode.rcinfo.cd3": the sample's listing read whole, built-in rows filling short sections,
// and the files the screen refuses.
#include "Common/SaveControl/SaveMode/SaveModeLayout.h"

#include <fstream>
#include <sstream>

#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "tools/boottables/LayoutFileBuilder.h"
#include "tools/boottables/ScopedDataFolder.h"

#include <gtest/gtest.h>

namespace {

using tq::boot::LayoutFileBuilder;

// Builds layout files in memory and checks what the reader takes, fills in or refuses. The
// defaults here describe an acceptable file, and a test changes the fields it is about. LayoutFile
// writes the sections in the fixed order the reader expects, Read stores the bytes in a temporary
// data folder and loads them, and the result is looked up through GetSaveModeLayout. That layout
// is shared by the process, so it is freed after each test.
struct SShape {
    std::uint32_t closeRows = 4, rowRows = 4, loadColors = 4, selection = 2, label = 1, foreground = 7;
    std::int32_t glyph = 512, largeWidth = 400;
    bool truncate = false;
};

// Writes the count and then n rows of x, y, width, height and source position. The base is the y
// of each row, so a value read back names its section: row 1 with base 500 is {1, 500, 10, 20,
// 501, 501}.
void Rows(LayoutFileBuilder& b, std::uint32_t n, std::uint32_t base) {
    b.U32(n);
    for (std::uint32_t i = 0; i < n; ++i) b.U32s({i, base, 10, 20, base + i, base + 1});
}

std::vector<std::uint8_t> LayoutFile(const SShape& s) {
    LayoutFileBuilder b;
    Rows(b, s.closeRows, 100);
    Rows(b, 4, 200);
    Rows(b, 4, 300);
    Rows(b, s.rowRows, 400);
    b.U32s({4, 1, 2, 3, 4});
    b.U32(s.loadColors);
    for (std::uint32_t i = 0; i < s.loadColors; ++i) b.U32(0x10 + i);
    Rows(b, s.selection, 500);
    Rows(b, 4, 600);
    // A section with no entries still needs its count, or what follows would be read out of place.
    b.U32(0);
    b.Repeat32(7, 41);
    Rows(b, 2, 700);
    Rows(b, s.foreground, 800);
    Rows(b, 7, 900);
    b.U32s({3, 0xA, 0xB, 0xC});
    // Values are numbered from 1 and default to 1000 + v, so a value read from the wrong place
    // shows: kVCloseX, the first, must be 1001. Thumbnail sizes and the glyph size are
    // range-checked by the reader and get real values.
    for (int v = 1; v <= 67; ++v) {
        std::int32_t value = 1000 + v;
        if (v == kVLargeThumbWidth) value = s.largeWidth;
        if (v == kVLargeThumbHeight) value = 300;
        if (v == kVSmallThumbWidth) value = 100;
        if (v == kVSmallThumbHeight) value = 75;
        if (v == kVGlyphSize) value = s.glyph;
        b.I32(value);
    }
    // Leaving the section out differs from writing it with a count of 0, which is accepted.
    if (!s.truncate) Rows(b, s.label, 1000);
    b.UnitValue(0, 0);
    return b.Build();
}

class SaveModeLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitLog(); }
    void TearDown() override { SaveMode_FreeLayout(); }
    HRESULT Read(const std::vector<std::uint8_t>& bytes) {
        EXPECT_TRUE(data.Write("wnd.arc", "SaveMode.rcinfo.cd3", bytes));
        return SaveMode_ReadLayout();
    }
    tq::boot::ScopedDataFolder data;
};

TEST_F(SaveModeLayoutTest, TheSampleListingPlacesRowsAndTabs) {
    // Goes through the listing in the source tree, so an edit to the sample's numbers has to be
    // matched below.
    std::ifstream in(TQ_SOURCE_DIR "/sample/boot/SaveMode.rcinfo.lst");
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty());
    ASSERT_EQ(Read(tq::boot::BuildFromListing(text.str())), S_OK);
    const SSaveModeLayout& l = GetSaveModeLayout();
    ASSERT_EQ(l.close.size(), 4u);
    EXPECT_EQ(l.close[2].sourceX, 244);
    EXPECT_EQ(l.loadColors[1], 0xD0E0FFu);
    EXPECT_EQ(l.selection[1].x, 364);
    EXPECT_EQ(l.frame.slices[4], 16);
    EXPECT_EQ(l.frame.parts[8].flags, 17u);
    EXPECT_EQ(l.piecesB[0].width, 800);
    // Rows 92 pixels apart from y 100; the 10 tabs 36 apart, their sources a row lower per page.
    EXPECT_EQ(l.V(kVRowY), 100);
    EXPECT_EQ(l.V(kVRowStepX), 0);
    EXPECT_EQ(l.V(kVRowStepY), 92);
    EXPECT_EQ(l.V(kVTabSourceStepY), 31);
    EXPECT_EQ(l.V(kVFadeMs), 300);
    EXPECT_EQ(l.V(kVFrameHeight), 316);
    ASSERT_EQ(l.label.size(), 1u);
    EXPECT_EQ(l.label[0].sourceY, 870);
}

TEST_F(SaveModeLayoutTest, ShortSectionsTakeTheBuiltInRows) {
    SShape s;
    // One row of two, none of seven, and no label. The first two are topped up from built-in rows;
    // the label is optional and stays empty.
    s.selection = 1;
    s.foreground = 0;
    s.label = 0;
    ASSERT_EQ(Read(LayoutFile(s)), S_OK);
    const SSaveModeLayout& l = GetSaveModeLayout();
    // Row 0 still comes from the file, since 500 is its base; row 1 is the built-in one.
    EXPECT_EQ(l.selection[0].y, 500);
    EXPECT_EQ(l.selection[1].width, 112) << "built in: {5, 3, 112, 88, 834, 688}";
    EXPECT_EQ(l.foreground[6].y, 514);
    EXPECT_EQ(l.foreground[3].y, 239);
    EXPECT_EQ(l.piecesA[6].y, 900);
    EXPECT_EQ(l.spareColors[2], 0xCu);
    EXPECT_EQ(l.V(kVCloseX), 1001);
    EXPECT_TRUE(l.label.empty());
}

TEST_F(SaveModeLayoutTest, RefusedFiles) {
    // Must come first: once a case has written its file to the folder, the file is found.
    EXPECT_EQ(SaveMode_ReadLayout(), kHrFileNotFound);
    struct Case {
        const char* what;
        SShape shape;
    } cases[] = {
        {"a by-state section above its capacity", {.closeRows = 9}},
        {"a by-state section with three rows", {.rowRows = 3}},
        {"colours with three states", {.loadColors = 3}},
        {"a selection of three rows", {.selection = 3}},
        {"two mode labels", {.label = 2}},
        {"a glyph buffer of 2048", {.glyph = 2048}},
        {"a large thumbnail width of 0", {.largeWidth = 0}},
        {"no mode label section", {.truncate = true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(LayoutFile(c.shape)), kHrBadData) << c.what;
        // A refused file leaves an empty layout, not the sections read before the error.
        EXPECT_TRUE(GetSaveModeLayout().close.empty()) << c.what;
    }
    // The unchanged shape loads, so the refusals above come from the one field each case alters.
    EXPECT_EQ(Read(LayoutFile({})), S_OK);
}

}  // namespace
