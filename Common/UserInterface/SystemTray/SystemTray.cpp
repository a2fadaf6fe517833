/*
 * Runs a tray of buttons that fades out when the pointer leaves it and fades in on hover, and
 * turns clicks, confirm keys and shortcut keys into one code per frame. The item handler only
 * records what happened; ComputeCode turns that into a code later, reached through Poll from
 * Update or Move. An Update before Move does the polling for that frame, and Move then steps the
 * fade and opens the next round. The picture is one shared texture that must be loaded before a
 * tray is created, because SetUp copies its pointer.
 */
#include "Common/UserInterface/SystemTray/SystemTray.h"

#include <algorithm>
#include <memory>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Common/main/WheelAccumulator.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

using GsUIF::CItem;

namespace {

// The image every tray draws from.
struct SSharedImage {
    // Pixels behind the video texture; they must stay alive while the texture is attached to them.
    std::unique_ptr<CSTexture> system;
    // Made by g_Graphics and handed back through DeleteVTexture. Once loading has returned,
    // non-null means that the whole image is ready.
    CVTexture* video = nullptr;
};
SSharedImage g_Image;

// Logical key bits.
constexpr DWORD kMouseLeft = 0x1, kMouseRight = 0x2, kMouseMiddle = 0x4;
constexpr DWORD kMenuKey = 0x200;
constexpr DWORD kSkipKey = 0x2000, kAutoKey = 0x4000, kBackLogKey = 0x8000, kShowHideKey = 0x10000;
constexpr DWORD kSettingsKey = 0x80000, kSaveKey = 0x100000, kLoadKey = 0x200000;

// By function: the code of a confirm-key choice and of a pointer click.
constexpr DWORD kFunctionCodes[kTrayButtons][2] = {
    {kTrayAuto, kTrayAuto},           {kTraySkip, kTraySkip},
    {kTrayBackLogKey, kTrayBackLogClick}, {kTraySaveKey, kTraySaveClick},
    {kTrayLoadKey, kTrayLoadClick},   {kTraySettingsKey, kTraySettingsClick},
    {kTrayHideWindows, kTrayHideWindows}, {kTrayPin, kTrayPin}};

// The weight c runs from 0 (gives a) to 256 (gives b exactly), and the 64-bit product keeps large
// values from overflowing. Lerp8(0, 255, 128) is 32640 >> 8 = 127.
LONG Lerp8(LONG a, LONG b, LONG c) { return a + static_cast<LONG>((static_cast<long long>(b) * c) >> 8); }

RECT Offset(const RECT& r, LONG x, LONG y) { return RECT{r.left + x, r.top + y, r.right + x, r.bottom + y}; }

}  // namespace

// ---- the shared image ----

HRESULT SystemTray_LoadSharedImage(const char*) {
    // A repeated call keeps the loaded image, so pointers already copied by trays stay valid.
    if (g_Image.video) return S_OK;
    CArchiveReader reader;
    HRESULT hr = OpenArchiveContent(&reader, "Wnd.arc", "SystemTray.4ag");
    // Made even when the archive did not open; the failure branch below frees it again.
    g_Image.system = std::make_unique<CSTexture>();
    SIZE size{};
    if (SUCCEEDED(hr))
        hr = Load4agToTextureEx(g_Image.system.get(), &size, reader.Handle(), 0, true, 0, 0, static_cast<D3DFORMAT>(0),
                                "SystemTray.4ag", nullptr, 0);
    reader.Close();
    if (SUCCEEDED(hr))
        hr = g_Graphics.CreateVTexture(&g_Image.video, g_Image.system->GetWidth(), 1, static_cast<D3DFORMAT>(0), false,
                                       "SystemTray.4ag");
    if (SUCCEEDED(hr)) hr = g_Image.video->AttachSurface(g_Image.system.get());
    if (SUCCEEDED(hr)) hr = g_Image.video->UpdateFromSurface(true);
    // A failure in any step ends here. The release copes with a video texture that was never made,
    // and a later call starts again from nothing.
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        SystemTray_ReleaseSharedImage();
    }
    return hr;
}

// Detaches and deletes the video texture before the surface goes, since the texture refers to the
// surface until then. Trays hold a plain copy of the pointer, so none may draw after this call.
void SystemTray_ReleaseSharedImage() {
    if (g_Image.video) {
        g_Image.video->DetachSurface();
        g_Graphics.DeleteVTexture(g_Image.video);
    }
    g_Image.video = nullptr;
    g_Image.system.reset();
}

CVTexture* SystemTray_GetSharedImage() { return g_Image.video; }

// ---- the work ----

CTWork_SystemTray::~CTWork_SystemTray() { Teardown(); }

// Takes the root item out of the control; the buttons were created under it, so their pointers are
// only cleared. A second call does nothing to the control because root_ is null by then.
void CTWork_SystemTray::Teardown() {
    if (control_ && root_) control_->RemoveItem(root_);
    root_ = nullptr;
    for (SSlot& s : slots_) s.item = nullptr;
    focused_ = -1;
}

// Must run before SetUp, which places the root item at x_ and y_. A later call would move both
// rectangles but not the items.
void CTWork_SystemTray::SetPosition(LONG x, LONG y) {
    x_ = x;
    y_ = y;
    frameRect_ = Offset(g_TrayLayout.frame, x, y);
    hoverRect_ = Offset(g_TrayLayout.hover, x, y);
}

HRESULT CTWork_SystemTray::SetUp(CTaskInfo* task, GsUIF::CControl* control, WORD rootId, DWORD availability) {
    if (!task || !control) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    // Has to come before control_ is replaced, because an old root must be removed from the
    // control that created it.
    Teardown();
    availability_ = availability;
    task_ = task;
    control_ = control;
    rootId_ = rootId;
    // From here on, activation and visibility changes of the task arrive at ApplyVisibility.
    task->SetMessageHook(&SystemTray_OnTaskMessage);
    texture_ = g_Image.video;
    if (!texture_) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");

    // Sets the nine bits 0x1 to 0x100. Apart from the pin, ComputeCode checks the bit of a tray
    // function before it accepts a key or click for it.
    enableMask_ = 511;
    GsUIF::SItemDesc desc{};
    desc.id = rootId;
    desc.x = x_;
    desc.y = y_;
    desc.width = g_TrayLayout.frame.right;
    desc.height = g_TrayLayout.frame.bottom;
    desc.link[0] = desc.link[2] = GsUIF::kLinkPrevSibling;
    desc.link[1] = desc.link[3] = GsUIF::kLinkNextSibling;
    desc.userData = this;
    desc.owner = this;
    root_ = control->CreateItem(nullptr, "Item", &desc, nullptr);
    if (!root_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    root_->SetHandler(&SystemTray_ItemProc);
    root_->SetHandlerParam(this);
    root_->SetLayer(0);
    for (int i = 0; i < kTrayButtons; ++i) {
        SSlot& s = slots_[i];
        s.state = kReady;
        s.function = g_TrayLayout.function[i];
        s.enableBit = g_TrayLayout.enableBit[i];
        // The record is looked up by function, not by slot, so the layout can reorder the buttons
        // without touching their pictures.
        s.record = &g_TrayLayout.buttons[s.function];
        GsUIF::SItemDesc b{};
        b.id = static_cast<WORD>(i);
        b.flags = GsUIF::kItemFocusable | GsUIF::kItemGroupHead;
        b.x = s.record->x;
        b.y = s.record->y;
        b.width = s.record->width;
        b.height = s.record->height;
        // Links 0 and 1 lead out of the tray; links 2 and 3 run round it by slot number. With 8
        // buttons, slot 0 goes back to (0 + 7) % 8 = 7 and slot 7 goes on to 8 % 8 = 0.
        b.link[0] = b.link[1] = GsUIF::kLinkLeave;
        b.link[2] = static_cast<DWORD>((i + kTrayButtons - 1) % kTrayButtons);
        b.link[3] = static_cast<DWORD>((i + 1) % kTrayButtons);
        // OnItemEvent finds the slot of a button through this pointer, so slots_ must stay where
        // it is while the items exist.
        b.userData = &s;
        b.owner = this;
        s.item = control->CreateItem(root_, "Button", &b, nullptr);
        if (!s.item) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    innerDesc_ = g_TrayLayout.inner;
    outerDesc_ = g_TrayLayout.outer;
    innerDesc_.stateOffsets = outerDesc_.stateOffsets = nullptr;
    innerDesc_.stateCount = outerDesc_.stateCount = 0;
    innerDesc_.texture = outerDesc_.texture = texture_;
    HRESULT hr = inner_.Setup(&innerDesc_);
    if (SUCCEEDED(hr)) hr = outer_.Setup(&outerDesc_);
    if (SUCCEEDED(hr)) hr = sprite_.Reserve(100);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);

    duration_ = 1000;
    elapsed_ = 0;
    level_ = 0;
    // With a zero target offset the tray fades in place without sliding; a transparency of 255 is
    // invisible.
    offset_ = targetOffset_ = POINT{0, 0};
    transparency_ = targetTransparency_ = 255;
    pending_ = -1;
    paused_ = false;
    // Begins hidden: the first RunState sets the hidden values and then waits for the pointer or
    // the focus.
    Enter(7);
    return S_OK;
}

// The hit test takes a corner and a size, hence the differences instead of the right and bottom
// edges.
bool CTWork_SystemTray::PointerInside(const RECT& r) const {
    const CInputPlus& input = MainInput();
    return HitTestScaledPoint(g_ScreenViewport, input.GetMouseX(), input.GetMouseY(), r.left, r.top, r.right - r.left,
                              r.bottom - r.top);
}

// Odd states set values once and fall through to the even state that runs or waits, within the
// same call: 1 and 2 fade in, 3 and 4 are shown, 5 and 6 fade out, 7 and 8 are hidden. A finished
// fade returns, so the state after it begins with the next call.
void CTWork_SystemTray::RunState(DWORD dt) {
    const int ms = static_cast<int>(dt);
    switch (state_) {
        case 1:
            duration_ = 100;
            // Starts the fade in from the part that is still visible. After a complete fade out
            // level_ is 0 and the fade takes its full 100 ms; a level_ of 128 would start it at
            // 50.
            elapsed_ = 100 * level_ >> 8;
            root_->SetOwnerMark1(false);
            Enter(2);
            [[fallthrough]];
        case 2: {
            elapsed_ += ms;
            if (elapsed_ >= duration_) {
                // The clamp makes t exactly 256 even after a long frame, so the fade ends at
                // offset and transparency 0.
                elapsed_ = duration_;
                Enter(3);
            }
            // At 25 of 100 ms, t is 64 and level_ is 192, so a target transparency of 255 gives
            // 255 * 192 >> 8 = 191.
            const int t = elapsed_ * 256 / duration_;
            level_ = 256 - t;
            offset_ = POINT{Lerp8(0, targetOffset_.x, level_), Lerp8(0, targetOffset_.y, level_)};
            transparency_ = Lerp8(0, targetTransparency_, level_);
            return;
        }
        case 3:
            duration_ = 1000;
            elapsed_ = 0;
            offset_ = POINT{0, 0};
            transparency_ = 0;
            root_->SetOwnerMark1(false);
            Enter(4);
            [[fallthrough]];
        case 4:
            // Fades out only while the tray state is on, meaning not pinned; a pointer in the
            // hover area or a focused button holds it open.
            if (g_GameSystemInf.GetTrayState() && !PointerInside(hoverRect_) && focused_ < 0) Enter(5);
            return;
        case 5:
            duration_ = 200;
            elapsed_ = 0;
            root_->SetOwnerMark1(true);
            Enter(6);
            [[fallthrough]];
        case 6: {
            elapsed_ += ms;
            if (elapsed_ >= duration_) {
                elapsed_ = duration_;
                Enter(7);
            }
            const int d = elapsed_ * 256 / duration_;
            offset_ = POINT{Lerp8(0, targetOffset_.x, d), Lerp8(0, targetOffset_.y, d)};
            transparency_ = Lerp8(0, targetTransparency_, d);
            // Here level_ is the part still visible, the reverse of its use during the fade in. It
            // ends at 0, which state 1 reads as its starting point.
            level_ = 256 - d;
            return;
        }
        case 7:
            duration_ = 1000;
            elapsed_ = 0;
            offset_ = targetOffset_;
            transparency_ = targetTransparency_;
            root_->SetOwnerMark1(true);
            Enter(8);
            [[fallthrough]];
        case 8:
            // Mark 1 without mark 2 is what ApplyVisibility(false) leaves behind, so a tray whose
            // task is hidden does not react to hover. A tray that merely faded out still has mark
            // 2 and goes on.
            if (root_->GetOwnerMark1() && !root_->GetOwnerMark2()) return;
            if (PointerInside(hoverRect_) || focused_ >= 0) Enter(1);
            return;
        default: return;
    }
}

// When no Update came since the last Move, this polls itself, so that the countdown, pending
// choices and shortcuts are still handled. Such a choice reaches the outside only through Notify.
HRESULT CTWork_SystemTray::Move(DWORD dt) {
    HRESULT hr = S_OK;
    if (!round_) {
        DWORD code = 0;
        hr = Poll(dt, IsTaskVisible(task_), false, &code);
        cached_ = code;
    }
    if (SUCCEEDED(hr) && IsTaskVisible(task_)) RunState(dt);
    // Opens the next round, in which the first Update polls again.
    round_ = false;
    return hr;
}

// Sends a code to the parent synchronously. A non-zero answer means the parent has used it up; a
// negative value written into the argument comes back as the error.
HRESULT CTWork_SystemTray::Notify(DWORD code, bool* consumed) {
    SChildMessageBlock block;
    block.sender = task_;
    block.code = code;
    block.argument = 0;
    const HRESULT answer = task_->NotifyParent(kTaskMsgResult, reinterpret_cast<LPARAM>(&block));
    if (consumed) *consumed = answer != 0;
    if (block.argument < 0) return ReportHResult(TQ_HERE, static_cast<HRESULT>(block.argument));
    return S_OK;
}

HRESULT CTWork_SystemTray::ComputeCode(DWORD dt, bool visible, DWORD* out) {
    const CInputPlus& input = MainInput();
    DWORD code = kTrayNothing;
    // A click on the tray is used up even between the buttons, so that it does not also act on the
    // scene behind.
    if (visible && input.IsTrigger(kMouseLeft) && PointerInside(frameRect_)) code = kTrayConsumed;
    HRESULT hr = S_OK;
    if (countdown_ != 0) {
        // Tells the parent about each frame in which time remains: 500 ms less a frame of 16
        // leaves 484. The frame that uses up the rest sets 0 and sends nothing.
        if (dt < countdown_) {
            countdown_ -= dt;
            hr = Notify(kTrayCountdown, nullptr);
            if (FAILED(hr)) return hr;
        } else {
            countdown_ = 0;
        }
    }
    // The recorded choice is taken and cleared in one go, so it counts once; without a focused
    // button it is dropped.
    const int pending = pending_;
    const BYTE pointer = pendingPointer_;
    pending_ = -1;
    pendingPointer_ = 0;
    if (focused_ >= 0) {
        if (control_->IsCaptured()) code = kTrayConsumed;
        if (pending >= 0) {
            code = kFunctionCodes[pending][pointer ? 1 : 0];
            // A choice by confirm key gives up the focus, while after a click the button stays
            // focused under the pointer.
            if (!pointer) {
                control_->SetFocusItem(nullptr, false);
                focused_ = -1;
            }
        }
    }
    *out = code;
    // A hidden or disabled tray reports nothing, whatever was found above. The countdown has still
    // advanced and the recorded choice is gone.
    if ((root_->GetOwnerMark1() && !root_->GetOwnerMark2()) || root_->IsDisabled()) {
        *out = kTrayNothing;
        return S_OK;
    }
    bool consumed = false;
    // The pin switches the tray state before the parent hears of it, and no enable bit guards it.
    if (code == kTrayPin) {
        g_GameSystemInf.SetTrayState(!g_GameSystemInf.GetTrayState());
        hr = Notify(kTrayPin, &consumed);
        *out = consumed ? kTrayConsumed : kTrayPin;
        return hr;
    }
    auto enabled = [&](DWORD bits) { return (enableMask_ & bits) == bits; };
    auto key = [&](DWORD bits) { return input.IsTrigger(bits) != 0; };
    // The first match wins, so with several keys in one frame the upper entry is taken: hide
    // before settings, settings before save. A shortcut key also overrides a click that was marked
    // as used up.
    DWORD chosen = 0;
    if (enabled(0x100) && (key(kShowHideKey) || key(kMouseMiddle) || code == kTrayHideWindows))
        chosen = kTrayHideWindows;
    else if (enabled(0x80) && (key(kSettingsKey) || code == kTraySettingsKey))
        chosen = kTraySettingsKey;
    else if (enabled(0x80) && code == kTraySettingsClick)
        chosen = kTraySettingsClick;
    else if (enabled(0x8) && (key(kSaveKey) || code == kTraySaveKey))
        chosen = kTraySaveKey;
    else if (enabled(0x8) && code == kTraySaveClick)
        chosen = kTraySaveClick;
    else if (enabled(0x10) && (key(kLoadKey) || code == kTrayLoadKey))
        chosen = kTrayLoadKey;
    else if (enabled(0x10) && code == kTrayLoadClick)
        chosen = kTrayLoadClick;
    else if (enabled(0x1) && (key(kAutoKey) || code == kTrayAuto))
        chosen = kTrayAuto;
    else if (enabled(0x2) && (key(kSkipKey) || code == kTraySkip))
        chosen = kTraySkip;
    else if (enabled(0x4) && (key(kBackLogKey) || code == kTrayBackLogKey))
        chosen = kTrayBackLogKey;
    else if (enabled(0x4) &&
             (code == kTrayBackLogClick || (GetWheelNotches() > 0 && g_GameSystemInf.IsWheelOpensBacklog())))
        chosen = kTrayBackLogClick;
    else if (key(kMenuKey))
        chosen = kTrayMenuKey;
    else if (input.IsRelease(kMouseRight))
        chosen = kTrayRightClick;
    // Nothing to announce: the code set above stands, so a click on the bare frame stays used up
    // without the parent being told.
    if (chosen == 0) return S_OK;
    hr = Notify(chosen, &consumed);
    *out = consumed ? kTrayConsumed : chosen;
    return hr;
}

// Adds the cancelling of the skip and auto modes to ComputeCode. It applies only when the tray
// itself had nothing, so operating the tray is not taken for a cancel.
HRESULT CTWork_SystemTray::Poll(DWORD dt, bool visible, bool suppressCancel, DWORD* code) {
    const HRESULT hr = ComputeCode(dt, visible, code);
    if (FAILED(hr)) return hr;
    if (*code == kTrayNothing && !suppressCancel && IsSkipKeyDown()) {
        if (GetSkipModeFlag() && g_GameSystemInf.IsClickCancelsSkip()) {
            SetSkipModeFlag(0);
            *code = kTrayConsumed;
        }
        if (GetAutoModeFlag() && g_GameSystemInf.IsClickCancelsAuto()) {
            SetAutoModeFlag(0);
            *code = kTrayConsumed;
        }
    }
    return S_OK;
}

// Hands a result out once per round: the first call polls and keeps the code, a further call
// before Move learns only whether something happened.
HRESULT CTWork_SystemTray::Update(DWORD dt, bool suppressCancel, DWORD* code) {
    DWORD c;
    if (!round_) {
        const HRESULT hr = Poll(dt, IsTaskVisible(task_), suppressCancel, &c);
        if (FAILED(hr)) return hr;
        cached_ = c;
        round_ = true;
    } else {
        // Returning the kept code itself would let a second caller carry out the same choice
        // again.
        c = cached_ != 0 ? kTrayConsumed : kTrayNothing;
    }
    if (c != kTrayNothing && c != kTrayConsumed && c != kTrayCountdown) {
        // A choice ends the running modes except the one it switches itself: kTrayAuto can end
        // only skip, kTraySkip only auto, and kTraySaveKey both, each if its option is on.
        if (c != kTrayAuto && g_GameSystemInf.IsClickCancelsAuto()) SetAutoModeFlag(0);
        if (c != kTraySkip && g_GameSystemInf.IsClickCancelsSkip()) SetSkipModeFlag(0);
    }
    *code = c;
    return S_OK;
}

// Mark 2 records that the task is shown. Mark 1 is set for a hidden tray and, on showing, cleared
// at once only if the tray is pinned; otherwise the fade states take care of it.
void CTWork_SystemTray::ApplyVisibility(bool shown) {
    if (!root_) return;
    if (shown) {
        if (!g_GameSystemInf.GetTrayState()) root_->SetOwnerMark1(false);
        root_->SetOwnerMark2(true);
    } else {
        root_->SetOwnerMark1(true);
        root_->SetOwnerMark2(false);
    }
    // A paused tray can stay on screen, but its disabled root makes ComputeCode report nothing.
    root_->Enable(shown && !paused_);
}

// Functions 3 and 4, save and load, depend on bits 1 and 2: an availability of 1 offers save but
// not load.
bool CTWork_SystemTray::IsAvailable(int function) const {
    if (function == 3) return (availability_ & 1) != 0;
    if (function == 4) return (availability_ & 2) != 0;
    return true;
}

// Changes only buttons whose bit is in affected. With mask 0 and affected 2, the slot with bit 2
// goes off and the others keep their state.
void CTWork_SystemTray::SetEnables(DWORD mask, DWORD affected) {
    for (SSlot& s : slots_) {
        if (s.enableBit == -1) continue;
        const DWORD bit = static_cast<DWORD>(s.enableBit);
        if ((bit & affected) == 0) continue;
        // An unavailable function stays off even when the mask asks for it, and its cleared bit
        // blocks the shortcut key too.
        const bool on = (mask & bit) != 0 && IsAvailable(s.function);
        enableMask_ = on ? enableMask_ | bit : enableMask_ & ~bit;
        if (s.item) s.item->Enable(on);
    }
}

// Searches from the first slot, or from the last when going backwards, and passes over buttons
// that are not active. Null means that no button can take the focus.
CItem* CTWork_SystemTray::GetEdgeItem(bool forward) const {
    for (int n = 0; n < kTrayButtons; ++n) {
        CItem* item = slots_[forward ? n : kTrayButtons - 1 - n].item;
        if (item && item->IsActive()) return item;
    }
    return nullptr;
}

int CTWork_SystemTray::OnItemEvent(CItem* item, int event, void* data) {
    if (event == GsUIF::kEventNotify && data) {
        const auto* n = static_cast<const GsUIF::SNotify*>(data);
        auto* s = n->item ? static_cast<SSlot*>(n->item->GetUserData()) : nullptr;
        if (!s) return 0;
        // The slot index comes from the distance to the array start. It is kept in focused_,
        // whereas pending_ holds the function number that kFunctionCodes expects.
        const int slot = static_cast<int>(s - slots_);
        // Replaces the look but keeps the other bits, so the checked mark survives a change of
        // focus.
        auto visual = [s](DWORD v) { s->state = (s->state & ~kVisualMask) | v; };
        switch (n->code) {
            case GsUIF::kNotifyFocusByPointer:
            case GsUIF::kNotifyFocusByKey:
                visual(kSelected);
                focused_ = slot;
                break;
            case GsUIF::kNotifyPressed: visual(kHeld); break;
            case GsUIF::kNotifyPointerLeft: visual(kReady); break;
            case GsUIF::kNotifyFocusLost:
                visual(kReady);
                focused_ = -1;
                break;
            case GsUIF::kNotifyTakingFocus: RequestSystemSe(0); break;
            case GsUIF::kNotifyClicked:
                s->state = kSelected | kChecked;
                // Only recorded here; the next ComputeCode acts on it. The pointer flag picks the
                // column of kFunctionCodes, so function 3 becomes kTraySaveClick here and
                // kTraySaveKey on a confirm.
                pending_ = s->function;
                pendingPointer_ = 1;
                break;
            case GsUIF::kNotifyConfirmed:
                s->state = kReady | kChecked;
                pending_ = s->function;
                pendingPointer_ = 0;
                break;
            case GsUIF::kNotifyCancelled: RequestSystemSe(2); return 1;
            default: break;
        }
        return 0;
    }
    if (event == GsUIF::kEventFocusEntry && data) {
        auto* entry = static_cast<GsUIF::SFocusEntry*>(data);
        entry->item = GetEdgeItem(!entry->backwards);
        return 0;
    }
    if (event == GsUIF::kEventFocusLeave && data) {
        auto* leave = static_cast<GsUIF::SFocusLeave*>(data);
        // A target that is already set stands; the parent is asked only when there is none.
        if (leave->target) return 0;
        DWORD bit = 0;
        // Translates the way the focus leaves into one bit for the parent, for example 0x200 into
        // 0x20. Other values leave the target unset.
        switch (leave->modeBase) {
            case 0x000: bit = 0x8; break;
            case 0x100: bit = 0x10; break;
            case 0x200: bit = 0x20; break;
            case 0x300: bit = 0x40; break;
            default: return 0;
        }
        SChildMessageBlock block;
        block.sender = task_;
        block.code = kTrayFocusLeaves;
        block.argument = static_cast<LONG_PTR>(bit);
        task_->NotifyParent(kTaskMsgResult, reinterpret_cast<LPARAM>(&block));
        // The parent answers through the same block, naming the item outside the tray that takes
        // the focus.
        leave->target = block.item;
        return 0;
    }
    return GsUIF::DefaultItemProc(item, event, data, this);
}

// The pin is lit while the tray state is off, which is when the tray does not fade out.
bool CTWork_SystemTray::IsChecked(int function) const {
    switch (function) {
        case 0: return GetAutoModeFlag() != 0;
        case 1: return GetSkipModeFlag() != 0;
        case 7: return !g_GameSystemInf.GetTrayState();
        default: return false;  // 2: the data-path library leaves its flag clear
    }
}

// The window opacity option affects only the inner frame; the outer one follows the fade alone.
HRESULT CTWork_SystemTray::DrawFrames() {
    const int visible = 255 - transparency_;
    const int opacity = std::min<int>(g_GameSystemInf.GetWindowOpacity(), 255);
    const STrayLayout& l = g_TrayLayout;
    // Both factors are at most 255, so the result fits a byte: opacity 128 at visibility 191 gives
    // 24448 / 255 = 95.
    inner_.SetAlpha(static_cast<BYTE>(opacity * visible / 255));
    // The inset shortens the size and shifts the position by the same amount, so both frames end
    // at the same right and bottom edge. With a width of 300 and an inset of 8, the inner one runs
    // from 8 to 300.
    inner_.SetSize(l.frame.right - l.insetX, l.frame.bottom - l.insetY);
    inner_.SetPosition(x_ + offset_.x + l.insetX, y_ + offset_.y + l.insetY);
    outer_.SetAlpha(static_cast<BYTE>(visible));
    outer_.SetSize(l.frame.right, l.frame.bottom);
    outer_.SetPosition(x_ + offset_.x, y_ + offset_.y);
    HRESULT hr = inner_.Draw(&g_Graphics, nullptr);
    if (SUCCEEDED(hr)) hr = outer_.Draw(&g_Graphics, nullptr);
    return hr;
}

HRESULT CTWork_SystemTray::DrawButtons() {
    sprite_.Clear();
    sprite_.SetBlendMode(0);
    sprite_.SetTexture(texture_);
    const WORD alpha = static_cast<WORD>(255 - transparency_);
    for (SSlot& s : slots_) {
        // The checked mark is taken afresh from the game state for each drawing, so a mode ended
        // elsewhere goes dark without a notification.
        s.state = IsChecked(s.function) ? s.state | kChecked : s.state & ~kChecked;
        if (!s.item || !IsAvailable(s.function)) continue;
        // The low three bits of the state pick the picture; a button that is disabled or outside
        // the active layer gets the disabled bit added.
        DWORD cell = s.state & 7;
        if (s.item->IsDisabled() || !s.item->IsInActiveLayer()) cell |= kDisabled;
        const STrayButtonRecord& r = *s.record;
        const POINT uv = r.cells[cell];
        const RECT source{uv.x, uv.y, uv.x + r.cellWidth, uv.y + r.cellHeight};
        const HRESULT hr = sprite_.AddQuad(s.item->GetAbsX() + offset_.x + r.drawX,
                                           s.item->GetAbsY() + offset_.y + r.drawY, &source, 0, 0, 1, 1, 0, 0xFFFFFF,
                                           alpha);
        if (FAILED(hr)) return hr;
    }
    return sprite_.Draw(&g_Graphics, nullptr);
}

HRESULT CTWork_SystemTray::Draw() {
    // Without a root or texture, as before SetUp or after Teardown, there is nothing to draw, and
    // that is no error.
    if (!root_ || !texture_) return S_OK;
    if (FAILED(g_Graphics.BeginScene())) return S_OK;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    // A frame that cannot be drawn is left out; the next one tries again.
    DrawFrames();
    DrawButtons();
    g_Graphics.EndScene();
    return S_OK;
}

// ---- entry points ----

namespace {

// The tray work of a task: failures are reported and returned.
HRESULT TrayWork(CTaskInfo* task, CTWork_SystemTray** out) {
    const HRESULT hr = GetTaskWork(task, out);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return hr;
}

}  // namespace

// The parameter is the work that SetUp attached to the root item; without one the event gets the
// default handling.
int SystemTray_ItemProc(CItem* item, int event, void* data, void* param) {
    auto* work = static_cast<CTWork_SystemTray*>(param);
    if (!work) return GsUIF::DefaultItemProc(item, event, data, param);
    return work->OnItemEvent(item, event, data);
}

HRESULT SystemTray_Create(CTaskInfo** ownerSlot, CTaskInfo* parent, const SSystemTrayParams* params) {
    if (!params || !params->control || params->rootId == 0) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, "");
    auto* work = task ? static_cast<CTWork_SystemTray*>(
                            AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_SystemTray>()))
                      : nullptr;
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        // The task is not registered yet and is deleted directly. After RegisterTask a failure
        // goes through KillTask instead.
        if (task) DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    SetTaskProc(task, &SystemTray_Move, nullptr);
    SetTaskDrawProc(task, &SystemTray_Draw, nullptr);
    SetTaskMovePriority(task, params->movePriority);
    SetTaskDrawPriority(task, params->drawPriority);
    RegisterTask(parent, task);
    // SetUp reads this position when it creates the root item.
    work->SetPosition(g_TrayLayout.trayX, g_TrayLayout.trayY);
    const HRESULT hr = work->SetUp(task, params->control, params->rootId, params->availability);
    if (FAILED(hr)) {
        KillTask(task);
        return hr;
    }
    return S_OK;
}

HRESULT SystemTray_Update(CTaskInfo* task, DWORD* code, BYTE suppressCancel) {
    if (!task || !code) return TraceHr(kHrNothingCreated, TQ_HERE, kLogError, "error");
    CTWork_SystemTray* work = nullptr;
    const HRESULT hr = TrayWork(task, &work);
    if (FAILED(hr)) return hr;
    // Uses the same elapsed time as SystemTray_Move, so the countdown runs equally fast whichever
    // of the two polls.
    return work->Update(GetScenarioFrameElapsed(), suppressCancel != 0, code);
}

// Pausing changes whether the tray takes input, not whether it is drawn. The root is enabled again
// only if the task is both active and visible; a null task gives 1, which is not a failure.
HRESULT SystemTray_SetActive(CTaskInfo* task, bool active) {
    if (!task) return 1;
    CTWork_SystemTray* work = nullptr;
    const HRESULT hr = TrayWork(task, &work);
    if (FAILED(hr)) return hr;
    work->SetPaused(!active);
    work->ApplyVisibility(IsTaskActive(task) && IsTaskVisible(task));
    return S_OK;
}

HRESULT SystemTray_SetButtonEnables(CTaskInfo* task, DWORD mask) {
    if (!task) return 1;
    CTWork_SystemTray* work = nullptr;
    // 511 affects the nine bits, so a bit missing from the mask switches its button off.
    if (SUCCEEDED(GetTaskWorkOrNull(task, &work)) && work) work->SetEnables(mask, 511);
    return S_OK;
}

HRESULT SystemTray_SetButton1(CTaskInfo* task, bool on) {
    if (!task) return 1;
    CTWork_SystemTray* work = nullptr;
    // Touches bit 2 alone, the one that guards skip, and leaves the other buttons as they are.
    if (SUCCEEDED(GetTaskWorkOrNull(task, &work)) && work) work->SetEnables(on ? 2 : 0, 2);
    return S_OK;
}

HRESULT SystemTray_SetAutoWait(CTaskInfo* task, DWORD ms) {
    if (!task) return TraceHr(kHrNothingCreated, TQ_HERE, kLogError, "error");
    CTWork_SystemTray* work = nullptr;
    const HRESULT hr = TrayWork(task, &work);
    if (FAILED(hr)) return hr;
    work->SetAutoWait(ms);
    return S_OK;
}

bool SystemTray_IsAutoWaitRunning(CTaskInfo* task) {
    if (!task) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    CTWork_SystemTray* work = nullptr;
    return SUCCEEDED(TrayWork(task, &work)) && work->IsAutoWaitRunning();
}

bool SystemTray_IsVisible(CTaskInfo* task) { return task && IsTaskActive(task) && IsTaskVisible(task); }

// Non-zero asks for the first usable button, zero for the last. Null covers a missing task, a
// missing work and a tray without an active button.
CItem* SystemTray_GetItem(CTaskInfo* task, int forward) {
    CTWork_SystemTray* work = nullptr;
    if (!task || FAILED(GetTaskWorkOrNull(task, &work)) || !work) return nullptr;
    return work->GetEdgeItem(forward != 0);
}

// The task is not used: the image is shared, so an update concerns each tray that draws from it.
// Without an image both calls succeed and do nothing.
HRESULT SystemTray_BeginTextureUpdate(CTaskInfo*) { return g_Image.video ? g_Image.video->BeginUpdate() : S_OK; }
HRESULT SystemTray_EndTextureUpdate(CTaskInfo*) { return g_Image.video ? g_Image.video->EndUpdate() : S_OK; }

StepResult SystemTray_Move(CTaskInfo* task) {
    return AdvanceTaskWork(task, &CTWork_SystemTray::Move, GetScenarioFrameElapsed(), TQ_HERE);
}

StepResult SystemTray_Draw(CTaskInfo* task) {
    CTWork_SystemTray* work = nullptr;
    const HRESULT hr = GetTaskWork(task, &work);
    // Only a missing work stops the step with an error; a frame that could not be drawn still
    // counts as done.
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    work->Draw();
    return kStepDone;
}

HRESULT SystemTray_OnTaskMessage(CTaskInfo* task, DWORD code, LPARAM parameter) {
    if (code != kTaskMsgActivation && code != kTaskMsgVisibility) return 0;
    CTWork_SystemTray* work = nullptr;
    if (!task || !task->GetWork() || FAILED(GetTaskWork(task, &work))) return 0;
    // The message carries the new value of one condition, so the other is asked from the task; the
    // tray is shown only when both hold.
    const bool other = code == kTaskMsgActivation ? IsTaskVisible(task) : IsTaskActive(task);
    work->ApplyVisibility(parameter != 0 && other);
    return 0;
}
