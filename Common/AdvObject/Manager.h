// The scene-object manager: live (linked to the task controller and the graphics object, holding
// the objects on screen) or stored (holding only a state image as bytes). It creates, finds and
// destroys objects with their tasks, keeps the module creators and the preset module sets, links
// the objects to the image atlas, and turns the objects into the state image and the "AdvM" chunk.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "Common/AdvObject/ImageBuffer.h"
#include "Common/AdvObject/Object.h"
#include "Common/Utilitys/DirtyArea.h"

class CGraphics;
class CTaskController;

namespace AdvObject {

// A named holder of modules, saved like an object and never given a task or a picture; preset
// modules let it render its modules into another object's block.
class CPresetModuleSet : public CObject {
public:
    bool RenderModules(CTexture* target, void* context, const RECT* rect, const SDirtyInfo* dirty);
};

struct SModuleFactoryRow {
    DWORD type;
    ModuleCreator creator;
};
// The registered module types, ended by {0, null}.
const SModuleFactoryRow* GetModuleFactoryTable();

class CManager {
public:
    CManager() = default;
    virtual ~CManager();
    CManager(const CManager&) = delete;
    CManager& operator=(const CManager&) = delete;

    HRESULT Initialize(LONG width, LONG height, CTaskController* tasks, CGraphics* graphics, DWORD rectCount);
    void Release();
    bool IsLive() const { return tasks_ != nullptr; }
    CGraphics* GetGraphics() const { return graphics_; }

    // Objects.
    CObject* CreateObject(DWORD id, DWORD drawOrder, DWORD attributes, const char* name);
    HRESULT AddObject(std::unique_ptr<CObject> object);
    CObject* FindObject(DWORD id) const;
    bool DestroyObject(CObject* object);
    bool DeleteObject(DWORD id);
    bool DeleteObjectIfRegistered(CObject* object);
    void DeleteAllObjects();
    HRESULT RestoreAllObjects();
    // Objects in list order (the order carries no meaning).
    std::vector<CObject*> Objects() const;

    // Modules and preset sets.
    HRESULT RegisterModuleCreator(DWORD type, ModuleCreator creator);
    ModuleCreator FindModuleCreator(DWORD type) const;
    void ClearModuleCreators() { creators_.clear(); }
    CModule* CreateModule(DWORD type);
    CPresetModuleSet* FindPresetSet(DWORD id) const;
    HRESULT AddPresetSet(std::unique_ptr<CPresetModuleSet> set);
    void DeleteAllPresetSets() { presets_.clear(); }
    DWORD GetPresetSetCount() const { return static_cast<DWORD>(presets_.size()); }

    // Image atlas.
    bool SetImageBuffer(CImageBuffer* buffer);
    CImageBuffer* GetImageBuffer() const { return buffer_; }
    HRESULT AllocateImageBlock(DWORD w, DWORD h, SBlockPlace* place, WORD* handle);
    HRESULT AllocateImageBlockAt(DWORD w, DWORD h, SBlockPlace* place, WORD* handle);
    HRESULT ReleaseImageBlock(WORD handle);

    // The shared work rectangles of the objects' dirty tracking (full: the rectangle is dropped).
    void AddWorkRect(const RECT& rect);
    const std::vector<RECT>& WorkRects() const { return workRects_; }
    void ClearWorkRects() { workRects_.clear(); }
    DWORD GetWorkRectCapacity() const { return rectCount_; }
    // The work dirty area of the same capacity (null while not live).
    CDirtyArea* GetWorkDirtyArea() const { return workArea_.get(); }

    // State.
    HRESULT SerializeState(std::vector<BYTE>* out) const;
    HRESULT DeserializeState(const std::vector<BYTE>* bytes);
    HRESULT SaveChunk(HANDLE file) const;
    HRESULT LoadChunk(HANDLE file);
    HRESULT CopyStateFrom(const CManager* other);
    HRESULT ResetStoredState();
    const std::vector<BYTE>& StoredBytes() const { return stored_; }

private:
    CTaskController* tasks_ = nullptr;
    CGraphics* graphics_ = nullptr;
    std::vector<std::unique_ptr<CObject>> objects_;
    std::map<DWORD, ModuleCreator> creators_;
    CImageBuffer* buffer_ = nullptr;
    std::vector<BYTE> stored_;
    std::vector<std::unique_ptr<CPresetModuleSet>> presets_;
    std::vector<RECT> workRects_;
    std::unique_ptr<CDirtyArea> workArea_;
    DWORD rectCount_ = 0;
};

// The global manager of the objects on screen (live once start-up initialised it).
CManager& GlobalManager();

}  // namespace AdvObject
