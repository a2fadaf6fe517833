// The page of the adventure text task: the items of every block on the page with their glyph
// images in one 1024 x 1024 texture (page glyphs in its upper half, ruby in its lower half), the
// reveal cursor over them, and the ruby characters placed over their base characters.
#pragma once

#include <windows.h>

#include "Common/TextControl/TextCharaImage.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct STexturePair;

// Codes of value items.
inline constexpr WORD k5829NewLine = 10;
inline constexpr WORD k5829ClickWait = 0x1B01;       // the page goes on after the click
inline constexpr WORD k5829ClickClear = 0x1B02;      // the page is cleared after the click
inline constexpr WORD k5829TimedWait = 0x1B03;       // parameter frames at 60 per second
inline constexpr WORD k5829TimedWait2 = 0x1B04;
inline constexpr WORD k5829FadeRange = 0x1B05;       // opens or closes a range fading in over 2000 ms
inline constexpr WORD k5829ShowRange = 0x1B06;       // opens or closes a range shown at once
inline constexpr WORD k5829ClickWait2 = 0x1B08;
inline constexpr WORD k5829InvalidCode = 1;          // a value item of code 1 is invalid data
inline constexpr WORD k5829TextRun = 0;              // page item type of a text run

inline constexpr int k5829TextureEdge = 1024;
inline constexpr int k5829RubyTop = 512;             // ruby glyphs start here
inline constexpr std::size_t k5829RubyTextMax = 128;

// Block item kinds.
inline constexpr WORD k5829ValueItem = 1;
inline constexpr WORD k5829TextItem = 4;

struct S5829BlockItem {
    WORD kind = k5829ValueItem;
    WORD code = 0, param = 0;  // a value item
    std::string text;          // a text item, Shift-JIS without terminator
};

struct S5829BlockRuby {
    WORD line = 0, column = 0;  // 0-based, from the block's first line
    WORD baseCount = 0, mode = 0;
    std::string text;
};

// One text command's decoded text.
struct S5829Block {
    WORD nameFlag = 0;
    WORD argCount = 0;
    DWORD textId = 0, voiceId = 0;
    std::vector<S5829BlockItem> items;
    std::vector<S5829BlockRuby> ruby;
    // The size of the block as one piece: header, items with their terminators, ruby entries.
    std::size_t TotalSize() const;
};

struct S5829PageItem {
    WORD type = k5829TextRun;
    DWORD count = 0;                 // characters of a text run
    LONG texX = 0, texY = 0;
    DWORD first = 0;                 // first image of a run, or the parameter of a timed wait
};

// A character image of the page: where its planes went in the texture; an image that would have
// left its half of the texture is neither written nor drawn.
class CCharImageHelper : public CTextCharaImage {
public:
    ~CCharImageHelper() override = default;
    LONG texX = 0, texY = 0;
    bool placed = false;
};

// The colours of a draw (ARGB) and where the page lies on the screen.
struct S5829Draw {
    LONG x0 = 0, y0 = 0;
    LONG pitch = 24, linePitch = 40;
    DWORD body = 0xFFFFFFFFu, edge = 0xFF000000u, shadow = 0xFF000000u;
    DWORD line = 0, column = 0;      // reveal position (ruby)
    // The page's name line, which the message window's name window shows: its leading items and
    // its ruby are not drawn.
    DWORD hiddenItems = 0, hiddenLines = 0;
};

class CSimpleTextEx {
public:
    CSimpleTextEx() = default;
    virtual ~CSimpleTextEx() = default;
    CSimpleTextEx(const CSimpleTextEx&) = delete;
    CSimpleTextEx& operator=(const CSimpleTextEx&) = delete;

    HRESULT Init(DWORD capacity);
    void Release();
    void ResetPool() { m_used = 0; }
    DWORD Used() const { return m_used; }
    DWORD Capacity() const { return static_cast<DWORD>(m_pool.size()); }
    const CCharImageHelper* Image(DWORD i) const { return i < m_used ? m_pool[i].get() : nullptr; }

    // Renders the characters of `bytes` at (x, y) of the system texture, within `clip`, and
    // uploads the changed rectangle; out: the size of the rendered row and the character count.
    HRESULT AddText(STexturePair* texture, HFONT font, const TEXTMETRICA* metrics, const SGlyphStyle* style, LONG x,
                    LONG y, const RECT& clip, SIZE* size, std::span<const BYTE> bytes, DWORD* count);
    // Draws count images from `first`, the first at (x, y), each advancing x by its box.
    HRESULT DrawImages(IDirect3DTexture9* texture, LONG x, LONG y, DWORD first, DWORD count, DWORD body, DWORD edge,
                       DWORD shadow) const;

private:
    std::vector<std::unique_ptr<CCharImageHelper>> m_pool;
    DWORD m_used = 0;
};

class CText5829 {
public:
    CText5829() = default;
    virtual ~CText5829() = default;
    CText5829(const CText5829&) = delete;
    CText5829& operator=(const CText5829&) = delete;

    HRESULT Init(LONG pitch, DWORD itemCapacity, DWORD imageCapacity);
    void Reset();
    void Release();
    // Appends a block's items; text runs are rendered at the text cursor, which moves on.
    HRESULT AddBlock(STexturePair* texture, HFONT font, const TEXTMETRICA* metrics, const SGlyphStyle* style,
                     POINT* cursor, const S5829Block& block);

    bool HasItem() const { return m_current < m_items.size(); }
    bool NextIndex() {
        ++m_current;
        return m_current < m_items.size();
    }
    bool HasMoreChars() const { return HasItem() && m_shown < m_items[m_current].count; }
    void NextChar() {
        ++m_shown;
        ++m_column;
    }
    void NewLine() {
        ++m_line;
        m_column = 0;
    }
    void MarkPosition() {
        m_markLine = m_line;
        m_markColumn = m_column;
    }
    WORD CurrentType() const { return HasItem() ? m_items[m_current].type : 0; }
    const S5829PageItem* CurrentItem() const { return HasItem() ? &m_items[m_current] : nullptr; }
    void SetCursor(DWORD line, DWORD column, DWORD markLine, DWORD markColumn) {
        m_line = line;
        m_column = column;
        m_markLine = markLine;
        m_markColumn = markColumn;
    }
    void SetCurrentItem(DWORD index) {
        m_current = index;
        m_shown = 0;
    }
    void SetLine(DWORD line) { m_line = line; }
    void SetShown(DWORD shown) { m_shown = shown; }

    // The current item opens a range: moves to its closing item (or the end), counting the way.
    void SkipRange();
    // Items from the current one to the next of its type and where that one lies; 0 for none.
    DWORD MeasureRange(DWORD* line, DWORD* column) const;
    // Shows everything up to the next click-wait code; its code, or 1 at the end of the items.
    WORD SkipToStop();

    HRESULT Draw(IDirect3DTexture9* texture, const S5829Draw& d) const;
    HRESULT DrawWithRange(IDirect3DTexture9* texture, const S5829Draw& d, DWORD rangeItems, BYTE alpha) const;

    DWORD Count() const { return static_cast<DWORD>(m_items.size()); }
    DWORD Capacity() const { return m_capacity; }
    const S5829PageItem& Item(DWORD i) const { return m_items[i]; }
    DWORD Current() const { return m_current; }
    DWORD Shown() const { return m_shown; }
    DWORD Line() const { return m_line; }
    DWORD Column() const { return m_column; }
    DWORD MarkLine() const { return m_markLine; }
    DWORD MarkColumn() const { return m_markColumn; }
    LONG Pitch() const { return m_pitch; }
    const CSimpleTextEx& Pool() const { return m_pool; }

private:
    // Draws items [from, to) whole from (x, y); x and y move on.
    HRESULT DrawItems(IDirect3DTexture9* texture, const S5829Draw& d, DWORD from, DWORD to, LONG* x, LONG* y,
                      DWORD body, DWORD edge, DWORD shadow) const;

    DWORD m_capacity = 0;
    LONG m_pitch = 24;
    std::vector<S5829PageItem> m_items;
    DWORD m_current = 0, m_shown = 0, m_line = 0, m_column = 0, m_markLine = 0, m_markColumn = 0;
    LONG m_rowHeight = 0;  // tallest image of the texture row in use
    CSimpleTextEx m_pool;
};

struct S5829RubyEntry {
    LONG texX = 0, texY = 0;
    DWORD line = 0, column = 0;
    DWORD image = 0;
    LONG offsetX = 0, offsetY = 0;
};

class CRuby5829 {
public:
    CRuby5829() = default;
    virtual ~CRuby5829() = default;
    CRuby5829(const CRuby5829&) = delete;
    CRuby5829& operator=(const CRuby5829&) = delete;

    HRESULT Init(LONG rubyPitch, DWORD capacity);
    void Reset();
    void Release();
    // Ruby text over baseCount characters from (line, column), rendered at the ruby cursor.
    HRESULT Add(STexturePair* texture, POINT* cursor, SIZE* size, std::span<const BYTE> text, DWORD line, DWORD column,
                DWORD baseCount, LONG basePitch, HFONT font, const TEXTMETRICA* metrics, const SGlyphStyle* style);
    // Draws from *index the entries revealed at d's position; *index stops at the first hidden one.
    HRESULT Draw(IDirect3DTexture9* texture, DWORD* index, const S5829Draw& d) const;
    // Draws from *index the entries before (line, column) with the colour's alpha replaced.
    HRESULT DrawUpTo(IDirect3DTexture9* texture, DWORD* index, const S5829Draw& d, DWORD line, DWORD column,
                     BYTE alpha) const;

    DWORD Count() const { return static_cast<DWORD>(m_entries.size()); }
    const S5829RubyEntry& Entry(DWORD i) const { return m_entries[i]; }
    LONG RubyPitch() const { return m_pitch; }
    // The ruby row in use: which page line it serves and its tallest image.
    LONG rowLine = -1;
    LONG rowHeight = 0;

private:
    LONG m_pitch = 8;
    DWORD m_capacity = 0;
    std::vector<S5829RubyEntry> m_entries;
    CSimpleTextEx m_pool;
};

// "ＭＳ 明朝" at 24 (page) and 8 (ruby) pixels, and the glyph styles of both.
extern const char k5829FaceName[];
inline constexpr int k5829TextHeight = 24;
inline constexpr int k5829RubyHeight = 8;
SGlyphStyle Text5829PageStyle();
SGlyphStyle Text5829RubyStyle();
