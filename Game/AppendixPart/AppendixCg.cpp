/*
 * Holds the CG tables, the thumbnail list and the full-size viewer opened from it. The list is
 * built from tab to page to thumbnails, and two save flags per CG decide what is shown: the first
 * unlocks it, the second records that it was viewed. Deciding a thumbnail stores its index and
 * moves the list to the states that create the viewer task; the list then waits in state 10 until
 * that task is gone. The viewer keeps a pointer to the list, draws its panel from the list's
 * second image and rebuilds the list's page on leaving, so the list must outlive it.
 */
#include "Game/AppendixPart/AppendixCg.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

using GsUIF::CItem;

// ---- the CG data ----

namespace {

// The numbers are copied without a bound, so a list must not be longer than the cgs array. Slots
// it does not fill keep their default.
SAppendixCgEntry Entry(int type, std::initializer_list<DWORD> cgs) {
    SAppendixCgEntry e;
    e.type = type;
    std::copy(cgs.begin(), cgs.end(), e.cgs.begin());
    return e;
}

// The game's tables, one per tab: CG n is background picture n - 1 of "bg0000.4ag" (1 the scroll,
// 2 the flash, 3 the room, 4 the evening, 5 the field); thumbnails in "ApxCgThumb.4ag".
const std::vector<SAppendixCgData>& GameTables() {
    static const std::vector<SAppendixCgData> tables = {
        {{{0, {Entry(0, {3}), Entry(0, {3, 4}), Entry(1, {3, 4}), Entry(0, {1})}},
          {1, {Entry(0, {5}), Entry(0, {2})}}}},
        {{{2, {Entry(0, {4}), Entry(0, {5, 3}), Entry(0, {2})}}}},
        {{{3, {Entry(0, {5}), Entry(2, {4, 5})}}}},
    };
    return tables;
}

std::vector<SAppendixCgData> g_TestTables;

}  // namespace

// An empty span brings the game's own tables back. An open list keeps pointers into the table, so
// the tables must not be exchanged while one is open.
void SetAppendixCgTables(std::span<const SAppendixCgData> tables) { g_TestTables.assign(tables.begin(), tables.end()); }

// Null for a tab outside the table; otherwise the pointer refers to static storage that the caller
// does not own.
const SAppendixCgData* GetAppendixCgData(int tab) {
    const std::vector<SAppendixCgData>& tables = g_TestTables.empty() ? GameTables() : g_TestTables;
    if (tab < 0 || static_cast<std::size_t>(tab) >= tables.size()) return nullptr;
    return &tables[static_cast<std::size_t>(tab)];
}

int AppendixCgNumberCount(const SAppendixCgEntry& e) {
    // The slots end the list even without a 0.
    int n = 0;
    while (n < kAppendixCgSlots && e.cgs[static_cast<std::size_t>(n)] != 0) ++n;
    return n;
}

// Types 1 and 2 build one picture from two CG numbers, stacked one below the other in the viewer;
// other types use one number per picture.
int AppendixCgParts(const SAppendixCgEntry& e) { return e.type == 1 || e.type == 2 ? 2 : 1; }

// The numbers {3, 4} make two pictures in type 0 but a single one in type 1. An odd number in a
// two-part entry is logged and dropped: 3 numbers give 3 / 2 = 1 picture.
int AppendixCgPictureCount(const SAppendixCgEntry& e) {
    const int n = AppendixCgNumberCount(e), parts = AppendixCgParts(e);
    if (n % parts) Trace(TQ_HERE, kLogError, "error");
    return n / parts;
}

namespace {
// The parts of a picture lie side by side in the list: for a two-part entry, picture 1 part 0 is
// slot 1 * 2 + 0 = 2. The caller checks the picture range.
DWORD PartOf(const SAppendixCgEntry& e, int picture, int part) {
    return e.cgs[static_cast<std::size_t>(picture * AppendixCgParts(e) + part)];
}
}  // namespace

// A picture counts as unlocked only when each of its parts is, so a two-part picture with one flag
// set stays closed.
bool AppendixCgPictureUnlocked(const SAppendixCgEntry& e, int picture) {
    if (picture < 0 || picture >= AppendixCgPictureCount(e)) return false;
    for (int p = 0; p < AppendixCgParts(e); ++p)
        if (!GlobalSave_IsSceneFlagSet(PartOf(e, picture, p))) return false;
    return true;
}

// One unlocked part that has not been viewed is enough, so a half-unlocked picture can be new and
// still locked. The list therefore shows the mark only on an available entry.
bool AppendixCgPictureNew(const SAppendixCgEntry& e, int picture) {
    if (picture < 0 || picture >= AppendixCgPictureCount(e)) return false;
    for (int p = 0; p < AppendixCgParts(e); ++p) {
        const DWORD cg = PartOf(e, picture, p);
        if (GlobalSave_IsSceneFlagSet(cg) && !GlobalSave_IsSceneFlag2Set(cg)) return true;
    }
    return false;
}

// ---- the list ----

namespace {

constexpr LONG kTabWidth = 221, kTabHeight = 75;

// Gives the source position of a tab for each button state. In mode 1 the states are stacked 75
// pixels apart and the tabs lie side by side: tab 2 is at x 442 and y 601, 676 and 751. In the
// other mode the six tabs fill the free places of the image, so their positions are listed one by
// one. Entries past the third stay zero.
AppendixImageTable TabTable(int mode, int k) {
    auto three = [](POINT a, POINT b, POINT c) {
        AppendixImageTable t{};
        const POINT s[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) t[static_cast<std::size_t>(i)] = {0, 0, s[i].x, s[i].y, kTabWidth, kTabHeight, 0};
        return t;
    };
    auto column = [&](LONG x) { return three({x, 601}, {x, 676}, {x, 751}); };
    if (mode == 1) return column(221 * k);
    switch (k) {
    case 0: return column(221);
    case 1: return three({0, 826}, {0, 901}, {221, 826});
    case 2: return column(442);
    case 3: return column(0);
    case 4: return three({221, 901}, {442, 826}, {442, 901});
    default: return three({663, 751}, {663, 826}, {663, 901});
    }
}

struct SThumbLayout {
    LONG x, y, width, height;
};
// In mode 1 the thumbnails form rows of four: number 5 is in column 1 of row 1, at x 258 + 132 =
// 390 and y 111 + 102 = 213.
SThumbLayout ThumbAt(int mode, int j) {
    if (mode == 1) return {258 + 132 * (j % 4), 111 + 102 * (j / 4), 123, 92};
    return {321 + 210 * (j % 4), 232, 176, 132};
}
// The thumbnail image has two columns where the mode 1 screen has four. Number 5 is therefore in
// column 1 of row 2 there, with its corner at x 125 and y 1 + 186 = 187.
RECT ThumbSource(int mode, int j) {
    if (mode == 1) {
        const LONG l = 1 + 124 * (j % 2), t = 1 + 93 * (j / 2);
        return {l, t, l + 123, t + 92};
    }
    const POINT s[4] = {{1, 1}, {176, 1}, {1, 136}, {176, 136}};
    const POINT p = s[j % 4];
    return {p.x, p.y, p.x + 176, p.y + 132};
}

// Folds each application mode other than 1 into 2, so the layout code has just two cases to
// handle.
int Mode() { return GetApplicationMode() == 1 ? 1 : 2; }

}  // namespace

CTWork_AppendixCg::~CTWork_AppendixCg() {
    // The viewer goes first, because it uses this object's images and page through its list
    // pointer.
    ResetTask(viewerTask);
    RemoveThumbs();
    for (STab& t : tabs)
        if (t.item && control) control->RemoveItem(t.item);
    for (std::size_t i = 0; i < videos.size(); ++i) {
        AppendixDeleteVideo(&videos[i]);
        systems[i].Release();
    }
    AppendixDeleteVideo(&thumbVideo);
    thumbSystem.Release();
}

HRESULT CreateAppendixCgTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CAppendixCommonRes* res) {
    return CreateAppendixScreen<CTWork_AppendixCg>(ownerSlot, parent, res);
}

// Image 0 is the screen of mode 1 and image 2 that of the other mode; image 1 is left for the
// viewer's panel.
CVTexture* CTWork_AppendixCg::ScreenImage() const { return videos[Mode() == 1 ? 0 : 2]; }

// Loads the images, makes the tab buttons once for the life of the screen and then builds the
// first tab. Each tab must have data with at least one page, or the setup fails.
HRESULT CTWork_AppendixCg::SetupScreen() {
    HRESULT hr = S_OK;
    for (DWORD i = 0; SUCCEEDED(hr) && i < 3; ++i) hr = AppendixLoadImage(&systems[i], &videos[i], kScreenFile, i, true);
    if (SUCCEEDED(hr)) hr = thumbSystem.Create(&g_Graphics, 1024, static_cast<D3DFORMAT>(0));
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    currentTab = 0;
    currentPage = 0;
    const int mode = Mode();
    tabCount = mode == 1 ? 3 : 6;
    for (int k = 0; k < tabCount; ++k) {
        STab& t = tabs[static_cast<std::size_t>(k)];
        t.index = k;
        t.data = GetAppendixCgData(k);
        if (!t.data || t.data->pages.empty()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        t.table = TabTable(mode, k);
        // The tabs are chained upwards and downwards: the first leads up to item 1 and the last
        // down to the bar. Both sideways links start at the first thumbnail and are corrected by
        // BuildPage for each page.
        const DWORD up = k == 0 ? 1 : static_cast<DWORD>(6 + k - 1);
        const DWORD down = k == tabCount - 1 ? static_cast<DWORD>(bar.FirstBarItem()) : static_cast<DWORD>(6 + k + 1);
        const DWORD links[4] = {up, down, FirstThumbId(), FirstThumbId()};
        t.item = CreateButton(static_cast<WORD>(6 + k), 22, (mode == 1 ? 126 : 62) + kTabHeight * k, kTabWidth,
                              kTabHeight, links);
        if (!t.item) return E_FAIL;
    }
    return BuildTab();
}

// Takes over the data of the current tab and then builds its page. currentPage is clamped rather
// than reset, because TurnPage may ask for the last page of the new tab. The bar must know the
// page count before BuildPage sets the page on it.
HRESULT CTWork_AppendixCg::BuildTab() {
    const STab& t = tabs[static_cast<std::size_t>(currentTab)];
    if (!t.data || t.data->pages.empty()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    currentData = t.data;
    pageCount = static_cast<int>(currentData->pages.size());
    currentPage = std::clamp(currentPage, 0, pageCount - 1);
    bar.SetPageCount(pageCount);
    return BuildPage();
}

void CTWork_AppendixCg::RemoveThumbs() {
    for (SThumb& t : thumbs) {
        if (t.item && control) control->RemoveItem(t.item);
        t = SThumb{};
    }
    thumbCount = 0;
}

// Rebuilds the thumbnails of the current page, both when the page changes and when the viewer
// closes, which is how the new marks are brought up to date. thumbCount is set only after the
// loop, so drawing and events skip a page whose buttons could not all be made.
HRESULT CTWork_AppendixCg::BuildPage() {
    if (!currentData) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    currentPage = std::clamp(currentPage, 0, pageCount - 1);
    const SAppendixCgPage& page = currentData->pages[static_cast<std::size_t>(currentPage)];
    // Checked before the old thumbnails are removed, since the thumbs array has room for
    // kAppendixCgPageEntries only.
    if (page.entries.size() > kAppendixCgPageEntries) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    RemoveThumbs();
    pageInUse = &page;
    const int mode = Mode(), count = static_cast<int>(page.entries.size());
    const DWORD tabId = static_cast<DWORD>(6 + currentTab);
    for (int j = 0; j < count; ++j) {
        const SAppendixCgEntry& e = page.entries[static_cast<std::size_t>(j)];
        SThumb& t = thumbs[static_cast<std::size_t>(j)];
        // One unlocked picture makes the whole entry available, and one new picture marks it as
        // new.
        for (int p = 0; p < AppendixCgPictureCount(e); ++p) {
            if (AppendixCgPictureUnlocked(e, p)) t.available = 1;
            if (AppendixCgPictureNew(e, p)) t.isNew = 1;
        }
        DWORD links[4];
        AppendixGridLinks(links, j, count, 4, FirstThumbId(), 1, static_cast<DWORD>(bar.FirstBarItem()));
        // The outer columns lead sideways to the current tab.
        if (j % 4 == 0) links[2] = tabId;
        // The last thumbnail has no right neighbour even inside a row: with 6 entries, number 5 is
        // in column 1 and leads to the tab too.
        if (j % 4 == 3 || j == count - 1) links[3] = tabId;
        const SThumbLayout at = ThumbAt(mode, j);
        t.item = CreateButton(static_cast<WORD>(FirstThumbId() + j), at.x, at.y, at.width, at.height, links);
        if (!t.item) return E_FAIL;
        t.source = ThumbSource(mode, j);
    }
    thumbCount = count;
    // A page without entries is an error; the id of the last thumbnail below would otherwise fall
    // before the first.
    if (count == 0) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    HRESULT hr = bar.SetPage(currentPage);
    if (FAILED(hr)) return hr;
    const DWORD last = static_cast<DWORD>(FirstThumbId() + count - 1);
    bar.SetLinks(last, FirstThumbId());
    // The number of thumbnails differs from page to page, so the sideways links of the tabs are
    // set again: one way to the last thumbnail, the other way to the first.
    for (int k = 0; k < tabCount; ++k) {
        tabs[static_cast<std::size_t>(k)].item->SetLink2(last);
        tabs[static_cast<std::size_t>(k)].item->SetLink3(FirstThumbId());
    }
    tabs[static_cast<std::size_t>(tabCount - 1)].item->SetLink1(static_cast<DWORD>(bar.FirstBarItem()));
    hr = AppendixLoadImage(&thumbSystem, &thumbVideo, kThumbFile, page.thumbnailImage, false);
    return FAILED(hr) ? TraceHr(hr, TQ_HERE, kLogError, "error") : S_OK;
}

// Undoes the disabled root and the locked focus that TurnPage and Decide leave behind, and puts
// the focus on the first tab, id 6.
void CTWork_AppendixCg::Reopen() {
    root->Enable(true);
    PlaceFocus(6);
    focus.Unlock();
}

// Only moves the indexes and picks the state that rebuilds: 7 for a page of the same tab, 6 when
// the tab changes. Input stays off until Reopen.
void CTWork_AppendixCg::TurnPage(int step) {
    focus.Lock();
    root->Enable(false);
    RequestSystemSe(1);
    const int next = currentPage + step;
    if (next >= 0 && next < pageCount) {
        currentPage = next;
        state = 7;
        return;
    }
    // Past the first or the last page: the tab before (at its last page) or after (at page 0).
    currentTab = (currentTab + step + tabCount) % tabCount;
    const SAppendixCgData* d = tabs[static_cast<std::size_t>(currentTab)].data;
    currentPage = step < 0 && d ? static_cast<int>(d->pages.size()) - 1 : 0;
    state = 6;
}

// States 1 to 4 open the screen, 5 takes input, 6 and 7 rebuild, 8 to 10 run the viewer, and 11
// and 12 close. Event handlers set the state directly, and the work follows on a later call.
HRESULT CTWork_AppendixCg::RunState(DWORD) {
    switch (state) {
    case 1:
    case 2: return SetState(state + 1);
    case 3: ShowTask(task); return SetState(4);
    case 4:
        if (!OpenWhenFadeEnded(6)) return S_OK;
        focus.Unlock();
        return SetState(5);
    case 5: {
        if (TakeCancel()) return SetState(11);
        const CInputPlus& input = MainInput();
        if (input.IsTrigger(kAppendixKeyPrevPage))
            TurnPage(-1);
        else if (input.IsTrigger(kAppendixKeyNextPage))
            TurnPage(1);
        return S_OK;
    }
    case 6:
    case 7: {
        const HRESULT hr = state == 6 ? BuildTab() : BuildPage();
        if (FAILED(hr)) return hr;
        Reopen();
        return SetState(5);
    }
    case 8: return SetState(9);
    case 9: {
        // The list's items are covered by a new layer for as long as the viewer lives; state 10
        // pops it before the list is opened again.
        control->PushLayer();
        const HRESULT hr = CreateAppendixCgViewerTask(&viewerTask, task, this, chosenEntry);
        if (FAILED(hr)) return hr;
        return SetState(10);
    }
    case 10:
        // The viewer ends itself, so the list only watches its task. By then the viewer has
        // already rebuilt the page.
        if (IsTaskAlive(viewerTask)) return S_OK;
        control->PopLayer();
        Reopen();
        return SetState(5);
    case 11:
        focus.Lock();
        CloseA();
        return SetState(12);
    case 12: CloseB(); return S_OK;
    default: return S_OK;
    }
}

// Runs only in state 5, so no other change is under way. An id from 6 up to the tab count is a
// tab; the thumbnail ids are counted from FirstThumbId().
void CTWork_AppendixCg::Decide(CItem* item) {
    const int id = item->GetId();
    if (id >= 6 && id < 6 + tabCount) {
        const int k = id - 6;
        // The current tab is already built, so only the sound is played and input stays open.
        if (k == currentTab) {
            RequestSystemSe(0);
            return;
        }
        focus.Lock();
        root->Enable(false);
        RequestSystemSe(1);
        currentTab = k;
        currentPage = 0;
        state = 6;
        return;
    }
    const int j = id - FirstThumbId();
    if (j < 0 || j >= thumbCount) return;
    // An entry without an unlocked picture does not open.
    if (!thumbs[static_cast<std::size_t>(j)].available) {
        RequestSystemSe(0);
        return;
    }
    focus.Lock();
    root->Enable(false);
    RequestSystemSe(1);
    chosenEntry = j;
    state = 8;
}

int CTWork_AppendixCg::OnItemEvent(CItem* item, int event, void* data) {
    int answer = 0;
    if (bar.EventProc(control, event, data, root, &answer)) {
        const int choice = TakeBarChoice();
        // Numbers from 5 up are pages, so 7 means page 2; 0 to 4 is the result the screen closes
        // with. A negative choice changes nothing.
        if (choice >= 5) {
            currentPage = choice - 5;
            state = 7;
        } else if (choice >= 0) {
            result = choice;
            state = 11;
        }
        return answer;
    }
    if (event != GsUIF::kEventNotify || !data) return GsUIF::DefaultItemProc(item, event, data, this);
    const auto* n = static_cast<const GsUIF::SNotify*>(data);
    if (!n->item || n->item->GetParent() != root) return 0;
    const int id = n->item->GetId();
    int* itemState = nullptr;
    if (id >= 6 && id < 6 + tabCount) itemState = &tabs[static_cast<std::size_t>(id - 6)].state;
    const int j = id - FirstThumbId();
    if (j >= 0 && j < thumbCount) itemState = &thumbs[static_cast<std::size_t>(j)].state;
    // An item that is neither a tab nor a thumbnail of this page has no state to update and is
    // ignored.
    if (!itemState) return 0;
    const int kind = AppendixApplyNotify(n->code, itemState, &res->byMouse);
    if (kind == kAppendixFocusEvent && !focus.IsLocked()) {
        focus.Set(id);
        RequestSystemSe(0);
    }
    if (kind == kAppendixDecideEvent && state == 5) Decide(n->item);
    return 0;
}

HRESULT CTWork_AppendixCg::DrawScreen() {
    CVTexture* screen = ScreenImage();
    const int mode = Mode();
    AppendixDrawPart(screen, 0, 0, 800, 600, 0, 0);
    for (int k = 0; k < tabCount; ++k) {
        const STab& t = tabs[static_cast<std::size_t>(k)];
        // The current tab is drawn as pressed whatever its own state is, which marks it without
        // touching the stored state.
        AppendixDrawItem(screen, t.item, t.table, k == currentTab ? kAppendixPressed : t.state);
    }
    // Indexed by the button state, so the order has to follow the state values. Entry 0 is drawn
    // around each thumbnail, and the focused or pressed frame goes over it.
    const POINT frames[3] = {mode == 1 ? POINT{801, 301} : POINT{801, 418}, mode == 1 ? POINT{801, 101} : POINT{801, 140},
                             mode == 1 ? POINT{801, 201} : POINT{801, 279}};
    // The frame is centred on the thumbnail: in mode 1 it is 129 by 100 around 123 by 92, so it
    // starts 3 pixels to the left and 4 above.
    const LONG fw = mode == 1 ? 129 : 183, fh = mode == 1 ? 100 : 139;
    const POINT mark = mode == 1 ? POINT{78, 74} : POINT{127, 112};
    for (int j = 0; j < thumbCount; ++j) {
        const SThumb& t = thumbs[static_cast<std::size_t>(j)];
        const LONG x = t.item->GetAbsX(), y = t.item->GetAbsY();
        // A locked entry keeps its frame and its button but shows no thumbnail.
        if (t.available)
            AppendixDrawPart(thumbVideo, t.source.left, t.source.top, t.source.right - t.source.left,
                             t.source.bottom - t.source.top, x, y);
        // The frame's 3-pixel border surrounds the thumbnail.
        const LONG fx = x - (fw - t.item->GetWidth()) / 2, fy = y - (fh - t.item->GetHeight()) / 2;
        AppendixDrawPart(screen, frames[0].x, frames[0].y, fw, fh, fx, fy);
        if (t.state == kAppendixFocused || t.state == kAppendixPressed) {
            const POINT& o = frames[t.state];
            AppendixDrawPart(screen, o.x, o.y, fw, fh, fx, fy);
        }
        if (t.available && t.isNew) AppendixDrawPart(screen, 743, 607, 47, 21, x + mark.x, y + mark.y);
    }
    bar.Draw();
    return S_OK;
}

// ---- the viewer ----

namespace {

constexpr DWORD kSkipKeys = 0xD83;  // mouse buttons, decide, cancel, page keys
constexpr DWORD kHideKeys = 0x10004;
constexpr DWORD kFadeMs = 200;
constexpr float kScrollSpeed = 100.0f;  // pixels per second
// Used both as the place of the panel and as the area where a press does not start dragging the
// picture.
constexpr RECT kPanelArea{544, 522, 787, 595};

// Each table lists the image positions of one button, one per button state.
constexpr AppendixImageTable kBackTable = MakeAppendixImageTable(59, 22, {{3, 79}, {3, 101}, {3, 123}, {3, 145}});
constexpr AppendixImageTable kSmallTables[3] = {
    MakeAppendixImageTable(19, 19, {{104, 79}, {104, 98}, {104, 117}, {104, 136}}),
    MakeAppendixImageTable(19, 19, {{85, 79}, {85, 98}, {85, 117}, {85, 136}}),
    MakeAppendixImageTable(19, 19, {{66, 79}, {66, 98}, {66, 117}, {66, 136}}),
};
constexpr AppendixImageTable kPictureTable = MakeAppendixImageTable(13, 14, {{124, 79}, {124, 93}, {124, 107}, {124, 121}});
constexpr WORD kFirstPictureButton = 5;

}  // namespace

// The viewer draws 10 above its parent. The callback fills in the list and the entry index, which
// SetupScreen needs to find its entry; without a list no task is created.
HRESULT CreateAppendixCgViewerTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CTWork_AppendixCg* list, int entry) {
    if (!list) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const DWORD priority = parent ? GetTaskDrawPriority(parent) + 10 : 10;
    return CreateAppendixScreen<CTWork_AppendixCgViewer>(ownerSlot, parent, list->res, priority,
                                                         [&](CTWork_AppendixCgViewer* v) {
                                                             v->list = list;
                                                             v->entryIndex = entry;
                                                         });
}

CTWork_AppendixCgViewer::~CTWork_AppendixCgViewer() {
    for (SButton& b : panel)
        if (b.item && control) control->RemoveItem(b.item);
    for (SPictureButton& b : pictures)
        if (b.item && control) control->RemoveItem(b.item);
    // Each video texture has its system texture attached as a surface, so it is deleted before
    // that one is released.
    for (std::size_t i = 0; i < videos.size(); ++i) {
        AppendixDeleteVideo(&videos[i]);
        systems[i].Release();
    }
}

// Prepares two texture pairs, one per picture part, then the picture buttons and the panel, and
// loads the first part of the first unlocked picture. The second part is left to state 3.
HRESULT CTWork_AppendixCgViewer::SetupScreen() {
    HRESULT hr = S_OK;
    for (std::size_t i = 0; SUCCEEDED(hr) && i < 2; ++i) {
        hr = systems[i].Create(&g_Graphics, 1024, static_cast<D3DFORMAT>(0));
        if (SUCCEEDED(hr)) hr = g_Graphics.CreateVTexture(&videos[i], 1024, 1, static_cast<D3DFORMAT>(0), false, "cg");
        if (SUCCEEDED(hr)) hr = videos[i]->AttachSurface(&systems[i]);
    }
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    const SAppendixCgPage* page = list ? list->PageInUse() : nullptr;
    if (!page || entryIndex < 0 || static_cast<std::size_t>(entryIndex) >= page->entries.size())
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The viewer works on its own copy of the entry, so rebuilding the list's page on leaving does
    // not disturb it.
    entry = page->entries[static_cast<std::size_t>(entryIndex)];
    pictureCount = AppendixCgPictureCount(entry);
    int unlocked = 0;
    picture = -1;
    for (int p = 0; p < pictureCount; ++p) {
        SPictureButton& b = pictures[static_cast<std::size_t>(p)];
        b.unlocked = AppendixCgPictureUnlocked(entry, p) ? 1 : 0;
        b.isNew = AppendixCgPictureNew(entry, p) ? 1 : 0;
        unlocked += b.unlocked;
        if (b.unlocked && picture < 0) picture = p;
        const DWORD links[4] = {GsUIF::kLinkStay, GsUIF::kLinkStay, GsUIF::kLinkPrevSibling, GsUIF::kLinkNextSibling};
        // The small buttons are aligned to the right and end at x 725: with two pictures they
        // stand at 699 and 712, each 13 wide.
        b.item = CreateButton(static_cast<WORD>(kFirstPictureButton + p), 725 + 13 * p - 13 * pictureCount, 573, 13, 14,
                              links);
        if (!b.item) return E_FAIL;
    }
    if (picture < 0) picture = 0;
    // With a single unlocked picture there is nothing to step to, so panel buttons 1 and 2 are
    // disabled and the page keys only play their sound.
    severalUnlocked = unlocked > 1 ? 1 : 0;
    const POINT at[4] = {{729, 568}, {727, 546}, {749, 546}, {769, 546}};
    for (int i = 0; i < 4; ++i) {
        SButton& b = panel[static_cast<std::size_t>(i)];
        b.table = i == 0 ? &kBackTable : &kSmallTables[i - 1];
        b.disabled = (i == 1 || i == 2) && !severalUnlocked ? 1 : 0;
        const DWORD links[4] = {GsUIF::kLinkStay, GsUIF::kLinkStay, GsUIF::kLinkPrevSibling, GsUIF::kLinkNextSibling};
        b.item = CreateButton(static_cast<WORD>(i), at[i].x, at[i].y, i == 0 ? 59 : 19, i == 0 ? 22 : 19, links);
        if (!b.item) return E_FAIL;
        if (b.disabled) b.item->Enable(false);
    }
    return LoadPicture(false);
}

// Loads either the first part or the remaining ones of the current picture. For a one-part picture
// the second call has nothing to load, so callers need not ask how many parts there are.
HRESULT CTWork_AppendixCgViewer::LoadPicture(bool secondPart) {
    picture = std::clamp(picture, 0, std::max(pictureCount - 1, 0));
    parts = AppendixCgParts(entry);
    if (pictureCount == 0) return S_OK;
    for (int p = secondPart ? 1 : 0; p < (secondPart ? parts : 1); ++p) {
        const DWORD cg = entry.cgs[static_cast<std::size_t>(picture * parts + p)];
        SIZE size{};
        // CG numbers start at 1 because 0 ends the list, while background pictures count from 0,
        // hence the minus 1.
        HRESULT hr = LoadBgImage(&systems[static_cast<std::size_t>(p)], cg - 1, false, &size, nullptr, nullptr);
        if (SUCCEEDED(hr)) hr = videos[static_cast<std::size_t>(p)]->UpdateFromSurface(true);
        // The viewer goes on without the picture.
        if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    }
    // Loading the first part marks each part as viewed, so the picture is no longer new when the
    // list is rebuilt.
    if (!secondPart)
        for (int p = 0; p < parts; ++p) GlobalSave_SetSceneFlag2(entry.cgs[static_cast<std::size_t>(picture * parts + p)]);
    return S_OK;
}

// Walks around the ring of pictures and skips locked ones. The double % keeps the index in range
// when stepping back: from 0 with three pictures, -1 becomes (-1 + 3) % 3 = 2. The last try is the
// start itself, so a lone unlocked picture finds itself again.
int CTWork_AppendixCgViewer::NextUnlocked(int from, int step) const {
    for (int i = 1; i <= pictureCount; ++i) {
        const int p = ((from + step * i) % pictureCount + pictureCount) % pictureCount;
        if (pictures[static_cast<std::size_t>(p)].unlocked) return p;
    }
    return from;
}

// The skip keys count only at the moment they are pressed, but the fast key counts for as long as
// it is held.
bool CTWork_AppendixCgViewer::SkipInput() const {
    return MainInput().IsTrigger(kSkipKeys) || MainInput().IsPress(kAppendixKeyFast);
}

void CTWork_AppendixCgViewer::Leave() { state = 15; }

// Choosing the picture already shown does nothing, so it is not loaded again.
void CTWork_AppendixCgViewer::Select(int next) {
    if (next == picture) return;
    picture = next;
    state = 13;
}

// Moves the picture by the held direction keys, scaled by the elapsed time, so the speed does not
// depend on the frame rate. Opposite keys cancel out.
void CTWork_AppendixCgViewer::Pan(DWORD ms) {
    const CInputPlus& input = MainInput();
    const float seconds = static_cast<float>(ms) / 1000.0f;
    const float boost = input.IsPress(kAppendixKeyFast) ? 2.0f : 1.0f;
    auto amount = [&](DWORD key) -> float {
        if (!input.IsPress(key)) return 0;
        const BYTE analog = input.GetAnalog(key);
        // A pressed key without an analog value counts as full deflection. At 255 the speed is 255
        // * 200 / 127, about 402 pixels a second, and twice that with the fast key.
        return analog ? analog : 255;
    };
    const float speed = 200.0f / 127.0f * boost * seconds;
    x += (amount(0x20) - amount(0x40)) * speed;
    y += (amount(0x8) - amount(0x10)) * speed;
    // The offsets are zero or negative: 0 shows the top of the picture and minY its lower end. As
    // minX is 0, the picture does not move sideways.
    x = std::clamp(x, minX, 0.0f);
    y = std::clamp(y, minY, 0.0f);
}

// States 1 to 3 fade in, 4 takes input, 5 to 8 scroll a type 1 picture by itself, 9 and 10 drag,
// 11 to 14 change the picture, and 15 to 17 fade out and end the task.
HRESULT CTWork_AppendixCgViewer::RunState(DWORD ms) {
    const CInputPlus& input = MainInput();
    switch (state) {
    case 1:
        ShowTask(task);
        if (SkipInput() || !g_GameSystemInf.IsUiAnimationOn()) {
            alpha = 255;
            return SetState(3);
        }
        alpha = 0;
        fadeTime = 0;
        return SetState(2);
    case 2:
        fadeTime += ms;
        // The time is capped first, so alpha cannot pass 255 after a long frame. After 50 ms it is
        // 50 * 255 / 200 = 63.
        alpha = static_cast<int>(std::min<DWORD>(fadeTime, kFadeMs) * 255 / kFadeMs);
        if (fadeTime >= kFadeMs || SkipInput()) return SetState(3);
        return S_OK;
    case 3: {
        alpha = 255;
        // The second part can wait until now because it lies below the 600-pixel screen while y is
        // 0.
        const HRESULT hr = LoadPicture(true);
        if (FAILED(hr)) return hr;
        x = y = 0;
        minX = 0;
        // One part gives 0, so the picture cannot move; two parts give 600 - 1200 = -600, one full
        // screen of travel.
        minY = 600.0f - static_cast<float>(parts) * 600.0f;
        SkipNextEffectFrame();
        root->Enable(true);
        // Only type 1 scrolls by itself. Type 2 has two parts as well but goes straight to input,
        // where the user moves it.
        return SetState(entry.type == 1 ? 5 : 4);
    }
    case 4: {
        if (input.IsTrigger(kAppendixKeyCancel)) {
            // With the panel hidden, cancel first brings it back; it takes another cancel to leave
            // the viewer.
            if (panelHidden) {
                panelHidden = 0;
                RequestSystemSe(2);
            } else {
                RequestSystemSe(4);
                Leave();
            }
            return S_OK;
        }
        if (input.IsTrigger(kAppendixKeyPrevPage | kAppendixKeyNextPage)) {
            RequestSystemSe(1);
            if (severalUnlocked) state = input.IsTrigger(kAppendixKeyPrevPage) ? 12 : 11;
            return S_OK;
        }
        if (input.IsTrigger(kHideKeys)) {
            panelHidden ^= 1;
            RequestSystemSe(panelHidden ? 4 : 2);
            return S_OK;
        }
        if (input.IsTrigger(0x1)) {
            const LONG mx = input.GetMouseX(), my = input.GetMouseY();
            const bool inPanel = mx >= kPanelArea.left && mx < kPanelArea.right && my >= kPanelArea.top &&
                                 my < kPanelArea.bottom;
            // A press on the visible panel belongs to its buttons, so it does not start a drag.
            // The mouse and picture positions kept here are the base for states 9 and 10.
            if (panelHidden || !inPanel) {
                dragMouseX = mx;
                dragMouseY = my;
                dragX = x;
                dragY = y;
                return SetState(9);
            }
        }
        // The direction keys move the picture only while the panel is hidden; with the panel shown
        // they have no effect here.
        if (panelHidden) {
            if (input.IsTrigger(0x80)) {
                RequestSystemSe(1);
                if (severalUnlocked) state = 11;
                return S_OK;
            }
            Pan(ms);
        }
        return S_OK;
    }
    case 5:
        x = y = 0;
        minY = 600.0f - static_cast<float>(parts) * 600.0f;
        return SetState(6);
    case 6:
        if (SkipInput()) {
            RequestSystemSe(2);
            return SetState(8);
        }
        // At 100 pixels a second the 600 pixels of a two-part picture take 6 seconds down and, in
        // state 7, another 6 back up.
        y -= kScrollSpeed * static_cast<float>(ms) / 1000.0f;
        if (y <= minY) {
            y = minY;
            return SetState(7);
        }
        return S_OK;
    case 7:
        if (SkipInput()) return SetState(8);
        y += kScrollSpeed * static_cast<float>(ms) / 1000.0f;
        if (y >= 0) return SetState(8);
        return S_OK;
    // State 7 may overshoot the top and a skip may stop halfway, so both come here to set y to 0
    // before input starts.
    case 8: y = 0; return SetState(4);
    case 9: {
        if (!input.IsPress(0x1)) return SetState(4);
        const LONG dx = input.GetMouseX() - dragMouseX, dy = input.GetMouseY() - dragMouseY;
        // The press becomes a drag only after moving past the system's drag distance, so a plain
        // click does not shift the picture.
        if (std::abs(dx) > GetSystemMetrics(SM_CXDRAG) || std::abs(dy) > GetSystemMetrics(SM_CYDRAG))
            return SetState(10);
        return S_OK;
    }
    case 10:
        if (!input.IsPress(0x1)) return SetState(4);
        // Computed from the position at the press and not step by step, so the picture stays with
        // the mouse. From y -100, moving the mouse up by 50 gives -150.
        x = std::clamp(dragX + static_cast<float>(input.GetMouseX() - dragMouseX), minX, 0.0f);
        y = std::clamp(dragY + static_cast<float>(input.GetMouseY() - dragMouseY), minY, 0.0f);
        return S_OK;
    case 11: picture = NextUnlocked(picture, 1); return SetState(13);
    case 12: picture = NextUnlocked(picture, -1); return SetState(13);
    case 13: return SetState(14);
    case 14: {
        // Both parts are replaced before input returns. x and y are not reset, so the new picture
        // appears at the old scroll position.
        HRESULT hr = LoadPicture(false);
        if (SUCCEEDED(hr)) hr = LoadPicture(true);
        if (FAILED(hr)) return hr;
        return SetState(4);
    }
    case 15: {
        // The CG voices: sound category 2, channel 0.
        RequestSound(0, 0, 0, false, kFadeMs, 0, 2);
        if (list) {
            // Viewing pictures has changed their flags, so the list's thumbnails are rebuilt here,
            // before the fade uncovers them.
            const HRESULT hr = list->BuildPage();
            if (FAILED(hr)) return hr;
        }
        root->Enable(false);
        if (SkipInput() || !g_GameSystemInf.IsUiAnimationOn()) {
            alpha = 0;
            return SetState(17);
        }
        alpha = 255;
        fadeTime = 0;
        return SetState(16);
    }
    case 16:
        fadeTime += ms;
        alpha = 255 - static_cast<int>(std::min<DWORD>(fadeTime, kFadeMs) * 255 / kFadeMs);
        if (fadeTime >= kFadeMs) return SetState(17);
        return S_OK;
    // Ending the task is what releases the list from its state 10. State 0 has no case, so further
    // calls do nothing.
    case 17: DeactivateTask(task); return SetState(0);
    default: return S_OK;
    }
}

int CTWork_AppendixCgViewer::OnItemEvent(CItem* item, int event, void* data) {
    if (event != GsUIF::kEventNotify || !data) return GsUIF::DefaultItemProc(item, event, data, this);
    const auto* n = static_cast<const GsUIF::SNotify*>(data);
    if (!n->item || n->item->GetParent() != root) return 0;
    const int id = n->item->GetId();
    int* itemState = nullptr;
    if (id < 4) itemState = &panel[static_cast<std::size_t>(id)].state;
    const int p = id - kFirstPictureButton;
    if (p >= 0 && p < pictureCount) itemState = &pictures[static_cast<std::size_t>(p)].state;
    if (!itemState) return 0;
    // The look of a button follows its events in each state; the test below limits only what a
    // decision may do.
    const int kind = AppendixApplyNotify(n->code, itemState, &usedMouse);
    if (kind == kAppendixFocusEvent) RequestSystemSe(0);
    // Decisions count only in the input state with the panel shown, so fades, scrolling and drags
    // cannot be interrupted from a button.
    if (kind != kAppendixDecideEvent || state != 4 || panelHidden) return 0;
    if (id == 0) {
        RequestSystemSe(1);
        Leave();
    } else if ((id == 1 || id == 2) && severalUnlocked) {
        RequestSystemSe(1);
        state = id == 1 ? 12 : 11;
    } else if (id == 3) {
        RequestSystemSe(1);
        panelHidden = 1;
    } else if (p >= 0 && p != picture && pictures[static_cast<std::size_t>(p)].unlocked) {
        RequestSystemSe(1);
        Select(p);
    }
    return 0;
}

HRESULT CTWork_AppendixCgViewer::DrawScreen() {
    const WORD a = static_cast<WORD>(std::clamp(alpha, 0, 255));
    for (int p = 0; p < parts; ++p) {
        const RECT source{0, 0, 800, 600};
        // The second part is drawn exactly 600 pixels below the first, so the two join into one
        // tall picture that moves with y.
        DrawTextureEx(&g_Graphics, nullptr, x, y + 600.0f * static_cast<float>(p), videos[static_cast<std::size_t>(p)],
                      &source, 0, 0, 1, 1, 0, 0xFFFFFF, a, 0);
    }
    if (panelHidden || !list) return S_OK;
    // The panel images come from the list's second picture, so without a list only the CG is
    // drawn.
    CVTexture* image = list->videos[1];
    AppendixDrawPart(image, 3, 4, 248, 73, kPanelArea.left, kPanelArea.top, a);
    auto drawButton = [&](const CItem* item, const AppendixImageTable& table, int state, bool off) {
        // A disabled button has its own image for the normal look. When it is focused or pressed
        // it keeps that state's image at half the alpha, 127 instead of 255.
        if (off && state == kAppendixNormal)
            AppendixDrawItem(image, item, table, kAppendixDisabled, a);
        else
            AppendixDrawItem(image, item, table, state, off ? static_cast<WORD>(a / 2) : a);
    };
    for (const SButton& b : panel) drawButton(b.item, *b.table, b.state, b.disabled != 0);
    for (int p = 0; p < pictureCount; ++p) {
        const SPictureButton& b = pictures[static_cast<std::size_t>(p)];
        drawButton(b.item, kPictureTable, b.state, !b.unlocked);
        // The current picture is marked by drawing the third image of kPictureTable over its
        // button, whatever state the button is in.
        if (p == picture) AppendixDrawPart(image, 124, 107, 13, 14, b.item->GetAbsX(), b.item->GetAbsY(), a);
    }
    return S_OK;
}
