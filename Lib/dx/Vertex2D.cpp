/*
 * Computes the corners and texture coordinates of sprite rectangles and draws them as triangle
 * strips from ordinary memory. BuildRotatedQuad places the corners, SetQuadUV maps the source
 * area, and BuildSpriteQuad joins the two for both CVertex2D and the one-off DrawSurfaceQuad. For
 * kept quads a Prepare call must set the vertex format and blend state on the global device before
 * a draw, since the draw calls do not set them. Without a device, preparing and drawing return
 * E_FAIL, while the geometry can still be set.
 */
#include "Lib/dx/Vertex2D.h"

#include "Common/AdvObject/AdvObjectMath.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/MrvRenderState.h"
#include "Common/DirectGraphics/Texture.h"

namespace {

// A null texture becomes a null interface, which SetTexture takes as an empty stage.
IDirect3DTexture9* D3DTextureOf(CTexture* texture) { return texture ? texture->GetD3DObject() : nullptr; }

// The vertex format is a template argument so that the textured and untextured quads share this
// code. The result is that of the render-state preset; that of SetFVF is not passed on.
template <DWORD Fvf>
HRESULT PrepareOnGlobalDevice(DWORD mode) {
    IDirect3DDevice9* device = GetGraphicsDevice();
    if (!device) return E_FAIL;
    device->SetFVF(Fvf);
    return MrvSetDefaultRenderState(device, 0, &mode);
}

}  // namespace

// (x, y) is the screen point where the pivot goes and about which the quad turns; the pivot is in
// unscaled pixels from the top left. Only x, y and z are written, so colour and texture
// coordinates survive a move.
void BuildRotatedQuad(CTransformVertex* v, int width, int height, float x, float y, float z, float pivotX,
                      float pivotY, float scaleX, float scaleY, float rotation) {
    const double s = static_cast<double>(SinF2(rotation));
    const double c = static_cast<double>(CosF2(rotation));
    // Direct3D 9 puts pixel centres on whole coordinates, so the half pixel lines texels up with
    // pixels at scale 1. It is taken off before scaling: width 64, pivot 0 and scale 2 give left
    // -1 and right 127, still 128 wide.
    const double left = (-static_cast<double>(pivotX) - 0.5) * scaleX;
    const double right = (width - static_cast<double>(pivotX) - 0.5) * scaleX;
    const double top = (-static_cast<double>(pivotY) - 0.5) * scaleY;
    const double bottom = (height - static_cast<double>(pivotY) - 0.5) * scaleY;
    // The order must match the one in SetQuadUV, or the image would be drawn twisted.
    const double corners[4][2] = {{left, bottom}, {left, top}, {right, bottom}, {right, top}};
    for (int i = 0; i < 4; ++i) {
        const double e = corners[i][0], f = corners[i][1];
        // Rotates the offset, then moves it to (x, y). With s = 1 and c = 0 the offset (10, 0)
        // becomes (0, 10): right turns to down, clockwise on a screen whose y grows downward.
        v[i].x = static_cast<float>(x + e * c - f * s);
        v[i].y = static_cast<float>(y + e * s + f * c);
        v[i].z = z;
    }
}

// Divides texel positions by the texture size, which must not be zero. In a 256 by 128 texture the
// source 64, 32, 64, 32 gives u from 0.25 to 0.5 and v from 0.25 to 0.5. Nothing is clamped, so a
// source past the edge gives coordinates above 1.
void SetQuadUV(CTransformVertex* v, int textureWidth, int textureHeight, const SQuadSourceF& source) {
    const float w = static_cast<float>(textureWidth), h = static_cast<float>(textureHeight);
    const float u0 = source.x / w, u1 = (source.x + source.width) / w;
    const float v0 = source.y / h, v1 = (source.y + source.height) / h;
    v[0].u = u0, v[0].v = v1;
    v[1].u = u0, v[1].v = v0;
    v[2].u = u1, v[2].v = v1;
    v[3].u = u1, v[3].v = v0;
}

// The source size is also the quad's size before scaling, so scale 1 shows one texel per pixel.
void BuildSpriteQuad(int textureWidth, int textureHeight, CTransformVertex* v, float x, float y, float z, float pivotX,
                     float pivotY, float scaleX, float scaleY, float rotation, const SQuadSource& source) {
    BuildRotatedQuad(v, source.width, source.height, x, y, z, pivotX, pivotY, scaleX, scaleY, rotation);
    SetQuadUV(v, textureWidth, textureHeight,
              SQuadSourceF{static_cast<float>(source.x), static_cast<float>(source.y),
                           static_cast<float>(source.width), static_cast<float>(source.height)});
}

HRESULT DrawSurfaceQuad(CTexture* texture, const SQuadSource& source, float x, float y, float z, float pivotX,
                        float pivotY, float scaleX, float scaleY, float rotation) {
    CTransformVertex v[4];
    // One edge length stands for both dimensions, which fits square textures.
    const int edge = texture ? static_cast<int>(texture->GetWidth()) : 0;
    BuildSpriteQuad(edge, edge, v, x, y, z, pivotX, pivotY, scaleX, scaleY, rotation, source);
    IDirect3DDevice9* device = GetGraphicsDevice();
    if (!device) return E_FAIL;
    PrepareOnGlobalDevice<CTransformVertex::kFVF>(kMrvBlendNormal);
    device->SetTexture(0, D3DTextureOf(texture));
    const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(CTransformVertex));
    // A bound texture is referenced by the device. Emptying the stage drops that reference and
    // keeps later draws from sampling this texture.
    device->SetTexture(0, nullptr);
    return hr;
}

// ---- CVertex2D --------------------------------------------------------------------------------------

HRESULT CVertex2D::Prepare(CTexture* texture) { return PrepareMode(texture, kMrvBlendNormal); }

HRESULT CVertex2D::PrepareMode(CTexture*, DWORD mode) { return PrepareOnGlobalDevice<CTransformVertex::kFVF>(mode); }

// Needs a Prepare or PrepareMode first, with no other vertex format set in between. Stage 0 is
// empty afterwards, whatever was bound before.
HRESULT CVertex2D::Draw(CTexture* texture) {
    IDirect3DDevice9* device = GetGraphicsDevice();
    if (!device) return E_FAIL;
    device->SetTexture(0, D3DTextureOf(texture));
    const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices_, sizeof(CTransformVertex));
    device->SetTexture(0, nullptr);
    return hr;
}

// Same result as SetRotatedQuad; only the place of the source argument differs.
void CVertex2D::SetRect(int textureWidth, int textureHeight, const SQuadSource& source, float x, float y, float z,
                        float pivotX, float pivotY, float scaleX, float scaleY, float rotation) {
    SetRotatedQuad(textureWidth, textureHeight, x, y, z, pivotX, pivotY, scaleX, scaleY, rotation, source);
}

void CVertex2D::SetRotatedQuad(int textureWidth, int textureHeight, float x, float y, float z, float pivotX,
                               float pivotY, float scaleX, float scaleY, float rotation, const SQuadSource& source) {
    BuildSpriteQuad(textureWidth, textureHeight, vertices_, x, y, z, pivotX, pivotY, scaleX, scaleY, rotation, source);
}

// Leaves the texture coordinates alone, so a quad can move or turn without its texture size being
// known.
void CVertex2D::SetRotatedPositions(int width, int height, float x, float y, float z, float pivotX, float pivotY,
                                    float scaleX, float scaleY, float rotation) {
    BuildRotatedQuad(vertices_, width, height, x, y, z, pivotX, pivotY, scaleX, scaleY, rotation);
}

// The texture stays bound, unlike after Draw, so several DrawQuadStrip calls can share one
// binding. Passing null empties the stage again.
void CVertex2D::SetStageTexture(CTexture* texture) {
    if (IDirect3DDevice9* device = GetGraphicsDevice()) device->SetTexture(0, D3DTextureOf(texture));
}

// Draws with whatever texture and state are set. DrawPrimitiveUP leaves stream 0 unset, so code
// drawing from a vertex buffer afterwards must set its stream again.
HRESULT CVertex2D::DrawQuadStrip() {
    IDirect3DDevice9* device = GetGraphicsDevice();
    if (!device) return E_FAIL;
    return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices_, sizeof(CTransformVertex));
}

// Only the result of Draw is returned; a failed Prepare does not stop the drawing.
HRESULT CVertex2D::PrepareAndDraw(CTexture* texture) {
    IVertex2D& quad = *this;
    quad.Prepare(texture);
    return quad.Draw(texture);
}

// ---- CVertexNT2D ------------------------------------------------------------------------------------

CVertexNT2D::CVertexNT2D(D3DCOLOR color, int x, int y, int width, int height) {
    SetRect(x, y, width, height);
    IVertex2D& quad = *this;
    // For 0x80102030 the four calls pass 0x80, 0x30, 0x20 and 0x10. Here slot 1 is the lowest byte
    // and slot 3 the third, so the channels end up where they came from.
    quad.SetAlpha(static_cast<BYTE>(color >> 24));
    quad.SetSlot1(static_cast<BYTE>(color));
    quad.SetGreen(static_cast<BYTE>(color >> 8));
    quad.SetSlot3(static_cast<BYTE>(color >> 16));
}

HRESULT CVertexNT2D::Prepare(CTexture* texture) { return PrepareMode(texture, kMrvBlendNormal); }

HRESULT CVertexNT2D::PrepareMode(CTexture*, DWORD mode) { return PrepareOnGlobalDevice<CTransformVertexNT::kFVF>(mode); }

// The texture argument is ignored and stage 0 is left as it is.
HRESULT CVertexNT2D::Draw(CTexture*) {
    IDirect3DDevice9* device = GetGraphicsDevice();
    if (!device) return E_FAIL;
    return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices_, sizeof(CTransformVertexNT));
}

// For 10, 20, 30, 40 the edges are left 10, top 20, right 40 and bottom 60. Colours are not
// touched, so a coloured quad can be moved freely.
void CVertexNT2D::SetRect(int x, int y, int width, int height) {
    const float l = static_cast<float>(x), t = static_cast<float>(y);
    const float r = static_cast<float>(x + width), b = static_cast<float>(y + height);
    const float xs[4] = {l, l, r, r};
    const float ys[4] = {b, t, b, t};
    for (int i = 0; i < 4; ++i) {
        vertices_[i].x = xs[i];
        vertices_[i].y = ys[i];
        vertices_[i].z = 0.0f;
    }
}
