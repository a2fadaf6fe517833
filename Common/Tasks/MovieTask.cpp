/*
 * Runs one movie as a task whose steps replace each other: the start step opens and runs the
 * player, the play step polls for a skip or the end, and the end step frees the player and
 * deactivates the task. The player lives in a file-wide pointer instead of the task's work, so the
 * focus and screen-mode functions reach it without knowing the task.
 */
#include "Common/Tasks/MovieTask.h"

#include "Common/DirectGraphics/VFS.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Common/TaskSystem/ExitError.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/InputPlus.h"
#include "Lib/dx/Wave2.h"
#include "Lib/user/DShowRender.h"

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<CDShowRender> g_CurrentMovie;

constexpr DWORD kSkipInputs = 0x1183;

CTWork_Movie* WorkOf(CTaskInfo* task) {
    CTWork_Movie* work = nullptr;
    const HRESULT hr = GetTaskWork<CTWork_Movie>(task, &work);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return nullptr;
    }
    return work;
}

}  // namespace

CDShowRender* CurrentMovie() { return g_CurrentMovie.get(); }

// Opens nothing yet: the file is opened by the first step, so S_OK says only that the task exists,
// not that the movie can be played.
HRESULT CreateMovieTask(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD number, DWORD volume, bool skippable) {
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, "");
    ITaskWork* attached = task ? AttachTaskWork(task, MovieReleaseCallback, CTaskWorkAlloc<CTWork_Movie>()) : nullptr;
    if (!task || !attached) {
        Trace(TQ_HERE, kLogError, "error");
        if (task) DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    auto* work = dynamic_cast<CTWork_Movie*>(attached);
    work->number = number;
    work->volume = volume;
    work->skippable = skippable ? 1 : 0;
    SetTaskProc(task, MovieStartStep, nullptr);
    SetTaskMovePriority(task, 0);
    RegisterTask(parent, task);
    return S_OK;
}

bool IsMoviePlaying() { return g_CurrentMovie && g_CurrentMovie->IsPlaying(); }

// Returns at once without a player, which lets the end step and the release callback both call it
// for the same movie.
void StopMovie() {
    if (!g_CurrentMovie) return;
    if (g_CurrentMovie->IsPlaying()) g_CurrentMovie->Stop();
    g_CurrentMovie->Release();
    g_CurrentMovie.reset();
}

// Stops playback but keeps the player, so that ResumeMovie can run it again.
void PauseMovie() {
    if (g_CurrentMovie && g_CurrentMovie->IsPlaying()) g_CurrentMovie->Stop();
}

void ResumeMovie() {
    if (g_CurrentMovie && !g_CurrentMovie->IsPlaying()) g_CurrentMovie->Run();
}

void SuspendMovie() {
    if (g_CurrentMovie) g_CurrentMovie->Suspend();
}

void ResumeMovieAt(const RECT& rect) {
    if (g_CurrentMovie) g_CurrentMovie->Resume(&rect);
}

StepResult MovieStartStep(CTaskInfo* task) {
    CTWork_Movie* work = WorkOf(task);
    if (!work) return kStepError;
    char path[MAX_PATH + 16];
    std::snprintf(path, sizeof path, "%smv%04u.bin", g_DataFolder, static_cast<unsigned>(work->number));
    StopMovie();
    g_CurrentMovie = std::make_unique<CDShowRender>();
    // The right and bottom members carry a width and a height here, not edges: an 800 x 600
    // viewport at (10, 20) gives {10, 20, 800, 600}.
    const RECT rect{g_ScreenViewport.x, g_ScreenViewport.y, g_ScreenViewport.width, g_ScreenViewport.height};
    HRESULT hr = g_CurrentMovie->SetWindow(g_MainWindow, rect);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        g_CurrentMovie.reset();
        return kStepError;
    }
    hr = g_CurrentMovie->Open(path, IsSoundReady());
    // An unreadable movie is not fatal: after the message the end step frees the player and the
    // task finishes as if the movie were over.
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        MsgBox(g_MainWindow, MB_OK | MB_ICONERROR, "tq5830", "ムービーファイルを開けませんでした。\n再生をスキップします。");
        SetTaskProc(task, MovieEndStep, nullptr);
        return kStepDone;
    }
    // The product is taken before the shift, so 255 becomes 65025 >> 8 = 254, 128 becomes 127 and
    // 0 stays 0.
    g_CurrentMovie->SetVolume(VolumeToAttenuation(static_cast<LONG>(work->volume * 255 >> 8)));
    hr = g_CurrentMovie->Run();
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        MsgBox(g_MainWindow, MB_OK | MB_ICONERROR, "tq5830", "ムービーを再生できませんでした。\n再生をスキップします。");
        SetTaskProc(task, MovieEndStep, nullptr);
        return kStepDone;
    }
    SetTaskProc(task, MoviePlayStep, nullptr);
    return kStepDone;
}

StepResult MoviePlayStep(CTaskInfo* task) {
    CTWork_Movie* work = WorkOf(task);
    if (!work) return kStepError;
    bool skip = false;
    if (work->skippable) {
        const CInputPlus& input = MainInput();
        skip = input.IsTrigger(kSkipInputs) != 0;
        if (input.IsTrigger(0x80)) DebugTrace(TQ_HERE, "スキップ！\n");
    }
    // A skip passes through MovieStopWaitStep, which puts one more step between stopping the
    // player and freeing it; a finished movie goes straight to the end step.
    if (skip) {
        if (g_CurrentMovie) g_CurrentMovie->Stop();
        SetTaskProc(task, MovieStopWaitStep, nullptr);
    } else if (!g_CurrentMovie || g_CurrentMovie->IsComplete()) {
        if (g_CurrentMovie) g_CurrentMovie->Stop();
        SetTaskProc(task, MovieEndStep, nullptr);
    }
    return kStepDone;
}

StepResult MovieStopWaitStep(CTaskInfo* task) {
    SetTaskProc(task, MovieEndStep, nullptr);
    return kStepDone;
}

StepResult MovieEndStep(CTaskInfo* task) {
    StopMovie();
    DeactivateTask(task);
    return kStepDone;
}

// Stops the movie as well, so a task deleted in the middle of playback does not leave its player
// running.
StepResult MovieReleaseCallback(CTaskInfo* task) {
    CTWork_Movie* work = WorkOf(task);
    if (!work) return kStepError;
    delete work;
    StopMovie();
    task->SetWork(nullptr);
    return kStepDone;
}
