/*
 * Maps blocks onto pages of two by two cells and keeps the pixels behind them in step. Sizes in
 * pixels are rounded up to cells, the arrangement picks a spot and an id, and that id becomes the
 * caller's handle. The cell map changes first and the pixels follow: to make room for a full block
 * the arrangement may move a half block, then calls back into the buffer, which copies the pixels
 * and rewrites the moved block's place record. Create must succeed before blocks can be allocated,
 * and a place record must outlive its block, because the arrangement keeps a pointer to it.
 */
#include "Common/AdvObject/ImageBuffer.h"

#include <new>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/PixelCopy.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/TraceLog.h"

namespace AdvObject {

namespace {
// Used while no callback is set, so that callback_ is never null and RelocateHalfBlock can call it
// unchecked.
HRESULT IgnoreRelocation(DWORD, const SRelocation*, void*) { return S_OK; }
}  // namespace

// ---- CRectArrangement ----

CRectArrangement::CRectArrangement() : callback_(IgnoreRelocation) {}

void CRectArrangement::SetRelocationCallback(RelocationCallback callback, void* user) {
    callback_ = callback ? callback : IgnoreRelocation;
    callbackUser_ = callback ? user : nullptr;
}

// Leaves the relocation callback in place. With the sizes at zero, FindFree finds nothing and
// Place refuses every position until the next Init.
void CRectArrangement::Clear() {
    cells_.clear();
    blocks_.clear();
    pages_ = width_ = height_ = 0;
    for (bool& u : used_) u = false;
}

HRESULT CRectArrangement::Init(DWORD pages, DWORD width, DWORD height) {
    if (pages == 0 || width == 0 || height == 0 || pages > 100 || width > 100 || height > 100) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    // Blocks are one or two cells wide and two tall: only 2 x 2 pages can hold them as intended.
    if (width != 2 || height != 2) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    // Comes after the checks, so refused arguments leave the current layout alone, while a failed
    // allocation below leaves it empty.
    Clear();
    try {
        cells_.assign(static_cast<std::size_t>(pages) * width * height, SCell{});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    pages_ = pages;
    width_ = width;
    height_ = height;
    return S_OK;
}

// Returns the lowest unused id without marking it; Place does that, so a failure in between costs
// no id. The limit of 100 holds however many pages there are: 100 pages have room for 200 half
// blocks, but the 101st request fails here.
HRESULT CRectArrangement::TakeId(WORD* id) const {
    for (WORD i = 0; i < kMaxBlocks; ++i) {
        if (!used_[i]) {
            *id = i;
            return S_OK;
        }
    }
    Trace(TQ_HERE, kLogError, "error");
    return kHrAtlasFull;
}

// Indexes cells_ unchecked, so the caller must make sure that the rectangle lies inside the page.
bool CRectArrangement::IsFree(DWORD page, DWORD x, DWORD y, DWORD w, DWORD h) const {
    for (DWORD j = 0; j < h; ++j)
        for (DWORD i = 0; i < w; ++i)
            if (cells_[CellIndex(page, x + i, y + j)].id != -1) return false;
    return true;
}

// Goes page by page and, within a page, column by column. In an empty atlas half blocks take page
// 0 x 0, page 0 x 1, then page 1 x 0, so low pages fill first. Finding nothing leaves the outputs
// untouched and is logged only as information, since Allocate may still make room.
HRESULT CRectArrangement::FindFree(DWORD w, DWORD h, DWORD* page, DWORD* x, DWORD* y) const {
    if (w <= width_ && h <= height_) {
        for (DWORD p = 0; p < pages_; ++p)
            for (DWORD cx = 0; cx + w <= width_; ++cx)
                for (DWORD cy = 0; cy + h <= height_; ++cy)
                    if (IsFree(p, cx, cy, w, h)) {
                        *page = p;
                        *x = cx;
                        *y = cy;
                        return S_OK;
                    }
    }
    Trace(TQ_HERE, kLogInfo, "report");
    return kHrBlockNotFound;
}

// The one place where a block is entered: used_, cells_ and blocks_ change together, and only
// after both checks have passed.
HRESULT CRectArrangement::Place(WORD id, DWORD page, DWORD x, DWORD y, DWORD w, DWORD h, void* user) {
    if (page >= pages_ || id >= kMaxBlocks || x + w > width_ || y + h > height_) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    if (used_[id] || !IsFree(page, x, y, w, h)) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrPlaceTaken;
    }
    used_[id] = true;
    for (DWORD j = 0; j < h; ++j)
        for (DWORD i = 0; i < w; ++i) cells_[CellIndex(page, x + i, y + j)] = SCell{0, 0, static_cast<SHORT>(id)};
    // Each covered cell carries the id, but only the top-left one carries the size; GetBlockSize,
    // Free and RelocateHalfBlock rely on that. Page 1, x 1, y 0 gives index 1 + 2 * (0 + 1 * 2) =
    // 5.
    const DWORD origin = CellIndex(page, x, y);
    cells_[origin].width = static_cast<BYTE>(w);
    cells_[origin].height = static_cast<BYTE>(h);
    blocks_.push_back(SBlock{origin, page, x, y, user});
    return S_OK;
}

// A full block does not fit: move one half block from page 1 or above into a free half of a lower
// page, so that its own page may become free.
HRESULT CRectArrangement::RelocateHalfBlock() {
    for (DWORD p = 1; p < pages_; ++p) {
        for (DWORD x = 0; x < width_; ++x) {
            for (DWORD y = 0; y < height_; ++y) {
                const SCell& cell = cells_[CellIndex(p, x, y)];
                // Only the top cell of a half block has size 1 x 2. Free cells, lower cells (0 x
                // 0) and full blocks (2 x 2) are passed over.
                if (cell.width != 1 || cell.height != 2) continue;
                DWORD tp = 0, tx = 0, ty = 0;
                // FindFree reports the lowest page with a free half, so tp >= p means that no
                // lower page has one.
                if (FAILED(FindFree(1, 2, &tp, &tx, &ty)) || tp >= p) {
                    Trace(TQ_HERE, kLogError, "error");
                    return kHrAtlasFull;
                }
                SBlock* block = nullptr;
                for (SBlock& b : blocks_)
                    if (b.origin == CellIndex(p, x, y)) block = &b;
                if (!block) return kHrAtlasFull;
                for (DWORD j = 0; j < 2; ++j) {
                    // The id travels with the cells, so the handle held by the block's owner stays
                    // valid after the move.
                    cells_[CellIndex(tp, tx, ty + j)] = cells_[CellIndex(p, x, y + j)];
                    cells_[CellIndex(p, x, y + j)] = SCell{};
                }
                *block = SBlock{CellIndex(tp, tx, ty), tp, tx, ty, block->user};
                const SRelocation move{1, 2, p, x, y, tp, tx, ty, block->user};
                // The map already shows the new place when the callback runs. A failing callback
                // is only reported: the move stands and the allocation goes on.
                const HRESULT hr = callback_(1, &move, callbackUser_);
                if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
                return S_OK;
            }
        }
    }
    Trace(TQ_HERE, kLogError, "error");
    return kHrAtlasFull;
}

// Looks for a free spot first and moves a half block only for the sake of a full one. Example with
// two pages: halves A and B fill page 0, C stands on page 1, then B is freed. A full block finds
// no empty page, so C moves to page 0, x 1, and the full block gets page 1.
HRESULT CRectArrangement::Allocate(DWORD w, DWORD h, void* user, WORD* outId) {
    if (!outId) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    if ((w != 1 && w != 2) || h != 2) {
        Trace(TQ_HERE, kLogError, "error");
        return E_NOTIMPL;
    }
    WORD id = 0;
    HRESULT hr = TakeId(&id);
    if (FAILED(hr)) return hr;
    DWORD page = 0, x = 0, y = 0;
    hr = FindFree(w, h, &page, &x, &y);
    if (hr == kHrBlockNotFound) {
        // A half block fails only when no column is free on any page, and moving blocks cannot
        // change that.
        if (w != 2) return kHrAtlasFull;
        if (FAILED(hr = RelocateHalfBlock())) return hr;
        // At most one half block is moved per call. If its old page still holds another half, this
        // search fails too and the move is not undone.
        if (FAILED(FindFree(w, h, &page, &x, &y))) return kHrAtlasFull;
    } else if (FAILED(hr)) {
        return ReportHResult(TQ_HERE, hr);
    }
    if (FAILED(hr = Place(id, page, x, y, w, h, user))) return hr;
    *outId = id;
    return S_OK;
}

// Neither searches nor relocates: the block goes exactly where asked or the call fails. A full
// block fits only at x 0, as 1 + 2 exceeds the page width. The id is the lowest free one, so a
// block put back in its saved place may get a different handle.
HRESULT CRectArrangement::PlaceAt(DWORD page, DWORD x, DWORD y, DWORD w, DWORD h, void* user, WORD* outId) {
    if (!outId) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    if ((w != 1 && w != 2) || h != 2) {
        Trace(TQ_HERE, kLogError, "error");
        return E_NOTIMPL;
    }
    WORD id = 0;
    HRESULT hr = TakeId(&id);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = Place(id, page, x, y, w, h, user))) return hr;
    *outId = id;
    return S_OK;
}

// An unknown id gives S_FALSE, which counts as success in FAILED() tests. A freed id can be handed
// out again at once, so a handle kept after this call may later name another block.
HRESULT CRectArrangement::Free(WORD id) {
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        const SCell& origin = cells_[it->origin];
        if (origin.id != static_cast<SHORT>(id) || id >= kMaxBlocks) continue;
        // Copied out first, since origin refers to a cell that the loop below resets.
        const DWORD w = origin.width, h = origin.height;
        for (DWORD j = 0; j < h; ++j)
            for (DWORD i = 0; i < w; ++i) cells_[CellIndex(it->page, it->x + i, it->y + j)] = SCell{};
        blocks_.erase(it);
        used_[id] = false;
        return S_OK;
    }
    return S_FALSE;
}

HRESULT CRectArrangement::GetBlockSize(WORD id, DWORD* w, DWORD* h) const {
    for (const SBlock& b : blocks_) {
        if (cells_[b.origin].id != static_cast<SHORT>(id)) continue;
        *w = cells_[b.origin].width;
        *h = cells_[b.origin].height;
        return S_OK;
    }
    return kHrBlockNotFound;
}

// Each output is optional. kNoBlock matches nothing: as a SHORT it becomes -1, while the origin
// cell of a listed block holds an id from 0 to 99.
HRESULT CRectArrangement::GetBlock(WORD id, DWORD* originCell, DWORD* page, DWORD* x, DWORD* y) const {
    for (const SBlock& b : blocks_) {
        if (cells_[b.origin].id != static_cast<SHORT>(id)) continue;
        if (originCell) *originCell = b.origin;
        if (page) *page = b.page;
        if (x) *x = b.x;
        if (y) *y = b.y;
        return S_OK;
    }
    Trace(TQ_HERE, kLogError, "error");
    return kHrBlockNotFound;
}

// ---- CImageBuffer ----

CImageBuffer::CImage::~CImage() {
    // The texture goes back while the surface attached to it still exists. The graphics object is
    // used here, so it must outlive the image.
    if (texture && graphics) graphics->DeleteVTexture(texture);
    texture = nullptr;
    copy.reset();
}

// A failure halfway needs no clean-up here: graphics is stored first, so the destructor can hand
// back a texture that was already created.
HRESULT CImageBuffer::CImage::Create(CGraphics* g, UINT edge) {
    graphics = g;
    HRESULT hr = g->CreateVTexture(&texture, edge, 1, static_cast<D3DFORMAT>(0), false, nullptr);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    copy.reset(new (std::nothrow) CSTexture());
    if (!copy) return E_OUTOFMEMORY;
    if (FAILED(hr = copy->Create(g, edge, static_cast<D3DFORMAT>(0)))) return ReportHResult(TQ_HERE, hr);
    if (FAILED(hr = texture->AttachSurface(copy.get()))) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

CImageBuffer::~CImageBuffer() { Release(); }

// Destroys the page textures along with the block list, so handles, rectangles and page pointers
// obtained earlier become invalid.
void CImageBuffer::Release() {
    pages_.clear();
    arrangement_.Clear();
    pageCount_ = cellSize_ = cellsPerSide_ = cellsPerPage_ = totalCells_ = 0;
}

// a is the cell size in pixels, b the cells per page side and c the page count. The check admits b
// up to 10, but arrangement_.Init accepts only 2.
HRESULT CImageBuffer::Create(CGraphics* graphics, DWORD a, DWORD b, DWORD c) {
    if (!graphics || a == 0 || b == 0 || c == 0 || c > kMaxPages || b > kMaxCellsPerSide) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    // The page edge is the smallest power of two that holds all cells: two cells of 100 pixels
    // need 200 and get 256, so the last 56 pixels stay unused. The product is taken in 64 bits so
    // that it cannot overflow, and edge may reach 2^32, which the check after the loop refuses.
    const unsigned long long side = static_cast<unsigned long long>(a) * b;
    unsigned long long edge = 1;
    while (edge < side && edge <= 0x80000000ull) edge <<= 1;
    if (edge < side || edge > 0x80000000ull) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    // Arguments refused above leave the old atlas intact; from here on a failure leaves no atlas
    // at all.
    Release();
    try {
        for (DWORD i = 0; i < c; ++i) pages_.push_back(std::make_unique<CImage>());
    } catch (const std::bad_alloc&) {
        Trace(TQ_HERE, kLogError, "error");
        pages_.clear();
        return E_OUTOFMEMORY;
    }
    for (auto& page : pages_) {
        const HRESULT hr = page->Create(graphics, static_cast<UINT>(edge));
        if (FAILED(hr)) {
            pages_.clear();
            return hr;
        }
    }
    const HRESULT hr = arrangement_.Init(c, b, b);
    if (FAILED(hr)) {
        pages_.clear();
        return ReportHResult(TQ_HERE, hr);
    }
    arrangement_.SetRelocationCallback(OnRelocation, this);
    pageCount_ = c;
    cellSize_ = a;
    cellsPerSide_ = b;
    cellsPerPage_ = b * b;
    totalCells_ = c * b * b;
    return S_OK;
}

// Rounds up: with 100-pixel cells, 100 pixels give 1 and 101 give 2. Zero pixels still take one
// cell, so for ordinary sizes a result of 0 means that no atlas has been created.
DWORD CImageBuffer::GetCellCount(DWORD pixels) const {
    if (cellSize_ == 0) {
        Trace(TQ_HERE, kLogError, "error");
        return 0;
    }
    return pixels == 0 ? 1 : (pixels + cellSize_ - 1) / cellSize_;
}

// Right and bottom are exclusive: with 100-pixel cells a half block at x 1 gives left 100, top 0,
// right 200, bottom 200.
bool CImageBuffer::CellsToPixels(DWORD x, DWORD y, DWORD w, DWORD h, RECT* out) const {
    if (w == 0 || h == 0 || x + w > cellsPerSide_ || y + h > cellsPerSide_ || !out) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    const LONG c = static_cast<LONG>(cellSize_);
    *out = RECT{static_cast<LONG>(x) * c, static_cast<LONG>(y) * c, static_cast<LONG>(x + w) * c,
                static_cast<LONG>(y + h) * c};
    return true;
}

HRESULT CImageBuffer::BlockCells(DWORD pixelWidth, DWORD pixelHeight, DWORD* w, DWORD* h) const {
    *w = GetCellCount(pixelWidth);
    *h = GetCellCount(pixelHeight);
    if (*w == 0 || *w > cellsPerSide_) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    // A request of one row is raised to the fixed block height: with 100-pixel cells, 150 x 80
    // pixels become 2 x 2 cells. Three rows or more are refused.
    if (*h == 1) *h = 2;
    if ((*w != 1 && *w != 2) || *h != 2) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CImageBuffer::AllocateBlock(DWORD pixelWidth, DWORD pixelHeight, SBlockPlace* place, WORD* handle) {
    return Allocate(pixelWidth, pixelHeight, place, handle, false);
}

// Here place is input: its page and cell position say where the block must go, whereas
// AllocateBlock overwrites them with the spot it found.
HRESULT CImageBuffer::AllocateBlockAt(DWORD pixelWidth, DWORD pixelHeight, SBlockPlace* place, WORD* handle) {
    return Allocate(pixelWidth, pixelHeight, place, handle, true);
}

// The place record is the block's user value: a relocation writes the block's new place into it.
HRESULT CImageBuffer::Allocate(DWORD pixelWidth, DWORD pixelHeight, SBlockPlace* place, WORD* handle, bool at) {
    if (!place || !handle) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    DWORD w = 0, h = 0;
    HRESULT hr = BlockCells(pixelWidth, pixelHeight, &w, &h);
    if (FAILED(hr)) return hr;
    WORD id = kNoBlock;
    if (at) {
        if (FAILED(hr = arrangement_.PlaceAt(place->page, place->x, place->y, w, h, place, &id))) return hr;
    } else {
        // May move another block and rewrite that block's place record before it returns.
        if (FAILED(hr = arrangement_.Allocate(w, h, place, &id))) return ReportHResult(TQ_HERE, hr);
        DWORD page = 0, x = 0, y = 0;
        if (FAILED(hr = arrangement_.GetBlock(id, nullptr, &page, &x, &y))) return ReportHResult(TQ_HERE, hr);
        *place = SBlockPlace{page, static_cast<WORD>(x), static_cast<WORD>(y)};
    }
    *handle = id;
    return S_OK;
}

HRESULT CImageBuffer::FreeBlock(WORD handle) {
    if (handle == kNoBlock) return S_OK;
    const HRESULT hr = arrangement_.Free(handle);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : hr;
}

// The texture remains the property of its page. Ask again after allocating a full block, since
// that may have moved this one to another page and rectangle.
HRESULT CImageBuffer::GetBlockImage(WORD handle, CVTexture** texture, RECT* rect) const {
    if (!texture || !rect) {
        Trace(TQ_HERE, kLogError, "error");
        return S_OK;
    }
    DWORD origin = 0, page = 0, x = 0, y = 0, w = 0, h = 0;
    HRESULT hr = arrangement_.GetBlock(handle, &origin, &page, &x, &y);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Needs no check, as GetBlock has just found the same id.
    arrangement_.GetBlockSize(handle, &w, &h);
    RECT pixels{};
    if (page >= pages_.size() || !CellsToPixels(x, y, w, h, &pixels)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    *texture = pages_[page]->texture;
    *rect = pixels;
    return S_OK;
}

// Gives a borrowed pointer that lasts until Release, which Create calls as well, or null for a
// page out of range.
CSTexture* CImageBuffer::GetPageSurface(DWORD page) const {
    return page < pages_.size() ? pages_[page]->copy.get() : nullptr;
}

CVTexture* CImageBuffer::GetPageTexture(DWORD page) const { return page < pages_.size() ? pages_[page]->texture : nullptr; }

HRESULT CImageBuffer::BeginUpdateAll() {
    for (auto& page : pages_) {
        const HRESULT hr = page->texture ? page->texture->BeginUpdate() : S_OK;
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    return S_OK;
}

HRESULT CImageBuffer::EndUpdateAll() {
    for (auto& page : pages_) {
        const HRESULT hr = page->texture ? page->texture->EndUpdate() : S_OK;
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    return S_OK;
}

// Moves the pixels of a relocated half block between the pages' system copies; the target page
// shows them after its next upload.
HRESULT CImageBuffer::OnRelocation(DWORD event, const SRelocation* info, void* user) {
    if (event != 1 || !info) return S_OK;
    auto* self = static_cast<CImageBuffer*>(user);
    RECT source{}, target{};
    if (!self->CellsToPixels(info->sourceX, info->sourceY, info->width, info->height, &source) ||
        !self->CellsToPixels(info->targetX, info->targetY, info->width, info->height, &target)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    CSTexture* from = self->GetPageSurface(info->sourcePage);
    CSTexture* to = self->GetPageSurface(info->targetPage);
    if (from && to) {
        // With 100-pixel cells, a move from page 1, x 0 to page 0, x 1 copies the rectangle (0, 0,
        // 100, 200) to position (100, 0).
        const HRESULT hr = GsCopyTextureToTexture(to->GetD3DObject(), target.left, target.top, from->GetD3DObject(), &source);
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    // This is the record the owner passed to Allocate, so the owner learns of the move simply by
    // reading it again.
    if (auto* place = static_cast<SBlockPlace*>(info->user))
        *place = SBlockPlace{info->targetPage, static_cast<WORD>(info->targetX), static_cast<WORD>(info->targetY)};
    return S_OK;
}

}  // namespace AdvObject
