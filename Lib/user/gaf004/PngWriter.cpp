/*
 * Encodes a rectangle of pixels as an 8-bit, non-interlaced PNG through libpng. Write checks the
 * arguments, creates the libpng structures and hands over to RunWrite, which asks the pixel source
 * for one pixel at a time, gathers a row and passes it to libpng. The encoded bytes leave through
 * the callbacks that SetOutput must have stored first. Failures jump back into RunWrite with their
 * code in m_lastError, and Write calls Destroy whatever the outcome.
 */
#include "Lib/user/gaf004/PngWriter.h"

#include "Lib/app/TraceLog.h"

#include <png.h>

#include <cstdio>
#include <new>

// As in the reader: the library's errors jump back into RunWrite, whose frame and the callbacks'
// frames hold only trivially destructible locals.

namespace {

inline png_structp Png(void* p) { return static_cast<png_structp>(p); }

// Counts one byte per sample. The palette type also gives 0, so Write refuses it.
DWORD BytesPerPixel(DWORD colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 0;
    }
}

}  // namespace

struct CPngWriter::Glue {
    static void Error(png_structp png, png_const_charp message) {
        char line[256];
        std::snprintf(line, sizeof line, "CPngWriter : PngError : \"%s\"\n", message);
        OutputDebugStringA(line);
        // Stored before the jump, since RunWrite returns this field when it lands there.
        static_cast<CPngWriter*>(png_get_error_ptr(png))->m_lastError = GR_LIBRARY_ERROR;
        png_longjmp(png, 1);
    }
    static void Warning(png_structp, png_const_charp message) {
        char line[256];
        std::snprintf(line, sizeof line, "CPngWriter : PngWarning : \"%s\"\n", message);
        OutputDebugStringA(line);
    }
    // A failing callback's own code is kept by jumping directly, without going through Error. The
    // phase argument is 0 for every call.
    static void Write(png_structp png, png_bytep data, png_size_t length) {
        auto* self = static_cast<CPngWriter*>(png_get_io_ptr(png));
        const DWORD r = self->m_write(data, static_cast<DWORD>(length), 0, self->m_userData);
        if (r != GR_OK) {
            self->m_lastError = r;
            png_longjmp(png, 1);
        }
    }
    // The flush result is not looked at, so a failed flush does not stop the write.
    static void Flush(png_structp png) {
        auto* self = static_cast<CPngWriter*>(png_get_io_ptr(png));
        self->m_flush(self->m_userData);
    }
};

CPngWriter::~CPngWriter() { Destroy(); }

// Null callbacks are stored as well as reported; Write then refuses with GR_NO_CALLBACKS.
DWORD CPngWriter::SetOutput(PngWriteCallback write, PngFlushCallback flush, DWORD reserved1, DWORD reserved2,
                            void* userData) {
    m_write = write;
    m_flush = flush;
    m_reserved[0] = reserved1;
    m_reserved[1] = reserved2;
    m_userData = userData;
    if (!write || !flush) return TraceRet(GR_NULL_ARGUMENT, TQ_HERE, kLogError, "error");
    return GR_OK;
}

// Safe to repeat, as the pointers end up null. The row goes first because png_free needs the
// structure it was allocated from.
void CPngWriter::Destroy() {
    png_structp png = Png(m_png);
    png_infop info = static_cast<png_infop>(m_info);
    if (png) {
        if (m_row) png_free(png, m_row);
        png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    m_row = nullptr;
    m_png = nullptr;
    m_info = nullptr;
}

DWORD CPngWriter::Write(const RECT* rect, EncodePixelCallback source, void* sourceData, DWORD colorType) {
    if (!m_write || !m_flush) return TraceRet(GR_NO_CALLBACKS, TQ_HERE, kLogError, "error");
    if (!source || !rect) return TraceRet(GR_NULL_ARGUMENT, TQ_HERE, kLogError, "error");
    const DWORD step = BytesPerPixel(colorType);
    if (step == 0) return TraceRet(GR_UNSUPPORTED_IMAGE, TQ_HERE, kLogError, "error");
    // Also ensures that width and height are at least 1 before RunWrite converts them to unsigned.
    if (rect->left >= rect->right || rect->top >= rect->bottom)
        return TraceRet(GR_EMPTY_RECT, TQ_HERE, kLogError, "error");
    Destroy();
    m_lastError = GR_OK;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, Glue::Error, Glue::Warning);
    if (!png) {
        Trace(TQ_HERE, kLogError, "error");
        return TraceRet(GR_WRITE_STRUCT, TQ_HERE, kLogError, "error");
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        Trace(TQ_HERE, kLogError, "error");
        return TraceRet(GR_INFO_STRUCT, TQ_HERE, kLogError, "error");
    }
    m_png = png;
    m_info = info;
    const DWORD r = RunWrite(rect, source, sourceData, colorType, step);
    Destroy();
    if (r != GR_OK) Trace(TQ_HERE, kLogError, "error");
    return r;
}

DWORD CPngWriter::RunWrite(const RECT* rect, EncodePixelCallback source, void* sourceData, DWORD colorType,
                           DWORD step) {
    png_structp png = Png(m_png);
    png_infop info = static_cast<png_infop>(m_info);
    if (setjmp(png_jmpbuf(png))) return m_lastError ? m_lastError : GR_LIBRARY_ERROR;
    // A rectangle with left 10 and right 14 gives width 4: x runs from 0 to 3, and the pixel
    // record carries the 10 separately.
    const DWORD width = static_cast<DWORD>(rect->right - rect->left);
    const DWORD height = static_cast<DWORD>(rect->bottom - rect->top);
    png_set_IHDR(png, info, width, height, 8, static_cast<int>(colorType), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Has to be set before png_write_info, which already sends out the signature and header.
    png_set_write_fn(png, this, Glue::Write, Glue::Flush);
    // Held in m_row rather than a local, so Destroy can free it after a jump.
    m_row = static_cast<BYTE*>(png_malloc_warn(png, std::size_t{width} * step));
    if (!m_row) return GR_OUT_OF_MEMORY;
    png_write_info(png, info);
    // One record serves all pixels and is not cleared in between, so a byte the source leaves
    // unset keeps its value from the pixel before.
    SEncodePixel px{width, height, 0, 0, static_cast<DWORD>(rect->left), static_cast<DWORD>(rect->top), {}};
    for (DWORD y = 0; y < height; ++y) {
        px.y = y;
        BYTE* d = m_row;
        for (DWORD x = 0; x < width; ++x, d += step) {
            px.x = x;
            source(&px, sourceData);
            // Only the first step bytes are taken. For RGB, the pixel at x = 2 fills row bytes 6
            // to 8.
            for (DWORD i = 0; i < step; ++i) d[i] = px.pixel[i];
        }
        png_write_row(png, m_row);
    }
    // Writes the closing chunk. After a failure the output holds whatever was sent before it.
    png_write_end(png, nullptr);
    return GR_OK;
}

DWORD CreatePngWriter(DWORD version, IPngWriter** writer) {
    // Checked first, so a refused version leaves *writer untouched.
    if (DWORD r = CheckGaf004InterfaceVersion(version)) return r;
    if (!writer) return GR_INVALID;
    *writer = new (std::nothrow) CPngWriter;
    return *writer ? GR_OK : GR_OUT_OF_MEMORY;
}

// The virtual destructor of the interface makes this delete reach CPngWriter; null is allowed.
void DestroyPngWriter(IPngWriter* writer) { delete writer; }
