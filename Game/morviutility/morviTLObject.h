// The quiz's smallest drawing unit: one textured quad of four pre-transformed vertices with its
// own draw parameters (position, pivot, rotation, scale, colour, visibility, blend mode), drawn at
// once as a two-triangle strip; an immediate rotated quad of six vertices; and the rectangle clip
// both share. Quads do not own their textures.
#pragma once

#include <windows.h>

#include <d3d9.h>

#include "Common/DirectGraphics/TransformVertex.h"

class CTexture;

struct SMrvDrawParam {
    LONG x = 0;
    LONG y = 0;
    LONG pivotX = 0;
    LONG pivotY = 0;
    LONG blend = 1;
    float angle = 0;  // radians in a quad; some screens keep degrees here
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    LONG pivotPositioning = 1;  // non-zero: (x, y) is where the pivot lands
    LONG visible = 1;
    D3DCOLOR color = 0xFFFFFFFFu;

    void Init() { *this = SMrvDrawParam{}; }
    void SetAlpha(BYTE a) { color = (color & 0x00FFFFFFu) | static_cast<DWORD>(a) << 24; }
    BYTE Alpha() const { return static_cast<BYTE>(color >> 24); }
};

struct SMrvRectF {
    float left, top, right, bottom;
};

// The render-state callback: device, Direct3D texture or null, the blend field.
using MrvRenderStateFunc = HRESULT (*)(IDirect3DDevice9* device, IDirect3DBaseTexture9* texture, const LONG* blend);
HRESULT MrvDefaultRenderStateCallback(IDirect3DDevice9* device, IDirect3DBaseTexture9* texture, const LONG* blend);

class CMrvTLSquareRender {
public:
    CMrvTLSquareRender();

    virtual HRESULT ApplyRenderState(IDirect3DDevice9* device);
    virtual HRESULT Draw();
    virtual HRESULT DrawWithStoredTransform();
    virtual HRESULT DrawTransformed(LONG x, LONG y, float z, LONG pivotX, LONG pivotY, float scaleX, float scaleY,
                                    float angle, LONG pivotPositioning);
    virtual HRESULT DrawAtStored();
    virtual HRESULT DrawAt(LONG x, LONG y);

    void SetPosition(LONG x, LONG y) {
        param.x = x;
        param.y = y;
    }
    void SetPivot(LONG x, LONG y) {
        param.pivotX = x;
        param.pivotY = y;
    }
    void SetRotationDegrees(float degrees) { param.angle = degrees * 0.017453292519943295f; }
    void SetScaleX(float s) { param.scaleX = s; }
    void SetScaleY(float s) { param.scaleY = s; }
    void SetScale(float s) { param.scaleX = param.scaleY = s; }
    void SetPivotPositioning(LONG on) { param.pivotPositioning = on; }
    void SetVisible(LONG on) { param.visible = on; }
    void SetBlend(LONG blend) { param.blend = blend; }
    void SetColor(D3DCOLOR color);
    void SetAlpha(BYTE v) { SetColorByte(24, v); }
    void SetRed(BYTE v) { SetColorByte(16, v); }
    void SetGreen(BYTE v) { SetColorByte(8, v); }
    void SetBlue(BYTE v) { SetColorByte(0, v); }
    void UpdateVertexColor();
    void SetTexture(CTexture* texture);
    void SetSourceRect(const RECT& r) { SetSourceRectF(r.left, r.top, r.right, r.bottom); }
    void SetSourceRectF(LONG l, LONG t, LONG r, LONG b) {
        SetSourceRectRaw(static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b));
    }
    void SetSourceRectRaw(float l, float t, float r, float b) { source_ = {l, t, r, b}; }
    void SetRenderStateFunc(MrvRenderStateFunc f) { renderState_ = f; }

    LONG RectWidthF() const { return static_cast<LONG>(source_.right - source_.left); }
    LONG RectHeightF() const { return static_cast<LONG>(source_.bottom - source_.top); }
    void MrvGetBoundsRect(RECT* out) const;
    // Non-zero when the 5 x 5 box at the cursor touches the quad as drawn (rotated and scaled).
    int HitTest();
    // Takes a screen block's position, pivot (moved by dx, dy), angle in degrees, scales, colour
    // and blend mode: how the quiz screens place the quads of one item together.
    void TakeBlock(const SMrvDrawParam& block, LONG pivotDx = 0, LONG pivotDy = 0);

    CTexture* GetTexture() const { return texture_; }
    const SMrvRectF& GetSourceRect() const { return source_; }
    SMrvRectF& SourceRect() { return source_; }
    const CTransformVertex* GetVertices() const { return vertices_; }
    float GetTextureWidth() const { return textureWidth_; }

    SMrvDrawParam param;

protected:
    void SetColorByte(int shift, BYTE v);
    // Limits the source to the texture; false when nothing is left to draw.
    bool ClipSource();
    void BuildRotated(LONG x, LONG y, float z, LONG pivotX, LONG pivotY, float scaleX, float scaleY, float angle,
                      LONG pivotPositioning);

    CTransformVertex vertices_[4];  // bottom-left, top-left, bottom-right, top-right
    MrvRenderStateFunc renderState_ = MrvDefaultRenderStateCallback;
    float textureWidth_ = 0;
    float textureHeight_ = 0;
    SMrvRectF source_{0, 0, 0, 0};
    CTexture* texture_ = nullptr;
};

// Clips a source and its destination against clip (null: the 800 x 600 screen); the destination
// keeps its left and top and takes the source's size. Non-zero when something is left.
int MrvClipRectF(SMrvRectF* source, SMrvRectF* destination, const SMrvRectF* clip);
int MrvClipRect(RECT* source, RECT* destination, const RECT* clip);

using MrvImmediateStateFunc = HRESULT (*)(IDirect3DDevice9* device, IDirect3DBaseTexture9* texture, void* data);
// A rotated, scaled quad of six vertices (a triangle list) drawn at once; angle in degrees.
HRESULT MrvDrawQuadImmediate(IDirect3DDevice9* device, const RECT* viewport, float x, float y, float width,
                             float height, IDirect3DTexture9* texture, const SMrvRectF* source, const SIZE* textureSize,
                             float pivotX, float pivotY, float scaleX, float scaleY, float angle,
                             const D3DCOLOR colors[6], MrvImmediateStateFunc callback, void* data);
HRESULT MrvDrawQuadImmediateColor(IDirect3DDevice9* device, const RECT* viewport, float x, float y, float width,
                                  float height, IDirect3DTexture9* texture, const SMrvRectF* source,
                                  const SIZE* textureSize, float pivotX, float pivotY, float scaleX, float scaleY,
                                  float angle, D3DCOLOR color, MrvImmediateStateFunc callback, void* data);
// The immediate quad's default callback: data is a pointer to a blend mode (DWORD) or null.
HRESULT MrvImmediateDefaultState(IDirect3DDevice9* device, IDirect3DBaseTexture9* texture, void* data);
