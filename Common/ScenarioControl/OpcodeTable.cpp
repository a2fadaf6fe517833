/*
 * Holds the table that maps an opcode to its handler. BuildTable enters the standard commands, and
 * other subsystems add theirs through BindAdventureOpcode, so their binding has to be done before
 * a scenario uses those opcodes. Readers get a pointer to the live table, not a copy.
 */
#include "Common/ScenarioControl/OpcodeTable.h"

#include <array>

#include "Common/ScenarioControl/StandardCommands.h"

namespace {

// The interpreter's standard commands; the slots of the adventure's handlers and of the scene
// objects are filled by the subsystems that own them.
constexpr std::array<ScenarioCommandHandler, kAdventureOpcodeCount> BuildTable() {
    // Slots not assigned below stay null until they are bound.
    std::array<ScenarioCommandHandler, kAdventureOpcodeCount> t{};
    t[0] = Cmd_Nop;
    for (int op = 2; op <= 9; ++op) t[op] = Cmd_Default;
    t[11] = Cmd_Default;
    t[10] = Cmd_Return;
    t[12] = Cmd_Call;
    t[13] = Cmd_Goto;
    // Opcodes 14 to 22 and 24 to 32 run the same handlers in pairs, ten apart.
    t[14] = t[24] = Cmd_BranchOnRv;
    t[15] = t[25] = Cmd_BranchIfEqual;
    t[16] = t[26] = Cmd_BranchIfNotEqual;
    t[17] = t[27] = Cmd_BranchIfLess;
    t[18] = t[28] = Cmd_BranchIfGreater;
    t[19] = t[29] = Cmd_BranchIfLessEqual;
    t[20] = t[30] = Cmd_BranchIfGreaterEqual;
    t[21] = t[31] = Cmd_NotImplemented;
    t[22] = t[32] = Cmd_Switch;
    t[23] = Cmd_CallWithReturn;
    // The order is the opcode order: Cmd_Assign lands in slot 33, Cmd_AssignByRv in 41 and
    // Cmd_Random in 53. Inserting an entry would shift all that follow.
    const ScenarioCommandHandler math[] = {Cmd_Assign,      Cmd_Add,       Cmd_Sub,       Cmd_Mul,       Cmd_Div,
                                           Cmd_And,         Cmd_Or,        Cmd_Xor,       Cmd_AssignByRv, Cmd_AddByRv,
                                           Cmd_SubByRv,     Cmd_MulByRv,   Cmd_DivByRv,   Cmd_AndByRv,   Cmd_OrByRv,
                                           Cmd_XorByRv,     Cmd_SetBits,   Cmd_ClearBits, Cmd_TestAllBits,
                                           Cmd_TestAnyBits, Cmd_Random};
    for (int i = 0; i < 21; ++i) t[33 + i] = math[i];
    t[54] = Cmd_Marker;
    t[102] = Cmd_Wait;
    t[103] = Cmd_Yield;
    t[365] = Cmd_IfJump;
    t[366] = Cmd_IfJumpWithReturn;
    return t;
}

std::array<ScenarioCommandHandler, kAdventureOpcodeCount> g_table = BuildTable();

}  // namespace

const ScenarioCommandHandler* GetAdventureOpcodeTable() { return g_table.data(); }
// Replaces whatever the slot held, standard commands included; an opcode of 384 or more is
// ignored.
void BindAdventureOpcode(DWORD opcode, ScenarioCommandHandler handler) {
    if (opcode < kAdventureOpcodeCount) g_table[opcode] = handler;
}
DWORD GetAdventureOpcodeCount() { return kAdventureOpcodeCount; }
