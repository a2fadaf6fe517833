// The Direct3D object: one software adapter, its display modes, formats and caps.
#include "Platform/d3d9/Config.h"
#include "Platform/d3d9/DeviceImpl.h"

#include <algorithm>
#include <cstring>

// Creates the object that describes adapter 0 and makes devices on it; another SDK version gets
// null. Mode queries build their list anew on each call from three fixed sizes and the configured
// desktop, so an index is good only while that configuration stands. The format checks refuse a
// bad adapter or device type with D3DERR_INVALIDCALL before they answer D3DERR_NOTAVAILABLE for an
// unsupported combination. CreateDevice checks its arguments, then builds and initializes a
// DeviceImpl and copies the device's own parameters back to the caller.
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return new tqd3d::Direct3D9Impl();
}

namespace tqd3d {

namespace {

// Constant, so a program that saves the identifier and compares it on a later run finds the same
// adapter.
constexpr GUID kDeviceGuid = {0x5f3a9c21, 0x7b44, 0x4e1d, {0x8a, 0x2c, 0x61, 0x0d, 0x9e, 0x53, 0xb7, 0x14}};

// A8R8G8B8 is left out because a display has no alpha; CheckDeviceType accepts it as a back buffer
// only.
bool IsDisplayFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5; }

bool IsDeviceType(D3DDEVTYPE t) { return t == D3DDEVTYPE_HAL || t == D3DDEVTYPE_REF; }

}  // namespace

Direct3D9Impl::Direct3D9Impl() = default;

HRESULT Direct3D9Impl::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3D9) {
        AddRef();
        *object = static_cast<IDirect3D9*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Direct3D9Impl::AddRef() { return ++refs_; }

ULONG Direct3D9Impl::Release() {
    // The count is kept in a local because refs_ no longer exists after delete this.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Direct3D9Impl::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) {
    if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
    // Fields not assigned below, such as the revision, read as zero.
    std::memset(id, 0, sizeof(*id));
    std::strcpy(id->Driver, "tqsoftgl");
    std::strcpy(id->Description, "Software Direct3D 9 device");
    std::strcpy(id->DeviceName, "\\\\.\\DISPLAY1");
    // Four 16-bit parts packed from the top down: 9, 0, 1, 1, giving 0x0009000000010001.
    id->DriverVersion.QuadPart = (9LL << 48) | (0LL << 32) | (1LL << 16) | 1;
    id->VendorId = 0;
    id->DeviceId = 0;
    id->DeviceIdentifier = kDeviceGuid;
    id->WHQLLevel = 0;
    return D3D_OK;
}

// Size and format are read from the configuration on each call; the refresh rate is always 60.
D3DDISPLAYMODE Direct3D9Impl::DesktopMode() const {
    const AdapterConfig c = CurrentConfig();
    return {c.desktopWidth, c.desktopHeight, 60, c.desktopFormat};
}

// A format that is not a display format yields an empty list, which callers turn into a count of 0
// or D3DERR_NOTAVAILABLE. The modes carry the requested format, not the desktop's.
std::vector<D3DDISPLAYMODE> Direct3D9Impl::Modes(D3DFORMAT format) const {
    std::vector<D3DDISPLAYMODE> modes;
    if (!IsDisplayFormat(format)) return modes;
    const D3DDISPLAYMODE desk = DesktopMode();
    const UINT sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {desk.Width, desk.Height}};
    for (const auto& s : sizes) {
        // The desktop may match a fixed size. A 1024x768 desktop gives three modes, a 1920x1080
        // one gives four.
        const bool seen = std::any_of(modes.begin(), modes.end(),
                                      [&](const D3DDISPLAYMODE& m) { return m.Width == s[0] && m.Height == s[1]; });
        if (!seen) modes.push_back({s[0], s[1], 60, format});
    }
    // Ordered by width, then height, so the desktop lands by size: 800x480 would come before
    // 800x600.
    std::sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        return a.Width != b.Width ? a.Width < b.Width : a.Height < b.Height;
    });
    return modes;
}

bool Direct3D9Impl::IsModeListed(UINT width, UINT height, D3DFORMAT format) const {
    const auto modes = Modes(format);
    return std::any_of(modes.begin(), modes.end(),
                       [&](const D3DDISPLAYMODE& m) { return m.Width == width && m.Height == height; });
}

UINT Direct3D9Impl::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    if (adapter != 0) return 0;
    return static_cast<UINT>(Modes(format).size());
}

HRESULT Direct3D9Impl::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    const auto modes = Modes(format);
    // Tested before the index, since with an empty list every index would be out of range and an
    // unsupported format would look like a bad argument.
    if (modes.empty()) return D3DERR_NOTAVAILABLE;
    if (mode >= modes.size()) return D3DERR_INVALIDCALL;
    *out = modes[mode];
    return D3D_OK;
}

HRESULT Direct3D9Impl::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    *out = DesktopMode();
    return D3D_OK;
}

HRESULT Direct3D9Impl::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                       D3DFORMAT backBufferFormat, BOOL windowed) {
    if (adapter != 0 || !IsDeviceType(type)) return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    // An unknown back buffer format means "use the display's", which has a meaning only in a
    // window.
    if (backBufferFormat == D3DFMT_UNKNOWN && windowed) return D3D_OK;
    if (backBufferFormat == adapterFormat) return D3D_OK;
    // The same 32-bit layout with alpha in the spare byte. An R5G6B5 display has no such partner
    // and needs an R5G6B5 back buffer.
    if (adapterFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8) return D3D_OK;
    return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9Impl::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                         D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (adapter != 0 || !IsDeviceType(type)) return D3DERR_INVALIDCALL;
    // X1R5G5B5 passes as an adapter format here, although CheckDeviceType and the mode list refuse
    // it.
    if (!IsDisplayFormat(adapterFormat) && adapterFormat != D3DFMT_X1R5G5B5) return D3DERR_NOTAVAILABLE;
    switch (resourceType) {
    case D3DRTYPE_SURFACE:
    case D3DRTYPE_TEXTURE:
        // The depth-stencil bit is the only part of usage examined. With it set, only depth
        // formats pass, for surfaces and textures alike.
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            return IsDepthFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        // Without that bit a depth format is refused as a texture; a surface goes on to the color
        // check.
        if (resourceType == D3DRTYPE_TEXTURE && IsDepthFormat(checkFormat)) return D3DERR_NOTAVAILABLE;
        return IsColorFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_VERTEXBUFFER:
        return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_INDEXBUFFER:
        return (checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32) ? D3D_OK : D3DERR_NOTAVAILABLE;
    // Volume and cube resources end here, in line with TextureCaps, which lists neither.
    default:
        return D3DERR_NOTAVAILABLE;
    }
}

HRESULT Direct3D9Impl::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                                  D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) {
    if (adapter != 0 || !IsDeviceType(type)) return D3DERR_INVALIDCALL;
    // Only single-sampled rendering is offered, with one quality level. The optional output is
    // left untouched on failure.
    if (multiSample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    if (qualityLevels) *qualityLevels = 1;
    return D3D_OK;
}

HRESULT Direct3D9Impl::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT renderTargetFormat,
                                              D3DFORMAT depthStencilFormat) {
    if (adapter != 0 || !IsDeviceType(type)) return D3DERR_INVALIDCALL;
    // Any color format pairs with any depth format, so the adapter format is not consulted.
    return IsColorFormat(renderTargetFormat) && IsDepthFormat(depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9Impl::CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT sourceFormat,
                                                   D3DFORMAT targetFormat) {
    if (adapter != 0 || !IsDeviceType(type)) return D3DERR_INVALIDCALL;
    return IsColorFormat(sourceFormat) && IsColorFormat(targetFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

void FillCaps(D3DCAPS9* c, UINT adapter, D3DDEVTYPE type) {
    // Clearing first makes each capability not listed below read as unsupported. The pointer is
    // written without a test, so the caller must check it, as GetDeviceCaps does.
    std::memset(c, 0, sizeof(*c));
    c->DeviceType = type;
    c->AdapterOrdinal = adapter;
    c->Caps2 = D3DCAPS2_CANAUTOGENMIPMAP | D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_FULLSCREENGAMMA;
    c->Caps3 = D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
    c->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                 D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
                 D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT |
                 D3DDEVCAPS_HWRASTERIZATION;
    c->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                           D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS | D3DPMISCCAPS_BLENDOP |
                           D3DPMISCCAPS_SEPARATEALPHABLEND;
    c->RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_SCISSORTEST |
                    D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_COLORPERSPECTIVE;
    // Eight bits, one for each compare function from NEVER to ALWAYS.
    c->ZCmpCaps = c->AlphaCmpCaps = 0xFF;
    // The low fourteen blend factor bits, ZERO through BLENDFACTOR.
    c->SrcBlendCaps = c->DestBlendCaps = 0x3FFF;
    c->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    // Neither the power-of-two nor the square-only restriction is set, so programs are told that
    // other texture sizes work.
    c->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    c->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                           D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                           D3DPTFILTERCAPS_MAGFLINEAR;
    c->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                            D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    c->LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_ZTEST;
    c->MaxTextureWidth = c->MaxTextureHeight = 4096;
    c->MaxTextureRepeat = 8192;
    c->MaxTextureAspectRatio = 4096;
    c->MaxAnisotropy = 16;
    c->MaxVertexW = 1e10f;
    c->GuardBandLeft = c->GuardBandTop = -1e6f;
    c->GuardBandRight = c->GuardBandBottom = 1e6f;
    // The low word of FVFCaps is the number of texture coordinate sets, here eight.
    c->FVFCaps = 8;
    c->TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                       D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X | D3DTEXOPCAPS_ADD |
                       D3DTEXOPCAPS_SUBTRACT | D3DTEXOPCAPS_BLENDDIFFUSEALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHA |
                       D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDCURRENTALPHA;
    // The same constant bounds the stage loop in SetDefaultStates, so each advertised stage has
    // defaults.
    c->MaxTextureBlendStages = kMaxStages;
    c->MaxSimultaneousTextures = kMaxStages;
    c->MaxActiveLights = 8;
    c->MaxUserClipPlanes = 0;
    c->MaxVertexBlendMatrices = 4;
    c->MaxPointSize = 1.0f;
    c->MaxPrimitiveCount = 0xFFFFF;
    // A limit above 0xFFFF tells programs that 32-bit indices work, which agrees with
    // CheckDeviceFormat accepting D3DFMT_INDEX32.
    c->MaxVertexIndex = 0xFFFFFF;
    c->MaxStreams = 1;
    c->MaxStreamStride = 256;
    // Zero shader versions send programs down their fixed-function path.
    c->VertexShaderVersion = 0;
    c->PixelShaderVersion = 0;
    c->DevCaps2 = D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
    c->MasterAdapterOrdinal = adapter;
    c->NumberOfAdaptersInGroup = 1;
    c->NumSimultaneousRTs = 1;
    c->StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                               D3DPTFILTERCAPS_MAGFLINEAR;
}

HRESULT Direct3D9Impl::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter != 0 || !caps || !IsDeviceType(type)) return D3DERR_INVALIDCALL;
    FillCaps(caps, adapter, type);
    return D3D_OK;
}

HMONITOR Direct3D9Impl::GetAdapterMonitor(UINT adapter) {
    if (adapter != 0) return nullptr;
    // A fixed non-null value, so a null result means only that the adapter number was wrong.
    return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(0x10001));
}

HRESULT Direct3D9Impl::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                    D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    // Comes after the output is cleared but before the other arguments are checked, so a failure
    // from here wins over a bad parameter and the caller still sees a null device.
    if (HRESULT hr = TakeInjectedFailure(Call::CreateDevice); FAILED(hr)) return hr;
    if (adapter != 0 || !params || !IsDeviceType(type)) return D3DERR_INVALIDCALL;
    constexpr DWORD vp = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                         D3DCREATE_MIXED_VERTEXPROCESSING;
    // Exactly one vertex processing mode must be chosen. Software alone leaves 0x20 and passes;
    // software with hardware leaves 0x60, and none leaves 0, and both are refused.
    const DWORD chosen = behaviorFlags & vp;
    if (chosen != D3DCREATE_SOFTWARE_VERTEXPROCESSING && chosen != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        chosen != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    // One window is enough, either the focus window or the one in the parameters.
    if (!focusWindow && !params->hDeviceWindow) return D3DERR_INVALIDCALL;
    auto* dev = new DeviceImpl(this, adapter, type, focusWindow, behaviorFlags, *params);
    // A device that fails to initialize is given up through Release, as it is reference counted.
    // The caller's device pointer stays null, and the parameters are copied back only after
    // success.
    if (HRESULT hr = dev->Initialize(); FAILED(hr)) {
        dev->Release();
        return hr;
    }
    *params = dev->Params();
    *device = dev;
    return D3D_OK;
}

}  // namespace tqd3d
