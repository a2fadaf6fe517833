// The quiz's string and number renderers. CMrvTextRender lays each character of a short string
// out once into a texture of its own and draws it as a separately placed quad (shadow, edge and
// body passes), so a string moves, scales, turns and fades like a picture. CMrvNumberRender draws
// a signed integer from glyphs cut out of one picture (CMrvNumTexResouce), with sign, percent,
// leading zeros, pitch and alignment, in at most 20 slots.
#pragma once

#include <windows.h>

#include "Game/morviutility/MrvTexture.h"
#include "Game/morviutility/morviTLObject.h"

#include <memory>

class CTextFieldCharTextureBuffer;

inline constexpr DWORD kMrvTextShadow = 0x10000;
inline constexpr DWORD kMrvTextEdge = 0x20000;

// The text description a character is laid out from (GDI colours 0x00BBGGRR).
struct STextFieldDesc {
    const char* text = nullptr;
    DWORD face = 1;
    WORD size = 16;
    WORD weight = 0;
    DWORD color = 0xFFFFFF;
    DWORD effects = kMrvTextShadow | kMrvTextEdge;
    BYTE glyphFormat = 0;
    SHORT shadowDx = 2;
    SHORT shadowDy = 2;
    DWORD shadowColor = 0;
    WORD shadowAlpha = 200;
    SHORT edgeX = 1;
    SHORT edgeY = 1;
    DWORD edgeColor = 0;
    WORD edgeAlpha = 255;
    SHORT spare = 0;
    LONG lineHeight = 56;
};
// The renderer's defaults, the glyph format from the settings.
STextFieldDesc MrvDefaultTextDesc();

// The metrics of one laid-out character: its cell and where its images lie in its texture.
struct STextCellInfo {
    LONG cellWidth = 0;  // the advance
    LONG cellHeight = 0;
    LONG bodyX = 0, bodyY = 0, bodyWidth = 0, bodyHeight = 0;  // inside the cell
    LONG texelX = 0, texelY = 0;                                 // body image in the texture
    LONG edgeTexelX = 0, edgeTexelY = 0, edgeWidth = 0, edgeHeight = 0;
    LONG edgeX = 0, edgeY = 0;  // edge image inside the cell
};

class CMrvCharTexResource {
public:
    CMrvCharTexResource();
    virtual ~CMrvCharTexResource();
    // Lays the one character out with the description into a texture of its own.
    HRESULT Create(const char* character, const STextFieldDesc& desc);
    void Release();
    CTexture* GetTexture() const;
    LONG GetTextureEdge() const { return edge_; }
    const STextCellInfo& CellInfo() const { return cell_; }

private:
    LONG size_ = 0;
    LONG edge_ = 0;
    std::unique_ptr<CTextFieldCharTextureBuffer> glyphs_;
    STextCellInfo cell_;
    char character_[3] = {};
};

class CMrvStrTexResource {
public:
    virtual ~CMrvStrTexResource() = default;
    HRESULT Build(const STextFieldDesc& desc);
    void Release();
    DWORD GetLength() const { return length_; }
    CMrvCharTexResource* GetCharResource(DWORD i) { return i < length_ ? &chars_[i] : nullptr; }
    CTexture* GetCharTexture(DWORD i) { return i < length_ ? chars_[i].GetTexture() : nullptr; }

private:
    LONG size_ = 0;
    std::unique_ptr<CMrvCharTexResource[]> chars_;
    DWORD length_ = 0;
    std::unique_ptr<char[]> text_;
};

class CMrvCharRender : public CMrvTLSquareRender {
public:
    const STextCellInfo& GetCellInfo() const { return cell_; }
    void SetCellInfo(const STextCellInfo& c) { cell_ = c; }

private:
    STextCellInfo cell_;
};

class CMrvTextRender {
public:
    CMrvTextRender();
    virtual ~CMrvTextRender() { Release(); }
    CMrvTextRender(const CMrvTextRender&) = delete;
    CMrvTextRender& operator=(const CMrvTextRender&) = delete;

    void SetText(const char* text, WORD size, WORD weight);
    void SetFont(const STextFieldDesc& desc);
    SIZE Measure() const;
    HRESULT Draw();
    void SetColor();
    void SetAlpha(BYTE v) { SetColorByte(24, v); }
    void SetRed(BYTE v) { SetColorByte(16, v); }
    void SetGreen(BYTE v) { SetColorByte(8, v); }
    void SetBlue(BYTE v) { SetColorByte(0, v); }
    void SetPosition(LONG x, LONG y) {
        param.x = x;
        param.y = y;
    }
    void SetAnchor(LONG x, LONG y) {
        param.pivotX = x;
        param.pivotY = y;
    }
    void SetAngle(float degrees) { param.angle = degrees; }
    void SetScale(float x, float y) {
        param.scaleX = x;
        param.scaleY = y;
    }
    void Release();
    DWORD GetLength() const { return strings_ ? strings_->GetLength() : 0; }
    CMrvCharRender* GetChar(DWORD i) { return i < GetLength() ? &chars_[i] : nullptr; }
    CMrvStrTexResource* GetStringResource() { return strings_.get(); }
    const STextFieldDesc& Desc() const { return desc_; }

    SMrvDrawParam param;  // angle in degrees

private:
    void Build();
    void SetColorByte(int shift, BYTE v);

    std::unique_ptr<CMrvCharRender[]> chars_;
    std::unique_ptr<CMrvStrTexResource> strings_;
    STextFieldDesc desc_;
};

// One glyph of a number picture: its cell, then the visible glyph's size and offset in the cell.
struct SMrvGlyphEntry {
    LONG left, top, right, bottom;
    LONG width, height;
    LONG offsetX, offsetY;
};

inline constexpr int kMrvGlyphPlus = 10, kMrvGlyphMinus = 11, kMrvGlyphPercent = 12;
inline constexpr int kMrvNumberSlots = 20;

class CMrvNumTexResouce {
public:
    virtual ~CMrvNumTexResouce() { Release(); }
    HRESULT Load(CSTexture* picture, const SMrvGlyphEntry* table, DWORD count);
    void Release();
    CTexture* GetGlyphTexture(DWORD glyph) const;
    const STextCellInfo* GetGlyph(DWORD glyph) const { return glyph < count_ ? &glyphs_[glyph] : nullptr; }
    DWORD GetCount() const { return count_; }

private:
    std::unique_ptr<CMrvTexture> textures_;
    std::unique_ptr<STextCellInfo[]> glyphs_;
    DWORD count_ = 0;
};

class CMrvNumberDigitRender : public CMrvTLSquareRender {
public:
    void SetDigit(CMrvNumTexResouce* resource, DWORD glyph);
    DWORD GetGlyphIndex() const { return glyph_; }
    const STextCellInfo& Glyph() const { return cell_; }

private:
    DWORD glyph_ = 0;
    CMrvNumTexResouce* resource_ = nullptr;
    STextCellInfo cell_;
};

class CMrvNumberRender {
public:
    CMrvNumberRender() { ReleaseMembers(); }
    virtual ~CMrvNumberRender() { ReleaseMembers(); }
    CMrvNumberRender(const CMrvNumberRender&) = delete;
    CMrvNumberRender& operator=(const CMrvNumberRender&) = delete;

    void SetResource(CMrvNumTexResouce* resource) { resource_ = resource; }
    void SetValue(LONG value, DWORD minimumDigits, LONG pitch);
    // With clip set, each slot's source is clipped to the rectangle (x running from 0 rightwards).
    void LayoutDigits(LONG value, DWORD options, DWORD minimumDigits, const RECT* clip);
    void SetAlpha(BYTE a);
    void ApplyColor();
    HRESULT Draw();
    SIZE Measure() const;
    void ReleaseMembers();

    LONG GetValue() const { return value_; }
    LONG GetSlotCount() const { return slotCount_; }
    CMrvNumberDigitRender& Slot(int i) { return slots_[i]; }

    SMrvDrawParam param;  // angle in degrees
    LONG alignment = 0;   // 0 right-aligned at the anchor, 1 left-aligned from it
    DWORD options = 0;    // 1 always a sign, 2 a percent sign
    bool ownsResource = false;

private:
    CMrvNumTexResouce* resource_ = nullptr;
    LONG value_ = 0;
    CMrvNumberDigitRender slots_[kMrvNumberSlots];
    LONG slotCount_ = 1;
    RECT clip_{};
    DWORD minimumDigits_ = 0;
    LONG pitch_ = 0;
};
