/*
 * Turns what Direct3D reports about adapters, devices, formats and display modes into the dialog's
 * lists, and turns the selected entries back into settings. BootCfgRefresh drives a cascade over
 * one shared BootCfgState: each step first takes the choice from a list filled earlier, then
 * refills the lists that depend on it. The order therefore runs from adapter to device type, to
 * formats and filters, to resolution. BootCfgInitRows has to run before the cascade if the
 * hardware T&L row is to follow the device, because it sets tnlRow.
 */
#include <cstdio>
#include <new>

#include "bootconfig/BootCfgState.h"

// The row index is the item data of the colour list, so reordering rows changes what a stored
// entry means. Rows sharing a classBit are alternatives of one depth, and the earlier one wins
// when only one per depth is listed.
const BootCfgFormatRow kBootCfgFormats[4] = {
    {1, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, "32 bit (A8R8G8B8)", "32 bit (A8R8G8B8) / 32 bit (X8R8G8B8)"},
    {1, D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, "32 bit (A8R8G8B8)", "32 bit (A8R8G8B8) / 24 bit (R8G8B8)"},
    {2, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, "16 bit (A4R4G4B4)", "16 bit (A4R4G4B4) / 16 bit (R5G6B5)"},
    {2, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4, "16 bit (A4R4G4B4)", "16 bit (A4R4G4B4) / 16 bit (X1R5G5B5)"},
};

namespace {

constexpr const char* kListFile = "PartsD3D";

// The position in the table is the value kept in textureFilter, and the order also ranks the
// filters for the fallback in FillTextureFilterList.
struct SFilter {
    const char* name;
    DWORD mask;
};
constexpr SFilter kFilters[6] = {
    {"なし", 0},          {"ポイント", 0x1000100},          {"リニア", 0x2000200},
    {"異方性", 0x4000400}, {"ピラミッド クワッド", 0x8000800}, {"ガウシアン クワッド", 0x10001000},
};

void Warn(const char* text) { MessageBoxA(nullptr, text, "Ondreli", MB_OK | MB_ICONWARNING); }

void FillDisplayModeCombo(BootCfgState& s) {
    s.displayModeList.Clear();
    s.displayModeList.Add("フルスクリーン", 0);
    s.displayModeList.Add("ウィンドウ", 1);
    // An index of 2 or more leaves the list without a selection.
    if (s.displayModeIndex < 2) s.displayModeList.selected = static_cast<int>(s.displayModeIndex);
}

void FillAdapterList(BootCfgState& s) {
    s.adapterList.Clear();
    const UINT count = s.d3d->GetAdapterCount();
    for (UINT i = 0; i < count; ++i) {
        D3DADAPTER_IDENTIFIER9 id{};
        s.d3d->GetAdapterIdentifier(i, 0, &id);
        // The entry is cut to the 512 bytes the list shows.
        std::string text = std::to_string(i + 1) + ". " + id.Description;
        // 511 bytes leave room for the terminating null within the 512.
        if (text.size() > 511) text.resize(511);
        s.adapterList.Add(std::move(text), i);
    }
    // An adapter number beyond the present count falls back to the first adapter; with no adapters
    // nothing is selected.
    if (s.adapter >= count) s.adapter = 0;
    if (count) s.adapterList.selected = static_cast<int>(s.adapter);
}

bool ReadCaps(BootCfgState& s, DWORD type, D3DCAPS9* caps) {
    return SUCCEEDED(s.d3d->GetDeviceCaps(s.adapter, static_cast<D3DDEVTYPE>(type), caps));
}

void FillDeviceTypeList(BootCfgState& s) {
    s.deviceTypeList.Clear();
    D3DCAPS9 caps{};
    if (ReadCaps(s, D3DDEVTYPE_HAL, &caps)) s.deviceTypeList.Add("HAL", D3DDEVTYPE_HAL);
    const HRESULT ref = s.d3d->GetDeviceCaps(s.adapter, D3DDEVTYPE_REF, &caps);
    if (SUCCEEDED(ref)) {
        // A missing REF device matters only when HAL is missing too; then the list stays empty and
        // deviceType keeps its value.
        s.deviceTypeList.Add("REF", D3DDEVTYPE_REF);
    } else if (s.deviceTypeList.entries.empty()) {
        char text[128];
        std::snprintf(text, sizeof text, "Direct3D のデバイスを利用できません。(0x%08x)", static_cast<unsigned>(ref));
        Warn(text);
        return;
    }
    // Preference order: the current type, then HAL, then REF. With deviceType 2 and only HAL
    // listed, the first pass finds nothing and the second selects HAL.
    for (DWORD wanted : {s.deviceType, static_cast<DWORD>(D3DDEVTYPE_HAL), static_cast<DWORD>(D3DDEVTYPE_REF)}) {
        for (size_t i = 0; i < s.deviceTypeList.entries.size(); ++i) {
            if (static_cast<DWORD>(s.deviceTypeList.entries[i].data) == wanted) {
                s.deviceTypeList.selected = static_cast<int>(i);
                return;
            }
        }
    }
    Warn("デバイスの種類が正しくありません。");
}

void UpdateHardwareTnLOption(BootCfgState& s) {
    if (s.tnlRow < 0) return;
    D3DCAPS9 caps{};
    const bool supported = ReadCaps(s, s.deviceType, &caps) && (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    // tnlRow is a position in optionList, which in turn holds the index into rows.
    BootCfgOptionRow& row = s.rows[s.optionList[s.tnlRow]];
    if (row.disabled == !supported) return;
    row.disabled = !supported;
    // Disabling the row also drops its option bit, so the setting cannot stay on for a device
    // without the capability. Enabling it again does not restore the bit.
    if (row.disabled) s.options &= ~kBootCapHardwareTnL;
}

void FillColorDepthList(BootCfgState& s) {
    s.colourList.Clear();
    DWORD classesListed = 0;
    for (int i = 0; i < 4; ++i) {
        const BootCfgFormatRow& row = kBootCfgFormats[i];
        // A format without display modes on this adapter would give an empty resolution list, so
        // it is not offered.
        if (s.d3d->GetAdapterModeCount(s.adapter, row.screenFormat) == 0) continue;
        if (s.options & kBootOptAllFormats) {
            s.colourList.Add(row.pairLabel, i);
        } else if (!(classesListed & row.classBit)) {
            // If both X8R8G8B8 and R8G8B8 have modes, the first sets class bit 1 and the second is
            // skipped, leaving a single 32 bit entry.
            classesListed |= row.classBit;
            s.colourList.Add(row.entryLabel, i);
        }
    }
    if (s.colourList.entries.empty()) return;
    s.colourList.selected = 0;
    for (size_t i = 0; i < s.colourList.entries.size(); ++i) {
        if (s.screenFormat != 0 && kBootCfgFormats[s.colourList.entries[i].data].screenFormat == s.screenFormat) {
            s.colourList.selected = static_cast<int>(i);
            break;
        }
    }
}

void FillTextureFilterList(BootCfgState& s) {
    D3DCAPS9 caps{};
    const DWORD have = ReadCaps(s, s.deviceType, &caps) ? caps.TextureFilterCaps : 0;
    s.filterList.Clear();
    // All bits of a mask must be present. The first filter has mask 0 and so is listed even when
    // the caps cannot be read.
    for (DWORD i = 0; i < 6; ++i)
        if ((have & kFilters[i].mask) == kFilters[i].mask) s.filterList.Add(kFilters[i].name, i);
    // Searches downwards for the best listed filter not above the current one: with textureFilter
    // 3 and only 0, 1 and 2 listed, 2 is selected. Entry 0 guarantees a hit.
    for (int i = static_cast<int>(s.filterList.entries.size()) - 1; i >= 0; --i) {
        if (static_cast<DWORD>(s.filterList.entries[i].data) <= s.textureFilter) {
            s.filterList.selected = i;
            break;
        }
    }
}

struct SModeMatch {
    int highest = -1;
    int exact = -1;
};

// Scans the modes of one size once for both answers. On equal rates highest keeps the first index
// and exact the last: rates 60, 75, 75 with 75 wanted give highest 1 and exact 2. A mode reporting
// rate 0 can never become highest.
SModeMatch MatchModes(const std::vector<D3DDISPLAYMODE>& modes, UINT width, UINT height, UINT rate) {
    SModeMatch m;
    UINT best = 0;
    for (size_t i = 0; i < modes.size(); ++i) {
        const D3DDISPLAYMODE& d = modes[i];
        if (d.Width != width || d.Height != height) continue;
        if (d.RefreshRate > best) {
            best = d.RefreshRate;
            m.highest = static_cast<int>(i);
        }
        if (d.RefreshRate == rate) m.exact = static_cast<int>(i);
    }
    return m;
}

int FillResolutionList(BootCfgState& s) {
    s.modes.clear();
    s.resolutionList.Clear();
    const UINT count = s.d3d->GetAdapterModeCount(s.adapter, static_cast<D3DFORMAT>(s.screenFormat));
    try {
        s.modes.resize(count);
    } catch (const std::bad_alloc&) {
        // The callback's result is the return value, so only a negative one stops the cascade.
        return s.errorCallback(kListFile, 240, E_OUTOFMEMORY, nullptr);
    }
    for (UINT i = 0; i < count; ++i) {
        s.d3d->EnumAdapterModes(s.adapter, static_cast<D3DFORMAT>(s.screenFormat), i, &s.modes[i]);
        char text[64];
        std::snprintf(text, sizeof text, "%04u * %04u : %03uHz", s.modes[i].Width, s.modes[i].Height,
                      s.modes[i].RefreshRate);
        // Entry data is the index into s.modes, so both must be refilled together.
        s.resolutionList.Add(text, static_cast<LONG_PTR>(i));
    }
    int chosen = -1;
    // A refresh rate of 0 skips the current size; the two fallback sizes are then tried in turn at
    // their highest rate. If none matches, chosen stays -1 and nothing is selected.
    if (s.refreshRate != 0) chosen = FindDisplayMode(s.modes, s.width, s.height, s.refreshRate);
    if (chosen < 0) chosen = MatchModes(s.modes, s.fallbackWidth1, s.fallbackHeight1, 0).highest;
    if (chosen < 0) chosen = MatchModes(s.modes, s.fallbackWidth2, s.fallbackHeight2, 0).highest;
    s.resolutionList.selected = chosen;
    return 0;
}

}  // namespace

int FindDisplayMode(const std::vector<D3DDISPLAYMODE>& modes, UINT width, UINT height, UINT refreshRate) {
    const SModeMatch m = MatchModes(modes, width, height, refreshRate);
    return m.exact >= 0 ? m.exact : m.highest;
}

void BootCfgInitRows(BootCfgState& s) {
    static const BootCfgOptionRow kRows[6] = {
        {false, kBootCapIgnoreLimits, "デバイスの制限を無視"}, {false, kBootCapHardwareTnL, "ハードウェア T&L"},
        {false, kBootCapMipMap, "ミップマップ"},               {false, kBootCapVertexShader, "頂点シェーダ"},
        {false, kBootCapPixelShader, "ピクセルシェーダ"},       {false, kBootCapVSync, "垂直同期"},
    };
    s.optionList.clear();
    s.tnlRow = -1;
    for (int i = 0; i < 6; ++i) {
        if (!(s.capabilities & kRows[i].bit)) continue;
        // Rows keep their fixed index while optionList is packed: capabilities 0x6 gives
        // optionList {1, 5} and tnlRow 0.
        s.rows[i] = kRows[i];
        if (kRows[i].bit == kBootCapHardwareTnL) s.tnlRow = static_cast<int>(s.optionList.size());
        s.optionList.push_back(i);
    }
}

// Starts at the given level and runs through all later ones, so after a new adapter is picked
// level 1 is enough. A selection is copied into the state only if its list has one; otherwise the
// previous value stays.
int BootCfgRefresh(BootCfgState& s, int level) {
    if (level <= 0) {
        FillDisplayModeCombo(s);
        FillAdapterList(s);
    }
    if (level <= 1) {
        if (s.adapterList.HasSelection()) s.adapter = static_cast<UINT>(s.adapterList.SelectedData());
        FillDeviceTypeList(s);
    }
    if (level <= 2) {
        // The device type must be stored before the next three calls, since the T&L and filter
        // steps query the caps of s.deviceType.
        if (s.deviceTypeList.HasSelection()) s.deviceType = static_cast<DWORD>(s.deviceTypeList.SelectedData());
        UpdateHardwareTnLOption(s);
        FillColorDepthList(s);
        FillTextureFilterList(s);
    }
    if (level <= 3) {
        if (s.colourList.HasSelection()) {
            const BootCfgFormatRow& row = kBootCfgFormats[s.colourList.SelectedData()];
            // Stored before FillResolutionList, which enumerates modes for this format only.
            s.screenFormat = row.screenFormat;
            s.textureFormat = row.textureFormat;
        }
        if (s.filterList.HasSelection()) s.textureFilter = static_cast<DWORD>(s.filterList.SelectedData());
        const int r = FillResolutionList(s);
        if (r < 0) return s.errorCallback(kListFile, 715, r, nullptr);
    }
    if (level <= 4 && s.resolutionList.HasSelection()) {
        // With no mode selected the previous size and rate stay.
        const D3DDISPLAYMODE& m = s.modes[s.resolutionList.SelectedData()];
        s.width = m.Width;
        s.height = m.Height;
        s.refreshRate = m.RefreshRate;
    }
    return 0;
}

int BootCfgRefreshAndReport(BootCfgState& s, int level, int line) {
    const int r = BootCfgRefresh(s, level);
    if (r < 0) s.errorCallback("Ondreli", line, r, nullptr);
    return r;
}
