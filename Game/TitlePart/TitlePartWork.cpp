/*
 * Drives a title screen as a state machine: the move step calls Run, which handles one state per
 * call, and the draw step paints whatever opacities, scales and button looks Run left in the work.
 * Input comes in three ways: Run polls the keys, the toolkit sends button events through RootProc
 * to OnItemEvent, and the popup's result arrives as a task message. The last two also write the
 * state, so the next Run continues from there. The menu is disabled whenever the screen leaves its
 * idle state 17, and state 18 enables it again. A final choice goes through the fade in states 30
 * and 31, which then notify the parent task.
 */
#include "Game/TitlePart/TitlePartWork.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/SaveMode/SaveLoadScreen.h"
#include "Common/SaveControl/SaveSlots.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/ConfigMode/ConfigMode.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/TitlePart/TitlePart.h"
#include "Game/TitlePart/TitleTentacle.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

using GsUIF::CItem;

namespace {

constexpr LONG kBgm = 17;
constexpr DWORD kSkipKeys = 128 | 256, kFastKey = 4096, kMouseButtons = 1 | 2;
constexpr DWORD kMenuKeys = 2 | 512, kExtrasBack = 2 | 256, kLoadKey = 0x200000, kSettingsKey = 0x80000;

// Rows of the four display states: normal, focused, pressed, disabled.
constexpr LONG kRowsMain[4] = {687, 631, 603, 659};
constexpr LONG kRowsLast[4] = {799, 743, 715, 771};

// The four looks of a button share one source column and differ only in their row. With kRowsMain
// and sourceX 154, the focused look starts at (154, 631) and the disabled one at (154, 659).
STitleButtonData Button(LONG x, LONG y, LONG sourceX, const LONG (&rows)[4]) {
    STitleButtonData d;
    d.screen = {x, y, 153, 28};
    for (int s = 0; s < 4; ++s) {
        d.states[s].sourceX = sourceX;
        d.states[s].sourceY = rows[s];
    }
    return d;
}

const STitleButtonData kPages[2][4] = {
    {Button(630, 429, 1, kRowsMain), Button(630, 469, 154, kRowsMain), Button(630, 507, 307, kRowsMain),
     Button(630, 545, 460, kRowsMain)},
    {Button(630, 431, 613, kRowsMain), Button(630, 469, 766, kRowsMain), Button(630, 507, 1, kRowsLast),
     Button(630, 546, 154, kRowsLast)},
};

bool IsCleared() { return GlobalSave_IsModeCleared(GetApplicationMode()) > 0; }

// Without a work as the parameter, the event falls back to the toolkit's default handling.
int RootProc(CItem* item, int event, void* data, void* param) {
    auto* w = static_cast<CTWork_Title*>(param);
    return w ? w->OnItemEvent(item, event, data) : GsUIF::DefaultItemProc(item, event, data, param);
}

}  // namespace

CTWork_Title::CTWork_Title() = default;

// The item tree goes first, because its handler parameter and user data point into this work. The
// video textures are detached from their surfaces before the images that own those surfaces are
// freed.
CTWork_Title::~CTWork_Title() {
    if (root) g_UIControl.RemoveItem(root);
    root = nullptr;
    KillTask(fadeTask);
    KillTask(popupTask);
    for (CVTexture*& v : video) {
        if (!v) continue;
        v->DetachSurface();
        g_Graphics.DeleteVTexture(v);
        v = nullptr;
    }
    images.reset();
}

// Accepts 0 to 31. State 0 has no case in Run, so a work left there idles.
HRESULT CTWork_Title::SetState(int s) {
    if (s < 0 || s >= kTitleWorkStates) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    state = s;
    return S_OK;
}

// Builds one video texture for each of the first three images, at the same index. The images are
// kept because the textures stay attached to them. If a step fails midway, the textures made so
// far remain in the array for the destructor.
HRESULT CTWork_Title::LoadImages() {
    images = std::make_unique<CSTextureArray>();
    CArchiveReader reader;
    HRESULT hr = OpenArchiveContent(&reader, "gd.arc", "title.4ag");
    if (SUCCEEDED(hr)) hr = images->LoadFromArchive(&reader, "title.4ag", nullptr, nullptr);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (images->GetCount() < 3) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    for (DWORD i = 0; i < 3; ++i) {
        CSTexture* image = images->GetAt(i);
        hr = g_Graphics.CreateVTexture(&video[i], image->GetWidth(), 1, static_cast<D3DFORMAT>(0), false, "title.4ag");
        if (SUCCEEDED(hr)) hr = video[i]->AttachSurface(image);
        if (SUCCEEDED(hr)) hr = video[i]->UpdateFromSurface(true);
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    return S_OK;
}

// Replaces the whole item tree with that of the given page. The root starts disabled so that the
// menu takes no input while it fades in; state 18 enables it.
HRESULT CTWork_Title::BuildPage(int which) {
    if (root) g_UIControl.RemoveItem(root);
    page = which;
    GsUIF::SItemDesc desc{};
    desc.id = kTitleWorkRootId;
    desc.flags = 4;
    desc.width = 800;
    desc.height = 600;
    const DWORD links[4] = {0x20001, 0x20000, 0x20001, 0x20000};
    std::copy(std::begin(links), std::end(links), desc.link);
    desc.userData = this;
    root = g_UIControl.CreateItem(nullptr, "Item", &desc, nullptr);
    if (!root) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    root->SetHandler(RootProc);
    root->SetHandlerParam(this);
    root->SetLayer(g_UIControl.GetLayer());
    root->Enable(false);
    buttonCount = 4;
    for (int i = 0; i < 4; ++i) {
        const STitleButtonData& d = kPages[which][i];
        // The third main button leads to the extras page and stays locked until the current
        // application mode counts as cleared.
        const bool locked = which == 0 && i == 2 && !IsCleared();
        GsUIF::SItemDesc b{};
        b.id = static_cast<WORD>(i);
        b.flags = locked ? GsUIF::kItemDisabled : 5;
        b.x = d.screen.left;
        b.y = d.screen.top;
        b.width = d.screen.right;
        b.height = d.screen.bottom;
        std::copy(std::begin(links), std::end(links), b.link);
        // The address of the array element is handed over before the element is filled in the next
        // statement; OnItemEvent later gets the button back through it. The array is a member, so
        // the address stays valid as long as the work.
        b.userData = &buttons[i];
        buttons[i] = {g_UIControl.CreateItem(root, "Button", &b, nullptr), locked ? 3 : 0, &d};
        if (!buttons[i].item) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

// Besides reporting a skip, this records which device caused it: keys clear pointer and mouse
// buttons set it. FocusDefault reads the flag later.
bool CTWork_Title::Skip() {
    const CInputPlus& in = MainInput();
    if (in.IsTrigger(kSkipKeys) || in.IsPress(kFastKey)) {
        pointer = false;
        return true;
    }
    if (in.IsTrigger(kMouseButtons)) {
        pointer = true;
        return true;
    }
    return false;
}

// Places the focus for key users only. On the main page, one existing save among slots 1 to 50 is
// enough to start on the second button, load; otherwise the first button gets the focus.
void CTWork_Title::FocusDefault() {
    if (pointer || !g_GameSystemInf.IsDefaultFocusOn()) return;
    int target = 0;
    if (page == 0)
        for (DWORD n = 1; n <= 50; ++n)
            if (SaveSlot_Exists(n) != INVALID_FILE_ATTRIBUTES) {
                target = 1;
                break;
            }
    buttons[target].item->SetFocus(false);
}

// Looks up what a button does by page and index. The root is disabled first so that a second press
// cannot start another action. A choice of -1 leaves the stored choice alone and only changes
// state: main button 1 goes to state 23 for the load screen, while extras button 2 stores choice 6
// and goes to state 30.
void CTWork_Title::Action(int index) {
    root->Enable(false);
    static constexpr struct {
        int choice, sound, next;
    } kActions[2][4] = {{{0, 3, 30}, {-1, 1, 23}, {-1, 1, 19}, {2, 1, 30}}, {{4, 3, 30}, {5, 3, 30}, {6, 3, 30}, {-1, 1, 19}}};
    const auto& a = kActions[page][index];
    if (a.choice >= 0) choice = static_cast<DWORD>(a.choice);
    RequestSystemSe(a.sound);
    state = a.next;
}

// Handles a single state per call; a state set here takes effect on the next call. An error
// returns at once and makes the move step fail.
HRESULT CTWork_Title::Run(DWORD dt) {
    // The opening can be skipped only from state 6 on, when state 2 has already loaded the images
    // that state 16 needs for showing the finished screen.
    const bool opening = state >= 6 && state <= 14;
    if (opening && Skip()) {
        state = 15;
        return S_OK;
    }
    HRESULT hr = S_OK;
    switch (state) {
    case 1:
        StopBgmExcept(kBgm, 1000);
        state = 2;
        break;
    case 2:
        if (FAILED(hr = LoadImages())) return hr;
        state = 3;
        break;
    // Lets three calls pass between loading and showing the task.
    case 3: case 4: case 5: ++state; break;
    case 6: ShowTask(task); state = 7; break;
    case 7: elapsed = 0; state = 8; break;
    case 8: state = 9; break;
    case 9: RequestBgm(1, kBgm, true, 0, 255); state = 10; break;
    case 10:
        elapsed += dt;
        // Fades the background in over 1000 ms: at 500 ms the opacity is 500 * 255 / 1000 = 127.
        // The last step sets 255 directly, so a long frame cannot overshoot.
        if (elapsed < 1000) {
            backgroundOpacity = static_cast<int>(elapsed * 255 / 1000);
        } else {
            elapsed = 0;
            backgroundOpacity = 255;
            strips[0] = strips[1] = true;
            state = 11;
        }
        break;
    case 11:
        if (!tweens[0].StepSkippableMs(static_cast<int>(dt))) {
            elapsed = 0;
            state = 12;
        }
        break;
    case 12:
        elapsed = 0;
        menuOpacity = 0;
        scaleX = scaleY = 1;
        if (FAILED(hr = BuildPage(0))) return hr;
        state = 14;
        break;
    case 13: state = 14; break;
    case 14:
        if (tweens[1].StepSkippableMs(static_cast<int>(dt))) break;
        // Capping at 200 keeps the opacity at 255 or less even after a long frame; at 100 ms it is
        // 127.
        elapsed = std::min<DWORD>(elapsed + dt, 200);
        menuOpacity = static_cast<int>(elapsed * 255 / 200);
        if (elapsed >= 200) state = 18;
        break;
    case 15:
        // A skip can come before or after state 9 has requested the music, so it is requested here
        // only if the channel is silent.
        if (!IsBgmChannelPlaying(kBgm)) RequestBgm(1, kBgm, true, 0, 255);
        state = 16;
        break;
    // Sets the values the opening would have ended on. ShowTask is repeated here because a skip in
    // state 6 jumps away before that state has shown the task.
    case 16:
        backgroundOpacity = menuOpacity = 255;
        scaleX = scaleY = 1;
        strips[0] = strips[1] = true;
        tweens[0].Clamp();
        tweens[1].Clamp();
        if (FAILED(hr = BuildPage(0))) return hr;
        ShowTask(task);
        state = 18;
        break;
    case 17: {
        const CInputPlus& in = MainInput();
        if (page == 0) {
            if (in.IsTrigger(kMenuKeys)) {
                // Remembers whether the mouse button or the key opened the popup, because this
                // decides the last argument below and whether a button gets the focus afterwards.
                pointer = in.IsTrigger(2) != 0;
                root->Enable(false);
                RequestSystemSe(1);
                state = 26;
                if (FAILED(hr = OpenTitlePopupMenu(&popupTask, task, &popupMenu, video[1], pointer ? 0 : 1))) return hr;
            } else if (in.IsTrigger(kLoadKey)) {
                pointer = false;
                root->Enable(false);
                RequestSystemSe(1);
                state = 23;
            } else if (in.IsTrigger(kSettingsKey)) {
                pointer = false;
                root->Enable(false);
                RequestSystemSe(1);
                state = 29;
            }
        } else if (in.IsTrigger(kExtrasBack)) {
            // Going back uses the same states 19 to 22 as entering the extras page.
            pointer = in.IsTrigger(2) != 0;
            root->Enable(false);
            RequestSystemSe(2);
            state = 19;
        }
        break;
    }
    // Within Run this is the only way into idle state 17, so the root is enabled and the focus
    // placed each time the menu becomes usable again.
    case 18:
        root->Enable(true);
        FocusDefault();
        state = 17;
        break;
    case 19: elapsed = 0; state = 20; break;
    // Fades the old page out in 100 ms while stretching it sideways and flattening it. At 50 ms
    // the opacity is 255 - 127 = 128, scaleX 1.2 and scaleY 0.7.
    case 20: {
        elapsed = std::min<DWORD>(elapsed + dt, 100);
        menuOpacity = 255 - static_cast<int>(elapsed * 255 / 100);
        const float t = static_cast<float>(elapsed) * 0.01f;
        scaleX = 1 + 0.4f * t;
        scaleY = 1 - 0.6f * t;
        if (elapsed >= 100) state = 21;
        break;
    }
    case 21:
        // There are just two pages, so 1 - page switches either way. Opacity and scale are reset
        // because the zoom left them at 0 and at 1.4 by 0.4.
        if (FAILED(hr = BuildPage(1 - page))) return hr;
        elapsed = 0;
        menuOpacity = 0;
        scaleX = scaleY = 1;
        state = 22;
        break;
    case 22:
        elapsed = std::min<DWORD>(elapsed + dt, 200);
        menuOpacity = static_cast<int>(elapsed * 255 / 200);
        if (elapsed >= 200) state = 18;
        break;
    case 23: state = 24; break;
    case 24: {
        BYTE flag = pointer ? 1 : 0;
        if (FAILED(hr = StartSaveLoadScreen(nullptr, &popupCommand, flag))) return hr;
        state = 25;
        break;
    }
    case 25:
        // The load screen runs as an interrupt: this state runs again once it has returned.
        if (popupCommand == -1) {
            state = 18;
        } else {
            // popupCommand now holds the slot and must stay untouched until state 31 sends it as
            // the message argument.
            choice = kTitleLoad;
            state = 30;
        }
        break;
    case 26: state = 27; break;
    case 27:
        // The menu keys also close an open popup. If the popup disappears without sending a
        // command, the screen returns to the menu through state 18.
        if (MainInput().IsTrigger(kMenuKeys) && IsTaskAlive(popupTask)) {
            pointer = false;
            KillTask(popupTask);
        }
        if (!IsTaskAlive(popupTask)) state = 18;
        break;
    // Reached only from TitleWork_OnMessage, which stores the popup's command before setting this
    // state. Settings need a state of their own; other commands are carried out on the spot.
    case 28:
        if (popupCommand == kTitleCmdSettings) {
            root->Enable(false);
            state = 29;
        } else {
            ExecuteTitlePopupCommand(static_cast<DWORD>(popupCommand));
            state = 18;
        }
        break;
    case 29: {
        BYTE mouse = pointer ? 1 : 0;
        if (FAILED(hr = StartConfigMode(&mouse))) return hr;
        state = 18;
        break;
    }
    case 30:
        RequestBgm(0, kBgm, false, 1000, 255);
        // The fade gets a draw priority 100 above this task's own, which it has to cover.
        if (FAILED(hr = StartFade(&fadeTask, task, 1000, 0, 0, 0, 0, GetTaskDrawPriority(task) + 100))) return hr;
        state = 31;
        break;
    case 31: {
        // A skip cuts the fade short. Liveness is tested before IsFadeRunning because the task may
        // just have been killed.
        if (Skip()) KillTask(fadeTask);
        if (IsTaskAlive(fadeTask) && IsFadeRunning(fadeTask)) break;
        HideTask(task);
        DeactivateTask(task);
        STaskResultBlock block{};
        block.sender = task;
        block.code = choice;
        // popupCommand may still hold an old popup command, so it is passed on only for a load;
        // other choices send 0.
        block.argument = choice == kTitleLoad ? popupCommand : 0;
        task->NotifyParent(kTaskMsgResult, reinterpret_cast<LPARAM>(&block));
        // Leaving this state keeps the result from being sent a second time.
        state = 0;
        break;
    }
    default:
        break;
    }
    return S_OK;
}

// Turns button notifications into looks and actions. Codes 9 and 10 both trigger the button's
// action, and 9 marks it as made with the pointer. Codes 2 and 3 give the focused look, play a
// sound and clear pointer.
int CTWork_Title::OnItemEvent(CItem* item, int event, void* data) {
    if (event == GsUIF::kEventNotify && data) {
        const auto* n = static_cast<const GsUIF::SNotify*>(data);
        auto* b = n->item ? static_cast<STitleButton*>(n->item->GetUserData()) : nullptr;
        if (!b) return 0;
        switch (n->code) {
        case 1: case 5: case 6: b->display = 0; break;
        case 2: case 3:
            pointer = false;
            b->display = 1;
            RequestSystemSe(0);
            break;
        case 4: b->display = 2; break;
        case 9: case 10:
            pointer = n->code == 9;
            b->display = 1;
            Action(n->item->GetId());
            break;
        default: break;
        }
        return 0;
    }
    // Focus entering the root is directed to the first button, once one exists.
    if (event == GsUIF::kEventFocusEntry && data && buttons[0].item)
        static_cast<GsUIF::SFocusEntry*>(data)->item = buttons[0].item;
    return GsUIF::DefaultItemProc(item, event, data, this);
}

// Draws nothing until the third image has a texture. At most one background, two strips and four
// buttons are added, 7 quads in all, which fits the 8 reserved.
HRESULT CTWork_Title::Draw() {
    if (!video[2]) return S_OK;
    HRESULT hr = sprite.Reserve(8);
    if (FAILED(hr)) return hr;
    sprite.Clear();
    sprite.SetTexture(video[2]);
    sprite.SetBlendMode(0);
    if (backgroundOpacity) {
        const RECT bg{1, 1, 801, 601};
        sprite.AddRect(0, 0, &bg, static_cast<WORD>(backgroundOpacity));
    }
    // The reveal strips follow tweens nothing starts: their widths stay 0 unless one is started.
    const float v = tweens[0].GetValue(), w = tweens[1].GetValue();
    if (strips[0] && v > 0) {
        const RECT r{516, 721, 516 + static_cast<LONG>(495 * v), 1024};
        sprite.AddRect(30, 25, &r, 255);
    }
    if (strips[1] && w > 0) {
        const RECT r{808, 4, 961, 4 + static_cast<LONG>(602 * w)};
        sprite.AddRect(628, 0, &r, static_cast<WORD>(255 * w));
    }
    if (menuOpacity && root) {
        for (int i = 0; i < buttonCount; ++i) {
            const STitleButton& b = buttons[i];
            if (!b.item || !b.data) continue;
            // A disabled item shows look 3 whatever its display value is; the mask keeps the other
            // values inside the four looks.
            const STitleButtonSource& s = b.data->states[b.item->IsDisabled() ? 3 : b.display & 3];
            const RECT r{s.sourceX, s.sourceY, s.sourceX + s.width, s.sourceY + s.height};
            sprite.AddQuad(b.item->GetX(), b.item->GetY(), &r, s.width / 2.0f, s.height / 2.0f, scaleX, scaleY, 0, 0xFFFFFF,
                           static_cast<WORD>(menuOpacity));
        }
    }
    hr = sprite.Draw(&g_Graphics, nullptr);
    sprite.Clear();
    return hr;
}

// Refreshes the work's task pointer before each Run, which needs it to show, hide and notify.
// Unlike in the draw step, a missing work is an error here.
StepResult TitleWork_MoveProc(CTaskInfo* task) {
    CTWork_Title* w = nullptr;
    HRESULT hr = GetTaskWork(task, &w);
    if (SUCCEEDED(hr)) {
        w->task = task;
        hr = w->Run(GetScenarioFrameElapsed());
        if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    }
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}

StepResult TitleWork_DrawProc(CTaskInfo* task) {
    CTWork_Title* w = nullptr;
    if (FAILED(GetTaskWork(task, &w))) return kStepDone;
    TitleWork_ApplyRenderState(task);
    const HRESULT begun = g_Graphics.BeginScene();
    HRESULT hr = begun;
    // EndScene is called only for a scene that really began, while a failed BeginScene still
    // reaches the error path below.
    if (SUCCEEDED(begun)) {
        hr = w->Draw();
        g_Graphics.EndScene();
    }
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}

HRESULT TitleWork_OnMessage(CTaskInfo* task, DWORD code, LPARAM parameter) {
    if (code != kTaskMsgResult) return S_OK;
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    if (!block) {
        Trace(TQ_HERE, kLogError, "error");
        return S_OK;
    }
    auto* w = dynamic_cast<CTWork_Title*>(task->GetWork());
    // Only code 0 from this work's own popup counts; results from other senders, such as the fade,
    // do not change the state.
    if (w && block->sender == w->popupTask && block->code == 0) {
        w->popupCommand = static_cast<LONG>(block->argument);
        w->state = 28;
    }
    return S_OK;
}

bool TitleWork_IsTitleTask(CTaskInfo* task) { return task && dynamic_cast<CTWork_Title*>(task->GetWork()) != nullptr; }

void TitleWork_ApplyRenderState(CTaskInfo* task) {
    if (!TitleWork_IsTitleTask(task)) return;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
}
