/*
 * Shows a single text in a framed box: it fades in, waits for a click, decide or cancel, fades out
 * and then kills its own task. CTWork_MessageDialog keeps its stage in step_, which Step advances
 * from the task's move procedure, while the draw procedure paints with the alpha_ and scale_ that
 * Step last left. Item events come in through MessageDialog_ItemProc and steer the check box and
 * hovered_, which Step reads to decide whether a click closes the dialog. Frames and text field
 * must be set before Open, which refuses to run without them. Two carriers supply the text field,
 * start the dialog as a child task and wait for it to end.
 */
#include "Common/UserInterface/MessageDialog.h"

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

constexpr DWORD kMouseButtons = 0x3;
constexpr DWORD kDecide = 0x80;
constexpr DWORD kCancel = 0x100;
// Line alignment of styles 0..4: at the start (0, 1), centred, at the end, justified.
constexpr std::uint32_t kStyleAlign[5] = {0x38, 0x38, 0x39, 0x3A, 0x3B};

const SDialogLayout& Layout() { return GetMessageDialogLook().header; }

}  // namespace

// Everything is reset first, so call this before filling in any member. Frames and check box then
// come from the current look; the text field stays null and has to be supplied.
void MessageDialog_InitParams(SMessageDialogParams* params) {
    *params = SMessageDialogParams{};
    const SDialogLook& look = GetMessageDialogLook();
    params->frames[0] = look.frameA;
    params->frames[1] = look.frameB;
    params->checkBox = Dialog_DefaultCheckBox(look);
}

// Undoes what Open did, wherever it stopped. Each part is guarded by its own member, so a dialog
// that ended through step 7, or never opened fully, does not pop a layer or kill a task twice.
CTWork_MessageDialog::~CTWork_MessageDialog() {
    if (parent_) g_UIControl.RemoveItem(parent_);
    parent_ = nullptr;
    if (pushedLayer_) g_UIControl.PopLayer();
    pushedLayer_ = false;
    if (task_ && IsTaskAlive(task_)) KillTask(task_);
}

HRESULT CTWork_MessageDialog::SetFrames(const SPolyWindowDesc frames[2]) {
    for (int i = 0; i < 2; ++i)
        if (HRESULT hr = frames_[i].Setup(&frames[i]); FAILED(hr)) return hr;
    // Reached only when both frames were set up, so Open can rely on the flag for the pair.
    flags_ |= kFramesSet;
    return S_OK;
}

// A success code other than S_OK stores an empty box instead of failing; Open then looks at the
// texture to decide whether there is a check box at all.
HRESULT CTWork_MessageDialog::SetCheckBox(const SDialogCheckBox& box) {
    const HRESULT hr = Dialog_CheckCheckBox(box);
    if (FAILED(hr)) return hr;
    checkBox_ = hr == S_OK ? box : SDialogCheckBox{};
    return S_OK;
}

// The limit matches the five entries of kStyleAlign, which LayoutText indexes with style_
// unchecked.
HRESULT CTWork_MessageDialog::SetStyle(DWORD style) {
    if (style > 4) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    style_ = style;
    return S_OK;
}

// Only the pointer is kept. The field stays the caller's and has to live as long as the dialog
// lays out and draws its text.
HRESULT CTWork_MessageDialog::SetTextField(CTextField* field, COLORREF color, int alpha, COLORREF shadowColor,
                                           int shadowAlpha) {
    if (!field) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    field_ = field;
    textColor_ = color;
    textAlpha_ = alpha;
    shadowColor_ = shadowColor;
    shadowAlpha_ = shadowAlpha;
    flags_ |= kFieldSet;
    return S_OK;
}

// Finds the size of the text by setting it in an 800 by 600 field and reading the bounds back. The
// glyphs must be updated before the bounds are read, and again after the field changes size. The
// first failing call ends the chain and its code is returned.
HRESULT CTWork_MessageDialog::LayoutText(const char* text) {
    const SDialogLayout& l = Layout();
    field_->SetCharSpacing(0);
    field_->SetLineSpacing(l.lineSpacing);
    STextParam p = Dialog_TextParam(l, text, textColor_, kStyleAlign[style_]);
    p.style.shadowColor = shadowColor_;
    p.style.shadowAlpha = static_cast<std::uint16_t>(shadowAlpha_);
    HRESULT hr = field_->SetText(&p);
    if (SUCCEEDED(hr)) hr = field_->SetSize(800, 600);
    if (SUCCEEDED(hr)) hr = field_->UpdateGlyphs(false);
    RECT bounds{};
    if (SUCCEEDED(hr)) hr = field_->GetTextBounds(&bounds, false);
    if (FAILED(hr)) return hr;
    textWidth_ = bounds.right - bounds.left;
    textHeight_ = bounds.bottom - bounds.top;
    // The field shrinks to its text: the lines then align against each other inside it.
    hr = field_->SetSize(textWidth_, textHeight_);
    return SUCCEEDED(hr) ? field_->UpdateGlyphs(false) : hr;
}

// The new layer is pushed first, because CreateItems puts its parent item on the current layer. If
// a later step fails, pushedLayer_ already records the push and the destructor pops it.
HRESULT CTWork_MessageDialog::Open(CTaskInfo* task, const char* text, BYTE* mouseFlag, int* checkState, WORD itemId) {
    if (!task || !text) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // Both bits have to be present; one alone is refused as well.
    if ((flags_ & (kFramesSet | kFieldSet)) != (kFramesSet | kFieldSet))
        return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    pushedLayer_ = g_UIControl.PushLayer();
    HRESULT hr = LayoutText(text);
    if (FAILED(hr)) return hr;
    // A check box needs both a picture and a word of the caller's to write to. The word is cleared
    // here, so the box starts unticked whatever the caller left in it.
    checkState_ = checkBox_.texture ? checkState : nullptr;
    if (checkState_) *checkState_ = 0;
    mouseFlag_ = mouseFlag;

    const SDialogLayout& l = Layout();
    const LONG inner = checkState_ ? std::max(textWidth_, checkBox_.width) : textWidth_;
    // With a margin of 20 and a text of 300 by 40, the dialog without a check box is 340 wide, or
    // the frame's natural width if that is larger, and 80 high. A box 24 high with a gap of 10 and
    // a bottom margin of 16 makes it 20 + 40 + 10 + 24 + 16 = 110 high.
    width_ = std::max<LONG>(inner + 2 * l.margin, frames_[0].GetNaturalWidth());
    height_ = checkState_ ? l.margin + textHeight_ + l.gap + checkBox_.height + l.bottomMargin
                          : textHeight_ + 2 * l.margin;
    check_.width = checkBox_.width;
    offsetX_ = Dialog_AlignOffset(align_, width_);
    // Makes y_ the vertical middle: a height of 80 at y 300 puts the top at 260.
    offsetY_ = -height_ / 2;
    hovered_ = -1;
    hr = CreateItems(itemId);
    if (FAILED(hr)) return hr;
    // Set last, so a failed Open leaves step_ at 0, where Step does nothing, and leaves the
    // destructor no task to kill.
    task_ = task;
    step_ = 1;
    return S_OK;
}

// Builds the parent item at the dialog's corner and the check box as its child, with coordinates
// relative to that corner. Sizes and offsets must therefore be final before this runs.
HRESULT CTWork_MessageDialog::CreateItems(WORD itemId) {
    GsUIF::SItemDesc desc{};
    desc.id = itemId;
    desc.width = 800;
    desc.height = 600;
    for (DWORD& link : desc.link) link = GsUIF::kLinkLeave;
    desc.userData = this;
    desc.owner = this;
    parent_ = g_UIControl.CreateItem(nullptr, "Item", &desc, nullptr);
    if (!parent_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    parent_->SetHandler(MessageDialog_ItemProc);
    parent_->SetHandlerParam(this);
    parent_->SetLayer(g_UIControl.GetLayer());
    parent_->SetPosition(GetLeft(), GetTop());

    GsUIF::SItemDesc b{};
    b.id = 0;
    // The check box item exists even when there is no check box; it is then only disabled, so
    // check_.item is set after every successful call.
    b.flags = GsUIF::kItemFocusable | GsUIF::kItemGroupHead | (checkState_ ? 0 : GsUIF::kItemDisabled);
    // Centres the box, rounding an odd width up: width 341 and a box of 24 give 171 - 12 = 159.
    // The y below repeats the terms of the height in Open, so the two have to change together.
    b.x = ((width_ + 1) >> 1) - checkBox_.width / 2;
    b.y = Layout().margin + textHeight_ + Layout().gap;
    b.width = checkBox_.width;
    b.height = checkBox_.height;
    for (DWORD& link : b.link) link = GsUIF::kLinkLeave;
    // OnItemEvent recognises the check box by this address.
    b.userData = &check_;
    b.owner = this;
    check_.item = g_UIControl.CreateItem(parent_, "Button", &b, nullptr);
    if (!check_.item) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    check_.display = 0;
    return S_OK;
}

// The mouse flag is written at once, before the fade-out, so the caller can read it while the
// dialog is still visible.
void CTWork_MessageDialog::Close(bool byMouse) {
    step_ = 5;
    if (mouseFlag_) *mouseFlag_ = byMouse ? 1 : 0;
}

// Handles one stage per call, 1 to 7: show, fade in, enable, wait, prepare, fade out, end. Stage 0
// is idle, both before Open and after the end.
HRESULT CTWork_MessageDialog::Step(DWORD ms) {
    const SDialogLayout& l = Layout();
    const CInputPlus& input = MainInput();
    switch (step_) {
    case 1:
        ShowTask(task_);
        alpha_ = 0;
        elapsed_ = 0;
        // The items stay disabled throughout the fade-in; step 3 enables them.
        parent_->Enable(false);
        step_ = 2;
        break;
    case 2:
        if (Dialog_FadeStep(&elapsed_, ms, l.fadeInMs, true, &alpha_, &scale_)) step_ = 3;
        break;
    case 3:
        alpha_ = 255;
        scale_ = 1.0f;
        parent_->Enable(true);
        step_ = 4;
        break;
    case 4:
        // Tested before hovered_, so cancel closes the dialog even with the cursor on the check
        // box. The flag reports the mouse only if a button was triggered in the same step.
        if (input.IsTrigger(kCancel)) {
            Close(input.IsTrigger(kMouseButtons) != 0);
        } else if (hovered_ == -1) {
            // The press is remembered in flags_ because the release usually comes in a later step.
            if (input.IsTrigger(kMouseButtons)) flags_ |= kTrackingPress;
            // A click closes on its release; a press that began over the check box is not one.
            if ((flags_ & kTrackingPress) && !input.IsPress(kMouseButtons))
                Close(true);
            else if (input.IsTrigger(kDecide))
                Close(input.IsTrigger(kMouseButtons) != 0);
        }
        break;
    case 5:
        // The fade-out counts in the same elapsed_ as the fade-in, so it has to start again from
        // zero.
        elapsed_ = 0;
        step_ = 6;
        break;
    case 6:
        if (Dialog_FadeStep(&elapsed_, ms, l.fadeOutMs, false, &alpha_, &scale_)) step_ = 7;
        break;
    case 7:
        if (pushedLayer_) g_UIControl.PopLayer();
        // Cleared together with the pop, so the destructor does not take another dialog's layer
        // off.
        pushedLayer_ = false;
        KillTask(task_);
        task_ = nullptr;
        step_ = 0;
        break;
    default:
        break;
    }
    return S_OK;
}

// Handles notifications about the check box alone. Other events go to the default procedure, and
// notifications from other items are dropped with 0.
int CTWork_MessageDialog::OnItemEvent(CItem* item, int event, void* data) {
    if (event != GsUIF::kEventNotify || !data) return GsUIF::DefaultItemProc(item, event, data, this);
    const auto* n = static_cast<const GsUIF::SNotify*>(data);
    if (!n->item || n->item->GetUserData() != &check_) return 0;
    switch (n->code) {
    case 1:
        hovered_ = -1;
        return 0;
    case 2:
    case 3:
        check_.display = 1;
        // The item was created with id 0, so this differs from -1 and holds back closing in Step
        // until code 1 or 6 resets it.
        hovered_ = check_.item->GetId();
        RequestSystemSe(0);
        break;
    case 4:
        check_.display = 2;
        break;
    // Restores the plain look but leaves hovered_ alone, so a click still does not close the
    // dialog; code 6 resets both.
    case 5:
        check_.display = 0;
        break;
    case 6:
        check_.display = 0;
        hovered_ = -1;
        break;
    // Flips the caller's word between 0 and 1. The dialog stays open, and the sound plays only if
    // there is a word to flip.
    case 9:
    case 10:
        check_.display = 1;
        if (checkState_) {
            *checkState_ = !*checkState_;
            RequestSystemSe(1);
        }
        break;
    default:
        return 0;
    }
    flags_ |= kRedraw;
    return 0;
}

// A left edge of 230, a width of 340 and a text 300 wide give 230 + 20 = 250.
LONG CTWork_MessageDialog::GetTextX() const {
    // Every style centres the shrunk field in the dialog: its lines align inside it.
    return GetLeft() + (width_ - textWidth_) / 2;
}

// Frames and text are drawn independently, each if it was set; the call is refused only when
// neither is. The first failure stops the later parts.
HRESULT CTWork_MessageDialog::Draw() {
    if (!(flags_ & kFramesSet) && !(flags_ & kFieldSet)) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    const LONG left = GetLeft(), top = GetTop();
    HRESULT hr = S_OK;
    if (flags_ & kFramesSet) {
        CPolyWindow* frames[2] = {&frames_[0], &frames_[1]};
        // The first frame also follows the player's window opacity: opacity 128 at alpha_ 128
        // gives 128 * 128 / 255 = 64. The second frame follows the fade alone.
        const int alphas[2] = {g_GameSystemInf.GetWindowOpacity() * alpha_ / 255, alpha_};
        hr = Dialog_DrawFrames(frames, alphas, left, top, width_, height_, scale_);
    }
    if (SUCCEEDED(hr) && (flags_ & kFieldSet)) {
        field_->SetPosition(GetTextX(), top + Layout().messageTop);
        hr = field_->Draw(static_cast<std::uint16_t>(textAlpha_ * alpha_ / 255));
    }
    if (SUCCEEDED(hr) && checkState_) hr = Dialog_DrawCheckBox(checkBox_, check_, *checkState_ != 0, alpha_);
    flags_ &= ~kRedraw;
    return hr;
}

StepResult MessageDialog_MoveProc(CTaskInfo* task) {
    return AdvanceTaskWork(task, &CTWork_MessageDialog::Step, GetScenarioFrameElapsed(), TQ_HERE);
}

// A failure costs this frame's picture, not the task: the result is kStepDone in every case.
// Draw's result is ignored so that EndScene always follows a successful BeginScene.
StepResult MessageDialog_DrawProc(CTaskInfo* task) {
    CTWork_MessageDialog* work = nullptr;
    if (FAILED(GetTaskWork(task, &work))) return kStepDone;
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    work->Draw();
    g_Graphics.EndScene();
    return kStepDone;
}

int MessageDialog_ItemProc(CItem* item, int event, void* data, void* param) {
    auto* work = static_cast<CTWork_MessageDialog*>(param);
    return work ? work->OnItemEvent(item, event, data) : GsUIF::DefaultItemProc(item, event, data, param);
}

// Registers the task before the work is configured, so any later failure has to deactivate it. The
// setters come before Open, which checks their flags, and the opening sound is requested only once
// Open has succeeded.
HRESULT MessageDialog_Create(CTaskInfo** ownerSlot, CTaskInfo* parent, const SMessageDialogParams* p) {
    if (!p) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTaskInfo* task = nullptr;
    auto* work = Dialog_NewTaskWork<CTWork_MessageDialog>(ownerSlot, "CTWork_MessageDialog", &task);
    if (!work) return E_FAIL;
    SetTaskMovePriority(task, p->movePriority);
    SetTaskDrawPriority(task, p->drawPriority);
    SetTaskProc(task, MessageDialog_MoveProc, nullptr);
    SetTaskDrawProc(task, MessageDialog_DrawProc, nullptr);
    RegisterTask(parent, task, 1);
    HRESULT hr = work->SetFrames(p->frames);
    if (SUCCEEDED(hr)) hr = work->SetCheckBox(p->checkBox);
    if (SUCCEEDED(hr)) {
        work->SetPosition(p->x, p->y);
        work->SetAlign(p->align);
        hr = work->SetStyle(p->style);
    }
    // White text, black shadow, both at full alpha; Draw scales the text's alpha with the fade.
    if (SUCCEEDED(hr)) hr = work->SetTextField(p->field, 0xFFFFFF, 255, 0, 255);
    if (SUCCEEDED(hr)) hr = work->Open(task, p->text, p->mouseFlag, p->checkState, p->itemId);
    if (SUCCEEDED(hr) && !(p->flags & kMessageNoSound)) RequestSystemSe(3);
    if (FAILED(hr)) DeactivateTask(task);
    return hr;
}

// ---- the child-task carrier ----

CTWork_MessageDialogEs::~CTWork_MessageDialogEs() {
    // The field goes before the cache it was created with, an order that holds even if the members
    // are rearranged in the class.
    field.reset();
    cache.reset();
}

namespace {

// Runs on each move once the dialog is open and passes on the dialog slot, the type and the tick,
// from which the helper ends the carrier when the dialog is gone.
StepResult MessageEsWaitStep(CTaskInfo* task) {
    CTWork_MessageDialogEs* work = nullptr;
    if (HRESULT hr = GetTaskWork(task, &work); FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    Dialog_EndCarrierWhenGone(task, work->dialog, work->type, work->checkState);
    return kStepDone;
}

// Runs as the carrier's first move procedure and replaces itself with the waiting step on success.
// The field, the text and the check word live in the carrier's work, because the dialog keeps
// pointers to the field and the word.
StepResult MessageEsOpenStep(CTaskInfo* task) {
    CTWork_MessageDialogEs* work = nullptr;
    HRESULT hr = GetTaskWork(task, &work);
    if (SUCCEEDED(hr)) hr = Dialog_CreateTextFields(&work->cache, &work->field, 1, 512, &g_UIControl, kDialogTextItemId);
    if (SUCCEEDED(hr)) {
        work->checkState = 0;
        SMessageDialogParams p;
        MessageDialog_InitParams(&p);
        p.field = work->field.get();
        p.x = 400;
        p.y = 300;
        p.align = 1;
        p.style = work->style;
        p.text = work->text.c_str();
        p.movePriority = 10;
        p.drawPriority = work->drawPriority;
        p.itemId = kDialogItemId;
        // Types up to 17 offer the check box; 18 and above, including the default 20, get none.
        p.checkState = work->type <= 17 ? &work->checkState : nullptr;
        p.mouseFlag = work->mouseFlag;
        p.flags = work->flags;
        hr = MessageDialog_Create(&work->dialog, task, &p);
    }
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    SetTaskProc(task, MessageEsWaitStep, nullptr);
    return kStepDone;
}

}  // namespace

// Returns 1, itself a success code, when the type is switched off, so a caller testing only for
// failure cannot tell that no dialog will come. S_OK means the carrier exists; the dialog opens
// later, in its first step. The text is copied, and null becomes an empty string.
HRESULT MessageDialogEs_Create(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD movePriority, DWORD drawPriority,
                               BYTE* mouseFlag, const char* text, DWORD type, DWORD style, DWORD flags) {
    // Checked here because the same error found in the open step would be reported as fatal.
    if (style > 4) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (!g_GameSystemInf.IsConfirmOn(type)) return 1;
    CTaskInfo* task = nullptr;
    auto* work = Dialog_NewTaskWork<CTWork_MessageDialogEs>(ownerSlot, "CTWork_MessageDialogEs", &task);
    if (!work) return E_FAIL;
    work->mouseFlag = mouseFlag;
    work->type = type;
    work->drawPriority = drawPriority;
    work->style = style;
    work->flags = flags;
    work->text = text ? text : "";
    SetTaskMovePriority(task, movePriority);
    SetTaskDrawPriority(task, drawPriority);
    SetTaskProc(task, MessageEsOpenStep, nullptr);
    RegisterTask(parent, task);
    return S_OK;
}

// ---- the interrupt carrier ----

HRESULT CTWork_MessageDialogInter::OpenDialog(CTaskInfo* task) {
    // The style is left at its default of 0 and the flags at 0, so this form opens with its sound.
    // The dialog writes the mouse flag into the carrier's own byte, not the caller's.
    const HRESULT hr = Dialog_CreateTextFields(&cache, &field, 1, 512, &g_UIControl, kDialogTextItemId);
    if (FAILED(hr)) return hr;
    SMessageDialogParams p;
    MessageDialog_InitParams(&p);
    p.field = field.get();
    p.x = 400;
    p.y = 300;
    p.align = 1;
    p.text = text.c_str();
    p.movePriority = p.drawPriority = 10;
    p.itemId = kDialogItemId;
    p.checkState = CheckStateOfType();
    p.mouseFlag = &mouse;
    return MessageDialog_Create(&dialog, task, &p);
}

// Hands the byte to the caller once the dialog has ended; the pointer is null if none was given.
void CTWork_MessageDialogInter::OnDialogGone() {
    if (callerMouseFlag) *callerMouseFlag = mouse;
}

HRESULT MessageDialogInter_Create(CTaskInfo** ownerSlot, BYTE* mouseFlag, const char* text, DWORD type) {
    if (Dialog_InterruptRefused()) return TraceHr(kHrShuttingDown, TQ_HERE, kLogError, "error");
    if (!g_GameSystemInf.IsConfirmOn(type)) return 1;
    CTaskInfo* task = nullptr;
    auto* work = Dialog_NewTaskWork<CTWork_MessageDialogInter>(ownerSlot, "CTWork_MessageDialogInter", &task);
    if (!work) return E_FAIL;
    // Type and text are stored before Begin, so they are in place whenever OpenDialog runs.
    work->type = type;
    work->text = text ? text : "";
    const HRESULT hr = work->Begin(task);
    // Only a carrier that is on its way gets the caller's byte.
    if (SUCCEEDED(hr)) work->callerMouseFlag = mouseFlag;
    return hr;
}
