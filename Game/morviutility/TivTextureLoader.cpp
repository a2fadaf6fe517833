/*
 * Fills system textures from archived PNGs with a single worker job that walks the loader's
 * request map. The job works on the map itself through a pointer, so the loader has to outlive it
 * and the map must stay unchanged while it runs. Cancelling sets an atomic flag that the job tests
 * between requests and during a load.
 */
#include "Game/morviutility/TivTextureLoader.h"

#include "Common/DirectGraphics/Texture.h"
#include "Common/Utilitys/PngImageHelpers.h"
#include "Game/morviutility/MrvTexture.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr HRESULT kCancelled = static_cast<HRESULT>(0x800704C7u);

}  // namespace

CTivTextureLoader::~CTivTextureLoader() {
    if (jobId_ != kNoJob && g_ThreadWorker) {
        // Comes before the loop below because the job still uses the requests freed there.
        g_ThreadWorker->CancelJob(jobId_, 0);
        g_ThreadWorker->Resume();
        jobId_ = kNoJob;
    }
    for (auto it = requests_.begin(); it != requests_.end(); it = requests_.erase(it)) {
        if (CLoadRequest* r = it->second.get()) {
            r->CloseSources();
            MrvReleaseTexturePair(&r->pair);
        }
    }
}

std::unique_ptr<CThreadJob_TivTextureLoad> CTivTextureLoader::CreateJob() {
    return std::make_unique<CThreadJob_TivTextureLoad>(&requests_);
}

int CThreadJob_TivTextureLoad::IsCancelled(void* job) {
    return static_cast<CThreadJob_TivTextureLoad*>(job)->cancel_.load();
}

// The first failure ends the walk: earlier requests keep their pictures and later ones stay
// untouched. The return value tells the outcome, while SetResult carries the HRESULT.
DWORD CThreadJob_TivTextureLoad::Execute(IThreadJobHandlerInterface* handler) {
    for (auto& [key, request] : *requests_) {
        if (cancel_.load()) {
            handler->SetResult(static_cast<DWORD>(kCancelled));
            return kJobCancelled;
        }
        CLoadRequest& r = *request;
        CArchiveReader reader;
        HRESULT hr = r.index >= 0 ? OpenArchiveContentByIndex(&reader, r.path, static_cast<DWORD>(r.index))
                                  : OpenArchiveContent(&reader, r.path, r.name);
        if (FAILED(hr)) {
            Trace(TQ_HERE, kLogError, "オープンに失敗: %d or \"%s\" in \"%s\"", static_cast<int>(r.index), r.name, r.path);
            handler->SetResult(static_cast<DWORD>(hr));
            return kJobFailed;
        }
        // Passing IsCancelled lets a cancel stop the load inside a picture, not just between two.
        hr = LoadPngToTexture(r.pair.system.get(), &r.pair.size, reader.Handle(), D3DFMT_UNKNOWN, true, IsCancelled,
                              this);
        if (hr == kCancelled) {
            handler->SetResult(static_cast<DWORD>(hr));
            return kJobCancelled;
        }
        if (FAILED(hr)) {
            Trace(TQ_HERE, kLogError, "ロードに失敗: %d or \"%s\" in \"%s\"", static_cast<int>(r.index), r.name, r.path);
            handler->SetResult(static_cast<DWORD>(hr));
            return kJobFailed;
        }
        reader.Close();
    }
    handler->SetResult(S_OK);
    return kJobSucceeded;
}

CCWorkerThread::~CCWorkerThread() {
    // Closing the handle neither ends the thread nor waits for it.
    if (thread_) CloseHandle(thread_);
}
