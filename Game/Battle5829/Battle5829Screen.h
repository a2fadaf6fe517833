// The battle's screen: the backdrop task (the adventure's background, tinted red as lives are lost
// and shaken by attacks), the marks task (the cursor trail and the clicked figure points) and the
// draw procedures of the battle task (gauge, circle, target, cursor, figure lines, spells and the
// full-screen overlay of the flash and the end fades).
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskWork.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Game/morviutility/Sprite5829.h"
#include "Lib/app/TraceLog.h"

class CVTexture;
struct IDirect3DDevice9;

class TWork_CBattle5829BG : public ITaskWork {
public:
    const char* GetClassName() const override { return "TWork_CBattle5829BG"; }
    void Init(CVTexture* p, const RECT& r) {
        picture = p;
        rect = r;
        level = 255;
        shakeX = shakeY = 0;
    }
    // Alpha 255, red 255, green and blue = level.
    D3DCOLOR GetTint() const { return 0xFFFF0000u + static_cast<DWORD>(level) * 0x0101u; }

    CVTexture* picture = nullptr;
    RECT rect = {0, 0, 800, 600};  // where the picture lies in its texture
    LONG level = 255;
    LONG shakeX = 0, shakeY = 0;
};

struct SBattleSpot {
    bool active = false;
    LONG entry = 0;
    LONG ticks = 0;
    float x = 0, y = 0;
};

class TWork_CBattle5829Light : public ITaskWork {
public:
    const char* GetClassName() const override { return "TWork_CBattle5829Light"; }
    void Tick();
    void AddTrailPoint(float x, float y);
    void AddMark(float x, float y);
    void ClearMarks();

    CTaskInfo* task = nullptr;
    CVTexture* texture = nullptr;
    bool shown = false;
    LONG tickCounter = 0;
    SBattleSpot trail[40];
    LONG trailIndex = 0;
    SBattleSpot marks[6];
    LONG markCount = 0;
};

HRESULT CreateBattleBGTask(CTaskInfo** slot, CTaskInfo* parent, CVTexture* picture, const RECT& rect);
void SetBattleBGShake(CTaskInfo* backdrop, LONG x, LONG y);
void ResetBattleBGShake(CTaskInfo* backdrop);
void SetBattleBGLevel(CTaskInfo* backdrop, LONG level);

HRESULT CreateBattleLightTask(CTaskInfo** slot, CTaskInfo* parent, CVTexture* texture);
void RunBattleLight(CTaskInfo* marks);
void AddBattleTrailPoint(CTaskInfo* marks, float x, float y);
void AddBattleMark(CTaskInfo* marks, float x, float y);
void ClearBattleMarks(CTaskInfo* marks);
bool IsBattleMarkFull(CTaskInfo* marks);
LONG GetBattleMarkCount(CTaskInfo* marks);
bool GetBattleMarkPos(CTaskInfo* marks, LONG index, float* x, float* y);

// The sprite tables of the battle task.
struct SBattleSpriteTables {
    const SPRANM_T* table;
    LONG count;
    const SSpriteFrame* frames;
};
SBattleSpriteTables BattleCircleOpening();
SBattleSpriteTables BattleCircleClosing();
SBattleSpriteTables BattleTargetSprite();
SBattleSpriteTables BattleCursorSprite();

// Draw procedures of the battle task.
StepResult DrawBattleAim(CTaskInfo* task);
StepResult DrawBattleCircle(CTaskInfo* task);
StepResult DrawBattleFigure(CTaskInfo* task);
StepResult DrawBattleClosing(CTaskInfo* task);
StepResult DrawBattleSpells(CTaskInfo* task);
StepResult DrawBattleAttack(CTaskInfo* task);
StepResult DrawBattleEnding(CTaskInfo* task);
StepResult DrawBattleCurtain(CTaskInfo* task);

// Shared by the enemies' drawing: one textured quad from a source rectangle of a texture of the
// given nominal edge, pivot on (x, y); and the render states every battle draw starts from
// (device lock and sprite states taken by the caller).
void DrawBattleQuad(IDirect3DDevice9* d, int edge, const RECT& source, float x, float y, float pivotX = 0,
                    float pivotY = 0, float scaleX = 1, float scaleY = 1, float rotation = 0);
void DrawBattleFrame(IDirect3DDevice9* d, int edge, const SSpriteFrame& f, float x, float y);
void SetBattleBaseStates(IDirect3DDevice9* d);
// Stage 0: plain (texture), faded (alpha x factor), tinted (both x factor), flat (factor only).
enum class EBattleStage { Plain, Faded, Tinted, Flat, Lines };
void SetBattleStage(IDirect3DDevice9* d, EBattleStage stage, DWORD factor = 0xFFFFFFFF);

// The common start of every battle draw: the device lock and the sprite states (a failure is logged
// and nothing drawn), the base states; then body(device, work). Stage 0 is cleared afterwards.
template <class W, class F>
StepResult DrawBattleTask(CTaskInfo* task, F body) {
    auto* w = task ? dynamic_cast<W*>(task->GetWork()) : nullptr;
    if (!w) return kStepDone;
    CSceneGuard guard(&g_Graphics);
    const HRESULT hr = SetSpriteRenderStates(guard);
    if (FAILED(hr)) {
        Trace(TQ_HERE, kLogError, "error : hr=0x%08x", static_cast<unsigned>(hr));
        return kStepDone;
    }
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    SetBattleBaseStates(d);
    body(d, *w);
    d->SetTexture(0, nullptr);
    return kStepDone;
}
