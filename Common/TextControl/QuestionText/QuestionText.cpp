/*
 * Runs a task that feeds a list of lines, one at a time, into a message text. CreateQuestionText
 * builds the task and its CQuizTextWork; SetQuestionTextLines then hands over a list and arms the
 * line state. From there QuestionTextMove drives MoveStep, where RunLines alternates between
 * ShowLine, which appends one line through store_, and a wait on lineTimer_. QuestionTextDraw
 * paints whatever text_ has revealed so far. The text asks back for its default style through
 * callbacks that receive the work as their user pointer.
 */
#include "Common/TextControl/QuestionText/QuestionText.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr DWORD kTextDrawn = 0x1, kTextEnd = 0x4;

// Reports a failure and passes the result through, so it can wrap a return value; successes go by
// silently.
HRESULT Fail(const CSrcPos* pos, HRESULT hr) {
    if (FAILED(hr)) ReportHResult(pos, hr);
    return hr;
}

// The pointer must have been a CQuizTextWork* when it became void*, as `this` is in Init; one to
// the ITaskWork base would not be a valid source for this cast.
CQuizTextWork* WorkOf(void* user) { return static_cast<CQuizTextWork*>(user); }

// Either output may be null, as TextDescription shows by asking for the style alone. A work
// without a text pack gets E_FAIL, since the face comes from the pack: an override of -1 means
// none and falls back to face 0.
HRESULT TextDefaults(void* user, SAdvTextLayout* layout, SAdvTextStyle* style) {
    CQuizTextWork* work = WorkOf(user);
    if (!work) return Fail(TQ_HERE, E_FAIL);
    if (!work->Pack()) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    if (layout) *layout = SAdvTextLayout{0, 24, 0xFFFFFF, 0};
    if (style) {
        const std::int32_t face = work->Pack()->FaceOverride();
        SAdvTextStyle s;
        s.faceId = static_cast<std::uint32_t>(face == -1 ? 0 : face);
        s.fontHeight = 24;
        s.rubyFontHeight = 8;
        s.fontWeight = 400;
        s.lineSpacing = 16;
        s.textColor = 0xFFFFFF;
        s.shadowColor = 0;
        s.glyphQuality = g_GameSystemInf.GetGlyphFormat();
        *style = s;
    }
    return S_OK;
}

HRESULT TextDescription(void* user, SGlyphStyle* out) {
    if (!out) return Fail(TQ_HERE, E_INVALIDARG);
    SAdvTextStyle style;
    if (HRESULT hr = TextDefaults(user, nullptr, &style); FAILED(hr)) return hr;
    *out = AdvTextWindowGlyphStyle(style, g_GameSystemInf.IsTextDecorationOn());
    return S_OK;
}

std::int32_t NoCharacterColour(std::int32_t, void*) { return -1; }

// MoveStep installs this as the task's move procedure, so KillTask is called from there and not
// from inside a method of the work.
StepResult QuestionTextKill(CTaskInfo* task) {
    KillTask(task);
    return kStepDone;
}

StepResult QuestionTextMove(CTaskInfo* task) {
    return AdvanceTaskWork(task, &CQuizTextWork::MoveStep, GetEffectFrameElapsed(), TQ_HERE);
}

StepResult QuestionTextDraw(CTaskInfo* task) {
    if (auto* work = dynamic_cast<CQuizTextWork*>(task->GetWork())) work->DrawStep();
    return kStepDone;
}

// The alive test comes first, so that a dead task is not asked for its work. The result is also
// null when the work is of another type.
CQuizTextWork* AliveWork(CTaskInfo* task) {
    return IsTaskAlive(task) ? dynamic_cast<CQuizTextWork*>(task->GetWork()) : nullptr;
}

}  // namespace

// Starts from Release, so a second call does not leave the first item behind. Without a control
// the text is created with a null control and item.
HRESULT CQuizTextWork::Init(CTaskInfo* task, const SQuestionTextParam* param) {
    Release();
    if (param->control) {
        control_ = param->control;
        const GsUIF::SItemDesc desc{param->itemValue, 0, 0, 0, 800, 600, {0x20001, 0x20000, 0x20001, 0x20000},
                                    this, this};
        item_ = control_->CreateItem(nullptr, "Item", &desc, nullptr);
        if (!item_) {
            Trace(TQ_HERE, kLogError, "error");
            Release();
            return E_FAIL;
        }
        item_->SetLayer(0);
    }
    const std::int32_t sizes[] = {256, 256};
    HRESULT hr = glyphs_.Create(&g_Graphics, 2, sizes);
    if (FAILED(hr)) return Fail(TQ_HERE, hr);
    // `this` comes back as the user pointer of the three callbacks, so the work must stay at its
    // address as long as text_ may call them.
    if (FAILED(hr = text_.Create(param->lineCapacity, param->links != 0, control_, item_, 100, &glyphs_, TextDefaults,
                                 TextDescription, NoCharacterColour, this))) {
        ReportHResult(TQ_HERE, hr);
        Release();
        return hr;
    }
    text_.SetSize(800, 600);
    task_ = task;
    pack_ = param->textPack;
    text_.SetAlpha(static_cast<std::uint32_t>(alpha_));
    text_.EnableItem(false);
    return S_OK;
}

// May run twice, as after a failed Init and again in the destructor: the cleared pointers keep the
// item from being removed a second time. The item goes after text_, which was created with it. The
// caller's line list is not touched.
void CQuizTextWork::Release() {
    store_.Free();
    glyphs_.Release();
    text_.Release();
    if (control_ && item_) control_->RemoveItem(item_);
    item_ = nullptr;
    control_ = nullptr;
    pack_ = nullptr;
}

// The first failure skips the steps after it and becomes the result.
HRESULT CQuizTextWork::MoveStep(DWORD elapsedMs) {
    if (flags_ & kTextEnd) {
        SetTaskProc(task_, QuestionTextKill, nullptr);
        SetTaskDrawProc(task_, EmptyTaskStep, nullptr);
        return S_OK;
    }
    HRESULT hr = RunFade();
    if (SUCCEEDED(hr)) hr = RunLines(elapsedMs);
    if (SUCCEEDED(hr)) hr = text_.CallModeHandler(elapsedMs);
    return Fail(TQ_HERE, hr);
}

HRESULT CQuizTextWork::RunFade() {
    if (fadeState_ == 0) return S_OK;
    const bool running = fadeTimer_.Update(static_cast<LONG>(GetEffectFrameElapsed()));
    alpha_ = fadeTimer_.GetValue();
    // The timer's value may be negative, which the unsigned cast would turn into a huge alpha, so
    // the text gets 0 instead.
    text_.SetAlpha(static_cast<std::uint32_t>(alpha_ < 0 ? 0 : alpha_));
    if (!running) fadeState_ = 0;
    return S_OK;
}

HRESULT CQuizTextWork::RunLines(DWORD elapsedMs) {
    switch (lineState_) {
    case 1:
        nextLine_ = 0;
        return ShowLine();
    case 2:
        // Line waits are not shortened by fast-forward.
        if (lineTimer_.Step(static_cast<LONG>(elapsedMs))) return S_OK;
        if (nextLine_ < lineCount_) {
            lineState_ = 3;
        } else {
            store_.Free();
            nextLine_ = 0;
            lineState_ = 0;
        }
        return S_OK;
    case 3:
        return ShowLine();
    default:
        return S_OK;
    }
}

// Needs nextLine_ < lineCount_. On failure the line state and nextLine_ stay as they were, so the
// line does not count as shown.
HRESULT CQuizTextWork::ShowLine() {
    const SQuestionTextLine& line = lines_[nextLine_];
    store_.Free();
    // A record's last line ends without a break: an empty line after the text ends it, so that
    // the next line appended starts on a line of its own.
    HRESULT hr = store_.AddText(line.text ? line.text : "");
    if (SUCCEEDED(hr) && line.blankAfter) hr = store_.AddEmptyLine();
    if (SUCCEEDED(hr)) hr = store_.AddEmptyLine();
    if (FAILED(hr)) return Fail(TQ_HERE, hr);
    // Counts the text as one line, plus the closing empty line, plus the wanted blank one if any:
    // 2 or 3.
    const DWORD shown = line.blankAfter ? 3 : 2;
    flags_ |= kTextDrawn;
    if (FAILED(hr = text_.SetRevealMode(pack_ ? pack_->GetMode() : 0))) return Fail(TQ_HERE, hr);
    // The store holds this line alone: it is appended from its start.
    if (pack_) {
        hr = text_.AppendRecord(0, shown, store_.FirstRecord(), 0, 0, g_GameSystemInf.GetTextSpeed(), &pack_->Fonts(),
                                &pack_->TextRuby(), &pack_->Links(), &pack_->Indents(), &pack_->Colors());
    } else {
        hr = text_.AppendRecord(0, shown, store_.FirstRecord(), 0, 0, g_GameSystemInf.GetTextSpeed(), nullptr,
                                nullptr, nullptr, nullptr, nullptr);
    }
    if (FAILED(hr)) return Fail(TQ_HERE, hr);
    store_.Free();
    // The wait runs from the moment of appending, so the time the reveal takes is part of the
    // line's duration. The text speed was read just above, so a changed setting applies from the
    // next line on.
    lineTimer_.Start(line.duration, 0, 100);
    lineState_ = 2;
    ++nextLine_;
    return S_OK;
}

// A failed draw is reported but still reaches EndScene, which must pair with the successful
// BeginScene.
void CQuizTextWork::DrawStep() {
    if (FAILED(g_Graphics.BeginScene())) return;
    g_Graphics.ResetViewport();
    g_Graphics.ApplyDefaultStateBlock();
    if (flags_ & kTextDrawn) Fail(TQ_HERE, text_.DrawRevealed());
    g_Graphics.EndScene();
}

// Keeps the pointer alone: the list and its strings must live until the last line has been shown.
// A list set while another is running replaces it at the next move step; text already shown stays.
void CQuizTextWork::SetLines(const SQuestionTextLine* lines, DWORD count) {
    lines_ = lines;
    lineCount_ = count;
    lineState_ = 1;
}

void CQuizTextWork::SetPosition(LONG x, LONG y) {
    x_ = x;
    y_ = y;
    text_.SetPosition(x, y);
}

// Empties what is shown but leaves the line state alone, so the remaining lines of a running list
// still follow.
void CQuizTextWork::ClearText() {
    text_.Clear();
    store_.Free();
}

// `param` is read during this call alone, but its control and text pack pointers are kept by the
// work.
HRESULT CreateQuestionText(CTaskInfo** slot, CTaskInfo* parent, const SQuestionTextParam* param) {
    if (!param) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    ITaskWork* work = task ? AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<CQuizTextWork>()) : nullptr;
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        // The task has no parent yet at this point and can be deleted directly; after RegisterTask
        // a failure deactivates it instead.
        if (task) DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    SetTaskProc(task, QuestionTextMove, nullptr);
    SetTaskDrawProc(task, QuestionTextDraw, nullptr);
    SetTaskMovePriority(task, static_cast<DWORD>(param->movePriority));
    SetTaskDrawPriority(task, static_cast<DWORD>(param->drawPriority));
    ShowTask(task);
    RegisterTask(parent, task, 1);
    const HRESULT hr = static_cast<CQuizTextWork*>(work)->Init(task, param);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        DeactivateTask(task);
    }
    return hr;
}

HRESULT SetQuestionTextLines(CTaskInfo* task, const SQuestionTextLine* lines, DWORD count) {
    CQuizTextWork* work = nullptr;
    HRESULT hr = GetTaskWork(task, &work);
    if (FAILED(hr)) return hr;
    // An empty list would make the start state read past it.
    if (!lines || count == 0) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    work->SetLines(lines, count);
    return S_OK;
}

HRESULT SetQuestionTextPosition(CTaskInfo* task, const POINT* point) {
    CQuizTextWork* work = nullptr;
    if (!task || !point) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    HRESULT hr = GetTaskWork(task, &work);
    if (FAILED(hr)) return hr;
    work->SetPosition(point->x, point->y);
    return S_OK;
}

// A task that is gone counts as cleared, so callers need not check for it first.
HRESULT ClearQuestionText(CTaskInfo* task) {
    if (CQuizTextWork* work = AliveWork(task)) work->ClearText();
    return S_OK;
}
