/*
 * Fills the pages of the settings screen with toolkit items and moves values between those items
 * and the owner's working settings. Init makes the records and items from the layout, Refresh
 * copies settings into the controls, and the handlers write the user's changes back; the basic
 * page also passes opacity, sound switches and volumes to the live settings. Item ids start at 10
 * and follow the order of the records, so handlers get from an id to its record by arithmetic.
 * Each item is given a pointer to its record, so the vector is sized before the first item is made
 * and must not grow until Release. Drawing goes through the owner's sprite batch, shifted and
 * faded with the page.
 */
#include "Common/SystemOption/ConfigMode/ConfigModePage.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/Initial/AppIdentity.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SystemOption/ConfigMode/ConfigMode.h"
#include "Common/UserInterface/Toolkit/RadioButtonForm.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

using GsUIF::CItem;

namespace {

const SConfigModeLayout& Layout() { return GetConfigModeLayout(); }

// Null when the item has not been made or its form is not a scroll bar; creation and drawing test
// for this.
GsUIF::CScrollBarForm* SliderForm(const SConfigPageItem& r) {
    return r.item ? dynamic_cast<GsUIF::CScrollBarForm*>(r.item->GetForm()) : nullptr;
}

// A layout rectangle holds a size while RECT holds the far edges: x 10 with width 30 gives right
// 40.
RECT RectOf(const SConfigRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

}  // namespace

// ---- the base ----

CConfigModePgae::~CConfigModePgae() = default;

// Items go first and records after them, because each item carries a pointer to its record as user
// data. It also clears up after an Init that stopped halfway, since records without an item are
// skipped.
HRESULT CConfigModePgae::Release() {
    for (SConfigPageItem& r : items_) {
        if (r.item) g_UIControl.RemoveItem(r.item);
        r.item = nullptr;
    }
    items_.clear();
    return S_OK;
}

// Id 0 with a null item means that the page has nothing to focus. The out pointer is optional here
// and in the overrides.
WORD CConfigModePgae::GetFirstItem(CItem** out) {
    if (out) *out = nullptr;
    return 0;
}

WORD CConfigModePgae::GetLastItem(CItem** out) {
    if (out) *out = nullptr;
    return 0;
}

// The result points into items_, so it is good only until Release or the next Init. Null when no
// item has the id.
SConfigPageItem* CConfigModePgae::FindItem(WORD id) {
    for (SConfigPageItem& r : items_)
        if (r.item && r.item->GetId() == id) return &r;
    return nullptr;
}

bool CConfigModePgae::Disabled(const SConfigPageItem& r) const { return r.item && r.item->IsDisabled(); }

// The caller sets r->slider or r->radio before the call, since the hit areas are taken from them
// here. r must be an element of items_ at its final address, because it becomes the item's user
// data.
HRESULT CConfigModePgae::CreateItem(SConfigPageItem* r, int kind, WORD id, LONG x, LONG y, LONG width, LONG height,
                                    const std::string& description) {
    GsUIF::SItemDesc desc{};
    desc.id = id;
    desc.flags = GsUIF::kItemFocusable;
    desc.x = x;
    desc.y = y;
    desc.width = width;
    desc.height = height;
    // The first two directions walk the siblings, so the order in which a page creates its items
    // is also its focus order. The other two stay on the item.
    desc.link[0] = GsUIF::kLinkPrevSibling;
    desc.link[1] = GsUIF::kLinkNextSibling;
    desc.link[2] = desc.link[3] = GsUIF::kLinkStay;
    desc.userData = r;
    desc.owner = this;
    r->kind = kind;
    r->description = description;
    switch (kind) {
    case kConfigItemButton:
        r->item = g_UIControl.CreateItem(parentItem_, "Button", &desc, nullptr);
        break;
    case kConfigItemSlider: {
        const GsUIF::SScrollBarCreate create{GsUIF::kScrollFixedThumb, 16, Layout().sliderThumb[0].width};
        r->item = g_UIControl.CreateItem(parentItem_, "ScrollBar", &desc, &create);
        GsUIF::CScrollBarForm* form = SliderForm(*r);
        if (form && r->slider) {
            // The part rectangles come from the layout set of this slider, so they can only be
            // given once the form exists; Refresh follows so that the form works with the new
            // parts.
            const RECT parts[3] = {RectOf(r->slider->r2), RectOf(r->slider->r1), RectOf(r->slider->r3)};
            for (int i = 0; i < 3; ++i) form->SetPartRect(i, &parts[i]);
            form->Refresh();
        }
        break;
    }
    case kConfigItemRadio: {
        // A radio item cannot be built without its option list: both the number of choices and
        // their hit areas come from it.
        if (!r->radio) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        std::vector<GsUIF::SRadioChoiceDesc> choices;
        for (const SConfigRadioOption& o : *r->radio)
            choices.push_back({0, static_cast<SHORT>(o.hit.x), static_cast<SHORT>(o.hit.y), static_cast<SHORT>(o.hit.width),
                               static_cast<SHORT>(o.hit.height)});
        // This points into the local vector choices, which has to stay alive and unchanged until
        // CreateItem has returned.
        const GsUIF::SRadioCreate create{GsUIF::kRadioLeftRight | GsUIF::kRadioHitChoices,
                                         static_cast<DWORD>(choices.size()), choices.data()};
        r->item = g_UIControl.CreateItem(parentItem_, "Radio", &desc, &create);
        break;
    }
    default:
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    }
    return r->item ? S_OK : TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
}

// Call this before SetSliderValue, which hands the range stored here to the form together with the
// value.
HRESULT CConfigModePgae::SetSliderRange(SConfigPageItem* r, LONG minimum, LONG maximum, LONG step, LONG fourth) {
    r->range = {minimum, maximum, step, fourth};
    return GsUIF::ScrollBar_SetRange(SliderForm(*r), &r->range) ? S_OK : TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
}

HRESULT CConfigModePgae::SetSliderValue(SConfigPageItem* r, LONG value) {
    r->value = value;
    return GsUIF::ScrollBar_SetValue(SliderForm(*r), &r->range, value) ? S_OK
                                                                        : TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
}

// The record takes the new choice only after the form has accepted it, so on failure drawing goes
// on showing the former option.
HRESULT CConfigModePgae::SetRadioChoice(SConfigPageItem* r, int option) {
    auto* form = r->item ? dynamic_cast<GsUIF::CRadioButtonForm*>(r->item->GetForm()) : nullptr;
    if (!form || !form->SetSelected(option)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    r->chosen = option;
    return S_OK;
}

// Item positions are relative to the page, and adding the page offset here lets the art slide
// without moving the items. A record without an item or without its art is skipped and counts as
// success.
HRESULT CConfigModePgae::DrawItem(const SConfigPageItem& r) {
    if (!r.item) return S_OK;
    CConfigSprites& s = owner_->Sprites();
    const LONG x = offsetX_ + r.item->GetX(), y = offsetY_ + r.item->GetY();
    const int a = pageAlpha_;
    // Index into the four looks of a part: a disabled item takes look 3 whatever its display value
    // says.
    const int state = Disabled(r) ? 3 : r.display & 3;
    switch (r.kind) {
    case kConfigItemButton:
        if (!r.button) return S_OK;
        // A toggle draws its off image first and the on image over it when switched on. A plain
        // button has no off image drawn, so it shows nothing here until on is set.
        if (r.button->toggle && FAILED(s.Add(r.button->off[state], x, y, a))) return E_FAIL;
        if (r.on && FAILED(s.Add(r.button->on[state], x, y, a))) return E_FAIL;
        return S_OK;
    case kConfigItemSlider: {
        const GsUIF::CScrollBarForm* form = SliderForm(r);
        if (!r.slider || !form) return S_OK;
        const SConfigSliderParts& p = *r.slider;
        const int hot = r.hot;
        // Only the part under r.hot takes the item's state; the others stay at look 0, or at 3
        // when the item is disabled. With state 1 and hot 2 the thumb uses look 1 while the track
        // and both end parts use look 0.
        const auto pick = [&](bool mine) { return mine ? state : (Disabled(r) ? 3 : 0); };
        const SConfigImage& track = Layout().sliderTrack[pick(hot == 3 || hot == 4)];
        const SConfigImage& thumb = Layout().sliderThumb[pick(hot == 2)];
        HRESULT hr = s.Add(track, x + p.r3.x, y + p.r3.y, a);
        if (SUCCEEDED(hr)) hr = s.Add(p.first[pick(hot == 0)], x + p.r1.x, y + p.r1.y, a);
        // The thumb is placed from the left edge of the track by the offset the form works out
        // from range and value. It is added after the track so that it lies on top.
        if (SUCCEEDED(hr)) hr = s.Add(thumb, x + p.r3.x + form->GetThumbOffset(), y + p.r3.y, a);
        if (SUCCEEDED(hr)) hr = s.Add(p.second[pick(hot == 1)], x + p.r2.x, y + p.r2.y, a);
        return FAILED(hr) ? E_FAIL : S_OK;
    }
    case kConfigItemRadio:
        if (!r.radio) return S_OK;
        for (int o = 0; o < static_cast<int>(r.radio->size()); ++o) {
            // Images 0 to 3 belong to an option that is not chosen, 4 to 7 to the chosen one. A
            // chosen option that is hot in state 1 uses image 5; a chosen one that is not hot uses
            // image 4.
            const int index = Disabled(r) ? 3 : (r.hot == o ? state : 0) + (r.chosen == o ? 4 : 0);
            if (FAILED(s.Add((*r.radio)[o].images[index], x, y, a))) return E_FAIL;
        }
        return S_OK;
    default:
        return S_OK;
    }
}

// ---- the basic page ----

namespace {

// The last four fields matter to sliders only; Init does not read them for other kinds.
struct SBasicRow {
    int kind;
    int parts;  // slider set 0-3, 4 the switch parts, 5/6 the radio lists
    LONG minimum, maximum, step, fourth;
};
// Row i becomes the item with id 10 + i, and Refresh and the handlers count on this order. Rows 5
// to 12 alternate switch and volume, so sound n has its switch in row 5 + 2n and its slider in row
// 6 + 2n: for n = 2, rows 9 and 10 with ids 19 and 20.
constexpr SBasicRow kBasicRows[kConfigBasicItems] = {
    {kConfigItemRadio, 5, 0, 0, 0, 0},        {kConfigItemSlider, 0, 0, 256, 1, 10},
    {kConfigItemSlider, 1, 0, 100, 10, 3},    {kConfigItemSlider, 2, 0, 5000, 500, 3},
    {kConfigItemSlider, 2, 0, 200, 20, 3},    {kConfigItemButton, 4, 0, 0, 0, 0},
    {kConfigItemSlider, 3, 0, 255, 1, 10},    {kConfigItemButton, 4, 0, 0, 0, 0},
    {kConfigItemSlider, 3, 0, 255, 1, 10},    {kConfigItemButton, 4, 0, 0, 0, 0},
    {kConfigItemSlider, 3, 0, 255, 1, 10},    {kConfigItemButton, 4, 0, 0, 0, 0},
    {kConfigItemSlider, 3, 0, 255, 1, 10},    {kConfigItemRadio, 6, 0, 0, 0, 0},
};

// The start-up found a desktop below 16 colour bits or too small for the window.
bool FullScreenOnly() { return g_App.forceFullScreen; }

}  // namespace

// The owner's working settings and art must be ready before this call, as Refresh and the frame
// setup read them. On failure the items made so far stay in items_ for Release.
HRESULT CConfigModePgae_Basic::Init(CItem* parentItem, CTWork_ConfigMode* owner) {
    owner_ = owner;
    parentItem_ = parentItem;
    const SConfigBasicSection& b = Layout().basic;
    items_.assign(kConfigBasicItems, SConfigPageItem{});
    for (int i = 0; i < kConfigBasicItems; ++i) {
        SConfigPageItem& r = items_[i];
        const SBasicRow& row = kBasicRows[i];
        if (row.parts < 4) r.slider = &b.sliders[row.parts];
        if (row.parts == 4) {
            r.button = &b.toggle;
            r.toggle = b.toggle.toggle;
        }
        if (row.parts == 5) r.radio = &b.screenMode;
        if (row.parts == 6) r.radio = &b.optionalWait;
        const SConfigItemTemplate& t = b.items[i];
        HRESULT hr = CreateItem(&r, row.kind, static_cast<WORD>(10 + i), t.rect.x, t.rect.y, t.rect.width,
                                t.rect.height, t.description);
        if (FAILED(hr)) return hr;
        if (row.kind == kConfigItemSlider &&
            FAILED(hr = SetSliderRange(&r, row.minimum, row.maximum, row.step, row.fourth)))
            return hr;
    }
    // With full screen forced the screen mode cannot be chosen, so the radio is disabled;
    // GetFirstItem then starts at the opacity slider, id 11.
    if (FullScreenOnly()) items_[0].item->Enable(false);
    HRESULT hr = Refresh();
    if (FAILED(hr)) return hr;
    // The layout entry is copied because the texture belongs to the owner and has to be filled in
    // for this screen.
    SPolyWindowDesc frame = Layout().highlightFrame;
    frame.texture = owner_->GetArt();
    if (FAILED(hr = selection_.Setup(&frame))) return TraceHr(hr, TQ_HERE, kLogError, "error");
    // Refresh has already called this, but before Setup; calling it again gives the finished frame
    // the size of the chosen option.
    MoveSelection(items_[0].chosen);
    return S_OK;
}

HRESULT CConfigModePgae_Basic::Refresh() {
    const CGameSystemInf& w = owner_->working;
    // The screen mode is read from the live settings and not from the working copy, because a mode
    // change takes effect at once and is not written to the copy. Option 0 is windowed, option 1
    // full screen.
    HRESULT hr = SetRadioChoice(&items_[0], g_GameSystemInf.GetWindowedFlag() ? 0 : 1);
    const LONG values[4] = {w.GetWindowOpacity(), static_cast<LONG>(w.GetTextSpeed()),
                            static_cast<LONG>(w.GetPageWaitBase()), static_cast<LONG>(w.GetPageWaitPerChar())};
    // The order of values has to match items 1 to 4. After the first failure the remaining loops
    // and steps are skipped and that result is returned.
    for (int i = 0; i < 4 && SUCCEEDED(hr); ++i) hr = SetSliderValue(&items_[1 + i], values[i]);
    for (DWORD i = 0; i < 4 && SUCCEEDED(hr); ++i) {
        items_[5 + 2 * i].on = w.GetSoundSwitch(i);
        hr = SetSliderValue(&items_[6 + 2 * i], w.GetVolume(i));
    }
    if (SUCCEEDED(hr)) hr = SetRadioChoice(&items_[13], w.IsOptionalWaitOn() ? 0 : 1);
    if (SUCCEEDED(hr)) MoveSelection(items_[0].chosen);
    return hr;
}

// Stores only the option and the size; Draw works out the position each time, since the page may
// be sliding. An option outside the list is ignored and the frame stays where it was.
void CConfigModePgae_Basic::MoveSelection(int option) {
    const auto& options = Layout().basic.screenMode;
    if (!items_[0].item || option < 0 || option >= static_cast<int>(options.size())) return;
    selectionOption_ = option;
    const SConfigRect& hit = options[option].hit;
    selection_.SetSize(hit.width, hit.height);
}

WORD CConfigModePgae_Basic::GetFirstItem(CItem** out) {
    const int i = Disabled(items_[0]) ? 1 : 0;
    if (out) *out = items_[i].item;
    return static_cast<WORD>(10 + i);
}

WORD CConfigModePgae_Basic::GetLastItem(CItem** out) {
    if (out) *out = items_[13].item;
    return 23;
}

void CConfigModePgae_Basic::SetDefaultFocus() {
    CItem* first = nullptr;
    GetFirstItem(&first);
    if (first) first->SetFocus(false);
}

void CConfigModePgae_Basic::OnItemClicked(WORD id) {
    // Only the odd ids 15 to 21 are sound switches. Id 19 gives n = 2 and record 9.
    if (id < 15 || id > 21 || (id - 15) % 2 != 0) return;
    owner_->MarkChanged();
    const DWORD n = (id - 15u) / 2;
    // The record's on is taken as the new state; it is not flipped here.
    const bool on = items_[id - 10].on;
    owner_->working.SetSoundSwitch(n, on);
    // The live settings are changed along with the copy, and before the sound manager is told to
    // update, so that the switch can be heard while the screen is open.
    g_GameSystemInf.SetSoundSwitch(n, on);
    AdvSound::g_SoundManager.UpdateObjects();
}

void CConfigModePgae_Basic::OnSliderChanged(WORD id, LONG value) {
    // Lets through 11 to 14 and the even ids 16 to 22. The default case below relies on this: each
    // id that reaches it is a volume.
    if (id < 11 || id > 22 || id == 15 || id == 17 || id == 19 || id == 21) return;
    owner_->MarkChanged();
    CGameSystemInf& w = owner_->working;
    switch (id) {
    case 11:
        w.SetWindowOpacity(static_cast<DWORD>(value));
        g_GameSystemInf.SetWindowOpacity(static_cast<DWORD>(value));
        break;
    // Text speed and the two page waits go to the working copy only, so unlike opacity and volumes
    // they have no effect on the live settings here.
    case 12:
        w.SetTextSpeed(static_cast<DWORD>(value));
        break;
    case 13:
        w.SetPageWaitBase(static_cast<DWORD>(value));
        break;
    case 14:
        w.SetPageWaitPerChar(static_cast<DWORD>(value));
        break;
    default: {
        // Id 20 gives n = 2, the same sound index that the switch with id 19 uses.
        const DWORD n = (id - 16u) / 2;
        w.SetVolume(n, value);
        g_GameSystemInf.SetVolume(n, value);
        AdvSound::g_SoundManager.UpdateVolumes();
        break;
    }
    }
}

void CConfigModePgae_Basic::OnRadioSelected(WORD id, int option) {
    if (id == 10) {
        MoveSelection(option);
        // The main window switches the screen mode at once, OK or not.
        if (g_MainWindow) PostMessageA(g_MainWindow, WM_APP, 0, 0);
    } else if (id == 23) {
        // Option 0 stands for on, the same mapping that Refresh uses to show the setting.
        owner_->working.SetOptionalWaitOn(option == 0);
    }
}

// Reads the windowed flag again so that the radio and its frame show the mode now in force. The
// other controls are left alone.
HRESULT CConfigModePgae_Basic::OnDeviceReset() {
    const HRESULT hr = SetRadioChoice(&items_[0], g_GameSystemInf.GetWindowedFlag() ? 0 : 1);
    if (SUCCEEDED(hr)) MoveSelection(items_[0].chosen);
    return hr;
}

HRESULT CConfigModePgae_Basic::Draw() {
    CConfigSprites& s = owner_->Sprites();
    for (const SConfigImage& i : Layout().lists[3])
        if (FAILED(s.Add(i, offsetX_, offsetY_, pageAlpha_))) return E_FAIL;
    for (const SConfigPageItem& r : items_)
        if (FAILED(DrawItem(r))) return E_FAIL;
    // Add only queues quads, while the selection frame is drawn directly. Without the flush the
    // queued art could be drawn later and cover the frame.
    HRESULT hr = s.Flush();
    if (FAILED(hr)) return hr;
    if (selectionOption_ < 0) return S_OK;
    const SConfigRect& hit = Layout().basic.screenMode[selectionOption_].hit;
    selection_.SetPosition(offsetX_ + items_[0].item->GetX() + hit.x, offsetY_ + items_[0].item->GetY() + hit.y);
    // The cast keeps only the low eight bits, so the page alpha has to stay within 0 to 255; 256
    // would turn into 0.
    selection_.SetAlpha(static_cast<BYTE>(pageAlpha_));
    return selection_.Draw(&g_Graphics, nullptr);
}

// ---- the voice pages ----

std::vector<DWORD> ConfigMode_VoiceCharacters(const SConfigModeCharacters& c) {
    // Lists the indexes of characters whose voice flag is set, from 3 upwards first and 0 to 2 at
    // the end. Flags set for 0, 1, 3 and 5 give 3, 5, 0, 1.
    std::vector<DWORD> list;
    const DWORD n = static_cast<DWORD>(c.voiceFlags.size());
    for (DWORD i = 3; i < n; ++i)
        if (c.voiceFlags[i]) list.push_back(i);
    // The test against n covers a flag list with fewer than three entries.
    for (DWORD i = 0; i < 3 && i < n; ++i)
        if (c.voiceFlags[i]) list.push_back(i);
    return list;
}

// One class serves both voice pages: page_ picks which stretch of the character list gets rows.
// Each row is a switch and a volume slider for one character.
HRESULT CConfigModePgae_Voice::Init(CItem* parentItem, CTWork_ConfigMode* owner) {
    owner_ = owner;
    parentItem_ = parentItem;
    const SConfigModeCharacters& c = ConfigModeCharacters();
    characters_ = ConfigMode_VoiceCharacters(c);
    const DWORD k = c.rowsPerPage;
    start_ = page_ <= 1 ? 0 : k;
    // With 13 characters and 8 rows per page, the first page gets 8 rows and the second gets 5.
    // The comparison comes before the unsigned subtraction, which would wrap to a huge number if
    // start_ lay past the end.
    rows_ = start_ < characters_.size() ? std::min<DWORD>(k, static_cast<DWORD>(characters_.size()) - start_) : 0;
    const SConfigVoiceSection& v = Layout().voice;
    const SConfigBasicSection& b = Layout().basic;
    // Row r owns records 2r and 2r + 1, with ids 10 + 2r for the switch and 11 + 2r for the
    // slider. With no rows the page is empty and Init still succeeds.
    items_.assign(2 * rows_, SConfigPageItem{});
    for (DWORD r = 0; r < rows_; ++r) {
        SConfigPageItem& toggle = items_[2 * r];
        toggle.button = &b.toggle;
        toggle.toggle = b.toggle.toggle;
        SConfigPageItem& volume = items_[2 * r + 1];
        volume.slider = &b.sliders[3];
        // Rows share one template: its rectangles are relative to the row's corner, which moves
        // down by rowPitch per row.
        const LONG y = v.y + static_cast<LONG>(r) * v.rowPitch;
        const SConfigRect& p = v.playSwitch.rect;
        const SConfigRect& s = v.volume.rect;
        HRESULT hr = CreateItem(&toggle, kConfigItemButton, static_cast<WORD>(10 + 2 * r), v.x + p.x, y + p.y, p.width,
                                p.height, v.playSwitch.description);
        if (SUCCEEDED(hr))
            hr = CreateItem(&volume, kConfigItemSlider, static_cast<WORD>(11 + 2 * r), v.x + s.x, y + s.y, s.width,
                            s.height, v.volume.description);
        if (SUCCEEDED(hr)) hr = SetSliderRange(&volume, 0, 255, 1, 10);
        if (FAILED(hr)) return hr;
    }
    return Refresh();
}

HRESULT CConfigModePgae_Voice::Refresh() {
    const CGameSystemInf& w = owner_->working;
    for (DWORD r = 0; r < rows_; ++r) {
        // Rows count from the top of this page, so start_ has to be added before looking up the
        // character.
        const DWORD ch = characters_[start_ + r];
        items_[2 * r].on = w.IsCharacterVoiceOn(ch);
        const HRESULT hr = SetSliderValue(&items_[2 * r + 1], w.GetCharacterVoiceVolume(ch));
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

WORD CConfigModePgae_Voice::GetFirstItem(CItem** out) {
    if (out) *out = rows_ ? items_[0].item : nullptr;
    return rows_ ? 10 : 0;
}

WORD CConfigModePgae_Voice::GetLastItem(CItem** out) {
    if (out) *out = rows_ ? items_.back().item : nullptr;
    // Five rows give ids 10 to 19, so the last is 10 + 2 * 5 - 1 = 19, the slider of the bottom
    // row.
    return rows_ ? static_cast<WORD>(10 + 2 * rows_ - 1) : 0;
}

void CConfigModePgae_Voice::SetDefaultFocus() {
    if (rows_ && items_[0].item) items_[0].item->SetFocus(false);
}

void CConfigModePgae_Voice::OnItemClicked(WORD id) {
    // For an id below 10 the unsigned subtraction wraps, which the id < 10 test catches. Even
    // offsets are switches: id 14 gives offset 4, row 2.
    const DWORD offset = id - 10u;
    if (id < 10 || offset % 2 != 0 || offset / 2 >= rows_) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    owner_->MarkChanged();
    // Only the working copy changes; unlike the sound switches of the basic page, a character's
    // voice is not switched in the live settings here.
    owner_->working.SetCharacterVoiceOn(characters_[start_ + offset / 2], items_[offset].on);
}

void CConfigModePgae_Voice::OnSliderChanged(WORD id, LONG value) {
    const DWORD offset = id - 10u;
    // Odd offsets are sliders: id 15 gives offset 5, and 5 / 2 is row 2 again.
    if (id < 10 || offset % 2 != 1 || offset / 2 >= rows_) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    owner_->MarkChanged();
    owner_->working.SetCharacterVoiceVolume(characters_[start_ + offset / 2], value);
}

// Leaves its quads queued in the owner's batch, so whatever is to be drawn directly on top needs a
// flush first.
HRESULT CConfigModePgae_Voice::Draw() {
    CConfigSprites& s = owner_->Sprites();
    const SConfigModeCharacters& c = ConfigModeCharacters();
    const SConfigVoiceSection& v = Layout().voice;
    for (DWORD r = 0; r < rows_; ++r) {
        const DWORD ch = characters_[start_ + r];
        // A character's own plate appears only once its flag is set in the global save; until then
        // the placeholder stands in its row. The size test also keeps the plates lookup within its
        // bounds.
        const bool met = ch < c.plates.size() && GlobalSave_IsCharacterFlagSet(ch);
        const auto& plates = met ? c.plates[ch] : c.placeholder;
        const LONG x = offsetX_ + v.x, y = offsetY_ + v.y + static_cast<LONG>(r) * v.rowPitch;
        for (const SConfigImage& i : plates)
            if (FAILED(s.Add(i, x, y, pageAlpha_))) return E_FAIL;
        if (FAILED(DrawItem(items_[2 * r])) || FAILED(DrawItem(items_[2 * r + 1]))) return E_FAIL;
    }
    return S_OK;
}
