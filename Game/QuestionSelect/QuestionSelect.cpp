/*
 * Lets the player pick one of five question sets from a row of cards, with a button under each
 * card that opens a window describing the set. The task's step function carries the long actions,
 * and Main is the hub between them: Input records a decision in state, and the next Main call
 * installs the matching step. Window and page steps return to Main with state 0, while choosing a
 * card or cancelling ends in Leave. Leave writes the outcome into the caller's param, which the
 * work shares by pointer along with the texture loader it names.
 */
#include "Game/QuestionSelect/QuestionSelect.h"

#include "Common/DirectGraphics/Texture.h"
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
#include <cstdio>
#include <utility>

namespace {

constexpr char kArchive[] = "QG.qarc";
constexpr char kParts[] = "QuestionSelectParts.png";
constexpr DWORD kDecide = 0x1, kCancel = 0x2;

// Cards are 75 wide and 77 apart, which leaves a gap of 2 pixels.
constexpr LONG kCardX[5] = {348, 425, 502, 579, 656};
constexpr LONG kCardY = 102;
constexpr RECT kBodyNormal{78, 5, 153, 399}, kBodyHover{3, 5, 78, 399};
constexpr RECT kCardTitle[5] = {
    {275, 202, 324, 400}, {324, 202, 373, 401}, {373, 202, 422, 401}, {224, 202, 273, 290}, {176, 202, 224, 299}};
constexpr POINT kButton[5] = {{345, 500}, {422, 500}, {499, 500}, {576, 500}, {653, 500}};
// Indexed by button state: 0 taken, 1 normal, 2 hovered, 3 pressed. Taken and normal share a
// picture and differ only by the grey tint that SetState applies.
constexpr RECT kButtonLooks[4] = {{423, 202, 506, 246}, {423, 202, 506, 246}, {423, 246, 506, 290}, {423, 334, 506, 378}};
constexpr RECT kFrame{15, 426, 768, 665};
constexpr RECT kThumbnail{0, 0, 244, 184};
constexpr RECT kThumbTitle[5] = {{0, 184, 146, 215}, {0, 184, 146, 215}, {0, 184, 146, 215}, {0, 184, 99, 214},
                                 {0, 184, 103, 214}};
// Number of description pages per set; Input compares it with currentPage to choose between
// turning the page and closing the window.
constexpr LONG kPages[5] = {2, 2, 1, 1, 1};
constexpr POINT kThumbOffset{30, 18}, kTitleOffset{300, 22}, kPageOffset{296, 64};

LONG Ms() { return static_cast<LONG>(GetEffectFrameElapsed()); }
float Seconds() { return static_cast<float>(GetEffectFrameElapsed()) / 1000.0f; }
LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// Character 3 and picture 1 give "QC003_01.png". The same helper builds the name for the request
// and for the later lookup, so the two cannot drift apart.
std::string PictureName(LONG character, int n) {
    char name[64];
    std::snprintf(name, sizeof name, "QC%03d_%02d.png", static_cast<int>(character), n);
    return name;
}
std::string ThumbName(LONG set) {
    char name[64];
    std::snprintf(name, sizeof name, "QuizThum%02d.png", static_cast<int>(set));
    return name;
}
std::string PageName(LONG set, LONG page) {
    char name[64];
    std::snprintf(name, sizeof name, "QuizThumText%02d_%02d.png", static_cast<int>(set), static_cast<int>(page));
    return name;
}

CQuestionSelectWork* Work(CTaskInfo* task) {
    return task ? dynamic_cast<CQuestionSelectWork*>(task->GetWork()) : nullptr;
}

// Declared early because the window and page steps above its definition hand control back to it.
StepResult Main(CTaskInfo* task);

StepResult DrawStep(CTaskInfo* task) {
    if (CQuestionSelectWork* w = Work(task)) DrawInOwnScene([w] { w->Draw(); });
    return kStepDone;
}

StepResult Leave(CTaskInfo* task) {
    Work(task)->Leave();
    // Only the move step is emptied. The draw step stays, so the screen remains visible while the
    // owner fades out.
    SetTaskProc(task, EmptyTaskStep, nullptr);
    return kStepDone;
}

StepResult ChosenRun(CTaskInfo* task) {
    if (!Work(task)->ChosenRun(Ms())) SetTaskProc(task, Leave, nullptr);
    return kStepDone;
}

StepResult ChosenStart(CTaskInfo* task) {
    Work(task)->ChosenStart();
    SetTaskProc(task, ChosenRun, nullptr);
    return kStepDone;
}

// One value between 0 and 1 drives both scale and alpha, so opening and closing share this step
// and differ in the range the tween was started with. The clamp keeps the value in range for the
// cast to BYTE.
StepResult WindowFade(CTaskInfo* task, bool closing) {
    CQuestionSelectWork* w = Work(task);
    CQuizExMainWindow* win = w->window.get();
    const int running = w->windowFade.StepSkippableMs(Ms());
    if (win) {
        win->block.scaleX = win->block.scaleY = w->windowFade.GetValue();
        win->block.SetAlpha(static_cast<BYTE>(std::clamp(w->windowFade.GetValue() * 255.0f, 0.0f, 255.0f)));
    }
    if (running) return kStepDone;
    w->state = 0;
    SetTaskProc(task, Main, nullptr);
    // selected goes back to -1 because opening the window had set it to the button's index, which
    // is not a choice of set.
    if (closing) {
        w->window.reset();
        w->windowOpen = 0;
        w->selected = -1;
    }
    return kStepDone;
}

StepResult WindowFadeIn(CTaskInfo* task) { return WindowFade(task, false); }
StepResult CloseWindow(CTaskInfo* task) { return WindowFade(task, true); }

StepResult WaitWindow(CTaskInfo* task) {
    CQuestionSelectWork* w = Work(task);
    if (!w->window || !w->window->Loaded()) return kStepDone;
    CQuizExMainWindow& win = *w->window;
    win.ShowPages();
    w->windowFade.StartMs(400, 0, 1, 0);
    const LONG fw = Width(kFrame), fh = Height(kFrame);
    // The frame is 753 by 239, so x is 400 - 376 = 24 and the pivot is (376, 119). Draw adds the
    // pivot back to the position, so the window grows from its centre.
    win.block.x = 400 - fw / 2;
    win.block.y = 349;
    win.block.pivotX = fw / 2;
    win.block.pivotY = fh / 2;
    win.block.SetAlpha(0);
    win.block.scaleX = win.block.scaleY = 0;
    win.block.visible = 1;
    SetTaskProc(task, WindowFadeIn, nullptr);
    return kStepDone;
}

StepResult OpenWindow(CTaskInfo* task) {
    Work(task)->OpenWindow();
    SetTaskProc(task, WaitWindow, nullptr);
    return kStepDone;
}

StepResult TurnPage(CTaskInfo* task) {
    CQuestionSelectWork* w = Work(task);
    // Input has already called NextPage by the time this step runs, so here the wipe only needs
    // advancing until it reports its end.
    if (w->window && w->window->TurnPage(Ms())) return kStepDone;
    w->state = 0;
    SetTaskProc(task, Main, nullptr);
    return kStepDone;
}

StepResult Main(CTaskInfo* task) {
    CQuestionSelectWork* w = Work(task);
    switch (w->state) {
    case 1:
        SetTaskProc(task, ChosenStart, nullptr);
        break;
    case 4:
        SetTaskProc(task, OpenWindow, nullptr);
        break;
    case 5:
        SetTaskProc(task, TurnPage, nullptr);
        break;
    case 6:
        // The tween has to be restarted from 1 to 0 before CloseWindow first steps it; it still
        // holds the finished opening run.
        w->windowFade.StartMs(400, 1, 0, 0);
        SetTaskProc(task, CloseWindow, nullptr);
        break;
    case 7:
        SetTaskProc(task, Leave, nullptr);
        break;
    // State 0 lands here, and so does 3: the waiting state holds the task only in WaitLoad.
    default:
        w->Input();
        break;
    }
    return kStepDone;
}

StepResult Intro(CTaskInfo* task) {
    if (!Work(task)->Intro(Ms())) SetTaskProc(task, Main, nullptr);
    return kStepDone;
}

StepResult WaitLoad(CTaskInfo* task) {
    CQuestionSelectWork* w = Work(task);
    // State 3 keeps the screen back even after its pictures have loaded, until
    // ActivateQuestionSelect sets it to 0. Poll comes first, so loading goes on during the wait.
    if (!w->loader.Poll() || w->state == 3) return kStepDone;
    w->SetUp();
    SetTaskProc(task, Intro, nullptr);
    SetTaskDrawProc(task, DrawStep, nullptr);
    return kStepDone;
}

}  // namespace

void CBackAndForthTween::Start(float seconds, float from, float to, int direction) {
    seconds_ = seconds, from_ = from, to_ = to, direction_ = direction;
    halves_ = 0;
    tween_.Start(seconds, from, to, direction);
}

// When a run ends, the two end values are swapped and the tween starts again, so it swings until
// the caller stops stepping it. halves_ counts finished runs: from 0 to 1 is one half, and the way
// back to 0 makes two.
void CBackAndForthTween::Step(float seconds) {
    if (tween_.Step(seconds)) return;
    ++halves_;
    std::swap(from_, to_);
    tween_.Start(seconds_, from_, to_, direction_);
}

void CQuizSelectQuestionExButton::SetState(LONG s) {
    state = s;
    // Colour is reset to full first, so that a button leaving state 0 loses its grey.
    SetRed(255), SetGreen(255), SetBlue(255);
    if (s == 0) SetRed(128), SetGreen(128), SetBlue(128);
    SetSourceRect(kButtonLooks[std::clamp<LONG>(s, 0, 3)]);
}

// index is the card's position from 0, not a SetNumber value; it picks the file names as well as
// the entries of kPages and kThumbTitle.
void CQuizExMainWindow::Setup(CTexture* parts, LONG index) {
    frame.SetTexture(parts);
    frame.SetSourceRect(kFrame);
    setIndex = index;
    loader.AddRequest(kArchive, ThumbName(index).c_str(), true);
    loader.AddRequest(kArchive, PageName(index, 1).c_str(), true);
    loader.AddRequest(kArchive, PageName(index, 2).c_str(), true);
    loader.Execute();
    pageCount = kPages[std::clamp<LONG>(index, 0, 4)];
    // The window stays hidden until WaitWindow finds its pictures loaded and has placed it.
    block.visible = 0;
    pages[1].SetVisible(0);
    pages[0].SetVisible(1);
}

bool CQuizExMainWindow::Loaded() { return loader.Poll() != 0; }

void CQuizExMainWindow::ShowPages() {
    static bool logged = false;
    CLoadRequest* thumb = FindQuizPicture(&loader, kArchive, ThumbName(setIndex).c_str(), &logged);
    thumbnail.SetTexture(QuizPictureTexture(thumb));
    thumbnail.SetSourceRect(kThumbnail);
    // The title is cut from the same picture as the thumbnail, from the strip that begins below it
    // at y 184.
    title.SetTexture(QuizPictureTexture(thumb));
    title.SetSourceRect(kThumbTitle[std::clamp<LONG>(setIndex, 0, 4)]);
    for (int p = 0; p < 2; ++p) {
        pageText[p] = FindQuizPicture(&loader, kArchive, PageName(setIndex, p + 1).c_str(), &logged);
        const SIZE size = QuizPictureSize(pageText[p]);
        pages[p].SetTexture(QuizPictureTexture(pageText[p]));
        pages[p].SetSourceRectF(0, 0, size.cx, size.cy);
    }
    currentPage = 1;
    pages[1].SetVisible(0);
    pages[0].SetVisible(1);
    // pageText holds the current page in slot 0 and the outgoing one in slot 1. With no page
    // turned yet, both name the first page.
    pageText[1] = pageText[0];
}

// Puts the new page in slot 0 and the old one in slot 1, both visible, and starts a wipe between
// them. The new page begins with a source width of 0. The caller must check pageCount first, since
// nothing here limits currentPage.
void CQuizExMainWindow::NextPage() {
    const LONG previous = currentPage++;
    static bool logged = false;
    CLoadRequest* now = FindQuizPicture(&loader, kArchive, PageName(setIndex, currentPage).c_str(), &logged);
    CLoadRequest* old = FindQuizPicture(&loader, kArchive, PageName(setIndex, previous).c_str(), &logged);
    pageText[0] = now;
    pageText[1] = old;
    const SIZE n = QuizPictureSize(now), o = QuizPictureSize(old);
    pages[0].SetTexture(QuizPictureTexture(now));
    pages[1].SetTexture(QuizPictureTexture(old));
    pages[0].SetVisible(1);
    pages[1].SetVisible(1);
    // Both wipes run to the wider page so that their edges stay together. With widths 400 and 300,
    // a wipe value of 350 shows 350 columns of the new page, while the old one is clamped to 300
    // and has vanished.
    const LONG w = std::max(n.cx, o.cx);
    wipe[0].Start(600, 0, static_cast<SHORT>(w));
    wipe[1].Start(600, 0, static_cast<SHORT>(w));
    pages[0].SetSourceRectF(0, 0, 0, n.cy);
    pages[1].SetSourceRectF(0, 0, o.cx, o.cy);
}

// Moves the right edge of the new page and the left edge of the old page by the same amount. Both
// wipes are updated before either result is tested, so neither falls behind. Returns true until
// both have ended.
bool CQuizExMainWindow::TurnPage(LONG ms) {
    const SIZE n = QuizPictureSize(pageText[0]), o = QuizPictureSize(pageText[1]);
    const bool a = wipe[0].Update(ms);
    pages[0].SourceRect().right = static_cast<float>(std::min(wipe[0].GetValue(), n.cx));
    const bool b = wipe[1].Update(ms);
    pages[1].SourceRect().left = static_cast<float>(std::min(wipe[1].GetValue(), o.cx));
    if (a || b) return true;
    pages[1].SetVisible(0);
    return false;
}

void CQuizExMainWindow::Draw() {
    if (!block.visible) return;
    SMrvDrawParam b = block;
    // Adding the pivot keeps block.x and block.y as the top-left corner at full size, while
    // scaling still works about the centre.
    b.x += block.pivotX;
    b.y += block.pivotY;
    frame.TakeBlock(b);
    thumbnail.TakeBlock(b, -kThumbOffset.x, -kThumbOffset.y);
    title.TakeBlock(b, -kTitleOffset.x, -kTitleOffset.y);
    frame.DrawWithStoredTransform();
    thumbnail.DrawWithStoredTransform();
    title.DrawWithStoredTransform();
    for (CMrvTLSquareRender& page : pages) {
        // Each page's own visibility is put back after TakeBlock, so the outgoing page stays
        // hidden once its wipe is over even though the window's block is visible.
        const LONG visible = page.param.visible;
        // The erased part of a page does not shift the rest.
        page.TakeBlock(b, -kPageOffset.x - static_cast<LONG>(page.GetSourceRect().left), -kPageOffset.y);
        page.SetVisible(visible);
        page.DrawWithStoredTransform();
    }
}

// setsTaken is a bit mask indexed by set number: a value of 5 marks sets 0 and 2. Without a
// record, or with a number outside 0 to 31, the set counts as not taken.
bool CQuestionSelectWork::IsTaken(LONG set) const {
    const SQuizCharaRecord* r = param ? param->characterRecord : nullptr;
    return r && set >= 0 && set < 32 && (r->setsTaken >> set & 1);
}

void CQuestionSelectWork::SetUp() {
    CLoadRequest* pic = FindQuizPicture(&loader, kArchive, PictureName(param->character, 1).c_str(), &missingLogged);
    pictureSize = QuizPictureSize(pic);
    picture.SetTexture(QuizPictureTexture(pic));
    picture.SetSourceRectF(0, 0, pictureSize.cx, pictureSize.cy);
    // The parts picture belongs to the loader in param and not to this work, so that loader has to
    // stay filled as long as this screen draws.
    CTexture* parts = QuizPictureTexture(FindQuizPicture(param->textureLoader, kArchive, kParts, &missingLogged));
    for (int i = 0; i < 5; ++i) {
        SQuestionSetCard& c = cards[i];
        c.body.SetTexture(parts);
        c.body.SetSourceRect(kBodyNormal);
        c.title.SetTexture(parts);
        c.title.SetSourceRect(kCardTitle[i]);
        c.block.SetAlpha(0);
        c.block.x = kCardX[i];
        // Cards are 394 high and start at y -394, just above the screen.
        c.block.y = -Height(kBodyNormal);
        c.block.pivotX = c.block.pivotY = 0;
        // State 0 marks a taken set. Input skips such cards and buttons when it resets and
        // hit-tests, so they can be neither hovered nor picked.
        c.state = IsTaken(SetNumber(i)) ? 0 : 1;
    }
    // Aligns the picture's lower edge with the bottom of the 600-pixel screen, whatever its
    // height.
    picture.SetPosition(0, 600 - pictureSize.cy);
    picture.SetPivot(0, 0);
    for (int i = 0; i < 5; ++i) {
        buttons[i].SetTexture(parts);
        buttons[i].SetPivot(0, 0);
        buttons[i].SetState(IsTaken(SetNumber(i)) ? 0 : 1);
    }
    pictureReveal.Start(500, 0, static_cast<SHORT>(pictureSize.cy));
    pictureAlpha.Start(500, 0, 255);
    for (CTween& t : drops) t.StartMs(250, 0, 1, 0);
    picture.SourceRect().top = picture.SourceRect().bottom = 0;
    picture.SetAlpha(0);
    for (int i = 0; i < 5; ++i) {
        buttons[i].SetAlpha(0);
        buttons[i].SetPosition(kButton[i].x, kButton[i].y);
    }
    buttonsAlpha.Start(400, 0, 255);
}

// Plays three stages in order, returning true until the last is over: the picture is uncovered
// from its top, the cards drop in, and the buttons fade in. Since false makes the caller move on
// to Main, the voice line at the end starts only once.
bool CQuestionSelectWork::Intro(LONG ms) {
    const bool a = pictureReveal.Update(ms), b = pictureAlpha.Update(ms);
    picture.SourceRect().top = 0;
    picture.SourceRect().bottom = static_cast<float>(pictureReveal.GetValue());
    picture.SetAlpha(static_cast<BYTE>(pictureAlpha.GetValue()));
    if (a || b) return true;
    bool dropping = false;
    for (int i = 0; i < 5; ++i) {
        // A card starts once the one before it has covered 60 percent of its drop. The step call
        // stands before the || so that a card still advances when an earlier one is moving, and a
        // card not yet started keeps the stage open.
        if (i == 0 || drops[i - 1].GetValue() >= 0.6f) dropping = drops[i].StepSkippableMs(ms) != 0 || dropping;
        else dropping = true;
        const LONG h = Height(kBodyNormal);
        const float v = drops[i].GetValue();
        // This works out as -394 + 496 * v: half way the card is at -146, and at v = 1 it rests at
        // kCardY, 102.
        cards[i].block.y = -h - static_cast<LONG>(v * static_cast<float>(-h - kCardY));
        cards[i].block.SetAlpha(static_cast<BYTE>(std::clamp(v * 255.0f, 0.0f, 255.0f)));
    }
    if (dropping) return true;
    const bool c = buttonsAlpha.Update(ms);
    for (auto& button : buttons) button.SetAlpha(static_cast<BYTE>(buttonsAlpha.GetValue()));
    if (c) return true;
    if (const SQuizCharaRecord* r = GetQuizCharaRecord(param->character); r && param->character >= 1)
        PlayVoiceById(r->setSelectVoice);
    return false;
}

// Clears the last hover, finds the target under the pointer and turns a click into a new state for
// Main to act on. An open window takes all the input. Otherwise cancel comes first, then cards,
// then buttons, and the first hit ends the search.
void CQuestionSelectWork::Input() {
    for (SQuestionSetCard& c : cards)
        if (c.state != 0) {
            c.state = 1;
            c.body.SetSourceRect(kBodyNormal);
        }
    for (auto& b : buttons)
        if (b.state != 0) b.SetState(1);
    const DWORD trigger = MainInput().IsTrigger(kDecide | kCancel);
    LONG kind = -1, index = -1;
    bool decided = false;
    // Decide and cancel do the same here: turn to the next page or, on the last one, close the
    // window.
    if (windowOpen) {
        if (!trigger) return;
        kind = 2, index = 0;
        decided = true;
        if (window->currentPage >= window->pageCount) {
            state = 6;
        } else {
            window->NextPage();
            state = 5;
        }
    } else {
        if ((trigger & kCancel) && !noCancel) {
            sound.Reset();
            sound.Update(1, 1);
            sound.PlayIfChanged(2);
            selected = -1;
            state = 7;
            return;
        }
        const bool clicked = (trigger & kDecide) != 0;
        for (int i = 0; i < 5 && kind < 0; ++i) {
            // The body gets the card's current block before the hit test, so the test follows
            // where the card now stands.
            cards[i].body.TakeBlock(cards[i].block);
            if (cards[i].state != 0 && cards[i].body.HitTest()) kind = 0, index = i;
        }
        for (int i = 0; i < 5 && kind < 0; ++i)
            if (buttons[i].state != 0 && buttons[i].HitTest()) kind = 1, index = i;
        if (kind < 0) {
            sound.Reset();
            return;
        }
        if (kind == 0 && clicked) {
            selected = index;
            cards[index].state = 3;
            state = 1;
            decided = true;
        } else if (kind == 0) {
            cards[index].state = 2;
            cards[index].body.SetSourceRect(kBodyHover);
        } else if (clicked) {
            selected = index;
            buttons[index].SetState(3);
            state = 4;
            // Any non-zero value sends input to the window branch; it returns to 0 when the
            // closing fade ends.
            windowOpen = 2;
            decided = true;
        } else {
            buttons[index].SetState(2);
        }
    }
    // A click can land on the target that was already hovered, with kind and index unchanged, so
    // the sound's memory is reset before the decision is reported.
    if (decided) sound.Reset();
    sound.Update(kind, index);
    sound.PlayIfChanged(decided ? 1 : 0);
}

void CQuestionSelectWork::ChosenStart() {
    CLoadRequest* pic = FindQuizPicture(&loader, kArchive, PictureName(param->character, 2).c_str(), &missingLogged);
    pictureSize = QuizPictureSize(pic);
    picture.SetTexture(QuizPictureTexture(pic));
    picture.SetSourceRectF(0, 0, pictureSize.cx, pictureSize.cy);
    picture.SetPosition(0, 600 - pictureSize.cy);
    othersFade.StartMs(400, 1, 0, 0);
    const LONG bw = Width(kBodyNormal), bh = Height(kBodyNormal);
    for (int i = 0; i < 5; ++i) {
        // The unchosen cards get a centre pivot: adding 37 and 197 to both position and pivot
        // leaves them in place but makes them shrink and turn about their middle.
        if (i == selected) continue;
        cards[i].block.x += bw / 2, cards[i].block.y += bh / 2;
        cards[i].block.pivotX = bw / 2, cards[i].block.pivotY = bh / 2;
    }
    const SQuestionSetCard& c = cards[selected];
    chosenScale.StartMs(400, 1, 1.5f, 0);
    // The targets are top-left corners, 363 and 103. ChosenRun adds half the card's size back,
    // which brings the card's centre to (400, 300).
    chosenX.StartMs(400, static_cast<float>(c.block.x), static_cast<float>(400 - bw / 2), 0);
    chosenY.StartMs(400, static_cast<float>(c.block.y), static_cast<float>(300 - bh / 2), 0);
    // This tween takes seconds, unlike the StartMs calls around it, and ChosenRun steps it in
    // seconds too.
    highlight.Start(0.4f, 0, 1, 0);
    chosenShrink.StartMs(400, 1, 0, 0);
}

// Runs the closing animation in stages, each of which returns true until it is done: the other
// cards and the buttons vanish, the chosen card moves to the centre and grows, it blinks, and it
// shrinks away. A finished stage lets the same call go on into the next.
bool CQuestionSelectWork::ChosenRun(LONG ms) {
    const LONG bw = Width(kBodyNormal), bh = Height(kBodyNormal);
    const int fading = othersFade.StepSkippableMs(ms);
    for (int i = 0; i < 5; ++i) {
        if (i == selected) continue;
        cards[i].block.scaleX = cards[i].block.scaleY = othersFade.GetValue();
        // The angle follows the scale, so a card spins as it shrinks: 366 degrees at 1, 183 at 0.5
        // and upright at 0.
        cards[i].block.angle = othersFade.GetValue() * 366.0f;
    }
    for (auto& b : buttons) b.SetAlpha(static_cast<BYTE>(std::clamp(othersFade.GetValue() * 255.0f, 0.0f, 255.0f)));
    if (fading) return true;
    SQuestionSetCard& c = cards[selected];
    // The single | is deliberate: with || the first running tween would keep the other two from
    // being stepped.
    const int moving = chosenScale.StepSkippableMs(ms) | chosenX.StepSkippableMs(ms) | chosenY.StepSkippableMs(ms);
    c.block.x = static_cast<LONG>(chosenX.GetValue()) + bw / 2;
    c.block.y = static_cast<LONG>(chosenY.GetValue()) + bh / 2;
    c.block.pivotX = bw / 2, c.block.pivotY = bh / 2;
    c.block.scaleX = c.block.scaleY = chosenScale.GetValue();
    if (moving) return true;
    // Two halves make one blink, up to full highlight and back. Once they are counted, this block
    // is skipped and only the shrinking is left.
    if (highlight.Halves() < 2) {
        blink = 1;
        highlight.Step(Seconds());  // not skipped by fast-forward
        if (highlight.Halves() < 2) return true;
    }
    const int shrinking = chosenShrink.StepSkippableMs(ms);
    c.block.scaleX = c.block.scaleY = chosenShrink.GetValue();
    c.block.angle = chosenShrink.GetValue() * 366.0f;
    blink = 0;
    return shrinking != 0;
}

// Result 2 is written for a cancel as well; the difference is that selected is then -1 and
// questionSet becomes 0. The control's WaitForChoice reacts to the 2 by starting its closing fade.
void CQuestionSelectWork::Leave() {
    state = 2;
    param->result = 2;
    param->questionSet = selected < 0 ? 0 : SetNumber(selected);
}

void CQuestionSelectWork::OpenWindow() {
    CTexture* parts = QuizPictureTexture(FindQuizPicture(param->textureLoader, kArchive, kParts, &missingLogged));
    window = std::make_unique<CQuizExMainWindow>();
    window->Setup(parts, selected);
}

void CQuestionSelectWork::Draw() {
    picture.DrawWithStoredTransform();
    for (SQuestionSetCard& c : cards) {
        c.body.TakeBlock(c.block);
        c.title.TakeBlock(c.block, -12, -150);
        // The grey is applied after TakeBlock, on every draw, because the block supplies the
        // colour of both quads.
        if (c.state == 0)
            for (CMrvTLSquareRender* q : {&c.body, &c.title}) q->SetRed(128), q->SetGreen(128), q->SetBlue(128);
        c.body.DrawWithStoredTransform();
        c.title.DrawWithStoredTransform();
    }
    for (auto& b : buttons) b.DrawWithStoredTransform();
    if (window) window->Draw();
    // The blink draws the chosen body a second time over the finished screen, in blend mode 2 with
    // the highlight as alpha. Colour and blend mode are put back afterwards so the next ordinary
    // draw is unaffected.
    if (blink && selected >= 0) {
        CMrvTLSquareRender& body = cards[selected].body;
        const D3DCOLOR former = body.param.color;
        body.SetBlend(2);
        body.SetAlpha(static_cast<BYTE>(std::clamp(highlight.GetValue() * 255.0f, 0.0f, 255.0f)));
        body.DrawWithStoredTransform();
        body.SetBlend(1);
        body.SetColor(former);
    }
}

HRESULT CreateQuestionSelect(CTaskInfo** slot, CTaskInfo* parent, SCharaSelectParam* param, LONG waiting,
                             LONG noCancel) {
    SetAppPhase(0);
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    auto* w = task ? dynamic_cast<CQuestionSelectWork*>(
                         AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<CQuestionSelectWork>()))
                   : nullptr;
    if (!w || !param) {
        if (task) DeleteTask(task, __FILE__, __LINE__);
        Trace(TQ_HERE, kLogError, "error");
        return S_OK;
    }
    // The pointer is kept, not copied: the choice is written through it later, so the struct has
    // to outlive this task.
    w->param = param;
    SetTaskMovePriority(task, static_cast<DWORD>(param->movePriority + 10));
    SetTaskDrawPriority(task, static_cast<DWORD>(param->drawPriority + 10));
    // The names are fixed from param->character at this moment, and SetUp and ChosenStart build
    // them again for the lookup. The character must therefore be set before the call and not
    // change until then.
    w->loader.AddRequest(kArchive, PictureName(param->character, 1).c_str(), true);
    w->loader.AddRequest(kArchive, PictureName(param->character, 2).c_str(), true);
    w->loader.Execute();
    w->state = waiting ? 3 : 0;
    w->noCancel = noCancel;
    SetTaskProc(task, WaitLoad, nullptr);
    SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    ShowTask(task);
    RegisterTask(parent, task, 1);
    return S_OK;
}

// A waiting value of 0 lets a held screen go past WaitLoad, while any other value puts it on hold
// there. A task without this kind of work is ignored.
HRESULT ActivateQuestionSelect(CTaskInfo* task, LONG waiting) {
    if (CQuestionSelectWork* w = Work(task)) w->state = waiting ? 3 : 0;
    return S_OK;
}
