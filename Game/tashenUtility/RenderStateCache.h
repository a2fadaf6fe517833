// The render-state cache of the 3D scene code: one shadow of the render states, textures, texture-
// stage states and material of one device, which passes a change on only when the value differs.
// A state block of all states guards the shadow against the rest of the program: the scene draw
// applies it first and captures it last. Main thread only.
#pragma once

#include <d3d9.h>

inline constexpr HRESULT kInvalidCall = D3DERR_INVALIDCALL;

// Stores the device and its capabilities; creates the state block and reads every shadow value from
// the device, unless a block already exists.
HRESULT RenderStateCache_Init(const D3DCAPS9* caps, IDirect3DDevice9* device);
// Captures and applies the block, then reads every defined state, texture and the material back.
HRESULT RenderStateCache_Resync();
IDirect3DDevice9* RenderStateCache_GetDevice();
HRESULT RenderStateCache_SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
// The shadow value, -1 without a device or outside 7-209.
DWORD RenderStateCache_GetRenderState(D3DRENDERSTATETYPE state);
HRESULT RenderStateCache_SetTexture(DWORD stage, IDirect3DBaseTexture9* texture);
HRESULT RenderStateCache_SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
// null: the default material (white diffuse, power 1).
HRESULT RenderStateCache_SetMaterial(const D3DMATERIAL9* material);
HRESULT RenderStateCache_ApplyStateBlock();
HRESULT RenderStateCache_CaptureStateBlock();
void RenderStateCache_ReleaseStateBlock();
// Forgets the device with its block, as before the first Init (when the device goes away).
void RenderStateCache_Reset();
