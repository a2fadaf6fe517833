// A "MOZ0" mosaic block by hand: an ellipse {centre 100, 200, radii 30, 40} and a rectangle
// {left -5, top 10, width 50, height 60}; each index entry carries the CRC of its shape's 16 data
// bytes, and the header's CRC closes the tag, count and index.
#include <gtest/gtest.h>

#include "Common/Utilitys/MosaicArea.h"
#include "tests/formats/ByteImage.h"
#include "tools/gaf004/Gaf004Writer.h"

namespace {

fmt::Image ShapeData(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    fmt::Image s;
    s.U32(static_cast<std::uint32_t>(a)).U32(static_cast<std::uint32_t>(b)).U32(static_cast<std::uint32_t>(c));
    s.U32(static_cast<std::uint32_t>(d));
    return s;
}

fmt::Image MosaicImage() {
    const fmt::Image ellipse = ShapeData(100, 200, 30, 40), rectangle = ShapeData(-5, 10, 50, 60);
    const std::uint16_t c0 = fmt::Crc16(ellipse.Data().data(), 16), c1 = fmt::Crc16(rectangle.Data().data(), 16);
    fmt::Image m;
    m.Tag("MOZ0").U32(2);                                                     //  0 tag, shape count
    m.U8(0).U32(24).U8(static_cast<std::uint8_t>(c0 >> 8)).U8(c0 & 0xFF);    //  8 ellipse at 24, its data CRC
    m.U8(1).U32(40).U8(static_cast<std::uint8_t>(c1 >> 8)).U8(c1 & 0xFF);    // 15 rectangle at 40
    m.Crc();                                                                 // 22 header CRC
    m.Raw(ellipse.Data()).Raw(rectangle.Data());                             // 24 shape data
    return m;
}

TEST(MosaicImage, TheReaderReadsEveryShapeAndTheWriterWritesTheSameBytes) {
    const fmt::Image image = MosaicImage();
    ASSERT_EQ(image.Size(), 56u);
    CMosaicArea area;
    ASSERT_EQ(area.ParseFromMemory(image.Data().data(), static_cast<DWORD>(image.Size())), 0u);
    ASSERT_EQ(area.Shapes().size(), 2u);
    const struct {
        BYTE type;
        LONG data[4];
    } expected[] = {{0, {100, 200, 30, 40}}, {1, {-5, 10, 50, 60}}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(area.Shapes()[i].type, expected[i].type) << i;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(area.Shapes()[i].data[k], expected[i].data[k]) << i << " " << k;
    }
    const auto written = gaf004tool::BuildMosaicBlock({{0, {100, 200, 30, 40}}, {1, {-5, 10, 50, 60}}});
    EXPECT_EQ(written, image.Data()) << fmt::FirstDifference(written, image.Data());
}

}  // namespace
