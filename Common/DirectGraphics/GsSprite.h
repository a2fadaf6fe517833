// Every 2D quad of the game through the fixed-function pipeline with pre-transformed vertices:
// single textured quads with pivot, scale and rotation, colour rectangles, two-screen pictures
// packed into one texture, and batches of up to 1000 textured quads (CGsSprite).
//
// Colours are COLORREF (0x00BBGGRR) with a separate alpha clamped to 255; (x, y) is where the pivot
// lands, the pivot is measured from the top-left of the source rectangle, and every corner is moved
// by -0.5 pixel.
#pragma once

#include <d3d9.h>

#include <memory>

#include "Common/DirectGraphics/BlendFunc.h"
#include "Common/DirectGraphics/TransformVertex.h"

class CGraphics;
class CTexture;

// The 2D render states every quad draw sets (clipping on; lighting, depth and culling off; no
// wrap), and the viewport of a rectangle (nothing for null).
void SetCommon2DStates(IDirect3DDevice9* device);
HRESULT SetViewportRect(IDirect3DDevice9* device, const RECT* rect);

HRESULT DrawTexture(CGraphics* graphics, const RECT* viewport, int x, int y, CTexture* texture, const RECT* source,
                    float pivotX, float pivotY, float scaleX, float scaleY, float rotation, COLORREF color,
                    WORD alpha, DWORD blendIndex);
HRESULT DrawTextureEx(CGraphics* graphics, const RECT* viewport, float x, float y, CTexture* texture,
                      const RECT* source, float pivotX, float pivotY, float scaleX, float scaleY, float rotation,
                      COLORREF color, WORD alpha, DWORD blendIndex);
// Corners snapped to whole pixels; blend indices 0, 1, 2, 3, 5, 6.
HRESULT DrawTexturedQuad(IDirect3DDevice9* device, const RECT* viewport, int x, int y, IDirect3DTexture9* texture,
                         const RECT* source, UINT edge, float pivotX, float pivotY, float scaleX, float scaleY,
                         float rotation, COLORREF color, WORD alpha, DWORD blendIndex);
// Corners not snapped; blend indices 0, 1, 2, 3, 6.
HRESULT DrawTextureQuadByBlendEx(IDirect3DDevice9* device, const RECT* viewport, float x, float y,
                                 IDirect3DTexture9* texture, const RECT* source, UINT edge, float pivotX, float pivotY,
                                 float scaleX, float scaleY, float rotation, COLORREF color, WORD alpha,
                                 DWORD blendIndex);

// Two 800 x 600 pictures of one texture, the second 600 pixels lower or 800 pixels to the right.
HRESULT DrawDoubleHeightPicture(IDirect3DDevice9* device, const RECT* viewport, int x, int y,
                                IDirect3DTexture9* texture, const RECT* source, UINT edge, float pivotX, float pivotY,
                                float scaleX, float scaleY, float rotation, COLORREF color, WORD alpha,
                                DWORD blendIndex);
HRESULT DrawDoubleWidthPicture(IDirect3DDevice9* device, const RECT* viewport, int x, int y,
                               IDirect3DTexture9* texture, const RECT* source, UINT edge, float pivotX, float pivotY,
                               float scaleX, float scaleY, float rotation, COLORREF color, WORD alpha,
                               DWORD blendIndex);

// rect null: the whole 800 x 600 screen. Blend indices 0, 1, 2, 3, 6.
HRESULT DrawColorRect(CGraphics* graphics, const RECT* rect, int pivotX, int pivotY, float scaleX, float scaleY,
                      float rotation, COLORREF color, WORD alpha, DWORD blendIndex);
HRESULT DrawColorQuadByBlend(IDirect3DDevice9* device, const RECT* rect, int pivotX, int pivotY, float scaleX,
                             float scaleY, float rotation, COLORREF color, WORD alpha, DWORD blendIndex);

// Scales and rotates six vertices about the first one's position plus the pivot.
void BuildSpriteQuadVertices(CTransformVertex* vertices, float pivotX, float pivotY, float scaleX, float scaleY,
                             float rotation);
void BuildColorQuadVertices(CTransformVertexNT* vertices, float pivotX, float pivotY, float scaleX, float scaleY,
                            float rotation);

class CGsSprite {
public:
    static constexpr DWORD kMaxQuads = 1000;

    CGsSprite() = default;
    virtual ~CGsSprite();
    CGsSprite(const CGsSprite&) = delete;
    CGsSprite& operator=(const CGsSprite&) = delete;

    HRESULT Reserve(DWORD quads);
    HRESULT SetTexture(CTexture* texture);
    HRESULT SetBlendMode(DWORD blendIndex);
    HRESULT AddQuad(int x, int y, const RECT* source, float pivotX, float pivotY, float scaleX, float scaleY,
                    float rotation, COLORREF color, WORD alpha);
    HRESULT AddRect(int x, int y, const RECT* source, WORD alpha);
    HRESULT Draw(CGraphics* graphics, const RECT* viewport);
    HRESULT DrawOnDevice(IDirect3DDevice9* device, const RECT* viewport);
    void Clear() { count_ = 0; }
    DWORD GetCapacity() const { return capacity_; }
    void Free();

    DWORD GetCount() const { return count_; }
    DWORD GetBlendMode() const { return blendIndex_; }
    CTexture* GetTexture() const { return texture_; }
    const CTransformVertex* GetVertices() const { return quads_.get(); }

private:
    std::unique_ptr<CTransformVertex[]> quads_;
    DWORD capacity_ = 0;
    DWORD count_ = 0;
    DWORD blendIndex_ = 0;
    GsBlendFunc::IBlendFuncBase* func_ = nullptr;
    CTexture* texture_ = nullptr;
    UINT edge_ = 0;
    BYTE autoClear_ = 1;
};

// A 168-byte system-memory vertex buffer made at start-up; no draw uses it.
bool CreateSpriteVertexBuffer(CGraphics* graphics);
void ReleaseSpriteVertexBuffer();
