/*
 * Moves a picture held as 4 bytes per pixel between memory and PNG data on a Windows file handle.
 * The loader and writer see the handle only through the Stream callbacks, which share an
 * SHandleStream, and reach the pixels through the Glue callbacks, one pixel per call. A load reads
 * the picture's size, allocates the buffer, then decodes into it; a save clips the rectangle and
 * lets the writer fetch pixels. The file-name versions open and close a handle around the handle
 * versions.
 */
#include "Lib/user/gaf004/Png.h"

#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <new>

namespace {

// Stands in for a null progress callback, so the pixel callbacks can call it without a test.
int NoProgress(DWORD, DWORD, void*) { return 0; }

// A handle with the position it had when the load or save began.
struct SHandleStream {
    HANDLE file;
    // Zero point for hook positions and the target of a rewind, so a PNG may begin in the middle
    // of a larger file.
    ULONGLONG start;
    // Added to the positions the hook sees; it does not move the file pointer.
    DWORD bias;
    PngDataHook hook;
    void* hookData;
    std::vector<BYTE> copy;  // the block handed to the hook when writing
};

// A move by zero from the current place reports the position without changing it. On failure
// *position is left alone, which HookPosition relies on for its fallback.
bool Tell(HANDLE file, ULONGLONG* position) {
    LARGE_INTEGER zero{}, now{};
    if (!SetFilePointerEx(file, zero, &now, FILE_CURRENT)) return false;
    *position = static_cast<ULONGLONG>(now.QuadPart);
    return true;
}

DWORD HookPosition(const SHandleStream& s) {
    ULONGLONG now = s.start;
    Tell(s.file, &now);
    // With start 100, a file pointer at 108 and bias 20, the hook sees 28.
    return static_cast<DWORD>(now - s.start) + s.bias;
}

DWORD StreamRead(void* buffer, DWORD count, DWORD, void* user) {
    auto* s = static_cast<SHandleStream*>(user);
    // Taken before ReadFile, which moves the file pointer past the block.
    const DWORD position = HookPosition(*s);
    DWORD got = 0;
    // A short read counts as an error, so the hook and the loader only get complete blocks.
    if (!ReadFile(s->file, buffer, count, &got, nullptr) || got != count)
        return TraceRet(GR_READ_ERROR, TQ_HERE, kLogError, "error");
    // The hook gets the loader's own buffer, so whatever it changes there is what the loader
    // decodes.
    if (s->hook) s->hook(static_cast<BYTE*>(buffer), count, position, s->hookData);
    return GR_OK;
}

DWORD StreamRewind(void* user) {
    auto* s = static_cast<SHandleStream*>(user);
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(s->start);
    return SetFilePointerEx(s->file, to, nullptr, FILE_BEGIN) ? GR_OK : GR_SEEK_FAILED;
}

// The hook takes writable bytes but the writer's data is const, so it works on a copy, and that
// copy is what goes to the file. Allocation failure becomes a result code here, so the exception
// does not travel through the writer.
DWORD StreamWrite(const void* data, DWORD count, DWORD, void* user) {
    auto* s = static_cast<SHandleStream*>(user);
    const void* out = data;
    if (s->hook) {
        try {
            s->copy.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + count);
        } catch (const std::bad_alloc&) {
            return GR_OUT_OF_MEMORY;
        }
        s->hook(s->copy.data(), count, HookPosition(*s), s->hookData);
        out = s->copy.data();
    }
    DWORD done = 0;
    if (!WriteFile(s->file, out, count, &done, nullptr) || done != count)
        return TraceRet(GR_WRITE_ERROR, TQ_HERE, kLogError, "error");
    return GR_OK;
}

// Nothing is buffered on this side: StreamWrite has already passed each block to WriteFile.
DWORD StreamFlush(void*) { return GR_OK; }

}  // namespace

// Nested in CPng so that the plain-function callbacks can reach its private pixels and format.
struct CPng::Glue {
    struct LoadState {
        CPng* png;
        BYTE* row;
        PngProgressCallback progress;
        void* progressData;
    };
    static int StorePixel(const SDecodePixel* p, void* user) {
        auto* s = static_cast<LoadState*>(user);
        // The row address is worked out only at x = 0 and reused, so pixels must arrive row by
        // row, each row starting at its first pixel. At width 10 the pitch is 40, and pixel (3, 2)
        // lands at 80 + 12 = byte 92.
        if (p->x == 0) s->row = s->png->m_pixels.data() + std::size_t{p->y} * s->png->GetPitch();
        BYTE* d = s->row + std::size_t{p->x} * 4;
        d[0] = p->red;
        d[1] = p->green;
        d[2] = p->blue;
        d[3] = p->alpha;
        if (p->x + 1 == p->width) s->progress(p->y, p->height, s->progressData);
        return 0;
    }

    struct SaveState {
        const CPng* png;
        PngProgressCallback progress;
        void* progressData;
    };
    static int ReadPixel(SEncodePixel* p, void* user) {
        const auto* s = static_cast<SaveState*>(user);
        // x and y count from the corner of the saved rectangle, so left and top are added to find
        // the pixel in the whole picture.
        const BYTE* src = s->png->m_pixels.data() + std::size_t{p->top + p->y} * s->png->GetPitch() +
                          std::size_t{p->left + p->x} * 4;
        switch (s->png->m_format) {
        // Gray is taken from the red byte alone, with no weighting of the colours; gray with alpha
        // adds byte 3.
        case PNG_FORMAT_GRAY: p->pixel[0] = src[0]; break;
        case PNG_FORMAT_GRAY_ALPHA: p->pixel[0] = src[0]; p->pixel[1] = src[3]; break;
        default: for (int i = 0; i < 4; ++i) p->pixel[i] = src[i]; break;
        }
        if (p->x + 1 == p->width) s->progress(p->y, p->height, s->progressData);
        return 0;
    }
};

void CPng::SetReserved(DWORD a, DWORD b, DWORD c) {
    m_reserved[0] = a;
    m_reserved[1] = b;
    m_reserved[2] = c;
}

// Changes how a later save reads the pixels, not the pixels themselves. CreateImage and a
// successful load set the format again, so call this after them. The range check also keeps the
// kColorTypes lookup in SaveToHandle within its four entries.
DWORD CPng::SetFormat(DWORD format) {
    if (format > PNG_FORMAT_RGBA) return GR_NULL_ARGUMENT;
    m_format = format;
    return GR_OK;
}

// The old picture is released before the new one is allocated, so it is gone even if memory runs
// out. The size is set only after allocation succeeds. A 100 by 50 picture takes 20000 bytes, all
// zero: transparent black.
DWORD CPng::CreateImage(DWORD width, DWORD height) {
    if (width == 0 || height == 0) return GR_NULL_ARGUMENT;
    ReleaseImage();
    try {
        m_pixels.assign(std::size_t{width} * height * 4, 0);
    } catch (const std::bad_alloc&) {
        return GR_OUT_OF_MEMORY;
    }
    m_width = width;
    m_height = height;
    m_format = PNG_FORMAT_RGBA;
    return GR_OK;
}

void CPng::ReleaseImage() {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<BYTE>().swap(m_pixels);
    m_width = m_height = 0;
}

DWORD CPng::LoadFromHandle(HANDLE file, PngProgressCallback progress, void* progressData, PngDataHook hook,
                           void* hookData, DWORD positionBias) {
    // Lives on the stack, so the pointer given to the loader is good only until this function
    // returns.
    SHandleStream stream{file, 0, positionBias, hook, hookData, {}};
    if (!Tell(file, &stream.start)) return TraceRet(GR_SEEK_FAILED, TQ_HERE, kLogError, "error");
    DWORD r = m_loader.SetSource(StreamRead, StreamRewind, 0, 0, &stream);
    if (r == GR_OK) r = m_loader.ReadInfo();
    // Must come between ReadInfo, which supplies the size, and Decode, whose callback writes into
    // the buffer without a bounds check.
    if (r == GR_OK) r = CreateImage(m_loader.GetWidth(), m_loader.GetHeight());
    if (r == GR_OK) {
        Glue::LoadState state{this, nullptr, progress ? progress : NoProgress, progressData};
        r = m_loader.Decode(Glue::StorePixel, &state);
    }
    // A load that fails part way leaves no half-filled picture, and a picture held before is
    // dropped as well.
    if (r != GR_OK) {
        ReleaseImage();
        return r;
    }
    // Runs after CreateImage, which has set RGBA. Palette pictures, PNG colour type 3, take the
    // default and count as RGBA.
    switch (m_loader.GetColorType()) {
    case 0: m_format = PNG_FORMAT_GRAY; break;
    case 4: m_format = PNG_FORMAT_GRAY_ALPHA; break;
    case 2: m_format = PNG_FORMAT_RGB; break;
    default: m_format = PNG_FORMAT_RGBA; break;
    }
    return GR_OK;
}

DWORD CPng::LoadFromFile(const char* fileName, PngProgressCallback progress, void* progressData, PngDataHook hook,
                         void* hookData) {
    HANDLE file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return TraceRet(GR_OPEN_FAILED, TQ_HERE, kLogError, "error");
    const DWORD r = LoadFromHandle(file, progress, progressData, hook, hookData, 0);
    CloseHandle(file);
    return r;
}

DWORD CPng::SaveToHandle(HANDLE file, const RECT* rect, PngProgressCallback progress, void* progressData,
                         PngDataHook hook, void* hookData, DWORD positionBias) {
    if (m_pixels.empty()) return TraceRet(GR_NO_PICTURE, TQ_HERE, kLogError, "error");
    RECT r{0, 0, static_cast<LONG>(m_width), static_cast<LONG>(m_height)};
    if (rect) {
        // Clipped to the picture: at width 100, a rectangle from -10 to 150 becomes 0 to 100.
        r.left = std::max<LONG>(rect->left, 0);
        r.top = std::max<LONG>(rect->top, 0);
        r.right = std::min<LONG>(rect->right, static_cast<LONG>(m_width));
        r.bottom = std::min<LONG>(rect->bottom, static_cast<LONG>(m_height));
        if (r.left >= r.right || r.top >= r.bottom) return TraceRet(GR_EMPTY_RECT, TQ_HERE, kLogError, "error");
    }
    SHandleStream stream{file, 0, positionBias, hook, hookData, {}};
    if (!Tell(file, &stream.start)) return TraceRet(GR_SEEK_FAILED, TQ_HERE, kLogError, "error");
    // Maps the format codes to PNG colour types, the reverse of the switch in LoadFromHandle:
    // PNG_FORMAT_GRAY_ALPHA, code 1, becomes type 4.
    static const DWORD kColorTypes[4] = {0, 4, 2, 6};
    Glue::SaveState state{this, progress ? progress : NoProgress, progressData};
    DWORD result = m_writer.SetOutput(StreamWrite, StreamFlush, 0, 0, &stream);
    if (result == GR_OK) result = m_writer.Write(&r, Glue::ReadPixel, &state, kColorTypes[m_format]);
    // A failed write also drops the held picture, so another try needs a new load or CreateImage
    // first. The earlier returns leave it in place.
    if (result != GR_OK) ReleaseImage();
    return result;
}

DWORD CPng::SaveToFile(const char* fileName, const RECT* rect, PngProgressCallback progress, void* progressData,
                       PngDataHook hook, void* hookData) {
    // Tested before the file is opened, because CREATE_ALWAYS would empty an existing file even
    // with nothing to save.
    if (m_pixels.empty()) return TraceRet(GR_NO_PICTURE, TQ_HERE, kLogError, "error");
    HANDLE file = CreateFileA(fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return TraceRet(GR_OPEN_FAILED, TQ_HERE, kLogError, "error");
    const DWORD r = SaveToHandle(file, rect, progress, progressData, hook, hookData, 0);
    CloseHandle(file);
    return r;
}
