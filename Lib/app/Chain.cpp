/*
 * Links nodes into rings without ends, where a lone node points to itself, and runs task
 * procedures. InsertByPriority only finds the place; Insert does the relinking.
 */
#include "Lib/app/Chain.h"

#include <cstdio>

#include "Lib/app/TraceLog.h"

void CChain::Unlink() {
    prev_->next_ = next_;
    next_->prev_ = prev_;
    next_ = prev_ = this;
}

CChain* CChain::Insert(CChain* node, bool before) {
    if (!node || node == this) return node;
    if (node->next_ != node || node->prev_ != node) node->Unlink();
    // Read after the unlink: if node was this node's predecessor, prev_ has just changed.
    CChain* after = before ? prev_ : this;
    node->prev_ = after;
    node->next_ = after->next_;
    after->next_->prev_ = node;
    after->next_ = node;
    return node;
}

StepResult CBasicTask::Run(void* object) {
    if (!procedure) {
        char text[200];
        std::snprintf(text, sizeof text, "null ptr : prio=0x%08x", priority);
        Trace(TQ_HERE, kLogError, "%s", text);
        return kStepError;
    }
    StepResult result = kStepDone;
    return procedure(&result, object ? object : this);
}

void CBasicTask::InsertByPriority(CBasicTask* node) {
    if (!node || node == this) return;
    CChain* p = this;
    for (;;) {
        // Stops at the first higher priority: a new 5 in 1, 5, 9 goes before the 9, behind the
        // equal 5. With none higher, the walk returns to the head, and before the head is the
        // ring's end.
        if (static_cast<CBasicTask*>(p)->priority > node->priority) break;
        p = p->Next();
        if (p == this) break;
    }
    p->Insert(node, true);
}
