/*
 * Encodes synthetic pictures with the JPEG writer, decodes them with the JPEG loader and compares
 * pixels and return codes. Data runs from a Picture through the writer into a MemorySink, whose
 * bytes then back a MemorySource that the loader reads through callbacks. Sinks and sources are
 * handed over as raw pointers, so they stay alive in the test for as long as the writer or loader
 * uses them. A writer needs Init before Write, and a loader needs SetSource before it reads; both
 * orders are tested as well.
 */
#include "Lib/user/gaf004/JpegLoader.h"
#include "Lib/user/gaf004/JpegWriter.h"

#include "tests/Lib/user/gaf004/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace codectest;

namespace {

// Uses EXPECT rather than ASSERT because a fatal assertion can't be used in a function that
// returns a value. After a failure it therefore still returns whatever bytes reached the sink.
Bytes WriteJpeg(const Picture& pic, DWORD colorSpace, int quality = 95) {
    CJpegWriter writer;
    MemorySink sink;
    EXPECT_EQ(writer.Init(SinkWrite, SinkFlush, &sink, 0, 0, 0), GR_OK);
    const RECT rect{0, 0, static_cast<LONG>(pic.width), static_cast<LONG>(pic.height)};
    // The const_cast is there because the picture travels through an untyped, non-const context
    // pointer to the pixel callback.
    EXPECT_EQ(writer.Write(&rect, PicturePixels, const_cast<Picture*>(&pic), colorSpace, quality), GR_OK);
    EXPECT_EQ(sink.completions, 1);
    return sink.bytes;
}

struct Decoded {
    DWORD code;
    std::vector<DWORD> argb;
};

// Installs src as the loader's source, replacing any earlier callbacks, and leaves it installed,
// so later calls on the same loader keep using src.
Decoded DecodeArgb(CJpegLoader& loader, MemorySource& src, DWORD width, DWORD height,
                   Gaf004CancelCallback cancel = nullptr, void* data = nullptr) {
    loader.SetSource(JpegRead, JpegRewind, 0, 0, &src);
    // The prefill marks pixels that were never written. Its top byte is 0x12 while decoded pixels
    // carry alpha 0xFF, so a written pixel can't be mistaken for it.
    Decoded d{0, std::vector<DWORD>(std::size_t{width} * height, 0x12345678u)};
    SDecodeTarget t = Argb32Target(d.argb, width);
    d.code = loader.DecodeTo(&t, 1, cancel, data);
    return d;
}

// Returns the largest difference in any of the four bytes. For 0xFF102030 and 0xFF122830 the
// differences are 0, 2, 8 and 0, giving 8. The casts to int come before the subtraction, which
// would otherwise wrap when b's byte is larger.
int Near(DWORD a, DWORD b) {
    int worst = 0;
    for (int s = 0; s < 32; s += 8) worst = std::max(worst, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
    return worst;
}

TEST(JpegCodec, WriterOutputDecodesBackInBothColourSpaces) {
    for (DWORD space : {1u, 2u}) {
        SCOPED_TRACE(space);
        const DWORD channels = space == 1 ? 1 : 3;
        const Picture pic = MakePicture(40, 24, channels);
        MemorySource src{WriteJpeg(pic, space)};
        CJpegLoader loader;
        ASSERT_EQ(loader.SetSource(JpegRead, JpegRewind, 0, 0, &src), GR_OK);
        ASSERT_EQ(loader.ReadHeader(), GR_OK);
        EXPECT_EQ(loader.GetWidth(), 40u);
        EXPECT_EQ(loader.GetHeight(), 24u);
        EXPECT_EQ(loader.GetColorSpace(), space);
        EXPECT_EQ(loader.IsProgressive(), 0);

        Decoded d = DecodeArgb(loader, src, 40, 24);
        ASSERT_EQ(d.code, GR_OK);
        int worst = 0;
        for (DWORD y = 0; y < 24; ++y)
            for (DWORD x = 0; x < 40; ++x) {
                // A one-channel picture has only channel 0, so it is compared as grey with red,
                // green and blue equal.
                const DWORD r = pic.at(x, y, 0), g = pic.at(x, y, channels == 1 ? 0 : 1),
                            b = pic.at(x, y, channels == 1 ? 0 : 2);
                worst = std::max(worst, Near(d.argb[y * 40 + x], 0xFF000000u | r << 16 | g << 8 | b));
                // Alpha is checked exactly, because the tolerance applied to worst would let a
                // slightly wrong alpha through.
                ASSERT_EQ(d.argb[y * 40 + x] >> 24, 0xFFu);
            }
        EXPECT_LE(worst, 24) << "lossy, but close at quality 95";

        // The per-pixel path gives exactly the row path's pixels.
        struct Check {
            // The callback lambda must be captureless to convert to a function pointer, so its
            // state travels through the data argument.
            const std::vector<DWORD>* argb;
            DWORD seen = 0;
            bool same = true;
        } check{&d.argb};
        // Decodes the same source a second time without another SetSource, relying on the one made
        // inside DecodeArgb.
        ASSERT_EQ(loader.Decode(
                      [](const SDecodePixel* p, void* data) {
                          auto* c = static_cast<Check*>(data);
                          const DWORD v = DWORD{p->alpha} << 24 | DWORD{p->red} << 16 | DWORD{p->green} << 8 | p->blue;
                          // Indexing by the pixel's own coordinates makes the comparison
                          // independent of delivery order.
                          c->same = c->same && (*c->argb)[p->y * p->width + p->x] == v;
                          ++c->seen;
                          return 0;
                      },
                      &check),
                  GR_OK);
        // Without this count, a callback that was never called would leave same true and pass.
        EXPECT_EQ(check.seen, 40u * 24u);
        EXPECT_TRUE(check.same);
    }
}

TEST(JpegCodec, StreamEdgeCases) {
    const Picture pic = MakePicture(32, 32, 3);
    const Bytes good = WriteJpeg(pic, 2);
    CJpegLoader loader;

    MemorySource empty{Bytes{}};
    EXPECT_EQ(DecodeArgb(loader, empty, 32, 32).code, GR_JPEG_FATAL) << "empty input";

    // Cut in the entropy-coded data: the library warns, a fake end marker closes it, all rows arrive.
    MemorySource cut{good};
    cut.limit = good.size() * 2 / 3;
    Decoded d = DecodeArgb(loader, cut, 32, 32);
    EXPECT_EQ(d.code, GR_OK);
    EXPECT_NE(d.argb[31 * 32 + 31], 0x12345678u) << "last row written";

    Bytes damaged = good;
    damaged[0] = 0x00;  // no start-of-image marker
    MemorySource bad{damaged};
    EXPECT_EQ(DecodeArgb(loader, bad, 32, 32).code, GR_JPEG_FATAL);
    // The damaged source is still installed, so reading just the header must fail as the full
    // decode did.
    EXPECT_EQ(loader.ReadHeader(), GR_JPEG_FATAL);

    // The largest sample is 7 * 20 + 3 = 143, so no mask is needed to fit a byte.
    const Bytes cmyk = EncodeRawJpeg({8, 8, 4, 4 /* CMYK */, false, [](DWORD x, DWORD, DWORD c) { return x * 20 + c; }});
    MemorySource cmykSrc{cmyk};
    EXPECT_EQ(DecodeArgb(loader, cmykSrc, 8, 8).code, GR_UNSUPPORTED_STREAM);
    // The two decode paths report the same four-channel stream with different codes.
    EXPECT_EQ(loader.Decode([](const SDecodePixel*, void*) { return 0; }, nullptr), GR_JPEG_COLOR_SPACE);

    const Bytes progressive =
        EncodeRawJpeg({16, 8, 3, 2, true, [](DWORD x, DWORD y, DWORD c) { return (x * 9 + y * 5 + c * 70) & 0xFF; }});
    MemorySource progSrc{progressive};
    loader.SetSource(JpegRead, JpegRewind, 0, 0, &progSrc);
    ASSERT_EQ(loader.ReadHeader(), GR_OK);
    EXPECT_EQ(loader.IsProgressive(), 1);
    EXPECT_EQ(DecodeArgb(loader, progSrc, 16, 8).code, GR_OK);

    MemorySource failing{good};
    loader.SetSource([](void*, DWORD*, DWORD, void*) -> DWORD { return 10; }, JpegRewind, 0, 0, &failing);
    EXPECT_EQ(loader.ReadHeader(), GR_JPEG_FATAL);
    // Reading works here, so the failure can come only from the rewind callback, which ReadHeader
    // must therefore call and check.
    loader.SetSource(JpegRead, [](void*) -> DWORD { return 21; }, 0, 0, &failing);
    EXPECT_EQ(loader.ReadHeader(), GR_JPEG_FATAL);
}

// The reader reads ahead of the decoder; a read that fails where the decoder never needs its bytes
// (past the end of the stream) must not fail the picture, one inside the stream must.
TEST(JpegCodec, AFailedReadCountsOnlyWhereItsBytesAreNeeded) {
    const Picture pic = MakePicture(256, 256, 3);
    const Bytes stream = WriteJpeg(pic, 2);
    // Keeps the halfway failure point more than 6144 bytes into the stream, well before its end.
    ASSERT_GT(stream.size(), 3u * 4096);
    CJpegLoader loader;
    MemorySource plain{stream};
    const Decoded expected = DecodeArgb(loader, plain, 256, 256);
    ASSERT_EQ(expected.code, GR_OK);

    // A read that starts at or beyond the limit returns an error instead of reporting end of data.
    // That is the difference from the cut stream in StreamEdgeCases, which still decodes with
    // GR_OK.
    const auto failPastLimit = [](void* buffer, DWORD* count, DWORD reserved, void* source) -> DWORD {
        auto* s = static_cast<MemorySource*>(source);
        return s->pos >= s->limit ? 10 : JpegRead(buffer, count, reserved, source);
    };
    struct Case {
        std::size_t limit;
        DWORD code;
    };
    for (const Case c : {Case{stream.size(), GR_OK}, Case{stream.size() / 2, GR_JPEG_FATAL}}) {
        SCOPED_TRACE(c.limit);
        MemorySource src{stream};
        src.limit = c.limit;
        loader.SetSource(failPastLimit, JpegRewind, 0, 0, &src);
        std::vector<DWORD> argb(256 * 256);
        SDecodeTarget t = Argb32Target(argb, 256);
        ASSERT_EQ(loader.DecodeTo(&t, 1, nullptr, nullptr), c.code);
        // Pixels are compared only on success; after a fatal error the buffer's contents are left
        // unspecified by this test.
        if (c.code == GR_OK) {
            EXPECT_EQ(argb, expected.argb);
        }
    }
}

TEST(JpegCodec, TargetsAreCheckedBeforeTheStreamIsRead) {
    MemorySource src{WriteJpeg(MakePicture(8, 8, 3), 2)};
    CJpegLoader loader;
    std::vector<DWORD> mem(64);
    SDecodeTarget t = Argb32Target(mem, 8);
    // No source has been set yet, so even a valid target is refused.
    EXPECT_EQ(loader.DecodeTo(&t, 1, nullptr, nullptr), GR_NO_CALLBACKS);
    EXPECT_EQ(loader.SetSource(JpegRead, nullptr, 0, 0, &src), GR_NULL_ARGUMENT);
    ASSERT_EQ(loader.SetSource(JpegRead, JpegRewind, 0, 0, &src), GR_OK);
    for (DWORD kind : {8u, 9u, 10u, 12u}) {
        t.kind = kind;
        t.bytesPerPixel = kind == 10 ? 1 : 4;
        EXPECT_EQ(loader.DecodeTo(&t, 1, nullptr, nullptr), GR_INVALID) << kind;
    }
    // Rebuilds the target because the loop left its kind and pixel size changed; only size may be
    // wrong in the next check.
    t = Argb32Target(mem, 8);
    t.size = 56;
    EXPECT_EQ(loader.DecodeTo(&t, 1, nullptr, nullptr), GR_WRONG_SIZE);
    EXPECT_EQ(loader.DecodeTo(nullptr, 1, nullptr, nullptr), GR_NULL_ARGUMENT);
    EXPECT_EQ(loader.Decode(nullptr, nullptr), GR_NULL_ARGUMENT);
    // Proves that none of the refusals above touched the source. A null target array is an error
    // with a count of 1 but accepted with 0, as the last call shows.
    EXPECT_EQ(src.reads, 0);
    EXPECT_EQ(src.rewinds, 0);
    // No targets at all: the stream is decoded and nothing written.
    EXPECT_EQ(loader.DecodeTo(nullptr, 0, nullptr, nullptr), GR_OK);
    EXPECT_GT(src.reads, 0);
}

TEST(JpegCodec, CancelPoints) {
    const DWORD w = 8, h = 4;
    const Bytes stream = WriteJpeg(MakePicture(w, h, 3), 2);
    struct Counter {
        int stopAt;
        int calls = 0;
    };
    auto cancel = [](void* data) {
        auto* c = static_cast<Counter*>(data);
        // A non-zero return cancels, and calls goes up even on the cancelling call.
        return ++c->calls == c->stopAt ? 1 : 0;
    };
    // Asked after the header and before each of the 4 scanlines.
    for (int stopAt = 1; stopAt <= 6; ++stopAt) {
        SCOPED_TRACE(stopAt);
        MemorySource src{stream};
        CJpegLoader loader;
        Counter counter{stopAt};
        Decoded d = DecodeArgb(loader, src, w, h, cancel, &counter);
        // One call after the header plus four before rows makes five, so stopAt 6 is never reached
        // and decoding completes.
        EXPECT_EQ(d.code, stopAt <= 5 ? GR_CANCELLED : GR_OK);
        EXPECT_EQ(counter.calls, std::min(stopAt, 5));
        // The first call precedes all rows and the cancelling call precedes a row that is not
        // written, hence the minus 2. With stopAt 3, only row 0 is written; with stopAt 1, max
        // lifts -1 to 0.
        const int rowsWritten = stopAt <= 5 ? std::max(0, stopAt - 2) : 4;
        for (DWORD y = 0; y < h; ++y)
            EXPECT_EQ(d.argb[y * w] != 0x12345678u, static_cast<int>(y) < rowsWritten) << "row " << y;
    }
}

TEST(JpegCodec, WriterRefusalsAndFailures) {
    const Picture pic = MakePicture(20, 20, 3);
    const RECT rect{0, 0, 20, 20};
    CJpegWriter writer;
    // Write before Init must be refused, so this call has to stay ahead of the first successful
    // Init.
    EXPECT_EQ(writer.Write(&rect, PicturePixels, const_cast<Picture*>(&pic), 2, 80), GR_NO_CALLBACKS);
    MemorySink sink;
    EXPECT_EQ(writer.Init(nullptr, SinkFlush, &sink, 0, 0, 0), GR_NULL_ARGUMENT);
    ASSERT_EQ(writer.Init(SinkWrite, SinkFlush, &sink, 0, 0, 0), GR_OK);
    EXPECT_EQ(writer.Write(&rect, PicturePixels, const_cast<Picture*>(&pic), 3, 80), GR_UNSUPPORTED_IMAGE);
    EXPECT_EQ(writer.Write(&rect, nullptr, nullptr, 2, 80), GR_NULL_ARGUMENT);
    EXPECT_EQ(writer.Write(nullptr, PicturePixels, const_cast<Picture*>(&pic), 2, 80), GR_NULL_ARGUMENT);
    // Left equals right, so the width is zero although the height is 4; one empty dimension is
    // enough for refusal.
    const RECT empty{5, 5, 5, 9};
    EXPECT_EQ(writer.Write(&empty, PicturePixels, const_cast<Picture*>(&pic), 2, 80), GR_EMPTY_RECT);
    // Covers all the refusals above: none may leave partial output in the sink.
    EXPECT_TRUE(sink.bytes.empty());

    MemorySink failing;
    failing.failAfter = 0;
    // The same writer is initialised again to switch sinks, and the sink's failure must come back
    // as Write's return code.
    writer.Init(SinkWrite, SinkFlush, &failing, 0, 0, 0);
    EXPECT_EQ(writer.Write(&rect, PicturePixels, const_cast<Picture*>(&pic), 2, 80), GR_JPEG_FATAL);

    // The write callback works here, which isolates the completion callback as the cause. The
    // first sink can be reused because its emptiness has already been checked.
    writer.Init(SinkWrite, [](void*) -> DWORD { return 1; }, &sink, 0, 0, 0);
    EXPECT_EQ(writer.Write(&rect, PicturePixels, const_cast<Picture*>(&pic), 2, 80), GR_JPEG_FATAL)
        << "a failing completion callback";
}

}  // namespace
