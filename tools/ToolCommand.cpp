#include "tools/ToolCommand.h"

namespace {
std::vector<SToolEntry>& Table() {
    static std::vector<SToolEntry> table;
    return table;
}
}  // namespace

CToolCommand::CToolCommand(const char* format, const char* usage, ToolHandler handler) {
    Table().push_back({format, usage, handler});
}

const std::vector<SToolEntry>& CToolCommand::All() { return Table(); }
