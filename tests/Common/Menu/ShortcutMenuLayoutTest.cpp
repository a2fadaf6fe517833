/*
 * Checks how PopupMenu_LoadResources turns a binary layout file into header fields, four row lists
 * and decorations. MenuFile builds the bytes, the fixture's Load writes them into a scoped data
 * folder and runs the loader, and the tests read the result back through the Get functions. That
 * result is global, so it is freed after each test. The cases cover field order, links to
 * sub-lists, loops among lists and files of the wrong shape.
 */
#include "Common/Menu/ShortcutMenuLayout.h"

#include "Common/Menu/PartMenuRows.h"

#include <gtest/gtest.h>

#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "tools/boottables/LayoutFileBuilder.h"
#include "tools/boottables/ScopedDataFolder.h"

namespace {

using tq::boot::LayoutFileBuilder;

// A row takes 17 bytes in the file: four 32-bit values and the checkable byte. sub counts lists
// from 1, and 0 means no sub-list.
struct Row {
    std::uint32_t id, x, y, sub;
    std::uint8_t checkable;
};

// The 94 header values count up from 1, so each field shows where it was read from.
std::vector<std::uint8_t> MenuFile(const std::vector<std::vector<Row>>& lists, int decorations, int extraUnits = 0) {
    LayoutFileBuilder data;
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 1; i <= kMenuHeaderValues; ++i) data.U32(i);
    for (const auto& list : lists) {
        // The offset is noted before the list is written, so an empty list shares its offset with
        // what follows. Lists of 1, 2, 0 and 2 rows after the 376 header bytes start at 376, 393,
        // 427 and 427, and the decorations at 461.
        offsets.push_back(data.Offset());
        for (const Row& r : list) data.U32s({r.id, r.x, r.y, r.sub}).U8(r.checkable);
    }
    offsets.push_back(data.Offset());
    for (int d = 0; d < decorations; ++d) data.U32s({1, 2, 3, 4, 5, static_cast<std::uint32_t>(6 + d)});
    offsets.push_back(data.Offset());
    for (int i = 0; i < extraUnits; ++i) offsets.push_back(data.Offset());
    for (std::uint32_t o : offsets) data.UnitValue(0, o);
    return data.Build();
}

class ShortcutMenuLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitLog(); }
    void TearDown() override { PopupMenu_FreeLayout(); }
    HRESULT Load(const std::vector<std::uint8_t>& bytes) {
        EXPECT_TRUE(data.Write("tq5810.bin", "ShortcutMenu.rcinfo.cd3", bytes));
        return PopupMenu_LoadResources();
    }
    tq::boot::ScopedDataFolder data;
};

TEST_F(ShortcutMenuLayoutTest, HeaderValuesLandInTableOrder) {
    ASSERT_EQ(Load(MenuFile({{}, {}, {}, {}}, 1)), S_OK);
    const SPopupMenuLayout& l = GetPopupMenuLayout();
    EXPECT_EQ(l.itemSpacing, 1);
    EXPECT_EQ(l.buttonHeight, 3);
    EXPECT_EQ(l.buttonLooks[3].y, 11);
    EXPECT_EQ(l.disabledHover.x, 12);
    EXPECT_EQ(l.separator.y, 17);
    EXPECT_EQ(l.subMenu1.width, 18);
    EXPECT_EQ(l.checkMark.looks[3].y, 65);
    EXPECT_EQ(GetMenuTopCap().width, 66);
    EXPECT_EQ(GetMenuTopCap().x, 68);
    EXPECT_EQ(GetMenuBottomCap().y, 73);
    EXPECT_EQ(GetPartMenuLabelSize().cx, 74);
    EXPECT_EQ(GetPartMenuLabelOffset().y, 77);
    EXPECT_EQ(GetAutoSaveEntryPosition(), 86);
    EXPECT_EQ(GetAutoSaveLabel().x, 87);
    // 94 is the last header value, so a field skipped or read twice before it would show here.
    EXPECT_EQ(GetAutoSaveLabel2(2).y, 94);
    ASSERT_EQ(GetMenuDecorations().size(), 1u);
    EXPECT_EQ(GetMenuDecorations()[0].height, 6);

    POINT sources[4];
    // The four looks take header values 78 to 85 as x, y pairs, so the last look adds 85 to y.
    PlaceMenuItemRects(sources, 100, 200);
    EXPECT_EQ(sources[0].x, 100 + 78);  // plus the label source offset of each look
    EXPECT_EQ(sources[3].y, 200 + 85);
}

TEST_F(ShortcutMenuLayoutTest, ListsResolveSubListsAndEndWithTerminators) {
    const std::vector<std::vector<Row>> lists = {
        {{5, 0, 0, 0, 0}},                          // list 1
        {{0, 10, 20, 1, 0}, {7, 30, 40, 0, 1}},     // list 2: opener of list 1, checkable entry
        {},                                         // list 3: empty
        {{0, 1, 1, 2, 0}, {9, 2, 2, 3, 0}},         // list 4: sub-lists are not read
    };
    ASSERT_EQ(Load(MenuFile(lists, 0)), S_OK);
    const SPartMenuRow* l2 = GetPartMenuList(2);
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(l2[0].subList, GetPartMenuList(1));
    EXPECT_EQ(l2[0].labelX, 10);
    EXPECT_EQ(l2[0].labelWidth, 74);  // the common label size
    EXPECT_TRUE(l2[1].checkable);
    // Two rows were read, so index 2 holds the terminator. An empty list is a terminator alone, so
    // a reader can walk to id -1 without a count.
    EXPECT_EQ(l2[2].id, -1);
    EXPECT_EQ(GetPartMenuList(3)[0].id, -1);
    const SPartMenuRow* l4 = GetPartMenuList(4);
    EXPECT_EQ(l4[0].subList, nullptr);
    EXPECT_EQ(l4[1].subList, nullptr);
    EXPECT_EQ(l4[2].id, -1);
    EXPECT_TRUE(GetMenuDecorations().empty());
}

// A sub-list that leads back to its own list (directly or through another) would fill a menu
// without end: that row is read without its sub-list; the other openers stay.
TEST_F(ShortcutMenuLayoutTest, SubListsThatLeadBackAreDropped) {
    const std::vector<std::vector<Row>> lists = {
        {{0, 0, 0, 1, 0}, {5, 0, 0, 0, 0}},  // list 1: opener of itself
        {{0, 0, 0, 3, 0}, {0, 0, 0, 1, 0}},  // list 2: openers of list 3 and of list 1
        {{0, 0, 0, 2, 0}},                   // list 3: opener of list 2, which opens list 3
        {},
    };
    ASSERT_EQ(Load(MenuFile(lists, 0)), S_OK);
    EXPECT_EQ(GetPartMenuList(1)[0].subList, nullptr);
    // The loop between lists 2 and 3 is cut in one place: list 2 loses its link to list 3, while
    // list 3 keeps its link to list 2. List 2 may still open list 1, whose link to itself is gone.
    EXPECT_EQ(GetPartMenuList(2)[0].subList, nullptr);
    EXPECT_EQ(GetPartMenuList(2)[1].subList, GetPartMenuList(1));
    EXPECT_EQ(GetPartMenuList(3)[0].subList, GetPartMenuList(2));
    // AddPartMenuRows follows the sub-lists, so it would not come back if a loop were left.
    for (int list = 1; list <= 3; ++list) {
        GsMenu::CMenu menu;
        EXPECT_EQ(AddPartMenuRows(&menu, GetPartMenuList(list), nullptr), S_OK) << list;
    }
}

TEST_F(ShortcutMenuLayoutTest, RefusedFiles) {
    const std::vector<std::vector<Row>> empty = {{}, {}, {}, {}};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"five units", [&] {
             LayoutFileBuilder b;
             b.Repeat32(0, kMenuHeaderValues);
             for (int i = 0; i < 5; ++i) b.UnitValue(0, kMenuHeaderValues * 4);
             return b.Build();
         }()},
        {"seven units", MenuFile(empty, 0, 1)},
        {"short header", [&] {
             // Six units is the right number, so it is the header, 10 values in place of 94, that
             // gets this file refused.
             LayoutFileBuilder b;
             b.Repeat32(0, 10);
             for (int i = 0; i < 6; ++i) b.UnitValue(0, 40);
             return b.Build();
         }()},
        {"part row", [&] {
             LayoutFileBuilder b;
             b.Repeat32(0, kMenuHeaderValues).U32(1);
             const std::uint32_t h = kMenuHeaderValues * 4;
             // List 1 runs from 376 to 380. Those 4 bytes are no whole number of 17-byte rows; the
             // other lists are empty.
             for (std::uint32_t o : {h, h + 4, h + 4, h + 4, h + 4, h + 4}) b.UnitValue(0, o);
             return b.Build();
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(Load(c.bytes), kHrBadData) << c.what;
    // A refused load leaves no lists behind.
    EXPECT_EQ(GetPartMenuList(1), nullptr);
}

}  // namespace
