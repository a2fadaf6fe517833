/*
 * Builds and serves a list of the Direct3D 9 adapters with what their HAL and REF devices can do.
 * Enumerate fills it: for each adapter it collects the usable display formats and their
 * render-target texture formats, then reads the caps of both device types. The lookups afterwards
 * work on that stored data and need no Direct3D object. Pointers they return lead into vectors, so
 * they hold only until the vector grows or Enumerate runs again.
 */
#include "Common/DirectGraphics/DeviceInfo.h"

#include "Common/DirectGraphics/DeviceNames.h"
#include "Lib/app/TraceLog.h"

#include <cstring>

CDeviceInfoList g_DeviceInfoList;

// Null is returned, and logged, for an index past the end, so the result must be tested.
const D3DFORMAT* CDeviceModeInfo::GetTextureFormat(DWORD index) const {
    if (index >= textureFormats_.size()) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    return &textureFormats_[index];
}

// Returns the index of an equal format if there is one, so the list holds each format once.
int CDeviceModeInfo::AddTextureFormat(D3DFORMAT format) {
    for (std::size_t i = 0; i < textureFormats_.size(); ++i)
        if (textureFormats_[i] == format) return static_cast<int>(i);
    textureFormats_.push_back(format);
    return static_cast<int>(textureFormats_.size() - 1);
}

// Device types other than HAL and REF count as unsupported; the same holds for the two queries
// below.
bool CDeviceInfo::IsPixelShaderOk(D3DDEVTYPE type) const {
    return type == D3DDEVTYPE_HAL ? halPixelShaderOk_ : type == D3DDEVTYPE_REF ? refPixelShaderOk_ : false;
}
bool CDeviceInfo::IsVertexShaderOk(D3DDEVTYPE type) const {
    return type == D3DDEVTYPE_HAL ? halVertexShaderOk_ : type == D3DDEVTYPE_REF ? refVertexShaderOk_ : false;
}
bool CDeviceInfo::CanMipmap(D3DDEVTYPE type) const {
    return type == D3DDEVTYPE_HAL ? halMipmap_ : type == D3DDEVTYPE_REF ? refMipmap_ : false;
}
bool CDeviceInfo::IsHalFilterSupported(int index) const {
    return IsFilterSupportedByCaps(index, halFilterCaps_, halMaxAnisotropy_);
}
bool CDeviceInfo::IsRefFilterSupported(int index) const {
    return IsFilterSupportedByCaps(index, refFilterCaps_, refMaxAnisotropy_);
}

// The one place that ties a device type to its list; the format functions below go through it and
// pass its failure on as null, 0 or -1.
std::vector<CDeviceModeInfo>* CDeviceInfo::GetFormatList(D3DDEVTYPE type) {
    if (type == D3DDEVTYPE_HAL) return &halFormats_;
    if (type == D3DDEVTYPE_REF) return &refFormats_;
    Trace(TQ_HERE, kLogError, "error");
    return nullptr;
}

const std::vector<CDeviceModeInfo>* CDeviceInfo::GetFormatList(D3DDEVTYPE type) const {
    // Casting const away is harmless because the other overload only picks a member's address and
    // changes nothing.
    return const_cast<CDeviceInfo*>(this)->GetFormatList(type);
}

DWORD CDeviceInfo::GetFormatCount(D3DDEVTYPE type) const {
    const auto* list = GetFormatList(type);
    return list ? static_cast<DWORD>(list->size()) : 0;
}

int CDeviceInfo::FindFormatIndex(D3DDEVTYPE type, D3DFORMAT displayFormat) const {
    const auto* list = GetFormatList(type);
    if (!list) return -1;
    for (std::size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].GetDisplayFormat() == displayFormat) return static_cast<int>(i);
    return -1;
}

// Existing entries keep their index, as new ones are only appended. The append may move the
// entries, however, so pointers from GetFormatEntry must be fetched again after it.
int CDeviceInfo::AddFormat(D3DDEVTYPE type, D3DFORMAT displayFormat) {
    auto* list = GetFormatList(type);
    if (!list) return -1;
    const int found = FindFormatIndex(type, displayFormat);
    if (found >= 0) return found;
    list->emplace_back(displayFormat);
    return static_cast<int>(list->size() - 1);
}

CDeviceModeInfo* CDeviceInfo::GetFormatEntry(D3DDEVTYPE type, DWORD index) {
    auto* list = GetFormatList(type);
    if (!list) return nullptr;
    if (index >= list->size()) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    return &(*list)[index];
}

CDeviceInfo* CDeviceInfoList::GetAdapter(DWORD index) {
    if (index >= adapters_.size()) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    return &adapters_[index];
}

// The first match wins when several adapters report the same identifier, as identical cards can.
CDeviceInfo* CDeviceInfoList::FindByIdentifier(const GUID& id) {
    for (CDeviceInfo& info : adapters_)
        if (std::memcmp(&info.identifier_.DeviceIdentifier, &id, sizeof(GUID)) == 0) return &info;
    return nullptr;
}

namespace {

// The display formats of an adapter that can copy to themselves, with the texture formats usable as
// render targets under them.
void CollectFormats(IDirect3D9* d3d, UINT adapter, CDeviceInfo& info) {
    const D3DFORMAT candidates[] = {D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8};
    const D3DFORMAT textures[] = {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8};
    for (D3DFORMAT candidate : candidates) {
        const UINT count = d3d->GetAdapterModeCount(adapter, candidate);
        // Walks modes, not formats, so one format comes up once per size and refresh rate.
        // AddFormat and AddTextureFormat absorb the repeats: three X8R8G8B8 modes leave one entry
        // per device type.
        for (UINT m = 0; m < count; ++m) {
            D3DDISPLAYMODE mode{};
            if (FAILED(d3d->EnumAdapterModes(adapter, candidate, m, &mode))) continue;
            DebugTrace(TQ_HERE, "adapter=%u, fomrt=%u(%s), width=%u, height=%u, hz=%u\n", adapter,
                       static_cast<unsigned>(mode.Format), GetD3DFormatName(mode.Format), mode.Width, mode.Height,
                       mode.RefreshRate);
            // Asked of the HAL device only, yet a refusal keeps the format out of the REF list as
            // well.
            if (FAILED(d3d->CheckDeviceFormatConversion(adapter, D3DDEVTYPE_HAL, mode.Format, mode.Format))) {
                Trace(TQ_HERE, kLogInfo, "adapter=%u, fomrt=%u(%s) : StretchRect not available.\n", adapter,
                      static_cast<unsigned>(mode.Format), GetD3DFormatName(mode.Format));
                continue;
            }
            DebugTrace(TQ_HERE, "adapter=%u, fomrt=%u(%s)\n", adapter, static_cast<unsigned>(mode.Format),
                       GetD3DFormatName(mode.Format));
            for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF}) {
                const int index = info.AddFormat(type, mode.Format);
                CDeviceModeInfo* entry = index >= 0 ? info.GetFormatEntry(type, static_cast<DWORD>(index)) : nullptr;
                if (!entry) {
                    Trace(TQ_HERE, kLogError, "error");
                    continue;
                }
                for (D3DFORMAT tex : textures) {
                    // A texture format must be usable as a render target both as a texture and as
                    // a surface. If none is, the display format stays listed with an empty texture
                    // list.
                    if (SUCCEEDED(d3d->CheckDeviceFormat(adapter, type, mode.Format, D3DUSAGE_RENDERTARGET,
                                                         D3DRTYPE_TEXTURE, tex)) &&
                        SUCCEEDED(d3d->CheckDeviceFormat(adapter, type, mode.Format, D3DUSAGE_RENDERTARGET,
                                                         D3DRTYPE_SURFACE, tex)))
                        entry->AddTextureFormat(tex);
                }
            }
        }
    }
}

}  // namespace

// Needs a valid d3d pointer; the two unnamed arguments have no effect.
HRESULT CDeviceInfoList::Enumerate(IDirect3D9* d3d, DWORD, DWORD, DWORD pixelShaderVersion, DWORD vertexShaderVersion,
                                   DeviceCapsFilter filter, UINT_PTR user) {
    // Each run starts afresh, which invalidates pointers handed out by GetAdapter and
    // FindByIdentifier.
    adapters_.clear();
    const UINT count = d3d->GetAdapterCount();
    for (UINT adapter = 0; adapter < count; ++adapter) {
        CDeviceInfo info;
        D3DADAPTER_IDENTIFIER9 id{};
        if (FAILED(d3d->GetAdapterIdentifier(adapter, 0, &id))) {
            Trace(TQ_HERE, kLogError, "error");
            // A skipped adapter leaves no gap, so a list position may differ from the Direct3D
            // number. If adapter 0 fails, adapter 1 sits at position 0, and adapter_ keeps the 1.
            continue;
        }
        // Zeroed first, so a failing query leaves the format at D3DFMT_UNKNOWN.
        D3DDISPLAYMODE desktop{};
        d3d->GetAdapterDisplayMode(adapter, &desktop);
        info.currentFormat_ = desktop.Format;
        CollectFormats(d3d, adapter, info);
        info.adapter_ = static_cast<int>(adapter);
        info.identifier_ = id;
        D3DCAPS9 caps{};
        if (d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps) == D3D_OK) {
            // Without a filter, a device whose caps can be read counts as usable.
            info.halUsable_ = filter ? filter(&caps, user) : true;
            info.halFilterCaps_ = caps.TextureFilterCaps;
            info.halMaxAnisotropy_ = caps.MaxAnisotropy;
            info.hardwareTnL_ = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
            // Direct3D version codes hold the major number above the minor one, so a plain
            // comparison orders them: 0xFFFF0300 passes a demand for 0xFFFF0200.
            info.halPixelShaderOk_ = caps.PixelShaderVersion >= pixelShaderVersion;
            info.halVertexShaderOk_ = caps.VertexShaderVersion >= vertexShaderVersion;
            info.halMipmap_ = (caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0;
        }
        // Cleared so that nothing of the HAL caps carries over into the REF query.
        caps = {};
        if (d3d->GetDeviceCaps(adapter, D3DDEVTYPE_REF, &caps) == D3D_OK) {
            info.refUsable_ = filter ? filter(&caps, user) : true;
            info.refFilterCaps_ = caps.TextureFilterCaps;
            info.refMaxAnisotropy_ = caps.MaxAnisotropy;
            info.refPixelShaderOk_ = caps.PixelShaderVersion >= pixelShaderVersion;
            info.refVertexShaderOk_ = caps.VertexShaderVersion >= vertexShaderVersion;
            info.refMipmap_ = (caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0;
        }
        // An adapter with neither device usable is dropped, though its formats were collected.
        if (info.halUsable_ || info.refUsable_) adapters_.push_back(info);
    }
    // Success is reported even when no adapter was kept, so an empty list has to be noticed
    // through GetAdapter or FindByIdentifier.
    return S_OK;
}
