// What the quiz's answer modes share with the quiz main task: the time span they animate with, the
// base of every mode's work (its messages, result and answer display), the main task's services
// reached through the task above them, the sheet quad they draw with and small task helpers.
#pragma once

#include <windows.h>

#include <d3d9.h>

#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/QuizCore/QuizTaskBase.h"

class CTexture;
class CMrvTextRender;

inline constexpr DWORD kQuizMsgTimeUp = 0x1000;
inline constexpr DWORD kQuizMsgTakeover = 0x1001;
inline constexpr HRESULT kHrQuizNoResult = static_cast<HRESULT>(0x80040203u);

// The seed of the quiz's random choices: the current time in seconds, or a fixed value (a scripted
// run makes its choices alike, run after run).
unsigned QuizSeed();
void SetQuizSeed(long long seed);  // negative: the time again

// The game clock of the quiz: the running total of clamped frame times, in ms.
DWORD QuizNow();

// {duration, start}: Check answers the elapsed time clamped to the duration.
struct CQuizTimeSpan {
    DWORD duration = 0;
    DWORD start = 0;
    void Start(DWORD now, DWORD ms) { start = now, duration = ms; }
    void Start(DWORD ms) { Start(QuizNow(), ms); }
    DWORD Check(DWORD now, bool* finished = nullptr) const {
        const DWORD e = now - start;
        if (finished) *finished = e >= duration;
        return e < duration ? e : duration;
    }
    DWORD Check(bool* finished = nullptr) const { return Check(QuizNow(), finished); }
    bool Finished() const {
        bool f = false;
        Check(&f);
        return f;
    }
    // from + (to - from) * elapsed / duration in integers (multiply first).
    LONG Lerp(LONG from, LONG to) const {
        const LONG e = static_cast<LONG>(Check());
        return duration ? from + static_cast<LONG>(static_cast<long long>(to - from) * e / static_cast<LONG>(duration))
                        : to;
    }
    float LerpF(float from, float to) const {
        return duration ? from + (to - from) * static_cast<float>(Check()) / static_cast<float>(duration) : to;
    }
};

// alpha = elapsed x 255 / duration; true (alpha 255) once the span has finished.
inline bool QuizFadeIn(const CQuizTimeSpan& span, LONG* alpha) {
    bool done = false;
    const DWORD e = span.Check(&done);
    *alpha = done || !span.duration ? 255 : static_cast<LONG>(e * 255 / span.duration);
    return done;
}

class TWork_IQuizQuestion {
public:
    void SetTimeUp() { messages |= 1; }
    void SetTakenOver() { messages |= 2; }
    bool HasMessage() const { return (messages & 3) != 0; }
    bool IsTimeUp() const { return (messages & 1) != 0; }

    DWORD messages = 0;
    DWORD spare = 0;
    LONG result = 1;
    CTaskInfo* answerDisplay = nullptr;
};

// The quiz main task as the answer modes and the caption see it.
class IQuizMain {
public:
    virtual ~IQuizMain() = default;
    virtual void RequestSe(LONG sound, LONG key) = 0;
    virtual void ForceSe(LONG sound, LONG key) = 0;
    virtual void HoldSe(bool on) = 0;
    virtual void StopTimer() = 0;
    virtual void ShowJudge(LONG verdict, LONG expression, LONG voiceChoice) = 0;
    virtual bool IsJudgeDone() const = 0;
    virtual void SetCharaFeeling(LONG expression, LONG voiceChoice) = 0;
    virtual void HideTakeoverSigns() = 0;
    virtual void DismissQuestionObject() = 0;
    virtual void FinishQuestion(LONG correct) = 0;
    virtual void SetCaptionDone() = 0;
};

// The services on the main task (a task without that work is ignored).
IQuizMain* QuizMainOf(CTaskInfo* main);
void QuizMain_RequestSe(CTaskInfo* main, LONG sound, LONG key);
void QuizMain_ForceSe(CTaskInfo* main, LONG sound, LONG key);
void QuizMain_HoldSe(CTaskInfo* main, bool on);
void QuizMain_StopTimer(CTaskInfo* main);
void QuizMain_ShowJudge(CTaskInfo* main, LONG verdict, LONG expression, LONG voiceChoice);
bool QuizMain_IsJudgeDone(CTaskInfo* main);
void QuizMain_SetCharaFeeling(CTaskInfo* main, LONG expression, LONG voiceChoice);
void QuizMain_HideTakeoverSigns(CTaskInfo* main);
void QuizMain_DismissQuestionObject(CTaskInfo* main);
void QuizMain_FinishQuestion(CTaskInfo* main, LONG correct);
void QuizMain_SetCaptionDone(CTaskInfo* main);

template <class T>
T* QuizWork(CTaskInfo* task) {
    return task ? dynamic_cast<T*>(task->GetWork()) : nullptr;
}

// A quiz task with its work: made into slot, drawn by the quiz draw procedure when draws, moved
// from first, registered under parent. Null (logged "error", a made task deleted) on failure.
template <class T>
T* CreateQuizTask(CTaskInfo** slot, CTaskInfo* parent, const char* name, DWORD movePriority, DWORD drawPriority,
                  TaskProc first, bool draws = true) {
    CTaskInfo* task = CreateTask(TQ_HERE, slot, name);
    T* work = task ? dynamic_cast<T*>(AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<T>())) : nullptr;
    if (!work) {
        if (task) DeleteTask(task, __FILE__, __LINE__);
        if (slot) *slot = nullptr;
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    if (draws) RegisterI3DDraw(work, task);
    else SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    SetTaskMovePriority(task, movePriority);
    SetTaskDrawPriority(task, drawPriority);
    SetTaskProc(task, first, nullptr);
    RegisterTask(parent, task, 1);
    return work;
}

// A cell {left, top, width, height} of a sheet, drawn with (x, y) where its pivot lands, scaled,
// turned (radians) and tinted.
struct SQuizCell {
    LONG x, y, width, height;
};
HRESULT QuizDrawCell(CTexture* sheet, const SQuizCell& cell, float x, float y, float pivotX = 0, float pivotY = 0,
                     float scale = 1.0f, float angle = 0, D3DCOLOR color = 0xFFFFFFFFu);
inline D3DCOLOR QuizAlpha(LONG alpha) { return static_cast<D3DCOLOR>(alpha & 0xFF) << 24 | 0xFFFFFFu; }
// An untextured rectangle.
HRESULT QuizDrawRect(float x, float y, float width, float height, D3DCOLOR color);

// True when the task's move step is the idle step.
bool IsQuizTaskIdle(const CTaskInfo* task);
TaskProc GetTaskNextStep(const CTaskInfo* task);
// to receives from's task (whose owner slot becomes to); from becomes null.
void MoveTaskHandle(CTaskInfo** to, CTaskInfo** from);
// Swaps the tasks of two owner slots, each task's owner slot following it.
void SwapTaskHandles(CTaskInfo** a, CTaskInfo** b);
// Shift-JIS comparison over at most n bytes, character by character as unsigned codes.
int CompareCommandName(const char* a, const char* b, DWORD n);

struct STextFieldDesc;
// The plain description of the quiz's small texts: face 2, 24, weight 400, white, shadow only.
STextFieldDesc MakeSimpleTextDesc(const char* text);
void QuizSetCharText(CMrvTextRender* render, const char* character);

// The answer of forms 3-5 must be 1..12 double-byte characters (even byte length, every lead byte
// a double-byte lead byte): 0x8007000D otherwise.
HRESULT ValidateQuizAnswer(const char* text, DWORD bytes);
