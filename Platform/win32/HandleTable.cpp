/*
 * Keeps the objects behind handles in one mutex-guarded map: registering gives out a fresh number,
 * lookup copies the shared pointer out, and unregistering drops only the table's own reference.
 */
#include "Platform/win32/HandleTable.h"

#include <mutex>
#include <unordered_map>

namespace tqwin {
namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<UINT_PTR, std::shared_ptr<KernelObject>> objects;
    UINT_PTR next = 0x100;  // multiples of 4, as Windows hands them out
};

Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
    Table& t = TheTable();
    std::lock_guard guard(t.lock);
    UINT_PTR value = t.next;
    // Numbers only go up, so a stale handle finds nothing rather than a newer object.
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    Table& t = TheTable();
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<UINT_PTR>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool UnregisterHandle(HANDLE handle) {
    // Declared before the guard, so it is released after the unlock: an object's destructor may
    // then use the table without deadlocking.
    std::shared_ptr<KernelObject> doomed;  // destroyed outside the lock
    Table& t = TheTable();
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<UINT_PTR>(handle));
    if (it == t.objects.end()) return false;
    doomed = std::move(it->second);
    t.objects.erase(it);
    return true;
}

}  // namespace tqwin
