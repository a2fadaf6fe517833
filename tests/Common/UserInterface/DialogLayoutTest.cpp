/*
 * Writes small layout and picture files into a data folder, loads them through the query and the
 * message dialog's loaders and compares the parsed fields with the numbers written. DialogFile
 * fills the data block with counting values, so an expected number tells which place in the block
 * a field was read from. WritePictures adds the two pictures, which a load needs besides the
 * layout. The dialogs keep separate looks but share one pair of pictures; a test loads first, then
 * uploads, and TearDown releases whatever is still loaded.
 */
#include "Common/UserInterface/DialogLayout.h"

#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/boottables/LayoutFileBuilder.h"
#include "tools/boottables/ScopedDataFolder.h"
#include "tools/gaf004/Gaf004Writer.h"

#include <gtest/gtest.h>

namespace {

int Grey(SEncodePixel* p, void*) {
    p->pixel[0] = p->pixel[1] = p->pixel[2] = 0x80;
    return 0;
}

// The header counts up from 1 (the two skipped values are 100 and 101); frames and points follow.
// `set` replaces values by their place in the data block.
std::vector<std::uint8_t> DialogFile(std::size_t dropBytes = 0,
                                     std::initializer_list<std::pair<std::size_t, std::uint32_t>> set = {}) {
    // Places in the finished block: 0 to 6 hold 1 to 7, places 7 and 8 the skipped values, 9 to 16
    // hold 8 to 15, then come two frames of kRcLayoutValues each and sixteen point values. So
    // shadowX, expected as 8, sits at place 9.
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 1; i <= 7; ++i) values.push_back(i);
    values.insert(values.end(), {100, 101});
    for (std::uint32_t i = 8; i <= 15; ++i) values.push_back(i);
    for (int frame = 0; frame < 2; ++frame)
        for (std::uint32_t i = 0; i < kRcLayoutValues; ++i) values.push_back(1000 * (frame + 1) + i);
    // Eight x, y pairs: pair i is (500 + 2 * i, 501 + 2 * i), so the last one is (514, 515).
    for (std::uint32_t i = 0; i < 16; ++i) values.push_back(500 + i);
    // Applied after the whole block is filled, so that places count from its start. The index is
    // not checked and must lie inside the block.
    for (const auto& [at, value] : set) values[at] = value;
    tq::boot::LayoutFileBuilder data;
    for (std::uint32_t v : values) data.U32(v);
    data.UnitValue(0, 0);
    auto bytes = data.Build();
    if (dropBytes) {
        // A shorter data block: rebuild without the last values.
        tq::boot::LayoutFileBuilder shorter;
        // The short block counts from 0 and takes nothing from `set`. The size is cut in whole
        // 4-byte values, so a dropBytes of 4 leaves the block exactly one value short.
        for (std::uint32_t i = 0; i < (kDialogLayoutBytes - dropBytes) / 4; ++i) shorter.U32(i);
        shorter.UnitValue(0, 0);
        bytes = shorter.Build();
    }
    return bytes;
}

class DialogLayoutTest : public imagetest::DeviceTest {
protected:
    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        SetMainThread();
    }
    void TearDown() override {
        // The images go before the base fixture is torn down, because they are textures made on
        // the device it provides.
        Dialog_ReleaseImages();
        imagetest::DeviceTest::TearDown();
    }
    void WritePictures() {
        std::vector<gaf004tool::SPackedPicture> pictures(2);
        // 300 by 100 is deliberately no power of two, so that the texture's width can be told from
        // the picture's.
        pictures[0].color = imagetest::EncodePng(300, 100, 2, Grey);
        pictures[1].color = imagetest::EncodePng(64, 64, 2, Grey);
        ASSERT_TRUE(data.Write("wnd.arc", "dialog.4ag",
                               gaf004tool::Build4ag("dialog.4ag", pictures, kGaf004DefaultFormatId)));
    }
    tq::boot::ScopedDataFolder data;
};

TEST_F(DialogLayoutTest, BothDialogsReadTheirCopyAndShareThePictures) {
    ASSERT_TRUE(data.Write("wnd.arc", "Dialog.rcinfo.cd3", DialogFile()));
    WritePictures();
    // Uploading needs loaded pictures; having files in the folder is not enough.
    EXPECT_EQ(Dialog_UploadImages(), kHrNoWorkOrBusy) << "nothing loaded yet";
    ASSERT_EQ(QueryDialog_LoadLayout(nullptr), S_OK);
    ASSERT_EQ(MessageDialog_LoadLayout(nullptr), S_OK);
    // Both looks are checked against the same numbers, which shows that the second load filled its
    // own copy and left the first intact.
    for (const SDialogLook* look : {&GetQueryDialogLook(), &GetMessageDialogLook()}) {
        const SDialogLayout& h = look->header;
        EXPECT_EQ(h.margin, 1);
        EXPECT_EQ(h.faceId, 7u);
        EXPECT_EQ(h.shadowX, 8);
        EXPECT_EQ(h.shadowY, 9);
        EXPECT_EQ(h.fadeInMs, 10u);
        EXPECT_EQ(h.fadeOutMs, 11u);
        EXPECT_EQ(h.unused[3], 15u);
        EXPECT_EQ(look->frameA.slices[0], 1000);
        EXPECT_EQ(look->frameB.slices[0], 2000);
        EXPECT_EQ(look->checkStates[0].x, 500);
        EXPECT_EQ(look->checkStates[7].y, 515);
        EXPECT_EQ(look->frameA.texture, Dialog_GetImage(0));
    }
    // The query dialog's button frames are built: B has the two caps and the centre.
    const SDialogLook& q = GetQueryDialogLook();
    EXPECT_EQ(q.buttonB.slices[0], 54);
    EXPECT_EQ(q.buttonB.slices[4], 12);
    EXPECT_EQ(q.buttonB.parts[1].sourceX, 66);
    EXPECT_EQ(q.buttonStates[0].x, 120);
    EXPECT_EQ(q.buttonStates[2].y, 39);
    EXPECT_EQ(q.buttonA.slices[0], 0);
    EXPECT_EQ(q.buttonB.texture, Dialog_GetImage(1));
    // The texture comparisons above would also hold if both sides were null. This check rules that
    // out, and it is fatal because the next lines call through the pointers.
    ASSERT_NE(Dialog_GetImage(0), nullptr);
    // A width of 300 goes up to the next power of two, 512, while 64 already is one and stays.
    EXPECT_EQ(Dialog_GetImage(0)->GetWidth(), 512u);
    EXPECT_EQ(Dialog_GetImage(1)->GetWidth(), 64u);
    EXPECT_EQ(Dialog_UploadImages(), S_OK);
    Dialog_ReleaseImages();
    EXPECT_EQ(Dialog_GetImage(0), nullptr);
}

// Sizes and places are bounded where read, so that the layout's sums stay within int; a font
// height the glyph caches cannot hold is refused.
TEST_F(DialogLayoutTest, ValuesAreBoundedAndAnOversizedFontIsRefused) {
    WritePictures();
    // Seventeen header values, counting the two skipped ones, stand before the first frame, and
    // the check box points follow the second frame.
    constexpr std::size_t kFrameA = 17, kCheck = 17 + 2 * kRcLayoutValues;
    // The values are read as signed: 0x7FFFFFFF is the largest int and comes back as
    // kLayoutValueLimit, 0x80000000 and 0x80000001 are far below zero and come back as
    // -kLayoutValueLimit, and 0xFFFFFFFF is -1, inside the range and kept. The font height at its
    // maximum must still load.
    ASSERT_TRUE(data.Write("wnd.arc", "Dialog.rcinfo.cd3",
                           DialogFile(0, {{0, 0x7FFFFFFFu}, {1, 0x80000000u}, {5, kDialogMaxFontHeight},
                                          {kFrameA, 0x7FFFFFFFu}, {kFrameA + 3, 0xFFFFFFFFu}, {kCheck, 0x80000001u}})));
    ASSERT_EQ(QueryDialog_LoadLayout(nullptr), S_OK);
    const SDialogLook& look = GetQueryDialogLook();
    EXPECT_EQ(look.header.margin, kLayoutValueLimit);
    EXPECT_EQ(look.header.messageTop, -kLayoutValueLimit);
    EXPECT_EQ(look.header.fontHeight, kDialogMaxFontHeight);
    EXPECT_EQ(look.frameA.slices[0], kLayoutValueLimit);
    EXPECT_EQ(look.frameA.slices[3], -1);
    EXPECT_EQ(look.checkStates[0].x, -kLayoutValueLimit);
    // One above the maximum fails the whole load; the height is not cut down the way sizes and
    // places are.
    ASSERT_TRUE(data.Write("wnd.arc", "Dialog.rcinfo.cd3", DialogFile(0, {{5, kDialogMaxFontHeight + 1u}})));
    EXPECT_EQ(MessageDialog_LoadLayout(nullptr), kHrBadData);
}

TEST_F(DialogLayoutTest, ShortOrMissingFilesAreRefused) {
    EXPECT_TRUE(FAILED(QueryDialog_LoadLayout(nullptr))) << "no layout";
    ASSERT_TRUE(data.Write("wnd.arc", "Dialog.rcinfo.cd3", DialogFile(4)));
    EXPECT_EQ(MessageDialog_LoadLayout(nullptr), kHrBadData);
    ASSERT_TRUE(data.Write("wnd.arc", "Dialog.rcinfo.cd3", DialogFile()));
    // The layout is complete this time and WritePictures has not been called, so the failure comes
    // from the pictures alone.
    EXPECT_TRUE(FAILED(QueryDialog_LoadLayout(nullptr))) << "no pictures";
    EXPECT_EQ(Dialog_GetImage(0), nullptr) << "nothing half-loaded is left";
}

}  // namespace
