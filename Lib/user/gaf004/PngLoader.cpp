/*
 * Decodes PNG streams through libpng, pulling the bytes from the read callback given to SetSource.
 * ReadInfo, Decode and DecodeTo share one course: check the arguments, let Open rewind the source
 * and build fresh libpng structures, do the work in the matching Run* function, then call Destroy.
 * A failure inside libpng returns to the jump point in Run*, and m_lastError carries its code
 * there. The header fields outlive Destroy, so the getters work between operations. The two handle
 * functions at the end are a ready-made source that reads from a Windows file handle.
 */
#include "Lib/user/gaf004/PngLoader.h"

#include "Lib/app/TraceLog.h"

#include <png.h>

#include <cctype>
#include <cstdio>
#include <cstring>

// The library reports errors by a long jump back into the running operation. Every function that
// sets the jump point (Run*) and every callback the library calls keeps only trivially destructible
// locals, so the jump never skips a destructor; owned memory lives in the loader and is freed by
// Destroy after the Run* function has returned.

namespace {

// Takes the place of a null cancel callback, so RunDecodeTo can poll without testing the pointer
// each time.
int NeverCancel(void*) { return 0; }

// The code of a library error message, found by the texts the library uses for damaged streams.
DWORD CodeFromPngMessage(const char* message) {
    // Holds a lower-case copy, since the search below is case-sensitive. Text past 1023 characters
    // is cut off and not searched.
    char text[1024];
    std::size_t n = 0;
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char above 127 can give.
    for (; message[n] && n < sizeof text - 1; ++n)
        text[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[n])));
    text[n] = 0;
    static const struct {
        const char* text;
        DWORD code;
    } kCodes[] = {
        {"oversubscribed", GR_DAMAGED},       {"crc error", GR_DAMAGED},
        {"not a png file", GR_DAMAGED},       {"invalid chunk length", GR_DAMAGED},
        {"incorrect data check", GR_DAMAGED}, {"chunk data is too large", GR_DAMAGED},
        {"read error", GR_READ_ERROR},
        {"write error", GR_WRITE_ERROR},
    };
    // The first entry found anywhere in the text wins. "IDAT: CRC error" becomes "idat: crc
    // error", contains "crc error" and gives GR_DAMAGED.
    for (const auto& c : kCodes)
        if (std::strstr(text, c.text)) return c.code;
    return GR_LIBRARY_ERROR;
}

inline png_structp Png(void* p) { return static_cast<png_structp>(p); }
inline png_infop Info(void* p) { return static_cast<png_infop>(p); }

// Cancelling is an ordinary return from RunDecodeTo, not a jump; DecodeTo then frees the
// structures as it does after success.
DWORD CancelStop() {
    Trace(TQ_HERE, kLogDisplayOnly, "cancel");
    return GR_CANCELLED;
}

}  // namespace

// The functions libpng calls back. Both the error pointer and the I/O pointer are the loader
// itself, and as a nested type Glue can reach its private fields. The header only declares it,
// which keeps the png.h types out of there.
struct CPngLoader::Glue {
    // libpng requires that an error handler does not return, hence the jump at the end. The code
    // has to be in m_lastError before that, because the jump itself only tells Run* that something
    // failed.
    static void Error(png_structp png, png_const_charp message) {
        auto* self = static_cast<CPngLoader*>(png_get_error_ptr(png));
        Trace(TQ_HERE, kLogError, "error");
        self->m_lastError = CodeFromPngMessage(message);
        Trace(TQ_HERE, kLogError, "CPngLoader : PngError : \"%s\"", message);
        png_longjmp(png, 1);
    }
    static void Warning(png_structp png, png_const_charp message) {
        // libpng reports a chunk past png_set_chunk_malloc_max as a benign error, a warning on read,
        // and then allocates it anyway (2 GiB for a text chunk's length of 2^31 - 1): it is an error.
        if (std::strstr(message, "chunk data is too large")) Error(png, message);
        char line[256];
        std::snprintf(line, sizeof line, "CPngLoader : PngWarning : \"%s\"\n", message);
        OutputDebugStringA(line);
    }
    // Must deliver the full length or not return: libpng has no way to learn of a short read. It
    // jumps directly instead of raising a libpng error, so the callback's own code reaches the
    // caller and is not replaced by one derived from a message text.
    static void Read(png_structp png, png_bytep data, png_size_t length) {
        auto* self = static_cast<CPngLoader*>(png_get_io_ptr(png));
        const DWORD r = self->m_read(data, static_cast<DWORD>(length), self->m_phase, self->m_userData);
        if (r != GR_OK) {
            Trace(TQ_HERE, kLogError, "gr=%u", r);
            self->m_lastError = r;
            png_longjmp(png, 1);
        }
    }
    // Where a decode's rows go: the targets and their converter table.
    struct SRowSink {
        SDecodeTarget* targets;
        DWORD count;
        // Null until RunDecodeTo has chosen it by colour type, which must happen before the first
        // row is read.
        PixelRowConverter (*table)(DWORD);
        // Null unless the picture is indexed.
        const BYTE* palette;
        DWORD result;  // the first converter failure
    };
    // The library's user transform: called with each decoded row, after the library's own transforms.
    static void ConvertRow(png_structp png, png_row_infop row, png_bytep data) {
        auto* sink = static_cast<SRowSink*>(png_get_user_transform_ptr(png));
        const DWORD y = png_get_current_row_number(png);
        // Stops at the first converter that fails. The result stays set, so later calls convert
        // nothing, and RunDecodeTo looks at it after each row.
        for (DWORD i = 0; i < sink->count && sink->result == GR_OK; ++i)
            sink->result = sink->table(sink->targets[i].converterIndex)(&sink->targets[i], data, y,
                                                                          row->width, sink->palette);
    }
    // Sample depths below 8 are expanded to one byte per pixel, so that every row holds width
    // pixels of the colour type's layout (gray values scaled, palette indexes unchanged).
    static DWORD ApplyTransforms(png_structp png, png_infop info, DWORD bytesPerPixel) {
        // 16-bit samples lose their low byte, so no row has samples wider than 8 bits.
        png_set_strip_16(png);
        // The depth is still the file's own here. At depth 2 a gray value of 3 becomes 255, while
        // a palette index of 3 stays 3, one per byte.
        if (png_get_bit_depth(png, info) < 8) {
            if (png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY)
                png_set_expand_gray_1_2_4_to_8(png);
            else
                png_set_packing(png);
        }
        // Has to come after the transforms are requested: only then does the row size below
        // describe the transformed rows.
        png_read_update_info(png, info);
        // Callers step through width * bytesPerPixel bytes of each row, so a shorter row is
        // refused. An RGB picture 100 pixels wide needs at least 300.
        if (png_get_rowbytes(png, info) < std::size_t{png_get_image_width(png, info)} * bytesPerPixel) {
            Trace(TQ_HERE, kLogError, "error");
            return GR_UNSUPPORTED_IMAGE;
        }
        return GR_OK;
    }
};

namespace {

// Limits width and height alike. With at most 4 bytes per pixel a transformed row needs no more
// than 65536 bytes of pixels.
constexpr png_uint_32 kPngMaxEdge = 16384;
constexpr png_uint_32 kPngMaxAncillaryChunks = 1000;
// 8 MiB, or 8388608 bytes, for a single chunk's memory.
constexpr png_alloc_size_t kPngMaxChunkBytes = 8u << 20;

// Bytes per pixel of a colour type's rows once transformed; 0 for one the decoders do not walk.
DWORD RowStep(DWORD colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    // One index byte per pixel; the colour is looked up later.
    case PNG_COLOR_TYPE_PALETTE: return 1;
    default: return 0;
    }
}

}  // namespace

CPngLoader::~CPngLoader() { Destroy(); }

// The values are stored even when a callback is null, so a refused call still replaces the earlier
// source. Operations started after that return GR_NO_CALLBACKS.
DWORD CPngLoader::SetSource(PngReadCallback read, PngRewindCallback rewind, DWORD reserved1, DWORD reserved2,
                            void* userData) {
    m_read = read;
    m_rewind = rewind;
    m_reserved[0] = reserved1;
    m_reserved[1] = reserved2;
    m_userData = userData;
    if (!read || !rewind) return TraceRet(GR_NULL_ARGUMENT, TQ_HERE, kLogError, "error");
    return GR_OK;
}

// Can be called at any time and repeatedly, since it leaves the pointers null. It also cleans up
// after a jump, which is why everything allocated for an operation is reachable from the fields.
void CPngLoader::Destroy() {
    png_structp png = Png(m_png);
    png_infop info = Info(m_info);
    if (png) {
        // The row was allocated through this png structure, so it has to be freed before the
        // structure goes.
        if (m_row) png_free(png, m_row);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    m_row = nullptr;
    m_png = nullptr;
    m_info = nullptr;
    m_phase = 0;
}

// Callers have checked that m_rewind is set. On success m_png and m_info are both valid; on
// failure both are null.
DWORD CPngLoader::Open() {
    Destroy();
    // Each operation reads the stream from its start, so ReadInfo can be followed by Decode on the
    // same source.
    m_rewind(m_userData);
    // libpng compares the version string of the header with that of the linked library and returns
    // null if they do not fit.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, Glue::Error, Glue::Warning);
    if (!png) return TraceRet(GR_READ_STRUCT, TQ_HERE, kLogError, "error");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return TraceRet(GR_INFO_STRUCT, TQ_HERE, kLogError, "error");
    }
    png_set_read_fn(png, this, Glue::Read);
    // Chunk sizes come from the file: libpng's allocations are bounded by what pictures can need.
    png_set_user_limits(png, kPngMaxEdge, kPngMaxEdge);
    png_set_chunk_cache_max(png, kPngMaxAncillaryChunks);
    png_set_chunk_malloc_max(png, kPngMaxChunkBytes);
    // Stored only once both structures exist, so Destroy never meets half a pair.
    m_png = png;
    m_info = info;
    return GR_OK;
}

// Valid only after png_read_info. It runs before the transforms are set, so the getters report the
// file's format: a 16-bit picture shows depth 16 although its rows are decoded to 8 bits.
void CPngLoader::TakeHeader() {
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0, compression = 0, filter = 0;
    png_get_IHDR(Png(m_png), Info(m_info), &width, &height, &depth, &colorType, &interlace, &compression, &filter);
    m_width = width;
    m_height = height;
    m_bitDepth = static_cast<DWORD>(depth);
    m_colorType = static_cast<DWORD>(colorType);
    m_interlace = static_cast<DWORD>(interlace);
    m_compression = static_cast<DWORD>(compression);
    m_filter = static_cast<DWORD>(filter);
}

// Reads only as far as the header needs and leaves the result in the getters. If it fails before
// TakeHeader, they keep the values of the previous operation.
DWORD CPngLoader::ReadInfo() {
    m_lastError = GR_OK;
    if (!m_read || !m_rewind) return TraceRet(GR_NO_CALLBACKS, TQ_HERE, kLogError, "error");
    DWORD r = Open();
    if (r == GR_OK) r = RunReadInfo();
    Destroy();
    return r;
}

DWORD CPngLoader::RunReadInfo() {
    png_structp png = Png(m_png);
    // setjmp gives 0 when first called, and nonzero when Error or Read jumps back here.
    // GR_LIBRARY_ERROR covers a jump that left no code.
    if (setjmp(png_jmpbuf(png))) return m_lastError ? m_lastError : GR_LIBRARY_ERROR;
    // Handed to the read callback with each request: 1 while only the header is wanted, 2 during a
    // decode.
    m_phase = 1;
    png_read_info(png, Info(m_info));
    TakeHeader();
    m_phase = 0;
    return GR_OK;
}

// Calls pixel for each pixel, left to right and top to bottom. If the stream fails midway, the
// pixels of the earlier rows have already been delivered.
DWORD CPngLoader::Decode(DecodePixelCallback pixel, void* userData) {
    if (!m_read || !m_rewind) return TraceRet(GR_NO_CALLBACKS, TQ_HERE, kLogError, "error");
    if (!pixel) return TraceRet(GR_NULL_ARGUMENT, TQ_HERE, kLogError, "error");
    m_lastError = GR_OK;
    DWORD r = Open();
    if (r == GR_OK) r = RunDecode(pixel, userData);
    Destroy();
    return r;
}

DWORD CPngLoader::RunDecode(DecodePixelCallback pixel, void* userData) {
    png_structp png = Png(m_png);
    png_infop info = Info(m_info);
    if (setjmp(png_jmpbuf(png))) return m_lastError ? m_lastError : GR_LIBRARY_ERROR;
    m_phase = 2;
    png_read_info(png, info);
    TakeHeader();
    // The loop below reads each row once, but an interlaced picture needs several passes before
    // its rows are complete.
    if (m_interlace != PNG_INTERLACE_NONE) return TraceRet(GR_UNSUPPORTED_IMAGE, TQ_HERE, kLogError, "error");
    const DWORD step = RowStep(m_colorType);
    if (step == 0) return TraceRet(GR_UNSUPPORTED_IMAGE, TQ_HERE, kLogError, "error");
    if (DWORD r = Glue::ApplyTransforms(png, info, step)) return r;
    // Sized after the transforms are fixed. png_malloc_warn returns null instead of jumping, and
    // keeping the row in m_row lets Destroy free it after a later jump.
    m_row = static_cast<BYTE*>(png_malloc_warn(png, png_get_rowbytes(png, info)));
    if (!m_row) return TraceRet(GR_OUT_OF_MEMORY, TQ_HERE, kLogError, "error");

    // Room for 256 entries of 3 bytes, so no index byte can point outside: index 255 uses bytes
    // 765 to 767.
    BYTE palette[256 * 3];
    if (m_colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        PadPalette(reinterpret_cast<const BYTE*>(entries), static_cast<DWORD>(count), palette);
    }
    // The callback gets the address of this same record each time; a pointer it keeps will show
    // later pixels.
    SDecodePixel px{m_width, m_height, 0, 0, 0, 0, 0, 255};
    for (DWORD y = 0; y < m_height; ++y) {
        png_read_row(png, m_row, nullptr);
        px.y = y;
        const BYTE* s = m_row;
        for (DWORD x = 0; x < m_width; ++x, s += step) {
            px.x = x;
            switch (m_colorType) {
            case PNG_COLOR_TYPE_GRAY: px.red = px.green = px.blue = s[0]; px.alpha = 255; break;
            case PNG_COLOR_TYPE_RGB: px.red = s[0]; px.green = s[1]; px.blue = s[2]; px.alpha = 255; break;
            case PNG_COLOR_TYPE_PALETTE: {
                const BYTE* e = palette + 3 * std::size_t{s[0]};
                px.red = e[0]; px.green = e[1]; px.blue = e[2]; px.alpha = 255;
                break;
            }
            case PNG_COLOR_TYPE_GRAY_ALPHA: px.red = px.green = px.blue = s[0]; px.alpha = s[1]; break;
            // Only RGBA is left here, as RowStep gave 0 for unknown types.
            default: px.red = s[0]; px.green = s[1]; px.blue = s[2]; px.alpha = s[3]; break;
            }
            pixel(&px, userData);
        }
    }
    // Reads the chunks after the image data, so a read error there still fails the operation
    // although all pixels are out.
    png_read_end(png, nullptr);
    return GR_OK;
}

DWORD CPngLoader::DecodeTo(SDecodeTarget* targets, DWORD count, Gaf004CancelCallback cancel, void* cancelData) {
    if (!targets || count == 0) return TraceRet(GR_NULL_ARGUMENT, TQ_HERE, kLogError, "error");
    if (!m_read || !m_rewind) return TraceRet(GR_NO_CALLBACKS, TQ_HERE, kLogError, "error");
    // Done before Open, so an unusable target is reported without touching the source.
    for (DWORD i = 0; i < count; ++i)
        if (DWORD r = PrepareDecodeTarget(&targets[i], false)) return TraceRet(r, TQ_HERE, kLogError, "error");
    if (!cancel) cancel = NeverCancel;
    m_lastError = GR_OK;
    DWORD r = Open();
    if (r == GR_OK) r = RunDecodeTo(targets, count, cancel, cancelData);
    Destroy();
    return r;
}

// The order is fixed: header, user transform, library transforms, palette, converter table, rows.
// Cancel is polled between these steps and before each row; rows converted by then stay in the
// targets.
DWORD CPngLoader::RunDecodeTo(SDecodeTarget* targets, DWORD count, Gaf004CancelCallback cancel, void* cancelData) {
    png_structp png = Png(m_png);
    png_infop info = Info(m_info);
    if (setjmp(png_jmpbuf(png))) return m_lastError ? m_lastError : GR_LIBRARY_ERROR;
    if (cancel(cancelData)) return CancelStop();
    m_phase = 2;
    png_read_info(png, info);
    TakeHeader();
    if (cancel(cancelData)) return CancelStop();
    if (m_interlace != PNG_INTERLACE_NONE) return TraceRet(GR_UNSUPPORTED_IMAGE, TQ_HERE, kLogError, "error");
    const DWORD step = RowStep(m_colorType);
    if (step == 0) return TraceRet(GR_UNSUPPORTED_IMAGE, TQ_HERE, kLogError, "error");
    // Each row is converted into the targets inside the library, from its own row buffer while that is
    // in the cache: no pass of the library's over the row, and no row to copy out.
    Glue::SRowSink sink{targets, count, nullptr, nullptr, GR_OK};
    // Must precede ApplyTransforms, whose png_read_update_info settles the transforms. The two
    // zeros leave the row's depth and channel count as libpng knows them.
    png_set_read_user_transform_fn(png, Glue::ConvertRow);
    png_set_user_transform_info(png, &sink, 0, 0);
    if (DWORD r = Glue::ApplyTransforms(png, info, step)) return r;

    png_colorp entries = nullptr;
    int entryCount = 0;
    BYTE palette[256 * 3];
    // The mask is bit 0: set in palette type 3, clear in types 0, 2, 4 and 6.
    const bool indexed = (m_colorType & PNG_COLOR_MASK_PALETTE) != 0;
    if (indexed) {
        png_get_PLTE(png, info, &entries, &entryCount);
        PadPalette(reinterpret_cast<const BYTE*>(entries), static_cast<DWORD>(entryCount), palette);
    }
    if (cancel(cancelData)) return CancelStop();
    for (DWORD i = 0; i < count; ++i) {
        SDecodeTarget* t = &targets[i];
        if (t->kind == DECODE_TARGET_PALETTE) {
            // Palette targets are served here from the file's own entries and count, not the
            // padded copy. For a picture that is not indexed these are null and 0.
            const DWORD r = GetPaletteConverter(t->bytesPerPixel)(t, reinterpret_cast<const BYTE*>(entries), 0,
                                                                   static_cast<DWORD>(entryCount), nullptr);
            if (r != GR_OK) return TraceRet(r, TQ_HERE, kLogError, "error");
        } else if (t->kind == DECODE_TARGET_TWO_CHANNEL) {
            return TraceRet(GR_NOT_IMPLEMENTED, TQ_HERE, kLogError, "error");
        }
    }
    // The colour type chooses the table; each target's converterIndex then chooses the converter
    // in it.
    switch (m_colorType) {
    case PNG_COLOR_TYPE_GRAY: sink.table = GetGrayRowConverter; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: sink.table = GetGrayAlphaRowConverter; break;
    case PNG_COLOR_TYPE_RGB: sink.table = GetRgbRowConverter; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: sink.table = GetRgbaRowConverter; break;
    default: sink.table = GetIndexedRowConverter; break;  // palette; others were refused above
    }
    sink.palette = indexed ? palette : nullptr;
    if (cancel(cancelData)) return CancelStop();
    for (DWORD y = 0; y < m_height; ++y) {
        if (cancel(cancelData)) return CancelStop();
        // With null buffers libpng still decodes the row and calls ConvertRow, which does the
        // writing.
        png_read_row(png, nullptr, nullptr);
        if (sink.result != GR_OK) return TraceRet(sink.result, TQ_HERE, kLogError, "error");
    }
    if (cancel(cancelData)) return CancelStop();
    png_read_end(png, nullptr);
    return GR_OK;
}

DWORD PngReadFromHandle(void* buffer, DWORD count, DWORD, void* source) {
    const auto* s = static_cast<const SPngHandleSource*>(source);
    DWORD got = 0;
    // At the end of a file ReadFile succeeds with fewer bytes or none, so the count must be
    // compared too.
    if (!ReadFile(s->file, buffer, count, &got, nullptr) || got != count)
        return TraceRet(GR_READ_ERROR, TQ_HERE, kLogError, "error");
    return GR_OK;
}

DWORD PngRewindHandle(void* source) {
    const auto* s = static_cast<const SPngHandleSource*>(source);
    LONG high = 0;
    // Cleared because 0xFFFFFFFF can also be a valid low half of a position; only the last error
    // tells the cases apart, and an old value would look like a failure.
    SetLastError(ERROR_SUCCESS);
    // Passing high makes the offset 64 bits wide, so a start of 0x80000000 or more is not taken as
    // negative.
    const DWORD low = SetFilePointer(s->file, static_cast<LONG>(s->start), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS)
        return TraceRet(GR_SEEK_FAILED, TQ_HERE, kLogError, "error");
    return GR_OK;
}
