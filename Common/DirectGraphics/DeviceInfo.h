// The display adapters with their usable display formats, texture formats and capabilities, for an
// own start-up options dialog.
#pragma once

#include <d3d9.h>

#include <vector>

// One usable display format and the texture formats that work with it.
class CDeviceModeInfo {
public:
    explicit CDeviceModeInfo(D3DFORMAT displayFormat = D3DFMT_UNKNOWN) : displayFormat_(displayFormat) {}
    virtual ~CDeviceModeInfo() = default;

    D3DFORMAT GetDisplayFormat() const { return displayFormat_; }
    DWORD GetTextureFormatCount() const { return static_cast<DWORD>(textureFormats_.size()); }
    // Null with "error" when the index is not below the count.
    const D3DFORMAT* GetTextureFormat(DWORD index) const;
    // Index of the format, appended when absent.
    int AddTextureFormat(D3DFORMAT format);

private:
    D3DFORMAT displayFormat_;
    std::vector<D3DFORMAT> textureFormats_;
};

class CDeviceInfo {
public:
    CDeviceInfo() = default;
    virtual ~CDeviceInfo() = default;

    bool IsHalUsable() const { return halUsable_; }
    bool IsRefUsable() const { return refUsable_; }
    bool HasHardwareTnL() const { return hardwareTnL_; }
    bool IsPixelShaderOk(D3DDEVTYPE type) const;
    bool IsVertexShaderOk(D3DDEVTYPE type) const;
    bool CanMipmap(D3DDEVTYPE type) const;
    bool IsHalFilterSupported(int index) const;
    bool IsRefFilterSupported(int index) const;
    int GetAdapterOrdinal() const { return adapter_; }
    const D3DADAPTER_IDENTIFIER9& GetIdentifier() const { return identifier_; }
    D3DFORMAT GetCurrentDisplayFormat() const { return currentFormat_; }

    // Per device type (HAL or REF); other types log "error".
    std::vector<CDeviceModeInfo>* GetFormatList(D3DDEVTYPE type);
    const std::vector<CDeviceModeInfo>* GetFormatList(D3DDEVTYPE type) const;
    DWORD GetFormatCount(D3DDEVTYPE type) const;
    int FindFormatIndex(D3DDEVTYPE type, D3DFORMAT displayFormat) const;
    int AddFormat(D3DDEVTYPE type, D3DFORMAT displayFormat);
    CDeviceModeInfo* GetFormatEntry(D3DDEVTYPE type, DWORD index);

private:
    friend class CDeviceInfoList;
    std::vector<CDeviceModeInfo> halFormats_;
    std::vector<CDeviceModeInfo> refFormats_;
    int adapter_ = -1;
    D3DADAPTER_IDENTIFIER9 identifier_{};
    bool halUsable_ = false;
    bool hardwareTnL_ = false;
    bool refUsable_ = false;
    D3DFORMAT currentFormat_ = D3DFMT_UNKNOWN;
    DWORD halFilterCaps_ = 0;
    DWORD halMaxAnisotropy_ = 0;
    DWORD refFilterCaps_ = 0;
    DWORD refMaxAnisotropy_ = 0;
    bool halPixelShaderOk_ = false;
    bool halVertexShaderOk_ = false;
    bool refPixelShaderOk_ = false;
    bool refVertexShaderOk_ = false;
    bool halMipmap_ = false;
    bool refMipmap_ = false;
};

// Decides whether a device type with these caps may be used; `user` is the word given to Enumerate.
using DeviceCapsFilter = bool (*)(const D3DCAPS9* caps, UINT_PTR user);

class CDeviceInfoList {
public:
    CDeviceInfoList() = default;
    virtual ~CDeviceInfoList() = default;

    // Lists every adapter whose HAL or REF device is usable. Always S_OK.
    HRESULT Enumerate(IDirect3D9* d3d, DWORD unused1, DWORD unused2, DWORD pixelShaderVersion,
                      DWORD vertexShaderVersion, DeviceCapsFilter filter, UINT_PTR user);
    DWORD GetCount() const { return static_cast<DWORD>(adapters_.size()); }
    CDeviceInfo* GetAdapter(DWORD index);
    CDeviceInfo* FindByIdentifier(const GUID& deviceIdentifier);

private:
    std::vector<CDeviceInfo> adapters_;
};

extern CDeviceInfoList g_DeviceInfoList;
