/*
 * Decodes PNG streams from open file handles into textures and surfaces, and encodes a surface
 * back into a PNG stream. A load reads the header first, since the picture's size decides how the
 * target is created or checked, then locks the target and decodes straight into its pixels through
 * DecodeInto. A target created during the load is released again if a later step fails. The worker
 * job runs the texture load once per queued request and passes its cancel flag down as the
 * decoder's callback.
 */
#include "Common/Utilitys/PngImageHelpers.h"

#include "Common/DirectGraphics/ChannelMask.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/Utilitys/Gaf004Helpers.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TextUtil.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/gaf004/PngLoader.h"
#include "Lib/user/gaf004/PngWriter.h"

#include <algorithm>
#include <cstdio>

namespace {

// Win32 code 1223 (0x4C7) as an HRESULT. NameFailedFile and the job compare against this exact
// value to keep a cancel apart from a real failure.
constexpr HRESULT kCancelled = static_cast<HRESULT>(0x800704C7u);

// The image library's code as an HRESULT; a cancellation is logged as such.
HRESULT FromCode(DWORD code) {
    const HRESULT hr = Gaf004ErrorToHResult(static_cast<LONG>(code));
    if (hr == kCancelled) return TraceHr(hr, TQ_HERE, kLogDisplayOnly, "cancel");
    return TraceHr(hr, TQ_HERE, kLogError, "gr=%u", code);
}

// Opens the PNG stream at the handle's position and reads its header.
HRESULT ReadPngHeader(CPngLoader* loader, SPngHandleSource* source, HANDLE file) {
    // The picture may begin anywhere in the file, so the current offset is kept in the source
    // along with the handle. The loader receives the address of *source, so the caller must keep
    // both objects until decoding is done.
    ULONGLONG position = 0;
    if (HRESULT hr = GetFilePosition64(file, &position); FAILED(hr)) return hr;
    *source = SPngHandleSource{file, static_cast<DWORD>(position)};
    if (DWORD r = loader->SetSource(PngReadFromHandle, PngRewindHandle, 0, 0, source)) return FromCode(r);
    if (DWORD r = loader->ReadInfo()) return FromCode(r);
    return S_OK;
}

// Decodes into locked pixels described by the format's masks, as one target of kind 7.
HRESULT DecodeInto(CPngLoader* loader, const SFormatMasks& masks, void* bits, INT pitch,
                   Gaf004CancelCallback cancel, void* cancelData) {
    SDecodeTarget t{};
    t.size = DECODE_TARGET_SIZE;
    t.pixels = static_cast<BYTE*>(bits);
    t.pitch = static_cast<DWORD>(pitch);
    t.kind = DECODE_TARGET_PIXELS;
    t.bytesPerPixel = masks.bytesPerPixel;
    t.redMask = masks.red;
    t.greenMask = masks.green;
    t.blueMask = masks.blue;
    t.alphaMask = masks.alpha;
    t.channel = -1;
    if (DWORD r = loader->DecodeTo(&t, 1, cancel, cancelData)) return FromCode(r);
    return S_OK;
}

// Steps that fail before the texture exists return directly; after creation an error is kept in hr
// and carried to the end, where the release is done. A return added in between would leave a
// created texture behind.
HRESULT PngToTexture(CSTexture* texture, SIZE* size, HANDLE file, D3DFORMAT format, bool create,
                     Gaf004CancelCallback cancel, void* cancelData) {
    if (!texture) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CPngLoader loader;
    SPngHandleSource source{};
    if (HRESULT hr = ReadPngHeader(&loader, &source, file); FAILED(hr)) return hr;
    const DWORD width = loader.GetWidth(), height = loader.GetHeight();
    bool created = false;
    HRESULT hr = S_OK;
    if (create) {
        // The longer side sets the edge: a 300x200 picture gets a 512x512 texture, which is why
        // the picture's own size is reported through size.
        hr = texture->Create(&g_Graphics, NextPowerOfTwo(std::max(width, height)), format);
        if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
        created = true;
    } else if (texture->GetWidth() < width || texture->GetWidth() < height) {
        return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error : %ux%u", width, height);
    }
    SFormatMasks masks{};
    if (!GetFormatChannelMasks(texture->GetFormat(), &masks)) hr = TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    if (SUCCEEDED(hr)) {
        // Stored before decoding, so a caller can find the size filled in even when the load then
        // fails.
        if (size) *size = SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
        void* bits = nullptr;
        INT pitch = 0;
        hr = texture->LockRect(0, nullptr, 0, &bits, &pitch);
        if (SUCCEEDED(hr)) {
            hr = DecodeInto(&loader, masks, bits, pitch, cancel, cancelData);
            texture->UnlockRect(0);
        } else {
            TraceHr(hr, TQ_HERE, kLogError, "error");
        }
    }
    // A caller's own texture is not released, though a failed or cancelled decode may have changed
    // part of its pixels.
    if (FAILED(hr) && created) texture->Release();
    return hr;
}

HRESULT PngToSurface(CSSurface* surface, SIZE* size, HANDLE file, D3DFORMAT format, bool create,
                     Gaf004CancelCallback cancel, void* cancelData) {
    if (!surface) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CPngLoader loader;
    SPngHandleSource source{};
    if (HRESULT hr = ReadPngHeader(&loader, &source, file); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    const DWORD width = loader.GetWidth(), height = loader.GetHeight();
    bool created = false;
    HRESULT hr = S_OK;
    if (create) {
        // A surface needs no power-of-two edge: a 300x200 picture creates exactly 300x200.
        hr = surface->Create(&g_Graphics, width, height, format);
        if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
        created = true;
    } else if (surface->GetWidth() < width || surface->GetHeight() < height) {
        return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error : %ux%u", width, height);
    }
    SFormatMasks masks{};
    // No early return here: a format without known masks must still reach the Release at the end.
    if (!GetFormatChannelMasks(surface->GetFormat(), &masks)) hr = TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    if (SUCCEEDED(hr)) {
        if (size) *size = SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
        void* bits = nullptr;
        INT pitch = 0;
        hr = surface->LockRect(nullptr, 0, &bits, &pitch);
        if (SUCCEEDED(hr)) {
            hr = DecodeInto(&loader, masks, bits, pitch, cancel, cancelData);
            surface->UnlockRect();
        }
        if (FAILED(hr)) TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    if (FAILED(hr) && created) surface->Release();
    return hr;
}

// A picture that cannot be read is named in the log (a cancelled load is not a failure).
HRESULT NameFailedFile(HRESULT hr, HANDLE file) {
    if (FAILED(hr) && hr != kCancelled) TraceFileFailure(hr, TQ_HERE, file);
    return hr;
}

}  // namespace

HRESULT LoadPngToTexture(CSTexture* texture, SIZE* size, HANDLE file, D3DFORMAT format, bool create,
                         Gaf004CancelCallback cancel, void* cancelData) {
    return NameFailedFile(PngToTexture(texture, size, file, format, create, cancel, cancelData), file);
}

HRESULT LoadPngToSurfaceChecked(CSSurface* surface, SIZE* size, HANDLE file, D3DFORMAT format, bool create,
                                Gaf004CancelCallback cancel, void* cancelData) {
    return NameFailedFile(PngToSurface(surface, size, file, format, create, cancel, cancelData), file);
}

namespace {

// What SurfacePixel needs, handed to it through the writer's user pointer. bits is valid only
// while the surface is locked; loss and position are in the order red, green, blue.
struct SSaveSource {
    const BYTE* bits;
    INT pitch;
    SFormatMasks masks;
    BYTE loss[3];
    BYTE position[3];
};

int SurfacePixel(SEncodePixel* p, void* user) {
    const auto* s = static_cast<const SSaveSource*>(user);
    const BYTE* src = s->bits + static_cast<std::ptrdiff_t>(p->top + p->y) * s->pitch +
                      std::size_t{p->left + p->x} * s->masks.bytesPerPixel;
    DWORD v = 0;
    // Bytes are joined lowest first: 0x00 followed by 0xF8 gives 0xF800.
    for (DWORD i = 0; i < s->masks.bytesPerPixel; ++i) v |= DWORD{src[i]} << (8 * i);
    const DWORD masks[3] = {s->masks.red, s->masks.green, s->masks.blue};
    // With a mask of 0xF800, position 11 and loss 3, the value 0xF800 gives 31 and then 31 << 3 =
    // 248. The low bits that the format lacks stay zero.
    for (int c = 0; c < 3; ++c) p->pixel[c] = static_cast<BYTE>(((v & masks[c]) >> s->position[c]) << s->loss[c]);
    p->pixel[3] = 255;
    return 0;
}

DWORD WriteToHandle(const void* data, DWORD count, DWORD, void* file) {
    DWORD done = 0;
    // WriteFile can succeed with fewer bytes than asked, so a short count is treated as an error
    // too.
    if (!WriteFile(static_cast<HANDLE>(file), data, count, &done, nullptr) || done != count)
        return TraceRet(GR_WRITE_ERROR, TQ_HERE, kLogError, "error");
    return GR_OK;
}

DWORD NoFlush(void*) { return GR_OK; }

}  // namespace

HRESULT SaveSurfaceAsPng(HANDLE file, CSurface* surface, const RECT* rect) {
    if (!file || file == INVALID_HANDLE_VALUE || !surface) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    RECT r{0, 0, static_cast<LONG>(surface->GetWidth()), static_cast<LONG>(surface->GetHeight())};
    if (rect) {
        // On a 100x100 surface the rectangle (-10, 20, 150, 80) becomes (0, 20, 100, 80).
        r.left = std::max<LONG>(rect->left, 0);
        r.top = std::max<LONG>(rect->top, 0);
        r.right = std::min<LONG>(rect->right, static_cast<LONG>(surface->GetWidth()));
        r.bottom = std::min<LONG>(rect->bottom, static_cast<LONG>(surface->GetHeight()));
    }
    // Catches an empty or inverted rectangle, and one fully outside: left 120 with right cut to
    // 100.
    if (r.left >= r.right || r.top >= r.bottom) return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
    SSaveSource source{};
    if (!GetFormatChannelMasks(surface->GetFormat(), &source.masks))
        return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
    const DWORD masks[3] = {source.masks.red, source.masks.green, source.masks.blue};
    for (int c = 0; c < 3; ++c) {
        BYTE width = 0;
        GetChannelShiftAndBits(masks[c], source.masks.bytesPerPixel, &source.loss[c], &source.position[c], &width);
    }
    IPngWriter* writer = nullptr;
    if (DWORD code = CreatePngWriter(GAF004_INTERFACE_VERSION, &writer)) return FromCode(code);
    HRESULT hr = S_OK;
    void* bits = nullptr;
    hr = surface->LockRect(nullptr, 0, &bits, &source.pitch);
    if (SUCCEEDED(hr)) {
        source.bits = static_cast<const BYTE*>(bits);
        DWORD code = writer->SetOutput(WriteToHandle, NoFlush, 0, 0, file);
        if (code == GR_OK) code = writer->Write(&r, SurfacePixel, &source, 6);
        // SurfacePixel reads the locked memory during Write, so the unlock must wait until Write
        // has returned.
        surface->UnlockRect();
        if (code != GR_OK) hr = FromCode(code);
    } else {
        TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    // Reached after a failed lock as well, as the writer exists by then.
    DestroyPngWriter(writer);
    return hr;
}

// Only stores the pointers and the handle: texture, size and the open file must stay valid until
// Execute has dealt with them. Format 0 asks for the default one when a texture is created.
HRESULT CThreadJob_LoadPngSetForSTexture::AddRequest(HANDLE file, CSTexture* texture, SIZE* size, bool create) {
    if (!file || file == INVALID_HANDLE_VALUE || !texture) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    try {
        requests_.push_back(SRequest{file, texture, size, create, static_cast<D3DFORMAT>(0)});
    } catch (const std::exception& e) {
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "%s", e.what());
    }
    return S_OK;
}

// Plain-function form of the cancel check for the decoder. job must be the pointer Execute passes,
// as void* carries no type.
int CThreadJob_LoadPngSetForSTexture::IsCancelled(void* job) {
    return static_cast<CThreadJob_LoadPngSetForSTexture*>(job)->cancel_.load() != 0;
}

// Works through the requests in order. A failure is only remembered, so with three requests and a
// bad second one the third is still loaded and the job then ends as failed. A cancel stops the
// loop and takes precedence over earlier failures.
DWORD CThreadJob_LoadPngSetForSTexture::Execute(IThreadJobHandlerInterface* handler) {
    HRESULT result = S_OK;
    bool failed = false;
    for (const SRequest& r : requests_) {
        if (cancel_.load()) {
            result = TraceHr(kCancelled, TQ_HERE, kLogDisplayOnly, "cancel");
            break;
        }
        const HRESULT hr = LoadPngToTexture(r.texture, r.size, r.file, r.format, r.create, IsCancelled, this);
        if (hr == kCancelled) {
            result = hr;
            break;
        }
        if (FAILED(hr)) failed = true;
    }
    if (result == S_OK && failed) result = TraceHr(static_cast<HRESULT>(0x8007049Cu), TQ_HERE, kLogError, "error");
    if (result == S_OK) return kJobSucceeded;
    if (result == kCancelled) {
        Trace(TQ_HERE, kLogDisplayOnly, "cancel");
        return kJobCancelled;
    }
    // The handler gets a result only for a failed job; success and cancel are told by the return
    // value alone.
    handler->SetResult(static_cast<DWORD>(result));
    TraceHr(result, TQ_HERE, kLogError, "error");
    return kJobFailed;
}

HRESULT CThreadJob_LoadPngSetForSTexture::GetInfo(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return E_INVALIDARG;
    // snprintf cuts the text to fit and terminates it: 12 requests with a size of 8 give
    // "count=1".
    std::snprintf(buffer, size, "count=%u", static_cast<unsigned>(requests_.size()));
    return S_OK;
}
