#include "Game/AdvPart/AdvCommandTable.h"

#include <span>

#include "Common/AdvObject/ObjectCommands.h"

namespace AdvPart {

namespace {

// Opcodes first..last share one handler. The text command of opcode 1 is the one of 60, and
// opcode 375 removes the black fades with the handler of 338.
struct SCommandRow {
    DWORD first, last;
    ScenarioCommandHandler handler;
};

// The adventure's own handlers, by family as they are built.
constexpr SCommandRow kAdventureCommands[] = {
    {0, 0, nullptr},  // keeps the list non-empty until the first family is bound
};

}  // namespace

void BindAdventureCommandTable() {
    AdvObject::BindObjectCommands();
    for (const SCommandRow& row : std::span(kAdventureCommands)) {
        if (!row.handler) continue;
        for (DWORD op = row.first; op <= row.last; ++op) BindAdventureOpcode(op, row.handler);
    }
}

bool HasAdventureCommand(DWORD opcode) {
    return opcode < GetAdventureOpcodeCount() && GetAdventureOpcodeTable()[opcode] != nullptr;
}

}  // namespace AdvPart
