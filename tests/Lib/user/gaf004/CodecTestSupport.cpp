/*
 * Supplies the codec tests with in-memory streams, repeatable pictures and encoders. The read
 * callbacks serve a MemorySource up to its limit, and the write callbacks fill a MemorySink that
 * can be told to fail. EncodePng and EncodeJpeg send a Picture through the project's writers by
 * way of PicturePixels, while EncodeRawPng and EncodeRawJpeg call libpng and libjpeg directly with
 * samples from a function. Failures throw std::runtime_error, except in EncodeRawJpeg, where the
 * library's default error handler ends the program.
 */
#include "tests/Lib/user/gaf004/CodecTestSupport.h"

#include "Lib/user/gaf004/JpegWriter.h"
#include "Lib/user/gaf004/PngWriter.h"

#include <png.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace codectest {

DWORD PngRead(void* buffer, DWORD count, DWORD, void* source) {
    auto* s = static_cast<MemorySource*>(source);
    ++s->reads;
    const std::size_t end = std::min(s->bytes.size(), s->limit);
    // All or nothing: with 100 bytes and pos at 96, a request for 8 fails with 10, copies nothing
    // and leaves pos where it was.
    if (s->pos + count > end) return 10;
    std::memcpy(buffer, s->bytes.data() + s->pos, count);
    s->pos += count;
    return 0;
}

DWORD PngRewind(void* source) {
    auto* s = static_cast<MemorySource*>(source);
    s->pos = 0;
    ++s->rewinds;
    return 0;
}

DWORD JpegRead(void* buffer, DWORD* count, DWORD, void* source) {
    auto* s = static_cast<MemorySource*>(source);
    ++s->reads;
    const std::size_t end = std::min(s->bytes.size(), s->limit);
    // Unlike PngRead, a short source is no error here: with 4 bytes left, a request for 8 succeeds
    // with *count set to 4, and the next one gives 0. The comparison keeps the unsigned
    // subtraction from wrapping when pos lies past the end.
    const std::size_t n = std::min<std::size_t>(*count, end > s->pos ? end - s->pos : 0);
    if (n) std::memcpy(buffer, s->bytes.data() + s->pos, n);
    s->pos += n;
    *count = static_cast<DWORD>(n);
    return 0;
}

DWORD JpegRewind(void* source) { return PngRewind(source); }

DWORD SinkWrite(const void* data, DWORD count, DWORD, void* sink) {
    auto* s = static_cast<MemorySink*>(sink);
    // failAfter counts down to 0 and stays there: with 2, two writes succeed and every later one
    // returns failCode. A negative value is never changed, so such a sink does not fail.
    if (s->failAfter == 0) return s->failCode;
    if (s->failAfter > 0) --s->failAfter;
    const BYTE* p = static_cast<const BYTE*>(data);
    s->bytes.insert(s->bytes.end(), p, p + count);
    return 0;
}

DWORD SinkFlush(void* sink) {
    auto* s = static_cast<MemorySink*>(sink);
    ++s->flushes;
    ++s->completions;
    return 0;
}

Picture MakePicture(DWORD width, DWORD height, DWORD channels, unsigned seed) {
    Picture p{width, height, channels, Bytes(std::size_t{width} * height * channels)};
    // Unsigned arithmetic wraps by definition, so a seed gives the same picture on each run.
    unsigned v = seed * 2654435761u;
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x)
            for (DWORD c = 0; c < channels; ++c) {
                v = v * 1103515245u + 12345u;
                // Smooth triangle ramps plus a little noise, so that JPEG keeps values close.
                unsigned base = (x * 8 + y * 6 + c * 40) % 510;
                // Folds the upper half of the ramp back down: 300 becomes 210.
                if (base > 255) base = 510 - base;
                // The noise adds up to 3, so a cap of 252 keeps the sum within a byte; a wrap from
                // 255 to 0 would put a hard edge into the picture.
                base = std::min(base, 252u);
                p.pixels[(std::size_t{y} * width + x) * channels + c] = static_cast<BYTE>((base + ((v >> 16) & 3)) & 0xFF);
            }
    return p;
}

int PicturePixels(SEncodePixel* pixel, void* picture) {
    const auto* p = static_cast<const Picture*>(picture);
    // The writer passes a position relative to the rectangle, so its corner is added to reach the
    // picture's own coordinates.
    const DWORD x = pixel->left + pixel->x, y = pixel->top + pixel->y;
    // Channels the picture lacks are set to 0, so a gray picture delivers its value in pixel[0].
    for (DWORD c = 0; c < 4; ++c) pixel->pixel[c] = c < p->channels ? p->at(x, y, c) : 0;
    return 0;
}

Bytes EncodePng(const Picture& picture, DWORD colorType) {
    CPngWriter writer;
    MemorySink sink;
    const RECT rect{0, 0, static_cast<LONG>(picture.width), static_cast<LONG>(picture.height)};
    // A non-zero code from either call is a failure, and Write is skipped when SetOutput has
    // failed. The const_cast is needed for the void pointer alone, as PicturePixels casts back to
    // const and just reads.
    if (writer.SetOutput(SinkWrite, SinkFlush, 0, 0, &sink) ||
        writer.Write(&rect, PicturePixels, const_cast<Picture*>(&picture), colorType))
        throw std::runtime_error("png encode");
    return sink.bytes;
}

Bytes EncodeJpeg(const Picture& picture, DWORD colorSpace, int quality) {
    CJpegWriter writer;
    MemorySink sink;
    const RECT rect{0, 0, static_cast<LONG>(picture.width), static_cast<LONG>(picture.height)};
    if (writer.Init(SinkWrite, SinkFlush, &sink, 0, 0, 0) ||
        writer.Write(&rect, PicturePixels, const_cast<Picture*>(&picture), colorSpace, quality))
        throw std::runtime_error("jpeg encode");
    return sink.bytes;
}

namespace {
void PngAppend(png_structp png, png_bytep data, png_size_t n) {
    // The I/O pointer is the `out` that WriteWithLibrary hands to png_set_write_fn.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void PngNoFlush(png_structp) {}

int Channels(int colorType) {
    return colorType == PNG_COLOR_TYPE_RGB         ? 3
           : colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
           : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                    : 1;
}

// The library part; only trivially destructible locals live in the frame of the jump point.
bool WriteWithLibrary(const RawPngSpec& spec, png_bytep* rows, Bytes* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by longjmp, which returns here with a non-zero value and runs no
    // destructors. The rows and the output therefore belong to the caller.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, PngAppend, PngNoFlush);
    // Turns off libpng's check of palette indexes, so a fixture may hold indexes beyond its
    // palette.
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(spec.palette.data()),
                     static_cast<int>(spec.palette.size() / 3));
    if (!spec.trns.empty())
        png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
    png_set_rows(png, info, rows);
    // The identity transform takes the rows as packed, so EncodeRawPng must already use PNG's bit
    // and byte order.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
}  // namespace

Bytes EncodeRawPng(const RawPngSpec& spec) {
    const int channels = Channels(spec.colorType);
    const std::size_t bitsPerRow = std::size_t{spec.width} * channels * spec.bitDepth;
    // Rows are rounded up to whole bytes: 9 one-bit pixels take 2 bytes. They start as zeros,
    // which the OR below relies on.
    std::vector<Bytes> rows(spec.height, Bytes((bitsPerRow + 7) / 8));
    for (DWORD y = 0; y < spec.height; ++y) {
        std::size_t bit = 0;
        for (DWORD x = 0; x < spec.width; ++x)
            for (int c = 0; c < channels; ++c, bit += spec.bitDepth) {
                const unsigned v = spec.sample(x, y, c);
                if (spec.bitDepth == 16) {
                    // PNG stores 16-bit samples high byte first.
                    rows[y][bit / 8] = static_cast<BYTE>(v >> 8);
                    rows[y][bit / 8 + 1] = static_cast<BYTE>(v);
                } else {
                    // Samples fill a byte from its high end: at depth 2 the second one has bit =
                    // 2, so it is shifted by 4 into bits 5 and 4.
                    const int shift = 8 - spec.bitDepth - static_cast<int>(bit % 8);
                    rows[y][bit / 8] |= static_cast<BYTE>(v << shift);
                }
            }
    }
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    Bytes out;
    if (!WriteWithLibrary(spec, pointers.data(), &out)) throw std::runtime_error("png fixture");
    return out;
}

Bytes EncodeRawJpeg(const RawJpegSpec& spec) {
    Bytes rows(std::size_t{spec.width} * spec.height * spec.components);
    for (DWORD y = 0; y < spec.height; ++y)
        for (DWORD x = 0; x < spec.width; ++x)
            for (int c = 0; c < spec.components; ++c)
                rows[(std::size_t{y} * spec.width + x) * spec.components + c] = static_cast<BYTE>(spec.sample(x, y, c));
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);  // fixtures never fail; the default exit ends the test program
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer and stores its final address and size in mem and size when
    // compression finishes. The copy must wait for jpeg_finish_compress, and the buffer is freed
    // here with free.
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = spec.width;
    cinfo.image_height = spec.height;
    cinfo.input_components = spec.components;
    cinfo.in_color_space = static_cast<J_COLOR_SPACE>(spec.colorSpace);
    // Defaults depend on in_color_space, which must be set first, and would overwrite the quality
    // and progression chosen below.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (spec.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    for (DWORD y = 0; y < spec.height; ++y) {
        JSAMPROW row = rows.data() + std::size_t{y} * spec.width * spec.components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

SDecodeTarget Argb32Target(std::vector<DWORD>& memory, DWORD width) {
    SDecodeTarget t{};
    t.size = DECODE_TARGET_SIZE;
    // The target borrows the vector's storage, so the vector must not be resized or destroyed
    // while the target is in use.
    t.pixels = reinterpret_cast<BYTE*>(memory.data());
    t.pitch = width * 4;
    t.kind = DECODE_TARGET_PIXELS;
    t.bytesPerPixel = 4;
    t.redMask = 0xff0000;
    t.greenMask = 0xff00;
    t.blueMask = 0xff;
    t.alphaMask = 0xff000000;
    t.channel = -1;
    return t;
}

}  // namespace codectest
