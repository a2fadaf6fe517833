// Kernel-object handles: every HANDLE the layer gives out (files, threads, events, mutexes,
// find handles, modules) is a slot of one process-wide table holding a shared object.
#pragma once

#include "Platform/win32/WinTypes.h"

#include <memory>

namespace tqwin {

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// Registers an object and returns its new handle (never null, never INVALID_HANDLE_VALUE).
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null for a closed or unknown handle.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Removes a handle; the object lives on while other handles or users hold it.
bool UnregisterHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace tqwin
