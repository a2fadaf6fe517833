#include "Platform/d3d9/FrameStream.h"

#include "Platform/d3d9/BandPool.h"
#include "Platform/d3d9/Config.h"
#include "Platform/d3d9/LayerStack.h"
#include "Platform/d3d9/SurfaceOps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tqd3d {

void StreamKey::Mix(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t i = 0;
    if (bytes >= 64) {
        // Four independent lanes: the multiplications overlap instead of waiting on each other.
        std::uint64_t lane[4] = {h_, h_ ^ 0x9E3779B97F4A7C15ull, h_ ^ 0xC2B2AE3D27D4EB4Full, h_ ^ 0x165667B19E3779F9ull};
        for (; i + 32 <= bytes; i += 32)
            for (int k = 0; k < 4; ++k) {
                std::uint64_t w;
                std::memcpy(&w, p + i + 8 * k, 8);
                lane[k] = (lane[k] ^ w) * 0x9E3779B97F4A7C15ull;
                lane[k] ^= lane[k] >> 29;
            }
        for (std::uint64_t l : lane) Mix(l);
    }
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        Mix(w);
    }
    if (i < bytes) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, bytes - i);
        Mix(w ^ (static_cast<std::uint64_t>(bytes - i) << 56));
    }
}

// The size of the state as HashState knows it: a field added to DeviceState must join the hash below,
// the device's setters and DeviceImpl::ApplyState (then update the size here).
static_assert(sizeof(void*) != 8 || sizeof(DeviceState) == 36064, "DeviceState changed: HashState must take the new field");

std::uint64_t BytesWord(const void* data, std::size_t bytes) {
    StreamKey k;
    k.Mix(data, bytes);
    return k.Value();
}

std::uint64_t LightWord(DWORD index, const LightSlot& light) {
    StreamKey k;
    k.Mix(&light.light, sizeof light.light);
    k.Mix(light.enabled ? 1 : 0);
    return StateWord(StateSlot::Light, index, k.Value());
}

std::uint64_t StreamWord(const void* buffer, UINT offset, UINT stride) {
    StreamKey k;
    k.Mix(PointerValue(buffer));
    k.Mix((static_cast<std::uint64_t>(offset) << 32) | stride);
    return StateWord(StateSlot::Stream, 0, k.Value());
}

std::uint64_t HashState(const DeviceState& st) {
    std::uint64_t h = 0;
    for (int i = 0; i < kRenderStates; ++i) h += StateWord(StateSlot::RenderState, i, st.rs[i]);
    for (int s = 0; s < kMaxStages; ++s)
        for (int t = 0; t < kStageStates; ++t) h += StateWord(StateSlot::StageState, s << 8 | t, st.tss[s][t]);
    for (int s = 0; s < kMaxSamplers; ++s)
        for (int t = 0; t < kSamplerStates; ++t) h += StateWord(StateSlot::SamplerState, s << 8 | t, st.samp[s][t]);
    for (int s = 0; s < kMaxSamplers; ++s) h += StateWord(StateSlot::Texture, s, PointerValue(st.textures[s].get()));
    for (int i = 0; i < kTransforms; ++i)
        h += StateWord(StateSlot::Transform, i, BytesWord(&st.transforms[i], sizeof(D3DMATRIX)));
    h += StateWord(StateSlot::Viewport, 0, BytesWord(&st.viewport, sizeof st.viewport));
    h += StateWord(StateSlot::Material, 0, BytesWord(&st.material, sizeof st.material));
    for (const auto& [index, slot] : st.lights) h += LightWord(index, slot);
    h += StateWord(StateSlot::Fvf, 0, st.fvf);
    h += StreamWord(st.stream.get(), st.streamOffset, st.streamStride);
    h += StateWord(StateSlot::Indices, 0, PointerValue(st.indices.get()));
    h += StateWord(StateSlot::Scissor, 0, BytesWord(&st.scissor, sizeof st.scissor));
    return h;
}

// ---- recording ----

void PrimitiveRecorder::Triangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
    const auto first = static_cast<std::uint32_t>(stream_.vertices_.size());
    stream_.AddVertex(a);
    stream_.AddVertex(b);
    stream_.AddVertex(c);
    stream_.AddPrimitive(FrameStream::Primitive::Tri, false, first, 3);
}

bool PrimitiveRecorder::TryRect(const RasterVertex* const (&t1)[3], const RasterVertex* const (&t2)[3]) {
    const RasterVertex* fourth = RectFourthCorner(t1, t2, stream_.commands_.back().setup.cull);
    if (!fourth) return false;
    const auto first = static_cast<std::uint32_t>(stream_.vertices_.size());
    for (const RasterVertex* v : t1) stream_.AddVertex(*v);
    stream_.AddVertex(*fourth);
    stream_.AddPrimitive(FrameStream::Primitive::Rect, false, first, 4);
    return true;
}

void PrimitiveRecorder::Line(const RasterVertex& a, const RasterVertex& b, bool lastPixel) {
    const auto first = static_cast<std::uint32_t>(stream_.vertices_.size());
    stream_.AddVertex(a);
    stream_.AddVertex(b);
    stream_.AddPrimitive(FrameStream::Primitive::Line, lastPixel, first, 2);
}

void PrimitiveRecorder::Point(const RasterVertex& a) {
    const auto first = static_cast<std::uint32_t>(stream_.vertices_.size());
    stream_.AddVertex(a);
    stream_.AddPrimitive(FrameStream::Primitive::Point, false, first, 1);
}

void FrameStream::AddVertex(const RasterVertex& v) { vertices_.push_back(v); }

void FrameStream::AddPrimitive(Primitive::Kind kind, bool lastPixel, std::uint32_t first, int count) {
    Primitive& p = primitives_.emplace_back(Primitive{kind, lastPixel, first, 1e30f, -1e30f});
    Command& c = commands_.back();
    ++c.primitiveCount;
    for (int i = 0; i < count; ++i) {
        const RasterVertex& v = vertices_[first + i];
        c.minX = std::min(c.minX, v.x);
        c.maxX = std::max(c.maxX, v.x);
        p.minY = std::min(p.minY, v.y);
        p.maxY = std::max(p.maxY, v.y);
    }
    c.minY = std::min(c.minY, p.minY);
    c.maxY = std::max(c.maxY, p.maxY);
}

void FrameStream::Open(std::uint64_t stateHash) {
    if (open_) return;
    open_ = true;
    ++serial_;
    repeated_ = 0;
    key_.Reset();
    key_.Mix(stateHash);
}

void FrameStream::Mark(SurfaceImpl* surface) {
    if (surface->streamMark == serial_) return;
    surface->streamMark = serial_;
    held_.emplace_back(surface);
}

bool FrameStream::Uses(const SurfaceImpl* surface) const { return open_ && surface->streamMark == serial_; }

void FrameStream::NoteTarget(SurfaceImpl* surface, bool overwritten) {
    for (const TargetUse& t : targets_)
        if (t.surface == surface) return;
    targets_.push_back(TargetUse{surface, overwritten});
    Mark(surface);
}

void FrameStream::MixRead(StreamKey& key, const SurfaceImpl* surface) const {
    bool drawn = false;
    for (const TargetUse& t : targets_) drawn |= t.surface == surface;
    key.Mix(reinterpret_cast<std::uintptr_t>(surface));
    key.Mix(drawn ? 0 : surface->Version());
}

namespace {

bool WholeSurface(const std::vector<RECT>& parts, const SurfaceImpl& s) {
    for (const RECT& r : parts)
        if (r.left <= 0 && r.top <= 0 && r.right >= s.Width() && r.bottom >= s.Height()) return true;
    return false;
}

RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool IsEmptyRect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

void FrameStream::RecordClear(SurfaceImpl* target, SurfaceImpl* depth, const std::vector<RECT>& parts, DWORD flags,
                              D3DCOLOR color, std::uint16_t z, std::uint64_t own, bool take) {
    SealDraw();
    if (take && commands_.empty() && taken_ < last_.commands.size()) {
        // The last frame's clear at this place, after the same commands: taken as it is.
        const Command& p = last_.commands[taken_];
        if (!p.draw && p.own == own && p.keyAfter == key_.Value() && p.target == target &&
            p.depth == ((flags & D3DCLEAR_ZBUFFER) ? depth : nullptr)) {
            ++taken_;
            Mark(target);
            rects_.insert(rects_.end(), parts.begin(), parts.end());  // where the copies' rectangles will be
            if (flags & D3DCLEAR_TARGET) NoteTarget(target, WholeSurface(parts, *target));
            if (flags & D3DCLEAR_ZBUFFER) NoteTarget(depth, WholeSurface(parts, *depth));
            return;
        }
    }
    CopyTaken();
    Command& c = commands_.emplace_back();
    c.target = target;
    c.own = own;
    Mark(target);
    if (flags & D3DCLEAR_ZBUFFER) c.depth = depth;
    c.flags = flags;
    c.color = color;
    c.z = z;
    c.keyAfter = key_.Value();
    c.firstRect = static_cast<std::uint32_t>(rects_.size());
    c.rectCount = static_cast<std::uint32_t>(parts.size());
    rects_.insert(rects_.end(), parts.begin(), parts.end());
    c.bounds = RECT{0, 0, 0, 0};
    for (const RECT& r : parts) {
        if (IsEmptyRect(r)) continue;
        c.bounds = IsEmptyRect(c.bounds) ? r : RECT{std::min(c.bounds.left, r.left), std::min(c.bounds.top, r.top),
                                              std::max(c.bounds.right, r.right), std::max(c.bounds.bottom, r.bottom)};
    }
    if (flags & D3DCLEAR_TARGET) NoteTarget(target, WholeSurface(parts, *target));
    if (flags & D3DCLEAR_ZBUFFER) NoteTarget(depth, WholeSurface(parts, *depth));
}

PrimitiveRecorder FrameStream::BeginDraw(const DrawSetup& setup, SurfaceImpl* depth, std::uint64_t own) {
    SealDraw();
    CopyTaken();
    Command& c = commands_.emplace_back(setup);
    c.draw = true;
    StreamKey k;
    k.Mix(own);
    for (int i = 0; i < setup.stageCount; ++i)
        if (TextureImpl* t = setup.stages[i].sampler.texture)
            for (UINT l = 0; l < t->Levels(); ++l) {
                // A surface drawn earlier in the frame counts by that drawing, whose changes the
                // comparison with the last frame follows into this draw.
                const SurfaceImpl* level = t->Level(l);
                bool drawn = false;
                for (const TargetUse& u : targets_) drawn |= u.surface == level;
                k.Mix(level->Identity());
                k.Mix(drawn ? 0 : level->Version());
            }
    c.own = k.Value();
    c.setup.bands = false;
    c.target = setup.target;
    c.targetIdentity = setup.target->Identity();
    c.depthIdentity = depth ? depth->Identity() : 0;
    Mark(setup.target);
    c.firstPrimitive = static_cast<std::uint32_t>(primitives_.size());
    c.firstVertex = static_cast<std::uint32_t>(vertices_.size());
    HoldReads(setup, true);
    c.keyAfter = key_.Value();
    if (setup.depthTest) {
        // The depth buffer is read: a target the frame does not overwrite before reading it.
        c.depth = depth;
        NoteTarget(depth, false);
    }
    return PrimitiveRecorder(*this);
}

void FrameStream::HoldReads(const DrawSetup& setup, bool mix) {
    for (int i = 0; i < setup.stageCount; ++i) {
        TextureImpl* t = setup.stages[i].sampler.texture;
        if (!t) continue;
        // A surface the frame uses cannot change until the frame is drawn (that draws it early and
        // breaks it): its contents generation joins the key once.
        if (t->Level(0)->streamMark != serial_) heldTextures_.emplace_back(t);
        for (UINT l = 0; l < t->Levels(); ++l) {
            SurfaceImpl* level = t->Level(l);
            if (level->streamMark == serial_) continue;
            if (mix) MixRead(key_, level);
            level->streamMark = serial_;
        }
    }
}

bool FrameStream::RepeatDraw(const StreamKey& key, SurfaceImpl* target, SurfaceImpl* depth,
                             std::span<const Bound<TextureImpl>, kMaxSamplers> textures) {
    const std::size_t n = Size();
    if (!open_ || !target || n >= last_.commands.size()) return false;
    const Command& p = last_.commands[n];
    // The last frame's objects may be gone: its pointers are only compared with live ones until they
    // are known to be the same objects.
    if (!p.draw || p.target != target || p.targetIdentity != target->Identity() ||
        p.depthIdentity != (depth ? depth->Identity() : 0))
        return false;
    const DrawSetup& setup = p.setup;
    for (int i = 0; i < setup.stageCount; ++i)
        if (setup.stages[i].sampler.texture && setup.stages[i].sampler.texture != textures[i].get()) return false;
    SealDraw();  // as BeginDraw does first: the last command's target counts as drawn for the reads
    // The reads join the key as BeginDraw would mix them.
    StreamKey k = key;
    for (int i = 0; i < setup.stageCount; ++i) {
        const TextureImpl* t = setup.stages[i].sampler.texture;
        bool earlier = false;
        for (int j = 0; j < i; ++j) earlier |= setup.stages[j].sampler.texture == t;
        if (!t || earlier) continue;
        for (UINT l = 0; l < textures[i]->Levels(); ++l) {
            const SurfaceImpl* level = textures[i]->Level(l);
            if (level->streamMark != serial_ && level != target) MixRead(k, level);
        }
    }
    if (k.Value() != p.keyAfter) return false;
    key_ = k;
    ++repeated_;
    bool targetKnown = false;
    for (const TargetUse& u : targets_) targetKnown |= u.surface == target;
    if (commands_.empty() && !setup.depthTest && (targetKnown || p.covers >= 0)) {
        // Taken without a copy (the same prefix of commands met the same targets, so the last
        // frame's command knows whether it covers a new one), and sealed at once.
        ++taken_;
        Mark(target);
        HoldReads(setup, false);
        if (!targetKnown) NoteTarget(target, p.covers != 0);
        return true;
    }
    CopyTaken();
    Command& c = commands_.emplace_back(p);
    c.firstPrimitive = static_cast<std::uint32_t>(primitives_.size());
    c.firstVertex = static_cast<std::uint32_t>(vertices_.size());
    for (std::uint32_t i = 0; i < p.primitiveCount; ++i) {
        Primitive q = last_.primitives[p.firstPrimitive + i];
        q.first = q.first - p.firstVertex + c.firstVertex;
        primitives_.push_back(q);
    }
    vertices_.insert(vertices_.end(), last_.vertices.begin() + p.firstVertex,
                     last_.vertices.begin() + p.firstVertex + p.vertexCount);
    c.sealed = false;  // its target joins the frame's targets when the next command comes, as a new draw's
    if (c.setup.depthTest) c.setup.depth = reinterpret_cast<std::uint16_t*>(depth->Bits());
    Mark(target);
    HoldReads(c.setup, false);
    if (c.setup.depthTest) NoteTarget(depth, false);
    return true;
}

void FrameStream::CopyTaken() {
    if (taken_ == 0) return;
    commands_.assign(last_.commands.begin(), last_.commands.begin() + static_cast<std::ptrdiff_t>(taken_));
    // The last frame's first commands hold its first primitives and vertices.
    std::size_t primitives = 0, vertices = 0;
    for (Command& c : commands_) {
        c.sealed = true;
        if (!c.draw) continue;
        primitives = std::max<std::size_t>(primitives, c.firstPrimitive + c.primitiveCount);
        vertices = std::max<std::size_t>(vertices, c.firstVertex + c.vertexCount);
    }
    primitives_.assign(last_.primitives.begin(), last_.primitives.begin() + static_cast<std::ptrdiff_t>(primitives));
    vertices_.assign(last_.vertices.begin(), last_.vertices.begin() + static_cast<std::ptrdiff_t>(vertices));
    taken_ = 0;
}

void FrameStream::SealDraw() {
    if (commands_.empty() || !commands_.back().draw || commands_.back().sealed) return;
    Command& c = commands_.back();
    c.sealed = true;
    if (!c.boundsKnown) FindBounds(c);
    SurfaceImpl* t = c.target;
    for (const TargetUse& u : targets_)
        if (u.surface == t) return;
    if (c.covers < 0) c.covers = CoversWithoutReading(c, RECT{0, 0, t->Width(), t->Height()}) ? 1 : 0;
    NoteTarget(t, c.covers != 0);
}

void FrameStream::FindBounds(Command& c) {
    c.boundsKnown = true;
    c.vertexCount = static_cast<std::uint32_t>(vertices_.size()) - c.firstVertex;
    // Rows and columns the primitives can touch (one pixel of margin for rounding and points).
    if (c.primitiveCount == 0) {
        c.bounds = RECT{0, 0, 0, 0};
    } else if (std::fabs(c.minX) <= 1e6f && std::fabs(c.maxX) <= 1e6f && std::fabs(c.minY) <= 1e6f &&
               std::fabs(c.maxY) <= 1e6f) {
        const RECT r{static_cast<LONG>(std::floor(c.minX)) - 1, static_cast<LONG>(std::floor(c.minY)) - 1,
                     static_cast<LONG>(std::ceil(c.maxX)) + 2, static_cast<LONG>(std::ceil(c.maxY)) + 2};
        c.bounds = Intersect(r, c.setup.clip);
    } else {
        c.bounds = c.setup.clip;  // also NaN positions: the rasteriser rejects them itself
    }
}

// ---- running ----

namespace {

// The texels the pixels `area` of a rectangle sample from its stage's texture with a non-zero weight,
// by point or bilinear filtering (a mapping without perspective); false when unknown or reaching
// outside the texture (where the address mode decides).
bool SampledTexels(const StageSetup& g, const RasterVertex* quad, const RECT& area, RECT& texels) {
    const SamplerSetup& sm = g.sampler;
    if (!sm.texture || sm.texture->Levels() != 1 || IsEmptyRect(area)) return false;
    for (DWORD f : {sm.magFilter, sm.minFilter})
        if (f != D3DTEXF_NONE && f != D3DTEXF_POINT && f != D3DTEXF_LINEAR) return false;
    for (int k = 1; k < 4; ++k)
        if (quad[k].rhw != quad[0].rhw) return false;
    const SurfaceImpl& level = *sm.texture->Level(0);
    const int t = static_cast<int>(g.texCoordIndex);
    const RasterVertex &a = quad[0], &b = quad[1], &c = quad[2];
    const double x1 = b.x - a.x, y1 = b.y - a.y, x2 = c.x - a.x, y2 = c.y - a.y;
    const double det = x1 * y2 - x2 * y1;
    if (std::fabs(det) < 1e-6) return false;
    // Texel coordinates (less half a texel) at pixel centres: an affine map, whose extremes over
    // the area are at its corner pixels.
    auto axis = [&](const float* ta, const float* tb, const float* tc, int size, LONG& from, LONG& to) {
        const double d1 = (tb[t] - ta[t]) * size, d2 = (tc[t] - ta[t]) * size;
        const double ddx = (d1 * y2 - d2 * y1) / det, ddy = (x1 * d2 - x2 * d1) / det;
        auto at = [&](LONG x, LONG y) { return ta[t] * size - 0.5 + ddx * (x - a.x) + ddy * (y - a.y); };
        const double corners[] = {at(area.left, area.top), at(area.right - 1, area.top), at(area.left, area.bottom - 1),
                                  at(area.right - 1, area.bottom - 1)};
        const double lo = *std::min_element(std::begin(corners), std::end(corners));
        const double hi = *std::max_element(std::begin(corners), std::end(corners));
        if (!(lo > -1e6 && hi < 1e6)) return false;
        // A sample takes floor(f) and, unless it lies on that texel's centre (a weight that rounds
        // to 0; the margin covers the rasteriser's own rounding), the next one. Point sampling takes
        // one of the two.
        from = static_cast<LONG>(std::floor(lo));
        to = static_cast<LONG>(std::floor(hi)) + (hi - std::floor(hi) > 1.0 / 1024 ? 2 : 1);
        return from >= 0 && to <= size;
    };
    return axis(a.u, b.u, c.u, level.Width(), texels.left, texels.right) &&
           axis(a.v, b.v, c.v, level.Height(), texels.top, texels.bottom);
}

// The alpha a draw's pixels in `area` get is 255 everywhere: one stage (or none) of opaque texels
// (those the area samples) and/or an opaque constant diffuse colour.
bool OpaqueSource(const DrawSetup& s, const RasterVertex* quad, const RECT& area) {
    bool diffuseOpaque = true;
    for (int i = 0; i < 4; ++i) diffuseOpaque &= quad[i].a >= 255.0f;
    if (s.stageCount == 0) return diffuseOpaque;
    if (s.stageCount != 1) return false;
    const StageSetup& g = s.stages[0];
    bool textureOpaque = false;
    if (TextureImpl* t = g.sampler.texture) {
        textureOpaque = g.sampler.addressU != D3DTADDRESS_BORDER && g.sampler.addressV != D3DTADDRESS_BORDER;
        for (UINT l = 0; l < t->Levels() && textureOpaque; ++l) textureOpaque = t->Level(l)->OpaqueTexels();
        // A picture in a larger texture (a power-of-two size) is opaque where it is drawn from.
        RECT texels;
        if (!textureOpaque && SampledTexels(g, quad, area, texels)) textureOpaque = t->Level(0)->OpaqueTexels(texels);
    } else {
        textureOpaque = true;  // a missing texture reads as opaque white
    }
    auto opaque = [&](DWORD arg) {
        switch (arg & (D3DTA_SELECTMASK | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) {
        case D3DTA_TEXTURE: return textureOpaque;
        case D3DTA_DIFFUSE:
        case D3DTA_CURRENT: return diffuseOpaque;
        default: return false;
        }
    };
    switch (g.alphaOp) {
    case D3DTOP_SELECTARG1: return opaque(g.alphaArg1);
    case D3DTOP_SELECTARG2: return opaque(g.alphaArg2);
    case D3DTOP_MODULATE: return opaque(g.alphaArg1) && opaque(g.alphaArg2);
    default: return false;
    }
}

RECT RectPixels(const RasterVertex* quad) {
    float l = quad[0].x, r = quad[0].x, t = quad[0].y, b = quad[0].y;
    for (int i = 1; i < 4; ++i) {
        l = std::min(l, quad[i].x);
        r = std::max(r, quad[i].x);
        t = std::min(t, quad[i].y);
        b = std::max(b, quad[i].y);
    }
    // Pixels whose centres lie in [l, r) x [t, b), as the rasteriser fills a rectangle.
    auto edge = [](float v) { return static_cast<LONG>(std::ceil(std::llround(static_cast<double>(v) * 256.0) / 256.0)); };
    return RECT{edge(l), edge(t), edge(r), edge(b)};
}

void FillDepthRows(SurfaceImpl& s, const RECT& r, std::uint16_t z) {
    for (LONG y = r.top; y < r.bottom; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(s.Row(y));
        std::fill(row + r.left, row + std::max(r.left, r.right), z);
    }
}

}  // namespace

RECT FrameStream::CoveredArea(const Command& c) const {
    const DrawSetup& s = c.setup;
    const RECT none{0, 0, 0, 0};
    if (!c.draw || c.primitiveCount == 0 || s.colorWrite != 0xF || s.alphaTest || s.depthTest) return none;
    const Primitive& p = primitives_[c.firstPrimitive];
    if (p.kind != Primitive::Rect) return none;
    const RasterVertex* quad = &vertices_[p.first];
    const bool sourceOver = s.blendOp == D3DBLENDOP_ADD && s.srcBlendAlpha == 0 && s.srcBlend == D3DBLEND_SRCALPHA &&
                            s.destBlend == D3DBLEND_INVSRCALPHA;
    const RECT covered = Intersect(RectPixels(quad), s.clip);
    if (s.blend && !(sourceOver && OpaqueSource(s, quad, covered))) return none;
    return covered;
}

namespace {

// a and b from two triangles, each as three corners: their convex quad when they share one edge.
bool ConvexQuad(const RasterVertex* a, const RasterVertex* b, HiddenPolygon& out) {
    auto same = [](const RasterVertex& p, const RasterVertex& q) { return p.x == q.x && p.y == q.y; };
    int onlyA = -1, onlyB = -1, shared = 0;
    for (int i = 0; i < 3; ++i) {
        bool inB = false, inA = false;
        for (int j = 0; j < 3; ++j) {
            inB |= same(a[i], b[j]);
            inA |= same(b[i], a[j]);
        }
        if (inB) ++shared;
        else onlyA = i;
        if (!inA) onlyB = i;
    }
    if (shared != 2 || onlyA < 0 || onlyB < 0) return false;
    // Around the quad: a's own corner, the shared one after it, b's own corner, the other shared one.
    const RasterVertex* ring[4] = {&a[onlyA], &a[(onlyA + 1) % 3], &b[onlyB], &a[(onlyA + 2) % 3]};
    double turn = 0;
    for (int i = 0; i < 4; ++i) {
        const RasterVertex &p = *ring[i], &q = *ring[(i + 1) % 4], &r = *ring[(i + 2) % 4];
        const double cross = (static_cast<double>(q.x) - p.x) * (static_cast<double>(r.y) - q.y) -
                             (static_cast<double>(q.y) - p.y) * (static_cast<double>(r.x) - q.x);
        if (cross == 0 || (turn != 0 && (cross > 0) != (turn > 0))) return false;
        turn = cross;
    }
    out.corners = 4;
    for (int i = 0; i < 4; ++i) {
        out.x[i] = ring[i]->x;
        out.y[i] = ring[i]->y;
    }
    return true;
}

}  // namespace

HiddenPolygon FrameStream::CoveredPolygon(const Command& c) const {
    const DrawSetup& s = c.setup;
    HiddenPolygon best;
    if (!c.draw || s.colorWrite != 0xF || s.alphaTest || s.depthTest) return best;
    const bool sourceOver = s.blendOp == D3DBLENDOP_ADD && s.srcBlendAlpha == 0 && s.srcBlend == D3DBLEND_SRCALPHA &&
                            s.destBlend == D3DBLEND_INVSRCALPHA;
    if (s.blend && !sourceOver) return best;
    // Drawn whole (not culled) and opaque wherever the clip lets it draw.
    auto covers = [&](const RasterVertex* v) {
        if (IsTriangleCulled(s.cull, v[0], v[1], v[2])) return false;
        const RasterVertex corners[4] = {v[0], v[1], v[2], v[2]};
        return !s.blend || OpaqueSource(s, corners, s.clip);
    };
    // A few primitives: a wipe's edge and its opaque part, not a batch of sprites.
    const std::uint32_t count = std::min<std::uint32_t>(c.primitiveCount, 8);
    bool last = false;  // whether the primitive before covers
    double largest = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const Primitive& p = primitives_[c.firstPrimitive + k];
        const bool tri = p.kind == Primitive::Tri, coversIt = tri && covers(&vertices_[p.first]);
        const RasterVertex* v = &vertices_[p.first];
        HiddenPolygon shape;
        if (coversIt && last && ConvexQuad(&vertices_[primitives_[c.firstPrimitive + k - 1].first], v, shape)) {
            // With the triangle before: the two fill the quad without a gap (their shared edge's
            // columns are the same whole numbers in both).
        } else if (coversIt) {
            shape.corners = 3;
            for (int i = 0; i < 3; ++i) {
                shape.x[i] = v[i].x;
                shape.y[i] = v[i].y;
            }
        }
        last = coversIt;
        if (const double area = std::fabs(shape.DoubledArea()); shape.corners && area > largest) {
            largest = area;
            best = shape;
        }
    }
    best.clip = s.clip;
    return best;
}

bool FrameStream::SamplesOpaqueTexels(const Command& c) const {
    const DrawSetup& s = c.setup;
    if (!c.draw || s.stageCount < 1 || c.primitiveCount == 0) return false;
    const StageSetup& g = s.stages[0];
    TextureImpl* t = g.sampler.texture;
    if (!g.usesTexture || !t || g.sampler.addressU == D3DTADDRESS_BORDER || g.sampler.addressV == D3DTADDRESS_BORDER ||
        c.primitiveCount > 8)
        return false;
    // Triangles (a wipe's soft edge and its opaque part) and sprite rectangles (a background).
    for (std::uint32_t k = 0; k < c.primitiveCount; ++k)
        if (const auto kind = primitives_[c.firstPrimitive + k].kind; kind != Primitive::Tri && kind != Primitive::Rect)
            return false;
    if (t->Level(0)->OpaqueTexels()) return true;
    // The texels each primitive's mapping takes anywhere in the clip: the same rectangle from frame
    // to frame while the primitives move, which the level remembers.
    RECT all{0, 0, 0, 0};
    for (std::uint32_t k = 0; k < c.primitiveCount; ++k) {
        const Primitive& p = primitives_[c.firstPrimitive + k];
        const RasterVertex* v = &vertices_[p.first];
        const bool rect = p.kind == Primitive::Rect;
        const RasterVertex corners[4] = {v[0], v[1], v[2], rect ? v[3] : v[2]};
        // A rectangle samples only where its own pixels are.
        const RECT area = rect ? Intersect(RectPixels(corners), s.clip) : s.clip;
        if (IsEmptyRect(area)) continue;
        RECT texels;
        if (!SampledTexels(g, corners, area, texels)) return false;
        all = IsEmptyRect(all) ? texels
                               : RECT{std::min(all.left, texels.left), std::min(all.top, texels.top),
                                      std::max(all.right, texels.right), std::max(all.bottom, texels.bottom)};
    }
    return !IsEmptyRect(all) && t->Level(0)->OpaqueTexels(all);
}

bool FrameStream::ReadsInside(const Command& c, int stage, const RECT& r) const {
    const StageSetup& g = c.setup.stages[stage];
    if (!g.usesTexture) return true;
    // The rasteriser asked with the pending copies' texels where it would read them (not made by
    // the asking).
    std::optional<DrawSetup> asking;
    for (std::uint32_t k = 0; k < c.primitiveCount; ++k) {
        const Primitive& p = primitives_[c.firstPrimitive + k];
        if (p.kind != Primitive::Tri && p.kind != Primitive::Rect) return false;
        const RasterVertex* v = &vertices_[p.first];
        const RasterVertex corners[4] = {v[0], v[1], v[2], p.kind == Primitive::Rect ? v[3] : v[2]};
        // A rectangle read in place reads the texels at its pixels' places and no others.
        if (p.kind == Primitive::Rect && g.sampler.texture && g.sampler.texture->Levels() == 1) {
            if (!asking) {
                asking.emplace(c.setup);
                for (StageSetup& st : asking->stages) st.sampler.inPendingCopy = true;
            }
            RECT read;
            if (Rasterizer(*asking, c.setup.clip).DirectTexels(v[0], v[1], v[2], v[3], stage, &read)) {
                if (IsEmptyRect(read)) continue;
                if (read.left < r.left || read.top < r.top || read.right > r.right || read.bottom > r.bottom) return false;
                continue;
            }
        }
        // The pixels a rectangle fills (or a box around a triangle's), and a texel to spare around
        // what they sample for the rasteriser's rounding.
        const RECT area = Intersect(RectPixels(corners), c.setup.clip);
        if (IsEmptyRect(area)) continue;
        RECT texels;
        if (!SampledTexels(g, corners, area, texels) || texels.left - 1 < r.left || texels.top - 1 < r.top ||
            texels.right + 1 > r.right || texels.bottom + 1 > r.bottom)
            return false;
    }
    return true;
}

bool FrameStream::CoversWithoutReading(const Command& c, const RECT& area) const {
    const RECT covered = CoveredArea(c);
    return !IsEmptyRect(covered) && covered.left <= area.left && covered.top <= area.top &&
           covered.right >= area.right && covered.bottom >= area.bottom;
}

bool FrameStream::Whole(const Command& c, const SurfaceImpl& s) const {
    for (std::uint32_t k = 0; k < c.rectCount; ++k) {
        const RECT& r = rects_[c.firstRect + k];
        if (r.left <= 0 && r.top <= 0 && r.right >= s.Width() && r.bottom >= s.Height()) return true;
    }
    return false;
}

bool FrameStream::LaterDepthUse(std::size_t from, const SurfaceImpl* depth) const {
    for (std::size_t i = from; i < commands_.size(); ++i) {
        const Command& c = commands_[i];
        if (c.depth != depth) continue;
        if (c.draw) return true;
        if ((c.flags & D3DCLEAR_ZBUFFER) && Whole(c, *depth)) return false;
    }
    return false;
}

void FrameStream::Prepare(std::size_t from, std::size_t to) {
    // A draw that samples its own target reads what the draws before it left there.
    auto samplesTarget = [](const Command& d) {
        for (int st = 0; st < d.setup.stageCount; ++st)
            if (TextureImpl* t = d.setup.stages[st].sampler.texture)
                for (UINT l = 0; l < t->Levels(); ++l)
                    if (t->Level(l) == d.target) return true;
        return false;
    };
    for (std::size_t i = from; i < to; ++i) {
        Command& c = commands_[i];
        c.runFlags = c.flags;
        SurfaceImpl* depth = c.depth;
        if (c.draw) {
            // The next draw's opaque rectangle hides what this one draws there (its depth values
            // would not: it then draws everything).
            c.hidden = RECT{0, 0, 0, 0};
            c.hiddenShape = HiddenPolygon{};
            if (i + 1 < to && !c.setup.depthWrite && !c.setup.depthTest && !samplesTarget(commands_[i + 1])) {
                c.hidden = Intersect(CoveredArea(commands_[i + 1]), c.bounds);
                if (IsEmptyRect(c.hidden)) c.hiddenShape = CoveredPolygon(commands_[i + 1]);
            }
            if (depth && depth->ClearPending()) depth->ApplyPendingClear();
            c.setup.stages[0].sampler.opaqueTexels = c.setup.modulateBlend && SamplesOpaqueTexels(c);
            for (int st = 0; st < c.setup.stageCount; ++st) {
                SamplerSetup& sm = c.setup.stages[st].sampler;
                TextureImpl* t = sm.texture;
                // A pending copy is read where its source holds it by a draw that reads only inside
                // it; else it is made here, before the threads read it.
                const RECT* pending = t ? t->Level(0)->PendingCopyRect() : nullptr;
                sm.inPendingCopy = pending && ReadsInside(c, st, *pending);
                if (t)
                    for (UINT l = sm.inPendingCopy ? 1 : 0; l < t->Levels(); ++l) {
                        int pitch;
                        t->Level(l)->ArgbView(&pitch);  // converted copies are made before the threads read them
                    }
            }
            continue;
        }
        if (c.runFlags & D3DCLEAR_ZBUFFER) {
            // A whole depth clear nothing in the frame reads is kept for later.
            if (Whole(c, *depth)) {
                if (!LaterDepthUse(i + 1, depth)) {
                    depth->SetPendingClear(c.z);
                    c.runFlags &= ~static_cast<DWORD>(D3DCLEAR_ZBUFFER);
                } else {
                    depth->DropPendingClear();
                }
            } else if (depth->ClearPending()) {
                depth->ApplyPendingClear();
            }
        }
        // A clear that the next draw covers with pixels that do not depend on what was there.
        if ((c.runFlags & D3DCLEAR_TARGET) && i + 1 < to && commands_[i + 1].draw) {
            bool covered = true;
            for (std::uint32_t k = 0; k < c.rectCount; ++k) {
                const RECT& r = rects_[c.firstRect + k];
                const RECT area = Intersect(r, RECT{0, 0, c.target->Width(), c.target->Height()});
                if (!IsEmptyRect(area)) covered &= CoversWithoutReading(commands_[i + 1], area);
            }
            if (covered) c.runFlags &= ~static_cast<DWORD>(D3DCLEAR_TARGET);
        }
    }
}

void FrameStream::Run(const Command& c, const RECT& area) {
    if (IsEmptyRect(Intersect(c.bounds, area))) return;
    if (!c.draw) {
        for (std::uint32_t k = 0; k < c.rectCount; ++k) {
            const RECT r = Intersect(rects_[c.firstRect + k], area);
            if (c.runFlags & D3DCLEAR_TARGET) {
                SurfaceImpl& t = *c.target;
                const RECT a = Intersect(r, RECT{0, 0, t.Width(), t.Height()});
                if (!IsEmptyRect(a)) FillPixels(t, a, c.color);
            }
            if (c.runFlags & D3DCLEAR_ZBUFFER) {
                SurfaceImpl& d = *c.depth;
                const RECT a = Intersect(r, RECT{0, 0, d.Width(), d.Height()});
                if (!IsEmptyRect(a)) FillDepthRows(d, a, c.z);
            }
        }
        return;
    }
    const RECT clip = Intersect(c.setup.clip, area);
    if (IsEmptyRect(clip)) return;
    const RECT h = Intersect(c.hidden, clip);
    if (IsEmptyRect(h)) {
        RunDraw(c, clip);
        return;
    }
    // What stays in sight: the rows above and below the hidden rectangle, the columns beside it.
    const RECT parts[4] = {{clip.left, clip.top, clip.right, h.top},
                           {clip.left, h.bottom, clip.right, clip.bottom},
                           {clip.left, h.top, h.left, h.bottom},
                           {h.right, h.top, clip.right, h.bottom}};
    for (const RECT& part : parts)
        if (!IsEmptyRect(part)) RunDraw(c, part);
}

void FrameStream::RunDraw(const Command& c, const RECT& clip) {
    Rasterizer rz(c.setup, clip);
    // The layers of a sprite batch are drawn together, each row once.
    LayerStack layers;
    rz.StackLayers(&layers);
    if (c.hiddenShape.corners) rz.Hide(&c.hiddenShape);
    for (std::uint32_t k = 0; k < c.primitiveCount; ++k) {
        const Primitive& p = primitives_[c.firstPrimitive + k];
        // Nothing it draws (rows of pixel centres, points rounded to the nearest) lies a row or more
        // outside its vertices.
        if (p.maxY < static_cast<float>(clip.top - 1) || p.minY > static_cast<float>(clip.bottom + 1)) continue;
        const RasterVertex* v = &vertices_[p.first];
        switch (p.kind) {
        case Primitive::Tri: rz.Triangle(v[0], v[1], v[2]); break;
        case Primitive::Rect: rz.Triangle(v[0], v[1], v[2], &v[3]); break;
        case Primitive::Line: rz.Line(v[0], v[1], p.lastPixel); break;
        case Primitive::Point: rz.Point(v[0]); break;
        }
    }
    layers.Flush();
}

namespace {

// Whether the rectangles together cover `whole`: every cell between their edges inside it lies in one.
bool CoverTogether(std::span<const RECT> parts, const RECT& whole) {
    std::vector<LONG> xs{whole.left, whole.right}, ys{whole.top, whole.bottom};
    for (const RECT& r : parts) {
        xs.insert(xs.end(), {std::clamp(r.left, whole.left, whole.right), std::clamp(r.right, whole.left, whole.right)});
        ys.insert(ys.end(), {std::clamp(r.top, whole.top, whole.bottom), std::clamp(r.bottom, whole.top, whole.bottom)});
    }
    for (std::vector<LONG>* v : {&xs, &ys}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            bool in = false;
            for (const RECT& r : parts)
                in |= r.left <= xs[i] && r.right >= xs[i + 1] && r.top <= ys[j] && r.bottom >= ys[j + 1];
            if (!in) return false;
        }
    return true;
}

}  // namespace

bool FrameStream::OverwritesFirst(std::size_t from, std::size_t to) const {
    const Command& first = commands_[from];
    const SurfaceImpl& t = *first.target;
    const RECT whole{0, 0, t.Width(), t.Height()};
    if (!first.draw) return (first.flags & D3DCLEAR_TARGET) && Whole(first, t);
    auto samplesTarget = [&](const Command& c) {
        for (int st = 0; st < c.setup.stageCount; ++st)
            if (TextureImpl* tex = c.setup.stages[st].sampler.texture)
                for (UINT l = 0; l < tex->Levels(); ++l)
                    if (tex->Level(l) == &t) return true;
        return false;
    };
    if (samplesTarget(first)) return false;
    if (CoversWithoutReading(first, whole)) return true;
    // Draws of one rectangle each whose pixels do not depend on what was there, together over the
    // whole target (a scroll's two halves).
    constexpr std::size_t kParts = 4;
    RECT parts[kParts];
    for (std::size_t n = 0; n < kParts && from + n < to; ++n) {
        const Command& c = commands_[from + n];
        if (!c.draw || c.primitiveCount != 1 || samplesTarget(c)) return false;
        parts[n] = CoveredArea(c);
        if (IsEmptyRect(parts[n])) return false;
        if (CoverTogether(std::span<const RECT>(parts, n + 1), whole)) return true;
    }
    return false;
}

SurfaceImpl* FrameStream::WholeCopySource(std::size_t from, std::size_t to) const {
    const Command& c = commands_[to - 1];
    SurfaceImpl& t = *c.target;
    const RECT whole{0, 0, t.Width(), t.Height()};
    if (!c.draw || !c.setup.copyTexture || c.primitiveCount != 1 || primitives_[c.firstPrimitive].kind != Primitive::Rect ||
        !CoversWithoutReading(c, whole) || t.Busy())
        return nullptr;
    // What the batch draws before is all overwritten; the depth values it would leave are not (a
    // whole depth clear nothing reads waits: Prepare).
    for (std::size_t i = from; i < to; ++i) {
        const Command& d = commands_[i];
        if (d.draw ? d.setup.depthTest || d.setup.depthWrite : (d.runFlags & D3DCLEAR_ZBUFFER) != 0) return nullptr;
    }
    const RasterVertex* v = &vertices_[primitives_[c.firstPrimitive].first];
    std::uint32_t mask = 0;
    SurfaceImpl* source = Rasterizer(c.setup, whole).WholeCopySource(v[0], v[1], v[2], v[3], &mask);
    if (!source || source == &t || source->Busy() || source->Format() != t.Format() || source->Pitch() != t.Pitch() ||
        source->Width() != t.Width() || source->Height() != t.Height() || source->ByteSize() != t.ByteSize())
        return nullptr;
    // The copy ORs in a forced alpha: the same bytes where every pixel has it already.
    if (mask != 0 && (mask != 0xFF000000u || !source->AlphaBytesOpaque())) return nullptr;
    return source;
}

void FrameStream::RunBatch(std::size_t from, std::size_t to, int threads) {
    SurfaceImpl* target = commands_[from].target;
    Prepare(from, to);
    // A batch that ends in a one-to-one copy of a whole picture over the whole target (a scene
    // drawn into a texture, then onto the back buffer) takes the picture's memory instead, until
    // either is written.
    if (SurfaceImpl* source = WholeCopySource(from, to)) {
        target->ShareContents(*source);
        TouchDrawn(from, to);
        return;
    }
    const bool overwritten = OverwritesFirst(from, to);
    target->OwnBits(overwritten);
    const int height = target->Height();
    std::int64_t work = 0;
    for (std::size_t i = from; i < to; ++i) {
        const RECT& b = commands_[i].bounds;
        if (!IsEmptyRect(b)) work += static_cast<std::int64_t>(b.right - b.left) * (b.bottom - b.top);
    }
    // The threads wake once for the whole batch; each draws every command in its rows.
    if (threads > 1 && height >= 64 && work >= 131072) {
        const int bands = std::min(threads * 2, height / 16);
        RunBands(bands, [&](int band) {
            const int top = static_cast<int>(static_cast<std::int64_t>(height) * band / bands);
            const int bottom = static_cast<int>(static_cast<std::int64_t>(height) * (band + 1) / bands);
            const RECT rows{0, top, target->Width(), bottom};
            for (std::size_t i = from; i < to; ++i) Run(commands_[i], rows);
        });
    } else if (work >= 131072) {
        // One thread draws the batch in bands too: the target's rows stay in the cache while every
        // layer of the batch is drawn over them, instead of making a trip to memory per layer.
        // About 192 KiB of target rows: they stay in a core's L2 cache beside the texels read meanwhile.
        const int rows = std::max(16, 196608 / std::max(1, target->Pitch()));
        for (int top = 0; top < height; top += rows) {
            const RECT band{0, top, target->Width(), std::min(height, top + rows)};
            for (std::size_t i = from; i < to; ++i) Run(commands_[i], band);
        }
    } else {
        for (std::size_t i = from; i < to; ++i) Run(commands_[i], RECT{0, 0, target->Width(), height});
    }
    TouchDrawn(from, to);
    if (overwritten && target->Format() == D3DFMT_X8R8G8B8) {
        // Every pixel is written with alpha 255 once the first command has overwritten them all.
        if (CurrentFrameCacheMode() == FrameCacheMode::Verify && !target->AlphaBytesOpaque()) {
            std::fprintf(stderr, "[d3d9] frame stream: an X8R8G8B8 target drawn whole has a pixel without alpha 255\n");
            std::abort();
        }
        target->NoteAlphaBytesOpaque();
    }
}

void FrameStream::TouchDrawn(std::size_t from, std::size_t to) {
    SurfaceImpl* target = commands_[from].target;
    bool colour = false;
    SurfaceImpl* touched = nullptr;
    for (std::size_t i = from; i < to; ++i) {
        const Command& c = commands_[i];
        colour |= c.draw || (c.runFlags & D3DCLEAR_TARGET);
        if (c.depth && c.depth != touched && ((c.draw && c.setup.depthWrite) || (c.runFlags & D3DCLEAR_ZBUFFER))) {
            c.depth->Touch();
            touched = c.depth;
        }
    }
    if (colour) target->Touch();
}

void FrameStream::Execute(bool early, int threads) {
    SealDraw();
    CopyTaken();
    if (early) broken_ = true;
    std::size_t i = 0;
    while (i < commands_.size()) {
        std::size_t j = i + 1;
        // A batch is a run of commands on one target (depth rows follow the target's rows).
        while (j < commands_.size() && commands_[j].target == commands_[i].target) ++j;
        RunBatch(i, j, threads);
        i = j;
    }
    // A frame's commands stay for the next frame until it ends; a part drawn early goes, and with it
    // what it held: a stream nobody presents kept every surface and texture it had drawn from (a
    // dialog opened and closed in such a stream left its textures' memory behind, 5 MiB a time).
    if (early) {
        DropCommands();
        held_.clear();
        heldTextures_.clear();
        ++serial_;
    }
}

bool FrameStream::FindBatches(std::vector<Batch>& out) const {
    out.clear();
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        const Command& c = commands_[i];
        if (c.draw ? c.setup.depthTest || c.setup.depthWrite
                   : (c.flags & D3DCLEAR_ZBUFFER) && !Whole(c, *c.depth))  // a whole one only waits (Prepare)
            return false;
        if (!out.empty() && out.back().target == c.target) {
            out.back().to = i + 1;
            continue;
        }
        for (const Batch& b : out)
            if (b.target == c.target) return false;  // a target drawn in two runs
        bool overwritten = false;
        for (const TargetUse& t : targets_) overwritten |= t.surface == c.target && t.overwritten;
        if (!overwritten) return false;
        out.push_back(Batch{c.target, c.target->Identity(), i, i + 1, 0, {}, false});
    }
    return !out.empty();
}

namespace {

RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool Touching(const RECT& a, const RECT& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

void AddChangedRect(std::vector<RECT>& rects, RECT r) {
    if (IsEmptyRect(r)) return;
    // Rectangles that touch are merged (the result stays disjoint); too many become one.
    for (std::size_t i = 0; i < rects.size();) {
        if (Touching(rects[i], r)) {
            r = Union(rects[i], r);
            rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
        } else {
            ++i;
        }
    }
    rects.push_back(r);
    constexpr std::size_t kMostRects = 8;
    if (rects.size() > kMostRects) {
        RECT all = rects[0];
        for (const RECT& q : rects) all = Union(all, q);
        rects.assign(1, all);
    }
}

namespace {

// Where a draw can show the texels `r` of `source` (its stage's texture, one level): for sprite
// rectangles that map texels to pixels one to one (unrotated, no perspective, inside the texture),
// the same rectangle moved by the mapping with a margin for filtering; else all the draw can write.
RECT ShownTexels(const DrawSetup& s, int stage, const SurfaceImpl& source, const RECT& r, const RECT& bounds,
                 std::span<const RasterVertex* const> rects) {
    const int w = source.Width(), h = source.Height();
    if (r.left < 2 || r.top < 2 || r.right > w - 2 || r.bottom > h - 2) return bounds;  // wrapped filtering reaches across
    const int t = static_cast<int>(s.stages[stage].texCoordIndex);
    RECT shown{0, 0, 0, 0};
    for (const RasterVertex* v : rects) {
        const double x1 = v[1].x - v[0].x, y1 = v[1].y - v[0].y, x2 = v[2].x - v[0].x, y2 = v[2].y - v[0].y;
        const double det = x1 * y2 - x2 * y1;
        if (std::fabs(det) < 1e-6) return bounds;
        for (int k = 1; k < 4; ++k)
            if (v[k].rhw != v[0].rhw) return bounds;
        const double u1 = (v[1].u[t] - v[0].u[t]) * w, u2 = (v[2].u[t] - v[0].u[t]) * w;
        const double t1 = (v[1].v[t] - v[0].v[t]) * h, t2 = (v[2].v[t] - v[0].v[t]) * h;
        const double dudx = (u1 * y2 - u2 * y1) / det, dudy = (x1 * u2 - x2 * u1) / det;
        const double dvdx = (t1 * y2 - t2 * y1) / det, dvdy = (x1 * t2 - x2 * t1) / det;
        if (std::fabs(dudy) > 1e-6 || std::fabs(dvdx) > 1e-6 || std::fabs(dudx - 1) > 1e-4 || std::fabs(dvdy - 1) > 1e-4)
            return bounds;
        for (int k = 0; k < 4; ++k) {
            const double tu = v[k].u[t] * w, tv = v[k].v[t] * h;
            if (tu < -1e-3 || tu > w + 1e-3 || tv < -1e-3 || tv > h + 1e-3) return bounds;
        }
        // Texel column at pixel x: x + ox (and rows alike), to within a small drift.
        const double ox = v[0].u[t] * w - v[0].x, oy = v[0].v[t] * h - v[0].y;
        const RECT moved{static_cast<LONG>(std::floor(r.left - ox)) - 3, static_cast<LONG>(std::floor(r.top - oy)) - 3,
                         static_cast<LONG>(std::ceil(r.right - ox)) + 3, static_cast<LONG>(std::ceil(r.bottom - oy)) + 3};
        if (!IsEmptyRect(moved)) shown = IsEmptyRect(shown) ? moved : Union(shown, moved);
    }
    return Intersect(shown, bounds);
}

}  // namespace

void FrameStream::AddShownChanges(const Command& c, std::span<const Batch> earlier, std::vector<RECT>& changed) const {
    for (int i = 0; i < c.setup.stageCount; ++i) {
        TextureImpl* t = c.setup.stages[i].sampler.texture;
        if (!t) continue;
        for (const Batch& b : earlier) {
            bool read = false;
            for (UINT l = 0; l < t->Levels(); ++l) read |= t->Level(l) == b.target;
            if (!read || b.changed.empty()) continue;
            std::vector<const RasterVertex*> rects;
            for (std::uint32_t k = 0; k < c.primitiveCount; ++k) {
                const Primitive& p = primitives_[c.firstPrimitive + k];
                if (p.kind != Primitive::Rect || t->Levels() != 1) {
                    rects.clear();
                    break;
                }
                rects.push_back(&vertices_[p.first]);
            }
            for (const RECT& r : b.changed)
                AddChangedRect(changed, rects.empty() ? c.bounds : ShownTexels(c.setup, i, *b.target, r, c.bounds, rects));
        }
    }
}

bool FrameStream::ChangedSinceLast(const SurfaceImpl* back, std::vector<RECT>& changed) {
    SealDraw();
    CopyTaken();
    changed.clear();
    plan_.clear();
    if (broken_ || !last_.comparable || !FindBatches(plan_) || plan_.size() != last_.batches.size()) {
        plan_.clear();
        return false;
    }
    bool backDrawn = false;
    for (std::size_t n = 0; n < plan_.size(); ++n) {
        Batch& b = plan_[n];
        const Batch& o = last_.batches[n];
        if (b.identity != o.identity) {
            plan_.clear();
            return false;
        }
        backDrawn |= b.target == back;
        // The commands both frames begin and end the batch with are the same; the ones between
        // differ, and the same ones show what changed in the targets they read.
        const std::size_t oldCount = o.to - o.from, count = b.to - b.from, most = std::min(oldCount, count);
        auto same = [&](std::size_t oi, std::size_t ni) { return last_.commands[o.from + oi].own == commands_[b.from + ni].own; };
        std::size_t head = 0;
        while (head < most && same(head, head)) ++head;
        std::size_t tail = 0;
        while (tail < most - head && same(oldCount - 1 - tail, count - 1 - tail)) ++tail;
        const RECT whole{0, 0, b.target->Width(), b.target->Height()};
        for (std::size_t i = head; i < oldCount - tail; ++i)
            AddChangedRect(b.changed, Intersect(last_.commands[o.from + i].bounds, whole));
        for (std::size_t i = 0; i < count; ++i) {
            const Command& c = commands_[b.from + i];
            if (i >= head && i < count - tail)
                AddChangedRect(b.changed, Intersect(c.bounds, whole));
            else if (c.draw)
                AddShownChanges(c, std::span<const Batch>(plan_.data(), n), b.changed);
        }
        // A target other than the back buffer holds the last frame's picture unless someone wrote to it.
        b.held = b.target != back && b.target->Version() == o.versionAfter;
        if (b.target == back) changed = b.changed;
    }
    if (!backDrawn) plan_.clear();
    return backDrawn;
}

bool FrameStream::ExecuteIn(const SurfaceImpl* back, const std::vector<RECT>* backMissed, int threads) {
    SealDraw();
    CopyTaken();
    bool some = false;
    for (const Batch& b : plan_) {
        std::vector<RECT> areas = b.changed;
        bool known = b.held;
        if (b.target == back) {
            known = backMissed != nullptr;
            if (known)
                for (const RECT& r : *backMissed) AddChangedRect(areas, r);
        }
        std::int64_t area = 0;
        for (const RECT& r : areas) area += static_cast<std::int64_t>(r.right - r.left) * (r.bottom - r.top);
        // Past half the target the whole batch in bands costs no more.
        if (!known || area * 2 > static_cast<std::int64_t>(b.target->Width()) * b.target->Height()) {
            RunBatch(b.from, b.to, threads);
            continue;
        }
        some = true;
        Prepare(b.from, b.to);
        for (const RECT& a : areas)
            for (std::size_t i = b.from; i < b.to; ++i) Run(commands_[i], a);
        TouchDrawn(b.from, b.to);
    }
    return some;
}

std::vector<SurfaceImpl*> FrameStream::PlannedTargets() const {
    std::vector<SurfaceImpl*> out;
    for (const Batch& b : plan_) out.push_back(b.target);
    return out;
}

void FrameStream::DropCommands() {
    taken_ = 0;
    commands_.clear();
    primitives_.clear();
    vertices_.clear();
    rects_.clear();
}

void FrameStream::Discard() {
    SealDraw();
    DropCommands();
}

void FrameStream::EndFrame(bool keep) {
    SealDraw();
    if (keep && !broken_ && commands_.empty() && taken_ != 0 && taken_ == last_.commands.size()) {
        // The last frame again, not drawn: its recording and batches stand.
        for (Batch& b : last_.batches) b.versionAfter = last_.commands[b.from].target->Version();
    } else if (keep && !broken_) {
        CopyTaken();
        last_.comparable = FindBatches(last_.batches);
        for (Batch& b : last_.batches) {
            b.versionAfter = b.target->Version();
            b.changed.clear();
            b.target = nullptr;  // may be gone by the next frame: compared by identity
        }
        last_.commands.swap(commands_);
        last_.primitives.swap(primitives_);
        last_.vertices.swap(vertices_);
    } else {
        last_.commands.clear();
        last_.comparable = false;
    }
    plan_.clear();
    Discard();
    targets_.clear();
    held_.clear();
    heldTextures_.clear();
    open_ = false;
    broken_ = false;
}

}  // namespace tqd3d
