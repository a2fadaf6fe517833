// The root task's start-up chain (with its background job on the worker) that hands over to the
// logo part after at least one second of frame time, and the restart chain that prepares a new
// or loaded game before the adventure part.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>

#include "Common/TaskSystem/TaskInfo.h"
#include "Lib/app/ThreadWorker.h"

class CTWork_Initial : public ITaskWork {
public:
    ~CTWork_Initial() override;
    const char* GetClassName() const override { return "CTWork_Initial"; }
    DWORD jobId = 0;
    DWORD startTime = 0;
};

class CThreadJob_Initial : public IThreadJob {
public:
    const char* GetName() override { return "CThreadJob_Initial"; }
    DWORD Execute(IThreadJobHandlerInterface* handler) override { return Run(handler); }
    DWORD Run(IThreadJobHandlerInterface* handler);
    // Main thread, while Run may be reading it on the worker.
    void Cancel() override { m_cancel.store(1); }
    bool IsCancelled() const { return m_cancel.load() != 0; }

private:
    std::atomic<BYTE> m_cancel{0};
};

// What the chains call in subsystems that are built elsewhere. Each member does the least its
// caller needs until its owner supplies the real one: S_OK, no job, an idle step.
struct SStartupServices {
    HRESULT (*createSharedScreenTexture)();
    HRESULT (*initTransitionManager)();
    HRESULT (*initSoundStack)();
    // Queues the window-skin job; *jobId 0 when nothing was queued.
    HRESULT (*startSkinLoading)(DWORD* jobId);
    // The start-up job's eight steps, on the worker; the first gets the job's cancel test.
    HRESULT (*jobSteps[8])(const CThreadJob_Initial* job);
    HRESULT (*uploadDialogImages)();
    HRESULT (*deleteRepairSaveFile)();
    // The path of a local save file by number; false when it cannot be built.
    bool (*formatSaveSlotPath)(char* buffer, std::size_t size, DWORD slot);
    // Running total of raw frame milliseconds (the frame timer handed to the scenario layer).
    DWORD (*frameTotalMs)();
    TaskProc logoPartEnter;
    // Where the adventure part leaves to when the player returns to the title.
    TaskProc titlePartEnter;
    // The restart chain.
    void (*resetGameState)();
    void (*deleteWorking54)();
    HRESULT (*loadSlotHeader)(DWORD slot);
    HRESULT (*restoreWorking[3])(DWORD slot);
    TaskProc advPartEnter;
    // The adventure's automatic save of a situation (the program's writes slots 51-53).
    HRESULT (*autoSave)(DWORD situation);
};
SStartupServices& StartupServices();
// Back to the least forms.
void ResetStartupServices();

// 0 a new game, else the save slot to load (1..50 slots, 51..53 auto saves, 54 the resume slot).
extern DWORD g_RestartSlot;
// Set while the adventure runs: each frame's milliseconds count as play time.
extern BYTE g_PlayTimeCounting;

StepResult InitialStep(CTaskInfo* root);
StepResult InitialSoundStackStep(CTaskInfo* root);
StepResult InitialSkinJobStep(CTaskInfo* root);
StepResult WaitInitialJobStep(CTaskInfo* root);
StepResult InitialJobStep(CTaskInfo* root);
StepResult InitialDialogImagesStep(CTaskInfo* root);
StepResult InitialCleanupStep(CTaskInfo* root);
StepResult InitialFinishStep(CTaskInfo* root);

StepResult ResetForNewGame(CTaskInfo* root);
StepResult SaveDataNew(CTaskInfo* root);
StepResult SaveDataRestore(CTaskInfo* root);
StepResult RestoreDoneStep(CTaskInfo* root);
StepResult EnterAdventureStep(CTaskInfo* root);

class CGraphics;
class CVTexture;
// The 1024 x 1024 screen texture (back-buffer format, render target) made by the start-up and
// deleted at shutdown; the transitions and screen effects copy the screen into it.
extern CVTexture* g_SharedScreenTexture;
HRESULT CreateSharedScreenTexture(CGraphics* graphics);
void DeleteSharedScreenTexture(CGraphics* graphics);
// The start-up job's third step: the sprite vertex buffer (false counts as E_FAIL).
HRESULT CreateSpriteVertexBufferStep(CGraphics* graphics);

// A move step that does nothing.
StepResult IdleTaskStep(CTaskInfo* task);
// The start-up job's cancel test, handed to the loaders it runs.
bool IsInitialJobCancelled(const CThreadJob_Initial* job);
// Clears what a saved game carries before a game starts or is loaded: the scene record, the local
// variables, the text-window pack (its style "Normal") and the summary record of the game.
void ResetLocalState();
// Deletes local save 700, the repair save; failures are ignored.
HRESULT DeleteRepairSaveFile();
