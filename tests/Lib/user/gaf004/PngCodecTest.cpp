/*
 * Sends pictures through the PNG writer and back through the loader in memory, and feeds the
 * loader hand-built, damaged and cancelled streams. A picture rectangle is written into a
 * MemorySink, its bytes are served again by a MemorySource, and the decoded A8R8G8B8 pixels are
 * compared with values computed from the picture. The loader needs SetSource before it reads or
 * decodes, and the writer needs SetOutput before Write; calls out of that order must be refused.
 * Target buffers are often filled with a marker first, so pixels that were not written can be told
 * apart.
 */
#include "Lib/user/gaf004/PngLoader.h"
#include "Lib/user/gaf004/PngWriter.h"

#include "tests/Lib/user/gaf004/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

using namespace codectest;

namespace {

// Returns the PNG stream of the given part of a picture. It uses EXPECT because gtest's ASSERT
// macros return without a value and do not compile in a function that has a result.
Bytes WriteWithOurWriter(const Picture& pic, DWORD colorType, RECT rect) {
    IPngWriter* writer = nullptr;
    EXPECT_EQ(CreatePngWriter(GAF004_INTERFACE_VERSION, &writer), GR_OK);
    MemorySink sink;
    EXPECT_EQ(writer->SetOutput(SinkWrite, SinkFlush, 0, 0, &sink), GR_OK);
    // The callback's data pointer is not const, hence the cast; the picture travels through it to
    // PicturePixels.
    EXPECT_EQ(writer->Write(&rect, PicturePixels, const_cast<Picture*>(&pic), colorType), GR_OK);
    DestroyPngWriter(writer);
    return sink.bytes;
}

// Expected A8R8G8B8 value of a picture pixel by its channel count.
DWORD ExpectedArgb(const Picture& p, DWORD x, DWORD y) {
    // Widening to an unsigned DWORD comes before the shifts: an alpha of 128 or more shifted left
    // by 24 as an int would reach the sign bit.
    auto c = [&](DWORD i) { return DWORD{p.at(x, y, i)}; };
    // One and two channels repeat the gray value in red, green and blue. One and three channels
    // have no alpha and come out opaque.
    switch (p.channels) {
    case 1: return 0xFF000000u | c(0) << 16 | c(0) << 8 | c(0);
    case 2: return c(1) << 24 | c(0) << 16 | c(0) << 8 | c(0);
    case 3: return 0xFF000000u | c(0) << 16 | c(1) << 8 | c(2);
    default: return c(3) << 24 | c(0) << 16 | c(1) << 8 | c(2);
    }
}

// Keeps the result code together with the pixels, so a test can look at what was written even when
// the decode failed or was cancelled.
struct Decoded {
    DWORD code;
    std::vector<DWORD> argb;
};

// Decodes with a fresh loader on each call. The source is taken by reference, so the caller can
// read its counters afterwards, and it may have been partly read before: the round-trip test
// passes one whose header another loader has already taken.
Decoded DecodeArgb(MemorySource& src, DWORD width, DWORD height, Gaf004CancelCallback cancel = nullptr,
                   void* cancelData = nullptr) {
    CPngLoader loader;
    loader.SetSource(PngRead, PngRewind, 0, 0, &src);
    // The marker 0x12345678 has alpha 0x12, so it cannot be mistaken for a pixel of an opaque
    // picture, whose alpha is 0xFF.
    Decoded d{0, std::vector<DWORD>(std::size_t{width} * height, 0x12345678u)};
    SDecodeTarget t = Argb32Target(d.argb, width);
    d.code = loader.DecodeTo(&t, 1, cancel, cancelData);
    return d;
}

// Pairs the PNG colour types 0, 4, 2 and 6 with 1, 2, 3 and 4 channels. The pictures are compared
// through both decode paths: whole rows into a target, and one callback per pixel.
TEST(PngCodec, WriterOutputDecodesBackInEveryColourType) {
    struct {
        DWORD colorType, channels;
    } const cases[] = {{0, 1}, {4, 2}, {2, 3}, {6, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colorType);
        const Picture full = MakePicture(13, 9, c.channels);
        // The rectangle's left and top reach the pixel source, which offsets into the picture.
        const RECT rect{3, 2, 13, 9};
        MemorySource src{WriteWithOurWriter(full, c.colorType, rect)};
        CPngLoader loader;
        ASSERT_EQ(loader.SetSource(PngRead, PngRewind, 0, 0, &src), GR_OK);
        ASSERT_EQ(loader.ReadInfo(), GR_OK);
        // Right and bottom are exclusive: 13 - 3 = 10 columns and 9 - 2 = 7 rows.
        EXPECT_EQ(loader.GetWidth(), 10u);
        EXPECT_EQ(loader.GetHeight(), 7u);
        EXPECT_EQ(loader.GetBitDepth(), 8u);
        EXPECT_EQ(loader.GetColorType(), c.colorType);
        EXPECT_EQ(loader.GetInterlaceType(), 0u);
        EXPECT_EQ(loader.HasAlpha() != 0, c.channels == 2 || c.channels == 4);

        Decoded d = DecodeArgb(src, 10, 7);
        ASSERT_EQ(d.code, GR_OK);
        for (DWORD y = 0; y < 7; ++y)
            for (DWORD x = 0; x < 10; ++x)
                ASSERT_EQ(d.argb[y * 10 + x], ExpectedArgb(full, x + 3, y + 2)) << x << "," << y;

        // The per-pixel path hands over the same pixels, row by row.
        struct Sink {
            const Picture* pic;
            DWORD next = 0;
            bool ok = true;
        } sink{&full};
        // The lambda captures nothing, so it can serve as a plain callback function, and its state
        // comes in through data. Comparing y * 10 + x with a running count proves row-by-row order
        // without gaps or repeats: x 4 in row 2 must be call number 24, counted from 0. Once ok is
        // false it stays false.
        auto perPixel = [](const SDecodePixel* p, void* data) {
            auto* s = static_cast<Sink*>(data);
            const DWORD argb = DWORD{p->alpha} << 24 | DWORD{p->red} << 16 | DWORD{p->green} << 8 | p->blue;
            s->ok = s->ok && p->width == 10 && p->height == 7 && p->y * 10 + p->x == s->next &&
                    argb == ExpectedArgb(*s->pic, p->x + 3, p->y + 2);
            ++s->next;
            return 0;
        };
        // The same loader decodes after its own ReadInfo, so reading the header first must not use
        // up the stream.
        ASSERT_EQ(loader.Decode(perPixel, &sink), GR_OK);
        EXPECT_EQ(sink.next, 70u);
        EXPECT_TRUE(sink.ok);
    }
}

// Two targets of different depth are filled from a single pass over the stream; each is converted
// from the source row by its own masks.
TEST(PngCodec, OneDecodeFillsSeveralTargets) {
    const Picture pic = MakePicture(5, 4, 3);
    MemorySource src{WriteWithOurWriter(pic, 2, RECT{0, 0, 5, 4})};
    std::vector<DWORD> argb(20);
    std::vector<WORD> rgb565(20, 0);
    SDecodeTarget t[2] = {Argb32Target(argb, 5), {}};
    // Copying the first target carries over its size, kind and other settings, so just the fields
    // that differ for 16-bit pixels follow.
    t[1] = t[0];
    t[1].pixels = reinterpret_cast<BYTE*>(rgb565.data());
    // The pitch counts bytes: 5 pixels of 2 bytes.
    t[1].pitch = 10;
    t[1].bytesPerPixel = 2;
    t[1].redMask = 0xf800;
    t[1].greenMask = 0x7e0;
    t[1].blueMask = 0x1f;
    t[1].alphaMask = 0;
    CPngLoader loader;
    loader.SetSource(PngRead, PngRewind, 0, 0, &src);
    ASSERT_EQ(loader.DecodeTo(t, 2, nullptr, nullptr), GR_OK);
    for (DWORD i = 0; i < 20; ++i) {
        const DWORD x = i % 5, y = i / 5;
        EXPECT_EQ(argb[i], ExpectedArgb(pic, x, y));
        // Channels are cut to 5, 6 and 5 bits by dropping the low bits, not by rounding.
        const WORD expect = static_cast<WORD>((pic.at(x, y, 0) >> 3) << 11 | (pic.at(x, y, 1) >> 2) << 5 |
                                              (pic.at(x, y, 2) >> 3));
        EXPECT_EQ(rgb565[i], expect);
    }
}

// Covers bit depths and palettes through streams built by EncodeRawPng, which takes a function
// that supplies each sample. The odd widths are deliberate edge cases: 11 one-bit or 7 two-bit
// pixels end in the middle of a byte.
TEST(PngCodec, StreamShapesTheDecodersWalk) {
    // Gives neighbouring pixels, rows and channels different 8-bit values; for x 36 the product
    // 1332 wraps to 52.
    auto ramp = [](DWORD x, DWORD y, DWORD c) { return (x * 37 + y * 11 + c * 5) & 0xFF; };
    struct Case {
        const char* what;
        RawPngSpec spec;
        // Expected A8R8G8B8 of (x, y).
        std::function<DWORD(DWORD, DWORD)> expect;
    };
    // Three RGB triplets. Expectation lambdas hold the palette and the ramp by reference, so both
    // must outlive the table.
    const std::vector<BYTE> pal = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // The 16-bit cases put the ramp in the high byte and a fixed pattern in the low one, which
    // must be cut off: sample 0x00A5 becomes 0, where rounding to the nearest 8-bit value would
    // give 1. Four-bit gray is multiplied by 17, so 12 becomes 204 and 15 would reach 255.
    const Case cases[] = {
        {"16-bit RGB decodes like its 8-bit reduction",
         {6, 3, 2, 16, false, {}, {}, [&](DWORD x, DWORD y, DWORD c) { return ramp(x, y, c) << 8 | 0xA5; }},
         [&](DWORD x, DWORD y) { return 0xFF000000u | ramp(x, y, 0) << 16 | ramp(x, y, 1) << 8 | ramp(x, y, 2); }},
        {"16-bit RGBA decodes like its 8-bit reduction",
         {37, 3, 6, 16, false, {}, {}, [&](DWORD x, DWORD y, DWORD c) { return ramp(x, y, c) << 8 | 0x5A; }},
         [&](DWORD x, DWORD y) {
             return ramp(x, y, 3) << 24 | ramp(x, y, 0) << 16 | ramp(x, y, 1) << 8 | ramp(x, y, 2);
         }},
        {"16-bit gray with alpha decodes like its 8-bit reduction",
         {19, 2, 4, 16, false, {}, {}, [&](DWORD x, DWORD y, DWORD c) { return ramp(x, y, c) << 8 | 0x33; }},
         [&](DWORD x, DWORD y) { return ramp(x, y, 1) << 24 | ramp(x, y, 0) * 0x010101u; }},
        {"1-bit gray is expanded to 0 and 255",
         {11, 2, 0, 1, false, {}, {}, [](DWORD x, DWORD y, DWORD) { return (x + y) & 1; }},
         [](DWORD x, DWORD y) { return (x + y) & 1 ? 0xFFFFFFFFu : 0xFF000000u; }},
        {"4-bit gray is scaled",
         {5, 2, 0, 4, false, {}, {}, [](DWORD x, DWORD, DWORD) { return x * 3; }},
         [](DWORD x, DWORD) { return 0xFF000000u | (x * 3 * 17) * 0x010101u; }},
        {"2-bit palette indexes are unpacked, transparency not applied",
         {7, 2, 3, 2, false, pal, {0, 0, 0}, [](DWORD x, DWORD, DWORD) { return x % 3; }},
         [&](DWORD x, DWORD) {
             // The transparency list marks all three entries as fully transparent, yet alpha 255
             // is expected. Pixel 1 takes entry 1 (40, 50, 60) and becomes 0xFF28323C.
             const DWORD i = x % 3;
             return 0xFF000000u | DWORD{pal[3 * i]} << 16 | DWORD{pal[3 * i + 1]} << 8 | pal[3 * i + 2];
         }},
        {"palette indexes beyond the palette take its last entry",
         {4, 1, 3, 8, false, pal, {}, [](DWORD x, DWORD, DWORD) { return x * 2; }},
         [&](DWORD x, DWORD) {
             // The samples are 0, 2, 4 and 6, but the palette ends at entry 2. The last two
             // therefore show entry 2, the same clamping that PadPalette provides.
             const DWORD i = x * 2 < 3 ? x * 2 : 2;
             return 0xFF000000u | DWORD{pal[3 * i]} << 16 | DWORD{pal[3 * i + 1]} << 8 | pal[3 * i + 2];
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySource src{EncodeRawPng(c.spec)};
        Decoded d = DecodeArgb(src, c.spec.width, c.spec.height);
        ASSERT_EQ(d.code, GR_OK);
        for (DWORD y = 0; y < c.spec.height; ++y)
            for (DWORD x = 0; x < c.spec.width; ++x)
                EXPECT_EQ(d.argb[y * c.spec.width + x], c.expect(x, y)) << x << "," << y;
    }
}

// One decode serves three kinds of target at once: the palette as colours, the picture as colours,
// and the bare indexes. Afterwards the same targets meet a picture that has no palette.
TEST(PngCodec, PaletteTargetsAndRawIndexTargets) {
    const std::vector<BYTE> pal = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The transparency values 0, 128 and 255 must not reach the output; the palette entries are
    // expected with alpha 255.
    RawPngSpec spec{4, 2, 3, 8, false, pal, {0, 128, 255}, [](DWORD x, DWORD y, DWORD) { return (x + y) % 3; }};
    MemorySource src{EncodeRawPng(spec)};
    std::vector<DWORD> paletteOut(4, 0xCCCCCCCCu), pixels(8);
    std::vector<BYTE> indexes(8, 0xEE);
    SDecodeTarget t[3] = {Argb32Target(paletteOut, 4), Argb32Target(pixels, 4), Argb32Target(pixels, 4)};
    // The targets start as ordinary 32-bit ones. The third is then redirected to a byte buffer,
    // and its pitch and pixel size must change with it, as raw indexes take one byte each.
    t[0].kind = DECODE_TARGET_PALETTE;
    t[2].kind = DECODE_TARGET_RAW_INDEX;
    t[2].pixels = indexes.data();
    t[2].pitch = 4;
    t[2].bytesPerPixel = 1;
    CPngLoader loader;
    loader.SetSource(PngRead, PngRewind, 0, 0, &src);
    ASSERT_EQ(loader.DecodeTo(t, 3, nullptr, nullptr), GR_OK);
    // Three entries are written and the fourth slot keeps its marker, so the palette target is
    // filled to the palette's real length and not padded.
    EXPECT_EQ(paletteOut, (std::vector<DWORD>{0xFF010203u, 0xFF040506u, 0xFF070809u, 0xCCCCCCCCu}));
    EXPECT_EQ(pixels[1], 0xFF040506u);
    EXPECT_EQ(indexes, (std::vector<BYTE>{0, 1, 2, 0, 1, 2, 0, 1}));

    // On a picture without a palette: a palette target gets nothing, a raw-index target fails the rows.
    const Picture rgb = MakePicture(3, 2, 3);
    MemorySource plain{WriteWithOurWriter(rgb, 2, RECT{0, 0, 3, 2})};
    // A new SetSource replaces the earlier stream, so one loader can be used for several pictures.
    loader.SetSource(PngRead, PngRewind, 0, 0, &plain);
    std::fill(paletteOut.begin(), paletteOut.end(), 0xCCCCCCCCu);
    ASSERT_EQ(loader.DecodeTo(&t[0], 1, nullptr, nullptr), GR_OK);
    EXPECT_EQ(paletteOut, std::vector<DWORD>(4, 0xCCCCCCCCu));
    // The descriptor itself is acceptable. The code matches what the RGB row converter returns at
    // entry 5, the raw-index entry.
    EXPECT_EQ(loader.DecodeTo(&t[2], 1, nullptr, nullptr), GR_UNSUPPORTED_TARGET);
    SDecodeTarget two = t[1];
    two.kind = DECODE_TARGET_TWO_CHANNEL;
    // Two-channel targets pass PrepareDecodeTarget for PNG, but decoding into one is refused.
    EXPECT_EQ(loader.DecodeTo(&two, 1, nullptr, nullptr), GR_NOT_IMPLEMENTED);
}

// Walks the chunks to the first one of the given type and spoils its CRC. After the 8-byte
// signature a chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, so it
// takes 12 + len bytes. The stream is passed by value, which leaves the caller's copy intact.
Bytes DamageChunkCrc(Bytes png, const char* type) {
    for (std::size_t i = 8; i + 12 <= png.size();) {
        const DWORD len = DWORD{png[i]} << 24 | DWORD{png[i + 1]} << 16 | DWORD{png[i + 2]} << 8 | png[i + 3];
        if (std::memcmp(&png[i + 4], type, 4) == 0) {
            // This is the first CRC byte: for IHDR, with 13 data bytes at i = 8, it is byte 29.
            // XOR with a nonzero value is certain to change it.
            png[i + 8 + len] ^= 0x5A;
            return png;
        }
        i += 12 + len;
    }
    ADD_FAILURE() << "no chunk " << type;
    return png;
}

TEST(PngCodec, DamagedAndRefusedStreams) {
    const Picture pic = MakePicture(8, 8, 3);
    const Bytes good = WriteWithOurWriter(pic, 2, RECT{0, 0, 8, 8});
    Bytes notPng = good;
    // Byte 1 of the PNG signature is 'P', so the stream fails at its very start while the rest
    // stays valid.
    notPng[1] = 'X';
    // Valid apart from interlacing, so the refusal can be put down to that alone.
    RawPngSpec interlaced{8, 8, 2, 8, true, {}, {}, [](DWORD x, DWORD, DWORD) { return x; }};
    struct Case {
        const char* what;
        Bytes stream;
        // Number of bytes the source may hand out; SIZE_MAX sets no limit. A limit of 20 covers
        // the signature, the length and type of IHDR, and 4 of its 13 data bytes, so it ends
        // inside the header.
        std::size_t limit;
        DWORD code;
    } const cases[] = {
        {"truncated in the picture data", good, good.size() / 2, GR_READ_ERROR},
        {"truncated in the header", good, 20, GR_READ_ERROR},
        {"damaged header CRC", DamageChunkCrc(good, "IHDR"), SIZE_MAX, GR_DAMAGED},
        {"damaged data CRC", DamageChunkCrc(good, "IDAT"), SIZE_MAX, GR_DAMAGED},
        {"not a PNG stream", notPng, SIZE_MAX, GR_DAMAGED},
        {"interlaced", EncodeRawPng(interlaced), SIZE_MAX, GR_UNSUPPORTED_IMAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySource src{c.stream};
        src.limit = c.limit;
        Decoded d = DecodeArgb(src, 8, 8);
        EXPECT_EQ(d.code, c.code);
        // An interlaced picture has to be refused before the first row. For the other failures the
        // target's contents are not checked.
        if (c.code == GR_UNSUPPORTED_IMAGE) {
            EXPECT_EQ(d.argb, std::vector<DWORD>(64, 0x12345678u)) << "no row written";
        }
    }
}

// The header's size drives libpng's allocations: pictures wider or taller than the program can use
// are refused when the header is read.
TEST(PngCodec, PicturesBeyondTheEdgeLimitAreRefused) {
    // The limit of 16384 is inclusive and applies to width and height separately. Keeping the
    // other edge at 1 makes the streams small and shows that it is the edge that counts, not the
    // area.
    for (const auto& [w, h, ok] : {std::tuple{16384u, 1u, true}, std::tuple{16385u, 1u, false},
                                   std::tuple{1u, 16385u, false}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        RawPngSpec spec{w, h, 0, 8, false, {}, {}, [](DWORD, DWORD, DWORD) { return 0u; }};
        MemorySource src{EncodeRawPng(spec)};
        CPngLoader loader;
        ASSERT_EQ(loader.SetSource(PngRead, PngRewind, 0, 0, &src), GR_OK);
        // Checks acceptance or refusal without fixing the error code.
        EXPECT_EQ(loader.ReadInfo() == GR_OK, ok);
    }
}

// Feeds bad calls to a loader in sequence. Without a source the decode calls report
// GR_NO_CALLBACKS; once one is set, null pointers, a target count of 0 and bad descriptors each
// get their own code.
TEST(PngCodec, ArgumentsAreCheckedBeforeTheStreamIsRead) {
    CPngLoader loader;
    std::vector<DWORD> mem(4);
    SDecodeTarget t = Argb32Target(mem, 2);
    EXPECT_EQ(loader.ReadInfo(), GR_NO_CALLBACKS);
    EXPECT_EQ(loader.DecodeTo(&t, 1, nullptr, nullptr), GR_NO_CALLBACKS);
    EXPECT_EQ(loader.Decode([](const SDecodePixel*, void*) { return 0; }, nullptr), GR_NO_CALLBACKS);
    MemorySource src{WriteWithOurWriter(MakePicture(2, 2, 3), 2, RECT{0, 0, 2, 2})};
    EXPECT_EQ(loader.SetSource(nullptr, PngRewind, 0, 0, &src), GR_NULL_ARGUMENT);
    EXPECT_EQ(loader.SetSource(PngRead, PngRewind, 0, 0, &src), GR_OK);
    EXPECT_EQ(loader.DecodeTo(nullptr, 1, nullptr, nullptr), GR_NULL_ARGUMENT);
    EXPECT_EQ(loader.DecodeTo(&t, 0, nullptr, nullptr), GR_NULL_ARGUMENT);
    EXPECT_EQ(loader.Decode(nullptr, nullptr), GR_NULL_ARGUMENT);
    // The fields are spoiled one at a time and the size is restored first, because a wrong size
    // has its own code and would hide the bad pixel size.
    t.size = 56;
    EXPECT_EQ(loader.DecodeTo(&t, 1, nullptr, nullptr), GR_WRONG_SIZE);
    t.size = DECODE_TARGET_SIZE;
    t.bytesPerPixel = 5;
    EXPECT_EQ(loader.DecodeTo(&t, 1, nullptr, nullptr), GR_INVALID);
    // The counters cover the whole sequence, so the successful SetSource must not read or rewind
    // either.
    EXPECT_EQ(src.reads, 0);
    EXPECT_EQ(src.rewinds, 0);
}

TEST(PngCodec, CancelPoints) {
    const DWORD w = 4, h = 3;
    const Bytes stream = WriteWithOurWriter(MakePicture(w, h, 3), 2, RECT{0, 0, 4, 3});
    // Asked after opening, after the header, before the palette step, before the row loop, before
    // each of the 3 rows and after the last: 8 points.
    struct Counter {
        // Number of the call at which the callback asks to stop, counted from 1.
        int stopAt;
        int calls = 0;
    };
    auto cancel = [](void* data) {
        auto* c = static_cast<Counter*>(data);
        // Asks to stop at exactly one call. If the loader went on and asked again, the count would
        // pass stopAt and the check after the decode would fail.
        return ++c->calls == c->stopAt ? 1 : 0;
    };
    // Stops at each of the 8 points in turn. The ninth is never reached, so that run completes and
    // confirms the number of points.
    for (int stopAt = 1; stopAt <= 9; ++stopAt) {
        SCOPED_TRACE(stopAt);
        MemorySource src{stream};
        Counter counter{stopAt};
        Decoded d = DecodeArgb(src, w, h, cancel, &counter);
        if (stopAt == 9) {
            EXPECT_EQ(d.code, GR_OK);
            EXPECT_EQ(counter.calls, 8);
            continue;
        }
        EXPECT_EQ(d.code, GR_CANCELLED);
        EXPECT_EQ(counter.calls, stopAt);
        if (stopAt == 1) {
            EXPECT_EQ(src.reads, 0) << "stopped before the header";
        }
        // Rows decoded before the stop stay in the target.
        const int rowsWritten = stopAt <= 5 ? 0 : stopAt - 5;
        for (DWORD y = 0; y < h; ++y)
            EXPECT_EQ(d.argb[y * w] != 0x12345678u, static_cast<int>(y) < rowsWritten) << "row " << y;
    }
}

// First the calls that must be refused before output starts, then a sink that fails, then a normal
// write with the same writer.
TEST(PngCodec, WriterRefusalsAndFailures) {
    const Picture pic = MakePicture(4, 4, 3);
    CPngWriter writer;
    RECT rect{0, 0, 4, 4};
    EXPECT_EQ(writer.Write(&rect, PicturePixels, const_cast<Picture*>(&pic), 2), GR_NO_CALLBACKS);
    MemorySink sink;
    // The flush callback is required, not optional.
    EXPECT_EQ(writer.SetOutput(SinkWrite, nullptr, 0, 0, &sink), GR_NULL_ARGUMENT);
    ASSERT_EQ(writer.SetOutput(SinkWrite, SinkFlush, 0, 0, &sink), GR_OK);
    // Colour type 3 is PNG's palette type, which the writer does not produce.
    EXPECT_EQ(writer.Write(&rect, PicturePixels, const_cast<Picture*>(&pic), 3), GR_UNSUPPORTED_IMAGE);
    EXPECT_EQ(writer.Write(nullptr, PicturePixels, const_cast<Picture*>(&pic), 2), GR_NULL_ARGUMENT);
    EXPECT_EQ(writer.Write(&rect, nullptr, nullptr, 2), GR_NULL_ARGUMENT);
    // Left equals right, so the width is 0. The next rectangle has its bottom above its top and
    // gets the same code.
    RECT empty{2, 0, 2, 4};
    EXPECT_EQ(writer.Write(&empty, PicturePixels, const_cast<Picture*>(&pic), 2), GR_EMPTY_RECT);
    RECT flipped{0, 3, 4, 1};
    EXPECT_EQ(writer.Write(&flipped, PicturePixels, const_cast<Picture*>(&pic), 2), GR_EMPTY_RECT);
    // The refused calls must not have written even the PNG signature.
    EXPECT_TRUE(sink.bytes.empty());

    MemorySink failing;
    failing.failAfter = 2;
    failing.failCode = 11;
    writer.SetOutput(SinkWrite, SinkFlush, 0, 0, &failing);
    EXPECT_EQ(writer.Write(&rect, PicturePixels, const_cast<Picture*>(&pic), 2), GR_WRITE_ERROR);
    // The writer is reusable after a failure.
    MemorySink again;
    writer.SetOutput(SinkWrite, SinkFlush, 0, 0, &again);
    EXPECT_EQ(writer.Write(&rect, PicturePixels, const_cast<Picture*>(&pic), 2), GR_OK);
    EXPECT_FALSE(again.bytes.empty());
}

// Uses the same version rule as CheckGaf004InterfaceVersion: 0xb0007 passes because the low byte
// is free. The version given with the null output pointer is a valid one, so GR_INVALID is due to
// the pointer.
TEST(PngCodec, WriterFactoryChecksTheInterfaceVersion) {
    IPngWriter* w = reinterpret_cast<IPngWriter*>(1);
    EXPECT_EQ(CreatePngWriter(0xc0001, &w), GR_VERSION_FAMILY);
    EXPECT_EQ(CreatePngWriter(0xb0101, &w), GR_VERSION_MINOR);
    EXPECT_EQ(CreatePngWriter(0xb0001, nullptr), GR_INVALID);
    EXPECT_EQ(CreatePngWriter(0xb0007, &w), GR_OK);
    ASSERT_NE(w, nullptr);
    DestroyPngWriter(w);
    // Destroying a null writer must be harmless.
    DestroyPngWriter(nullptr);
}

}  // namespace
