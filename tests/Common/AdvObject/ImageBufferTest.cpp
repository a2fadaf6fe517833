/*
 * Checks how blocks are packed into atlas pages, first in the cell allocator alone and then in the
 * image buffer that puts textures behind its pages. The allocator works in cells on 2 x 2 pages,
 * where a block is half a page (1 x 2) or a whole one (2 x 2), and the buffer rounds pixel sizes
 * up to those shapes. When a whole block finds no empty page, a half block can be moved to make
 * one, which a callback reports. The last test follows such a move down to the pixels.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Common/AdvObject/ImageBuffer.h"
#include "Common/DirectGraphics/PixelCopy.h"
#include "Common/DirectGraphics/Texture.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"

using namespace AdvObject;

namespace {

// Collects relocation events. The callback is static, so the instance comes back through the user
// pointer, and each event is stored by value so that it can be read after the callback has
// returned.
struct Moves {
    std::vector<SRelocation> events;
    static HRESULT Record(DWORD event, const SRelocation* info, void* self) {
        if (event == 1) static_cast<Moves*>(self)->events.push_back(*info);
        return S_OK;
    }
};

DWORD PageOf(const CRectArrangement& a, WORD id) {
    // 99 is a page none of the callers has, so a lookup that writes nothing also fails the
    // caller's comparison.
    DWORD page = 99;
    EXPECT_EQ(a.GetBlock(id, nullptr, &page, nullptr, nullptr), S_OK);
    return page;
}

}  // namespace

TEST(RectArrangement, TwoPagesHoldTwoFullBlocksThenNothing) {
    CRectArrangement a;
    ASSERT_EQ(a.Init(2, 2, 2), S_OK);
    WORD id0 = 0, id1 = 0, id2 = 0;
    EXPECT_EQ(a.Allocate(2, 2, nullptr, &id0), S_OK);
    EXPECT_EQ(a.Allocate(2, 2, nullptr, &id1), S_OK);
    EXPECT_EQ(PageOf(a, id0), 0u);
    EXPECT_EQ(PageOf(a, id1), 1u);
    EXPECT_EQ(a.Allocate(2, 2, nullptr, &id2), kHrAtlasFull);
    // Both pages are full, so even half a page finds no room until id0 is freed.
    EXPECT_EQ(a.Allocate(1, 2, nullptr, &id2), kHrAtlasFull);
    EXPECT_EQ(a.Free(id0), S_OK);
    EXPECT_EQ(a.Free(id0), S_FALSE) << "an unknown id is harmless";
    EXPECT_EQ(a.Allocate(1, 2, nullptr, &id2), S_OK);
    EXPECT_EQ(id2, 0) << "the lowest free id";
}

TEST(RectArrangement, FullBlockMovesAHalfBlockToALowerPage) {
    CRectArrangement a;
    ASSERT_EQ(a.Init(2, 2, 2), S_OK);
    Moves moves;
    a.SetRelocationCallback(Moves::Record, &moves);
    int userA = 0, userB = 0, userC = 0;
    WORD ha = 0, hb = 0, hc = 0, full = 0;
    ASSERT_EQ(a.Allocate(1, 2, &userA, &ha), S_OK);  // page 0, x 0
    ASSERT_EQ(a.Allocate(1, 2, &userB, &hb), S_OK);  // page 0, x 1
    ASSERT_EQ(a.Allocate(1, 2, &userC, &hc), S_OK);  // page 1, x 0
    ASSERT_EQ(a.Free(hb), S_OK);
    // Pages 0 and 1 are now half full each, so two halves are free but no whole page. Moving the
    // third block from page 1 to the gap at x 1 of page 0 empties page 1 for the new one.
    ASSERT_EQ(a.Allocate(2, 2, nullptr, &full), S_OK);
    ASSERT_EQ(moves.events.size(), 1u);
    const SRelocation& m = moves.events[0];
    EXPECT_EQ(m.width, 1u);
    EXPECT_EQ(m.height, 2u);
    EXPECT_EQ(m.sourcePage, 1u);
    EXPECT_EQ(m.sourceX, 0u);
    EXPECT_EQ(m.targetPage, 0u);
    EXPECT_EQ(m.targetX, 1u);
    EXPECT_EQ(m.user, &userC);
    EXPECT_EQ(PageOf(a, hc), 0u);
    EXPECT_EQ(PageOf(a, full), 1u);
}

TEST(RectArrangement, PlacingOnATakenPlaceChangesNothing) {
    CRectArrangement a;
    ASSERT_EQ(a.Init(2, 2, 2), S_OK);
    WORD first = 0, second = 0;
    ASSERT_EQ(a.PlaceAt(1, 1, 0, 1, 2, nullptr, &first), S_OK);
    // A whole block on page 1 would overlap the half already at x 1; the next call asks for
    // exactly that half again.
    EXPECT_EQ(a.PlaceAt(1, 0, 0, 2, 2, nullptr, &second), kHrPlaceTaken);
    EXPECT_EQ(a.PlaceAt(1, 1, 0, 1, 2, nullptr, &second), kHrPlaceTaken);
    EXPECT_EQ(PageOf(a, first), 1u);
    EXPECT_EQ(a.PlaceAt(0, 0, 0, 1, 2, nullptr, &second), S_OK);
    EXPECT_EQ(second, 1) << "the refused placements took no id";
    // With two pages the valid indices are 0 and 1.
    EXPECT_EQ(a.PlaceAt(2, 0, 0, 1, 2, nullptr, &second), E_INVALIDARG);
    EXPECT_EQ(a.Allocate(1, 1, nullptr, &second), E_NOTIMPL);
    EXPECT_EQ(a.Init(2, 3, 3), E_INVALIDARG) << "only 2 x 2 pages";
}

TEST(RectArrangement, OneHundredIdsAtMost) {
    CRectArrangement a;
    // 100 pages have room for 200 half blocks, so the refusal after 100 comes from the id limit
    // and not from lack of space.
    ASSERT_EQ(a.Init(100, 2, 2), S_OK);
    WORD id = 0;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.Allocate(1, 2, nullptr, &id), S_OK);
    EXPECT_EQ(a.Allocate(1, 2, nullptr, &id), kHrAtlasFull);
}

class ImageBufferTest : public imagetest::DeviceTest {};

TEST_F(ImageBufferTest, PixelSizesBecomeHalfOrFullBlocks) {
    CImageBuffer buffer;
    ASSERT_EQ(buffer.Create(&g_Graphics, 512, 2, 6), S_OK);
    // 6 pages of 2 x 2 cells make 24.
    EXPECT_EQ(buffer.GetTotalCells(), 24u);
    struct Case {
        DWORD w, h;
        HRESULT hr;
        LONG width;  // of the pixel rectangle
    };
    // Up to 512 pixels wide fits one cell column and 513 needs both. The height is the full 1024
    // in either case, and a side of 1025 exceeds the page.
    const Case cases[] = {{512, 1024, S_OK, 512}, {513, 600, S_OK, 1024}, {100, 10, S_OK, 512},
                          {1024, 1024, S_OK, 1024}, {1025, 10, E_INVALIDARG, 0}, {10, 1025, E_INVALIDARG, 0}};
    for (const Case& c : cases) {
        SBlockPlace place;
        WORD handle = kNoBlock;
        ASSERT_EQ(buffer.AllocateBlock(c.w, c.h, &place, &handle), c.hr) << c.w << "x" << c.h;
        if (FAILED(c.hr)) continue;
        CVTexture* page = nullptr;
        RECT rect{};
        ASSERT_EQ(buffer.GetBlockImage(handle, &page, &rect), S_OK);
        EXPECT_EQ(rect.right - rect.left, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(rect.bottom - rect.top, 1024);
        EXPECT_EQ(page, buffer.GetPageTexture(place.page));
        EXPECT_EQ(buffer.FreeBlock(handle), S_OK);
    }
    EXPECT_EQ(buffer.FreeBlock(kNoBlock), S_OK);
    CVTexture* page = nullptr;
    RECT rect{};
    // The loop has freed its blocks, so handle 7 names nothing.
    EXPECT_EQ(buffer.GetBlockImage(7, &page, &rect), kHrBlockNotFound);
}

TEST_F(ImageBufferTest, CreateRefusesWhatThePagesCannotBe) {
    CImageBuffer buffer;
    EXPECT_EQ(buffer.Create(&g_Graphics, 512, 2, 101), E_INVALIDARG);
    EXPECT_EQ(buffer.Create(&g_Graphics, 512, 11, 2), E_INVALIDARG);
    EXPECT_EQ(buffer.Create(&g_Graphics, 0, 2, 2), E_INVALIDARG);
    EXPECT_EQ(buffer.Create(nullptr, 512, 2, 2), E_INVALIDARG);
    EXPECT_EQ(buffer.Create(&g_Graphics, 256, 3, 2), E_INVALIDARG) << "the allocator takes 2 x 2 pages only";
    EXPECT_FALSE(buffer.IsCreated());
}

TEST_F(ImageBufferTest, ARelocatedHalfBlockTakesItsPixelsAndPlaceAlong) {
    CImageBuffer buffer;
    ASSERT_EQ(buffer.Create(&g_Graphics, 512, 2, 2), S_OK);
    SBlockPlace a, b, c, full;
    WORD ha = 0, hb = 0, hc = 0, hf = 0;
    ASSERT_EQ(buffer.AllocateBlock(400, 600, &a, &ha), S_OK);
    ASSERT_EQ(buffer.AllocateBlock(400, 600, &b, &hb), S_OK);
    ASSERT_EQ(buffer.AllocateBlock(400, 600, &c, &hc), S_OK);
    // The first two blocks fill page 0. The third has to be on page 1, or the whole block below
    // would not force a move.
    ASSERT_EQ(c.page, 1u);
    const RECT cRect{0, 0, 512, 1024};
    ASSERT_EQ(GsFillTextureRect(buffer.GetPageSurface(1), 0x00336699, 255, &cRect), S_OK);
    ASSERT_EQ(buffer.FreeBlock(hb), S_OK);
    ASSERT_EQ(buffer.AllocateBlock(1000, 1000, &full, &hf), S_OK);
    EXPECT_EQ(full.page, 1u);
    // The call that moved the block was not given c: the buffer still writes to the record passed
    // at allocation, so that record must stay in place while the block lives.
    EXPECT_EQ(c.page, 0u) << "the place record of the moved block follows it";
    EXPECT_EQ(c.x, 1);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(buffer.GetPageSurface(0)->GetD3DObject()->GetSurfaceLevel(0, &level), S_OK);
    // Cell x 1 begins at pixel 512, so x 600 on page 0 lies in the moved block, and x 100 lies in
    // the first block, which must not have been painted over.
    EXPECT_EQ(tqd3d::ReadPixel(level, 600, 500), 0xFF996633u) << "COLORREF 0x336699 is red 0x99, blue 0x33";
    EXPECT_EQ(tqd3d::ReadPixel(level, 100, 500) & 0xFFFFFF, 0u);
    level->Release();
}
