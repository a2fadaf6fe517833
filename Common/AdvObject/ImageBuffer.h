// The texture atlas of the scene objects: square pages (a video texture with a system-memory copy)
// cut into square cells, and the cell allocator that hands out blocks one or two cells wide and
// two cells tall, places saved blocks back, and frees a whole page for a full block by moving one
// half block to a lower page.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "Lib/app/DebugHierarchy.h"

class CGraphics;
class CSTexture;
class CVTexture;

namespace AdvObject {

inline constexpr HRESULT kHrAtlasFull = static_cast<HRESULT>(0x80070103u);      // no id or place left
inline constexpr HRESULT kHrBlockNotFound = static_cast<HRESULT>(0x80070490u);  // unknown id / no place
inline constexpr HRESULT kHrPlaceTaken = static_cast<HRESULT>(0x80071392u);
inline constexpr WORD kNoBlock = 0xFFFF;
inline constexpr DWORD kMaxBlocks = 100;

// Where a block stands: page and cell position of its top-left cell.
struct SBlockPlace {
    DWORD page = 0;
    WORD x = 0;
    WORD y = 0;
};

// What the relocation callback hears (event 1): sizes and positions in cells.
struct SRelocation {
    DWORD width, height;
    DWORD sourcePage, sourceX, sourceY;
    DWORD targetPage, targetX, targetY;
    void* user;
};
using RelocationCallback = HRESULT (*)(DWORD event, const SRelocation* info, void* callbackUser);

class CRectArrangement {
public:
    CRectArrangement();
    virtual ~CRectArrangement() = default;

    HRESULT Init(DWORD pages, DWORD width, DWORD height);
    HRESULT Allocate(DWORD width, DWORD height, void* user, WORD* outId);
    HRESULT PlaceAt(DWORD page, DWORD x, DWORD y, DWORD width, DWORD height, void* user, WORD* outId);
    HRESULT Free(WORD id);
    HRESULT GetBlock(WORD id, DWORD* originCell, DWORD* page, DWORD* x, DWORD* y) const;
    HRESULT GetBlockSize(WORD id, DWORD* width, DWORD* height) const;
    void SetRelocationCallback(RelocationCallback callback, void* user);
    void Clear();

private:
    struct SCell {
        BYTE width = 0;
        BYTE height = 0;
        SHORT id = -1;
    };
    struct SBlock {
        DWORD origin, page, x, y;
        void* user;
    };

    DWORD CellIndex(DWORD page, DWORD x, DWORD y) const { return x + width_ * (y + page * height_); }
    HRESULT TakeId(WORD* id) const;
    bool IsFree(DWORD page, DWORD x, DWORD y, DWORD w, DWORD h) const;
    HRESULT FindFree(DWORD w, DWORD h, DWORD* page, DWORD* x, DWORD* y) const;
    HRESULT Place(WORD id, DWORD page, DWORD x, DWORD y, DWORD w, DWORD h, void* user);
    HRESULT RelocateHalfBlock();

    std::vector<SCell> cells_;
    DWORD pages_ = 0;
    DWORD width_ = 0;
    DWORD height_ = 0;
    std::vector<SBlock> blocks_;
    bool used_[kMaxBlocks] = {};
    RelocationCallback callback_;
    void* callbackUser_ = nullptr;
};

class CImageBuffer : public virtual CDebugHierarchy {
public:
    static constexpr DWORD kMaxPages = 100;
    static constexpr DWORD kMaxCellsPerSide = 10;

    CImageBuffer() = default;
    ~CImageBuffer() override;
    CImageBuffer(const CImageBuffer&) = delete;
    CImageBuffer& operator=(const CImageBuffer&) = delete;

    HRESULT Create(CGraphics* graphics, DWORD cellSize, DWORD cellsPerSide, DWORD pageCount);
    void Release();
    HRESULT AllocateBlock(DWORD pixelWidth, DWORD pixelHeight, SBlockPlace* place, WORD* handle);
    HRESULT AllocateBlockAt(DWORD pixelWidth, DWORD pixelHeight, SBlockPlace* place, WORD* handle);
    HRESULT FreeBlock(WORD handle);
    // The page's video texture and the block's pixel rectangle.
    HRESULT GetBlockImage(WORD handle, CVTexture** texture, RECT* rect) const;
    // The page's system copy, which objects fill before they upload it.
    CSTexture* GetPageSurface(DWORD page) const;
    CVTexture* GetPageTexture(DWORD page) const;
    bool CellsToPixels(DWORD x, DWORD y, DWORD w, DWORD h, RECT* out) const;
    DWORD GetCellCount(DWORD pixels) const;
    HRESULT BeginUpdateAll();
    HRESULT EndUpdateAll();

    DWORD GetPageCount() const { return pageCount_; }
    DWORD GetCellSize() const { return cellSize_; }
    DWORD GetCellsPerSide() const { return cellsPerSide_; }
    DWORD GetTotalCells() const { return totalCells_; }
    bool IsCreated() const { return totalCells_ != 0; }

    class CImage {
    public:
        CImage() = default;
        virtual ~CImage();
        CImage(const CImage&) = delete;
        CImage& operator=(const CImage&) = delete;
        HRESULT Create(CGraphics* graphics, UINT edge);

        CGraphics* graphics = nullptr;
        CVTexture* texture = nullptr;  // handed back to the graphics object
        std::unique_ptr<CSTexture> copy;
    };

private:
    HRESULT BlockCells(DWORD pixelWidth, DWORD pixelHeight, DWORD* w, DWORD* h) const;
    HRESULT Allocate(DWORD pixelWidth, DWORD pixelHeight, SBlockPlace* place, WORD* handle, bool at);
    static HRESULT OnRelocation(DWORD event, const SRelocation* info, void* buffer);

    std::vector<std::unique_ptr<CImage>> pages_;
    DWORD pageCount_ = 0;
    DWORD cellSize_ = 0;
    DWORD cellsPerSide_ = 0;
    DWORD cellsPerPage_ = 0;
    DWORD totalCells_ = 0;
    CRectArrangement arrangement_;
};

}  // namespace AdvObject
