/*
 * Exercises the circular linked list, the priority-ordered task built on it, and destruction
 * through the debug base class. Nodes are linked in place and belong to the test, not to the ring.
 * A task's Run either calls its procedure or writes a trace line, which is caught by a hook that
 * all code in the process shares.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Lib/app/Chain.h"
#include "Lib/app/DebugHierarchy.h"
#include "Lib/app/TraceLog.h"

namespace {

std::vector<DWORD> Priorities(CBasicTask& head) {
    std::vector<DWORD> out;
    // The ring has no null end, so the walk stops on returning to the head, whose own priority is
    // left out. The cast requires every linked node to be a CBasicTask.
    for (CChain* n = head.Next(); n != &head; n = n->Next()) out.push_back(static_cast<CBasicTask*>(n)->priority);
    return out;
}

TEST(Chain, NewNodeIsARingOfOneAndUnlinkKeepsIt) {
    CChain c(7);
    EXPECT_EQ(c.Next(), &c);
    EXPECT_EQ(c.Owner(), 7u);
    c.Unlink();
    EXPECT_TRUE(c.IsAlone());
}

TEST(Chain, InsertMovesNodeOutOfItsOldRing) {
    CChain a, b, x, y;
    a.Insert(&x, false);
    a.Insert(&y, true);  // a, x, y
    EXPECT_EQ(a.Next(), &x);
    EXPECT_EQ(x.Next(), &y);
    // No Unlink is needed first: Insert closes the gap in the old ring, leaving a and y linked to
    // each other.
    b.Insert(&x, false);
    EXPECT_EQ(a.Next(), &y);
    EXPECT_EQ(y.Next(), &a);
    EXPECT_EQ(b.Next(), &x);
    EXPECT_EQ(x.Next(), &b);
    EXPECT_EQ(x.Prev(), &b);
    y.Unlink();
    x.Unlink();
}

TEST(BasicTask, InsertByPriorityOrdersAscendingWithEqualsInArrival) {
    CBasicTask head;
    CBasicTask n[4];
    DWORD prios[] = {5, 3, 5, 1};
    for (int i = 0; i < 4; ++i) {
        n[i].priority = prios[i];
        head.InsertByPriority(&n[i]);
    }
    EXPECT_EQ(Priorities(head), (std::vector<DWORD>{1, 3, 5, 5}));
    EXPECT_EQ(head.Prev(), &n[2]);  // second 5 is last
    for (auto& t : n) t.Unlink();
}

TEST(BasicTask, HeadOfHigherPriorityStopsAtOnce) {
    CBasicTask head, a, b;
    head.priority = 10;
    a.priority = 20;
    head.Insert(&a, false);
    b.priority = 4;
    // The head's own priority counts in the search: 10 is above 4, so b goes in just before the
    // head, at the tail, even though a has 20.
    head.InsertByPriority(&b);
    EXPECT_EQ(head.Prev(), &b);
    a.Unlink();
    b.Unlink();
}

std::string g_lastLine;
int Capture(DWORD, const char* line) {
    g_lastLine = line;
    return 0;
}

StepResult Echo(StepResult*, void* object) { return object ? static_cast<CBasicTask*>(object)->priority : -5; }

TEST(BasicTask, RunCallsProcedureOrLogsMissingOne) {
    SetTraceOutputHook(&Capture);
    CBasicTask t;
    t.priority = 7;
    EXPECT_EQ(t.Run(nullptr), -1);
    EXPECT_NE(g_lastLine.find("null ptr : prio=0x00000007"), std::string::npos) << g_lastLine;
    t.procedure = &Echo;
    EXPECT_EQ(t.Run(nullptr), 7);  // the node itself
    CBasicTask other;
    other.priority = 9;
    EXPECT_EQ(t.Run(&other), 9);
    // The hook is global, so it is removed to keep later tests from writing into g_lastLine.
    SetTraceOutputHook(nullptr);
}

struct SDerived : virtual CDebugHierarchy {
    explicit SDerived(int* c) : count(c) {}
    ~SDerived() override { ++*count; }
    int* count;
};

TEST(DebugHierarchy, DeletingThroughTheBaseDestroysTheWholeObject) {
    // Kept outside the object because it is read after the delete.
    int destroyed = 0;
    CDebugHierarchy* p = new SDerived(&destroyed);
    EXPECT_TRUE(p->SetName(""));
    EXPECT_TRUE(p->SetParent(nullptr));
    delete p;
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
