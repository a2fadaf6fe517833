/*
 * Drives libjpeg in both directions, with bytes moving through caller callbacks. Each read
 * operation builds its own decompressor, rewinds the source, reads the header and then either
 * stops, hands pixels to a callback or fills target rows, so SetSource must come first but
 * ReadHeader need not precede a decode. Row decodes let the library write into the target where
 * its layout allows it, and otherwise pass one scanline through a converter per target. The writer
 * pulls pixels from a callback, compresses row by row and sends blocks out, so Init must precede
 * Write.
 */
#include "Lib/user/gaf004/JpegLoader.h"
#include "Lib/user/gaf004/JpegWriter.h"

#include "Lib/app/TraceLog.h"

#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

// JPEG reader and writer over the system's libjpeg.
//
// The library's fatal errors long-jump back into the operation that set the jump point. Those
// frames and every callback the library calls hold only C structures and scalars, so no destructor
// is ever skipped; the library's own pools own every allocation and are freed by its destroy call.

namespace {

// Both the size asked of the read callback at a time and the capacity of the writer's output
// buffer.
constexpr DWORD kBlockSize = 4096;
// The decoder's input holds several blocks: the library's fast entropy decoder runs only while a few
// KiB are buffered ahead, which a single block rarely has.
constexpr DWORD kInputBlocks = 16;

// Stands in for a null cancel callback, so the decode loops can call it without a test.
int NeverCancel(void*) { return 0; }

// The library's standard error manager with our message output and fatal exit.
struct ErrorManager {
    // Must stay the first member: ErrorExit casts the library's jpeg_error_mgr pointer back to the
    // whole structure.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void OutputMessage(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    char line[200];
    // At most 198 characters, the newline and the terminator fill the 200 bytes exactly, so a long
    // message loses its tail but keeps its line end.
    std::snprintf(line, sizeof line, "%.198s\n", message);
    OutputDebugStringA("libjpeg : ");
    OutputDebugStringA(line);
}

// The library does not expect error_exit to return, so control leaves by the jump and setjmp
// returns 1 in the operation that was running.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

jpeg_error_mgr* InitErrors(ErrorManager* err) {
    // Fills in every standard handler first; the two replacements below must follow or they would
    // be overwritten.
    jpeg_error_mgr* pub = jpeg_std_error(&err->pub);
    pub->error_exit = ErrorExit;
    pub->output_message = OutputMessage;
    return pub;
}

}  // namespace

struct CJpegLoader::Glue {
    struct SourceManager {
        // First member, because the callbacks cast cinfo->src back to SourceManager.
        jpeg_source_mgr pub;
        JOCTET buffer[kBlockSize * kInputBlocks];
        // Bytes handed to the library since the rewind. Zero tells an empty stream from a
        // truncated one and holds read-ahead back until the first block is used.
        DWORD delivered;
        bool readFailed;  // a read ahead failed: raised when the input reaches it
        CJpegLoader* loader;
    };

    // Called by the library when the header read begins, so every operation starts at the stream's
    // first byte whatever an earlier one left behind.
    static void InitSource(j_decompress_ptr cinfo) {
        auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
        src->delivered = 0;
        src->readFailed = false;
        CJpegLoader* self = src->loader;
        if (self->m_rewind(self->m_userData) != 0) {
            Trace(TQ_HERE, kLogError, "error");
            ERREXIT(cinfo, JERR_FILE_READ);
        }
    }

    // One block as the read callback gives it; false when it failed.
    static bool ReadBlock(SourceManager* src, JOCTET* into, DWORD* count) {
        CJpegLoader* self = src->loader;
        *count = kBlockSize;
        if (self->m_read(into, count, self->m_reserved[0], self->m_userData) != 0) return false;
        // The count becomes an offset into the buffer and the library's byte count, so a larger
        // reported value is cut to the block size.
        if (*count > kBlockSize) *count = kBlockSize;
        return true;
    }

    // Refills the whole buffer once the library has used it up. It returns TRUE or leaves through
    // the error exit, so the library never has to suspend.
    static boolean FillInput(j_decompress_ptr cinfo) {
        auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
        DWORD count = 0;
        // A failure met while reading ahead is raised here, after the good bytes before it were
        // used. A picture that needs no further input therefore still decodes.
        if (src->readFailed || !ReadBlock(src, src->buffer, &count)) {
            Trace(TQ_HERE, kLogError, "error");
            ERREXIT(cinfo, JERR_FILE_READ);
        }
        if (count == 0) {
            if (src->delivered == 0) {
                Trace(TQ_HERE, kLogError, "error");
                ERREXIT(cinfo, JERR_INPUT_EMPTY);
            }
            WARNMS(cinfo, JWRN_JPEG_EOF);
            // A stream that ends early gets an artificial end-of-image marker, so the library
            // finishes the picture with a warning instead of failing. An entirely empty stream is
            // fatal above.
            src->buffer[0] = 0xFF;
            src->buffer[1] = JPEG_EOI;
            count = 2;
        } else if (src->delivered > 0) {
            // Past the first block (the header's, often all a header read needs) read ahead until
            // the input is full or the stream ends; the end and a failure are met again by the next
            // refill, where reading block by block would have met them.
            for (DWORD more = 0; count + kBlockSize <= sizeof src->buffer; count += more) {
                // Short reads are packed end to end. The loop condition keeps room for a full
                // block: at a count of 61440 one more fits in the 65536 bytes, at 61441 none does.
                if (!ReadBlock(src, src->buffer + count, &more)) {
                    src->readFailed = true;
                    break;
                }
                if (more == 0) break;
            }
        }
        src->pub.next_input_byte = src->buffer;
        src->pub.bytes_in_buffer = count;
        src->delivered += count;
        return TRUE;
    }

    static void SkipInput(j_decompress_ptr cinfo, long count) {
        if (count <= 0) return;
        jpeg_source_mgr* pub = cinfo->src;
        // To skip 5000 bytes with 4096 buffered, the loop drops those 4096, refills and leaves 904
        // for the step below. Past the stream's end each refill still supplies two marker bytes,
        // so the loop ends.
        while (static_cast<std::size_t>(count) > pub->bytes_in_buffer) {
            count -= static_cast<long>(pub->bytes_in_buffer);
            FillInput(cinfo);
        }
        pub->next_input_byte += count;
        pub->bytes_in_buffer -= static_cast<std::size_t>(count);
    }

    // Nothing to release: the buffer belongs to the library's pool and the source to the caller.
    static void TermSource(j_decompress_ptr) {}

    static void InstallSource(j_decompress_ptr cinfo, CJpegLoader* self) {
        // The permanent pool keeps the manager until the decompressor is destroyed; the image pool
        // is emptied as soon as a picture is finished.
        auto* src = static_cast<SourceManager*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(SourceManager)));
        src->pub.init_source = InitSource;
        src->pub.fill_input_buffer = FillInput;
        src->pub.skip_input_data = SkipInput;
        src->pub.resync_to_restart = jpeg_resync_to_restart;
        src->pub.term_source = TermSource;
        // An empty buffer makes the library's first access call FillInput.
        src->pub.bytes_in_buffer = 0;
        src->pub.next_input_byte = nullptr;
        src->delivered = 0;
        src->readFailed = false;
        src->loader = self;
        cinfo->src = &src->pub;
    }

    // Creates the decompressor over the loader's source and reads the header (an image is required).
    static void Start(jpeg_decompress_struct* cinfo, CJpegLoader* self) {
        jpeg_create_decompress(cinfo);
        InstallSource(cinfo, self);
        // Runs InitSource and so the rewind. It also picks the default output colour space, which
        // TakeHeader and DirectSpace rely on.
        jpeg_read_header(cinfo, TRUE);
    }

    // Copies what the getters report. A failure before this call leaves the values of the previous
    // picture in place.
    static void TakeHeader(CJpegLoader* self, const jpeg_decompress_struct& cinfo) {
        self->m_width = cinfo.image_width;
        self->m_height = cinfo.image_height;
        self->m_colorSpace = static_cast<DWORD>(cinfo.out_color_space);
        self->m_progressive = cinfo.progressive_mode ? 1 : 0;
    }

    // Needs the output size, which is settled by jpeg_start_decompress, so call it after that. A
    // 640 pixel wide RGB picture gets 1920 bytes.
    static JSAMPARRAY AllocScanline(jpeg_decompress_struct* cinfo) {
        return (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                           cinfo->output_width * static_cast<JDIMENSION>(cinfo->output_components), 1);
    }

    // The row decode; its jump point sits in a frame whose arguments are never changed.
    static DWORD RunDecodeTo(CJpegLoader* self, SDecodeTarget* targets, DWORD count, Gaf004CancelCallback cancel,
                             void* cancelData);

    // Common landing place after a jump. Destroying also works when creation itself failed,
    // because the structure starts zeroed and a null memory manager is skipped.
    static DWORD Failed(jpeg_decompress_struct* cinfo) {
        jpeg_destroy_decompress(cinfo);
        return TraceRet(GR_JPEG_FATAL, TQ_HERE, kLogError, "error");
    }
};

DWORD CJpegLoader::SetSource(JpegReadCallback read, JpegRewindCallback rewind, DWORD reserved1, DWORD reserved2,
                             void* userData) {
    // Checked before anything is stored, so a refused call keeps the earlier source.
    if (!read || !rewind) return TraceRet(GR_NULL_ARGUMENT, TQ_HERE, kLogError, "error");
    m_read = read;
    m_rewind = rewind;
    m_reserved[0] = reserved1;
    m_reserved[1] = reserved2;
    m_userData = userData;
    return GR_OK;
}

DWORD CJpegLoader::ReadHeader() {
    if (!m_read || !m_rewind) return TraceRet(GR_NO_CALLBACKS, TQ_HERE, kLogError, "error");
    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    // Must be set before the decompressor is created, since creation already reports its errors
    // through it.
    cinfo.err = InitErrors(&err);
    if (setjmp(err.jump)) return Glue::Failed(&cinfo);
    Glue::Start(&cinfo, this);
    Glue::TakeHeader(this, cinfo);
    jpeg_destroy_decompress(&cinfo);
    return GR_OK;
}

DWORD CJpegLoader::Decode(DecodePixelCallback pixel, void* userData) {
    if (!m_read || !m_rewind) return TraceRet(GR_NO_CALLBACKS, TQ_HERE, kLogError, "error");
    if (!pixel) return TraceRet(GR_NULL_ARGUMENT, TQ_HERE, kLogError, "error");
    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    cinfo.err = InitErrors(&err);
    if (setjmp(err.jump)) return Glue::Failed(&cinfo);
    Glue::Start(&cinfo, this);
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY line = Glue::AllocScanline(&cinfo);
    // Comes before the colour space check, so GetColorSpace reports the space even of a picture
    // refused here; the pixel record below also takes its size from it.
    Glue::TakeHeader(this, cinfo);
    const bool gray = cinfo.out_color_space == JCS_GRAYSCALE;
    if (!gray && cinfo.out_color_space != JCS_RGB) {
        jpeg_destroy_decompress(&cinfo);
        return TraceRet(GR_JPEG_COLOR_SPACE, TQ_HERE, kLogError, "error");
    }
    // One byte per pixel for grayscale, three for RGB.
    const DWORD step = static_cast<DWORD>(cinfo.output_components);
    SDecodePixel px{m_width, m_height, 0, 0, 0, 0, 0, 255};
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        px.y = cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, line, 1);
        const BYTE* s = line[0];
        for (DWORD x = 0; x < cinfo.output_width; ++x, s += step) {
            px.x = x;
            px.red = s[0];
            // Grayscale repeats its single sample in all three colours; a sample of 90 becomes 90,
            // 90, 90.
            px.green = gray ? s[0] : s[1];
            px.blue = gray ? s[0] : s[2];
            pixel(&px, userData);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return GR_OK;
}

DWORD CJpegLoader::DecodeTo(SDecodeTarget* targets, DWORD count, Gaf004CancelCallback cancel, void* cancelData) {
    if (!m_read || !m_rewind) return TraceRet(GR_NO_CALLBACKS, TQ_HERE, kLogError, "error");
    // Null targets are accepted with a count of 0: the stream is then decoded in full without
    // storing a pixel.
    if (!targets && count != 0) return TraceRet(GR_NULL_ARGUMENT, TQ_HERE, kLogError, "error");
    // All targets are prepared before the source is touched, so one bad target fails the call
    // before any row is written.
    for (DWORD i = 0; i < count; ++i)
        if (DWORD r = PrepareDecodeTarget(&targets[i], true)) return TraceRet(r, TQ_HERE, kLogError, "error");
    return Glue::RunDecodeTo(this, targets, count, cancel ? cancel : NeverCancel, cancelData);
}

namespace {

// The library's own output order for a lone 32-bit colour target whose four channels are whole bytes:
// the decoder then writes the target's rows itself, with no row conversion after it.
J_COLOR_SPACE DirectSpace(const SDecodeTarget* targets, DWORD count, J_COLOR_SPACE source) {
#ifdef JCS_EXTENSIONS
    // Other spaces, such as CMYK, are left to the caller's ordinary path, which refuses them.
    if (count != 1 || (source != JCS_RGB && source != JCS_GRAYSCALE)) return JCS_UNKNOWN;
    const SDecodeTarget& t = targets[0];
    if (t.kind != DECODE_TARGET_PIXELS || t.bytesPerPixel != 4 || t.channel >= 0) return JCS_UNKNOWN;
    struct Order {
        DWORD r, g, b, a;
        J_COLOR_SPACE space;
    };
    // Masks apply to a little-endian 32-bit pixel, so the lowest mask is the first byte in memory:
    // blue 0x000000FF, green 0x0000FF00, red 0x00FF0000 means the bytes B, G, R, A. The library
    // fills the fourth byte with 255.
    static constexpr Order kOrders[] = {
        {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, JCS_EXT_BGRA},
        {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u, JCS_EXT_RGBA},
        {0x0000FF00u, 0x00FF0000u, 0xFF000000u, 0x000000FFu, JCS_EXT_ARGB},
        {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, JCS_EXT_ABGR},
    };
    for (const Order& o : kOrders)
        if (t.redMask == o.r && t.greenMask == o.g && t.blueMask == o.b && t.alphaMask == o.a) return o.space;
#else
    (void)targets;
    (void)count;
    (void)source;
#endif
    // Tells the caller to decode to a scanline and convert it.
    return JCS_UNKNOWN;
}

}  // namespace

DWORD CJpegLoader::Glue::RunDecodeTo(CJpegLoader* self, SDecodeTarget* targets, DWORD count,
                                     Gaf004CancelCallback cancel, void* cancelData) {
    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    cinfo.err = InitErrors(&err);
    if (setjmp(err.jump)) return Failed(&cinfo);
    Start(&cinfo, self);
    // First poll, after the header but before decompression starts, which for a progressive
    // picture can mean reading the whole stream.
    if (cancel(cancelData)) {
        jpeg_destroy_decompress(&cinfo);
        return TraceRet(GR_CANCELLED, TQ_HERE, kLogDisplayOnly, "cancel");
    }
    const J_COLOR_SPACE direct = DirectSpace(targets, count, cinfo.out_color_space);
    if (direct != JCS_UNKNOWN) {
        TakeHeader(self, cinfo);  // the stream's own colour space, before the output order replaces it
        // Must be set between the header read and jpeg_start_decompress, which fixes the
        // conversion.
        cinfo.out_color_space = direct;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            if (cancel(cancelData)) {
                // Destroy without finish: jpeg_finish_decompress treats unread scanlines as a
                // fatal error. Rows already written stay in the target.
                jpeg_destroy_decompress(&cinfo);
                return TraceRet(GR_CANCELLED, TQ_HERE, kLogDisplayOnly, "cancel");
            }
            // Row 2 with a pitch of 2560 starts 5120 bytes in. The row number is widened first so
            // the product uses the pointer's width.
            JSAMPROW row = targets[0].pixels + static_cast<std::size_t>(cinfo.output_scanline) * targets[0].pitch;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        return GR_OK;
    }
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY line = AllocScanline(&cinfo);
    TakeHeader(self, cinfo);
    // Chosen once per picture by source layout; each target then picks its own converter by index.
    PixelRowConverter (*table)(DWORD) = nullptr;
    if (cinfo.out_color_space == JCS_GRAYSCALE)
        table = GetGrayRowConverter;
    else if (cinfo.out_color_space == JCS_RGB)
        table = GetRgbRowConverter;
    else {
        jpeg_destroy_decompress(&cinfo);
        return TraceRet(GR_UNSUPPORTED_STREAM, TQ_HERE, kLogError, "error");
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        if (cancel(cancelData)) {
            jpeg_destroy_decompress(&cinfo);
            return TraceRet(GR_CANCELLED, TQ_HERE, kLogDisplayOnly, "cancel");
        }
        const DWORD y = cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, line, 1);
        // The stream is decoded once and every target takes its copy from the same scanline.
        for (DWORD i = 0; i < count; ++i)
            table(targets[i].converterIndex)(&targets[i], line[0], y, cinfo.output_width, nullptr);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return GR_OK;
}

// --- writer ---

struct CJpegWriter::Glue {
    struct DestinationManager {
        jpeg_destination_mgr pub;
        JOCTET* buffer;
        DWORD written;
        CJpegWriter* writer;
    };

    // Called from jpeg_start_compress. The image pool suits the buffer, as it is released only
    // after TermDestination has flushed it.
    static void InitDestination(j_compress_ptr cinfo) {
        auto* dst = reinterpret_cast<DestinationManager*>(cinfo->dest);
        dst->buffer = static_cast<JOCTET*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kBlockSize));
        dst->written = 0;
        dst->pub.next_output_byte = dst->buffer;
        dst->pub.free_in_buffer = kBlockSize;
    }
    // Sends the first size bytes of the buffer; a refusal by the callback jumps back to RunWrite
    // and ends the compression.
    static void Flush(j_compress_ptr cinfo, DWORD size) {
        auto* dst = reinterpret_cast<DestinationManager*>(cinfo->dest);
        CJpegWriter* self = dst->writer;
        if (self->m_write(dst->buffer, size, 0, self->m_userData) != 0) {
            Trace(TQ_HERE, kLogError, "error");
            ERREXIT(cinfo, JERR_FILE_WRITE);
        }
        dst->written += size;
    }
    static boolean EmptyOutput(j_compress_ptr cinfo) {
        // The library calls this when the buffer is full and expects all of it to be written, so
        // free_in_buffer is not consulted.
        Flush(cinfo, kBlockSize);
        auto* dst = reinterpret_cast<DestinationManager*>(cinfo->dest);
        dst->pub.next_output_byte = dst->buffer;
        dst->pub.free_in_buffer = kBlockSize;
        return TRUE;
    }
    static void TermDestination(j_compress_ptr cinfo) {
        auto* dst = reinterpret_cast<DestinationManager*>(cinfo->dest);
        // With 4000 bytes still free, the last 96 are written; an exactly empty buffer writes
        // nothing.
        const DWORD rest = kBlockSize - static_cast<DWORD>(dst->pub.free_in_buffer);
        if (rest > 0) Flush(cinfo, rest);
        CJpegWriter* self = dst->writer;
        // Reached only through jpeg_finish_compress, so a failed compression never calls the
        // completion callback.
        if (self->m_complete(self->m_userData) != 0) {
            Trace(TQ_HERE, kLogError, "error");
            ERREXIT(cinfo, JERR_FILE_WRITE);
        }
    }
};

DWORD CJpegWriter::Init(JpegWriteCallback write, JpegCompleteCallback complete, void* userData, DWORD reserved1,
                        DWORD reserved2, DWORD reserved3) {
    if (!write || !complete) return TraceRet(GR_NULL_ARGUMENT, TQ_HERE, kLogError, "error");
    m_write = write;
    m_complete = complete;
    m_userData = userData;
    m_reserved[0] = reserved1;
    m_reserved[1] = reserved2;
    m_reserved[2] = reserved3;
    return GR_OK;
}

DWORD CJpegWriter::Write(const RECT* rect, EncodePixelCallback source, void* sourceData, DWORD colorSpace,
                         int quality) {
    if (!m_write || !m_complete) return TraceRet(GR_NO_CALLBACKS, TQ_HERE, kLogError, "error");
    if (!source || !rect) return TraceRet(GR_NULL_ARGUMENT, TQ_HERE, kLogError, "error");
    if (colorSpace != JCS_GRAYSCALE && colorSpace != JCS_RGB)
        return TraceRet(GR_UNSUPPORTED_IMAGE, TQ_HERE, kLogError, "error");
    // Right and bottom are exclusive: left 10 and right 30 give 20 columns, and equal edges are an
    // empty picture.
    if (rect->left >= rect->right || rect->top >= rect->bottom)
        return TraceRet(GR_EMPTY_RECT, TQ_HERE, kLogError, "error");
    const DWORD components = colorSpace == JCS_RGB ? 3 : 1;
    // Owned here rather than in RunWrite, so a library error jumps only within RunWrite and this
    // vector is still freed normally.
    std::vector<BYTE> row;
    try {
        row.resize(static_cast<std::size_t>(rect->right - rect->left) * components);
    } catch (const std::bad_alloc&) {
        return TraceRet(GR_OUT_OF_MEMORY, TQ_HERE, kLogError, "error");
    }
    return RunWrite(rect, source, sourceData, components, quality, row.data());
}

DWORD CJpegWriter::RunWrite(const RECT* rect, EncodePixelCallback source, void* sourceData, DWORD components,
                            int quality, BYTE* row) {
    jpeg_compress_struct cinfo{};
    ErrorManager err;
    cinfo.err = InitErrors(&err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return TraceRet(GR_JPEG_FATAL, TQ_HERE, kLogError, "error");
    }
    jpeg_create_compress(&cinfo);
    // Permanent pool, since jpeg_finish_compress empties the image pool.
    auto* dst = static_cast<Glue::DestinationManager*>((*cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(Glue::DestinationManager)));
    dst->pub.init_destination = Glue::InitDestination;
    dst->pub.empty_output_buffer = Glue::EmptyOutput;
    dst->pub.term_destination = Glue::TermDestination;
    dst->writer = this;
    cinfo.dest = &dst->pub;
    const DWORD width = static_cast<DWORD>(rect->right - rect->left);
    const DWORD height = static_cast<DWORD>(rect->bottom - rect->top);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = static_cast<int>(components);
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Derives its settings from in_color_space, so that must be set first, and quality must come
    // after or be reset.
    jpeg_set_defaults(&cinfo);
    // The library clamps quality to 1 to 100; TRUE keeps the quantisation values within baseline
    // JPEG's 8 bits.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The callback gets x and y counted from 0 plus the rectangle's left and top, so it can work
    // out the source position itself.
    SEncodePixel px{width, height, 0, 0, static_cast<DWORD>(rect->left), static_cast<DWORD>(rect->top), {}};
    JSAMPROW rows[1] = {row};
    for (DWORD y = 0; y < height; ++y) {
        px.y = y;
        BYTE* d = row;
        for (DWORD x = 0; x < width; ++x, d += components) {
            px.x = x;
            source(&px, sourceData);
            // For grayscale only the first component the callback stored is used.
            for (DWORD i = 0; i < components; ++i) d[i] = px.pixel[i];
        }
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Writes the remaining data and runs TermDestination, whose errors still jump to the failure
    // branch above.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return GR_OK;
}
