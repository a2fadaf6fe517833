/*
 * Runs one quiz as a task whose steps hand over to each other through SetTaskProc. Start creates
 * the helpers and requests the pictures; the steps after it build the panels, greet, show the
 * title and choose all questions up front. NextQuestion, Ask and WaitAnswer then repeat until the
 * timer reports no more, and the end caption, the fade and the result follow. The waiting steps
 * poll flags in the work object: captionDone, and answerDone, which FinishQuestion sets. The
 * member asked is the 1-based number of the current question, so chosen is read at asked - 1.
 */
#include "Game/Quiz/QuizMain.h"

#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/Quiz/QuizSoundPlayer.h"
#include "Game/Quiz/QuizText.h"
#include "Game/Quiz/QuizTimer.h"
#include "Game/QuizBG/QuizBG.h"
#include "Game/QuizBoolean/QuizBoolean.h"
#include "Game/QuizCore/QuizDataCursor.h"
#include "Game/QuizCore/QuizPicture.h"
#include "Game/QuizCubeObject/QuizCubeObject.h"
#include "Game/QuizInput/QuizInput.h"
#include "Game/QuizRt/QuizRt.h"
#include "Game/QuizScaleObject/QuizScaleObject.h"
#include "Game/QuizSel/QuizSel.h"
#include "Game/QuizSelChar/QuizSelChar.h"
#include "Game/QuizSub/QuizSub.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr char kSheet[] = "qData.png";
constexpr char kCaptions[] = "qDataStr.png";
constexpr LONG kDismissMs = 400;
constexpr LONG kAppearMs = 600;

// How one object shape is built: the solid to draw, its edge length, and how many numbered picture
// files Dispatch requests for it.
struct SSolidShape {
    LONG solid;
    float size;
    int pictures;
};
constexpr SSolidShape kShapes[4] = {{0, 50, 6}, {1, 60, 5}, {2, 80, 8}, {3, 60, 12}};

TWork_CQuizMain* Work(CTaskInfo* task) { return QuizWork<TWork_CQuizMain>(task); }

StepResult Fail(HRESULT hr, const CSrcPos* where) {
    TraceHr(hr, where, kLogError, "error");
    return kStepError;
}

// The caption wait: the stored next step follows once the caption is done.
StepResult WaitCaption(CTaskInfo* task) {
    if (Work(task)->captionDone) SetTaskProc(task, nullptr, nullptr);
    return kStepDone;
}

StepResult End(CTaskInfo* task) {
    const HRESULT hr = Work(task)->WriteResult();
    // The result is written before the task is deactivated, so a failed write ends in an error
    // step instead of a normal finish.
    if (FAILED(hr)) return Fail(hr, TQ_HERE);
    DeactivateTask(task);
    return kStepDone;
}

StepResult WaitFade(CTaskInfo* task) {
    if (IsFadeRunning(Work(task)->endFade)) return kStepDone;
    SetTaskProc(task, End, nullptr);
    return kStepDone;
}

StepResult FadeOut(CTaskInfo* task) {
    TWork_CQuizMain* w = Work(task);
    // The music request and the screen fade are both given 800; change them together.
    RequestBgm(0, 0, false, 800, 255);
    const HRESULT hr = StartFade(&w->endFade, task, 800, 0, 0, 0, 11, 0xFE000000u);
    if (FAILED(hr)) return Fail(hr, TQ_HERE);
    SetTaskProc(task, WaitFade, nullptr);
    return kStepDone;
}

StepResult ShowEnd(CTaskInfo* task) {
    TWork_CQuizMain* w = Work(task);
    // Cleared before the caption is created, because a 1 left by the previous caption would let
    // WaitCaption go on at once.
    w->captionDone = 0;
    const HRESULT hr = CreateQuizCaptionTask(task, w->captions, 3, 0);
    if (FAILED(hr)) return Fail(hr, TQ_HERE);
    SetTaskProc(task, WaitCaption, FadeOut);
    return kStepDone;
}

// Declared ahead because the question steps form a loop: WaitAnswer names NextQuestion, which
// leads through Ask back to WaitAnswer.
StepResult NextQuestion(CTaskInfo* task);

StepResult WaitAnswer(CTaskInfo* task) {
    TWork_CQuizMain* w = Work(task);
    if (!w->answerDone) return kStepDone;
    // A solid ends its own task, so its disappearance is the signal here. A scaling picture stays
    // alive after its fade and has to be killed once it reports that it is finished. A question
    // without an object passes straight on.
    if (w->objectKind == 1 && IsTaskAlive(w->object)) return kStepDone;
    if (w->objectKind == 2) {
        if (w->object && !QuizScaleObject_IsFinished(w->object)) return kStepDone;
        KillTask(w->object);
        w->object = nullptr;
    }
    const int form = w->chosen[static_cast<std::size_t>(w->asked - 1)].form;
    // Recording the answer also decides the way on: true leads to another question, false to the
    // end caption.
    const bool more = QuizTimer_Record(w->timer, w->answerCorrect != 0, form);
    SetTaskProc(task, more ? NextQuestion : ShowEnd, nullptr);
    return kStepDone;
}

StepResult Ask(CTaskInfo* task) {
    TWork_CQuizMain* w = Work(task);
    // Stays 2 while the question is open; ShowJudge puts it back to 0, and the destructor does so
    // if the quiz is torn down before that.
    g_RunAnyway = 2;
    w->captionDone = 0;
    w->answerDone = 0;
    if (auto* s = QuizWork<TWork_CQuizSoundPlayer>(w->soundPlayer)) s->Reset();
    LONG chars = 0;
    // Both flags are cleared before this call, as it creates the answer task that they concern. It
    // also fills in chars, which the host's time needs, and w->answer, which the timer is given,
    // so neither can be moved ahead of it.
    const HRESULT hr = w->Dispatch(task, &chars);
    if (FAILED(hr)) return Fail(hr, TQ_HERE);
    const int form = w->chosen[static_cast<std::size_t>(w->asked - 1)].form;
    // A host time is worked out for the mixed set 0 alone; sets 1 to 5 run with 0, which also
    // makes HideTakeoverSigns return early.
    w->hostTime = w->set == 0 ? QuizHostTime(g_QuizConfig, *w->record, form, chars, &w->picker) : 0;
    QuizTimer_Start(w->timer, w->hostTime, w->answer);
    SetTaskProc(task, WaitAnswer, nullptr);
    return kStepDone;
}

StepResult NextQuestion(CTaskInfo* task) {
    TWork_CQuizMain* w = Work(task);
    w->table.Clear();
    // The timer decides whether another question comes, so this check keeps asked - 1 inside the
    // chosen list should the two disagree.
    if (w->asked >= static_cast<LONG>(w->chosen.size())) return Fail(kHrQuizBadData, TQ_HERE);
    ++w->asked;
    const HRESULT hr = LoadQuizDataEntry(w->table, kQuizQuestionTable);
    if (FAILED(hr)) return Fail(hr, TQ_HERE);
    SetTaskProc(task, Ask, nullptr);
    return kStepDone;
}

StepResult Prepare(CTaskInfo* task) {
    TWork_CQuizMain* w = Work(task);
    const SQuizSetEntry& e = w->record->sets[w->set];
    QuizTimer_Setup(w->timer, e.questions, g_QuizConfig.timeLimit, e.clearCountPercent, e.clearTimePercent);
    HRESULT hr = LoadQuizDataEntry(w->table, kQuizQuestionTable);
    if (FAILED(hr)) return Fail(hr, TQ_HERE);
    w->tableSize = GetQuizQuestionCount(w->table);
    std::srand(QuizSeed());
    // The callback reads the loaded table, so the table may be cleared only after this call. It is
    // cleared before the result is tested, which releases it on failure too; NextQuestion loads it
    // afresh for each question.
    hr = ChooseQuizQuestions(w->set, e.questions, w->tableSize,
                             [w](DWORD i, int form) { return QuizQuestionOffers(w->table, i, form); }, &w->chosen);
    w->table.Clear();
    w->asked = 0;
    if (FAILED(hr)) return Fail(hr, TQ_HERE);
    SetTaskProc(task, NextQuestion, nullptr);
    return kStepDone;
}

StepResult ShowTitle(CTaskInfo* task) {
    TWork_CQuizMain* w = Work(task);
    w->captionDone = 0;
    const HRESULT hr = CreateQuizCaptionTask(task, w->captions, 4, w->set);
    if (FAILED(hr)) return Fail(hr, TQ_HERE);
    SetTaskProc(task, WaitCaption, Prepare);
    return kStepDone;
}

StepResult Greet(CTaskInfo* task) {
    TWork_CQuizMain* w = Work(task);
    const DWORD voice = w->set == 0 ? w->record->greetingMixed : w->record->greeting;
    // The signed test skips 0 as well as values with the top bit set, such as 0xFFFFFFFF, which
    // becomes -1.
    if (static_cast<LONG>(voice) > 0) PlayVoiceById(voice);
    SetTaskProc(task, ShowTitle, nullptr);
    return kStepDone;
}

StepResult WaitText(CTaskInfo* task) {
    if (QuizText_IsShown(Work(task)->window)) SetTaskProc(task, Greet, nullptr);
    return kStepDone;
}

StepResult CreatePanels(CTaskInfo* task) {
    TWork_CQuizMain* w = Work(task);
    w->sheet = QuizPictureTexture(w->loader.Find(kQuizDataArchive, kSheet));
    w->captions = QuizPictureTexture(FindQuizPicture(&w->loader, kQuizDataArchive, kCaptions, &w->missingLogged));
    // The text window, the timer and the answer tasks are all built from this sheet, so the quiz
    // cannot go on without it.
    if (!w->sheet) {
        Trace(TQ_HERE, kLogError, "error");
        ReportErrorSimple(TQ_HERE, "「%s」ファイルが見つかりません。", kSheet);
        return kStepError;
    }
    HRESULT hr = CreateQuizTextTask(&w->window, task, w->sheet, 200);
    if (SUCCEEDED(hr)) hr = CreateQuizTimerTask(&w->timer, task, w->sheet, w->record);
    if (FAILED(hr)) return Fail(hr, TQ_HERE);
    SetTaskProc(task, WaitText, nullptr);
    return kStepDone;
}

StepResult WaitSheets(CTaskInfo* task) {
    if (Work(task)->loader.Poll()) SetTaskProc(task, CreatePanels, nullptr);
    return kStepDone;
}

StepResult WaitHost(CTaskInfo* task) {
    TWork_CQuizMain* w = Work(task);
    // Without its host the quiz goes on without one.
    if (!w->host || QuizChar_IsReady(w->host)) SetTaskProc(task, WaitSheets, nullptr);
    return kStepDone;
}

StepResult Start(CTaskInfo* task) {
    TWork_CQuizMain* w = Work(task);
    SQuizCharaRecord& r = *w->record;
    RequestBgm(1, r.music, true, 0, 255);
    // Sound player, background and host are optional: a failure is logged and the quiz continues.
    // The picture requests further down are not, and end the task with an error.
    if (FAILED(CreateQuizSoundPlayerTask(&w->soundPlayer, task))) Trace(TQ_HERE, kLogError, "error");
    if (FAILED(CreateQuizBGTask(&w->background, task, r.background, 300))) Trace(TQ_HERE, kLogError, "error");
    const SQuizVoiceList lists[4] = {{5, r.voices2}, {5, r.voices3}, {3, r.voices2Alt}, {3, r.voices3Alt}};
    if (FAILED(CreateQuizCharTask(&w->host, task, r.hostPictures, r.reactionVoices, lists, r.hostOffset, 400)))
        Trace(TQ_HERE, kLogError, "error");
    HRESULT hr = w->loader.AddRequest(kQuizDataArchive, kSheet, true);
    if (SUCCEEDED(hr)) hr = w->loader.AddRequest(kQuizDataArchive, kCaptions, true);
    if (SUCCEEDED(hr)) hr = w->loader.Execute();
    if (FAILED(hr)) return Fail(hr, TQ_HERE);
    SetTaskProc(task, WaitHost, nullptr);
    return kStepDone;
}

// A packed string {length, text, 0} into the cursor.
HRESULT WritePacked(CQuizDataCursor& c, const std::string& text) {
    HRESULT hr = c.WriteInt(static_cast<DWORD>(text.size()));
    if (SUCCEEDED(hr)) hr = c.WriteBytes(static_cast<DWORD>(text.size()), text.data());
    if (SUCCEEDED(hr)) hr = c.WriteByte(0);
    return hr;
}

}  // namespace

// Fills out with exactly count entries on success. Set 0 rolls a form from 1 to 5 for each place,
// while any other set is itself the form. Uses rand(), so the caller seeds first.
HRESULT ChooseQuizQuestions(int set, LONG count, DWORD tableSize, const std::function<bool(DWORD, int)>& offers,
                            std::vector<SQuizChoice>* out) {
    out->clear();
    if (tableSize == 0) return TraceHr(kHrQuizBadData, TQ_HERE, kLogError, "error");
    for (LONG place = 0; place < count; ++place) {
        const int form = set != 0 ? set : std::rand() % 5 + 1;
        bool accepted = false;
        // The form stays fixed while up to 17 entries are tried. A question already chosen is
        // refused by its index alone, so it is not drawn again under another form. Bad luck can
        // use up the draws even when a fitting entry exists.
        for (int draw = 0; draw < 17 && !accepted; ++draw) {
            const DWORD index = static_cast<DWORD>(std::rand()) % tableSize;
            const bool taken = std::any_of(out->begin(), out->end(), [index](const SQuizChoice& c) { return c.index == index; });
            if (taken || !offers(index, form)) continue;
            out->push_back({form, index});
            accepted = true;
        }
        if (accepted) continue;
        TraceHr(kHrQuizBadData, TQ_HERE, kLogWarning, "問題数が不足しているため重複させます。");
        if (out->empty()) return TraceHr(kHrQuizBadData, TQ_HERE, kLogError, "error");
        // The first choice is repeated with its own form, which in the mixed set may differ from
        // the form just rolled. With nothing chosen yet there is nothing to repeat, hence the
        // error above.
        out->push_back(out->front());
    }
    return S_OK;
}

HRESULT ValidateQuizRun(const SQuizConfig& config, const SQuizCharaRecord* record, int set) {
    // The order matters: record and the range of set are tested before sets[set] is read. The
    // later steps index by set and use record without testing them again.
    const bool ok = record && set >= 0 && set <= 5 && config.timeLimit >= 1000 &&
                    record->sets[set].questions >= 1 && record->sets[set].questions <= kQuizMaxQuestions;
    if (ok) return S_OK;
    return TraceHr(kHrQuizBadData, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(set), set);
}

// Returns the host's answer time in milliseconds, or 0 when the host does not answer this
// question. The base is the time limit less the lead of the form, plus a share per answer
// character from form 3 on. With a limit of 20000, a lead of 8000 and 500 per character, six
// characters give 12000 + 3000 = 15000.
DWORD QuizHostTime(const SQuizConfig& config, const SQuizCharaRecord& record, int form, LONG answerChars,
                   CProbabilityTime* picker) {
    const int m = std::clamp(form, 1, 5) - 1;
    // The roll is 0 to 99, so a chance of 30 passes on 0 to 29, a chance of 0 never passes and 100
    // always does.
    if (static_cast<DWORD>(std::rand() % 100) >= record.hostChance) return 0;
    LONG base = static_cast<LONG>(config.timeLimit) - static_cast<LONG>(config.hostLead[m]);
    if (form >= 3) base += static_cast<LONG>(config.hostTimePerChar) * answerChars;
    const LONG range = static_cast<LONG>(record.hostRange);
    LONG t = base;
    if (range > 0) {
        std::srand(QuizSeed());
        // The plain draw excludes the upper end: base 15000 and range 2000 give 15000 to 16999. A
        // range of 0 skips the draw, which also avoids a division by zero, and leaves the base
        // itself.
        t = config.hostTimeStyle && picker ? picker->Pick(base, base + range, form) : std::rand() % range + base;
    }
    // A lead longer than the limit can make the time negative; it becomes 0 here rather than a
    // huge unsigned value.
    return t > 0 ? static_cast<DWORD>(t) : 0;
}

TWork_CQuizMain::~TWork_CQuizMain() {
    // Another value than 2 was not set by Ask and is left alone.
    if (g_RunAnyway == 2) g_RunAnyway = 0;
    loader.Clear();
    table.Clear();
}

// Paints an opaque black strip across the full 800 width, from 432 down to 600.
HRESULT TWork_CQuizMain::DrawInScene(CGraphics*) { return QuizDrawRect(0, 432, 800, 168, 0xFF000000u); }

// The sound player may have failed to start, so this and the next two methods do nothing without
// one.
void TWork_CQuizMain::RequestSe(LONG sound, LONG key) {
    if (auto* s = QuizWork<TWork_CQuizSoundPlayer>(soundPlayer)) s->Request(sound, key);
}
void TWork_CQuizMain::ForceSe(LONG sound, LONG key) {
    if (auto* s = QuizWork<TWork_CQuizSoundPlayer>(soundPlayer)) s->Force(sound, key);
}
void TWork_CQuizMain::HoldSe(bool on) {
    if (auto* s = QuizWork<TWork_CQuizSoundPlayer>(soundPlayer)) s->hold = on ? 1 : 0;
}
void TWork_CQuizMain::StopTimer() { QuizTimer_Stop(timer); }

// Closes the open question on screen: books the answer time, with verdict 1 as correct, hides the
// host's signs, shows the verdict caption and lets the host react.
void TWork_CQuizMain::ShowJudge(LONG verdict, LONG expression, LONG voiceChoice) {
    g_RunAnyway = 0;
    QuizTimer_AddAnswerTime(timer, verdict == 1);
    HideTakeoverSigns();
    if (FAILED(CreateQuizCaptionTask(GetTaskParent(answer), captions, verdict, 0))) {
        Trace(TQ_HERE, kLogError, "error");
        // No caption will come to raise the flag, so it is raised here to keep anything waiting
        // for it from hanging.
        captionDone = 1;
    }
    SetCharaFeeling(expression, voiceChoice);
}

void TWork_CQuizMain::SetCharaFeeling(LONG expression, LONG voiceChoice) {
    // A voiceChoice of 0 stands for the set being played.
    QuizChar_React(host, expression, voiceChoice == 0 ? set : voiceChoice);
}

void TWork_CQuizMain::HideTakeoverSigns() {
    auto* t = QuizWork<TWork_CQuizTimer>(timer);
    if (!t || !hostTime) return;
    for (CTaskInfo* s : t->signs) QuizFeeling_Hide(s);
}

// Starts the disappearance and returns at once; WaitAnswer holds the next question back until the
// object is gone.
void TWork_CQuizMain::DismissQuestionObject() {
    if (objectKind == 1) Quiz3DObject_Request(object, 2, &kDismissMs);
    else if (objectKind == 2) QuizScaleObject_FadeOut(object);
}

void TWork_CQuizMain::FinishQuestion(LONG correct) {
    answerDone = 1;
    answerCorrect = correct;
}

// Reads the current question and creates its optional object, then the answer task for its form,
// and last sets the text. On failure answerChars is left as the caller set it.
HRESULT TWork_CQuizMain::Dispatch(CTaskInfo* task, LONG* answerChars) {
    const SQuizChoice& c = chosen[static_cast<std::size_t>(asked - 1)];
    SQuizQuestion& q = question;
    HRESULT hr = ReadQuizQuestion(table, c.index, c.form, &q);
    if (FAILED(hr)) return hr;
    // Answers of forms 3-5 fill arrays of 12 characters.
    if (c.form >= 3 && FAILED(hr = ValidateQuizAnswer(q.chunks[0].data(), static_cast<DWORD>(q.chunks[0].size()))))
        return TraceHr(hr, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(c.index),
                       static_cast<int>(c.index));
    objectKind = q.object.kind;
    if (q.object.kind == 1) {
        // Shapes count from 1: shape 2 takes the second row, solid 1 with size 60 and five
        // pictures, requested as name-01.png to name-05.png.
        const SSolidShape& shape = kShapes[q.object.shape - 1];
        SQuiz3DObjectCreate create;
        create.drawPriority = 0x80000FA;
        create.movePriority = 110;
        if (FAILED(CreateQuiz3DObjectTask(&object, task, &create))) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        // The creation call fills in param and loader, so they can be used only after it has
        // succeeded.
        create.param->solid = shape.solid;
        create.param->width = create.param->height = create.param->depth = shape.size;
        for (int i = 1; i <= shape.pictures; ++i) {
            char name[MAX_PATH];
            std::snprintf(name, sizeof name, "%s-%02d.png", q.object.name.c_str(), i);
            create.loader->AddRequest(kQuizDataArchive, name, true);
        }
        Quiz3DObject_SetPosition(object, 100, 80, 0);
        Quiz3DObject_SetScale(object, 0, 0, 0);
        Quiz3DObject_SetColor(object, 0xFFFFFFFFu);
        Quiz3DObject_Request(object, 1, &kAppearMs);
    } else if (q.object.kind == 2) {
        SQuizScaleObjectParam p;
        p.drawPriority = 0x80000FA;
        p.movePriority = 110;
        std::snprintf(p.archive, sizeof p.archive, "%s", kQuizDataArchive);
        std::snprintf(p.picture, sizeof p.picture, "%s.png", q.object.name.c_str());
        p.scaleTime = 30000;
        p.fadeTime = 100;
        const SHORT* s = q.object.startRect;
        const SHORT* e = q.object.endRect;
        // The data holds left, top, width and height, while the object takes edges: 10, 20, 100,
        // 50 becomes 10, 20, 110, 70.
        const LONG start[4] = {s[0], s[1], s[0] + s[2], s[1] + s[3]}, end[4] = {e[0], e[1], e[0] + e[2], e[1] + e[3]};
        const LONG destination[4] = {200, 16, 320, 240};
        std::memcpy(p.startRect, start, sizeof start);
        std::memcpy(p.endRect, end, sizeof end);
        std::memcpy(p.destination, destination, sizeof destination);
        if (FAILED(CreateQuizScaleObject(&object, task, &p))) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    BYTE* pack = nullptr;
    DWORD size = 0;
    LONG made = 0;
    CQuizDataCursor cursor;
    const std::string& answerText = q.chunks[0];
    switch (c.form) {
    case 1:
        made = CreateQuizBooleanTask(&answer, task, q.correctIsSecond, sheet);
        break;
    case 2:
        made = CreateQuizSelTask(&answer, task, sheet, 1, 4, &pack, &size);
        // The answer task hands out the buffer and its size, and the cursor writes the texts into
        // it. A failed creation leaves made nonzero, so nothing is written.
        cursor.InitBuffer(size, pack);
        for (int i = 0; i < 4 && made == 0; ++i)
            if (FAILED(WritePacked(cursor, q.chunks[i]))) made = -1;
        break;
    case 3:
        made = CreateQuizSubTask(&answer, task, sheet, &pack, &size);
        cursor.InitBuffer(size, pack);
        if (made == 0 && FAILED(WritePacked(cursor, answerText))) made = -1;
        break;
    case 4:
        made = CreateQuizSelCharTask(&answer, task, sheet, &pack, &size, static_cast<DWORD>(answerText.size()));
        cursor.InitBuffer(size, pack);
        // Here one length covers two texts, with no closing zero: an answer of 12 bytes and 36
        // bytes from chunk 4 give 48. The length of the answer alone went to the task when it was
        // created.
        if (made == 0 && (FAILED(cursor.WriteInt(static_cast<DWORD>(answerText.size() + q.chunks[4].size()))) ||
                          FAILED(cursor.WriteBytes(static_cast<DWORD>(answerText.size()), answerText.data())) ||
                          FAILED(cursor.WriteBytes(static_cast<DWORD>(q.chunks[4].size()), q.chunks[4].data()))))
            made = -1;
        break;
    default:
        made = CreateQuizInputTask(&answer, task, sheet, answerText.data(), static_cast<DWORD>(answerText.size()));
        break;
    }
    // All creation calls report success as 0, and a failed write was turned into -1. The answer
    // length is then halved because each character takes two bytes: 12 bytes count as 6.
    if (made != 0) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    *answerChars = c.form >= 3 ? static_cast<LONG>(answerText.size() / 2) : 0;
    return QuizText_SetLines(window, q.lines, q.lineCount, q.source);
}

// Adds this run to the character's record and copies the figures to the result parameter. The
// parameter is looked up first, so a failure leaves the record unchanged. Without a timer the run
// counts as not cleared, with zero figures.
HRESULT TWork_CQuizMain::WriteResult() {
    auto* result = dynamic_cast<CQuizResultParam*>(FindApplicationParam(1));
    if (!result) return TraceHr(kHrQuizNoResult, TQ_HERE, kLogError, "error");
    auto* t = QuizWork<TWork_CQuizTimer>(timer);
    const bool cleared = t && t->Cleared();
    ++record->plays;
    if (cleared) ++record->clears;
    result->cleared = cleared ? 1 : 0;
    // The play was counted above, so the divisor includes this run. The percentage is rounded
    // down: 2 clears in 3 plays give 66.
    result->clearRate = record->clears * 100 / record->plays;
    result->failures = record->plays - record->clears;
    result->clears = record->clears;
    result->questions = t ? static_cast<DWORD>(t->questions) : 0;
    result->correct = t ? static_cast<DWORD>(t->correct) : 0;
    result->totalTime = t ? t->totalTime : 0;
    result->fastestTime = t ? t->fastest : 0;
    return S_OK;
}

HRESULT CreateQuizMainTask(CTaskInfo** slot, CTaskInfo* parent, SQuizCharaRecord* record, int set) {
    const HRESULT hr = ValidateQuizRun(g_QuizConfig, record, set);
    if (FAILED(hr)) return hr;
    TWork_CQuizMain* w = CreateQuizTask<TWork_CQuizMain>(slot, parent, "", 12, 0x8000096, Start);
    if (!w) return E_FAIL;
    // Start reads record and set, so they must be stored before the task first runs. The pointer
    // is kept and WriteResult writes through it, so the record must outlive the task.
    w->record = record;
    w->set = set;
    ShowTask(*slot);
    return S_OK;
}
