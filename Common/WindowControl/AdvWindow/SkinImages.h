// The skins' pictures: one image list per image set of the skin database, decoded into
// system-memory textures by the skin loading job at start-up; and the video textures a skinned
// window owns, to which its skin's images are attached and from which they are uploaded.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Common/Utilitys/Image4agTexture.h"
#include "Lib/app/ThreadWorker.h"

class CGraphics;
class CTexture;
class CVTexture;

class CThreadJob_WindowSkinInit : public IThreadJob {
public:
    const char* GetName() override { return "CThreadJob_WindowSkinInit"; }
    DWORD Execute(IThreadJobHandlerInterface* handler) override;
    // Main thread, while Execute may be reading it on the worker.
    void Cancel() override { cancel_.store(1); }
    bool IsCancelled() const { return cancel_.load() != 0; }
    static int CancelCallback(void* job);

private:
    std::atomic<BYTE> cancel_{0};
};

namespace AdvWindow {

class CSkinImageList : public CDebugHierarchy {
public:
    CSkinImageList() = default;
    ~CSkinImageList() override = default;
    CSkinImageList(const CSkinImageList&) = delete;
    CSkinImageList& operator=(const CSkinImageList&) = delete;

    // Every picture of the container at the handle's position; a container without pictures is bad data.
    HRESULT Load(CGraphics* graphics, HANDLE file, const char* contentName, Gaf004CancelCallback cancel,
                 void* cancelContext);
    HRESULT GetImage(DWORD index, CSTexture** out);
    DWORD GetImageCount() const { return images_.GetCount(); }
    void Release();

private:
    CSTextureArray images_;
    CGraphics* graphics_ = nullptr;
};

class CSkinVTextureList : public CDebugHierarchy {
public:
    CSkinVTextureList() = default;
    ~CSkinVTextureList() override { Release(); }
    CSkinVTextureList(const CSkinVTextureList&) = delete;
    CSkinVTextureList& operator=(const CSkinVTextureList&) = delete;

    HRESULT Create(CGraphics* graphics, DWORD count, const DWORD* sizes);
    HRESULT AttachImages(CSkinImageList* list);
    HRESULT Upload(bool addDirty);
    void DetachAll();
    void Release();
    HRESULT BeginUpdate();
    HRESULT EndUpdate();
    HRESULT GetTexture(DWORD index, CTexture** out) const;
    DWORD GetTextureCount() const { return static_cast<DWORD>(textures_.size()); }

private:
    std::vector<CVTexture*> textures_;  // deleted through the graphics
    CGraphics* graphics_ = nullptr;
};

}  // namespace AdvWindow

// Queues the loading job unless the skins are loaded already (then S_OK, *jobId untouched).
HRESULT AdvWindow_StartSkinLoading(DWORD* jobId);
// Empties the skin database and deletes the image lists (shutdown, main thread).
void AdvWindow_ReleaseSkins();
bool AdvWindow_AreSkinsLoaded();
HRESULT AdvWindow_LoadSkinDefinition(CThreadJob_WindowSkinInit* job);
HRESULT AdvWindow_LoadImageSet(CThreadJob_WindowSkinInit* job, const char* archive, const char* content,
                               AdvWindow::CSkinImageList* list);
// The image list of an image set ("error" and null when unknown or not loaded).
AdvWindow::CSkinImageList* AdvWindow_FindSkinImages(const char* imageSetName);
