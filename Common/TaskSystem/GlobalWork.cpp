/*
 * Holds the works in one table keyed by their type, which owns them until they are erased or the
 * table is cleared.
 */
#include "Common/TaskSystem/GlobalWork.h"

#include <map>

#include "Lib/app/TraceLog.h"

namespace {
std::map<DWORD, std::unique_ptr<IGlobalWork>>& Table() {
    static std::map<DWORD, std::unique_ptr<IGlobalWork>> table;
    return table;
}
}  // namespace

IGlobalWork* FindGlobalWork(DWORD type) {
    const auto it = Table().find(type);
    return it == Table().end() ? nullptr : it->second.get();
}

bool InsertGlobalWork(std::unique_ptr<IGlobalWork> work) {
    if (!work) return false;
    // Read before the move: afterwards the pointer may be null, and the log line still needs the
    // type.
    const DWORD type = work->GetType();
    if (!Table().emplace(type, std::move(work)).second) {
        Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", type, type);
        return false;
    }
    return true;
}

bool EraseGlobalWork(DWORD type) { return Table().erase(type) != 0; }

void ClearGlobalWorks() { Table().clear(); }
