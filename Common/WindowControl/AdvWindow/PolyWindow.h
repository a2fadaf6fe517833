// The nine-slice window frame: corners keep their size, edges and centre stretch or repeat, drawn
// as one indexed list of pre-transformed triangles from one texture, fadable, scalable about a
// pivot and switchable between state images that lie side by side in the texture.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Common/DirectGraphics/TransformVertex.h"
#include "Common/WindowControl/PolyWindowDesc.h"

class CGraphics;

inline constexpr std::uint32_t kPolyPartAbsent = 0x10000000;
enum PolyWindowSizing : std::uint32_t {
    kPolyFixed = 0,
    kPolyStretch = 1,
    kPolyWrap = 2,
    kPolyNone = 3,
};

// Where the nine parts lie: the part order of the descriptor and its column (0 left, 1 centre,
// 2 right) and row (0 top, 1 middle, 2 bottom).
inline constexpr int kPolyPartColumn[9] = {0, 2, 0, 2, 1, 1, 0, 2, 1};
inline constexpr int kPolyPartRow[9] = {0, 0, 2, 2, 0, 2, 1, 1, 1};

struct PolyWindowSlices {
    int left, centre, right;
};
// One axis: an area narrower than both borders splits between them (the first gets the smaller half).
PolyWindowSlices PolyWindow_ComputeSlices(int area, int first, int second);
// Cells of one part along one axis (mode 0 Fixed, 1 Stretch, 2 Wrap, 3 nothing).
int PolyWindow_CellCount(std::uint32_t mode, int destination, int source);

// The geometry of one frame, without a device: what a rebuild writes.
struct PolyWindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
    float pivotX = 0, pivotY = 0, scaleX = 1, scaleY = 1;
    POINT stateOffset{0, 0};
    UINT textureEdge = 1;
    D3DCOLOR color = 0xFFFFFFFFu;
};
// Appends the cells' vertices and indices; E_INVALIDARG for a part that stretches on one axis but
// has several cells on the other.
HRESULT PolyWindow_BuildGeometry(const SPolyWindowDesc& desc, const PolyWindowGeometry& g,
                                 std::vector<CTransformVertex>& vertices, std::vector<WORD>& indices);

class CPolyWindow {
public:
    enum Dirty : DWORD {
        kDirtyAlpha = 0x01,
        kDirtyBuffers = 0x02,
        kDirtyPosition = 0x04,
        kDirtySize = 0x08,
        kDirtyPivot = 0x10,
        kDirtyScale = 0x20,
        kDirtyState = 0x40,
    };

    CPolyWindow() = default;
    virtual ~CPolyWindow() = default;
    CPolyWindow(const CPolyWindow&) = delete;
    CPolyWindow& operator=(const CPolyWindow&) = delete;

    HRESULT Setup(const SPolyWindowDesc* desc);
    void SetPosition(int x, int y);
    void SetSize(int width, int height);
    void SetAlpha(BYTE alpha);
    void SetScale(float x, float y);
    void SetPivot(float x, float y);
    HRESULT SetScale(const float* xy);
    HRESULT SetPivot(const float* xy);
    HRESULT SetState(UINT index);
    int GetX() const { return x_; }
    int GetY() const { return y_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetMinWidth() const { return desc_.minWidth; }
    int GetMinHeight() const { return desc_.minHeight; }
    int GetMaxWidth() const { return desc_.maxWidth; }
    int GetMaxHeight() const { return desc_.maxHeight; }
    int GetNaturalWidth() const { return naturalWidth_; }
    int GetNaturalHeight() const { return naturalHeight_; }
    BYTE GetAlpha() const { return color_[3]; }
    DWORD GetDirty() const { return dirty_; }

    HRESULT Update();
    HRESULT Draw(CGraphics* graphics, const RECT* clip);

    UINT GetVertexCount() const { return vertexCount_; }
    UINT GetTriangleCount() const { return triangleCount_; }
    const CTransformVertex* GetVertices() const { return vertices_.data(); }
    const WORD* GetIndices() const { return indices_.data(); }
    std::size_t GetVertexCapacity() const { return vertices_.capacity(); }

private:
    HRESULT AllocBuffers();
    HRESULT Rebuild();
    PolyWindowGeometry Geometry() const;

    SPolyWindowDesc desc_{};
    std::vector<POINT> states_;
    int naturalWidth_ = 0, naturalHeight_ = 0;
    int x_ = 0, y_ = 0;
    int width_ = 0, height_ = 0;
    float pivotX_ = 0, pivotY_ = 0;
    float scaleX_ = 1, scaleY_ = 1;
    std::vector<CTransformVertex> vertices_;
    std::vector<WORD> indices_;
    UINT vertexCount_ = 0, triangleCount_ = 0;
    int blend_ = 0;
    BYTE color_[4] = {255, 255, 255, 255};
    DWORD dirty_ = 0;
    UINT state_ = 0;
    bool allocated_ = false;
    // What the vertices were last built from: a frame whose setters run every frame with the same
    // values is not built again (until Setup or a reallocation).
    PolyWindowGeometry built_;
    bool builtValid_ = false;
};
