/*
 * Runs the partner select screen as a task whose step procedures replace one another: StartLoad,
 * WaitLoad, SlideIn, Choose, WaitLarge, ShowLarge and Confirm, then either Leave or Back, which
 * returns to Choose. The steps share a CTWork_AssortSelect, whose methods do the work and tell the
 * step whether to stay. The draw procedure changes along with the steps, so that a picture is
 * drawn only while its texture is set up. Leave publishes the choice in result, and the task then
 * idles until GetAssortSelectResult collects it and kills the task.
 */
#include "Game/AssortSelect/AssortSelect.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/MainWindow/MainWindow.h"
#include "Lib/app/InputPlus.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/QuizCore/QuizPicture.h"
#include "Game/QuizCore/QuizTaskBase.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>

namespace {

constexpr char kArchive[] = "QG.qarc";
constexpr char kBackground[] = "AssortSelectBg.png";
constexpr const char* kPartners[3] = {"AoiAssort.png", "RenAssort.png", "SoraAssort.png"};
constexpr const char* kLarge[3] = {"AoiAssortEx.png", "RenAssortEx.png", "SoraAssortEx.png"};
// Input bits for IsTrigger. A partner is picked with kDecide alone, while the large picture also
// accepts kConfirm.
constexpr DWORD kDecide = 0x1, kCancel = 0x2, kConfirm = 0x80;
// One row per partner, one column per look (normal, hover, decided). The strips are 512 wide;
// those of the middle partner are 166 high and start at 11, the others are 167 high and start at
// 8.
constexpr RECT kRects[3][3] = {
    {{0, 8, 512, 175}, {0, 175, 512, 342}, {0, 342, 512, 509}},
    {{0, 11, 512, 177}, {0, 177, 512, 343}, {0, 343, 512, 509}},
    {{0, 8, 512, 175}, {0, 175, 512, 342}, {0, 342, 512, 509}},
};

LONG Ms() { return static_cast<LONG>(GetEffectFrameElapsed()); }
// The clamp comes before the cast, as a value outside 0 to 1 would not fit a BYTE. 0.5 gives 127.
BYTE Alpha(float v) { return static_cast<BYTE>(std::clamp(v * 255.0f, 0.0f, 255.0f)); }

CTWork_AssortSelect* Work(CTaskInfo* task) {
    return task ? dynamic_cast<CTWork_AssortSelect*>(task->GetWork()) : nullptr;
}

// Two instantiations give the task system plain function pointers, so the choice needs no field in
// the work. Inside the template the parameter hides the array of the same name.
template <bool kLarge>
StepResult DrawScreen(CTaskInfo* task) {
    if (CTWork_AssortSelect* w = Work(task)) DrawInOwnScene([w] { w->Draw(kLarge); }, true);
    return kStepDone;
}
constexpr TaskProc DrawWindows = DrawScreen<false>;
constexpr TaskProc DrawWithLarge = DrawScreen<true>;

// Declared early because Back returns to this step, which is defined further down.
StepResult Choose(CTaskInfo* task);

StepResult Leave(CTaskInfo* task) {
    CTWork_AssortSelect* w = Work(task);
    if (IsFadeRunning(w->fadeTask)) return kStepDone;
    // Published only after the fade has ended, so the polling owner keeps getting -1 while the
    // screen is still darkening.
    w->result = w->chosen;
    w->chosen = -1;
    KillTask(w->fadeTask);
    w->fadeTask = nullptr;
    // The caller's fifth texture gets its former surface back before loaderB drops the picture
    // that was uploaded into it.
    w->RestoreFifth();
    w->loaderA.Clear();
    w->loaderB.Clear();
    SetTaskProc(task, EmptyTaskStep, nullptr);
    // Drawing stops in the same step that clears the loaders, because the screen's own pictures
    // came from them.
    SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    return kStepDone;
}

StepResult Back(CTaskInfo* task) {
    CTWork_AssortSelect* w = Work(task);
    if (w->CrossFade(Ms())) return kStepDone;
    w->RestoreFifth();
    // Emptied so that the next pick can request another large picture. loaderA keeps its contents,
    // as the three partner pictures are on show again.
    w->loaderB.Clear();
    SetTaskProc(task, Choose, nullptr);
    SetTaskDrawProc(task, DrawWindows, nullptr);
    return kStepDone;
}

StepResult Confirm(CTaskInfo* task) {
    CTWork_AssortSelect* w = Work(task);
    // Tested before cancel, so confirming wins when both are triggered in one frame.
    if (MainInput().IsTrigger(kDecide | kConfirm)) {
        RequestSystemSe(1);
        // The fade gets priorities 100 above the screen's own, for both moving and drawing.
        StartFade(&w->fadeTask, nullptr, 600, 0, 0, 0, static_cast<DWORD>(w->movePriority + 100),
                  static_cast<DWORD>(w->drawPriority + 100));
        SetTaskProc(task, Leave, nullptr);
    } else if (MainInput().IsTrigger(kCancel)) {
        RequestSystemSe(2);
        // The reverse of the tweens started in Choose; CrossFade itself knows no direction.
        w->backgroundTween.StartMs(600, 0, 1, 0);
        w->largeTween.StartMs(600, 1, 0, 0);
        SetTaskProc(task, Back, nullptr);
    }
    return kStepDone;
}

StepResult ShowLarge(CTaskInfo* task) {
    CTWork_AssortSelect* w = Work(task);
    if (w->CrossFade(Ms())) return kStepDone;
    // The windows have faded out by now, so the change is not seen. A later Back then fades them
    // in with the normal look instead of the decided one.
    for (CAssortWindow& win : w->windows) SelectQuadRect(&win, 0);
    SetTaskProc(task, Confirm, nullptr);
    return kStepDone;
}

// The cross-fade tweens were started by the pick but are first stepped in ShowLarge, so the screen
// holds still with the decided look until the large picture has loaded.
StepResult WaitLarge(CTaskInfo* task) {
    CTWork_AssortSelect* w = Work(task);
    if (!w->loaderB.Poll()) return kStepDone;
    w->SetUpLarge();
    SetTaskProc(task, ShowLarge, nullptr);
    SetTaskDrawProc(task, DrawWithLarge, nullptr);
    return kStepDone;
}

StepResult Choose(CTaskInfo* task) {
    CTWork_AssortSelect* w = Work(task);
    // Still true from the previous round after a Back. Without the reset the step would move on to
    // WaitLarge with no new pick.
    w->chooseStarted = false;
    w->Choose();
    if (w->chooseStarted) SetTaskProc(task, WaitLarge, nullptr);
    return kStepDone;
}

StepResult SlideIn(CTaskInfo* task) {
    if (!Work(task)->SlideIn(Ms())) SetTaskProc(task, Choose, nullptr);
    return kStepDone;
}

StepResult WaitLoad(CTaskInfo* task) {
    CTWork_AssortSelect* w = Work(task);
    // With the caller's textures nothing was requested, so there is nothing to poll.
    if (w->OwnPictures() && !w->loaderA.Poll()) return kStepDone;
    w->SetUp();
    SetTaskProc(task, SlideIn, nullptr);
    SetTaskDrawProc(task, DrawWindows, nullptr);
    return kStepDone;
}

StepResult StartLoad(CTaskInfo* task) {
    CTWork_AssortSelect* w = Work(task);
    if (w->OwnPictures()) {
        for (const char* name : kPartners) w->loaderA.AddRequest(kArchive, name, true);
        w->loaderA.AddRequest(kArchive, kBackground, true);
        w->loaderA.Execute();
    }
    SetTaskProc(task, WaitLoad, nullptr);
    return kStepDone;
}

bool DeviceLost(CTaskInfo* task) {
    CTWork_AssortSelect* w = nullptr;
    const HRESULT hr = GetTaskWork(task, &w);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        return false;
    }
    return true;
}

bool DeviceReset(CTaskInfo* task) {
    // DeviceLost is used here as the test that the task still has its work; the graphics state is
    // restored only then.
    if (!DeviceLost(task)) return false;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    return true;
}

}  // namespace

void SelectQuadRect(CAssortWindow* window, LONG look) {
    window->look = look;
    // look keeps the value as given and only the index is limited to 0..2. rects is null until
    // SetUp has assigned it.
    if (window->rects) window->SetSourceRect(window->rects[std::clamp<LONG>(look, 0, 2)]);
}

CTWork_AssortSelect::~CTWork_AssortSelect() {
    // Covers a task killed while the large picture is up. After Leave or Back this does nothing,
    // as formerSurface is already null.
    RestoreFifth();
    loaderA.Clear();
    loaderB.Clear();
}

bool CTWork_AssortSelect::OwnPictures() const {
    // One non-null pointer is enough to switch the whole screen to the caller's textures.
    return std::all_of(std::begin(supplied), std::end(supplied), [](CVTexture* t) { return t == nullptr; });
}

void CTWork_AssortSelect::SetUp() {
    static bool logged = false;
    const bool own = OwnPictures();
    background.SetTexture(own ? QuizPictureTexture(FindQuizPicture(&loaderA, kArchive, kBackground, &logged))
                              : supplied[0]);
    background.SetSourceRectF(0, 0, 800, 600);
    background.SetPivot(0, 0);
    for (int i = 0; i < 3; ++i) {
        CAssortWindow& win = windows[i];
        win.SetTexture(own ? QuizPictureTexture(FindQuizPicture(&loaderA, kArchive, kPartners[i], &logged))
                           : supplied[i + 1]);
        win.rects = kRects[i];
        SelectQuadRect(&win, 0);
        win.SetPivot(0, 0);
        win.SetAlpha(0);
        slides[i].StartMs(350, 0, 1, 0);
    }
    // Read after the loop has set the source rectangles. The outer windows wait one width left of
    // the screen, at -512, and the middle one just past the right edge at 800.
    const LONG width = windows[0].RectWidthF();
    windows[0].SetPosition(-width, 24);
    windows[1].SetPosition(800, 216);
    windows[2].SetPosition(-width, 409);
    background.SetAlpha(0);
    backgroundTween.StartMs(600, 0, 1, 0);
}

bool CTWork_AssortSelect::SlideIn(LONG ms) {
    const int fading = backgroundTween.StepSkippableMs(ms);
    background.SetAlpha(Alpha(backgroundTween.GetValue()));
    // The slides wait until the background has finished fading in.
    if (fading) return true;
    bool running = false;
    for (int i = 0; i < 3; ++i) {
        // Staggers the windows: each starts once the one before it has reached 0.7 of its way.
        if (i == 0 || slides[i - 1].GetValue() >= 0.7f) slides[i].StepSkippableMs(ms);
        running = running || slides[i].IsRunning();
        const float v = slides[i].GetValue();
        const float width = static_cast<float>(windows[i].RectWidthF());
        windows[i].SetAlpha(Alpha(v));
        const LONG y = windows[i].param.y;
        // With a width of 512 the windows travel from -512 to 232, from 800 to 147 and from -512
        // to 50 as v goes from 0 to 1.
        if (i == 0) windows[i].SetPosition(static_cast<LONG>(v * (width + 232) - width), y);
        if (i == 1) windows[i].SetPosition(static_cast<LONG>(800 - v * 653), y);
        if (i == 2) windows[i].SetPosition(static_cast<LONG>(v * (width + 50) - width), y);
    }
    return running;
}

void CTWork_AssortSelect::Choose() {
    // The looks are rebuilt on each call, so a window the pointer has left falls back to normal by
    // itself.
    for (CAssortWindow& win : windows) SelectQuadRect(&win, 0);
    int hit = -1;
    for (int i = 0; i < 3 && hit < 0; ++i)
        if (windows[i].HitTest()) hit = i;
    if (hit < 0) {
        sound.Reset();
        return;
    }
    sound.Update(0, hit);
    if (!MainInput().IsTrigger(kDecide)) {
        SelectQuadRect(&windows[hit], 1);
        sound.PlayIfChanged(0);
        return;
    }
    SelectQuadRect(&windows[hit], 2);
    sound.Reset();
    sound.Update(0, hit);
    sound.PlayIfChanged(1);
    chosen = hit;
    result = -1;
    // The last argument is true only for the screen's own pictures. With supplied textures,
    // SetUpLarge uploads the request's system copy into the caller's fifth texture instead.
    loaderB.AddRequest(kArchive, kLarge[hit], OwnPictures());
    loaderB.Execute();
    backgroundTween.StartMs(600, 1, 0, 0);
    largeTween.StartMs(600, 0, 1, 0);
    // The only signal to the step of the same name that a partner was picked and loading has
    // begun.
    chooseStarted = true;
}

void CTWork_AssortSelect::SetUpLarge() {
    static bool logged = false;
    CLoadRequest* entry = FindQuizPicture(&loaderB, kArchive, kLarge[std::clamp<LONG>(chosen, 0, 2)], &logged);
    CTexture* texture = nullptr;
    if (OwnPictures()) {
        texture = QuizPictureTexture(entry);
    } else if (supplied[4] && entry) {
        // Must be noted before the upload, since RestoreFifth needs it to put the caller's picture
        // back.
        formerSurface = supplied[4]->GetAttached();
        MrvUploadTexture(supplied[4], entry->pair.system.get());
        texture = supplied[4];
    }
    large.SetTexture(texture);
    large.SetSourceRectF(0, 0, 800, 600);
    large.SetPivot(0, 0);
    // The draw procedure that includes the large picture is set right after this, so it has to
    // start invisible.
    large.SetAlpha(0);
}

bool CTWork_AssortSelect::CrossFade(LONG ms) {
    // Both tweens are stepped before the result is formed; calling them inside the || would hold
    // back the second while the first runs.
    const int a = backgroundTween.StepSkippableMs(ms), b = largeTween.StepSkippableMs(ms);
    const BYTE alpha = Alpha(backgroundTween.GetValue());
    background.SetAlpha(alpha);
    for (CAssortWindow& win : windows) win.SetAlpha(alpha);
    large.SetAlpha(Alpha(largeTween.GetValue()));
    return a || b;
}

void CTWork_AssortSelect::RestoreFifth() {
    // Clearing formerSurface at the end makes repeated calls harmless, which lets Leave, Back and
    // the destructor all call this.
    if (!formerSurface || !supplied[4]) return;
    supplied[4]->DetachSurface();
    supplied[4]->AttachSurface(formerSurface);
    supplied[4]->UpdateFromSurface(true);
    formerSurface = nullptr;
}

void CTWork_AssortSelect::Draw(bool withLarge) {
    background.DrawWithStoredTransform();
    for (CAssortWindow& win : windows) win.DrawWithStoredTransform();
    if (withLarge) large.DrawWithStoredTransform();
}

HRESULT CreateAssortSelect(CTaskInfo** slot, CTaskInfo* parent, LONG movePriority, LONG drawPriority,
                           CVTexture* const* textures) {
    SetAppPhase(0);
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    auto* w = task ? dynamic_cast<CTWork_AssortSelect*>(
                         AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<CTWork_AssortSelect>()))
                   : nullptr;
    if (!w) {
        if (task) DeleteTask(task, __FILE__, __LINE__);
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    w->movePriority = movePriority;
    w->drawPriority = drawPriority;
    // Only the pointers are copied, so the caller's five textures must outlive the task.
    if (textures) std::copy(textures, textures + 5, w->supplied);
    task->SetDeviceLostHook(DeviceLost);
    task->SetDeviceResetHook(DeviceReset);
    SetTaskMovePriority(task, static_cast<DWORD>(movePriority));
    SetTaskDrawPriority(task, static_cast<DWORD>(drawPriority));
    SetTaskProc(task, StartLoad, nullptr);
    // Nothing is drawn until WaitLoad has set up the pictures.
    SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    ShowTask(task);
    RegisterTask(parent, task, 1);
    return S_OK;
}

LONG GetAssortSelectResult(CTaskInfo* task) {
    CTWork_AssortSelect* w = Work(task);
    if (!w) {
        KillTask(task);
        return -2;
    }
    if (w->result < 0) return -1;
    // Copied first, because the work that holds it is released together with the task.
    const LONG r = w->result;
    KillTask(task);
    return r;
}
