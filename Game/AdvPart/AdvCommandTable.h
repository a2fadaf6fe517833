// The adventure's command table: the 384 opcodes of its scenarios. The interpreter's standard
// commands stand in the table from the start; this binds the scene-object commands and the
// adventure's own handlers into it. An opcode without a handler ends the program through the
// interpreter's invalid-command handler.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/OpcodeTable.h"

namespace AdvPart {

// Main thread, before the first scenario runs; binding again changes nothing.
void BindAdventureCommandTable();
// True when the opcode has a handler in the table.
bool HasAdventureCommand(DWORD opcode);

}  // namespace AdvPart
