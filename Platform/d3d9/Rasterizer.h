// The software rasteriser: triangles, lines and points in screen space, with Direct3D 9 rules (pixel
// centres on integer coordinates, top-left fill rule), through the fixed-function pixel pipeline
// (texture stages, alpha test, depth test, blending) into the render target.
#pragma once

#include "Platform/d3d9/DeviceImpl.h"

#include <cstdint>

namespace tqd3d {

inline constexpr int kMaxTexCoords = 8;

// A vertex after vertex processing: screen position, depth, 1/w and its attributes. Colours are
// 0..255 per channel; fog is the vertex fog factor (1 no fog, 0 all fog colour), read only when the
// draw is fogged.
struct RasterVertex {
    float x, y, z, rhw;
    float r, g, b, a;
    float u[kMaxTexCoords];
    float v[kMaxTexCoords];
    float fog;
};

struct SamplerSetup {
    const std::uint32_t* texels = nullptr;  // A8R8G8B8 view of the chosen level
    int pitch = 0;                          // in pixels
    int width = 0;
    int height = 0;
    std::uint32_t alphaForce = 0;  // ORed into each texel (formats without alpha)
    DWORD addressU = D3DTADDRESS_WRAP;
    DWORD addressV = D3DTADDRESS_WRAP;
    DWORD magFilter = D3DTEXF_POINT;
    DWORD minFilter = D3DTEXF_POINT;
    DWORD mipFilter = D3DTEXF_NONE;
    float lodBias = 0;
    DWORD maxMipLevel = 0;
    std::uint32_t border = 0;
    TextureImpl* texture = nullptr;  // for mip selection
    // Every texel of level 0 the draw samples has alpha 255 (the frame stream looked): the alpha is
    // forced as for a format without it, which lets the blends skip their alpha checks.
    bool opaqueTexels = false;
    // Every texel of level 0 the draw samples lies inside that level's pending copy (the frame stream
    // looked): they are read where the copy's source holds them.
    bool inPendingCopy = false;
};

struct StageSetup {
    DWORD colorOp, colorArg1, colorArg2, colorArg0;
    DWORD alphaOp, alphaArg1, alphaArg2, alphaArg0;
    DWORD texCoordIndex;
    bool usesTexture;
    SamplerSetup sampler;
};

struct DrawSetup {
    SurfaceImpl* target = nullptr;
    RECT clip{};  // viewport, target and scissor
    std::uint16_t* depth = nullptr;
    int depthPitch = 0;  // in values
    bool depthTest = false;
    bool depthWrite = false;
    DWORD zFunc = D3DCMP_LESSEQUAL;
    float viewMinZ = 0, viewMaxZ = 1;
    int stageCount = 0;  // stages before the first disabled one
    StageSetup stages[kMaxStages];
    std::uint32_t textureFactor = 0xFFFFFFFF;
    bool alphaTest = false;
    DWORD alphaFunc = D3DCMP_ALWAYS;
    std::uint32_t alphaRef = 0;
    bool blend = false;
    DWORD srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO, blendOp = D3DBLENDOP_ADD;
    DWORD srcBlendAlpha = D3DBLEND_ONE, destBlendAlpha = D3DBLEND_ZERO, blendOpAlpha = D3DBLENDOP_ADD;
    std::uint32_t blendFactor = 0xFFFFFFFF;
    DWORD colorWrite = 0xF;
    bool flatShade = false;
    DWORD cull = D3DCULL_NONE;
    bool lastPixel = true;
    // One stage of texture x diffuse, source-alpha blending into a 32-bit target, nothing else.
    bool modulateBlend = false;
    // The same with the additive blend (source alpha, one).
    bool modulateAdd = false;
    // No blending into a 32-bit target from one stage that gives the texture (times a diffuse that
    // must then be white: copyNeedsWhite), nothing else: texture rows are copied.
    bool copyTexture = false;
    bool copyNeedsWhite = false;
    // A constant diffuse alpha of 0 leaves the target as it is (the source's alpha is the diffuse's,
    // or modulated by it, and the blend adds nothing then).
    bool zeroAlphaKeeps = false;
    // Large primitives are split into bands for the band threads (off when the caller bands).
    bool bands = true;
    // Linear vertex fog: the stages' colour moves to the fog colour by the vertex fog factor.
    bool fog = false;
    std::uint32_t fogColor = 0;
};

// A bilinear sample of the texel grid at (u, v) (RowKernels.h samples rows of them).
std::uint32_t BilinearTexel(const SamplerSetup& s, float u, float v);
// Fills a freshly made draw set-up from the device state; false when nothing can be drawn (no target).
bool BuildDrawSetup(const DeviceState& state, SurfaceImpl* target, SurfaceImpl* depth, DrawSetup& out);

// Two triangles that together make an axis-aligned rectangle with one plane of attributes (the usual
// sprite quad): the rectangle's fourth corner (the vertex of `second` not shared), else null.
const RasterVertex* RectFourthCorner(const RasterVertex* const (&first)[3], const RasterVertex* const (&second)[3],
                                     DWORD cull);

// A triangle the rasteriser would draw nothing of for its winding alone (culled, no area, or corners
// too far out): the same test as Rasterizer::Triangle's, for the vertex processing to drop it early.
bool IsTriangleCulled(DWORD cull, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);

class LayerStack;

// A convex polygon (a triangle or a quad, corners in order) that a later draw covers with pixels that
// do not depend on what was there, within its clip: what is drawn before it is not seen there.
struct HiddenPolygon {
    int corners = 0;  // 0: none
    double x[4]{}, y[4]{};
    RECT clip{};
    // The columns [from, to) whose pixels lie inside by half a pixel or more on every row from
    // `top` to `bottom` (both included); from >= to when none.
    void Columns(int top, int bottom, std::int64_t& from, std::int64_t& to) const;
    // Twice the area, signed by the corners' turning direction.
    double DoubledArea() const;
};

// Draws into the set-up's target; the caller marks the target's contents as changed.
class Rasterizer {
public:
    // Within `clip`, the set-up's clip rectangle or a part of it (a band of rows).
    Rasterizer(const DrawSetup& setup, const RECT& clip);
    // Vertices in the order given; the winding decides culling.
    void Triangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                  const RasterVertex* rectFourth = nullptr);
    // A sprite quad pair (RectFourthCorner) is drawn as one rectangle: the same pixels, far fewer
    // spans. False when they are not such a pair; nothing is drawn then.
    bool TryRect(const RasterVertex* const (&first)[3], const RasterVertex* const (&second)[3]);
    void Line(const RasterVertex& a, const RasterVertex& b, bool lastPixel);
    void Point(const RasterVertex& a);
    // Sprite rectangles of the constant-alpha blend go to `stack` (drawn when it is flushed, before
    // anything else this rasteriser draws); not with bands (setup.bands).
    void StackLayers(LayerStack* stack) { stack_ = stack; }
    // Draws nothing: the level whose texels the rectangle `a, b, c, fourth` would copy one to one
    // into every pixel of the clip, each pixel the texel at its own place (`mask` ORed in), or null.
    SurfaceImpl* WholeCopySource(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                                 const RasterVertex& fourth, std::uint32_t* mask);
    // Draws nothing: whether the rectangle `a, b, c, fourth` reads stage `stage` in place, each pixel
    // the one texel at its own place moved by a whole offset (no filter's neighbours), and then the
    // texels its pixels in the clip read (`texels`, empty for none). What it says for the clip holds
    // for every part of the clip that the rectangle draws in.
    bool DirectTexels(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, const RasterVertex& fourth,
                      int stage, RECT* texels);
    // Sprite rectangles leave out what `hidden` covers (kept by the caller while this draws).
    void Hide(const HiddenPolygon* hidden) { hide_ = hidden; }

private:
    struct Chunk;
    struct CopyProbe {
        SurfaceImpl* source = nullptr;
        std::uint32_t mask = 0;
        int stage = -1;  // DirectTexels' question, else WholeCopySource's
        bool direct = false;
        RECT texels{0, 0, 0, 0};
    };
    void Shade(Chunk& chunk);
    void FlushLayers();
    const DrawSetup& s_;
    RECT clip_;
    LayerStack* stack_ = nullptr;
    CopyProbe* probe_ = nullptr;
    const HiddenPolygon* hide_ = nullptr;
};

}  // namespace tqd3d
