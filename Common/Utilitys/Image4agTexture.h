// Pictures of ".4ag" files decoded into system-memory textures: at once on the calling thread, or
// as a job on the worker (started from the main thread only), and every picture of a file into an
// array of textures.
#pragma once

#include <windows.h>

#include <d3d9.h>

#include "Lib/app/DebugHierarchy.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/user/gaf004/Gaf004Result.h"

#include <atomic>
#include <memory>

class CArchiveReader;
class CEsMosaicArea;
class CSSurface;
class CSTexture;

// Jobs keep at most this many key bytes.
inline constexpr DWORD k4agJobMaxKey = 1024;
// The boost threshold every caller passes.
inline constexpr DWORD k4agJobBoost = 1000;

// The container stands at the handle's position. With create, a new square texture of the
// picture's power-of-two edge (format 0: the default texture format) receives the picture at its
// top-left corner; without, the picture goes into the caller's texture at (x, y) and must fit.
// Null key bytes: the file key comes from the file name.
HRESULT Load4agToTextureEx(CSTexture* texture, SIZE* size, HANDLE file, DWORD index, bool create, LONG x, LONG y,
                           D3DFORMAT format, const char* fileName, const BYTE* key, DWORD keyLength);
// The same for the loose file data folder + fileName.
HRESULT Load4agFileToTextureEx(CSTexture* texture, SIZE* size, const char* fileName, DWORD index, bool create,
                               LONG x, LONG y, D3DFORMAT format, const BYTE* key, DWORD keyLength);

// Background / bust-up picture by packed id (zero-based), into a new texture at (0, 0) in the
// default format. A mosaic area, when given, is cleared and filled from the picture's mosaic
// block first; with jobId the load becomes a worker job and the call returns once it is queued.
HRESULT LoadBgImage(CSTexture* texture, DWORD id, bool create, SIZE* size, CEsMosaicArea* mosaic, DWORD* jobId);
HRESULT LoadBustupImage(CSTexture* texture, DWORD id, bool create, SIZE* size, CEsMosaicArea* mosaic, DWORD* jobId);

// Queue a CThreadJob_Load4agForSTexture (main thread only: 0x80040202 elsewhere). The first form
// duplicates the caller's handle, the second opens data folder + fileName; the job owns its handle.
HRESULT Start4agTextureLoadJob(CSTexture* texture, SIZE* size, HANDLE file, DWORD index, bool create, LONG x, LONG y,
                               D3DFORMAT format, const char* fileName, const BYTE* key, DWORD keyLength,
                               DWORD* jobId, DWORD boostThreshold);
HRESULT Start4agFileLoadJob(CSTexture* texture, SIZE* size, const char* fileName, DWORD index, bool create, LONG x,
                            LONG y, D3DFORMAT format, const BYTE* key, DWORD keyLength, DWORD* jobId,
                            DWORD boostThreshold);

// What a 4ag picture job loads; Target is CSTexture or CSSurface.
template <class Target>
struct S4agJobTarget {
    Target* target;
    SIZE* size;
    DWORD index;
    bool create;
    LONG x;
    LONG y;
    D3DFORMAT format;
    const char* fileName;
    const BYTE* key;  // null: the file key of the file name
    DWORD keyLength;  // at most k4agJobMaxKey
};
using S4agJobParams = S4agJobTarget<CSTexture>;
using S4agSurfaceJobParams = S4agJobTarget<CSSurface>;

// The steps both picture jobs share. With create, a texture gets the square power-of-two edge of the
// picture and a surface exactly the picture's size; without, the picture goes to (x, y) of the
// caller's target and must fit.
template <class Target>
class C4agLoadJob : public IThreadJob {
public:
    ~C4agLoadJob() override;
    C4agLoadJob(const C4agLoadJob&) = delete;
    C4agLoadJob& operator=(const C4agLoadJob&) = delete;

    DWORD Execute(IThreadJobHandlerInterface* handler) override;
    void Cancel() override { cancel_ = 1; }
    HRESULT GetInfo(char* buffer, std::size_t size) override;

protected:
    // Takes ownership of `file`; the container stands at `start`.
    C4agLoadJob(HANDLE file, ULONGLONG start, const S4agJobTarget<Target>& params);

private:
    static int IsCancelled(void* job);

    Target* target_ = nullptr;  // not owned
    SIZE* size_ = nullptr;      // not owned
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool ownsFile_ = false;
    ULONGLONG start_ = 0;  // the container's position, taken when the job was queued
    DWORD index_ = 0;
    bool create_ = true;
    LONG x_ = 0;
    LONG y_ = 0;
    D3DFORMAT format_ = static_cast<D3DFORMAT>(0);
    char fileName_[MAX_PATH + 1] = {};
    BYTE key_[k4agJobMaxKey] = {};
    DWORD keyLength_ = 0;
    std::atomic<BYTE> cancel_{0};
};

extern template class C4agLoadJob<CSTexture>;
extern template class C4agLoadJob<CSSurface>;

class CThreadJob_Load4agForSTexture final : public C4agLoadJob<CSTexture> {
public:
    CThreadJob_Load4agForSTexture(HANDLE file, ULONGLONG start, const S4agJobParams& params)
        : C4agLoadJob(file, start, params) {}
    const char* GetName() override { return "CThreadJob_Load4agForSTexture"; }
};

// Nothing queues it yet; the picture lands in a system-memory surface.
class CThreadJob_Load4agForSSurface final : public C4agLoadJob<CSSurface> {
public:
    CThreadJob_Load4agForSSurface(HANDLE file, ULONGLONG start, const S4agSurfaceJobParams& params)
        : C4agLoadJob(file, start, params) {}
    const char* GetName() override { return "CThreadJob_Load4agForSSurface"; }
};

// Every picture of one 4ag file: entry n holds picture n. The array owns its textures.
class CSTextureArray : public CDebugHierarchy {
public:
    CSTextureArray() = default;
    ~CSTextureArray() override;
    CSTextureArray(const CSTextureArray&) = delete;
    CSTextureArray& operator=(const CSTextureArray&) = delete;

    // count textures, not yet created: E_INVALIDARG for 0, E_OUTOFMEMORY when they cannot be had.
    HRESULT Create(DWORD count);
    HRESULT LoadFromArchive(CArchiveReader* reader, const char* fileName, Gaf004CancelCallback cancel,
                            void* cancelData);
    HRESULT LoadFromHandle(HANDLE file, const char* fileName, Gaf004CancelCallback cancel, void* cancelData);
    // Entry n, or null (logged) when n is not below the count.
    CSTexture* GetAt(DWORD n);
    DWORD GetCount() const { return count_; }
    void Free();

private:
    HRESULT LoadAll(HANDLE file, const char* fileName, Gaf004CancelCallback cancel, void* cancelData);

    std::unique_ptr<CSTexture[]> textures_;
    DWORD count_ = 0;
};
