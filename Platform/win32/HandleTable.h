// Kernel-object handles: every HANDLE the layer gives out (files, threads, events, mutexes,
// find handles, modules) is a slot of one process-wide table holding a shared object.
#pragma once

#include "Platform/win32/WinTypes.h"

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace tqwin {

class Waitable;

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // The object as something a thread can wait on, or null (a cast without searching the class tree).
    virtual Waitable* AsWaitable() { return nullptr; }
};

// Registers an object and returns its new handle (never null, never INVALID_HANDLE_VALUE).
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null for a closed or unknown handle.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Removes a handle; the object lives on while other handles or users hold it.
bool UnregisterHandle(HANDLE handle);

// Waits, sets and resets look handles up all the time: the common casts go without dynamic_cast.
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    std::shared_ptr<KernelObject> object = LookupHandle(handle);
    if (!object) return nullptr;
    if constexpr (std::is_final_v<T>) {
        // A final type is the object's own type or not its type at all.
        if (typeid(*object) != typeid(T)) return nullptr;
        return std::static_pointer_cast<T>(std::move(object));
    } else if constexpr (std::is_same_v<T, Waitable>) {
        Waitable* waitable = object->AsWaitable();
        return waitable ? std::shared_ptr<Waitable>(std::move(object), waitable) : nullptr;
    } else {
        return std::dynamic_pointer_cast<T>(std::move(object));
    }
}

}  // namespace tqwin
