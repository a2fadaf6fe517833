// Intrusive ring nodes under the task system and the mixer controls: CChain links a ring with an
// owner word, CBasicTask adds a priority and a procedure and keeps rings sorted by priority.
#pragma once

#include <windows.h>

#include "Lib/app/AppGlobals.h"

class CChain {
public:
    explicit CChain(ULONG_PTR owner = 0) : next_(this), prev_(this), owner_(owner) {}
    // Does not unlink: the owner takes the node out of its ring first.
    virtual ~CChain() = default;
    CChain(const CChain&) = delete;
    CChain& operator=(const CChain&) = delete;

    CChain* Next() const { return next_; }
    CChain* Prev() const { return prev_; }
    ULONG_PTR Owner() const { return owner_; }
    void SetOwner(ULONG_PTR owner) { owner_ = owner; }
    bool IsAlone() const { return next_ == this; }

    void Unlink();
    // Puts node into this node's ring, after this node or (before) before it; unlinks it first.
    CChain* Insert(CChain* node, bool before);

private:
    CChain* next_;
    CChain* prev_;
    ULONG_PTR owner_;
};

class CBasicTask : public CChain {
public:
    using Procedure = StepResult (*)(StepResult* result, void* object);

    CBasicTask() : CChain(0) {}

    // Calls the procedure with the object, or with this node when the object is null; a node
    // without a procedure logs and gives the error result.
    virtual StepResult Run(void* object);
    // Called on a ring's head: inserts node in ascending priority, after equal priorities.
    void InsertByPriority(CBasicTask* node);

    DWORD priority = 0;
    Procedure procedure = nullptr;
    Procedure nextProcedure = nullptr;
};
