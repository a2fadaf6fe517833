/*
 * Shows a list of choices over the scene, lets the player pick one and reports the pick through a
 * caller's pointer. Dest_Create builds the task and its work object; Move then runs a numbered
 * sequence: load the window image, lay out one text field per call, create frames and buttons,
 * fade in, wait, blink the pick and fade out. The wait in step 9 is ended not by Move but by
 * OnItemEvent, which moves to step 10 when a button is chosen. Input is open only while the
 * sequence, the owner and the task's state all permit it.
 */
#include "Common/WindowControl/Dest/Dest.h"

#include <cstring>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Common/WindowControl/DestLayout.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/ThreadWorker.h"

using GsUIF::CItem;

namespace {

constexpr WORD kDestItemId = 110;
constexpr DWORD kFastForwardKey = 0x1000;
// Each choice fades for 200 ms and starts 50 ms after the one before it.
constexpr int kFadeMs = 200;
constexpr int kFadeStaggerMs = 50;
// Button masks for SystemTray_SetButtonEnables: 511 has the lowest nine bits set, 3 the lowest
// two.
constexpr DWORD kTrayAllButtons = 511;
constexpr DWORD kTrayWhileClosing = 3;

// Text colours by display state (0x00BBGGRR).
constexpr DWORD kDisplayColor[4] = {0xFFFFFF, 0x80FFFF, 0x32FFFF, 0x7F7F7F};



}  // namespace

CTWork_Dest::~CTWork_Dest() { Reset(); }

// Returns the object to its empty state; both Setup and the destructor rely on it. It copes with a
// partly finished setup, as each resource is checked before it is released.
void CTWork_Dest::Reset() {
    if (jobId_ != kNoJob && g_ThreadWorker) {
        // The load job was given system_ as its target, so it has to be cancelled before system_
        // is freed below.
        g_ThreadWorker->CancelJobOrIgnore(jobId_);
        g_ThreadWorker->Resume();
    }
    jobId_ = kNoJob;
    for (SDestSlot& s : slots_) {
        s.field.Release();
        // The buttons are children of parent_, which is removed just below, so these pointers must
        // not be used again.
        s.button = nullptr;
    }
    if (control_ && parent_) control_->RemoveItem(parent_);
    parent_ = nullptr;
    shown_ = 0;
    chosen_ = -1;
    flags_ = 0;
    if (video_) {
        // The surface attached in step 3 is system_, so it is detached before either object goes
        // away.
        video_->DetachSurface();
        g_Graphics.DeleteVTexture(video_);
    }
    video_ = nullptr;
    system_.reset();
    tray_ = nullptr;
}

// Copies the visible choices into consecutive slots and measures their height. shown_ is set only
// on success, so after a failure it keeps the 0 that Reset gave it.
HRESULT CTWork_Dest::ParseChoices(int count, const SDestChoice* choices) {
    int filled = 0;
    bool selectable = false;
    for (int i = 0; i < count; ++i) {
        const SDestChoice& c = choices[i];
        // Negative values too: they would only fail later, in the placement step, as a fatal error.
        if (c.condition > kDestHidden) {
            Trace(TQ_HERE, kLogError, "error");
            return E_INVALIDARG;
        }
        // A hidden choice takes no slot, so the list shows no gap.
        if (c.condition == kDestHidden) continue;
        SDestSlot& s = slots_[static_cast<std::size_t>(filled++)];
        s.condition = static_cast<int>(c.condition);
        int lines = 0;
        int n = 0;
        // Zero filling guarantees a terminator even when the text is cut short.
        std::memset(s.text, 0, sizeof s.text);
        while (n < kDestTextBytes - 1) {
            const BYTE b = static_cast<BYTE>(c.text[n]);
            // Lead bytes are judged by the system's ANSI code page, and both bytes of a pair are
            // copied together.
            if (IsDBCSLeadByte(b)) {
                if (n + 2 > kDestTextBytes - 1) break;  // no half characters at the end
                s.text[n] = c.text[n];
                s.text[n + 1] = c.text[n + 1];
                n += 2;
                continue;
            }
            s.text[n] = c.text[n];
            if (b == 0) break;
            if (b == 10) ++lines;
            ++n;
        }
        // 40 pixels per line: a text with two line breaks has three lines and gets 120.
        s.height = static_cast<WORD>(40 * lines + 40);
        if (c.condition == kDestSelectable) selectable = true;
    }
    // Without a selectable choice every button would be disabled and step 9 would wait for ever.
    if (!selectable) {
        ReportError(TQ_HERE, nullptr, 0, nullptr, "選択可能な選択肢が１つもありません。\n");
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    shown_ = filled;
    return S_OK;
}

HRESULT CTWork_Dest::Setup(CTaskInfo* task, int count, const SDestChoice* choices, GsUIF::CControl* control,
                           WORD itemId, CTextFieldCharTextureBuffer* cache, int* result, int lineCount,
                           CTaskInfo* tray) {
    // A count of 0 passes here but fails in ParseChoices, which finds nothing selectable.
    if (!task || !control || !choices || !cache || !result || count < 0 || count > kDestMaxChoices) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    // Has to come before the new control is stored, because Reset removes the old parent item
    // through the old control_.
    Reset();
    task_ = task;
    control_ = control;
    cache_ = cache;
    result_ = result;
    tray_ = tray;
    // Leaves room for the text lines above the choices: two lines put the first choice at 180.
    firstTop_ = lineCount * 40 + 100;
    chosen_ = -1;
    hovered_ = -1;
    glyphFormat_ = g_GameSystemInf.GetGlyphFormat();
    HRESULT hr = ParseChoices(count, choices);
    if (FAILED(hr)) return hr;
    GsUIF::SItemDesc desc{};
    desc.id = itemId;
    // Starts disabled; UpdateInputEnable is what opens it later.
    desc.flags = GsUIF::kItemDisabled;
    desc.width = 800;
    desc.height = 600;
    desc.link[0] = desc.link[2] = GsUIF::kLinkPrevSibling;
    desc.link[1] = desc.link[3] = GsUIF::kLinkNextSibling;
    desc.userData = this;
    desc.owner = this;
    parent_ = control_->CreateItem(nullptr, "Item", &desc, nullptr);
    if (!parent_) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    parent_->SetHandler(&Dest_ItemProc);
    // Dest_ItemProc gets this pointer back as its param and forwards the event to the object.
    parent_->SetHandlerParam(this);
    SetStep(1);
    SetTaskProc(task, &Dest_MoveProc, nullptr);
    SetTaskDrawProc(task, &Dest_DrawProc, nullptr);
    task->SetMessageHook(&Dest_MessageHook);
    // Stays hidden while image, texts and buttons are prepared; step 6 shows it.
    HideTask(task);
    flags_ = (flags_ | kInputAllowed) & ~kInputReady;
    UpdateInputEnable();
    return S_OK;
}

// Only records the number; the new step does its work on the next Move call.
HRESULT CTWork_Dest::SetStep(int index) {
    if (index < 0 || index >= kSteps) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    step_ = index;
    return S_OK;
}

// The owner's switch. It is kept apart from kInputReady, so allowing input during a fade does not
// open it early.
void CTWork_Dest::SetInputAllowed(bool allow) {
    flags_ = allow ? flags_ | kInputAllowed : flags_ & ~kInputAllowed;
    UpdateInputEnable();
}

// Enables the item above all the buttons only if the sequence is ready, the owner allows it and
// the task is both active and visible. Call it after any of these changes.
void CTWork_Dest::UpdateInputEnable() {
    if (!parent_) return;
    const bool on = (flags_ & kInputReady) && (flags_ & kInputAllowed) && IsTaskActive(task_) && IsTaskVisible(task_);
    parent_->Enable(on);
}

// Skipping latches: once the fast-forward key has been seen, kSkip keeps the answer true after the
// key is released, until step 8 clears it.
bool CTWork_Dest::IsSkipping() {
    if (!g_GameSystemInf.IsUiAnimationOn() || MainInput().IsPress(kFastForwardKey) || (flags_ & kSkip)) {
        flags_ |= kSkip;
        return true;
    }
    return false;
}

// Advances one fade and returns true once it is complete. The elapsed time is held at
// fadeDuration, so further calls on a finished choice change nothing.
bool CTWork_Dest::AnimateChoice(SDestSlot& s, DWORD ms, bool skip) {
    int t;
    bool done = false;
    if (skip) {
        s.fadeDelay = 0;
        t = s.fadeDuration;
        done = true;
    } else if (s.fadeDelay > 0) {
        // Time beyond the delay is not carried into the fade: a delay of 50 at 16 ms a call goes
        // 34, 18, 2, -14, and the fade starts with the fifth call.
        s.fadeDelay -= static_cast<int>(ms);
        t = 0;
    } else {
        t = s.fadeElapsed + static_cast<int>(ms);
        if (t >= s.fadeDuration) {
            t = s.fadeDuration;
            done = true;
        }
    }
    // Avoids a division by zero for a fade without duration.
    const int d = s.fadeDuration > 0 ? s.fadeDuration : 1;
    // Kind 0 fades in, the others fade out. Halfway, at 100 of 200 ms, both give 128; the ends are
    // 0 and 256.
    s.alpha = s.fadeKind == 0 ? 256 * t / d : 256 * (d - t) / d;
    s.fadeElapsed = t;
    return done;
}

bool CTWork_Dest::AnimateAll(DWORD ms, bool skip) {
    bool all = true;
    // AnimateChoice stands before the && so that every choice advances even when an earlier one is
    // still fading.
    for (int i = 0; i < shown_; ++i) all = AnimateChoice(slots_[static_cast<std::size_t>(i)], ms, skip) && all;
    return all;
}

// Stacks the buttons downwards from firstTop_, each as tall as its text, and moves the text fields
// from 0, 0 to their final place.
HRESULT CTWork_Dest::CreateButtons() {
    // Centres the button on x 400: a width of 600 starts at 100.
    const LONG left = 400 - (g_DestLayout.buttonWidth >> 1);
    int top = firstTop_;
    for (int i = 0; i < shown_; ++i) {
        SDestSlot& s = slots_[static_cast<std::size_t>(i)];
        if (s.condition != 0 && s.condition != 1) {
            Trace(TQ_HERE, kLogError, "error");
            return E_FAIL;
        }
        s.top = static_cast<WORD>(top);
        // Display state 3 is the grey entry of the colour table, used for choices that cannot be
        // picked.
        s.display = s.condition == 0 ? 0 : 3;
        s.blink = 0;
        s.field.SetPosition(136, top);
        GsUIF::SItemDesc desc{};
        // The id is the slot index; OnItemEvent stores it in chosen_ and the later steps index
        // slots_ with it.
        desc.id = static_cast<WORD>(i);
        desc.flags = GsUIF::kItemFocusable | GsUIF::kItemGroupHead | (s.condition == 1 ? GsUIF::kItemDisabled : 0);
        desc.x = left;
        desc.y = top;
        desc.width = g_DestLayout.buttonWidth;
        desc.height = s.height;
        desc.link[0] = GsUIF::kLinkPrevSibling;
        desc.link[1] = GsUIF::kLinkNextSibling;
        desc.link[2] = desc.link[3] = GsUIF::kLinkLeave;
        // OnItemEvent casts the user data back to a slot, so it has to point at one.
        desc.userData = &s;
        desc.owner = this;
        s.button = control_->CreateItem(parent_, "Button", &desc, nullptr);
        if (!s.button) {
            Trace(TQ_HERE, kLogError, "error");
            return E_FAIL;
        }
        top += s.height;
    }
    return S_OK;
}

HRESULT CTWork_Dest::BuildFrames() {
    descA_ = g_DestLayout.frameA;
    descB_ = g_DestLayout.frameB;
    for (int i = 0; i < 8; ++i) {
        // The layout supplies four state offsets and the frame description asks for eight; the
        // rest are zero.
        statesA_[i] = i < 4 ? g_DestLayout.frameAStates[i] : POINT{0, 0};
        statesB_[i] = i < 4 ? g_DestLayout.frameBStates[i] : POINT{0, 0};
    }
    // The descriptions point into member arrays, so the offsets live as long as this object.
    descA_.stateOffsets = statesA_;
    descB_.stateOffsets = statesB_;
    descA_.stateCount = descB_.stateCount = 8;
    // The texture comes from step 2, so frames cannot be built earlier.
    descA_.texture = descB_.texture = video_;
    HRESULT hr = frameA_.Setup(&descA_);
    if (SUCCEEDED(hr)) hr = frameB_.Setup(&descB_);
    return hr;
}

void CTWork_Dest::LimitTray(DWORD mask) {
    // The tray is optional and may end before this task, hence both checks.
    if (tray_ && IsTaskAlive(tray_)) SystemTray_SetButtonEnables(tray_, mask);
}

HRESULT CTWork_Dest::StepStartImage() {
    CArchiveReader reader;
    HRESULT hr = OpenArchiveContent(&reader, "wnd.arc", "SelectionWnd.4ag");
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    system_ = std::make_unique<CSTexture>();
    DWORD id = kNoJob;
    hr = Start4agTextureLoadJob(system_.get(), &imageSize_, reader.Handle(), 0, true, 0, 0, static_cast<D3DFORMAT>(0),
                                "SelectionWnd.4ag", nullptr, 0, &id, k4agJobBoost);
    reader.Close();
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Stored only after a successful start, so Reset does not try to cancel a job that never ran.
    jobId_ = id;
    return SetStep(2);
}

HRESULT CTWork_Dest::StepWaitImage() {
    if (!g_ThreadWorker) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    DWORD status = kJobNotYet, value = 0;
    if (g_ThreadWorker->GetJobResult(jobId_, &status, &value) != kTwOk) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // Stays in step 2 and asks again on the next call, without blocking.
    if (status == kJobNotYet) return S_OK;
    // The job has ended, so Reset must no longer cancel it, whatever the result was.
    jobId_ = kNoJob;
    if (status != kJobSucceeded) {
        // The job's value is passed on only if it is a failure code itself; a failed job with
        // value 0 becomes E_FAIL.
        const HRESULT hr = status == kJobFailed && FAILED(static_cast<HRESULT>(value)) ? static_cast<HRESULT>(value) : E_FAIL;
        return ReportHResult(TQ_HERE, hr);
    }
    const HRESULT hr = g_Graphics.CreateVTexture(&video_, system_->GetWidth(), 1, static_cast<D3DFORMAT>(0), false,
                                                 "SelectionWnd.4ag");
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    slotCounter_ = 0;
    return SetStep(3);
}

// Does the work of the current step only, so the preparation is spread over several frames. ms is
// used by the fades and the blinking.
HRESULT CTWork_Dest::Move(DWORD ms) {
    HRESULT hr = S_OK;
    switch (step_) {
        case 1: return StepStartImage();
        case 2: return StepWaitImage();
        case 3:
            hr = video_->AttachSurface(system_.get());
            if (SUCCEEDED(hr)) hr = video_->UpdateFromSurface(true);
            if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
            return SetStep(4);
        // Prepares one text field per call. ParseChoices guarantees at least one filled slot, so
        // slot 0 is valid on entry.
        case 4: {
            SDestSlot& s = slots_[static_cast<std::size_t>(slotCounter_)];
            hr = s.field.Create(&g_Graphics, nullptr, nullptr, 0, 40);
            if (SUCCEEDED(hr)) hr = s.field.SetSize(800, 600);
            if (SUCCEEDED(hr)) hr = s.field.SetPosition(0, 0);
            if (SUCCEEDED(hr)) hr = cache_->AttachField(&s.field);
            if (SUCCEEDED(hr)) {
                STextParam p;
                p.text = s.text;
                p.faceId = 2;
                p.fontHeight = 24;
                p.fontWeight = 400;
                p.style.color = 0xFFFFFF;
                p.style.flags = kGlyphShadow;
                p.style.quality = glyphFormat_;
                p.style.shadowX = p.style.shadowY = 2;
                p.style.shadowColor = 0;
                p.style.shadowAlpha = 200;
                p.alignFlags = kAlignDefault;
                hr = s.field.SetText(&p);
            }
            if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
            // The counter started at 0 in step 2; with three choices this step runs three times.
            if (++slotCounter_ >= shown_) return SetStep(5);
            return S_OK;
        }
        case 5:
            hr = BuildFrames();
            if (SUCCEEDED(hr)) hr = CreateButtons();
            if (FAILED(hr)) return hr;
            return SetStep(6);
        case 6: {
            const bool skip = IsSkipping();
            for (int i = 0; i < shown_; ++i) {
                SDestSlot& s = slots_[static_cast<std::size_t>(i)];
                s.fadeDuration = kFadeMs;
                s.fadeElapsed = 0;
                s.fadeDelay = kFadeStaggerMs * i;
                s.fadeKind = 0;
                // Advancing by 0 sets the starting alpha before the task is shown, so no choice
                // flashes up with an old value.
                AnimateChoice(s, 0, skip);
            }
            ShowTask(task_);
            return SetStep(7);
        }
        case 7:
            if (AnimateAll(ms, IsSkipping())) {
                hr = SetStep(8);
                // Input opens here, but OnItemEvent accepts a decision only from step 9 on.
                flags_ |= kInputReady;
                UpdateInputEnable();
            }
            return hr;
        case 8:
            ShowTask(task_);
            if (g_GameSystemInf.IsDefaultFocusOn() && shown_ > 0 && slots_[0].button) slots_[0].button->SetFocus(false);
            LimitTray(kTrayAllButtons);
            // A skip during the fade-in does not carry over to the closing animation.
            flags_ &= ~kSkip;
            return SetStep(9);
        case 10:
            blink_.Start(50, 50, 6);
            // Closes the input before the blinking, so the focus cannot move any more.
            flags_ &= ~kInputReady;
            UpdateInputEnable();
            *result_ = chosen_;
            LimitTray(kTrayWhileClosing);
            return SetStep(11);
        case 11: {
            DWORD r = blink_.Advance(static_cast<LONG>(ms));
            // Skipping ends the blinking at once by reporting the timer as finished.
            if (IsSkipping()) {
                ResetStateFlags(&blink_);
                r = CBlinkTimer::kFinished | CBlinkTimer::kFirstKind;
                flags_ |= kSkip;
            }
            SDestSlot& chosen = slots_[static_cast<std::size_t>(chosen_)];
            if (r & CBlinkTimer::kFinished) {
                chosen.blink = 0;
                return SetStep(12);
            }
            // Only the end of a phase changes the look, so the colour holds between two phase
            // ends.
            if (r & CBlinkTimer::kPhaseEnded) chosen.blink = (r & CBlinkTimer::kFirstKind) ? 1 : 0;
            return S_OK;
        }
        // Sets up the fade-out, with the chosen one last. With three choices the others start at 0
        // and 50 ms and end by about 250, and the chosen one starts at 350.
        case 12: {
            const bool skip = IsSkipping();
            int k = 0;
            for (int i = 0; i < shown_; ++i) {
                SDestSlot& s = slots_[static_cast<std::size_t>(i)];
                s.fadeDuration = kFadeMs;
                s.fadeElapsed = 0;
                if (i == chosen_) {
                    s.fadeDelay = kFadeStaggerMs * (shown_ + 4);
                    s.fadeKind = 2;
                } else {
                    // k counts only the choices not picked, so the chosen one leaves no pause in
                    // the stagger.
                    s.fadeDelay = kFadeStaggerMs * k++;
                    s.fadeKind = 1;
                }
                AnimateChoice(s, 0, skip);
            }
            return SetStep(13);
        }
        case 13:
            if (AnimateAll(ms, IsSkipping())) return SetStep(14);
            return S_OK;
        case 14: return SetStep(15);
        case 15:
            flags_ |= kFinished;
            // Step 0 does nothing in Move, so the sequence cannot run twice.
            hr = SetStep(0);
            DeactivateTask(task_);
            return hr;
        default: return S_OK;  // 0 idle, 9 waiting for the player
    }
}

HRESULT CTWork_Dest::DrawChoice(SDestSlot& s, int display) {
    // The mask keeps the index inside the four-entry table.
    const DWORD color = kDisplayColor[display & 3];
    SCharStyleChange change;
    change.line = 0;
    change.column = 0;
    // A text has no more characters than bytes, so this count covers all of it.
    change.count = kDestTextBytes;
    change.style.color = color;
    change.mask = kStyleTextColor;
    HRESULT hr = s.field.ApplyCharStyle(&change);
    if (FAILED(hr)) return hr;
    s.lastColor = static_cast<int>(color);
    return s.field.Draw(static_cast<std::uint16_t>(s.alpha));
}

HRESULT CTWork_Dest::DrawChoices() {
    // Drawn first, so the texts lie on top of the frames.
    DrawFrames();
    for (int i = 0; i < shown_; ++i) {
        SDestSlot& s = slots_[static_cast<std::size_t>(i)];
        // While blink is set the chosen one borrows the focus colour; otherwise it keeps state 2
        // from the click, and the two alternate.
        const int display = i == chosen_ && s.blink ? 1 : s.display;
        const HRESULT hr = DrawChoice(s, display);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Handles button notifications and focus leaving the list; other events go to the toolkit's
// default handler. Of the notifications, only a cancel returns 1.
int CTWork_Dest::OnItemEvent(CItem* item, int event, void* data) {
    if (event == GsUIF::kEventNotify && data) {
        const auto* n = static_cast<const GsUIF::SNotify*>(data);
        auto* s = n->item ? static_cast<SDestSlot*>(n->item->GetUserData()) : nullptr;
        if (!s) return 0;
        const int id = n->item->GetId();
        switch (n->code) {
            case 1: hovered_ = -1; break;
            case GsUIF::kNotifyFocusByPointer:
            case GsUIF::kNotifyFocusByKey:
                s->display = 1;
                hovered_ = id;
                RequestSystemSe(0);
                break;
            case GsUIF::kNotifyPressed: s->display = 2; break;
            // Closing the input drops the focus: the chosen one keeps its look while it blinks.
            case GsUIF::kNotifyPointerLeft:
                if (id != chosen_) s->display = 0;
                break;
            case GsUIF::kNotifyFocusLost:
                if (id != chosen_) s->display = 0;
                hovered_ = -1;
                break;
            case GsUIF::kNotifyClicked:
            case GsUIF::kNotifyConfirmed:
                // Only the first decision counts: input is closed from step 10 on.
                if (step_ != 9) break;
                chosen_ = id;
                s->display = 2;
                // Move picks this up on its next call; a second click then fails the step test
                // above.
                SetStep(10);
                RequestSystemSe(1);
                break;
            case GsUIF::kNotifyCancelled: RequestSystemSe(2); return 1;
            default: break;
        }
        return 0;
    }
    if (event == GsUIF::kEventFocusLeave && data) {
        auto* leave = static_cast<GsUIF::SFocusLeave*>(data);
        // A target is already set, so the parent need not be asked.
        if (leave->target) return 0;
        DWORD bit = 0;
        // Tells the parent where the focus came from: 0x000, 0x100, 0x200 and 0x300 become 8, 16,
        // 32 and 64, and any other value 0.
        switch (leave->modeBase) {
            case 0x000: bit = 8; break;
            case 0x100: bit = 16; break;
            case 0x200: bit = 32; break;
            case 0x300: bit = 64; break;
            default: break;
        }
        SChildMessageBlock block;
        block.sender = task_;
        block.code = 0;
        block.argument = static_cast<LONG_PTR>(bit);
        // The block lives on this stack frame: the parent has to fill in item before the call
        // returns and must not keep the pointer.
        task_->NotifyParent(kTaskMsgResult, reinterpret_cast<LPARAM>(&block));
        leave->target = block.item;
        return 0;
    }
    return GsUIF::DefaultItemProc(item, event, data, this);
}

// Finds the first usable button from the chosen end: with three shown and fromFirst false it tries
// slots 2, 1, 0. The result is null before step 5 has created the buttons or if none is active.
CItem* CTWork_Dest::GetEdgeItem(bool fromFirst) const {
    for (int n = 0; n < shown_; ++n) {
        const int i = fromFirst ? n : shown_ - 1 - n;
        CItem* b = slots_[static_cast<std::size_t>(i)].button;
        if (b && b->IsActive()) return b;
    }
    return nullptr;
}

int Dest_ItemProc(CItem* item, int event, void* data, void* param) {
    auto* work = static_cast<CTWork_Dest*>(param);
    if (!work) return GsUIF::DefaultItemProc(item, event, data, param);
    return work->OnItemEvent(item, event, data);
}

// Builds the task completely before registering it with the parent, so a failed setup is deleted
// without the parent having received it.
HRESULT Dest_Create(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD movePriority, DWORD drawPriority, int count,
                    const SDestChoice* choices, CTextFieldCharTextureBuffer* cache, int* result, int lineCount,
                    CTaskInfo* tray) {
    // A negative count is left to Setup, which refuses it.
    if (count > kDestMaxChoices || !choices || !cache || !result) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, nullptr);
    auto* work =
        task ? static_cast<CTWork_Dest*>(AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_Dest>()))
             : nullptr;
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        // Reached with or without a task, since either creation or attaching may have failed.
        if (task) DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    const HRESULT hr =
        work->Setup(task, count, choices, &g_UIControl, kDestItemId, cache, result, lineCount, tray);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        DeleteTask(task, __FILE__, __LINE__);
        return hr;
    }
    SetTaskMovePriority(task, movePriority);
    SetTaskDrawPriority(task, drawPriority);
    RegisterTask(parent, task, 1);
    return S_OK;
}

HRESULT Dest_SetMode(CTaskInfo* task, bool allow) {
    if (!task) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    CTWork_Dest* work = nullptr;
    const HRESULT hr = GetTaskWork(task, &work);
    if (FAILED(hr)) return hr;
    work->SetInputAllowed(allow);
    return S_OK;
}

// True in every step but 9, so both fades and the idle state after the end count as busy. A null
// task or one without this work gives false.
bool Dest_IsBusy(CTaskInfo* task) {
    CTWork_Dest* work = nullptr;
    if (!task || FAILED(GetTaskWork(task, &work))) return false;
    return work->GetStep() != 9;
}

CItem* Dest_GetEdgeItem(CTaskInfo* task, bool fromFirst) {
    CTWork_Dest* work = nullptr;
    // Missing work is an ordinary answer here, not an error: the caller just gets null.
    if (!task || FAILED(GetTaskWorkOrNull(task, &work)) || !work) return nullptr;
    return work->GetEdgeItem(fromFirst);
}

CItem* Dest_GetItem(CTaskInfo* task, int fromFirst) { return Dest_GetEdgeItem(task, fromFirst != 0); }

StepResult Dest_MoveProc(CTaskInfo* task) {
    return AdvanceTaskWork(task, &CTWork_Dest::Move, GetScenarioFrameElapsed(), TQ_HERE);
}

StepResult Dest_DrawProc(CTaskInfo* task) {
    CTWork_Dest* work = nullptr;
    const HRESULT hr = GetTaskWork(task, &work);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    if (SUCCEEDED(g_Graphics.BeginScene())) {
        // The result is not passed on: a failed draw costs the remaining choices of this frame,
        // and EndScene still runs.
        work->DrawChoices();
        g_Graphics.EndScene();
    }
    return kStepDone;
}

// The flags are set before the message: the input enable reads them as they now are.
HRESULT Dest_MessageHook(CTaskInfo* task, DWORD code, LPARAM) {
    CTWork_Dest* work = nullptr;
    // Activation and visibility are the two task states that UpdateInputEnable reads, so other
    // messages need no update.
    if (code != kTaskMsgActivation && code != kTaskMsgVisibility) return 0;
    if (task && task->GetWork() && SUCCEEDED(GetTaskWork(task, &work))) work->UpdateInputEnable();
    return 0;
}
