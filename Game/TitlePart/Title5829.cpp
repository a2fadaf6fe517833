/*
 * Plays the title's opening as a chain of timed phases and later carries out the choice made in
 * the menu. Loading waits for two images, then the opening step moves opacity, rise and the two
 * key sequencers along the clock, and the draw proc turns the same work fields into a picture.
 * When the opening ends, the menu task is created and the title idles behind it. The menu stores a
 * choice in the title's work and calls TitleMenu_FadeThen; after the fade the stored follow-up
 * step posts a result to the parent task or quits.
 */
#include "Game/TitlePart/Title5829.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Lib/app/HResult.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr const char* kTitleArchive = "gd.arc";
constexpr const char* kTitleFile = "Title.4ag";
constexpr DWORD kTitleMovePriority = 100, kTitleDrawPriority = 0x8000001;
// Milliseconds, indexed by phase number; entry 0 stands for the loading phase, which is not timed.
// Entries 1 to 6 are used as divisors and must stay above zero. TitleScreen_Draw repeats 368 and
// 384 as literals, so they have to change together with this table.
constexpr DWORD kPhaseDurations[7] = {0, 1000, 2000, 368, 384, 1600, 400};

// Rectangles of image 1 as {x, y, width, height}.
constexpr RECT Box(LONG x, LONG y, LONG w, LONG h) { return RECT{x, y, x + w, y + h}; }
constexpr RECT kBackground = Box(1, 1, 800, 600);
constexpr RECT kEmblem = Box(898, 603, 96, 63);
constexpr POINT kEmblemAt{573, 80};
// The right edges, 1 + 619 = 620 in the image and 97 + 619 = 716 on the screen, appear again as
// literals in the phase 4 wipe of TitleScreen_Draw, so moving the logo means changing both places.
constexpr RECT kLogo = Box(1, 603, 619, 226);
constexpr POINT kLogoAt{97, 53};
constexpr POINT kOrnamentAt[4] = {{82, 112}, {257, 105}, {439, 121}, {609, 106}};
constexpr RECT kOrnamentsB[4] = {Box(900, 1, 94, 120), Box(900, 123, 93, 123), Box(900, 248, 82, 86),
                                 Box(900, 336, 95, 120)};
constexpr RECT kOrnamentsA[4] = {Box(803, 1, 94, 120), Box(803, 123, 93, 123), Box(803, 248, 82, 86),
                                 Box(803, 336, 95, 120)};
constexpr RECT kMarks[3] = {Box(898, 668, 57, 56), Box(898, 726, 57, 56), Box(898, 784, 57, 56)};
constexpr POINT kMarkAt[3] = {{188, 144}, {362, 144}, {529, 144}};
constexpr RECT kSubtitle = Box(427, 831, 153, 34);
constexpr POINT kSubtitleAt{549, 234};

DWORD Now() { return GetEffectClock(); }

CVTexture* VideoOf(const CLoadRequest* r) { return r && r->loaded ? r->pair.video : nullptr; }

template <class T>
T* WorkOf(CTaskInfo* task) {
    T* work = nullptr;
    const HRESULT hr = GetTaskWork<T>(task, &work);
    if (FAILED(hr)) ReportFatalHResult(TQ_HERE, hr);
    return SUCCEEDED(hr) ? work : nullptr;
}

void Draw(CVTexture* texture, const RECT& source, float x, float y, DWORD opacity) {
    // Empty rectangles do occur: 10 ms into the grow phase the first key gives a width of 19 * 10
    // / 368 = 0.
    if (!texture || source.right <= source.left || source.bottom <= source.top) return;
    DrawTextureEx(&g_Graphics, nullptr, x, y, texture, &source, 0, 0, 1, 1, 0, 0xFFFFFF,
                  static_cast<WORD>(std::min<DWORD>(opacity, 255)), 0);
}

void DrawOrnaments(CVTexture* t, const RECT (&set)[4], float dy, DWORD opacity) {
    for (int i = 0; i < 4; ++i) Draw(t, set[i], static_cast<float>(kOrnamentAt[i].x), kOrnamentAt[i].y + dy, opacity);
}

// ---- title task ----

StepResult TitleScreen_Opening(CTaskInfo* task);

StepResult EndOpening(CTaskInfo* task, TWork_CTitle5829* w) {
    w->grow.JumpToEnd();
    w->wipe.JumpToEnd();
    // The menu takes image 1 for its sprites and image 0 for the popup, with no delay and an 800
    // ms fade. A skip can arrive here from an early phase, so the final values below are set
    // outright.
    const HRESULT hr = CreateTitleMenuTask(task, w->image1, w->image0, 0, 800);
    if (FAILED(hr)) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    w->opacity = 255;
    w->rise = 0;
    w->phase = kTitlePhaseDone;
    SetTaskProc(task, TitleScreen_Idle, nullptr);
    return kStepDone;
}

// A click or the decide key, or the UI animation switched off, ends the opening at once.
bool OpeningSkipped() {
    return !g_GameSystemInf.IsUiAnimationOn() || MainInput().IsTrigger(0x1 | 0x80);
}

StepResult TitleScreen_Opening(CTaskInfo* task) {
    auto* w = WorkOf<TWork_CTitle5829>(task);
    if (!w) return kStepError;
    const DWORD now = Now();
    const DWORD e = w->PhaseElapsed(now);
    const DWORD d = w->phaseDuration;
    switch (w->phase) {
    case 1: w->opacity = 255 - e * 255 / d; break;
    case 2:
        // The ornaments start 100 pixels below their place and fade in on the way up: at 1000 of
        // 2000 ms rise is 50 and opacity 127.
        w->rise = 100.0f - 100.0f * static_cast<float>(e) / static_cast<float>(d);
        w->opacity = e * 255 / d;
        break;
    case 3: w->grow.AdvanceTo(static_cast<std::int32_t>(e)); break;
    case 4: w->wipe.AdvanceTo(static_cast<std::int32_t>(e)); break;
    default: w->opacity = e * 255 / d; break;
    }
    if (OpeningSkipped()) {
        task->NotifyChildren(4096, 0);
        return EndOpening(task, w);
    }
    if (e < d) return kStepDone;
    if (w->phase == 6) return EndOpening(task, w);
    // The next phase counts from now, not from the old phase's nominal end, so a late step does
    // not shorten it.
    w->StartPhase(w->phase + 1, kPhaseDurations[w->phase + 1], now);
    return kStepDone;
}

StepResult TitleFadeWait(CTaskInfo* task) {
    auto* w = WorkOf<TWork_CTitle5829>(task);
    if (!w) return kStepError;
    if (IsFadeRunning(w->fadeTask)) return kStepDone;
    const TaskProc step = w->afterFade ? w->afterFade : TitleScreen_Idle;
    // The proc is set before the follow-up runs because the follow-up may set its own, as
    // PostToPart does with TitleScreen_Idle; the reverse order would overwrite that.
    SetTaskProc(task, step, nullptr);
    return step(task);
}

void PostToPart(CTaskInfo* task, DWORD code, LONG argument) {
    HideTask(task);
    DeactivateTask(task);
    // The block lives on this stack frame, so a receiver has to copy what it needs before the call
    // returns.
    STaskResultBlock block{task, code, argument};
    task->NotifyParent(kTaskMsgResult, reinterpret_cast<LPARAM>(&block));
    SetTaskProc(task, TitleScreen_Idle, nullptr);
}

// Black over the background, as the texture factor alone gives it.
void DrawBlack(DWORD opacity) {
    DrawColorRect(&g_Graphics, nullptr, 0, 0, 1, 1, 0, 0, static_cast<WORD>(opacity), 0);
}

StepResult TitleScreen_Draw(CTaskInfo* task) {
    auto* w = WorkOf<TWork_CTitle5829>(task);
    if (!w) return kStepError;
    CVTexture* t = VideoOf(w->image1);
    if (!t || w->phase == kTitlePhaseLoading) return kStepDone;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepDone;
    }
    Draw(t, kBackground, 0, 0, 255);
    const DWORD phase = w->phase, o = w->opacity, e = w->phaseElapsed;
    if (phase == 1) {
        DrawBlack(o);
        return kStepDone;
    }
    if (phase == 2) {
        DrawOrnaments(t, kOrnamentsB, w->rise, o);
        return kStepDone;
    }
    if (phase == 3) {
        // The key's size is scaled once more by the elapsed share. At 184 ms the key is 96 x 63,
        // which gives 48 x 31 pixels, growing from the top left corner.
        const STitleKey& k = w->grow.Key();
        const LONG width = static_cast<LONG>(k.width * static_cast<std::int32_t>(e) / 368);
        const LONG height = static_cast<LONG>(k.height * static_cast<std::int32_t>(e) / 368);
        Draw(t, Box(kEmblem.left, kEmblem.top, width, height), kEmblemAt.x, kEmblemAt.y, 255);
        DrawOrnaments(t, kOrnamentsB, 0, 255);
        return kStepDone;
    }
    Draw(t, kEmblem, kEmblemAt.x, kEmblemAt.y, 255);
    if (phase == 4) {
        // Uncovers the logo from right to left by moving the left edges of source and target
        // together. At 192 ms the key is 456 x 180, so b is 228 and h is 90: source x 392 to 620
        // lands on screen x 488 to 716. At 384 ms the full 619 x 226 is reached, which joins up
        // with phase 5.
        const STitleKey& k = w->wipe.Key();
        const LONG b = static_cast<LONG>(k.width * static_cast<std::int32_t>(e) / 384);
        const LONG h = static_cast<LONG>(k.height * static_cast<std::int32_t>(e) / 384);
        Draw(t, Box(620 - b, 603, b, h), static_cast<float>(716 - b), 53, 255);
        DrawOrnaments(t, kOrnamentsB, 0, 255);
        return kStepDone;
    }
    Draw(t, kLogo, kLogoAt.x, kLogoAt.y, 255);
    const DWORD setA = phase == 5 ? o : 255;
    DrawOrnaments(t, kOrnamentsA, 0, setA);
    DrawOrnaments(t, kOrnamentsB, 0, 255);
    for (int i = 0; i < 3; ++i) Draw(t, kMarks[i], kMarkAt[i].x, kMarkAt[i].y, setA);
    if (phase >= 6) Draw(t, kSubtitle, kSubtitleAt.x, kSubtitleAt.y, phase == 6 ? o : 255);
    return kStepDone;
}

}  // namespace

// ---- key sequencer ----

void CTitleKeySequencer::Set(const STitleKey* table, std::int32_t count) {
    // The pointer is kept, so the table must outlive the sequencer. The count has to be at least
    // 1, since AdvanceTo and Key read the current entry without a check.
    table_ = table;
    count_ = count;
    current_ = 0;
    endTime_ = 0;
    state_ = State::Enter;
}

// Moves forward and never back. Enter adds a key's duration to the end time once, and the state
// then rests in Test between calls. The grow table's end times are 16, 32, 80, 160 and 368, so t =
// 80 still stops on key 2 and t = 100 on key 3. Past the last key the index stays there.
void CTitleKeySequencer::AdvanceTo(std::int32_t t) {
    for (;;) {
        if (state_ == State::Enter) {
            endTime_ += table_[current_].duration;
            state_ = State::Test;
        } else if (state_ == State::Test) {
            if (endTime_ >= t) return;
            if (current_ + 1 < count_) {
                ++current_;
                state_ = State::Enter;
            } else {
                state_ = State::Finished;
                return;
            }
        } else {
            return;
        }
    }
}

void CTitleKeySequencer::JumpToEnd() {
    current_ = count_ > 0 ? count_ - 1 : 0;
    state_ = State::Finished;
}

// ---- title work ----

void TWork_CTitle5829::StartPhase(DWORD p, DWORD duration, DWORD now) {
    phase = p;
    phaseStart = now;
    phaseDuration = duration;
    phaseElapsed = 0;
}

DWORD TWork_CTitle5829::PhaseElapsed(DWORD now) {
    // The unsigned difference stays right when the clock wraps around. The clamp lets values land
    // exactly on their end: a step 1030 ms into a 1000 ms phase counts as 1000.
    phaseElapsed = std::min(now - phaseStart, phaseDuration);
    return phaseElapsed;
}

HRESULT CreateTitle5829Task(CTaskInfo** ownerSlot, CTaskInfo* parent) {
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, "");
    if (!task) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    if (!AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<TWork_CTitle5829>())) {
        DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    SetTaskMovePriority(task, kTitleMovePriority);
    SetTaskDrawPriority(task, kTitleDrawPriority);
    SetTaskProc(task, TitleScreen_Start, nullptr);
    SetTaskDrawProc(task, TitleScreen_Draw, nullptr);
    RegisterTask(parent, task);
    return S_OK;
}

StepResult TitleScreen_Start(CTaskInfo* task) {
    auto* w = WorkOf<TWork_CTitle5829>(task);
    if (!w) return kStepError;
    RequestBgm(1, static_cast<LONG>(GetConfigTitleMusic()), true, 0, 255);
    w->grow.Set(kTitleGrowTable, 5);
    w->wipe.Set(kTitleWipeTable, 17);
    w->loader.Clear();
    w->loader.SetArchive(kTitleArchive);
    HRESULT hr = w->loader.AddRequest(kTitleFile, 0, true);
    if (SUCCEEDED(hr)) hr = w->loader.AddRequest(kTitleFile, 1, true);
    if (SUCCEEDED(hr)) hr = w->loader.Execute();
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    SetTaskProc(task, TitleScreen_Loading, nullptr);
    return kStepDone;
}

StepResult TitleScreen_Loading(CTaskInfo* task) {
    auto* w = WorkOf<TWork_CTitle5829>(task);
    if (!w) return kStepError;
    if (!w->loader.Finish()) return kStepDone;
    w->image0 = w->loader.Find(kTitleFile, 0);
    w->image1 = w->loader.Find(kTitleFile, 1);
    // Without both pictures the title cannot be drawn: the start fails instead of showing nothing.
    for (int i = 0; i < 2; ++i) {
        if (VideoOf(i ? w->image1 : w->image0)) continue;
        Trace(TQ_HERE, kLogError, "error : image %d of \"%s\\%s\" was not loaded", i, kTitleArchive, kTitleFile);
        ReportFatalHResult(TQ_HERE, kHrNotFound);
        return kStepError;
    }
    // The first phase's clock starts here, so loading time is not taken out of the opening.
    w->StartPhase(1, kPhaseDurations[1], Now());
    ShowTask(task);
    SetTaskProc(task, TitleScreen_Opening, nullptr);
    return TitleScreen_Opening(task);
}

StepResult TitleScreen_Idle(CTaskInfo*) { return kStepDone; }

// The follow-up is stored and the proc switched after the fade has started, so a failure leaves
// the title in its former step. With UI animation off the fade shrinks to 50 ms but still takes
// the same path.
HRESULT TitleMenu_FadeThen(CTaskInfo* task, TaskProc step) {
    auto* w = WorkOf<TWork_CTitle5829>(task);
    if (!w) return kHrNoWorkOrBusy;
    const DWORD duration = g_GameSystemInf.IsUiAnimationOn() ? 400 : 50;
    const HRESULT hr = StartFade(&w->fadeTask, task, duration, 0, 0, 0, 11, 0xFE000000);
    if (FAILED(hr)) return hr;
    w->afterFade = step;
    SetTaskProc(task, TitleFadeWait, nullptr);
    return S_OK;
}

StepResult TitleScreen_PostChoice(CTaskInfo* task) {
    auto* w = WorkOf<TWork_CTitle5829>(task);
    if (!w) return kStepError;
    // Choice 0 goes out as code 0; a slot such as 5 goes out as code 1 with argument 5.
    if (w->choice != 0)
        PostToPart(task, 1, w->choice);
    else
        PostToPart(task, 0, 0);
    return kStepDone;
}

StepResult TitleScreen_PostExtrasChoice(CTaskInfo* task) {
    auto* w = WorkOf<TWork_CTitle5829>(task);
    if (!w) return kStepError;
    // Here the choice is itself the message code, 3 to 5 as the menu's extras page sets it.
    PostToPart(task, static_cast<DWORD>(w->choice), 0);
    return kStepDone;
}

StepResult TitleScreen_Quit(CTaskInfo*) { return kStepQuit; }
