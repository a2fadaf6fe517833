// The range tables that decorate a text record, keyed by (line, column): ruby, links, indents,
// font changes and default character colours. They are applied to a text field from a start
// position, so that only the entries of newly added text take effect. Only the ruby table is
// saved, as the chunk "RUBY".
#pragma once

#include <windows.h>

#include "Common/TextControl/TextCharaImage.h"

#include <cstdint>
#include <span>
#include <vector>

class CTextField;

inline constexpr char kRubyChunkTag[4] = {'R', 'U', 'B', 'Y'};
inline constexpr DWORD kRubyEntryFixedBytes = 2 + 2 + 2 + 2 + 4 + 4 + 2;  // fields, text header, CRC
inline constexpr DWORD kRubyTextMax = 1024;                                // stored text bytes on load
inline constexpr DWORD kRubyApplyTextMax = 1023;
inline constexpr std::uint32_t kRubyIdOfTextCommand = 99;

struct STextRubyEntry {
    std::uint32_t id = 0;
    std::uint16_t line = 0, column = 0;
    std::uint16_t baseCount = 0;  // 0: a delete marker
    std::uint16_t mode = 0;       // distribution 0-3
    std::vector<BYTE> text;       // a stored line record; empty for a marker
    std::uint8_t committed = 0;
};

class CTextRubyInfoBuffer {
public:
    CTextRubyInfoBuffer() = default;
    virtual ~CTextRubyInfoBuffer() = default;
    CTextRubyInfoBuffer(const CTextRubyInfoBuffer&) = delete;
    CTextRubyInfoBuffer& operator=(const CTextRubyInfoBuffer&) = delete;

    // `text` is a stored line record (the bytes from it to what is valid).
    HRESULT Add(std::uint32_t id, std::uint16_t line, std::uint16_t column, std::uint16_t baseCount,
                std::uint16_t mode, std::span<const BYTE> text);
    HRESULT AddEntry(const STextRubyEntry& entry);
    void DeleteById(std::uint32_t id);
    void Release();
    void Commit();
    std::uint32_t CountCommitted() const;
    void Shift(std::int32_t lines, std::int32_t columns);
    HRESULT Assign(const CTextRubyInfoBuffer& source);
    HRESULT Merge(const CTextRubyInfoBuffer& source, std::int32_t lines, std::int32_t columns);
    HRESULT Apply(CTextField* field, std::uint16_t startLine, std::uint16_t startColumn, std::uint32_t face,
                  std::uint16_t rubySize, std::uint16_t weight, const SGlyphStyle& style) const;
    HRESULT Save(HANDLE file, DWORD* bytesWritten) const;
    HRESULT Load(HANDLE file, DWORD* bytesRead);

    const std::vector<STextRubyEntry>& Entries() const { return m_entries; }

private:
    std::vector<STextRubyEntry> m_entries;
};

// Never filled by the system; created, cleared and applied as empty tables.
class CTextHyperlinkInfoBuffer {
public:
    struct SEntry {
        std::uint16_t line = 0, column = 0;
        std::uint32_t length = 0;
    };
    virtual ~CTextHyperlinkInfoBuffer() = default;
    void Clear() { m_entries.clear(); }
    HRESULT Apply(CTextField* field, std::uint16_t startLine, std::uint16_t startColumn) const;
    std::vector<SEntry> m_entries;
};

class CTextIndentInfoBuffer {
public:
    struct SEntry {
        std::uint16_t line = 0, indentCount = 0;
    };
    virtual ~CTextIndentInfoBuffer() = default;
    void Clear() { m_entries.clear(); }
    HRESULT Apply(CTextField* field, std::uint16_t startLine, std::uint16_t startColumn) const;
    std::vector<SEntry> m_entries;
};

// Size codes 1..7: 25, 50, 75, 100, 150, 200, 300 % of the reference.
inline constexpr std::uint16_t kFontSizeSecondReference = 0xFFFD;
inline constexpr std::uint16_t kFontSizeReference = 0xFFFE;
inline constexpr std::uint16_t kFontSizeUnchanged = 0xFFFF;
inline constexpr std::uint32_t kFontColourUnchanged = 0xFF000000u;
inline constexpr std::uint32_t kFontColourCurrent = 0xFF000001u;
inline constexpr std::uint32_t kFontColourDefault = 0xFF000002u;

struct STextFontEntry {
    std::uint32_t face = 0xFFFFFFFFu;  // -1: no face change
    std::uint16_t line = 0, column = 0, count = 0;
    std::uint16_t sizeCode = kFontSizeUnchanged;
    std::uint32_t colour = kFontColourUnchanged;
    std::uint32_t subColour = kFontColourUnchanged;
};

class CTextFontInfoBuffer {
public:
    virtual ~CTextFontInfoBuffer() = default;
    HRESULT Add(const STextFontEntry* entry);
    void Clear() { m_entries.clear(); }
    HRESULT Apply(CTextField* field, std::uint16_t startLine, std::uint16_t startColumn, std::int32_t sizeReference,
                  std::int32_t secondSizeReference, std::uint8_t glyphQuality, std::uint32_t currentColour,
                  std::uint32_t defaultColour, std::uint32_t currentSubColour, std::uint32_t defaultSubColour) const;
    const std::vector<STextFontEntry>& Entries() const { return m_entries; }

private:
    std::vector<STextFontEntry> m_entries;
};

class CTextCharDefColorInfoBuffer {
public:
    struct SEntry {
        std::uint16_t line = 0, column = 0;
        std::int32_t colorIndex = -1;
    };
    virtual ~CTextCharDefColorInfoBuffer() = default;
    HRESULT Add(std::uint16_t line, std::uint16_t column, std::int32_t colorIndex);
    void Clear() { m_entries.clear(); }
    HRESULT Apply(CTextField* field, std::uint16_t startLine, std::uint16_t startColumn) const;
    const std::vector<SEntry>& Entries() const { return m_entries; }

private:
    std::vector<SEntry> m_entries;
};

// 0 means no change for the size and -1 for a colour; false (with "error") for an unknown code.
bool ResolveFontSize(std::int32_t* out, std::int32_t reference, std::int32_t secondReference, std::uint16_t code);
bool ResolveFontColour(std::int32_t* out, std::uint32_t current, std::uint32_t defaultColour, std::uint32_t code);
