// A gaf004 container by hand: one picture whose data set holds a PICT chunk (PNG stream format, a
// five-byte stream), its name tag "name" and the comment "hi". The offset table is scrambled with
// the table key made from the file key as documented, the data set with the content key by
// position; the CRC fields stay plain and cover the stored bytes.
#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

#include "Lib/user/gaf004/Gaf004Loader.h"
#include "tests/formats/Gaf004Image.h"
#include "tools/gaf004/Gaf004Writer.h"

namespace {

using fmt::Keyed;
using fmt::Le32;
using fmt::TagAndSize;

const fmt::Bytes kFileKey = {'k', 'e', 'y', '!'};
const fmt::Bytes kContentKey = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01};

fmt::Image ContainerImage(std::uint32_t* dataSet) {
    fmt::Image g;
    *dataSet = fmt::OnePictureHeader(g, kFileKey, "gafimage");
    Keyed(g, TagAndSize("DSET", 3), kContentKey);                       // data set: 3 chunks
    g.Crc();
    Keyed(g, TagAndSize("PICT", 6 + 5), kContentKey);                   // colour picture
    g.Crc();
    Keyed(g, Le32(0), kContentKey);                                     //   stream format: PNG
    g.Crc();
    Keyed(g, {1, 2, 3, 4, 5}, kContentKey);                             //   the stream (no CRC)
    g.Group();
    Keyed(g, TagAndSize("FTAG", 4 + 2), kContentKey);                   // tag 0: the picture's name
    g.Crc();
    Keyed(g, {'n', 'a', 'm', 'e'}, kContentKey);
    g.Crc();
    Keyed(g, TagAndSize("CMNT", 2 + 2), kContentKey);                   // comment
    g.Crc();
    Keyed(g, {'h', 'i'}, kContentKey);
    g.Crc();
    return g;
}

TEST(Gaf004Image, TheReaderReadsEveryChunkAndTheWriterWritesTheSameBytes) {
    std::uint32_t dataSet = 0;
    const fmt::Image image = ContainerImage(&dataSet);
    const auto path = std::filesystem::temp_directory_path() / ("tq-gaf4-image-" + std::to_string(getpid()) + ".gaf");
    fmt::WriteFile(path, image.Data());
    {
        CGaf004Loader loader;
        ASSERT_EQ(loader.OpenFile(path.c_str(), kFileKey.data(), static_cast<DWORD>(kFileKey.size())), 0u);
        SGaf004Info info{};
        info.size = GAF004_INFO_SIZE;
        ASSERT_EQ(loader.GetInfo(&info), 0u);
        EXPECT_EQ(info.version, 0x0300);
        EXPECT_EQ(info.count, 1u);
        EXPECT_STREQ(info.identity, "gafimage");
        ASSERT_EQ(loader.SetKey(kContentKey.data(), static_cast<DWORD>(kContentKey.size())), 0u);
        BYTE stream[5] = {};
        ASSERT_EQ(loader.ReadPictureStream(0, stream, sizeof stream), 0u);
        EXPECT_EQ(fmt::Bytes(stream, stream + 5), (fmt::Bytes{1, 2, 3, 4, 5}));
        char text[16] = {};
        ASSERT_EQ(loader.ReadTag(0, 0, text, sizeof text), 0u);
        EXPECT_STREQ(text, "name");
        char comment[16] = {};
        ASSERT_EQ(loader.ReadComment(0, comment, sizeof comment), 0u);
        EXPECT_STREQ(comment, "hi");
    }
    std::filesystem::remove(path);

    gaf004tool::SContainerSpec spec;
    spec.identity = "gafimage";
    spec.fileKey = kFileKey;
    spec.contentKey = kContentKey;
    spec.pictures = {{gaf004tool::PictureChunk(0, {1, 2, 3, 4, 5}), gaf004tool::TagChunk("name"),
                      gaf004tool::CommentChunk("hi")}};
    gaf004tool::SLayout layout;
    const auto written = gaf004tool::BuildGaf004(spec, &layout);
    EXPECT_EQ(written, image.Data()) << fmt::FirstDifference(written, image.Data());
    ASSERT_EQ(layout.pictures.size(), 1u);
    EXPECT_EQ(layout.pictures[0].dataSet, dataSet);
}

}  // namespace
