/*
 * Connects scenario opcodes to the functions that carry them out. A constant table lists opcode
 * ranges with one handler each, and the binder walks it once the scene-object commands are bound,
 * entering each opcode into the shared table through BindAdventureOpcode. The constant table is
 * read only during that walk. HasAdventureCommand looks at the shared table instead, so it also
 * reports handlers bound elsewhere, and its answer for an opcode of the rows here depends on the
 * binder having run.
 */
#include "Game/AdvPart/AdvCommandTable.h"

#include <span>

#include "Common/AdvObject/ObjectCommands.h"
#include "Game/AdvPart/ScriptHandlers/BattleCommand.h"
#include "Game/AdvPart/ScriptHandlers/ChoiceCommands.h"
#include "Game/AdvPart/ScriptHandlers/GameCommands.h"
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"
#include "Game/AdvPart/ScriptHandlers/Object3DCommands.h"
#include "Game/AdvPart/ScriptHandlers/PictureCommands.h"
#include "Game/AdvPart/ScriptHandlers/ScreenEffectCommands.h"
#include "Game/AdvPart/ScriptHandlers/SoundInstanceCommands.h"
#include "Game/AdvPart/ScriptHandlers/SoundCommands.h"
#include "Game/AdvPart/ScriptHandlers/StaffRollCommand.h"
#include "Game/AdvPart/ScriptHandlers/SuspendAdventure.h"
#include "Game/AdvPart/ScriptHandlers/TextCommands.h"
#include "Game/AdvPart/ScriptHandlers/TransitionCommands.h"

namespace AdvPart {

namespace {

// Opcodes first..last share one handler. The text command of opcode 1 is the one of 60, and
// opcode 375 removes the black fades with the handler of 338.
struct SCommandRow {
    // Both ends are inclusive, so a single opcode repeats its number: {79, 79} binds only 79,
    // while {80, 81} binds 80 and 81. Rows may leave gaps, such as 102-103 or 132-145; this table
    // binds nothing for an opcode in a gap, which keeps whatever the shared table already holds
    // for it.
    DWORD first, last;
    // One function may stand in several rows: APS_FadeOut serves 126, 128 and 130, and
    // APS_SelectRefused serves 114, 121 and 122. Changing such a handler therefore changes all of
    // its opcodes. Binding passes on only the opcode and the function, nothing else from the row.
    ScenarioCommandHandler handler;
};

// The adventure's own handlers, by family as they are built.
constexpr SCommandRow kAdventureCommands[] = {
    {1, 1, APS_Text},
    {55, 55, APS_SceneTitle},
    {56, 56, APS_SceneTitlePush},
    {57, 57, APS_SceneTitlePop},
    {58, 58, APS_SceneTitleStackClear},
    {59, 59, APS_SceneValueSet},
    {60, 60, APS_Text},
    {61, 61, APS_WindowOpen},
    {62, 62, APS_WindowClose},
    {63, 63, APS_WindowShow},
    {64, 64, APS_WindowAnimWait},
    {65, 65, APS_WindowAnimFinish},
    {66, 66, APS_TrayShow},
    {67, 67, APS_RubyAdd},
    {68, 68, APS_RubyDelete},
    {69, 69, APS_FontSet},
    {70, 70, APS_FontFace},
    {71, 71, APS_FontEntry},
    {72, 72, APS_TextTarget},
    {73, 73, APS_WindowTextMode},
    {74, 74, APS_TextIgnored2},
    {75, 75, APS_TextIgnored1},
    {76, 76, APS_TextNothing},
    {77, 77, APS_WindowSkin},
    {78, 78, APS_WindowPosition},
    {79, 79, APS_TextNewLine},
    {80, 81, APS_TextBreak},
    {82, 82, APS_TextBreakPage},
    {83, 83, APS_TextClear},
    {84, 84, APS_TextCharacter},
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
    {100, 100, APS_Select},
    {101, 101, APS_SelectCond},
    {104, 104, APS_ClickWait},
    {105, 105, APS_SeWait},
    {106, 106, APS_VoiceWait},
    {107, 107, APS_GetSetting},
    {108, 108, APS_Vibrate},
    {109, 109, APS_VibrateEx},
    {110, 110, APS_VibrateEnd},
    {111, 111, APS_Flash},
    {112, 112, APS_FlashEx},
    {113, 113, APS_Surprise},
    {114, 114, APS_SelectRefused},
    {115, 115, APS_Shake},
    {116, 116, APS_ShakeEx},
    {117, 117, APS_ShakeEnd},
    {118, 118, APS_FocusLine},
    {119, 119, APS_FocusLineEx},
    {120, 120, APS_FocusLineEnd},
    {121, 122, APS_SelectRefused},
    {123, 123, APS_ScreenEffectStop},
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
    {154, 154, APS_Object3DCreate},
    {155, 155, APS_Object3DLoadWait},
    {156, 156, APS_Object3DShow},
    {157, 157, APS_Object3DDelete},
    {158, 158, APS_Object3DCameraPosition},
    {159, 159, APS_Object3DCameraLookAt},
    {160, 160, APS_Object3DCameraFov},
    {161, 161, APS_Object3DAnimation},
    {162, 162, APS_Object3DAnimationWait},
    {163, 164, APS_Object3DNothing},
    {165, 165, APS_Object3DAnimationStop},
    {166, 166, APS_StaffRoll},
    {167, 167, APS_ClearSavePrompt},
    {168, 168, APS_SceneUnlock},
    {169, 169, APS_SceneEnd},
    {170, 170, APS_IsSceneReplay},
    {171, 171, APS_ReturnToTitle},
    {172, 172, APS_Movie},
    {268, 268, APS_Smooth},
    {269, 269, APS_SmoothEx},
    {270, 270, APS_SmoothRadius},
    {271, 271, APS_SmoothEnd},
    {286, 286, APS_BgmPlayOnce},
    {293, 293, APS_SaveScreen},
    {294, 294, APS_Query},
    {295, 295, APS_Message},
    {306, 306, APS_MessageFormat},
    {313, 313, APS_RestorePoint},
    {317, 317, APS_SetClearFlag},
    {331, 331, APS_QueryConfirm},
    {334, 334, APS_SuspendAdventure},
    {335, 335, APS_GameReserved},
    {336, 336, APS_BlackFadeIn},
    {337, 337, APS_BlackFadeOut},
    {338, 338, APS_BlackFadeClear},
    {339, 339, APS_FillVariables},
    {340, 340, APS_ScriptWindowClose},
    {341, 341, APS_Battle5829},
    {342, 342, APS_Pentagram},
    {343, 343, APS_EnvironmentWaitEnd},
    {344, 344, APS_EnvironmentEnd},
    {345, 345, APS_Environment},
    {346, 346, APS_OnePetal},
    {347, 347, APS_OverlayEffect},
    {348, 348, APS_OverlayEffectClear},
    {349, 349, APS_PpaLoad},
    {350, 350, APS_PpaWaitLoad},
    {351, 351, APS_PpaGo},
    {352, 352, APS_PpaWaitEnd},
    {353, 353, APS_PpaFadeOut},
    {354, 354, APS_FullAnm},
    {355, 355, APS_LightBall},
    {356, 356, APS_LightBallSecond},
    {357, 357, APS_EffectStop},
    {358, 358, APS_WaveOn},
    {359, 359, APS_WaveOff},
    {360, 360, APS_RasterOn},
    {361, 361, APS_RasterOff},
    {362, 362, APS_WindLeaf},
    {363, 363, APS_Basin},
    {364, 364, APS_EffectKill},
    {367, 367, APS_SummarySet},
    {368, 368, APS_SummaryGet},
    {369, 369, APS_RegExtraCG},
    {370, 370, APS_Scroll},
    {371, 371, APS_SelectPending},
    {372, 372, APS_SelectAddEntry},
    {373, 373, APS_TopBlackFadeIn},
    {374, 374, APS_TopBlackFadeOut},
    {375, 375, APS_BlackFadeClear},
    {376, 376, APS_SoundInstanceLoad},
    {377, 377, APS_GameNotImplemented},
    {378, 378, APS_SoundInstancePlay},
    {379, 379, APS_SoundInstanceRelease},
    {380, 380, APS_SoundInstanceWait},
    {381, 381, APS_SoundInstanceReleaseAll},
};

}  // namespace

// Binds from the general to the particular: the scene-object commands first, then the rows from
// top to bottom. If an opcode were named by both, the row here would be the later binding. The
// rows themselves do not overlap, so their order among each other has no effect; a new row should
// keep it that way, or the lower one is bound last.
void BindAdventureCommandTable() {
    AdvObject::BindObjectCommands();
    for (const SCommandRow& row : std::span(kAdventureCommands)) {
        // A row without a handler is passed over, so its opcodes keep their present entries and
        // null is not bound over a command that is already there.
        if (!row.handler) continue;
        // The loop includes last: the row {121, 122} makes two calls, for 121 and 122. The highest
        // row ends at 381, within the 384 opcodes of the scenarios.
        for (DWORD op = row.first; op <= row.last; ++op) BindAdventureOpcode(op, row.handler);
    }
}

bool HasAdventureCommand(DWORD opcode) {
    // The count is tested first, so the table is not read past its end. An opcode beyond the count
    // and one with an empty entry both give false, which lets a caller test any number without
    // checking its range.
    return opcode < GetAdventureOpcodeCount() && GetAdventureOpcodeTable()[opcode] != nullptr;
}

}  // namespace AdvPart
