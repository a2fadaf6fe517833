// The glyph texture cache shared by the text fields of one screen or window: square textures
// packed shelf by shelf with the planes of every glyph, never evicted; a dirty cache is emptied
// and every attached field places all its glyphs again.
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/Texture.h"
#include "Common/TextControl/TextCharaImage.h"
#include "Lib/app/DebugHierarchy.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGraphics;
class CTextField;

inline constexpr HRESULT kHrGlyphCacheFull = static_cast<HRESULT>(0x80070103u);

// Where a cell's planes lie in the cache.
struct SGlyphPlacement {
    SGlyphPlaneDesc desc;
    std::uint32_t texture = 0;
    std::int32_t texelX = 0, texelY = 0;
};

class CTextFieldCharTexture : public virtual CDebugHierarchy {
public:
    CTextFieldCharTexture() = default;
    ~CTextFieldCharTexture() override;

    HRESULT Create(CGraphics* graphics, std::int32_t edge);
    void Release();
    void ResetPacking() { m_x = m_rowTop = m_rowBottom = 0; }
    // Room for w x h from the packing state, without taking it.
    bool FindRoom(std::int32_t w, std::int32_t h, std::int32_t* x, std::int32_t* y) const;
    HRESULT Upload(const CAlphaSurface& plane, std::int32_t x, std::int32_t y);

    CVTexture* Video() const { return m_video; }
    CSTexture& System() { return m_system; }
    std::int32_t Edge() const { return m_edge; }
    std::int32_t m_x = 0, m_rowTop = 0, m_rowBottom = 0;

private:
    CGraphics* m_graphics = nullptr;
    CVTexture* m_video = nullptr;
    CSTexture m_system;
    std::int32_t m_edge = 0;
};

class CTextFieldCharTextureBuffer : public virtual CDebugHierarchy {
public:
    CTextFieldCharTextureBuffer() = default;
    ~CTextFieldCharTextureBuffer() override;
    CTextFieldCharTextureBuffer(const CTextFieldCharTextureBuffer&) = delete;
    CTextFieldCharTextureBuffer& operator=(const CTextFieldCharTextureBuffer&) = delete;

    HRESULT Create(CGraphics* graphics, std::uint32_t count, const std::int32_t sizes[]);
    void Release();
    // A field bound to another cache is refused (E_FAIL); one already here answers 1.
    HRESULT AttachField(CTextField* field);
    HRESULT DetachField(CTextField* field);
    void MarkDirty() { m_dirty = true; }
    // 0 after a rebuild (or at once while one runs), 1 when nothing was dirty: every attached field
    // places all its glyphs again, then the textures go to video memory.
    HRESULT RebuildGlyphs();
    const std::vector<CTextField*>& Fields() const { return m_fields; }
    bool IsDirty() const { return m_dirty; }
    // Finds room for the combined rectangle and uploads the planes; 0x80070103 when full.
    HRESULT Place(const SGlyphPlaneDesc* desc, std::uint32_t* texture, std::int32_t texel[2]);
    CVTexture* GetTexture(std::uint32_t index) const;
    std::uint32_t GetTextureCount() const { return static_cast<std::uint32_t>(m_entries.size()); }
    HRESULT BeginUpdate();
    HRESULT EndUpdate();

protected:
    std::vector<CTextField*> m_fields;
    std::vector<std::unique_ptr<CTextFieldCharTexture>> m_entries;
    std::uint32_t m_current = 0;
    bool m_dirty = false;
    bool m_busy = false;
};
