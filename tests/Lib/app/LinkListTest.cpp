/*
 * Checks a sorted, circular, doubly linked list at two levels: the list with its optional pool of
 * spare nodes, and the bare node that can form a ring by itself. The head is a node without a
 * value that closes the ring, so a walk ends at Head() and not at null. A cache built on the list
 * owns the objects stored in it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Lib/app/LinkList.h"

namespace {

template <class L>
std::vector<int> Values(L& list) {
    std::vector<int> out;
    for (auto* n = list.First(); n != list.Head(); n = n->Next()) out.push_back(n->GetValue());
    return out;
}

struct SAlways {
    // Claims that a new key goes before any existing one, so insertion stops at the first node.
    bool operator()(long, long) const { return true; }
};

TEST(LinkList, EqualKeysKeepArrivalOrder) {
    CLinkList<unsigned long, int> list;
    list.Add(5, 1);
    list.Add(3, 2);
    list.Add(5, 3);
    list.Add(1, 4);
    EXPECT_EQ(Values(list), (std::vector<int>{4, 2, 1, 3}));
    // Of the two nodes with key 5, the one added first is found.
    EXPECT_EQ(list.FindNode(5)->GetValue(), 1);
    EXPECT_EQ(list.FindNode(7), nullptr);
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.First()->GetHead(), list.Head());
}

TEST(LinkList, AlwaysComparatorPutsNewestFirst) {
    CLinkList<long, int, SAlways> list;
    list.Add(5, 5);
    list.Add(3, 3);
    list.Add(1, 1);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 5}));
}

TEST(LinkList, DetachOnlyOwnElementsAndReturnSuccessor) {
    CLinkList<unsigned long, int> a, b;
    auto* a1 = a.Add(1, 1);
    auto* a2 = a.Add(2, 2);
    auto* b1 = b.Add(1, 10);
    // b1 has the same key as a1, so membership is decided by the ring and not by the key. Null
    // means refused.
    EXPECT_EQ(a.Detach(b1), nullptr);
    EXPECT_EQ(a.Count(), 2u);
    EXPECT_EQ(b.Count(), 1u);
    EXPECT_EQ(a.Detach(a1), a2);
    // Detaching the last element returns the head, which lets a loop end on its usual test.
    EXPECT_EQ(a.Detach(a2), a.Head());
    EXPECT_EQ(a.Count(), 0u);
}

// Counts node allocations by watching which nodes come back from the pool.
TEST(LinkList, PoolKeepsCapacityNodesAndReusesThemNewestFirst) {
    CLinkList<unsigned long, int> list;
    ASSERT_TRUE(list.CreatePool(2));
    EXPECT_EQ(list.PoolCount(), 2u);
    // Rising keys make list order equal arrival order, so clearing returns n1 first, then n2, and
    // finds the pool full for the third.
    auto* n1 = list.Add(1, 1);
    auto* n2 = list.Add(2, 2);
    list.Add(3, 3);  // beyond the pool: allocated
    EXPECT_EQ(list.PoolCount(), 0u);
    list.Clear();
    EXPECT_EQ(list.PoolCount(), 2u);
    EXPECT_EQ(list.Count(), 0u);
    // The two spares are the first two nodes returned (the third was deleted); the pool is a stack.
    auto* m1 = list.Add(7, 7);
    auto* m2 = list.Add(8, 8);
    EXPECT_EQ(list.PoolCount(), 0u);
    EXPECT_TRUE((m1 == n2 && m2 == n1));
}

TEST(LinkList, CreatePoolZeroEmptiesListAndLeavesNoPool) {
    CLinkList<unsigned long, int> list;
    list.CreatePool(3);
    list.Add(1, 1);
    list.Add(2, 2);
    // Also drops the two elements in use; with capacity 0 later nodes are not kept as spares.
    ASSERT_TRUE(list.CreatePool(0));
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.PoolCapacity(), 0u);
    list.Add(3, 3);
    list.Clear();
    EXPECT_EQ(list.PoolCount(), 0u);
}

TEST(LinkListNode, UnlinkingAHeadHandsTheRingToTheNextNode) {
    using Node = CLinkListNode<unsigned long, int>;
    Node head, b, c;
    head.InsertSorted(2, &b);
    head.InsertSorted(3, &c);
    EXPECT_EQ(b.GetHead(), &head);
    EXPECT_EQ(head.Count(), 2u);
    // The ring survives: b becomes its head and no longer counts as an element, leaving only c.
    // The old head is a ring of one.
    head.Unlink();
    EXPECT_EQ(b.GetHead(), &b);
    EXPECT_EQ(c.GetHead(), &b);
    EXPECT_EQ(b.Count(), 1u);
    EXPECT_EQ(head.Count(), 0u);
    EXPECT_EQ(head.Next(), &head);
}

TEST(LinkListNode, DeletingALinkedNodeTakesItOut) {
    CLinkList<unsigned long, int> list;
    list.Add(1, 1);
    {
        CLinkListNode<unsigned long, int> own;
        list.Head()->InsertSorted(2, &own);
        EXPECT_EQ(list.Count(), 2u);
    }
    // The node's destructor unlinked it when the scope closed, with no call on the list.
    EXPECT_EQ(list.Count(), 1u);
}

struct SCounted : CDataCache::SObject {
    explicit SCounted(int* c) : count(c) {}
    ~SCounted() override { ++*count; }
    int* count;
};

TEST(DataCache, DestructionDeletesEveryOwnedObjectOnce) {
    int deleted = 0;
    {
        CDataCache cache;
        for (unsigned long k = 0; k < 3; ++k) cache.List().Add(k, CDataCache::SData{new SCounted(&deleted)});
    }
    // The inner scope destroys the cache while the counter still exists. Temporary SData copies
    // must not delete the object, or the count would exceed 3.
    EXPECT_EQ(deleted, 3);
}

}  // namespace
