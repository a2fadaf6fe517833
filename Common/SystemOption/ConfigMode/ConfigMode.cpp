/*
 * Runs the settings screen as a task. StartConfigMode makes a host whose OpenDialog creates the
 * child task, and that child is driven by Step, a state machine that builds, animates, waits for
 * input and closes, and painted by Draw. Item events come in through ConfigMode_ItemProc and
 * mostly just set the next state or tell the page object. Two copies of the settings are kept:
 * working holds the edited values and is saved on OK, backup is what cancel restores, and
 * LiveApply shows part of working in the live settings meanwhile.
 */
#include "Common/SystemOption/ConfigMode/ConfigMode.h"

#include <cmath>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/SettingDialog/SettingDialog.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/TextCharaImage.h"
#include "Common/UserInterface/QueryDialog.h"
#include "Common/UserInterface/Toolkit/RadioButtonForm.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

using GsUIF::CItem;

namespace {

constexpr DWORD kLeaveBits = 0x80000 | 0x100 | 0x2;  // settings, cancel, right button
constexpr DWORD kRightButton = 0x2;
constexpr DWORD kSwitchLeft = 0x400;
constexpr DWORD kSwitchRight = 0x800;
constexpr DWORD kSkipAllText = 0x1000;
constexpr DWORD kFadeMs = 200;
constexpr DWORD kSlideMs = 100;
// Items of the current page have ids in this range; ids 0 to 2 are the tabs, and the bottom
// buttons must lie outside both ranges.
constexpr WORD kFirstPageItem = 10;
constexpr WORD kLastPageItem = 1009;

const SConfigModeLayout& Layout() { return GetConfigModeLayout(); }

// (t / d)^e of a running fade or slide.
double Curve(DWORD t, DWORD d, double e) { return std::pow(static_cast<double>(t) / d, e); }

bool IsPageItem(WORD id) { return id >= kFirstPageItem && id <= kLastPageItem; }

}  // namespace

// ---- the sprite batch ----

HRESULT CConfigSprites::Reserve(CTexture* texture) {
    // The batch keeps only the pointer, so the texture has to outlive it.
    texture_ = texture;
    count_ = 0;
    return sprite_.Reserve(100);
}

HRESULT CConfigSprites::Add(const SConfigImage& image, LONG x, LONG y, int alpha) {
    return Add(image, x, y, image.width, image.height, alpha);
}

// A width or height smaller than the image's cuts the source rectangle instead of scaling it, so
// part of an image can be drawn.
HRESULT CConfigSprites::Add(const SConfigImage& image, LONG x, LONG y, LONG width, LONG height, int alpha) {
    if (!texture_) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    // Nothing to draw is reported as S_FALSE, which callers testing with FAILED take as success.
    if (width <= 0 || height <= 0 || alpha <= 0) return S_FALSE;
    // At 100 sprites, the number reserved, the batch is drawn to make room; count_ is then 0 and
    // the texture is set again below.
    if (count_ == 100 && FAILED(Flush())) return E_FAIL;
    if (count_ == 0) sprite_.SetTexture(texture_);
    const RECT source{image.sourceX, image.sourceY, image.sourceX + width, image.sourceY + height};
    const HRESULT hr = sprite_.AddRect(x + image.x, y + image.y, &source, static_cast<WORD>(alpha > 255 ? 255 : alpha));
    if (SUCCEEDED(hr)) ++count_;
    return hr;
}

HRESULT CConfigSprites::Flush() {
    if (count_ == 0) return S_OK;
    // Reset before drawing, so the batch starts empty again even if the draw fails.
    count_ = 0;
    const HRESULT hr = sprite_.Draw(&g_Graphics, nullptr);
    sprite_.Clear();
    return hr;
}

// ---- the host ----

HRESULT CTWork_ConfigInter::OpenDialog(CTaskInfo* task) {
    CTaskInfo* child = CreateTask(TQ_HERE, &dialog, "CTWork_ConfigMode");
    auto* work = child ? dynamic_cast<CTWork_ConfigMode*>(
                             AttachTaskWork(child, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_ConfigMode>()))
                       : nullptr;
    if (!work) {
        // A child without its work object is useless, so it is deleted and dialog cleared before
        // the failure is returned.
        if (child) DeleteTask(child, __FILE__, __LINE__);
        dialog = nullptr;
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    work->task = child;
    work->byMouse = byMouse;
    SetTaskMovePriority(child, 10);
    SetTaskDrawPriority(child, 10);
    SetTaskProc(child, ConfigMode_MoveProc, nullptr);
    SetTaskDrawProc(child, ConfigMode_DrawProc, nullptr);
    // The hooks look the work object up from the task at each call, and a task without one answers
    // with success.
    child->SetMessageHook([](CTaskInfo* t, DWORD code, LPARAM) {
        CTWork_ConfigMode* w = nullptr;
        return SUCCEEDED(GetTaskWork(t, &w)) ? w->OnMessage(code) : S_OK;
    });
    child->SetDeviceResetHook([](CTaskInfo* t) {
        CTWork_ConfigMode* w = nullptr;
        return SUCCEEDED(GetTaskWork(t, &w)) ? w->OnDeviceReset() : true;
    });
    RegisterTask(task, child);
    // State 1 leaves the building to the first Step, after the child is registered under the host.
    work->SetState(1);
    return S_OK;
}

HRESULT StartConfigMode(BYTE* byMouse) {
    if (Dialog_InterruptRefused()) return TraceHr(kHrShuttingDown, TQ_HERE, kLogError, "error");
    CTaskInfo* task = nullptr;
    auto* work = Dialog_NewTaskWork<CTWork_ConfigInter>(nullptr, "CTWork_ConfigInter", &task);
    if (!work) return E_FAIL;
    work->byMouse = byMouse ? *byMouse : 0;
    return work->Begin(task);
}

// ---- the screen ----

CTWork_ConfigMode::CTWork_ConfigMode() {
    backup.AllocCharacterTables();
    working.AllocCharacterTables();
}

// Takes the screen down in dependency order: the page before the root item it was created under,
// and the system texture off art_ before art_ is deleted. Each part is tested first, because SetUp
// may have stopped halfway.
CTWork_ConfigMode::~CTWork_ConfigMode() {
    if (pageObject) pageObject->Release();
    pageObject.reset();
    if (root_) g_UIControl.RemoveItem(root_);
    root_ = nullptr;
    description_.reset();
    cache_.reset();
    if (art_) {
        art_->DetachSurface();
        g_Graphics.DeleteVTexture(art_);
        art_ = nullptr;
    }
    // A screen ended by anything but OK or cancel still holds the settings open.
    if (built_ && ConfigModeFlag_Get()) ConfigModeFlag_Clear();
}

HRESULT CTWork_ConfigMode::SetState(int s) {
    if (s < 0 || s >= kConfigStateCount) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    state = s;
    return S_OK;
}

// Builds the whole screen in state 1 and leaves it hidden at the start of the opening fade: alpha
// 0 and the image lists 10 pixels off their places. The art must be ready before the frames and
// the sprite batch, and the items before the page that is linked to them.
HRESULT CTWork_ConfigMode::SetUp() {
    if (!backup.CopyFrom(&g_GameSystemInf) || !working.CopyFrom(&g_GameSystemInf))
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    changed = focusIsPageItem = inputLocked = skip = 0;

    artSystem_ = std::make_unique<CSTexture>();
    CArchiveReader reader;
    HRESULT hr = OpenArchiveContent(&reader, "wnd.arc", "Config1.4ag");
    SIZE size{};
    if (SUCCEEDED(hr))
        hr = Load4agToTextureEx(artSystem_.get(), &size, reader.Handle(), 0, true, 0, 0, static_cast<D3DFORMAT>(0),
                                "Config1.4ag", nullptr, 0);
    reader.Close();
    if (SUCCEEDED(hr))
        hr = g_Graphics.CreateVTexture(&art_, artSystem_->GetWidth(), 1, static_cast<D3DFORMAT>(0), false, "Config1.4ag");
    // artSystem_ stays attached as the source art_ is filled from, so it is kept as a member and
    // not dropped after loading.
    if (SUCCEEDED(hr)) hr = art_->AttachSurface(artSystem_.get());
    if (SUCCEEDED(hr)) hr = art_->UpdateFromSurface(true);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");

    const SConfigModeLayout& l = Layout();
    // Copies of the layout's descriptions, since the texture has to be filled in for this screen.
    SPolyWindowDesc frames[3] = {l.background, l.focusFrame, l.highlightFrame};
    CPolyWindow* windows[3] = {&background_, &focusFrame_, &tabFrame_};
    for (int i = 0; i < 3; ++i) {
        frames[i].texture = art_;
        if (FAILED(hr = windows[i]->Setup(&frames[i]))) return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    background_.SetPosition(0, 0);
    background_.SetSize(800, 600);
    if (FAILED(hr = CreateItems())) return hr;
    if (FAILED(hr = Dialog_CreateTextFields(&cache_, &description_, 1, 256, nullptr, 0))) return hr;
    description_->SetPosition(l.description.x, l.description.y);
    description_->SetSize(l.description.width, l.description.height);
    if (FAILED(hr = CreatePage(page))) return hr;
    pageObject->SetAlpha(0);
    pageObject->SetOffset(0, 0);
    MoveTabFrame();
    if (FAILED(hr = sprites_.Reserve(art_))) return hr;
    ConfigModeFlag_Set();
    // Set at the very end: until then Draw shows nothing and the destructor leaves the settings
    // flag alone.
    built_ = true;
    alpha = 0;
    offsetA = -10;
    offsetB = 10;
    ShowTask(task);
    return S_OK;
}

HRESULT CTWork_ConfigMode::CreateItems() {
    const SConfigModeLayout& l = Layout();
    GsUIF::SItemDesc desc{};
    desc.id = kConfigRootId;
    desc.width = 800;
    desc.height = 600;
    desc.owner = this;
    root_ = g_UIControl.CreateItem(nullptr, "Item", &desc, nullptr);
    if (!root_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    root_->SetHandler(ConfigMode_ItemProc);
    root_->SetHandlerParam(this);
    root_->SetLayer(g_UIControl.GetLayer());
    // Input stays off during the opening fade; state 4 turns it on through InputOn.
    root_->Enable(false);

    // Makes one button whose user data is its record, which is how OnItemEvent and ShowFocus get
    // from an item back to its state and text. The records must therefore stay where they are
    // while the items live.
    auto make = [&](SConfigPageItem& record, WORD id, LONG x, LONG y, LONG w, LONG h, const std::string& text,
                    const DWORD (&links)[4]) {
        GsUIF::SItemDesc b{};
        b.id = id;
        b.flags = GsUIF::kItemFocusable;
        b.x = x;
        b.y = y;
        b.width = w;
        b.height = h;
        for (int i = 0; i < 4; ++i) b.link[i] = links[i];
        b.userData = &record;
        b.owner = this;
        record.item = g_UIControl.CreateItem(root_, "Button", &b, nullptr);
        record.description = text;
        return record.item != nullptr;
    };
    LONG x = l.tabX;
    for (WORD i = 0; i < 3; ++i) {
        const LONG w = l.tabs[i].states[0].width;
        // Links 0 and 1 lead to the row above and below, 2 and 3 to the left and right neighbour.
        // The tabs form a ring: tab 0 has tab 2 on its left and tab 1 on its right.
        const DWORD links[4] = {i == 0 ? kConfigCancel : i == 2 ? kConfigDetails : kConfigOk, kConfigOk,
                                static_cast<DWORD>((i + 2) % 3), static_cast<DWORD>((i + 1) % 3)};
        if (!make(tabs_[i], i, x, l.tabY, w, l.tabHeight, l.tabs[i].description, links))
            return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        x += w + l.tabGap;
    }
    // Layout order: cancel, OK, default, details.
    for (int b = 0; b < 4; ++b) {
        // The ids count down from cancel while buttons_ counts up from details, so the four ids
        // must be consecutive: b 0 is cancel at index 3 and b 3 is details at index 0.
        const WORD id = static_cast<WORD>(kConfigCancel - b);
        const SConfigRect& r = l.buttons[b].rect;
        const DWORD left = id == kConfigDetails ? kConfigCancel : id - 1u;
        const DWORD right = id == kConfigCancel ? kConfigDetails : id + 1u;
        const DWORD tab = id == kConfigCancel ? 0 : id == kConfigDetails ? 2 : 1;
        const DWORD links[4] = {tab, tab, left, right};
        if (!make(buttons_[id - kConfigDetails], id, r.x, r.y, r.width, r.height, l.buttons[b].description, links))
            return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

// Replaces the page object by the one for the given tab, 0 for the basic page and the others for
// voice pages. On failure there is no page object left, so the callers stop and return the error.
HRESULT CTWork_ConfigMode::CreatePage(int index) {
    if (pageObject) {
        // The old page's items are about to go, so a remembered focus on one of them must be
        // forgotten.
        if (remembered && IsPageItem(remembered->GetId())) remembered = nullptr;
        pageObject->Release();
        pageObject.reset();
    }
    if (index == 0)
        pageObject = std::make_unique<CConfigModePgae_Basic>();
    else
        pageObject = std::make_unique<CConfigModePgae_Voice>(index);
    const HRESULT hr = pageObject->Init(root_, this);
    if (FAILED(hr)) {
        pageObject.reset();
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    LinkPage();
    return S_OK;
}

// Joins the page to the fixed items for keyboard movement: tab, first page item, last page item,
// OK button. It has to run again for each new page, because the links hold ids of the page's own
// items.
void CTWork_ConfigMode::LinkPage() {
    CItem* first = nullptr;
    CItem* last = nullptr;
    const WORD firstId = pageObject->GetFirstItem(&first);
    const WORD lastId = pageObject->GetLastItem(&last);
    // An id of 0 means that the page has no such item; tabs and bottom buttons are then linked
    // directly to each other.
    const bool any = firstId != 0 && lastId != 0;
    for (WORD i = 0; i < 3; ++i) tabs_[i].item->SetLink1(any ? firstId : kConfigOk);
    for (SConfigPageItem& b : buttons_) b.item->SetLink0(any ? lastId : static_cast<DWORD>(page));
    if (first) first->SetLink0(static_cast<DWORD>(page));
    if (last) last->SetLink1(kConfigOk);
}

// Disables the items while an animation, question or dialog runs. The focus is read before that,
// and is kept only if it lies on a direct child of root_.
void CTWork_ConfigMode::InputOff() {
    remembered = g_UIControl.GetFocusItem();
    if (remembered && remembered->GetParent() != root_) remembered = nullptr;
    root_->Enable(false);
}

void CTWork_ConfigMode::InputOn() {
    root_->Enable(true);
    // Focus is put back only for someone who is not using the mouse and has the default focus
    // setting on.
    if (!byMouse && g_GameSystemInf.IsDefaultFocusOn() && remembered) remembered->SetFocus(false);
}

// Once set, skip stays set through the following states until state 5 or 16 clears it, so one key
// press finishes a whole page change. Holding the skip key or turning animation off has the same
// effect without a new press.
bool CTWork_ConfigMode::SkipTest(bool countInput) {
    if ((countInput && MainInput().GetTriggerWord() != 0) || MainInput().IsPress(kSkipAllText) ||
        !g_GameSystemInf.IsUiAnimationOn())
        skip = 1;
    return skip != 0;
}

void CTWork_ConfigMode::SetPageSlide(LONG x, int a) {
    pageObject->SetOffset(x, 0);
    pageObject->SetAlpha(a);
}

void CTWork_ConfigMode::MoveTabFrame() {
    const CItem* tab = tabs_[page].item;
    tabFrame_.SetPosition(tab->GetX(), tab->GetY());
    tabFrame_.SetSize(tab->GetWidth(), tab->GetHeight());
}

void CTWork_ConfigMode::ShowFocus(CItem* item) {
    const auto* record = static_cast<const SConfigPageItem*>(item->GetUserData());
    // Tabs and radio items get no focus frame, only their description text.
    const bool framed = item->GetId() > 2 && !(record && record->kind == kConfigItemRadio);
    if (framed) {
        // The frame stands 2 pixels outside the item on every side, hence 4 more in width and
        // height.
        focusFrame_.SetPosition(item->GetX() - 2, item->GetY() - 2);
        focusFrame_.SetSize(item->GetWidth() + 4, item->GetHeight() + 4);
    }
    focusShown_ = framed;
    descriptionText_ = record ? record->description : std::string();
    STextParam p;
    p.text = descriptionText_.c_str();
    p.fontHeight = 18;
    p.fontWeight = 0;
    p.style.color = 0xFFFFFF;
    p.style.quality = g_GameSystemInf.GetGlyphFormat();
    p.style.flags = g_GameSystemInf.IsTextDecorationOn() ? 0xB0000 : 0;
    p.style.shadowX = p.style.shadowY = 1;
    p.style.shadowAlpha = 255;
    if (FAILED(description_->SetText(&p))) Trace(TQ_HERE, kLogError, "error");
}

void CTWork_ConfigMode::HideFocus() {
    focusShown_ = false;
    descriptionText_.clear();
    if (description_) description_->Clear();
}

// Opens a yes or cancel question and returns at once. The reply arrives later in answer, so the
// caller moves to a state that waits until the question task has ended.
HRESULT CTWork_ConfigMode::Ask(const char* message, DWORD confirmation) {
    answer = 0;
    DWORD flags = 0x101;
    if (g_GameSystemInf.IsDefaultFocusOn() && !byMouse) flags |= 32;
    const HRESULT hr = QueryDialogEs_Create(&question, task, 0, GetTaskDrawPriority(task) + 10, &answer, &byMouse,
                                            message, "はい", "キャンセル", flags, confirmation);
    // A result of 1 is taken as an immediate yes.
    if (hr == 1) answer = 1;
    return FAILED(hr) ? TraceHr(hr, TQ_HERE, kLogError, "error") : S_OK;
}

// Makes opacity, sound switches and volumes seen and heard before they are confirmed. The other
// values of working reach the live settings only through SettingsDialog_ApplyAndSave, and cancel
// takes these back from backup.
void CTWork_ConfigMode::LiveApply() {
    if (pageObject && FAILED(pageObject->Refresh())) Trace(TQ_HERE, kLogError, "error");
    g_GameSystemInf.SetWindowOpacity(working.GetWindowOpacity());
    for (DWORD i = 0; i < 4; ++i) {
        g_GameSystemInf.SetSoundSwitch(i, working.GetSoundSwitch(i));
        g_GameSystemInf.SetVolume(i, working.GetVolume(i));
    }
    AdvSound::g_SoundManager.UpdateVolumes();
}

// Advances the screen by ms. States 1 to 4 build and fade in, and 5 waits for input. States 6 to
// 10 change to a later page and 11 to 15 to an earlier one, both ending in 16, which returns to 5.
// States 17 to 20 fade out and end, 21 to 23 run the details dialog, 24 and 25 handle OK, 26 and
// 27 cancel, 28 and 29 the defaults. Several steps use ++state, so paired states must keep their
// numbering.
HRESULT CTWork_ConfigMode::Step(DWORD ms) {
    switch (state) {
    case 2: case 3: case 4: case 7: case 8: case 9: case 10: case 12: case 13: case 14: case 15: case 18: case 19:
        SkipTest(true);
        break;
    case 6: case 11: case 17:
        // The states that begin an animation do not let a fresh press skip it, only the held skip
        // key or the animation setting.
        SkipTest(false);
        break;
    default:
        break;
    }
    HRESULT hr = S_OK;
    switch (state) {
    case 1:
        if (FAILED(hr = SetUp())) return hr;
        state = 2;
        break;
    case 2:
    case 18: {
        t += ms;
        // Clamped to the exact end, which the test for leaving the state compares with; a skip
        // jumps there directly.
        if (t >= kFadeMs || skip) t = kFadeMs;
        if (state == 2) {
            // Halfway, at t 100, the lists are at -5 and 5, alpha is 127 and the page is at -9,
            // having started from -20.
            offsetA = static_cast<LONG>(t / 20) - 10;
            offsetB = 10 - static_cast<LONG>(t * 10 / kFadeMs);
            alpha = static_cast<int>(t * 255 / kFadeMs);
            SetPageSlide(static_cast<LONG>(20 * Curve(t, kFadeMs, 0.8)) - 20, alpha);
        } else {
            // The closing fade runs the opening backwards: at t 200 the offsets are -10 and 10,
            // alpha is 0 and the page is back at -20.
            offsetA = -static_cast<LONG>(t * 10 / kFadeMs);
            offsetB = static_cast<LONG>(t * 10 / kFadeMs);
            alpha = 255 - static_cast<int>(t * 255 / kFadeMs);
            SetPageSlide(static_cast<LONG>(20 * std::pow(1.0 - static_cast<double>(t) / kFadeMs, 0.8)) - 20, alpha);
        }
        if (t == kFadeMs) state = state == 2 ? 3 : 19;
        break;
    }
    case 3:
        state = 4;
        break;
    case 4:
        InputOn();
        state = 5;
        break;
    case 5:
        skip = 0;
        if (MainInput().IsTrigger(kLeaveBits)) {
            // Only the right button counts as the mouse here; the other leaving inputs keep
            // keyboard behaviour, such as a default focus in the question.
            byMouse = MainInput().IsTrigger(kRightButton) ? 1 : 0;
            InputOff();
            state = 26;
        } else if (MainInput().IsTrigger(kSwitchLeft) && page > 0) {
            RequestSystemSe(1);
            InputOff();
            // page already names the new tab while the old page object is still shown; state 8 or
            // 13 replaces it.
            --page;
            state = 11;
        } else if (MainInput().IsTrigger(kSwitchRight) && page < 2) {
            RequestSystemSe(1);
            InputOff();
            ++page;
            state = 6;
        }
        break;
    case 6:
    case 11:
        if (focusIsPageItem) HideFocus();
        MoveTabFrame();
        t = 0;
        if (state == 11) inputLocked = 1;
        // With skip set the slide-out is left out and the next state builds the new page at once.
        state = state == 6 ? (skip ? 8 : 7) : (skip ? 13 : 12);
        break;
    case 7:
    case 12: {
        t += ms;
        if (t >= kSlideMs || skip) t = kSlideMs;
        // The old page leaves to the left in state 7 and to the right in state 12. At t 50 it has
        // moved 11 of 20 pixels and its alpha is 128.
        const LONG x = static_cast<LONG>(20 * Curve(t, kSlideMs, 0.8));
        SetPageSlide(state == 7 ? -x : x, 255 - static_cast<int>(t * 255 / kSlideMs));
        if (t == kSlideMs) ++state;
        break;
    }
    case 8:
    case 13:
        if (FAILED(hr = CreatePage(page))) return hr;
        // A skipped change puts the new page in its final place; otherwise it starts invisible, 20
        // pixels to the side it slides in from.
        if (skip)
            SetPageSlide(0, 255);
        else
            SetPageSlide(state == 8 ? 20 : -20, 0);
        t = 0;
        ++state;
        break;
    case 9:
    case 14: {
        t += ms;
        if (t >= kSlideMs || skip) t = kSlideMs;
        // The exponent 0.3 makes the page arrive quickly and settle slowly: at t 50 it has covered
        // 16 of 20 pixels.
        const LONG x = static_cast<LONG>(20 * Curve(t, kSlideMs, 0.3));
        SetPageSlide(state == 9 ? 20 - x : x - 20, static_cast<int>(t * 255 / kSlideMs));
        if (t == kSlideMs) ++state;
        break;
    }
    case 10:
    case 15:
        state = 16;
        break;
    case 16:
        skip = 0;
        inputLocked = 0;
        InputOn();
        if (!byMouse && g_GameSystemInf.IsDefaultFocusOn()) {
            // The page item that had the focus belonged to the old page, so the new page picks its
            // own default; a focused tab or button gets its focus back.
            if (focusIsPageItem)
                pageObject->SetDefaultFocus();
            else if (remembered)
                remembered->SetFocus(false);
        }
        state = 5;
        break;
    case 17:
        focusShown_ = false;
        t = 0;
        state = 18;
        break;
    case 19:
        DeactivateTask(task);
        // State 20 has no case in the switch, so Step does nothing more for the deactivated task.
        state = 20;
        break;
    case 21:
        state = 22;
        break;
    case 22:
        // The flag is down while the dialog runs, so OnMessage does not restore the backup in that
        // time.
        ConfigModeFlag_Clear();
        if (SettingsDialog_RunFromWindow(g_MainWindow, &working, &keys, false, true)) {
            changed = 0;
            // What the dialog accepted becomes the new baseline: it no longer counts as a change,
            // and a later cancel goes back to it.
            if (!backup.CopyFrom(&working)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        }
        ConfigModeFlag_Set();
        LiveApply();
        state = 23;
        break;
    case 23:
        // Treated as mouse use, so InputOn does not move the focus after the dialog.
        byMouse = 1;
        InputOn();
        state = 5;
        break;
    case 24:
    case 26:
        // Without changes no question is asked, and the preset answer of 1 lets the next state go
        // straight on.
        if (changed) {
            hr = Ask(state == 24 ? "設定内容が変更されています。\n変更した内容を適用してコンフィグ画面を閉じますか？"
                                 : "設定内容が変更されています。\n変更した内容を破棄してコンフィグ画面を閉じますか？",
                     state == 24 ? 9 : 10);
            if (FAILED(hr)) return hr;
        } else {
            answer = 1;
        }
        ++state;
        break;
    case 25: {
        // Stays in this state until the question's task has ended, since answer is not final
        // before that.
        if (question && IsTaskAlive(question)) break;
        if (answer != 1) {
            InputOn();
            state = 5;
            break;
        }
        // A "do not ask again" of this question is kept in the file too, not only in the live record.
        const bool ask = g_GameSystemInf.IsConfirmOn(9);
        working.SetConfirm(9, ask);
        // The window mode is taken from the live settings, so that the copy made when the screen
        // opened does not undo a switch made since.
        working.SetWindowedFlag(g_GameSystemInf.GetWindowedFlag());
        if (!SettingsDialog_ApplyAndSave(&working, nullptr)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        g_GameSystemInf.SetConfirm(9, ask);
        ConfigModeFlag_Clear();
        state = 17;
        break;
    }
    case 27: {
        if (question && IsTaskAlive(question)) break;
        if (answer != 1) {
            InputOn();
            state = 5;
            break;
        }
        // Both values are read before the backup is restored and written back after it, so that
        // cancelling keeps the question's own setting and the current window mode.
        const bool ask = g_GameSystemInf.IsConfirmOn(10);
        const bool windowed = g_GameSystemInf.GetWindowedFlag();
        if (!SettingsDialog_Restore(&backup)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        g_GameSystemInf.SetConfirm(10, ask);
        g_GameSystemInf.SetWindowedFlag(windowed);
        ConfigModeFlag_Clear();
        state = 17;
        break;
    }
    case 28:
        if (FAILED(hr = Ask("設定を初期状態に戻します。よろしいですか？", 20))) return hr;
        state = 29;
        break;
    case 29:
        if (question && IsTaskAlive(question)) break;
        if (answer == 1) {
            // Only working is reset; LiveApply then lets the user see and hear the result, and
            // saving still waits for OK.
            ResetToDefaults(&working);
            LiveApply();
        }
        InputOn();
        state = 5;
        break;
    default:
        break;
    }
    return S_OK;
}

// Turns a click into a state for Step or hands it to the page. Input is switched off before each
// such state, and the pointer flag is stored first because the focus handling and the questions
// depend on it.
void CTWork_ConfigMode::OnClick(SConfigPageItem* record, WORD id, bool pointer) {
    byMouse = pointer ? 1 : 0;
    RequestSystemSe(1);
    if (id < 3) {
        // A click on the tab already shown only makes the sound.
        if (id == page) return;
        InputOff();
        // The direction is found by comparing with the old page, so page may be overwritten only
        // afterwards.
        state = id > page ? 6 : 11;
        page = id;
        return;
    }
    const int next = id == kConfigDetails ? 21 : id == kConfigDefault ? 28 : id == kConfigOk ? 24 : id == kConfigCancel ? 26 : 0;
    if (next) {
        InputOff();
        state = next;
        return;
    }
    if (!pageObject || !IsPageItem(id)) return;
    // Toggled before the page is told, so that its handler finds the new value in the record.
    if (record && record->button) record->on = !record->on;
    pageObject->OnItemClicked(id);
}

// Receives the notifications of all items through their parent. Focus changes update the
// description, and the rest is sorted by the record's kind, setting display for the picture to
// draw and hot for the part under the pointer or key. Events that are not notifications go to the
// default handler.
int CTWork_ConfigMode::OnItemEvent(CItem* item, int event, void* data) {
    if (event != GsUIF::kEventNotify || !data) return GsUIF::DefaultItemProc(item, event, data, this);
    const auto* n = static_cast<const GsUIF::SNotify*>(data);
    if (!n->item) return 0;
    auto* record = static_cast<SConfigPageItem*>(n->item->GetUserData());
    if (!record) return 0;
    const WORD id = n->item->GetId();
    switch (n->code) {
    case GsUIF::kNotifyTakingFocus:
        // During a change to an earlier page, focus moves must not alter the remembered item or
        // the description.
        if (inputLocked) return 0;
        ShowFocus(n->item);
        remembered = n->item;
        focusIsPageItem = IsPageItem(id);
        return 0;
    case GsUIF::kNotifyLosingFocus:
        HideFocus();
        return 0;
    default:
        break;
    }
    const DWORD code = n->code;
    if (code == 2 || code == 3) {
        record->display = 1;
        RequestSystemSe(0);
        return 0;
    }
    switch (record->kind) {
    case kConfigItemButton:
        if (code == 4) record->display = 2;
        if (code == 5 || code == 6) record->display = 0;
        if (code == 9 || code == 10) {
            record->display = 1;
            // Codes 9 and 10 both activate the button; 9 marks the pointer.
            OnClick(record, id, code == 9);
        }
        break;
    case kConfigItemSlider:
        if (code == 15) {
            record->display = 1;
            // The sound is requested only when the highlighted part changes, not at each repeated
            // notification.
            if (record->hot != n->value) {
                record->hot = n->value;
                RequestSystemSe(0);
            }
        }
        if (code == 16) {
            record->display = 2;
            record->hot = n->value;
            RequestSystemSe(1);
        }
        if (code == 5 || code == 17) record->display = 0;
        if (code == 6 || code == 18) {
            record->display = 0;
            record->hot = -1;
        }
        if (code == 19 && pageObject && IsPageItem(id)) {
            // The scroll bar also reports its position when its thumb is pressed and let go where
            // it was: only a value that moved changes the settings (and makes Cancel ask).
            auto* form = dynamic_cast<GsUIF::CScrollBarForm*>(n->item->GetForm());
            const LONG value = form ? GsUIF::ScrollBar_GetValue(form, &record->range) : record->value;
            if (form && value != record->value) {
                // Stored before the page is told, so the same position reported again is not taken
                // as another change.
                record->value = value;
                pageObject->OnSliderChanged(id, value);
            }
        }
        break;
    case kConfigItemRadio:
        if (code == 21) {
            record->display = 1;
            if (record->hot != n->value) {
                record->hot = n->value;
                RequestSystemSe(0);
            }
        }
        if (code == 22) {
            record->display = 2;
            record->hot = n->value;
        }
        if (code == 5 || code == 23) record->display = 0;
        if (code == 6 || code == 24) {
            record->display = 0;
            record->hot = -1;
        }
        if (code == 25 || code == 26) {
            // Codes 25 and 26 both choose an entry, 25 by the pointer; the choice goes into the
            // record first and then to the page.
            byMouse = code == 25 ? 1 : 0;
            RequestSystemSe(1);
            record->chosen = n->value;
            if (pageObject && IsPageItem(id)) pageObject->OnRadioSelected(id, n->value);
        }
        break;
    default:
        break;
    }
    return 0;
}

// On code 6 the unconfirmed live changes are taken back from backup. The flag limits this to the
// time the screen holds the settings open, and clearing it keeps it from happening twice.
HRESULT CTWork_ConfigMode::OnMessage(DWORD code) {
    if (code == 6 && ConfigModeFlag_Get()) {
        if (!SettingsDialog_Restore(&backup)) Trace(TQ_HERE, kLogError, "error");
        ConfigModeFlag_Clear();
    }
    return S_OK;
}

CTexture* CTWork_ConfigMode::GetArt() const { return art_; }

bool CTWork_ConfigMode::OnDeviceReset() { return !pageObject || SUCCEEDED(pageObject->OnDeviceReset()); }

HRESULT CTWork_ConfigMode::DrawImages(const std::vector<SConfigImage>& list, LONG dy, int a) {
    for (const SConfigImage& i : list)
        if (FAILED(sprites_.Add(i, 0, dy, a))) return E_FAIL;
    return S_OK;
}

HRESULT CTWork_ConfigMode::DrawButtonLike(const SConfigPageItem& record, const SConfigImage (&states)[4], LONG x, LONG y,
                                          int a) {
    // The fourth picture, for a disabled item, is used only while display is 0; otherwise the low
    // two bits pick one of the four.
    const int state = record.item && record.item->IsDisabled() && record.display == 0 ? 3 : record.display & 3;
    return sprites_.Add(states[state], x, y, a);
}

// Paints from back to front: background, focus frame, two image lists, description, the third list
// with tabs and buttons, tab frame, page. Sprites are only collected until Flush, so the batch has
// to be flushed before anything that is drawn outside it and must lie on top.
HRESULT CTWork_ConfigMode::Draw() {
    if (!built_) return S_OK;
    const SConfigModeLayout& l = Layout();
    HRESULT hr = S_OK;
    background_.SetAlpha(static_cast<BYTE>(alpha));
    if (FAILED(hr = background_.Draw(&g_Graphics, nullptr))) return hr;
    if (alpha > 0) {
        if (focusShown_) {
            focusFrame_.SetAlpha(static_cast<BYTE>(alpha));
            if (FAILED(hr = focusFrame_.Draw(&g_Graphics, nullptr))) return hr;
        }
        if (FAILED(hr = DrawImages(l.lists[0], offsetA, alpha))) return hr;
        if (FAILED(hr = DrawImages(l.lists[2], 0, alpha))) return hr;
        if (FAILED(hr = sprites_.Flush())) return hr;
        if (!descriptionText_.empty() && FAILED(hr = description_->Draw(static_cast<std::uint16_t>(alpha)))) return hr;
        if (FAILED(hr = DrawImages(l.lists[1], offsetB, alpha))) return hr;
        for (int i = 0; i < 3; ++i) {
            const CItem* it = tabs_[i].item;
            if (FAILED(hr = DrawButtonLike(tabs_[i], l.tabs[i].states, it->GetX(), it->GetY() + offsetB, alpha))) return hr;
        }
        for (int b = 0; b < 4; ++b) {
            // Records are stored in the opposite order to the layout's buttons: b 0 takes index 3,
            // the cancel button.
            const SConfigPageItem& record = buttons_[kConfigCancel - b - kConfigDetails];
            const CItem* it = record.item;
            if (FAILED(hr = DrawButtonLike(record, l.buttons[b].states, it->GetX(), it->GetY() + offsetB, alpha))) return hr;
        }
        if (FAILED(hr = sprites_.Flush())) return hr;
        tabFrame_.SetAlpha(static_cast<BYTE>(alpha));
        if (FAILED(hr = tabFrame_.Draw(&g_Graphics, nullptr))) return hr;
    }
    if (pageObject && FAILED(hr = pageObject->Draw())) return hr;
    // Draws whatever is still waiting in the batch, so nothing is carried over into the next
    // frame.
    return sprites_.Flush();
}

StepResult ConfigMode_MoveProc(CTaskInfo* task) {
    return AdvanceTaskWork(task, &CTWork_ConfigMode::Step, GetScenarioFrameElapsed(), TQ_HERE);
}

StepResult ConfigMode_DrawProc(CTaskInfo* task) {
    CTWork_ConfigMode* work = nullptr;
    if (FAILED(GetTaskWork(task, &work))) return kStepDone;
    // A failed draw is only logged; the task goes on and tries again at the next frame.
    if (FAILED(DrawInDefaultScene(TQ_HERE, [work] { return work->Draw(); }))) Trace(TQ_HERE, kLogError, "error");
    return kStepDone;
}

int ConfigMode_ItemProc(CItem* item, int event, void* data, void* param) {
    auto* work = static_cast<CTWork_ConfigMode*>(param);
    // The parameter is the screen object set on the root item; without one the event gets the
    // default treatment.
    return work ? work->OnItemEvent(item, event, data) : GsUIF::DefaultItemProc(item, event, data, param);
}
