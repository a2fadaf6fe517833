// The adventure work's services for the command handlers: windows and their text modes, the wait
// icon, the tray, the release and restore of video images around other screens, the reset and
// rebuild of the screen, and the 3D object scene.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/SceneEffect/EnvironmentTable.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/TextUtil.h"
#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/WindowControl/AdvWindow/AdvWindowApi.h"
#include "Common/WindowControl/AdvWindow/SkinImages.h"
#include "Common/WindowControl/AdvWindow/SkinInfo.h"
#include "Common/WindowControl/AdvWindow/WaitIcon.h"
#include "Game/AdvPart/AdvPartWedObject.h"
#include "Game/AdvPart/AdvPartWork.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/dx/OV.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace AdvPart {

namespace {

// Base shared by the draw priorities of the message window (+10040), the tray (+10100) and the
// wait icon (+10200). Shifting the base moves all three together and keeps their order among
// themselves.
constexpr DWORD kScreenBand = 0x6000000;
constexpr DWORD kWaitIconMovePriority = 20;
constexpr DWORD kWaitIconDrawPriority = kScreenBand + 10200;
// Size of the area that wait icon anchors refer to in mode 0, where the icon is placed on the
// screen and not on a window.
constexpr LONG kScreenWidth = 800;
constexpr LONG kScreenHeight = 600;

// 0, half (rounded down) or the whole of a length by anchor 0, 1, 2; false for another anchor.
bool AnchorPart(DWORD anchor, LONG length, LONG* out) {
    // An unknown anchor leaves *out untouched and traces nothing, so the caller has to report the
    // failure.
    switch (anchor) {
    case 0: *out = 0; return true;
    case 1: *out = length / 2; return true;
    case 2: *out = length; return true;
    default: return false;
    }
}

// Turns an anchor coordinate into the icon's left or top edge: the icon starts at the anchor (0),
// is centred on it (1) or ends at it (2), and the offset is added last. With anchor 800, size 48,
// mode 2 and offset -10 the edge is 800 - 48 - 10 = 742. An unknown mode is only traced and then
// treated as mode 0, so the caller sees no failure.
LONG Align(LONG anchor, LONG size, LONG mode, LONG offset) {
    switch (mode) {
    case 0: return anchor + offset;
    case 1: return anchor - size / 2 + offset;
    case 2: return anchor - size + offset;
    default: Trace(TQ_HERE, kLogError, "error"); return anchor + offset;
    }
}

}  // namespace

// The order of the tests is the precedence: auto mode hides skip mode, skip mode hides the fast
// key, and the text's own wait type counts only when none of them is on. Wait types 0 and 2 have
// no icon of their own and end in kWaitIconNone.
LONG AdvWaitIconKind(LONG textWaitType, bool autoMode, bool skipMode, bool fastKey) {
    if (autoMode) return 3;
    if (skipMode) return 4;
    if (fastKey) return 5;
    switch (textWaitType) {
    case 1: return 6;
    case 3: return 1;
    case 4: return 2;
    default: return kWaitIconNone;
    }
}

// The anchor word is read as three hex digits: the lowest picks the reference area, the next the
// vertical part, the third the horizontal part. For 0x221 the icon hangs on the window's bottom
// right corner: a window at (50, 400) sized 700 x 180 gives x = 700 + 50 = 750 and y = 180 + 400 =
// 580, and Align then applies the icon's size and offset. *out is written only on success.
HRESULT ComputeWaitIconPosition(const SWaitIconPlacement& placement, const SWaitIconFrame& frame, POINT* out) {
    if (!out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const DWORD mode = placement.anchor & 0xF;
    const DWORD vertical = (placement.anchor >> 4) & 0xF;
    const DWORD horizontal = (placement.anchor >> 8) & 0xF;
    LONG x = 0, y = 0;
    switch (mode) {
    case 0:
        if (!AnchorPart(horizontal, kScreenWidth, &x) || !AnchorPart(vertical, kScreenHeight, &y))
            return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        break;
    case 1:
        if (!AnchorPart(horizontal, frame.windowSize.cx, &x) || !AnchorPart(vertical, frame.windowSize.cy, &y))
            return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        x += frame.windowPos.x;
        y += frame.windowPos.y;
        break;
    // Here the icon follows the text, so x is fixed to the right edge of the text bounds and the
    // horizontal digit is ignored. The vertical digit still picks the top, middle or bottom of
    // those bounds.
    case 2:
        x = frame.textBounds.right;
        if (!AnchorPart(vertical, frame.textBounds.bottom - frame.textBounds.top, &y))
            return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        y += frame.textBounds.top;
        break;
    default: return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    out->x = Align(x, placement.width, placement.alignX, placement.offsetX);
    out->y = Align(y, placement.height, placement.alignY, placement.offsetY);
    return S_OK;
}

// Start kinds 0 and 2 get both low bits and any other kind gets none. CreateTray hands the result
// to the tray as its availability.
DWORD AdvSaveLoadMask(BYTE startKind) { return startKind == 0 || startKind == 2 ? 3 : 0; }

// Values above 9 are clamped, so 12 gives the same string as 9. The result points to a static
// literal that the caller must not free or change.
const char* GetFullWidthDigit(DWORD n) {
    static const char* const kDigits[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    return kDigits[n < 10 ? n : 9];
}

// ---- windows ----

namespace {

constexpr DWORD kWindowMovePriority = 10;
constexpr DWORD kWindowDrawPriority = kScreenBand + 10040;
// The number of entries has to agree with textureCount in CreateWindows, which is set separately
// to 1.
constexpr DWORD kWindowTextureSizes[1] = {1024};
constexpr DWORD kWindowLines = 40;
constexpr WORD kWindowItemId = 200;

// The skin "Normal" on the window, with its default placement.
HRESULT ApplyNormalSkin(CTaskInfo* window) {
    // Both lookups are needed because AdvWindow_SetSkin takes the index while the parameters and
    // the default size are read from the skin object.
    const int index = AdvWindow_FindSkinIndex("Normal");
    const AdvWindow::CSkinInfo* skin = AdvWindow_FindSkin("Normal");
    if (index < 0 || !skin) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    AdvWindowSkinParams params;
    HRESULT hr = AdvWindow_GetSkinParams(skin, &params);
    if (FAILED(hr)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    if (FAILED(hr = AdvWindow_SetSkin(window, index, &params))) return ReportHResult(TQ_HERE, hr);
    SIZE size{};
    if (FAILED(hr = skin->GetMessageWindow()->GetDefaultSize(&size))) return ReportHResult(TQ_HERE, hr);
    const POINT first{100, 300};
    // The second point carries the skin's default width and height, not a place on the screen.
    const POINT second{size.cx, size.cy};
    if (FAILED(hr = AdvWindow_SetDefaultPositions(window, &first, &second))) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

}  // namespace

// Builds the message window under ownTask with text-info pack 0 as its source, so the pack has to
// hold its positions before this runs. The skin step sets the default positions, and the pack's
// own message and name positions are applied after it.
HRESULT CTWork_Adventure::CreateWindows() {
    CAdvTextInfoPack* pack = GetAdvTextInfoPack(0);
    AdvWindowCreateParams params;
    params.movePriority = kWindowMovePriority;
    params.drawPriority = kWindowDrawPriority;
    params.textureCount = 1;
    params.textureSizes = kWindowTextureSizes;
    params.control = &g_UIControl;
    params.itemId = kWindowItemId;
    params.lineCapacity = kWindowLines;
    params.infoPack = pack;
    HRESULT hr = AdvWindow_Create(&messageWindow, ownTask, &params);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // ApplyNormalSkin has already traced its failure, so the code is passed on without a second
    // report.
    if (FAILED(hr = ApplyNormalSkin(messageWindow))) return hr;
    const POINT message = pack->MessagePosition();
    const POINT name = pack->NamePosition();
    if (FAILED(hr = AdvWindow_SetPositions(messageWindow, &message, &name))) return ReportHResult(TQ_HERE, hr);
    currentWindow = 0;
    return S_OK;
}

// Index 0 is the one window there is. The result is also null for index 0 while no message window
// has been created, so callers have to test it.
CTaskInfo* CTWork_Adventure::GetWindow(LONG index) {
    if (index != 0) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    return messageWindow;
}

HRESULT CTWork_Adventure::SelectWindow(LONG index) {
    if (index != 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    currentWindow = 0;
    return S_OK;
}

// A missing window counts as success, so callers need not check whether one exists.
HRESULT CTWork_Adventure::OpenWindows(bool animate) {
    if (!messageWindow) return S_OK;
    const HRESULT hr = AdvWindow_Open(messageWindow, animate);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : hr;
}

HRESULT CTWork_Adventure::CloseWindows(bool animate) {
    // The text task is hidden before the window test, so it disappears even when there is no
    // message window to close.
    HideTaskIfAny(textTask);
    if (!messageWindow) return S_OK;
    const HRESULT hr = AdvWindow_Close(messageWindow, animate);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : hr;
}

// Hiding and restoring must alternate. A second hide is refused because it would find the tasks
// already hidden and overwrite the remembered state with zeros, after which a restore would show
// nothing. Restoring only shows windows again; resuming interpreterTask and activating the tray
// are not part of it.
HRESULT CTWork_Adventure::HideAllWindows(bool restore) {
    // The position in this array is the index into remembered. The array is rebuilt on each call,
    // so the order must be the same for the hide and the restore.
    CTaskInfo* const tasks[5] = {messageWindow, trayTask, waitIcon, choiceTask, textTask};
    if (!restore) {
        if (windowsHidden) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        SuspendTask(interpreterTask);
        DeactivateTray();
        for (int i = 0; i < 5; ++i) {
            remembered[i] = IsTaskVisible(tasks[i]) ? 1 : 0;
            HideTaskIfAny(tasks[i]);
        }
        windowsHidden = 1;
        return S_OK;
    }
    if (!windowsHidden) return TraceHr(E_FAIL, TQ_HERE, kLogWarning, "warning");
    // Only tasks that were visible at the hide come back. If the tray was already hidden then,
    // remembered[1] is 0 and it stays hidden.
    for (int i = 0; i < 5; ++i)
        if (remembered[i]) ShowTaskIfAny(tasks[i]);
    windowsHidden = 0;
    return S_OK;
}

HRESULT CTWork_Adventure::ClearWindowText(LONG index) {
    // Index -1 and index 0 both mean the message window. Any other index is ignored and still
    // returns S_OK.
    if ((index != -1 && index != 0) || !messageWindow) return S_OK;
    const HRESULT hr = AdvWindow_ClearText(messageWindow);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : hr;
}

// The text windows are reset even when the message window is gone. With a live window a new page
// is requested first, and the current text is pushed only if that request succeeded.
HRESULT CTWork_Adventure::ResetWindowTexts() {
    ResetTextWindows(-1);
    if (!IsTaskAlive(messageWindow)) return S_OK;
    HRESULT hr = AdvWindow_RequestNewPage(messageWindow);
    if (SUCCEEDED(hr)) hr = AdvWindow_PushCurrentText(messageWindow);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : hr;
}

void CTWork_Adventure::SetWindowTextMode(DWORD mode) {
    // The system option can block mode 1 only. Mode 0 switches the text mode off whatever the
    // option says, and other non-zero modes switch it on without asking.
    if (mode == 1 && !g_GameSystemInf.IsTextModeSwitchOn()) return;
    if (messageWindow) AdvWindow_SetTextMode(messageWindow, mode != 0, 1);
}

HRESULT CTWork_Adventure::FinishWindowMotions() {
    if (messageWindow) AdvWindow_FinishMotion(messageWindow);
    return S_OK;
}

bool CTWork_Adventure::IsWindowMoving() { return messageWindow && AdvWindow_IsMoving(messageWindow); }

HRESULT CTWork_Adventure::RelayoutWindows() {
    if (!IsTaskAlive(messageWindow)) return S_OK;
    const HRESULT hr = AdvWindow_RelayoutText(messageWindow);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : hr;
}

// Without a window, or when the count can't be read, the length is 0, and StartAutoWait then
// computes its wait from 0 characters.
DWORD CTWork_Adventure::GetCurrentTextLength() {
    CTaskInfo* window = currentWindow == 0 ? messageWindow : nullptr;
    DWORD count = 0;
    return window && SUCCEEDED(AdvWindow_GetCount(window, &count)) ? count : 0;
}

// The saved page of text-info pack 0 shown again at once, in the opened window.
HRESULT CTWork_Adventure::RestoreWindowText() {
    CAdvTextInfoPack* pack = GetAdvTextInfoPack(0);
    // An empty pack is a normal state here, not an error, and the window is then left unopened.
    if (!pack->HasText() || !messageWindow) return S_OK;
    CTextRubyInfoBuffer ruby;
    HRESULT hr = ruby.Assign(pack->CommandRuby());
    if (SUCCEEDED(hr))
        hr = AdvWindow_SetText(messageWindow, pack->TextId(), 0, 0, pack->HasNameLine(), pack->Stream().LineCount(),
                               pack->Stream().FirstRecord(), &pack->Fonts(), &ruby, &pack->Links(), &pack->Indents(),
                               &pack->Colors(), pack->GetMode());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    pack->ReadPosition();
    // The text is revealed in full before the window opens, so the restored page does not get
    // typed out again.
    if (FAILED(hr = AdvWindow_RevealAll(messageWindow))) return ReportHResult(TQ_HERE, hr);
    if (FAILED(hr = AdvWindow_Open(messageWindow, g_GameSystemInf.IsUiAnimationOn()))) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

// ---- wait icon ----

HRESULT CTWork_Adventure::CreateWaitIcon() {
    const WaitIconPriorities priorities{kWaitIconMovePriority, kWaitIconDrawPriority};
    const HRESULT hr = WaitIcon_Create(&waitIcon, ownTask, &priorities);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

HRESULT CTWork_Adventure::SetTextWaitType(LONG type) {
    // All five types are accepted, though AdvWaitIconKind gives an icon only for 1, 3 and 4.
    if (type < 0 || type > 4) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    textWaitType = type;
    return S_OK;
}

HRESULT CTWork_Adventure::UpdateWaitIcon(bool autoMode, bool skipMode, bool fastKey) {
    LONG kind = AdvWaitIconKind(textWaitType, autoMode, skipMode, fastKey);
    // Kind 0 is the fallback while waitingFlag is set. With wait type 2 and no mode active, the
    // flag turns kWaitIconNone into 0 and an icon appears; without the flag PlaceWaitIcon hides
    // it.
    if (kind == kWaitIconNone && waitingFlag) kind = 0;
    return PlaceWaitIcon(currentWindow, kind, true);
}

// Looks up the icon's parts for the window and kind, gathers the rectangle its anchor mode needs,
// computes the position, then moves or attaches the icon. It relies on CreateWaitIcon and
// CreateWindows having run, except for kWaitIconNone, which just hides the icon.
HRESULT CTWork_Adventure::PlaceWaitIcon(LONG windowIndex, LONG kind, bool show) {
    if (kind == kWaitIconNone) {
        HideTaskIfAny(waitIcon);
        // Forgetting the window makes the comparison further down fail next time, so the icon is
        // attached afresh after it was hidden.
        waitIconWindow = -1;
        waitIconKind = kWaitIconNone;
        return S_OK;
    }
    // Without a current window there is no placement record to place the icon by.
    if (windowIndex != 0 || kind < 0 || kind > 6) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTaskInfo* window = GetWindow(windowIndex);
    if (!window) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The window keeps one set of placements for the open window and one for the closed one.
    const bool openSet = IsTaskVisible(window) && AdvWindow_IsOpen(window);
    SkinWaitIcon icon{};
    const AdvWindow::CSkinVTextureList* textures = nullptr;
    HRESULT hr = AdvWindow_GetWaitIconParts(window, &icon, &textures, openSet, static_cast<UINT>(kind));
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    const SWaitIconPlacement placement{icon.flags, icon.x.anchor, icon.x.offset, icon.y.anchor,
                                       icon.y.offset, icon.width,  icon.height};
    SWaitIconFrame frame;
    // This must be the same mask as in ComputeWaitIconPosition, since it decides which part of the
    // frame is filled for it. Mode 0 uses the fixed screen size and needs nothing from the window.
    const DWORD mode = icon.flags & 0xF;
    if (mode == 1 && FAILED(hr = AdvWindow_GetPositions(window, &frame.windowPos, &frame.windowSize)))
        return ReportHResult(TQ_HERE, hr);
    if (mode == 2 && FAILED(hr = AdvWindow_GetTextEnd(window, &frame.textBounds))) return ReportHResult(TQ_HERE, hr);
    POINT at{};
    if (FAILED(hr = ComputeWaitIconPosition(placement, frame, &at))) return hr;
    // An icon that stays on the same window with the same kind is only moved, which lets it follow
    // the text without its textures being attached again.
    if (windowIndex == waitIconWindow && kind == waitIconKind)
        hr = WaitIcon_SetPosition(waitIcon, at.x, at.y);
    else
        hr = WaitIcon_Attach(waitIcon, &icon, textures, at.x, at.y);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // With show false the icon is placed but its visibility is left as it is.
    if (show) ShowTaskIfAny(waitIcon);
    // Recorded only after success, so a failed change of kind is attempted again in full by the
    // next call.
    waitIconWindow = windowIndex;
    waitIconKind = kind;
    return S_OK;
}

// ---- tray ----

HRESULT CTWork_Adventure::CreateTray() {
    SSystemTrayParams params;
    params.movePriority = 10110;
    params.drawPriority = kScreenBand + 10100;
    params.control = &g_UIControl;
    params.rootId = 1000;
    // Fixed at creation from startKind, so a later change of startKind does not reach a tray that
    // already exists.
    params.availability = AdvSaveLoadMask(startKind);
    HRESULT hr = SystemTray_Create(&trayTask, ownTask, &params);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // A new tray starts inactive and needs ActivateTray before use. It is also hidden when
    // trayShown is 0, which carries an earlier HideTray over to a rebuilt tray.
    DeactivateTray();
    if (!trayShown) HideTaskIfAny(trayTask);
    return S_OK;
}

void CTWork_Adventure::HideTray() {
    trayShown = 0;
    HideTaskIfAny(trayTask);
}

void CTWork_Adventure::DeactivateTray() {
    if (trayTask) SystemTray_SetActive(trayTask, false);
}

void CTWork_Adventure::ActivateTray() {
    if (trayTask) SystemTray_SetActive(trayTask, true);
}

// Unlike HideTray this leaves trayShown alone, so it is a temporary measure that a tray created
// later does not inherit.
void CTWork_Adventure::SuspendTray() {
    DeactivateTray();
    HideTaskIfAny(trayTask);
}

// Undoes SuspendTray in the opposite order: shown first, then activated.
void CTWork_Adventure::ResumeTray() {
    ShowTaskIfAny(trayTask);
    ActivateTray();
}

// The wait grows out of the text on screen: the current window's character count goes through
// GetAutoModeWait and the result is handed to the tray.
HRESULT CTWork_Adventure::StartAutoWait() {
    const HRESULT hr =
        SystemTray_SetAutoWait(trayTask, static_cast<DWORD>(GetAutoModeWait(static_cast<LONG>(GetCurrentTextLength()))));
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : hr;
}

// Each call runs a tray update and is not just a look at stored state. Without a tray the code is
// 0 and the call succeeds.
HRESULT CTWork_Adventure::ReadTrayCode(DWORD* code, BYTE trayClick) {
    if (!code) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    *code = 0;
    if (!trayTask) return S_OK;
    const HRESULT hr = SystemTray_Update(trayTask, code, trayClick);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : hr;
}

// Goes through ReadTrayCode with no click, so asking also updates the tray, and the code itself is
// dropped. A failure sets *has to false and is returned as well; has may be null.
HRESULT CTWork_Adventure::HasTrayCode(bool* has) {
    DWORD code = 0;
    const HRESULT hr = ReadTrayCode(&code, 0);
    if (has) *has = SUCCEEDED(hr) && code != 0;
    return hr;
}

// ---- images and screen ----

HRESULT CTWork_Adventure::ReleaseImages(bool held) {
    // A held release belongs to a caller that passes held again on restore. Until then ordinary
    // release and restore calls are refused, so an inner screen can't bring the images back too
    // early.
    if (imagesHeld && !held) return TraceHr(kHrMissing, TQ_HERE, kLogError, "error");
    HRESULT hr = S_OK;
    if (objectImages.IsCreated() && FAILED(hr = objectImages.BeginUpdateAll())) return ReportHResult(TQ_HERE, hr);
    if (IsTaskAlive(messageWindow) && FAILED(hr = AdvWindow_BeginImageRelease(messageWindow)))
        return ReportHResult(TQ_HERE, hr);
    if (IsTaskAlive(trayTask) && FAILED(hr = SystemTray_BeginImageRelease(trayTask))) return ReportHResult(TQ_HERE, hr);
    if (popupImage && FAILED(hr = popupImage->BeginUpdate())) return ReportHResult(TQ_HERE, hr);
    if (IsTaskAlive(object3DTask)) AdvWedObject_ReleaseTextures(object3DTask);
    // The flags change only after each step has succeeded. A failure midway returns with the
    // earlier steps done and the flags as they were before.
    imagesReleased = 1;
    imagesHeld = held ? 1 : 0;
    return S_OK;
}

// Ends what ReleaseImages began for each image owner that exists now. Passing held also works
// after an ordinary release, and success clears both flags.
HRESULT CTWork_Adventure::RestoreImages(bool held) {
    if (imagesHeld && !held) return TraceHr(kHrMissing, TQ_HERE, kLogError, "error");
    HRESULT hr = S_OK;
    if (IsTaskAlive(trayTask) && FAILED(hr = SystemTray_EndImageRelease(trayTask))) return ReportHResult(TQ_HERE, hr);
    if (IsTaskAlive(messageWindow) && FAILED(hr = AdvWindow_EndImageRelease(messageWindow)))
        return ReportHResult(TQ_HERE, hr);
    if (popupImage && FAILED(hr = popupImage->EndUpdate())) return ReportHResult(TQ_HERE, hr);
    if (objectImages.IsCreated() && FAILED(hr = objectImages.EndUpdateAll())) return ReportHResult(TQ_HERE, hr);
    if (IsTaskAlive(object3DTask)) AdvWedObject_RestoreTextures(object3DTask);
    imagesReleased = 0;
    imagesHeld = 0;
    return S_OK;
}

// Brings the objects back from storedObjects, which has to be filled beforehand. The buffer is
// created and given to the live manager first, so that RestoreAllObjects already has objectImages
// to work with.
HRESULT CTWork_Adventure::RebuildObjects(DWORD pages) {
    HRESULT hr = objectImages.Create(&g_Graphics, 512, 2, pages);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    AdvObject::CManager& live = AdvObject::GlobalManager();
    if (!live.SetImageBuffer(&objectImages)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    if (FAILED(hr = live.CopyStateFrom(&storedObjects))) return ReportHResult(TQ_HERE, hr);
    if (FAILED(hr = live.RestoreAllObjects())) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

// Takes the screen down so that RebuildScreen can build it again. The tasks go first, then the
// objects, and the images last, since the earlier ones may still use them. The effect records such
// as environmentKind are kept, which is what lets RestartEffects start the effects again.
void CTWork_Adventure::ReleaseScreen() {
    StopObject3DAnimation();
    KillTask(environmentTask);
    KillTask(waitIcon);
    KillTask(trayTask);
    KillTask(popupTask);
    KillTask(messageWindow);
    AdvObject::CManager& live = AdvObject::GlobalManager();
    live.DeleteAllObjects();
    live.DeleteAllPresetSets();
    // The global manager would otherwise keep pointing at the buffer released at the end of this
    // method. A buffer set by someone else is left in place.
    if (live.GetImageBuffer() == &objectImages) live.SetImageBuffer(nullptr);
    if (popupImage) g_Graphics.DeleteVTexture(popupImage);
    popupImage = nullptr;
    popupImageSet.reset();
    objectImages.Release();
}

// Stops at the first failure and returns its code without undoing the steps already done. The
// objects come last, after the tray, popup menu, wait icon and windows exist.
HRESULT CTWork_Adventure::RebuildScreen() {
    HRESULT hr = CreateTray();
    if (SUCCEEDED(hr)) hr = PreparePopupMenu();
    if (SUCCEEDED(hr)) hr = CreateWaitIcon();
    if (SUCCEEDED(hr)) hr = CreateWindows();
    if (SUCCEEDED(hr)) hr = RebuildObjects(6);
    return hr;
}

// Ends the effects and also clears their records. Each running flag, environmentKind and
// object3DPresent has to go to 0 with its task, or RestartEffects would bring the effect back.
void CTWork_Adventure::ResetScreen() {
    for (CTaskInfo* task : {spareEffectTask, fadeTask, choiceTask, surpriseTask, transitionTask, flashTask})
        ResetTask(task);
    ResetTask(shakeTask);
    shake.running = 0;
    ResetTask(vibrateTask);
    vibrate.running = 0;
    ResetTask(focusLineTask);
    focusLines.running = 0;
    ResetTask(smoothTask);
    smoothing.running = 0;
    ResetTask(environmentTask);
    environmentKind = 0;
    ResetTask(overlayTask);
    ResetWindowTexts();
    DeleteObject3DScene();
    AdvObject::GlobalManager().DeleteAllObjects();
}

// Starts effects again from their records, not from the tasks, so it suits a state that was just
// loaded or rebuilt. The first failure ends it, and the effects after that point are not started.
HRESULT CTWork_Adventure::RestartEffects() {
    HRESULT hr = S_OK;
    // Kinds outside 1 to 10 count as no environment and are passed over without an error.
    if (environmentKind >= 1 && environmentKind <= 10) {
        // As the environment command starts it (beside the interpreter); kinds with a saved record
        // are re-created from it.
        const SEnvironmentEffect* row = FindEnvironmentEffect(static_cast<DWORD>(environmentKind));
        const EffectStartFn create = row ? (row->restore ? row->restore : row->start) : nullptr;
        // A kind without a table row leaves create null and becomes E_FAIL. The return below then
        // guarantees that row is valid where row->begin is read.
        hr = create ? create(&environmentTask, interpreterTask) : E_FAIL;
        if (FAILED(hr))
            return TraceHr(hr, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(environmentKind),
                           static_cast<int>(environmentKind));
        if (row->begin) row->begin(environmentTask);
    }
    // These effects run under ownTask, while the environment runs under interpreterTask. Each
    // takes its saved parameters and draw priority.
    if (vibrate.running &&
        FAILED(hr = StartVibrate(&vibrateTask, ownTask, &vibrate.param, 10, vibrate.drawPriority, 1)))
        return ReportHResult(TQ_HERE, hr);
    if (shake.running && FAILED(hr = StartShake(&shakeTask, ownTask, &shake.param, 10, shake.drawPriority, 1)))
        return ReportHResult(TQ_HERE, hr);
    if (focusLines.running &&
        FAILED(hr = StartFocusLine(&focusLineTask, ownTask, 0, &focusLines.param, 10, focusLines.drawPriority, 1)))
        return ReportHResult(TQ_HERE, hr);
    if (smoothing.running &&
        FAILED(hr = StartSmooth(&smoothTask, ownTask, 10, smoothing.drawPriority, &smoothing.param)))
        return ReportHResult(TQ_HERE, hr);
    if (object3DPresent) {
        SWedObjectCreate record;
        record.sceneName = object3DName;
        record.drawPriority = object3DDrawPriority;
        // The saved state goes into the new scene here, whereas CreateObject3DScene leaves params
        // at its default.
        record.params = &object3DState;
        if (FAILED(hr = AdvWedObject_Create(&object3DTask, ownTask, &record))) return ReportHResult(TQ_HERE, hr);
    }
    return S_OK;
}

// ---- sound instances ----

void CTWork_Adventure::SSoundInstanceRelease::operator()(COV* sound) const {
    // The order matters: playback is stopped, the wait lasts until it has ended, and only then are
    // the resources released and the object deleted. The wait has no time limit and blocks the
    // calling thread. This also runs for an object whose OpenFile failed, as the owning pointer
    // goes out of scope.
    sound->Stop();
    sound->Wait(INFINITE);
    sound->Release();
    delete sound;
}

HRESULT CTWork_Adventure::OpenSoundInstance(SSoundInstance* entry) {
    // The old sound is stopped and the token cleared before anything can fail, so after an error
    // the entry is empty and FindSoundInstance rejects it.
    entry->sound.reset();
    entry->token = 0;
    entry->played = 0;
    // Sound ids start at 1 and each file holds 256 of them. Id 300 gives n = 299, so file
    // K0001.bin and entry 43; id 256 is still entry 255 of K0000.bin. An id of 0 would wrap around
    // and must not get here.
    const DWORD n = entry->soundId - 1;
    char path[MAX_PATH + 16];
    std::snprintf(path, sizeof path, "%sK%04u.bin", g_DataFolder, static_cast<unsigned>(n / 256));
    std::unique_ptr<COV, SSoundInstanceRelease> sound(new (std::nothrow) COV());
    if (!sound)
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)",
                       static_cast<unsigned>(entry->soundId), static_cast<int>(entry->soundId));
    if (sound->OpenFile(path, n % 256) != 0)
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(entry->soundId),
                       static_cast<int>(entry->soundId));
    entry->sound = std::move(sound);
    // The serial fills the low 24 bits and wraps to 0 after 0xFFFFFF, while the top byte stays
    // 0x5E. A token is therefore never 0, the value of an entry without a sound: serial 1 gives
    // 0x5E000001.
    soundTokenSerial = (soundTokenSerial + 1) & 0xFFFFFF;
    entry->token = 0x5E000000 | soundTokenSerial;
    return S_OK;
}

// An instance is found only while the script variable still holds the token from the last open. A
// variable that was overwritten, or a copy of an older token, gives null, as does an entry whose
// sound failed to open.
CTWork_Adventure::SSoundInstance* CTWork_Adventure::FindSoundInstance(DWORD variableIndex, LONG value) {
    const auto it = soundInstances.find(variableIndex);
    if (it == soundInstances.end() || !it->second.sound || it->second.token != value) return nullptr;
    return &it->second;
}

// ---- 3D object scene ----

HRESULT CTWork_Adventure::CreateObject3DScene(DWORD drawPriority, const char* sceneName) {
    if (!sceneName) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // Priority and name are kept in members because RestartEffects creates the scene again from
    // them. A name longer than the array is cut off, and the shortened copy is what the scene is
    // created with.
    object3DDrawPriority = drawPriority;
    std::snprintf(object3DName, sizeof object3DName, "%s", sceneName);
    SWedObjectCreate record;
    record.sceneName = object3DName;
    record.drawPriority = drawPriority;
    if (HRESULT hr = AdvWedObject_Create(&object3DTask, ownTask, &record); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Reached only when creation succeeded, so a failed scene is not marked present. The new scene
    // starts as not visible.
    object3DVisible = 0;
    object3DPresent = 1;
    return S_OK;
}

// Needs a scene from CreateObject3DScene, since the animation is loaded into object3DTask. Name
// and loop flag are recorded before loading.
HRESULT CTWork_Adventure::StartObject3DAnimation(const char* animationName, bool loop) {
    if (!animationName) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    std::snprintf(object3DAnimation, sizeof object3DAnimation, "%s", animationName);
    object3DLoop = loop ? 1 : 0;
    if (HRESULT hr = AdvWedObject_LoadAnimation(object3DTask, object3DAnimation, loop); FAILED(hr)) {
        // Clears the name recorded above, so that an animation that failed to load is not
        // remembered as the current one.
        StopObject3DAnimation();
        return ReportHResult(TQ_HERE, hr);
    }
    return S_OK;
}

// The name is wiped even when the scene task is gone, so the record can't outlive the animation.
void CTWork_Adventure::StopObject3DAnimation() {
    if (IsTaskAlive(object3DTask)) AdvWedObject_ClearAnimation(object3DTask);
    std::memset(object3DAnimation, 0, sizeof object3DAnimation);
}

void CTWork_Adventure::DeleteObject3DScene() {
    KillTask(object3DTask);
    // Clearing this keeps RestartEffects from creating the deleted scene again. The stored scene
    // name stays but has no effect while the flag is 0.
    object3DPresent = 0;
    object3DVisible = 0;
}

}  // namespace AdvPart
