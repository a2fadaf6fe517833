// The textures of one scene: one slot per texture name of the content, each filled from one image
// of the scene's packed 4ag file, synchronously or by one worker job per slot, into a system-memory
// texture; once every job has ended, a device texture of the right size per slot receives the
// image. Main thread only; the worker writes only into the system textures of running jobs.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class CSceneTextureTable;
class CSTexture;
class CVTexture;

class CSorvaneTextureList {
public:
    struct STexture {
        int index = -1;  // image number inside the 4ag file; -1 = empty slot
        std::string name;  // kept whole: a cut name would never link
        DWORD job = 0xFFFFFFFFu;
        HANDLE file = INVALID_HANDLE_VALUE;
        std::unique_ptr<CSTexture> system;
        CVTexture* device = nullptr;  // registered with the graphics wrapper
        SIZE size{};  // the decoded picture's size
        HRESULT failure = S_OK;  // the job was cancelled or its decoder failed
    };

    CSorvaneTextureList();
    ~CSorvaneTextureList();
    CSorvaneTextureList(const CSorvaneTextureList&) = delete;
    CSorvaneTextureList& operator=(const CSorvaneTextureList&) = delete;

    HRESULT Startup(int count);
    HRESULT SetupFromList(CSceneTextureTable* names);
    HRESULT SetTextureParam(int slot, int imageIndex, const char* name);
    // archive: the archive (its name and extension are used) or null for a loose 4ag path.
    HRESULT LoadTexture(const char* archive, const char* path4ag, int count);
    HRESULT LoadTextureAS(const char* archive, const char* path4ag);
    // True when every slot is loaded or empty. False while loading, and on every poll after a job
    // was cancelled or failed (out holds the failure, E_FAIL when the decoder gave none).
    bool IsLoadingFinished(HRESULT* out);
    HRESULT UpdateTexture(int slot);
    HRESULT UpdateAll();
    HRESULT LinkToScene();
    void SuspendTextures();
    void Release();

    int Count() const { return static_cast<int>(m_slots.size()); }
    const STexture& Slot(int n) const { return m_slots[n]; }
    bool IsLoaded(int n) const;
    // The first slot to load and the count cut to the slots left; -1 when none.
    int FindFirstUnloaded(int* count) const;

private:
    HRESULT LoadTextureCommon(HANDLE file, const char* content, int first, int count);
    HRESULT LoadTextureASCommon(int slot, HANDLE file, const char* content);
    // 0 when finished, else the poll's failure or 0x80040203.
    HRESULT WaitResult();

    CSceneTextureTable* m_names = nullptr;
    std::vector<STexture> m_slots;
};
