// The frame scheduler: moves the task tree, draws the draw ring, copies captures, releases dead
// tasks and switches between the normal tree and interrupts at the end of a frame.
#pragma once

#include <vector>

#include "Common/TaskSystem/TaskFrameHost.h"
#include "Common/TaskSystem/TaskInfo.h"

struct STaskFrameStats {
    DWORD walked = 0;     // top-level entries finished by the move pass, the root counted
    DWORD skippedNew = 0;
    DWORD drawWalked = 0;
    DWORD drawn = 0;
    DWORD flags = 0;      // bit 0: an interrupt returned in this frame
};

class CTaskController {
public:
    CTaskController();
    virtual ~CTaskController();
    CTaskController(const CTaskController&) = delete;
    CTaskController& operator=(const CTaskController&) = delete;

    bool Initialize(ITaskFrameHost* host);
    void ReleaseAll();

    // One frame; false ends the application.
    bool Frame();

    bool Register(CTaskInfo* parent, CTaskInfo* task);
    bool ChangeDrawPriority(CTaskInfo* task, DWORD priority);
    CTaskInfo* RequestInterrupt(CTaskInfo* task);

    HRESULT Broadcast(DWORD code, LPARAM parameter);
    HRESULT PostToTarget(LONG_PTR argument);
    bool OnDeviceLost();
    bool OnDeviceReset();

    HRESULT AddCaptureTarget(CTexture* texture);
    HRESULT RemoveCaptureTarget(CTexture* texture);
    HRESULT AddCaptureTargetB(CSSurface* surface, CEsMosaicArea* mosaicArea);
    HRESULT RemoveCaptureTargetB(CSSurface* surface);

    CTaskInfo* GetRoot() const { return root_; }
    CTaskInfo* GetPendingInterrupt() const { return pending_; }
    CTaskInfo* GetMessageTarget() const { return target_; }
    DWORD GetInterruptDepth() const { return depth_; }
    DWORD GetDrawMode() const { return drawMode_; }
    const STaskFrameStats& GetStats() const { return stats_; }
    void SetFlag(BYTE value) { frameByte_ = value; }
    CEsMosaicArea* GetFrameMosaicArea() const { return host_ ? host_->GetFrameMosaicArea() : nullptr; }

    // Top-level tasks of the current root in ring order: FirstTopLevel, then NextTopLevel.
    CTaskInfo* FirstTopLevel() const;
    CTaskInfo* NextTopLevel(const CTaskInfo* task) const;

private:
    struct SCaptureB {
        CSSurface* surface;
        CEsMosaicArea* area;
    };

    bool MovePass();
    bool MoveTree(CTaskInfo* task);
    bool MoveTask(CTaskInfo* task);
    HRESULT DrawPass(DWORD mode, std::vector<CTexture*>* listA, std::vector<SCaptureB>* listB);
    bool DrawRing();
    bool ReleasePass();
    bool ReleaseTree(CTaskInfo* task, bool all);
    bool InrTaskRelease(CTaskInfo* task);
    void ReleaseWithSubtree(CTaskInfo* task);
    void PushInterrupt();
    bool ReturnInterrupt();
    void ClearNewFlags(CTaskInfo* task);
    void InsertDrawEntries(CTaskInfo* task);
    void InsertDrawEntry(CTaskInfo* task);
    void TakeOutOfRings(CTaskInfo* task);
    HRESULT BroadcastSubtree(CTaskInfo* task, DWORD code, LPARAM parameter, HRESULT& first);
    bool DeviceHooks(CTaskInfo* task, bool reset);
    bool DeviceWalk(bool reset);

    STaskFrameStats stats_;
    CTaskInfo* root_ = nullptr;
    std::vector<CTaskInfo*> stack_;
    DWORD depth_ = 0;
    CTaskInfo* pending_ = nullptr;
    CTaskInfo* target_ = nullptr;
    ITaskFrameHost* host_ = nullptr;
    BYTE frameByte_ = 0;
    DWORD drawMode_ = 0;
    std::vector<CTexture*> captureA_;
    std::vector<SCaptureB> captureB_;
};

// The one controller of the run (non-owning; set by the device set-up, cleared at shutdown).
extern CTaskController* g_TaskController;

// Free forms over the global controller (main thread only).
CTaskInfo* RequestTaskInterrupt(CTaskInfo* task);
DWORD GetInterruptDepth();
DWORD GetTaskDrawMode();
CEsMosaicArea* GetFrameMosaicArea();
void SetTaskControllerFlag(BYTE value);
HRESULT AddCaptureTarget(CTexture* texture);
HRESULT RemoveCaptureTarget(CTexture* texture);
