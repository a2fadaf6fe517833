/*
 * Runs the selection dialogue as one task whose step function is replaced as it moves on: load the
 * pictures, fade in the background and slide in the prompt plate, then run a small state machine.
 * The child screens get a pointer to the work's own param. Run polls param.result there, swapping
 * the prompt on 1 and starting the closing fade on 2. Afterwards the members are released but the
 * choices in param are kept, so they can still be read while the task has its work.
 */
#include "Game/CharaSelectWork/CharaSelectWork.h"

#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/CharaSelect/CharaSelect.h"
#include "Game/QuizCore/QuizPicture.h"
#include "Game/QuizCore/QuizTaskBase.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr char kArchive[] = "QG.qarc";
constexpr char kBackground[] = "CharaSelectBG.png";
constexpr char kAskMethod[] = "回答方法を選択してください。";
constexpr char kAskWho[] = "誰を選択しますか？";
constexpr RECT kPlate{0, 613, 526, 679};

LONG Ms() { return static_cast<LONG>(GetEffectFrameElapsed()); }

CCharaSelectCtrlWork* Work(CTaskInfo* task) {
    return task ? dynamic_cast<CCharaSelectCtrlWork*>(task->GetWork()) : nullptr;
}

StepResult DrawControl(CTaskInfo* task) {
    if (CCharaSelectCtrlWork* w = Work(task)) DrawInOwnScene([w] { w->Draw(); });
    return kStepDone;
}

StepResult Run(CTaskInfo* task) {
    CCharaSelectCtrlWork* w = Work(task);
    if (w->state < 0) {
        // End: the screens and pictures go, the music stops; the task waits for its owner.
        w->ReleaseMembers();
        RequestBgm(0, 0, false, 0, 256);
        // With both steps emptied the release runs once from here, and Draw is no longer called on
        // pictures that are gone.
        SetTaskProc(task, EmptyTaskStep, nullptr);
        SetTaskDrawProc(task, EmptyTaskStep, nullptr);
        return kStepDone;
    }
    switch (w->state) {
    case 0:
        w->WaitForChoice(Ms());
        break;
    case 1:
        w->SwapPrompt(Ms());
        break;
    case 2:
        w->ShowPrompt(Ms());
        break;
    case 3:
        w->WaitForFade(Ms());
        break;
    default:
        break;
    }
    return kStepDone;
}

StepResult FadeIn(CTaskInfo* task) {
    CCharaSelectCtrlWork* w = Work(task);
    if (w->FadeIn(Ms())) return kStepDone;
    w->CreateScreens(0, 1);
    SetTaskProc(task, Run, nullptr);
    return kStepDone;
}

// Polls until the loader is done. The draw step is installed only after SetUp, so nothing is drawn
// before the textures are assigned.
StepResult WaitLoad(CTaskInfo* task) {
    CCharaSelectCtrlWork* w = Work(task);
    if (!w->loader.Poll()) return kStepDone;
    w->SetUp();
    SetTaskProc(task, FadeIn, nullptr);
    SetTaskDrawProc(task, DrawControl, nullptr);
    return kStepDone;
}

StepResult StartLoad(CTaskInfo* task) {
    CCharaSelectCtrlWork* w = Work(task);
    // The parts picture is not used by this work itself: the question select looks it up through
    // param.textureLoader.
    for (const char* name : {kBackground, "CharaSelectFace.png", "QuestionSelectParts.png"})
        w->loader.AddRequest(kArchive, name, true);
    w->loader.Execute();
    SetTaskProc(task, WaitLoad, nullptr);
    return kStepDone;
}

}  // namespace

// Run calls this at the end and the destructor calls it again, hence the cleared pointers. The
// character and question set in param are left for GetCharaSelectResult, and state -1000 makes
// IsCharaSelectCtrlAlive return false.
void CCharaSelectCtrlWork::ReleaseMembers() {
    loader.Clear();
    KillTask(charaTask);
    KillTask(questionTask);
    KillTask(fadeTask);
    charaTask = questionTask = fadeTask = nullptr;
    prompt.text.Release();
    background.SetTexture(nullptr);
    prompt.plate.SetTexture(nullptr);
    param.textureLoader = nullptr;
    state = -1000;
}

void CCharaSelectCtrlWork::SetUp() {
    static bool logged = false;
    CTexture* bg = QuizPictureTexture(FindQuizPicture(&loader, kArchive, kBackground, &logged));
    if (!bg) return;
    background.SetTexture(bg);
    background.SetAlpha(0);
    background.SetSourceRectF(1, 1, 801, 601);
    background.SetPivot(0, 0);
    backgroundFade.Start(400, 0, 255);
    param.textureLoader = &loader;
    const char* text = nullptr;
    if (param.mode & 2) text = kAskMethod;
    // Tested second so that the character prompt wins when both bits are set.
    if (param.mode & 1) text = kAskWho;
    if (text) {
        prompt.plate.SetTexture(bg);
        prompt.plate.SetSourceRect(kPlate);
        SetPrompt(text);
        // No step updates textAlpha during the opening, so the fade that SetPrompt has just begun
        // is finished at once.
        prompt.textAlpha.Finish();
    }
    // The plate is 526 by 66, so x is 400 - 263 = 137 and y starts at -66, just above the screen,
    // before sliding to 20.
    prompt.block.x = 400 - (kPlate.right - kPlate.left) / 2;
    prompt.block.y = -(kPlate.bottom - kPlate.top);
    promptSlide.Start(350, static_cast<SHORT>(-(kPlate.bottom - kPlate.top)), 20);
}

void CCharaSelectCtrlWork::SetPrompt(const char* text) {
    prompt.text.Release();
    prompt.text.SetText(text, 24, 600);
    prompt.textAlpha.Start(400, 0, 255);
}

// Returns true while anything still moves. The plate does not start until the background fade has
// ended.
bool CCharaSelectCtrlWork::FadeIn(LONG ms) {
    const bool fading = backgroundFade.Update(ms);
    background.SetAlpha(static_cast<BYTE>(backgroundFade.GetValue()));
    if (fading) return true;
    const bool sliding = promptSlide.Update(ms);
    prompt.block.y = promptSlide.GetValue();
    return sliding;
}

// Each mode bit is cleared after its screen is requested, so a later call does not request it
// twice. The screens work on this work's param, which therefore has to outlive them.
void CCharaSelectCtrlWork::CreateScreens(LONG waiting, LONG noCancel) {
    if (param.mode & 1) {
        CreateCharaSelect(&charaTask, self, &param);
        param.mode &= ~1u;
    }
    if (param.mode & 2) {
        CreateQuestionSelect(&questionTask, self, &param, waiting, noCancel);
        param.mode &= ~2u;
    }
}

void CCharaSelectCtrlWork::WaitForChoice(LONG) {
    if (param.result == 1) {
        prompt.textAlpha.Start(400, 255, 0);
        state = 1;
        CreateScreens(1, 0);
    } else if (param.result == 2) {
        StartFade(&fadeTask, nullptr, 800, 0, 0, 0, static_cast<DWORD>(param.movePriority + 100),
                  static_cast<DWORD>(param.drawPriority + 100));
        state = 3;
    }
}

void CCharaSelectCtrlWork::SwapPrompt(LONG ms) {
    const bool running = prompt.textAlpha.Update(ms);
    prompt.text.SetAlpha(static_cast<BYTE>(prompt.textAlpha.GetValue()));
    if (running) return;
    SetPrompt(kAskMethod);
    state = 2;
}

void CCharaSelectCtrlWork::ShowPrompt(LONG ms) {
    const bool running = prompt.textAlpha.Update(ms);
    prompt.text.SetAlpha(static_cast<BYTE>(prompt.textAlpha.GetValue()));
    if (running) return;
    state = 0;
    // Without this reset WaitForChoice would see the same 1 again and restart the prompt swap.
    param.result = 0;
    if (questionTask) ActivateQuestionSelect(questionTask, 0);
}

void CCharaSelectCtrlWork::WaitForFade(LONG) {
    if (!IsFadeRunning(fadeTask)) state = -1;
}

void CCharaSelectCtrlWork::Draw() {
    background.DrawWithStoredTransform();
    if (!prompt.plate.GetTexture()) return;
    prompt.plate.TakeBlock(prompt.block);
    prompt.plate.DrawWithStoredTransform();
    const SIZE size = prompt.text.Measure();
    const LONG pw = prompt.plate.RectWidthF();
    prompt.text.param.x = prompt.block.x;
    prompt.text.param.y = prompt.block.y;
    // The pivot is subtracted from the position. A text 300 wide gives 150 - 263 - 10 = -123, so
    // it starts 123 right of the plate's edge and is centred 10 pixels right of the plate's
    // middle.
    prompt.text.param.pivotX = prompt.block.pivotX + size.cx / 2 - pw / 2 - 10;
    prompt.text.param.pivotY = prompt.block.pivotY - 20;
    prompt.text.param.angle = prompt.block.angle;
    prompt.text.param.scaleX = prompt.block.scaleX;
    prompt.text.param.scaleY = prompt.block.scaleY;
    // RGB comes from the plate's block but alpha from the text's own fade, so the words can change
    // while the plate stays as it is.
    prompt.text.param.color = (prompt.block.color & 0xFFFFFFu) | static_cast<DWORD>(prompt.textAlpha.GetValue() & 0xFF) << 24;
    prompt.text.SetColor();
    prompt.text.Draw();
}

// The caller's struct is copied and not written to, so the choices have to be fetched with
// GetCharaSelectResult.
HRESULT CreateCharaSelectCtrl(CTaskInfo** slot, CTaskInfo* parent, const SCharaSelectParam* param) {
    SetAppPhase(0);
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    auto* w = task ? dynamic_cast<CCharaSelectCtrlWork*>(
                         AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<CCharaSelectCtrlWork>()))
                   : nullptr;
    if (!w || !param) {
        if (task) DeleteTask(task, __FILE__, __LINE__);
        Trace(TQ_HERE, kLogError, "error");
        return S_OK;
    }
    w->param = *param;
    SetTaskMovePriority(task, static_cast<DWORD>(param->movePriority));
    SetTaskDrawPriority(task, static_cast<DWORD>(param->drawPriority));
    SetTaskProc(task, StartLoad, nullptr);
    SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    ShowTask(task);
    RegisterTask(parent, task, 1);
    w->self = task;
    RequestBgm(1, 13, true, 0, 256);
    return S_OK;
}

bool IsCharaSelectCtrlAlive(CTaskInfo* task) {
    CCharaSelectCtrlWork* w = Work(task);
    return w && w->state != -1000;
}

HRESULT GetCharaSelectResult(CTaskInfo* task, LONG* character, LONG* questionSet) {
    if (CCharaSelectCtrlWork* w = Work(task)) {
        if (character) *character = w->param.character;
        if (questionSet) *questionSet = w->param.questionSet;
    }
    return S_OK;
}
