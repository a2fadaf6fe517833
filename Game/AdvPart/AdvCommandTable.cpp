#include "Game/AdvPart/AdvCommandTable.h"

#include <span>

#include "Common/AdvObject/ObjectCommands.h"
#include "Game/AdvPart/ScriptHandlers/PictureCommands.h"
#include "Game/AdvPart/ScriptHandlers/SoundCommands.h"
#include "Game/AdvPart/ScriptHandlers/TransitionCommands.h"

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
    {85, 85, APS_BgmPlay},
    {86, 86, APS_BgmStop},
    {87, 87, APS_BgmChange},
    {88, 88, APS_BgmVolume},
    {89, 89, APS_Se},
    {90, 90, APS_SeStop},
    {91, 91, APS_SeVolume},
    {92, 92, APS_VoicePlay},
    {93, 93, APS_VoiceStop},
    {94, 94, APS_SoundPush},
    {95, 95, APS_SoundPop},
    {96, 96, APS_SoundClear},
    {97, 97, APS_Bg},
    {98, 98, APS_BgSet},
    {99, 99, APS_BgColor},
    {105, 105, APS_SeWait},
    {106, 106, APS_VoiceWait},
    {124, 124, APS_Transition},
    {125, 125, APS_TransitionWait},
    {126, 126, APS_FadeOut},
    {127, 127, APS_FadeOutReserved},
    {128, 128, APS_FadeOut},
    {129, 129, APS_FadeOutReserved},
    {130, 130, APS_FadeOut},
    {131, 131, APS_FadeOutReserved},
    {146, 146, APS_ObjectBustupMode},
    {151, 151, APS_Bustup},
    {152, 152, APS_BustupClear},
    {153, 153, APS_BustupAnchor},
    {286, 286, APS_BgmPlayOnce},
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
