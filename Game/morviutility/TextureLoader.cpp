/*
 * Loads pictures on the worker thread for two loaders that share one life cycle. A request is
 * queued with a fresh system texture, Execute opens its source and posts a job, polling collects
 * finished jobs and builds video textures, and Clear cancels and frees. Each request's jobId
 * carries the state: kNoJob before posting, a real id while pending, kNoJob again once collected.
 * A poll answer of 1 means that nothing is pending, not that everything loaded; the request's
 * loaded flag tells that.
 */
#include "Game/morviutility/TextureLoader.h"

#include "Common/DirectGraphics/Texture.h"
#include "Common/Utilitys/Image4ag.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Common/Utilitys/PngImageHelpers.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/PathUtil.h"
#include "Lib/app/TextUtil.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/TraceLog.h"

#include <cstdio>
#include <new>

namespace {

// Has to equal the initial jobId of CLoadRequest, or a request never posted would look like one
// with a pending job.
constexpr DWORD kNoJob = 0xFFFFFFFFu;

bool SameText(const char* a, const char* b) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b, -1) == CSTR_EQUAL;
}

// Null becomes an empty string, and text beyond 260 characters is cut to leave room for the
// terminator.
void Copy(char (&out)[MAX_PATH + 1], const char* text) { std::snprintf(out, sizeof out, "%s", text ? text : ""); }

// Polling shared by both loaders: collects finished jobs, builds video textures of the loaded ones.
int PollRequests(std::vector<std::unique_ptr<CLoadRequest>>& requests) {
    bool running = false;
    for (auto& r : requests) {
        if (r->jobId == kNoJob || !g_ThreadWorker) continue;
        DWORD r1 = 0, r2 = 0;
        if (g_ThreadWorker->GetJobResult(r->jobId, &r1, &r2) != kTwOk) continue;
        // An unfinished job does not end the loop, so jobs that have finished get their textures
        // in this pass.
        if (r1 == kJobNotYet) {
            running = true;
            continue;
        }
        // Cleared for failed jobs as well, so a failure ends the wait and leaves loaded false.
        r->jobId = kNoJob;
        if (r1 != kJobSucceeded) {
            r->CloseSources();
            continue;
        }
        r->loaded = true;
        r->CloseSources();
        if (r->makeVideo) {
            if (r->pair.video)
                MrvUploadTexture(r->pair.video, r->pair.system.get());
            else
                MrvCreateTextureFromSurface(&r->pair, r->pair.system.get(), static_cast<D3DFORMAT>(0), "UnKnown");
        }
    }
    if (running) return 0;
    // This also closes readers of requests queued but not yet posted, which is why
    // CQarcMulTextureLoader::Execute makes a new one when needed.
    for (auto& r : requests) r->CloseSources();
    return 1;
}

void ClearRequests(std::vector<std::unique_ptr<CLoadRequest>>& requests) {
    // Every pending job is cancelled before the worker is resumed, so that a paused worker does not
    // start one of the jobs about to be cancelled.
    bool cancelled = false;
    for (auto& r : requests) {
        if (r->jobId != kNoJob && g_ThreadWorker) {
            g_ThreadWorker->CancelJobOrIgnore(r->jobId);
            cancelled = true;
            r->jobId = kNoJob;
        }
        // Follows the cancelling because a job reads through these sources; the textures it fills
        // are released later still.
        r->CloseSources();
    }
    if (cancelled) g_ThreadWorker->Resume();
    for (auto& r : requests) MrvReleaseTexturePair(&r->pair);
    requests.clear();
}

std::unique_ptr<CLoadRequest> NewRequest() {
    std::unique_ptr<CLoadRequest> r(new (std::nothrow) CLoadRequest);
    if (!r) return r;
    r->pair.system.reset(new (std::nothrow) CSTexture);
    if (!r->pair.system) r.reset();
    return r;
}

}  // namespace

// Constructor and destructor stand here because the header only forward-declares CArchiveReader,
// and unique_ptr needs the complete type to delete one.
CLoadRequest::CLoadRequest() = default;

CLoadRequest::~CLoadRequest() { CloseSources(); }

// Can be called repeatedly, as PollRequests does: both members return to their empty values, so no
// handle is closed twice.
void CLoadRequest::CloseSources() {
    if (reader) reader->Close();
    reader.reset();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
}

// --- PNG contents of archives ---

HRESULT CQarcMulTextureLoader::AddRequest(const char* archive, const char* content, bool makeVideo) {
    std::unique_ptr<CLoadRequest> r = NewRequest();
    if (r) r->reader.reset(new (std::nothrow) CArchiveReader);
    if (!r || !r->reader) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    Copy(r->path, archive);
    Copy(r->name, content);
    r->makeVideo = makeVideo;
    try {
        requests_.push_back(std::move(r));
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

HRESULT CQarcMulTextureLoader::Execute() {
    for (auto& r : requests_) {
        // Lets Execute run again after more requests are added without posting the earlier ones
        // twice.
        if (r->submitted) continue;
        r->submitted = true;
        if (!r->reader) r->reader.reset(new (std::nothrow) CArchiveReader);
        HRESULT hr = r->reader ? OpenArchiveContent(r->reader.get(), r->path, r->name) : E_OUTOFMEMORY;
        const LONGLONG start = 0;
        if (SUCCEEDED(hr)) hr = r->reader->Seek(&start, FILE_BEGIN);
        if (FAILED(hr)) {
            // The open's own result, not whatever the thread's last error says by now.
            TraceHr(hr, TQ_HERE, kLogError, "error : archive=\"%s\" content=\"%s\"", r->path, r->name);
            // Destroys r and empties the vector being walked, so the message comes first and the
            // function leaves at once. Jobs already posted for earlier requests are cancelled too.
            Clear();
            return hr;
        }
        std::unique_ptr<CThreadJob_LoadPngSetForSTexture> job(new (std::nothrow) CThreadJob_LoadPngSetForSTexture);
        DWORD id = kNoJob;
        // An id equal to kNoJob counts as a failure because polling would skip it. The reader
        // stays in the request, keeping the handle open until the job is collected.
        if (!job || FAILED(job->AddRequest(r->reader->Handle(), r->pair.system.get(), &r->pair.size, true)) ||
            !g_ThreadWorker || g_ThreadWorker->Submit(&id, job, k4agJobBoost) != kTwOk || id == kNoJob) {
            Trace(TQ_HERE, kLogError, "error : content=\"%s\"", r->name);
            Clear();
            return kHrInvalidData;
        }
        r->jobId = id;
    }
    return S_OK;
}

int CQarcMulTextureLoader::Poll() { return PollRequests(requests_); }

// With duplicates the first one queued wins. The request may still be loading or have failed, and
// the pointer lasts only until Clear.
CLoadRequest* CQarcMulTextureLoader::Find(const char* archive, const char* content) {
    if (!archive || !content) return nullptr;
    for (auto& r : requests_)
        if (SameText(r->path, archive) && SameText(r->name, content)) return r.get();
    return nullptr;
}

CLoadRequest* CQarcMulTextureLoader::GetAt(DWORD n) { return n < requests_.size() ? requests_[n].get() : nullptr; }

void CQarcMulTextureLoader::Clear() { ClearRequests(requests_); }

// --- pictures of 4ag files ---

void CMrv4agMTTextureLoader::SetArchive(const char* archive) {
    // Null or empty text selects loose mode. The mode decides what form of path is stored, so it
    // has to stay the same from queueing to Execute.
    std::snprintf(archive_, sizeof archive_, "%s", archive ? archive : "");
}

// Queue and both searches go through here, so that a search compares the same form of path that
// was stored.
HRESULT CMrv4agMTTextureLoader::StoredPath(char* out, std::size_t size, const char* fileName) const {
    if (archive_[0]) {
        std::snprintf(out, size, "%s", fileName ? fileName : "");
        return S_OK;
    }
    return Make4agDataPath(out, size, fileName);  // refuses names that would leave the data folder
}

HRESULT CMrv4agMTTextureLoader::Queue(const char* fileName, LONG index, const char* pictureName, bool makeVideo) {
    std::unique_ptr<CLoadRequest> r = NewRequest();
    if (!r) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    if (HRESULT hr = StoredPath(r->path, sizeof r->path, fileName); FAILED(hr)) return hr;
    Copy(r->name, pictureName);
    r->index = index;
    r->makeVideo = makeVideo;
    try {
        requests_.push_back(std::move(r));
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

HRESULT CMrv4agMTTextureLoader::AddRequest(const char* fileName, DWORD index, bool makeVideo) {
    if (!fileName) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    return Queue(fileName, static_cast<LONG>(index), nullptr, makeVideo);
}

// In loose mode a failed lookup ends here with nothing queued; in archive mode index stays -1 and
// the failure comes from Execute. The full name is stored although the lookup drops folders: for
// "ui/a.png" the lookup seeks "a.png", but FindByName needs "ui/a.png" again.
HRESULT CMrv4agMTTextureLoader::AddRequestByName(const char* fileName, const char* pictureName, bool makeVideo) {
    if (!fileName || !pictureName) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    LONG index = -1;
    if (!archive_[0]) {
        DWORD found = 0;
        if (HRESULT hr = Find4agFileImageByName(&found, fileName, FindFileNamePart(pictureName), false, nullptr, 0);
            FAILED(hr))
            return hr;
        index = static_cast<LONG>(found);
    }
    return Queue(fileName, index, pictureName, makeVideo);
}

HRESULT CMrv4agMTTextureLoader::Execute() {
    for (auto& r : requests_) {
        if (r->submitted) continue;
        r->submitted = true;
        HANDLE handle = INVALID_HANDLE_VALUE;
        HRESULT hr = S_OK;
        if (archive_[0]) {
            r->reader.reset(new (std::nothrow) CArchiveReader);
            hr = r->reader ? OpenArchiveContent(r->reader.get(), archive_, r->path) : E_OUTOFMEMORY;
            const LONGLONG start = 0;
            if (SUCCEEDED(hr)) hr = r->reader->Seek(&start, FILE_BEGIN);
            if (SUCCEEDED(hr)) handle = r->reader->Handle();
            // The lookup reads through the same handle the job will use, so the position goes back
            // to the start afterwards.
            if (SUCCEEDED(hr) && r->index < 0) {
                DWORD found = 0;
                hr = Find4agImageByName(&found, handle, r->path, FindFileNamePart(r->name), false, nullptr, 0);
                if (SUCCEEDED(hr)) {
                    r->index = static_cast<LONG>(found);
                    hr = r->reader->Seek(&start, FILE_BEGIN);
                }
            }
        } else {
            // Each request opens its own handle, and read sharing lets several pictures of one
            // file load with separate file positions.
            r->file = CreateFileA(r->path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            if (r->file == INVALID_HANDLE_VALUE)
                hr = HResultFromLastError();
            else
                handle = r->file;
        }
        if (SUCCEEDED(hr)) {
            r->jobId = MrvStart4agJob(r->pair.system.get(), handle, r->path, static_cast<DWORD>(r->index),
                                      &r->pair.size);
            if (r->jobId == kNoJob) hr = kHrInvalidData;
        }
        if (FAILED(hr)) {
            TraceHr(hr, TQ_HERE, kLogError, "error : file=\"%s\"", r->path);
            Clear();
            return hr;
        }
    }
    return S_OK;
}

int CMrv4agMTTextureLoader::Finish() { return PollRequests(requests_); }

// A picture queued by name in archive mode has index -1 until Execute finds its number, so a
// search by number misses it before then.
CLoadRequest* CMrv4agMTTextureLoader::Find(const char* fileName, DWORD index) {
    char path[MAX_PATH + 1];
    if (!fileName || FAILED(StoredPath(path, sizeof path, fileName))) return nullptr;
    for (auto& r : requests_)
        if (r->index == static_cast<LONG>(index) && SameText(r->path, path)) return r.get();
    return nullptr;
}

CLoadRequest* CMrv4agMTTextureLoader::FindByName(const char* fileName, const char* pictureName) {
    char path[MAX_PATH + 1];
    if (!fileName || !pictureName || FAILED(StoredPath(path, sizeof path, fileName))) return nullptr;
    for (auto& r : requests_)
        if (SameText(r->name, pictureName) && SameText(r->path, path)) return r.get();
    return nullptr;
}

CLoadRequest* CMrv4agMTTextureLoader::GetAt(DWORD n) { return n < requests_.size() ? requests_[n].get() : nullptr; }

// Execute also calls this on failure. The loader is then back in loose mode, so SetArchive is
// needed again before archive contents are queued.
void CMrv4agMTTextureLoader::Clear() {
    ClearRequests(requests_);
    Reset();
}
