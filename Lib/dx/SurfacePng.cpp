/*
 * Turns rows of pixels into a PNG file through libpng, and feeds it from Direct3D surfaces.
 * SaveRenderTargetAsPng copies the surface to system memory and passes the copy to
 * SaveD3DSurfaceAsPng, which locks it and hands the bits to WritePngFile. WritePngFile converts
 * one row at a time, and libpng sends the compressed bytes to a Win32 file handle through
 * WriteToFile. Cleanup rests on scope objects, because libpng reports errors by a long jump rather
 * than a return value.
 */
#include "Lib/dx/SurfacePng.h"

#include "Lib/app/TraceLog.h"

#include <d3dx9.h>
#include <png.h>

#include <csetjmp>
#include <vector>

namespace {

struct FileCloser {
    HANDLE h;
    ~FileCloser() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// A short write counts as a failure too, as on a full disk. png_error does not return: it jumps to
// the setjmp point in WritePngFile, which then gives -1.
void WriteToFile(png_structp png, png_bytep data, png_size_t size) {
    auto file = static_cast<HANDLE>(png_get_io_ptr(png));
    DWORD written = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) || written != size)
        png_error(png, "write failed");
}

// With a null flush callback libpng would use its own, which treats the I/O pointer as a C FILE,
// and here that pointer is a Win32 handle.
void FlushFile(png_structp) {}

// Holds one COM reference for a scope. p starts null, so a getter that fails before filling it
// leaves nothing to release.
template <class T>
struct Releaser {
    T* p = nullptr;
    ~Releaser() {
        if (p) p->Release();
    }
};

}  // namespace

int WritePngFile(const char* fileName, const BYTE* pixels, int outBits, int width, int height, int pitch,
                 const BYTE* palette, int inBits) {
    // Checked before the file is created, so a refused call leaves an existing file alone. Palette
    // output takes 8-bit input only, while 24 and 32 can each come from either 24 or 32. The pitch
    // must cover a row, for example at least 400 for 100 pixels of 32 bits, which also rules out
    // negative pitches.
    if (!fileName || !pixels || width <= 0 || height <= 0 || (outBits != 8 && outBits != 24 && outBits != 32) ||
        (outBits == 8 ? inBits != 8 || !palette : inBits != 24 && inBits != 32) ||
        pitch < width * (inBits / 8))
        return -1;
    FileCloser file{CreateFileA(fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) return -1;
    // One row in the output layout; the pitch may be smaller than an RGBA row of 24-bit input.
    const size_t outRow = static_cast<size_t>(width) * static_cast<size_t>(outBits / 8);
    // For 10 pixels from 24 to 32 bits with a pitch of 30, the row takes 40 bytes. It is built
    // before setjmp so that an error jump lands where it still exists and the return frees it.
    std::vector<png_byte> row(outRow > static_cast<size_t>(pitch) ? outRow : static_cast<size_t>(pitch));

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return -1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -1;
    }
    // An error in a later libpng call comes back here with a nonzero value. Neither png nor info
    // is assigned after this point, so both still hold their values for the cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_set_write_fn(png, file.h, WriteToFile, FlushFile);
    int type = outBits == 8 ? PNG_COLOR_TYPE_PALETTE : outBits == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    if (outBits == 8) {
        // The fourth byte of an entry is skipped: entry 5 takes bytes 20, 21 and 22. The palette
        // has to be set before png_write_info, which writes it out.
        for (int i = 0; i < 256; ++i) colours[i] = {palette[i * 4], palette[i * 4 + 1], palette[i * 4 + 2]};
        png_set_PLTE(png, info, colours, 256);
    }
    png_write_info(png, info);
    const int inBytes = inBits / 8;
    for (int y = 0; y < height; ++y) {
        const BYTE* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        png_byte* dst = row.data();
        if (outBits == 8) {
            std::copy(src, src + width, dst);
        } else {
            // Swaps the channel order: input bytes 10, 20, 30, 40 become 30, 20, 10, 40 in RGBA
            // and 30, 20, 10 in RGB. Input of 24 bits has no alpha, so RGBA output gets 255,
            // opaque.
            for (int x = 0; x < width; ++x, src += inBytes) {
                *dst++ = src[2];
                *dst++ = src[1];
                *dst++ = src[0];
                if (outBits == 32) *dst++ = inBytes == 4 ? src[3] : 255;
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

HRESULT SaveD3DSurfaceAsPng(const char* fileName, IDirect3DSurface9* surface) {
    if (!surface) return ReportHResult(TQ_HERE, E_INVALIDARG);
    D3DSURFACE_DESC desc{};
    HRESULT hr = surface->GetDesc(&desc);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Both formats lie in memory as blue, green, red and a fourth byte, the 32-bit input
    // WritePngFile expects.
    if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) {
        Trace(TQ_HERE, kLogError, "error");
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    }
    D3DLOCKED_RECT locked{};
    // No-overwrite belongs to vertex and index buffers; the device refuses it on a surface.
    hr = surface->LockRect(&locked, nullptr, D3DLOCK_READONLY | D3DLOCK_DONOTWAIT);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Output of 24 bits drops the fourth byte, so neither alpha nor X8 padding reaches the file.
    int r = WritePngFile(fileName, static_cast<const BYTE*>(locked.pBits), 24, static_cast<int>(desc.Width),
                         static_cast<int>(desc.Height), locked.Pitch, nullptr, 32);
    // Unlocked before the result is looked at, so a failed write does not leave the surface
    // locked.
    surface->UnlockRect();
    return r == 0 ? S_OK : ReportHResult(TQ_HERE, E_FAIL);
}

HRESULT SaveRenderTargetAsPng(const char* fileName, IDirect3DSurface9* surface) {
    if (!surface) return ReportHResult(TQ_HERE, E_INVALIDARG);
    D3DSURFACE_DESC desc{};
    HRESULT hr = surface->GetDesc(&desc);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    Releaser<IDirect3DDevice9> device;
    // GetDevice adds a reference to the device, which the holder gives back on every return.
    hr = surface->GetDevice(&device.p);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // A render target in video memory normally cannot be locked, but a system-memory surface can.
    // The copy keeps the source's format, so the format test in SaveD3DSurfaceAsPng applies to the
    // original as well.
    Releaser<IDirect3DSurface9> copy;
    hr = device.p->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy.p,
                                               nullptr);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Null rectangles take both surfaces whole, and as their sizes match, no filter is needed. The
    // final 0 turns colour keying off.
    hr = D3DXLoadSurfaceFromSurface(copy.p, nullptr, nullptr, surface, nullptr, nullptr, D3DX_FILTER_NONE, 0);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    hr = SaveD3DSurfaceAsPng(fileName, copy.p);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}
