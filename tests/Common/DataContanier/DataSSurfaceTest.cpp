/*
 * Checks the text and the code a data object reports for a surface, and how it behaves without a
 * usable one, with the count of logged errors telling silent cases from reported ones.
 */
#include "Common/DataContanier/DataSSurface.h"

#include "tests/Common/DirectGraphics/GraphicsFixture.h"

namespace {

using gfxtest::CountLines;
using gfxtest::ResourceTest;

TEST_F(ResourceTest, DataSurfaceDescribesItsSize) {
    CSSurface surface;
    ASSERT_EQ(surface.Create(&g_Graphics, 640, 480, D3DFMT_A8R8G8B8), S_OK);
    CDataSSurface data(&surface);
    char text[64];
    ASSERT_TRUE(data.Describe(text, sizeof text));
    EXPECT_STREQ(text, "w=640, h=480, mozaic=?");
    EXPECT_EQ(data.GetCode(), 68);

    // Eight bytes hold seven characters and the terminator. The text is cut to fit, and that still
    // counts as success.
    char small[8];
    ASSERT_TRUE(data.Describe(small, sizeof small));
    EXPECT_STREQ(small, "w=640, ");

    EXPECT_EQ(CountLines("error"), 0);
    EXPECT_FALSE(data.Describe(nullptr, 64));
    EXPECT_EQ(CountLines("error"), 1);
}

TEST_F(ResourceTest, DataSurfaceCodeWithoutAUsableSurface) {
    EXPECT_EQ(CDataSSurface().GetCode(), 0);
    EXPECT_EQ(CountLines("error"), 0);
    CSSurface empty;  // never created: its description fails
    EXPECT_EQ(CDataSSurface(&empty).GetCode(), 0);
    EXPECT_GE(CountLines("error"), 1);
}

}  // namespace
