/*
 * Turns a skin's window description into a stack of drawable layers and keeps them fitted to the
 * window. Build creates one render object per described layer; the setters only store a value and
 * mark it dirty. Draw first calls Layout, which recomputes the layers if something is dirty or the
 * player's window opacity has changed, and then paints them in description order, so later layers
 * cover earlier ones. Textures are borrowed from the texture list, which has to outlive the
 * layers.
 */
#include "Common/WindowControl/AdvWindow/WindowRender.h"

#include <algorithm>

#include "Common/DirectGraphics/GsSprite.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/WindowControl/AdvWindow/SkinImages.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

// For 100 to 300 and offset -20 the three anchors give 80, 180 and 280. An odd length rounds the
// middle down: 0 to 5 has its middle at 2.
int AdvWindow_ResolveAnchor(int begin, int end, const SkinAnchor& anchor) {
    switch (anchor.anchor) {
    case 0: return begin + anchor.offset;
    case 1: return begin + (end - begin) / 2 + anchor.offset;
    case 2: return end + anchor.offset;
    default: Trace(TQ_HERE, kLogError, "error"); return begin + anchor.offset;
    }
}

namespace AdvWindow {

namespace {
// Selector 0 takes the value that includes the player's window opacity; other selectors take the
// one that ignores it.
int Select(int select, int base, int frame) { return select == 0 ? base : frame; }
}  // namespace

HRESULT CWindowRender_FixedLayer::Setup(const SkinFixedLayer* layer, CTexture* texture) {
    if (!layer || !texture) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    xAnchor_ = layer->x;
    yAnchor_ = layer->y;
    opacitySelect_ = layer->opacity;
    blend_ = layer->blend;
    states_ = layer->states;
    texture_ = texture;
    source_ = RECT{layer->sourceX, layer->sourceY, layer->sourceX + layer->width, layer->sourceY + layer->height};
    return S_OK;
}

HRESULT CWindowRender_FixedLayer::Layout(POINT p, SIZE s, int base, int frame) {
    // The image's own size plays no part: with the window's right edge at 740, anchor 2 and offset
    // -24 give x 716.
    x_ = AdvWindow_ResolveAnchor(p.x, p.x + s.cx, xAnchor_);
    y_ = AdvWindow_ResolveAnchor(p.y, p.y + s.cy, yAnchor_);
    alpha_ = Select(opacitySelect_, base, frame);
    return S_OK;
}

HRESULT CWindowRender_FixedLayer::Draw(CGraphics* graphics, const RECT* clip) {
    // alpha_ is -1 until the first Layout; without the lower bound the cast to WORD would turn
    // that into 65535.
    return DrawTexture(graphics, clip, x_, y_, texture_, &source_, 0, 0, 1, 1, 0, 0xFFFFFF,
                       static_cast<WORD>(std::max(alpha_, 0)), static_cast<DWORD>(blend_));
}

HRESULT CWindowRender_VariableLayer::Setup(const SkinVariableLayer* layer, CTexture* texture) {
    if (!layer || !texture) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    SPolyWindowDesc d;
    std::copy(std::begin(layer->frame), std::end(layer->frame), d.slices);
    std::copy(std::begin(layer->parts), std::end(layer->parts), d.parts);
    d.stateOffsets = layer->states.offsets;
    d.stateCount = 8;
    d.minWidth = layer->minWidth;
    d.minHeight = layer->minHeight;
    d.maxWidth = layer->maxWidth;
    d.maxHeight = layer->maxHeight;
    d.texture = texture;
    const HRESULT hr = frame_.Setup(&d);
    if (FAILED(hr)) return hr;
    // The margins are taken over only after the frame has accepted its description.
    std::copy(std::begin(layer->margins), std::end(layer->margins), margins_);
    opacitySelect_ = layer->opacity;
    blend_ = layer->blend;
    return S_OK;
}

HRESULT CWindowRender_VariableLayer::Layout(POINT p, SIZE s, int base, int frame) {
    // The margins are ordered left, top, right, bottom, and each one is anchored on its own.
    int left = AdvWindow_ResolveAnchor(p.x, p.x + s.cx, margins_[0]);
    const int right = AdvWindow_ResolveAnchor(p.x, p.x + s.cx, margins_[2]);
    int top = AdvWindow_ResolveAnchor(p.y, p.y + s.cy, margins_[1]);
    const int bottom = AdvWindow_ResolveAnchor(p.y, p.y + s.cy, margins_[3]);
    // Margins that cross would give a negative size. In a window from 0 to 100, a left edge at 80
    // and a right edge at 60 become a frame of width 0 at 60.
    left = std::min(left, right);
    top = std::min(top, bottom);
    frame_.SetPosition(left, top);
    frame_.SetSize(right - left, bottom - top);
    // The clamp comes before the cast because 256 would wrap to 0 in a BYTE.
    frame_.SetAlpha(static_cast<BYTE>(std::clamp(Select(opacitySelect_, base, frame), 0, 255)));
    return frame_.Update();
}

HRESULT CWindowRender_VariableLayer::Draw(CGraphics* graphics, const RECT* clip) { return frame_.Draw(graphics, clip); }

// All or nothing: one failing layer empties the whole stack. Bad arguments are refused before
// Clear, so they leave an existing window as it was.
HRESULT CWindowRender::Build(const CWindowSkinInfo* description, CSkinVTextureList* textures) {
    if (!description || !textures || textures->GetTextureCount() == 0)
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    Clear();
    textures_ = textures;
    for (const auto& layer : description->GetLayers()) {
        HRESULT hr = S_OK;
        CTexture* texture = nullptr;
        if (layer->kind == 0) {
            // The cast relies on kind naming the layer's real type.
            auto& v = static_cast<const SkinVariableLayer&>(*layer);
            auto render = std::make_unique<CWindowRender_VariableLayer>();
            hr = textures_->GetTexture(static_cast<DWORD>(v.image), &texture);
            if (SUCCEEDED(hr)) hr = render->Setup(&v, texture);
            if (SUCCEEDED(hr)) layers_.push_back(std::move(render));
        } else if (layer->kind == 1) {
            auto& f = static_cast<const SkinFixedLayer&>(*layer);
            auto render = std::make_unique<CWindowRender_FixedLayer>();
            hr = textures_->GetTexture(static_cast<DWORD>(f.image), &texture);
            if (SUCCEEDED(hr)) hr = render->Setup(&f, texture);
            if (SUCCEEDED(hr)) layers_.push_back(std::move(render));
        } else {
            hr = TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        }
        if (FAILED(hr)) {
            Clear();
            return hr;
        }
    }
    userSeen_ = -1;
    frameOpacity_ = 255;
    // Forces a layout before the next drawing, since the new layers have no position yet.
    dirty_ |= kDirtyPosition | kDirtySize;
    return S_OK;
}

HRESULT CWindowRender::SetPosition(const POINT* point) {
    if (!point) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    position_ = *point;
    dirty_ |= kDirtyPosition;
    return S_OK;
}

HRESULT CWindowRender::SetSize(const SIZE* size) {
    // An empty size is allowed, a negative one is not.
    if (!size || size->cx < 0 || size->cy < 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    size_ = *size;
    dirty_ |= kDirtySize;
    return S_OK;
}

void CWindowRender::SetOpacity(UINT opacity) {
    // 256 is full strength, because Layout multiplies by this value and shifts right by 8.
    opacity_ = std::min(opacity, 256u);
    dirty_ |= kDirtyOpacity;
}

HRESULT CWindowRender::Layout() {
    const int user = g_GameSystemInf.GetWindowOpacity();
    if (dirty_ == 0 && user == userSeen_) return S_OK;
    userSeen_ = user;
    // With opacity_ 128 and a player setting of 200, base is 25600 >> 8 = 100 and frame is 32640
    // >> 8 = 127.
    const int base = static_cast<int>(opacity_) * user >> 8;
    const int frame = static_cast<int>(opacity_) * 255 >> 8;
    for (const auto& layer : layers_) {
        const HRESULT hr = layer->Layout(position_, size_, base, frame);
        if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    // Cleared only when all layers have taken the layout, so a failure leaves the pending changes
    // marked.
    dirty_ = 0;
    return S_OK;
}

HRESULT CWindowRender::Draw(CGraphics* graphics, const RECT* clip) {
    if (!graphics) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HRESULT hr = Layout();
    if (FAILED(hr)) return hr;
    for (const auto& layer : layers_)
        if (FAILED(hr = layer->Draw(graphics, clip))) return TraceHr(hr, TQ_HERE, kLogError, "error");
    return S_OK;
}

// Position, size and opacity survive, so a rebuilt window appears where the old one was.
void CWindowRender::Clear() {
    layers_.clear();
    textures_ = nullptr;
}

}  // namespace AdvWindow
