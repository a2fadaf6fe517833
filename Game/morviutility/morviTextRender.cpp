/*
 * Draws strings and numbers as rows of textured quads. For a string, a temporary text field
 * rasterises each character into its own glyph texture, and CMrvTextRender gives each resulting
 * cell a quad. For a number, glyph textures are cut from one picture and the value is laid out in
 * slots that pick them by glyph index. In both cases Draw gives the quads one shared position,
 * angle and scale and varies only their pivots, so the row turns and grows as a single piece. Text
 * must be built, or digits laid out, before drawing.
 */
#include "Game/morviutility/morviTextRender.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Lib/app/TextUtil.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The glyph format is read at this moment; a later change of the setting does not reach
// descriptions already made.
STextFieldDesc MrvDefaultTextDesc() {
    STextFieldDesc d;
    d.glyphFormat = static_cast<BYTE>(g_GameSystemInf.GetGlyphFormat());
    return d;
}

// ---- one character --------------------------------------------------------------------------

CMrvCharTexResource::CMrvCharTexResource() = default;
CMrvCharTexResource::~CMrvCharTexResource() { Release(); }

// Clearing cell_ matters as well as freeing the texture: Create relies on these zeros when it
// fails part-way.
void CMrvCharTexResource::Release() {
    if (glyphs_) glyphs_->Release();
    glyphs_.reset();
    cell_ = {};
    edge_ = 0;
}

CTexture* CMrvCharTexResource::GetTexture() const { return glyphs_ ? glyphs_->GetTexture(0) : nullptr; }

HRESULT CMrvCharTexResource::Create(const char* character, const STextFieldDesc& desc) {
    Release();
    // Two bytes hold one double-byte character. strncpy adds no terminator when both are used, so
    // the next line writes it.
    std::strncpy(character_, character, 2);
    character_[2] = 0;
    size_ = desc.size;
    // An edge needs room for a second image beside the body plus its own thickness. Size 24 with
    // edges of 2 needs 24 + 26 = 50 and gets a 64-texel texture; without an edge 24 gets 32.
    const LONG margin = (desc.effects & kMrvTextEdge) ? desc.size + std::max(desc.edgeX, desc.edgeY) : 0;
    edge_ = static_cast<LONG>(NextPowerOfTwo(static_cast<DWORD>(desc.size + margin)));
    // A failure leaves the character an empty cell: it draws nothing.
    glyphs_ = std::make_unique<CTextFieldCharTextureBuffer>();
    const std::int32_t sizes[] = {edge_};
    CTextField field;
    HRESULT hr = field.Create(&g_Graphics, nullptr, nullptr, 0, desc.lineHeight);
    if (SUCCEEDED(hr)) hr = field.SetSize(800, 600);
    if (SUCCEEDED(hr)) hr = glyphs_->Create(&g_Graphics, 1, sizes);
    if (SUCCEEDED(hr)) hr = glyphs_->AttachField(&field);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    STextParam p;
    p.text = character_;
    p.faceId = desc.face;
    p.fontHeight = desc.size;
    p.fontWeight = desc.weight;
    p.style.color = desc.color;
    // Only the shadow and edge bits are passed on; other effect bits are masked out.
    p.style.flags = desc.effects & (kMrvTextShadow | kMrvTextEdge);
    p.style.quality = desc.glyphFormat;
    p.style.shadowX = desc.shadowDx;
    p.style.shadowY = desc.shadowDy;
    p.style.shadowColor = desc.shadowColor;
    p.style.shadowAlpha = desc.shadowAlpha;
    p.style.edgeX = desc.edgeX;
    p.style.edgeY = desc.edgeY;
    p.style.edgeColor = desc.edgeColor;
    p.style.edgeAlpha = desc.edgeAlpha;
    STextGlyphDesc g;
    // g has room for one glyph, so n starts at 1. It is tested again below because the line may
    // yield none.
    std::uint32_t n = 1;
    hr = field.SetText(&p);
    if (SUCCEEDED(hr)) hr = field.UpdateGlyphs(true);
    if (SUCCEEDED(hr)) hr = field.GetLineGlyphs(0, &n, &g, nullptr, nullptr);
    if (SUCCEEDED(hr) && n >= 1) {
        cell_.cellWidth = g.advance;
        cell_.cellHeight = g.height;
        // Offsets are stored relative to the cell's origin so that Draw can add them to its
        // running width: a body at 5 in a cell starting at 3 gives 2.
        cell_.bodyX = g.body.x - g.x;
        cell_.bodyY = g.body.y - g.y;
        cell_.bodyWidth = g.body.width;
        cell_.bodyHeight = g.body.height;
        cell_.texelX = g.body.texelX;
        cell_.texelY = g.body.texelY;
        cell_.edgeX = g.edge.x - g.x;
        cell_.edgeY = g.edge.y - g.y;
        cell_.edgeWidth = g.edge.width;
        cell_.edgeHeight = g.edge.height;
        cell_.edgeTexelX = g.edge.texelX;
        cell_.edgeTexelY = g.edge.texelY;
    } else if (FAILED(hr)) {
        // The failure is only logged. cell_ keeps its zeros, so the character has no width and
        // does not move the ones after it.
        TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    // The field is local while glyphs_ outlives this call, so the two must be separated before the
    // field goes.
    glyphs_->DetachField(&field);
    field.Clear();
    field.Release();
    return S_OK;
}

// ---- the string ---------------------------------------------------------------------------

void CMrvStrTexResource::Release() {
    chars_.reset();
    text_.reset();
    length_ = 0;
}

// Works in two passes over a private copy of the text: count the characters, then create them.
// Null text is treated as empty and leaves a length of zero.
HRESULT CMrvStrTexResource::Build(const STextFieldDesc& desc) {
    Release();
    const char* src = desc.text ? desc.text : "";
    const std::size_t bytes = std::strlen(src);
    text_.reset(new (std::nothrow) char[bytes + 1]);
    if (!text_) return E_OUTOFMEMORY;
    std::memcpy(text_.get(), src, bytes + 1);
    DWORD count = 0;
    // A lead byte and its follower count as one character: under code page 932 the bytes 82 A0 41
    // make two. A lead byte at the very end counts alone.
    for (std::size_t i = 0; i < bytes; ++i, ++count)
        if (IsDBCSLeadByte(static_cast<BYTE>(text_[i])) && i + 1 < bytes) ++i;
    size_ = desc.size;
    if (count == 0) return S_OK;
    chars_.reset(new (std::nothrow) CMrvCharTexResource[count]);
    if (!chars_) return E_OUTOFMEMORY;
    // Set only once the array exists, so the length never promises characters that were not
    // allocated.
    length_ = count;
    std::size_t at = 0;
    for (DWORD c = 0; c < count; ++c) {
        char one[3] = {text_[at], 0, 0};
        // This split must stay the same as the counting loop's, or the index would run out of step
        // with the text.
        if (IsDBCSLeadByte(static_cast<BYTE>(text_[at])) && at + 1 < bytes) one[1] = text_[++at];
        ++at;
        // The result is not checked, so one failed character leaves an empty cell and the rest of
        // the string is still built.
        chars_[c].Create(one, desc);
    }
    return S_OK;
}

// ---- the text renderer --------------------------------------------------------------------

CMrvTextRender::CMrvTextRender() : desc_(MrvDefaultTextDesc()) {}

void CMrvTextRender::Release() {
    // The quads go first because they hold plain pointers to textures owned by strings_.
    chars_.reset();
    if (strings_) strings_->Release();
    strings_.reset();
}

// Effects, colours and face stay as they were. The text pointer need only be valid during the
// call, since the characters are rasterised before it returns.
void CMrvTextRender::SetText(const char* text, WORD size, WORD weight) {
    Release();
    desc_.text = text;
    desc_.size = size;
    desc_.weight = weight;
    Build();
}

// The description must bring its text along, as the earlier pointer is not kept; null text leaves
// the renderer empty.
void CMrvTextRender::SetFont(const STextFieldDesc& desc) {
    Release();
    desc_ = desc;
    Build();
}

void CMrvTextRender::Build() {
    strings_.reset(new (std::nothrow) CMrvStrTexResource);
    if (!strings_) return;
    strings_->Build(desc_);
    desc_.text = nullptr;  // read only while building
    const DWORD n = strings_->GetLength();
    if (n == 0) return;
    chars_.reset(new (std::nothrow) CMrvCharRender[n]);
    if (!chars_) {
        // Drops the string's length to zero so that it does not outnumber the missing quads.
        strings_->Release();
        return;
    }
    for (DWORD i = 0; i < n; ++i) {
        CMrvCharTexResource* r = strings_->GetCharResource(i);
        chars_[i].SetTexture(r->GetTexture());
        chars_[i].SetCellInfo(r->CellInfo());
        const STextCellInfo& c = r->CellInfo();
        // Must follow SetTexture, which resets the source to the whole texture and would otherwise
        // show the edge image too.
        chars_[i].SetSourceRectF(c.texelX, c.texelY, c.texelX + c.bodyWidth, c.texelY + c.bodyHeight);
    }
    SetColor();
}

// Sizes are unscaled, and each cell counts without its body's offset: two cells 20 wide with bodyX
// 2 measure 36.
SIZE CMrvTextRender::Measure() const {
    SIZE s{0, 0};
    for (DWORD i = 0; i < GetLength(); ++i) {
        const STextCellInfo& c = chars_[i].GetCellInfo();
        s.cx += c.cellWidth - c.bodyX;
        s.cy = std::max(s.cy, c.cellHeight - c.bodyY);
    }
    return s;
}

void CMrvTextRender::SetColor() {
    // Draw reads the colour from each quad, not from param, so a changed param.color needs this
    // call to show.
    for (DWORD i = 0; i < GetLength(); ++i) chars_[i].SetColor(param.color);
}

void CMrvTextRender::SetColorByte(int shift, BYTE v) {
    param.color = (param.color & ~(0xFFu << shift)) | static_cast<DWORD>(v) << shift;
    SetColor();
}

namespace {

// Converts a GDI colour, red in the low byte, to Direct3D order with red in the third. The quad
// contributes only its alpha: 128 with a pass alpha of 128 gives 64. The alpha argument is a WORD
// and may exceed 255, hence the limit.
D3DCOLOR PassColor(DWORD gdiColor, DWORD quadColor, WORD alpha) {
    const DWORD a = static_cast<DWORD>(static_cast<float>(quadColor >> 24) / 255.0f * alpha);
    return std::min<DWORD>(a, 255) << 24 | (gdiColor & 0xFF) << 16 | (gdiColor & 0xFF00) | (gdiColor >> 16 & 0xFF);
}

// The glyph images are white: the body takes the description's colour under the renderer's.
D3DCOLOR BodyColor(DWORD gdiColor, D3DCOLOR quadColor) {
    // Dividing by 255 keeps full values exact: 255 with 255 stays 255, 128 with 255 stays 128.
    const auto mul = [](DWORD a, DWORD b) { return a * b / 255; };
    return (quadColor & 0xFF000000u) | mul(gdiColor & 0xFF, quadColor >> 16 & 0xFF) << 16 |
           mul(gdiColor >> 8 & 0xFF, quadColor >> 8 & 0xFF) << 8 | mul(gdiColor >> 16 & 0xFF, quadColor & 0xFF);
}

}  // namespace

HRESULT CMrvTextRender::Draw() {
    // The running width stays unscaled because the pivot is scaled later along with the corners.
    LONG sum = 0;
    for (DWORD i = 0; i < GetLength(); ++i) {
        CMrvCharRender& q = chars_[i];
        const STextCellInfo& c = q.GetCellInfo();
        q.SetPosition(param.x, param.y);
        q.SetScaleX(param.scaleX);
        q.SetScaleY(param.scaleY);
        // param.angle holds degrees here, while each quad stores radians.
        q.SetRotationDegrees(param.angle);
        // The passes below overwrite the quad's colour. It is put back after the body pass;
        // otherwise each Draw would multiply the tint into the previous result and darken the
        // text.
        const D3DCOLOR color = q.param.color;
        const float body[4] = {static_cast<float>(c.texelX), static_cast<float>(c.texelY),
                               static_cast<float>(c.texelX + c.bodyWidth), static_cast<float>(c.texelY + c.bodyHeight)};
        if (desc_.effects & kMrvTextShadow) {
            q.SetColor(PassColor(desc_.shadowColor, color, desc_.shadowAlpha));
            q.SetSourceRectRaw(body[0], body[1], body[2], body[3]);
            // A smaller pivot moves the image right and down. With pivotX 0, sum 20 and bodyX 2
            // the body's pivot is -22, and a shadow offset of 2 makes it -24, two pixels further
            // right before scaling.
            q.SetPivot(param.pivotX - sum - c.bodyX - desc_.shadowDx, param.pivotY - c.bodyY - desc_.shadowDy);
            q.DrawWithStoredTransform();
        }
        if ((desc_.effects & kMrvTextEdge) && c.edgeWidth > 0) {
            // The edge image lies beside the body in the character's texture.
            q.SetColor(PassColor(desc_.edgeColor, color, desc_.edgeAlpha));
            q.SetSourceRectF(c.edgeTexelX, c.edgeTexelY, c.edgeTexelX + c.edgeWidth, c.edgeTexelY + c.edgeHeight);
            q.SetPivot(param.pivotX - sum - c.edgeX, param.pivotY - c.edgeY);
            q.DrawWithStoredTransform();
        }
        q.SetColor(BodyColor(desc_.color, color));
        // Set again because the edge pass may have pointed the quad at the edge image.
        q.SetSourceRectRaw(body[0], body[1], body[2], body[3]);
        q.SetPivot(param.pivotX - sum - c.bodyX, param.pivotY - c.bodyY);
        q.DrawWithStoredTransform();
        q.SetColor(color);
        sum += c.cellWidth;
    }
    return S_OK;
}

// ---- numbers ------------------------------------------------------------------------------

HRESULT CMrvNumTexResouce::Load(CSTexture* picture, const SMrvGlyphEntry* table, DWORD count) {
    Release();
    textures_.reset(new (std::nothrow) CMrvTexture);
    glyphs_.reset(new (std::nothrow) STextCellInfo[count]);
    std::unique_ptr<RECT[]> rects(new (std::nothrow) RECT[count]);
    // One test covers all three allocations; Release frees whichever members succeeded.
    if (!textures_ || !glyphs_ || !rects) {
        Release();
        return E_OUTOFMEMORY;
    }
    for (DWORD i = 0; i < count; ++i) {
        rects[i] = RECT{table[i].left, table[i].top, table[i].right, table[i].bottom};
        STextCellInfo& g = glyphs_[i];
        g.bodyX = g.texelX = table[i].offsetX;
        g.bodyY = g.texelY = table[i].offsetY;
        g.bodyWidth = table[i].width;
        g.bodyHeight = table[i].height;
    }
    const HRESULT hr = textures_->CreateFromRects(picture, count, rects.get());
    if (FAILED(hr)) {
        Release();
        return hr;
    }
    // Set last, so GetGlyphTexture refuses every index until loading has fully succeeded.
    count_ = count;
    return S_OK;
}

void CMrvNumTexResouce::Release() {
    textures_.reset();
    glyphs_.reset();
    count_ = 0;
}

CTexture* CMrvNumTexResouce::GetGlyphTexture(DWORD glyph) const {
    if (!textures_ || glyph >= count_) return nullptr;
    STexturePair* pair = textures_->GetAt(glyph);
    return pair ? pair->video : nullptr;
}

void CMrvNumberDigitRender::SetDigit(CMrvNumTexResouce* resource, DWORD glyph) {
    // The reset below wipes everything including the colour, so the colour is carried across it by
    // hand.
    const D3DCOLOR color = param.color;
    *this = CMrvNumberDigitRender{};
    SetColor(color);
    resource_ = resource;
    glyph_ = glyph;
    if (const STextCellInfo* g = resource ? resource->GetGlyph(glyph) : nullptr) cell_ = *g;
    SetTexture(resource ? resource->GetGlyphTexture(glyph) : nullptr);
}

void CMrvNumberRender::ReleaseMembers() {
    // Only an owned resource is deleted; a borrowed one is just forgotten. Clearing the flag
    // afterwards prevents a second delete.
    if (ownsResource && resource_) delete resource_;
    resource_ = nullptr;
    ownsResource = false;
    param.Init();
    value_ = 0;
    for (auto& s : slots_) s = CMrvNumberDigitRender{};
    slotCount_ = 1;
    alignment = 0;
    options = 0;
    clip_ = {};
    minimumDigits_ = 0;
    pitch_ = 0;
}

// Uses the options in force now, so they must be set before this call to affect the layout.
void CMrvNumberRender::SetValue(LONG value, DWORD minimumDigits, LONG pitch) {
    value_ = value;
    minimumDigits_ = minimumDigits;
    pitch_ = pitch;
    LayoutDigits(value, options, minimumDigits, nullptr);
}

// Fills the slots from the last glyph back to the sign. For -42 with the percent option and three
// minimum digits the slots read minus, 0, 4, 2, percent. Digits are used directly as glyph
// indices, so the table must begin with 0 to 9.
void CMrvNumberRender::LayoutDigits(LONG value, DWORD opts, DWORD minimumDigits, const RECT* clip) {
    // The magnitude in 64 bits, so that the most negative value has one.
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
    LONG digits = 1;
    for (unsigned long long m = magnitude / 10; m; m /= 10) ++digits;
    const LONG extra = ((value < 0 || (opts & 1)) ? 1 : 0) + ((opts & 2) ? 1 : 0);
    // Leading zeros are cut so that the slots never exceed 20.
    const LONG wanted = static_cast<LONG>(std::min<DWORD>(minimumDigits, kMrvNumberSlots));
    // The sign and percent take their slots first: a minimum of 20 with a sign leaves 19 digits.
    const LONG total = std::max(digits, std::min(wanted, kMrvNumberSlots - extra));
    slotCount_ = total + extra;
    int at = slotCount_ - 1;
    const auto put = [&](DWORD glyph) {
        slots_[at].SetDigit(resource_, glyph);
        slots_[at].SetPivotPositioning(1);
        --at;
    };
    if (opts & 2) put(kMrvGlyphPercent);
    for (LONG i = 0; i < digits; ++i, magnitude /= 10) put(static_cast<DWORD>(magnitude % 10));
    for (LONG i = digits; i < total; ++i) put(0);
    if (value < 0)
        put(kMrvGlyphMinus);
    else if (opts & 1)
        put(kMrvGlyphPlus);
    if (clip) clip_ = *clip;
    LONG x = 0;
    for (int i = slotCount_ - 1; i >= 0; --i) {
        CMrvNumberDigitRender& s = slots_[i];
        const STextCellInfo& g = s.Glyph();
        RECT source{g.texelX, g.texelY, g.texelX + g.bodyWidth, g.texelY + g.bodyHeight};
        if (clip) {
            RECT destination{x, clip_.top, x + g.bodyWidth, clip_.bottom};
            // A digit fully outside gets an empty source, which makes its quad draw nothing.
            if (!MrvClipRect(&source, &destination, &clip_)) source = RECT{0, 0, 0, 0};
            // Moves on by the full glyph width even when the digit was cut, so clipping does not
            // shift its neighbours.
            x += g.bodyWidth;
        }
        s.SetSourceRect(source);
    }
    ApplyColor();
}

void CMrvNumberRender::SetAlpha(BYTE a) {
    param.SetAlpha(a);
    ApplyColor();
}

void CMrvNumberRender::ApplyColor() {
    // Covers unused slots as well, so a longer number later starts with the right colour.
    for (auto& s : slots_) s.SetColor(param.color);
}

HRESULT CMrvNumberRender::Draw() {
    LONG sum = 0;
    const auto place = [&](CMrvNumberDigitRender& s, LONG pivotX) {
        s.SetPosition(param.x, param.y);
        s.SetPivot(pivotX, param.pivotY - s.Glyph().bodyY);
        s.SetScaleX(param.scaleX);
        s.SetScaleY(param.scaleY);
        s.SetRotationDegrees(param.angle);
    };
    // Alignment 0 puts the number's right end at the anchor. The last glyph counts its own width
    // and the others the pitch: width 10 and pitch 12 put left edges 10 and 22 to the left.
    if (alignment == 0) {
        for (int i = slotCount_ - 1; i >= 0; --i) {
            sum += (pitch_ != 0 && i != slotCount_ - 1) ? pitch_ : slots_[i].Glyph().bodyWidth;
            place(slots_[i], param.pivotX + sum);
        }
    } else {
        for (int i = 0; i < slotCount_; ++i) {
            // Placed before its width is added, so slot 0 starts at the anchor and the rest follow
            // to the right.
            place(slots_[i], param.pivotX - sum);
            sum += pitch_ != 0 ? pitch_ : slots_[i].Glyph().bodyWidth;
        }
    }
    // Drawn from right to left, so where glyphs overlap the left one lies on top.
    for (int i = slotCount_ - 1; i >= 0; --i) slots_[i].DrawWithStoredTransform();
    return S_OK;
}

// Sums the glyph widths alone; neither pitch_ nor the scales in param enter the result.
SIZE CMrvNumberRender::Measure() const {
    SIZE s{0, 0};
    for (int i = 0; i < slotCount_; ++i) {
        s.cx += slots_[i].Glyph().bodyWidth;
        s.cy = std::max(s.cy, slots_[i].Glyph().bodyHeight);
    }
    return s;
}
