// The battle: an action interlude over the adventure's background. The player picks a target,
// draws a pentagram around the screen centre in six clicks and sends five spells to the target,
// against a time gauge; the enemy attacks when the time runs out. The logic runs in 17 ms ticks
// of the effect clock; the result word is -1 while running, 1 won, 0 lost.
#pragma once

#include <windows.h>

#include "Game/SceneEffect/EffectAnimation.h"
#include "Game/morviutility/Sprite5829.h"

struct BattleEnemyType;
class TWork_CBattle5829;

inline constexpr LONG kBattleFullTime = 72000;
inline constexpr DWORD kBattleDrawPriority = 0x06002708;

struct SBattleSpell {
    using Routine = void (*)(SBattleSpell&);
    void Init(LONG i, LONG tx, LONG ty);
    void Launch();
    void Run() { routine(*this); }

    Routine routine = nullptr;
    DWORD flags = 0;  // bit 0 visible, bit 1 arrived
    LONG index = 0;
    LONG targetX = 0, targetY = 0;
    float x = 400, y = 300;
    float vx = 0, vy = 0;
    float scale = 1.0f;
    float rotation = 0;
    LONG alpha = 255;
    LONG countdown = 0;
};

class TWork_CBattle5829 : public TWork_IEffectAnimation {
public:
    using SubStep = void (*)(TWork_CBattle5829&);
    using Tick = void (*)(TWork_CBattle5829&);

    TWork_CBattle5829();
    const char* GetClassName() const override { return "TWork_CBattle5829"; }
    void Update() override { UpdateInput(); }

    void Init(CTaskInfo* task, CTaskInfo** fadeSlot, LONG* result, LONG lives, const BattleEnemyType* enemy,
              LONG hitPoints, LONG timeStep);
    void UpdateInput();
    void UpdateCursor();
    bool CheckTimeUp();
    void ResetInput();
    void ResetTurn(LONG refill);
    void OpenCircle();
    void CloseCircle();
    void SetWon();
    void SetLost();
    // Current a, stored next b (a null current takes the stored next at its turn).
    void SetSubStep(SubStep a, SubStep b = nullptr) {
        subStep = a;
        if (b) nextSubStep = b;
    }
    bool Confirm() const { return (triggerBits & 0x81) != 0; }
    bool Cancel() const { return (triggerBits & 0x102) != 0; }

    DWORD stateFlags = 0;  // bit 0 finished (all white), bit 31 done
    Tick tick = nullptr;
    LONG* result = nullptr;
    CTaskInfo* task = nullptr;
    SubStep subStep = nullptr;
    SubStep nextSubStep = nullptr;
    LONG mouseMode = 0;
    LONG lastMouseX = -1, lastMouseY = -1;
    LONG mouseX = 0, mouseY = 0;
    BYTE keys[256] = {}, keysBefore[256] = {};
    BYTE pad[64] = {}, padBefore[64] = {}, padAnalog[64] = {};
    // The battle's own frame count (one per move step) and the frame of the last input refresh.
    DWORD frame = 0;
    DWORD inputFrame = 0xFFFFFFFF;
    DWORD heldBits = 0, triggerBits = 0;
    CMrv4agMTTextureLoader imageLoader;
    CVTexture* backdrop = nullptr;
    RECT backdropRect = {};
    CVTexture* sheet = nullptr;  // "SP_000.png"
    CVTexture* enemyImages[3] = {};
    const BattleEnemyType* enemy = nullptr;
    CSprite5829T<SPRANM_T> circle;
    CTaskInfo* backdropTask = nullptr;
    CTaskInfo* marksTask = nullptr;
    CTaskInfo* enemyTask = nullptr;
    CSprite5829T<SPRANM_T> target;
    LONG targetX = 0, targetY = 0;
    CSprite5829T<SPRANM_T> cursor;
    LONG cursorX = 0, cursorY = 0;
    LONG hitPoints = 0;
    LONG timeLeft = kBattleFullTime;
    LONG timeStep = 0;
    LONG gaugeScroll = 620;
    LONG dimCounter = 60;
    LONG overlayAlpha = 255;
    LONG overlayGrey = 255;
    SBattleSpell spells[5];
    LONG spellsLaunched = 0;
    LONG livesAtStart = 0, livesLeft = 0;
    CTaskInfo** fadeSlot = nullptr;
};

// The step of the battle's time for a full gauge of `timeLimitMs` (the command's argument 3):
// frames = (ms x 60 / 100 + 5) / 10, step = (720000 / frames + 5) / 10, in 64 bits with at least
// one frame and the step kept in 1..72000.
LONG BattleTimeStep(LONG timeLimitMs);

// The battle task in the owner slot, registered beside the parent task (under its parent).
// E_INVALIDARG for an enemy type outside the table.
HRESULT CreateBattleTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CTaskInfo** fadeSlot, LONG* result, LONG lives,
                         LONG enemyType, LONG hitPoints, LONG timeStep);
bool IsBattleEffectFinished(CTaskInfo* battle);
bool IsBattleEffectDone(CTaskInfo* battle);

// For the enemies, called with the battle task (the enemy task's parent).
void BattleOnEnemyDefeated(CTaskInfo* battle);
void GetBattleTarget(CTaskInfo* battle, LONG* x, LONG* y);
// Sound-effect channel n + 1, once, at full volume.
void PlayBattleSe(LONG n);

// The six marks in click order drawn as a pentagram about (400, 300) in one stroke.
bool IsPentagram(const float (&marks)[6][2]);

// Steps of the battle task (exposed for the tests that drive it).
StepResult BattleLoadStep(CTaskInfo* task);
StepResult BattleWaitImagesStep(CTaskInfo* task);
StepResult BattleBuildStep(CTaskInfo* task);
StepResult BattleFadeInStep(CTaskInfo* task);
StepResult BattleFadeWaitStep(CTaskInfo* task);
StepResult BattleRunStep(CTaskInfo* task);

// Sub-steps of an attempt.
void StepAim(TWork_CBattle5829& w);
void StepCircleOpening(TWork_CBattle5829& w);
void StepFirstMark(TWork_CBattle5829& w);
void StepFigure(TWork_CBattle5829& w);
void StepCircleClosing(TWork_CBattle5829& w);
void StepSpellFlight(TWork_CBattle5829& w);
void StepEnemyReaction(TWork_CBattle5829& w);
void BattleOnMiss(TWork_CBattle5829& w);
void StepFadeToWhite(TWork_CBattle5829& w);
void StepReleaseParts(TWork_CBattle5829& w);
void StepWhiteToBlack(TWork_CBattle5829& w);
void StepBlackToClear(TWork_CBattle5829& w);

// Tick routines.
void TickNormal(TWork_CBattle5829& w);
void TickAttackStart(TWork_CBattle5829& w);
void TickAttackWait(TWork_CBattle5829& w);
void TickLifeDim(TWork_CBattle5829& w);
void TickAttackOver(TWork_CBattle5829& w);
void TickLaunchSpells(TWork_CBattle5829& w);
void TickSpellFlash(TWork_CBattle5829& w);
void TickSpellsArrived(TWork_CBattle5829& w);
