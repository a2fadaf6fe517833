// PNG pictures into system-memory textures and surfaces, a set of such loads as one worker job,
// and surfaces written out as PNG streams.
#pragma once

#include <windows.h>

#include <d3d9.h>

#include "Lib/app/ThreadWorker.h"
#include "Lib/user/gaf004/Gaf004Result.h"

#include <atomic>
#include <vector>

class CSTexture;
class CSSurface;
class CSurface;

// Decodes the PNG stream at the handle's position into level 0 of the texture. With create, a
// square texture of the picture's power-of-two edge is made in `format` (0: the default texture
// format) and released again on failure; without, the texture must be large enough (0x8007000D).
HRESULT LoadPngToTexture(CSTexture* texture, SIZE* size, HANDLE file, D3DFORMAT format, bool create,
                         Gaf004CancelCallback cancel, void* cancelData);
// The same into a surface; with create, one of exactly the picture's size.
HRESULT LoadPngToSurfaceChecked(CSSurface* surface, SIZE* size, HANDLE file, D3DFORMAT format, bool create,
                                Gaf004CancelCallback cancel, void* cancelData);

// Writes the rectangle (clipped to the surface; null: all of it) as an 8-bit RGBA PNG stream at the
// handle's position, alpha 255.
HRESULT SaveSurfaceAsPng(HANDLE file, CSurface* surface, const RECT* rect);

// Loads a list of PNG streams into textures on the worker; a failed request does not stop the
// others, a cancel does.
class CThreadJob_LoadPngSetForSTexture : public IThreadJob {
public:
    // E_INVALIDARG for an invalid handle or a null texture; E_FAIL when the list cannot grow.
    HRESULT AddRequest(HANDLE file, CSTexture* texture, SIZE* size, bool create);

    const char* GetName() override { return "CThreadJob_LoadPngSetForSTexture"; }
    DWORD Execute(IThreadJobHandlerInterface* handler) override;
    void Cancel() override { cancel_ = 1; }
    HRESULT GetInfo(char* buffer, std::size_t size) override;

private:
    struct SRequest {
        HANDLE file;  // not owned: positioned at the start of a PNG stream
        CSTexture* texture;
        SIZE* size;
        bool create;
        D3DFORMAT format;
    };
    static int IsCancelled(void* job);

    std::vector<SRequest> requests_;
    std::atomic<BYTE> cancel_{0};
};
