/*
 * Draws a skinned window as a grid of three by three parts cut from one texture, each part fixed,
 * stretched or tiled. Setup checks and stores the description; the setters store values and mark
 * them dirty. Draw calls Update, which reserves room for the largest size when needed and then
 * lets Rebuild turn the current geometry into vertices and indices held in memory. Unchanged
 * geometry is not built again. Setup has to succeed before Draw, and the texture must stay alive
 * while the window uses it.
 */
#include "Common/WindowControl/AdvWindow/PolyWindow.h"

#include <algorithm>
#include <cmath>

#include "Common/DirectGraphics/BlendFunc.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

struct Cell {
    int start, end;    // destination pixels
    int uStart, uEnd;  // texels
};

// The cells of one part along one axis; the far border is cut from its source start, others from their end.
void BuildCells(std::uint32_t mode, int count, int start, int destination, int source, int sourcePos, bool farSide,
                std::vector<Cell>& out) {
    out.clear();
    if (mode == kPolyStretch) {
        out.push_back({start, start + destination, sourcePos, sourcePos + source});
        return;
    }
    const int limit = start + destination;
    for (int k = 0; k < count; ++k) {
        Cell c{start + k * source, start + (k + 1) * source, sourcePos, sourcePos + source};
        // The last tile is cut where it passes the limit: tiles of 20 over 50 pixels from 100
        // leave a third cell of 140 to 150. With source position 8 it takes texels 8 to 18, or 18
        // to 28 on the far side, which keeps the outer edge of the border intact.
        if (c.end > limit) {
            const int over = c.end - limit;
            c.end = limit;
            if (farSide) c.uStart += over;
            else c.uEnd -= over;
        }
        out.push_back(c);
    }
}

// Equal geometries build the same vertices (the floats compare as values: +0 and -0 give the same sums).
bool SameGeometry(const PolyWindowGeometry& a, const PolyWindowGeometry& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.pivotX == b.pivotX &&
           a.pivotY == b.pivotY && a.scaleX == b.scaleX && a.scaleY == b.scaleY && a.stateOffset.x == b.stateOffset.x &&
           a.stateOffset.y == b.stateOffset.y && a.textureEdge == b.textureEdge && a.color == b.color;
}

// The slices run left, right, top, bottom, centre width, centre height, so the centre does not sit
// between its neighbours.
int SourceColumn(const SPolyWindowDesc& d, int column) { return column == 0 ? d.slices[0] : column == 1 ? d.slices[4] : d.slices[1]; }
int SourceRow(const SPolyWindowDesc& d, int row) { return row == 0 ? d.slices[2] : row == 1 ? d.slices[5] : d.slices[3]; }

}  // namespace

// Splits a length into border, centre and border. With borders of 30 and 20, a length of 100 gives
// 30, 50 and 20, while 25 is too short and gives 12, 0 and 13, so the parts still add up.
PolyWindowSlices PolyWindow_ComputeSlices(int area, int first, int second) {
    if (area < first + second) {
        const int a = area / 2;
        return {a, 0, area - a};
    }
    return {first, area - first - second, second};
}

int PolyWindow_CellCount(std::uint32_t mode, int destination, int source) {
    switch (mode & 3) {
    case kPolyFixed:
    case kPolyStretch:
        return 1;
    case kPolyWrap:
        if (destination <= 0 || source <= 0) return 1;
        // Rounds up so a partial tile gets a cell of its own: 50 over 20 gives 3.
        return (destination + source - 1) / source;
    default:
        return 0;
    }
}

// Appends to the vectors, so the caller empties them first. After a failure they may hold some of
// the parts.
HRESULT PolyWindow_BuildGeometry(const SPolyWindowDesc& d, const PolyWindowGeometry& g,
                                 std::vector<CTransformVertex>& vertices, std::vector<WORD>& indices) {
    const int ox = g.x + d.inset[0], oy = g.y + d.inset[1];
    const PolyWindowSlices cols = PolyWindow_ComputeSlices(g.width - d.inset[0] - d.inset[2], d.slices[0], d.slices[1]);
    const PolyWindowSlices rows = PolyWindow_ComputeSlices(g.height - d.inset[1] - d.inset[3], d.slices[2], d.slices[3]);
    const int colStart[3] = {ox, ox + cols.left, ox + cols.left + cols.centre};
    const int colSize[3] = {cols.left, cols.centre, cols.right};
    const int rowStart[3] = {oy, oy + rows.left, oy + rows.left + rows.centre};
    const int rowSize[3] = {rows.left, rows.centre, rows.right};
    // Both u and v are divided by this one edge, so the coordinates suit a square texture; 1
    // replaces zero to avoid dividing by it.
    const float edge = static_cast<float>(g.textureEdge ? g.textureEdge : 1);
    // Scales around the pivot, which is counted from the window's corner and lands on the window's
    // position: at x 100, pivot 50 and scale 2, pixel 150 goes to 100 and pixel 170 to 140. The
    // half pixel then lines texels up with pixels, as Direct3D 9 needs.
    auto tx = [&](int x) { return static_cast<float>(g.x) + (static_cast<float>(x - g.x) - g.pivotX) * g.scaleX - 0.5f; };
    auto ty = [&](int y) { return static_cast<float>(g.y) + (static_cast<float>(y - g.y) - g.pivotY) * g.scaleY - 0.5f; };
    std::vector<Cell> across, down;
    for (int i = 0; i < 9; ++i) {
        const SPolyWindowPart& p = d.parts[i];
        const int col = kPolyPartColumn[i], row = kPolyPartRow[i];
        const int dw = colSize[col], dh = rowSize[row], sw = SourceColumn(d, col), sh = SourceRow(d, row);
        if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || (p.flags & kPolyPartAbsent)) continue;
        // Bits 0 and 1 hold the horizontal mode, bits 4 and 5 the vertical one.
        const std::uint32_t hm = p.flags & 3, vm = p.flags >> 4 & 3;
        const int nc = PolyWindow_CellCount(hm, dw, sw), nr = PolyWindow_CellCount(vm, dh, sh);
        if (nc == 0 || nr == 0) continue;
        // A stretched axis is accepted only while the other axis has a single cell.
        if ((hm == kPolyStretch && nr != 1) || (vm == kPolyStretch && nc != 1))
            return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        BuildCells(hm, nc, colStart[col], dw, sw, p.sourceX + g.stateOffset.x, col == 2, across);
        BuildCells(vm, nr, rowStart[row], dh, sh, p.sourceY + g.stateOffset.y, row == 2, down);
        for (const Cell& r : down) {
            for (const Cell& c : across) {
                // The index type is 16-bit, so this relies on the limit AllocBuffers puts on the
                // cell count.
                const WORD base = static_cast<WORD>(vertices.size());
                const float x0 = tx(c.start), x1 = tx(c.end), y0 = ty(r.start), y1 = ty(r.end);
                const float u0 = c.uStart / edge, u1 = c.uEnd / edge, v0 = r.uStart / edge, v1 = r.uEnd / edge;
                vertices.push_back({x0, y0, 0.5f, 1.0f, g.color, u0, v0});
                vertices.push_back({x1, y0, 0.5f, 1.0f, g.color, u1, v0});
                vertices.push_back({x0, y1, 0.5f, 1.0f, g.color, u0, v1});
                vertices.push_back({x1, y1, 0.5f, 1.0f, g.color, u1, v1});
                // Two triangles with the same winding share the diagonal between corners 1 and 2.
                for (int k : {0, 1, 2, 1, 3, 2}) indices.push_back(static_cast<WORD>(base + k));
            }
        }
    }
    return S_OK;
}

// The checks come before the first change to a member, so a refused description leaves the window
// as it was.
HRESULT CPolyWindow::Setup(const SPolyWindowDesc* desc) {
    if (!desc || !desc->texture) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    for (int v : desc->slices)
        if (v < 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    for (const SPolyWindowPart& p : desc->parts)
        if (p.sourceX < 0 || p.sourceY < 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // Summed wide: the slices are not negative, but their int sum could wrap.
    const std::int64_t wideW = std::int64_t{desc->slices[0]} + desc->slices[1] + desc->slices[4];
    const std::int64_t wideH = std::int64_t{desc->slices[2]} + desc->slices[3] + desc->slices[5];
    if (wideW > kLayoutValueLimit || wideH > kLayoutValueLimit) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const int nw = static_cast<int>(wideW), nh = static_cast<int>(wideH);
    // A negative minimum means the natural size, the sum of the slices; a negative maximum means
    // 800 by 600, or the minimum where that is larger. Slices of 20, 20 and 60 give a width range
    // of 100 to 800.
    const int minW = desc->minWidth < 0 ? nw : desc->minWidth, minH = desc->minHeight < 0 ? nh : desc->minHeight;
    const int maxW = desc->maxWidth < 0 ? std::max(minW, 800) : desc->maxWidth;
    const int maxH = desc->maxHeight < 0 ? std::max(minH, 600) : desc->maxHeight;
    if (maxW < minW || maxH < minH) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    states_.assign(desc->stateOffsets, desc->stateOffsets + (desc->stateOffsets ? desc->stateCount : 0));
    desc_ = *desc;
    // Points at the window's own copy, so the caller's array need not outlive this call.
    desc_.stateOffsets = states_.empty() ? nullptr : states_.data();
    desc_.stateCount = static_cast<std::uint32_t>(states_.size());
    desc_.minWidth = minW;
    desc_.minHeight = minH;
    desc_.maxWidth = maxW;
    desc_.maxHeight = maxH;
    naturalWidth_ = nw;
    naturalHeight_ = nh;
    state_ = 0;
    builtValid_ = false;
    // The position bit is needed too: with the buffer bit alone, Update would allocate but not
    // rebuild.
    dirty_ |= kDirtyBuffers | kDirtyPosition;
    return S_OK;
}

void CPolyWindow::SetPosition(int x, int y) {
    x_ = x;
    y_ = y;
    dirty_ |= kDirtyPosition;
}

void CPolyWindow::SetSize(int width, int height) {
    // The inner max keeps the bounds in order, since std::clamp is undefined when the lower one
    // exceeds the upper.
    width_ = std::clamp(width, desc_.minWidth, std::max(desc_.minWidth, desc_.maxWidth));
    height_ = std::clamp(height, desc_.minHeight, std::max(desc_.minHeight, desc_.maxHeight));
    dirty_ |= kDirtySize;
}

void CPolyWindow::SetAlpha(BYTE alpha) {
    color_[3] = alpha;
    dirty_ |= kDirtyAlpha;
}

void CPolyWindow::SetScale(float x, float y) {
    scaleX_ = x;
    scaleY_ = y;
    dirty_ |= kDirtyScale;
}

void CPolyWindow::SetPivot(float x, float y) {
    // Pivots are rounded down to whole pixels: 10.7 becomes 10 and -0.5 becomes -1.
    pivotX_ = std::floor(x);
    pivotY_ = std::floor(y);
    dirty_ |= kDirtyPivot;
}

HRESULT CPolyWindow::SetScale(const float* xy) {
    if (!xy) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    SetScale(xy[0], xy[1]);
    return S_OK;
}

HRESULT CPolyWindow::SetPivot(const float* xy) {
    if (!xy) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    SetPivot(xy[0], xy[1]);
    return S_OK;
}

HRESULT CPolyWindow::SetState(UINT index) {
    // Without state offsets even index 0 is refused.
    if (index >= states_.size()) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    state_ = index;
    dirty_ |= kDirtyState;
    return S_OK;
}

// Counts the cells at the maximum size, so the reserve also covers later changes of size. Nine
// single cells need 36 vertices and 54 indices.
HRESULT CPolyWindow::AllocBuffers() {
    const PolyWindowSlices cols = PolyWindow_ComputeSlices(desc_.maxWidth, desc_.slices[0], desc_.slices[1]);
    const PolyWindowSlices rows = PolyWindow_ComputeSlices(desc_.maxHeight, desc_.slices[2], desc_.slices[3]);
    const int colSize[3] = {cols.left, cols.centre, cols.right};
    const int rowSize[3] = {rows.left, rows.centre, rows.right};
    std::size_t cells = 0;
    for (int i = 0; i < 9; ++i) {
        const std::uint32_t f = desc_.parts[i].flags;
        const int col = kPolyPartColumn[i], row = kPolyPartRow[i];
        cells += static_cast<std::size_t>(PolyWindow_CellCount(f & 3, colSize[col], SourceColumn(desc_, col))) *
                 static_cast<std::size_t>(PolyWindow_CellCount(f >> 4 & 3, rowSize[row], SourceRow(desc_, row)));
    }
    if (cells == 0) cells = 1;
    // Indices are 16-bit.
    if (cells * 4 > 0x10000) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    // Swapping with an empty vector frees the old storage, which clear would keep.
    std::vector<CTransformVertex>().swap(vertices_);
    std::vector<WORD>().swap(indices_);
    vertices_.reserve(cells * 4);
    indices_.reserve(cells * 6);
    vertexCount_ = triangleCount_ = 0;
    builtValid_ = false;
    allocated_ = true;
    dirty_ &= ~kDirtyBuffers;
    return S_OK;
}

PolyWindowGeometry CPolyWindow::Geometry() const {
    PolyWindowGeometry g;
    g.x = x_;
    g.y = y_;
    g.width = width_;
    g.height = height_;
    g.pivotX = pivotX_;
    g.pivotY = pivotY_;
    g.scaleX = scaleX_;
    g.scaleY = scaleY_;
    if (state_ < states_.size()) g.stateOffset = states_[state_];
    g.textureEdge = desc_.texture->GetWidth();
    return g;
}

HRESULT CPolyWindow::Rebuild() {
    if (!allocated_ || !desc_.texture) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    GsBlendFunc::IBlendFuncBase* func = GetGsBlendFunc(static_cast<DWORD>(blend_));
    if (!func) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    PolyWindowGeometry g = Geometry();
    func->PackColor(&g.color, color_[0], color_[1], color_[2], color_[3]);
    if (builtValid_ && SameGeometry(g, built_)) {
        // Keeps only the buffer bit and drops the others, as the vertices already match.
        dirty_ &= kDirtyBuffers;
        return S_OK;
    }
    // Cleared before building so a failed attempt is not taken for current geometry later; the
    // dirty bits also remain, and the next Update tries again.
    builtValid_ = false;
    vertices_.clear();
    indices_.clear();
    vertexCount_ = triangleCount_ = 0;
    const HRESULT hr = PolyWindow_BuildGeometry(desc_, g, vertices_, indices_);
    if (FAILED(hr)) {
        vertices_.clear();
        indices_.clear();
        return hr;
    }
    vertexCount_ = static_cast<UINT>(vertices_.size());
    triangleCount_ = static_cast<UINT>(indices_.size() / 3);
    built_ = g;
    builtValid_ = true;
    dirty_ &= kDirtyBuffers;
    return S_OK;
}

HRESULT CPolyWindow::Update() {
    HRESULT hr = S_OK;
    // Buffers come first because Rebuild refuses to run without them.
    if ((dirty_ & kDirtyBuffers) && FAILED(hr = AllocBuffers())) return hr;
    if (dirty_ & ~kDirtyBuffers) return Rebuild();
    return S_OK;
}

HRESULT CPolyWindow::Draw(CGraphics* graphics, const RECT* clip) {
    if (!graphics) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HRESULT hr = Update();
    if (FAILED(hr)) return hr;
    if (triangleCount_ == 0) return S_OK;
    IDirect3DDevice9* device = graphics->GetDevice();
    GsBlendFunc::IBlendFuncBase* func = GetGsBlendFunc(static_cast<DWORD>(blend_));
    if (!device || !func) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // The vertices are already in screen space, so the fixed-function path takes them without a
    // vertex shader.
    device->SetVertexShader(nullptr);
    device->SetFVF(CTransformVertex::kFVF);
    device->SetTexture(0, desc_.texture->GetD3DObject());
    func->SetRenderStates(device, color_[3]);
    func->SetStageStates(device, 0);
    SetCommon2DStates(device);
    if (clip && FAILED(hr = SetViewportRect(device, clip))) {
        device->SetTexture(0, nullptr);
        return TraceHr(hr, TQ_HERE, kLogError, "error : hr=0x%08x", static_cast<unsigned>(hr));
    }
    hr = device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, vertexCount_, triangleCount_, indices_.data(),
                                        D3DFMT_INDEX16, vertices_.data(), sizeof(CTransformVertex));
    // Unbound before the result is checked, so the device keeps no reference to the texture after
    // a failed draw either.
    device->SetTexture(0, nullptr);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error : hr=0x%08x", static_cast<unsigned>(hr));
    return S_OK;
}
