#include "Common/Menu/PopupMenu.h"
#include "Common/Menu/ShortcutMenuLayout.h"
#include "Common/Initial/AppIdentity.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Game/TitlePart/TitleTentacle.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr int kTitleList = 4;

HRESULT AddRows(const SPartMenuRow* rows, GsMenu::CMenu* menu, CTexture* image);

// A command item, a submenu owner with its rows, or a separator, appended at the end.
HRESULT AddRow(const SPartMenuRow& row, GsMenu::CMenu* menu, CTexture* image) {
    SMenuItem item;
    if (row.id == 0 && !row.subList) {
        item.flags = kMenuItemSeparator;
    } else {
        item.id = row.id > 0 ? static_cast<DWORD>(row.id) : 0;
        item.flags = row.checkable ? kMenuItemCheckable : 0;
        item.labelImage = image;
        PlaceMenuItemRects(item.labelSources, row.labelX, row.labelY);
        item.labelWidth = row.labelWidth;
        item.labelHeight = row.labelHeight;
        const POINT offset = GetPartMenuLabelOffset();
        item.labelOffsetX = offset.x;
        item.labelOffsetY = offset.y;
    }
    HRESULT hr = menu->InsertItem(static_cast<std::size_t>(-1), &item);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (row.id != 0 || !row.subList) return S_OK;
    GsMenu::CMenu* sub = nullptr;
    hr = menu->CreateSubMenu(menu->GetItemCount() - 1, &sub);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return AddRows(row.subList, sub, image);
}

HRESULT AddRows(const SPartMenuRow* rows, GsMenu::CMenu* menu, CTexture* image) {
    for (const SPartMenuRow* r = rows; r && r->id != -1; ++r)
        if (HRESULT hr = AddRow(*r, menu, image); FAILED(hr)) return hr;
    return S_OK;
}

}  // namespace

HRESULT TitlePartMenu_Fill(GsMenu::CMenu* menu, CTexture* popupImage) {
    if (!menu || !popupImage) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    menu->Clear();
    if (HRESULT hr = AddRows(GetPartMenuList(kTitleList), menu, popupImage); FAILED(hr)) return hr;
    menu->CheckItem(kTitleCmdBgm, g_GameSystemInf.IsBgmOn());
    menu->CheckItem(kTitleCmdSe, g_GameSystemInf.IsSeOn());
    menu->CheckItem(kTitleCmdVoice, g_GameSystemInf.IsVoiceOn());
    menu->CheckItem(kTitleCmdSystemSe, g_GameSystemInf.IsSystemSeOn());
    menu->EnableItem(kTitleCmdScreenMode, !g_App.forceFullScreen);
    return S_OK;
}
