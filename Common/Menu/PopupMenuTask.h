// The popup menu task: a `GsMenu::CMenu` shown as toolkit items (entries, separators, submenus
// opening to the side), drawn from the menu image; it reports to its parent with task message 13:
// {menu task, 0, chosen id (0 cancelled)} when it closes, {menu task, 1, logical key bits} for a
// release, cancel or menu key that no entry took.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "Common/Menu/PopupMenu.h"
#include "Common/Menu/ShortcutMenuLayout.h"
#include "Common/TaskSystem/TaskInfo.h"

namespace GsUIF {
class CControl;
class CItem;
}  // namespace GsUIF

struct SPopupMenuParams {
    LONG x = 0, y = 0;  // where the menu opens, 800 x 600 screen
    GsUIF::CControl* control = nullptr;
    GsUIF::CItem* parentItem = nullptr;  // none: the control's root
    WORD rootId = 100;
    DWORD movePriority = 0;
    DWORD drawPriority = 0xFE00273B;
    bool defaultFocus = false;  // focus the first entry at once (with the player's setting on)
    bool keepLayer = false;     // build in the current item layer instead of a new one
    bool rightClick = false;    // the right mouse button acts like the left one
    const GsMenu::CMenu* menu = nullptr;
};

// The layout values a menu draws with, and its image.
struct SPopupMenuLook {
    CTexture* image = nullptr;
    SPopupMenuLayout layout;
    SMenuRect topCap, bottomCap;
    std::vector<SMenuDecoration> decorations;
};

struct SPopupItemState {
    int level = 0;
    SMenuItem entry;
    int look = 0;  // 0 normal, 1 hover, 2 pressed, 3 disabled look
    GsUIF::CItem* owner = nullptr;
    GsUIF::CItem* item = nullptr;
    GsUIF::CItem* first = nullptr;  // of the entry's submenu (the root's: of level 0)
    GsUIF::CItem* last = nullptr;
    bool margin = false;
};

namespace GsMenu {

class CTWork_PopupMenu : public ITaskWork {
public:
    static constexpr int kMaxLevels = 20;

    ~CTWork_PopupMenu() override;
    const char* GetClassName() const override { return "GsMenu::CTWork_PopupMenu"; }

    HRESULT Setup(CTaskInfo* task, const SPopupMenuParams* params, const SPopupMenuLook* look);
    void Teardown();
    void UpdateInput();
    HRESULT Draw();
    void SendResult(DWORD command);
    bool OpenLevel(SPopupItemState* entry);
    void CloseLevelsFrom(const SPopupItemState* entry);
    int OnItemEvent(GsUIF::CItem* item, int event, void* data);

    GsUIF::CItem* GetRoot() const { return root_; }
    GsUIF::CControl* GetControl() const { return control_; }
    int GetOpenLevels() const { return static_cast<int>(stack_.size()); }
    const RECT& GetBounds() const { return bounds_; }
    bool IsClosed() const { return closed_; }

private:
    HRESULT BuildLevel(const GsMenu::CMenu* menu, SPopupItemState* owner, int level, LONG left, LONG right, LONG top);
    SPopupItemState* StateOf(GsUIF::CItem* item) const;
    SPopupItemState* CurrentLevelOwner() const;
    void EnableOwnedBy(const SPopupItemState* owner, bool on);
    LONG EntryHeight(const SMenuItem& entry) const;

    CTaskInfo* task_ = nullptr;
    GsUIF::CControl* control_ = nullptr;
    GsUIF::CItem* root_ = nullptr;
    SPopupMenuLook look_;
    RECT bounds_{};
    std::vector<SPopupItemState*> stack_;  // owner entries of the open submenus, deepest last
    int currentDepth_ = 0;
    bool hovered_ = false, openButtonUp_ = false, rightButtonUp_ = false;
    bool keepLayer_ = false, rightClick_ = false, pushedLayer_ = false, closed_ = false;
    DWORD buttonMask_ = 1;
    DWORD nextId_ = 0xFFFF;
    std::vector<std::unique_ptr<SPopupItemState>> states_;  // creation order
};

}  // namespace GsMenu

// The layout loaded at start-up and the menu image, as the game's menus draw.
SPopupMenuLook PopupMenu_DefaultLook();
HRESULT PopupMenu_Create(CTaskInfo** ownerSlot, CTaskInfo* parent, const SPopupMenuParams* params);
// The same with a look of the caller's.
HRESULT PopupMenu_CreateWithLook(CTaskInfo** ownerSlot, CTaskInfo* parent, const SPopupMenuParams* params,
                                 const SPopupMenuLook& look);
void PopupMenu_Close(CTaskInfo* task);
bool PopupMenu_IsOpen(CTaskInfo* task);
bool PopupMenu_HasFocus(CTaskInfo* task);
StepResult PopupMenu_Move(CTaskInfo* task);
StepResult PopupMenu_DrawStep(CTaskInfo* task);
