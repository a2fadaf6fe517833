// The shared texture loaders: a screen queues the pictures it needs, starts every load on the
// worker with one call and polls once a frame until all have finished, then takes the textures.
// CQarcMulTextureLoader loads PNG contents of archives; CMrv4agMTTextureLoader loads pictures of
// 4ag files, contents of one archive or loose files under the data folder.
#pragma once

#include <windows.h>

#include "Game/morviutility/MrvTexture.h"

#include <memory>
#include <vector>

class CArchiveReader;

// One queued picture, owned by its loader.
class CLoadRequest {
public:
    CLoadRequest();
    ~CLoadRequest();
    CLoadRequest(const CLoadRequest&) = delete;
    CLoadRequest& operator=(const CLoadRequest&) = delete;

    STexturePair pair;
    bool loaded = false;
    DWORD jobId = 0xFFFFFFFFu;  // none pending
    bool makeVideo = false;
    LONG index = -1;            // picture index, -1 until looked up
    HANDLE file = INVALID_HANDLE_VALUE;  // owned
    char path[MAX_PATH + 1] = {};
    bool submitted = false;
    std::unique_ptr<CArchiveReader> reader;
    char name[MAX_PATH + 1] = {};

    // Closes the reader and the handle; the textures stay.
    void CloseSources();
};

class CQarcMulTextureLoader {
public:
    CQarcMulTextureLoader() = default;
    virtual ~CQarcMulTextureLoader() { Clear(); }
    CQarcMulTextureLoader(const CQarcMulTextureLoader&) = delete;
    CQarcMulTextureLoader& operator=(const CQarcMulTextureLoader&) = delete;

    // archive: path relative to the data folder; content: name inside it.
    HRESULT AddRequest(const char* archive, const char* content, bool makeVideo);
    // Opens and posts every request not yet submitted; a failure empties the queue.
    HRESULT Execute();
    // 1 when every posted job has finished (video textures of finished requests are built), else 0.
    int Poll();
    CLoadRequest* Find(const char* archive, const char* content);
    CLoadRequest* GetAt(DWORD n);
    DWORD GetCount() const { return static_cast<DWORD>(requests_.size()); }
    // Cancels pending jobs and frees every request with its textures, handle and reader.
    void Clear();

private:
    std::vector<std::unique_ptr<CLoadRequest>> requests_;
};

class CMrv4agMTTextureLoader {
public:
    CMrv4agMTTextureLoader() = default;
    virtual ~CMrv4agMTTextureLoader() { Clear(); }
    CMrv4agMTTextureLoader(const CMrv4agMTTextureLoader&) = delete;
    CMrv4agMTTextureLoader& operator=(const CMrv4agMTTextureLoader&) = delete;

    // Loose mode: files under the data folder.
    void Reset() { archive_[0] = 0; }
    // Archive mode: 4ag contents of this archive (path relative to the data folder).
    void SetArchive(const char* archive);
    HRESULT AddRequest(const char* fileName, DWORD index, bool makeVideo);
    // The picture index by name (compared without folders): at once in loose mode, by Execute in
    // archive mode.
    HRESULT AddRequestByName(const char* fileName, const char* pictureName, bool makeVideo);
    HRESULT Execute();
    int Finish();
    CLoadRequest* Find(const char* fileName, DWORD index);
    CLoadRequest* FindByName(const char* fileName, const char* pictureName);
    CLoadRequest* GetAt(DWORD n);
    DWORD GetCount() const { return static_cast<DWORD>(requests_.size()); }
    void Clear();

private:
    HRESULT Queue(const char* fileName, LONG index, const char* pictureName, bool makeVideo);
    HRESULT StoredPath(char* out, std::size_t size, const char* fileName) const;

    std::vector<std::unique_ptr<CLoadRequest>> requests_;
    char archive_[MAX_PATH] = {};
};
