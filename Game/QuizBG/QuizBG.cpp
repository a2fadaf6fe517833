/*
 * Runs the background as a chain of task steps: Load queues the picture, Wait polls the loader,
 * Show takes the texture and FadeIn raises the alpha. Each step keeps its state in the shared work
 * object and installs the next one. After the fade the task idles, and its draw method goes on
 * using the texture and alpha left there.
 */
#include "Game/QuizBG/QuizBG.h"

#include "Common/DirectGraphics/Texture.h"
#include "Common/Utilitys/Image4ag.h"
#include "Lib/app/TraceLog.h"

#include <cstdio>

namespace {

TWork_CQuizBG* Work(CTaskInfo* task) { return QuizWork<TWork_CQuizBG>(task); }

StepResult FadeIn(CTaskInfo* task) {
    TWork_CQuizBG* w = Work(task);
    if (QuizFadeIn(w->span, &w->alpha)) {
        w->ready = 1;
        SetTaskProc(task, EmptyTaskStep, nullptr);
    }
    return kStepDone;
}

StepResult Show(CTaskInfo* task) {
    TWork_CQuizBG* w = Work(task);
    // The lookup must use the same file name and picture index that Load queued, or the entry is
    // not found.
    CLoadRequest* entry = w->loader.Find(w->fileName, PackedIdPicture(w->pictureId));
    if (!entry || !entry->pair.video) {
        Trace(TQ_HERE, kLogError, "error");
        ReportErrorSimple(TQ_HERE, "「%s」ファイルが見つかりません。", w->fileName);
        return kStepError;
    }
    w->textureHolder = entry->pair.video;
    w->size = entry->pair.size;
    w->span.Start(w->fadeTime);
    ShowTask(task);
    SetTaskProc(task, FadeIn, nullptr);
    // Running the first fade step at once sets the alpha in the same step that shows the task.
    return FadeIn(task);
}

StepResult Wait(CTaskInfo* task) {
    if (!Work(task)->loader.Finish()) return kStepDone;
    SetTaskProc(task, Show, nullptr);
    return Show(task);
}

StepResult Load(CTaskInfo* task) {
    TWork_CQuizBG* w = Work(task);
    // The packed id splits into file and index: 1027 is 2 << 9 | 3, so it asks for picture 3 of
    // bg0002.4ag.
    std::snprintf(w->fileName, sizeof w->fileName, "bg%04u.4ag", static_cast<unsigned>(PackedIdFile(w->pictureId)));
    w->loader.Reset();
    HRESULT hr = w->loader.AddRequest(w->fileName, PackedIdPicture(w->pictureId), true);
    if (SUCCEEDED(hr)) hr = w->loader.Execute();
    if (FAILED(hr)) {
        TraceHr(hr, TQ_HERE, kLogError, "error");
        return kStepError;
    }
    SetTaskProc(task, Wait, nullptr);
    return kStepDone;
}

}  // namespace

HRESULT TWork_CQuizBG::DrawInScene(CGraphics*) {
    auto* texture = static_cast<CTexture*>(textureHolder);
    return QuizDrawCell(texture, {0, 0, size.cx, size.cy}, 0, 0, 0, 0, 1, 0, QuizAlpha(alpha));
}

HRESULT CreateQuizBGTask(CTaskInfo** slot, CTaskInfo* parent, DWORD field, DWORD fadeTime) {
    // The slot is left untouched here, so success alone does not mean that a task exists.
    if (field == 0) return S_OK;
    TWork_CQuizBG* w = CreateQuizTask<TWork_CQuizBG>(slot, parent, "QuizBG", 15, 0x8000064, Load);
    if (!w) return E_FAIL;
    // Must be set before Load runs, since Load builds the file name from it.
    w->pictureId = field - 1;
    w->fadeTime = fadeTime;
    return S_OK;
}
