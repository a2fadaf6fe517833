/*
 * Builds containers in memory with the writer tool, puts them into temporary files and drives
 * CGaf004Loader over them. A container is opened with the file key and its pictures are read after
 * the content key has been set; Opened does both in that order. Decode tests compare the target's
 * pixels with the Picture the streams were made from, and the damage test alters single fields at
 * the offsets the writer reports. Each ContainerFile owns its file and handle and removes them at
 * the end.
 */
#include "Lib/user/gaf004/Gaf004Loader.h"

#include "Lib/app/Crc16.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "Platform/win32/PathMap.h"
#include "tests/Lib/user/gaf004/CodecTestSupport.h"
#include "tools/gaf004/Gaf004Writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using codectest::MakePicture;
using codectest::Picture;
using gaf004tool::SContainerSpec;
using gaf004tool::SLayout;
using gaf004tool::SPicture;
using Bytes = std::vector<BYTE>;

namespace {

Bytes Key(const char* text) {
    Bytes k(kGaf004MaxKeyLength);
    // The derivation fills the full-size buffer first; resize then keeps the length it returned.
    k.resize(DeriveKeyBytes(text, k.data()));
    return k;
}

// The key comes from a fixed archive name and not from the temporary file's path, so the writer
// and the loader agree wherever the file lies.
const Bytes kFileKey = [] {
    Bytes k(kGaf004MaxKeyLength);
    k.resize(DeriveArchiveFileKey("pictures\\test.4ag", k.data()));
    return k;
}();
// Derived from the same format identity that Spec writes into the container.
const Bytes kContentKey = Key(kGaf004DefaultFormatId);

// A container file on disk, opened as a handle standing at `prefix` (an archive content window).
class ContainerFile {
public:
    // Filler of `prefix` bytes goes in front of the container, and the handle is left standing at
    // the container's first byte. The loader must take that position as its base.
    ContainerFile(const Bytes& container, std::size_t prefix = 0) {
        static int serial = 0;
        // The process id keeps test programs that run side by side apart, and the serial number
        // keeps the files of one program apart.
        path_ = fs::temp_directory_path() /
                ("gaf004test-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".bin");
        std::ofstream out(path_, std::ios::binary);
        Bytes filler(prefix, 0xA5);
        out.write(reinterpret_cast<const char*>(filler.data()), static_cast<std::streamsize>(filler.size()));
        out.write(reinterpret_cast<const char*>(container.data()), static_cast<std::streamsize>(container.size()));
        // Without the close, buffered bytes might still be missing from the file when the handle
        // below reads it.
        out.close();
        handle_ = CreateFileA(WinPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        LONG high = 0;
        SetFilePointer(handle_, static_cast<LONG>(prefix), &high, FILE_BEGIN);
    }
    ~ContainerFile() {
        // The handle goes before the file, because Windows does not delete a file that is open
        // without delete sharing.
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        std::error_code ec;
        fs::remove(path_, ec);
    }
    // A copy would close the same handle and remove the same file a second time.
    ContainerFile(const ContainerFile&) = delete;
    ContainerFile& operator=(const ContainerFile&) = delete;
    HANDLE handle() const { return handle_; }
    std::string WinPath() const { return tqwin::ToWindowsPath(path_.string()); }

private:
    fs::path path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

SContainerSpec Spec(std::vector<SPicture> pictures) {
    return SContainerSpec{kGaf004DefaultFormatId, kFileKey, kContentKey, std::move(pictures)};
}

// Opens a container and sets the content key; the loader is ready for picture operations.
struct Opened {
    // Declared before the loader, so the loader is destroyed first, while the handle it was given
    // is still open.
    ContainerFile file;
    CGaf004Loader loader;
    DWORD openCode;
    explicit Opened(const Bytes& container, std::size_t prefix = 0) : file(container, prefix) {
        openCode = loader.OpenHandle(file.handle(), kFileKey.data(), static_cast<DWORD>(kFileKey.size()));
        // A failed open skips the key, and openCode keeps the reason for the tests that expect
        // one.
        if (openCode == GR_OK) loader.SetKey(kContentKey.data(), static_cast<DWORD>(kContentKey.size()));
    }
};

// An alphaMask of 0 describes a target without alpha. The target borrows mem, which must hold
// width times height pixels and must not be resized while in use.
SGaf004Target ArgbTarget(std::vector<DWORD>& mem, DWORD width, DWORD alphaMask = 0xff000000) {
    SGaf004Target t{};
    t.size = GAF004_TARGET_SIZE;
    t.kind = GAF004_TARGET_MASKED;
    t.pitch = width * 4;
    t.red = 0xff0000;
    t.green = 0xff00;
    t.blue = 0xff;
    t.alpha = alphaMask;
    t.bytesPerPixel = 4;
    t.pixels = reinterpret_cast<BYTE*>(mem.data());
    return t;
}

DWORD Argb(const Picture& p, DWORD x, DWORD y, DWORD alpha) {
    // Channels 0, 1 and 2 are red, green and blue: 1, 2, 3 with alpha 255 gives 0xFF010203. The
    // picture needs at least three channels.
    return alpha << 24 | DWORD{p.at(x, y, 0)} << 16 | DWORD{p.at(x, y, 1)} << 8 | p.at(x, y, 2);
}

Picture GrayOf(const Picture& p) {
    Picture g{p.width, p.height, 1, Bytes(std::size_t{p.width} * p.height)};
    // The inverse of channel 0 can never equal it, as 255 is odd, so an alpha value mixed up with
    // red shows in each pixel.
    for (DWORD y = 0; y < p.height; ++y)
        for (DWORD x = 0; x < p.width; ++x) g.pixels[y * p.width + x] = static_cast<BYTE>(255 - p.at(x, y, 0));
    return g;
}

TEST(Gaf004Loader, HeaderAndInfoBlock) {
    const Picture pic = MakePicture(4, 3, 3);
    const Bytes png = codectest::EncodePng(pic, 2);
    Opened o(gaf004tool::BuildGaf004(Spec({{gaf004tool::PictureChunk(0, png)}, {gaf004tool::PictureChunk(0, png)}})));
    ASSERT_EQ(o.openCode, GR_OK);
    EXPECT_EQ(o.loader.GetCount(), 2u);
    SGaf004Info info{};
    info.size = GAF004_INFO_SIZE;
    ASSERT_EQ(o.loader.GetInfo(&info), GR_OK);
    EXPECT_EQ(info.version, kGaf004Version);
    EXPECT_EQ(info.count, 2u);
    EXPECT_STREQ(info.identity, kGaf004DefaultFormatId);
    // The caller states the structure's size in this field, and a value other than the expected
    // one is refused.
    info.size = 76;
    EXPECT_EQ(o.loader.GetInfo(&info), GR_WRONG_SIZE);
    EXPECT_EQ(o.loader.GetInfo(nullptr), GR_NULL_ARGUMENT);

    SGaf004PictureInfo pi{};
    pi.size = GAF004_PICTURE_INFO_SIZE;
    ASSERT_EQ(o.loader.GetImageInfo(1, &pi), GR_OK);
    EXPECT_EQ(pi.index, 1u);
    EXPECT_EQ(pi.color.width, 4u);
    EXPECT_EQ(pi.color.height, 3u);
    EXPECT_EQ(pi.color.format, kGaf004StreamPng);
    EXPECT_EQ(pi.color.colorType, 2u);
    EXPECT_EQ(pi.color.streamSize, png.size());
    // A picture without an alpha chunk reports an alpha width of 0.
    EXPECT_EQ(pi.alpha.width, 0u);
    // The first index past the end is answered with GR_ABSENT here, while DecodeTo answers
    // GR_OUT_OF_RANGE for the same mistake.
    EXPECT_EQ(o.loader.GetImageInfo(2, &pi), GR_ABSENT);
    pi.size = 127;
    EXPECT_EQ(o.loader.GetImageInfo(0, &pi), GR_WRONG_SIZE);

    o.loader.Close();
    EXPECT_EQ(o.loader.GetCount(), 0u);
    // The size is made valid again, so that the missing container is the one reason left for a
    // refusal.
    pi.size = GAF004_PICTURE_INFO_SIZE;
    EXPECT_EQ(o.loader.GetImageInfo(0, &pi), GR_NOT_OPEN);
}

TEST(Gaf004Loader, OneAndTwoPassDecodes) {
    const Picture rgb = MakePicture(12, 10, 3);
    const Picture rgba = MakePicture(12, 10, 4, 7);
    const Picture alphaPic = GrayOf(rgb);
    const Bytes jpeg = codectest::EncodeJpeg(rgb, 2);
    // What the colour stream decodes to on its own, to compare the colour bits with.
    std::vector<DWORD> jpegColor(120);
    {
        // JPEG is lossy, so the expected colours come from a decode of the same stream and not
        // from rgb. The comparisons below can then be exact.
        Opened o(gaf004tool::BuildGaf004(Spec({{gaf004tool::PictureChunk(kGaf004StreamJpeg, jpeg)}})));
        SGaf004Target t = ArgbTarget(jpegColor, 12);
        ASSERT_EQ(o.loader.DecodeTo(0, &t, 1, nullptr, nullptr), GR_OK);
    }
    struct Case {
        const char* what;
        SPicture picture;
        DWORD flags;
        std::function<DWORD(DWORD, DWORD)> expect;
    };
    // Alpha comes from the EXAL stream if there is one, else from the colour stream's own alpha,
    // else it is 255. GAF004_TARGET_COLOR_ALPHA takes the EXAL stream out of that order.
    const Case cases[] = {
        {"RGB PNG without EXAL: alpha 255", {gaf004tool::PictureChunk(0, codectest::EncodePng(rgb, 2))}, 0,
         [&](DWORD x, DWORD y) { return Argb(rgb, x, y, 255); }},
        {"RGBA PNG without EXAL: alpha from the colour stream",
         {gaf004tool::PictureChunk(0, codectest::EncodePng(rgba, 6))}, 0,
         [&](DWORD x, DWORD y) { return Argb(rgba, x, y, rgba.at(x, y, 3)); }},
        {"JPEG colour and gray PNG EXAL",
         {gaf004tool::PictureChunk(kGaf004StreamJpeg, jpeg), gaf004tool::AlphaChunk(0, codectest::EncodePng(alphaPic, 0))},
         0, [&](DWORD x, DWORD y) { return (jpegColor[y * 12 + x] & 0xFFFFFF) | DWORD{alphaPic.at(x, y, 0)} << 24; }},
        {"flag bit 0 ignores EXAL",
         {gaf004tool::PictureChunk(kGaf004StreamJpeg, jpeg), gaf004tool::AlphaChunk(0, codectest::EncodePng(alphaPic, 0))},
         GAF004_TARGET_COLOR_ALPHA, [&](DWORD x, DWORD y) { return jpegColor[y * 12 + x]; }},
        {"RGBA PNG colour, EXAL replaces its alpha",
         {gaf004tool::PictureChunk(0, codectest::EncodePng(rgba, 6)), gaf004tool::AlphaChunk(0, codectest::EncodePng(alphaPic, 0))},
         0, [&](DWORD x, DWORD y) { return Argb(rgba, x, y, alphaPic.at(x, y, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened o(gaf004tool::BuildGaf004(Spec({c.picture})));
        ASSERT_EQ(o.openCode, GR_OK);
        // The fill value makes a pixel that the decode failed to write stand out.
        std::vector<DWORD> mem(120, 0x11111111u);
        SGaf004Target t = ArgbTarget(mem, 12);
        t.flags = c.flags;
        ASSERT_EQ(o.loader.DecodeTo(0, &t, 1, nullptr, nullptr), GR_OK);
        for (DWORD y = 0; y < 10; ++y)
            for (DWORD x = 0; x < 12; ++x) ASSERT_EQ(mem[y * 12 + x], c.expect(x, y)) << x << "," << y;
    }
}

TEST(Gaf004Loader, AlphaPassLeavesTargetsWithoutAlphaAlone) {
    const Picture rgb = MakePicture(6, 5, 3);
    const Picture a = GrayOf(rgb);
    Opened o(gaf004tool::BuildGaf004(Spec({{gaf004tool::PictureChunk(0, codectest::EncodePng(rgb, 2)),
                                            gaf004tool::AlphaChunk(kGaf004StreamJpeg, codectest::EncodeJpeg(a, 1))}})));
    // The top bytes of xrgb are preset to 0xAB to show that neither pass touches bits outside the
    // masks.
    std::vector<DWORD> argb(30, 0), xrgb(30, 0xAB000000u);
    std::vector<BYTE> alphaOnly(30, 0);
    // One call fills all three targets. The third borrows the set-up of the first and is turned
    // into an alpha plane below, so its pitch and pixel pointer must be replaced as well.
    SGaf004Target t[3] = {ArgbTarget(argb, 6), ArgbTarget(xrgb, 6, 0), ArgbTarget(argb, 6)};
    // An 8-bit alpha plane: only the alpha mask, fed from the EXAL stream.
    t[2].red = t[2].green = t[2].blue = 0;
    t[2].alpha = 0xff;
    t[2].bytesPerPixel = 1;
    // The old pitch of 24 would put row 4 at byte 96, far past the 30 bytes of alphaOnly.
    t[2].pitch = 6;
    t[2].pixels = alphaOnly.data();
    ASSERT_EQ(o.loader.DecodeTo(0, t, 3, nullptr, nullptr), GR_OK);
    for (DWORD y = 0; y < 5; ++y)
        for (DWORD x = 0; x < 6; ++x) {
            const DWORD i = y * 6 + x;
            EXPECT_EQ(xrgb[i], Argb(rgb, x, y, 0xAB)) << "no alpha mask: the top byte is kept";
            EXPECT_EQ(argb[i] & 0xFFFFFF, Argb(rgb, x, y, 0) & 0xFFFFFF);
            // The alpha went through lossy JPEG, hence the tolerance of 8 against the source. The
            // plane and the ARGB target receive the same decoded value, so they must agree
            // exactly.
            EXPECT_NEAR(static_cast<int>(argb[i] >> 24), a.at(x, y, 0), 8) << "gray JPEG alpha";
            EXPECT_EQ(alphaOnly[i], argb[i] >> 24);
        }
}

// Targets are sized from the colour picture: an alpha picture of another size is refused before
// anything is written (a larger one used to write its rows past the target).
TEST(Gaf004Loader, AlphaPictureOfAnotherSizeIsRefused) {
    const Picture rgb = MakePicture(2, 2, 3);
    // One alpha picture is larger both ways, one has the right width but an extra row, and one has
    // the right height but a column too few. A check of one dimension alone would let one of the
    // last two through.
    for (const auto& [w, h] : {std::pair{100u, 100u}, std::pair{2u, 3u}, std::pair{1u, 2u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Picture alpha = MakePicture(w, h, 1);
        for (DWORD format : {0u, kGaf004StreamJpeg}) {
            const Bytes stream = format ? codectest::EncodeJpeg(alpha, 1) : codectest::EncodePng(alpha, 0);
            Opened o(gaf004tool::BuildGaf004(Spec({{gaf004tool::PictureChunk(0, codectest::EncodePng(rgb, 2)),
                                                    gaf004tool::AlphaChunk(format, stream)}})));
            // The container still opens, as the sizes are compared once the picture is asked for.
            ASSERT_EQ(o.openCode, GR_OK);
            SGaf004PictureInfo pi{};
            pi.size = GAF004_PICTURE_INFO_SIZE;
            EXPECT_EQ(o.loader.GetImageInfo(0, &pi), GR_DAMAGED);
            std::vector<DWORD> mem(4, 0x11111111u);
            SGaf004Target t = ArgbTarget(mem, 2);
            EXPECT_EQ(o.loader.DecodeTo(0, &t, 1, nullptr, nullptr), GR_DAMAGED);
            // Even the colour pass must not have run: the target keeps its fill value in each
            // pixel.
            EXPECT_EQ(mem, std::vector<DWORD>(4, 0x11111111u));
        }
    }
}

TEST(Gaf004Loader, RecordTagsCommentsMosaicAndStreams) {
    const Bytes png = codectest::EncodePng(MakePicture(5, 4, 3), 2);
    const Bytes other = codectest::EncodePng(MakePicture(2, 2, 1), 0);
    const Bytes alpha = codectest::EncodePng(MakePicture(5, 4, 1), 0);
    const Bytes mosaic = gaf004tool::BuildMosaicBlock({{0, {10, 20, 5, 6}}});
    SPicture pic = {
        gaf004tool::RawChunk("XTRA", Bytes(33, 7)),  // unknown chunk: skipped by its size
        gaf004tool::PictureChunk(0, png),           // sub-entry 0
        gaf004tool::TagChunk("chara\\face01.png"),
        gaf004tool::PictureChunk(0, other),  // second PICT: skipped
        gaf004tool::MosaicChunk(mosaic),     // sub-entry 1
        gaf004tool::AlphaChunk(0, alpha),    // sub-entry 2
        gaf004tool::TagChunk("mosaic"),
        gaf004tool::CommentChunk("a comment"),
        gaf004tool::CommentChunk("second comment"),
        gaf004tool::TagChunk("alpha"),
        gaf004tool::TagChunk("fourth"),  // beyond three tags: skipped
    };
    Opened o(gaf004tool::BuildGaf004(Spec({pic, {gaf004tool::PictureChunk(0, png)}})));
    ASSERT_EQ(o.openCode, GR_OK);
    SGaf004PictureInfo pi{};
    pi.size = GAF004_PICTURE_INFO_SIZE;
    ASSERT_EQ(o.loader.GetImageInfo(0, &pi), GR_OK);
    const SGaf004PictureRecord& r = pi.record;
    // Entry numbers count the chunks in use in file order: colour 0, mosaic 1, alpha 2. The
    // unknown chunk and the second PICT get no number.
    EXPECT_EQ(r.colorEntry, 0);
    EXPECT_EQ(r.mosaicEntry, 1);
    EXPECT_EQ(r.alphaEntry, 2);
    EXPECT_EQ(r.tagCount, 3u);
    // A width of 5 belongs to the first PICT; the second one is 2 pixels wide.
    EXPECT_EQ(pi.color.width, 5u);
    EXPECT_EQ(pi.alpha.width, 5u);
    EXPECT_EQ(pi.alpha.colorType, 0u);
    EXPECT_EQ(r.mosaic.size, mosaic.size());

    char text[64];
    const char* const tags[3] = {"chara\\face01.png", "mosaic", "alpha"};
    for (DWORD k = 0; k < 3; ++k) {
        // Zeroing the buffer means the comparison finds the end of the text whatever the call
        // writes behind it.
        std::memset(text, 0, sizeof text);
        ASSERT_EQ(o.loader.ReadTag(0, k, text, sizeof text), GR_OK);
        EXPECT_STREQ(text, tags[k]);
    }
    EXPECT_EQ(o.loader.ReadTag(0, 3, text, sizeof text), GR_OUT_OF_RANGE);
    // "mosaic" has 6 characters, so 6 bytes are refused and 7 are enough.
    EXPECT_EQ(o.loader.ReadTag(0, 1, text, 6), GR_BUFFER_TOO_SMALL) << "no room for the terminating zero";
    std::memset(text, 0, sizeof text);
    EXPECT_EQ(o.loader.ReadTag(0, 1, text, 7), GR_OK);
    // Tag number 0 is within range, but the second picture has no tags, so the answer is GR_ABSENT
    // and not GR_OUT_OF_RANGE.
    EXPECT_EQ(o.loader.ReadTag(1, 0, text, sizeof text), GR_ABSENT);

    std::memset(text, 0, sizeof text);
    // Unlike ReadTag, ReadComment asks for no room for a terminator: "a comment" has 9 characters,
    // 8 bytes fail and 9 succeed. The end that EXPECT_STREQ needs comes from the zeroed buffer, so
    // a caller must supply it too.
    EXPECT_EQ(o.loader.ReadComment(0, text, 8), GR_BUFFER_TOO_SMALL);
    ASSERT_EQ(o.loader.ReadComment(0, text, 9), GR_OK);
    EXPECT_STREQ(text, "a comment");
    // The first picture has two comments and returns the first of them; this picture has none.
    EXPECT_EQ(o.loader.ReadComment(1, text, sizeof text), GR_ABSENT);

    Bytes buffer(mosaic.size());
    // A block is read whole or not at all: one byte less than its size is refused.
    EXPECT_EQ(o.loader.ReadMosaic(0, buffer.data(), static_cast<DWORD>(buffer.size() - 1)), GR_BUFFER_TOO_SMALL);
    ASSERT_EQ(o.loader.ReadMosaic(0, buffer.data(), static_cast<DWORD>(buffer.size())), GR_OK);
    EXPECT_EQ(buffer, mosaic);
    EXPECT_EQ(o.loader.ReadMosaic(1, buffer.data(), static_cast<DWORD>(buffer.size())), GR_ABSENT);

    Bytes stream(png.size());
    ASSERT_EQ(o.loader.ReadPictureStream(0, stream.data(), static_cast<DWORD>(stream.size())), GR_OK);
    // The call returns the PNG exactly as it was encoded, without the stream header and CRC the
    // container puts around it.
    EXPECT_EQ(stream, png);
    EXPECT_EQ(o.loader.ReadPictureStream(0, stream.data(), static_cast<DWORD>(stream.size() - 1)), GR_BUFFER_TOO_SMALL);
    stream.resize(alpha.size());
    ASSERT_EQ(o.loader.ReadAlphaStream(0, stream.data(), static_cast<DWORD>(stream.size())), GR_OK);
    EXPECT_EQ(stream, alpha);
    EXPECT_EQ(o.loader.ReadAlphaStream(1, stream.data(), static_cast<DWORD>(stream.size())), GR_ABSENT);
    EXPECT_EQ(o.loader.ReadComment(0, nullptr, 10), GR_NULL_ARGUMENT);
}

TEST(Gaf004Loader, ContainerInsideAnArchiveAtABaseOffset) {
    const Picture pic = MakePicture(7, 5, 3);
    const Bytes container = gaf004tool::BuildGaf004(Spec({{gaf004tool::PictureChunk(0, codectest::EncodePng(pic, 2)),
                                                           gaf004tool::TagChunk("name")}}));
    for (std::size_t prefix : {std::size_t{0}, std::size_t{1000}}) {
        SCOPED_TRACE(prefix);
        Opened o(container, prefix);
        ASSERT_EQ(o.openCode, GR_OK);
        std::vector<DWORD> mem(35);
        SGaf004Target t = ArgbTarget(mem, 7);
        ASSERT_EQ(o.loader.DecodeTo(0, &t, 1, nullptr, nullptr), GR_OK);
        // Index 34 is 4 * 7 + 6, the last pixel of the 7 x 5 picture, so the rows have been
        // decoded to the end.
        EXPECT_EQ(mem[34], Argb(pic, 6, 4, 255));
        SGaf004PictureInfo pi{};
        pi.size = GAF004_PICTURE_INFO_SIZE;
        ASSERT_EQ(o.loader.GetImageInfo(0, &pi), GR_OK);
        EXPECT_GE(pi.record.color.position, prefix + 74) << "positions are absolute file positions";
        // The trailer reader sees the same plain bytes at absolute positions.
        char name[8] = {};
        // The tag position is absolute, so with a prefix of 1000 it already includes the base and
        // must not have it added again.
        ASSERT_EQ(o.loader.SeekTo(pi.record.tags[0].position), GR_OK);
        WORD crc = 0;
        // Four bytes are read without a terminator; the zeros in name provide it.
        ASSERT_EQ(o.loader.ReadBlock(name, 4, nullptr, &crc), GR_OK);
        EXPECT_STREQ(name, "name");
    }
}

// Rewrites the plain 8 bytes of a scrambled {tag, u32} group and its CRC, as a writer with
// different values would have.
void RewriteGroup(Bytes& c, std::size_t at, const char* tag, DWORD value) {
    BYTE plain[8];
    std::memcpy(plain, tag, 4);
    // Numbers are little-endian in the container: 3 is stored as 03 00 00 00.
    for (int i = 0; i < 4; ++i) plain[4 + i] = static_cast<BYTE>(value >> (8 * i));
    // The scramble depends on the position, so `at` is both the index into c and the position for
    // the key. That holds for a container that starts at file position 0.
    Gaf004Scramble(plain, 8, at, kContentKey.data(), static_cast<DWORD>(kContentKey.size()));
    std::memcpy(&c[at], plain, 8);
    // The CRC covers the scrambled bytes, so it is taken after the copy into c. It is stored high
    // byte first, unlike the value.
    const WORD crc = Crc16Update(&c[at], 8, nullptr);
    c[at + 8] = static_cast<BYTE>(crc >> 8);
    c[at + 9] = static_cast<BYTE>(crc);
}

void RewriteStreamWord(Bytes& c, std::size_t at, DWORD word) {
    // Works like RewriteGroup on the 4-byte word that starts a stream. With its CRC it takes 6
    // bytes, and the encoded stream begins right behind them.
    BYTE plain[4];
    for (int i = 0; i < 4; ++i) plain[i] = static_cast<BYTE>(word >> (8 * i));
    Gaf004Scramble(plain, 4, at, kContentKey.data(), static_cast<DWORD>(kContentKey.size()));
    std::memcpy(&c[at], plain, 4);
    const WORD crc = Crc16Update(&c[at], 4, nullptr);
    c[at + 4] = static_cast<BYTE>(crc >> 8);
    c[at + 5] = static_cast<BYTE>(crc);
}

TEST(Gaf004Loader, EveryDamagedFieldIsDetected) {
    const Bytes png = codectest::EncodePng(MakePicture(6, 6, 3), 2);
    SLayout lay;
    // The writer reports where it put each field, so the cases below need no offsets of their own.
    const Bytes good = gaf004tool::BuildGaf004(
        Spec({{gaf004tool::PictureChunk(0, png), gaf004tool::TagChunk("tag"), gaf004tool::CommentChunk("note")}}), &lay);
    const auto& p = lay.pictures[0];
    const auto& pict = p.chunks[0];
    const auto& tag = p.chunks[1];
    // The reported size of a chunk's data includes its CRC, which therefore lies at size - 2 and
    // size - 1.
    const auto& note = p.chunks[2];
    // Names the call that must notice the damage.
    enum Where { Open, Decode, Tag, Comment };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        Where where;
        DWORD code;
    };
    // The position is captured by value because the returned function outlives this call. Flipping
    // one bit always changes the byte.
    auto flip = [](std::size_t at) { return [at](Bytes& c) { c[at] ^= 0x01; }; };
    // Flipped bytes are caught by a CRC or a fixed value. The rewritten groups and stream words
    // carry a matching CRC, so the check of the value itself must refuse them. The PNG case skips
    // the 6-byte stream header and then 40 bytes, which is past the 8-byte signature and the
    // 25-byte IHDR chunk.
    const Case cases[] = {
        {"magic", flip(0), Open, GR_BAD_HEADER},
        {"version 0x0301", [](Bytes& c) { c[4] = 0x01; }, Open, GR_UNSUPPORTED_VERSION},
        {"identity block", flip(10), Open, GR_BAD_HEADER},
        {"picture count", flip(lay.count), Open, GR_BAD_HEADER},
        {"filler before the table", flip(lay.count + 4), Open, GR_BAD_HEADER},
        {"offset table", flip(lay.table + 1), Open, GR_BAD_HEADER},
        {"header CRC", flip(lay.headerCrc + 1), Open, GR_BAD_HEADER},
        {"cut inside the header", [&](Bytes& c) { c.resize(lay.table); }, Open, GR_READ_ERROR},
        {"data set tag byte", flip(p.dataSet), Decode, GR_DAMAGED},
        {"data set CRC", flip(p.dataSet + 9), Decode, GR_DAMAGED},
        {"data set tag rewritten", [&](Bytes& c) { RewriteGroup(c, p.dataSet, "DSEX", 3); }, Decode, GR_DAMAGED},
        {"chunk count above 0x80000000", [&](Bytes& c) { RewriteGroup(c, p.dataSet, "DSET", 0x80000001u); }, Decode,
         GR_DAMAGED},
        {"chunk header byte", flip(pict.header + 5), Decode, GR_DAMAGED},
        {"chunk CRC", flip(pict.header + 8), Decode, GR_DAMAGED},
        {"chunk size above 0x80000000", [&](Bytes& c) { RewriteGroup(c, pict.header, "PICT", 0x80000001u); }, Decode,
         GR_BAD_HEADER},
        {"picture chunk too short", [&](Bytes& c) { RewriteGroup(c, pict.header, "PICT", 4); }, Decode, GR_DAMAGED},
        {"stream header byte", flip(pict.data + 2), Decode, GR_DAMAGED},
        {"stream header CRC", flip(pict.data + 5), Decode, GR_DAMAGED},
        {"stream format word low bits", [&](Bytes& c) { RewriteStreamWord(c, pict.data, 0x10001); }, Decode, GR_DAMAGED},
        {"stream kind 2", [&](Bytes& c) { RewriteStreamWord(c, pict.data, 0x20000); }, Decode, GR_UNSUPPORTED_STREAM},
        {"PNG data (its chunk CRC)", flip(pict.data + 6 + 40), Decode, GR_DAMAGED},
        {"data set cut short", [&](Bytes& c) { c.resize(note.header + 4); }, Decode, GR_READ_ERROR},
        {"tag text", flip(tag.data), Tag, GR_DAMAGED},
        {"tag CRC", flip(tag.data + tag.size - 1), Tag, GR_DAMAGED},
        {"comment text", flip(note.data + 1), Comment, GR_DAMAGED},
        {"comment CRC", flip(note.data + note.size - 2), Comment, GR_DAMAGED},
    };
    {
        // Shows that the refusals below come from the damage and not from the container as built.
        Opened o(good);
        ASSERT_EQ(o.openCode, GR_OK) << "the undamaged container reads";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        c.damage(bad);
        Opened o(bad);
        // A container that fails to open has no pictures to try, so these cases end here.
        if (c.where == Open) {
            EXPECT_EQ(o.openCode, c.code);
            EXPECT_EQ(o.loader.GetCount(), 0u) << "a failed open leaves the loader closed";
            continue;
        }
        // Opening reads the header part alone, so damage further back shows up no sooner than the
        // read of that picture.
        ASSERT_EQ(o.openCode, GR_OK);
        std::vector<DWORD> mem(36);
        SGaf004Target t = ArgbTarget(mem, 6);
        char text[16];
        switch (c.where) {
        case Decode: EXPECT_EQ(o.loader.DecodeTo(0, &t, 1, nullptr, nullptr), c.code); break;
        case Tag: EXPECT_EQ(o.loader.ReadTag(0, 0, text, sizeof text), c.code); break;
        case Comment: EXPECT_EQ(o.loader.ReadComment(0, text, sizeof text), c.code); break;
        default: break;
        }
    }
}

TEST(Gaf004Loader, KeysAndArguments) {
    const Bytes container = gaf004tool::BuildGaf004(Spec({{gaf004tool::PictureChunk(0, codectest::EncodePng(MakePicture(2, 2, 3), 2))}}));
    ContainerFile file(container);
    CGaf004Loader loader;
    EXPECT_EQ(loader.OpenHandle(file.handle(), nullptr, 0), GR_NO_KEY);
    // An open starts at the handle's current position, so the handle is put back to the
    // container's start before it is used again.
    SetFilePointer(file.handle(), 0, nullptr, FILE_BEGIN);
    EXPECT_EQ(loader.OpenHandle(INVALID_HANDLE_VALUE, kFileKey.data(), 4), GR_INVALID);
    Bytes wrongKey = Key("other.4ag");
    EXPECT_EQ(loader.OpenHandle(file.handle(), wrongKey.data(), static_cast<DWORD>(wrongKey.size())), GR_BAD_HEADER)
        << "another file key moves the table and the header CRC no longer checks";
    SetFilePointer(file.handle(), 0, nullptr, FILE_BEGIN);
    ASSERT_EQ(loader.OpenHandle(file.handle(), kFileKey.data(), static_cast<DWORD>(kFileKey.size())), GR_OK);

    std::vector<DWORD> mem(4);
    SGaf004Target t = ArgbTarget(mem, 2);
    SGaf004PictureInfo pi{};
    pi.size = GAF004_PICTURE_INFO_SIZE;
    // The file key is enough to open and count, but picture data needs the content key as well.
    EXPECT_EQ(loader.GetImageInfo(0, &pi), GR_NO_KEY) << "no content key yet";
    EXPECT_EQ(loader.DecodeTo(0, &t, 1, nullptr, nullptr), GR_NO_KEY);
    const BYTE one = 7;
    // The scramble takes positions modulo the key length less one, which leaves nothing to work
    // with for a single byte.
    EXPECT_EQ(loader.SetKey(&one, 1), GR_NULL_ARGUMENT) << "a one-byte key is refused";
    EXPECT_EQ(loader.SetKey(nullptr, 8), GR_NULL_ARGUMENT);
    // The two refused keys must not count as set.
    EXPECT_EQ(loader.DecodeTo(0, &t, 1, nullptr, nullptr), GR_NO_KEY);
    ASSERT_EQ(loader.SetKey(kContentKey.data(), static_cast<DWORD>(kContentKey.size())), GR_OK);
    EXPECT_EQ(loader.DecodeTo(0, &t, 1, nullptr, nullptr), GR_OK);
    // The container holds one picture, so 1 is the first index past the end.
    EXPECT_EQ(loader.DecodeTo(1, &t, 1, nullptr, nullptr), GR_OUT_OF_RANGE);
    t.size = 51;
    EXPECT_EQ(loader.DecodeTo(0, &t, 1, nullptr, nullptr), GR_WRONG_SIZE);
    t.size = GAF004_TARGET_SIZE;
    t.kind = GAF004_TARGET_RGBA32;
    EXPECT_EQ(loader.DecodeTo(0, &t, 1, nullptr, nullptr), GR_NULL_ARGUMENT) << "row decodes take kind 7 only";
    // FreeBuffers also drops the content key, so SetKey must be called again before pictures can
    // be read.
    loader.FreeBuffers();
    EXPECT_EQ(loader.GetImageInfo(0, &pi), GR_NO_KEY);

    CGaf004Loader byName;
    EXPECT_EQ(byName.OpenFile((file.WinPath() + ".missing").c_str(), kFileKey.data(),
                              static_cast<DWORD>(kFileKey.size())),
              GR_FILE_NOT_FOUND);
    // This opens the file by path while the first loader's handle is still open, which works
    // because that handle shares read access.
    EXPECT_EQ(byName.OpenFile(file.WinPath().c_str(), kFileKey.data(), static_cast<DWORD>(kFileKey.size())), GR_OK);
    EXPECT_EQ(byName.GetCount(), 1u);

    // The pointer starts with an unusable value, so the GetCount call below works only if the
    // factory has stored an object in it.
    IGaf004Loader* created = reinterpret_cast<IGaf004Loader*>(1);
    // The upper half of the version is checked apart from the lower: 0xa0001 fails on the family
    // 0xa, while 0xb0201 passes that test and fails on the minor part.
    EXPECT_EQ(CreateGaf004Loader(0xa0001, &created), GR_VERSION_FAMILY);
    EXPECT_EQ(CreateGaf004Loader(0xb0201, &created), GR_VERSION_MINOR);
    EXPECT_EQ(CreateGaf004Loader(0xb0001, nullptr), GR_INVALID);
    ASSERT_EQ(CreateGaf004Loader(GAF004_INTERFACE_VERSION, &created), GR_OK);
    EXPECT_EQ(created->GetCount(), 0u);
    // An object from the factory goes back through this function and not through delete.
    DestroyGaf004Loader(created);
}

TEST(Gaf004Loader, CancelBetweenDecodeSteps) {
    const Picture rgb = MakePicture(4, 3, 3);
    Opened o(gaf004tool::BuildGaf004(Spec({{gaf004tool::PictureChunk(0, codectest::EncodePng(rgb, 2)),
                                            gaf004tool::AlphaChunk(0, codectest::EncodePng(GrayOf(rgb), 0))}})));
    struct Counter {
        int stopAt;
        int calls = 0;
    };
    // Without captures the lambda converts to a plain function pointer, so its state travels
    // through `data`. Calls are counted from 1, so a stopAt of -1 never cancels.
    auto cancel = [](void* data) {
        auto* c = static_cast<Counter*>(data);
        return ++c->calls == c->stopAt ? 1 : 0;
    };
    // Count the points of a full decode, then stop at each of them.
    Counter all{-1};
    std::vector<DWORD> mem(12);
    SGaf004Target t = ArgbTarget(mem, 4);
    ASSERT_EQ(o.loader.DecodeTo(0, &t, 1, cancel, &all), GR_OK);
    // Guards the loop below against passing with hardly any cancel points to try.
    ASSERT_GT(all.calls, 10);
    for (int stopAt = 1; stopAt <= all.calls; ++stopAt) {
        Counter c{stopAt};
        // The same loader is used for each round, so a cancelled decode must leave it fit for the
        // next one.
        EXPECT_EQ(o.loader.DecodeTo(0, &t, 1, cancel, &c), GR_CANCELLED) << stopAt;
        // Once cancelled, the decode must not ask again.
        EXPECT_EQ(c.calls, stopAt);
    }
}

TEST(Gaf004Loader, PerPixelDecodeIntoFixedLayouts) {
    const Picture rgba = MakePicture(5, 3, 4);
    for (bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "jpeg" : "png");
        // JPEG carries no alpha, so that round starts from a three-channel picture and expects
        // alpha 255.
        const Picture src = jpeg ? MakePicture(5, 3, 3) : rgba;
        const Bytes stream = jpeg ? codectest::EncodeJpeg(src, 2, 100) : codectest::EncodePng(src, 6);
        Opened o(gaf004tool::BuildGaf004(Spec({{gaf004tool::PictureChunk(jpeg ? kGaf004StreamJpeg : 0, stream)}})));
        std::vector<BYTE> bgra(5 * 3 * 4), luma(5 * 3);
        SGaf004Target t[2] = {};
        t[0].size = t[1].size = GAF004_TARGET_SIZE;
        t[0].kind = GAF004_TARGET_RGBA32;
        // For this kind the colour fields are byte offsets within a pixel and not masks: blue at
        // 0, green at 1, red at 2, alpha at 3.
        t[0].red = 2, t[0].green = 1, t[0].blue = 0, t[0].alpha = 3;
        t[0].pitch = 20;
        t[0].pixels = bgra.data();
        t[1].kind = GAF004_TARGET_LUMA8;
        t[1].pitch = 5;
        t[1].pixels = luma.data();
        std::vector<DWORD> rows;
        auto progress = [](DWORD row, DWORD height, void* data) {
            // Row and height are packed into one number: rows 0, 1 and 2 of height 3 give 3, 103
            // and 203, which also proves one call per row in ascending order.
            static_cast<std::vector<DWORD>*>(data)->push_back(row * 100 + height);
            return 0;
        };
        ASSERT_EQ(o.loader.DecodeImage(0, t, 2, progress, &rows), GR_OK);
        EXPECT_EQ(rows, (std::vector<DWORD>{3, 103, 203}));
        for (DWORD y = 0; y < 3; ++y)
            for (DWORD x = 0; x < 5; ++x) {
                const BYTE* p = &bgra[y * 20 + x * 4];
                // PNG must match exactly; JPEG loses some accuracy even at quality 100.
                const int tol = jpeg ? 12 : 0;
                EXPECT_NEAR(p[2], src.at(x, y, 0), tol);
                EXPECT_NEAR(p[1], src.at(x, y, 1), tol);
                EXPECT_NEAR(p[0], src.at(x, y, 2), tol);
                EXPECT_EQ(p[3], jpeg ? 255 : src.at(x, y, 3));
                // The weights add up to 65536, so white stays 255 after the shift. The formula is
                // applied to the decoded colours and not to the source, so it holds exactly for
                // JPEG too.
                EXPECT_EQ(luma[y * 5 + x], (19595u * p[2] + 38469u * p[1] + 7472u * p[0]) >> 16);
            }
        EXPECT_EQ(o.loader.DecodeImage(0, t, 2, nullptr, nullptr), GR_INVALID) << "without progress: kind 7 only";
        // A picture index past the end is reported as GR_NULL_ARGUMENT here, not as
        // GR_OUT_OF_RANGE as in DecodeTo.
        EXPECT_EQ(o.loader.DecodeImage(1, t, 2, progress, &rows), GR_NULL_ARGUMENT);
        // One target of an unknown kind is enough to refuse the call, although the first target is
        // still valid.
        t[1].kind = 9;
        EXPECT_EQ(o.loader.DecodeImage(0, t, 2, progress, &rows), GR_NOT_IMPLEMENTED);
    }
}

}  // namespace
