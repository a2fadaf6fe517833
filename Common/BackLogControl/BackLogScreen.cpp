/*
 * Shows the text history over a blurred picture of the game. OpenBackLog registers a capture
 * texture and interrupts the running tasks; its entry task then turns the capture into a backdrop,
 * starts the viewer and ends once the viewer is gone. The viewer is a step machine that fades in,
 * takes input, plays a line's voice and fades out. The first visible line, top, is its central
 * state: after a change the text slots, the clickable page blocks and the scroll bar must all be
 * brought into line with it. Drawing only reads what those steps left behind.
 */
#include "Common/BackLogControl/BackLogScreen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/BackLogControl/TextRecord.h"
#include "Common/TextControl/FontTable.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/InterruptBg.h"
#include "Common/UserInterface/DialogParts.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/main/WheelAccumulator.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TextUtil.h"
#include "Lib/app/TraceLog.h"

using GsUIF::CItem;

namespace {

constexpr DWORD kFastKey = 0x1000;
constexpr DWORD kPageUp = 0x400, kPageDown = 0x800;
constexpr DWORD kCloseKeys = 0x2 | 0x100 | 0x8000;
constexpr DWORD kBlurStrength = 4;

// Shared by all openings: loaded at the first one and kept until ReleaseBackLogResources, while
// each viewer makes its own video texture from it.
std::unique_ptr<CSTexture> g_LogTexture;

// Detaches the surface first, because it belongs to someone else: the global log texture or the
// entry task's capture. Null is accepted, and the pointer is cleared against a second delete.
void DeleteVideo(CVTexture*& video) {
    if (!video) return;
    video->DetachSurface();
    g_Graphics.DeleteVTexture(video);
    video = nullptr;
}

HRESULT Fail(const CSrcPos* at, HRESULT hr) { return TraceHr(hr, at, kLogError, "error : hr=0x%08x", static_cast<unsigned>(hr)); }

}  // namespace

// ---- resources ----

HRESULT LoadBackLogResources(std::uint32_t textureSize) {
    // Once the texture is loaded, a different textureSize has no effect.
    if (g_LogTexture) return S_OK;
    auto texture = std::make_unique<CSTexture>();
    CArchiveReader reader;
    HRESULT hr = OpenArchiveContent(&reader, "wnd.arc", "Log.4ag");
    SIZE size{};
    if (SUCCEEDED(hr)) hr = texture->Create(&g_Graphics, textureSize, static_cast<D3DFORMAT>(0));
    if (SUCCEEDED(hr))
        hr = Load4agToTextureEx(texture.get(), &size, reader.Handle(), 0, false, 0, 0, static_cast<D3DFORMAT>(0),
                                "Log.4ag", nullptr, 0);
    reader.Close();
    if (FAILED(hr)) return Fail(TQ_HERE, hr);
    // Published only after the whole load succeeded, so after a failure the next opening tries
    // again.
    g_LogTexture = std::move(texture);
    return S_OK;
}

void ReleaseBackLogResources() { g_LogTexture.reset(); }

CSTexture* GetBackLogTexture() { return g_LogTexture.get(); }

// ---- the entry task ----

CTWork_RecordInter::~CTWork_RecordInter() {
    // The capture may still be registered if the task ends before its step 0 ran.
    if (capture) RemoveCaptureTarget(capture.get());
    // The viewer and backdrop go before captureVideo, since the backdrop was created on it.
    KillTask(viewer);
    KillTask(background);
    DeleteVideo(captureVideo);
}

HRESULT OpenBackLog(CTaskInfo** parentSlot, BYTE byMouse) {
    // With another interrupt pending nothing opens, yet the answer is S_OK, so success does not
    // prove that the back log is up.
    if (g_TaskController && g_TaskController->GetPendingInterrupt()) {
        Trace(TQ_HERE, kLogError, "error");
        return S_OK;
    }
    CTaskInfo* task = nullptr;
    auto* work = Dialog_NewTaskWork<CTWork_RecordInter>(parentSlot, "CTWork_RecordInter", &task);
    if (!work) return E_FAIL;
    SetTaskMovePriority(task, 0);
    SetTaskDrawPriority(task, 0);
    SetTaskProc(task, BackLogInter_MoveProc, nullptr);
    work->byMouse = byMouse;
    work->capture = std::make_unique<CSTexture>();
    // The larger screen side decides: 800 gives an edge of 1024.
    HRESULT hr = work->capture->Create(&g_Graphics, NextPowerOfTwo(std::max(800u, 600u)), D3DFMT_UNKNOWN);
    if (SUCCEEDED(hr)) hr = AddCaptureTarget(work->capture.get());
    if (FAILED(hr)) {
        DeleteTask(task, __FILE__, __LINE__);
        return Fail(TQ_HERE, hr);
    }
    // Comes last, when the capture target is already registered.
    RequestTaskInterrupt(task);
    return S_OK;
}

// Step 0 builds the backdrop and viewer from the captured frame; after that the task only waits
// for the viewer to end.
StepResult BackLogInter_MoveProc(CTaskInfo* task) {
    CTWork_RecordInter* w = nullptr;
    HRESULT hr = GetTaskWork(task, &w);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    if (w->step == 0) {
        // Taken off the list first, so later frames, which would show the back log itself, do not
        // overwrite the picture.
        RemoveCaptureTarget(w->capture.get());
        hr = g_Graphics.CreateVTexture(&w->captureVideo, w->capture->GetWidth(), 1, D3DFMT_UNKNOWN, false, "back-log capture");
        if (SUCCEEDED(hr)) hr = w->captureVideo->AttachSurface(w->capture.get());
        if (SUCCEEDED(hr)) hr = w->captureVideo->UpdateFromSurface(true);
        if (SUCCEEDED(hr)) hr = CreateInterruptBgTask(&w->background, task, w->captureVideo);
        if (SUCCEEDED(hr)) hr = CreateBackLogTask(&w->viewer, task, w->byMouse);
        if (FAILED(hr)) {
            ReportFatalHResult(TQ_HERE, Fail(TQ_HERE, hr));
            return kStepError;
        }
        w->step = 1;
        return kStepDone;
    }
    if (!IsTaskAlive(w->viewer)) DeactivateTask(task);
    return kStepDone;
}

// ---- the viewer ----

HRESULT CreateBackLogTask(CTaskInfo** ownerSlot, CTaskInfo* parent, BYTE byMouse) {
    // The viewer gets its procedures and joins the task list only after Setup succeeded, so a
    // half-built one is neither stepped nor drawn.
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, "CTWork_Record");
    auto* work = task ? dynamic_cast<CTWork_Record*>(AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_Record>()))
                      : nullptr;
    if (!work) {
        if (task) DeleteTask(task, __FILE__, __LINE__);
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    const HRESULT hr = work->Setup(task, byMouse);
    if (FAILED(hr)) {
        DeleteTask(task, __FILE__, __LINE__);
        return hr;
    }
    SetTaskMovePriority(task, 10);
    SetTaskDrawPriority(task, 10);
    SetTaskProc(task, BackLog_MoveProc, nullptr);
    SetTaskDrawProc(task, BackLog_DrawProc, nullptr);
    RegisterTask(parent, task);
    // Voices of the scene are stopped as the log opens. A negative v[62] is raised to 0, as it
    // would turn into a huge DWORD.
    StopVoicesExcept(0, static_cast<DWORD>(std::max(0, work->Params().v[62])));
    return S_OK;
}

CTWork_Record::CTWork_Record() = default;

CTWork_Record::~CTWork_Record() {
    // The items hold a pointer to this object as handler parameter and owner, so they go before
    // the state their events would touch.
    if (root_) g_UIControl.RemoveItem(root_);
    root_ = nullptr;
    for (SBackLogSlot& s : slots_) {
        s.field.reset();
        s.cache.reset();
    }
    DeleteVideo(layout_);
}

LONG CTWork_Record::LineCount() const { return history ? static_cast<LONG>(history->GetLineCount()) : 0; }

// The parameters come first because every size below is taken from them, and CreateUi must precede
// LayBlocks and UpdateScrollBar, which move the items it makes. A failure returns at once and
// leaves the clean-up to the destructor.
HRESULT CTWork_Record::Setup(CTaskInfo* self, BYTE mouse) {
    task = self;
    history = &TextHistory();
    byMouse = mouse;
    HRESULT hr = LoadBackLogLayoutParams(&params_);
    if (FAILED(hr)) return hr;
    const std::int32_t* v = params_.v;
    // v[1] is the edge of the log texture and v[2] sizes each text cache, so both are checked
    // before anything is allocated.
    if (v[1] < 1 || v[1] > 4096 || v[2] < 1 || v[2] > 4096) return Fail(TQ_HERE, kHrBadData);
    if (FAILED(hr = LoadBackLogResources(static_cast<std::uint32_t>(v[1])))) return hr;
    fadeTime = static_cast<DWORD>(std::max(0, v[20]));
    hr = g_Graphics.CreateVTexture(&layout_, g_LogTexture->GetWidth(), 1, static_cast<D3DFORMAT>(0), false, "Log.4ag");
    if (SUCCEEDED(hr)) hr = layout_->AttachSurface(g_LogTexture.get());
    if (SUCCEEDED(hr)) hr = layout_->UpdateFromSurface(true);
    if (FAILED(hr)) return Fail(TQ_HERE, hr);
    for (SBackLogSlot& s : slots_) {
        if (FAILED(hr = Dialog_CreateTextFields(&s.cache, &s.field, 1, v[2], nullptr, 0))) return hr;
        s.field->SetSize(v[45], v[46]);
    }
    if (FAILED(hr = CreateUi())) return hr;
    // Opens at the newest lines. With 8 rows, 20 lines would start at 12 and 5 lines at 0.
    top = std::max<LONG>(LineCount() - kBackLogRows, 0);
    // Remembered as the bottom position, where one more wheel turn down may close the log.
    maximumTop = top;
    if (FAILED(hr = BuildLines())) return hr;
    LayBlocks();
    UpdateScrollBar();
    SPolyWindowDesc frames[3] = {params_.backPanel, params_.mainPanel, params_.thumb};
    CPolyWindow* windows[3] = {&back_, &main_, &thumb_};
    for (int i = 0; i < 3; ++i) {
        frames[i].texture = layout_;
        // Only the thumb has a separate look for each of its four states.
        if (i == 2) {
            frames[i].stateOffsets = params_.thumbOffsets;
            frames[i].stateCount = 4;
        }
        if (FAILED(hr = windows[i]->Setup(&frames[i]))) return Fail(TQ_HERE, hr);
    }
    back_.SetPosition(v[3], v[4]);
    back_.SetSize(v[5], v[6]);
    main_.SetPosition(v[7], v[8]);
    main_.SetSize(v[9], v[10]);
    if (FAILED(hr = smooth_.SetSteps(5))) return Fail(TQ_HERE, hr);
    // Hidden until step 1 of the step machine shows it, so no frame appears before the fade
    // starts.
    HideTask(task);
    step = 1;
    return S_OK;
}

// Builds the item tree: a disabled root over the whole screen, one button for each possible page
// block, the scroll bar and the close button. The root is enabled only after the fade-in.
HRESULT CTWork_Record::CreateUi() {
    const std::int32_t* v = params_.v;
    GsUIF::SItemDesc desc{};
    desc.id = kBackLogRootId;
    desc.width = 800;
    desc.height = 600;
    desc.owner = this;
    root_ = g_UIControl.CreateItem(nullptr, "Item", &desc, nullptr);
    if (!root_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // The lambda captures nothing and reaches the viewer through its parameter. As long as that is
    // null, events fall back to the default handling.
    root_->SetHandler([](CItem* item, int event, void* data, void* param) {
        auto* w = static_cast<CTWork_Record*>(param);
        return w ? w->OnItemEvent(item, event, data) : GsUIF::DefaultItemProc(item, event, data, param);
    });
    root_->SetHandlerParam(this);
    root_->SetLayer(g_UIControl.GetLayer());
    root_->Enable(false);
    for (WORD i = 0; i < kBackLogRows; ++i) {
        GsUIF::SItemDesc b{};
        // The id doubles as the index into blocks, which OnItemEvent relies on.
        b.id = i;
        b.flags = GsUIF::kItemFocusable;
        b.x = v[38];
        b.y = v[39] + i * v[44];
        b.width = v[45];
        b.height = v[46];
        // Links 0 and 1 lead to the previous and next block, and at both ends to the close button;
        // links 2 and 3 go straight to it. LayBlocks sets the way back.
        b.link[0] = i == 0 ? kBackLogClose : i - 1u;
        b.link[1] = i == kBackLogRows - 1 ? kBackLogClose : i + 1u;
        b.link[2] = b.link[3] = kBackLogClose;
        b.owner = this;
        b.userData = &blocks[i];
        blocks[i].item = g_UIControl.CreateItem(root_, "Button", &b, nullptr);
        if (!blocks[i].item) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    GsUIF::SItemDesc s{};
    s.id = kBackLogScroll;
    s.flags = GsUIF::kItemFocusable;
    s.x = v[11];
    s.y = v[12];
    s.width = v[17];
    s.height = v[18];
    s.owner = this;
    const GsUIF::SScrollBarCreate create{6, v[13], 0};
    scrollBar = g_UIControl.CreateItem(root_, "ScrollBar", &s, &create);
    GsUIF::SItemDesc c{};
    c.id = kBackLogClose;
    c.flags = GsUIF::kItemFocusable;
    c.x = v[32];
    c.y = v[33];
    c.width = v[34];
    c.height = v[35];
    c.owner = this;
    closeButton = g_UIControl.CreateItem(root_, "Button", &c, nullptr);
    if (!scrollBar || !closeButton) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    if (auto* form = dynamic_cast<GsUIF::CScrollBarForm*>(scrollBar->GetForm())) {
        // Stacks arrow, gap, track, gap, arrow. With arrows of 10, a gap of 2 and a track of 100,
        // the parts span 0-10, 12-112 and 114-124. Draw places its sprites by the same sums.
        const LONG w = v[15], a = v[13], gap = v[16], track = v[14];
        const RECT up{0, 0, w, a}, mid{0, a + gap, w, a + gap + track}, down{0, a + 2 * gap + track, w, 2 * a + 2 * gap + track};
        form->SetPartRect(GsUIF::kPartDecrement, &up);
        form->SetPartRect(GsUIF::kPartTrack, &mid);
        form->SetPartRect(GsUIF::kPartIncrement, &down);
    }
    return S_OK;
}

// Gives the bar the current line count and position. It is enabled only when there are more lines
// than rows.
void CTWork_Record::UpdateScrollBar() {
    auto* form = scrollBar ? dynamic_cast<GsUIF::CScrollBarForm*>(scrollBar->GetForm()) : nullptr;
    if (!form) return;
    range = {0, LineCount(), 1, kBackLogRows};
    GsUIF::ScrollBar_SetRange(form, &range);
    // The value last: the range's refresh places the thumb without the page.
    GsUIF::ScrollBar_SetValue(form, &range, top);
    scrollBar->Enable(LineCount() > kBackLogRows);
}

// Only voiced lines react to the highlight: v[55] on the highlighted page, v[56] on other pages.
// Unvoiced lines have v[54] throughout, and a negative page highlights none.
COLORREF CTWork_Record::LineColor(LONG index, LONG highlighted) const {
    const CTextLine* line = history->GetLine(static_cast<DWORD>(index));
    if (!line) return 0;
    const bool voiced = line->VoiceId() != 0;
    if (highlighted >= 0 && line->PageNumber() == highlighted && voiced) return static_cast<COLORREF>(params_.v[55]);
    return static_cast<COLORREF>(voiced ? params_.v[56] : params_.v[54]);
}

HRESULT CTWork_Record::BuildLines() {
    const std::int32_t* v = params_.v;
    const LONG end = std::min<LONG>(top + kBackLogRows, LineCount());
    for (LONG i = top; i < end; ++i) {
        SBackLogSlot& s = slots_[static_cast<std::size_t>(i % kBackLogRows)];
        const COLORREF color = LineColor(i, highlightedPage);
        // The colour is compared too, as a highlight changes it without any scrolling.
        if (s.line == i && s.color == color) continue;
        const CTextLine* line = history->GetLine(static_cast<DWORD>(i));
        s.field->Clear();
        s.field->SetSize(v[45], v[46]);
        s.field->SetPosition(0, 0);
        const std::string text = line->Text().substr(0, 1024);
        STextParam p;
        p.text = text.c_str();
        p.faceId = static_cast<std::uint32_t>(line->FontFace());
        // A face the font table does not hold (a message window's own text face) reads in the
        // default face rather than ending the game when the back log opens.
        if (!g_FontTable.Faces().count(p.faceId)) p.faceId = 2;
        std::uint32_t rubyFace = static_cast<std::uint32_t>(v[58]);
        if (!g_FontTable.Faces().count(rubyFace)) rubyFace = 2;
        p.fontHeight = static_cast<std::uint16_t>(v[42]);
        p.fontWeight = static_cast<std::uint16_t>(v[48]);
        p.style.flags = 0x10000;
        p.style.color = color;
        p.style.quality = 6;
        p.style.shadowX = static_cast<std::int16_t>(static_cast<std::uint16_t>(v[52]));
        p.style.shadowY = static_cast<std::int16_t>(static_cast<std::uint16_t>(v[53]));
        p.style.shadowColor = static_cast<std::uint32_t>(v[57]);
        p.style.shadowAlpha = 256;
        // An empty line leaves the field as Clear made it.
        HRESULT hr = text.empty() ? S_OK : s.field->SetText(&p);
        if (SUCCEEDED(hr) && !line->Ruby().Entries().empty())
            hr = line->Ruby().Apply(s.field.get(), 0, 0, rubyFace, static_cast<std::uint16_t>(v[59]),
                                    static_cast<std::uint16_t>(v[60]), p.style);
        if (FAILED(hr)) return Fail(TQ_HERE, hr);
        // Recorded only after the text was set, so a failed slot is tried again at the next pass
        // for the same line and colour.
        s.line = i;
        s.color = color;
    }
    return S_OK;
}

void CTWork_Record::LayBlocks() {
    // Joins neighbouring visible lines of one page into a clickable block and gives each block an
    // item. An empty line ends a block. A page that is partly scrolled out starts at its first
    // visible line, so first need not be the start of the page.
    const std::int32_t* v = params_.v;
    const LONG end = std::min<LONG>(top + kBackLogRows, LineCount());
    CItem* focus = g_UIControl.GetFocusItem();
    LONG focusedFirst = -1;
    // Focus is remembered by line and not by item, because after a scroll the same block may be
    // held by another item.
    for (const SBackLogBlock& b : blocks)
        if (b.item == focus) focusedFirst = b.first;
    std::size_t n = 0;
    for (LONG i = top; i < end;) {
        const CTextLine* line = history->GetLine(static_cast<DWORD>(i));
        if (line->IsEmpty()) {
            ++i;
            continue;
        }
        LONG last = i;
        while (last + 1 < end) {
            const CTextLine* next = history->GetLine(static_cast<DWORD>(last + 1));
            if (next->IsEmpty() || next->PageNumber() != line->PageNumber()) break;
            ++last;
        }
        SBackLogBlock& b = blocks[n++];
        const LONG y = (i - top) * v[44] + v[39];
        // One text height plus a row pitch for each further line: three lines with v[46] = 24 and
        // v[44] = 30 give 84. The margin v[19] is then added on every side.
        const LONG height = v[46] + (last - i) * v[44];
        b.item->SetPosition(v[38] - v[19], y - v[19]);
        b.item->SetSize(v[50] + 2 * v[19], height + 2 * v[19]);
        b.item->Enable(true);
        b.first = i;
        i = last + 1;
    }
    // Left-over items are disabled and marked with first = -1, which the other methods take as
    // unused.
    for (; n < blocks.size(); ++n) {
        SBackLogBlock& b = blocks[n];
        b.item->SetPosition(0, 0);
        b.item->SetSize(10, 10);
        b.item->Enable(false);
        b.first = -1;
        b.state = 0;
    }
    LONG lastBlock = -1;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].first >= 0) lastBlock = static_cast<LONG>(i);
    // From the close button, link 0 leads to the lowest block in use, or nowhere when no block is
    // left.
    closeButton->SetLink0(lastBlock >= 0 ? static_cast<DWORD>(lastBlock) : GsUIF::kLinkStay);
    if (focusedFirst >= 0)
        for (SBackLogBlock& b : blocks)
            if (b.first == focusedFirst) b.item->SetFocus(false);
}

// Moves the view by lines, negative towards older text. At either end the clamped position equals
// top, so nothing is rebuilt and no sound is played.
void CTWork_Record::ScrollBy(LONG lines, bool mouse, bool key) {
    const LONG next = std::clamp<LONG>(top + lines, 0, std::max<LONG>(LineCount() - kBackLogRows, 0));
    if (next == top) return;
    top = next;
    // Blocks move away under a wheel scroll, so a focused item lets go before they are laid out
    // again; the close button keeps its focus.
    if (mouse && g_UIControl.GetFocusItem() != closeButton) {
        if (CItem* f = g_UIControl.GetFocusItem(); f && f->GetParent() == root_) f->DropFocus();
    }
    if (FAILED(BuildLines())) Trace(TQ_HERE, kLogError, "error");
    LayBlocks();
    UpdateScrollBar();
    if (key && g_UIControl.GetFocusItem() != closeButton) {
        SBackLogBlock* pick = nullptr;
        // Scrolling down lets each later block replace the pick and ends at the lowest; scrolling
        // up keeps the first one found, the highest.
        for (SBackLogBlock& b : blocks)
            if (b.first >= 0 && (!pick || lines > 0)) pick = &b;
        if (pick) pick->item->SetFocus(false);
    }
    RequestSystemSe(0);
}

// Only starts the closing: item events are ignored from here on, and step 5 begins the fade-out.
void CTWork_Record::Close() {
    closing = true;
    root_->Enable(false);
    StopVoicesExcept(0, static_cast<DWORD>(std::max(0, params_.v[62])));
    step = 5;
}

void CTWork_Record::Highlight(LONG page) {
    if (page == highlightedPage) return;
    highlightedPage = page;
    // The page's colour is part of the text, so the affected slots are built again.
    if (FAILED(BuildLines())) Trace(TQ_HERE, kLogError, "error");
}

// Runs 1 to 4 for showing, fading in and enabling input, then stays in 9. Close jumps to 5, from
// where 6 fades out and 7 and 8 end the task; the final 0 has no case and does nothing.
HRESULT CTWork_Record::Step(DWORD ms) {
    switch (step) {
    case 1:
        ShowTask(task);
        fade = 0;
        elapsed = 0;
        step = 2;
        break;
    case 2:
    case 6: {
        // Both fades share this code. After 50 of 200 ms f is 64, so fade is 64 on the way in and
        // 192 on the way out.
        elapsed += ms;
        const bool done = fadeTime == 0 || elapsed >= fadeTime || !g_GameSystemInf.IsUiAnimationOn() ||
                          MainInput().IsPress(kFastKey);
        // Setting the full time makes the last value exactly 256 or 0, also when the fade is cut
        // short by the key or the option.
        if (done) elapsed = fadeTime;
        const int f = fadeTime == 0 ? 256 : static_cast<int>(elapsed * 256 / fadeTime);
        fade = step == 2 ? f : 256 - f;
        if (done) step = step == 2 ? 3 : 7;
        break;
    }
    case 3:
        step = 4;
        break;
    case 4: {
        root_->Enable(true);
        CItem* last = nullptr;
        for (SBackLogBlock& b : blocks)
            if (b.first >= 0) last = b.item;
        // Focus goes to the lowest block, the newest text, unless the log was opened by mouse.
        if (g_GameSystemInf.IsDefaultFocusOn() && !byMouse)
            (last ? last : closeButton)->SetFocus(false);
        step = 9;
        break;
    }
    case 5:
        fade = 256;
        elapsed = 0;
        RequestSystemSe(4);
        step = 6;
        break;
    case 7:
        step = 8;
        break;
    case 8:
        DeactivateTask(task);
        step = 0;
        break;
    case 9: {
        // All three icon kinds keep running, shown or not. The modulus is valid because the loader
        // raises a frame count of 0 to 1.
        for (int k = 0; k < 3; ++k) {
            iconTimer_[k] += ms;
            if (iconTimer_[k] >= params_.icons[k].intervalMs) {
                iconTimer_[k] = 0;
                iconFrame_[k] = (iconFrame_[k] + 1) % params_.icons[k].frames;
            }
        }
        if (pendingVoice) {
            // The chosen voice starts only when the stopped one has gone silent; until then the
            // break also holds back wheel and key input.
            if (IsVoicePlaying()) break;
            PlayVoiceById(static_cast<DWORD>(pendingVoice));
            pendingVoice = 0;
        }
        const LONG wheel = GetScenarioFrameInput().wheel;
        const CInputPlus& in = MainInput();
        if (wheel && g_UIControl.GetFocusItem() != scrollBar && !g_UIControl.IsCaptured()) {
            // A wheel value of -1 with 3 lines a notch gives +3, towards newer text.
            const LONG lines = -static_cast<LONG>(GetWheelScrollLines()) * wheel;
            // Only a turn further down at the bottom position closes the log; before that the
            // wheel scrolls.
            if (top >= maximumTop && lines > 0 && g_GameSystemInf.IsWheelClosesBacklog())
                Close();
            else
                ScrollBy(lines, true, false);
        } else if (in.IsRepeat(kPageUp)) {
            ScrollBy(-kBackLogRows, false, true);
        } else if (in.IsRepeat(kPageDown)) {
            ScrollBy(kBackLogRows, false, true);
        } else if (in.IsTrigger(kCloseKeys)) {
            Close();
        }
        break;
    }
    default:
        break;
    }
    return S_OK;
}

// Receives the notifications of all child items through the root. Ids below the row count are page
// blocks; anything that is not a notification goes to the default handling.
int CTWork_Record::OnItemEvent(CItem* item, int event, void* data) {
    if (event != GsUIF::kEventNotify || !data) return GsUIF::DefaultItemProc(item, event, data, this);
    const auto* n = static_cast<const GsUIF::SNotify*>(data);
    if (!n->item || closing) return 0;
    const WORD id = n->item->GetId();
    if (id == kBackLogScroll) {
        if (n->code == GsUIF::kNotifyAreaCurrent || n->code == GsUIF::kNotifyAreaPressed) {
            // The sound marks a move onto another of the three parts, not repeated messages about
            // the same one.
            if (n->value != scrollPart && n->value >= 0 && n->value <= 2) RequestSystemSe(0);
            scrollPart = static_cast<int>(n->value);
        } else if (n->code == GsUIF::kNotifyAreaNotCurrent) {
            scrollPart = -1;
        } else if (n->code == GsUIF::kNotifyPositionChanged) {
            auto* form = dynamic_cast<GsUIF::CScrollBarForm*>(scrollBar->GetForm());
            const LONG value = form ? GsUIF::ScrollBar_GetValue(form, &range) : top;
            // A position equal to top needs no work, which also covers the bar being set from
            // ScrollBy. The bar is the source here, so it is not updated in return.
            if (value != top) {
                top = std::clamp<LONG>(value, 0, std::max<LONG>(LineCount() - kBackLogRows, 0));
                if (FAILED(BuildLines())) Trace(TQ_HERE, kLogError, "error");
                LayBlocks();
                RequestSystemSe(0);
            }
        }
        return 0;
    }
    if (id == kBackLogClose) {
        // closeState picks the button's sprite: 1 select, 2 hold, 0 ready.
        if (n->code == GsUIF::kNotifyFocusByPointer || n->code == GsUIF::kNotifyFocusByKey) closeState = 1;
        if (n->code == GsUIF::kNotifyPressed) closeState = 2;
        if (n->code == GsUIF::kNotifyPointerLeft || n->code == GsUIF::kNotifyFocusLost) closeState = 0;
        if (n->code == GsUIF::kNotifyClicked || n->code == GsUIF::kNotifyConfirmed) Close();
        return 0;
    }
    if (id >= kBackLogRows) return GsUIF::DefaultItemProc(item, event, data, this);
    SBackLogBlock& b = blocks[id];
    const CTextLine* first = b.first >= 0 ? history->GetLine(static_cast<DWORD>(b.first)) : nullptr;
    switch (n->code) {
    case GsUIF::kNotifyFocusByPointer:
    case GsUIF::kNotifyFocusByKey:
        // Silent when the block is already focused or pressed.
        if (b.state == 0) RequestSystemSe(0);
        b.state = 1;
        if (first) Highlight(first->PageNumber());
        break;
    case GsUIF::kNotifyPressed:
        b.state = 2;
        break;
    case GsUIF::kNotifyPointerLeft:
    case GsUIF::kNotifyFocusLost:
        b.state = 0;
        Highlight(-1);
        break;
    case GsUIF::kNotifyClicked:
    case GsUIF::kNotifyConfirmed:
        // A page whose first line has no voice asks for none.
        if (first && first->VoiceId() != 0) {
            // Only stops the current voice and notes the new one; Step starts it once nothing is
            // playing.
            StopVoicesExcept(0, static_cast<DWORD>(std::max(0, params_.v[62])));
            pendingVoice = first->VoiceId();
            playingPage = first->PageNumber();
        }
        break;
    default:
        break;
    }
    return 0;
}

// ---- drawing ----

HRESULT CTWork_Record::DrawSprite(const SBackLogSprite& s, LONG x, LONG y, int alpha) {
    // Position is the given origin plus the sprite's own offset. Empty or fully transparent
    // sprites succeed without drawing.
    if (s.width <= 0 || s.height <= 0 || alpha <= 0) return S_OK;
    CGsSprite sprite;
    HRESULT hr = sprite.Reserve(1);
    if (SUCCEEDED(hr)) hr = sprite.SetTexture(layout_);
    const RECT source{s.sourceX, s.sourceY, s.sourceX + s.width, s.sourceY + s.height};
    if (SUCCEEDED(hr)) hr = sprite.AddRect(x + s.x, y + s.y, &source, static_cast<WORD>(std::min(alpha, 255)));
    if (SUCCEEDED(hr)) hr = sprite.Draw(&g_Graphics, nullptr);
    return hr;
}

// Paints from back to front: blur, back panel, main panel, close button, scroll bar, blocks with
// their icons, then the text.
HRESULT CTWork_Record::Draw() {
    const std::int32_t* v = params_.v;
    HRESULT hr = S_OK;
    // Keeps the first failure for the return value while the rest is still drawn.
    auto check = [&hr](HRESULT r) {
        if (FAILED(r) && SUCCEEDED(hr)) hr = r;
    };
    if (FAILED(smooth_.Render(kBlurStrength, static_cast<WORD>(fade * 255 / 256)))) Trace(TQ_HERE, kLogError, "error");
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    // Leaves the back panel translucent: a full fade of 256 gives 203, half of it 101.
    const int backAlpha = fade * 52020 / 65536;
    back_.SetAlpha(static_cast<BYTE>(std::min(backAlpha, 255)));
    check(back_.Draw(&g_Graphics, nullptr));
    for (const SBackLogSprite& s : GetBackLogSection(kBackLogSection1)) check(DrawSprite(s, 0, 0, backAlpha));
    // Maps 0-256 to 0-255, so that the result fits the BYTE casts below.
    const int a = fade * 255 / 256;
    main_.SetAlpha(static_cast<BYTE>(a));
    check(main_.Draw(&g_Graphics, nullptr));
    // The second section is placed relative to the main panel, the first relative to the screen.
    for (const SBackLogSprite& s : GetBackLogSection(kBackLogSection2)) check(DrawSprite(s, v[7], v[8], a));
    check(DrawSprite(params_.close[closeButton->IsDisabled() ? 3 : closeState & 3], v[32], v[33], a));
    // The scroll bar: every part ready, all disabled while the bar is, else the part under the
    // cursor in the bar's state.
    const bool disabled = scrollBar->IsDisabled();
    auto* form = dynamic_cast<GsUIF::CScrollBarForm*>(scrollBar->GetForm());
    // The part under the cursor is drawn held while the bar is in a held state, otherwise
    // selected.
    const int barState = form && form->GetState() >= GsUIF::CScrollBarForm::kAreaHeld ? 2 : 1;
    auto partState = [&](int area) { return disabled ? 3 : scrollPart == area ? barState : 0; };
    const LONG sx = v[11], sy = v[12];
    check(DrawSprite(params_.upArrow[partState(GsUIF::kAreaDecrement)], sx, sy, a));
    check(DrawSprite(params_.downArrow[partState(GsUIF::kAreaIncrement)], sx, sy + v[13] + 2 * v[16] + v[14], a));
    if (form) {
        thumb_.SetState(static_cast<UINT>(partState(GsUIF::kAreaThumb)));
        // The thumb's frame reaches beyond its track area by v[28] to v[31] on the left, top,
        // right and bottom: a width of 16 with 3 on either side is drawn 22 wide, starting 3
        // further left.
        thumb_.SetPosition(sx - v[28], sy + v[13] + v[16] + form->GetThumbOffset() - v[29]);
        thumb_.SetSize(v[15] + v[28] + v[30], form->GetThumbLength() + v[29] + v[31]);
        thumb_.SetAlpha(static_cast<BYTE>(a));
        check(thumb_.Draw(&g_Graphics, nullptr));
    }
    for (const SBackLogBlock& b : blocks) {
        if (b.first < 0) continue;
        const CTextLine* first = history->GetLine(static_cast<DWORD>(b.first));
        if (!first) continue;
        const CItem* it = b.item;
        if (first->PageNumber() == highlightedPage && !it->IsDisabled() && first->VoiceId() != 0) {
            const RECT r{it->GetX(), it->GetY(), it->GetX() + it->GetWidth(), it->GetY() + it->GetHeight()};
            const std::uint32_t c = params_.highlight[b.state & 3];
            // Swaps red and blue for COLORREF: 0x80FF4020 becomes 0x2040FF, and its top byte, 128,
            // is scaled by the fade.
            const COLORREF rgb = (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
            check(DrawColorRect(&g_Graphics, &r, 0, 0, 1, 1, 0, rgb, static_cast<WORD>((c >> 24) * a / 255),
                                static_cast<DWORD>(v[61])));
        }
        // The icon belongs to the first line of a page, so a block whose page start is scrolled
        // out has none.
        if (first->IsPageStart() && first->VoiceId() != 0) {
            // A playing voice comes before the voice option: 2 playing, 1 voices switched off, 0
            // available.
            const int kind = first->PageNumber() == playingPage && IsVoicePlaying() ? 2
                             : (!g_GameSystemInf.IsVoiceOn() ? 1 : 0);
            const SBackLogIcon& icon = params_.icons[kind];
            const SBackLogSprite s{icon.x, icon.y,
                                   icon.sourceX + static_cast<std::int32_t>(iconFrame_[kind]) * icon.stepX,
                                   icon.sourceY + static_cast<std::int32_t>(iconFrame_[kind]) * icon.stepY, icon.width,
                                   icon.height};
            check(DrawSprite(s, it->GetX(), it->GetY(), a));
        }
    }
    const LONG end = std::min<LONG>(top + kBackLogRows, LineCount());
    for (LONG i = top; i < end; ++i) {
        SBackLogSlot& s = slots_[static_cast<std::size_t>(i % kBackLogRows)];
        // A slot that could not be built for this line is left out rather than shown with another
        // line's text.
        if (s.line != i) continue;
        // Slots are reused in a ring, so the height comes from the row, i - top, and not from the
        // slot's index.
        s.field->SetPosition(v[38] + v[37], v[39] + v[36] + (i - top) * v[44]);
        check(s.field->Draw(static_cast<std::uint16_t>(a)));
    }
    return hr;
}

StepResult BackLog_MoveProc(CTaskInfo* task) {
    return AdvanceTaskWork(task, &CTWork_Record::Step, GetScenarioFrameElapsed(), TQ_HERE);
}

StepResult BackLog_DrawProc(CTaskInfo* task) {
    CTWork_Record* work = nullptr;
    if (FAILED(GetTaskWork(task, &work))) return kStepDone;
    // A drawing failure is fatal and stops the task, whereas a missing work object only skips the
    // frame.
    const HRESULT hr = DrawInDefaultScene(TQ_HERE, [work] { return work->Draw(); });
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}
