/*
 * Moves the boot settings between the stored configuration, a working SBootBlock and the
 * parameters of the boot dialog. RunBootExchange checks the library version, fills the parameters
 * from the block, runs the dialog and, unless it failed or the user chose to exit, writes the
 * answers back into the block and logs them. It neither loads nor saves the configuration:
 * ReadBootSettings has to fill the block beforehand, and StoreBootSettings has to be called
 * afterwards for the answers to be kept.
 */
#include "Common/Initial/BootExchange.h"

#include "Common/SystemOption/SettingDialog/SettingDialog.h"

#include <cstdarg>
#include <cstdio>

#include "Common/DirectGraphics/DeviceNames.h"
#include "Common/Initial/AppIdentity.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/app/WinHelpers.h"

// The adapter is not part of the stored configuration and is left as it was. FillBootParam reads
// it, so the caller must have set it in the block.
void ReadBootSettings(const CGameSystemInf& settings, SBootBlock* block) {
    const SBootConfig& b = *settings.GetBootConfig();
    block->width = b.Width;
    block->height = b.Height;
    block->refreshRate = b.RefreshRate;
    // Both shader limits are fixed here and not taken from the settings; StoreBootSettings leaves
    // them out as well.
    block->pixelShaderLimit = 0xFFFF0100u;
    block->vertexShaderLimit = 0xFFFE0100u;
    block->deviceIdentifier = b.DeviceIdentifier;
    block->deviceType = b.DeviceType;
    block->screenFormat = b.ScreenFormat;
    block->textureFormat = b.TextureFormat;
    block->textureFilter = b.TextureFilter;
    block->hardwareTnL = b.HardwareTnL;
    block->vSync = b.VSync;
    block->pixelShader = b.PixelShader;
    block->vertexShader = b.VertexShader;
    block->mipMap = b.MipMap;
}

// Builds a complete zeroed configuration and hands it over in one call, so a field not copied here
// is passed as zero and does not keep its stored value.
void StoreBootSettings(const SBootBlock& block, CGameSystemInf* settings) {
    SBootConfig b{};
    b.Width = block.width;
    b.Height = block.height;
    b.RefreshRate = block.refreshRate;
    b.DeviceIdentifier = block.deviceIdentifier;
    b.DeviceType = block.deviceType;
    b.ScreenFormat = block.screenFormat;
    b.TextureFormat = block.textureFormat;
    b.TextureFilter = block.textureFilter;
    b.HardwareTnL = block.hardwareTnL;
    b.VSync = block.vSync;
    b.PixelShader = block.pixelShader;
    b.VertexShader = block.vertexShader;
    b.MipMap = block.mipMap;
    settings->SetBootConfig(&b);
}

// Formats the dialog's message first and then logs it under the file and line the dialog gave, not
// under this function's own position.
int BootDialogLogCallback(const char* file, int line, HRESULT hr, const char* format, ...) {
    const CSrcPos pos{file ? file : "", static_cast<std::uint32_t>(line)};
    if (!format) return TraceHr(hr, &pos, kLogError, "error");
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in it is not read as a format again.
    return TraceHr(hr, &pos, kLogError, "%s", text);
}

// The parameters keep a pointer to mode, and the chosen display mode is read from there
// afterwards. Both objects must therefore outlive the dialog call.
void FillBootParam(const SBootBlock& block, bool showDialog, HBITMAP picture, LONG_PTR instance, BootCfgParam* p,
                   D3DDISPLAYMODE* mode) {
    *p = {};
    p->errorCallback = &BootDialogLogCallback;
    p->settingsCallback = &SettingsDialog_BootCallback;
    p->userWord = instance;
    p->caption = kFrameworkName;
    p->capabilities = kBootCapHideCheckBox | kBootCapHardwareTnL;
    // Packs the block's switches into one bit mask, which ApplyBootResult unpacks with the same
    // constants. A new switch has to be added in both places.
    p->options = (block.vSync ? kBootCapVSync : 0) | (block.hardwareTnL ? kBootCapHardwareTnL : 0) |
                 (block.mipMap ? kBootCapMipMap : 0) | (block.vertexShader ? kBootCapVertexShader : 0) |
                 (block.pixelShader ? kBootCapPixelShader : 0) | (showDialog ? 0 : kBootOptSkipDialog);
    p->picture = picture;
    p->adapter = block.adapter;
    p->deviceType = block.deviceType;
    // A screenFormat of 0 is expressed as index 1, any other as index 0; ApplyBootResult reverses
    // this.
    p->displayModeIndex = block.screenFormat == 0 ? 1 : 0;
    *mode = {block.width, block.height, block.refreshRate, static_cast<D3DFORMAT>(block.screenFormat)};
    p->mode = mode;
    p->textureFormat = block.textureFormat;
    // A fixed value, not the block's filter. ApplyBootResult does not read it back, so the block's
    // own textureFilter survives the dialog.
    p->textureFilter = 2;
    p->fallbackWidth1 = p->fallbackWidth2 = 800;
    p->fallbackHeight1 = p->fallbackHeight2 = 600;
}

// Returns whether the user asked not to see the dialog again. Without the presenter the size is
// forced to 800 x 600, whatever mode was chosen.
bool ApplyBootResult(const BootCfgParam& p, const D3DDISPLAYMODE& mode, bool presenterEnabled, SBootBlock* block,
                     DWORD* fullScreenFormat) {
    block->deviceType = p.deviceType;
    block->adapter = p.adapter;
    block->width = presenterEnabled ? mode.Width : 800;
    block->height = presenterEnabled ? mode.Height : 600;
    block->refreshRate = mode.RefreshRate;
    *fullScreenFormat = mode.Format;
    // Index 1 stores 0 as the screen format, while the real format of the mode still reaches the
    // caller through fullScreenFormat. With index 1 and a mode format of 22, the block gets 0 and
    // the caller 22.
    block->screenFormat = p.displayModeIndex == 1 ? 0u : static_cast<DWORD>(mode.Format);
    block->textureFormat = p.textureFormat;
    block->vSync = (p.options & kBootCapVSync) != 0;
    block->hardwareTnL = (p.options & kBootCapHardwareTnL) != 0;
    block->mipMap = (p.options & kBootCapMipMap) != 0;
    block->vertexShader = (p.options & kBootCapVertexShader) != 0;
    block->pixelShader = (p.options & kBootCapPixelShader) != 0;
    return (p.options & kBootOptDontShowAgain) != 0;
}

void LogBootSetting(const SBootBlock& b) {
    const GUID& g = b.deviceIdentifier;
    Trace(TQ_HERE, kLogInfo,
          "BootSetting :\n  Width=%u\n  Height=%u\n  PixelShaderLimit=%x\n  VertexShaderLimit=%x\n  AdapterID=%x\n"
          "  DeviceIdentifier={%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}\n  DeviceType=%u - %s\n"
          "  ScreenFormat=%u - %s\n  TextureFormat=%u - %s\n  TextureFilter=%u - %s\n  HardwareTnL=%s\n  VSync=%s\n"
          "  PixelShader=%s\n  VertexShader=%s\n  MipMap=%s\n",
          b.width, b.height, b.pixelShaderLimit, b.vertexShaderLimit, b.adapter, static_cast<unsigned>(g.Data1),
          g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
          g.Data4[7], b.deviceType, GetDeviceTypeName(b.deviceType), b.screenFormat, GetD3DFormatName(b.screenFormat),
          b.textureFormat, GetD3DFormatName(b.textureFormat), b.textureFilter,
          GetFilterName(static_cast<int>(b.textureFilter)), EnableDisableText(b.hardwareTnL), EnableDisableText(b.vSync),
          EnableDisableText(b.pixelShader), EnableDisableText(b.vertexShader), EnableDisableText(b.mipMap));
}

HRESULT RunBootExchange(HINSTANCE instance, bool presenterEnabled, HBITMAP picture, SBootBlock* block,
                        DWORD* fullScreenFormat) {
    const DWORD version = DllVersion();
    // Only this exact version is accepted. By the shifts used in the message, 0x10000 reads as
    // 1.0.0, so even 1.0.1 (0x10001) is refused.
    if (version != 0x10000) {
        Trace(TQ_HERE, kLogError, "\"libOndrel.so\" のバージョン %u.%u.%u はサポートしていません。", version >> 16,
              (version >> 8) & 0xFF, version & 0xFF);
        return E_FAIL;
    }
    BootCfgParam param;
    D3DDISPLAYMODE mode;
    // The dialog call is made even when the dialog is switched off; the skip option tells it so,
    // and its results are applied in the same way.
    FillBootParam(*block, g_GameSystemInf.IsBootDialogOn(), picture, reinterpret_cast<LONG_PTR>(instance), &param,
                  &mode);
    LONG result = 0;
    const int r = BootCfgDlg(&result, &param);
    if (r < 0) {
        Trace(TQ_HERE, kLogError, "起動設定ダイアログの実行に失敗しました。");
        return r;
    }
    // Returns before anything is applied, so the block and fullScreenFormat keep their earlier
    // values.
    if (result == kBootResultExit) return kHrCancelled;
    // The call inside the condition does the real work of updating the block. Its result only
    // decides whether the dialog is switched off for later runs of this function.
    if (ApplyBootResult(param, mode, presenterEnabled, block, fullScreenFormat)) g_GameSystemInf.SetBootDialogOn(false);
    LogBootSetting(*block);
    return S_OK;
}
