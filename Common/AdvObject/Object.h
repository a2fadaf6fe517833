// A scene object: one picture of the adventure screen (background, bust-up, filter or environment
// layer) that is the work of a task of its own. It keeps its saved record, per-frame deltas that
// its modules write, three ordered lists of its modules, and the picture side: the decoded picture,
// its block in the image atlas with the render modules applied, a load target while a worker load
// runs, the dirty rectangles of the block and the picture's mosaic regions.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "Common/AdvObject/ImageBuffer.h"
#include "Common/AdvObject/Module.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TaskSystem/TaskWork.h"
#include "Common/Utilitys/DirtyArea.h"
#include "Common/Utilitys/MosaicArea.h"

class CGraphics;
class CSTexture;
class CTaskInfo;

namespace AdvObject {

class CManager;

// Attribute bits.
inline constexpr DWORD kAttrAnchorX = 0x0003;
inline constexpr DWORD kAttrAnchorY = 0x000C;
inline constexpr DWORD kAttrBand = 0x0030;
inline constexpr DWORD kAttrVisible = 0x0100;
inline constexpr DWORD kAttrReuse = 0x0200;
inline constexpr DWORD kAttrNotSaved = 0x0400;
inline constexpr DWORD kAttrClip = 0x0800;
inline constexpr DWORD kAttrInsetX = 0x1000;
inline constexpr DWORD kAttrInsetY = 0x2000;
inline constexpr DWORD kAttrDoubleWide = 0x4000;
inline constexpr DWORD kAttrDoubleTall = 0x8000;

// State flags.
inline constexpr DWORD kStateDirty = 0x001;
inline constexpr DWORD kStateRecalculated = 0x002;
inline constexpr DWORD kStateRedraw = 0x004;
inline constexpr DWORD kStateRefreshDue = 0x008;
inline constexpr DWORD kStateReplaced = 0x010;
inline constexpr DWORD kStatePlaceValid = 0x020;
inline constexpr DWORD kStateHold = 0x040;
inline constexpr DWORD kStateLoaded = 0x080;
inline constexpr DWORD kStateRestoring = 0x100;

inline constexpr DWORD kNoImage = 0xFFFFFFFF;
inline constexpr DWORD kImageBankSize = 10000000;
inline constexpr DWORD kObjectMovePriority = 10;

// Draw-priority bases of the four layer bands; the task rings compare priorities unsigned, so band
// 0x30 (0xFE000000) draws over all the others.
DWORD ComputeObjectDrawPriority(DWORD attributes, DWORD drawOrder);

// The 27 saved fields.
struct SObjectRecord {
    DWORD id = 0;
    DWORD attributes = 0;
    LONG x = 0, y = 0;
    LONG anchorX = 0, anchorY = 0;
    LONG originX = 0, originY = 0;
    DWORD drawOrder = 0;
    LONG width = 0, height = 0;
    RECT clip{0, 0, 0, 0};
    DWORD imageId = kNoImage;
    DWORD frame = 0;
    WORD blockHandle = kNoBlock;
    SBlockPlace place;
    LONG scaleX = 100, scaleY = 100;
    SHORT angle = 0;
    WORD opacity = 255;
    BYTE blend = 0;
    DWORD color = 0xFFFFFF;
};

class CObject : public ITaskWork {
public:
    CObject();
    ~CObject() override;
    const char* GetClassName() const override { return "CObject"; }

    // Identity.
    DWORD GetId() const { return record_.id; }
    void SetId(DWORD id) { record_.id = id; }
    const char* GetName() const { return name_; }
    void SetName(const char* name);
    DWORD GetAttributes() const { return record_.attributes; }
    void SetAttributes(DWORD bits) { record_.attributes = bits; }
    DWORD GetDrawOrder() const { return record_.drawOrder; }
    void SetDrawOrder(DWORD order) { record_.drawOrder = order & 0xFFFFFF; }
    const SObjectRecord& Record() const { return record_; }
    CManager* GetManager() const { return manager_; }
    void SetManager(CManager* manager) { manager_ = manager; }
    CTaskInfo* GetTask() const { return task_; }
    DWORD GetState() const { return state_; }

    // Properties.
    DWORD GetImageId() const { return record_.imageId; }
    bool IsVisible() const { return (record_.attributes & kAttrVisible) != 0; }
    bool GetPosition(LONG* xy) const;
    bool SetPosition(const LONG* xy);
    void SetPositionXY(LONG x, LONG y);
    bool GetOrigin(LONG* xy) const;
    bool SetOrigin(const LONG* xy);
    void SetOriginXY(LONG x, LONG y);
    bool SetAnchorPoint(const LONG* xy);
    bool GetScale(LONG* xy) const;
    bool SetScale(const LONG* xy);
    void SetScaleXY(LONG x, LONG y);
    SHORT GetAngle() const { return record_.angle; }
    void SetAngle(SHORT angle) { record_.angle = angle; }
    SHORT GetOpacity() const { return static_cast<SHORT>(record_.opacity); }
    void SetOpacity(LONG opacity);
    BYTE GetBlendMode() const { return record_.blend; }
    bool SetBlendMode(DWORD blend);
    DWORD GetColor() const { return record_.color; }
    void SetColor(DWORD color) { record_.color = color; }
    void SetAnchorMode(DWORD bits);
    void SetEdgeInset(bool horizontal, bool vertical);
    void SetEdgeInsetMask(DWORD mask);
    HRESULT SetPictureLayout(DWORD bits);
    bool SetSize(const LONG* wh);
    bool SetSizeWH(LONG w, LONG h);
    void GetSize(LONG* w, LONG* h) const { *w = record_.width, *h = record_.height; }
    void SetVisible(bool visible);
    bool SetFrame(DWORD frame);
    DWORD GetFrame() const { return record_.frame; }
    void SetClipRect(const RECT& clip) { record_.clip = clip; }
    void RequestRedraw() { state_ |= kStateRedraw; }
    void RequestImageRefresh() { state_ |= kStateRefreshDue; }

    // Deltas the modules write during an update.
    bool GetOffsetDelta(LONG* xy) const;
    bool SetOffsetDelta(const LONG* xy);
    bool GetScaleDelta(LONG* xy) const;
    bool SetScaleDelta(const LONG* xy);
    SHORT GetAngleDelta() const { return angleDelta_; }
    void SetAngleDelta(SHORT delta) { angleDelta_ = delta; }
    void ResetModuleDeltas();

    void GetAnchorOffset(LONG* xy) const;
    void GetPivot(LONG* xy) const;

    // Modules.
    bool AddModule(DWORD key, CModule* module);
    CModule* FindModule(DWORD key) const;
    bool DetachModule(CModule* module);
    bool RemoveModule(CModule* module);
    bool RemoveModuleByKey(DWORD key);
    void RemoveAllModules();
    const std::vector<CModule*>& ModulesByKey() const { return byKey_; }
    const std::vector<CModule*>& ModulesByUpdate() const { return byUpdate_; }
    const std::vector<CModule*>& ModulesByRender() const { return byRender_; }
    bool StopTask();

    // Picture.
    CSTexture* GetImage(DWORD frame, SIZE* size) const;
    WORD GetBlockHandle() const { return record_.blockHandle; }
    bool SetImage(DWORD id, bool hold);
    HRESULT RefreshImage();
    HRESULT WaitImageLoad(bool wait);
    HRESULT UpdateImage();
    HRESULT UpdateImageIfLoaded();
    void CancelImageLoad();
    bool IsLoading() const { return loadJob_ != kNoJob; }
    HRESULT AllocateImageBlock();
    void ReleaseImageBlock();

    // Dirty tracking of the atlas block.
    void MarkDirty(const RECT* rect);
    bool IsDirty() const { return (state_ & (kStateDirty | kStateReplaced)) != 0; }
    void RecalcDirtyArea();
    bool FlushDirty();
    void ClearDirty();
    void RefreshBlock();
    bool CreateDirtyArea(DWORD capacity);

    bool Draw(CGraphics* graphics);

    // Task and frame.
    HRESULT CreateTask(DWORD drawPriority, DWORD movePriority, const char* name);
    void ForgetTask() { task_ = nullptr; }
    HRESULT Update(DWORD elapsed);
    HRESULT Restore();
    HRESULT RestoreAfterLoad();

    // Saving.
    bool IsSaveable() const;
    DWORD GetSavedSize() const;
    HRESULT SaveHeader(BYTE** cursor, DWORD* remaining) const;
    HRESULT SaveModules(BYTE** cursor, DWORD* remaining) const;
    HRESULT LoadHeader(const BYTE** cursor, DWORD* remaining, DWORD* moduleCount);
    HRESULT LoadModules(const BYTE** cursor, DWORD* remaining, DWORD count);
    void SetRestoring() { state_ |= kStateRestoring; }
    // The 127 saved bytes: packed record and zero-padded name.
    void SaveProperties(BYTE (&out)[127]) const;
    // Values a save may not carry are clamped (opacity, size) or refused (blend, double-picture
    // layout): false and nothing changed when the record is refused.
    bool LoadProperties(const BYTE (&in)[127]);

private:
    static constexpr DWORD kNoJob = 0xFFFFFFFF;
    static void InsertSorted(std::vector<CModule*>& list, CModule* module, DWORD (*order)(const CModule*));
    static void Erase(std::vector<CModule*>& list, CModule* module);
    HRESULT LoadAdvObjectImage();
    CImageBuffer* Buffer() const;

    SObjectRecord record_;
    char name_[32] = "unknown";
    CManager* manager_ = nullptr;
    CTaskInfo* task_ = nullptr;
    LONG offsetDelta_[2] = {0, 0};
    LONG scaleDelta_[2] = {100, 100};
    SHORT angleDelta_ = 0;
    std::vector<CModule*> byKey_, byUpdate_, byRender_;
    DWORD state_ = kStateRefreshDue;
    DWORD lastImageId_ = kNoImage;
    bool refreshedOnce_ = false;

    std::unique_ptr<CSTexture> picture_;
    SIZE pictureSize_{0, 0};
    std::unique_ptr<CSTexture> loadTarget_;
    SIZE loadSize_{0, 0};
    DWORD loadJob_ = kNoJob;
    CDirtyArea dirty_;
    bool dirtyCreated_ = false;
    SDirtyInfo dirtyInfo_;
    RECT dirtyRects_[16] = {};
    CEsMosaicArea mosaic_;
    CEsMosaicArea loadMosaic_;
    bool missingPictureReported_ = false;
    bool noImageLogged_ = false;
};

StepResult AdvObjectMoveStep(CTaskInfo* task);
StepResult AdvObjectDrawStep(CTaskInfo* task);
StepResult AdvObjectReleaseStep(CTaskInfo* task);

}  // namespace AdvObject
