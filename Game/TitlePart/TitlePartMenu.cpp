/*
 * Refills the title popup menu from the shared row list, then matches its check marks and the
 * screen mode row to the current settings.
 */
#include "Common/Menu/PartMenuRows.h"
#include "Common/Initial/AppIdentity.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Game/TitlePart/TitleTentacle.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr int kTitleList = 4;

}  // namespace

HRESULT TitlePartMenu_Fill(GsMenu::CMenu* menu, CTexture* popupImage) {
    if (!menu || !popupImage) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // Clearing first lets one menu object be filled again at a later opening without doubling its
    // rows.
    menu->Clear();
    if (HRESULT hr = AddPartMenuRows(menu, GetPartMenuList(kTitleList), popupImage); FAILED(hr)) return hr;
    menu->CheckItem(kTitleCmdBgm, g_GameSystemInf.IsBgmOn());
    menu->CheckItem(kTitleCmdSe, g_GameSystemInf.IsSeOn());
    menu->CheckItem(kTitleCmdVoice, g_GameSystemInf.IsVoiceOn());
    menu->CheckItem(kTitleCmdSystemSe, g_GameSystemInf.IsSystemSeOn());
    menu->EnableItem(kTitleCmdScreenMode, !g_App.forceFullScreen);
    return S_OK;
}
