/*
 * Lets the player pick one of six characters from cards laid out in a grid. One task runs FadeIn,
 * Choose, Centre and Finish in turn; each step calls the method of the same name on the shared
 * CCharaSelectWork and moves on when that reports its end. The cards appear one after another,
 * react to the pointer, glide to the centre, and the chosen one fades out after its voice. The
 * outcome is written into the caller's SCharaSelectParam, which must outlive the task.
 */
#include "Game/CharaSelect/CharaSelect.h"

#include "Common/EffectControl/EffectFrame.h"
#include "Common/MainWindow/MainWindow.h"
#include "Lib/app/InputPlus.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/QuizCore/QuizConfig.h"
#include "Game/QuizCore/QuizPicture.h"
#include "Game/QuizCore/QuizTaskBase.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>

namespace {

constexpr char kArchive[] = "QG.qarc";
constexpr DWORD kDecide = 0x1, kCancel = 0x2;
constexpr RECT kPlate{819, 140, 1003, 313};
constexpr RECT kMark{815, 0, 995, 128};
// Indexed by look - 1: idle, pointed at, chosen.
constexpr RECT kFrames[3] = {{0, 684, 202, 905}, {404, 684, 606, 905}, {202, 684, 404, 905}};
// The first row is used for the idle look, the second for both others; the column is the character
// number minus 1. kNames is laid out the same way.
constexpr RECT kFaces[2][6] = {
    {{0, 166, 180, 332}, {713, 338, 895, 508}, {636, 0, 794, 163}, {359, 168, 536, 338}, {344, 0, 490, 159},
     {0, 0, 172, 157}},
    {{180, 166, 359, 332}, {713, 168, 895, 338}, {794, 0, 952, 163}, {536, 168, 713, 338}, {490, 0, 636, 159},
     {172, 0, 344, 157}}};
constexpr RECT kNames[2][6] = {
    {{126, 359, 246, 386}, {345, 359, 373, 388}, {247, 359, 344, 387}, {0, 359, 125, 387}, {374, 359, 437, 389},
     {438, 359, 504, 389}},
    {{126, 386, 246, 413}, {345, 388, 373, 417}, {247, 387, 344, 418}, {0, 386, 125, 413}, {374, 389, 437, 419},
     {438, 389, 504, 419}}};

LONG Ms() { return static_cast<LONG>(GetEffectFrameElapsed()); }
LONG W(const CMrvTLSquareRender& q) { return q.RectWidthF(); }
LONG H(const CMrvTLSquareRender& q) { return q.RectHeightF(); }

CCharaSelectWork* Work(CTaskInfo* task) { return task ? dynamic_cast<CCharaSelectWork*>(task->GetWork()) : nullptr; }

StepResult DrawFaces(CTaskInfo* task) {
    if (CCharaSelectWork* w = Work(task)) DrawInOwnScene([w] { w->Draw(); });
    return kStepDone;
}

// The result is written before the task is killed, and both procedures are emptied first so that
// the dying task neither moves nor draws again.
StepResult Finish(CTaskInfo* task) {
    CCharaSelectWork* w = Work(task);
    if (w->Finish(Ms())) return kStepDone;
    w->WriteResult();
    SetTaskProc(task, EmptyTaskStep, nullptr);
    SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    KillTask(task);
    return kStepDone;
}

// The voice starts once, when the cards have arrived, and Finish waits for it. Quiz records count
// from 1 while chosen counts from 0, hence the + 1; without a record there is simply no voice.
StepResult Centre(CTaskInfo* task) {
    CCharaSelectWork* w = Work(task);
    if (w->Centre(Ms())) return kStepDone;
    if (w->chosen >= 0)
        if (const SQuizCharaRecord* r = GetQuizCharaRecord(w->chosen + 1)) PlayVoiceById(r->selectVoice);
    SetTaskProc(task, Finish, nullptr);
    return kStepDone;
}

StepResult Cancelled(CTaskInfo* task) {
    Work(task)->WriteResult();
    Make01SoundCall_C();
    return kStepDone;
}

// The method gives -1 for cancel, 0 to stay and 1 when decided. The 1 comes one call after the
// click, not in the same one. StartCentre must run before the switch, because Centre only advances
// the movements it starts.
StepResult Choose(CTaskInfo* task) {
    CCharaSelectWork* w = Work(task);
    const int r = w->Choose();
    if (r < 0) SetTaskProc(task, Cancelled, nullptr);
    if (r > 0) {
        w->StartCentre();
        SetTaskProc(task, Centre, nullptr);
    }
    return kStepDone;
}

StepResult FadeIn(CTaskInfo* task) {
    if (!Work(task)->FadeIn(Ms())) SetTaskProc(task, Choose, nullptr);
    return kStepDone;
}

}  // namespace

void Make01SoundCall_C() { RequestBgm(0, 0, false, 0, 256); }

// Needs character to be set already. Character 4 with look 3 takes kFrames[2], kFaces[1][3] and
// kNames[1][3]; values out of range are clamped.
void SCharaFaceItem::SetLook(LONG l) {
    look = std::clamp<LONG>(l, 1, 3);
    const int hover = look == 1 ? 0 : 1;
    const int c = std::clamp<LONG>(character, 1, 6) - 1;
    frame.SetSourceRect(kFrames[look - 1]);
    face.SetSourceRect(kFaces[hover][c]);
    name.SetSourceRect(kNames[hover][c]);
}

// The array is the painting order, from the plate at the back to the mark in front, with offsets
// from the card's corner. The face is centred on the plate and its lower edge lies at 181: a 180 x
// 166 face on the 184 wide plate goes to 11 + 92 - 90 = 13 and 181 - 166 = 15.
void SCharaFaceItem::Draw() {
    const LONG fw = W(frame);
    const struct {
        CMrvTLSquareRender* quad;
        LONG dx, dy;
    } order[] = {
        {&plate, 11, 10},
        {&face, 11 + W(plate) / 2 - W(face) / 2, std::max<LONG>(0, 181 - H(face))},
        {&frame, 0, 0},
        {&name, fw / 2 - W(name) / 2, 180},
        {&mark, 5, 20},
    };
    for (const auto& o : order) {
        // Each quad's own visibility is kept across TakeBlock; for the mark it carries the choice
        // made from markMask in SetUp.
        const LONG visible = o.quad->param.visible;
        o.quad->TakeBlock(block, -o.dx, -o.dy);
        o.quad->SetVisible(visible);
        o.quad->DrawWithStoredTransform();
    }
}

void CCharaSelectWork::SetUp() {
    static bool logged = false;
    CTexture* bg = QuizPictureTexture(FindQuizPicture(param->textureLoader, kArchive, "CharaSelectBG.png", &logged));
    CTexture* pics = QuizPictureTexture(FindQuizPicture(param->textureLoader, kArchive, "CharaSelectFace.png", &logged));
    if (!bg || !pics) return;
    for (int i = 0; i < 6; ++i) {
        SCharaFaceItem& f = faces[i];
        f.character = i + 1;
        for (CMrvTLSquareRender* q : {&f.plate, &f.frame, &f.mark}) q->SetTexture(bg);
        for (CMrvTLSquareRender* q : {&f.face, &f.name}) q->SetTexture(pics);
        f.plate.SetSourceRect(kPlate);
        f.mark.SetSourceRect(kMark);
        // Bit i belongs to character i + 1, so a mask of 5 marks characters 1 and 3.
        f.mark.SetVisible((param->markMask >> i & 1) ? 1 : 0);
        f.SetLook(1);
        fadeIns[i].StartMs(300, 0, 1, 0);
        f.block.SetAlpha(0);
        // Comes after SetLook, since Place measures the frame by its source rectangle.
        Place(i, 0);
    }
}

// Three columns and two rows. With a 202 x 221 frame, card 4 lies at x = 70 + 236 = 306 and y = 75
// + 239 = 314, plus dy.
void CCharaSelectWork::Place(int i, LONG dy) {
    SCharaFaceItem& f = faces[i];
    f.block.x = 70 + (i % 3) * (W(f.frame) + 34);
    f.block.y = 75 + (i / 3) * (H(f.frame) + 18) + dy;
}

// A card starts moving only when the one before it has reached 0.6, which staggers them. The value
// drives both effects: at 0.6 a card is 18 pixels down with alpha 153, and it comes to rest 30
// pixels below its grid place.
bool CCharaSelectWork::FadeIn(LONG ms) {
    bool running = false;
    for (int i = 0; i < 6; ++i) {
        if (i == 0 || fadeIns[i - 1].GetValue() >= 0.6f) fadeIns[i].StepSkippableMs(ms);
        running = running || fadeIns[i].IsRunning();
        const float v = fadeIns[i].GetValue();
        Place(i, static_cast<LONG>(v * 30));
        faces[i].block.SetAlpha(static_cast<BYTE>(std::clamp(v * 255.0f, 0.0f, 255.0f)));
    }
    return running;
}

int CCharaSelectWork::Choose() {
    // Tested before decided, so a cancel in the call right after the click still wins.
    if (MainInput().IsTrigger(kCancel)) {
        chosen = -1;
        return -1;
    }
    if (decided) return 1;
    // All cards go back to idle on each call, and then at most one is raised again, so no
    // highlight is left behind.
    for (SCharaFaceItem& f : faces) f.SetLook(1);
    int hit = -1;
    for (int i = 0; i < 6 && hit < 0; ++i) {
        // The frame takes over the card's current position before it is tested, as the block is
        // what moves.
        faces[i].frame.TakeBlock(faces[i].block);
        if (faces[i].frame.HitTest()) hit = i;
    }
    if (hit < 0) {
        // Forgets the last card, so that pointing at it again counts as a change and sounds again.
        sound.Reset();
        return 0;
    }
    if (MainInput().IsTrigger(kDecide)) {
        // Pointing at the card has already recorded the same index; without the reset the click
        // would not count as a change.
        sound.Reset();
        sound.Update(0, hit);
        sound.PlayIfChanged(1);
        chosen = hit;
        faces[hit].SetLook(3);
        decided = 1;
    } else {
        sound.Update(0, hit);
        sound.PlayIfChanged(0);
        faces[hit].SetLook(2);
    }
    return 0;
}

// The targets are top left corners that centre a card on (400, 300): a 202 x 221 frame ends at
// (299, 190). fadeOut is only prepared here and does not advance before Finish.
void CCharaSelectWork::StartCentre() {
    for (int i = 0; i < 6; ++i) {
        const SCharaFaceItem& f = faces[i];
        moveX[i].StartMs(450, static_cast<float>(f.block.x), static_cast<float>(400 - W(f.frame) / 2), 0);
        moveY[i].StartMs(450, static_cast<float>(f.block.y), static_cast<float>(300 - H(f.frame) / 2), 0);
    }
    fadeOut.Start(450, 255, 0);
}

bool CCharaSelectWork::Centre(LONG ms) {
    bool running = false;
    for (int i = 0; i < 6; ++i) {
        // The step stands to the left of ||, so it runs even when running is already true;
        // swapped, the remaining movements would stand still.
        running = moveX[i].StepSkippableMs(ms) != 0 || running;
        running = moveY[i].StepSkippableMs(ms) != 0 || running;
        faces[i].block.x = static_cast<LONG>(moveX[i].GetValue());
        faces[i].block.y = static_cast<LONG>(moveY[i].GetValue());
    }
    return running;
}

bool CCharaSelectWork::Finish(LONG ms) {
    if (MainInput().GetTriggerWord()) RequestVoice(0, 0, 0, false, 0);
    // Returns before fadeOut is updated, so the fade begins only once the voice is over.
    if (IsVoicePlaying()) return true;
    const bool running = fadeOut.Update(ms);
    for (int i = 0; i < 6; ++i) faces[i].block.SetAlpha(i == chosen ? static_cast<BYTE>(fadeOut.GetValue()) : 0);
    return running;
}

// Result 2 means cancelled and leaves mode and character alone; 1 means chosen, with the character
// counted from 1 and the other mode bits kept.
void CCharaSelectWork::WriteResult() {
    if (chosen < 0) {
        param->result = 2;
        return;
    }
    param->mode |= 2;
    param->result = 1;
    param->character = chosen + 1;
}

// The chosen card comes last because all six end up on the same spot and it has to lie on top.
void CCharaSelectWork::Draw() {
    for (int i = 0; i < 6; ++i)
        if (i != chosen) faces[i].Draw();
    if (chosen >= 0 && chosen < 6) faces[chosen].Draw();
}

HRESULT CreateCharaSelect(CTaskInfo** slot, CTaskInfo* parent, SCharaSelectParam* param) {
    SetAppPhase(0);
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    auto* w = task ? dynamic_cast<CCharaSelectWork*>(AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<CCharaSelectWork>()))
                   : nullptr;
    if (!w || !param) {
        if (task) DeleteTask(task, __FILE__, __LINE__);
        Trace(TQ_HERE, kLogError, "error");
        return S_OK;
    }
    // The work only borrows param, and SetUp below already reads its texture loader and mark mask.
    w->param = param;
    SetTaskMovePriority(task, static_cast<DWORD>(param->movePriority + 10));
    SetTaskDrawPriority(task, static_cast<DWORD>(param->drawPriority + 10));
    w->SetUp();
    SetTaskProc(task, FadeIn, nullptr);
    SetTaskDrawProc(task, DrawFaces, nullptr);
    ShowTask(task);
    RegisterTask(parent, task, 1);
    return S_OK;
}
