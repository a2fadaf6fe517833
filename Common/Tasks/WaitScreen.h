// The waiting screen: over a scrolling background a strip and three sprites drift across, a
// label pulses, and a progress of one second runs up; it fades in, waits until the progress is
// full and the owner says the work is done, fades out and hides its task. All parts come from one
// 1024 x 1024 picture (not owned). Nothing in the game shows it; it is driven as any task is.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskInfo.h"

class CTexture;

// Where the parts lie in the picture, and where they are drawn.
struct SWaitScreenParts {
    RECT background{0, 0, 800, 600};   // tiled sideways as it scrolls
    RECT strip{0, 600, 402, 664};      // drifts right along y = stripY
    RECT sprite{402, 600, 687, 664};   // three of them, at their own heights
    RECT label{0, 664, 256, 696};      // pulses at (labelX, labelY)
    LONG stripY = 480, labelX = 520, labelY = 540;
};

class CTaskWork_WaitScreen : public ITaskWork {
public:
    static constexpr int kStateCount = 6;
    static constexpr DWORD kProgressFull = 1000;

    const char* GetClassName() const override { return "CTaskWork_WaitScreen"; }

    // Shows the task; its next frame starts the fade-in.
    void Start(CTaskInfo* task);
    void SetDone(bool on) { done = on; }
    // One frame: the state of the table, then the motion of the parts.
    void Step(CTaskInfo* task, DWORD ms);
    HRESULT Draw() const;

    CTexture* texture = nullptr;
    SWaitScreenParts parts;
    int state = 0;
    float fade = 0.0f;
    DWORD progress = 0;
    bool done = false;
    float backgroundX = 0.0f;
    float angle = 0.0f;
    float stripX = 0.0f;
    float spriteX[3] = {0.0f, 95.0f, 190.0f};
    float spriteY[3] = {280.0f, 300.0f, 320.0f};

private:
    using StateProc = void (*)(CTaskWork_WaitScreen& w, CTaskInfo* task, DWORD ms);
    static void Idle(CTaskWork_WaitScreen&, CTaskInfo*, DWORD) {}
    static void BeginFadeIn(CTaskWork_WaitScreen& w, CTaskInfo*, DWORD);
    static void FadeIn(CTaskWork_WaitScreen& w, CTaskInfo*, DWORD ms);
    static void Progress(CTaskWork_WaitScreen& w, CTaskInfo*, DWORD ms);
    static void BeginFadeOut(CTaskWork_WaitScreen& w, CTaskInfo*, DWORD);
    static void FadeOut(CTaskWork_WaitScreen& w, CTaskInfo* task, DWORD ms);
    void Move(DWORD ms);
    static const StateProc kStates[kStateCount];
};

// Registers a hidden waiting screen under parent drawing from picture; E_INVALIDARG without one.
HRESULT CreateWaitScreenTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CTexture* picture, DWORD drawPriority);
StepResult WaitScreenMove(CTaskInfo* task);
StepResult WaitScreenDraw(CTaskInfo* task);
