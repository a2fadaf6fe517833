/*
 * Turns tables of menu rows into popup-menu entries, recursing wherever a row owns a sub-list: the
 * list function hands each row to the row function, which calls the list function again for the
 * submenu it has just created. The first failing HRESULT ends the walk and is passed up, and rows
 * appended before it stay in the menu. The sound toggle stands apart and inverts one stored
 * setting per call.
 */
#include "Common/Menu/PartMenuRows.h"

#include "Common/SoundControl/SndManager.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

HRESULT AddPartMenuRow(GsMenu::CMenu* menu, const SPartMenuRow& row, CTexture* image, DWORD disabledId) {
    if (!menu) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    SMenuItem item;
    if (row.id == 0 && !row.subList) {
        item.flags = kMenuItemSeparator;
    } else {
        // A negative id becomes 0, as does a submenu owner's, so neither can match disabledId.
        item.id = row.id > 0 ? static_cast<DWORD>(row.id) : 0;
        item.flags = row.checkable ? kMenuItemCheckable : 0;
        if (disabledId != 0 && item.id == disabledId) item.flags |= kMenuItemDisabled;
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
    // The entry was appended, so it sits at count - 1. The new submenu belongs to that entry,
    // which is why sub is not deleted here, even on failure.
    hr = menu->CreateSubMenu(menu->GetItemCount() - 1, &sub);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return AddPartMenuRows(sub, row.subList, image, disabledId);
}

HRESULT AddPartMenuRows(GsMenu::CMenu* menu, const SPartMenuRow* rows, CTexture* image, DWORD disabledId) {
    for (const SPartMenuRow* r = rows; r && r->id != -1; ++r)
        if (HRESULT hr = AddPartMenuRow(menu, *r, image, disabledId); FAILED(hr)) return hr;
    return S_OK;
}

void ToggleMenuSoundSwitch(DWORD which) {
    CGameSystemInf& s = g_GameSystemInf;
    switch (which) {
    case 0: s.SetBgmOn(!s.IsBgmOn()); break;
    case 1: s.SetSeOn(!s.IsSeOn()); break;
    case 2: s.SetVoiceOn(!s.IsVoiceOn()); return;
    case 3: s.SetSystemSeOn(!s.IsSystemSeOn()); return;
    default: return;
    }
    AdvSound::g_SoundManager.UpdateObjects();
}
