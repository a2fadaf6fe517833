/*
 * Keeps a copy of the device's state and forwards a setter's value only when it differs from that
 * copy. Init creates a state block and Resync fills the copy from the device; after that the
 * setters check their index, compare, record the value and call the device. All functions share
 * the single `g_cache`. Applying or capturing the block does not touch the copy, so the two agree
 * only if the block is captured while the device matches the copy.
 */
#include "Game/tashenUtility/RenderStateCache.h"

#include <array>
#include <cstring>

namespace {

constexpr DWORD kFirstState = 7;
// One past the last state, 209, so a state number indexes the shadow array directly.
constexpr DWORD kStates = 210;
constexpr DWORD kStages = 8;
constexpr DWORD kStageTypes = 33;  // types 1-32

// The render states Direct3D 9 defines: 103 numbers from 7 to 209.
constexpr bool Defined(DWORD s) {
    constexpr DWORD singles[] = {7, 8, 9, 14, 15, 16, 19, 20, 22, 23, 24, 25, 26, 27, 28, 29, 34, 35, 36, 37, 38, 48, 151, 152};
    for (DWORD v : singles)
        if (s == v) return true;
    constexpr DWORD ranges[][2] = {{52, 60}, {128, 137}, {139, 143}, {145, 148}, {154, 163},
                                   {165, 168}, {170, 176}, {178, 195}, {198, 209}};
    for (const auto& r : ranges)
        if (s >= r[0] && s <= r[1]) return true;
    return false;
}
constexpr int CountDefined() {
    int n = 0;
    for (DWORD s = kFirstState; s < kStates; ++s) n += Defined(s);
    return n;
}
// 24 single numbers plus 79 from the ranges; a mistyped entry that changes the total stops the
// build.
static_assert(CountDefined() == 103);
constexpr DWORD kStageStates[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 26, 27, 28, 32};

struct SCache {
    IDirect3DDevice9* device = nullptr;
    D3DCAPS9 caps{};
    IDirect3DStateBlock9* block = nullptr;
    std::array<DWORD, kStates> states{};
    std::array<IDirect3DBaseTexture9*, kStages> textures{};
    // Indexed by stage * 32 + type with types from 1, so stage 0 type 32 is 32 and stage 1 type 1
    // is 33, without overlap. The highest index is 7 * 32 + 32 = 256.
    std::array<DWORD, kStages * 32 + kStageTypes> stageStates{};
    D3DMATERIAL9 material{};
};
SCache g_cache;

D3DMATERIAL9 DefaultMaterial() {
    D3DMATERIAL9 m{};
    m.Diffuse = {1, 1, 1, 1};
    m.Power = 1.0f;
    return m;
}

// Clamps a device limit to the shadow's size: 4 stays 4, 16 becomes 8.
DWORD StageLimit(DWORD caps) { return caps < kStages ? caps : kStages; }

}  // namespace

HRESULT RenderStateCache_Init(const D3DCAPS9* caps, IDirect3DDevice9* device) {
    if (!caps || !device) return D3DERR_INVALIDCALL;
    g_cache.device = device;
    g_cache.caps = *caps;
    // With a block present the shadow is kept as it is; after ReleaseStateBlock the next Init
    // creates a block and reads everything again.
    if (g_cache.block) return D3D_OK;
    IDirect3DStateBlock9* block = nullptr;
    if (HRESULT hr = device->CreateStateBlock(D3DSBT_ALL, &block); FAILED(hr)) return hr;
    g_cache.block = block;
    return RenderStateCache_Resync();
}

HRESULT RenderStateCache_Resync() {
    IDirect3DDevice9* d = g_cache.device;
    if (!d || !g_cache.block) return D3DERR_INVALIDCALL;
    // Capturing first makes the block hold the device's present values, so the Apply that follows
    // writes those back and not older ones.
    if (HRESULT hr = g_cache.block->Capture(); FAILED(hr)) return hr;
    if (HRESULT hr = g_cache.block->Apply(); FAILED(hr)) return hr;
    for (DWORD s = kFirstState; s < kStates; ++s)
        if (Defined(s))
            if (HRESULT hr = d->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &g_cache.states[s]); FAILED(hr))
                return hr;
    for (DWORD stage = 0; stage < StageLimit(g_cache.caps.MaxSimultaneousTextures); ++stage) {
        IDirect3DBaseTexture9* t = nullptr;
        if (HRESULT hr = d->GetTexture(stage, &t); FAILED(hr)) return hr;
        // The shadow compares pointers only; the device keeps its own reference.
        if (t) t->Release();
        g_cache.textures[stage] = t;
    }
    for (DWORD stage = 0; stage < StageLimit(g_cache.caps.MaxTextureBlendStages); ++stage)
        for (DWORD type : kStageStates)
            if (HRESULT hr = d->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type),
                                                     &g_cache.stageStates[stage * 32 + type]);
                FAILED(hr))
                return hr;
    return d->GetMaterial(&g_cache.material);
}

IDirect3DDevice9* RenderStateCache_GetDevice() { return g_cache.device; }

HRESULT RenderStateCache_SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    const DWORD s = static_cast<DWORD>(state);
    // The range check also keeps the array index in bounds.
    if (!g_cache.device || s < kFirstState || s >= kStates) return D3DERR_INVALIDCALL;
    if (g_cache.states[s] == value) return D3D_OK;
    g_cache.states[s] = value;
    return g_cache.device->SetRenderState(state, value);
}

DWORD RenderStateCache_GetRenderState(D3DRENDERSTATETYPE state) {
    const DWORD s = static_cast<DWORD>(state);
    // A state whose stored value is 0xFFFFFFFF gives the same result as this failure.
    if (!g_cache.device || s < kFirstState || s >= kStates) return static_cast<DWORD>(-1);
    return g_cache.states[s];
}

HRESULT RenderStateCache_SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (!g_cache.device || stage >= kStages || stage >= g_cache.caps.MaxSimultaneousTextures) return D3DERR_INVALIDCALL;
    if (g_cache.textures[stage] == texture) return D3D_OK;
    g_cache.textures[stage] = texture;
    return g_cache.device->SetTexture(stage, texture);
}

HRESULT RenderStateCache_SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    const DWORD t = static_cast<DWORD>(type);
    if (!g_cache.device || t < 1 || t > 32 || stage >= kStages || stage >= g_cache.caps.MaxTextureBlendStages)
        return D3DERR_INVALIDCALL;
    DWORD& shadow = g_cache.stageStates[stage * 32 + t];
    if (shadow == value) return D3D_OK;
    shadow = value;
    return g_cache.device->SetTextureStageState(stage, type, value);
}

HRESULT RenderStateCache_SetMaterial(const D3DMATERIAL9* material) {
    if (!g_cache.device) return D3DERR_INVALIDCALL;
    static const D3DMATERIAL9 kDefault = DefaultMaterial();
    if (!material) material = &kDefault;
    // The comparison is bytewise, so 0.0f and -0.0f count as different; that costs one extra
    // device call and nothing else.
    if (std::memcmp(&g_cache.material, material, sizeof *material) == 0) return D3D_OK;
    g_cache.material = *material;
    return g_cache.device->SetMaterial(material);
}

// Puts the device back to the values of the last capture. The shadow is not reread, so changes
// made directly on the device are undone here without a Resync.
HRESULT RenderStateCache_ApplyStateBlock() {
    if (!g_cache.block) return E_FAIL;
    const HRESULT hr = g_cache.block->Apply();
    return FAILED(hr) ? hr : D3D_OK;
}

HRESULT RenderStateCache_CaptureStateBlock() {
    if (!g_cache.block) return E_FAIL;
    const HRESULT hr = g_cache.block->Capture();
    return FAILED(hr) ? hr : D3D_OK;
}

// Does nothing without a block. Direct3D 9 refuses to reset a device while a state block exists,
// so this has to run before such a reset.
void RenderStateCache_ReleaseStateBlock() {
    if (g_cache.block) g_cache.block->Release();
    g_cache.block = nullptr;
}

void RenderStateCache_Reset() {
    // Must come before the assignment, which would overwrite the only pointer to the block and
    // leak it.
    RenderStateCache_ReleaseStateBlock();
    g_cache = SCache{};
}
