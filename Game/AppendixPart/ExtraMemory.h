// The scene recollection, the extras sub-screen of mode 2: six scenes, those the game has unlocked
// (opcode 168) shown and replayable. A replay clears the game state, runs the adventure as this
// screen's child on the recollection scenario "rm" at the scene's label, hidden meanwhile, and
// comes back with the extras' current music when the adventure reports its end.
#pragma once

#include <windows.h>

#include "Game/AppendixPart/ExtraCommon.h"

struct SExtraMemoryScene {
    LONG sourceX, sourceY;
    LONG screenX, screenY;
    LONG flag;  // 1-based bit of the global save's unlock word
    const char* label;
    BYTE left, right, up, down;
};
inline constexpr DWORD kExtraMemorySceneCount = 6;
const SExtraMemoryScene& GetExtraMemoryScene(DWORD scene);  // 1..6
bool IsExtraMemorySceneUnlocked(DWORD scene);
inline constexpr const char* kExtraMemoryScenario = "rm";

class TWork_CExtraMemory : public ITaskWork, public TWork_CExtraCommon {
public:
    const char* GetClassName() const override { return "ExtraMemory"; }
    static constexpr const char* kImageFile = "ExtraMemory.4ag";

    FocusItemId focused = 0;
    CVTexture* image1 = nullptr;  // "ExtraMemory.4ag" image 1, held and not drawn
    DWORD page = 1;
    DWORD hoveredScene = 0;              // 1-based, 0 none
    CTaskInfo* adventureTask = nullptr;  // owner slot of the replay
};

HRESULT CreateExtraMemoryTask(CTaskInfo** ownerSlot, CTaskInfo* extrasTask, LONG fadeIn);
StepResult ExtraMemory_StartReplay(CTaskInfo* task);
