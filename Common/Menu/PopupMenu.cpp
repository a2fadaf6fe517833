/*
 * Keeps a menu as a flat vector of entries in which an entry may own a submenu, so a menu is a
 * tree that is freed from its root. Entries are plain structs holding a raw submenu pointer, so
 * the methods that replace or drop one must delete the submenu themselves. The rest loads one
 * shared image from an archive into a system-memory texture and attaches that to the video texture
 * handed to callers.
 */
#include "Common/Menu/PopupMenu.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/Utilitys/PngImageHelpers.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr HRESULT kNoSuchItem = static_cast<HRESULT>(0x80070490);

bool SeparatorWithSubmenu(const SMenuItem& item) {
    return (item.flags & kMenuItemSeparator) && item.submenu;
}

CVTexture* g_MenuImage = nullptr;
std::unique_ptr<CSTexture> g_MenuImageSource;

}  // namespace

namespace GsMenu {

CMenu::~CMenu() { Clear(); }

HRESULT CMenu::InsertItem(std::size_t position, const SMenuItem* item) {
    if (!item || SeparatorWithSubmenu(*item)) return E_INVALIDARG;
    // Positions past the end mean append: with 3 entries, size_t(-1) becomes 3.
    if (position > items_.size()) position = items_.size();
    // The copy takes the submenu pointer along, so the same SMenuItem must not be inserted twice
    // while it has a submenu, or both entries would delete it.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), *item);
    return S_OK;
}

HRESULT CMenu::GetItem(std::size_t position, SMenuItem* out) const {
    if (!out) return E_INVALIDARG;
    if (position >= items_.size()) return kNoSuchItem;
    *out = items_[position];
    // The copy's submenu is still the menu's: the caller must not delete it, and it dangles once
    // the entry is removed.
    return S_OK;
}

HRESULT CMenu::SetItem(std::size_t position, const SMenuItem* item) {
    if (!item || SeparatorWithSubmenu(*item)) return E_INVALIDARG;
    if (position >= items_.size()) return kNoSuchItem;
    // An unchanged pointer is kept, so a caller can GetItem, edit the copy and SetItem it back
    // without losing the submenu.
    if (items_[position].submenu != item->submenu) delete items_[position].submenu;
    items_[position] = *item;
    return S_OK;
}

int CMenu::RemoveItem(std::size_t position) {
    if (position >= items_.size()) return 1;
    delete items_[position].submenu;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    return 0;
}

HRESULT CMenu::EnableItemAt(std::size_t position, bool enable) {
    if (position >= items_.size()) return kNoSuchItem;
    if (enable)
        items_[position].flags &= ~kMenuItemDisabled;
    else
        items_[position].flags |= kMenuItemDisabled;
    return S_OK;
}

HRESULT CMenu::EnableItem(DWORD id, bool enable) {
    // Separators and submenu openers share id 0, so it cannot name one entry. An id that matches
    // nothing still gives S_OK, and submenus are not searched.
    if (id == 0) return E_INVALIDARG;
    for (auto& item : items_) {
        if (item.id != id) continue;
        if (enable)
            item.flags &= ~kMenuItemDisabled;
        else
            item.flags |= kMenuItemDisabled;
    }
    return S_OK;
}

HRESULT CMenu::CheckItem(DWORD id, bool check) {
    if (id == 0) return E_INVALIDARG;
    for (auto& item : items_) {
        if (item.id != id || !(item.flags & kMenuItemCheckable) || (item.flags & kMenuItemSeparator) || item.submenu)
            continue;
        if (check)
            item.flags |= kMenuItemChecked;
        else
            item.flags &= ~kMenuItemChecked;
    }
    return S_OK;
}

HRESULT CMenu::CreateSubMenu(std::size_t position, CMenu** out) {
    if (position >= items_.size()) return kNoSuchItem;
    if (items_[position].flags & kMenuItemSeparator) return E_INVALIDARG;
    CMenu* menu = new (std::nothrow) CMenu();
    if (!menu) return E_OUTOFMEMORY;
    // The old submenu goes only after the allocation has succeeded, so running out of memory
    // leaves the entry as it was.
    delete items_[position].submenu;
    items_[position].submenu = menu;
    if (out) *out = menu;
    return S_OK;
}

void CMenu::Clear() {
    // Deleting a submenu runs its destructor, which calls Clear again, so the whole tree below
    // goes too.
    for (auto& item : items_) delete item.submenu;
    items_.clear();
}

}  // namespace GsMenu

HRESULT PopupMenu_LoadImage(CGraphics* graphics) {
    PopupMenu_FreeImage(graphics);
    if (!graphics) return E_INVALIDARG;
    HRESULT hr = graphics->CreateVTexture(&g_MenuImage, kMenuImageEdge, 1, static_cast<D3DFORMAT>(0), false,
                                          "MenuBase.png");
    if (SUCCEEDED(hr)) {
        g_MenuImageSource = std::make_unique<CSTexture>();
        hr = g_MenuImageSource->Create(graphics, kMenuImageEdge, static_cast<D3DFORMAT>(0));
    }
    CArchiveReader reader;
    // Each step runs only while hr is still good, so the first failure falls through to the single
    // clean-up below, after which PopupMenu_GetImage returns null.
    if (SUCCEEDED(hr)) hr = OpenArchiveContent(&reader, "wnd.arc", "MenuBase.png");
    // The texture is not grown: a picture larger than 256 x 256 is refused (0x8007000D).
    SIZE size{};
    if (SUCCEEDED(hr))
        hr = LoadPngToTexture(g_MenuImageSource.get(), &size, reader.Handle(), static_cast<D3DFORMAT>(0), false,
                              nullptr, nullptr);
    reader.Close();
    if (SUCCEEDED(hr)) hr = g_MenuImage->AttachSurface(g_MenuImageSource.get());
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        PopupMenu_FreeImage(graphics);
    }
    return hr;
}

void PopupMenu_FreeImage(CGraphics* graphics) {
    if (g_MenuImage) {
        g_MenuImage->DetachSurface();
        if (graphics) graphics->DeleteVTexture(g_MenuImage);
    }
    g_MenuImage = nullptr;
    g_MenuImageSource.reset();
}

CVTexture* PopupMenu_GetImage() { return g_MenuImage; }
