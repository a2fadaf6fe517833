/*
 * Shows pages of track buttons and plays the chosen track after the current music has faded out.
 * Item events do little themselves: they set the button look and move the state number, and
 * RunState then does the slow work, such as rebuilding a page (7), waiting for silence (6) or
 * closing (8 and 9). State 5 is the one that takes input. While a change is under way the focus is
 * locked and the root item disabled, and the state that finishes the change must undo both.
 */
#include "Game/AppendixPart/AppendixBgm.h"

#include "Common/MainWindow/MainWindow.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/StaticSe.h"
#include "Game/AppendixPart/ExtraCommon.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

using GsUIF::CItem;

namespace {

constexpr const char* kScreenFile = "ApxBgm.4ag";
constexpr const char* kTitleFile = "ApxBgmTitle.4ag";
constexpr LONG kTitleStripY = 700;
constexpr LONG kButtonWidth = 348, kButtonHeight = 38;
constexpr DWORD kStopFadeMs = 100;

constexpr SAppendixBgmPage kPages[kAppendixBgmPages] = {
    {14, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    {14, {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}},
    // The ninth button plays the eighth's track again.
    {9, {29, 30, 31, 32, 33, 34, 35, 36, 36}},
};

}  // namespace

// Returns a pointer into the static table, so the caller does not own it and it stays valid. A
// negative page gives null too.
const SAppendixBgmPage* GetAppendixBgmPage(int page) {
    if (page < 0 || page >= kAppendixBgmPages) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    return &kPages[page];
}

CTWork_AppendixBgm::~CTWork_AppendixBgm() {
    RemoveButtons();
    AppendixDeleteVideo(&video);
    system.Release();
}

HRESULT CreateAppendixBgmTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CAppendixCommonRes* res) {
    return CreateAppendixScreen<CTWork_AppendixBgm>(ownerSlot, parent, res);
}

HRESULT CTWork_AppendixBgm::SetupScreen() {
    bar.SetPageCount(kAppendixBgmPages);
    HRESULT hr = AppendixLoadImage(&system, &video, kScreenFile, 0, true);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    page = 0;
    return BuildPage();
}

// Clears each slot as well as removing its item, so a second call finds nothing to remove. With
// buttonCount at 0, drawing and event handling skip the slots.
void CTWork_AppendixBgm::RemoveButtons() {
    for (SButton& b : buttons) {
        if (b.item && control) control->RemoveItem(b.item);
        b = SButton{};
    }
    buttonCount = 0;
}

// Replaces the buttons and titles with those of the current page. buttonCount is set only after
// the whole loop has succeeded, so DrawScreen does not meet a slot without an item when a button
// cannot be created; the buttons made until then stay in their slots for the next RemoveButtons.
HRESULT CTWork_AppendixBgm::BuildPage() {
    RemoveButtons();
    const SAppendixBgmPage* p = GetAppendixBgmPage(page);
    if (!p) return E_FAIL;
    if (p->count > kAppendixBgmPageTracks) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    if (p->count <= 0) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    for (int i = 0; i < p->count; ++i) {
        DWORD links[4];
        AppendixGridLinks(links, i, p->count, 2, kFirstButton, 1, static_cast<DWORD>(bar.FirstBarItem()));
        SButton& b = buttons[static_cast<std::size_t>(i)];
        // Two columns filled row by row: button 5 is in column 1 of row 2, at x 32 + 386 = 418 and
        // y 64 + 120 = 184.
        b.item = CreateButton(static_cast<WORD>(kFirstButton + i), 32 + 386 * (i % 2), 64 + 60 * (i / 2), kButtonWidth,
                              kButtonHeight, links);
        if (!b.item) return E_FAIL;
        b.track = p->tracks[static_cast<std::size_t>(i)];
        // The titles lie in the same two-column order in the texture, one pixel in from each 350
        // by 40 cell. Title 5 starts at x 351 and y 700 + 1 + 80 = 781.
        const LONG left = 1 + 350 * (i % 2), top = kTitleStripY + 1 + 40 * (i / 2);
        b.title = {left, top, left + kButtonWidth, top + kButtonHeight};
    }
    buttonCount = p->count;
    HRESULT hr = bar.SetPage(page);
    if (FAILED(hr)) return hr;
    bar.SetLinks(static_cast<DWORD>(kFirstButton + buttonCount - 1), kFirstButton);
    // The titles go into the texture that already holds the screen picture, from row 700 down, so
    // each page overwrites the titles of the page before.
    hr = AppendixLoadImage(&system, &video, kTitleFile, static_cast<DWORD>(page), false, 0, kTitleStripY);
    return FAILED(hr) ? TraceHr(hr, TQ_HERE, kLogError, "error") : S_OK;
}

void CTWork_AppendixBgm::Reopen() {
    root->Enable(true);
    PlaceFocus(kFirstButton);
    focus.Unlock();
}

void CTWork_AppendixBgm::Choose(int i) {
    SButton& b = buttons[static_cast<std::size_t>(i)];
    b.state = kAppendixFocused;
    // A track that is already playing is left alone, so deciding it twice does not restart it.
    if (IsBgmChannelPlaying(b.track)) {
        RequestSystemSe(0);
        return;
    }
    focus.Lock();
    root->Enable(false);
    StopBgmExcept(b.track, kStopFadeMs);
    chosenTrack = b.track;
    // The new track is not started here: state 6 waits until the old music has faded out, and the
    // screen takes no input until then.
    state = 6;
    RequestSystemSe(1);
}

HRESULT CTWork_AppendixBgm::RunState(DWORD) {
    switch (state) {
    case 1:
    case 2: return SetState(state + 1);
    case 3: ShowTask(task); return SetState(4);
    case 4:
        if (!OpenWhenFadeEnded(kFirstButton)) return S_OK;
        focus.Unlock();
        return SetState(5);
    case 5: {
        if (TakeCancel()) return SetState(8);
        const CInputPlus& input = MainInput();
        const int step = input.IsTrigger(kAppendixKeyPrevPage) ? -1 : input.IsTrigger(kAppendixKeyNextPage) ? 1 : 0;
        // The first and the last page ignore the key that would leave them.
        if (step && page + step >= 0 && page + step < kAppendixBgmPages) {
            focus.Lock();
            root->Enable(false);
            RequestSystemSe(1);
            page += step;
            return SetState(7);
        }
        return S_OK;
    }
    case 6: {
        if (IsBgmPlaying()) return S_OK;
        PlayBgmTrack(chosenTrack, 1);
        root->Enable(true);
        PlaceFocus(kFirstButton);
        // Choose forced the decided button to the focused look. If the focus has landed elsewhere,
        // that button would stay lit beside the real one, so it is set back to normal.
        const CItem* focused = control->GetFocusItem();
        for (SButton& b : buttons)
            if (b.item && b.item != focused && (b.state == kAppendixFocused || b.state == kAppendixPressed))
                b.state = kAppendixNormal;
        focus.Unlock();
        return SetState(5);
    }
    case 7: {
        const HRESULT hr = BuildPage();
        if (FAILED(hr)) return hr;
        Reopen();
        return SetState(5);
    }
    case 8: CloseA(); return SetState(9);
    case 9: CloseB(); return S_OK;
    default: return S_OK;
    }
}

int CTWork_AppendixBgm::OnItemEvent(CItem* item, int event, void* data) {
    int answer = 0;
    if (bar.EventProc(control, event, data, root, &answer)) {
        const int choice = TakeBarChoice();
        // The bar answers with one number for two things: 5 and up is a page (6 is page 1), while
        // 0 to 4 is the result the screen closes with.
        if (choice >= 5) {
            page = choice - 5;
            state = 7;
        } else if (choice >= 0) {
            result = choice;
            state = 8;
        }
        return answer;
    }
    if (event != GsUIF::kEventNotify || !data) return GsUIF::DefaultItemProc(item, event, data, this);
    const auto* n = static_cast<const GsUIF::SNotify*>(data);
    if (!n->item || n->item->GetParent() != root) return 0;
    const int i = n->item->GetId() - kFirstButton;
    if (i < 0 || i >= buttonCount) return 0;
    const int kind = AppendixApplyNotify(n->code, &buttons[static_cast<std::size_t>(i)].state, &res->byMouse);
    // While the focus is locked the button look still follows the event, but no focus is recorded
    // and no sound is played.
    if (kind == kAppendixFocusEvent && !focus.IsLocked()) {
        focus.Set(n->item->GetId());
        RequestSystemSe(0);
    }
    if (kind == kAppendixDecideEvent && state == 5) Choose(i);
    return 0;
}

HRESULT CTWork_AppendixBgm::DrawScreen() {
    AppendixDrawPart(video, 1, 1, 800, 600, 0, 0);
    for (int i = 0; i < buttonCount; ++i) {
        const SButton& b = buttons[static_cast<std::size_t>(i)];
        const LONG x = b.item->GetAbsX(), y = b.item->GetAbsY();
        // Drawn from back to front: frame, highlight, title, playing mark. The mark depends on the
        // track and not on the button, so on the last page the eighth and ninth buttons, both
        // track 36, show it together.
        AppendixDrawPart(video, 1, 603, 350, 40, x - 1, y - 1);
        if (b.state == kAppendixFocused || b.state == kAppendixPressed)
            AppendixDrawPart(video, 353, 603, kButtonWidth, kButtonHeight, x, y);
        AppendixDrawPart(video, b.title.left, b.title.top, kButtonWidth, kButtonHeight, x, y);
        if (IsBgmChannelPlaying(b.track)) AppendixDrawPart(video, 703, 603, 39, 59, x - 15, y - 15);
    }
    bar.Draw();
    return S_OK;
}
