// The smoothing blur: the picture drawn so far, copied and drawn back several times shifted by
// growing distances to both sides with falling opacity, first across and then down; and the smooth
// screen effect that applies it every frame until its owner ends it.
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/GsSprite.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TaskSystem/TaskWork.h"

class IRWFile;

class CSmooth {
public:
    CSmooth() = default;
    virtual ~CSmooth() { Release(); }
    CSmooth(const CSmooth&) = delete;
    CSmooth& operator=(const CSmooth&) = delete;

    // 1..10, else E_INVALIDARG with the blur left as it was.
    HRESULT SetSteps(DWORD n);
    void Release();
    // The caller has begun a scene. 0x80040203 without steps; nothing drawn (S_OK) for strength 0,
    // opacity 0 or the heavy-effects setting off.
    HRESULT Render(DWORD strength, WORD opacity);
    // Opacity of copy k of a spread at opacity o.
    DWORD CopyOpacity(DWORD k, DWORD opacity) const;
    DWORD GetSteps() const { return steps_; }
    const CGsSprite& GetSprite() const { return sprite_; }

private:
    HRESULT DrawSpread(int dx, int dy, DWORD opacity);

    DWORD steps_ = 0;
    CGsSprite sprite_;
};

struct SSmoothParam {
    DWORD steps = 0;
    DWORD strength = 0;
    DWORD opacity = 0;
};

class CTaskWork_Smooth : public ITaskWork {
public:
    const char* GetClassName() const override { return "CTaskWork_Smooth"; }
    HRESULT Setup(CTaskInfo* task, DWORD steps, DWORD strength, DWORD opacity);
    void Reset();

    CTaskInfo* task = nullptr;
    CSmooth smooth;
    DWORD strength = 0;
    DWORD opacity = 0;
};

HRESULT StartSmooth(CTaskInfo** handle, CTaskInfo* parent, DWORD movePriority, DWORD drawPriority,
                    const SSmoothParam* param);
HRESULT LoadSmoothParams(IRWFile* file, SSmoothParam* out);
HRESULT SaveSmoothParams(IRWFile* file, const SSmoothParam* param);
StepResult SmoothMoveStep(CTaskInfo* task);
StepResult SmoothDrawStep(CTaskInfo* task);
