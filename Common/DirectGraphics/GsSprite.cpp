/*
 * Draws 2D pictures and plain colour rectangles from vertices already in screen coordinates. The
 * free functions turn a blend index into a routine through a table: Dispatch picks a template
 * instance, which builds the vertices, sets the device states and draws at once. CGsSprite instead
 * gathers quads that share one texture and blend mode and sends them in a single call; it needs
 * Reserve, then SetTexture, then AddQuad before Draw. Both ways share the same helpers for edges,
 * texture coordinates and rotation, so their quads land on the same pixels.
 */
#include "Common/DirectGraphics/GsSprite.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "Common/AdvObject/AdvObjectMath.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr float kMinScale = 0.0001f;
constexpr LONG kScreenWidth = 800;
constexpr LONG kScreenHeight = 600;

// Tests the magnitude, so a negative scale passes and mirrors the quad about its pivot. One axis
// near zero is enough to skip the draw, as the quad would have no area.
bool IsZeroScale(float sx, float sy) { return std::fabs(sx) < kMinScale || std::fabs(sy) < kMinScale; }

// Alpha arrives as a WORD but colours hold 8 bits: 300 becomes 255 instead of wrapping to 44.
DWORD ClampAlpha(WORD alpha) { return alpha > 255 ? 255u : alpha; }

// The functors as template tags, with Negative's free functions beside them.
struct NegativeTag {
    static HRESULT SetRenderStates(IDirect3DDevice9* d, DWORD ref) { return GsBlendFunc_Negative::SetRenderStates(d, ref); }
    static HRESULT SetStageStates(IDirect3DDevice9* d, DWORD stage) { return GsBlendFunc_Negative::SetStageStates(d, stage); }
    static HRESULT PackColor(D3DCOLOR* out, BYTE r, BYTE g, BYTE b, WORD a) {
        return GsBlendFunc_Negative::PackColor(out, r, g, b, a);
    }
};

template <class Tag>
D3DCOLOR PackColorRef(COLORREF color, DWORD alpha) {
    // A COLORREF keeps red in its low byte: 0x0000FF is pure red, so r is 255 and g and b are 0.
    // Each tag's PackColor decides how these and alpha form the vertex colour.
    D3DCOLOR out = 0;
    Tag::PackColor(&out, static_cast<BYTE>(color & 0xFF), static_cast<BYTE>((color >> 8) & 0xFF),
                   static_cast<BYTE>((color >> 16) & 0xFF), static_cast<WORD>(alpha));
    return out;
}

}  // namespace

void SetCommon2DStates(IDirect3DDevice9* device) {
    device->SetRenderState(D3DRS_CLIPPING, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // A negative scale on one axis reverses the winding of the triangles, so with culling on
    // mirrored quads would vanish.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_WRAP0, 0);
}

HRESULT SetViewportRect(IDirect3DDevice9* device, const RECT* rect) {
    // Null keeps whatever viewport the device has now.
    if (!rect) return S_OK;
    // Direct3D takes a corner and a size: {100, 50, 500, 350} becomes X 100, Y 50, 400 wide and
    // 300 high. The casts are to unsigned, so a negative left or top would turn into a huge value.
    const D3DVIEWPORT9 vp{static_cast<DWORD>(rect->left), static_cast<DWORD>(rect->top),
                          static_cast<DWORD>(rect->right - rect->left), static_cast<DWORD>(rect->bottom - rect->top),
                          0.0f, 1.0f};
    const HRESULT hr = device->SetViewport(&vp);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

namespace {

// Everything a textured draw depends on, in the order the draws set it.
template <class Tag>
HRESULT SetTexturedDrawStates(IDirect3DDevice9* device, IDirect3DTexture9* texture, DWORD alpha, const RECT* viewport) {
    // With no vertex shader and an FVF set, the fixed-function path takes the vertices.
    device->SetVertexShader(nullptr);
    device->SetFVF(CTransformVertex::kFVF);
    device->SetTexture(0, texture);
    Tag::SetRenderStates(device, alpha);
    Tag::SetStageStates(device, 0);
    // Set after the tag's states, so these win wherever both touch the same one.
    SetCommon2DStates(device);
    return SetViewportRect(device, viewport);
}

struct SEdges {
    float left, top, right, bottom;
};

// Screen edges of a quad whose pivot lands at (x, y), moved by -0.5.
SEdges QuadEdges(float x, float y, float pivotX, float pivotY, float width, float height, bool snap) {
    SEdges e{};
    // Snapping floors the left and top edges first and adds the size afterwards, so a
    // whole-numbered width survives. With x 10, pivotX 2.5 and width 32, left is floor(7.5) = 7
    // and right is 39.
    if (snap) {
        e.left = std::floor(x - pivotX);
        e.top = std::floor(y - pivotY);
        e.right = std::floor(width + e.left);
        e.bottom = std::floor(height + e.top);
    } else {
        e.left = x - pivotX;
        e.top = y - pivotY;
        e.right = width + e.left;
        e.bottom = height + e.top;
    }
    // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift lines texels up
    // with pixels. The edges 7 and 39 become 6.5 and 38.5, which cover pixels 7 to 38.
    e.left -= 0.5f;
    e.top -= 0.5f;
    e.right -= 0.5f;
    e.bottom -= 0.5f;
    return e;
}

// Triangle-list order: top-left, top-right, bottom-left, top-right, bottom-right, bottom-left.
template <class V>
void SetQuadPositions(V* v, const SEdges& e, float z, D3DCOLOR color) {
    const float xs[6] = {e.left, e.right, e.left, e.right, e.right, e.left};
    const float ys[6] = {e.top, e.top, e.bottom, e.top, e.bottom, e.bottom};
    for (int i = 0; i < 6; ++i) {
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = z;
        // With rhw at 1 the position is used as it stands, without perspective.
        v[i].rhw = 1.0f;
        v[i].diffuse = color;
    }
}

void SetQuadTexCoords(CTransformVertex* v, const RECT& src, UINT edge) {
    // One edge length divides both axes, so the texture is taken to be square. In a 256 texture
    // the source {64, 0, 128, 32} gives u from 0.25 to 0.5 and v from 0 to 0.125.
    const float inv = 1.0f / static_cast<float>(edge);
    const float u0 = static_cast<float>(src.left) * inv, u1 = static_cast<float>(src.right) * inv;
    const float v0 = static_cast<float>(src.top) * inv, v1 = static_cast<float>(src.bottom) * inv;
    const float us[6] = {u0, u1, u0, u1, u1, u0};
    const float vs[6] = {v0, v0, v1, v0, v1, v1};
    for (int i = 0; i < 6; ++i) {
        v[i].u = us[i];
        v[i].v = vs[i];
    }
}

template <class V>
void ScaleRotate(V* v, float pivotX, float pivotY, float scaleX, float scaleY, float rotation) {
    // The pivot is measured from vertex 0, which must still be the unturned top-left corner. It is
    // worked out before the loop because the first pass moves that vertex. For v[0].x 99.5 and
    // pivotX 50, px is 149.5.
    const double px = static_cast<double>(v[0].x) + pivotX;
    const double py = static_cast<double>(v[0].y) + pivotY;
    // Unturned (nearly every quad): cos 0 and sin(+-0) without the long-double calls.
    const bool turned = rotation != 0.0f;
    const double c = turned ? static_cast<double>(CosF2(rotation)) : 1.0;
    const double s = turned ? static_cast<double>(SinF2(rotation)) : static_cast<double>(rotation);
    for (int i = 0; i < 6; ++i) {
        // Scaling comes before turning, both about the pivot. With px 149.5 and scaleX 2, an
        // unturned corner at 99.5 has rx -100 and moves to 49.5, while one at 199.5 moves to
        // 249.5.
        const double rx = (v[i].x - px) * scaleX;
        const double ry = (v[i].y - py) * scaleY;
        // Since y grows downwards, c 0 and s 1 take an offset of (10, 0) to (0, 10), which lies
        // below the pivot.
        v[i].x = static_cast<float>(px + rx * c - ry * s);
        v[i].y = static_cast<float>(py + rx * s + ry * c);
    }
}

RECT SourceOrWhole(const RECT* source, UINT edge) {
    // A null source stands for the full edge by edge square.
    if (source) return *source;
    return RECT{0, 0, static_cast<LONG>(edge), static_cast<LONG>(edge)};
}

template <class Tag>
HRESULT DrawTexturedQuadImpl(IDirect3DDevice9* device, const RECT* viewport, float x, float y,
                             IDirect3DTexture9* texture, const RECT* source, UINT edge, float pivotX, float pivotY,
                             float scaleX, float scaleY, float rotation, COLORREF color, WORD alpha, bool snap) {
    if (!device || !texture || edge == 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // S_FALSE passes as success in the callers' FAILED tests, so a quad scaled to nothing is not
    // logged as an error.
    if (IsZeroScale(scaleX, scaleY)) return S_FALSE;
    const DWORD a = ClampAlpha(alpha);
    const RECT src = SourceOrWhole(source, edge);
    CTransformVertex v[6];
    // The quad takes its size from the source rectangle in texels, one texel per pixel before
    // scaling.
    SetQuadPositions(v, QuadEdges(x, y, pivotX, pivotY, static_cast<float>(src.right - src.left),
                                  static_cast<float>(src.bottom - src.top), snap),
                     0.0f, PackColorRef<Tag>(color, a));
    SetQuadTexCoords(v, src, edge);
    ScaleRotate(v, pivotX, pivotY, scaleX, scaleY, rotation);
    // The clamped alpha is used twice: packed into the vertex colour above, and handed to the
    // tag's render states here.
    const HRESULT hr = SetTexturedDrawStates<Tag>(device, texture, a, viewport);
    if (FAILED(hr)) return hr;
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(CTransformVertex));
    // Unbinding makes the device drop its reference, so a later release of the texture is not held
    // up by stage 0.
    device->SetTexture(0, nullptr);
    return S_OK;
}

// One piece of an 800 by 600 picture: its place on screen, its size, and the texel corner where it
// is stored for the first picture (a) and the second (b).
struct STile {
    LONG screenX, screenY, width, height;
    LONG aX, aY, bX, bY;
};
// The four pieces tile 800 by 600 exactly: a left half of 400 by 600, then 400 by 420 at the upper
// right, with two 200 by 180 pieces under it. Both pictures fit in one 1024 texture, the furthest
// texel edges being 1005 across and 1023 down. Neighbouring pieces lie two texels apart, as with 1
// + 400 = 401 and the next at 403, which keeps filtering from mixing them.
constexpr STile kTiles[4] = {{0, 0, 400, 600, 1, 1, 403, 1},
                             {400, 0, 400, 420, 1, 603, 403, 603},
                             {400, 420, 200, 180, 805, 1, 805, 365},
                             {600, 420, 200, 180, 805, 183, 805, 547}};

template <class Tag>
HRESULT DrawTwoPicturesImpl(IDirect3DDevice9* device, const RECT* viewport, float x, float y,
                            IDirect3DTexture9* texture, UINT edge, float pivotX, float pivotY, float scaleX,
                            float scaleY, COLORREF color, WORD alpha, bool doubleHeight) {
    if (!device || !texture || edge == 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The scale serves only for this test; the pieces are drawn at full size.
    if (IsZeroScale(scaleX, scaleY)) return S_FALSE;
    const DWORD a = ClampAlpha(alpha);
    const D3DCOLOR diffuse = PackColorRef<Tag>(color, a);
    const float left = std::floor(x - pivotX);
    const float top = std::floor(y - pivotY);
    const float inv = 1.0f / static_cast<float>(edge);
    CTransformVertex v[32];
    WORD indices[48];
    for (int k = 0; k < 8; ++k) {
        // The low two bits of k choose the piece and k >= 4 chooses the second picture. For k 6
        // with doubleHeight that is piece 2, placed at left + 400 and top + 600 + 420, read from
        // texel (805, 365).
        const STile& t = kTiles[k & 3];
        const bool second = k >= 4;
        const float ox = left + (second && !doubleHeight ? 800.0f : 0.0f) + static_cast<float>(t.screenX);
        const float oy = top + (second && doubleHeight ? 600.0f : 0.0f) + static_cast<float>(t.screenY);
        const float tx = static_cast<float>(second ? t.bX : t.aX), ty = static_cast<float>(second ? t.bY : t.aY);
        const float l = ox - 0.5f, r = ox + static_cast<float>(t.width) - 0.5f;
        const float tp = oy - 0.5f, b = oy + static_cast<float>(t.height) - 0.5f;
        const float u0 = tx * inv, u1 = (tx + static_cast<float>(t.width)) * inv;
        const float v0 = ty * inv, v1 = (ty + static_cast<float>(t.height)) * inv;
        // Four corners per piece in the order bottom-left, top-left, bottom-right, top-right; the
        // index list below makes two triangles of them.
        CTransformVertex* q = v + 4 * k;
        q[0] = CTransformVertex{l, b, 0.0f, 0.0f, diffuse, u0, v1};
        q[1] = CTransformVertex{l, tp, 0.0f, 0.0f, diffuse, u0, v0};
        q[2] = CTransformVertex{r, b, 0.0f, 0.0f, diffuse, u1, v1};
        q[3] = CTransformVertex{r, tp, 0.0f, 0.0f, diffuse, u1, v0};
        InitVertexRhw4(q);
        const WORD base = static_cast<WORD>(4 * k);
        // The second triangle runs 3, 2, 1 so that it winds the same way as the first. The casts
        // are needed because WORD sums are promoted to int, and braces do not allow narrowing
        // back.
        const WORD tri[6] = {base, static_cast<WORD>(base + 1), static_cast<WORD>(base + 2),
                             static_cast<WORD>(base + 3), static_cast<WORD>(base + 2), static_cast<WORD>(base + 1)};
        for (int i = 0; i < 6; ++i) indices[6 * k + i] = tri[i];
    }
    const HRESULT hr = SetTexturedDrawStates<Tag>(device, texture, a, viewport);
    if (FAILED(hr)) return hr;
    // Eight pieces of four vertices make 32, and two triangles each make 16.
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 32, 16, indices, D3DFMT_INDEX16, v, sizeof(CTransformVertex));
    device->SetTexture(0, nullptr);
    return S_OK;
}

template <class Tag>
HRESULT DrawColorQuadImpl(IDirect3DDevice9* device, const RECT* rect, int pivotX, int pivotY, float scaleX,
                          float scaleY, float rotation, COLORREF color, WORD alpha) {
    if (!device || !rect) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const DWORD a = ClampAlpha(alpha);
    const float px = static_cast<float>(pivotX), py = static_cast<float>(pivotY);
    CTransformVertexNT v[6];
    // The rectangle's corner plays the part of x and y, so the pivot lands on it: with a pivot of
    // (50, 50) the quad starts 50 pixels left of and above rect. Edges are snapped here.
    SetQuadPositions(v,
                     QuadEdges(static_cast<float>(rect->left), static_cast<float>(rect->top), px, py,
                               static_cast<float>(rect->right - rect->left),
                               static_cast<float>(rect->bottom - rect->top), true),
                     0.5f, PackColorRef<Tag>(color, a));
    // There is no test for a zero scale; such a quad simply collapses to no area.
    ScaleRotate(v, px, py, scaleX, scaleY, rotation);
    device->SetVertexShader(nullptr);
    device->SetFVF(CTransformVertexNT::kFVF);
    device->SetTexture(0, nullptr);
    Tag::SetRenderStatesNT(device, a);
    Tag::SetStageStates(device, 0);
    // No viewport is set on this path, so the one already on the device applies.
    SetCommon2DStates(device);
    const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(CTransformVertexNT));
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

// Blend index to routine; a null entry answers E_NOTIMPL.
template <class Fn>
HRESULT Dispatch(DWORD blendIndex, Fn* const (&table)[GsBlendFunc::kBlendCount], auto&&... args) {
    // The table comes in by reference with its length in the type, so a table of another size does
    // not compile and this one test covers the lookup.
    if (blendIndex >= GsBlendFunc::kBlendCount) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    Fn* routine = table[blendIndex];
    if (!routine) return TraceHr(E_NOTIMPL, TQ_HERE, kLogError, "error");
    const HRESULT hr = routine(args...);
    // S_FALSE is not a failure, so a skipped quad reaches the caller as S_FALSE.
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return hr;
}

using namespace GsBlendFunc;

using TexturedFn = HRESULT(IDirect3DDevice9*, const RECT*, float, float, IDirect3DTexture9*, const RECT*, UINT, float,
                           float, float, float, float, COLORREF, WORD, bool);
// The blend index is the position in the table, so entries must stay in this order. Index 4 has no
// routine in any of the four tables.
TexturedFn* const kSnappedQuads[kBlendCount] = {
    DrawTexturedQuadImpl<Normal>, DrawTexturedQuadImpl<Add>,         DrawTexturedQuadImpl<Sub>,
    DrawTexturedQuadImpl<Multi>,  nullptr,                           DrawTexturedQuadImpl<NegativeTag>,
    DrawTexturedQuadImpl<AlphaKey>};
// Index 5 is empty here, so a blend that DrawTexturedQuad accepts answers E_NOTIMPL through
// DrawTextureQuadByBlendEx.
TexturedFn* const kFreeQuads[kBlendCount] = {DrawTexturedQuadImpl<Normal>, DrawTexturedQuadImpl<Add>,
                                             DrawTexturedQuadImpl<Sub>,    DrawTexturedQuadImpl<Multi>,
                                             nullptr,                      nullptr,
                                             DrawTexturedQuadImpl<AlphaKey>};

using TwoPicturesFn = HRESULT(IDirect3DDevice9*, const RECT*, float, float, IDirect3DTexture9*, UINT, float, float,
                              float, float, COLORREF, WORD, bool);
TwoPicturesFn* const kTwoPictures[kBlendCount] = {
    DrawTwoPicturesImpl<Normal>, DrawTwoPicturesImpl<Add>, DrawTwoPicturesImpl<Sub>,
    DrawTwoPicturesImpl<Multi>,  nullptr,                  DrawTwoPicturesImpl<NegativeTag>,
    DrawTwoPicturesImpl<AlphaKey>};

using ColorFn = HRESULT(IDirect3DDevice9*, const RECT*, int, int, float, float, float, COLORREF, WORD);
// Index 5 is empty as well, since NegativeTag lacks the untextured render states.
ColorFn* const kColorQuads[kBlendCount] = {DrawColorQuadImpl<Normal>, DrawColorQuadImpl<Add>, DrawColorQuadImpl<Sub>,
                                           DrawColorQuadImpl<Multi>,  nullptr,                nullptr,
                                           DrawColorQuadImpl<AlphaKey>};

}  // namespace

// Works in place on six vertices that must already form an unturned quad in triangle-list order,
// with vertex 0 at the top-left.
void BuildSpriteQuadVertices(CTransformVertex* vertices, float pivotX, float pivotY, float scaleX, float scaleY,
                             float rotation) {
    ScaleRotate(vertices, pivotX, pivotY, scaleX, scaleY, rotation);
}

void BuildColorQuadVertices(CTransformVertexNT* vertices, float pivotX, float pivotY, float scaleX, float scaleY,
                            float rotation) {
    ScaleRotate(vertices, pivotX, pivotY, scaleX, scaleY, rotation);
}

// Takes whole positions and snaps the edges, so a fractional pivot does not blur the picture.
HRESULT DrawTexturedQuad(IDirect3DDevice9* device, const RECT* viewport, int x, int y, IDirect3DTexture9* texture,
                         const RECT* source, UINT edge, float pivotX, float pivotY, float scaleX, float scaleY,
                         float rotation, COLORREF color, WORD alpha, DWORD blendIndex) {
    return Dispatch(blendIndex, kSnappedQuads, device, viewport, static_cast<float>(x), static_cast<float>(y), texture,
                    source, edge, pivotX, pivotY, scaleX, scaleY, rotation, color, alpha, true);
}

// Keeps fractional positions, so a picture can move by less than a pixel.
HRESULT DrawTextureQuadByBlendEx(IDirect3DDevice9* device, const RECT* viewport, float x, float y,
                                 IDirect3DTexture9* texture, const RECT* source, UINT edge, float pivotX, float pivotY,
                                 float scaleX, float scaleY, float rotation, COLORREF color, WORD alpha,
                                 DWORD blendIndex) {
    return Dispatch(blendIndex, kFreeQuads, device, viewport, x, y, texture, source, edge, pivotX, pivotY, scaleX,
                    scaleY, rotation, color, alpha, false);
}

namespace {
template <class Draw>
HRESULT DrawThroughWrapper(CGraphics* graphics, CTexture* texture, Draw draw) {
    if (!graphics || !texture) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The width goes in as the edge for both axes, so the texture has to be square for the
    // coordinates to fit.
    const HRESULT hr = draw(graphics->GetDevice(), texture->GetD3DObject(), texture->GetWidth());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return hr;
}
}  // namespace

HRESULT DrawTexture(CGraphics* graphics, const RECT* viewport, int x, int y, CTexture* texture, const RECT* source,
                    float pivotX, float pivotY, float scaleX, float scaleY, float rotation, COLORREF color,
                    WORD alpha, DWORD blendIndex) {
    return DrawThroughWrapper(graphics, texture, [&](IDirect3DDevice9* device, IDirect3DTexture9* t, UINT edge) {
        return DrawTexturedQuad(device, viewport, x, y, t, source, edge, pivotX, pivotY, scaleX, scaleY, rotation,
                                color, alpha, blendIndex);
    });
}

HRESULT DrawTextureEx(CGraphics* graphics, const RECT* viewport, float x, float y, CTexture* texture,
                      const RECT* source, float pivotX, float pivotY, float scaleX, float scaleY, float rotation,
                      COLORREF color, WORD alpha, DWORD blendIndex) {
    return DrawThroughWrapper(graphics, texture, [&](IDirect3DDevice9* device, IDirect3DTexture9* t, UINT edge) {
        return DrawTextureQuadByBlendEx(device, viewport, x, y, t, source, edge, pivotX, pivotY, scaleX, scaleY,
                                        rotation, color, alpha, blendIndex);
    });
}

// Shares its parameter list with DrawTexturedQuad, but the source and the rotation are ignored.
// The second picture goes 600 pixels below the first.
HRESULT DrawDoubleHeightPicture(IDirect3DDevice9* device, const RECT* viewport, int x, int y,
                                IDirect3DTexture9* texture, const RECT*, UINT edge, float pivotX, float pivotY,
                                float scaleX, float scaleY, float, COLORREF color, WORD alpha, DWORD blendIndex) {
    return Dispatch(blendIndex, kTwoPictures, device, viewport, static_cast<float>(x), static_cast<float>(y), texture,
                    edge, pivotX, pivotY, scaleX, scaleY, color, alpha, true);
}

// The same as the double-height draw, except that the second picture goes 800 pixels to the right.
HRESULT DrawDoubleWidthPicture(IDirect3DDevice9* device, const RECT* viewport, int x, int y,
                               IDirect3DTexture9* texture, const RECT*, UINT edge, float pivotX, float pivotY,
                               float scaleX, float scaleY, float, COLORREF color, WORD alpha, DWORD blendIndex) {
    return Dispatch(blendIndex, kTwoPictures, device, viewport, static_cast<float>(x), static_cast<float>(y), texture,
                    edge, pivotX, pivotY, scaleX, scaleY, color, alpha, false);
}

HRESULT DrawColorQuadByBlend(IDirect3DDevice9* device, const RECT* rect, int pivotX, int pivotY, float scaleX,
                             float scaleY, float rotation, COLORREF color, WORD alpha, DWORD blendIndex) {
    return Dispatch(blendIndex, kColorQuads, device, rect, pivotX, pivotY, scaleX, scaleY, rotation, color, alpha);
}

HRESULT DrawColorRect(CGraphics* graphics, const RECT* rect, int pivotX, int pivotY, float scaleX, float scaleY,
                      float rotation, COLORREF color, WORD alpha, DWORD blendIndex) {
    if (!graphics) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const RECT screen{0, 0, kScreenWidth, kScreenHeight};
    // A null rect covers the 800 by 600 screen. It points at a local, which lives until the draw
    // returns.
    return DrawColorQuadByBlend(graphics->GetDevice(), rect ? rect : &screen, pivotX, pivotY, scaleX, scaleY, rotation,
                                color, alpha, blendIndex);
}

// ---- CGsSprite --------------------------------------------------------------------------------------

CGsSprite::~CGsSprite() { Free(); }

HRESULT CGsSprite::Reserve(DWORD quads) {
    // Tested before Free, so a refused count leaves the current buffer and quads intact.
    if (quads == 0 || quads > kMaxQuads) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    Free();
    // Each quad takes six vertices, as the draw uses no index buffer. If the allocation fails, the
    // sprite is left empty with capacity 0.
    quads_.reset(new (std::nothrow) CTransformVertex[static_cast<std::size_t>(quads) * 6]);
    if (!quads_) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    capacity_ = quads;
    count_ = 0;
    texture_ = nullptr;
    edge_ = 0;
    blendIndex_ = kNormal;
    func_ = GetGsBlendFunc(kNormal);
    autoClear_ = 1;
    return S_OK;
}

HRESULT CGsSprite::SetTexture(CTexture* texture) {
    // Only the pointer is kept, so the texture must outlive the batch. Quads added before a change
    // keep coordinates worked out with the old edge, yet will be drawn with the new texture.
    texture_ = texture;
    edge_ = texture ? texture->GetWidth() : 0;
    return S_OK;
}

HRESULT CGsSprite::SetBlendMode(DWORD blendIndex) {
    if (blendIndex >= kBlendCount) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // Both checks come before the members change, so a refused index leaves the current mode in
    // force.
    IBlendFuncBase* func = GetGsBlendFunc(blendIndex);
    if (!func) return TraceHr(E_NOTIMPL, TQ_HERE, kLogError, "error");
    // AddQuad packs colours with the function current at that time, while Draw sets the states of
    // the last one chosen, so the mode should be set before the first quad.
    blendIndex_ = blendIndex;
    func_ = func;
    return S_OK;
}

HRESULT CGsSprite::AddQuad(int x, int y, const RECT* source, float pivotX, float pivotY, float scaleX, float scaleY,
                           float rotation, COLORREF color, WORD alpha) {
    if (!quads_ || !texture_ || !func_ || edge_ == 0) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    // A full batch is refused without a log line, and the quads already held stay as they are.
    if (count_ == capacity_) return E_FAIL;
    // A quad scaled to nothing takes no slot in the buffer.
    if (IsZeroScale(scaleX, scaleY)) return S_FALSE;
    D3DCOLOR diffuse = 0;
    func_->PackColor(&diffuse, static_cast<BYTE>(color & 0xFF), static_cast<BYTE>((color >> 8) & 0xFF),
                     static_cast<BYTE>((color >> 16) & 0xFF), static_cast<WORD>(ClampAlpha(alpha)));
    const RECT src = SourceOrWhole(source, edge_);
    // The quad with index 3 starts at vertex 18.
    CTransformVertex* v = quads_.get() + static_cast<std::size_t>(count_) * 6;
    SetQuadPositions(v,
                     QuadEdges(static_cast<float>(x), static_cast<float>(y), pivotX, pivotY,
                               static_cast<float>(src.right - src.left), static_cast<float>(src.bottom - src.top), true),
                     0.0f, diffuse);
    SetQuadTexCoords(v, src, edge_);
    ScaleRotate(v, pivotX, pivotY, scaleX, scaleY, rotation);
    // Counted last, once all six vertices are written.
    ++count_;
    return S_OK;
}

HRESULT CGsSprite::AddRect(int x, int y, const RECT* source, WORD alpha) {
    // White at scale 1 and without rotation leaves the texture's own colours and size, so only
    // alpha varies.
    const HRESULT hr = AddQuad(x, y, source, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, alpha);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

HRESULT CGsSprite::Draw(CGraphics* graphics, const RECT* viewport) {
    if (!graphics) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const HRESULT hr = DrawOnDevice(graphics->GetDevice(), viewport);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

HRESULT CGsSprite::DrawOnDevice(IDirect3DDevice9* device, const RECT* viewport) {
    if (!device) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (!quads_ || !texture_ || !func_) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    // A video texture that is released for now has nothing to draw. The batch is kept, so it can
    // be drawn once the texture is back.
    if (auto* video = dynamic_cast<CVTexture*>(texture_); video && video->IsReleased()) {
        Trace(TQ_HERE, kLogError, "テクスチャ 0x%08x \"%s\" は一時開放中です。",
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(texture_)), "");
        return kHrMissing;
    }
    if (count_ == 0) {
        // Even an empty batch forgets its texture, so SetTexture is needed again before the next
        // AddQuad.
        if (autoClear_) {
            texture_ = nullptr;
            edge_ = 0;
            count_ = 0;
        }
        return S_FALSE;
    }
    device->SetVertexShader(nullptr);
    device->SetFVF(CTransformVertex::kFVF);
    // The batch shares one set of render states, so full alpha goes in here and each quad's own
    // alpha comes from its vertex colour.
    func_->SetRenderStates(device, 255);
    func_->SetStageStates(device, 0);
    SetCommon2DStates(device);
    const HRESULT hr = SetViewportRect(device, viewport);
    // Leaves before the texture is bound and before the clearing, so the quads are still there.
    if (FAILED(hr)) return hr;
    device->SetTexture(0, texture_->GetD3DObject());
    // Two triangles per quad: 3 quads make 6 triangles from 18 vertices.
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count_ * 2, quads_.get(), sizeof(CTransformVertex));
    device->SetTexture(0, nullptr);
    // The buffer and the blend mode survive the clearing, so the next batch needs no Reserve. With
    // autoClear_ off the same quads can be drawn again.
    if (autoClear_) {
        texture_ = nullptr;
        edge_ = 0;
        count_ = 0;
    }
    return S_OK;
}

// The blend mode and autoClear_ are left as they were. Without a buffer, AddQuad and DrawOnDevice
// refuse to work until Reserve is called again.
void CGsSprite::Free() {
    texture_ = nullptr;
    edge_ = 0;
    quads_.reset();
    capacity_ = 0;
    count_ = 0;
}

namespace {
// One buffer for the whole program, owned by the create and release functions below.
IDirect3DVertexBuffer9* g_SpriteVertexBuffer = nullptr;
}

bool CreateSpriteVertexBuffer(CGraphics* graphics) {
    // Releasing first keeps a repeated call from leaking the earlier buffer. It also means that a
    // failed call leaves no old buffer behind.
    ReleaseSpriteVertexBuffer();
    if (!graphics || !graphics->GetDevice()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // Room for one quad of six vertices. A system-memory buffer survives a device reset, so it
    // does not have to be released and made again around one.
    const HRESULT hr = graphics->GetDevice()->CreateVertexBuffer(6 * sizeof(CTransformVertex), 0, CTransformVertex::kFVF,
                                                                 D3DPOOL_SYSTEMMEM, &g_SpriteVertexBuffer, nullptr);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        return false;
    }
    return true;
}

// The buffer holds a reference to its device, so it has to go before the device can be fully
// released.
void ReleaseSpriteVertexBuffer() { SafeRelease(&g_SpriteVertexBuffer); }
