// The widget toolkit: one control routes each frame's pointer, wheel and key input to a tree of
// items under a full-screen root; items tell their parent what happened with event 9.
#pragma once

#include <windows.h>

#include "Lib/app/DebugHierarchy.h"

#include <map>
#include <memory>

class CInputPlus;
class CWheelAccumulator;

namespace GsUIF {

class CItem;
class CControl;

// int procedure(item, event, event data, handler value).
using ItemProc = int (*)(CItem* item, int event, void* data, void* param);

// Events (the procedure's second argument).
inline constexpr int kEventCreate = 1;        // data: the create data
inline constexpr int kEventDestroy = 2;
inline constexpr int kEventKeys = 3;          // SKeyWords
inline constexpr int kEventPointer = 4;       // SPointerEvent
inline constexpr int kEventWheel = 5;         // SWheelEvent
inline constexpr int kEventFocusLost = 6;     // CItem*: the item about to get the focus (may be null)
inline constexpr int kEventFocusGained = 7;   // SFocusGained
inline constexpr int kEventHitTest = 8;       // POINT, window client coordinates
inline constexpr int kEventNotify = 9;        // SNotify
inline constexpr int kEventFocusEntry = 12;   // SFocusEntry
inline constexpr int kEventFocusLeave = 13;   // SFocusLeave
inline constexpr int kEventQuery = 15;        // BYTE*

// Item flags.
inline constexpr DWORD kItemFocusable = 0x1;
inline constexpr DWORD kItemStop = 0x2;
inline constexpr DWORD kItemGroupHead = 0x4;
inline constexpr DWORD kItemDisabled = 0x10;
inline constexpr DWORD kItemMark1 = 0x100;
inline constexpr DWORD kItemMark2 = 0x200;

// Navigation test flags (low byte of the Navigate argument).
inline constexpr DWORD kNavActive = 0x1;
inline constexpr DWORD kNavEnabled = 0x2;
inline constexpr DWORD kNavNoWrap = 0x4;

// Links: high word 0 names a sibling by id, 2 a navigation mode (low word 0 next sibling, 1
// previous, 4 next in tree, 5 previous in tree), 3 stays, anything else leaves through the parent.
inline constexpr DWORD kLinkNextSibling = 0x20000;
inline constexpr DWORD kLinkPrevSibling = 0x20001;
inline constexpr DWORD kLinkNextInTree = 0x20004;
inline constexpr DWORD kLinkPrevInTree = 0x20005;
inline constexpr DWORD kLinkStay = 0x30000;
inline constexpr DWORD kLinkLeave = 0xFFFFFFFF;

// Child notification codes (first word of event 9).
inline constexpr DWORD kNotifyFocusByPointer = 2;
inline constexpr DWORD kNotifyFocusByKey = 3;
inline constexpr DWORD kNotifyPressed = 4;
inline constexpr DWORD kNotifyPointerLeft = 5;
inline constexpr DWORD kNotifyFocusLost = 6;
inline constexpr DWORD kNotifyTakingFocus = 7;
inline constexpr DWORD kNotifyLosingFocus = 8;
inline constexpr DWORD kNotifyClicked = 9;
inline constexpr DWORD kNotifyConfirmed = 10;
inline constexpr DWORD kNotifyCancelled = 14;

// Key input bits of the logical words.
inline constexpr DWORD kKeyMouseLeft = 0x1;
inline constexpr DWORD kKeyMouseRight = 0x2;
inline constexpr DWORD kKeyMouseButtons = 0x7;
inline constexpr DWORD kKeyUp = 0x8;
inline constexpr DWORD kKeyDown = 0x10;
inline constexpr DWORD kKeyLeft = 0x20;
inline constexpr DWORD kKeyRight = 0x40;
inline constexpr DWORD kKeyConfirm = 0x80;
inline constexpr DWORD kKeyCancel = 0x100;
inline constexpr DWORD kKeyNextGroup = 0x20000;
inline constexpr DWORD kKeyPrevGroup = 0x40000;

// What a caller fills to create an item; copied into the item unchanged.
struct SItemDesc {
    WORD id;
    DWORD flags;
    LONG x, y;  // relative to the parent
    LONG width, height;
    DWORD link[4];  // up, down, left, right
    void* userData;
    CDebugHierarchy* owner;
};

struct SKeyWords {
    DWORD press, trigger, repeat, release;
};

struct SPointerEvent {
    LONG x, y;
    BYTE inside;
};

struct SWheelEvent {
    LONG notches;  // positive: rotated away from the user
    LONG lines;    // per notch
};

struct SFocusGained {
    CItem* previous;
    BYTE fromPointer;
};

// Event 9. `other` is the second item of codes 7 (the previous focus) and 8 (the next one);
// `value` is the form's index, area or position; `flag` is 1 when the pointer caused it (code 7:
// the from-pointer byte).
struct SNotify {
    DWORD code;
    CItem* item;
    CItem* other;
    LONG value;
    LONG flag;
};

struct SFocusEntry {
    BYTE backwards;
    CItem* item;  // in and out
};

struct SFocusLeave {
    DWORD modeBase;  // navigation mode << 8
    CItem* target;   // in and out
    CItem* moving;
};

struct SItemType {
    char name[256];
    DWORD reserved;
    ItemProc proc;
};

// Null-terminated: "root", "Item", "Button", "ScrollBar", "Radio", "Edit".
extern const SItemType* const kItemTypes[];
const SItemType* FindItemType(const char* name);

int DefaultItemProc(CItem* item, int event, void* data, void* param);
int RootItemProc(CItem* item, int event, void* data, void* param);
int ButtonItemProc(CItem* item, int event, void* data, void* param);
int ScrollBarItemProc(CItem* item, int event, void* data, void* param);
int RadioItemProc(CItem* item, int event, void* data, void* param);
int EditItemProc(CItem* item, int event, void* data, void* param);

// event 9 to the item's parent.
int NotifyParent(CItem* item, DWORD code, LONG value = 0, LONG flag = 0);

// Base of the forms that keep the behaviour of the built-in types: a small state machine whose
// handlers answer whether they handled an event (`result` is then the procedure's answer). The
// item owns its form.
class CItemForm {
public:
    virtual ~CItemForm() = default;

    virtual bool OnKeys(const SKeyWords&, int*) { return false; }
    virtual bool OnPointer(const SPointerEvent&, int*) { return false; }
    virtual bool OnWheel(const SWheelEvent&, int*) { return false; }
    virtual bool OnFocusLost(int*) { return false; }
    virtual bool OnFocusGained(const SFocusGained*, int*) { return false; }
    virtual bool OnHitTest(const POINT&, int*) { return false; }

    int GetState() const { return state_; }
    // A state outside 0..last is refused with "error".
    bool SetState(int state);

protected:
    explicit CItemForm(int lastState) : lastState_(lastState) {}
    // A focus change the form handles: the new state, then the notification; answers 0.
    bool EnterFocusState(int state, DWORD code, int* result);
    static DWORD FocusGainedCode(const SFocusGained* data) {
        return data && data->fromPointer ? kNotifyFocusByPointer : kNotifyFocusByKey;
    }

    CItem* item_ = nullptr;
    int state_ = 0;

private:
    int lastState_;
};

// The create event's end for a form: adopted when initialised, else "error" and 0.
int AdoptForm(CItem* item, std::unique_ptr<CItemForm> form, bool initialised);
// Events 2-8 of an item with a form: 2 deletes it, 3-8 go to its handlers; whatever they do not
// handle goes to DefaultItemProc.
int FormItemProc(CItem* item, int event, void* data, void* param);

class CItem {
public:
    CItem(const SItemType* type, const SItemDesc& desc);
    virtual ~CItem();
    CItem(const CItem&) = delete;
    CItem& operator=(const CItem&) = delete;

    int SendEvent(int event, void* data);
    int SendToParent(int event, void* data);
    // Null restores the default procedure, not the type's.
    void SetHandler(ItemProc proc) { proc_ = proc ? proc : &DefaultItemProc; }
    void* GetHandlerParam() const { return param_; }
    void SetHandlerParam(void* param) { param_ = param; }
    // The item keeps the form until DestroyForm or its own end; the handler value points at it.
    void AdoptForm(std::unique_ptr<CItemForm> form);
    void DestroyForm();
    CItemForm* GetForm() const { return form_.get(); }

    bool SetPosition(LONG x, LONG y);
    bool SetSize(LONG width, LONG height);
    void SetLink0(DWORD link) { desc_.link[0] = link; }
    void SetLink1(DWORD link) { desc_.link[1] = link; }
    void SetLink2(DWORD link) { desc_.link[2] = link; }
    void SetLink3(DWORD link) { desc_.link[3] = link; }
    void SetLayer(int tag) { layer_ = tag; }
    void Enable(bool on);
    void PropagateDisabled();
    void SetOwnerMark1(bool on) { SetFlag(kItemMark1, on); }
    void SetOwnerMark2(bool on) { SetFlag(kItemMark2, on); }
    bool GetOwnerMark1() const { return (desc_.flags & kItemMark1) != 0; }
    bool GetOwnerMark2() const { return (desc_.flags & kItemMark2) != 0; }

    bool SetFocus(bool fromPointer = false);
    void DropFocus();
    bool IsFocused() const;
    void SetCapture();
    void ReleaseCapture();
    void RequestHitTest();

    CItem* FindChild(WORD id) const;
    CItem* FirstChild() const { return children_.empty() ? nullptr : children_.begin()->second.get(); }
    CItem* LastChild() const { return children_.empty() ? nullptr : children_.rbegin()->second.get(); }
    CItem* GetChildAt(WORD n) const;
    std::size_t GetChildCount() const { return children_.size(); }
    // Neighbours in the parent's id order, whatever their state.
    CItem* GetNextSibling() const;
    CItem* GetPrevSibling() const;
    void ClearChildren();

    // mode << 8 | test flags (kNav*). Modes 0-3 follow a link, 4/5 next/previous sibling, 6/7
    // next/previous in tree order.
    CItem* Navigate(DWORD modeAndFlags);
    CItem* FollowLink(int direction, DWORD test);
    CItem* NextSibling(DWORD test);
    CItem* PrevSibling(DWORD test);
    CItem* NextInTree(DWORD test);
    CItem* PrevInTree(DWORD test);
    bool IsSelectable(DWORD test) const;

    WORD GetId() const { return desc_.id; }
    DWORD GetFlags() const { return desc_.flags; }
    DWORD GetLink(int direction) const { return desc_.link[direction & 3]; }
    CControl* GetControl() const { return control_; }
    CItem* GetParent() const { return parent_; }
    const SItemType* GetType() const { return type_; }
    void* GetUserData() const { return desc_.userData; }
    CDebugHierarchy* GetOwner() const { return desc_.owner; }
    int GetLayer() const { return layer_; }
    LONG GetX() const { return desc_.x; }
    LONG GetY() const { return desc_.y; }
    LONG GetAbsX() const { return absX_; }
    LONG GetAbsY() const { return absY_; }
    LONG GetWidth() const { return desc_.width; }
    LONG GetHeight() const { return desc_.height; }
    bool IsDisabled() const { return (desc_.flags & kItemDisabled) != 0 || inheritedDisabled_; }
    bool IsInActiveLayer() const;
    bool IsActive() const;

private:
    friend class CControl;

    bool AttachChild(std::unique_ptr<CItem>& child);
    void UpdateAbsolute();
    void SetFlag(DWORD flag, bool on) { desc_.flags = on ? desc_.flags | flag : desc_.flags & ~flag; }
    bool IsFirstOfList() const { return parent_ && parent_->FirstChild() == this; }

    CControl* control_ = nullptr;
    CItem* parent_ = nullptr;
    const SItemType* type_;
    SItemDesc desc_;
    bool inheritedDisabled_ = false;
    LONG absX_ = 0, absY_ = 0;
    ItemProc proc_;
    void* param_ = nullptr;
    std::unique_ptr<CItemForm> form_;
    std::map<WORD, std::unique_ptr<CItem>> children_;
    int layer_ = -1;
};

// One frame's input as the control reads it from the input object and the wheel accumulator.
struct SFrameInput {
    SKeyWords keys;
    LONG x, y;          // window client coordinates
    bool pointerMoved;  // the input object's idle time is zero
    LONG notches;
    LONG linesPerNotch;
};

class CControl : public virtual CDebugHierarchy {
public:
    CControl();
    ~CControl() override;
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    bool BuildRootItem();
    CItem* CreateItem(CItem* parent, const char* typeName, const SItemDesc* desc, const void* createData);
    bool RemoveItem(CItem* item);
    bool SetFocusItem(CItem* item, bool fromPointer);
    CItem* GetFocusItem() const { return focus_; }
    CItem* GetRootItem() const { return root_.get(); }
    int GetLayer() const { return layer_; }
    bool PushLayer();
    bool PopLayer();
    // The frame's input pass; the task controller runs it once per frame before the move pass.
    bool Update(const CInputPlus* input, const CWheelAccumulator* wheel, DWORD frameMs);
    void UpdateFrame(const SFrameInput& in);
    bool IsCaptured() const { return captured_; }
    void RequestHitTest() { forceHitTest_ = true; }
    void Clear();
    CItem* HitTest(CItem* item, LONG x, LONG y);
    bool AttachItem(CItem* parent, std::unique_ptr<CItem>& item);
    // Called before every item procedure when set; nothing in the system sets it.
    void SetEventMonitor(ItemProc monitor, void* value) {
        monitor_ = monitor;
        monitorValue_ = value;
    }

private:
    friend class CItem;

    void DropFocusOutsideLayer();
    bool Owns(const CItem* item) const;

    ItemProc monitor_ = nullptr;
    void* monitorValue_ = nullptr;
    std::unique_ptr<CItem> root_;
    CItem* focus_ = nullptr;
    bool captured_ = false;
    bool forceHitTest_ = false;
    int layer_ = 0;
};

}  // namespace GsUIF

// The one control every screen creates its items in.
extern GsUIF::CControl g_UIControl;
