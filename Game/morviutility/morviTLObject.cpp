/*
 * Turns quads into screen-space vertices, sends them to the device and clips rectangles. The
 * stored quad computes positions and texture coordinates from its source rectangle just before
 * Draw, which applies the render state and submits the four vertices. Colours work differently:
 * they stay in the vertices, so a direct write to param.color shows only after UpdateVertexColor
 * has run. The immediate functions keep no object and build their vertices on the stack for one
 * call.
 */
#include "Game/morviutility/morviTLObject.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/MrvRenderState.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/MainWindow/MainWindow.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr DWORD kFvf = CTransformVertex::kFVF;
constexpr double kDegrees = 0.017453292519943295;

struct Extents {
    double left, top, right, bottom;
};

// Gives the quad's edges relative to the pivot. The half pixel lines texels up with Direct3D 9
// pixel centres, and it is scaled with the rest: width 64 and pivot 32 give -32.5 to 31.5 at scale
// 1, but -65 to 63 at scale 2.
Extents MakeExtents(double width, double height, double pivotX, double pivotY, double scaleX, double scaleY) {
    return {(-pivotX - 0.5) * scaleX, (-pivotY - 0.5) * scaleY, (width - pivotX - 0.5) * scaleX,
            (height - pivotY - 0.5) * scaleY};
}

// Corner (dx, dy) about the anchor, turned by angle (radians).
void Place(CTransformVertex* v, double ax, double ay, double dx, double dy, double c, double s, float z) {
    // Screen y grows downwards, so a positive angle turns clockwise: at 90 degrees the offset (10,
    // 0) becomes (0, 10).
    v->x = static_cast<float>(ax + dx * c - dy * s);
    v->y = static_cast<float>(ay + dx * s + dy * c);
    v->z = z;
    v->rhw = 1.0f;
}

}  // namespace

HRESULT MrvDefaultRenderStateCallback(IDirect3DDevice9* device, IDirect3DBaseTexture9*, const LONG* blend) {
    // A null blend pointer falls back to the normal mode here; MrvImmediateDefaultState instead
    // hands a null pointer on unchanged.
    const DWORD mode = blend ? static_cast<DWORD>(*blend) : kMrvBlendNormal;
    return MrvSetDefaultRenderState(device, 0, &mode);
}

HRESULT MrvImmediateDefaultState(IDirect3DDevice9* device, IDirect3DBaseTexture9*, void* data) {
    return MrvSetDefaultRenderState(device, 0, static_cast<const DWORD*>(data));
}

CMrvTLSquareRender::CMrvTLSquareRender() {
    const float uv[4][2] = {{0.001f, 1.0f}, {0.001f, 0.001f}, {1.0f, 1.0f}, {1.0f, 0.001f}};
    for (int i = 0; i < 4; ++i) vertices_[i] = CTransformVertex{0, 0, 0, 1.0f, 0xFFFFFFFFu, uv[i][0], uv[i][1]};
}

HRESULT CMrvTLSquareRender::ApplyRenderState(IDirect3DDevice9* device) {
    // Without a callback the device keeps whatever state the previous draw left, and that counts
    // as success.
    if (!renderState_) return S_OK;
    return renderState_(device, texture_ ? texture_->GetD3DObject() : nullptr, &param.blend);
}

HRESULT CMrvTLSquareRender::Draw() {
    IDirect3DDevice9* device = g_Graphics.GetDevice();
    // A hidden quad or a missing device is reported as success, so a caller cannot tell from the
    // result that nothing was drawn.
    if (!param.visible || !device) return S_OK;
    device->SetFVF(kFvf);
    // The callback's result is ignored: the quad is still submitted if setting the state fails.
    ApplyRenderState(device);
    if (texture_) device->SetTexture(0, texture_->GetD3DObject());
    const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices_, sizeof(CTransformVertex));
    // Unbinding drops the device's reference to the texture and keeps it from showing on a later
    // quad that has none.
    device->SetTexture(0, nullptr);
    return hr;
}

HRESULT CMrvTLSquareRender::DrawWithStoredTransform() {
    return DrawTransformed(param.x, param.y, 0, param.pivotX, param.pivotY, param.scaleX, param.scaleY, param.angle,
                           param.pivotPositioning);
}

bool CMrvTLSquareRender::ClipSource() {
    // Sizes stay zero until a texture has been set. Stopping here also protects the divisions by
    // texture size in DrawTransformed and DrawAt.
    if (textureWidth_ <= 0 || textureHeight_ <= 0) return false;
    SMrvRectF whole{0, 0, textureWidth_, textureHeight_};
    SMrvRectF destination = whole;
    // The cut is written into source_ itself, so it lasts for later draws until a setter replaces
    // the rectangle.
    MrvClipRectF(&source_, &destination, &whole);
    return source_.right - source_.left > 0 && source_.bottom - source_.top > 0;
}

void CMrvTLSquareRender::BuildRotated(LONG x, LONG y, float z, LONG pivotX, LONG pivotY, float scaleX, float scaleY,
                                      float angle, LONG pivotPositioning) {
    // With pivotPositioning on, x = 100 and pivotX = 16 put the pivot at 100. With it off the
    // pivot goes to 116, so the unscaled, unrotated left edge falls at about 100.
    const double ax = pivotPositioning ? x : x + pivotX;
    const double ay = pivotPositioning ? y : y + pivotY;
    // The quad's size comes from the source rectangle, one pixel per texel before scaling, so
    // narrowing the source also narrows the quad.
    const Extents e = MakeExtents(source_.right - source_.left, source_.bottom - source_.top, pivotX, pivotY, scaleX,
                                  scaleY);
    const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
    // This corner order must match the texture coordinates in DrawTransformed and the strip order
    // Draw relies on.
    Place(&vertices_[0], ax, ay, e.left, e.bottom, c, s, z);
    Place(&vertices_[1], ax, ay, e.left, e.top, c, s, z);
    Place(&vertices_[2], ax, ay, e.right, e.bottom, c, s, z);
    Place(&vertices_[3], ax, ay, e.right, e.top, c, s, z);
}

HRESULT CMrvTLSquareRender::DrawTransformed(LONG x, LONG y, float z, LONG pivotX, LONG pivotY, float scaleX,
                                            float scaleY, float angle, LONG pivotPositioning) {
    if (!ClipSource()) return S_OK;
    BuildRotated(x, y, z, pivotX, pivotY, scaleX, scaleY, angle, pivotPositioning);
    const float l = source_.left / textureWidth_, r = source_.right / textureWidth_;
    // The bottom coordinate is pulled in slightly, 1.0 becoming 0.999, to sample just short of
    // that edge.
    const float t = source_.top / textureHeight_, b = source_.bottom / textureHeight_ - 0.001f;
    vertices_[0].u = l, vertices_[0].v = b;
    vertices_[1].u = l, vertices_[1].v = t;
    vertices_[2].u = r, vertices_[2].v = b;
    vertices_[3].u = r, vertices_[3].v = t;
    return Draw();
}

HRESULT CMrvTLSquareRender::DrawAtStored() { return DrawAt(param.x, param.y); }

// Ignores pivot, scale and angle and adds no half-pixel shift: x = 10 with a 64-texel source
// covers 10 to 74. The vertices' z is not written, so it keeps its earlier value.
HRESULT CMrvTLSquareRender::DrawAt(LONG x, LONG y) {
    if (!ClipSource()) return S_OK;
    const float w = source_.right - source_.left, h = source_.bottom - source_.top;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float l = source_.left / textureWidth_, r = source_.right / textureWidth_;
    const float t = source_.top / textureHeight_, b = source_.bottom / textureHeight_;
    const float pos[4][4] = {{fx, fy + h, l, b}, {fx, fy, l, t}, {fx + w, fy + h, r, b}, {fx + w, fy, r, t}};
    for (int i = 0; i < 4; ++i) {
        vertices_[i].x = pos[i][0];
        vertices_[i].y = pos[i][1];
        vertices_[i].rhw = 1.0f;
        vertices_[i].u = pos[i][2];
        vertices_[i].v = pos[i][3];
    }
    return Draw();
}

void CMrvTLSquareRender::SetColor(D3DCOLOR color) {
    param.color = color;
    UpdateVertexColor();
}

void CMrvTLSquareRender::SetColorByte(int shift, BYTE v) {
    // Clears one byte and inserts the new one: shift 16 with 0x80 turns 0xFFFFFFFF into
    // 0xFF80FFFF.
    param.color = (param.color & ~(0xFFu << shift)) | static_cast<DWORD>(v) << shift;
    UpdateVertexColor();
}

void CMrvTLSquareRender::UpdateVertexColor() {
    for (auto& v : vertices_) v.diffuse = param.color;
}

// Selects the whole texture again, so a source rectangle must be set after this call, not before.
// A null texture keeps the previous size.
void CMrvTLSquareRender::SetTexture(CTexture* texture) {
    texture_ = texture;
    if (texture) textureWidth_ = textureHeight_ = static_cast<float>(texture->GetWidth());
    source_ = {0, 0, textureWidth_, textureHeight_};
}

// Reports the source rectangle in texels with fractions dropped, not the quad's place on screen.
void CMrvTLSquareRender::MrvGetBoundsRect(RECT* out) const {
    *out = RECT{static_cast<LONG>(source_.left), static_cast<LONG>(source_.top), static_cast<LONG>(source_.right),
                static_cast<LONG>(source_.bottom)};
}

// Tests against the upright box around the turned corners, so a rotated quad also reacts just
// outside its slanted edges. param.visible is not consulted.
int CMrvTLSquareRender::HitTest() {
    CTransformVertex saved[4];
    // BuildRotated writes into vertices_, so the drawn positions are saved and put back, leaving
    // the test without side effects.
    std::copy(std::begin(vertices_), std::end(vertices_), saved);
    BuildRotated(param.x, param.y, 0, param.pivotX, param.pivotY, param.scaleX, param.scaleY, param.angle,
                 param.pivotPositioning);
    float minX = vertices_[0].x, maxX = minX, minY = vertices_[0].y, maxY = minY;
    for (const auto& v : vertices_) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    std::copy(std::begin(saved), std::end(saved), vertices_);
    // With x = 100, pivot 0, width 64 and scale 1, minX is 99.5: left becomes 99 and right 163, so
    // cursor x from 94 to 163 hits.
    const LONG left = static_cast<LONG>(minX), top = static_cast<LONG>(minY);
    const LONG right = left + static_cast<LONG>(maxX - minX), bottom = top + static_cast<LONG>(maxY - minY);
    const LONG cx = MainInput().GetMouseX(), cy = MainInput().GetMouseY();
    return cx <= right && cx + 5 >= left && cy <= bottom && cy + 5 >= top ? 1 : 0;
}

// The block's visible and pivotPositioning are not taken over; the quad keeps its own.
void CMrvTLSquareRender::TakeBlock(const SMrvDrawParam& block, LONG pivotDx, LONG pivotDy) {
    SetPosition(block.x, block.y);
    SetPivot(block.pivotX + pivotDx, block.pivotY + pivotDy);
    SetRotationDegrees(block.angle);
    SetScaleX(block.scaleX);
    SetScaleY(block.scaleY);
    SetColor(block.color);
    SetBlend(block.blend);
}

namespace {

// Cuts both rectangles by equal amounts so that texels stay on their pixels. A source of 0 to 64
// placed at left -10 and clipped at 0 ends as source 10 to 64, destination 0 to 54.
template <class R, class V>
int ClipGeneric(R* source, R* destination, const R& clip) {
    destination->right = destination->left + (source->right - source->left);
    destination->bottom = destination->top + (source->bottom - source->top);
    // Rectangles that merely touch count as outside. On this return the source is still uncut, so
    // callers must check the result before using it.
    if (clip.left >= destination->right || clip.top >= destination->bottom || destination->left >= clip.right ||
        destination->top >= clip.bottom)
        return 0;
    if (destination->left < clip.left) {
        const V d = clip.left - destination->left;
        destination->left += d, source->left += d;
    }
    if (destination->top < clip.top) {
        const V d = clip.top - destination->top;
        destination->top += d, source->top += d;
    }
    if (destination->right > clip.right) {
        const V d = destination->right - clip.right;
        destination->right -= d, source->right -= d;
    }
    if (destination->bottom > clip.bottom) {
        const V d = destination->bottom - clip.bottom;
        destination->bottom -= d, source->bottom -= d;
    }
    // An empty source can pass the overlap test above, so the size is checked again.
    return destination->right > destination->left && destination->bottom > destination->top ? 1 : 0;
}

}  // namespace

int MrvClipRectF(SMrvRectF* source, SMrvRectF* destination, const SMrvRectF* clip) {
    const SMrvRectF screen{0, 0, 800, 600};
    return ClipGeneric<SMrvRectF, float>(source, destination, clip ? *clip : screen);
}

int MrvClipRect(RECT* source, RECT* destination, const RECT* clip) {
    const RECT screen{0, 0, 800, 600};
    return ClipGeneric<RECT, LONG>(source, destination, clip ? *clip : screen);
}

// Width and height set the quad's size independently of the source, so the picture can be
// stretched even at scale 1. Only a viewport failure is reported to the caller.
HRESULT MrvDrawQuadImmediate(IDirect3DDevice9* device, const RECT* viewport, float x, float y, float width,
                             float height, IDirect3DTexture9* texture, const SMrvRectF* source, const SIZE* textureSize,
                             float pivotX, float pivotY, float scaleX, float scaleY, float angle,
                             const D3DCOLOR colors[6], MrvImmediateStateFunc callback, void* data) {
    float tw = 800, th = 600;
    D3DSURFACE_DESC desc{};
    const bool haveLevel = texture && SUCCEEDED(texture->GetLevelDesc(0, &desc));
    // The size that turns texels into coordinates is taken from the first one available: the
    // caller's, the texture's top level, the source's own extent, else 800 x 600.
    if (textureSize) {
        tw = static_cast<float>(textureSize->cx), th = static_cast<float>(textureSize->cy);
    } else if (haveLevel) {
        tw = static_cast<float>(desc.Width), th = static_cast<float>(desc.Height);
    } else if (source) {
        tw = source->right - source->left, th = source->bottom - source->top;
    }
    const SMrvRectF src = source ? *source : SMrvRectF{0, 0, tw, th};
    // The new viewport stays set on the device afterwards; a null one leaves the current viewport
    // in force.
    if (viewport) {
        D3DVIEWPORT9 vp{static_cast<DWORD>(viewport->left), static_cast<DWORD>(viewport->top),
                        static_cast<DWORD>(viewport->right - viewport->left),
                        static_cast<DWORD>(viewport->bottom - viewport->top), 0.0f, 1.0f};
        const HRESULT hr = device->SetViewport(&vp);
        if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    const Extents e = MakeExtents(width, height, pivotX, pivotY, scaleX, scaleY);
    const double a = angle * kDegrees, c = std::cos(a), s = std::sin(a);
    // A zero texture size yields coordinate 0 instead of a division by zero.
    const float l = tw > 0 ? src.left / tw : 0, r = tw > 0 ? src.right / tw : 0;
    const float t = th > 0 ? src.top / th : 0, b = th > 0 ? src.bottom / th : 0;
    // colors follows this order too. Top-left is entries 1 and 3 and bottom-right entries 2 and 5,
    // so each pair needs equal colours to avoid a seam along the diagonal.
    const double corner[6][2] = {{e.left, e.bottom}, {e.left, e.top},    {e.right, e.bottom},
                                 {e.left, e.top},    {e.right, e.top},   {e.right, e.bottom}};
    const float uv[6][2] = {{l, b}, {l, t}, {r, b}, {l, t}, {r, t}, {r, b}};
    CTransformVertex v[6];
    for (int i = 0; i < 6; ++i) {
        Place(&v[i], x, y, corner[i][0], corner[i][1], c, s, 0);
        v[i].diffuse = colors[i];
        v[i].u = uv[i][0];
        v[i].v = uv[i][1];
    }
    device->SetFVF(kFvf);
    if (callback) callback(device, texture, data);
    device->SetTexture(0, texture);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(CTransformVertex));
    device->SetTexture(0, nullptr);
    return S_OK;
}

HRESULT MrvDrawQuadImmediateColor(IDirect3DDevice9* device, const RECT* viewport, float x, float y, float width,
                                  float height, IDirect3DTexture9* texture, const SMrvRectF* source,
                                  const SIZE* textureSize, float pivotX, float pivotY, float scaleX, float scaleY,
                                  float angle, D3DCOLOR color, MrvImmediateStateFunc callback, void* data) {
    const D3DCOLOR colors[6] = {color, color, color, color, color, color};
    return MrvDrawQuadImmediate(device, viewport, x, y, width, height, texture, source, textureSize, pivotX, pivotY,
                                scaleX, scaleY, angle, colors, callback, data);
}
