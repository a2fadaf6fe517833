/*
 * Decodes packed pictures into textures and surfaces, either at once on the calling thread or as a
 * job for the thread worker. Both ways open the container with Open4agPicture, create the target
 * or check that the picture fits into it, and meet in DecodeIntoTarget, which locks the target's
 * rectangle and lets the loader write there. A job owns its file handle and keeps copies of the
 * name and key, but it holds plain pointers to the target and the size, so these must live until
 * it has ended. The texture array takes a whole container, one texture per picture, and ends up
 * empty if one of them fails.
 */
#include "Common/Utilitys/Image4agTexture.h"

#include "Common/DirectGraphics/ChannelMask.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/Utilitys/Gaf004Helpers.h"
#include "Common/Utilitys/Image4ag.h"
#include "Common/Utilitys/MosaicArea.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TextUtil.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "Lib/user/gaf004/Gaf004Loader.h"
#include "Platform/d3d9/NextTextureOverwritten.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Equal to what Gaf004ErrorToHResult gives for code 20, so a cancelled decode can still be told
// from a failed one after the code has been mapped.
constexpr HRESULT kCancelled = static_cast<HRESULT>(0x800704C7u);

// CreateFileA reports failure with INVALID_HANDLE_VALUE, while a handle that was never set may be
// null; neither may be used or closed.
bool IsOpenHandle(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }

// Decodes the opened picture into locked pixels as one target of kind 7.
HRESULT DecodeLocked(CGaf004Loader* loader, DWORD index, const SFormatMasks& masks, void* bits, INT pitch,
                     Gaf004CancelCallback cancel, void* cancelData) {
    SGaf004Target t{};
    t.size = GAF004_TARGET_SIZE;
    t.kind = GAF004_TARGET_MASKED;
    t.pitch = static_cast<DWORD>(pitch);
    t.red = masks.red;
    t.green = masks.green;
    t.blue = masks.blue;
    t.alpha = masks.alpha;
    t.bytesPerPixel = masks.bytesPerPixel;
    t.pixels = static_cast<BYTE*>(bits);
    const DWORD r = loader->DecodeTo(index, &t, 1, cancel, cancelData);
    if (r == GR_OK) return S_OK;
    const HRESULT hr = Gaf004ErrorToHResult(static_cast<LONG>(r));
    // A cancel is a wanted end, so it is logged at a different level and without a loader code.
    if (hr == kCancelled) return TraceHr(hr, TQ_HERE, kLogDisplayOnly, "cancel");
    return TraceHr(hr, TQ_HERE, kLogError, "gr=%u", r);
}

// The two kinds of picture target, seen alike by the decoding steps. A texture made here is locked
// over its picture and decoded whole at once, or released unread: its pixel memory need not be
// zeroed there first.
HRESULT CreateTarget(CSTexture* t, DWORD width, DWORD height, D3DFORMAT format) {
    // This object needs its name: it then lives until the return and spans the Create call,
    // whereas an unnamed temporary would be gone at the end of its own line.
    const tqd3d::NextTextureOverwritten picture(width, height);
    // A single edge length is passed, made from the longer side: an 800 x 600 picture gets an edge
    // of 1024. The texture can therefore be larger than its picture, which is why the picture's
    // own size is reported separately.
    return t->Create(&g_Graphics, NextPowerOfTwo(std::max(width, height)), format);
}
HRESULT CreateTarget(CSSurface* s, DWORD width, DWORD height, D3DFORMAT format) {
    // A surface takes the picture's exact width and height, with no rounding.
    return s->Create(&g_Graphics, width, height, format);
}
HRESULT GetTargetDesc(CSTexture* t, D3DSURFACE_DESC* desc) { return t->GetLevelDesc(desc); }
HRESULT GetTargetDesc(CSSurface* s, D3DSURFACE_DESC* desc) { return s->GetDesc(desc); }
HRESULT LockTarget(CSTexture* t, const RECT* rect, void** bits, INT* pitch) {
    return t->LockRect(0, rect, D3DLOCK_NOSYSLOCK, bits, pitch);
}
HRESULT LockTarget(CSSurface* s, const RECT* rect, void** bits, INT* pitch) {
    return s->LockRect(rect, D3DLOCK_NOSYSLOCK, bits, pitch);
}
void UnlockTarget(CSTexture* t) { t->UnlockRect(0); }
void UnlockTarget(CSSurface* s) { s->UnlockRect(); }

// Locks (x, y, x + width, y + height) of level 0 and decodes the picture there.
template <class Target>
HRESULT DecodeIntoTarget(CGaf004Loader* loader, DWORD index, Target* target, LONG x, LONG y, DWORD width,
                         DWORD height, HRESULT unknownFormat, Gaf004CancelCallback cancel, void* cancelData) {
    SFormatMasks masks{};
    // The format is looked up before the lock, so this failure has nothing to unlock. The caller
    // picks the result for it: the job uses a different one from the direct load.
    if (!GetFormatChannelMasks(target->GetFormat(), &masks)) return TraceHr(unknownFormat, TQ_HERE, kLogError, "error");
    // Right and bottom lie one past the last pixel: x = 16 with a width of 100 gives a right edge
    // of 116. The caller has already made sure that the rectangle fits.
    const RECT rect{x, y, x + static_cast<LONG>(width), y + static_cast<LONG>(height)};
    void* bits = nullptr;
    INT pitch = 0;
    if (HRESULT hr = LockTarget(target, &rect, &bits, &pitch); FAILED(hr))
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    // The decoder is told no x or y; it relies on bits being the corner of the locked rectangle.
    // The result is kept so that the unlock runs after success, failure and cancel alike.
    const HRESULT hr = DecodeLocked(loader, index, masks, bits, pitch, cancel, cancelData);
    UnlockTarget(target);
    return hr;
}

HRESULT OpenDataFileHandle(HANDLE* out, const char* fileName) {
    char path[MAX_PATH + 1];
    if (HRESULT hr = Make4agDataPath(path, sizeof path, fileName); FAILED(hr)) return hr;
    *out = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The error code is fetched as an argument, before TraceHr runs and its own system calls can
    // replace it.
    if (*out == INVALID_HANDLE_VALUE)
        return TraceHr(HResultFromLastError(), TQ_HERE, kLogError, "error : file=\"%s\"", path);
    return S_OK;
}

// Queues a job over a handle the job will own (closed here when the job cannot be queued).
HRESULT QueueJob(HANDLE file, const S4agJobParams& params, DWORD* jobId, DWORD boostThreshold) {
    // The job starts later, and by then the position of a shared handle may have moved, so it is
    // recorded now. Until the job object exists, each failure must close the handle here.
    ULONGLONG start = 0;
    if (HRESULT hr = GetFilePosition64(file, &start); FAILED(hr)) {
        CloseHandle(file);
        return hr;
    }
    // From a successful construction on, the job's destructor closes the handle; a CloseHandle
    // after this point would close it twice.
    std::unique_ptr<CThreadJob_Load4agForSTexture> job(new (std::nothrow)
                                                           CThreadJob_Load4agForSTexture(file, start, params));
    if (!job) {
        CloseHandle(file);
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    if (!g_ThreadWorker || g_ThreadWorker->Submit(jobId, job, boostThreshold) != kTwOk)
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");  // the job, still ours, closes its handle
    return S_OK;
}

HRESULT CheckJobStart(CSTexture* texture, const char* fileName, DWORD keyLength, const BYTE* key, DWORD* jobId) {
    // Jobs are started from the main thread alone; the check comes before the arguments are looked
    // at.
    if (!IsMainThread()) return TraceHr(kHrMissing, TQ_HERE, kLogError, "error");
    if (!texture || !fileName || !jobId) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The job copies the key into a fixed array, so a longer key is refused here instead of being
    // cut. Without a key the length doesn't matter, since the job derives both.
    if (key && (keyLength == 0 || keyLength > k4agJobMaxKey)) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    return S_OK;
}

HRESULT DecodeToTexture(CSTexture* texture, SIZE* size, HANDLE file, DWORD index, bool create, LONG x, LONG y,
                        D3DFORMAT format, const char* fileName, const BYTE* key, DWORD keyLength) {
    // Negative positions are refused even when the texture is created here, where x and y are then
    // replaced by 0.
    if (!texture || x < 0 || y < 0 || !fileName || (key && keyLength == 0))
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CGaf004Loader loader;
    SGaf004PictureInfo info{};
    if (HRESULT hr = Open4agPicture(&loader, file, fileName, key, keyLength, index, &info); FAILED(hr)) return hr;
    const DWORD width = info.color.width, height = info.color.height;
    bool created = false;
    if (create) {
        if (HRESULT hr = CreateTarget(texture, width, height, format); FAILED(hr))
            return TraceHr(hr, TQ_HERE, kLogError, "error");
        created = true;
        x = y = 0;
    } else {
        D3DSURFACE_DESC desc{};
        if (HRESULT hr = texture->GetLevelDesc(&desc); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
        // The sums are made in 64 bits because 32 would wrap: x = 10 and a width of 4294967288
        // would give 2 and seem to fit, while the true sum is 4294967298.
        if (static_cast<ULONGLONG>(x) + width > desc.Width || static_cast<ULONGLONG>(y) + height > desc.Height)
            return TraceHr(E_FAIL, TQ_HERE, kLogError, "error : %ux%u at (%d, %d)", width, height, x, y);
    }
    // Written before decoding, so the caller may find a size here even though the load then fails.
    if (size) *size = SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
    const HRESULT hr = DecodeIntoTarget(&loader, index, texture, x, y, width, height, E_FAIL, nullptr, nullptr);
    loader.Close();
    // Only a texture created by this call is released on failure; one the caller supplied stays,
    // though its pixels may already be partly overwritten.
    if (FAILED(hr) && created) texture->Release();
    return hr;
}

// A picture that cannot be read is named in the log with the file that holds it.
HRESULT NameFailedFile(HRESULT hr, HANDLE file, const char* fileName) {
    // Cancelling is left out because the file isn't at fault.
    if (FAILED(hr) && hr != kCancelled) {
        TraceFileFailure(hr, TQ_HERE, file);
        Trace(TQ_HERE, kLogError, "error : content=\"%s\"", fileName ? fileName : "");
    }
    return hr;
}

}  // namespace

HRESULT Load4agToTextureEx(CSTexture* texture, SIZE* size, HANDLE file, DWORD index, bool create, LONG x, LONG y,
                           D3DFORMAT format, const char* fileName, const BYTE* key, DWORD keyLength) {
    return NameFailedFile(
        DecodeToTexture(texture, size, file, index, create, x, y, format, fileName, key, keyLength), file, fileName);
}

HRESULT Load4agFileToTextureEx(CSTexture* texture, SIZE* size, const char* fileName, DWORD index, bool create,
                               LONG x, LONG y, D3DFORMAT format, const BYTE* key, DWORD keyLength) {
    char path[MAX_PATH + 1];
    if (HRESULT hr = Make4agDataPath(path, sizeof path, fileName); FAILED(hr)) return hr;
    CRWFile file;
    if (HRESULT hr = file.Open(path, true, false, false); FAILED(hr)) return hr;
    return Load4agToTextureEx(texture, size, file.Handle(), index, create, x, y, format, fileName, key, keyLength);
}

namespace {

using MakeName = void (*)(char*, std::size_t, DWORD*, DWORD);

// One path for backgrounds and bust-ups, which differ just in the two name functions. The mosaic
// needs the full path, the picture the bare name. The id is used zero-based as it comes, unlike in
// GetBgImageSize and GetBustupImageSize, which subtract 1.
HRESULT LoadPackedImage(CSTexture* texture, DWORD id, bool create, SIZE* size, CEsMosaicArea* mosaic, DWORD* jobId,
                        MakeName makePath, MakeName makeFileName) {
    if (!texture) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    DWORD index = 0;
    if (mosaic) {
        char path[MAX_PATH + 1];
        makePath(path, sizeof path, &index, id);
        // Cleared first, so that a failed load doesn't leave the shapes of an earlier picture. The
        // mosaic is read on the calling thread even when the picture itself goes to a job.
        mosaic->Clear();
        if (HRESULT hr = LoadMosaicInfo(path, index, nullptr, 0, mosaic); FAILED(hr))
            return TraceHr(hr, TQ_HERE, kLogError, "error : file=\"%s\"", path);
    }
    char name[MAX_PATH + 1];
    makeFileName(name, sizeof name, &index, id);
    // With jobId, success means that the job is queued, not that the picture is there: texture and
    // size must stay valid until it ends. Format 0 is passed through to the texture's Create and
    // counts only when create is set.
    const HRESULT hr =
        jobId ? Start4agFileLoadJob(texture, size, name, index, create, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0,
                                    jobId, k4agJobBoost)
              : Load4agFileToTextureEx(texture, size, name, index, create, 0, 0, static_cast<D3DFORMAT>(0), nullptr, 0);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error : file=\"%s\"", name);
    return hr;
}

}  // namespace

HRESULT LoadBgImage(CSTexture* texture, DWORD id, bool create, SIZE* size, CEsMosaicArea* mosaic, DWORD* jobId) {
    return LoadPackedImage(texture, id, create, size, mosaic, jobId, MakeBgPath, MakeBgFileName);
}

HRESULT LoadBustupImage(CSTexture* texture, DWORD id, bool create, SIZE* size, CEsMosaicArea* mosaic, DWORD* jobId) {
    return LoadPackedImage(texture, id, create, size, mosaic, jobId, MakeBustupPath, MakeBustupFileName);
}

HRESULT Start4agTextureLoadJob(CSTexture* texture, SIZE* size, HANDLE file, DWORD index, bool create, LONG x, LONG y,
                               D3DFORMAT format, const char* fileName, const BYTE* key, DWORD keyLength,
                               DWORD* jobId, DWORD boostThreshold) {
    if (HRESULT hr = CheckJobStart(texture, fileName, keyLength, key, jobId); FAILED(hr)) return hr;
    if (!IsOpenHandle(file)) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HANDLE copy = INVALID_HANDLE_VALUE;
    // The job gets a handle of its own, so the caller may close the original as soon as this
    // returns. The file pointer stays common to both, so reads by the caller while the job runs
    // would disturb each other.
    if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return TraceHr(HResultFromLastError(), TQ_HERE, kLogError, "error");
    return QueueJob(copy, S4agJobParams{texture, size, index, create, x, y, format, fileName, key, keyLength}, jobId,
                    boostThreshold);
}

HRESULT Start4agFileLoadJob(CSTexture* texture, SIZE* size, const char* fileName, DWORD index, bool create, LONG x,
                            LONG y, D3DFORMAT format, const BYTE* key, DWORD keyLength, DWORD* jobId,
                            DWORD boostThreshold) {
    if (HRESULT hr = CheckJobStart(texture, fileName, keyLength, key, jobId); FAILED(hr)) return hr;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (HRESULT hr = OpenDataFileHandle(&file, fileName); FAILED(hr)) return hr;
    // The handle was opened just for this job, so it is handed over without a duplicate.
    return QueueJob(file, S4agJobParams{texture, size, index, create, x, y, format, fileName, key, keyLength}, jobId,
                    boostThreshold);
}

// --- the job ---

template <class Target>
C4agLoadJob<Target>::C4agLoadJob(HANDLE file, ULONGLONG start, const S4agJobTarget<Target>& p)
    : target_(p.target),
      size_(p.size),
      file_(file),
      ownsFile_(true),
      start_(start),
      index_(p.index),
      create_(p.create),
      x_(p.x),
      y_(p.y),
      format_(p.format) {
    // Name and key are copied because the caller's buffers may be gone when the job runs. The
    // target and size pointers are kept as they are.
    std::snprintf(fileName_, sizeof fileName_, "%s", p.fileName ? p.fileName : "");
    if (p.key) {
        // The starters have refused longer keys already; the limit also covers jobs that are
        // constructed without them.
        keyLength_ = std::min(p.keyLength, k4agJobMaxKey);
        std::memcpy(key_, p.key, keyLength_);
    } else {
        keyLength_ = DeriveArchiveFileKey(fileName_, key_);
    }
}

template <class Target>
C4agLoadJob<Target>::~C4agLoadJob() {
    // Closes the handle of a job that never ran. After Execute the handle is INVALID_HANDLE_VALUE
    // and nothing is left to do.
    if (ownsFile_ && IsOpenHandle(file_)) CloseHandle(file_);
}

template <class Target>
int C4agLoadJob<Target>::IsCancelled(void* job) {
    // A static function because the loader takes a plain callback; Execute passes the job itself
    // as the data. Setting cancel_ makes the next call during decoding report a cancel.
    return static_cast<C4agLoadJob*>(job)->cancel_.load() != 0;
}

// Runs the steps in a chain on hr: after a failure the later ones are skipped, but control still
// reaches the common end, which closes the loader and file, reports the result and releases what
// was created. An early return would leave out that end.
template <class Target>
DWORD C4agLoadJob<Target>::Execute(IThreadJobHandlerInterface* handler) {
    CGaf004Loader loader;
    SGaf004PictureInfo info{};
    bool created = false;
    // A duplicated handle shares its file pointer with the caller's: go back to where the
    // container stood when the job was queued.
    const LONGLONG start = static_cast<LONGLONG>(start_);
    // The surface job has no starter that checks its target.
    HRESULT hr =
        target_ ? SeekFileHandle(file_, &start, FILE_BEGIN) : TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (SUCCEEDED(hr)) hr = Open4agPicture(&loader, file_, fileName_, key_, keyLength_, index_, &info, true);
    // If opening failed, these can be 0 or incomplete; they are used only while hr is a success.
    const DWORD width = info.color.width, height = info.color.height;
    LONG x = x_, y = y_;
    if (SUCCEEDED(hr) && create_) {
        // The handler's lock covers the creation alone, not the long decode, and is given back
        // before the result is examined.
        handler->Lock();
        hr = CreateTarget(target_, width, height, format_);
        handler->Unlock();
        if (FAILED(hr))
            TraceHr(hr, TQ_HERE, kLogError, "error");
        else
            created = true;
        x = y = 0;
    } else if (SUCCEEDED(hr)) {
        D3DSURFACE_DESC desc{};
        hr = GetTargetDesc(target_, &desc);
        // CheckJobStart doesn't look at x and y, so negative positions are caught here. They have
        // to be tested before the casts, which would turn -1 into a huge unsigned number.
        if (SUCCEEDED(hr) && (x < 0 || y < 0 || static_cast<ULONGLONG>(x) + width > desc.Width ||
                              static_cast<ULONGLONG>(y) + height > desc.Height))
            hr = TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    if (SUCCEEDED(hr)) {
        // Filled before decoding starts, so a size in place doesn't mean that the pixels are
        // ready; the job's result tells that.
        if (size_) *size_ = SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
        hr = DecodeIntoTarget(&loader, index_, target_, x, y, width, height, kHrInvalidData, IsCancelled, this);
    }
    loader.Close();
    // The loader is already closed at this point. Marking the handle invalid keeps the destructor
    // from closing it a second time.
    if (ownsFile_) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
    handler->SetResult(static_cast<DWORD>(hr));
    if (SUCCEEDED(hr)) return kJobSucceeded;
    // The target goes back to having no picture only if this run created it. Cancelled jobs need
    // this too, so it stands before the cancel test, which in turn keeps them out of the error
    // log.
    if (created) target_->Release();
    if (hr == kCancelled) return kJobCancelled;
    Trace(TQ_HERE, kLogError, "error : file=\"%s\" index=%u", fileName_, index_);
    return kJobFailed;
}

template <class Target>
HRESULT C4agLoadJob<Target>::GetInfo(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return E_INVALIDARG;
    // The handle is cut to its low 32 bits for display. Once Execute has closed the file it shows
    // as 0xffffffff.
    std::snprintf(buffer, size, "file=\"%s\", index=%u, handle=0x%08x", fileName_, index_,
                  static_cast<unsigned>(reinterpret_cast<UINT_PTR>(file_)));
    return S_OK;
}

// The member functions are defined in this source file, so other sources can link only to the
// types instantiated here. A further target type needs its own line, plus overloads of
// CreateTarget, GetTargetDesc, LockTarget and UnlockTarget.
template class C4agLoadJob<CSTexture>;
template class C4agLoadJob<CSSurface>;

// --- texture arrays ---

CSTextureArray::~CSTextureArray() { Free(); }

void CSTextureArray::Free() {
    textures_.reset();
    // With the count at 0 GetAt refuses every index, so the released array can't be reached.
    // Pointers handed out earlier are invalid from here on.
    count_ = 0;
}

HRESULT CSTextureArray::Create(DWORD count) {
    // The old textures go before the arguments are checked, so a failed call leaves an empty
    // array, not the previous one.
    Free();
    if (count == 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The product is made in 64 bits; in 32 it could wrap to a small number and pass the test.
    if (ULONGLONG{count} * sizeof(CSTexture) > 0xFFFFFFFFull) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    textures_.reset(new (std::nothrow) CSTexture[count]);
    if (!textures_) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    count_ = count;
    return S_OK;
}

CSTexture* CSTextureArray::GetAt(DWORD n) {
    // n is unsigned, so one comparison covers the whole range, and an empty array refuses index 0
    // as well.
    if (n >= count_) {
        Trace(TQ_HERE, kLogError, "error : index=%u count=%u", n, count_);
        return nullptr;
    }
    return &textures_[n];
}

HRESULT CSTextureArray::LoadFromArchive(CArchiveReader* reader, const char* fileName, Gaf004CancelCallback cancel,
                                        void* cancelData) {
    if (!reader || !reader->IsOpen()) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const LONGLONG contentStart = 0;
    // The reader is set to the start of its content, because LoadFromHandle opens the container
    // wherever the handle stands and does no seek of its own.
    if (HRESULT hr = reader->Seek(&contentStart, FILE_BEGIN); FAILED(hr)) return hr;
    return LoadFromHandle(reader->Handle(), fileName, cancel, cancelData);
}

HRESULT CSTextureArray::LoadFromHandle(HANDLE file, const char* fileName, Gaf004CancelCallback cancel,
                                       void* cancelData) {
    return NameFailedFile(LoadAll(file, fileName, cancel, cancelData), file, fileName);
}

HRESULT CSTextureArray::LoadAll(HANDLE file, const char* fileName, Gaf004CancelCallback cancel, void* cancelData) {
    Free();
    if (!IsOpenHandle(file) || !fileName) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CGaf004Loader loader;
    // Neither key nor info is given: the file key comes from fileName, and only the container is
    // opened.
    if (HRESULT hr = Open4agPicture(&loader, file, fileName, nullptr, 0, 0, nullptr); FAILED(hr)) return hr;
    const DWORD count = loader.GetCount();
    // A container without pictures is a success with an empty array; Create would refuse a count
    // of 0.
    if (count == 0) return S_OK;
    if (HRESULT hr = Create(count); FAILED(hr)) return hr;
    // Texture n holds picture n, so GetAt takes the container's own index. Each texture is sized
    // for its own picture.
    for (DWORD n = 0; n < count; ++n) {
        SGaf004PictureInfo info{};
        info.size = GAF004_PICTURE_INFO_SIZE;
        HRESULT hr = S_OK;
        if (DWORD r = loader.GetImageInfo(n, &info))
            hr = TraceHr(Gaf004ErrorToHResult(static_cast<LONG>(r)), TQ_HERE, kLogError, "gr=%u", r);
        CSTexture& t = textures_[n];
        if (SUCCEEDED(hr)) {
            hr = t.Create(&g_Graphics, NextPowerOfTwo(std::max(info.color.width, info.color.height)),
                          static_cast<D3DFORMAT>(0));
            if (FAILED(hr)) TraceHr(hr, TQ_HERE, kLogError, "error");
        }
        if (SUCCEEDED(hr))
            hr = DecodeIntoTarget(&loader, n, &t, 0, 0, info.color.width, info.color.height, E_FAIL, cancel,
                                   cancelData);
        // One failure or a cancel gives up the whole array, including the pictures already
        // decoded, so a caller sees either all textures or none. Free comes last because t refers
        // into the array.
        if (FAILED(hr)) {
            t.Release();
            Free();
            return hr;
        }
    }
    return S_OK;
}
