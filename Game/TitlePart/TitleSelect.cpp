/*
 * Offers two logos and a return button and stores the decision as the application mode. The task
 * moves through steps that replace one another: start queues the pictures, Loading polls for them,
 * Intro fades them in, and Selection waits for a decision. A logo then leads to Outro and the
 * return button to FadeWait, and both end in Finish, which applies the mode and kills the task.
 * The steps hold no data of their own; the tweens, quads and selection live in the work, and intro
 * and outro share the tweens a to d.
 */
#include "Game/TitlePart/TitleSelect.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/QuizCore/QuizPicture.h"
#include "Game/QuizCore/QuizQuestion.h"
#include "Game/QuizCore/QuizTaskBase.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>

namespace {

constexpr char kArchive[] = "QG.qarc";
constexpr char kBackground[] = "titleselectbg.png";
constexpr char kLogos[] = "titleselectlogo.png";
constexpr DWORD kLeft = 0x1, kRight = 0x2, kCancel = 0x100;

// One row per logo and one column per look: 0 idle, 1 under the pointer, 2 chosen. The looks of a
// logo are equal in size, so changing the look does not move it.
constexpr RECT kLogoRects[2][3] = {
    {{0, 0, 391, 237}, {391, 0, 782, 237}, {0, 237, 391, 474}},
    {{0, 474, 323, 702}, {391, 465, 714, 693}, {391, 237, 714, 465}},
};
constexpr RECT kTitleRect = {6, 723, 424, 960};
constexpr RECT kReturnRects[3] = {{428, 724, 712, 766}, {428, 768, 712, 810}, {428, 812, 712, 854}};

int Ms() { return static_cast<int>(GetEffectFrameElapsed()); }
BYTE Alpha(float v) { return static_cast<BYTE>(std::clamp(v * 255.0f, 0.0f, 255.0f)); }

CTWork_TitleSelect* Work(CTaskInfo* task) {
    return task ? dynamic_cast<CTWork_TitleSelect*>(task->GetWork()) : nullptr;
}

// Places a quad by its top-left corner with its pivot at its centre, so that it scales in place.
void Place(CMrvTLSquareRender& quad, LONG left, LONG top) {
    // For the 284 by 42 return button at (258, 478) the pivot is (142, 21) and the position (400,
    // 499).
    const LONG w = quad.RectWidthF(), h = quad.RectHeightF();
    quad.SetPivot(w / 2, h / 2);
    quad.SetPosition(left + w / 2, top + h / 2);
}
LONG CentredLeft(const CMrvTLSquareRender& quad) { return 400 - quad.RectWidthF() / 2; }

// Steps the running tweens of one stage; true while one of them still ran this frame.
template <class... T>
bool StepStage(int ms, T&... tweens) {
    // The test comes before the step, so the call in which the tweens finish still returns true.
    // The caller thus applies their final values once before the next stage begins.
    if (!(tweens.IsRunning() || ...)) return false;
    (tweens.StepSkippableMs(ms), ...);
    return true;
}

StepResult Draw(CTaskInfo* task) {
    if (CTWork_TitleSelect* w = Work(task)) DrawInOwnScene([w] { w->Draw(); }, true);
    return kStepDone;
}

StepResult Finish(CTaskInfo* task) {
    // The mode has to be applied before KillTask, since the selection is read from the task's
    // work.
    if (CTWork_TitleSelect* w = Work(task)) w->Apply();
    KillTask(task);
    return kStepDone;
}

StepResult FadeWait(CTaskInfo* task) {
    CTWork_TitleSelect* w = Work(task);
    if (!w || IsFadeRunning(w->fadeTask)) return kStepDone;
    return Finish(task);
}

StepResult Outro(CTaskInfo* task) {
    CTWork_TitleSelect* w = Work(task);
    if (!w || w->Outro(Ms())) return kStepDone;
    return Finish(task);
}

StepResult Selection(CTaskInfo* task) {
    CTWork_TitleSelect* w = Work(task);
    if (!w || !w->Select()) return kStepDone;
    // The return button skips the outro and covers the screen with a 600 ms fade, placed 100 above
    // this task's stored priorities.
    if (w->selection == kTitleSelectReturn) {
        StartFade(&w->fadeTask, nullptr, 600, 0, 0, 0, w->movePriority + 100, w->drawPriority + 100);
        SetTaskProc(task, FadeWait, nullptr);
        return kStepDone;
    }
    // All six tweens start together, but Outro steps them in stages, so a waiting pair does not
    // advance. The stages take about 400, 500 and 400 ms one after another.
    for (CTween* t : {&w->a, &w->b, &w->c, &w->d}) t->StartMs(400, 1, 0, 0);
    w->e.StartMs(500, 1, 5, 0);
    w->f.StartMs(500, 1, 0, 0);
    SetTaskProc(task, Outro, nullptr);
    return kStepDone;
}

StepResult Intro(CTaskInfo* task) {
    CTWork_TitleSelect* w = Work(task);
    if (w && !w->Intro(Ms())) SetTaskProc(task, Selection, nullptr);
    return kStepDone;
}

StepResult Loading(CTaskInfo* task) {
    CTWork_TitleSelect* w = Work(task);
    if (!w || !w->loader.Poll()) return kStepDone;
    w->SetUp();
    for (CTween* t : {&w->a, &w->b, &w->c, &w->d}) t->StartMs(500, 0, 1, 0);
    // Drawing is enabled only now, after SetUp has given the quads their textures and source
    // rectangles.
    SetTaskDrawProc(task, Draw, nullptr);
    SetTaskProc(task, Intro, nullptr);
    return kStepDone;
}

bool DeviceLost(CTaskInfo* task) { return IsTitleSelectTask(task); }

}  // namespace

// The index is clamped to 0 to 2, so rects must point to three rectangles. A quad without rects
// keeps its source rectangle.
void SelectQuadRect(CTitleSelectLogo* quad, LONG look) {
    quad->look = look;
    if (quad->rects) quad->SetSourceRect(quad->rects[std::clamp<LONG>(look, 0, 2)]);
}

CTWork_TitleSelect::~CTWork_TitleSelect() { loader.Clear(); }

// Needs the finished loader. Both logos start on the centre line on top of each other, and all
// quads start at alpha 0 so that the first frames show nothing before the intro fades them in.
void CTWork_TitleSelect::SetUp() {
    static bool logged = false;
    CTexture* bg = QuizPictureTexture(FindQuizPicture(&loader, kArchive, kBackground, &logged));
    CTexture* sheet = QuizPictureTexture(FindQuizPicture(&loader, kArchive, kLogos, &logged));
    background.SetTexture(bg);
    background.SetSourceRectF(0, 0, 800, 600);
    background.SetPivot(0, 0);
    background.SetPosition(0, 0);
    for (int i = 0; i < 2; ++i) {
        logos[i].SetTexture(sheet);
        logos[i].rects = kLogoRects[i];
        SelectQuadRect(&logos[i], 0);
        Place(logos[i], CentredLeft(logos[i]), 200);
    }
    titleLogo.SetTexture(sheet);
    titleLogo.SetSourceRect(kTitleRect);
    Place(titleLogo, CentredLeft(titleLogo), 18);
    returnButton.SetTexture(sheet);
    returnButton.rects = kReturnRects;
    SelectQuadRect(&returnButton, 0);
    Place(returnButton, 258, 478);
    background.SetAlpha(0);
    for (CTitleSelectLogo* q : {&logos[0], &logos[1], &titleLogo, &returnButton}) q->SetAlpha(0);
}

// Moves the logos apart as c and d go from 0 to 1, and together again on the way back. At 1 the
// first logo, 391 wide, has its left edge at 400 - 195.5 - 200 = 4.5, cut to 4; the second, 323
// wide, has its left edge at 238.5 + 218.5 = 457.
void CTWork_TitleSelect::SlideLogos() {
    const float w0 = static_cast<float>(logos[0].RectWidthF()), w1 = static_cast<float>(logos[1].RectWidthF());
    Place(logos[0], static_cast<LONG>((400 - w0 / 2) - 200 * c.GetValue()), 200);
    Place(logos[1], static_cast<LONG>((400 - w1 / 2) + (w1 / 2 + 57) * d.GetValue()), 200);
}

// Fades in the background, return button and title first, then the logos while they slide apart.
// False means both stages are over and the selection may start.
bool CTWork_TitleSelect::Intro(int ms) {
    if (StepStage(ms, a, b)) {
        background.SetAlpha(Alpha(a.GetValue()));
        returnButton.SetAlpha(Alpha(a.GetValue()));
        titleLogo.SetAlpha(Alpha(b.GetValue()));
        return true;
    }
    if (StepStage(ms, c, d)) {
        logos[0].SetAlpha(Alpha(c.GetValue()));
        logos[1].SetAlpha(Alpha(d.GetValue()));
        SlideLogos();
        return true;
    }
    return false;
}

bool CTWork_TitleSelect::Select() {
    // Looks are reset on each call, so a highlight lasts only while the pointer is on the item.
    for (CTitleSelectLogo* q : {&logos[0], &logos[1], &returnButton}) SelectQuadRect(q, 0);
    const bool byKey = MainInput().IsTrigger(kRight | kCancel) != 0;
    LONG item = -1;
    // The right button or the cancel key picks return wherever the pointer is. Such a pick needs
    // no hover and is confirmed in the same call.
    if (byKey || returnButton.HitTest()) {
        item = kTitleSelectReturn;
    } else {
        for (LONG i = 0; i < 2 && item < 0; ++i)
            if (logos[i].HitTest()) item = i;
    }
    if (item < 0) {
        sound.Reset();
        return false;
    }
    CTitleSelectLogo& quad = item == kTitleSelectReturn ? returnButton : logos[item];
    if (!byKey) {
        SelectQuadRect(&quad, 1);
        sound.Update(0, item);
        sound.PlayIfChanged(0);
        const DWORD decide = item == kTitleSelectReturn ? kLeft | kRight | kCancel : kLeft;
        if (!MainInput().IsTrigger(decide)) return false;
    }
    // Hovering has already recorded this item, so the record is reset before the decision sound is
    // requested for the same item.
    sound.Reset();
    sound.Update(0, item);
    sound.PlayIfChanged(1);
    SelectQuadRect(&quad, 2);
    selection = item;
    return true;
}

// Runs three stages: the logos slide together while the unchosen one fades, the chosen one grows
// towards scale 5 and fades, and finally the rest fades. A selection other than 0 or 1 has no
// outro and ends at once.
bool CTWork_TitleSelect::Outro(int ms) {
    if (selection != 0 && selection != 1) return false;
    CTitleSelectLogo& chosen = logos[selection];
    if (StepStage(ms, c, d)) {
        CTitleSelectLogo& other = logos[1 - selection];
        other.SetAlpha(Alpha((selection == 0 ? d : c).GetValue()));
        SlideLogos();
        return true;
    }
    if (StepStage(ms, e, f)) {
        chosen.SetScale(e.GetValue());
        chosen.SetAlpha(Alpha(f.GetValue()));
        return true;
    }
    if (StepStage(ms, a, b)) {
        background.SetAlpha(Alpha(a.GetValue()));
        returnButton.SetAlpha(Alpha(a.GetValue()));
        titleLogo.SetAlpha(Alpha(b.GetValue()));
        return true;
    }
    return false;
}

// Logo 0 sets mode 1, logo 1 sets mode 2 and return sets mode 0. The fade was started without a
// parent task, so it is killed here. With any other selection the mode stays as it was.
void CTWork_TitleSelect::Apply() {
    switch (selection) {
    case 0:
        SetApplicationMode(1);
        break;
    case 1:
        SetApplicationMode(2);
        break;
    case kTitleSelectReturn:
        SetApplicationMode(0);
        KillTask(fadeTask);
        fadeTask = nullptr;
        break;
    default:
        break;
    }
}

// Draws from back to front, so the second logo covers the first where they overlap.
void CTWork_TitleSelect::Draw() {
    background.DrawWithStoredTransform();
    returnButton.DrawWithStoredTransform();
    logos[0].DrawWithStoredTransform();
    logos[1].DrawWithStoredTransform();
    titleLogo.DrawWithStoredTransform();
}

StepResult TitleSelectStartStep(CTaskInfo* task) {
    CTWork_TitleSelect* w = Work(task);
    if (!w) return kStepDone;
    w->loader.AddRequest(kArchive, kBackground, true);
    w->loader.AddRequest(kArchive, kLogos, true);
    w->loader.Execute();
    SetTaskProc(task, Loading, nullptr);
    return kStepDone;
}

// Closes the screen without Apply, so the application mode is left unchanged.
StepResult TitleSelectCloseStep(CTaskInfo* task) {
    if (CTWork_TitleSelect* w = Work(task)) w->loader.Clear();
    ReleaseTaskWork(task);
    KillTask(task);
    return kStepDone;
}

bool IsTitleSelectTask(CTaskInfo* task) { return Work(task) != nullptr; }

bool ResetTitleSelectDevice(CTaskInfo* task) {
    if (!IsTitleSelectTask(task)) return false;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    return true;
}

HRESULT CreateTitleSelect(CTaskInfo** slot, CTaskInfo* parent, DWORD movePriority, DWORD drawPriority) {
    if (!slot) return E_INVALIDARG;
    auto* w = CreateQuizTask<CTWork_TitleSelect>(slot, parent, "", movePriority, drawPriority, TitleSelectStartStep, false);
    if (!w) return E_FAIL;
    CTaskInfo* task = *slot;
    // The priorities are kept in the work because Selection needs them later to place its fade
    // above this task.
    w->movePriority = movePriority;
    w->drawPriority = drawPriority;
    task->SetDeviceLostHook(DeviceLost);
    task->SetDeviceResetHook(ResetTitleSelectDevice);
    ShowTask(task);
    return S_OK;
}
