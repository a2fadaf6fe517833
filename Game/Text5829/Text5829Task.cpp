/*
 * Runs the message page as a state machine on a task. The move step goes from loading to polling
 * to idling; a new block is accepted only in the idle state, StartText5829Reveal installs the
 * reveal step, and NextItem moves the state on until a stop or the end brings idling back. After
 * the click, NextText5829Page passes the stop and tells the caller whether the same block goes on,
 * and ContinueText5829 keeps or clears the page for the next block. The draw step reads the same
 * work but changes none of its state, and the indicator is a child task with its own work.
 */
#include "Game/Text5829/Text5829Task.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/GdiFont.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>

namespace {

// Both pointers are borrowed: nothing here deletes them, so the giver keeps them alive or hands
// over null, which each use checks.
const CFrameTimer* g_timer = nullptr;
IText5829History* g_history = nullptr;

// Without a timer the time stands at 0, so a wait with a length above 0 does not run out.
DWORD Now() { return g_timer ? g_timer->GetTotalClamped() : 0; }

StepResult Fatal(HRESULT hr) {
    ReportFatalHResult(TQ_HERE, hr);
    return kStepError;
}

// Gives null for a null task and for a failed work lookup, so the API functions below can be
// called with a task that does not exist.
TWork_CText5829* WorkOf(CTaskInfo* task) {
    TWork_CText5829* work = nullptr;
    return task && SUCCEEDED(GetTaskWork<TWork_CText5829>(task, &work)) ? work : nullptr;
}

// The page keeps its place in the message window: the fixed origin is where the text stands in a
// window at the default place of the text pack, and a window the scenario moved (its position
// command) takes the page with it. A negative position (the skin's default) moves nothing.
POINT WindowShift() {
    const CAdvTextInfoPack* pack = GetCurrentTextInfoPack();
    if (!pack) return {0, 0};
    const POINT at = pack->MessagePosition();
    if (at.x < 0 || at.y < 0) return {0, 0};
    return {at.x - kAtxiDefaultMessageX, at.y - kAtxiDefaultMessageY};
}

// Computed anew at each use rather than stored, so text and indicator follow the window when its
// position changes.
LONG PageLeft() { return k5829OriginX + WindowShift().x; }
// Where the page's line 0 is drawn: one line higher when the name window shows its name line.
LONG PageTop(const TWork_CText5829& w) { return k5829OriginY + WindowShift().y - (w.nameItems ? k5829LinePitch : 0); }

struct SIndicatorFrame {
    RECT rect;
};

// Rectangles of "TextState.png" (x, y, width, height), 150 ms each, cycling.
constexpr RECT kFrames11[] = {{1, 1, 27, 20},  {1, 1, 27, 20},  {1, 23, 27, 20}, {1, 23, 27, 20},
                              {1, 45, 27, 20}, {1, 45, 27, 20}, {1, 67, 27, 20}, {1, 67, 27, 20},
                              {1, 89, 27, 20}, {1, 89, 27, 20}, {20, 1, 1, 1}};
// The last picture is listed twice and so stands for 300 ms; one cycle takes 9 * 150 = 1350 ms. As
// in the table above, the last two numbers of an entry are a width and a height, not a right and
// bottom edge.
constexpr RECT kFrames9[] = {{31, 1, 27, 26},   {31, 29, 27, 26},  {31, 57, 27, 26},
                             {31, 85, 27, 26},  {31, 113, 27, 26}, {31, 141, 27, 26},
                             {31, 169, 27, 26}, {31, 197, 27, 26}, {31, 197, 27, 26}};
constexpr DWORD kFramePeriod = 150;

}  // namespace

void SetText5829FrameTimer(const CFrameTimer* timer) { g_timer = timer; }
void SetText5829History(IText5829History* history) { g_history = history; }

// ---- the indicator ----

class TWork_CText5829State : public ITaskWork {
public:
    const char* GetClassName() const override { return "TWork_CText5829State"; }
    CVTexture* image = nullptr;
    // The table and its count must change together, as the frame index is kept in range by the
    // count alone.
    const RECT* frames = kFrames11;
    DWORD frameCount = 11;
    LONG x = 0, y = 0;
    DWORD frame = 0;
    DWORD start = 0;
    DWORD period = kFramePeriod;
};

namespace {

TWork_CText5829State* StateOf(CTaskInfo* task) {
    TWork_CText5829State* work = nullptr;
    return task && SUCCEEDED(GetTaskWork<TWork_CText5829State>(task, &work)) ? work : nullptr;
}

StepResult StateMoveStep(CTaskInfo* task) {
    // The frame follows from the elapsed time, so a slow frame skips pictures instead of slowing
    // the cycle. With 11 frames, 1700 ms gives 1700 / 150 = 11, and 11 % 11 = 0: the cycle has
    // started again.
    if (TWork_CText5829State* w = StateOf(task)) w->frame = ((Now() - w->start) / w->period) % w->frameCount;
    return kStepDone;
}

StepResult StateDrawStep(CTaskInfo* task) {
    TWork_CText5829State* w = StateOf(task);
    if (!w || !w->image) return kStepDone;
    CGraphicsLock lock(&g_Graphics);
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) return kStepDone;
    const RECT& f = w->frames[w->frame % w->frameCount];
    // The table's width and height become edges here: {31, 29, 27, 26} turns into the source
    // rectangle {31, 29, 58, 55}.
    const RECT source{f.left, f.top, f.left + f.right, f.top + f.bottom};
    DrawTexture(&g_Graphics, nullptr, w->x, w->y, w->image, &source, 0, 0, 1, 1, 0, 0xFFFFFF, 255, 0);
    return kStepDone;
}

HRESULT CreateText5829StateTask(CTaskInfo** slot, CTaskInfo* parent, CVTexture* image) {
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "TWork_CText5829State");
    if (!task) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    auto* w = dynamic_cast<TWork_CText5829State*>(
        AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<TWork_CText5829State>()));
    if (!w) {
        KillTask(task);
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    // Borrowed from the parent's loader; this work does not release it.
    w->image = image;
    SetTaskMovePriority(task, k5829StateMovePriority);
    SetTaskDrawPriority(task, k5829StateDrawPriority);
    SetTaskProc(task, StateMoveStep, nullptr);
    SetTaskDrawProc(task, StateDrawStep, nullptr);
    ActivateTask(task);
    // Stays hidden until ShowText5829Indicator has given it a position and a frame table.
    HideTask(task);
    RegisterTask(parent, task);
    return S_OK;
}

}  // namespace

// ---- the work ----

TWork_CText5829::~TWork_CText5829() {
    loader.Clear();
    page.Release();
    ruby.Release();
    MrvReleaseTexturePair(&texture);
}

HRESULT TWork_CText5829::Init() {
    if (HRESULT hr = page.Init(24, k5829ItemCapacity, k5829ImageCapacity); FAILED(hr)) return hr;
    if (HRESULT hr = ruby.Init(8, k5829RubyCapacity); FAILED(hr)) return hr;
    texture.system = std::make_unique<CSTexture>();
    if (HRESULT hr = texture.system->Create(&g_Graphics, k5829TextureEdge, D3DFMT_A8R8G8B8); FAILED(hr)) return hr;
    // The glyph texture starts as white with alpha 0, before the first glyph is written.
    if (HRESULT hr = texture.system->FillARGB(0x00FFFFFFu); FAILED(hr)) return hr;
    if (HRESULT hr = MrvCreateTextureFromSurface(&texture, texture.system.get(), D3DFMT_A8R8G8B8, "Text5829.task");
        FAILED(hr))
        return hr;
    // Taking the page hands over its ownership, so it is restored into one task only. With none
    // waiting, the work keeps its default, empty state.
    std::unique_ptr<S5829SavedPage> saved = TakeText5829SavedPage();
    if (!saved) return S_OK;
    // The page of a loaded save is laid out again from the start of both halves of the texture: its
    // saved cursors stand behind the glyphs it had, and the same glyphs from there would overrun.
    state = saved->state;
    stopKind = saved->stopKind;
    savedHistoryStop = saved->historyStop;
    savedHistoryNewPage = saved->historyNewPage;
    // The record holds no count of written history lines, so the count starts at 0 and only the
    // stop is carried over.
    history = {0, saved->historyStop};
    historyNewPage = saved->historyNewPage;
    restored = true;
    DWORD lines = 0;
    for (auto& b : saved->blocks) {
        page.SetLine(lines);
        if (HRESULT hr = LayoutBlock(*b); FAILED(hr)) return hr;
        if (!b->ruby.empty())
            if (HRESULT hr = LayoutBlockRuby(*b); FAILED(hr)) return hr;
        for (const S5829BlockItem& i : b->items) lines += i.kind == k5829ValueItem && i.code == k5829NewLine;
        blocks.push_back(std::move(b));
    }
    // The item index can be checked only now, since the page's item count comes from the layout
    // above. An index equal to the count is accepted and stands behind the last item.
    if (saved->current > page.Count() || saved->state > k5829AtEnd || saved->stopKind > 3) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    page.SetCurrentItem(saved->current);
    // Set last, because the loop above moved the page's line for each block.
    page.SetCursor(saved->line, saved->column, saved->markLine, saved->markColumn);
    return S_OK;
}

// Takes ownership in either case: a block refused because the page already holds 20 is destroyed
// on return.
HRESULT TWork_CText5829::PushBlock(std::unique_ptr<S5829Block> block) {
    if (blocks.size() >= k5829MaxBlocks)
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)",
                       static_cast<unsigned>(blocks.size()), static_cast<int>(blocks.size()));
    blocks.push_back(std::move(block));
    return S_OK;
}

// The font lives for this call only. textCursor stays in the work, so the glyphs of the next block
// go behind those of this one in the texture.
HRESULT TWork_CText5829::LayoutBlock(const S5829Block& block) {
    CGdiFont font;
    if (!font.Create(k5829TextHeight, k5829FaceName, 0)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    const SGlyphStyle style = Text5829PageStyle();
    return page.AddBlock(&texture, font.GetFont(), nullptr, &style, &textCursor, block);
}

// Packs ruby glyphs into rows of the texture, one row per run of entries that share a page line.
// rubyCursor and the row fields of ruby outlive the call, so a later block goes on in the row it
// finds.
HRESULT TWork_CText5829::LayoutBlockRuby(const S5829Block& block) {
    CGdiFont font;
    if (!font.Create(k5829RubyHeight, k5829FaceName, 0)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    const SGlyphStyle style = Text5829RubyStyle();
    for (std::size_t i = 0; i < block.ruby.size(); ++i) {
        const S5829BlockRuby& r = block.ruby[i];
        if (r.text.size() > k5829RubyTextMax)
            return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)",
                           static_cast<unsigned>(i), static_cast<int>(i));
        const LONG line = static_cast<LONG>(r.line + page.Line());
        // A new row starts below the tallest glyphs of the last one: after entries 8 and 10 high,
        // y grows by 10. Entries of one line should stand together, since each change of line
        // opens a row and uses up texture height.
        if (line != ruby.rowLine) {
            rubyCursor.x = 0;
            rubyCursor.y += ruby.rowHeight;
            ruby.rowHeight = 0;
            ruby.rowLine = line;
        }
        SIZE size{};
        const HRESULT hr =
            ruby.Add(&texture, &rubyCursor, &size, std::span(reinterpret_cast<const BYTE*>(r.text.data()), r.text.size()),
                     static_cast<DWORD>(line), r.column, r.baseCount, 24, font.GetFont(), nullptr, &style);
        // Only running out of room ends the layout. After another failure the remaining entries
        // are still tried.
        if (hr == E_OUTOFMEMORY) return hr;
        rubyCursor.x += size.cx;
        ruby.rowHeight = std::max(ruby.rowHeight, size.cy);
    }
    return S_OK;
}

void TWork_CText5829::ClearPage() {
    blocks.clear();
    page.Reset();
    ruby.Reset();
    // Makes the next RecordText5829History put one empty line between the old page and the new
    // one.
    historyNewPage = 1;
    nameItems = 0;
    state = k5829Idle;
    stopKind = 0;
    rangeActive = false;
    timerRunning = false;
    // Both glyph cursors go back to their starts, so the next page uses the texture from the
    // beginning. This goes with dropping all items above, whose glyphs may now be overwritten.
    textCursor = {0, 0};
    rubyCursor = {0, k5829RubyTop};
}

// Each pass of the loop first settles an active range, then a running timer, then looks at the
// current item. It returns when something must wait, or when the state becomes k5829AtStop or
// k5829AtEnd; other items are passed within the same call.
HRESULT TWork_CText5829::NextItem() {
    const DWORD now = Now();
    // Timers start from the frame that found the last one elapsed: a long frame shows one more
    // character, not a burst of the characters it stood for.
    auto startTimer = [&](DWORD length, bool forItem) {
        timerStart = now;
        timerLength = length;
        timerRunning = true;
        timerForItem = forItem;
    };
    for (;;) {
        if (rangeActive) {
            const DWORD elapsed = now - timerStart;
            // The current item is still the range's opening code while the range is active, and
            // its type selects the fade or the plain show. Whoever moves the current item must
            // clear rangeActive first, as AdvanceText5829 does.
            if (page.CurrentType() == k5829FadeRange) {
                if (elapsed < k5829FadeMs) {
                    // Rises from 0 to 254 over the 2000 ms: after 1000 ms it is 1000 * 255 / 2000
                    // = 127. At 2000 ms the range is passed and its characters count as normally
                    // revealed text.
                    rangeAlpha = static_cast<BYTE>(elapsed * 255 / k5829FadeMs);
                    return S_OK;
                }
            } else if (!rangeShowWaited) {
                // A shown range needs no time, but it holds the loop for one call so that it is
                // drawn as a range before the page moves past it.
                rangeShowWaited = true;
                return S_OK;
            }
            rangeActive = false;
            page.SkipRange();
            page.NextIndex();
            continue;
        }
        if (timerRunning) {
            // The difference is unsigned and a length of 0 has always run out, so at text speed 0
            // a whole run appears in one call.
            if (now - timerStart < timerLength) return S_OK;
            timerRunning = false;
            // A character's timer leaves the item alone, as the run may have more characters; a
            // wait item has nothing else to do and is passed here.
            if (timerForItem) {
                page.NextIndex();
                continue;
            }
        }
        // stopKind is left as it is: text that ends without a stop keeps 0, which makes
        // ContinueText5829 clear the page.
        if (!page.HasItem()) {
            page.MarkPosition();
            state = k5829AtEnd;
            return S_OK;
        }
        const S5829PageItem& item = *page.CurrentItem();
        switch (item.type) {
            case k5829TextRun:
                if (page.HasMoreChars()) {
                    page.NextChar();
                    startTimer(g_GameSystemInf.GetTextSpeed(), false);
                } else {
                    // The count of shown characters belongs to the current run and must be 0
                    // before the next item begins.
                    page.SetShown(0);
                    page.NextIndex();
                }
                break;
            case k5829NewLine:
                page.MarkPosition();
                page.NewLine();
                page.NextIndex();
                break;
            case k5829ClickWait:
            case k5829ClickClear:
            case k5829ClickWait2:
                // The stop item stays current; FinishText5829Stop passes it after the click. Kinds
                // 1 and 3 let the page go on, kind 2 clears it.
                stopKind = item.type == k5829ClickWait ? 1 : item.type == k5829ClickClear ? 2 : 3;
                state = k5829AtStop;
                page.MarkPosition();
                return S_OK;
            case k5829TimedWait:
            case k5829TimedWait2:
                // The length is given in sixtieths of a second: 90 becomes 90 * 1000 / 60 = 1500
                // ms.
                startTimer(item.first * 1000 / 60, true);
                break;
            case k5829FadeRange:
            case k5829ShowRange: {
                DWORD line = 0, column = 0;
                // Also yields the line and column up to which the draw step shows the range's
                // ruby.
                rangeItems = page.MeasureRange(&line, &column);
                if (rangeItems == 0) return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");  // no closing code
                rangeLine = line;
                rangeColumn = column;
                rangeActive = true;
                rangeShowWaited = false;
                rangeAlpha = item.type == k5829FadeRange ? 0 : 255;
                timerStart = now;
                timerRunning = false;
                // A fade returns at once with alpha 0. A plain show goes round the loop again and
                // returns from the range branch at the top.
                if (item.type == k5829FadeRange) return S_OK;
                break;
            }
            case k5829InvalidCode:
                return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
            default:  // codes without a meaning here are passed
                page.NextIndex();
                break;
        }
    }
}

// ---- steps ----

StepResult Text5829LoadStep(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    if (!w) return Fatal(E_FAIL);
    HRESULT hr = w->loader.AddRequest("wnd.arc", "TextState.png", true);
    if (SUCCEEDED(hr)) hr = w->loader.Execute();
    if (FAILED(hr)) return Fatal(hr);
    SetTaskProc(task, Text5829PollStep, nullptr);
    return kStepDone;
}

StepResult Text5829PollStep(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    if (!w) return Fatal(E_FAIL);
    // Another result than 1 leaves this step installed, so the loader is asked again on the next
    // move.
    if (w->loader.Poll() != 1) return kStepDone;
    CLoadRequest* image = w->loader.Find("wnd.arc", "TextState.png");
    if (!image || !image->loaded || !image->pair.video) return Fatal(E_INVALIDARG);
    w->indicatorImage = image->pair.video;
    if (HRESULT hr = CreateText5829StateTask(&w->indicator, task, w->indicatorImage); FAILED(hr)) return Fatal(hr);
    // Set only after the indicator exists: the message hook and ClearText5829 take ready as the
    // sign that loading is over.
    w->ready = true;
    SetTaskProc(task, Text5829IdleStep, nullptr);
    return kStepDone;
}

StepResult Text5829IdleStep(CTaskInfo*) { return kStepDone; }

StepResult Text5829RevealStep(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    if (!w) return Fatal(E_FAIL);
    if (HRESULT hr = w->NextItem(); FAILED(hr)) return Fatal(hr);
    // NextItem changes only the state, so leaving the reveal step is up to its callers, here and
    // in AdvanceText5829.
    if (w->state != k5829Revealing) SetTaskProc(task, Text5829IdleStep, nullptr);
    return kStepDone;
}

StepResult Text5829DrawStep(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    if (!w || !w->texture.video || w->page.Count() == 0) return kStepDone;
    CGraphicsLock lock(&g_Graphics);
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) return kStepDone;
    IDirect3DTexture9* texture = w->texture.video->GetD3DObject();
    S5829Draw d;
    d.x0 = PageLeft();
    d.y0 = PageTop(*w);
    d.hiddenItems = w->nameItems;
    d.hiddenLines = w->nameItems ? 1 : 0;
    d.pitch = w->page.Pitch();
    d.linePitch = k5829LinePitch;
    d.line = w->page.Line();
    d.column = w->page.Column();
    if (w->rangeActive)
        w->page.DrawWithRange(texture, d, w->rangeItems, w->rangeAlpha);
    else
        w->page.Draw(texture, d);
    // Changed after the page is drawn, so these colours reach the ruby calls only.
    d.edge = d.shadow = 0xFFFFFFFFu;
    DWORD index = 0;
    w->ruby.Draw(texture, &index, d);
    // Goes on with the index the first call was given, so the ruby of the active range takes the
    // range's alpha while earlier ruby stays as drawn.
    if (w->rangeActive) w->ruby.DrawUpTo(texture, &index, d, w->rangeLine, w->rangeColumn, w->rangeAlpha);
    return kStepDone;
}

namespace {

HRESULT Text5829Message(CTaskInfo* task, DWORD code, LPARAM parameter) {
    TWork_CText5829* w = WorkOf(task);
    // Showing brings the indicator back only if a stop had turned it on. Hiding leaves
    // indicatorShown alone, so that a later show can restore it.
    if (code == 2 && w && w->ready && w->indicator) {
        if (parameter && w->indicatorShown)
            ShowTask(w->indicator);
        else if (!parameter)
            HideTask(w->indicator);
    }
    return S_OK;
}

}  // namespace

// ---- the API ----

HRESULT CreateText5829Task(CTaskInfo** slot, CTaskInfo* parent) {
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "TWork_CText5829");
    if (!task) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    auto* w = dynamic_cast<TWork_CText5829*>(AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<TWork_CText5829>()));
    HRESULT hr = w ? w->Init() : E_OUTOFMEMORY;
    // Killing the task also gives up its work. The slot is cleared so that the caller holds no
    // pointer to a dead task.
    if (FAILED(hr)) {
        KillTask(task);
        if (slot) *slot = nullptr;
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    SetTaskMovePriority(task, k5829MovePriority);
    SetTaskDrawPriority(task, k5829DrawPriority);
    SetTaskProc(task, Text5829LoadStep, nullptr);
    SetTaskDrawProc(task, Text5829DrawStep, nullptr);
    task->SetMessageHook(Text5829Message);
    ActivateTask(task);
    // A restored page stays hidden until ShowRestoredText5829, StartText5829Reveal or
    // AdvanceText5829 shows it.
    if (w->restored)
        HideTask(task);
    else
        ShowTask(task);
    RegisterTask(parent, task);
    return S_OK;
}

bool IsText5829Ready(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    return w && w->ready;
}

bool IsText5829Busy(CTaskInfo* task, bool ignoreRestored) {
    TWork_CText5829* w = WorkOf(task);
    if (!w) return false;
    if (ignoreRestored && w->restored) return false;
    // k5829MoreItems counts as busy too, so no block can be added between two portions of the
    // current one.
    return w->state != k5829Idle;
}

HRESULT SetText5829Block(CTaskInfo* task, std::unique_ptr<S5829Block> block) {
    TWork_CText5829* w = WorkOf(task);
    if (!w || !block) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The restored flag is tested separately because a page saved in the idle state would
    // otherwise take a new block.
    if (IsText5829Busy(task, false) || w->restored) return S_FALSE;
    // Stays valid after the move: the page's list then owns the block, and growing the list moves
    // the pointers, not the blocks.
    const S5829Block* b = block.get();
    if (HRESULT hr = w->PushBlock(std::move(block)); FAILED(hr)) return hr;
    if (HRESULT hr = w->LayoutBlock(*b); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    if (!b->ruby.empty())
        if (HRESULT hr = w->LayoutBlockRuby(*b); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    return S_OK;
}

HRESULT SetText5829Lines(CTaskInfo* task, CParamAccess3& access, const CTextRubyInfoBuffer* commandRuby) {
    TWork_CText5829* w = WorkOf(task);
    if (!w) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // Tested before decoding, so a refused call leaves the command's parameters unread.
    if (IsText5829Busy(task, false) || w->restored) return S_FALSE;
    std::unique_ptr<S5829Block> block;
    if (HRESULT hr = DecodeText5829Block(access, commandRuby, &block); FAILED(hr))
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    return SetText5829Block(task, std::move(block));
}

const S5829Block* GetText5829Text(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    return w && !w->blocks.empty() ? w->blocks.back().get() : nullptr;
}

HRESULT RecordText5829History(CTaskInfo* task, IText5829History* history) {
    TWork_CText5829* w = WorkOf(task);
    if (!w || !history) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (w->blocks.empty()) return S_FALSE;
    // A busy task is still on the same block, so its cursor is used again and the lines written
    // for it are replaced. An idle task has a new block, which starts with an empty cursor.
    S5829HistoryCursor cursor = IsText5829Busy(task, false) ? w->history : S5829HistoryCursor{};
    if (w->historyNewPage) {
        w->historyNewPage = 0;
        if (HRESULT hr = history->AddEmptyLines(1); FAILED(hr)) return hr;
    }
    history->BumpSerial();
    // Kept from before the append, which advances the cursor. The work's own cursor changes only
    // on success.
    const DWORD previousStop = cursor.stop;
    if (HRESULT hr = history->AppendPageText(*w->blocks.back(), &cursor); FAILED(hr)) return hr;
    w->history = cursor;
    w->savedHistoryStop = previousStop;
    w->savedHistoryNewPage = w->historyNewPage;
    return S_OK;
}

HRESULT StartText5829Reveal(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    if (!w) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The restored page already has its state and cursors, so it is shown as saved and not
    // revealed again. The flag stays set until the stop is finished.
    if (w->restored) {
        ShowTask(task);
        SetTaskProc(task, Text5829IdleStep, nullptr);
        return S_OK;
    }
    if (w->state != k5829Idle && w->state != k5829MoreItems) return S_FALSE;
    w->state = k5829Revealing;
    w->timerRunning = false;
    SetTaskProc(task, Text5829RevealStep, nullptr);
    return S_OK;
}

HRESULT AdvanceText5829(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    if (!w) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // A running fade or wait is dropped before the jump, or NextItem would go on with it at the
    // new position.
    w->rangeActive = false;
    w->timerRunning = false;
    ShowTask(task);
    if (w->state == k5829AtStop || w->state == k5829AtEnd) return S_OK;
    const WORD code = w->page.SkipToStop();
    if (code == 1) {
        w->state = k5829AtEnd;
    } else {
        w->state = k5829Revealing;
        // Lets NextItem handle the item found there, which sets the stop kind and the mark. It can
        // return while still revealing, so the step is chosen from the state afterwards.
        if (HRESULT hr = w->NextItem(); FAILED(hr)) return hr;
    }
    SetTaskProc(task, w->state == k5829Revealing ? Text5829RevealStep : Text5829IdleStep, nullptr);
    return S_OK;
}

bool IsText5829Waiting(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    return w && (w->state == k5829AtStop || w->state == k5829AtEnd);
}

HRESULT ShowText5829Indicator(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    if (!w) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    TWork_CText5829State* s = StateOf(w->indicator);
    if (!s) return S_FALSE;
    s->x = PageLeft() + 24 * static_cast<LONG>(w->page.MarkColumn()) + 10;
    s->y = PageTop(*w) + k5829LinePitch * static_cast<LONG>(w->page.MarkLine()) + 12;
    const bool eleven = w->stopKind == 1;
    s->frames = eleven ? kFrames11 : kFrames9;
    s->frameCount = eleven ? 11 : 9;
    s->start = Now();
    s->frame = 0;
    ShowTask(w->indicator);
    w->indicatorShown = true;
    return S_OK;
}

HRESULT FinishText5829Stop(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    if (!w) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    w->restored = false;
    w->indicatorShown = false;
    HideTaskIfAny(w->indicator);
    if (w->state == k5829AtEnd) return S_OK;
    CText5829& page = w->page;
    // Passes the stop item itself, which NextItem left current.
    if (!page.NextIndex()) {
        page.MarkPosition();
        w->state = k5829AtEnd;
        return S_OK;
    }
    bool onlyNewLines = true;
    // New lines alone do not make another portion worth a click, so they are consumed below and
    // the block ends here.
    for (DWORD i = page.Current(); i < page.Count(); ++i) onlyNewLines = onlyNewLines && page.Item(i).type == k5829NewLine;
    if (!onlyNewLines) {
        w->state = k5829MoreItems;
        return S_OK;
    }
    // Lines left without a character still take their place in the history.
    DWORD empty = 0;
    while (page.HasItem()) {
        // Only a new line met at column 0 stands for an empty line; one that closes a line with
        // text adds nothing.
        empty += page.Column() == 0;
        page.MarkPosition();
        page.NewLine();
        page.NextIndex();
    }
    if (empty && g_history) g_history->AddEmptyLines(empty);
    page.MarkPosition();
    w->state = k5829AtEnd;
    return S_OK;
}

bool NextText5829Page(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    if (!w || FAILED(FinishText5829Stop(task))) return false;
    // A clearing stop takes the rest of the page with it.
    if (w->state != k5829MoreItems || w->stopKind == 2) return false;
    w->stopKind = 0;
    return true;
}

HRESULT ContinueText5829(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    if (!w) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // These kinds keep the blocks and glyphs, and the next block is appended behind them. Kind 2,
    // or 0 for text that ended without a stop, starts an empty page.
    if (w->stopKind == 1 || w->stopKind == 3)
        w->state = k5829Idle;
    else
        w->ClearPage();
    w->stopKind = 0;
    return S_OK;
}

HRESULT ClearText5829(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    if (!w) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    w->ClearPage();
    // Before that, replacing the step would cut off loading, and ready would not be set.
    if (w->ready) SetTaskProc(task, Text5829IdleStep, nullptr);
    return S_OK;
}

HRESULT TakeText5829NameLine(CTaskInfo* task, std::string* name) {
    TWork_CText5829* w = WorkOf(task);
    if (!w || !name) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // Needs exactly one block, since nameItems counts from the page's first item.
    if (w->blocks.size() != 1 || !(w->blocks[0]->nameFlag & 1)) return S_FALSE;
    const std::vector<S5829BlockItem>& items = w->blocks[0]->items;
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == k5829ValueItem && items[i].code == k5829NewLine) {
            // The new line is counted as well: for text, new line, text the result is 2 and the
            // name is the first text. Without a new line, neither the name nor the work is
            // changed.
            w->nameItems = static_cast<DWORD>(i + 1);
            *name = std::move(text);
            return S_OK;
        }
        if (items[i].kind == k5829TextItem) text += items[i].text;
    }
    return S_FALSE;
}

bool HasText5829NameLine(CTaskInfo* task) {
    const TWork_CText5829* w = WorkOf(task);
    return w && w->nameItems > 0;
}

DWORD GetText5829Line(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    return w ? w->page.Line() : 0;
}

HRESULT ShowRestoredText5829(CTaskInfo* task) {
    TWork_CText5829* w = WorkOf(task);
    if (!w) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (w->restored) {
        // Clearing the flag makes the page an ordinary one: once it is idle, new blocks are
        // accepted again.
        w->restored = false;
        ShowTask(task);
    }
    return S_OK;
}
