/*
 * Loads hand-written cursor resources from a fixture module and checks the decoded pixels, hot
 * spots, handle lifetimes and error codes. Expected pixels come from drawn rows: RowOf turns a
 * picture back into such a row, while PixelOfArt turns a drawn letter into a pixel. The fixture
 * class loads and frees the module around its tests; the last test does so itself and works on the
 * raw bytes, running them through the reader and the writer without a cursor handle.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "Platform/win32/CursorResource.h"

#include <string>

using tqwin::CursorPixel;

namespace {

// The fixture's cursor 5 as the art in AccelFixture.c draws it.
const char* const kCursor5Rows[] = {"X.......", "XX......", "XoX.....", "XooX....",
                                    "XoooX...", "XXXXXX..", "......#.", "........"};

// Any letter other than the three named ones, so '.' too, counts as clear.
CursorPixel PixelOfArt(char c) {
    switch (c) {
    case 'X': return CursorPixel::Black;
    case 'o': return CursorPixel::White;
    case '#': return CursorPixel::Invert;
    default: return CursorPixel::Clear;
    }
}

// The pixel's enum value indexes "Xo.#", so this relies on the order Black, White, Clear, Invert,
// counted from 0.
std::string RowOf(const tqwin::CursorPicture& p, LONG y) {
    std::string row;
    for (LONG x = 0; x < p.width; ++x) row += "Xo.#"[static_cast<int>(p.At(x, y))];
    return row;
}

// The loaded picture of a cursor, with its size and hot spot checked.
std::shared_ptr<const tqwin::CursorPicture> PictureOf(HCURSOR cursor, LONG side, POINT hotSpot) {
    auto picture = tqwin::CursorPictureOf(cursor);
    EXPECT_NE(picture, nullptr);
    // gtest's ASSERT macros need a void function, so this one records the failure with EXPECT and
    // returns null for the caller to stop on.
    if (!picture) return nullptr;
    EXPECT_EQ(picture->width, side);
    EXPECT_EQ(picture->height, side);
    EXPECT_EQ(picture->hotSpot.x, hotSpot.x);
    EXPECT_EQ(picture->hotSpot.y, hotSpot.y);
    return picture;
}

class CursorTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(module_, nullptr); }
    void TearDown() override { FreeLibrary(module_); }
    // gtest builds a new fixture object for each test and this initializer runs before SetUp,
    // which can therefore stop the test if the load failed.
    HMODULE module_ = LoadLibraryA("accel_fixture.dll");
};

TEST_F(CursorTest, AModulesCursorLoadsAtItsOwnSizeOrScaledToTheSystemSize) {
    // Size 0 x 0 with both flags false keeps the resource's own 8 x 8 and gives an unshared
    // cursor.
    HCURSOR own = tqwin::LoadModuleCursor(module_, MAKEINTRESOURCEA(5), 0, 0, false, false);
    ASSERT_NE(own, nullptr);
    auto picture = PictureOf(own, 8, POINT{2, 1});
    ASSERT_NE(picture, nullptr);
    for (LONG y = 0; y < 8; ++y) EXPECT_EQ(RowOf(*picture, y), kCursor5Rows[y]) << "row " << y;

    // LoadCursorA: the system's cursor size (32), shared; the hot spot moves with the picture.
    HCURSOR cursor = LoadCursorA(module_, MAKEINTRESOURCEA(5));
    ASSERT_NE(cursor, nullptr);
    EXPECT_NE(cursor, own);
    // A shared cursor is loaded once: asking again gives the same handle.
    EXPECT_EQ(LoadCursorA(module_, MAKEINTRESOURCEA(5)), cursor);
    auto scaled = PictureOf(cursor, 32, POINT{8, 4});
    ASSERT_NE(scaled, nullptr);
    // Going from 8 to 32 turns each source pixel into a 4 x 4 block: (5, 9) comes from row 2,
    // column 1, an 'o', so it is white.
    for (LONG y = 0; y < 32; ++y)
        for (LONG x = 0; x < 32; ++x)
            ASSERT_EQ(scaled->At(x, y), PixelOfArt(kCursor5Rows[y / 4][x / 4])) << x << "," << y;

    // An unshared cursor goes with DestroyCursor; shared and system cursors stay.
    EXPECT_TRUE(DestroyCursor(own));
    EXPECT_EQ(tqwin::CursorPictureOf(own), nullptr);
    EXPECT_FALSE(DestroyCursor(own));
    // Destroying a shared cursor reports success, yet its picture can still be had.
    EXPECT_TRUE(DestroyCursor(cursor));
    EXPECT_NE(tqwin::CursorPictureOf(cursor), nullptr);
    EXPECT_TRUE(DestroyCursor(LoadCursorA(nullptr, IDC_ARROW)));
    EXPECT_EQ(tqwin::CursorPictureOf(LoadCursorA(nullptr, IDC_ARROW)), nullptr);
}

TEST_F(CursorTest, AMissingOrBrokenCursorIsNullWithTheLastError) {
    const struct {
        HMODULE module;
        WORD id;
        DWORD error;
    } cases[] = {
        {module_, 7, ERROR_RESOURCE_NAME_NOT_FOUND},   // the module has no such cursor
        {module_, 6, ERROR_RESOURCE_DATA_NOT_FOUND},   // its masks are cut short
        {nullptr, 221, ERROR_RESOURCE_NAME_NOT_FOUND}, // no system cursor of that number
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that a code left by the case before cannot pass for this
        // one's.
        SetLastError(0);
        EXPECT_EQ(LoadCursorA(c.module, MAKEINTRESOURCEA(c.id)), nullptr) << c.id;
        EXPECT_EQ(GetLastError(), c.error) << c.id;
    }
}

TEST(CursorResource, TheWriterGivesBackTheHandWrittenImageAndTheReaderChecksItsBounds) {
    HMODULE module = LoadLibraryA("accel_fixture.dll");
    ASSERT_NE(module, nullptr);
    auto proc = reinterpret_cast<int (*)(unsigned, unsigned, const unsigned char**, unsigned*)>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "tq_resource")));
    ASSERT_NE(proc, nullptr);
    const unsigned char* bytes = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(proc(RT_CURSOR_ID, 5, &bytes, &size));
    // The bytes lie in the module's own table, so they are copied before FreeLibrary unloads it.
    const std::vector<BYTE> image(bytes, bytes + size);
    FreeLibrary(module);

    auto picture = tqwin::ReadCursorResource(image);
    ASSERT_TRUE(picture);
    EXPECT_EQ(tqwin::WriteCursorResource(*picture), image);

    // Every cut is refused, as are the forms that are no monochrome cursor.
    for (size_t n = 0; n < image.size(); ++n)
        EXPECT_FALSE(tqwin::ReadCursorResource(std::span(image.data(), n))) << n << " bytes";
    // Offsets count from the hot spot, with the header starting at 4, so the height is at 4 + 8 =
    // 12. A hot spot of 8 is just past the last column or row, 7.
    const struct {
        size_t at;
        BYTE value;
        const char* what;
    } bad[] = {
        {0, 8, "hot spot x outside"},  {2, 8, "hot spot y outside"}, {4, 12, "header too short"},
        {12, 15, "odd double height"}, {18, 4, "4 bits per pixel"},  {20, 1, "compressed"},
        {36, 3, "three colours"},
    };
    for (const auto& b : bad) {
        // A fresh copy per case keeps a single fault in the image, so a refusal can only come from
        // that byte.
        std::vector<BYTE> broken = image;
        broken[b.at] = b.value;
        EXPECT_FALSE(tqwin::ReadCursorResource(broken)) << b.what;
    }
}

}  // namespace
