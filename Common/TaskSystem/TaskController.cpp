/*
 * Drives the program frame by frame: it moves the tasks, draws them, frees the dead ones and then
 * switches interrupts. root_ heads the ring of top-level tasks, and its drawNode_ heads a second
 * ring sorted by draw priority, so replacing root_ replaces the whole active tree. Trees set aside
 * by interrupts wait in stack_. Tasks die by losing their active flag and are freed only later in
 * the frame, so the passes can keep walking the tree. Initialize must succeed before Frame can
 * run.
 */
#include "Common/TaskSystem/TaskController.h"

#include <algorithm>

#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

CTaskController* g_TaskController = nullptr;

namespace {

// Upper bound on kStepAgain results from one task within one frame; the 3000th is treated as an
// endless loop and ends the program.
constexpr DWORD kMaxRepeats = 3000;
constexpr int kMaxRestoreTries = 100;
constexpr HRESULT kD3dErrDeviceLost = static_cast<HRESULT>(0x88760868u);

bool IsDead(const CTaskInfo* t) { return !(t->GetFlags() & kTaskActive); }

// Valid only for nodes of the task ring. A task's draw node is a separate member and has to go
// through CTaskInfo::FromDrawNode.
CTaskInfo* AsTask(CChain* node) { return static_cast<CTaskInfo*>(static_cast<CBasicTask*>(node)); }

}  // namespace

CTaskController::CTaskController() {
    // The first controller built claims the global pointer; a further one leaves it alone, and the
    // destructor clears it only for its owner.
    if (!g_TaskController) g_TaskController = this;
}

CTaskController::~CTaskController() {
    // Runs while the global pointer is still set, so release code that uses the free functions
    // still finds the controller.
    ReleaseAll();
    if (g_TaskController == this) g_TaskController = nullptr;
}

CTaskInfo* CTaskController::FirstTopLevel() const { return root_ ? NextTopLevel(root_) : nullptr; }

// The ring is circular with root_ as its head, so arriving back at root_ means the end.
CTaskInfo* CTaskController::NextTopLevel(const CTaskInfo* task) const {
    CChain* n = task->Next();
    return n == root_ ? nullptr : AsTask(n);
}

bool CTaskController::Initialize(ITaskFrameHost* host) {
    if (!host) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    ReleaseAll();
    root_ = new CTaskInfo();
    root_->SetName("DefaultRootTask");
    // An interrupt changes root_ but not target_, so PostToTarget keeps addressing this first root
    // until it is released.
    target_ = root_;
    // host_ is still null here, so a failure leaves no host for a later ReleaseAll to call.
    if (!host->CreateFrameMosaicArea()) {
        Trace(TQ_HERE, kLogError, "error");
        delete root_;
        root_ = target_ = nullptr;
        return false;
    }
    ActivateTask(root_);
    root_->SetMovePriority(0);
    root_->SetReleaseCallback(&ForgetWorkCallback);
    // The start-up installs the root's first real step.
    SetTaskProc(root_, &EmptyTaskStep, nullptr);
    host_ = host;
    return true;
}

void CTaskController::ReleaseWithSubtree(CTaskInfo* task) {
    if (!task) return;
    ReleaseTree(task, true);
    InrTaskRelease(task);
}

void CTaskController::ReleaseAll() {
    if (root_) {
        while (CTaskInfo* t = FirstTopLevel()) ReleaseWithSubtree(t);
    }
    // The null separators in the stack pass through harmlessly, since ReleaseWithSubtree ignores
    // null.
    for (CTaskInfo* t : stack_) ReleaseWithSubtree(t);
    stack_.clear();
    ReleaseWithSubtree(pending_);
    pending_ = nullptr;
    ReleaseWithSubtree(root_);
    root_ = nullptr;
    target_ = nullptr;
    depth_ = 0;
    captureA_.clear();
    captureB_.clear();
    if (host_) host_->FreeFrameMosaicArea();
    host_ = nullptr;
}

// The order matters: tasks move before they are drawn, dead ones are freed after drawing, and the
// root is exchanged only when no pass is walking the tree. A false result from any stage ends the
// application.
bool CTaskController::Frame() {
    if (!root_ || !host_) {
        ReportFatalHResult(TQ_HERE, kHrNoWorkOrBusy);
        return false;
    }
    frameByte_ = 0;
    host_->UpdateUi();
    if (!MovePass()) return false;
    stats_.flags &= ~1u;
    // Surface captures get a drawing pass of their own in mode 2, before the regular pass in mode
    // 0. Both lists are emptied even when their pass fails, so a capture has to be requested again
    // for each frame that needs it.
    if (!captureB_.empty()) {
        HRESULT hr = DrawPass(2, nullptr, &captureB_);
        captureB_.clear();
        if (FAILED(hr)) {
            ReportFatalHResult(TQ_HERE, hr);
            return false;
        }
    }
    HRESULT hr = DrawPass(0, &captureA_, nullptr);
    captureA_.clear();
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return false;
    }
    if (host_->HasPendingRelease()) {
        hr = host_->ReleasePendingResources();
        if (FAILED(hr)) {
            ReportFatalHResult(TQ_HERE, hr);
            return false;
        }
    }
    if (!ReleasePass()) {
        ReportFatalHResult(TQ_HERE, E_FAIL);
        return false;
    }
    // Returning comes before pushing, so if the root died and a new interrupt was requested in the
    // same frame, the new one is laid over the restored tree.
    if (!ReturnInterrupt()) return false;
    PushInterrupt();
    // Done last, so a task registered during this frame makes its first move in the next one.
    // Drawing does not test the flag, so a visible new task can be drawn before it has ever moved.
    ClearNewFlags(root_);
    for (CTaskInfo* t = FirstTopLevel(); t; t = NextTopLevel(t)) ClearNewFlags(t);
    return true;
}

void CTaskController::ClearNewFlags(CTaskInfo* task) {
    task->SetFlags(task->GetFlags() & ~kTaskNew);
    for (CTaskInfo* c = task->FirstChild(); c; c = task->NextChild(c)) ClearNewFlags(c);
}

bool CTaskController::MovePass() {
    stats_.walked = 0;
    stats_.skippedNew = 0;
    bool ok = MoveTree(root_);
    if (ok) {
        ++stats_.walked;
        for (CTaskInfo* t = FirstTopLevel(); t;) {
            CTaskInfo* next = NextTopLevel(t);
            if (!MoveTree(t)) {
                ok = false;
                break;
            }
            ++stats_.walked;
            t = next;
        }
    }
    return ok;
}

// Visits a task before its children. A new or suspended task is not moved itself, but its children
// are still walked. Death is tested after the move, so a task that ends itself is handled in the
// same visit.
bool CTaskController::MoveTree(CTaskInfo* task) {
    if (task->GetFlags() & kTaskNew) {
        ++stats_.skippedNew;
    } else if ((task->GetFlags() & (kTaskActive | kTaskSuspended)) == kTaskActive) {
        if (!MoveTask(task)) return false;
    }
    bool dead = false;
    // A dead task leaves the draw ring at once and is not drawn this frame, while its memory stays
    // until ReleasePass. The root is exempt because its draw node is the head of that ring;
    // ReturnInterrupt deals with its death.
    if (IsDead(task) && task != root_) {
        task->drawNode_.Unlink();
        task->ClearOwnerSlot();
        dead = true;
    }
    for (CTaskInfo* c = task->FirstChild(); c;) {
        CTaskInfo* next = task->NextChild(c);
        // Passes death down one level. The recursive call then finds the child dead and does the
        // same to its children, so the whole subtree is dead when the walk returns.
        if (dead && !IsDead(c)) DeactivateTask(c);
        if (!MoveTree(c)) return false;
        c = next;
    }
    return true;
}

// Repeats the task's step within the frame while it answers kStepAgain and the task is still
// active and not suspended. kStepQuit stops the program without recording an error, whereas an
// unknown result is recorded as fatal.
bool CTaskController::MoveTask(CTaskInfo* task) {
    DWORD repeats = 0;
    for (;;) {
        StepResult r = task->Move();
        bool last = (task->GetFlags() & (kTaskActive | kTaskSuspended)) != kTaskActive;
        if (r == kStepDone) return true;
        if (r == kStepAgain) {
            if (++repeats >= kMaxRepeats) {
                Trace(TQ_HERE, kLogError, "過剰な繰り返し実行が発生しました。\nCount=%u\nName=\"%s\"\nContinue=%u\n",
                      stats_.walked, task->GetName(), repeats);
                RecordExitError(TQ_HERE, kExitGeneric, kExitTypeNone, 0);
                return false;
            }
            if (last) return true;
            continue;
        }
        if (r == kStepQuit) return false;
        RecordExitError(TQ_HERE, kExitError, kExitTypeNone, 0);
        return false;
    }
}

// Draws the ring and then makes the requested copies, starting over if the device turns out to be
// lost. The previous draw mode is put back on every way out of the loop.
HRESULT CTaskController::DrawPass(DWORD mode, std::vector<CTexture*>* listA, std::vector<SCaptureB>* listB) {
    if (mode >= 4) return ReportHResult(TQ_HERE, E_INVALIDARG);
    const DWORD saved = drawMode_;
    drawMode_ = mode;
    HRESULT hr = S_OK;
    for (;;) {
        host_->ClearFrameMosaicArea();
        if (!DrawRing()) {
            Trace(TQ_HERE, kLogError, "error");
            hr = E_FAIL;
            break;
        }
        if (listA) {
            for (CTexture* t : *listA) {
                HRESULT c = host_->CopyScreenToTexture(t);
                // A failed copy is logged and ends this list, but it does not fail the pass.
                if (FAILED(c)) {
                    ReportHResult(TQ_HERE, c);
                    break;
                }
            }
        }
        if (listB) {
            for (const SCaptureB& e : *listB) {
                HRESULT c = host_->CopyScreenToSurface(e.surface);
                if (FAILED(c)) {
                    ReportHResult(TQ_HERE, c);
                    break;
                }
                if (e.area) host_->CopyFrameMosaicAreaTo(e.area);
            }
        }
        if (SUCCEEDED(host_->TestCooperativeLevel())) break;
        // The device was lost while drawing: restore it and draw the whole pass again.
        hr = host_->CheckAndRestoreDevice(true);
        if (FAILED(hr)) break;
        bool redraw = false;
        for (int tries = 0; tries < kMaxRestoreTries; ++tries) {
            if (!host_->IsDeviceLost()) {
                host_->ClearResetFlag();
                redraw = true;
                break;
            }
            host_->WaitBeforeRestoreTry();
            hr = host_->CheckAndRestoreDevice(true);
            if (FAILED(hr)) break;
        }
        // The copies are made again as well, since those taken from a lost device cannot be relied
        // on; the lists stay filled until the pass returns.
        if (redraw) continue;
        // All tries were used up although each restore call reported success. The result is turned
        // into a failure so that Frame stops.
        if (SUCCEEDED(hr)) {
            Trace(TQ_HERE, kLogInfo, "復旧の試行回数が規定値を超えました。");
            hr = kD3dErrDeviceLost;
        }
        break;
    }
    drawMode_ = saved;
    return hr;
}

bool CTaskController::DrawRing() {
    if (!host_->HasDevice()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    host_->BeginDrawRing();
    stats_.drawWalked = 0;
    stats_.drawn = 0;
    // The walk starts behind the head, so the root's own draw procedure is not called from here.
    CChain* head = &root_->drawNode_;
    for (CChain* n = head->Next(); n != head;) {
        CChain* next = n->Next();
        CTaskInfo* t = CTaskInfo::FromDrawNode(n);
        ++stats_.drawWalked;
        if ((t->GetFlags() & (kTaskVisible | kTaskSuspended)) == kTaskVisible) {
            ++stats_.drawn;
            // Drawing has no repeat or quit: any result but kStepDone is recorded as a fatal
            // error.
            if (t->Draw() != kStepDone) {
                RecordExitError(TQ_HERE, kExitError, kExitTypeNone, 0);
                Trace(TQ_HERE, kLogError, "error");
                return false;
            }
        }
        n = next;
    }
    return true;
}

bool CTaskController::ReleasePass() {
    // Frees the children of a dead root but not the root itself, which ReturnInterrupt still has
    // to examine.
    bool ok = ReleaseTree(root_, IsDead(root_));
    for (CTaskInfo* t = FirstTopLevel(); t;) {
        CTaskInfo* next = NextTopLevel(t);
        const bool dead = IsDead(t);
        // The call stands before "&& ok" so that an earlier failure does not keep the remaining
        // tasks from being released.
        ok = ReleaseTree(t, dead) && ok;
        if (dead) ok = InrTaskRelease(t) && ok;
        t = next;
    }
    return ok;
}

// Frees descendants from the bottom up. Once a task is to be released, all is true for everything
// below it, so live children go with a dead parent.
bool CTaskController::ReleaseTree(CTaskInfo* task, bool all) {
    bool ok = true;
    for (CTaskInfo* c = task->FirstChild(); c;) {
        CTaskInfo* next = task->NextChild(c);
        const bool release = all || IsDead(c);
        ok = ReleaseTree(c, release) && ok;
        if (release) ok = InrTaskRelease(c) && ok;
        c = next;
    }
    return ok;
}

bool CTaskController::InrTaskRelease(CTaskInfo* task) {
    // Drops the controller's own pointers to the task before it is deleted, so that neither is
    // left dangling.
    if (target_ == task) target_ = nullptr;
    if (pending_ == task) pending_ = nullptr;
    TakeOutOfRings(task);
    // Children go before their parents: an owner's work must not find a freed task in its slot.
    // The slot is cleared before the work goes, since it may lie in that work.
    task->ClearOwnerSlot();
    const StepResult r = task->ReleaseWork();
    // Work still attached after ReleaseWork is only logged, and the task is deleted regardless.
    // Only a negative result from ReleaseWork counts as failure.
    if (ITaskWork* work = task->GetWork()) {
        const CSrcPos pos{"CTaskController::InrTaskRelease()", static_cast<std::uint32_t>(__LINE__)};
        Trace(&pos, kLogError, "タスクワークが開放されていないようです。 : Addr=%08x Name=\"%s\" Work=%08x\n",
              static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(task)), task->GetName(),
              static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(work)));
    }
    delete task;
    return r >= 0;
}

void CTaskController::TakeOutOfRings(CTaskInfo* task) {
    task->drawNode_.Unlink();
    task->Unlink();
    task->parent_ = nullptr;
}

// Puts a task under a parent, or into the top-level ring when parent is null. It is first taken
// out of any place it had, so a task already registered can be moved this way.
bool CTaskController::Register(CTaskInfo* parent, CTaskInfo* task) {
    if (!root_) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (!task) return false;
    TakeOutOfRings(task);
    ActivateTask(task);
    task->SetFlags(task->GetFlags() | kTaskNew);
    if (!parent) {
        root_->InsertByPriority(task);
    } else if (!parent->AddChild(task)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    InsertDrawEntry(task);
    return true;
}

void CTaskController::InsertDrawEntry(CTaskInfo* task) {
    // A task without a draw procedure is not linked, so the procedure has to be set before
    // Register for this call to take effect.
    if (task->GetDrawProc()) root_->drawNode_.InsertByPriority(&task->drawNode_);
}

// Links the descendants only; the caller handles the task itself.
void CTaskController::InsertDrawEntries(CTaskInfo* task) {
    for (CTaskInfo* c = task->FirstChild(); c; c = task->NextChild(c)) {
        InsertDrawEntry(c);
        InsertDrawEntries(c);
    }
}

bool CTaskController::ChangeDrawPriority(CTaskInfo* task, DWORD priority) {
    if (!task || IsDead(task) || !task->IsInDrawRing() || !root_) return false;
    // The ring is sorted by priority, so the node must leave it before the value changes and then
    // be inserted anew.
    task->drawNode_.Unlink();
    task->SetDrawPriority(priority);
    root_->drawNode_.InsertByPriority(&task->drawNode_);
    return true;
}

// Only notes the request; the switch happens at the end of Frame. A second request replaces the
// first, and the replaced task is handed back to the caller because the controller no longer holds
// it.
CTaskInfo* CTaskController::RequestInterrupt(CTaskInfo* task) {
    CTaskInfo* previous = pending_;
    pending_ = task;
    return previous;
}

void CTaskController::PushInterrupt() {
    if (!pending_) return;
    pending_->SetMovePriority(0);
    pending_->SetDrawPriority(0);
    // Null marks the start of a level. With top-level tasks A, B and C under root R, where B is
    // kept across interrupts, the stack gains null, A, C, R, and B moves on to the new root.
    stack_.push_back(nullptr);
    std::vector<CTaskInfo*> keep;  // by move priority, equal ones in ring order
    for (CTaskInfo* t = FirstTopLevel(); t;) {
        CTaskInfo* next = NextTopLevel(t);
        t->drawNode_.Unlink();
        t->Unlink();
        if (t == pending_) {
            // A registered task that becomes the root is not also kept for the return.
        } else if (t->GetFlags() & kTaskKeepAcrossInterrupt) {
            auto at = std::upper_bound(keep.begin(), keep.end(), t, [](const CTaskInfo* a, const CTaskInfo* b) {
                return a->GetMovePriority() < b->GetMovePriority();
            });
            keep.insert(at, t);
        } else {
            stack_.push_back(t);
        }
        t = next;
    }
    stack_.push_back(root_);
    root_->drawNode_.Unlink();
    root_->Unlink();
    root_ = pending_;
    pending_ = nullptr;
    // The interrupt task may have been registered somewhere in the old tree, so it is detached
    // from there before it serves as a ring head.
    TakeOutOfRings(root_);
    ActivateTask(root_);
    for (CTaskInfo* t : keep) Register(nullptr, t);
    ++depth_;
    host_->PushUiLayer();
    host_->SkipNextElapsed();
}

bool CTaskController::ReturnInterrupt() {
    if (!IsDead(root_)) return true;
    // A dead root with no interrupt beneath it means the main tree has ended; the false result
    // makes Frame end the application.
    if (depth_ == 0 || stack_.empty()) return false;
    host_->PopUiLayer();
    std::vector<CTaskInfo*> keep;
    for (CTaskInfo* t = FirstTopLevel(); t;) {
        CTaskInfo* next = NextTopLevel(t);
        t->drawNode_.Unlink();
        t->Unlink();
        // Tasks marked to be kept move back to the restored root; the others belong to the
        // interrupt and are released with it.
        if (t->GetFlags() & kTaskKeepAcrossInterrupt)
            keep.push_back(t);
        else
            ReleaseWithSubtree(t);
        t = next;
    }
    ReleaseWithSubtree(root_);
    root_ = stack_.back();
    stack_.pop_back();
    InsertDrawEntries(root_);
    // Searching from the back finds the nearest null, so only the level just left is restored and
    // outer interrupts stay stacked.
    auto separator = std::find(stack_.rbegin(), stack_.rend(), nullptr);
    bool ok = true;
    for (auto it = stack_.rbegin(); it != separator; ++it) {
        CTaskInfo* t = *it;
        // A stacked task does not move, but Broadcast still reaches it, so it may have died while
        // waiting.
        if (IsDead(t)) {
            ReleaseWithSubtree(t);
        } else if (Register(nullptr, t)) {
            InsertDrawEntries(t);
        } else {
            Trace(TQ_HERE, kLogError, "error");
            ok = false;
        }
    }
    // base() of the reverse iterator points one past the null, and std::prev steps back onto it.
    // From null, A, R, null, C the erase removes the last two entries and leaves null, A, R for
    // the outer level.
    stack_.erase(separator == stack_.rend() ? stack_.begin() : std::prev(separator.base()), stack_.end());
    for (CTaskInfo* t : keep) Register(nullptr, t);
    // Frame clears this bit only after the next move pass, so the steps of that pass can still see
    // that an interrupt has returned.
    stats_.flags |= 1u;
    --depth_;
    host_->SkipNextElapsed();
    return ok;
}

// Sends to the children before their parent. A failure does not stop the walk; only the first one
// is logged and kept in the shared reference.
HRESULT CTaskController::BroadcastSubtree(CTaskInfo* task, DWORD code, LPARAM parameter, HRESULT& first) {
    for (CTaskInfo* c = task->FirstChild(); c;) {
        CTaskInfo* next = task->NextChild(c);
        BroadcastSubtree(c, code, parameter, first);
        HRESULT hr = c->SendMessage(code, parameter);
        if (hr < 0 && first >= 0) first = ReportHResult(TQ_HERE, hr);
        c = next;
    }
    return first;
}

HRESULT CTaskController::Broadcast(DWORD code, LPARAM parameter) {
    if (!root_) return S_FALSE;
    HRESULT first = S_OK;
    auto send = [&](CTaskInfo* t) {
        BroadcastSubtree(t, code, parameter, first);
        HRESULT hr = t->SendMessage(code, parameter);
        if (hr < 0 && first >= 0) first = ReportHResult(TQ_HERE, hr);
    };
    send(root_);
    for (CTaskInfo* t = FirstTopLevel(); t;) {
        CTaskInfo* next = NextTopLevel(t);
        send(t);
        t = next;
    }
    // Tasks set aside by interrupts get the message too; null entries are separators.
    for (size_t i = 0; i < stack_.size(); ++i)
        if (stack_[i]) send(stack_[i]);
    return first;
}

HRESULT CTaskController::PostToTarget(LONG_PTR argument) {
    if (!argument) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    if (!target_) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrMissing;
    }
    // The block lives on this stack frame, so the receiver must take what it needs before
    // SendMessage returns.
    STaskResultBlock block{nullptr, 0, argument};
    HRESULT hr = target_->SendMessage(kTaskMsgResult, reinterpret_cast<LPARAM>(&block));
    if (hr < 0) ReportHResult(TQ_HERE, hr);
    return hr;
}

// Asks a task before its children and stops at the first refusal, unlike Broadcast, which carries
// on.
bool CTaskController::DeviceHooks(CTaskInfo* task, bool reset) {
    if (!(reset ? task->CallDeviceResetHook() : task->CallDeviceLostHook())) return false;
    for (CTaskInfo* c = task->FirstChild(); c; c = task->NextChild(c))
        if (!DeviceHooks(c, reset)) return false;
    return true;
}

bool CTaskController::DeviceWalk(bool reset) {
    auto hook = [reset](CTaskInfo* t) { return reset ? t->CallDeviceResetHook() : t->CallDeviceLostHook(); };
    bool ok = true;
    if (root_) {
        ok = DeviceHooks(root_, reset);
        for (CTaskInfo* t = FirstTopLevel(); ok && t; t = NextTopLevel(t)) ok = DeviceHooks(t, reset);
        // The root is asked once more; hooks must tolerate a second call.
        ok = ok && hook(root_);
    }
    // A pending interrupt is asked alone, without its children.
    if (ok && pending_) ok = hook(pending_);
    for (size_t i = 0; ok && i < stack_.size(); ++i)
        if (stack_[i]) ok = DeviceHooks(stack_[i], reset) && hook(stack_[i]);
    if (!ok) Trace(TQ_HERE, kLogError, "error");
    return ok;
}

bool CTaskController::OnDeviceLost() { return DeviceWalk(false); }

bool CTaskController::OnDeviceReset() { return DeviceWalk(true); }

// Adding a texture twice keeps one entry, so it is copied once per pass.
HRESULT CTaskController::AddCaptureTarget(CTexture* texture) {
    if (std::find(captureA_.begin(), captureA_.end(), texture) == captureA_.end()) captureA_.push_back(texture);
    return S_OK;
}

HRESULT CTaskController::RemoveCaptureTarget(CTexture* texture) {
    auto it = texture ? std::find(captureA_.begin(), captureA_.end(), texture) : captureA_.end();
    if (it == captureA_.end()) return S_FALSE;
    captureA_.erase(it);
    return S_OK;
}

HRESULT CTaskController::AddCaptureTargetB(CSSurface* surface, CEsMosaicArea* mosaicArea) {
    if (!surface) return E_INVALIDARG;
    // A surface already listed keeps its first mosaic area; the area given with the repeated
    // request is ignored.
    for (const SCaptureB& e : captureB_)
        if (e.surface == surface) return S_OK;
    captureB_.push_back({surface, mosaicArea});
    return S_OK;
}

HRESULT CTaskController::RemoveCaptureTargetB(CSSurface* surface) {
    auto it = std::find_if(captureB_.begin(), captureB_.end(), [surface](const SCaptureB& e) { return e.surface == surface; });
    if (!surface || it == captureB_.end()) return S_FALSE;
    captureB_.erase(it);
    return S_OK;
}

// Free forms over the global controller.

namespace {

// The caller hands in its own position, so the log names the free function that was misused. Off
// the main thread or without a controller the result is null, and the callers then return a
// neutral value or kHrMissing.
CTaskController* MainThreadController(const CSrcPos* pos) {
    if (!IsMainThread() || !g_TaskController) {
        Trace(pos, kLogError, "error");
        return nullptr;
    }
    return g_TaskController;
}

}  // namespace

CTaskInfo* RequestTaskInterrupt(CTaskInfo* task) {
    CTaskController* tc = MainThreadController(TQ_HERE);
    return tc ? tc->RequestInterrupt(task) : nullptr;
}

DWORD GetInterruptDepth() {
    CTaskController* tc = MainThreadController(TQ_HERE);
    return tc ? tc->GetInterruptDepth() : 0;
}

DWORD GetTaskDrawMode() {
    CTaskController* tc = MainThreadController(TQ_HERE);
    return tc ? tc->GetDrawMode() : 0;
}

CEsMosaicArea* GetFrameMosaicArea() {
    CTaskController* tc = MainThreadController(TQ_HERE);
    return tc ? tc->GetFrameMosaicArea() : nullptr;
}

void SetTaskControllerFlag(BYTE value) {
    if (CTaskController* tc = MainThreadController(TQ_HERE)) tc->SetFlag(value);
}

HRESULT AddCaptureTarget(CTexture* texture) {
    CTaskController* tc = MainThreadController(TQ_HERE);
    return tc ? tc->AddCaptureTarget(texture) : kHrMissing;
}

HRESULT RemoveCaptureTarget(CTexture* texture) {
    CTaskController* tc = MainThreadController(TQ_HERE);
    return tc ? tc->RemoveCaptureTarget(texture) : kHrMissing;
}
