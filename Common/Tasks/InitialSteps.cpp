/*
 * Drives the root task through two chains of steps, each step naming its successor with
 * SetTaskProc. The start-up chain attaches a work, prepares shared resources, waits for the skin
 * job and then for an eight-step background job, cleans up and enters the logo part after a
 * minimum time. The restart chain clears the game state, then starts fresh or restores the slot in
 * g_RestartSlot, and enters the adventure part. Both reach the rest of the program through the
 * StartupServices table, and both hold the application phase at 1 until they hand over.
 */
#include "Common/Tasks/InitialSteps.h"

#include "Common/AdvObject/Manager.h"
#include "Common/BackLogControl/TextRecord.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/SaveControl/LocalSave/AutoSave.h"
#include "Common/SaveControl/LocalSave/LocalSaveHeader.h"
#include "Common/SaveControl/SaveSlots.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/app/WinHelpers.h"

// 0 starts a new game; another value is the save slot that SaveDataRestore loads.
DWORD g_RestartSlot = 0;
BYTE g_PlayTimeCounting = 0;
CVTexture* g_SharedScreenTexture = nullptr;

namespace {

HRESULT Nothing() { return S_OK; }
// Job id 0 tells WaitInitialJobStep that nothing was queued, so the chain goes straight on.
HRESULT NoSkinJob(DWORD* jobId) {
    *jobId = 0;
    return S_OK;
}
HRESULT NoJobStep(const CThreadJob_Initial*) { return S_OK; }
HRESULT NoSlot(DWORD) { return S_OK; }
// What a new game must not inherit from the one before: history, scene objects, sounds, windows.
void ResetGameState() {
    ResetLocalState();
    ClearTextHistory();
    AdvObject::GlobalManager().DeleteAllObjects();
    AdvObject::GlobalManager().DeleteAllPresetSets();
    AutoSave_ResetRing();
    AdvSound::g_SoundManager.DeleteAllObjects();
    AdvSound::g_SoundManager.ReleasePresets();
    AdvSound::g_SoundStack.Reset();
    ResetTextWindows(-1);
}

// The steps call these entries without a null check, so whoever replaces one must supply a
// callable function.
SStartupServices MakeDefaults() {
    SStartupServices s{};
    s.createSharedScreenTexture = Nothing;
    s.initTransitionManager = Nothing;
    s.initSoundStack = Nothing;
    s.startSkinLoading = NoSkinJob;
    for (auto& step : s.jobSteps) step = NoJobStep;
    s.uploadDialogImages = Nothing;
    s.deleteRepairSaveFile = DeleteRepairSaveFile;
    s.formatSaveSlotPath = SaveSlot_FormatPath;
    s.frameTotalMs = GetScenarioFrameTotalRaw;
    s.logoPartEnter = IdleTaskStep;
    s.titlePartEnter = IdleTaskStep;
    s.resetGameState = ResetGameState;
    s.deleteWorking54 = SaveSlot_DeleteSlot54;
    s.loadSlotHeader = NoSlot;
    for (auto& r : s.restoreWorking) r = NoSlot;
    s.advPartEnter = IdleTaskStep;
    s.autoSave = NoSlot;
    return s;
}

constexpr char kWorkLeft[] = "タスクのワークが設定されたままです。";

StepResult Fatal(HRESULT hr) {
    ReportFatalHResult(TQ_HERE, hr);
    return kStepError;
}

// Gives null exactly when *hr is a failure, so callers can pass that code on to Fatal.
CTWork_Initial* WorkOf(CTaskInfo* root, HRESULT* hr) {
    CTWork_Initial* work = nullptr;
    *hr = GetTaskWork<CTWork_Initial>(root, &work);
    return SUCCEEDED(*hr) ? work : nullptr;
}

}  // namespace

SStartupServices& StartupServices() {
    // Built on first use, and returned by reference so that callers can replace single entries.
    static SStartupServices services = MakeDefaults();
    return services;
}

void ResetStartupServices() { StartupServices() = MakeDefaults(); }

HRESULT CreateSharedScreenTexture(CGraphics* graphics) {
    if (!graphics) return E_POINTER;
    // An earlier texture is deleted first, because the create call below takes the address of the
    // same global.
    DeleteSharedScreenTexture(graphics);
    return graphics->CreateVTexture(&g_SharedScreenTexture, 1024, 1, kFormatBackBuffer, true, "shared screen");
}

void DeleteSharedScreenTexture(CGraphics* graphics) {
    if (graphics && g_SharedScreenTexture) graphics->DeleteVTexture(g_SharedScreenTexture);
    g_SharedScreenTexture = nullptr;
}

HRESULT CreateSpriteVertexBufferStep(CGraphics* graphics) {
    if (CreateSpriteVertexBuffer(graphics)) return S_OK;
    Trace(TQ_HERE, kLogError, "error");
    return E_FAIL;
}

StepResult IdleTaskStep(CTaskInfo*) { return kStepDone; }

bool IsInitialJobCancelled(const CThreadJob_Initial* job) { return job && job->IsCancelled(); }

void ResetLocalState() {
    LocalSceneParam_Reset();
    LocalScenarioVariables().Clear();
    CAdvTextInfoPack* pack = GetAdvTextInfoPack(0);
    pack->Reset();
    pack->SetSkinName("Normal");
    LocalSave_ResetSummary();
}

HRESULT DeleteRepairSaveFile() {
    char path[MAX_PATH];
    // Neither a path that cannot be formed nor a failed delete counts as an error, so a missing
    // file does not stop either chain.
    if (StartupServices().formatSaveSlotPath(path, sizeof path, 700)) DeleteFileA(path);
    return S_OK;
}

CTWork_Initial::~CTWork_Initial() {
    // The id is non-zero only while a job is outstanding, so deleting the work in the middle of
    // loading cancels that job.
    if (jobId && g_ThreadWorker) g_ThreadWorker->CancelJobOrIgnore(jobId);
    jobId = 0;
}

// ---- the job ----

DWORD CThreadJob_Initial::Run(IThreadJobHandlerInterface* handler) {
    for (int step = 0; step < 8; ++step) {
        // Cancellation is tested before steps 0 to 6 only. Once step 6 has succeeded, step 7 runs
        // even if a cancel has come in.
        if (step < 7 && (handler->IsCancelRequested() || IsCancelled())) {
            Trace(TQ_HERE, kLogDisplayOnly, "cancel");
            return kJobCancelled;
        }
        const HRESULT hr = StartupServices().jobSteps[step](this);
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            // The HRESULT travels as a DWORD and WaitInitialJobStep casts it back, so E_FAIL
            // arrives there as 0x80004005 and is reported unchanged.
            handler->SetResult(static_cast<DWORD>(hr));
            return kJobFailed;
        }
    }
    return kJobSucceeded;
}

// ---- the start-up chain ----

StepResult InitialStep(CTaskInfo* root) {
    SetAppPhase(1);
    // AttachTaskWork would hand back a present work of the right type, so a leftover has to be
    // refused before it.
    if (root->GetWork()) {
        Trace(TQ_HERE, kLogError, "%s", kWorkLeft);
        return kStepError;
    }
    auto* work = dynamic_cast<CTWork_Initial*>(AttachTaskWork(root, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_Initial>()));
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    HRESULT hr = StartupServices().createSharedScreenTexture();
    if (FAILED(hr)) return Fatal(hr);
    if (FAILED(hr = StartupServices().initTransitionManager())) return Fatal(hr);
    // InitialFinishStep measures the minimum start-up time from this value.
    work->startTime = StartupServices().frameTotalMs();
    SetTaskProc(root, InitialSoundStackStep, nullptr);
    return kStepDone;
}

StepResult InitialSoundStackStep(CTaskInfo* root) {
    HRESULT hr = S_OK;
    if (!WorkOf(root, &hr)) return Fatal(hr);
    if (FAILED(hr = StartupServices().initSoundStack())) return Fatal(hr);
    SetTaskProc(root, InitialSkinJobStep, nullptr);
    return kStepDone;
}

StepResult InitialSkinJobStep(CTaskInfo* root) {
    HRESULT hr = S_OK;
    CTWork_Initial* work = WorkOf(root, &hr);
    if (!work) return Fatal(hr);
    if (FAILED(hr = StartupServices().startSkinLoading(&work->jobId))) return Fatal(hr);
    // The wait step serves both jobs; the stored successor decides where it leads. Here that is
    // InitialJobStep, after the second job InitialDialogImagesStep.
    SetTaskProc(root, WaitInitialJobStep, InitialJobStep);
    return kStepDone;
}

StepResult InitialJobStep(CTaskInfo* root) {
    HRESULT hr = S_OK;
    CTWork_Initial* work = WorkOf(root, &hr);
    if (!work) return Fatal(hr);
    std::unique_ptr<CThreadJob_Initial> job(new (std::nothrow) CThreadJob_Initial);
    if (!job) return Fatal(E_OUTOFMEMORY);
    if (!g_ThreadWorker) return Fatal(ResultFromFlag(true));
    const UINT r = g_ThreadWorker->Submit(&work->jobId, job, 1000);
    if (r != 0) return Fatal(ResultFromFlag(r != 0));
    SetTaskProc(root, WaitInitialJobStep, InitialDialogImagesStep);
    return kStepDone;
}

StepResult WaitInitialJobStep(CTaskInfo* root) {
    HRESULT hr = S_OK;
    CTWork_Initial* work = WorkOf(root, &hr);
    if (!work) return Fatal(hr);
    // Starting from success lets a wait without a job fall through to the branch that moves on.
    DWORD state = kJobSucceeded, result = 0;
    // Id 0: nothing was queued for this wait.
    if (work->jobId != 0) {
        if (!g_ThreadWorker) return Fatal(ResultFromFlag(true));
        const UINT r = g_ThreadWorker->GetJobResult(work->jobId, &state, &result);
        if (r != 0) return Fatal(ResultFromFlag(r != 0));
    }
    // The procedure stays as it is, so the next move asks again without blocking the frame.
    if (state == kJobNotYet) return kStepDone;
    if (state == kJobSucceeded) {
        // A finished job must be forgotten, or the work's destructor would try to cancel it.
        work->jobId = 0;
        // Null takes the successor stored when the wait began.
        SetTaskProc(root, nullptr, nullptr);
        return kStepDone;
    }
    work->jobId = 0;
    // A failed job reports its own code; other end states, such as a cancelled job, carry none and
    // are turned into one from the state.
    return Fatal(state == kJobFailed ? static_cast<HRESULT>(result) : ResultFromFlag(state != 0));
}

StepResult InitialDialogImagesStep(CTaskInfo* root) {
    HRESULT hr = S_OK;
    if (!WorkOf(root, &hr)) return Fatal(hr);
    if (FAILED(hr = StartupServices().uploadDialogImages())) return Fatal(hr);
    SetTaskProc(root, InitialCleanupStep, nullptr);
    return kStepDone;
}

StepResult InitialCleanupStep(CTaskInfo* root) {
    HRESULT hr = S_OK;
    if (!WorkOf(root, &hr)) return Fatal(hr);
    if (FAILED(hr = StartupServices().deleteRepairSaveFile())) return Fatal(hr);
    SetTaskProc(root, InitialFinishStep, nullptr);
    return kStepDone;
}

StepResult InitialFinishStep(CTaskInfo* root) {
    HRESULT hr = S_OK;
    CTWork_Initial* work = WorkOf(root, &hr);
    if (!work) return Fatal(hr);
    // The comparison is strict: with a start at 5000 the step still waits at 6000 and goes on at
    // 6001. Until then it is simply run again.
    if (!(work->startTime + 1000 < StartupServices().frameTotalMs())) return kStepDone;
    SetTaskProc(root, StartupServices().logoPartEnter, nullptr);
    // The next part must find the root without a work, as the first steps of both chains here
    // demand. From this line on the work pointer is dangling.
    ReleaseTaskWork(root);
    if (root->GetWork()) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    SetAppPhase(0);
    return kStepDone;
}

// ---- the restart chain ----

StepResult ResetForNewGame(CTaskInfo* root) {
    SetAppPhase(1);
    if (root->GetWork()) {
        Trace(TQ_HERE, kLogError, "%s", kWorkLeft);
        return kStepError;
    }
    StartupServices().resetGameState();
    const HRESULT hr = StartupServices().deleteRepairSaveFile();
    if (FAILED(hr)) return Fatal(hr);
    // The slot is read only after the reset, and resetGameState must therefore leave it alone.
    SetTaskProc(root, g_RestartSlot != 0 ? SaveDataRestore : SaveDataNew, nullptr);
    return kStepDone;
}

StepResult SaveDataNew(CTaskInfo* root) {
    ScenarioTrace("SaveDataNew");
    StartupServices().deleteWorking54();
    StartupServices().deleteWorking54();
    SetTaskProc(root, EnterAdventureStep, nullptr);
    return kStepDone;
}

StepResult SaveDataRestore(CTaskInfo* root) {
    ScenarioTrace("SaveDataRestore");
    HRESULT hr = StartupServices().loadSlotHeader(g_RestartSlot);
    // Without its header the slot cannot be restored, so the chain stops here and the phase stays
    // at 1.
    if (FAILED(hr)) {
        ReportRestoreError(TQ_HERE, hr);
        return kStepError;
    }
    // Slot 54 runs one restore function, slots 1 to 53 run three, and other slots none. Slot 12,
    // for example, calls restoreWorking[0] to [2], each with 12.
    const int companions = g_RestartSlot == 54 ? 1 : (g_RestartSlot >= 1 && g_RestartSlot <= 53 ? 3 : 0);
    // Unlike the header, a failure here is only reported; the remaining functions still run and
    // the game is entered.
    for (int i = 0; i < companions; ++i)
        if (FAILED(hr = StartupServices().restoreWorking[i](g_RestartSlot))) ReportHResult(TQ_HERE, hr);
    SetTaskProc(root, RestoreDoneStep, nullptr);
    return kStepDone;
}

StepResult RestoreDoneStep(CTaskInfo* root) {
    SetTaskProc(root, EnterAdventureStep, nullptr);
    return kStepDone;
}

StepResult EnterAdventureStep(CTaskInfo* root) {
    // Ends the loading phase that ResetForNewGame began, before the adventure part takes its first
    // step.
    SetAppPhase(0);
    SetTaskProc(root, StartupServices().advPartEnter, nullptr);
    return kStepDone;
}
