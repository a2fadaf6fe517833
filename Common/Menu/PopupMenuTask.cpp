/*
 * Runs a popup menu as a task. Setup copies the menu tree into one flat list of states, each tied
 * to a UI item under a common root, with submenus built in advance but disabled. Focus events then
 * enable and disable whole levels, and a stack records the entries whose submenus are open. The
 * move step polls the mouse and cancel keys, the draw step paints the enabled items, and both a
 * choice and a cancel leave through SendResult, which reports to the parent task once and
 * deactivates the menu.
 */
#include "Common/Menu/PopupMenuTask.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/UserInterface/Toolkit/ButtonForm.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

using GsUIF::CItem;

namespace {

constexpr DWORD kKeyLeft = 0x1, kKeyRight = 0x2, kKeyCancel = 0x100, kKeyMenu = 0x200;

// The menu object arrives as the handler parameter that Setup stores on the root item; without it
// the toolkit's default handling applies.
int PopupMenuItemProc(CItem* item, int event, void* data, void* param) {
    auto* work = static_cast<GsMenu::CTWork_PopupMenu*>(param);
    if (!work) return GsUIF::DefaultItemProc(item, event, data, param);
    return work->OnItemEvent(item, event, data);
}

bool IsSeparator(const SPopupItemState& s) { return s.margin || (s.entry.flags & kMenuItemSeparator); }
bool IsDisabledEntry(const SPopupItemState& s) { return (s.entry.flags & kMenuItemDisabled) != 0; }

DWORD SiblingLink(const CItem* item) { return item ? item->GetId() : GsUIF::kLinkStay; }

// Empty sizes count as success, so a mark or label without a size is simply not drawn. The source
// rectangle is origin plus size: sx 10 and w 20 give 10 to 30.
HRESULT Blit(CTexture* image, LONG x, LONG y, LONG sx, LONG sy, LONG w, LONG h, WORD alpha, DWORD blend) {
    if (w <= 0 || h <= 0) return S_OK;
    const RECT source{sx, sy, sx + w, sy + h};
    return DrawTexture(&g_Graphics, nullptr, x, y, image, &source, 0, 0, 1, 1, 0, 0xFFFFFF, alpha, blend);
}

void DrawMark(CTexture* image, const SMenuMark& mark, const CItem* item, int look, WORD alpha) {
    Blit(image, item->GetAbsX() + mark.offsetX, item->GetAbsY() + mark.offsetY, mark.looks[look].x,
         mark.looks[look].y, mark.width, mark.height, alpha, mark.blend);
}

}  // namespace

namespace GsMenu {

CTWork_PopupMenu::~CTWork_PopupMenu() { Teardown(); }

// The root item goes first, because the UI items hold raw user-data pointers into states_. The
// layer is popped only if this menu pushed it. Setup and the destructor both come here, so it must
// cope with a menu that was never built.
void CTWork_PopupMenu::Teardown() {
    if (control_ && root_) control_->RemoveItem(root_);
    root_ = nullptr;
    if (control_ && pushedLayer_) control_->PopLayer();
    pushedLayer_ = false;
    states_.clear();
    stack_.clear();
}

LONG CTWork_PopupMenu::EntryHeight(const SMenuItem& entry) const {
    return (entry.flags & kMenuItemSeparator) ? look_.layout.separatorHeight : look_.layout.buttonHeight;
}

SPopupItemState* CTWork_PopupMenu::StateOf(CItem* item) const {
    return item ? static_cast<SPopupItemState*>(item->GetUserData()) : nullptr;
}

HRESULT CTWork_PopupMenu::Setup(CTaskInfo* task, const SPopupMenuParams* params, const SPopupMenuLook* look) {
    if (!task || !params || !look || !params->control || !params->menu || !look->image) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    Teardown();
    task_ = task;
    control_ = params->control;
    look_ = *look;
    keepLayer_ = params->keepLayer;
    rightClick_ = params->rightClick;
    buttonMask_ = rightClick_ ? kKeyLeft | kKeyRight : kKeyLeft;
    closed_ = false;
    nextId_ = 0xFFFF;
    if (!keepLayer_) pushedLayer_ = control_->PushLayer();
    stack_.clear();
    hovered_ = false;
    const CInputPlus& input = MainInput();
    // The button that opened the menu may still be held down. These flags stay false until it is
    // up, so that its release is not taken for a click that closes the new menu.
    openButtonUp_ = input.IsPress(buttonMask_) == 0;
    rightButtonUp_ = input.IsPress(kKeyRight) == 0;

    auto rootState = std::make_unique<SPopupItemState>();
    GsUIF::SItemDesc desc{};
    desc.id = params->rootId;
    desc.width = 800;
    desc.height = 600;
    desc.link[0] = desc.link[2] = GsUIF::kLinkPrevSibling;
    desc.link[1] = desc.link[3] = GsUIF::kLinkNextSibling;
    desc.userData = rootState.get();
    desc.owner = this;
    root_ = control_->CreateItem(params->parentItem, "Item", &desc, nullptr);
    if (!root_) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    root_->SetLayer(control_->GetLayer());
    root_->SetHandler(PopupMenuItemProc);
    root_->SetHandlerParam(this);
    rootState->item = root_;
    // The raw pointer outlives the move below: states_ holds unique_ptrs, so the record stays at
    // its address when the vector grows. The root must be pushed first, since states_.front() is
    // used as the root record elsewhere.
    SPopupItemState* rootRecord = rootState.get();
    states_.push_back(std::move(rootState));

    const SPopupMenuLayout& l = look_.layout;
    bounds_.left = root_->GetAbsX();
    bounds_.top = root_->GetAbsY();
    bounds_.right = bounds_.left + root_->GetWidth();
    bounds_.bottom = bounds_.top + root_->GetHeight();
    // The caps and the margin rows lie outside the entries, so the area where entries may go
    // shrinks by their heights.
    bounds_.top += look_.topCap.height + l.separatorHeight;
    bounds_.bottom -= look_.bottomCap.height + l.separatorHeight;
    if (!look_.decorations.empty()) {
        LONG height = look_.topCap.height + look_.bottomCap.height + 2 * l.separatorHeight;
        for (std::size_t i = 0; i < params->menu->GetItemCount(); ++i) height += EntryHeight(*params->menu->At(i));
        // The decorations are placed relative to a box as wide as a button and as high as the
        // top-level menu. Whatever sticks out of that box is taken off the bounds: a decoration
        // with offsetX -10 gives u.left = -10 and moves bounds_.left 10 to the right.
        const RECT base{0, 0, l.buttonWidth, height};
        RECT u = base;
        for (const auto& d : look_.decorations) {
            u.left = std::min<LONG>(u.left, d.offsetX);
            u.top = std::min<LONG>(u.top, d.offsetY);
            u.right = std::max<LONG>(u.right, d.offsetX + d.width);
            u.bottom = std::max<LONG>(u.bottom, d.offsetY + d.height);
        }
        bounds_.left += base.left - u.left;
        bounds_.top += base.top - u.top;
        bounds_.right -= u.right - base.right;
        bounds_.bottom -= u.bottom - base.bottom;
    }
    // The same x serves as left and right edge, as if the menu hung from an entry of no width, so
    // it opens at x + 1 where there is room. The added separatorHeight leaves space for the top
    // margin.
    HRESULT hr = BuildLevel(params->menu, rootRecord, 0, params->x, params->x, params->y + l.separatorHeight);
    if (FAILED(hr)) return hr;
    // Items are created disabled, so this is what opens the top level; submenus stay shut until
    // their entry gets the focus.
    EnableOwnedBy(rootRecord, true);
    RequestSystemSe(3);
    if (params->defaultFocus && g_GameSystemInf.IsDefaultFocusOn() && rootRecord->first)
        rootRecord->first->SetFocus(false);
    return S_OK;
}

// Lays out one level beside the span left to right, creates its items, then recurses into the
// submenus. Owner is the state of the entry that opens the level, or the root record, and receives
// the first and last button for focus movement. A failure returns at once and leaves the items
// built so far to Teardown.
HRESULT CTWork_PopupMenu::BuildLevel(const GsMenu::CMenu* menu, SPopupItemState* owner, int level, LONG left,
                                     LONG right, LONG top) {
    const SPopupMenuLayout& l = look_.layout;
    // The inner max keeps the upper limit from falling below the lower one, for which std::clamp
    // is undefined, when caps and decorations use up the area.
    left = std::clamp(left, bounds_.left, std::max(bounds_.left, bounds_.right));
    right = std::clamp(right, bounds_.left, std::max(bounds_.left, bounds_.right));
    if (left > right) {
        Trace(TQ_HERE, kLogWarning, "warning");
        right = left;
    }
    top = std::clamp(top, bounds_.top, std::max(bounds_.top, bounds_.bottom));
    const std::size_t count = menu->GetItemCount();
    const LONG width = std::max(l.buttonWidth, l.separatorWidth);
    LONG height = 0;
    // Spacing counts only between entries: three of height 20 with spacing 2 make 64.
    for (std::size_t i = 0; i < count; ++i) height += EntryHeight(*menu->At(i)) + (i ? l.itemSpacing : 0);
    // Right of the opener is preferred, then left of it, then flush with the right bound. With
    // bounds 0 to 800, an opener from 600 to 700 and width 150, 701 is given up because 850
    // exceeds 800, and x becomes 450.
    LONG x = right + 1;
    if (right + width > bounds_.right) x = left - width < bounds_.left ? bounds_.right - width : left - width;
    LONG y = top;
    // A level that would run off the bottom is moved up, but not above the top bound: height 200
    // at y 500 with bottom 600 starts at 400.
    if (y + height > bounds_.bottom) y = std::max(bounds_.bottom - height, bounds_.top);

    // Ids count down in creation order: the margins and entries of this level, then its submenus.
    if (nextId_ < count + 2) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    // The block is reserved before recursing, so submenus number on below it. From 0xFFFF with 3
    // entries, the top margin gets 0xFFFF, the entries 0xFFFE to 0xFFFC, the bottom margin 0xFFFB,
    // and the next level starts at 0xFFFA.
    const DWORD firstId = nextId_;
    nextId_ -= static_cast<DWORD>(count + 2);
    auto idOf = [&](std::size_t n) { return static_cast<WORD>(firstId - n); };  // 0 top margin, 1.. entries
    std::vector<std::size_t> buttons;
    for (std::size_t i = 0; i < count; ++i)
        if (!(menu->At(i)->flags & kMenuItemSeparator)) buttons.push_back(i);
    // Finds the neighbouring button, skipping separators and wrapping at the ends. Adding n keeps
    // the remainder from going negative: with buttons 0, 2 and 3, a step of -1 from entry 0 gives
    // (0 - 1 + 3) % 3 = 2, which is entry 3. Entry i must itself be a button.
    auto buttonLink = [&](std::size_t i, int step) -> DWORD {
        const auto at = std::find(buttons.begin(), buttons.end(), i) - buttons.begin();
        const auto n = static_cast<std::ptrdiff_t>(buttons.size());
        return idOf(1 + buttons[static_cast<std::size_t>((at + step + n) % n)]);
    };


    // Same order as the ids: index 0 is the top margin and 1 + i is entry i.
    std::vector<SPopupItemState*> levelStates;
    // Creates one item and its state. Items of all levels become direct children of root_; the
    // menu hierarchy lives only in state->owner and state->level. The entry is copied, so later
    // changes to the CMenu do not reach an open menu.
    auto add = [&](std::size_t n, const SMenuItem& entry, bool margin, LONG atY, const DWORD links[4],
                   bool groupHead) -> HRESULT {
        auto state = std::make_unique<SPopupItemState>();
        state->level = level;
        state->entry = entry;
        state->margin = margin;
        state->look = (entry.flags & kMenuItemDisabled) ? 3 : 0;
        state->owner = owner->item;
        const bool separator = margin || (entry.flags & kMenuItemSeparator);
        GsUIF::SItemDesc desc{};
        desc.id = idOf(n);
        desc.flags = GsUIF::kItemFocusable | GsUIF::kItemDisabled | (groupHead ? GsUIF::kItemGroupHead : 0);
        // The layout works in absolute coordinates, while the item's position is relative to its
        // parent, the root.
        desc.x = x - root_->GetAbsX();
        desc.y = atY - root_->GetAbsY();
        desc.width = separator ? l.separatorWidth : l.buttonWidth;
        desc.height = separator ? l.separatorHeight : l.buttonHeight;
        for (int k = 0; k < 4; ++k) desc.link[k] = links[k];
        desc.userData = state.get();
        desc.owner = this;
        const GsUIF::SButtonCreate button{0, static_cast<BYTE>(rightClick_)};
        CItem* item = separator ? control_->CreateItem(root_, "Item", &desc, nullptr)
                                : control_->CreateItem(root_, "Button", &desc, &button);
        if (!item) {
            Trace(TQ_HERE, kLogError, "error");
            return E_FAIL;
        }
        item->SetLayer(control_->GetLayer());
        state->item = item;
        levelStates.push_back(state.get());
        states_.push_back(std::move(state));
        return S_OK;
    };

    const DWORD firstButton = buttons.empty() ? GsUIF::kLinkStay : idOf(1 + buttons.front());
    const DWORD lastButton = buttons.empty() ? GsUIF::kLinkStay : idOf(1 + buttons.back());
    // From a margin or separator, links 0 and 2 lead to the level's last button and links 1 and 3
    // to its first.
    const DWORD marginLinks[4] = {lastButton, firstButton, lastButton, firstButton};
    SMenuItem marginEntry;
    marginEntry.flags = kMenuItemSeparator;
    HRESULT hr = add(0, marginEntry, true, y - l.separatorHeight - l.itemSpacing, marginLinks, false);
    for (std::size_t i = 0; SUCCEEDED(hr) && i < count; ++i) {
        const SMenuItem& entry = *menu->At(i);
        DWORD links[4] = {GsUIF::kLinkStay, GsUIF::kLinkStay, GsUIF::kLinkStay, GsUIF::kLinkStay};
        const bool separator = (entry.flags & kMenuItemSeparator) != 0;
        if (!separator) {
            links[0] = buttonLink(i, -1);
            links[1] = buttonLink(i, +1);
            // In a submenu, link 2 leads back to the entry that opened it; the top level has
            // nowhere to go back to.
            links[2] = level == 0 ? GsUIF::kLinkStay : SiblingLink(owner->item);
            // The submenu's first entry gets its id once the submenu is built.
            links[3] = GsUIF::kLinkStay;
        } else {
            std::fill(std::begin(links), std::end(links), lastButton);
            links[1] = links[3] = firstButton;
        }
        // Only the first button of the top level heads a group.
        hr = add(1 + i, entry, false, y, links, level == 0 && !buttons.empty() && i == buttons.front());
        y += EntryHeight(entry) + l.itemSpacing;
    }
    if (SUCCEEDED(hr)) hr = add(count + 1, marginEntry, true, y, marginLinks, false);
    if (FAILED(hr)) return hr;
    owner->first = buttons.empty() ? nullptr : levelStates[1 + buttons.front()]->item;
    owner->last = buttons.empty() ? nullptr : levelStates[1 + buttons.back()]->item;
    // The submenus come after the whole level, because placing one needs the absolute position of
    // its finished opener.
    for (std::size_t i = 0; i < count; ++i) {
        SPopupItemState* s = levelStates[1 + i];
        if (!s->entry.submenu || (s->entry.flags & kMenuItemSeparator)) continue;
        CItem* item = s->item;
        hr = BuildLevel(s->entry.submenu, s, level + 1, item->GetAbsX(), item->GetAbsX() + item->GetWidth(),
                        item->GetAbsY());
        if (FAILED(hr)) return hr;
        if (s->first) item->SetLink3(s->first->GetId());
    }
    return S_OK;
}

// Switches one level only: the items whose owner is this entry. Deeper levels have other owners
// and need their own call. The root is skipped because it must stay enabled.
void CTWork_PopupMenu::EnableOwnedBy(const SPopupItemState* owner, bool on) {
    for (const auto& s : states_)
        if (s->item && s->item != root_ && s->owner == owner->item) s->item->Enable(on);
}

bool CTWork_PopupMenu::OpenLevel(SPopupItemState* entry) {
    if (stack_.size() >= kMaxLevels) {
        Trace(TQ_HERE, kLogWarning, "warning");
        return false;
    }
    EnableOwnedBy(entry, true);
    stack_.push_back(entry);
    return true;
}

// stack_[d] is the level-d entry whose submenu is open, so an entry's own level tells how much to
// cut. With A (level 0) and B (level 1) open, focus on a level-0 entry closes both, while focus on
// a level-1 entry keeps A and closes B's submenu.
void CTWork_PopupMenu::CloseLevelsFrom(const SPopupItemState* entry) {
    const std::size_t d = static_cast<std::size_t>(entry->level);
    for (std::size_t i = d; i < stack_.size(); ++i) EnableOwnedBy(stack_[i], false);
    if (d < stack_.size()) stack_.resize(d);
}

// Depth 0 is owned by the root record, depth 2 by stack_[1]. The min covers a stack that has
// become shorter than the remembered depth.
SPopupItemState* CTWork_PopupMenu::CurrentLevelOwner() const {
    if (currentDepth_ <= 0 || stack_.empty()) return states_.empty() ? nullptr : states_.front().get();
    const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(currentDepth_), stack_.size()) - 1;
    return stack_[at];
}

int CTWork_PopupMenu::OnItemEvent(CItem* item, int event, void* data) {
    // When focus enters the menu from outside, it is sent to the current level's first button, or
    // to its last when moving backwards. A level without buttons leaves the toolkit's choice
    // alone.
    if (event == GsUIF::kEventFocusEntry && data) {
        auto* entry = static_cast<GsUIF::SFocusEntry*>(data);
        if (const SPopupItemState* owner = CurrentLevelOwner()) {
            CItem* target = entry->backwards ? owner->last : owner->first;
            if (target) entry->item = target;
        }
        return 0;
    }
    if (event != GsUIF::kEventNotify || !data) return GsUIF::DefaultItemProc(item, event, data, this);
    const auto* n = static_cast<const GsUIF::SNotify*>(data);
    SPopupItemState* s = StateOf(n->item);
    // The root has a state but is no entry, and once a result is sent, late notifications must not
    // change anything.
    if (!s || s == states_.front().get() || closed_) return 0;
    const bool plain = !IsSeparator(*s) && !IsDisabledEntry(*s);
    switch (n->code) {
        case GsUIF::kNotifyPointerLeft:
        case GsUIF::kNotifyFocusLost:
            s->look = plain ? 0 : 3;
            break;
        case GsUIF::kNotifyFocusByPointer:
        case GsUIF::kNotifyFocusByKey:
            if (plain) {
                // Closing comes before opening: it cuts the stack to this entry's level, so the
                // push in OpenLevel puts the entry at the index equal to its level, which
                // CloseLevelsFrom relies on.
                CloseLevelsFrom(s);
                if (s->entry.submenu) OpenLevel(s);
            }
            s->look = 1;
            currentDepth_ = s->level;
            hovered_ = true;
            break;
        case GsUIF::kNotifyPressed:
            s->look = plain ? 2 : 1;
            if (!plain) {
                currentDepth_ = s->level;
                hovered_ = true;
            }
            break;
        case GsUIF::kNotifyTakingFocus:
            if (plain || (IsDisabledEntry(*s) && !IsSeparator(*s))) RequestSystemSe(0);
            break;
        case GsUIF::kNotifyClicked:
        case GsUIF::kNotifyConfirmed:
            if (!plain) break;
            // Choosing a submenu owner sends nothing, since its level already opened when it took
            // the focus.
            if (s->entry.submenu) {
                s->look = 1;
            } else {
                RequestSystemSe(1);
                SendResult(s->entry.id);
            }
            break;
        case GsUIF::kNotifyCancelled:
            RequestSystemSe(2);
            SendResult(0);
            return 1;
        default:
            break;
    }
    return 0;
}

// closed_ is set before the parent is told, so a call back into the menu from the parent's handler
// cannot send a second result. The block lives on this stack frame and is valid only during the
// notification. Command 0 means that nothing was chosen.
void CTWork_PopupMenu::SendResult(DWORD command) {
    if (closed_ || !task_) return;
    closed_ = true;
    STaskResultBlock block{task_, 0, static_cast<LONG_PTR>(command)};
    task_->NotifyParent(kTaskMsgResult, reinterpret_cast<LPARAM>(&block));
    DeactivateTask(task_);
}

// Offers raw button and key input to the parent as a result of kind 1, with the key bits as value.
// If the parent answers 0, the menu closes as cancelled; another answer keeps it open.
void CTWork_PopupMenu::UpdateInput() {
    if (closed_) return;
    const CInputPlus& input = MainInput();
    DWORD key = 0;
    // A release counts once an entry has been hovered or the opening button has been up.
    if ((hovered_ || openButtonUp_) && input.IsRelease(buttonMask_))
        key = input.IsRelease(buttonMask_);
    else if (input.IsTrigger(kKeyCancel | kKeyMenu))
        key = input.IsTrigger(kKeyCancel | kKeyMenu);
    else if (!rightClick_ && rightButtonUp_ && input.IsRelease(kKeyRight))
        key = kKeyRight;
    if (key) {
        STaskResultBlock block{task_, 1, static_cast<LONG_PTR>(key)};
        if (task_->NotifyParent(kTaskMsgResult, reinterpret_cast<LPARAM>(&block)) == 0) {
            SendResult(0);
            RequestSystemSe(2);
        }
    }
    // Set after the test above, so the first release only arms the flag. If the menu opens with
    // the button held and nothing is hovered, that release is ignored and the next one is offered
    // to the parent.
    if (input.IsRelease(buttonMask_)) openButtonUp_ = true;
    if (input.IsRelease(kKeyRight)) rightButtonUp_ = true;
}

HRESULT CTWork_PopupMenu::Draw() {
    // states_[0] is the root and states_[1] the top level's upper margin, which anchors the top
    // cap and the decorations.
    if (!root_ || states_.size() < 2) return S_OK;
    CTexture* image = look_.image;
    const SPopupMenuLayout& l = look_.layout;
    const CItem* topMargin = states_[1]->item;
    if (look_.topCap.width > 0 && look_.topCap.height > 0)
        Blit(image, topMargin->GetAbsX(), topMargin->GetAbsY() - look_.topCap.height, look_.topCap.x, look_.topCap.y,
             look_.topCap.width, look_.topCap.height, 255, 0);
    int deepest = 0;
    for (const auto& s : states_) deepest = std::max(deepest, s->level);
    const CItem* lowest = nullptr;
    // Going level by level paints a submenu over the levels it may overlap.
    for (int level = 0; level <= deepest; ++level) {
        for (std::size_t i = 1; i < states_.size(); ++i) {
            const SPopupItemState& s = *states_[i];
            // A disabled UI item belongs to a closed level and is not drawn. A disabled entry is
            // another matter: its item is enabled with its level, and it is drawn at half opacity.
            if (s.level != level || !s.item || s.item->IsDisabled()) continue;
            const CItem* item = s.item;
            const bool disabled = IsDisabledEntry(s) && !IsSeparator(s);
            const WORD alpha = disabled ? 128 : 255;
            const int look = std::clamp(s.look, 0, 3);
            const LONG x = item->GetAbsX(), y = item->GetAbsY();
            if (IsSeparator(s)) {
                Blit(image, x, y, l.separator.x, l.separator.y, l.separatorWidth, l.separatorHeight, alpha, 0);
            } else {
                // A disabled entry under the pointer has its own background, while its label below
                // always uses the disabled picture, index 3.
                const POINT src = disabled && look == 1 ? l.disabledHover : l.buttonLooks[look];
                Blit(image, x, y, src.x, src.y, l.buttonWidth, l.buttonHeight, alpha, 0);
                if (s.entry.submenu) {
                    DrawMark(image, l.subMenu1, item, look, alpha);
                    DrawMark(image, l.subMenu2, item, look, alpha);
                }
                if (s.entry.labelImage) {
                    const POINT label = s.entry.labelSources[disabled ? 3 : look];
                    Blit(s.entry.labelImage, x + s.entry.labelOffsetX, y + s.entry.labelOffsetY, label.x, label.y,
                         s.entry.labelWidth, s.entry.labelHeight, alpha, 0);
                }
                if (!s.entry.submenu && (s.entry.flags & (kMenuItemCheckable | kMenuItemChecked))) {
                    DrawMark(image, l.checkFrame, item, look, alpha);
                    if (s.entry.flags & kMenuItemChecked) DrawMark(image, l.checkMark, item, look, alpha);
                }
            }
            // Tracks the visible item that reaches furthest down, in whichever level, to hang the
            // bottom cap under it. On a tie the earlier one, from the shallower level, stays.
            if (!lowest || y + item->GetHeight() > lowest->GetAbsY() + lowest->GetHeight()) lowest = item;
        }
    }
    if (lowest && look_.bottomCap.width > 0 && look_.bottomCap.height > 0)
        Blit(image, lowest->GetAbsX(), lowest->GetAbsY() + lowest->GetHeight(), look_.bottomCap.x, look_.bottomCap.y,
             look_.bottomCap.width, look_.bottomCap.height, 255, 0);
    // Offsets count from the top edge of the cap, not of the margin, and the decorations are
    // painted over the entries.
    for (const auto& d : look_.decorations)
        Blit(image, topMargin->GetAbsX() + d.offsetX, topMargin->GetAbsY() - look_.topCap.height + d.offsetY, d.sourceX,
             d.sourceY, d.width, d.height, 255, d.blend);
    return S_OK;
}

}  // namespace GsMenu

SPopupMenuLook PopupMenu_DefaultLook() {
    SPopupMenuLook look;
    look.image = PopupMenu_GetImage();
    look.layout = GetPopupMenuLayout();
    look.topCap = GetMenuTopCap();
    look.bottomCap = GetMenuBottomCap();
    look.decorations = GetMenuDecorations();
    return look;
}

HRESULT PopupMenu_Create(CTaskInfo** ownerSlot, CTaskInfo* parent, const SPopupMenuParams* params) {
    // The video texture is refreshed from its system-memory source at each opening, before the
    // default look refers to it. If no image is loaded, this is skipped and Setup then refuses the
    // null image.
    if (CVTexture* image = PopupMenu_GetImage()) {
        const HRESULT hr = image->UpdateFromSurface(true);
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            return hr;
        }
    }
    return PopupMenu_CreateWithLook(ownerSlot, parent, params, PopupMenu_DefaultLook());
}

HRESULT PopupMenu_CreateWithLook(CTaskInfo** ownerSlot, CTaskInfo* parent, const SPopupMenuParams* params,
                                 const SPopupMenuLook& look) {
    if (!params || !params->control || !params->menu) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, nullptr);
    auto* work = task ? static_cast<GsMenu::CTWork_PopupMenu*>(
                            AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<GsMenu::CTWork_PopupMenu>()))
                      : nullptr;
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        // The task is not yet registered with the parent here, so it is deleted directly. After
        // registration, a failing Setup deactivates it instead.
        if (task) DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    SetTaskProc(task, PopupMenu_Move, nullptr);
    SetTaskDrawProc(task, PopupMenu_DrawStep, nullptr);
    SetTaskMovePriority(task, params->movePriority);
    SetTaskDrawPriority(task, params->drawPriority);
    ShowTask(task);
    RegisterTask(parent, task, 1);
    const HRESULT hr = work->Setup(task, params, &look);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        DeactivateTask(task);
    }
    return hr;
}

void PopupMenu_Close(CTaskInfo* task) {
    GsMenu::CTWork_PopupMenu* work = nullptr;
    // The parent sees the same result as for a cancel, command 0; a menu that has already reported
    // sends nothing more.
    if (task && SUCCEEDED(GetTaskWork(task, &work))) work->SendResult(0);
}

bool PopupMenu_IsOpen(CTaskInfo* task) {
    // The dynamic_cast allows a task of another kind to be passed in, which gives false. A menu
    // that has sent its result still counts while its work is attached.
    return task && dynamic_cast<GsMenu::CTWork_PopupMenu*>(task->GetWork()) != nullptr;
}

bool PopupMenu_HasFocus(CTaskInfo* task) {
    auto* work = task ? dynamic_cast<GsMenu::CTWork_PopupMenu*>(task->GetWork()) : nullptr;
    if (!work || !work->GetControl() || !work->GetRoot()) return false;
    const CItem* focus = work->GetControl()->GetFocusItem();
    // Comparing the direct parent is enough for submenus too, because entries of all levels are
    // children of the root.
    return focus && focus->GetParent() == work->GetRoot();
}

namespace {

// The work of a menu step; a task without it is a fatal error.
GsMenu::CTWork_PopupMenu* StepWork(CTaskInfo* task) {
    GsMenu::CTWork_PopupMenu* work = nullptr;
    const HRESULT hr = GetTaskWork(task, &work);
    if (FAILED(hr)) ReportFatalHResult(TQ_HERE, hr);
    return SUCCEEDED(hr) ? work : nullptr;
}

}  // namespace

StepResult PopupMenu_Move(CTaskInfo* task) {
    GsMenu::CTWork_PopupMenu* work = StepWork(task);
    if (!work) return kStepError;
    work->UpdateInput();
    return kStepDone;
}

StepResult PopupMenu_DrawStep(CTaskInfo* task) {
    GsMenu::CTWork_PopupMenu* work = StepWork(task);
    if (!work) return kStepError;
    // In draw mode 2 the menu is skipped, and the step still counts as done.
    if (GetTaskDrawMode() == 2) return kStepDone;
    // State and viewport are reset first, so the menu does not depend on what was drawn before it.
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    // EndScene must be paired with a BeginScene that succeeded; if it fails, this frame goes
    // without the menu and the task carries on.
    if (SUCCEEDED(g_Graphics.BeginScene())) {
        work->Draw();
        g_Graphics.EndScene();
    }
    return kStepDone;
}
