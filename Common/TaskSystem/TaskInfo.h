// The task node: one entry of the task tree, moved and drawn by the task controller.
#pragma once

#include <string>

#include <windows.h>

#include "Lib/app/Chain.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TaskSystem/TaskWork.h"

class CTaskController;

// The task itself is its move node (its place among its siblings; for a root, the head of the
// top-level ring); the draw node inside it carries the task as owner word.
class CTaskInfo : public CBasicTask, public virtual CDebugHierarchy {
public:
    CTaskInfo();
    ~CTaskInfo() override;
    CTaskInfo(const CTaskInfo&) = delete;
    CTaskInfo& operator=(const CTaskInfo&) = delete;

    // Runs the move (or draw) procedure once; without one: logged, E_FAIL fatal, -1.
    StepResult Move();
    StepResult Draw();
    // The node's run slot: the move procedure.
    StepResult Run(void* object) override;

    HRESULT SendMessage(DWORD code, LPARAM parameter);
    HRESULT NotifyParent(DWORD code, LPARAM parameter);
    HRESULT NotifyChildren(DWORD code, LPARAM parameter);
    bool CallDeviceLostHook() { return deviceLost_(this); }
    bool CallDeviceResetHook() { return deviceReset_(this); }

    // Null installs the default hook.
    void SetMessageHook(TaskMessageHook hook);
    void SetDeviceLostHook(TaskDeviceHook hook);
    void SetDeviceResetHook(TaskDeviceHook hook);

    void SetReleaseCallback(TaskProc callback) { release_ = callback; }
    TaskProc GetReleaseCallback() const { return release_; }
    void SetWork(ITaskWork* work) { work_ = work; }
    ITaskWork* GetWork() const { return work_; }
    // The name, or the empty text when there is none; null removes the name.
    const char* GetName() const { return name_.c_str(); }
    void SetName(const char* name);

    // Procedures: null takes the stored next procedure; the given next one is stored either way.
    void SetMoveProc(TaskProc proc, TaskProc next);
    void SetDrawProc(TaskProc proc, TaskProc next);
    TaskProc GetMoveProc() const { return moveProc_; }
    TaskProc GetNextMoveProc() const { return nextMoveProc_; }
    TaskProc GetDrawProc() const { return drawProc_; }
    TaskProc GetNextDrawProc() const { return nextDrawProc_; }

    DWORD GetMovePriority() const { return priority; }
    DWORD GetDrawPriority() const { return drawNode_.priority; }
    void SetMovePriority(DWORD p) { priority = p; }
    void SetDrawPriority(DWORD p) { drawNode_.priority = p; }

    DWORD GetFlags() const { return flags_; }
    void SetFlags(DWORD f) { flags_ = f; }

    CTaskInfo* GetParent() const { return parent_; }
    // Refuses null, a task with a parent, itself, a task of its subtree and its ancestors.
    bool AddChild(CTaskInfo* child);
    bool HasChildren() const { return !children_.IsAlone(); }
    // Children in ring order: FirstChild, then NextChild until null.
    CTaskInfo* FirstChild() const { return NextChild(nullptr); }
    CTaskInfo* NextChild(const CTaskInfo* child) const;

    void SetOwnerSlot(CTaskInfo** slot) { ownerSlot_ = slot; }
    CTaskInfo** GetOwnerSlot() const { return ownerSlot_; }
    // The owner slot's variable becomes null and the task forgets the slot.
    void ClearOwnerSlot();
    void SetIndex(LONG index) { index_ = index; }
    LONG GetIndex() const { return index_; }

    // Message 3 to the parent, then the release callback once (logged when there is none).
    StepResult ReleaseWork();

    bool IsLinkedInSiblingRing() const { return !IsAlone(); }
    bool IsInDrawRing() const { return !drawNode_.IsAlone(); }
    static CTaskInfo* FromDrawNode(const CChain* node) { return reinterpret_cast<CTaskInfo*>(node->Owner()); }

private:
    friend class CTaskController;
    void LogNullProc(const CSrcPos* pos) const;

    TaskProc moveProc_ = nullptr;
    TaskProc nextMoveProc_ = nullptr;
    std::string name_;
    CBasicTask drawNode_;
    TaskProc drawProc_ = nullptr;
    TaskProc nextDrawProc_ = nullptr;
    TaskProc release_ = nullptr;
    CTaskInfo* parent_ = nullptr;
    CBasicTask children_;  // ring head, priority 0
    DWORD flags_ = 0;
    ITaskWork* work_ = nullptr;  // owned through the release callback
    TaskDeviceHook deviceLost_;
    TaskDeviceHook deviceReset_;
    TaskMessageHook message_;
    CTaskInfo** ownerSlot_ = nullptr;
    LONG index_ = -1;
};
