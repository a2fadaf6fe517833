// A field's quads: three per character (shadow, edge, body) from the glyph cache, gathered into
// runs that share a cache texture and drawn with one call per run.
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/TransformVertex.h"
#include "Common/TextControl/TextFieldCharTexture.h"

#include <cstdint>
#include <memory>

class CGraphics;
class CTexture;

class CTextFieldCharRender {
public:
    CTextFieldCharRender() = default;
    virtual ~CTextFieldCharRender() = default;
    CTextFieldCharRender(const CTextFieldCharRender&) = delete;
    CTextFieldCharRender& operator=(const CTextFieldCharRender&) = delete;

    struct SRun {
        std::uint16_t first = 0, end = 0;
        CTexture* texture = nullptr;
    };

    // Capacity 1..2047 characters; the run capacity is limited to it.
    HRESULT Create(std::uint32_t charCapacity, std::uint32_t runCapacity);
    void Reset();
    HRESULT PushChar(std::int32_t x, std::int32_t y, const CTextCharaImage* cell, const SGlyphPlacement* placement,
                     CTexture* texture, std::int32_t texelX, std::int32_t texelY, std::uint16_t alpha);
    HRESULT Draw(CGraphics* graphics, const RECT* viewport);
    void Release();

    std::uint32_t CharCount() const { return m_chars; }
    std::uint32_t VertexCount() const { return m_vertexCount; }
    std::uint32_t RunCount() const { return m_runCount; }
    const CTransformVertex* Vertices() const { return m_vertices.get(); }
    const SRun* Runs() const { return m_runs.get(); }

private:
    void AddQuad(std::int32_t x, std::int32_t y, const SGlyphQuad& q, std::uint32_t color, std::uint32_t planeAlpha,
                 std::uint32_t alpha, std::int32_t texelX, std::int32_t texelY, float edge);

    std::uint32_t m_charCapacity = 0, m_chars = 0;
    std::unique_ptr<CTransformVertex[]> m_vertices;
    std::uint32_t m_vertexCapacity = 0, m_vertexCount = 0;
    std::unique_ptr<SRun[]> m_runs;
    std::uint32_t m_runCapacity = 0, m_runCount = 0;
};
