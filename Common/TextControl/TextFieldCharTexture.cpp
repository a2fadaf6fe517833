/*
 * Packs glyph images into a list of square textures shared by several text fields. Each texture is
 * filled in rows from left to right; pixels are written to a staging surface and copied to the
 * video texture at the end of a rebuild. Single glyphs are not removed: attaching or detaching a
 * field marks the cache dirty, and RebuildGlyphs then resets all packing and forces an update of
 * the attached fields so that glyphs are placed anew. Fields and cache point at each other, so
 * both sides of the binding change together.
 */
#include "Common/TextControl/TextFieldCharTexture.h"

#include "Common/DirectGraphics/ChannelMask.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/TextControl/TextField.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <cstring>
#include <new>

CTextFieldCharTexture::~CTextFieldCharTexture() { Release(); }

HRESULT CTextFieldCharTexture::Create(CGraphics* graphics, std::int32_t edge) {
    Release();
    if (!graphics || edge < 1) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HRESULT hr = m_system.Create(graphics, static_cast<UINT>(edge), static_cast<D3DFORMAT>(0));
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    CVTexture* video = nullptr;
    hr = graphics->CreateVTexture(&video, static_cast<UINT>(edge), 1, m_system.GetFormat(), false, "CTextFieldCharTexture");
    if (FAILED(hr)) {
        m_system.Release();
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    hr = video->AttachSurface(&m_system);
    if (FAILED(hr)) {
        graphics->DeleteVTexture(video);
        m_system.Release();
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    // Stored only after every step has succeeded; until then the failure paths above undo their
    // own work, and the object stays empty.
    m_graphics = graphics;
    m_video = video;
    m_edge = edge;
    ResetPacking();
    return S_OK;
}

void CTextFieldCharTexture::Release() {
    if (m_video && m_graphics) m_graphics->DeleteVTexture(m_video);
    m_video = nullptr;
    m_graphics = nullptr;
    m_system.Release();
    m_edge = 0;
    ResetPacking();
}

// Looks for a position without changing the packing. With edge 256, m_x 240, m_rowTop 0 and
// m_rowBottom 18, a 30 by 20 glyph finds only 16 texels left in the row, so it goes to (0, 18),
// the start of the next one.
bool CTextFieldCharTexture::FindRoom(std::int32_t w, std::int32_t h, std::int32_t* x, std::int32_t* y) const {
    const std::int32_t e = m_edge;
    if (e - m_x >= w) {
        // When the width fits but the height does not, a new row cannot help, since it would start
        // at m_rowBottom, no higher than this one.
        if (e - m_rowTop < h) return false;
        *x = m_x;
        *y = m_rowTop;
        return true;
    }
    if (e < w || e - m_rowBottom < h) return false;
    *x = 0;
    *y = m_rowBottom;
    return true;
}

HRESULT CTextFieldCharTexture::Upload(const CAlphaSurface& plane, std::int32_t x, std::int32_t y) {
    const std::int32_t w = static_cast<std::int32_t>(plane.GetWidth()), h = static_cast<std::int32_t>(plane.GetHeight());
    SFormatMasks masks{};
    if (!GetFormatChannelMasks(m_system.GetFormat(), &masks) || masks.bytesPerPixel == 0)
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    BYTE loss[4], pos[4], width[4];
    const DWORD channel[4] = {masks.red, masks.green, masks.blue, masks.alpha};
    for (int i = 0; i < 4; ++i) GetChannelShiftAndBits(channel[i], masks.bytesPerPixel, &loss[i], &pos[i], &width[i]);
    // Colour channels are filled completely and the glyph's coverage goes into alpha alone, so the
    // vertex colour decides the tint when drawing. A channel with loss 4 gets 255 >> 4 = 15, its
    // largest value.
    DWORD white = 0;
    for (int i = 0; i < 3; ++i) white |= (static_cast<DWORD>(255u >> loss[i]) << pos[i]) & channel[i];
    RECT r{x, y, x + w, y + h};
    void* bits = nullptr;
    INT pitch = 0;
    HRESULT hr = m_system.LockRectChecked(0, &r, 0, &bits, &pitch);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    const BYTE* src = plane.GetData();
    const INT sp = plane.GetPitch();
    const DWORD bpp = masks.bytesPerPixel;
    for (std::int32_t row = 0; row < h; ++row) {
        BYTE* dst = static_cast<BYTE*>(bits) + static_cast<ptrdiff_t>(row) * pitch;
        const BYTE* cover = src + static_cast<ptrdiff_t>(row) * sp;
        if (bpp == 4 && masks.alpha == 0xFF000000u) {
            // The alpha byte is the top one: a constant shift, which the loop vectorises with.
            auto* px = reinterpret_cast<DWORD*>(dst);
            // Coverage 0x80 gives 0x80FFFFFF when the colour channels take up the lower three
            // bytes.
            for (std::int32_t c = 0; c < w; ++c) px[c] = white | (static_cast<DWORD>(cover[c]) << 24);
            continue;
        }
        for (std::int32_t c = 0; c < w; ++c) {
            // Coverage is cut down to the alpha channel's precision: with loss 4 and position 12,
            // 0xFF becomes 0xF and then 0xF000.
            const DWORD v = white | ((static_cast<DWORD>(cover[c] >> loss[3]) << pos[3]) & masks.alpha);
            std::memcpy(dst + c * bpp, &v, bpp);
        }
    }
    hr = m_system.UnlockRect(0);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    return S_OK;
}

CTextFieldCharTextureBuffer::~CTextFieldCharTextureBuffer() { Release(); }

HRESULT CTextFieldCharTextureBuffer::Create(CGraphics* graphics, std::uint32_t count, const std::int32_t sizes[]) {
    Release();
    if (!graphics || count == 0 || !sizes) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    try {
        m_entries.reserve(count);
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        auto entry = std::make_unique<CTextFieldCharTexture>();
        HRESULT hr = entry->Create(graphics, sizes[i]);
        if (FAILED(hr)) {
            Release();
            return TraceHr(hr, TQ_HERE, kLogError, "error");
        }
        m_entries.push_back(std::move(entry));
    }
    m_current = 0;
    m_dirty = true;
    m_busy = false;
    return S_OK;
}

HRESULT CTextFieldCharTextureBuffer::Place(const SGlyphPlaneDesc* desc, std::uint32_t* texture, std::int32_t texel[2]) {
    if (!desc || !texture || !texel) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The search starts at the current texture and only moves forward, so space left in earlier
    // ones stays unused until the next rebuild.
    for (std::uint32_t i = m_current; i < m_entries.size(); ++i) {
        CTextFieldCharTexture& e = *m_entries[i];
        std::int32_t x = 0, y = 0;
        if (!e.FindRoom(desc->width, desc->height, &x, &y)) continue;
        e.m_x = x;
        e.m_rowTop = y;
        // The planes are laid side by side from x, each one moving the cursor by its own width.
        // The caller's width has to cover their sum and its height the tallest plane, because
        // FindRoom tested just those two numbers.
        for (std::uint32_t p = 0; p < desc->planeCount && p < 3; ++p) {
            const CAlphaSurface* plane = desc->planes[p];
            if (!plane) continue;
            HRESULT hr = e.Upload(*plane, e.m_x, e.m_rowTop);
            if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
            e.m_x += static_cast<std::int32_t>(plane->GetWidth());
        }
        // The row is as deep as its tallest glyph: heights 18 and then 20 put the next row 20
        // texels below this row's top.
        e.m_rowBottom = std::max(e.m_rowBottom, e.m_rowTop + desc->height);
        m_current = i;
        *texture = i;
        texel[0] = x;
        texel[1] = y;
        return S_OK;
    }
    return TraceHr(kHrGlyphCacheFull, TQ_HERE, kLogError, "error");
}

void CTextFieldCharTextureBuffer::Release() {
    m_dirty = true;
    // Fields are unbound before the list is cleared, so none keeps a pointer to a cache that has
    // let go of it.
    for (CTextField* field : m_fields) field->SetCharTextureBuffer(nullptr);
    m_fields.clear();
    m_entries.clear();
    m_current = 0;
}

HRESULT CTextFieldCharTextureBuffer::AttachField(CTextField* field) {
    if (!field) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (field->GetCharTextureBuffer() == this) return S_FALSE;
    if (field->GetCharTextureBuffer()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    m_dirty = true;
    m_fields.push_back(field);
    field->SetCharTextureBuffer(this);
    return S_OK;
}

HRESULT CTextFieldCharTextureBuffer::DetachField(CTextField* field) {
    if (!field || !field->GetCharTextureBuffer()) return S_OK;
    if (field->GetCharTextureBuffer() != this) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    auto it = std::find(m_fields.begin(), m_fields.end(), field);
    if (it == m_fields.end()) return S_OK;
    m_dirty = true;
    field->SetCharTextureBuffer(nullptr);
    m_fields.erase(it);
    return S_OK;
}

HRESULT CTextFieldCharTextureBuffer::RebuildGlyphs() {
    // Reports success while a rebuild is running, so a call made from within a field's Update does
    // not start a second one.
    if (m_busy) return S_OK;
    if (!m_dirty) return S_FALSE;
    for (auto& e : m_entries) e->ResetPacking();
    m_current = 0;
    m_busy = true;
    HRESULT hr = S_OK;
    // Update must not attach or detach fields here, since changing m_fields would invalidate this
    // loop's iterator.
    for (CTextField* field : m_fields) {
        hr = field->Update(true);
        if (FAILED(hr)) break;
    }
    for (auto& e : m_entries) {
        if (FAILED(hr)) break;
        hr = e->Video()->UpdateFromSurface(false);
    }
    // Cleared on failure too, or later calls would return at once. The dirty flag stays set in
    // that case, so the next call tries the whole rebuild again.
    m_busy = false;
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    m_dirty = false;
    return S_OK;
}

CVTexture* CTextFieldCharTextureBuffer::GetTexture(std::uint32_t index) const {
    if (index >= m_entries.size()) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    return m_entries[index]->Video();
}

HRESULT CTextFieldCharTextureBuffer::BeginUpdate() {
    if (m_entries.empty()) return kHrNoDevice;
    HRESULT result = S_OK;
    // Carries on after a failure so that every texture gets its call; the last failing code is
    // returned. EndUpdate works the same way.
    for (auto& e : m_entries)
        if (HRESULT hr = e->Video()->BeginUpdate(); FAILED(hr)) result = hr;
    return result;
}

HRESULT CTextFieldCharTextureBuffer::EndUpdate() {
    if (m_entries.empty()) return kHrNoDevice;
    HRESULT result = S_OK;
    for (auto& e : m_entries)
        if (HRESULT hr = e->Video()->EndUpdate(); FAILED(hr)) result = hr;
    return result;
}
