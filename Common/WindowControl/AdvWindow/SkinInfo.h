// Skin records: one window of a skin (its sizes, layers and text settings), one skin (image set,
// the message and name windows, the name window's placement, fourteen wait icons, options).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/WindowControl/PolyWindowDesc.h"

// A coordinate given as a reference point plus an offset. Equality compares the two numbers, so
// different anchors are unequal even if they would land on the same spot.
struct SkinAnchor {
    std::int32_t anchor = 0;  // 0 Begin, 1 Center, 2 End
    std::int32_t offset = 0;
    bool operator==(const SkinAnchor&) const = default;
};

struct SkinTextSettings {
    std::int32_t margin[4] = {};  // left, top, right, bottom
    std::int32_t face = 0;
    // These are 16-bit fields, and SkinFormat::kMaxValue (32767) is the largest number they can
    // hold.
    std::int16_t textSize = 1, textWeight = 0, rubySize = 1, rubyWeight = 0;
    std::int16_t lineSpace = 0, lineHeight = 0, charSpace = 0, charAline = 0;  // lineHeight -1: "Default"
    bool operator==(const SkinTextSettings&) const = default;
};

// The comparison is written out because POINT has no operator==, so a defaulted one would not be
// usable. The order of the entries is that of SkinFormat::kStatusRows.
struct SkinStatusOffsets {
    POINT offsets[8] = {};  // Ready, Select, Hold, Disable, CheckedReady, CheckedSelect, CheckedHold, CheckedDisable
    bool operator==(const SkinStatusOffsets& o) const {
        for (int i = 0; i < 8; ++i)
            if (offsets[i].x != o.offsets[i].x || offsets[i].y != o.offsets[i].y) return false;
        return true;
    }
};

// Common base that lets a window keep both layer types in one list. The derived constructor sets
// kind and it must not change later, since AddLayer chooses its cast by it.
struct SkinLayer {
    explicit SkinLayer(std::int32_t k) : kind(k) {}
    // Virtual because windows delete their layers through a pointer to this base.
    virtual ~SkinLayer() = default;
    std::int32_t kind;  // 0 variable, 1 fixed
};

// AddLayer clones this with the copy constructor, so a new value member is carried along without
// further code, whereas a raw pointer member would end up shared between the copies.
struct SkinVariableLayer : SkinLayer {
    SkinVariableLayer() : SkinLayer(0) {}
    SkinAnchor margins[4];  // the frame's left, top, right and bottom edges in the window
    std::int32_t maxWidth = -1, maxHeight = -1, minWidth = -1, minHeight = -1;
    std::int32_t opacity = 0, blend = 0, image = 0;
    SkinStatusOffsets states;
    std::int32_t frame[6] = {};  // Left, Right, Top, Bottom, HCenter, VCenter
    SPolyWindowPart parts[9];    // TopLeft, TopRight, BottomLeft, BottomRight, Top, Bottom, Left, Right, Center
};

// Placed by one anchor per axis and with a single width and height, where the variable layer has
// four edge anchors, size limits and nine parts.
struct SkinFixedLayer : SkinLayer {
    SkinFixedLayer() : SkinLayer(1) {}
    SkinAnchor x, y;
    std::int32_t opacity = 0, blend = 0;
    SkinStatusOffsets states;
    std::int32_t image = 0, sourceX = 0, sourceY = 0, width = 0, height = 0;
};

struct SkinWaitIcon {
    // The low part is a number from 0 to 2, not a pair of independent bits, so mask it before
    // comparing. For example 0x212 is TextEnd (2), VCenter (0x10) and HRight (0x200).
    std::uint32_t flags = 0;  // low bits 0 Screen, 1 Window, 2 TextEnd; 0x100/0x200 H, 0x10/0x20 V
    SkinAnchor x, y;
    std::int32_t opacity = 0, blend = 0;
    std::int32_t image = 0, sourceX = 0, sourceY = 0, width = 0, height = 0;
    std::uint16_t frameCount = 0, interval = 0;
    std::int32_t dx = 0, dy = 0;
    bool operator==(const SkinWaitIcon&) const = default;
};

namespace AdvWindow {

class CSkinImageList;

// One window of a skin. It owns its layers, which is why plain copying is disabled and CopyFrom
// does the cloning.
class CWindowSkinInfo {
public:
    CWindowSkinInfo() { text_.textSize = 1, text_.rubySize = 1; }
    virtual ~CWindowSkinInfo() = default;
    CWindowSkinInfo(const CWindowSkinInfo&) = delete;
    CWindowSkinInfo& operator=(const CWindowSkinInfo&) = delete;

    // The layer is cloned, so a temporary or a stack object may be passed.
    HRESULT AddLayer(const SkinLayer* layer);
    void ClearLayers() { layers_.clear(); }
    // Layers keep the order in which they were added. The pointers inside are valid until
    // ClearLayers or CopyFrom replaces them.
    const std::vector<std::unique_ptr<SkinLayer>>& GetLayers() const { return layers_; }
    HRESULT GetTextSettings(SkinTextSettings* out) const;
    HRESULT SetTextSettings(const SkinTextSettings* in);
    // Gives direct access without a copy or a failure path, unlike GetTextSettings.
    const SkinTextSettings& TextSettings() const { return text_; }
    HRESULT GetDefaultSize(SIZE* out) const;
    HRESULT SetDefaultSize(const SIZE* size);
    HRESULT SetMinSize(const SIZE* size);
    HRESULT SetMaxSize(const SIZE* size);
    SIZE GetMinSize() const { return min_; }
    SIZE GetMaxSize() const { return max_; }
    HRESULT CopyFrom(const CWindowSkinInfo* other);

private:
    // A fresh object has 0, 0 for the limits, whereas passing null to SetMinSize or SetMaxSize
    // stores -1, -1. The two states are different, so do not treat them as one.
    SIZE max_{0, 0}, min_{0, 0}, default_{0, 0};
    std::vector<std::unique_ptr<SkinLayer>> layers_;
    SkinTextSettings text_;
};

// A whole skin without its name. Both windows are members, so the pointers returned by
// GetMessageWindow and GetNameWindow are never null and last as long as the skin.
class CSkinInfo {
public:
    CSkinInfo() = default;
    virtual ~CSkinInfo() = default;
    CSkinInfo(const CSkinInfo&) = delete;
    CSkinInfo& operator=(const CSkinInfo&) = delete;

    HRESULT SetImageSetName(const char* name);
    // The pointer is good only until the name is changed by SetImageSetName or CopyFrom.
    const char* GetImageSetName() const { return imageSet_.c_str(); }
    CWindowSkinInfo* GetMessageWindow() { return &message_; }
    CWindowSkinInfo* GetNameWindow() { return &name_; }
    const CWindowSkinInfo* GetMessageWindow() const { return &message_; }
    const CWindowSkinInfo* GetNameWindow() const { return &name_; }
    HRESULT GetNamePosition(SkinAnchor* x, SkinAnchor* y) const;
    HRESULT SetNamePosition(const SkinAnchor* x, const SkinAnchor* y);
    // LeftMargin, RightMargin, WidthMin, WidthMax, Height
    std::int32_t GetNameSize(int which) const { return nameSize_[which]; }
    // The caller must keep which between 0 and 4, following SkinFormat::kNameSizeRows; 3 is
    // WidthMax, for instance.
    void SetNameSize(int which, std::int32_t value) { nameSize_[which] = value; }
    const std::int32_t* GetNameSizes() const { return nameSize_; }
    HRESULT GetWaitIcon(bool openSet, UINT kind, SkinWaitIcon* out) const;
    HRESULT SetWaitIcon(bool openSet, UINT kind, const SkinWaitIcon* icon);
    // Points at seven icons in a row, indexed by kind without the hidden bit.
    const SkinWaitIcon* GetOpenWaitIcons() const { return icons_[0]; }
    const SkinWaitIcon* GetClosedWaitIcons() const { return icons_[1]; }
    void SetOptionFlags(DWORD flags) { options_ = flags; }
    DWORD GetOptionFlags() const { return options_; }
    HRESULT CopyFrom(const CSkinInfo* other);

private:
    std::string imageSet_;
    CWindowSkinInfo message_, name_;
    SkinAnchor nameX_, nameY_;
    std::int32_t nameSize_[5] = {};
    // The first index is the set and the second the kind, so "HiddenAuto" (0x80000003) belongs in
    // icons_[1][3].
    SkinWaitIcon icons_[2][7] = {};  // open, closed
    DWORD options_ = 0;
};

// Left incomplete in this header. The database holds it by unique_ptr, so the destructor must be
// defined where the full type is known.
struct SkinParseState;

class CSkinDatabase {
public:
    // A database entry: a skin plus its name. Copy construction works, but assignment stays
    // unavailable because the base deletes it.
    class CSkinData : public CSkinInfo {
    public:
        CSkinData() = default;
        // Throws when the copy fails.
        explicit CSkinData(const CSkinInfo& from);
        CSkinData(const CSkinData& from);
        const char* GetName() const { return name_.c_str(); }
        // The name must not be null, as it is assigned straight to a std::string.
        void SetName(const char* name) { name_ = name; }

    private:
        std::string name_;
    };

    CSkinDatabase();
    // Must stay out of line, because destroying parse_ needs the complete SkinParseState.
    ~CSkinDatabase();
    CSkinDatabase(const CSkinDatabase&) = delete;
    CSkinDatabase& operator=(const CSkinDatabase&) = delete;

    HRESULT Load(HANDLE file, DWORD size, bool binary);
    void Clear();
    CSkinData* AddSkin(const char* name, int* index);
    int FindSkinIndex(const char* name, CSkinData** skin = nullptr) const;
    int FindSkin(const char* name, CSkinData** skin) const { return FindSkinIndex(name, skin); }
    int AddImageSetName(const char* name);
    int FindImageSetName(const char* name) const;
    const char* GetImageSetName(std::size_t index) const;
    std::size_t GetImageSetCount() const { return imageSets_.size(); }
    std::size_t GetSkinCount() const { return skins_.size(); }
    // Null for an index past the end. The skin still belongs to the database and can be modified
    // through this pointer, even from a const database.
    CSkinData* GetSkin(std::size_t index) const { return index < skins_.size() ? skins_[index].get() : nullptr; }
    SkinParseState* GetParseState() const { return parse_.get(); }

private:
    // Held by pointer, so a skin keeps its address when the vector grows.
    std::vector<std::unique_ptr<CSkinData>> skins_;
    // The position of a name is also the index of its image list, so reordering these after
    // loading would pair skins with the wrong pictures.
    std::vector<std::string> imageSets_;
    CSkinInfo template_;
    std::unique_ptr<SkinParseState> parse_;
};

// The loading job fills this database on the worker, so other threads should query it only once
// AdvWindow_AreSkinsLoaded returns true.
CSkinDatabase& SkinDatabase();

}  // namespace AdvWindow

// Lookups for callers ("error" when missing).
AdvWindow::CSkinInfo* AdvWindow_FindSkin(const char* name);
int AdvWindow_FindSkinIndex(const char* name);
