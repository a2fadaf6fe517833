// Start-up tables as whole table files by hand. The application configuration
// "Application.Config.cd3": no records, two code units whose values frame the one character
// record (they differ by 38 x N), and the data block: start scenario, five default volumes in
// percent, title music, N = 1, the settings limit, the default record, the character's record,
// the two names.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

#include "Common/BackLogControl/BackLogLayout.h"
#include "Common/Menu/ShortcutMenuLayout.h"
#include "Common/SystemOption/ConfigModeLayout.h"
#include "Common/UserInterface/SystemTrayLayout.h"
#include "Common/WindowControl/DestLayout.h"
#include "Game/AppendixPart/ExtraCGInfo.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/StaffRole/StaffResources.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "tests/formats/ByteImage.h"
#include "tools/boottables/LayoutFileBuilder.h"

namespace {

fmt::Image TableOf(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& units, const fmt::Image& data) {
    return fmt::TableFileOf(units, data);
}

void Record(fmt::Image& d, std::uint32_t base, std::uint8_t f0, std::uint8_t f1, std::uint8_t f2, std::uint32_t rgb) {
    for (std::uint32_t i = 0; i < 8; ++i) d.U32(base + i);  // p1..p4, q1..q4
    d.U8(f0).U8(f1).U8(f2);                                 // three flags
    d.U8(rgb & 0xFF).U8((rgb >> 8) & 0xFF).U8(rgb >> 16);    // colour c0 + 256 c1 + 65536 c2
}

fmt::Image ConfigData() {
    fmt::Image d;
    d.U8(4).Raw(std::string("main"));                       //   0 start scenario
    for (std::uint32_t v : {60u, 100u, 100u, 50u, 30u}) d.U32(v);  //   5 default volumes in percent
    d.U32(3).U32(1).U32(10);                                //  25 title music, N, settings limit
    Record(d, 100, 1, 1, 1, 0xFFFFFF);                      //  37 default record
    Record(d, 10, 1, 0, 1, 0x00FF00);                       //  75 character 0
    d.U8(3).Raw(std::string("def")).U8(1).Raw(std::string("A"));  // 113 names
    return d;
}

fmt::Image ConfigFile() { return TableOf({{1, 75}, {2, 113}}, ConfigData()); }

TEST(StartupTableImage, TheApplicationConfigurationIsReadFieldByFieldAndWrittenByteForByte) {
    InitLog();
    const auto dir = std::filesystem::temp_directory_path() / ("tq-config-image-" + std::to_string(getpid()));
    const fmt::Image file = ConfigFile();
    fmt::WriteFile(dir / "tq5810" / "Application.Config.cd3", file.Data());
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s/", dir.c_str());
    ASSERT_EQ(LoadApplicationConfig(), S_OK);
    EXPECT_STREQ(GetConfigStartScenario(), "main");
    const DWORD volumes[5] = {153, 255, 255, 127, 76};  // percent x 255 / 100
    for (DWORD i = 0; i < 5; ++i) EXPECT_EQ(GetConfigDefaultVolume(i), volumes[i]) << i;
    EXPECT_EQ(GetConfigTitleMusic(), 3u);
    EXPECT_EQ(GetConfigCharacterCount(), 1u);
    EXPECT_EQ(GetConfigSettingsLimit(), 10u);
    const SConfigRecord* first = GetConfigRecord(0, 0);
    const SConfigRecord* second = GetConfigRecord(1, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(*first, (SConfigRecord{0, 0, 10, 11, 12, 13, 0}));
    EXPECT_EQ(*second, (SConfigRecord{12 + 4, 0, 14, 15, 16, 17, 0}));
    EXPECT_FALSE(GetCharacterFlag(0)) << "flag 1";
    EXPECT_EQ(GetCharacterColour(0), 0x00FF00u);
    EXPECT_EQ(FindCharacterByName("A"), 0);
    EXPECT_EQ(FindCharacterByName("def"), -1) << "the default record's name is dropped";
    FreeApplicationConfig();
    std::filesystem::remove_all(dir);

    tq::boot::LayoutFileBuilder b;
    b.Text("main").U32s({60, 100, 100, 50, 30}).U32s({3, 1, 10});
    b.U32s({100, 101, 102, 103, 104, 105, 106, 107}).U8(1).U8(1).U8(1).U8(0xFF).U8(0xFF).U8(0xFF);
    b.Unit(1);
    b.U32s({10, 11, 12, 13, 14, 15, 16, 17}).U8(1).U8(0).U8(1).U8(0).U8(0xFF).U8(0);
    b.Unit(2);
    b.Text("def").Text("A");
    const auto written = b.Build();
    EXPECT_EQ(written, file.Data()) << fmt::FirstDifference(written, file.Data());
}

}  // namespace

namespace {

// The choice-window layout "SelectionWnd.rcinfo.cd3" by hand: one code unit at data offset 0 and
// 105 values read in order: button width and height, an unused value, the vertical gap, an unused
// value, the text offsets, then for frames A and B four state points and the 41 descriptor values
// (six slices, nine parts of source x, y and flags, minimum and maximum size, inset).
fmt::Image DestData() {
    fmt::Image d;
    d.U32(240).U32(36).U32(7).U32(8).U32(9).U32(12).U32(6);  // button, unused, gap, unused, text offsets
    for (std::uint32_t frame = 0; frame < 2; ++frame) {
        for (std::uint32_t i = 0; i < 8; ++i) d.U32(100 * (frame + 1) + i);  // state points x, y
        for (std::uint32_t i = 0; i < 41; ++i) d.U32(1000 * (frame + 1) + i);  // descriptor
    }
    return d;
}

TEST(StartupTableImage, TheChoiceWindowLayoutIsReadFieldByFieldAndWrittenByteForByte) {
    InitLog();
    const fmt::Image data = DestData();
    const fmt::Image file = TableOf({{1, 0}}, data);  // one unit: the layout starts at data offset 0
    const auto dir = std::filesystem::temp_directory_path() / ("tq-dest-image-" + std::to_string(getpid()));
    fmt::WriteFile(dir / "wnd" / "SelectionWnd.rcinfo.cd3", file.Data());
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s/", dir.c_str());
    ASSERT_EQ(Dest_LoadLayout(), S_OK);
    const SDestLayout& l = g_DestLayout;
    EXPECT_EQ(l.buttonWidth, 240);
    EXPECT_EQ(l.buttonHeight, 36);
    EXPECT_EQ(l.verticalGap, 8);
    EXPECT_EQ(l.textOffsetX, 12);
    EXPECT_EQ(l.textOffsetY, 6);
    EXPECT_EQ(l.stepY, 36 + 8) << "derived: height + gap";
    EXPECT_EQ(l.frameAStates[3].y, 107);
    EXPECT_EQ(l.frameA.slices[0], 1000);
    EXPECT_EQ(l.frameA.parts[0].sourceX, 1006);
    EXPECT_EQ(l.frameA.parts[8].flags, 1032u);
    EXPECT_EQ(l.frameA.minWidth, 1033);
    EXPECT_EQ(l.frameA.maxHeight, 1036);
    EXPECT_EQ(l.frameA.inset[3], 1040);
    EXPECT_EQ(l.frameBStates[0].x, 200);
    EXPECT_EQ(l.frameB.inset[3], 2040);
    std::filesystem::remove_all(dir);

    tq::boot::LayoutFileBuilder b;
    b.Unit(1).U32s({240, 36, 7, 8, 9, 12, 6});
    for (std::uint32_t frame = 0; frame < 2; ++frame) {
        for (std::uint32_t i = 0; i < 8; ++i) b.U32(100 * (frame + 1) + i);
        for (std::uint32_t i = 0; i < 41; ++i) b.U32(1000 * (frame + 1) + i);
    }
    const auto written = b.Build();
    EXPECT_EQ(written, file.Data()) << fmt::FirstDifference(written, file.Data());
}

}  // namespace

namespace {

// The system tray layout "TrayWnd.rcinfo.cd3" by hand: the button count (16 bits), the pairs
// {function, enable bit} ended by -1, the tray position, inset, frame, hover margins, the outer
// and inner frame descriptors (41 values each) and eight button records; record 1 has its flag set
// and so four cells more.
template <class Sink>
void TrayValues(Sink&& u32) {
    for (std::int32_t v : {3, 0, 5, -1, -1}) u32(static_cast<std::uint32_t>(v));  // pairs, terminator
    for (std::int32_t v : {500, 560, 4, 6, 0, 0, 300, 40, -2, -3, 2, 3}) u32(static_cast<std::uint32_t>(v));
    for (std::uint32_t i = 0; i < 41; ++i) u32(3000 + i);  // outer frame
    for (std::uint32_t i = 0; i < 41; ++i) u32(4000 + i);  // inner frame
    for (std::uint32_t f = 0; f < 8; ++f) {
        for (std::uint32_t v : {10 * f, 1u, 30u, 20u, 2u, 3u, 28u, 18u}) u32(v);  // rectangle, draw offset, cell size
        for (std::uint32_t k = 0; k < 4; ++k) u32(100 * f + k), u32(k);           // cells 0-3
        u32(f == 1 ? 1 : 0);                                                      // flag
        if (f == 1)
            for (std::uint32_t k = 0; k < 4; ++k) u32(500 + k), u32(50 + k);      // cells 4-7
    }
}

TEST(StartupTableImage, TheTrayLayoutIsReadFieldByFieldAndWrittenByteForByte) {
    InitLog();
    fmt::Image data;
    data.U16(2);  // button count
    TrayValues([&data](std::uint32_t v) { data.U32(v); });
    const fmt::Image file = TableOf({{1, 0}}, data);
    const auto dir = std::filesystem::temp_directory_path() / ("tq-tray-image-" + std::to_string(getpid()));
    fmt::WriteFile(dir / "tq5810" / "TrayWnd.rcinfo.cd3", file.Data());
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s/", dir.c_str());
    ASSERT_EQ(SystemTray_LoadLayout(), S_OK);
    const STrayLayout& t = g_TrayLayout;
    EXPECT_EQ(t.buttonCount, 2);
    EXPECT_EQ(t.function[0], 3);
    EXPECT_EQ(t.enableBit[0], 0);
    EXPECT_EQ(t.function[1], 5);
    EXPECT_EQ(t.enableBit[1], -1);
    EXPECT_EQ(t.function[2], 0) << "a slot without a pair";
    EXPECT_EQ(t.trayX, 500);
    EXPECT_EQ(t.insetY, 6);
    EXPECT_EQ(t.frame.right, 300);
    EXPECT_EQ(t.hover.left, -2);
    EXPECT_EQ(t.hover.bottom, 43);
    EXPECT_EQ(t.outer.slices[0], 3000);
    EXPECT_EQ(t.inner.inset[3], 4040);
    EXPECT_EQ(t.buttons[0].cells[2].x, 2);
    EXPECT_EQ(t.buttons[0].cells[6].x, 2) << "without the flag the first four cells serve again";
    EXPECT_EQ(t.buttons[1].cells[5].x, 501);
    EXPECT_EQ(t.buttons[1].cells[5].y, 51);
    EXPECT_EQ(t.buttons[7].x, 70);
    EXPECT_EQ(t.buttons[7].cells[3].x, 703);
    std::filesystem::remove_all(dir);

    tq::boot::LayoutFileBuilder b;
    b.Unit(1).U16(2);
    TrayValues([&b](std::uint32_t v) { b.U32(v); });
    const auto written = b.Build();
    EXPECT_EQ(written, file.Data()) << fmt::FirstDifference(written, file.Data());
}

}  // namespace

namespace {

// The CG gallery list "ExtraCG.CGInfo.cd3" by hand: the thirteen header values, then records named
// by the code units (tag = record id, value = data offset): group 1000 with entries 1001 and 1002,
// group 2000 with entry 2001. An entry is {variant count (replaced at load), voice, sheet, cell}
// and five bytes per variant {kind, CG number}; a negative sheet or cell follows the previous entry.
TEST(StartupTableImage, TheCgGalleryListIsReadFieldByFieldAndWrittenByteForByte) {
    InitLog();
    fmt::Image data;
    for (std::uint32_t v : {2u, 100u, 75u, 1u, 1u, 8u, 8u, 50u, 60u, 10u, 12u, 4u, 3u}) data.U32(v);  //  0 header
    data.U32(9).U32(7).U32(0).U32(0xFFFFFFFF).U8(0).U32(12).U8(1).U32(13);                            // 52 entry 1001
    data.U32(0).U32(0).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U8(2).U32(900);                                // 78 entry 1002
    data.U32(0).U32(0xFFFFFFFF).U32(1).U32(5).U8(0).U32(20);                                         // 99 entry 2001
    ASSERT_EQ(data.Size(), 120u);
    // Group 1000 has no data of its own: its entry 1001 starts where it does.
    const fmt::Image file = TableOf({{1000, 52}, {1001, 52}, {1002, 78}, {2000, 99}, {2001, 99}}, data);
    const auto dir = std::filesystem::temp_directory_path() / ("tq-cg-image-" + std::to_string(getpid()));
    fmt::WriteFile(dir / "tq5810" / "ExtraCG.CGInfo.cd3", file.Data());
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s/", dir.c_str());
    ASSERT_EQ(LoadExtraCGInfo(), S_OK);
    const SExtraCGInfo& cg = GetExtraCGInfo();
    EXPECT_EQ(cg.header.sheetCount, 2u);
    EXPECT_EQ(cg.header.thumbHeight, 75u);
    EXPECT_EQ(cg.header.gridGapY, 12u);
    EXPECT_EQ(cg.header.pageRows, 3u);
    ASSERT_EQ(cg.groups.size(), 2u);
    EXPECT_EQ(cg.groups[0].id, 1000);
    ASSERT_EQ(cg.groups[0].entries.size(), 2u);
    const SExtraCGEntry& a = cg.groups[0].entries[0];
    EXPECT_EQ(a.id, 1001);
    EXPECT_EQ(a.voiceId, 7);
    EXPECT_EQ(a.cell, 0) << "negative: the first cell";
    ASSERT_EQ(a.variants.size(), 2u) << "(26 - 16) / 5, whatever was stored";
    EXPECT_EQ(a.variants[1].kind, 1);
    EXPECT_EQ(a.variants[1].cgNumber, 13u);
    const SExtraCGEntry& b = cg.groups[0].entries[1];
    EXPECT_EQ(b.sheet, 0);
    EXPECT_EQ(b.cell, 1) << "the previous cell + 1";
    ASSERT_EQ(b.variants.size(), 1u);
    EXPECT_EQ(b.variants[0].cgNumber, 900u);
    ASSERT_EQ(cg.groups[1].entries.size(), 1u);
    EXPECT_EQ(cg.groups[1].entries[0].sheet, 1);
    EXPECT_EQ(cg.groups[1].entries[0].cell, 5);
    EXPECT_EQ(cg.groups[1].entries[0].variants[0].cgNumber, 20u);
    ReleaseExtraCGInfo();
    std::filesystem::remove_all(dir);

    tq::boot::LayoutFileBuilder w;
    w.U32s({2, 100, 75, 1, 1, 8, 8, 50, 60, 10, 12, 4, 3});
    w.Unit(1000).Unit(1001).U32s({9, 7, 0}).I32(-1).U8(0).U32(12).U8(1).U32(13);
    w.Unit(1002).U32s({0, 0}).I32(-1).I32(-1).U8(2).U32(900);
    w.Unit(2000).Unit(2001).U32(0).I32(-1).U32s({1, 5}).U8(0).U32(20);
    const auto written = w.Build();
    EXPECT_EQ(written, file.Data()) << fmt::FirstDifference(written, file.Data());
}

}  // namespace

namespace {

// The staff roll's index "sc0.Info.cd3" by hand (common pictures 1..3, slot limit 8, one credit
// file name in 33 bytes, one roll record of 28 bytes; units 0 at 12, 1 at the roll, 0xFFFF after
// it) and the credit file it names (nine values, two credit items of 24 bytes, one camera key of
// 36 bytes, framed by three units).
TEST(StartupTableImage, TheStaffRollIndexAndItsCreditFileAreReadFieldByFieldAndWrittenByteForByte) {
    InitLog();
    fmt::Image index;
    index.U32(1).U32(3).U32(8);                                        //  0 common first, last, slot limit
    std::string name("cr1.cd3");
    index.U8(static_cast<std::uint8_t>(name.size())).Raw(name).Raw(std::string(32 - name.size(), '\0'));  // 12
    index.U32(10).U32(12);                                             // 45 roll: its pictures 10..12
    for (int i = 0; i < 4; ++i) index.U32(0xFFFFFFFF);                 //    no extras
    index.U32(0);                                                      //    credit file 0
    const fmt::Image indexFile = TableOf({{0, 12}, {1, 45}, {0xFFFF, 73}}, index);

    fmt::Image credit;
    for (std::uint32_t v : {4u, 10000u, 0u, 9000u, 12000u, 500u, 400u, 1u, 1u}) credit.U32(v);  // 0 timing, x, alignment
    for (std::int32_t v : {30, 10, 0, 0, 200, 40, 40, 1, 0, 50, 100, 20}) credit.U32(static_cast<std::uint32_t>(v));  // 36 items
    for (std::int32_t v : {0, -1, 5, 6, 255, 0, 0, 0, 0}) credit.U32(static_cast<std::uint32_t>(v));  // 84 key
    const fmt::Image creditFile = TableOf({{1, 36}, {2, 84}, {3, 120}}, credit);

    const auto dir = std::filesystem::temp_directory_path() / ("tq-staff-image-" + std::to_string(getpid()));
    fmt::WriteFile(dir / "tq5810" / "sc0.Info.cd3", indexFile.Data());
    fmt::WriteFile(dir / "tq5810" / "cr1.cd3", creditFile.Data());
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s/", dir.c_str());
    ASSERT_EQ(StaffResources_Load(), S_OK);
    const SStaffResources& s = GetStaffResources();
    EXPECT_EQ(s.commonFirst, 1);
    EXPECT_EQ(s.commonLast, 3);
    EXPECT_EQ(s.slotLimit, 8u);
    ASSERT_EQ(s.credits.size(), 1u);
    const StaffCreditData& c = s.credits[0];
    EXPECT_EQ(c.name, "cr1.cd3");
    EXPECT_EQ(c.music, 4u);
    EXPECT_EQ(c.scrollDuration, 10000u);
    EXPECT_EQ(c.scrollEnd, 9000u);
    EXPECT_EQ(c.endTime, 12000u);
    EXPECT_EQ(c.fadeOutDuration, 500u);
    EXPECT_EQ(c.creditX, 400);
    EXPECT_EQ(c.alignment, 1u);
    EXPECT_TRUE(c.skippable);
    ASSERT_EQ(c.items.size(), 2u);
    EXPECT_EQ(c.items[1].advance, 40);
    EXPECT_EQ(c.items[1].sourceY, 50);
    EXPECT_EQ(c.items[1].height, 20);
    ASSERT_EQ(c.keys.size(), 1u);
    EXPECT_EQ(c.keys[0].frontPicture, -1);
    EXPECT_EQ(c.keys[0].frontY, 6);
    EXPECT_EQ(c.keys[0].frontOpacity, 255);
    ASSERT_EQ(s.rolls.size(), 1u);
    EXPECT_EQ(s.rolls[0].first, 10);
    EXPECT_EQ(s.rolls[0].last, 12);
    EXPECT_EQ(s.rolls[0].extras[3], -1);
    EXPECT_EQ(s.rolls[0].credit, &s.credits[0]);
    StaffResources_Free();
    std::filesystem::remove_all(dir);

    tq::boot::LayoutFileBuilder i;
    i.U32s({1, 3, 8}).Unit(0).Text(name).Bytes(std::string(32 - name.size(), '\0'));
    i.Unit(1).U32s({10, 12}).Repeat32(0xFFFFFFFF, 4).U32(0).Unit(0xFFFF);
    const auto writtenIndex = i.Build();
    EXPECT_EQ(writtenIndex, indexFile.Data()) << fmt::FirstDifference(writtenIndex, indexFile.Data());
    tq::boot::LayoutFileBuilder f;
    f.U32s({4, 10000, 0, 9000, 12000, 500, 400, 1, 1}).Unit(1).U32s({30, 10, 0, 0, 200, 40, 40, 1, 0, 50, 100, 20});
    f.Unit(2).U32(0).I32(-1).U32s({5, 6, 255, 0, 0, 0, 0}).Unit(3);
    const auto writtenCredit = f.Build();
    EXPECT_EQ(writtenCredit, creditFile.Data()) << fmt::FirstDifference(writtenCredit, creditFile.Data());
}

}  // namespace

namespace {

// The back-log layout "BackLog.rcinfo.cd3" as the start-up reads it: units 101, 102 and 900 in
// this order; section 101 holds two sprite records of 24 bytes (x, y, source x, y, width,
// height), section 102 one, and unit 900 marks where section 102 ends. The parameter block that
// the screen reads when it opens lies ahead of them, from the data block's first byte.
TEST(StartupTableImage, TheBackLogLayoutSectionsAreReadFieldByFieldAndWrittenByteForByte) {
    InitLog();
    fmt::Image data;
    data.U32(0x11111111).U32(0x22222222);                                     //  0 start of the parameter block
    for (std::int32_t v : {1, 2, 3, 4, 5, 6, -7, 8, 9, 10, 11, 12}) data.U32(static_cast<std::uint32_t>(v));  //  8 section 101
    for (std::int32_t v : {20, 21, 22, 23, 24, 25}) data.U32(static_cast<std::uint32_t>(v));  // 56 section 102
    const fmt::Image file = TableOf({{101, 8}, {102, 56}, {900, 80}}, data);
    const auto dir = std::filesystem::temp_directory_path() / ("tq-backlog-image-" + std::to_string(getpid()));
    fmt::WriteFile(dir / "wnd" / "BackLog.rcinfo.cd3", file.Data());
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s/", dir.c_str());
    ASSERT_EQ(LoadBackLogLayout(), S_OK);
    const auto& first = GetBackLogSection(101);
    const auto& second = GetBackLogSection(102);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].x, 1);
    EXPECT_EQ(first[0].height, 6);
    EXPECT_EQ(first[1].x, -7);
    EXPECT_EQ(first[1].sourceY, 10);
    EXPECT_EQ(second[0].width, 24);
    ReleaseBackLogLayout();
    std::filesystem::remove_all(dir);

    tq::boot::LayoutFileBuilder b;
    b.U32s({0x11111111, 0x22222222}).Unit(101).U32s({1, 2, 3, 4, 5, 6}).I32(-7).U32s({8, 9, 10, 11, 12});
    b.Unit(102).U32s({20, 21, 22, 23, 24, 25}).Unit(900);
    const auto written = b.Build();
    EXPECT_EQ(written, file.Data()) << fmt::FirstDifference(written, file.Data());
}

}  // namespace

namespace {

// The popup-menu layout "ShortcutMenu.rcinfo.cd3" by hand: 94 values (here 100 + their number, so
// that each field shows where it was read from), the four part-menu lists of 17-byte rows {id,
// label x, label y, sub-list, checkable} and one decoration of six values, framed by six units.
// List 1: a separator and a checkable entry 7; list 2: an entry opening list 1; list 3: empty;
// list 4: entry 9 whose sub-list is ignored.
template <class Sink32, class Sink8>
void MenuValues(Sink32&& u32, Sink8&& u8, bool units, const std::function<void()>& unit) {
    for (std::uint32_t i = 0; i < 94; ++i) u32(100 + i);
    const struct {
        std::uint32_t id, x, y, sub;
        std::uint8_t check;
        bool newList;
    } rows[] = {{0, 10, 20, 0, 0, true}, {7, 11, 21, 0, 1, false}, {0, 12, 22, 1, 0, true}, {9, 13, 23, 2, 0, true}};
    int list = 0;
    for (const auto& r : rows) {
        while (r.newList && list < (r.id == 9 ? 4 : r.sub == 1 ? 2 : 1)) {
            if (units) unit();
            ++list;
        }
        u32(r.id), u32(r.x), u32(r.y), u32(r.sub), u8(r.check);
    }
    if (units) unit();  // the decorations
    for (std::int32_t v : {-5, 6, 300, 310, 40, 8}) u32(static_cast<std::uint32_t>(v));
    if (units) unit();  // their end
}

TEST(StartupTableImage, ThePopupMenuLayoutIsReadFieldByFieldAndWrittenByteForByte) {
    InitLog();
    fmt::Image data;
    MenuValues([&data](std::uint32_t v) { data.U32(v); }, [&data](std::uint8_t v) { data.U8(v); }, false, {});
    ASSERT_EQ(data.Size(), 376u + 4 * 17 + 24);
    // Lists 1 to 4 at 376, 410, 427, 427; the decorations from 444 to 468.
    const fmt::Image file = TableOf({{1, 376}, {2, 410}, {3, 427}, {4, 427}, {5, 444}, {6, 468}}, data);
    const auto dir = std::filesystem::temp_directory_path() / ("tq-menu-image-" + std::to_string(getpid()));
    fmt::WriteFile(dir / "tq5810" / "ShortcutMenu.rcinfo.cd3", file.Data());
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s/", dir.c_str());
    ASSERT_EQ(PopupMenu_LoadResources(), S_OK);
    const SPopupMenuLayout& m = GetPopupMenuLayout();
    EXPECT_EQ(m.itemSpacing, 100);
    EXPECT_EQ(m.buttonHeight, 102);
    EXPECT_EQ(m.buttonLooks[3].y, 110);
    EXPECT_EQ(m.disabledHover.x, 111);
    EXPECT_EQ(m.separator.y, 116);
    EXPECT_EQ(m.subMenu1.width, 117);
    EXPECT_EQ(m.subMenu1.looks[0].x, 121);
    EXPECT_EQ(m.subMenu2.offsetY, 132);
    EXPECT_EQ(m.checkFrame.width, 141);
    EXPECT_EQ(m.checkMark.looks[3].y, 164);
    EXPECT_EQ(GetMenuTopCap().width, 165);
    EXPECT_EQ(GetMenuTopCap().x, 167) << "the cap's source position";
    EXPECT_EQ(GetMenuBottomCap().y, 172);
    EXPECT_EQ(GetPartMenuLabelSize().cx, 173);
    EXPECT_EQ(GetPartMenuLabelOffset().y, 176);
    EXPECT_EQ(GetAutoSaveEntryPosition(), 185);
    EXPECT_EQ(GetAutoSaveLabel().x, 186);
    EXPECT_EQ(GetAutoSaveLabel2(2).y, 193);
    const SPartMenuRow* l1 = GetPartMenuList(1);
    ASSERT_NE(l1, nullptr);
    EXPECT_EQ(l1[0].id, 0);
    EXPECT_EQ(l1[1].id, 7);
    EXPECT_TRUE(l1[1].checkable);
    EXPECT_EQ(l1[1].labelY, 21);
    EXPECT_EQ(l1[1].labelWidth, 173) << "the common label size";
    EXPECT_EQ(l1[2].id, -1) << "terminator";
    EXPECT_EQ(GetPartMenuList(2)[0].subList, l1);
    EXPECT_EQ(GetPartMenuList(3)[0].id, -1) << "an empty list";
    EXPECT_EQ(GetPartMenuList(4)[0].id, 9);
    EXPECT_EQ(GetPartMenuList(4)[0].subList, nullptr) << "list 4 has no sub-lists";
    ASSERT_EQ(GetMenuDecorations().size(), 1u);
    EXPECT_EQ(GetMenuDecorations()[0].offsetX, -5);
    EXPECT_EQ(GetMenuDecorations()[0].height, 8);
    PopupMenu_FreeLayout();
    std::filesystem::remove_all(dir);

    tq::boot::LayoutFileBuilder b;
    std::uint16_t tag = 0;
    MenuValues([&b](std::uint32_t v) { b.U32(v); }, [&b](std::uint8_t v) { b.U8(v); }, true,
               [&b, &tag] { b.Unit(++tag); });
    const auto written = b.Build();
    EXPECT_EQ(written, file.Data()) << fmt::FirstDifference(written, file.Data());
}

}  // namespace

namespace {

// The settings screen's layout "Config1.rcinfo.cd3" by hand: six units framing the background
// frame (41 values) and the image lists A-D (here 1, 0, 0 and 1 pieces of six values); then the
// focus and highlight frames, four buttons {rectangle, four states of x, y, source x, y and two
// unused values, text}, the tab row, three tabs {four images, text}, the slider track and thumb
// images, the basic page (four slider part sets {R1, four images, R2, four images, R3}, the
// switch part set {flag byte, eight images}, a radio of one option {hit area, eight images}, a
// radio of none, fourteen item templates {rectangle, text}), the voice page {x, y, pitch, two
// templates} and the description area. Each value tells where it was read from.
template <class Sink32, class Sink8, class SinkText, class SinkUnit>
void ConfigLayoutValues(Sink32&& u32, Sink8&& u8, SinkText&& text, SinkUnit&& unit) {
    const auto run = [&u32](std::uint32_t first, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) u32(first + i);
    };
    unit(1);
    run(1000, 41);                                              //    0 background frame
    unit(2);
    for (std::int32_t v : {-4, 5, 6, 7, 8, 9}) u32(static_cast<std::uint32_t>(v));  //  164 list A: one piece
    unit(3), unit(4), unit(5);                                  //  188 lists B and C: empty
    run(40, 6);                                                 //  188 list D: one piece
    unit(6);
    run(2000, 41);                                              //  212 focus frame
    run(3000, 41);                                              //  376 highlight frame
    const char* buttons[4] = {"cancel", "OK", "default", "details"};
    for (std::uint32_t b = 0; b < 4; ++b) {                     //  540 buttons 1013, 1012, 1011, 1010
        run(100 * b + 10, 4);                                   //      x, y, width, height
        for (std::uint32_t k = 0; k < 4; ++k) {
            u32(100 * b + 20 + k), u32(100 * b + 30 + k);       //      state k: x, y
            u32(100 * b + 40 + k), u32(100 * b + 50 + k);       //      source x, y
            u32(9999), u32(9998);                               //      not used
        }
        text(buttons[b]);
    }
    run(60, 4);                                                 // 1014 tab row: x, y, height, gap
    const char* tabs[3] = {"tab0", "tab1", ""};
    for (std::uint32_t t = 0; t < 3; ++t) {                     // 1030 tabs 0-2
        for (std::uint32_t k = 0; k < 4; ++k) run(500 + 100 * t + 10 * k, 6);
        text(tabs[t]);
    }
    for (std::uint32_t k = 0; k < 4; ++k) run(4000 + 10 * k, 6);  // 1329 slider track
    for (std::uint32_t k = 0; k < 4; ++k) run(4100 + 10 * k, 6);  // 1425 slider thumb
    for (std::uint32_t s = 0; s < 4; ++s) {                     // 1521 sliders S1-S4
        const std::uint32_t base = 5000 + 1000 * s;
        run(base, 4);                                           //      R1
        for (std::uint32_t k = 0; k < 4; ++k) run(base + 100 + 10 * k, 6);
        run(base + 200, 4);                                     //      R2
        for (std::uint32_t k = 0; k < 4; ++k) run(base + 300 + 10 * k, 6);
        run(base + 400, 4);                                     //      R3
    }
    u8(1);                                                      // 2481 switch T: a toggle
    for (std::uint32_t k = 0; k < 8; ++k) run(9000 + 10 * k, 6);  //      off 0-3, on 0-3
    u8(1);                                                      // 2674 radio R1: one option
    run(9200, 4);                                               //      hit area
    for (std::uint32_t k = 0; k < 8; ++k) run(9300 + 10 * k, 6);
    u8(0);                                                      // 2883 radio R2: none
    for (std::uint32_t i = 0; i < 14; ++i) {                    // 2884 items 10-23
        run(10000 + 10 * i, 4);
        text(std::to_string(10 + i));
    }
    run(70, 3);                                                 // 3150 voice page: x, y, row pitch
    run(11000, 4), text("play");                                //      play switch
    run(11010, 4), text("volume");                              //      volume slider
    run(12000, 4);                                              // 3206 description area
}

TEST(StartupTableImage, TheSettingsScreenLayoutIsReadFieldByFieldAndWrittenByteForByte) {
    InitLog();
    fmt::Image data;
    ConfigLayoutValues([&data](std::uint32_t v) { data.U32(v); }, [&data](std::uint8_t v) { data.U8(v); },
                       [&data](const std::string& s) { data.U8(static_cast<std::uint8_t>(s.size())).Raw(s); },
                       [](int) {});
    ASSERT_EQ(data.Size(), 3222u);
    const fmt::Image file = TableOf({{1, 0}, {2, 164}, {3, 188}, {4, 188}, {5, 188}, {6, 212}}, data);
    const auto dir = std::filesystem::temp_directory_path() / ("tq-config1-image-" + std::to_string(getpid()));
    fmt::WriteFile(dir / "wnd" / "Config1.rcinfo.cd3", file.Data());
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s/", dir.c_str());
    ASSERT_EQ(ConfigMode_LoadLayout(), S_OK);
    const SConfigModeLayout& l = GetConfigModeLayout();
    EXPECT_EQ(l.background.slices[0], 1000);
    EXPECT_EQ(l.background.parts[8].flags, 1032u);
    EXPECT_EQ(l.background.inset[3], 1040);
    ASSERT_EQ(l.lists[0].size(), 1u);
    EXPECT_EQ(l.lists[0][0].x, -4);
    EXPECT_EQ(l.lists[0][0].height, 9);
    EXPECT_TRUE(l.lists[1].empty());
    EXPECT_TRUE(l.lists[2].empty());
    ASSERT_EQ(l.lists[3].size(), 1u);
    EXPECT_EQ(l.lists[3][0].sourceY, 43);
    EXPECT_EQ(l.focusFrame.minWidth, 2033);
    EXPECT_EQ(l.highlightFrame.parts[0].sourceX, 3006);
    EXPECT_EQ(l.buttons[0].rect.x, 10);
    EXPECT_EQ(l.buttons[0].description, "cancel");
    const SConfigButton& details = l.buttons[3];
    EXPECT_EQ(details.rect.height, 313);
    EXPECT_EQ(details.states[3].x, 323);
    EXPECT_EQ(details.states[3].sourceY, 353);
    EXPECT_EQ(details.states[3].width, 312) << "the button's width, not the stored value";
    EXPECT_EQ(details.states[3].height, 313);
    EXPECT_EQ(details.description, "details");
    EXPECT_EQ(l.tabX, 60);
    EXPECT_EQ(l.tabGap, 63);
    EXPECT_EQ(l.tabs[1].states[2].sourceX, 622);
    EXPECT_EQ(l.tabs[1].description, "tab1");
    EXPECT_EQ(l.tabs[2].states[3].height, 735);
    EXPECT_EQ(l.tabs[2].description, "");
    EXPECT_EQ(l.sliderTrack[3].y, 4031);
    EXPECT_EQ(l.sliderThumb[0].width, 4104);
    const SConfigSliderParts& s4 = l.basic.sliders[3];
    EXPECT_EQ(s4.r1.x, 8000);
    EXPECT_EQ(s4.first[3].height, 8135);
    EXPECT_EQ(s4.r2.width, 8202);
    EXPECT_EQ(s4.second[0].y, 8301);
    EXPECT_EQ(s4.r3.height, 8403);
    EXPECT_EQ(l.basic.sliders[0].r1.x, 5000);
    EXPECT_TRUE(l.basic.toggle.toggle);
    EXPECT_EQ(l.basic.toggle.off[0].x, 9000);
    EXPECT_EQ(l.basic.toggle.on[3].height, 9075);
    ASSERT_EQ(l.basic.screenMode.size(), 1u);
    EXPECT_EQ(l.basic.screenMode[0].hit.height, 9203);
    EXPECT_EQ(l.basic.screenMode[0].images[7].sourceX, 9372);
    EXPECT_TRUE(l.basic.optionalWait.empty());
    EXPECT_EQ(l.basic.items[0].rect.x, 10000);
    EXPECT_EQ(l.basic.items[0].description, "10");
    EXPECT_EQ(l.basic.items[13].rect.height, 10133);
    EXPECT_EQ(l.basic.items[13].description, "23");
    EXPECT_EQ(l.voice.x, 70);
    EXPECT_EQ(l.voice.rowPitch, 72);
    EXPECT_EQ(l.voice.playSwitch.rect.x, 11000);
    EXPECT_EQ(l.voice.playSwitch.description, "play");
    EXPECT_EQ(l.voice.volume.rect.height, 11013);
    EXPECT_EQ(l.voice.volume.description, "volume");
    EXPECT_EQ(l.description.x, 12000);
    EXPECT_EQ(l.description.height, 12003);
    ConfigMode_FreeLayout();
    std::filesystem::remove_all(dir);

    tq::boot::LayoutFileBuilder b;
    ConfigLayoutValues([&b](std::uint32_t v) { b.U32(v); }, [&b](std::uint8_t v) { b.U8(v); },
                       [&b](const std::string& s) { b.Text(s); }, [&b](int tag) { b.Unit(static_cast<std::uint16_t>(tag)); });
    const auto written = b.Build();
    EXPECT_EQ(written, file.Data()) << fmt::FirstDifference(written, file.Data());
}

}  // namespace
