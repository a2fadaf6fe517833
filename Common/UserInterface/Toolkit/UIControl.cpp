/*
 * Holds a tree of interface items and routes each frame's input to the focused one. The control
 * owns the root and each parent owns its children in a map ordered by id, an order that also
 * steers hit tests and navigation. Events go to an item's procedure; form-based types try the form
 * first and then DefaultItemProc, which passes notifications up to the parent. UpdateFrame settles
 * the focus by hit test, then sends pointer, wheel and keys in that order, and unhandled direction
 * keys move the focus through CItem::Navigate. BuildRootItem has to run before items can be
 * created.
 */
#include "Common/UserInterface/Toolkit/UIControl.h"

#include "Common/DirectGraphics/VFS.h"
#include "Common/main/WheelAccumulator.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

#include <cstring>

GsUIF::CControl g_UIControl;

namespace GsUIF {

namespace {

constexpr SItemType kRootType{"root", 0, &RootItemProc};
constexpr SItemType kItemType{"Item", 0, &DefaultItemProc};
constexpr SItemType kButtonType{"Button", 0, &ButtonItemProc};
constexpr SItemType kScrollBarType{"ScrollBar", 0, &ScrollBarItemProc};
constexpr SItemType kRadioType{"Radio", 0, &RadioItemProc};
constexpr SItemType kEditType{"Edit", 0, &EditItemProc};

// A link walk that never reaches a selectable item gives up after this many steps.
constexpr int kMaxLinkSteps = 65536;

}  // namespace

// FindItemType stops at the null entry, so it must stay last.
const SItemType* const kItemTypes[] = {&kRootType,  &kItemType, &kButtonType, &kScrollBarType,
                                       &kRadioType, &kEditType, nullptr};

const SItemType* FindItemType(const char* name) {
    if (!name) return nullptr;
    for (const SItemType* const* t = kItemTypes; *t; ++t)
        if (std::strcmp((*t)->name, name) == 0) return *t;
    return nullptr;
}

// The record lives only for the length of the call. Parents that use DefaultItemProc pass it on
// upwards with the sender unchanged, and the final answer comes back here, 0 without a parent.
int NotifyParent(CItem* item, DWORD code, LONG value, LONG flag) {
    SNotify n{code, item, nullptr, value, flag};
    return item->SendToParent(kEventNotify, &n);
}

// ---- forms ----

bool CItemForm::SetState(int state) {
    // lastState_ comes from the derived form's constructor, 7 for a scroll bar. A refused value
    // leaves the current state in place.
    if (state < 0 || state > lastState_) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    state_ = state;
    return true;
}

// The result has to be 0, since SetFocusItem takes any other answer to a focus event as a refusal.
bool CItemForm::EnterFocusState(int state, DWORD code, int* result) {
    SetState(state);
    NotifyParent(item_, code);
    *result = 0;
    return true;
}

// On failure the form dies with the parameter, and the 0 makes CreateItem remove the item.
int AdoptForm(CItem* item, std::unique_ptr<CItemForm> form, bool initialised) {
    if (!initialised) {
        Trace(TQ_HERE, kLogError, "error");
        return 0;
    }
    item->AdoptForm(std::move(form));
    return 1;
}

// The form gets the first chance at an event. What it does not handle, or what lacks the data it
// needs, goes on to DefaultItemProc.
int FormItemProc(CItem* item, int event, void* data, void* param) {
    CItemForm* form = item->GetForm();
    int result = 0;
    if (event == kEventDestroy) {
        item->DestroyForm();
        return 0;
    }
    if (form) {
        bool handled = false;
        switch (event) {
            case kEventKeys: handled = data && form->OnKeys(*static_cast<const SKeyWords*>(data), &result); break;
            case kEventPointer:
                handled = data && form->OnPointer(*static_cast<const SPointerEvent*>(data), &result);
                break;
            case kEventWheel: handled = data && form->OnWheel(*static_cast<const SWheelEvent*>(data), &result); break;
            case kEventFocusLost: handled = form->OnFocusLost(&result); break;
            case kEventFocusGained: handled = form->OnFocusGained(static_cast<const SFocusGained*>(data), &result); break;
            case kEventHitTest: handled = data && form->OnHitTest(*static_cast<const POINT*>(data), &result); break;
            default: break;
        }
        if (handled) return result;
    }
    return DefaultItemProc(item, event, data, param);
}

// ---- CItem ----

CItem::CItem(const SItemType* type, const SItemDesc& desc) : type_(type), desc_(desc), proc_(type->proc) {}

// Focus is dropped while the procedure and form still exist, so that they hear of it. The
// procedure is then replaced because the children, deleted last, can still send events to this
// item when its form is gone.
CItem::~CItem() {
    if (control_) {
        DropFocus();
        // A vetoed drop must not leave the control pointing at a deleted item.
        if (control_->focus_ == this) {
            control_->focus_ = nullptr;
            control_->captured_ = false;
        }
    }
    SendEvent(kEventDestroy, nullptr);
    proc_ = &DefaultItemProc;
    ClearChildren();
}

int CItem::SendEvent(int event, void* data) {
    if (control_ && control_->monitor_) control_->monitor_(this, event, data, control_->monitorValue_);
    return proc_(this, event, data, param_);
}

int CItem::SendToParent(int event, void* data) { return parent_ ? parent_->SendEvent(event, data) : 0; }

void CItem::AdoptForm(std::unique_ptr<CItemForm> form) {
    form_ = std::move(form);
    param_ = form_.get();
}

// param_ is cleared only while it still points to this form, so the procedure is not handed a
// deleted one.
void CItem::DestroyForm() {
    if (form_ && param_ == form_.get()) param_ = nullptr;
    form_.reset();
}

bool CItem::SetPosition(LONG x, LONG y) {
    desc_.x = x;
    desc_.y = y;
    UpdateAbsolute();
    return true;
}

bool CItem::SetSize(LONG width, LONG height) {
    if (width < 0 || height < 0) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    desc_.width = width;
    desc_.height = height;
    return true;
}

// Children build on the parent's result, so the parent is computed first: x 10 inside a parent at
// 100 becomes 110.
void CItem::UpdateAbsolute() {
    absX_ = (parent_ ? parent_->absX_ : 0) + desc_.x;
    absY_ = (parent_ ? parent_->absY_ : 0) + desc_.y;
    for (auto& [id, child] : children_) child->UpdateAbsolute();
}

void CItem::Enable(bool on) {
    if (on) {
        desc_.flags &= ~kItemDisabled;
    } else {
        desc_.flags |= kItemDisabled;
        DropFocus();
    }
    PropagateDisabled();
}

// Writes only inheritedDisabled_, so enabling a parent again leaves a child's own kItemDisabled
// flag in force.
void CItem::PropagateDisabled() {
    const bool disabled = IsDisabled();
    for (auto& [id, child] : children_) {
        child->inheritedDisabled_ = disabled;
        if (disabled) child->DropFocus();
        child->PropagateDisabled();
    }
}

bool CItem::SetFocus(bool fromPointer) {
    if (!control_) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return control_->SetFocusItem(this, fromPointer);
}

void CItem::DropFocus() {
    if (IsFocused()) control_->SetFocusItem(nullptr, false);
}

bool CItem::IsFocused() const { return control_ && control_->focus_ == this; }

// Only the focused item can capture; a request from another is ignored. While it lasts,
// UpdateFrame does not move the focus by hit test.
void CItem::SetCapture() {
    if (!control_) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    if (IsFocused()) control_->captured_ = true;
}

void CItem::ReleaseCapture() {
    if (!control_) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    if (IsFocused()) control_->captured_ = false;
}

void CItem::RequestHitTest() {
    if (control_) control_->RequestHitTest();
}

CItem* CItem::FindChild(WORD id) const {
    auto it = children_.find(id);
    return it == children_.end() ? nullptr : it->second.get();
}

CItem* CItem::GetChildAt(WORD n) const {
    if (n >= children_.size()) return nullptr;
    auto it = children_.begin();
    std::advance(it, n);
    return it->second.get();
}

void CItem::ClearChildren() {
    // First child first; each one leaves the map before it is deleted.
    while (!children_.empty()) children_.extract(children_.begin());
}

// Siblings follow id order, not order of creation: with ids 3, 5 and 9, the one after 5 is 9.
CItem* CItem::GetNextSibling() const {
    if (!parent_) return nullptr;
    auto it = parent_->children_.upper_bound(desc_.id);
    return it == parent_->children_.end() ? nullptr : it->second.get();
}

CItem* CItem::GetPrevSibling() const {
    if (!parent_) return nullptr;
    auto it = parent_->children_.lower_bound(desc_.id);
    return it == parent_->children_.begin() ? nullptr : std::prev(it)->second.get();
}

bool CItem::IsInActiveLayer() const { return layer_ == -1 || (control_ && layer_ == control_->layer_); }

bool CItem::IsActive() const {
    return control_ && (desc_.flags & kItemFocusable) && !IsDisabled() && IsInActiveLayer();
}

// A test of 0 accepts every item. kNavActive also demands a focusable, enabled item in the active
// layer.
bool CItem::IsSelectable(DWORD test) const {
    if ((test & kNavActive) && !IsActive()) return false;
    if ((test & kNavEnabled) && IsDisabled()) return false;
    return true;
}

// Takes ownership only on success; a refused child stays with the caller. Setting control_ on the
// child alone is enough, because an item without a control is refused children of its own and so
// brings no subtree.
bool CItem::AttachChild(std::unique_ptr<CItem>& child) {
    if (!control_ || !child || child.get() == this || child->control_ || child->parent_ ||
        children_.count(child->desc_.id)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    CItem* c = child.get();
    children_.emplace(c->desc_.id, std::move(child));
    c->parent_ = this;
    c->control_ = control_;
    c->inheritedDisabled_ = IsDisabled();
    c->PropagateDisabled();
    c->UpdateAbsolute();
    return true;
}

// The bits above the low byte pick the walk and the low byte holds the kNav tests. Modes 0 to 3
// follow the item's own links, which DefaultItemProc uses for up, down, left and right.
CItem* CItem::Navigate(DWORD modeAndFlags) {
    if (!parent_) return nullptr;
    const DWORD test = modeAndFlags & 0xFF;
    switch (modeAndFlags >> 8) {
        case 0:
        case 1:
        case 2:
        case 3: return FollowLink(static_cast<int>(modeAndFlags >> 8), test);
        case 4: return NextSibling(test);
        case 5: return PrevSibling(test);
        case 6: return NextInTree(test);
        case 7: return PrevInTree(test);
        default: return nullptr;
    }
}

// The link's high word gives its kind: 0 names a sibling by the id in the low word, 2 hands over
// to another walk, 3 stays here. For example 0x00020004 becomes mode 6, NextInTree.
CItem* CItem::FollowLink(int direction, DWORD test) {
    const DWORD link = desc_.link[direction & 3];
    const DWORD high = link >> 16;
    if (high == 3) return this;
    if (high == 2) {
        DWORD mode;
        switch (link & 0xFFFF) {
            case 0: mode = 4; break;
            case 1: mode = 5; break;
            case 4: mode = 6; break;
            case 5: mode = 7; break;
            default: Trace(TQ_HERE, kLogError, "error"); return nullptr;
        }
        return Navigate(mode << 8 | test);
    }
    if (high == 1) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    if (high != 0 || !parent_) return nullptr;
    CItem* candidate = parent_->FindChild(static_cast<WORD>(link));
    // An unselectable sibling is skipped by following its own link in the same direction, until a
    // link is not a sibling id or leads back here. The step limit catches a ring without this
    // item, such as 5 to 6 and back with both disabled.
    for (int step = 0; step < kMaxLinkSteps; ++step) {
        if (!candidate) return nullptr;
        if (candidate->IsSelectable(test)) return candidate;
        if (candidate == this) return this;
        const DWORD next = candidate->desc_.link[direction & 3];
        if (next >> 16) return (test & kNavNoWrap) ? nullptr : this;
        candidate = parent_->FindChild(static_cast<WORD>(next));
    }
    Trace(TQ_HERE, kLogError, "error");
    return nullptr;
}

// Tries larger ids, then wraps to the smallest and stops short of itself: from 2 among 1, 2 and 3
// the order is 3, 1. If nothing qualifies the answer is this item, even with kNavNoWrap; null
// means there is no parent.
CItem* CItem::NextSibling(DWORD test) {
    if (!parent_) return nullptr;
    auto& list = parent_->children_;
    for (auto it = list.upper_bound(desc_.id); it != list.end(); ++it)
        if (it->second->IsSelectable(test)) return it->second.get();
    if (!(test & kNavNoWrap))
        for (auto it = list.begin(); it != list.end() && it->first < desc_.id; ++it)
            if (it->second->IsSelectable(test)) return it->second.get();
    return this;
}

CItem* CItem::PrevSibling(DWORD test) {
    if (!parent_) return nullptr;
    auto& list = parent_->children_;
    // A reverse iterator refers to the element before its base, so this begins at the largest id
    // below this item's.
    for (auto it = std::make_reverse_iterator(list.lower_bound(desc_.id)); it != list.rend(); ++it)
        if (it->second->IsSelectable(test)) return it->second.get();
    if (!(test & kNavNoWrap))
        for (auto it = list.rbegin(); it != list.rend() && it->first > desc_.id; ++it)
            if (it->second->IsSelectable(test)) return it->second.get();
    return this;
}

CItem* CItem::NextInTree(DWORD test) {
    // Pre-order: an item, its children in id order, then its next sibling. `owner` holds the list
    // being walked; the marker tells whether an item of that list has been visited.
    CItem* owner;
    CItem* current;
    if (!children_.empty()) {
        owner = this;
        current = FirstChild();
    } else {
        if (!parent_) return nullptr;
        owner = parent_;
        current = GetNextSibling();
    }
    bool marker = false;
    for (;;) {
        // The list is used up, so go on with the owner's next sibling, one level higher. The walk
        // ends with null at the top and does not wrap.
        while (!current) {
            if (!owner->parent_) return nullptr;
            current = owner->GetNextSibling();
            owner = owner->parent_;
            marker = false;
        }
        const DWORD flags = current->desc_.flags;
        const bool stop =
            (flags & kItemStop) || ((flags & kItemGroupHead) && (marker || owner->FirstChild() == current));
        // A stop that fails the test is passed over, but its children are still visited.
        if (stop && current->IsSelectable(test)) return current;
        marker = true;
        if (!current->children_.empty()) {
            owner = current;
            current = current->FirstChild();
            marker = false;
        } else {
            current = current->GetNextSibling();
        }
    }
}

CItem* CItem::PrevInTree(DWORD test) {
    // Reverse pre-order: a previous sibling's subtree from its deepest last descendant upwards, a
    // parent after all its children.
    if (!parent_) return nullptr;
    // Stands in for a stop that cannot be selected. In a list of A (a disabled stop) and plain
    // selectable B, C and D, going back from D remembers C, then B, and returns B on reaching A.
    CItem* remembered = nullptr;
    CItem* current;
    bool climbed;
    if (IsFirstOfList()) {
        current = parent_;
        climbed = true;
    } else {
        current = GetPrevSibling();
        climbed = false;
    }
    for (;;) {
        // After a climb the children have just been walked, and going down again would never end.
        if (!climbed)
            while (!current->children_.empty()) current = current->LastChild();
        const DWORD flags = current->desc_.flags;
        const bool first = current->IsFirstOfList();
        const bool stop = (flags & kItemStop) || ((flags & kItemGroupHead) && first);
        if (stop) {
            if (current->IsSelectable(test)) return current;
            if (remembered) return remembered;
        } else if (current->IsSelectable(test)) {
            remembered = current;
        }
        if (!current->parent_) return nullptr;
        if (first) {
            current = current->parent_;
            climbed = true;
        } else {
            current = current->GetPrevSibling();
            climbed = false;
        }
    }
}

// ---- procedures of "Item" and "root" ----

int DefaultItemProc(CItem* item, int event, void* data, void* /*param*/) {
    switch (event) {
        case kEventCreate: return 1;
        case kEventKeys: {
            if (!data) return 0;
            const DWORD repeat = static_cast<const SKeyWords*>(data)->repeat;
            DWORD mode;
            if (repeat & kKeyUp)
                mode = 0;
            else if (repeat & kKeyDown)
                mode = 1;
            else if (repeat & kKeyLeft)
                mode = 2;
            else if (repeat & kKeyRight)
                mode = 3;
            else if (repeat & kKeyNextGroup)
                mode = 6;
            else if (repeat & kKeyPrevGroup)
                mode = 7;
            else
                return 0;
            // The parents see the move first and may change leave.target, which is read again
            // after the event. A null target takes the focus away.
            SFocusLeave leave{mode << 8, item->Navigate(mode << 8 | kNavActive | kNavEnabled), item};
            item->SendToParent(kEventFocusLeave, &leave);
            if (CControl* control = item->GetControl()) control->SetFocusItem(leave.target, false);
            return 0;
        }
        case kEventHitTest: {
            if (!data) return 0;
            const POINT& p = *static_cast<const POINT*>(data);
            return HitTestScaledPoint(g_ScreenViewport, p.x, p.y, item->GetAbsX(), item->GetAbsY(), item->GetWidth(),
                                      item->GetHeight());
        }
        // Passed up until a procedure answers. RootItemProc gives 0, so an unhandled focus
        // notification counts as consent.
        case kEventNotify:
        case kEventFocusEntry:
        case kEventFocusLeave: return item->SendToParent(event, data);
        case kEventQuery:
            if (data) *static_cast<BYTE*>(data) = 0;
            return 1;
        default: return 0;
    }
}

// The root receives keys while no item has the focus, and here chooses the item that gets it.
int RootItemProc(CItem* item, int event, void* data, void* /*param*/) {
    switch (event) {
        case kEventCreate:
        case kEventHitTest: return 1;
        case kEventQuery:
            if (data) *static_cast<BYTE*>(data) = 0;
            return 1;
        case kEventKeys: break;
        default: return 0;
    }
    CItem* first = item->FirstChild();
    if (!first || !data) return 0;
    const DWORD repeat = static_cast<const SKeyWords*>(data)->repeat;
    constexpr DWORD kActiveEnabled = kNavActive | kNavEnabled;
    CItem* target = nullptr;
    BYTE backwards = 0;
    if (repeat & (kKeyDown | kKeyRight | kKeyNextGroup | kKeyUp | kKeyLeft)) {
        // Up and left find the first active item and then step back one sibling, which wraps: with
        // active items 1, 2 and 3, up enters at 3 and down at 1. If both directions are set,
        // forwards wins.
        target = first->IsActive() ? first : first->Navigate(6 << 8 | kActiveEnabled);
        if (target && !(repeat & (kKeyDown | kKeyRight | kKeyNextGroup))) {
            target = target->Navigate(5 << 8 | kActiveEnabled);
            backwards = 1;
        }
    } else if (repeat & kKeyPrevGroup) {
        CItem* last = item->LastChild();
        while (last->FirstChild()) last = last->LastChild();
        backwards = 1;
        if (last->IsActive()) {
            target = last;
            // A last item that is no stop gives way to the one PrevInTree finds, but only if both
            // have the same parent.
            if (!(last->GetFlags() & kItemStop)) {
                CItem* previous = last->Navigate(7 << 8 | kNavActive);
                if (!previous) return 0;
                if (previous->GetParent() == last->GetParent()) target = previous;
            }
        } else {
            target = last->Navigate(7 << 8 | kNavActive);
        }
    }
    if (!target) return 0;
    // The target, or a parent the event is passed up to, can put another item into entry.item
    // before the focus is set.
    SFocusEntry entry{backwards, target};
    target->SendEvent(kEventFocusEntry, &entry);
    if (CControl* control = item->GetControl()) control->SetFocusItem(entry.item, false);
    return 0;
}

// ---- CControl ----

CControl::CControl() { SetName(""); }

CControl::~CControl() { Clear(); }

// The root bypasses CreateItem, so it gets no create event and its control and layer are set by
// hand. Without control_, AttachChild would refuse every child.
bool CControl::BuildRootItem() {
    Clear();
    const SItemDesc desc{0, 0, 0, 0, 800, 600, {0, 0, 0, 0}, nullptr, this};
    root_ = std::make_unique<CItem>(&kRootType, desc);
    root_->control_ = this;
    root_->layer_ = -1;
    root_->UpdateAbsolute();
    return true;
}

bool CControl::Owns(const CItem* item) const {
    if (!item || item->control_ != this) return false;
    while (item->parent_) item = item->parent_;
    return item == root_.get();
}

// The item is attached before its create event, so its procedure can already use the control,
// parent and absolute position. If the procedure answers 0, the item is removed again.
CItem* CControl::CreateItem(CItem* parent, const char* typeName, const SItemDesc* desc, const void* createData) {
    if (!desc) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    const SItemType* type = FindItemType(typeName);
    if (!type) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    auto item = std::make_unique<CItem>(type, *desc);
    // A null parent means the root as parent but the current layer. Passing the root itself gives
    // layer -1, which is active in every layer.
    item->layer_ = parent ? parent->layer_ : layer_;
    CItem* created = item.get();
    if (!AttachItem(parent, item)) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;  // the refused item is deleted here
    }
    if (created->SendEvent(kEventCreate, const_cast<void*>(createData)) != 0) return created;
    Trace(TQ_HERE, kLogError, "error");
    RemoveItem(created);
    return nullptr;
}

bool CControl::AttachItem(CItem* parent, std::unique_ptr<CItem>& item) {
    if (!parent) parent = root_.get();
    if (!parent) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (parent->control_ != this) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return parent->AttachChild(item);
}

bool CControl::RemoveItem(CItem* item) {
    if (!item) return false;
    if (!Owns(item)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (item == root_.get()) {
        Clear();
        return true;
    }
    // Leaves the parent's map first; the node's destruction deletes the subtree.
    item->parent_->children_.extract(item->desc_.id);
    return true;
}

// A nonzero answer vetoes the change. The old item's parent and the old item are asked first, then
// the new item's parent and the new item; a veto from the new side leaves nothing focused. During
// kEventFocusGained the item is not yet focus_, so calling SetCapture there has no effect.
bool CControl::SetFocusItem(CItem* item, bool fromPointer) {
    if (item && item->control_ != this) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // An item that cannot take the focus counts as none, so the present focus is removed.
    if (item && !(item->desc_.flags & kItemFocusable)) item = nullptr;
    if (item == focus_) return true;
    captured_ = false;
    CItem* old = focus_;
    if (old) {
        SNotify losing{kNotifyLosingFocus, old, item, 0, 0};
        if (old->SendToParent(kEventNotify, &losing) != 0) return false;
        if (old->SendEvent(kEventFocusLost, item) != 0) return false;
        focus_ = nullptr;
    }
    if (item) {
        SNotify taking{kNotifyTakingFocus, item, old, 0, fromPointer ? 1 : 0};
        if (item->SendToParent(kEventNotify, &taking) != 0) return false;
        SFocusGained gained{old, static_cast<BYTE>(fromPointer ? 1 : 0)};
        if (item->SendEvent(kEventFocusGained, &gained) != 0) return false;
    }
    focus_ = item;
    return true;
}

void CControl::DropFocusOutsideLayer() {
    if (focus_ && !focus_->IsInActiveLayer()) SetFocusItem(nullptr, false);
}

// Items of the previous layer stay in the tree but become inactive, and the focus leaves them.
bool CControl::PushLayer() {
    if (layer_ == -1) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    ++layer_;
    DropFocusOutsideLayer();
    return true;
}

bool CControl::PopLayer() {
    if (layer_ == 0) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    --layer_;
    DropFocusOutsideLayer();
    return true;
}

// The focused item is told first, but its veto is overruled, because focus_ must not outlive the
// tree.
void CControl::Clear() {
    if (focus_) SetFocusItem(nullptr, false);
    focus_ = nullptr;
    captured_ = false;
    root_.reset();
}

namespace {

// Children are tested only after their parent passes, so a disabled or missed parent hides its
// whole subtree.
bool PassesHitTest(CItem* item, POINT* p) {
    return !item->IsDisabled() && item->IsInActiveLayer() && item->SendEvent(kEventHitTest, p) != 0;
}

// The item itself already passed; the focusable item nearest to it along the hit path wins, and
// among overlapping siblings the lowest id.
CItem* HitInside(CItem* item, POINT* p) {
    CItem* result = nullptr;
    for (CItem* child = item->FirstChild(); child; child = child->GetNextSibling()) {
        if (!PassesHitTest(child, p)) continue;
        // A child that passes but holds nothing focusable does not block later siblings. A
        // focusable child wins over whatever was found deeper inside it.
        if (CItem* r = HitInside(child, p)) {
            result = (child->GetFlags() & kItemFocusable) ? child : r;
            break;
        }
    }
    if (!(item->GetFlags() & kItemFocusable)) return result;
    return result ? result : item;
}

}  // namespace

CItem* CControl::HitTest(CItem* item, LONG x, LONG y) {
    POINT p{x, y};
    if (!item || !PassesHitTest(item, &p)) return nullptr;
    return HitInside(item, &p);
}

bool CControl::Update(const CInputPlus* input, const CWheelAccumulator* wheel, DWORD /*frameMs*/) {
    if (!input || !wheel) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    SFrameInput in{};
    in.keys = {input->GetPressWord(), input->GetTriggerWord(), input->GetRepeatWord(), input->GetReleaseWord()};
    in.x = input->GetMouseX();
    in.y = input->GetMouseY();
    in.pointerMoved = input->IsIdle();
    in.notches = wheel->Notches();
    in.linesPerNotch = static_cast<LONG>(GetWheelScrollLines());
    UpdateFrame(in);
    return true;
}

void CControl::UpdateFrame(const SFrameInput& in) {
    // With the pointer still and no button down, a focus set by keys is left alone and not pulled
    // back to the pointer.
    if (in.pointerMoved || (in.keys.press & kKeyMouseButtons) || forceHitTest_) {
        // Cleared before any event is sent, so a request made by a handler survives to the next
        // frame.
        forceHitTest_ = false;
        BYTE inside = 1;
        if (!captured_) {
            CItem* hit = root_ ? HitTest(root_.get(), in.x, in.y) : nullptr;
            if (hit != focus_) SetFocusItem(hit, true);
        } else if (focus_) {
            POINT p{in.x, in.y};
            // The captured item keeps getting pointer events outside its area; this flag tells it
            // which case applies.
            inside = focus_->SendEvent(kEventHitTest, &p) != 0 ? 1 : 0;
        }
        if (focus_) {
            SPointerEvent pointer{in.x, in.y, inside};
            focus_->SendEvent(kEventPointer, &pointer);
        }
    }
    if (in.notches != 0) {
        SWheelEvent wheel{in.notches, in.linesPerNotch};
        if (CItem* target = focus_ ? focus_ : root_.get()) target->SendEvent(kEventWheel, &wheel);
    }
    if (in.keys.press || in.keys.trigger || in.keys.repeat || in.keys.release) {
        // focus_ is read again because the events above may have changed it; a click thus reaches
        // the item under the pointer in the same frame.
        CItem* target = focus_ ? focus_ : root_.get();
        if (target && !target->IsDisabled() && target->IsInActiveLayer()) {
            SKeyWords keys = in.keys;
            target->SendEvent(kEventKeys, &keys);
        }
    }
}

}  // namespace GsUIF
