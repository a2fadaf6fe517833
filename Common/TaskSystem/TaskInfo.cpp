/*
 * Implements the node of the task tree: it runs the move and draw procedures, passes messages to
 * the task, its parent or its children, and hands the work to a release callback. Children hang in
 * a ring headed by children_, while a second node inside the task carries it in the draw ring.
 * Each procedure has a stored successor, so a step can move on without naming what follows.
 */
#include "Common/TaskSystem/TaskInfo.h"

#include "Common/TaskSystem/ExitError.h"
#include "Lib/app/TraceLog.h"

namespace {

HRESULT DefaultMessageHook(CTaskInfo*, DWORD, LPARAM) { return S_OK; }
bool DefaultDeviceHook(CTaskInfo*) { return true; }

}  // namespace

CTaskInfo::CTaskInfo()
    : deviceLost_(&DefaultDeviceHook),
      deviceReset_(&DefaultDeviceHook), message_(&DefaultMessageHook) {
    drawNode_.SetOwner(reinterpret_cast<ULONG_PTR>(this));
}

CTaskInfo::~CTaskInfo() {
    // Whoever deletes a node has taken it out of its rings; unlinking again keeps a mistake local.
    drawNode_.Unlink();
    Unlink();
}

StepResult CTaskInfo::Run(void*) { return Move(); }

CTaskInfo* CTaskInfo::NextChild(const CTaskInfo* child) const {
    const CChain* n = child ? child->Next() : children_.Next();
    // The ring head is a plain CBasicTask, not a CTaskInfo, so it must be recognised before the
    // downcast below.
    if (n == &children_) return nullptr;
    return static_cast<CTaskInfo*>(static_cast<CBasicTask*>(const_cast<CChain*>(n)));
}

void CTaskInfo::LogNullProc(const CSrcPos* pos) const {
    Trace(pos, kLogError, "null ptr : Name=\"%s\", MvPrio=%u, DrPrio=%u", GetName(), GetMovePriority(),
          GetDrawPriority());
}

StepResult CTaskInfo::Move() {
    if (!moveProc_) {
        LogNullProc(TQ_HERE);
        ReportFatalHResult(TQ_HERE, E_FAIL);
        return kStepError;
    }
    return moveProc_(this);
}

StepResult CTaskInfo::Draw() {
    if (!drawProc_) {
        LogNullProc(TQ_HERE);
        ReportFatalHResult(TQ_HERE, E_FAIL);
        return kStepError;
    }
    return drawProc_(this);
}

HRESULT CTaskInfo::SendMessage(DWORD code, LPARAM parameter) { return message_(this, code, parameter); }

HRESULT CTaskInfo::NotifyParent(DWORD code, LPARAM parameter) {
    return parent_ ? parent_->SendMessage(code, parameter) : S_OK;
}

HRESULT CTaskInfo::NotifyChildren(DWORD code, LPARAM parameter) {
    HRESULT result = S_OK;
    for (CTaskInfo* c = FirstChild(); c;) {
        // Read before the message goes out, because the hook may take c out of the ring. A hook
        // that removes the following sibling is not covered.
        CTaskInfo* next = NextChild(c);
        HRESULT hr = c->SendMessage(code, parameter);
        // Later children are still told after a failure; the first failing code is the one
        // returned.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        c = next;
    }
    return result;
}

void CTaskInfo::SetMessageHook(TaskMessageHook hook) { message_ = hook ? hook : &DefaultMessageHook; }
void CTaskInfo::SetDeviceLostHook(TaskDeviceHook hook) { deviceLost_ = hook ? hook : &DefaultDeviceHook; }
void CTaskInfo::SetDeviceResetHook(TaskDeviceHook hook) { deviceReset_ = hook ? hook : &DefaultDeviceHook; }

void CTaskInfo::SetName(const char* name) {
    if (name)
        name_ = name;
    else
        name_.clear();
    CDebugHierarchy::SetName(GetName());
}

// After (A, B), a call with (null, null) makes B current and empties the successor. One more such
// call leaves no procedure, and Move then ends in a fatal report.
void CTaskInfo::SetMoveProc(TaskProc proc, TaskProc next) {
    moveProc_ = proc ? proc : nextMoveProc_;
    nextMoveProc_ = next;
}

void CTaskInfo::SetDrawProc(TaskProc proc, TaskProc next) {
    drawProc_ = proc ? proc : nextDrawProc_;
    nextDrawProc_ = next;
}

bool CTaskInfo::AddChild(CTaskInfo* child) {
    if (!child || child->parent_ || child == this) return false;
    for (CTaskInfo* a = parent_; a; a = a->parent_)
        if (a == child) return false;
    // A child without a parent can lie in our tree only as one of our ancestors.
    children_.InsertByPriority(child);
    child->parent_ = this;
    return true;
}

void CTaskInfo::ClearOwnerSlot() {
    // A slot that already holds another task is left alone.
    if (ownerSlot_ && *ownerSlot_ == this) *ownerSlot_ = nullptr;
    ownerSlot_ = nullptr;
}

StepResult CTaskInfo::ReleaseWork() {
    if (parent_) parent_->SendMessage(kTaskMsgChildReleased, reinterpret_cast<LPARAM>(this));
    TaskProc callback = release_;
    // Cleared before the call, so the callback cannot run a second time even if it leads back
    // here.
    release_ = nullptr;
    if (!callback) {
        LogNullProc(TQ_HERE);
        return kStepDone;
    }
    return callback(this);
}
