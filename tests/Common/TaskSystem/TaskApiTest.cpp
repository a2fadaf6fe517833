/*
 * Exercises the free functions through which game code handles tasks: creation in owner slots,
 * flags, messages, step procedures, parent links, attached work, release and the application
 * phase. The fixture starts a controller on a fake host, and a test then works either on loose
 * tasks, which stand outside the tree, or on registered ones, which the controller releases. Log
 * lines and the journal serve as evidence where a call returns nothing. The last test calls the
 * same functions from a second thread and checks that the task comes through unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Common/TaskSystem/ExitError.h"
#include "TaskTestSupport.h"

namespace {

class TaskApi : public ::testing::Test {
protected:
    void SetUp() override {
        BeginLogCapture();
        ASSERT_TRUE(tc.Initialize(&host));
    }
    // Loose tasks are in no tree, so ReleaseAll would not reach them and they are deleted one by
    // one first. DeleteTask is meant for unregistered tasks; a registered one must never be put
    // into this list.
    void TearDown() override {
        for (CTaskInfo* t : loose) DeleteTask(t, __FILE__, __LINE__);
        tc.ReleaseAll();
        EndLogCapture();
    }
    CTaskInfo* Loose(const char* name) {
        CTaskInfo* t = CreateTask(TQ_HERE, nullptr, name);
        t->SetReleaseCallback(&ReleaseWorkCallback);
        loose.push_back(t);
        return t;
    }
    // A task in the controller's tree (released by the controller).
    CTaskInfo* Reg(const char* name, CTaskInfo* parent = nullptr) {
        CTaskInfo* t = CreateTask(TQ_HERE, nullptr, name);
        t->SetReleaseCallback(&ReleaseWorkCallback);
        RegisterTask(parent, t, 0);
        return t;
    }
    std::vector<CTaskInfo*> loose;
    CFakeFrameHost host;
    CTaskController tc;
};

class WorkA : public ITaskWork {
public:
    const char* GetClassName() const override { return "WorkA"; }
    int value = 5;
};
class WorkB : public ITaskWork {
public:
    const char* GetClassName() const override { return "WorkB"; }
};

// Two steps with the same result, told apart by their addresses when a test reads back which
// procedure a task holds.
StepResult StepA(CTaskInfo*) { return kStepDone; }
StepResult StepB(CTaskInfo*) { return kStepDone; }

TEST_F(TaskApi, CreateTaskOnAnOccupiedSlotRenamesTheTaskThere) {
    CTaskInfo* slot = nullptr;
    CTaskInfo* first = CreateTask(TQ_HERE, &slot, "one");
    ActivateTask(first);
    // The slot already points to a task, so no second one is made: the same pointer comes back
    // with the new name, and its active flag survives.
    CTaskInfo* again = CreateTask(TQ_HERE, &slot, "two");
    EXPECT_EQ(again, first);
    EXPECT_STREQ(again->GetName(), "two");
    EXPECT_TRUE(IsTaskActive(again)) << "state and flags unchanged";
    EXPECT_EQ(first->GetIndex(), 0);

    CTaskInfo* slots[3] = {};
    CTaskInfo* at2 = CreateTaskAt(TQ_HERE, slots, 2, "at2");
    EXPECT_EQ(slots[2], at2);
    EXPECT_EQ(at2->GetIndex(), 2);
    CTaskInfo* plain = CreateTask(TQ_HERE, nullptr, nullptr);
    EXPECT_STREQ(plain->GetName(), "");
    EXPECT_EQ(plain->GetIndex(), 0);
    // These tasks were made without the fixture's helpers, so nothing else would delete them.
    for (CTaskInfo* t : {first, at2, plain}) {
        t->SetReleaseCallback(&NoReleaseCallback);
        DeleteTask(t, __FILE__, __LINE__);
    }
    // Deleting a task also writes null into the slot it was created in, here both the single
    // pointer and element 2 of the array, so the owner keeps no dangling pointer.
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(slots[2], nullptr);
}

TEST_F(TaskApi, FlagOperationsSetTheDocumentedBits) {
    CTaskInfo* t = Loose("t");
    ShowTask(t);
    SuspendTask(t);
    EXPECT_TRUE(IsTaskVisible(t) && IsTaskSuspended(t) && IsTaskActive(t));
    // Deactivation clears the visible and suspended bits together with the active one, so the
    // flags drop to 0 and activating again brings back the active bit alone.
    DeactivateTask(t);
    EXPECT_EQ(t->GetFlags(), 0u);
    ActivateTask(t);
    EXPECT_EQ(t->GetFlags(), kTaskActive) << "neither visible nor suspended again";
    HideTask(t);
    KeepTaskAcrossInterrupt(t);
    EXPECT_EQ(t->GetFlags(), kTaskActive | kTaskKeepAcrossInterrupt);
    ResumeTask(t);
    EXPECT_FALSE(IsTaskSuspended(t));
    EXPECT_EQ(SetTaskVisible(nullptr, true), 0);
    EXPECT_EQ(DeactivateTaskIfAny(nullptr), 0);
    EXPECT_FALSE(IsTaskAlive(nullptr));
}

TEST_F(TaskApi, FlagChangesSendMessagesToTheTaskAndItsParent) {
    CTaskInfo* p = Reg("p");
    CTaskInfo* c = Reg("c", p);
    ASSERT_EQ(c->GetParent(), p);
    // The hooks are set only after registration, so the journal holds nothing but the messages of
    // the flag changes below.
    p->SetMessageHook(&JournalMessages);
    c->SetMessageHook(&JournalMessages);
    ShowTask(c);
    HideTask(c);
    DeactivateTask(c);
    ActivateTask(c);
    // An entry reads msg, receiver, message code, parameter. Each change is told first to the task
    // itself (code 2 for visibility, 1 for activity, with the new state as parameter) and then to
    // its parent (code 5 or 4, with the child). ShowTask(c) thus gives msg:c:2:1 followed by
    // msg:p:5:c.
    EXPECT_EQ(JournalText(),
              "msg:c:2:1 msg:p:5:c msg:c:2:0 msg:p:5:c msg:c:1:0 msg:p:4:c msg:c:1:1 msg:p:4:c");
    Journal().clear();
    // NotifyChildren passes the message to the children only; the parent has a hook too, yet
    // writes no entry.
    EXPECT_EQ(p->NotifyChildren(kTaskMsgSettingsChanged, 0), S_OK);
    EXPECT_EQ(JournalText(), "msg:c:7:0");
}

TEST_F(TaskApi, SetTaskProcTakesTheStoredStepWhenGivenNull) {
    CTaskInfo* t = Loose("t");
    SetTaskProc(t, &StepA, &StepB);
    EXPECT_EQ(t->GetMoveProc(), &StepA);
    // Null as the move step means the one stored earlier: StepB moves up from next to current, and
    // the next step becomes null because none was given.
    SetTaskProc(t, nullptr, nullptr);
    EXPECT_EQ(t->GetMoveProc(), &StepB);
    EXPECT_EQ(t->GetNextMoveProc(), nullptr);
    SetTaskDrawProc(t, nullptr, &StepA);
    // A next step given in the same call is only stored; it does not fill the null draw step.
    EXPECT_EQ(t->GetDrawProc(), nullptr);
    EXPECT_EQ(t->GetNextDrawProc(), &StepA);
    SetTaskProc(t, &StepA, &StepB);
    EXPECT_EQ(AdvanceToStoredStep(t), kStepDone);
    EXPECT_EQ(t->GetMoveProc(), &StepB);
}

TEST_F(TaskApi, MoveWithoutProcedureIsFatal) {
    ClearExitError();
    // CreateTask alone installs no move step. Moving such a task is an error that also lands in
    // the exit record, which is why the test clears the record on both sides.
    CTaskInfo* t = Loose("noproc");
    EXPECT_EQ(t->Move(), kStepError);
    EXPECT_TRUE(LogContains("null ptr : Name=\"noproc\", MvPrio=0, DrPrio=0"));
    EXPECT_EQ(GetExitError().code, static_cast<DWORD>(E_FAIL));
    ClearExitError();
}

TEST_F(TaskApi, AddChildRefusesCyclesAndSecondParents) {
    CTaskInfo* a = Reg("a");
    CTaskInfo* b = Reg("b", a);
    CTaskInfo* c = Reg("c", b);
    CTaskInfo* other = Reg("other");
    // The tree is a over b over c, with other beside it. The refused pairs are a null child, a
    // task under itself, b under a second parent, and a under its own grandchild c, which would
    // close a ring.
    struct Case {
        CTaskInfo* parent;
        CTaskInfo* child;
    } refused[] = {{a, nullptr}, {a, a}, {other, b}, {c, a}};
    for (const Case& r : refused) EXPECT_FALSE(r.parent->AddChild(r.child));
    EXPECT_EQ(c->GetParent(), b);
    EXPECT_EQ(GetTaskParent(b), a);
}

TEST_F(TaskApi, TypedWorkAccessChecksTheClass) {
    CTaskInfo* t = Loose("t");
    WorkA* a = nullptr;
    // With no work attached the strict form reports an error, while the OrNull form counts it as
    // success and gives null. Callers for whom missing work is normal need the second one.
    EXPECT_EQ(GetTaskWork(t, &a), kHrNoWorkOrBusy);
    EXPECT_EQ(GetTaskWorkOrNull(t, &a), S_OK);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(GetTaskWork<WorkA>(nullptr, &a), E_INVALIDARG);

    ITaskWork* made = AttachTaskWork(t, &ReleaseWorkCallback, CTaskWorkAlloc<WorkB>());
    ASSERT_NE(made, nullptr);
    // Attaching is repeatable for the same class and returns the existing object. Asking for
    // another class on an occupied task gives null and leaves the WorkB in place, as the casts
    // below confirm.
    EXPECT_EQ(AttachTaskWork(t, &ReleaseWorkCallback, CTaskWorkAlloc<WorkB>()), made) << "the same work again";
    EXPECT_EQ(AttachTaskWork(t, &ReleaseWorkCallback, CTaskWorkAlloc<WorkA>()), nullptr);

    // A valid non-null address to start from, so that a failed cast which cleared or replaced the
    // out pointer would show.
    WorkA sentinel;
    a = &sentinel;
    EXPECT_EQ(GetTaskWork(t, &a), kHrBadCast);
    EXPECT_EQ(a, &sentinel) << "out untouched";
    EXPECT_TRUE(LogContains("bad cast : from \"WorkB\""));
    WorkB* b = nullptr;
    EXPECT_EQ(GetTaskWork(t, &b), S_OK);
    EXPECT_EQ(b, made);
}

TEST_F(TaskApi, ReleaseAndResetDropTheWork) {
    CTaskInfo* t = Loose("t");
    AttachTaskWork(t, &ReleaseWorkCallback, CTaskWorkAlloc<WorkA>());
    EXPECT_TRUE(ReleaseTaskWork(t));
    EXPECT_EQ(t->GetWork(), nullptr);
    EXPECT_EQ(t->GetReleaseCallback(), &NoReleaseCallback);

    CTaskInfo* slot = nullptr;
    CTaskInfo* r = CreateTask(TQ_HERE, &slot, "r");
    AttachTaskWork(r, &ReleaseWorkCallback, CTaskWorkAlloc<WorkA>());
    SetTaskProc(r, &StepA, &StepB);
    ShowTask(r);
    // A reset task is still allocated but no longer known to its owner slot, so r is the only
    // pointer left to it and must be deleted by hand. Its move step becomes EmptyTaskStep rather
    // than null, so it can still be moved.
    ResetTask(r);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(r->GetWork(), nullptr);
    EXPECT_EQ(r->GetFlags(), 0u);
    EXPECT_EQ(r->GetMoveProc(), &EmptyTaskStep);
    EXPECT_EQ(r->GetNextMoveProc(), nullptr);
    EXPECT_EQ(r->GetReleaseCallback(), &ForgetWorkCallback);
    DeleteTask(r, __FILE__, __LINE__);
}

TEST_F(TaskApi, ReleaseWorkTellsTheParentAndRunsTheCallbackOnce) {
    CTaskInfo* p = Reg("p");
    CTaskInfo* c = Reg("c", p);
    p->SetMessageHook(&JournalMessages);
    c->SetReleaseCallback(&JournalRelease);
    c->ReleaseWork();
    // The second call still sends message 3 to the parent but finds no callback any more, so the
    // journal has one rel:c and the log a null ptr line.
    c->ReleaseWork();
    EXPECT_EQ(JournalText(), "msg:p:3:c rel:c msg:p:3:c");
    EXPECT_TRUE(LogContains("null ptr : Name=\"c\""));
    // Gives c a callback again and unhooks the parent, so the controller's release in TearDown
    // does not run into the missing callback or add to the journal.
    c->SetReleaseCallback(&NoReleaseCallback);
    p->SetMessageHook(nullptr);
}

TEST_F(TaskApi, AppPhaseAcceptsZeroToSeven) {
    const struct {
        DWORD value;
        bool ok;
    } cases[] = {{0, true}, {7, true}, {8, false}, {0xFFFFFFFFu, false}, {1, true}};
    for (const auto& c : cases) EXPECT_EQ(SetAppPhase(c.value), c.ok) << c.value;
    EXPECT_EQ(GetAppPhase(), 1u);
}

}  // namespace

namespace {

// Every entry point called from another thread refuses: the task keeps its state and each call
// logs "error" at the task utility's own position.
TEST_F(TaskApi, EveryEntryPointRefusesOtherThreads) {
    CTaskInfo* t = Reg("kept");
    ShowTask(t);
    // Set directly instead of through AttachTaskWork; ReleaseWorkCallback, installed by Reg, frees
    // it when the controller releases the task.
    t->SetWork(new WorkA);
    SetTaskProc(t, &StepA, nullptr);
    // Non-zero on purpose: the getters answer 0 when they refuse, so a real priority of 0 could
    // not be told from a refusal.
    SetTaskMovePriority(t, 3);
    const DWORD flagsBefore = t->GetFlags();
    ASSERT_TRUE(SetAppPhase(2));
    LoggedLines().clear();

    // Failures are collected as text in the thread and checked after join, which also makes
    // reading the vector from the main thread free of a data race.
    std::vector<std::string> refused;
    std::thread([&] {
        const auto expect = [&refused](bool ok, const char* what) {
            if (!ok) refused.push_back(what);
        };
        expect(AttachTaskWork(t, &ReleaseWorkCallback, CTaskWorkAlloc<WorkA>()) == nullptr, "AttachTaskWork");
        WorkA* work = nullptr;
        expect(GetTaskWork<WorkA>(t, &work) == kHrMissing && work == nullptr, "GetTaskWork");
        SetTaskProc(t, &StepB, nullptr);
        SetTaskDrawProc(t, &StepB, nullptr);
        SetTaskMovePriority(t, 9);
        SetTaskDrawPriority(t, 9);
        expect(GetTaskMovePriority(t) == 0, "GetTaskMovePriority");
        expect(GetTaskDrawPriority(t) == 0, "GetTaskDrawPriority");
        expect(!ChangeTaskDrawPriority(t, 4), "ChangeTaskDrawPriority");
        expect(GetTaskParent(t) == nullptr, "GetTaskParent");
        ActivateTask(t);
        DeactivateTask(t);
        HideTask(t);
        ShowTask(t);
        SuspendTask(t);
        ResumeTask(t);
        KeepTaskAcrossInterrupt(t);
        expect(SetTaskVisible(t, false) == 0, "SetTaskVisible");
        expect(SetTaskActive(t, false) == 0, "SetTaskActive");
        expect(HideTaskIfAny(t) == 0, "HideTaskIfAny");
        expect(DeactivateTaskIfAny(t) == 0, "DeactivateTaskIfAny");
        // The task is in fact active and visible, so a false answer here can only come from the
        // refusal.
        expect(!IsTaskActive(t) && !IsTaskVisible(t) && !IsTaskAlive(t), "IsTask...");
        expect(!SetAppPhase(5), "SetAppPhase");
        // Several of these calls return nothing. Whether they refused is seen afterwards from the
        // flags, the priority, the work and the log.
        KillTask(t);
        expect(!ReleaseTaskWork(t), "ReleaseTaskWork");
        ResetTask(t);
        DeleteTask(t, __FILE__, __LINE__);
        RegisterTask(nullptr, t, 0);
    }).join();
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty vector.
    EXPECT_TRUE(refused.empty()) << refused.front();
    EXPECT_EQ(t->GetFlags(), flagsBefore);
    EXPECT_EQ(GetTaskMovePriority(t), 3u);
    EXPECT_EQ(GetAppPhase(), 2u);
    WorkA* work = nullptr;
    EXPECT_EQ(GetTaskWork<WorkA>(t, &work), S_OK) << "the work stays";
    EXPECT_EQ(t->Move(), kStepDone) << "the move step stays StepA";
    size_t errors = 0;
    for (const std::string& line : LoggedLines())
        if (line.find("Common/TaskSystem/TaskUtility.") != std::string::npos && line.find("error") != std::string::npos)
            ++errors;
    // A lower bound, not an exact count: the thread makes 30 calls, including the three IsTask
    // ones, which all run because && goes on as long as each query answers false.
    EXPECT_GE(errors, 25u);
    SetAppPhase(0);
}

}  // namespace
