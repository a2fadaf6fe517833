// Tiv texture loader: PNG contents of archives loaded into system textures by one worker job that
// walks every load request in key order, with cancellation. The owner fills the request map,
// submits the job made by CreateJob and keeps its id with SetJobId; destruction cancels the job
// before the requests it reads are freed.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <memory>

#include "Game/morviutility/TextureLoader.h"
#include "Lib/app/ThreadWorker.h"

class CThreadJob_TivTextureLoad;

class CTivTextureLoader {
public:
    using RequestMap = std::map<LONG, std::unique_ptr<CLoadRequest>>;
    static constexpr DWORD kNoJob = 0xFFFFFFFFu;

    CTivTextureLoader() = default;
    // Cancels the job (and waits for it), then frees every request with its textures and sources.
    virtual ~CTivTextureLoader();
    CTivTextureLoader(const CTivTextureLoader&) = delete;
    CTivTextureLoader& operator=(const CTivTextureLoader&) = delete;

    // Requests: pair.system receives the picture and pair.size its size; index >= 0 opens the
    // content by number, -1 by name; path is the archive, name the content.
    RequestMap& Requests() { return requests_; }
    std::unique_ptr<CThreadJob_TivTextureLoad> CreateJob();
    void SetJobId(DWORD id) { jobId_ = id; }
    DWORD GetJobId() const { return jobId_; }

private:
    DWORD jobId_ = kNoJob;
    RequestMap requests_;
};

class CThreadJob_TivTextureLoad : public IThreadJob {
public:
    explicit CThreadJob_TivTextureLoad(CTivTextureLoader::RequestMap* requests) : requests_(requests) {}

    const char* GetName() override { return "CThreadJob_TivTextureLoad"; }
    // 0 when every request was loaded, 2 when cancelled, 13 at the first failure; the result
    // (r2) is set on every path.
    DWORD Execute(IThreadJobHandlerInterface* handler) override;
    void Cancel() override { cancel_.store(1); }

private:
    static int IsCancelled(void* job);

    CTivTextureLoader::RequestMap* requests_;
    std::atomic<BYTE> cancel_{0};
};

// Holds a thread handle, closed with the object.
class CCWorkerThread {
public:
    explicit CCWorkerThread(HANDLE thread = nullptr) : thread_(thread) {}
    virtual ~CCWorkerThread();
    CCWorkerThread(const CCWorkerThread&) = delete;
    CCWorkerThread& operator=(const CCWorkerThread&) = delete;

    HANDLE GetHandle() const { return thread_; }

private:
    HANDLE thread_;
};
