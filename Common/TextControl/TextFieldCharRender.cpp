/*
 * Collects the quads of a field's characters in one preallocated vertex array and draws them
 * through Direct3D 9. Create reserves the space and must come first, PushChar appends characters,
 * Draw sends them to the device and Reset empties the batch for the next one. Consecutive
 * characters on the same texture share a run, which is a range of vertices drawn in one call.
 * Drawing does not consume the batch, so it can be repeated. Texture pointers are borrowed and
 * must stay valid until the last Draw.
 */
#include "Common/TextControl/TextFieldCharRender.h"

#include "Common/DirectGraphics/BlendFunc.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr std::uint32_t kMaxChars = 2048;
// Three quads of two triangles with three vertices each: 3 * 2 * 3 = 18. At 2047 characters that
// makes 36846 vertices, which fits the 16-bit indices in SRun.
constexpr std::uint32_t kVerticesPerChar = 18;

// COLORREF 0x00BBGGRR with an alpha to ARGB.
D3DCOLOR ToArgb(std::uint32_t colorRef, std::uint32_t alpha) {
    // Swaps red and blue: colour 0x00112233 with alpha 0xFF becomes 0xFF332211. The alpha must not
    // exceed 255, or its upper bits are shifted out.
    return (alpha << 24) | ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}

}  // namespace

HRESULT CTextFieldCharRender::Create(std::uint32_t charCapacity, std::uint32_t runCapacity) {
    // Checked before Release, so a rejected call leaves the existing buffers usable.
    if (charCapacity == 0 || charCapacity >= kMaxChars || runCapacity == 0)
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    Release();
    // A run is opened only for a character, so more runs than characters could never be filled.
    runCapacity = std::min(runCapacity, charCapacity);
    m_vertices.reset(new (std::nothrow) CTransformVertex[charCapacity * kVerticesPerChar]);
    m_runs.reset(new (std::nothrow) SRun[runCapacity]);
    if (!m_vertices || !m_runs) {
        Release();
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    m_charCapacity = charCapacity;
    m_vertexCapacity = charCapacity * kVerticesPerChar;
    m_runCapacity = runCapacity;
    Reset();
    return S_OK;
}

void CTextFieldCharRender::Reset() {
    m_chars = 0;
    m_vertexCount = 0;
    m_runCount = 0;
}

void CTextFieldCharRender::Release() {
    m_vertices.reset();
    m_runs.reset();
    m_charCapacity = m_chars = 0;
    m_vertexCapacity = m_vertexCount = 0;
    m_runCapacity = m_runCount = 0;
}

// Writes without checks of its own: PushChar must already have tested the capacity and opened a
// run. An empty quad adds nothing, so a character may use fewer than 18 vertices.
void CTextFieldCharRender::AddQuad(std::int32_t x, std::int32_t y, const SGlyphQuad& q, std::uint32_t color,
                                   std::uint32_t planeAlpha, std::uint32_t alpha, std::int32_t texelX,
                                   std::int32_t texelY, float edge) {
    if (q.width <= 0) return;
    const float left = std::floor(static_cast<float>(x + q.x)), top = std::floor(static_cast<float>(y + q.y));
    const float right = std::floor(left + static_cast<float>(q.width)), bottom = std::floor(top + static_cast<float>(q.height));
    // Texel positions are divided by one edge length for both axes, which needs a square texture.
    // With texelX 64, slotX 16 and edge 256, u0 is 80 / 256 = 0.3125.
    const float u0 = static_cast<float>(texelX + q.slotX) / edge, v0 = static_cast<float>(texelY + q.slotY) / edge;
    const float u1 = static_cast<float>(texelX + q.slotX + q.width) / edge;
    const float v1 = static_cast<float>(texelY + q.slotY + q.height) / edge;
    // Both alphas are capped at 255 and multiplied: 128 and 128 give 16384 / 255 = 64.
    const D3DCOLOR c = ToArgb(color, std::min(planeAlpha, 255u) * std::min(alpha, 255u) / 255u);
    // Direct3D 9 puts pixel centres at whole coordinates and texel centres at halves; moving the
    // quad by half a pixel maps each texel onto exactly one pixel and keeps the text sharp.
    const CTransformVertex lt{left - 0.5f, top - 0.5f, 0.0f, 1.0f, c, u0, v0};
    const CTransformVertex rt{right - 0.5f, top - 0.5f, 0.0f, 1.0f, c, u1, v0};
    const CTransformVertex lb{left - 0.5f, bottom - 0.5f, 0.0f, 1.0f, c, u0, v1};
    const CTransformVertex rb{right - 0.5f, bottom - 0.5f, 0.0f, 1.0f, c, u1, v1};
    CTransformVertex* v = &m_vertices[m_vertexCount];
    v[0] = lt;
    v[1] = rt;
    v[2] = lb;
    v[3] = rt;
    v[4] = rb;
    v[5] = lb;
    m_vertexCount += 6;
    m_runs[m_runCount - 1].end = static_cast<std::uint16_t>(m_runs[m_runCount - 1].end + 6);
}

HRESULT CTextFieldCharRender::PushChar(std::int32_t x, std::int32_t y, const CTextCharaImage* cell,
                                       const SGlyphPlacement* placement, CTexture* texture, std::int32_t texelX,
                                       std::int32_t texelY, std::uint16_t alpha) {
    if (!cell || !placement || !texture) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (m_chars >= m_charCapacity) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // Only the last run is compared, so textures in the order A, B, A take three runs. This keeps
    // the drawing order equal to the order of the pushes.
    if (m_runCount == 0 || m_runs[m_runCount - 1].texture != texture) {
        if (m_runCount >= m_runCapacity) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        const auto start = static_cast<std::uint16_t>(m_vertexCount);
        m_runs[m_runCount++] = SRun{start, start, texture};
    }
    ++m_chars;
    const SGlyphStyle& s = cell->Style();
    const float edge = static_cast<float>(std::max<UINT>(1, texture->GetWidth()));
    // Later quads cover earlier ones, so the shadow goes in first and the body last.
    AddQuad(x, y, placement->desc.shadow, s.shadowColor, s.shadowAlpha, alpha, texelX, texelY, edge);
    AddQuad(x, y, placement->desc.edge, s.edgeColor, s.edgeAlpha, alpha, texelX, texelY, edge);
    AddQuad(x, y, placement->desc.body, s.color, 255, alpha, texelX, texelY, edge);
    return S_OK;
}

HRESULT CTextFieldCharRender::Draw(CGraphics* graphics, const RECT* viewport) {
    if (!graphics) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    IDirect3DDevice9* device = graphics->GetDevice();
    if (!device) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    device->SetVertexShader(nullptr);
    device->SetFVF(CTransformVertex::kFVF);
    if (GsBlendFunc::IBlendFuncBase* blend = GetGsBlendFunc(GsBlendFunc::kNormal)) {
        blend->SetRenderStates(device, 1);
        blend->SetStageStates(device, 0);
    }
    SetCommon2DStates(device);
    if (HRESULT hr = SetViewportRect(device, viewport); FAILED(hr)) return hr;
    for (std::uint32_t i = 0; i < m_runCount; ++i) {
        const SRun& run = m_runs[i];
        if (run.end <= run.first) continue;
        device->SetTexture(0, run.texture->GetD3DObject());
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (run.end - run.first) / 3u, &m_vertices[run.first],
                                sizeof(CTransformVertex));
        // The device holds a reference to a bound texture; unbinding drops it once the run is
        // drawn.
        device->SetTexture(0, nullptr);
    }
    return S_OK;
}
