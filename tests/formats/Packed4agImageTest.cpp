// A ".4ag" file by hand: a gaf004 container whose file key comes from the file name and whose
// content key comes from the format identifier (both through the format's own key derivation),
// holding one 2 x 3 PNG picture named "bg1" whose colour stream ends with the origin trailer
// {"ORGN", x -12, y 34, CRC of those 12 plain bytes}, scrambled with the rest of the chunk.
#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include "Common/Utilitys/Image4ag.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/user/gaf004/PngWriter.h"
#include "tests/formats/Gaf004Image.h"
#include "tools/gaf004/Gaf004Writer.h"

namespace {

using fmt::Keyed;
using fmt::Le32;
using fmt::TagAndSize;

DWORD Append(const void* data, DWORD n, DWORD, void* sink) {
    auto* out = static_cast<fmt::Bytes*>(sink);
    out->insert(out->end(), static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + n);
    return 0;
}
DWORD NoFlush(void*) { return 0; }
int Grey(SEncodePixel* p, void*) {
    p->pixel[0] = p->pixel[1] = p->pixel[2] = static_cast<BYTE>(40 * (p->x + p->y));
    return 0;
}

// The picture stream: a PNG of its own format, made with the library's writer.
fmt::Bytes PngStream() {
    fmt::Bytes out;
    CPngWriter writer;
    writer.SetOutput(Append, NoFlush, 0, 0, &out);
    const RECT r{0, 0, 2, 3};
    EXPECT_EQ(writer.Write(&r, Grey, nullptr, 2), 0u);
    return out;
}

fmt::Image PackedImage(const std::string& fileName, const fmt::Bytes& png) {
    fmt::Bytes fileKey(kGaf004MaxKeyLength), contentKey(kGaf004MaxKeyLength);
    fileKey.resize(DeriveArchiveFileKey(fileName.c_str(), fileKey.data()));
    contentKey.resize(DeriveKeyBytes(kGaf004DefaultFormatId, contentKey.data()));
    fmt::Image g;
    fmt::OnePictureHeader(g, fileKey, kGaf004DefaultFormatId);
    Keyed(g, TagAndSize("DSET", 2), contentKey);                                         // data set: 2 chunks
    g.Crc();
    Keyed(g, TagAndSize("PICT", static_cast<std::uint32_t>(6 + png.size() + 14)), contentKey);  // colour picture
    g.Crc();
    Keyed(g, Le32(0), contentKey);                                                       //   PNG
    g.Crc();
    fmt::Image trailer;
    trailer.Tag("ORGN").U32(static_cast<std::uint32_t>(-12)).U32(34).Crc();              //   origin, plain
    fmt::Bytes stream = png;
    stream.insert(stream.end(), trailer.Data().begin(), trailer.Data().end());
    Keyed(g, stream, contentKey);                                                        //   stream and trailer
    g.Group();
    Keyed(g, TagAndSize("FTAG", 3 + 2), contentKey);                                     // the picture's name
    g.Crc();
    Keyed(g, {'b', 'g', '1'}, contentKey);
    g.Crc();
    return g;
}

TEST(Packed4agImage, TheReaderFindsSizeOriginAndNameAndTheWriterWritesTheSameBytes) {
    const fmt::Bytes png = PngStream();
    const std::string name = "bg0001.4ag";
    const fmt::Image image = PackedImage(name, png);
    const auto dir = std::filesystem::temp_directory_path() / ("tq-4ag-image-" + std::to_string(getpid()));
    fmt::WriteFile(dir / name, image.Data());
    // The file forms take a name in the data folder.
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s/", dir.c_str());
    const std::string path = name;
    SIZE size{};
    ASSERT_EQ(Get4agFileImageSize(path.c_str(), 0, &size), S_OK);
    EXPECT_EQ(size.cx, 2);
    EXPECT_EQ(size.cy, 3);
    POINT origin{};
    ASSERT_EQ(Read4agFileImageOrigin(&origin, path.c_str(), 0, nullptr, 0), S_OK);
    EXPECT_EQ(origin.x, -12);
    EXPECT_EQ(origin.y, 34);
    DWORD index = 99;
    ASSERT_EQ(Find4agFileImageByName(&index, path.c_str(), "BG1", false, nullptr, 0), S_OK);
    EXPECT_EQ(index, 0u);
    std::filesystem::remove_all(dir);

    gaf004tool::SPackedPicture picture;
    picture.color = png;
    picture.name = "bg1";
    picture.origin = POINT{-12, 34};
    std::string error;
    const auto written = gaf004tool::Build4ag(name, {picture}, kGaf004DefaultFormatId, &error);
    EXPECT_EQ(written, image.Data()) << error << fmt::FirstDifference(written, image.Data());
}

}  // namespace
