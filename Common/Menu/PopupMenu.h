// The popup menu's entries (`GsMenu::CMenu`, a list of `SMenuItem`s whose submenus the entries
// own) and the menu image "MenuBase.png" that the start-up job loads.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

class CTexture;
class CVTexture;
class CSTexture;
class CGraphics;

namespace GsMenu {
class CMenu;
}

inline constexpr DWORD kMenuItemSeparator = 0x10;
inline constexpr DWORD kMenuItemDisabled = 0x20;
inline constexpr DWORD kMenuItemCheckable = 0x40;
inline constexpr DWORD kMenuItemChecked = 0x80;

struct SMenuItem {
    DWORD id = 0;  // command reported when chosen; 0 for separators and submenu openers
    DWORD flags = 0;
    CTexture* labelImage = nullptr;  // the caller's
    POINT labelSources[4] = {};      // normal, hover, pressed, disabled
    std::int32_t labelWidth = 0, labelHeight = 0;
    std::int32_t labelOffsetX = 0, labelOffsetY = 0;
    // Owned by the entry once it is in a menu: InsertItem and SetItem take it over.
    GsMenu::CMenu* submenu = nullptr;
};

namespace GsMenu {

class CMenu {
public:
    CMenu() = default;
    virtual ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Before position, or appended at or past the end.
    HRESULT InsertItem(std::size_t position, const SMenuItem* item);
    // 0x80070490 without such a position.
    HRESULT GetItem(std::size_t position, SMenuItem* out) const;
    HRESULT SetItem(std::size_t position, const SMenuItem* item);
    // 0, or 1 without such a position.
    int RemoveItem(std::size_t position);
    HRESULT EnableItemAt(std::size_t position, bool enable);
    HRESULT EnableItem(DWORD id, bool enable);
    HRESULT CheckItem(DWORD id, bool check);
    HRESULT CreateSubMenu(std::size_t position, CMenu** out);
    void Clear();
    std::size_t GetItemCount() const { return items_.size(); }
    // The entry in place (null past the end); its submenu stays the menu's.
    const SMenuItem* At(std::size_t position) const {
        return position < items_.size() ? &items_[position] : nullptr;
    }

private:
    std::vector<SMenuItem> items_;
};

}  // namespace GsMenu

// The menu image: a 256 x 256 video texture and its system-memory source.
inline constexpr UINT kMenuImageEdge = 256;
HRESULT PopupMenu_LoadImage(CGraphics* graphics);
void PopupMenu_FreeImage(CGraphics* graphics);
CVTexture* PopupMenu_GetImage();
