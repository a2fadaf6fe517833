/*
 * Plays a result board that counts from the start values to the final ones, stamps the outcome and
 * fades away. The task steps run StartLoad, WaitLoad, Intro, Count and Outro in that order, each
 * calling CResultWork methods that return true while they still need frames. WaitLoad calls SetUp
 * before StartIntro and only then installs the drawing step, so nothing is drawn before the
 * textures and numbers are ready. The methods change alphas, scales and values, and Draw turns
 * that state into a picture every frame.
 */
#include "Game/Result/ResultScreen.h"

#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/MainWindow/MainWindow.h"
#include "Lib/app/InputPlus.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/QuizCore/QuizPicture.h"
#include "Game/QuizCore/QuizTaskBase.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>

namespace {

constexpr char kArchive[] = "qG.qarc";
constexpr char kParts[] = "ResultParts.png";
constexpr char kNumbers[] = "ResultNumber.png";
constexpr DWORD kDecide = 0x1, kConfirm = 0x80, kFastForward = 0x1000;

// Left, top, right and bottom inside the parts picture. Entry 0 is the board and entry 1 the piece
// that is wiped in; 2 to 9 fade in one after another.
constexpr RECT kPartRects[10] = {{0, 26, 807, 356},    {0, 356, 369, 444},   {4, 452, 409, 494},
                                 {4, 505, 411, 548},   {4, 551, 411, 594},   {419, 394, 826, 435},
                                 {419, 435, 826, 474}, {419, 474, 826, 514}, {419, 518, 826, 562},
                                 {420, 565, 826, 608}};
constexpr POINT kPartOffsets[10] = {{0, 0},    {0, 0},    {14, 95},   {14, 135},  {14, 213},
                                    {419, 53}, {419, 94}, {419, 134}, {419, 173}, {419, 212}};
// Where each number sits in board coordinates. Numbers 8 and 6 share a row as whole seconds and
// hundredths, and so do 9 and 7.
constexpr POINT kAnchors[10] = {{321, 93},  {321, 131}, {321, 210}, {740, 50},  {740, 89},
                                {740, 130}, {755, 172}, {755, 211}, {692, 172}, {692, 211}};
// The part whose alpha each number copies during the intro, so 6 and 8 both follow part 8.
constexpr int kFollows[10] = {2, 3, 4, 5, 6, 7, 8, 9, 8, 9};
// The count-up each one waits for (-1: none): 0..5 in turn, 6 beside 5, then 8, 7, 9.
constexpr int kOrder[10] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 9};
// kOrder has to visit an entry after the one it waits for, which is why 8 comes before 7. A
// follower can then start in the same pass in which its predecessor ends.
constexpr int kWaitsFor[10] = {-1, 0, 1, 2, 3, 4, 4, 8, 6, 7};
// The first four values of an entry are a 40 by 40 cell, six cells to a row. SetUp passes the
// count 17 separately, so it must follow this array's size.
constexpr SMrvGlyphEntry kGlyphs[17] = {
    {0, 0, 40, 40, 22, 33, 7, 3},       {40, 0, 80, 40, 19, 32, 9, 3},     {80, 0, 120, 40, 24, 32, 9, 3},
    {120, 0, 160, 40, 23, 33, 9, 3},    {160, 0, 200, 40, 23, 32, 6, 3},   {200, 0, 240, 40, 24, 33, 9, 3},
    {0, 40, 40, 80, 22, 33, 6, 4},      {40, 40, 80, 80, 22, 33, 12, 4},   {80, 40, 120, 80, 23, 33, 9, 4},
    {120, 40, 160, 80, 22, 33, 10, 4},  {160, 40, 200, 80, 23, 31, 9, 5},  {200, 40, 240, 80, 23, 7, 9, 15},
    {0, 80, 40, 120, 28, 33, 5, 4},     {40, 80, 80, 120, 23, 33, 8, 4},   {80, 80, 120, 120, 16, 33, 11, 4},
    {120, 80, 160, 120, 16, 33, 11, 4}, {160, 80, 200, 120, 12, 22, 14, 10}};

LONG Ms() { return static_cast<LONG>(GetEffectFrameElapsed()); }
float Seconds() { return static_cast<float>(GetEffectFrameElapsed()) / 1000.0f; }
// The clamp keeps a tween value outside 0 to 1 from leaving the byte range in the cast; 0.5 gives
// 127.
BYTE Alpha(float v) { return static_cast<BYTE>(std::clamp(v * 255.0f, 0.0f, 255.0f)); }

CResultWork* Work(CTaskInfo* task) { return task ? dynamic_cast<CResultWork*>(task->GetWork()) : nullptr; }

StepResult DrawStep(CTaskInfo* task) {
    if (CResultWork* w = Work(task)) DrawInOwnScene([w] { w->Draw(); }, true);
    return kStepDone;
}

StepResult Outro(CTaskInfo* task) {
    if (!Work(task)->Outro(Ms(), Seconds())) KillTask(task);
    return kStepDone;
}

StepResult Count(CTaskInfo* task) {
    CResultWork* w = Work(task);
    if (w->CountUps(Ms())) return kStepDone;
    // Reached only when CountUps reports that it has finished, so the stamp does not start during
    // the counting frames.
    if (w->Stamp(Seconds())) return kStepDone;
    w->StartOutro();
    SetTaskProc(task, Outro, nullptr);
    return kStepDone;
}

StepResult Intro(CTaskInfo* task) {
    if (!Work(task)->Intro(Ms())) SetTaskProc(task, Count, nullptr);
    return kStepDone;
}

StepResult WaitLoad(CTaskInfo* task) {
    CResultWork* w = Work(task);
    if (!w->loader.Poll()) return kStepDone;
    w->SetUp();
    w->StartIntro();
    SetTaskProc(task, Intro, nullptr);
    SetTaskDrawProc(task, DrawStep, nullptr);
    return kStepDone;
}

StepResult StartLoad(CTaskInfo* task) {
    CResultWork* w = Work(task);
    // Board and stamp come from the archive only if the screen uses its own pictures; otherwise
    // SetUp takes the supplied textures. The digits are loaded either way.
    if (w->OwnPictures()) {
        w->loader.AddRequest(kArchive, kParts, true);
        w->loader.AddRequest(kArchive, w->StampName(), true);
    }
    w->loader.AddRequest(kArchive, kNumbers, false);  // only its picture, for the glyphs
    w->loader.Execute();
    SetTaskProc(task, WaitLoad, nullptr);
    return kStepDone;
}

}  // namespace

void CResultCountUp::Start(LONG ms, LONG from, LONG to) {
    duration_ = std::max<LONG>(ms, 0);
    elapsed_ = 0;
    from_ = from, to_ = to;
    value_ = duration_ > 0 && from != to ? from : to;
    // With equal ends or no duration the count is finished from the start, so an entry waiting for
    // it is not held up.
    if (value_ == to) elapsed_ = duration_;
}

bool CResultCountUp::Update(LONG ms) {
    if (MainInput().IsPress(kFastForward) || !g_GameSystemInf.IsUiAnimationOn()) elapsed_ = duration_;
    if (elapsed_ < duration_) elapsed_ = std::min(duration_, elapsed_ + ms);
    // The product is taken in 64 bits because a large difference times the elapsed time can exceed
    // a LONG. From 10 to 25, 100 of 300 ms gives 15. A zero duration takes the first branch and
    // never divides.
    value_ = elapsed_ >= duration_
                 ? to_
                 : from_ + static_cast<LONG>(static_cast<long long>(to_ - from_) * elapsed_ / duration_);
    return elapsed_ < duration_;
}

void ResultValues(const CQuizResultParam& r, LONG out[10]) {
    out[0] = static_cast<LONG>(r.clears);
    out[1] = static_cast<LONG>(r.failures);
    out[2] = static_cast<LONG>(r.clearRate);
    out[3] = static_cast<LONG>(r.questions);
    out[4] = static_cast<LONG>(r.correct);
    // Whole percent, rounded down: 7 of 9 gives 77. No questions gives 0 and avoids the division.
    out[5] = r.questions == 0 ? 0 : static_cast<LONG>(static_cast<double>(r.correct) / r.questions * 100);
    out[6] = static_cast<LONG>(r.totalTime % 1000 / 10);
    // Times are in milliseconds and split in two numbers: 12345 becomes 12 seconds in out[8] and
    // 34 hundredths in out[6], the last digit being dropped.
    out[7] = static_cast<LONG>(r.fastestTime % 1000 / 10);
    out[8] = static_cast<LONG>(r.totalTime / 1000);
    out[9] = static_cast<LONG>(r.fastestTime / 1000);
}

CResultWork::~CResultWork() {
    loader.Clear();
    // The numbers were given a pointer to glyphs, so they let go of it before it is released.
    for (CMrvNumberRender& n : numbers) n.ReleaseMembers();
    glyphs.Release();
}

void CResultWork::SetUp() {
    // The number picture is kept in system memory only: its entry has no video texture.
    CLoadRequest* numberPicture = loader.Find(kArchive, kNumbers);
    // A missing number picture is logged once and does not stop the screen.
    if (numberPicture && numberPicture->loaded && numberPicture->pair.system)
        glyphs.Load(numberPicture->pair.system.get(), kGlyphs, 17);
    else if (!missingLogged)
        missingLogged = true, Trace(TQ_HERE, kLogError, "error : %s", kNumbers);
    LONG from[10], to[10];
    ResultValues(start, from);
    ResultValues(final, to);
    for (int i = 0; i < 10; ++i) {
        numbers[i].SetResource(&glyphs);
        numbers[i].SetAlpha(0);
        numbers[i].SetValue(from[i], 0, 0);
        // The count is only armed here; its time advances in CountUps, after the intro. Until then
        // the numbers hold the start values.
        countUps[i].Start(300, from[i], to[i]);
    }
    CTexture* partTexture =
        OwnPictures() ? QuizPictureTexture(FindQuizPicture(&loader, kArchive, kParts, &missingLogged)) : supplied[0];
    for (int i = 0; i < 10; ++i) {
        parts[i].SetTexture(partTexture);
        parts[i].SetSourceRect(kPartRects[i]);
    }
    CTexture* stampTexture =
        OwnPictures() ? QuizPictureTexture(FindQuizPicture(&loader, kArchive, StampName(), &missingLogged)) : supplied[1];
    const RECT stampRect = final.cleared ? RECT{3, 4, 510, 510} : RECT{0, 0, 512, 512};
    for (CMrvTLSquareRender& s : stamps) {
        s.SetTexture(stampTexture);
        s.SetSourceRect(stampRect);
        s.SetVisible(0);
        // The pivot is the middle of the source rectangle, 253 by 253 for a clear and 256 by 256
        // otherwise, so the stamp scales around its centre at 400, 300.
        s.SetPivot((stampRect.right - stampRect.left) / 2, (stampRect.bottom - stampRect.top) / 2);
        s.SetPosition(400, 300);
    }
}

void CResultWork::StartIntro() {
    partFades[0].Start(400, 0, 255);
    parts[0].SetAlpha(0);
    // This one counts a width in pixels, not an alpha: the source rectangle grows from 0 to the
    // full 369.
    partFades[1].Start(400, 0, 369);
    parts[1].SetSourceRectF(0, 356, 0, 444);
    for (int i = 2; i < 10; ++i) {
        partFades[i].Start(400, 0, 255);
        parts[i].SetAlpha(0);
        parts[i].SetSourceRect(kPartRects[i]);
    }
    for (CTween& t : stampTweens) t.StartMs(400, 0, 1, -10);
}

bool CResultWork::Intro(LONG ms) {
    // The phases are chained by early returns: the board fades in alone, then part 1 is wiped in,
    // then the rest follow.
    if (partFades[0].Update(ms)) {
        parts[0].SetAlpha(static_cast<BYTE>(partFades[0].GetValue()));
        return true;
    }
    parts[0].SetAlpha(static_cast<BYTE>(partFades[0].GetValue()));
    const bool wiping = partFades[1].Update(ms);
    parts[1].SourceRect().right = static_cast<float>(partFades[1].GetValue());
    if (wiping) return true;
    for (int i = 2; i < 10; ++i) {
        // A part starts once its predecessor has less than 300 of its 400 ms left, so the fades
        // overlap and begin a little over 100 ms apart.
        if (i > 2 && partFades[i - 1].StepsLeft() >= 300) continue;
        partFades[i].Update(ms);
        parts[i].SetAlpha(static_cast<BYTE>(partFades[i].GetValue()));
    }
    for (int i = 0; i < 10; ++i) numbers[i].SetAlpha(parts[kFollows[i]].param.Alpha());
    return std::any_of(std::begin(partFades), std::end(partFades), [](const CCountDown& c) { return c.IsRunning(); });
}

bool CResultWork::CountUps(LONG ms) {
    for (int i : kOrder) {
        if (kWaitsFor[i] >= 0 && countUps[kWaitsFor[i]].IsRunning()) continue;
        countUps[i].Update(ms);
        // Requests the sound only in frames where the shown value really changes, so it is
        // compared before SetValue.
        if (numbers[i].GetValue() != countUps[i].GetValue()) RequestSystemSe(9);
        numbers[i].SetValue(countUps[i].GetValue(), 0, 0);
    }
    return countUps[9].IsRunning();
}

bool CResultWork::Stamp(float seconds) {
    stamps[0].SetVisible(1);
    const int first = stampTweens[0].Step(seconds);
    // Shrinks from ten times the size to normal; halfway the scale is 5.5.
    const float s0 = 10 - stampTweens[0].GetValue() * 9;
    stamps[0].SetScaleX(s0), stamps[0].SetScaleY(s0);
    if (first) return true;
    // Stamp runs again every frame while the second stamp grows, so the flag limits the sound to
    // one request.
    if (!stampSound) {
        stampSound = true;
        RequestSe(1, final.cleared ? 8 : 7, false, 0, 256);
    }
    stamps[1].SetVisible(1);
    const int ring = stampTweens[1].Step(seconds);
    // The second stamp is a ghost that grows from 1 to 3 times the size while it fades; halfway it
    // is at scale 2 and alpha 128.
    const float s1 = stampTweens[1].GetValue() * 2 + 1;
    stamps[1].SetScaleX(s1), stamps[1].SetScaleY(s1);
    stamps[1].SetAlpha(static_cast<BYTE>(255 - Alpha(stampTweens[1].GetValue())));
    if (ring) return true;
    stamps[1].SetVisible(0);
    return false;
}

void CResultWork::StartOutro() {
    // All three are armed together, but Outro steps them one after another, so none loses time
    // while it waits.
    pause.StartMs(1000, 0, 1, 0);
    boardFade.StartMs(400, 0, 1, 0);
    stampFade.StartMs(400, 1, 0, 0);
}

bool CResultWork::Outro(LONG ms, float seconds) {
    if (pause.StepSkippableMs(ms)) return true;
    const int fading = stampFade.Step(seconds);
    stamps[0].SetAlpha(Alpha(stampFade.GetValue()));
    if (fading) return true;
    if (MainInput().IsTrigger(kDecide | kConfirm)) stamps[0].SetVisible(0);
    // The visible flag doubles as the state. The stamp has already faded to alpha 0, and the board
    // stays until a decide or confirm trigger hides the stamp; later frames then go on to the
    // board's fade.
    if (stamps[0].param.visible) return true;
    const int out = boardFade.StepSkippableMs(ms);
    const BYTE a = static_cast<BYTE>(255 - Alpha(boardFade.GetValue()));
    for (CMrvTLSquareRender& p : parts) p.SetAlpha(a);
    for (CMrvNumberRender& n : numbers) n.SetAlpha(a);
    return out != 0;
}

void CResultWork::Draw() {
    const bool fastest = final.fastestTime != 0;
    if (board.visible) {
        SMrvDrawParam b = board;
        b.x += board.pivotX;
        b.y += board.pivotY;
        for (int i = 0; i < 10; ++i) {
            // The part's alpha is saved and put back around TakeBlock, so the fades of the single
            // parts survive the board's shared transform.
            const BYTE a = parts[i].param.Alpha();
            parts[i].TakeBlock(b, -kPartOffsets[i].x, -kPartOffsets[i].y);
            parts[i].SetAlpha(a);
            CMrvNumberRender& n = numbers[i];
            n.param.x = b.x, n.param.y = b.y;
            // The pivot is expressed relative to the number's anchor, so numbers turn and scale
            // about the board's pivot. With board x 0 and pivotX 400, number 0 gets x 400 and
            // pivot 79, which places it at 321.
            n.param.pivotX = board.pivotX - kAnchors[i].x;
            n.param.pivotY = board.pivotY - kAnchors[i].y;
            n.param.angle = board.angle;
            n.param.scaleX = board.scaleX, n.param.scaleY = board.scaleY;
        }
        // A fastest time of 0 means there is none, so part 9 and numbers 7 and 9 are left out.
        // Numbers are drawn after all parts, and the stamps last, on top.
        for (int i = 0; i < 10; ++i)
            if (i != 9 || fastest) parts[i].DrawWithStoredTransform();
        for (int i = 0; i < 10; ++i)
            if (fastest || (i != 7 && i != 9)) numbers[i].Draw();
    }
    for (CMrvTLSquareRender& s : stamps) s.DrawWithStoredTransform();
}

HRESULT CreateResultScreen(CTaskInfo** slot, CTaskInfo* parent, LONG movePriority, LONG drawPriority,
                           const CQuizResultParam* start, const CQuizResultParam* final, CVTexture* const* textures,
                           SQuizCharaRecord* characterRecord, LONG value) {
    SetAppPhase(0);
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    auto* w = task ? dynamic_cast<CResultWork*>(AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<CResultWork>()))
                   : nullptr;
    // Needs the work object and both parameter sets. On failure the new task is deleted again, and
    // S_OK is returned on this path as well.
    if (!w || !start || !final) {
        if (task) DeleteTask(task, __FILE__, __LINE__);
        Trace(TQ_HERE, kLogError, "error");
        return S_OK;
    }
    // Both parameter sets are copied, so the caller's may go away. The character record stays a
    // plain pointer, and textures, if given, must have two entries: parts, then stamp.
    w->start = *start;
    w->final = *final;
    if (textures) w->supplied[0] = textures[0], w->supplied[1] = textures[1];
    w->characterRecord = characterRecord;
    w->value = value;
    SetTaskProc(task, StartLoad, nullptr);
    SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    SetTaskMovePriority(task, static_cast<DWORD>(movePriority));
    SetTaskDrawPriority(task, static_cast<DWORD>(drawPriority));
    ShowTask(task);
    RegisterTask(parent, task, 1);
    task->SetReleaseCallback(ReleaseWorkAndKill);
    return S_OK;
}
