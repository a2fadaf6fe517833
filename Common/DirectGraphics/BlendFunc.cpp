/*
 * Supplies the Direct3D 9 fixed-function states and diffuse colours for a set of blend modes.
 * GetGsBlendFunc turns an index into a shared functor, whose virtual calls forward to the static
 * functions of one mode. The modes differ in a constant row of blend states and in how they pack a
 * colour, while the stage setup is common to them. A caller needs render states, stage states and
 * packed colour from the same mode, since the three together give the effect.
 */
#include "Common/DirectGraphics/BlendFunc.h"

#include "Lib/app/TraceLog.h"

namespace GsBlendFunc {
namespace {

// The blend states in which the modes differ; SetBlendRow adds the alpha test common to them.
struct SBlendRow {
    DWORD blendEnable;
    DWORD srcBlend;
    DWORD destBlend;
    DWORD blendOp;
};

constexpr SBlendRow kNormalRow{TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD};
constexpr SBlendRow kAddRow{TRUE, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD};
// REVSUBTRACT takes the source from the destination: destination 200, source 100 and alpha 128
// give about 200 - 50 = 150.
constexpr SBlendRow kSubRow{TRUE, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT};
// Source times destination, plus destination times zero, leaves the plain product.
constexpr SBlendRow kMultiRow{TRUE, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD};
// With blending off the factors have no effect: a pixel that passes the alpha test replaces the
// destination.
constexpr SBlendRow kAlphaKeyRow{FALSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD};

HRESULT SetBlendRow(IDirect3DDevice9* device, const SBlendRow& row, DWORD alphaRef) {
    if (!device) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, row.blendEnable);
    device->SetRenderState(D3DRS_SRCBLEND, row.srcBlend);
    device->SetRenderState(D3DRS_DESTBLEND, row.destBlend);
    device->SetRenderState(D3DRS_BLENDOP, row.blendOp);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // Pixels pass with alpha at or above the reference, so a reference of 1 drops only those with
    // alpha 0.
    device->SetRenderState(D3DRS_ALPHAREF, alphaRef & 0xFF);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    return S_OK;
}

// Colour and alpha take the same two arguments; only their operations may differ.
HRESULT SetStage(IDirect3DDevice9* device, DWORD stage, DWORD op, DWORD arg1, DWORD arg2, DWORD alphaOp) {
    if (!device) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    device->SetTextureStageState(stage, D3DTSS_COLOROP, op);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, arg1);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, arg2);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, arg1);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, arg2);
    return S_OK;
}

// Doesn't mask its arguments: a value above 255 would spill into the next channel.
D3DCOLOR Argb(DWORD a, DWORD r, DWORD g, DWORD b) { return (a << 24) | (r << 16) | (g << 8) | b; }

}  // namespace

HRESULT PackColor(D3DCOLOR* out, BYTE red, BYTE green, BYTE blue, WORD alpha) {
    *out = Argb(alpha & 0xFFu, red, green, blue);
    return S_OK;
}

HRESULT SetTexturedStageStates(IDirect3DDevice9* device, DWORD stage) {
    return SetStage(device, stage, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE);
}

HRESULT SetUntexturedStageStates(IDirect3DDevice9* device, DWORD stage) {
    return SetStage(device, stage, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1);
}

HRESULT Normal::SetRenderStates(IDirect3DDevice9* device, DWORD) { return SetBlendRow(device, kNormalRow, 1); }
HRESULT Add::SetRenderStates(IDirect3DDevice9* device, DWORD) { return SetBlendRow(device, kAddRow, 1); }
HRESULT Sub::SetRenderStates(IDirect3DDevice9* device, DWORD) { return SetBlendRow(device, kSubRow, 1); }
HRESULT Multi::SetRenderStates(IDirect3DDevice9* device, DWORD) { return SetBlendRow(device, kMultiRow, 1); }
HRESULT AlphaKey::SetRenderStates(IDirect3DDevice9* device, DWORD alphaRef) {
    return SetBlendRow(device, kAlphaKeyRow, alphaRef);
}

HRESULT Multi::PackColor(D3DCOLOR* out, BYTE r, BYTE g, BYTE b, WORD alpha) {
    // Multiplying by white changes nothing, so fading to white fades the effect out. Alpha 255
    // keeps the colour and alpha 0 gives white; with alpha 55, fade is 200 and a channel of 100
    // becomes 100 + 200 * 155 / 255 = 221.
    const DWORD fade = 255u - (alpha & 0xFFu);
    auto toWhite = [fade](DWORD c) { return c + fade * (255u - c) / 255u; };
    *out = Argb(255, toWhite(r), toWhite(g), toWhite(b));
    return S_OK;
}

// The alpha is ignored here because it acts through SetRenderStates, as the reference of the alpha
// test.
HRESULT AlphaKey::PackColor(D3DCOLOR* out, BYTE r, BYTE g, BYTE b, WORD) {
    *out = Argb(255, r, g, b);
    return S_OK;
}

namespace {
CBlendFunc<Normal> g_NormalFunc;
CBlendFunc<Add> g_AddFunc;
CBlendFunc<Sub> g_SubFunc;
CBlendFunc<Multi> g_MultiFunc;
CBlendFunc<AlphaKey> g_AlphaKeyFunc;

// The position is the blend index, so the order must follow the constants from kNormal to
// kAlphaKey. The functors hold no data and are shared by all callers.
IBlendFuncBase* const g_BlendFuncs[kBlendCount] = {&g_NormalFunc, &g_AddFunc,  &g_SubFunc,     &g_MultiFunc,
                                                    nullptr,       nullptr,    &g_AlphaKeyFunc};
}  // namespace

}  // namespace GsBlendFunc

namespace GsBlendFunc_Negative {

// Blended like Normal; the stage subtracts the texture from the colour.
HRESULT SetRenderStates(IDirect3DDevice9* device, DWORD) {
    return GsBlendFunc::SetBlendRow(device, GsBlendFunc::kNormalRow, 1);
}

HRESULT SetStageStates(IDirect3DDevice9* device, DWORD stage) {
    // The order of the arguments matters: diffuse minus texture. With the white from PackColor, a
    // texel channel of 80 becomes 255 - 80 = 175.
    return GsBlendFunc::SetStage(device, stage, D3DTOP_SUBTRACT, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_MODULATE);
}

HRESULT PackColor(D3DCOLOR* out, BYTE, BYTE, BYTE, WORD alpha) {
    *out = ((alpha & 0xFFu) << 24) | 0x00FFFFFFu;
    return S_OK;
}

}  // namespace GsBlendFunc_Negative

// Callers must test for null, which for indexes 4 and 5 comes without a log entry.
GsBlendFunc::IBlendFuncBase* GetGsBlendFunc(DWORD blendIndex) {
    if (blendIndex >= GsBlendFunc::kBlendCount) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    return GsBlendFunc::g_BlendFuncs[blendIndex];
}
