// The older generations of table-file readers, kept beside CCdReader3Factor / CCdReader31: each is
// file and cursor in one object. CCdReader1CRC (an entry table of code offsets, every block with
// its CRC), CCdReader2 (one plain record table, no CRC), CCdReader3 (two scrambled record tables,
// CRCs as today); CParamAccess / CParamCtrl, the argument classes over CCdReader3; and
// CBattleWordReader, which reads lists of words out of a table file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <span>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/ScenarioControl/CdReaderOldFormat.h"
#include "Common/ScenarioControl/ParamAccess3.h"

// The shape every older reader shares: one memory block holding its tables, code and data, and a
// current unit with a read pointer into the data block.
class CCdReaderOld {
public:
    // What the loaders read from: a Win32 handle or bytes in memory.
    struct ISource {
        virtual HRESULT Read(void* out, std::size_t n) = 0;
        virtual std::uint64_t Remaining() const = 0;

    protected:
        ~ISource() = default;
    };

    CCdReaderOld() = default;
    CCdReaderOld(const CCdReaderOld&) = delete;
    CCdReaderOld& operator=(const CCdReaderOld&) = delete;
    virtual ~CCdReaderOld();

    // Reads from the handle's position (the size is not used); the handle is closed on success
    // and left open for the caller on failure. The block is freed after a failure.
    virtual HRESULT Load(HANDLE file, DWORD size);
    // The loading entry these readers do not offer: clears, E_NOTIMPL.
    virtual HRESULT Load(const void* source);
    virtual void Clear();
    HRESULT LoadFromMemory(std::span<const BYTE> bytes);

    bool IsLoaded() const { return m_block != nullptr; }
    DWORD GetCodeSize() const { return m_codeSize; }
    DWORD GetDataSize() const { return m_dataSize; }
    const BYTE* GetCodeStart() const { return m_code; }
    const BYTE* GetDataStart() const { return m_data; }
    // Records of table 1 or 2 (in file order, plain); none for a reader without that table.
    DWORD GetRecordCount(int table) const;
    CdRecordView GetRecord(int table, DWORD index) const;

    // Cursor. An offset beyond the code size goes to the start; past the last unit reads zeros.
    DWORD GetOffset() const;
    void Seek(DWORD offset);
    WORD GetTag() const { return GetWord(0); }
    WORD GetWord(int i) const;
    DWORD GetValue() const;
    // The next u32 at the read pointer; past the data block 0, and the pointer stays at its end.
    DWORD ReadNext();
    // Read pointer = the unit's value; false for 0xFFFFFFFF (the pointer stays).
    bool SeekToValue();
    std::size_t DataLeft() const;
    const BYTE* ReadPointer() const { return m_read; }
    void SetReadPointer(const BYTE* p) { m_read = p; }
    // A stored u32 length, then its bytes XORed with key. A length of 0 or less gives size 0; a
    // buffer smaller than length + 1 gets that size back with E_INVALIDARG (nothing consumed);
    // bytes beyond the data block are 0x8007049C. Else the text, terminated, size = length + 1.
    HRESULT ReadString(char* buffer, DWORD* size, BYTE key) { return ReadStringKeyed(buffer, size, key, 0); }

protected:
    virtual HRESULT LoadFrom(ISource& source) = 0;
    HRESULT ReadStringKeyed(char* buffer, DWORD* size, BYTE key, DWORD lengthKey);
    // Takes a block of total bytes (refused above the table-file limit).
    HRESULT Allocate(std::uint64_t total);
    void SetBlocks(std::size_t codeAt, DWORD codeSize, std::size_t dataAt, DWORD dataSize);

    std::unique_ptr<BYTE[]> m_block;
    std::size_t m_blockSize = 0;
    CdRecordTable m_tables[2];
    const BYTE* m_code = nullptr;
    const BYTE* m_data = nullptr;
    DWORD m_codeSize = 0, m_dataSize = 0;
    const BYTE* m_unit = nullptr;
    const BYTE* m_read = nullptr;

private:
    const BYTE* Unit() const;
};

class CCdReader1CRC : public CCdReaderOld {
public:
    void Clear() override;
    DWORD GetEntryCount() const { return m_entryCount; }
    // Current unit = the code offset of entry n; false when n is not below the count or the
    // entry points outside the code block.
    bool GoToEntry(DWORD n);

protected:
    HRESULT LoadFrom(ISource& source) override;

private:
    const BYTE* m_entries = nullptr;
    DWORD m_entryCount = 0;
};

class CCdReader2 : public CCdReaderOld {
protected:
    HRESULT LoadFrom(ISource& source) override;
};

class CCdReader3 : public CCdReaderOld {
protected:
    HRESULT LoadFrom(ISource& source) override;
};

// The argument layer over a CCdReader3 file, with a companion file loaded beside it.
class CParamAccess : public CCdReader3 {
public:
    void Clear() override;
    // Clears, loads the main file from the first handle and, when a second one is given (not
    // INVALID_HANDLE_VALUE), the companion from it; each failure is logged and returned.
    virtual HRESULT LoadWithCompanion(HANDLE main, HANDLE companion);
    bool HasCompanion() const { return m_hasCompanion; }
    const CCdReader2& Companion() const { return m_companion; }

    // Decodes the n units after the current one (ints, strings, variable indices; any other kind
    // as kParamNone) and leaves the cursor on the last of them.
    HRESULT ParamSetup(ParamList& out, DWORD n);
    void PushFrame(ParamList list) { m_frames.push_front(std::move(list)); }
    void PopFrame();
    std::size_t FrameCount() const { return m_frames.size(); }
    const SParamStackFactor* Frame(std::size_t i) const { return i < m_frames.size() ? m_frames[i].get() : nullptr; }

private:
    CCdReader2 m_companion;
    bool m_hasCompanion = false;
    std::deque<ParamList> m_frames;  // newest first
};

class CParamCtrl {
public:
    explicit CParamCtrl(CParamAccess& access) : m_access(access) {}
    HRESULT Setup(DWORD n) { return m_access.ParamSetup(m_list, n); }
    DWORD Count() const { return m_list ? m_list->Count() : 0; }
    DWORD GetType(DWORD i) const;
    LONG GetInt(DWORD i) const;
    const char* GetString(DWORD i) const;

private:
    CParamAccess& m_access;
    ParamList m_list;
};

// Word lists: the unit's value addresses {value, skipped, count, words}; up to three words of at
// most 44 bytes are kept in 45-byte slots, the unused ones cleared.
struct SBattleWordList {
    DWORD value = 0;
    DWORD count = 0;
    char words[tq::cdformat::older::kWordSlots][tq::cdformat::older::kWordSlotSize] = {};
};

class CBattleWordReader : public CCdReader3 {
public:
    // By the current unit's tag: 0 and 3 nothing (an empty list), 1 and 2 a word list; any other
    // tag E_INVALIDARG. The read pointer is restored afterwards.
    HRESULT ReadWords(SBattleWordList* out);
};
