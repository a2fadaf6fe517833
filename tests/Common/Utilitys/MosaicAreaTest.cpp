/*
 * Checks the reader for mosaic blocks and the region lists built from them. Blocks come from the
 * container tool and are parsed from memory or from within a file, both whole and with one precise
 * piece of damage each. The second half works on CEsMosaicArea, which must be created before it
 * takes regions, and follows regions as they are added, moved, turned, clipped and copied between
 * areas. The edge cases are chosen so that a comparison that is off by one changes the outcome.
 */
#include "Common/Utilitys/MosaicArea.h"

#include "Lib/app/Crc16.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/gaf004/Gaf004Writer.h"

#include <gtest/gtest.h>

#include <cmath>

using gaf004tool::BuildMosaicBlock;
using gaf004tool::Bytes;

namespace {

// Stores the value with its lowest byte first, whatever the byte order of the machine.
void PutLe32(Bytes& b, std::size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// Recomputes the header CRC after a test changed the header of a block of n shapes.
void ResealHeader(Bytes& b, DWORD n) {
    // A block starts with 8 bytes, the tag and the count, followed by 7 bytes per shape, and the
    // header CRC comes next. For two shapes it sits at 8 + 14 = 22.
    const std::size_t at = 8 + 7 * std::size_t{n};
    const WORD crc = Crc16Update(b.data(), static_cast<DWORD>(at), nullptr);
    // The CRC is stored high byte first, unlike the count and the data offsets.
    b[at] = static_cast<BYTE>(crc >> 8);
    b[at + 1] = static_cast<BYTE>(crc);
}

TEST(MosaicArea, ParsesBlocksWrittenByTheTool) {
    const Bytes block = BuildMosaicBlock({{0, {100, 120, 30, 40}}, {1, {-5, 7, 20, 10}}, {0, {1, 2, 3, 4}}});
    CMosaicArea area;
    ASSERT_EQ(area.ParseFromMemory(block.data(), static_cast<DWORD>(block.size())), MOSAIC_OK);
    ASSERT_EQ(area.Shapes().size(), 3u);
    EXPECT_EQ(area.Shapes()[1].type, MOSAIC_RECTANGLE);
    EXPECT_EQ(area.Shapes()[1].data[0], -5);
    EXPECT_EQ(area.Shapes()[2].data[3], 4);

    const Bytes empty = BuildMosaicBlock({});
    EXPECT_EQ(area.ParseFromMemory(empty.data(), static_cast<DWORD>(empty.size())), MOSAIC_OK);
    EXPECT_TRUE(area.Shapes().empty()) << "a new parse replaces the shapes";
}

TEST(MosaicArea, DamagedBlocksLeaveNoShapes) {
    const Bytes good = BuildMosaicBlock({{0, {10, 10, 5, 5}}, {0, {50, 60, 7, 8}}});
    // Start of the shape data, just behind the two CRC bytes: 24 for two shapes. Each shape takes
    // 16 bytes there, so data0 + 16 is the second one.
    const std::size_t data0 = 8 + 7 * 2 + 2;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        DWORD code;
    };
    // An index entry holds the type at byte 0, the data offset at bytes 1 to 4 and the CRC of the
    // shape data from byte 5. Where a test changes the type or the offset it reseals the header,
    // or the header CRC would fail first and the intended check would not be reached.
    const Case cases[] = {
        {"shape data does not match its CRC", [&](Bytes& b) { b[data0 + 16 + 3] ^= 1; }, MOSAIC_BAD_DATA},
        {"stored shape CRC", [&](Bytes& b) { b[8 + 5] ^= 1; }, MOSAIC_BAD_DATA},
        {"header CRC", [](Bytes& b) { b[8 + 14] ^= 1; }, MOSAIC_BAD_DATA},
        {"tag", [](Bytes& b) { b[3] = '1'; }, MOSAIC_BAD_TAG},
        {"count 1025", [](Bytes& b) { PutLe32(b, 4, 1025); }, MOSAIC_BAD_DATA},
        {"shape type 2", [](Bytes& b) { b[8] = 2; ResealHeader(b, 2); }, MOSAIC_BAD_DATA},
        {"data offset beyond the block", [&](Bytes& b) { PutLe32(b, 8 + 7 + 1, static_cast<DWORD>(b.size())); ResealHeader(b, 2); },
         MOSAIC_BAD_SEEK},
        {"cut in the index", [](Bytes& b) { b.resize(12); }, MOSAIC_SHORT_READ},
        {"cut in the last shape", [](Bytes& b) { b.resize(b.size() - 1); }, MOSAIC_SHORT_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        c.damage(b);
        CMosaicArea area;
        // A good parse comes first, so the empty list afterwards shows that a failed parse also
        // drops the shapes that were there before.
        ASSERT_EQ(area.ParseFromMemory(good.data(), static_cast<DWORD>(good.size())), MOSAIC_OK);
        EXPECT_EQ(area.ParseFromMemory(b.data(), static_cast<DWORD>(b.size())), c.code);
        EXPECT_TRUE(area.Shapes().empty());
    }
    // A shape without area is refused by the parse, though its CRC checks.
    const Bytes flat = BuildMosaicBlock({{0, {10, 10, 5, 5}}, {1, {0, 0, 0, 9}}});
    CMosaicArea area;
    EXPECT_EQ(area.ParseFromMemory(flat.data(), static_cast<DWORD>(flat.size())), MOSAIC_BAD_DATA);
    EXPECT_TRUE(area.Shapes().empty());
    EXPECT_EQ(area.ParseFromMemory(nullptr, 4), MOSAIC_BAD_ARGUMENT);
    EXPECT_EQ(area.Parse(nullptr, nullptr, nullptr, nullptr), MOSAIC_BAD_ARGUMENT);
}

TEST(MosaicArea, ParsesBlocksInsideFiles) {
    const Bytes block = BuildMosaicBlock({{0, {10, 20, 5, 6}}, {1, {-3, 4, 7, 8}}});
    struct Case {
        const char* what;
        std::size_t junk;     // bytes in front of the block
        std::size_t cut;      // bytes taken off the end of the file
        DWORD dataOffset;     // replaces the first shape's data offset when not 0
        DWORD code;
    };
    const Case cases[] = {
        {"block at the start", 0, 0, 0, MOSAIC_OK},
        {"data offsets count from the block", 37, 0, 0, MOSAIC_OK},
        {"data offset at the end of the file", 37, 0, static_cast<DWORD>(block.size()), MOSAIC_BAD_SEEK},
        {"file ends inside the last shape", 37, 1, 0, MOSAIC_SHORT_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = block;
        // Here 0 stands for leaving the offset that the tool wrote.
        if (c.dataOffset) {
            PutLe32(b, 8 + 1, c.dataOffset);
            ResealHeader(b, 2);
        }
        Bytes file(c.junk, 0xEE);
        // The block starts behind the junk bytes with its offsets unchanged. Shape data is thus
        // found only if the parser adds the start of the block to them.
        file.insert(file.end(), b.begin(), b.end() - static_cast<std::ptrdiff_t>(c.cut));
        imagetest::TempFile temp(file);
        CMosaicArea area;
        ASSERT_EQ(area.ParseFromMemory(block.data(), static_cast<DWORD>(block.size())), MOSAIC_OK);
        // The handle is opened at position 5, which matches no block start. The offset argument
        // alone decides where parsing begins.
        EXPECT_EQ(area.ParseFromFile(temp.Open(5), c.junk), c.code);
        if (c.code != MOSAIC_OK) {
            EXPECT_TRUE(area.Shapes().empty());
            continue;
        }
        ASSERT_EQ(area.Shapes().size(), 2u);
        EXPECT_EQ(area.Shapes()[0].data[1], 20);
        EXPECT_EQ(area.Shapes()[1].type, MOSAIC_RECTANGLE);
        EXPECT_EQ(area.Shapes()[1].data[0], -3);
    }
    CMosaicArea area;
    EXPECT_EQ(area.ParseFromFile(INVALID_HANDLE_VALUE, 0), MOSAIC_BAD_ARGUMENT);
    EXPECT_EQ(area.ParseFromFile(nullptr, 0), MOSAIC_BAD_ARGUMENT);
}

TEST(MosaicArea, ShapeLimitsAndBounds) {
    CMosaicArea area;
    const LONG shape[4] = {1, 2, 3, 4};
    for (DWORD i = 0; i < kMosaicMaxShapes; ++i) ASSERT_EQ(area.AddShape(MOSAIC_ELLIPSE, shape), MOSAIC_OK);
    EXPECT_EQ(area.AddShape(MOSAIC_ELLIPSE, shape), MOSAIC_TOO_MANY);
    // The area is already full here, yet the answer concerns the type, so the type is checked
    // before the count.
    EXPECT_EQ(area.AddShape(2, shape), MOSAIC_BAD_TAG);
    const LONG e[4] = {10, 20, 3, 4};
    // For an ellipse the data are centre and radii: 10 + 100 = 110 less and plus 3 gives 107 and
    // 113. For a rectangle they are corner and size, so 10 + 3 = 13 is its right edge. An unknown
    // type yields a rectangle whose right edge is 0.
    const RECT be = GetMosaicShapeBounds(MOSAIC_ELLIPSE, e, 100, 200);
    EXPECT_EQ(be.left, 107);
    EXPECT_EQ(be.top, 216);
    EXPECT_EQ(be.right, 113);
    EXPECT_EQ(be.bottom, 224);
    const RECT br = GetMosaicShapeBounds(MOSAIC_RECTANGLE, e);
    EXPECT_EQ(br.right, 13);
    EXPECT_EQ(br.bottom, 24);
    const RECT bo = GetMosaicShapeBounds(7, e);
    EXPECT_EQ(bo.right, 0);
}

SMosaicRegion Ellipse(LONG x, LONG y, LONG rx, LONG ry, float angle = 0) {
    return SMosaicRegion{MOSAIC_ELLIPSE, x, y, rx, ry, angle};
}

TEST(EsMosaicArea, AddDropsRegionsOutsideTheArea) {
    CEsMosaicArea area;
    EXPECT_TRUE(area.IsEmpty());
    const SMosaicRegion r = Ellipse(10, 10, 5, 5);
    EXPECT_EQ(area.Add(&r), MOSAIC_NOT_CREATED);
    EXPECT_EQ(area.Create(-1, 10, 10), MOSAIC_BAD_ARGUMENT);
    ASSERT_EQ(area.Create(1, 1024, 1024), MOSAIC_OK);
    EXPECT_TRUE(area.IsEmpty());
    EXPECT_EQ(area.Add(nullptr), MOSAIC_BAD_ARGUMENT);
    // A region is kept if its right edge is above 0 and its left edge is not above the width, so
    // the two sides differ: touching 0 drops it, touching 1024 does not. Add reports success for a
    // dropped region too, so the list has to be looked at.
    struct {
        SMosaicRegion r;
        bool kept;
    } const cases[] = {
        {Ellipse(-20, 50, 10, 10), false},  // right edge -10
        {Ellipse(-5, 50, 10, 10), true},
        {Ellipse(-10, 50, 10, 10), false},  // right edge 0
        {Ellipse(1034, 50, 10, 10), true},  // left edge 1024 = width
        {Ellipse(1035, 50, 10, 10), false},
        {Ellipse(50, -10, 10, 10), false},
        {Ellipse(50, 1035, 10, 10), false},
        {SMosaicRegion{MOSAIC_RECTANGLE, -9, 0, 10, 10, 0}, true},
        {SMosaicRegion{MOSAIC_RECTANGLE, -10, 0, 10, 10, 0}, false},
    };
    for (const auto& c : cases) {
        area.Clear();
        EXPECT_EQ(area.Add(&c.r), MOSAIC_OK);
        EXPECT_EQ(area.IsEmpty(), !c.kept) << c.r.x << "," << c.r.y;
    }
    EXPECT_EQ(area.SetSize(-1, 5), MOSAIC_BAD_ARGUMENT);
    area.Free();
    EXPECT_TRUE(area.IsEmpty());
    EXPECT_EQ(area.Add(&r), MOSAIC_NOT_CREATED);
}

TEST(EsMosaicArea, TransformedAndOffsetCopies) {
    CEsMosaicArea src, dst;
    ASSERT_EQ(src.Create(4, 1024, 1024), MOSAIC_OK);
    ASSERT_EQ(dst.Create(4, 800, 600), MOSAIC_OK);
    const SMosaicRegion e = Ellipse(10, 10, 5, 3, 0.25f);
    const SMosaicRegion rect{MOSAIC_RECTANGLE, 100, 100, 20, 20, 0};
    src.Add(&e);
    src.Add(&rect);

    ASSERT_TRUE(dst.AddTransformed(&src, nullptr, 0, 0, 0, 0, 2, 1, 0));
    ASSERT_EQ(dst.Regions().size(), 1u) << "rectangles are not carried";
    const SMosaicRegion& t = dst.Regions()[0];
    // Only x and not y is doubled, as the factors 2 and 1 say, but both radii grow by 2: 5 becomes
    // 10 and 3 becomes 6.
    EXPECT_EQ(t.x, 20);
    EXPECT_EQ(t.y, 10);
    EXPECT_EQ(t.radiusX, 10);
    EXPECT_EQ(t.radiusY, 6);

    dst.Clear();
    const float quarter = 3.14159265f / 2;
    ASSERT_TRUE(dst.AddTransformed(&src, nullptr, 100, 200, 5.5f, 5.5f, 1, 1, quarter));
    // (10, 10) about (5.5, 5.5) by a quarter turn: (4.5, 4.5) becomes (-4.5, 4.5), truncated (-4, 4).
    EXPECT_EQ(dst.Regions()[0].x, 100 + 5 - 4);
    // The centre and the turned distance are truncated separately, giving 200 + 5 + 4 = 209.
    // Adding 5.5 and 4.5 before truncating would give 210.
    EXPECT_EQ(dst.Regions()[0].y, 200 + 5 + 4);
    EXPECT_FLOAT_EQ(dst.Regions()[0].angle, 0.25f + quarter);

    dst.Clear();
    ASSERT_TRUE(dst.AddOffset(&src, nullptr, 30, -4));
    ASSERT_EQ(dst.Regions().size(), 1u);
    EXPECT_EQ(dst.Regions()[0].x, 40);
    EXPECT_EQ(dst.Regions()[0].y, 6);
    EXPECT_FLOAT_EQ(dst.Regions()[0].angle, 0.25f);

    // The clip drops a region whose bounds lie outside it (right < clip.left, left >= clip.right).
    dst.Clear();
    const RECT clip{16, 0, 100, 100};  // bounds of the moved ellipse: (5, 3) - (15, 17)
    ASSERT_TRUE(dst.AddOffset(&src, &clip, 0, 0));
    EXPECT_TRUE(dst.IsEmpty());
    const RECT touching{15, 0, 100, 100};
    ASSERT_TRUE(dst.AddOffset(&src, &touching, 0, 0));
    EXPECT_FALSE(dst.IsEmpty());
    EXPECT_FALSE(dst.AddOffset(nullptr, nullptr, 0, 0));

    CEsMosaicArea uncreated;
    EXPECT_FALSE(uncreated.AddOffset(&src, nullptr, 0, 0)) << "a failed add ends the copy";
}

TEST(EsMosaicArea, CopiesAndParsedBlocks) {
    // The 2 is no upper limit: the areas take three regions below.
    CEsMosaicArea a, b;
    a.Create(2, 800, 600);
    b.Create(2, 800, 600);
    for (LONG x : {10, 200, 400}) {
        const SMosaicRegion r = Ellipse(x, 50, 5, 5);
        a.Add(&r);
    }
    EXPECT_EQ(a.CopyFrom(&a, nullptr), MOSAIC_BAD_ARGUMENT);
    // The third ellipse spans 395 to 405 and lies beyond the clip's right edge of 300, so two
    // regions are copied.
    const RECT clip{0, 0, 300, 600};
    ASSERT_EQ(b.CopyFrom(&a, &clip), MOSAIC_OK);
    ASSERT_EQ(b.Regions().size(), 2u);
    EXPECT_EQ(b.Regions()[1].x, 200);
    ASSERT_EQ(b.CopyFrom(&a, nullptr), MOSAIC_OK);
    EXPECT_EQ(b.Regions().size(), 3u) << "copying clears first";

    const Bytes block = BuildMosaicBlock({{0, {30, 40, 5, 6}}, {1, {1, 2, 3, 4}}});
    CMosaicArea parsed;
    ASSERT_EQ(parsed.ParseFromMemory(block.data(), static_cast<DWORD>(block.size())), MOSAIC_OK);
    ASSERT_EQ(b.SetFromMosaicArea(parsed, nullptr), MOSAIC_OK);
    // The three regions from before are replaced, and the rectangle comes along, whereas
    // AddTransformed and AddOffset leave rectangles out.
    ASSERT_EQ(b.Regions().size(), 2u);
    EXPECT_EQ(b.Regions()[0].radiusY, 6);
    EXPECT_EQ(b.Regions()[1].type, MOSAIC_RECTANGLE);
    EXPECT_EQ(b.Regions()[1].angle, 0.0f);
    b.Clear();
    EXPECT_TRUE(b.IsEmpty());
}

}  // namespace
