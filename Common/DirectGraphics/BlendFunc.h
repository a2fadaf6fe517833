// Blend functors: a blend index turns into fixed-function state (frame-buffer blending and alpha
// test, one texture stage) and into the rule that makes the vertices' diffuse colour from a
// caller's colour and alpha. Index 4 has no mode; Negative (5) exists only as free functions for
// the single textured quads.
#pragma once

#include <d3d9.h>

namespace GsBlendFunc {

inline constexpr DWORD kNormal = 0;
inline constexpr DWORD kAdd = 1;
inline constexpr DWORD kSub = 2;
inline constexpr DWORD kMulti = 3;
inline constexpr DWORD kNone = 4;
inline constexpr DWORD kNegative = 5;
inline constexpr DWORD kAlphaKey = 6;
inline constexpr DWORD kBlendCount = 7;

// Only the low 8 bits of alphaRef and alpha are used.
class IBlendFuncBase {
public:
    virtual HRESULT SetRenderStates(IDirect3DDevice9* device, DWORD alphaRef) = 0;
    virtual HRESULT SetStageStates(IDirect3DDevice9* device, DWORD stage) = 0;
    virtual HRESULT PackColor(D3DCOLOR* out, BYTE red, BYTE green, BYTE blue, WORD alpha) = 0;
    virtual HRESULT SetRenderStatesNT(IDirect3DDevice9* device, DWORD alphaRef) = 0;
    virtual HRESULT SetStageStatesNT(IDirect3DDevice9* device, DWORD stage) = 0;
    virtual HRESULT PackColorNT(D3DCOLOR* out, BYTE red, BYTE green, BYTE blue, WORD alpha) = 0;

protected:
    ~IBlendFuncBase() = default;
};

// Colour rule of Normal, Add and Sub: the caller's colour and alpha as they are.
HRESULT PackColor(D3DCOLOR* out, BYTE red, BYTE green, BYTE blue, WORD alpha);

// Stage states shared by every mode but Negative.
HRESULT SetTexturedStageStates(IDirect3DDevice9* device, DWORD stage);
HRESULT SetUntexturedStageStates(IDirect3DDevice9* device, DWORD stage);

// What the textured modes share; a mode declares its own render states and, where it differs,
// its own colour rule (hiding the shared one).
template <class Mode>
struct CommonStates {
    static HRESULT SetStageStates(IDirect3DDevice9* device, DWORD stage) { return SetTexturedStageStates(device, stage); }
    static HRESULT PackColor(D3DCOLOR* out, BYTE r, BYTE g, BYTE b, WORD a) { return GsBlendFunc::PackColor(out, r, g, b, a); }
    static HRESULT SetRenderStatesNT(IDirect3DDevice9* device, DWORD alphaRef) {
        return Mode::SetRenderStates(device, alphaRef);
    }
    static HRESULT SetStageStatesNT(IDirect3DDevice9* device, DWORD stage) { return SetUntexturedStageStates(device, stage); }
};

struct Normal : CommonStates<Normal> {
    static HRESULT SetRenderStates(IDirect3DDevice9* device, DWORD alphaRef);
};

struct Add : CommonStates<Add> {
    static HRESULT SetRenderStates(IDirect3DDevice9* device, DWORD alphaRef);
};

// Destination minus source times source alpha.
struct Sub : CommonStates<Sub> {
    static HRESULT SetRenderStates(IDirect3DDevice9* device, DWORD alphaRef);
};

// Destination times texture times colour; alpha fades the colour toward white.
struct Multi : CommonStates<Multi> {
    static HRESULT SetRenderStates(IDirect3DDevice9* device, DWORD alphaRef);
    static HRESULT PackColor(D3DCOLOR* out, BYTE r, BYTE g, BYTE b, WORD a);
};

// Opaque texels whose alpha reaches the reference; the caller's alpha is that reference.
struct AlphaKey : CommonStates<AlphaKey> {
    static HRESULT SetRenderStates(IDirect3DDevice9* device, DWORD alphaRef);
    static HRESULT PackColor(D3DCOLOR* out, BYTE r, BYTE g, BYTE b, WORD a);
};

template <class Tag>
class CBlendFunc final : public IBlendFuncBase {
public:
    HRESULT SetRenderStates(IDirect3DDevice9* device, DWORD alphaRef) override { return Tag::SetRenderStates(device, alphaRef); }
    HRESULT SetStageStates(IDirect3DDevice9* device, DWORD stage) override { return Tag::SetStageStates(device, stage); }
    HRESULT PackColor(D3DCOLOR* out, BYTE r, BYTE g, BYTE b, WORD a) override { return Tag::PackColor(out, r, g, b, a); }
    HRESULT SetRenderStatesNT(IDirect3DDevice9* device, DWORD alphaRef) override {
        return Tag::SetRenderStatesNT(device, alphaRef);
    }
    HRESULT SetStageStatesNT(IDirect3DDevice9* device, DWORD stage) override { return Tag::SetStageStatesNT(device, stage); }
    HRESULT PackColorNT(D3DCOLOR* out, BYTE r, BYTE g, BYTE b, WORD a) override { return Tag::PackColor(out, r, g, b, a); }
};

}  // namespace GsBlendFunc

// White minus the texture, blended with alpha times texture alpha (single textured quads only).
namespace GsBlendFunc_Negative {
HRESULT SetRenderStates(IDirect3DDevice9* device, DWORD alphaRef);
HRESULT SetStageStates(IDirect3DDevice9* device, DWORD stage);
HRESULT PackColor(D3DCOLOR* out, BYTE red, BYTE green, BYTE blue, WORD alpha);
}  // namespace GsBlendFunc_Negative

// The functor of a blend index: null for 4 and 5, and (with "error") for 7 and above.
GsBlendFunc::IBlendFuncBase* GetGsBlendFunc(DWORD blendIndex);
