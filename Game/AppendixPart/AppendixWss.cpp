/*
 * Lets the player hear system voices by character and event row, register one with the system or
 * save it to a file. Decide handles preview and stop at once, while a character change,
 * registering and saving set a state that RunState carries out on later runs. The members current
 * and selectedRow say which voice is meant throughout. The focus is locked when such an action
 * begins and unlocked by Reopen when it ends, so the remembered item survives it.
 */
#include "Game/AppendixPart/AppendixWss.h"

#include "Common/MainWindow/MainWindow.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/UserInterface/MessageDialog.h"
#include "Common/UserInterface/QueryDialog.h"
#include "Game/AppendixPart/SystemVoiceExport.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

using GsUIF::CItem;

namespace {

constexpr const char* kScreenFile = "ApxWss.4ag";
constexpr LONG kEventWidth = 235, kEventHeight = 37;
constexpr LONG kActionWidth = 120, kActionHeight = 40, kActionY = 64;
constexpr LONG kCharacterWidth = 180, kCharacterHeight = 30;

// Row i stands in column i % 2, so the voice numbers in first place run 0 to 6 down the left and 7
// to 13 down the right. The second number is the event to register for; -1 means there is none,
// which disables the register button for that row.
constexpr SWssEventRow kRows[kWssEventRows] = {
    {0, 0, 15, 5, 804, 0, 169, 26, 0},    {7, 8, 15, 5, 804, 179, 156, 27, 0}, {1, 1, 15, 5, 804, 26, 165, 26, 0},
    {8, -1, 15, 5, 804, 206, 111, 27, 0}, {2, 3, 15, 5, 804, 52, 195, 26, 0},  {9, -1, 15, 5, 804, 233, 84, 27, 0},
    {3, 4, 15, 5, 804, 78, 192, 25, 0},   {10, -1, 15, 5, 804, 260, 83, 26, 0}, {4, 2, 15, 5, 804, 103, 209, 26, 0},
    {11, -1, 15, 5, 804, 286, 176, 25, 0}, {5, 5, 15, 5, 804, 129, 154, 24, 0}, {12, -1, 15, 5, 804, 311, 131, 25, 0},
    {6, 9, 15, 5, 804, 153, 130, 26, 0},  {13, -1, 15, 5, 804, 336, 87, 25, 0},
};

// The screen image's buttons: play, stop, register, save as in rows from y 680 and the character
// buttons in rows from y 842, one column per state (normal, focused, pressed, disabled).
constexpr AppendixImageTable ActionTable(int k) {
    // Register is k = 2: y = 680 + 40 * 2 = 760, with its four states at x 0, 120, 240 and 360.
    const LONG y = 680 + kActionHeight * k;
    const POINT sources[4] = {{0, y}, {kActionWidth, y}, {2 * kActionWidth, y}, {3 * kActionWidth, y}};
    return MakeAppendixImageTable(kActionWidth, kActionHeight, sources);
}
constexpr AppendixImageTable CharacterTable(int c) {
    const LONG y = 842 + kCharacterHeight * c;
    const POINT sources[4] = {{0, y}, {kCharacterWidth, y}, {2 * kCharacterWidth, y}, {3 * kCharacterWidth, y}};
    return MakeAppendixImageTable(kCharacterWidth, kCharacterHeight, sources);
}
constexpr AppendixImageTable kActionTables[4] = {ActionTable(0), ActionTable(1), ActionTable(2), ActionTable(3)};
constexpr AppendixImageTable kCharacterTables[kWssMaxCharacters] = {CharacterTable(0), CharacterTable(1),
                                                                    CharacterTable(2), CharacterTable(3),
                                                                    CharacterTable(4), CharacterTable(5)};

// The remainder of a negative number is negative or zero in C++, so n is added and the remainder
// taken again: Wrap(-1, 4) goes -1, 3, 3. The count n must be above 0.
DWORD Wrap(int i, int n) { return static_cast<DWORD>((i % n + n) % n); }

}  // namespace

const SWssEventRow& GetWssEventRow(int row) { return kRows[Wrap(row, kWssEventRows)]; }

CTWork_AppendixWss::~CTWork_AppendixWss() {
    // Stop is followed by a wait for the end of playback, since the preview object is destroyed
    // with this work.
    if (preview.IsActive()) {
        preview.Stop();
        preview.Wait(INFINITE);
    }
    RemoveEvents();
    for (SCharacterButton& b : characters)
        if (b.item && control) control->RemoveItem(b.item);
    for (SActionButton& b : actions)
        if (b.item && control) control->RemoveItem(b.item);
    for (CVTexture*& v : video) AppendixDeleteVideo(&v);
    for (CSTexture& s : system) s.Release();
}

HRESULT CreateAppendixWssTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CAppendixCommonRes* res) {
    return CreateAppendixScreen<CTWork_AppendixWss>(ownerSlot, parent, res);
}

CTexture* CTWork_AppendixWss::Screen() const { return video[GetApplicationMode() == 1 ? 0 : 1]; }

HRESULT CTWork_AppendixWss::SetupScreen() {
    for (DWORD i = 0; i < 2; ++i) {
        const HRESULT hr = AppendixLoadImage(&system[i], &video[i], kScreenFile, i, true);
        if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    characterCount = GetApplicationMode() == 1 ? 3 : kWssMaxCharacters;
    current = 0;
    for (int k = 0; k < 4; ++k) {
        // Links are up, down, left, right. Down leads to the id after the last character button,
        // and left and right go round the four actions: left of the first is Wrap(-1, 4) = 3, the
        // fourth.
        const DWORD links[4] = {static_cast<DWORD>(bar.FirstBarItem()), kFirstCharacter + static_cast<DWORD>(characterCount),
                                kPlay + Wrap(k - 1, 4), kPlay + Wrap(k + 1, 4)};
        SActionButton& b = actions[static_cast<std::size_t>(k)];
        b.item = CreateButton(static_cast<WORD>(kPlay + k), 271 + 134 * k, kActionY, kActionWidth, kActionHeight, links);
        if (!b.item) return E_FAIL;
        b.table = &kActionTables[k];
    }
    for (int c = 0; c < characterCount; ++c) {
        // Up and down go round the characters; left enters the event grid at its last item and
        // right at its first.
        const DWORD links[4] = {kFirstCharacter + Wrap(c - 1, characterCount), kFirstCharacter + Wrap(c + 1, characterCount),
                                static_cast<DWORD>(FirstEventId() + kWssEventRows - 1), FirstEventId()};
        SCharacterButton& b = characters[static_cast<std::size_t>(c)];
        b.item = CreateButton(static_cast<WORD>(kFirstCharacter + c), 48, 128 + 48 * c, kCharacterWidth,
                              kCharacterHeight, links);
        if (!b.item) return E_FAIL;
        b.table = &kCharacterTables[c];
    }
    selectedRow = 0;
    // Row 0 starts selected without being played, so register and save as have a voice before the
    // first choice.
    actions[2].disabled = kRows[0].event < 0;
    return BuildEvents();
}

void CTWork_AppendixWss::RemoveEvents() {
    for (SEventButton& b : events) {
        if (b.item && control) control->RemoveItem(b.item);
        // Clearing the whole entry drops the pointer to the removed item and returns the state to
        // normal. DrawScreen uses the items unchecked, so BuildEvents has to fill them again
        // before the next draw.
        b = SEventButton{};
    }
}

// Rebuilds the grid because its sideways links depend on the current character; ids, places and
// labels stay the same. Also serves as the first build during set-up.
HRESULT CTWork_AppendixWss::BuildEvents() {
    RemoveEvents();
    const DWORD character = kFirstCharacter + static_cast<DWORD>(current);
    for (int i = 0; i < kWssEventRows; ++i) {
        DWORD links[4];
        AppendixGridLinks(links, i, kWssEventRows, 2, FirstEventId(), kRegister, static_cast<DWORD>(bar.FirstBarItem()));
        // The outer columns lead sideways to the current character's button.
        if (i % 2 == 0) links[2] = character;
        else links[3] = character;
        SEventButton& b = events[static_cast<std::size_t>(i)];
        b.item = CreateButton(static_cast<WORD>(FirstEventId() + i), 271 + 268 * (i % 2), 119 + 48 * (i / 2), kEventWidth,
                              kEventHeight, links);
        if (!b.item) return E_FAIL;
    }
    // From the bar, up reaches the last event and down the first.
    bar.SetLinks(static_cast<DWORD>(FirstEventId() + kWssEventRows - 1), FirstEventId());
    return S_OK;
}

// The unlock comes last: a focus event raised while the focus is being placed then neither
// replaces the remembered item nor plays a sound.
void CTWork_AppendixWss::Reopen() {
    root->Enable(true);
    PlaceFocus(FirstEventId());
    focus.Unlock();
}

void CTWork_AppendixWss::Preview() {
    char archive[MAX_PATH * 2];
    if (!MakeSystemVoicePath(archive, sizeof archive, -1, -1)) return;
    // The content index is made from the row's voice number, not its place in the grid: row 1
    // plays voice 7.
    const DWORD index = static_cast<DWORD>(SystemVoiceContent(current, kRows[selectedRow].voice));
    const int code = PlayPreviewSound(&preview, archive, index, g_GameSystemInf.GetVolume(2), false);
    if (code != 0) ShowSoundErrorBox(code, archive, index, "音声", 0);
}

void CTWork_AppendixWss::SwitchCharacter(int to) {
    // Takes effect at once for drawing and preview. The event items are rebuilt in state 6 instead
    // of here, so they are not removed while one of the control's events is still being handled.
    current = to;
    focus.Lock();
    root->Enable(false);
    state = 6;
    RequestSystemSe(1);
}

void CTWork_AppendixWss::Decide(WORD id) {
    switch (id) {
    case kPlay: Preview(); return;
    case kStop: {
        // Read before the stop, because afterwards it could no longer tell whether something was
        // playing; the sound depends on it.
        const bool playing = preview.IsActive();
        preview.Stop();
        preview.Wait(INFINITE);
        RequestSystemSe(playing ? 1 : 0);
        return;
    }
    case kRegister:
        // The disabled button can still take the focus, so the refusal happens here.
        if (actions[2].disabled) {
            RequestSystemSe(0);
            return;
        }
        focus.Lock();
        // Leaving state 5 also shuts out further decisions, since OnItemEvent calls Decide in that
        // state alone.
        state = 7;
        RequestSystemSe(1);
        return;
    case kSaveAs:
        focus.Lock();
        state = 11;
        RequestSystemSe(1);
        return;
    default: break;
    }
    const int c = id - kFirstCharacter;
    if (c >= 0 && c < characterCount) {
        if (c == current) RequestSystemSe(0);
        else SwitchCharacter(c);
        return;
    }
    const int row = id - FirstEventId();
    if (row < 0 || row >= kWssEventRows) return;
    // Choosing a row also plays it, and the row stays selected for the play, register and save as
    // buttons.
    selectedRow = row;
    actions[2].disabled = kRows[row].event < 0;
    Preview();
}

HRESULT CTWork_AppendixWss::RunState(DWORD) {
    switch (state) {
    case 1:
    case 2: return SetState(state + 1);
    case 3: ShowTask(task); return SetState(4);
    case 4:
        if (!OpenWhenFadeEnded(FirstEventId())) return S_OK;
        focus.Unlock();
        return SetState(5);
    case 5: {
        if (TakeCancel()) return SetState(14);
        const CInputPlus& input = MainInput();
        const int step = input.IsTrigger(kAppendixKeyPrevPage) ? -1 : input.IsTrigger(kAppendixKeyNextPage) ? 1 : 0;
        if (step) {
            // Marks the input as not from the mouse, so that PlaceFocus, called through Reopen in
            // state 6, may set the focus again.
            res->byMouse = 0;
            // Paging goes round: from character 0 of three, the previous page gives Wrap(-1, 3) =
            // 2.
            SwitchCharacter(static_cast<int>(Wrap(current + step, characterCount)));
        }
        return S_OK;
    }
    case 6: {
        // The old event items are gone after this, so the focus has to be placed anew on the items
        // that replaced them.
        const HRESULT hr = BuildEvents();
        if (FAILED(hr)) return hr;
        Reopen();
        return SetState(5);
    }
    case 7:
    case 11: return SetState(state + 1);
    case 8: {
        // With the folder choice switched on no question is asked and the answer stays 1.
        // Otherwise it starts at 0 and the dialog writes to it through the pointer; it is a member
        // because state 9 reads it in a later run.
        answer = 1;
        if (!g_GameSystemInf.IsVoiceExportFolderChoice()) {
            answer = 0;
            const DWORD style = g_GameSystemInf.IsDefaultFocusOn() ? 0x121 : 0x101;
            const HRESULT hr = QueryDialogInter_Create(nullptr, &answer, &res->byMouse, "ＷＳＳを設定します。\nよろしいですか？",
                                                       "はい", "いいえ", style, 0);
            if (FAILED(hr)) return hr;
            if (hr == 1) answer = 1;  // the confirmation is switched off
        }
        return SetState(9);
    }
    case 9:
        if (answer) {
            const SWssEventRow& row = kRows[selectedRow];
            // The completion message depends on success, but state 10 reopens the screen after a
            // refusal or a failed export as well.
            if (ExportAndRegisterSystemVoice(current, row.voice, row.event, !g_GameSystemInf.IsVoiceExportFolderChoice())) {
                const HRESULT hr = MessageDialogInter_Create(nullptr, &res->byMouse, "設定完了", 20);
                if (FAILED(hr)) return hr;
            }
        }
        return SetState(10);
    case 10:
    case 13: Reopen(); return SetState(5);
    // Saving asks no confirmation here, and its outcome does not change the way back.
    case 12: SaveSystemVoiceAs(current, kRows[selectedRow].voice); return SetState(13);
    case 14: CloseA(); return SetState(15);
    case 15: CloseB(); return S_OK;
    default: return S_OK;
    }
}

int CTWork_AppendixWss::OnItemEvent(CItem* item, int event, void* data) {
    int answerCode = 0;
    if (bar.EventProc(control, event, data, root, &answerCode)) {
        const int choice = TakeBarChoice();
        // The leave and the three screens pass; page choices from 5 up are ignored.
        if (choice >= 0 && choice < 5) {
            result = choice;
            state = 14;
        }
        return answerCode;
    }
    if (event != GsUIF::kEventNotify || !data) return GsUIF::DefaultItemProc(item, event, data, this);
    const auto* n = static_cast<const GsUIF::SNotify*>(data);
    if (!n->item || n->item->GetParent() != root) return 0;
    const WORD id = n->item->GetId();
    int* buttonState = nullptr;
    // The ids form three runs in a row: actions, characters, events. The bar's ids lie below them
    // and find no state here.
    if (id >= kPlay && id < kFirstCharacter) buttonState = &actions[id - kPlay].state;
    else if (id >= kFirstCharacter && id < FirstEventId()) buttonState = &characters[id - kFirstCharacter].state;
    else if (id >= FirstEventId() && id < FirstEventId() + kWssEventRows) buttonState = &events[id - FirstEventId()].state;
    if (!buttonState) return 0;
    const int kind = AppendixApplyNotify(n->code, buttonState, &res->byMouse);
    // The button's state follows the input even under a lock, but the remembered item and the
    // sound do not.
    if (kind == kAppendixFocusEvent && !focus.IsLocked()) {
        focus.Set(id);
        RequestSystemSe(0);
    }
    if (kind == kAppendixDecideEvent && state == 5) Decide(id);
    return 0;
}

HRESULT CTWork_AppendixWss::DrawScreen() {
    CTexture* screen = Screen();
    AppendixDrawPart(screen, 0, 0, 800, 600, 0, 0);
    for (int c = 0; c < characterCount; ++c) {
        const SCharacterButton& b = characters[static_cast<std::size_t>(c)];
        // The current character is drawn pressed whatever its own state, which marks whose voices
        // are in use.
        AppendixDrawItem(screen, b.item, *b.table, c == current ? kAppendixPressed : b.state);
    }
    for (int i = 0; i < kWssEventRows; ++i) {
        const SEventButton& b = events[static_cast<std::size_t>(i)];
        const LONG x = b.item->GetAbsX(), y = b.item->GetAbsY();
        AppendixDrawPart(screen, 788, 601, kEventWidth, kEventHeight, x, y);
        // Focused and pressed look alike here, and the selected row has no mark of its own.
        if (b.state == kAppendixFocused || b.state == kAppendixPressed)
            AppendixDrawPart(screen, 788, 638, kEventWidth, kEventHeight, x, y);
        const SWssEventRow& r = kRows[i];
        AppendixDrawPart(screen, r.sourceX, r.sourceY, r.width, r.height, x + r.labelX, y + r.labelY);
    }
    for (const SActionButton& b : actions) {
        // A disabled register button keeps its focus visible: lit, it is drawn in its focused or
        // pressed image at about half opacity (128 of 255), otherwise in the disabled image.
        const bool lit = b.state == kAppendixFocused || b.state == kAppendixPressed;
        if (!b.disabled) AppendixDrawItem(screen, b.item, *b.table, b.state);
        else if (lit) AppendixDrawItem(screen, b.item, *b.table, b.state, 128);
        else AppendixDrawItem(screen, b.item, *b.table, kAppendixDisabled);
    }
    bar.Draw();
    return S_OK;
}
