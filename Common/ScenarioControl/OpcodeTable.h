// The 384-slot opcode table the scenarios are compiled against.
#pragma once

#include "Common/ScenarioControl/ScenarioTask.h"

inline constexpr DWORD kAdventureOpcodeCount = 384;
const ScenarioCommandHandler* GetAdventureOpcodeTable();
DWORD GetAdventureOpcodeCount();
// The subsystems above this layer bind their handlers at start-up (main thread, before a scenario runs).
void BindAdventureOpcode(DWORD opcode, ScenarioCommandHandler handler);
