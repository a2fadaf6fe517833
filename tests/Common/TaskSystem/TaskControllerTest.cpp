/*
 * Runs whole frames of the task controller against a fake host and compares the journal of moves,
 * draws, messages and releases with the expected order. As the tests show, a frame moves the tree,
 * draws the ring, then releases dead tasks and switches roots for interrupts. A newly registered
 * task is drawn but not moved in its first frame, so many tests run one frame before the one they
 * measure. Tests that loop over cases call Initialize again to start from an empty tree. Steps and
 * hooks are plain functions, so their state lives in globals that a test must set itself.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Common/TaskSystem/ExitError.h"
#include "TaskTestSupport.h"

namespace {

class TaskFixture : public ::testing::Test {
protected:
    void SetUp() override {
        BeginLogCapture();
        ClearExitError();
        ASSERT_TRUE(tc.Initialize(&host));
        ASSERT_EQ(g_TaskController, &tc);
    }
    void TearDown() override { EndLogCapture(); }

    // A registered, shown task that journals its moves and draws.
    CTaskInfo* Make(const char* name, DWORD movePrio = 0, DWORD drawPrio = 0, CTaskInfo* parent = nullptr,
                    CTaskInfo** slot = nullptr) {
        // Priorities and the draw step are set before RegisterTask because registration uses them
        // to place the task: a later SetTaskDrawPriority only stores the number, and a task
        // registered without a draw step does not enter the draw ring.
        CTaskInfo* t = CreateTask(TQ_HERE, slot, name);
        SetTaskProc(t, &JournalMove, nullptr);
        SetTaskDrawProc(t, &JournalDraw, nullptr);
        t->SetReleaseCallback(&JournalRelease);
        SetTaskMovePriority(t, movePrio);
        SetTaskDrawPriority(t, drawPrio);
        RegisterTask(parent, t, 0);
        ShowTask(t);
        return t;
    }

    // Runs one frame and gives the journal it wrote.
    std::string FrameJournal(bool expect = true) {
        // Emptied first, so the returned text covers this frame alone and not the messages that
        // setup or a kill wrote before it.
        Journal().clear();
        EXPECT_EQ(tc.Frame(), expect);
        return JournalText();
    }

    // Declared before the controller and therefore destroyed after it, so the host pointer given
    // to Initialize stays valid for the controller's whole life.
    CFakeFrameHost host;
    CTaskController tc;
};

// ---- ordering ----

struct OrderCase {
    // One entry per task in order of registration; the index gives the name, and the value serves
    // as both move and draw priority.
    std::vector<DWORD> priorities;
    std::string moves;
    std::string draws;
};

TEST_F(TaskFixture, SiblingsAndDrawRingFollowUnsignedPriorityArrivalOrderAmongEquals) {
    // Lower numbers run first and equal ones keep their order of registration: with 5, 5, 3 the
    // task t2 leads, then t0, then t1.
    const OrderCase cases[] = {
        {{5, 5, 3}, "m:t2 m:t0 m:t1", "d:t2 d:t0 d:t1"},
        // Unsigned: the high bit sorts last, not first.
        {{0x80000000u, 1, 0xFFFFFFFFu, 0}, "m:t3 m:t1 m:t0 m:t2", "d:t3 d:t1 d:t0 d:t2"},
    };
    for (const OrderCase& c : cases) {
        ASSERT_TRUE(tc.Initialize(&host));
        std::vector<std::string> names;
        // All names are built before a task is made, since growing the vector can move the strings
        // and would invalidate c_str pointers handed out earlier.
        for (size_t i = 0; i < c.priorities.size(); ++i) names.push_back("t" + std::to_string(i));
        for (size_t i = 0; i < c.priorities.size(); ++i) Make(names[i].c_str(), c.priorities[i], c.priorities[i]);
        EXPECT_EQ(FrameJournal(), c.draws) << "new tasks are drawn, not moved";
        EXPECT_EQ(FrameJournal(), c.moves + " " + c.draws);
    }
}

TEST_F(TaskFixture, ChildrenSortByMovePriorityAndMoveAfterTheirParent) {
    // Moves walk the tree: p with 0, then its children 2 and 9, and only then q, although q has
    // priority 1, because q competes with p and not with p's children. Draws ignore the tree and
    // follow one flat ring, so c9 with draw priority 1 comes before c2 with 2.
    CTaskInfo* p = Make("p", 0, 0);
    Make("c9", 9, 1, p);
    Make("c2", 2, 2, p);
    Make("q", 1, 3);
    FrameJournal();
    EXPECT_EQ(FrameJournal(), "m:p m:c2 m:c9 m:q d:p d:c9 d:c2 d:q");
}

TEST_F(TaskFixture, ChangeDrawPriorityResortsOnlyLiveTasksInTheRing) {
    CTaskInfo* a = Make("a", 0, 1);
    Make("b", 0, 2);
    CTaskInfo* nodraw = CreateTask(TQ_HERE, nullptr, "nodraw");
    SetTaskProc(nodraw, &JournalMove, nullptr);
    nodraw->SetReleaseCallback(&JournalRelease);
    RegisterTask(nullptr, nodraw, 0);
    // Raises a from 1 to 3, past b with 2, and moves it in the ring at once, so the next frame
    // draws b first.
    EXPECT_TRUE(ChangeTaskDrawPriority(a, 3));
    EXPECT_FALSE(ChangeTaskDrawPriority(nodraw, 3)) << "never entered the draw ring";
    EXPECT_FALSE(ChangeTaskDrawPriority(nullptr, 3));
    EXPECT_EQ(FrameJournal(), "d:b d:a");
    SetTaskDrawPriority(a, 0);  // stored only: the place in the ring stays
    EXPECT_EQ(FrameJournal(), "m:a m:b m:nodraw d:b d:a");
    KillTask(a);
    // A killed task is refused even though it has not been released yet; that happens only in a
    // later frame.
    EXPECT_FALSE(ChangeTaskDrawPriority(a, 0));
}

// ---- registration during a frame ----

CTaskInfo* g_Spawned = nullptr;

StepResult SpawnOnce(CTaskInfo* task) {
    Journal().push_back(std::string("m:") + task->GetName());
    if (!g_Spawned) {
        // The global is both the guard of this step and the owner slot. Killing the task empties
        // it, so a further move of the caller would spawn again.
        g_Spawned = CreateTask(TQ_HERE, &g_Spawned, "spawned");
        SetTaskProc(g_Spawned, &JournalMove, nullptr);
        SetTaskDrawProc(g_Spawned, &JournalDraw, nullptr);
        g_Spawned->SetReleaseCallback(&JournalRelease);
        RegisterTask(nullptr, g_Spawned, 0);
        ShowTask(g_Spawned);
    }
    return kStepDone;
}

TEST_F(TaskFixture, TaskRegisteredDuringMoveIsDrawnThatFrameAndMovedTheNext) {
    g_Spawned = nullptr;
    CTaskInfo* a = Make("a", 0, 0);
    SetTaskProc(a, &SpawnOnce, nullptr);
    // Gets task a past its first frame; without it a would not be moved below and nothing would be
    // spawned.
    FrameJournal();
    // The new task follows a in the sibling order, so the running move pass could still reach it;
    // the new flag is what holds it back until the next frame.
    EXPECT_EQ(FrameJournal(), "m:a d:a d:spawned");
    EXPECT_FALSE(IsTaskNew(g_Spawned)) << "the new flag is cleared at the end of the frame";
    EXPECT_EQ(FrameJournal(), "m:a m:spawned d:a d:spawned");
    KillTask(g_Spawned);
    EXPECT_EQ(g_Spawned, nullptr) << "killing empties the owner slot";
}

// ---- death and release ----

TEST_F(TaskFixture, KillingAParentTakesItsSubtreeDownInOnePassChildrenReleasedFirst) {
    CTaskInfo* slotOfC2 = nullptr;
    CTaskInfo* p = Make("p", 0, 0);
    CTaskInfo* c1 = Make("c1", 1, 0, p);
    Make("g", 0, 0, c1);
    Make("c2", 2, 0, p, &slotOfC2);
    Make("other", 5, 0);
    // Only these two have message hooks; what happens to g and c2 shows up as code 4 messages at
    // their parents.
    for (CTaskInfo* t : {p, c1}) t->SetMessageHook(&JournalMessages);
    FrameJournal();
    Journal().clear();
    // The kill itself only deactivates p. Its descendants go down during the next move pass, and
    // the memory is released at the end of that frame, so the pointers hold until then.
    KillTask(p);
    EXPECT_EQ(JournalText(), "msg:p:1:0");
    const std::string j = FrameJournal();
    // Releases run depth first, children before their parent: g, then c1, then c2, then p. A
    // release callback can thus still rely on the parent being there.
    EXPECT_EQ(j, "msg:c1:1:0 msg:p:4:c1 "       // c1 deactivated by the move pass
                 "msg:c1:4:g "                  // g taken down with c1
                 "msg:p:4:c2 "                  // c2 (no hook of its own)
                 "m:other d:other "
                 "rel:g rel:c1 rel:c2 rel:p");
    EXPECT_EQ(slotOfC2, nullptr);
    EXPECT_EQ(FrameJournal(), "m:other d:other");
}

TEST_F(TaskFixture, DeleteTaskRefusesARegisteredTaskAndKillsItInstead) {
    CTaskInfo* a = Make("a");
    // The file and line passed in are written to the log to point at the caller. The task is then
    // only killed, and the next frame releases it without another move or draw.
    DeleteTask(a, "caller.cpp", 77);
    EXPECT_TRUE(LogContains("caller.cpp(77)"));
    EXPECT_TRUE(LogContains("\"a\""));
    EXPECT_FALSE(IsTaskActive(a));
    EXPECT_EQ(FrameJournal(), "rel:a");
}

TEST_F(TaskFixture, DeleteTaskFreesAnUnregisteredTaskWithItsWork) {
    CTaskInfo* slot = nullptr;
    CTaskInfo* t = CreateTask(TQ_HERE, &slot, "loose");
    AttachTaskWork(t, &ReleaseWorkCallback, CTaskWorkAlloc<ITaskWork>());
    DeleteTask(t, "x.cpp", 1);
    EXPECT_EQ(slot, nullptr);  // the leak checker sees the work freed
}

// ---- step results ----

int g_AgainCalls = 0;
int g_AgainLimit = 0;
StepResult g_Result = kStepDone;

StepResult AgainThenDone(CTaskInfo*) {
    ++g_AgainCalls;
    // A negative limit never ends. Otherwise the first g_AgainLimit calls ask for a repeat and the
    // next one finishes, so a limit of 5 takes 6 calls.
    if (g_AgainLimit < 0 || g_AgainCalls <= g_AgainLimit) return kStepAgain;
    return kStepDone;
}

StepResult FixedResult(CTaskInfo*) { return g_Result; }

// The bound is 3000 calls per task and frame. With a limit of 2999 the 3000th call answers done
// and the frame succeeds; with 3000 that call still asks for a repeat, so the frame fails and
// error class 1 is recorded.
TEST_F(TaskFixture, RunAgainRepeatsInTheSameFrameUpToTheBound) {
    struct Case {
        int limit;  // calls answering 2 before 0; -1 forever
        bool frame;
        int calls;
        DWORD exitClass;
    } cases[] = {{0, true, 1, 0}, {5, true, 6, 0}, {2999, true, 3000, 0}, {3000, false, 3000, 1}, {-1, false, 3000, 1}};
    for (const Case& c : cases) {
        ClearExitError();
        ASSERT_TRUE(tc.Initialize(&host));
        CTaskInfo* t = Make("rep");
        SetTaskProc(t, &AgainThenDone, nullptr);
        FrameJournal();
        // Reset after the warm-up frame, so the count covers only the frame under test.
        g_AgainCalls = 0;
        g_AgainLimit = c.limit;
        EXPECT_EQ(tc.Frame(), c.frame) << c.limit;
        EXPECT_EQ(g_AgainCalls, c.calls) << c.limit;
        EXPECT_EQ(GetExitError().errorClass, c.exitClass) << c.limit;
    }
    EXPECT_TRUE(LogContains("Name=\"rep\""));
    EXPECT_TRUE(LogContains("Continue=3000"));
}

// A quit from a move step is an orderly end: the frame returns false but no error is recorded.
// From a draw step the same value is an error of class 15, as are kStepError and the unknown
// result 7 from a move step.
TEST_F(TaskFixture, MoveAndDrawResultsOutsideTheContractEndTheApplication) {
    struct Case {
        StepResult result;
        bool draw;
        DWORD exitClass;
    } cases[] = {{kStepQuit, false, 0}, {kStepError, false, 15}, {7, false, 15}, {kStepQuit, true, 15}};
    for (const Case& c : cases) {
        ClearExitError();
        ASSERT_TRUE(tc.Initialize(&host));
        CTaskInfo* t = Make("bad");
        g_Result = c.result;
        if (c.draw)
            SetTaskDrawProc(t, &FixedResult, nullptr);
        else
            SetTaskProc(t, &FixedResult, nullptr);
        // A move step needs this frame because new tasks are not moved. A bad draw step is called
        // in the very first frame, so running one here would already fail the helper's own check.
        if (!c.draw) FrameJournal();
        EXPECT_FALSE(tc.Frame()) << c.result;
        EXPECT_EQ(GetExitError().errorClass, c.exitClass) << c.result;
    }
}

// ---- interrupts ----

CTaskInfo* g_Interrupt = nullptr;

StepResult RequestInterruptOnce(CTaskInfo* task) {
    Journal().push_back(std::string("m:") + task->GetName());
    if (!g_Interrupt) {
        // Not registered: the request makes it the root of a tree of its own. As in SpawnOnce, the
        // global is both slot and guard, so after a kill the next move of the calling task asks
        // for another interrupt.
        g_Interrupt = CreateTask(TQ_HERE, &g_Interrupt, "intr");
        SetTaskProc(g_Interrupt, &JournalMove, nullptr);
        SetTaskDrawProc(g_Interrupt, &JournalDraw, nullptr);
        g_Interrupt->SetReleaseCallback(&JournalRelease);
        ShowTask(g_Interrupt);
        EXPECT_EQ(RequestTaskInterrupt(g_Interrupt), nullptr);
    }
    return kStepDone;
}

TEST_F(TaskFixture, InterruptReplacesTheRootAtFrameEndAndReturnsWithKeepFlagTasks) {
    g_Interrupt = nullptr;
    CTaskInfo* root = tc.GetRoot();
    CTaskInfo* t1 = Make("t1", 10, 10);
    Make("t2", 20, 20);
    CTaskInfo* snd = Make("snd", 15, 15);
    // Marks snd as the one task of the old tree that goes on running while the interrupt is up.
    KeepTaskAcrossInterrupt(snd);
    FrameJournal();
    // Installed only after the warm-up frame, so the request falls into the move pass of the next
    // frame. The switch waits for the end of that frame, which is why t2 still moves after the
    // request and all three tasks are drawn.
    SetTaskProc(t1, &RequestInterruptOnce, nullptr);

    // The old tree moves one last time in the requesting frame.
    EXPECT_EQ(FrameJournal(), "m:t1 m:snd m:t2 d:t1 d:snd d:t2");
    EXPECT_EQ(tc.GetRoot(), g_Interrupt);
    EXPECT_EQ(tc.GetInterruptDepth(), 1u);
    EXPECT_EQ(host.pushLayers, 1);
    EXPECT_EQ(host.skips, 1);

    // Under the interrupt only its root and the kept sound task move.
    EXPECT_EQ(FrameJournal(), "m:intr m:snd d:snd");
    EXPECT_EQ(FrameJournal(), "m:intr m:snd d:snd");

    KillTask(g_Interrupt);
    // The killed root is no longer moved, while snd still gets its turn. The release and the
    // return to the old root both happen at the end of this one frame.
    EXPECT_EQ(FrameJournal(), "m:snd d:snd rel:intr");
    EXPECT_EQ(tc.GetRoot(), root);
    EXPECT_EQ(tc.GetInterruptDepth(), 0u);
    EXPECT_EQ(host.popLayers, 1);
    // One skip was asked for when the interrupt began and one more on return.
    EXPECT_EQ(host.skips, 2);
    // Bit 0 of the flags marks the frame in which the old root came back; the next frame clears it
    // again.
    EXPECT_EQ(tc.GetStats().flags & 1u, 1u);
    EXPECT_EQ(FrameJournal(), "m:t1 m:snd m:t2 d:t1 d:snd d:t2");
    EXPECT_EQ(tc.GetStats().flags & 1u, 0u);
}

TEST_F(TaskFixture, DeadTasksOfAPushedTreeAreReleasedOnReturn) {
    CTaskInfo* a = Make("a", 1, 1);
    FrameJournal();
    CTaskInfo* intr = CreateTask(TQ_HERE, nullptr, "intr");
    SetTaskProc(intr, &JournalMove, nullptr);
    intr->SetReleaseCallback(&JournalRelease);
    // A request may also come from outside a step; it takes effect at the end of the following
    // frame.
    RequestTaskInterrupt(intr);
    FrameJournal();
    // The tree of a is not walked while the interrupt is up, so the dead task waits there and is
    // released in the frame that brings the old root back, right after the interrupt root.
    KillTask(a);  // dies while pushed
    KillTask(intr);
    EXPECT_EQ(FrameJournal(), "rel:intr rel:a");
    EXPECT_EQ(tc.FirstTopLevel(), nullptr);
}

TEST_F(TaskFixture, ARegisteredTopLevelTaskCanBecomeTheInterruptRoot) {
    CTaskInfo* a = Make("a", 1, 1);
    CTaskInfo* screen = Make("screen", 2, 2);
    FrameJournal();
    RequestTaskInterrupt(screen);
    // In the requesting frame screen still runs as an ordinary top-level task; from the next one
    // on it is the root, and a, without the keep flag, rests.
    EXPECT_EQ(FrameJournal(), "m:a m:screen d:a d:screen");
    EXPECT_EQ(tc.GetRoot(), screen);
    EXPECT_EQ(FrameJournal(), "m:screen");
    KillTask(screen);
    EXPECT_EQ(FrameJournal(), "rel:screen") << "released once, as the dead root";
    // The former root must also have left the list of top-level tasks, otherwise the list would
    // still lead to a released task after a.
    EXPECT_EQ(tc.FirstTopLevel(), a);
    EXPECT_EQ(tc.NextTopLevel(a), nullptr);
}

TEST_F(TaskFixture, KillingTheRootAtDepthZeroEndsTheApplication) {
    // At depth 0 there is no earlier root to return to, so the frame answers false. Class 0 shows
    // that this counts as a normal end and not as an error.
    DeactivateTask(tc.GetRoot());
    EXPECT_FALSE(tc.Frame());
    EXPECT_EQ(GetExitError().errorClass, 0u);
}

// ---- captures and device loss ----

TEST_F(TaskFixture, CaptureTargetsAreCopiedOnceAndListsEmptiedAfterUse) {
    // Made-up addresses that point at no object: the controller and the fake host may store and
    // compare them but must not follow them.
    auto* tex = reinterpret_cast<CTexture*>(0x1000);
    auto* surf = reinterpret_cast<CSSurface*>(0x2000);
    auto* area = reinterpret_cast<CEsMosaicArea*>(0x3000);
    Make("a");
    EXPECT_EQ(AddCaptureTarget(tex), S_OK);
    // A second request for the same target also returns S_OK but adds nothing, so one copy is made
    // below. The same goes for the pair of surface and area.
    EXPECT_EQ(AddCaptureTarget(tex), S_OK);
    EXPECT_EQ(tc.AddCaptureTargetB(surf, area), S_OK);
    EXPECT_EQ(tc.AddCaptureTargetB(surf, area), S_OK);
    EXPECT_EQ(tc.AddCaptureTargetB(nullptr, area), E_INVALIDARG);
    EXPECT_EQ(RemoveCaptureTarget(reinterpret_cast<CTexture*>(0x9999)), S_FALSE);
    EXPECT_EQ(FrameJournal(), "d:a d:a") << "capture pass, then normal pass";
    EXPECT_EQ(host.textureCopies.size(), 1u);
    EXPECT_EQ(host.surfaceCopies.size(), 1u);
    EXPECT_EQ(host.mosaicCopies, 1);
    // The counts stay at 1 after another frame because the lists are emptied once used; whoever
    // wants a further copy has to ask again.
    FrameJournal();
    EXPECT_EQ(host.textureCopies.size(), 1u);
    EXPECT_EQ(host.surfaceCopies.size(), 1u);
    EXPECT_EQ(AddCaptureTarget(tex), S_OK);
    EXPECT_EQ(RemoveCaptureTarget(tex), S_OK);
    FrameJournal();
    EXPECT_EQ(host.textureCopies.size(), 1u);
}

TEST_F(TaskFixture, DeviceLostDuringDrawIsRestoredAndTheFrameDrawnAgain) {
    Make("a");
    FrameJournal();
    // The device is lost after one draw and two restore attempts fail. That makes three restores
    // with two waits between them, then one clearing of the reset flag.
    host.lostAfterDraws = 1;
    host.lostTries = 2;
    // Only the drawing is repeated. The move step ran once, so a lost device does not advance the
    // game twice.
    EXPECT_EQ(FrameJournal(), "m:a d:a d:a");
    EXPECT_EQ(host.restores, 3);
    EXPECT_EQ(host.waits, 2);
    EXPECT_EQ(host.resetFlagClears, 1);
}

TEST_F(TaskFixture, DeviceThatStaysLostOrFailsToRestoreEndsTheFrame) {
    struct Case {
        int lostTries;
        // What the fake host answers once the lost tries are used up. In the first case the
        // controller gives up before 1000 tries and records a code of its own; in the second the
        // failure from the restore is recorded unchanged.
        HRESULT restore;
        HRESULT recorded;
    } cases[] = {{1000, S_OK, static_cast<HRESULT>(0x88760868u)}, {1, E_OUTOFMEMORY, E_OUTOFMEMORY}};
    for (const Case& c : cases) {
        ClearExitError();
        ASSERT_TRUE(tc.Initialize(&host));
        Make("a");
        host.lostAfterDraws = 1;
        host.lostTries = c.lostTries;
        host.restoreResult = c.restore;
        EXPECT_FALSE(tc.Frame());
        EXPECT_EQ(GetExitError().code, static_cast<DWORD>(c.recorded));
        // The host is shared by the cases, so a failing answer must not stay behind for whatever
        // restores next.
        host.restoreResult = S_OK;
    }
}

// ---- broadcasts and hooks ----

TEST_F(TaskFixture, BroadcastReachesEveryTaskChildrenBeforeParents) {
    CTaskInfo* root = tc.GetRoot();
    // A child of the root task itself, unlike a and b, which are registered without a parent and
    // form the separate top-level list.
    CTaskInfo* rc = Make("rc", 0, 0, root);
    CTaskInfo* a = Make("a", 1);
    CTaskInfo* ac = Make("ac", 0, 0, a);
    CTaskInfo* b = Make("b", 2);
    for (CTaskInfo* t : {root, rc, a, ac, b}) t->SetMessageHook(&JournalMessages);
    Journal().clear();
    EXPECT_EQ(tc.Broadcast(kTaskMsgShutdown, 0), S_OK);
    // The root's subtree comes first, then the top-level tasks in move priority order, and within
    // a subtree the child hears the message before its parent.
    EXPECT_EQ(JournalText(), "msg:rc:6:0 msg:DefaultRootTask:6:0 msg:ac:6:0 msg:a:6:0 msg:b:6:0");
}

std::vector<std::string> g_Hooks;
bool RecordHook(CTaskInfo* t) {
    g_Hooks.push_back(t->GetName());
    // Refuses by name, so a test can turn a task into a refusing one just by renaming it.
    return std::string(t->GetName()) != "refuse";
}

TEST_F(TaskFixture, DeviceHooksVisitParentsFirstAndTheRootTwice) {
    g_Hooks.clear();
    CTaskInfo* root = tc.GetRoot();
    CTaskInfo* a = Make("a", 1);
    CTaskInfo* ac = Make("ac", 0, 0, a);
    for (CTaskInfo* t : {root, a, ac}) t->SetDeviceResetHook(&RecordHook);
    EXPECT_TRUE(tc.OnDeviceReset());
    // Unlike broadcasts, hooks run from parent to child, and the root is called again after all
    // others.
    EXPECT_EQ(g_Hooks, (std::vector<std::string>{"DefaultRootTask", "a", "ac", "DefaultRootTask"}));
    EXPECT_TRUE(tc.OnDeviceLost()) << "the lost hooks are still the defaults";
    ac->SetName("refuse");
    g_Hooks.clear();
    EXPECT_FALSE(tc.OnDeviceReset());
    // The first refusal ends the walk: the closing second call of the root is missing and the
    // result is false.
    EXPECT_EQ(g_Hooks, (std::vector<std::string>{"DefaultRootTask", "a", "refuse"}));
}

HRESULT TakeBlock(CTaskInfo*, DWORD code, LPARAM parameter) {
    // Other messages are answered with success, so the hook judges only the result block.
    if (code != kTaskMsgResult) return S_OK;
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    // PostToTarget fills in no sender and code 0; the value passed by the caller arrives as
    // argument.
    return block->sender == nullptr && block->code == 0 && block->argument == 42 ? S_OK : E_FAIL;
}

TEST_F(TaskFixture, PostToTargetHandsTheRootAResultBlock) {
    tc.GetRoot()->SetMessageHook(&TakeBlock);
    EXPECT_EQ(tc.PostToTarget(42), S_OK);
    EXPECT_EQ(tc.PostToTarget(0), E_INVALIDARG);
}

TEST_F(TaskFixture, EntryPointsRefuseOtherThreads) {
    // The starting values differ from the expected refusals (null, 0 and kHrMissing), so a call
    // that did not run could not pass for one that refused.
    CTaskInfo* made = reinterpret_cast<CTaskInfo*>(1);
    DWORD depth = 99;
    HRESULT capture = S_OK;
    std::thread([&] {
        made = CreateTask(TQ_HERE, nullptr, "x");
        depth = GetInterruptDepth();
        capture = AddCaptureTarget(nullptr);
    }).join();
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(depth, 0u);
    EXPECT_EQ(capture, kHrMissing);
    EXPECT_TRUE(LogContains("error"));
}

}  // namespace
