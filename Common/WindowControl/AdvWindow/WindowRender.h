// One skinned window: an ordered stack of layers built from a skin's window description, stretched
// frames fitted to the window rectangle and fixed images anchored in it, faded as one.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "Common/WindowControl/AdvWindow/PolyWindow.h"
#include "Common/WindowControl/AdvWindow/SkinInfo.h"

class CGraphics;
class CTexture;

// Along [begin, end]: Begin gives begin + offset, Center the middle + offset, End end + offset;
// another anchor logs "error" and counts from begin.
int AdvWindow_ResolveAnchor(int begin, int end, const SkinAnchor& anchor);

namespace AdvWindow {

class CSkinVTextureList;

// Common face of the two layer kinds. Layout has to run before Draw, because it works out the
// place and opacity that Draw uses.
class CWindowLayerRender {
public:
    virtual ~CWindowLayerRender() = default;
    // Tells a caller walking GetLayers which of the two concrete classes an entry is.
    virtual bool IsFixed() const = 0;
    virtual HRESULT Draw(CGraphics* graphics, const RECT* clip) = 0;
    // Takes both opacities; the layer's own selector decides which one it uses.
    virtual HRESULT Layout(POINT position, SIZE size, int baseOpacity, int frameOpacity) = 0;
};

// An image drawn at its own size: the window's size moves it but does not stretch it.
class CWindowRender_FixedLayer final : public CWindowLayerRender {
public:
    HRESULT Setup(const SkinFixedLayer* layer, CTexture* texture);
    bool IsFixed() const override { return true; }
    HRESULT Draw(CGraphics* graphics, const RECT* clip) override;
    HRESULT Layout(POINT position, SIZE size, int baseOpacity, int frameOpacity) override;
    POINT GetPosition() const { return {x_, y_}; }
    int GetAlpha() const { return alpha_; }

private:
    SkinAnchor xAnchor_, yAnchor_;
    int opacitySelect_ = 0, blend_ = 0;
    SkinStatusOffsets states_;
    // Borrowed from the skin's texture list and not released here.
    CTexture* texture_ = nullptr;
    RECT source_{};
    int x_ = 0, y_ = 0;
    // -1 means not laid out yet; Draw treats it as 0.
    int alpha_ = -1;
};

// A frame whose four edges are each anchored to the window, so it grows and shrinks with it.
class CWindowRender_VariableLayer final : public CWindowLayerRender {
public:
    HRESULT Setup(const SkinVariableLayer* layer, CTexture* texture);
    bool IsFixed() const override { return false; }
    HRESULT Draw(CGraphics* graphics, const RECT* clip) override;
    HRESULT Layout(POINT position, SIZE size, int baseOpacity, int frameOpacity) override;
    const CPolyWindow& GetFrame() const { return frame_; }

private:
    CPolyWindow frame_;
    // Left, top, right, bottom.
    SkinAnchor margins_[4];
    int opacitySelect_ = 0, blend_ = 0;
};

// Owns its layers but not the texture list. Setters may be called in any order and as often as
// needed, since the work waits for the next Layout.
class CWindowRender {
public:
    // Bits collected by the setters and cleared together by a successful Layout.
    enum Dirty : DWORD { kDirtyPosition = 0x01, kDirtySize = 0x02, kDirtyOpacity = 0x04 };

    CWindowRender() = default;
    virtual ~CWindowRender() { Clear(); }
    CWindowRender(const CWindowRender&) = delete;
    CWindowRender& operator=(const CWindowRender&) = delete;

    HRESULT Build(const CWindowSkinInfo* description, CSkinVTextureList* textures);
    HRESULT SetPosition(const POINT* point);
    HRESULT SetSize(const SIZE* size);
    void SetOpacity(UINT opacity);
    HRESULT Layout();
    HRESULT Draw(CGraphics* graphics, const RECT* clip);
    void Clear();

    const std::vector<std::unique_ptr<CWindowLayerRender>>& GetLayers() const { return layers_; }
    UINT GetOpacity() const { return opacity_; }
    POINT GetPosition() const { return position_; }
    SIZE GetSize() const { return size_; }
    DWORD GetDirty() const { return dirty_; }

private:
    std::vector<std::unique_ptr<CWindowLayerRender>> layers_;
    CSkinVTextureList* textures_ = nullptr;
    DWORD dirty_ = 0;
    POINT position_{0, 0};
    SIZE size_{0, 0};
    // Player's window opacity at the last Layout. The setting has no dirty bit, so a change is
    // noticed by comparing with this; Build puts it back to -1.
    int userSeen_ = -1;
    int frameOpacity_ = 255;
    // From 0 to 256, where 256 leaves the player's setting unchanged: 256 * 200 >> 8 = 200.
    UINT opacity_ = 256;
};

}  // namespace AdvWindow
