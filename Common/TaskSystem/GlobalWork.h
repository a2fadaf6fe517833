// Objects that carry state across the end of the task that made it (an effect's parameters
// between a load and the rebuild of the screen): at most one per type, owned by the table.
#pragma once

#include <windows.h>

#include <memory>

class IGlobalWork {
public:
    virtual ~IGlobalWork() = default;
    virtual DWORD GetType() const = 0;
};

// The entry of the type, or null.
IGlobalWork* FindGlobalWork(DWORD type);
// Refused ("error", false; the object is deleted) when the type is present.
bool InsertGlobalWork(std::unique_ptr<IGlobalWork> work);
// Deletes the entry's object; false when there was none.
bool EraseGlobalWork(DWORD type);
// The shutdown: every entry deleted.
void ClearGlobalWorks();
