// The text-line store: line records {u16 code word, u16 length, bytes} back to back after a
// 32-bit line count, in one growable buffer, with a mark that divides the settled lines from the
// text the next add replaces. The record is the system's one stored form of a line of text.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>

inline constexpr WORD kVbtsTextLine = 0;                  // code word of a text line
inline constexpr WORD kVbtsControlHigh = 0x1B00;          // 0x1B__: a control line
inline constexpr DWORD kVbtsRecordHeader = 4;
inline constexpr DWORD kVbtsDefaultLimit = 0x10000000;
inline constexpr DWORD kVbtsMaxText = 1024;               // bytes of one AddText
inline constexpr DWORD kVbtsMaxLine = 0xFFFF;             // what the 16-bit length word holds

// Record functions take the bytes from the record to the end of what is valid, so that no
// length, however damaged, reads past them. A record whose length word is 0 while its code word
// is neither 0 nor 0x1B__ is malformed: its length reads as the code word.
WORD VbtsLineCode(std::span<const BYTE> record);
DWORD VbtsLineLength(std::span<const BYTE> record);   // cut to the bytes that are there
std::span<const BYTE> VbtsLineText(std::span<const BYTE> record);
std::span<const BYTE> VbtsNextLine(std::span<const BYTE> record);  // empty after the last
DWORD VbtsLineSize(std::span<const BYTE> record);     // 4 + length, 0 for no record
int VbtsCountChars(std::span<const BYTE> record);     // a lead byte and its trail count once
int VbtsRecordWidth(std::span<const BYTE> record);    // display columns; 0 for no record
int VbtsMeasure(std::span<const BYTE> plainRecord);   // the same for {u32 length, bytes}
// Display columns of the first n bytes: characters 1, control items by their table; -1 when an
// item runs past n, 0 for null.
int VbtsDisplayWidth(const BYTE* bytes, int n);
// {u16 a, u16 b} -> {u16 b, u16 a}: a plain record's length word becomes {code 0, length}.
void SwapU16Pair(BYTE* word);

class CVbtsStream {
public:
    CVbtsStream() = default;
    explicit CVbtsStream(DWORD limit) : m_limit(limit) {}
    virtual ~CVbtsStream() = default;
    CVbtsStream(const CVbtsStream&) = delete;
    CVbtsStream& operator=(const CVbtsStream&) = delete;

    void Reset();
    void Free();
    HRESULT Mark();
    void Rollback();
    // Rolls back to the mark, then adds a zero-terminated text of at most 1024 bytes: its first
    // piece continues the last line, each 0x0A starts a new one.
    HRESULT AddText(const char* text);
    // Rolls back to the mark, then adds n stored records lying back to back in `records`.
    HRESULT AddRecord(DWORD n, std::span<const BYTE> records);
    HRESULT AddEmptyLine();
    // One record, stored ({u16 code, u16 length}) or plain ({u32 length}); continues the last line
    // unless asked for a new one. Refused before anything is appended when the last line would pass
    // the limit or the 16-bit length word.
    HRESULT AppendLine(std::span<const BYTE> record, bool newLine, bool stored);

    DWORD LineCount() const;
    // The records after the count word (empty without a buffer).
    std::span<const BYTE> FirstRecord() const;
    DWORD LastLineLength() const;
    int LastLineWidth() const;
    DWORD Length() const { return m_length; }
    DWORD Capacity() const { return m_capacity; }
    DWORD Limit() const { return m_limit; }
    // The buffer: count word and records, Length() bytes.
    std::span<const BYTE> Bytes() const { return {m_buffer.get(), m_length}; }

private:
    HRESULT Reserve(DWORD extra);
    HRESULT Reallocate(DWORD size);
    void SetCount(DWORD count);
    BYTE* LastLine() { return m_buffer.get() + m_lastOffset; }

    DWORD m_capacity = 0;
    DWORD m_length = 0;
    std::unique_ptr<BYTE[]> m_buffer;
    struct SMark {
        DWORD count = 0, lastLength = 0, lastOffset = 0;
    } m_mark;
    DWORD m_lastOffset = 0;
    DWORD m_limit = kVbtsDefaultLimit;
};
