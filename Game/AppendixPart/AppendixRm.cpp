/*
 * Shows a grid of scenes and replays the chosen one. RunState walks a state number: 1 and 2 open
 * the list, 3 waits for input, 4 and 5 fade out, 6 idles during the replay, 7 and 8 bring the list
 * back, 9 and 10 close. Item events and the replay's end message write that number directly, and
 * RunState acts on it at its next run. The unlock and new marks come from the global save and are
 * read again after each replay.
 */
#include "Game/AppendixPart/AppendixRm.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/Tasks/InitialSteps.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/UserInterface/DialogParts.h"
#include "Game/AdvPart/AdvPartWork.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Lib/app/TraceLog.h"

using GsUIF::CItem;

namespace {

constexpr const char* kScreenFile = "ApxRm.4ag";
constexpr LONG kThumbWidth = 176, kThumbHeight = 132;
constexpr DWORD kReplayFadeMs = 1000;

constexpr SAppendixRmRow kMode1[] = {
    {0, 0, "rm", "rm001", "朝の部屋"},
    {1, 0, "rm", "rm002", "約束"},
    {2, 0, "rm", "rm003", "夕暮れの庭"},
    {3, 0, "rm", "rm004", "雨の朝"},
};
constexpr SAppendixRmRow kMode2[] = {
    {4, 0, "rm", "rm005", "また明日"},   {5, 0, "rm", "rm006", "花の変わり目"}, {6, 0, "rm", "rm007", "星の下で"},
    {7, 0, "rm", "rm008", "帰り道"},     {8, 0, "rm", "rm009", "ふたりの庭"},   {9, 0, "rm", "rm010", "そしてまた朝"},
};
// Top left corners of the thumbnails in the screen image, in the row order of the scene tables. A
// scene added to a table needs its corner here at the same index; the {0, 0} entries lie past the
// present rows.
constexpr POINT kThumbs1[6] = {{1, 742}, {177, 742}, {529, 742}, {353, 742}, {0, 0}, {0, 0}};
constexpr POINT kThumbs2[9] = {{177, 742}, {529, 742}, {353, 742}, {1, 742}, {1, 874},
                               {177, 874}, {0, 0},     {0, 0},     {0, 0}};

bool Mode1() { return GetApplicationMode() == 1; }
bool EffectsOn() { return (g_GameSystemInf.GetEffectsEnabled(false) & 1) != 0; }

// Holding the skip key cuts a replay fade short.
bool FadeRunning(CTaskInfo*& fade) {
    if (IsSkipKeyDown()) KillTask(fade);
    return IsFadeRunning(fade);
}

}  // namespace

std::span<const SAppendixRmRow> GetAppendixRmTable(int index) {
    if (index != 0) {
        Trace(TQ_HERE, kLogError, "error");
        return {};
    }
    if (Mode1()) return kMode1;
    return kMode2;
}

CTWork_AppendixRm::CTWork_AppendixRm() = default;

CTWork_AppendixRm::~CTWork_AppendixRm() {
    KillTask(adventureTask);
    KillTask(fadeTask);
    // A set-up that failed halfway leaves entries without an item, hence the check.
    for (SEntry& e : entries)
        if (e.item && control) control->RemoveItem(e.item);
    for (std::size_t i = 0; i < videos.size(); ++i) {
        AppendixDeleteVideo(&videos[i]);
        systems[i].Release();
    }
    titleField.reset();
    glyphs.reset();
}

HRESULT CreateAppendixRmTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CAppendixCommonRes* res) {
    return CreateAppendixScreen<CTWork_AppendixRm>(ownerSlot, parent, res);
}

HRESULT CTWork_AppendixRm::SetupScreen() {
    HRESULT hr = S_OK;
    // Both mode images are loaded, though DrawScreen uses image 0 in mode 1 and image 1 otherwise.
    // The loop ends at the first failure and keeps its code in hr.
    for (DWORD i = 0; SUCCEEDED(hr) && i < 2; ++i) hr = AppendixLoadImage(&systems[i], &videos[i], kScreenFile, i, true);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    table = GetAppendixRmTable(0);
    if (table.empty()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    if (FAILED(hr = BuildList())) return hr;
    if (FAILED(hr = Dialog_CreateTextFields(&glyphs, &titleField, 1, 256, nullptr, 0))) return hr;
    titleField->SetPosition(123, 455);
    titleField->SetSize(550, 50);
    title = nullptr;
    result = kAppendixLeave;
    return S_OK;
}

HRESULT CTWork_AppendixRm::BuildList() {
    const bool mode1 = Mode1();
    // The limits keep the index inside the thumbnail arrays (6 and 9 corners) and the 8 entries.
    if (table.size() > (mode1 ? 5u : 8u)) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const int columns = mode1 ? 2 : 3, count = static_cast<int>(table.size());
    for (int i = 0; i < count; ++i) {
        SEntry& e = entries[static_cast<std::size_t>(i)];
        e.row = &table[static_cast<std::size_t>(i)];
        DWORD links[4];
        // Up from the top row and down from the bottom row both lead into the button bar.
        AppendixGridLinks(links, i, count, columns, kFirstEntry, 1, static_cast<DWORD>(bar.FirstBarItem()));
        // Mode 1 has columns at x 196 and 426, the other mode at 112, 310 and 508, with rows 156
        // apart. Entry 5 of the three-column grid lands at 112 + 198 * 2 = 508, 123 + 156 * 1 =
        // 279.
        const LONG x = mode1 ? 196 + 230 * (i % 2) : 112 + 198 * (i % 3);
        e.item = CreateButton(static_cast<WORD>(kFirstEntry + i), x, 123 + 156 * (i / columns), kThumbWidth,
                              kThumbHeight, links);
        if (!e.item) return E_FAIL;
        const POINT s = mode1 ? kThumbs1[i] : kThumbs2[i];
        e.thumbnail = {s.x, s.y, s.x + kThumbWidth, s.y + kThumbHeight};
    }
    entryCount = count;
    RefreshFlags();
    // The way back from the bar: up reaches the last entry, down the first. With four scenes these
    // are ids 9 and 6.
    bar.SetLinks(static_cast<DWORD>(kFirstEntry + count - 1), kFirstEntry);
    return S_OK;
}

void CTWork_AppendixRm::RefreshFlags() {
    if (table.empty()) {
        Trace(TQ_HERE, kLogWarning, "warning");
        return;
    }
    for (int i = 0; i < entryCount; ++i) {
        SEntry& e = entries[static_cast<std::size_t>(i)];
        e.unlocked = GlobalSave_IsFlag2Set(e.row->scene) ? 1 : 0;
        // New means unlocked but not yet replayed from here: StartReplay sets the flag tested, so
        // the mark is gone when state 7 refreshes the list.
        e.isNew = e.unlocked && !GlobalSave_IsFlagSet(e.row->scene) ? 1 : 0;
    }
}

// Keeps just the pointer and leaves the text work to the next RunState, so of several focus moves
// in between the last one counts. The text must outlive the screen's use of it, as the table's
// literals do; null empties the line.
void CTWork_AppendixRm::ShowTitle(const char* text) {
    title = text;
    titleChanged = 1;
}

HRESULT CTWork_AppendixRm::StartReplay() {
    if (!chosen) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    GlobalSave_SetFlag(chosen->scene);
    // A replay inherits nothing of a game played before: ring, history, objects, sounds, windows.
    StartupServices().resetGameState();
    HRESULT hr = StartupServices().deleteRepairSaveFile();
    if (FAILED(hr)) return hr;
    ScenarioTrace("RecollectStart");
    const AdvPart::SSceneEntry entry{chosen->scenario, chosen->label};
    if (FAILED(hr = AdvPart::CreateAdventureTask(&adventureTask, task, 100, nullptr, &entry))) return hr;
    // The list stays alive but hidden and disabled. State 6 has no case in RunState, so nothing
    // moves until OnMessage sees the replay end and sets state 7.
    HideTask(task);
    root->Enable(false);
    return SetState(6);
}

HRESULT CTWork_AppendixRm::RunState(DWORD) {
    if (titleChanged) {
        titleChanged = 0;
        titleField->Clear();
        if (title) {
            STextParam p;
            p.text = title;
            p.fontHeight = 26;
            p.style.color = 0xFFFFFF;
            p.style.quality = g_GameSystemInf.GetGlyphFormat();
            p.style.shadowX = p.style.shadowY = 1;
            p.style.shadowAlpha = 255;
            // A title that can't be set is logged and the list carries on without it.
            if (FAILED(titleField->SetText(&p))) Trace(TQ_HERE, kLogError, "error");
        }
    }
    switch (state) {
    case 1:
        if (AppendixIsFadeBusy(task)) return S_OK;
        return SetState(2);
    case 2:
        root->Enable(true);
        PlaceFocus(kFirstEntry);
        return SetState(3);
    case 3:
        if (TakeCancel()) return SetState(9);
        return S_OK;
    case 4:
        if (EffectsOn()) {
            const HRESULT hr = StartFade(&fadeTask, task, kReplayFadeMs, 0, 0, 0, 0, 0xFFFFFFFF);
            if (FAILED(hr)) return hr;
        }
        return SetState(5);
    case 5:
        if (FadeRunning(fadeTask)) return S_OK;
        // The fade is removed before the replay starts, which frees the slot for the fade back in
        // state 7.
        KillTask(fadeTask);
        return StartReplay();
    case 7: {
        KillTask(adventureTask);
        // Playing may have changed the save's flags, so the marks are read again before the list
        // is drawn.
        RefreshFlags();
        if (EffectsOn()) {
            // Created while the list is still hidden, so that the fade is in place when ShowTask
            // brings the list back.
            const HRESULT hr = StartFade(&fadeTask, task, kReplayFadeMs, 0, 1, 0, 0, 0xFFFFFFFF);
            if (FAILED(hr)) return hr;
        }
        ShowTask(task);
        return SetState(8);
    }
    case 8:
        if (FadeRunning(fadeTask)) return S_OK;
        KillTask(fadeTask);
        if (CItem* top = control->GetRootItem()) top->Enable(true);
        root->Enable(true);
        return SetState(3);
    case 9: CloseA(); return SetState(10);
    case 10: CloseB(); return S_OK;
    default: return S_OK;
    }
}

HRESULT CTWork_AppendixRm::OnMessage(DWORD code, LPARAM parameter) {
    if (code != kTaskMsgResult || !parameter) return 0;
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    // The sender is tested for null first, or a message without a sender would match an empty
    // adventureTask slot.
    if (block->sender && block->sender == adventureTask && block->code == 1) state = 7;
    return 0;
}

int CTWork_AppendixRm::OnItemEvent(CItem* item, int event, void* data) {
    int answer = 0;
    if (bar.EventProc(control, event, data, root, &answer)) {
        const int choice = TakeBarChoice();
        // Values 0 to 2 name a screen and 4 is the leave; page choices start at 5 and are ignored,
        // since this list has no pages.
        if (choice >= 0 && choice < 5) {
            result = choice;
            state = 9;
        }
        return answer;
    }
    if (event != GsUIF::kEventNotify || !data) return GsUIF::DefaultItemProc(item, event, data, this);
    const auto* n = static_cast<const GsUIF::SNotify*>(data);
    if (!n->item || n->item->GetParent() != root) return 0;
    // Ids map to entries by subtraction: id 8 is entry 2, while the bar's ids below 6 turn
    // negative and drop out.
    const int i = n->item->GetId() - kFirstEntry;
    if (i < 0 || i >= entryCount) return 0;
    SEntry& e = entries[static_cast<std::size_t>(i)];
    // Kept because AppendixApplyNotify overwrites the state; a change back to normal is how a lost
    // focus is recognised below.
    const int before = e.state;
    const int kind = AppendixApplyNotify(n->code, &e.state, &res->byMouse);
    if (kind == kAppendixFocusEvent) {
        focus.Set(n->item->GetId());
        RequestSystemSe(0);
        // A locked scene shows no title, so its name is not given away.
        ShowTitle(e.unlocked ? e.row->title : nullptr);
    } else if (kind == 0 && e.state == kAppendixNormal && before != kAppendixNormal) {
        // The title goes with the focus at once.
        title = nullptr;
        titleChanged = 0;
        titleField->Clear();
    } else if (kind == kAppendixDecideEvent && state == 3) {
        // The test for state 3 above keeps a second decision during the fade from swapping the
        // chosen scene. A locked entry gives the sound and nothing more.
        if (e.unlocked) {
            chosen = e.row;
            state = 4;
        }
        RequestSystemSe(1);
    }
    return 0;
}

HRESULT CTWork_AppendixRm::DrawScreen() {
    CVTexture* screen = videos[Mode1() ? 0 : 1];
    AppendixDrawPart(screen, 0, 0, 800, 600, 0, 0);
    for (int i = 0; i < entryCount; ++i) {
        const SEntry& e = entries[static_cast<std::size_t>(i)];
        const LONG x = e.item->GetAbsX(), y = e.item->GetAbsY();
        if (e.unlocked) AppendixDrawPart(screen, e.thumbnail.left, e.thumbnail.top, kThumbWidth, kThumbHeight, x, y);
        // The 183 x 140 frame surrounds the thumbnail.
        const LONG fx = x - 3, fy = y - 4;
        // Each entry gets the base frame, locked ones too, and the focused or pressed frame goes
        // over it. Around a 176 x 132 thumbnail the frame leaves 3 pixels left and 4 right, and 4
        // above and below.
        AppendixDrawPart(screen, 550, 602, 183, 140, fx, fy);
        if (e.state == kAppendixFocused) AppendixDrawPart(screen, 184, 602, 183, 140, fx, fy);
        if (e.state == kAppendixPressed) AppendixDrawPart(screen, 367, 602, 183, 140, fx, fy);
        if (e.isNew) AppendixDrawPart(screen, 743, 607, 47, 21, x + 125, y + 112);
    }
    if (title && titleField) {
        const HRESULT hr = titleField->Draw(255);
        if (FAILED(hr)) return hr;
    }
    bar.Draw();
    return S_OK;
}
