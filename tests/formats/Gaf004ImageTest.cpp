// A gaf004 container by hand: one picture whose data set holds a PICT chunk (PNG stream format, a
// five-byte stream), its name tag "name" and the comment "hi". The offset table is scrambled with
// the table key made from the file key as documented, the data set with the content key by
// position; the CRC fields stay plain and cover the stored bytes. The two filler lengths come from
// the format's own mixing constants, and the filler bytes are the writing tool's own choice.
#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

#include "Lib/user/gaf004/Gaf004Keys.h"
#include "Lib/user/gaf004/Gaf004Loader.h"
#include "tests/formats/ByteImage.h"
#include "tools/gaf004/Gaf004Writer.h"

namespace {

const fmt::Bytes kFileKey = {'k', 'e', 'y', '!'};
const fmt::Bytes kContentKey = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01};

// Bytes stored at the image's end, XOR key byte (position + i) mod (key length - 1).
void Keyed(fmt::Image& image, const fmt::Bytes& plain, const fmt::Bytes& key) {
    const std::size_t at = image.Size();
    for (std::size_t i = 0; i < plain.size(); ++i) image.U8(plain[i] ^ key[(at + i) % (key.size() - 1)]);
}

fmt::Bytes Le32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }

fmt::Bytes TagAndSize(const char (&tag)[5], std::uint32_t size) {
    fmt::Bytes b(tag, tag + 4);
    const fmt::Bytes s = Le32(size);
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

fmt::Image ContainerImage(std::uint32_t* dataSet) {
    DWORD s1 = 0, s2 = 0;
    DeriveGaf004SkipLengths(kFileKey.data(), static_cast<DWORD>(kFileKey.size()), &s1, &s2);
    const std::size_t l = kFileKey.size();
    fmt::Image g;
    g.Tag("GAF4").U16(0x0300);                                          //  0 magic, version
    fmt::Bytes identity(64, 0);
    std::memcpy(identity.data(), "gafimage", 8);
    g.Raw(identity).U32(1);                                             //  6 identity block, 70 picture count
    for (DWORD i = 0; i < s1; ++i) g.U8(static_cast<std::uint8_t>(kFileKey[i % l] * 7 + i));  // 74 filler S1
    *dataSet = static_cast<std::uint32_t>(74 + s1 + 4 + s2 + 2);
    fmt::Bytes tableKey(4);
    for (std::size_t i = 0; i < 4; ++i)
        tableKey[i] = static_cast<std::uint8_t>(((kFileKey[i % l] + i) ^ kFileKey[(i + 1) % l]) + 1);
    Keyed(g, Le32(*dataSet), tableKey);                                 //    offset table
    for (DWORD i = 0; i < s2; ++i) g.U8(static_cast<std::uint8_t>(kFileKey[i % l] * 13 + i));  // filler S2
    g.Crc();                                                            //    header CRC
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
