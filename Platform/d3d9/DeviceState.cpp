// Render, stage and sampler state defaults, and state blocks.
#include "Platform/d3d9/DeviceImpl.h"
#include "Platform/d3d9/FrameStream.h"

#include <atomic>
#include <bit>
#include <mutex>

namespace tqd3d {

namespace {

// Resets a device's state to the Direct3D 9 defaults and implements state blocks. A block keeps a
// full DeviceState, a hash of it and a number naming the capture it came from. Capture refills all
// three from the device and Apply hands all three back, each under the device's mutex so that they
// stay in step.
DWORD FloatBits(float f) { return std::bit_cast<DWORD>(f); }

constexpr D3DMATRIX kIdentity{{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

}  // namespace


// Starting from a fresh DeviceState drops whatever was set before, so a state not named below
// keeps its initial value there, not its old one.
void SetDefaultStates(DeviceState& st, bool autoDepth, UINT width, UINT height) {
    st = DeviceState{};
    auto& rs = st.rs;
    rs[D3DRS_ZENABLE] = autoDepth ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Render states are DWORDs, so a float goes in as its bit pattern: 1.0f is stored as
    // 0x3F800000, and a plain integer 1 would read back as almost zero.
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONDEGREE] = 3;
    rs[D3DRS_NORMALDEGREE] = 1;
    rs[D3DRS_MINTESSELLATIONLEVEL] = FloatBits(1.0f);
    rs[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
    rs[D3DRS_ADAPTIVETESS_Z] = FloatBits(1.0f);
    rs[D3DRS_CCW_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_COLORWRITEENABLE1] = 0xF;
    rs[D3DRS_COLORWRITEENABLE2] = 0xF;
    rs[D3DRS_COLORWRITEENABLE3] = 0xF;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

    // Only stage 0 starts enabled. D3DTOP_DISABLE in stage 1 ends the chain, so later stages have
    // no effect until stage 1 is switched on.
    for (int s = 0; s < kMaxStages; ++s) {
        auto& t = st.tss[s];
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
        t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    for (auto& s : st.samp) {
        s[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        s[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (auto& m : st.transforms) m = kIdentity;
    // The viewport takes a size and the scissor takes right and bottom edges. Both start at the
    // origin, so 640x480 gives the same four numbers in each.
    st.viewport = {0, 0, width, height, 0.0f, 1.0f};
    st.material = {};
    st.scissor = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
}

// One counter serves the whole process, and it is atomic because the constructor below takes no
// lock. The first name is 1.
std::uint64_t NewCaptureName() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// hash_ is computed from state_, not from the parameter, so state_ must be declared before hash_
// in the class.
StateBlockImpl::StateBlockImpl(DeviceImpl* device, const DeviceState& state)
    : ChildBase(device, 1), state_(state), hash_(HashState(state_)), capture_(NewCaptureName()) {}
StateBlockImpl::~StateBlockImpl() {
    // Members are destroyed only after this body, so clearing here lets go of what the state holds
    // before the device hears that the child is gone.
    state_ = DeviceState{};
    Device()->ChildDestroyed(this);
}

HRESULT StateBlockImpl::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DStateBlock9) {
        AddRef();
        *object = static_cast<IDirect3DStateBlock9*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT StateBlockImpl::GetDevice(IDirect3DDevice9** device) { return DeviceOut(device); }

HRESULT StateBlockImpl::Capture() {
    std::lock_guard lock(Device()->Mutex());
    // The hash comes from the device instead of being computed again, so no state change may slip
    // in between these two calls.
    Device()->CaptureState(state_);
    hash_ = Device()->CurrentStateHash();
    capture_ = NewCaptureName();
    return D3D_OK;
}

HRESULT StateBlockImpl::Apply() {
    std::lock_guard lock(Device()->Mutex());
    // Applying twice with no Capture between passes the same capture number both times.
    Device()->ApplyState(state_, hash_, capture_);
    return D3D_OK;
}

}  // namespace tqd3d
