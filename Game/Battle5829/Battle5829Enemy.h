// The battle's four enemies: each a task under the battle task with its own movement, attack,
// hit box and drawing, reached by the battle only through its row of the enemy table. Counters
// are in battle ticks; an enemy answers each aim, spell and attack request with one report.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskWork.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Game/morviutility/Sprite5829.h"

class CVTexture;

struct BattleEnemyType {
    using Create = HRESULT (*)(CTaskInfo** slot, CTaskInfo* parent, LONG hitPoints, CVTexture* const* images,
                               CTaskInfo* backdrop);
    LONG typeId;
    LONG mainImageCount;
    LONG extraImageCount;
    const char* const* extraImageNames;
    float timeFactor;
    Create create;
    void (*run)(StepResult* out, CTaskInfo* enemy);
    void (*notify)(CTaskInfo* enemy);
    void (*aim)(CTaskInfo* enemy, LONG value);
    void (*spellArrived)(CTaskInfo* enemy);
    void (*attack)(CTaskInfo* enemy);
    // 1 with the hit result when a report is pending (and consumes it), else 0.
    LONG (*poll)(CTaskInfo* enemy, LONG* hit);
};

inline constexpr LONG kBattleEnemyTypes = 4;
// The row of an enemy type, null outside the table.
const BattleEnemyType* GetBattleEnemyType(LONG type);

// [L, L + W): the unsigned difference is below the width.
inline bool IsWithinDuration(LONG value, LONG left, LONG width) {
    return static_cast<DWORD>(value - left) < static_cast<DWORD>(width);
}

// What every enemy keeps: the requests of the battle, its report, its sub-steps and its shake.
class TWork_CBattle5829EnemyBase : public ITaskWork {
public:
    using SubStep = void (*)(TWork_CBattle5829EnemyBase&);
    void Set(SubStep a, SubStep b = nullptr) {
        subStep = a;
        if (b) nextSubStep = b;
    }
    void Back() { subStep = nextSubStep; }
    void Report(LONG hit) {
        hitResult = hit;
        reportFlag = 1;
    }
    // Runs sub-steps until one leaves `again` unset.
    void RunSubSteps();
    virtual void StepSprite() {}

    CTaskInfo* task = nullptr;
    CTaskInfo* backdrop = nullptr;
    SubStep subStep = nullptr;
    SubStep nextSubStep = nullptr;
    bool again = false;
    CVTexture* images[3] = {};
    LONG notifyFlag = 0, attackFlag = 0, spellArrived = 0, reportFlag = 0, hitResult = 0, aimedAt = 0;
    LONG countdown = 0;
    LONG shakeX = 0, shakeY = 0;
    LONG hitPoints = 0;
};

// Rows 0 and 1 attack alike: they rise, show their attack picture while the backdrop shakes and
// land again; a hit shakes them. What differs is in this table.
struct SJumpAttack {
    LONG attackSounds[2];
    TaskProc normalDraw, attackDraw;
    TWork_CBattle5829EnemyBase::SubStep afterDescend, afterHit;
    LONG defeatSound;
    // The hit box: x from truncate(x - left), y from truncate(y - top).
    LONG boxLeft, boxWidth, boxTop, boxHeight;
};

class TWork_CBattle5829JumpingEnemy : public TWork_CBattle5829EnemyBase {
public:
    const SJumpAttack* jump = nullptr;
    float x = 400, y = 375;
    float vx = 0, vy = 0;
    LONG attacking = 0;
};

class TWork_CBattle5829Enemy01 : public TWork_CBattle5829JumpingEnemy {
public:
    TWork_CBattle5829Enemy01();
    const char* GetClassName() const override { return "TWork_CBattle5829Enemy01"; }
    void StepSprite() override { sprite.Step(); }
    // A new table with its shadow frames, played once.
    void Play(const SPRANM2_T* table, LONG count, const SSpriteFrame* const* shadows);

    CSprite5829T<SPRANM2_T> sprite;
    const SSpriteFrame* const* shadows = nullptr;
};

class TWork_CBattle5829Enemy02 : public TWork_CBattle5829JumpingEnemy {
public:
    TWork_CBattle5829Enemy02();
    const char* GetClassName() const override { return "TWork_CBattle5829Enemy02"; }
    void StepSprite() override { sprite.Step(); }
    CSprite5829T<SPRANM_T> sprite;
};

class TWork_CBattle5829Enemy03 : public TWork_CBattle5829EnemyBase {
public:
    const char* GetClassName() const override { return "TWork_CBattle5829Enemy03"; }
    LONG pose = 0;
    LONG savedPose = 0;
};

class TWork_CBattle5829Enemy04 : public TWork_CBattle5829EnemyBase {
public:
    const char* GetClassName() const override { return "TWork_CBattle5829Enemy04"; }
    LONG destroyedCount = 0;
    LONG hitTarget = -1;
    bool destroyed[3] = {};
};

HRESULT CreateBattleEnemy01(CTaskInfo** slot, CTaskInfo* parent, LONG hitPoints, CVTexture* const* images,
                            CTaskInfo* backdrop);
HRESULT CreateBattleEnemy02(CTaskInfo** slot, CTaskInfo* parent, LONG hitPoints, CVTexture* const* images,
                            CTaskInfo* backdrop);
HRESULT CreateBattleEnemy03(CTaskInfo** slot, CTaskInfo* parent, LONG hitPoints, CVTexture* const* images,
                            CTaskInfo* backdrop);
HRESULT CreateBattleEnemy04(CTaskInfo** slot, CTaskInfo* parent, LONG hitPoints, CVTexture* const* images,
                            CTaskInfo* backdrop);
