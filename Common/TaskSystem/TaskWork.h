// The work interface of every task and its typed allocator.
#pragma once

#include <new>

#include "Lib/app/DebugHierarchy.h"

// The state object of a task; created through an allocator and deleted through this interface.
class ITaskWork : public virtual CDebugHierarchy {
public:
    ~ITaskWork() override = default;
    // Class name shown in logs (bad casts, leaked works).
    virtual const char* GetClassName() const { return "ITaskWork"; }
};

class ITaskWorkAlloc {
public:
    virtual ITaskWork* Create() const = 0;
    virtual bool IsOfType(const ITaskWork* work) const = 0;

protected:
    ~ITaskWorkAlloc() = default;
};

// Allocator of one work class; built on the stack where a task gets its work.
template <class T>
class CTaskWorkAlloc final : public ITaskWorkAlloc {
public:
    ITaskWork* Create() const override { return new (std::nothrow) T(); }
    bool IsOfType(const ITaskWork* work) const override { return dynamic_cast<const T*>(work) != nullptr; }
};
