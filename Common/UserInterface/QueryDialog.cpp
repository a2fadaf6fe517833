/*
 * Asks a question with a yes and a no button and an optional check box, and writes the answer to
 * the caller's word: 1 for yes, 0 for no, and 0 or -1 for cancel. CTWork_QueryDialog goes through
 * numbered steps, with Step moving the fades and handling cancel, while button answers arrive as
 * item events through QueryDialog_ItemProc. Both routes end in SetResult, which locks the items
 * and starts the fade-out. Frames, button frames and three text fields must be set before Open.
 * Two carriers hold the strings and start the dialog as their child, one as an ordinary task and
 * one as an interrupt.
 */
#include "Common/UserInterface/QueryDialog.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Lib/app/HResult.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

using GsUIF::CItem;

namespace {

constexpr DWORD kCancelMask = 0x102;  // the cancel input or the right mouse button
constexpr DWORD kRightButton = 0x2;
constexpr LONG kRow = 38;
// CreateItems places each button 10 away from the middle, half of this value, so a change here has
// to be made there too.
constexpr LONG kGapBetweenButtons = 20;
constexpr const char* kDefaultYes = "はい";
constexpr const char* kDefaultNo = "いいえ";

const SDialogLayout& Layout() { return GetQueryDialogLook().header; }

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

// Resets every member first, so it has to run before the caller fills any in. Frames, button
// frames and check box are then taken from the current look.
void QueryDialog_InitParams(SQueryDialogParams* params) {
    *params = SQueryDialogParams{};
    const SDialogLook& look = GetQueryDialogLook();
    params->frames[0] = look.frameA;
    params->frames[1] = look.frameB;
    params->buttonFrames[0] = look.buttonA;
    params->buttonFrames[1] = look.buttonB;
    params->checkBox = Dialog_DefaultCheckBox(look);
}

// Cleans up after a dialog that stopped at any point. Step 7 clears pushedLayer_ and task_ itself,
// so a normal end leaves only the items to remove here.
CTWork_QueryDialog::~CTWork_QueryDialog() {
    if (parent_) g_UIControl.RemoveItem(parent_);
    parent_ = nullptr;
    if (pushedLayer_) g_UIControl.PopLayer();
    pushedLayer_ = false;
    if (task_ && IsTaskAlive(task_)) KillTask(task_);
}

HRESULT CTWork_QueryDialog::SetFrames(const SPolyWindowDesc frames[2]) {
    for (int i = 0; i < 2; ++i)
        if (HRESULT hr = frames_[i].Setup(&frames[i]); FAILED(hr)) return hr;
    flags_ |= kFramesSet;
    return S_OK;
}

HRESULT CTWork_QueryDialog::SetButtonFrames(const SPolyWindowDesc frames[2]) {
    for (int i = 0; i < 2; ++i)
        if (HRESULT hr = buttonFrames_[i].Setup(&frames[i]); FAILED(hr)) return hr;
    // Set only after both layers of the button frame succeeded; Open requires this flag beside
    // those for the frames and the texts.
    flags_ |= kButtonFramesSet;
    return S_OK;
}

HRESULT CTWork_QueryDialog::SetCheckBox(const SDialogCheckBox& box) {
    const HRESULT hr = Dialog_CheckCheckBox(box);
    if (FAILED(hr)) return hr;
    // Any success code but S_OK means going on without a check box, so an empty one is stored.
    checkBox_ = hr == S_OK ? box : SDialogCheckBox{};
    return S_OK;
}

// Fills fields_ in the fixed order message, yes, no. A cache size other than zero makes the dialog
// create and own its fields, and the array passed in is then ignored. With zero, all three fields
// must be given and stay the caller's, so they have to outlive the dialog.
HRESULT CTWork_QueryDialog::SetTexts(CTextField* const fields[3], DWORD ownCacheSize) {
    if (ownCacheSize) {
        const HRESULT hr = Dialog_CreateTextFields(&ownCache_, ownFields_, 3, static_cast<std::int32_t>(ownCacheSize),
                                                   nullptr, 0);
        if (FAILED(hr)) return hr;
        for (int i = 0; i < 3; ++i) fields_[i] = ownFields_[i].get();
    } else {
        if (!fields || !fields[0] || !fields[1] || !fields[2]) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        for (int i = 0; i < 3; ++i) fields_[i] = fields[i];
    }
    flags_ |= kTextsSet;
    return S_OK;
}

// Measures the three texts in fields of 800 by 600 and keeps their widths, but only the message's
// height, as the button row has a fixed one. The fields keep that size afterwards, and DrawFrame
// relies on it to centre the message.
HRESULT CTWork_QueryDialog::LayoutTexts(const char* message, const char* yes, const char* no) {
    const SDialogLayout& l = Layout();
    // Only a null label falls back to the default word; an empty string is kept as it is.
    const char* texts[3] = {message, yes ? yes : kDefaultYes, no ? no : kDefaultNo};
    LONG* widths[3] = {&messageWidth_, &yesWidth_, &noWidth_};
    for (int i = 0; i < 3; ++i) {
        CTextField* f = fields_[i];
        f->SetCharSpacing(0);
        f->SetLineSpacing(l.lineSpacing);
        // The message lines are centred in their field, while the labels align at the start, since
        // DrawButtons centres them by their measured width.
        const STextParam p = Dialog_TextParam(l, texts[i], i == 0 ? textColor_ : buttonColors_[0], i == 0 ? 0x39 : 0x38);
        HRESULT hr = f->SetText(&p);
        if (SUCCEEDED(hr)) hr = f->SetSize(800, 600);
        if (SUCCEEDED(hr)) hr = f->UpdateGlyphs(false);
        RECT bounds{};
        if (SUCCEEDED(hr)) hr = f->GetImageBounds(&bounds, false);
        if (FAILED(hr)) return hr;
        *widths[i] = Width(bounds);
        if (i == 0) messageHeight_ = Height(bounds);
    }
    return S_OK;
}

// Needs a result word, unlike the notice, and refuses a second call while the dialog is open. The
// layer is pushed before the items are made, so they land on it, and the destructor pops it if a
// later step fails.
HRESULT CTWork_QueryDialog::Open(CTaskInfo* task, const char* message, const char* yes, const char* no, int* result,
                                 BYTE* mouseFlag, int* checkState, WORD itemId, DWORD style) {
    if (!task || !message || !result) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if ((flags_ & (kFramesSet | kButtonFramesSet | kTextsSet)) != (kFramesSet | kButtonFramesSet | kTextsSet))
        return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    if (flags_ & kOpen) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    pushedLayer_ = g_UIControl.PushLayer();
    HRESULT hr = LayoutTexts(message, yes, no);
    if (FAILED(hr)) return hr;
    // The check box only where both the picture and the caller's word exist.
    checkState_ = checkBox_.texture ? checkState : nullptr;
    // The box starts unticked, whatever value the caller's word held.
    if (checkState_) *checkState_ = 0;
    mouseFlag_ = mouseFlag;
    // Read before the dialog writes to the same byte. Step 3 uses it to skip the default focus
    // when the byte came in as nonzero.
    mouseAtOpen_ = mouseFlag ? *mouseFlag : 0;

    const SDialogLayout& l = Layout();
    // Both buttons take the wider label plus 100. Labels of 40 and 60 give 160 each, so the pair
    // needs 2 * 160 + 20 = 340; with a message of 300 and a margin of 20 the dialog becomes 380
    // wide, unless the frame's natural width is larger.
    const LONG buttonWidth = std::max(yesWidth_, noWidth_) + 100;
    LONG inner = std::max(messageWidth_, 2 * buttonWidth + kGapBetweenButtons);
    if (checkState_) inner = std::max(inner, checkBox_.width);
    width_ = std::max<LONG>(inner + 2 * l.margin, frames_[0].GetNaturalWidth());
    // With margin 20, message height 40, gap 10 and bottom margin 16, this is 124; a check box 24
    // high adds 28 and makes it 152.
    height_ = l.margin + messageHeight_ + l.gap + l.bottomMargin + kRow + (checkState_ ? checkBox_.height + 4 : 0);
    buttons_[kYes].width = buttons_[kNo].width = buttonWidth;
    buttons_[kCheck].width = checkBox_.width;
    rowHeight_ = kRow;
    offsetX_ = Dialog_AlignOffset(align_, width_);
    offsetY_ = -height_ / 2;
    hr = CreateItems(itemId);
    if (FAILED(hr)) return hr;
    // Stored only now, after the last call that can fail, so a failed Open leaves the caller's
    // result word untouched.
    task_ = task;
    result_ = result;
    // These two bits are set whatever style the caller passed.
    style_ = style | 0x0300;
    alpha_ = 0;
    flags_ |= kOpen;
    SetStep(1);
    return S_OK;
}

// Creates the parent item at the dialog's corner and three children relative to it. Each child's
// id is also its index in buttons_, which OnItemEvent and DrawButtons depend on.
HRESULT CTWork_QueryDialog::CreateItems(WORD itemId) {
    GsUIF::SItemDesc desc{};
    desc.id = itemId;
    desc.width = 800;
    desc.height = 600;
    desc.link[0] = desc.link[2] = GsUIF::kLinkPrevSibling;
    desc.link[1] = desc.link[3] = GsUIF::kLinkNextSibling;
    desc.userData = this;
    desc.owner = this;
    parent_ = g_UIControl.CreateItem(nullptr, "Item", &desc, nullptr);
    if (!parent_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    parent_->SetHandler(QueryDialog_ItemProc);
    parent_->SetHandlerParam(this);
    parent_->SetLayer(g_UIControl.GetLayer());
    // Stays disabled until the fade-in is over; step 3 enables it.
    parent_->Enable(false);
    parent_->SetPosition(GetLeft(), GetTop());

    const LONG half = (width_ + 1) >> 1;
    // Counted up from the bottom edge. With the height of 152 and bottom margin of 16, the row
    // starts at 98 and a check box 24 high at 98 - 4 - 24 = 70, which is also margin 20 + message
    // 40 + gap 10.
    const LONG rowTop = height_ - kRow - Layout().bottomMargin;
    struct Place {
        LONG x, y, w, h;
        DWORD flags;
        DWORD links[4];
    };
    const DWORD buttonFlags = GsUIF::kItemFocusable | GsUIF::kItemGroupHead;
    // At a width of 380 with buttons of 160, yes starts at 190 - 160 - 10 = 20 and no at 200. The
    // last column holds the ids that links 0 to 3 lead to: from a button, links 0 and 1 go to the
    // check box and 2 and 3 to the other button; from the check box, link 2 goes to yes and the
    // rest to no.
    const Place places[3] = {
        {half - buttons_[kYes].width - 10, rowTop, buttons_[kYes].width, kRow, buttonFlags, {2, 2, 1, 1}},
        {half + 10, rowTop, buttons_[kNo].width, kRow, buttonFlags, {2, 2, 0, 0}},
        {half - checkBox_.width / 2, rowTop - 4 - checkBox_.height, checkBox_.width, checkBox_.height,
         checkState_ ? buttonFlags : buttonFlags | GsUIF::kItemDisabled, {1, 1, 0, 1}},
    };
    for (WORD id = 0; id < 3; ++id) {
        const Place& p = places[id];
        GsUIF::SItemDesc b{};
        b.id = id;
        b.flags = p.flags;
        b.x = p.x;
        b.y = p.y;
        // A negative size from the look or the layout becomes 0.
        b.width = std::max<LONG>(p.w, 0);
        b.height = std::max<LONG>(p.h, 0);
        // Only starting values: the SetLink calls below replace all four with the ids from the
        // table.
        b.link[0] = b.link[2] = GsUIF::kLinkPrevSibling;
        b.link[1] = b.link[3] = GsUIF::kLinkNextSibling;
        b.userData = &buttons_[id];
        b.owner = this;
        CItem* item = g_UIControl.CreateItem(parent_, "Button", &b, nullptr);
        if (!item) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        item->SetLink0(p.links[0]);
        item->SetLink1(p.links[1]);
        item->SetLink2(p.links[2]);
        item->SetLink3(p.links[3]);
        buttons_[id].item = item;
        buttons_[id].display = 0;
    }
    return S_OK;
}

// Writes the answer before the fade-out, so the caller can act on it while the dialog is still on
// screen. Disabling the parent keeps the buttons from giving a second answer in the meantime.
void CTWork_QueryDialog::SetResult(int value) {
    if (result_) *result_ = value;
    if (parent_) parent_->Enable(false);
    SetStep(5);
}

// Sets the state the button frame is drawn with and recolours its label to match. The check box
// has no text field, so for it only the state changes.
void CTWork_QueryDialog::SetButtonDisplay(int button, int display) {
    buttons_[button].display = display;
    // Fields: 0 the message, then yes and no.
    CTextField* field = button == kCheck ? nullptr : fields_[button + 1];
    if (!field) return;
    SCharStyleChange change;
    // The largest possible count, so that a change covers a line of whatever length; the loop
    // repeats it for every logical line.
    change.count = 0xFFFFFFFFu;
    change.style.color = buttonColors_[display & 7];
    change.mask = kStyleTextColor;
    for (std::uint16_t line = 0; line < field->LogicalLines().size(); ++line) {
        change.line = line;
        field->ApplyCharStyle(&change);
    }
}

// One stage per call: 1 shows the task, 2 fades in, 3 enables the items, 4 waits, 5 and 6 fade
// out, 7 ends. Stage 4 is normally left through an item event calling SetResult; only cancel is
// read from the input here.
HRESULT CTWork_QueryDialog::Step(DWORD ms) {
    const SDialogLayout& l = Layout();
    switch (step_) {
    case 1:
        ShowTask(task_);
        alpha_ = 0;
        elapsed_ = 0;
        parent_->Enable(false);
        SetStep(2);
        break;
    case 2:
        if (Dialog_FadeStep(&elapsed_, ms, l.fadeInMs, true, &alpha_, &scale_)) SetStep(3);
        break;
    case 3:
        // Sets the exact end values, so the open dialog does not depend on where the last fade
        // step stopped.
        alpha_ = 255;
        scale_ = 1.0f;
        parent_->Enable(true);
        // The focus is preset only if the option is on and the mouse byte was 0 at opening. If the
        // style asks for both buttons, yes wins.
        if (g_GameSystemInf.IsDefaultFocusOn() && mouseAtOpen_ == 0) {
            if (style_ & kQueryFocusYes)
                buttons_[kYes].item->SetFocus(false);
            else if (style_ & kQueryFocusNo)
                buttons_[kNo].item->SetFocus(false);
        }
        SetStep(4);
        break;
    case 4:
        // Cancel counts only when the style allows it; otherwise the question stays until a button
        // is chosen.
        if ((style_ & kQueryCancelAnswers) && MainInput().IsTrigger(kCancelMask)) {
            if (mouseFlag_) *mouseFlag_ = MainInput().IsTrigger(kRightButton) ? 1 : 0;
            // Cancel either gives a value of its own, -1, or counts as no. Only in the second case
            // is the no button shown in state 2, as if it had been chosen.
            const bool minusOne = (style_ & kQueryCancelIsMinusOne) != 0;
            SetResult(minusOne ? -1 : 0);
            SetButtonDisplay(kYes, 0);
            SetButtonDisplay(kNo, minusOne ? 0 : 2);
            RequestSystemSe(2);
        }
        break;
    case 5:
        // The fade-in used the same counter, so it restarts at zero for the fade-out.
        elapsed_ = 0;
        SetStep(6);
        break;
    case 6:
        if (Dialog_FadeStep(&elapsed_, ms, l.fadeOutMs, false, &alpha_, &scale_)) SetStep(7);
        break;
    case 7:
        // Popping the layer and clearing both marks belong together: the destructor then leaves
        // the layer alone, and kOpen no longer blocks Open.
        if (pushedLayer_) {
            g_UIControl.PopLayer();
            pushedLayer_ = false;
            flags_ &= ~kOpen;
        }
        KillTask(task_);
        task_ = nullptr;
        SetStep(0);
        break;
    default:
        break;
    }
    return S_OK;
}

// Serves all three items, telling them apart by the record their user data points to. Events other
// than notifications go to the default procedure.
int CTWork_QueryDialog::OnItemEvent(CItem* item, int event, void* data) {
    if (event != GsUIF::kEventNotify || !data) return GsUIF::DefaultItemProc(item, event, data, this);
    const auto* n = static_cast<const GsUIF::SNotify*>(data);
    auto* record = n->item ? static_cast<SDialogButton*>(n->item->GetUserData()) : nullptr;
    if (!record) return 0;
    // The position in the array is the id: a record one past the start gives 1, the no button.
    // Anything outside 0 to 2 is ignored.
    const int id = static_cast<int>(record - buttons_);
    if (id < 0 || id > 2) return 0;
    switch (n->code) {
    case 2:
    case 3:
        SetButtonDisplay(id, 1);
        break;
    case 4:
        SetButtonDisplay(id, 2);
        break;
    case 5:
    case 6:
        SetButtonDisplay(id, 0);
        break;
    case 9:
    case 10:
        SetButtonDisplay(id, 2);
        // Code 9 reports the mouse and code 10 does not. This is written for the check box too, so
        // the byte reflects the latest activation, not necessarily the answer.
        if (mouseFlag_) *mouseFlag_ = n->code == 9 ? 1 : 0;
        // Yes and no end the dialog; the check box only flips its word and leaves the question
        // open. Without a word it neither flips nor sounds.
        if (id == kYes || id == kNo) {
            SetResult(id == kYes ? 1 : 0);
            RequestSystemSe(1);
        } else if (checkState_) {
            *checkState_ = !*checkState_;
            RequestSystemSe(1);
        }
        break;
    default:
        break;
    }
    return 0;
}

// Needs both frames and texts, and draws the check box last, on top of the frames. Both frames
// follow the fade alone, without the window opacity that the notice applies to its first one.
HRESULT CTWork_QueryDialog::DrawFrame() {
    if (!(flags_ & kFramesSet) || !(flags_ & kTextsSet)) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    const LONG left = GetLeft(), top = GetTop();
    CPolyWindow* frames[2] = {&frames_[0], &frames_[1]};
    const int alphas[2] = {alpha_, alpha_};
    HRESULT hr = Dialog_DrawFrames(frames, alphas, left, top, width_, height_, scale_);
    if (FAILED(hr)) return hr;
    // Centred lines in the 800-pixel field: the message stands centred on the screen.
    fields_[0]->SetPosition(0, top + Layout().messageTop);
    hr = fields_[0]->Draw(static_cast<std::uint16_t>(textAlpha_ * alpha_ / 255));
    if (SUCCEEDED(hr) && checkState_) hr = Dialog_DrawCheckBox(checkBox_, buttons_[kCheck], *checkState_ != 0, alpha_);
    return hr;
}

// Places the buttons by the absolute position of their items, so picture and clickable area agree.
// They fade with the dialog but keep scale 1 while the frame zooms. A button whose item does not
// exist is skipped.
HRESULT CTWork_QueryDialog::DrawButtons() {
    const LONG textWidths[2] = {yesWidth_, noWidth_};
    for (int id : {kNo, kYes}) {
        const SDialogButton& b = buttons_[id];
        if (!b.item) continue;
        const LONG x = b.item->GetAbsX(), y = b.item->GetAbsY();
        // The two layers get identical settings and are drawn in array order, the second over the
        // first.
        for (CPolyWindow& f : buttonFrames_) {
            f.SetState(static_cast<UINT>(b.display));
            f.SetSize(b.width, kRow);
            f.SetAlpha(static_cast<BYTE>(alpha_));
            f.SetScale(1.0f, 1.0f);
            f.SetPivot(0, 0);
            f.SetPosition(x, y);
            if (HRESULT hr = f.Draw(&g_Graphics, nullptr); FAILED(hr)) return hr;
        }
        CTextField* text = fields_[id + 1];
        // Centres the label by its measured width: x 20, button 160 and label 40 give 20 + 80 - 20
        // = 80.
        text->SetPosition(x + b.width / 2 - textWidths[id] / 2, y + 8);
        // Combines the alpha of the button's state with the fade: a state alpha of 128 at alpha_
        // 128 gives 64.
        const HRESULT hr = text->Draw(static_cast<std::uint16_t>(buttonAlphas_[b.display & 7] * alpha_ / 255));
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CTWork_QueryDialog::Draw() {
    const HRESULT hr = DrawFrame();
    return SUCCEEDED(hr) ? DrawButtons() : hr;
}

StepResult QueryDialog_MoveProc(CTaskInfo* task) {
    return AdvanceTaskWork(task, &CTWork_QueryDialog::Step, GetScenarioFrameElapsed(), TQ_HERE);
}

// Reports kStepDone even if the work is missing or drawing fails, so a bad frame does not end the
// task.
StepResult QueryDialog_DrawProc(CTaskInfo* task) {
    CTWork_QueryDialog* work = nullptr;
    if (FAILED(GetTaskWork(task, &work))) return kStepDone;
    DrawInDefaultScene(TQ_HERE, [work] { return work->Draw(); });
    return kStepDone;
}

int QueryDialog_ItemProc(CItem* item, int event, void* data, void* param) {
    auto* work = static_cast<CTWork_QueryDialog*>(param);
    return work ? work->OnItemEvent(item, event, data) : GsUIF::DefaultItemProc(item, event, data, param);
}

// Follows the order Open demands: task registered, frames, button frames, check box, texts, then
// Open. The position is fixed at 400, 300, and only the alignment comes from the parameters.
HRESULT QueryDialog_Create(CTaskInfo** ownerSlot, CTaskInfo* parent, const SQueryDialogParams* p) {
    if (!p) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTaskInfo* task = nullptr;
    auto* work = Dialog_NewTaskWork<CTWork_QueryDialog>(ownerSlot, "CTWork_QueryDialog", &task);
    if (!work) return E_FAIL;
    SetTaskMovePriority(task, p->movePriority);
    SetTaskDrawPriority(task, p->drawPriority);
    SetTaskProc(task, QueryDialog_MoveProc, nullptr);
    SetTaskDrawProc(task, QueryDialog_DrawProc, nullptr);
    RegisterTask(parent, task, 1);
    HRESULT hr = work->SetFrames(p->frames);
    if (SUCCEEDED(hr)) hr = work->SetButtonFrames(p->buttonFrames);
    if (SUCCEEDED(hr)) hr = work->SetCheckBox(p->checkBox);
    if (SUCCEEDED(hr)) {
        work->SetPosition(400, 300);
        work->SetAlign(p->align);
        hr = work->SetTexts(p->fields, p->ownCacheSize);
    }
    // Requested before Open here, so the sound can be heard even if Open then fails.
    if (SUCCEEDED(hr) && !(p->style & kQueryNoSound)) RequestSystemSe(3);
    if (SUCCEEDED(hr))
        hr = work->Open(task, p->message, p->yes, p->no, p->result, p->mouseFlag, p->checkState, p->itemId, p->style);
    // The task is already registered at this point, so a failure deactivates it and returns the
    // error.
    if (FAILED(hr)) DeactivateTask(task);
    return hr;
}

// ---- the child-task carrier ----

namespace {

// Polls on every move after the dialog has opened; the helper gets the type and the tick along
// with the dialog slot and ends the carrier when the dialog is gone.
StepResult QueryEsWaitStep(CTaskInfo* task) {
    CTWork_QueryDialogEs* work = nullptr;
    if (HRESULT hr = GetTaskWork(task, &work); FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    Dialog_EndCarrierWhenGone(task, work->dialog, work->type, work->checkState);
    return kStepDone;
}

// Runs once and hands over to the waiting step. Failure here is reported as fatal, since the
// creating function has long returned its S_OK.
StepResult QueryEsOpenStep(CTaskInfo* task) {
    CTWork_QueryDialogEs* work = nullptr;
    HRESULT hr = GetTaskWork(task, &work);
    if (SUCCEEDED(hr)) {
        work->checkState = 0;
        SQueryDialogParams p;
        QueryDialog_InitParams(&p);
        p.align = 1;
        p.message = work->message.c_str();
        p.yes = work->yes.c_str();
        p.no = work->no.c_str();
        // Makes the dialog create and own its three text fields, so this carrier holds just the
        // strings.
        p.ownCacheSize = 256;
        p.result = work->result;
        p.mouseFlag = work->mouseFlag;
        // The check box is offered for types up to 17. Its word lives in the carrier, which is
        // still there when the dialog has ended.
        p.checkState = work->type <= 17 ? &work->checkState : nullptr;
        p.style = work->style;
        p.movePriority = 10;
        p.drawPriority = work->drawPriority;
        p.itemId = kDialogItemId;
        hr = QueryDialog_Create(&work->dialog, task, &p);
    }
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    SetTaskProc(task, QueryEsWaitStep, nullptr);
    return kStepDone;
}

}  // namespace

// Copies the strings but keeps the result and mouse pointers, so both targets must stay valid
// until the dialog has answered. A switched-off type returns 1 and leaves the result word
// unwritten, so the caller has to decide for itself what that means.
HRESULT QueryDialogEs_Create(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD movePriority, DWORD drawPriority,
                             int* result, BYTE* mouseFlag, const char* message, const char* yes, const char* no,
                             DWORD style, DWORD type) {
    if (!result) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (!g_GameSystemInf.IsConfirmOn(type)) return 1;
    CTaskInfo* task = nullptr;
    auto* work = Dialog_NewTaskWork<CTWork_QueryDialogEs>(ownerSlot, "CTWork_QueryDialogEs", &task);
    if (!work) return E_FAIL;
    work->result = result;
    work->mouseFlag = mouseFlag;
    work->type = type;
    work->style = style;
    work->drawPriority = drawPriority;
    work->message = message ? message : "";
    work->yes = yes ? yes : kDefaultYes;
    work->no = no ? no : kDefaultNo;
    SetTaskMovePriority(task, movePriority);
    SetTaskDrawPriority(task, drawPriority);
    SetTaskProc(task, QueryEsOpenStep, nullptr);
    RegisterTask(parent, task);
    return S_OK;
}

// ---- the interrupt carrier ----

HRESULT CTaskWork_QueryDialogInter::OpenDialog(CTaskInfo* task) {
    // Here the carrier owns the cache and the three fields and lends them to the dialog, in the
    // order message, yes, no.
    HRESULT hr = Dialog_CreateTextFields(&cache, fields, 3, 512, nullptr, 0);
    if (FAILED(hr)) return hr;
    SQueryDialogParams p;
    QueryDialog_InitParams(&p);
    p.align = 1;
    for (int i = 0; i < 3; ++i) p.fields[i] = fields[i].get();
    p.message = message.c_str();
    p.yes = yes.c_str();
    p.no = no.c_str();
    p.result = result;
    // The caller's byte is passed straight through, so it changes as soon as the player acts; the
    // notice's interrupt form copies it only at the end.
    p.mouseFlag = mouseFlag;
    p.checkState = CheckStateOfType();
    p.style = style;
    p.movePriority = p.drawPriority = 10;
    p.itemId = kDialogItemId;
    return QueryDialog_Create(&dialog, task, &p);
}

// The first argument is ignored and the carrier gets no owner slot. The type is tested before the
// result pointer, so a switched-off type returns 1 even with a null result, where the child-task
// form reports an error.
HRESULT QueryDialogInter_Create(void*, int* result, BYTE* mouseFlag, const char* message, const char* yes,
                                const char* no, DWORD style, DWORD type) {
    if (Dialog_InterruptRefused()) return TraceHr(kHrShuttingDown, TQ_HERE, kLogError, "error");
    if (!g_GameSystemInf.IsConfirmOn(type)) return 1;
    if (!result) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTaskInfo* task = nullptr;
    auto* work = Dialog_NewTaskWork<CTaskWork_QueryDialogInter>(nullptr, "CTWork_QueryDialogInter", &task);
    if (!work) return E_FAIL;
    // All values are stored before Begin, because OpenDialog takes them from the carrier.
    work->result = result;
    work->mouseFlag = mouseFlag;
    work->type = type;
    work->style = style;
    work->message = message ? message : "";
    work->yes = yes ? yes : kDefaultYes;
    work->no = no ? no : kDefaultNo;
    return work->Begin(task);
}
