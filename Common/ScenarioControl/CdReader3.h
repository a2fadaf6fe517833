// ".cd3" table files: the loaded file object, the cursor over its code block, name lookup, and
// the archive loader every table consumer goes through.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// One record table of a loaded file: offsets (into the file's block) of its records in file order.
struct CdRecordTable {
    const std::uint32_t* offsets = nullptr;
    std::uint32_t count = 0;
};

// A record in memory: {value, plain length, plain name bytes}.
struct CdRecordView {
    std::uint32_t value;
    std::string_view name;
};

class CCdReader3Factor {
public:
    CCdReader3Factor() = default;
    CCdReader3Factor(const CCdReader3Factor&) = delete;
    CCdReader3Factor& operator=(const CCdReader3Factor&) = delete;
    virtual ~CCdReader3Factor();

    // Reads the file from the handle's current position. On success the handle is closed; on
    // failure it stays open for the caller.
    virtual HRESULT Load(HANDLE file, DWORD size);
    // The second loading entry this class does not offer.
    virtual HRESULT Load(const void* source);
    virtual void Clear();

    // Same checks as Load, over bytes already in memory.
    HRESULT LoadFromMemory(std::span<const BYTE> bytes);

    int FindLabel1(std::string_view name) const;
    int FindLabel2(std::string_view name) const;
    int FindLabel3(std::string_view name) const;

    const BYTE* GetCodeStart() const { return m_code; }
    DWORD GetCodeSize() const { return m_codeSize; }
    const BYTE* GetDataStart() const { return m_data; }
    DWORD GetDataSize() const { return m_dataSize; }
    bool IsLoaded() const { return m_block != nullptr; }
    // Which load the contents come from: every load and clear gives a number never used before, so
    // that a holder of addresses into the block tells another file even at the same object address.
    std::uint64_t Generation() const { return m_generation; }

    // table: 1, 2 or 3.
    CdRecordTable Table(int table) const;
    CdRecordView Record(int table, std::uint32_t index) const;
    const BYTE* Block() const { return m_block.get(); }

private:
    template <typename Source>
    HRESULT LoadFrom(Source& source);

    std::unique_ptr<BYTE[]> m_block;
    std::size_t m_blockSize = 0;
    const std::uint32_t* m_offsets[3] = {};
    std::uint32_t m_counts[3] = {};
    const BYTE* m_code = nullptr;
    DWORD m_codeSize = 0;
    const BYTE* m_data = nullptr;
    DWORD m_dataSize = 0;
    std::uint64_t m_generation = 0;
};

// Binary search over one table: index of the record or -1.
int CdFindName(const BYTE* block, CdRecordTable table, std::string_view name);
// Value of the record of that name, or -1.
int CdLookupName(const BYTE* block, CdRecordTable table, std::string_view name);
// Copies n bytes XORed with key, terminates them and advances the read pointer by n.
void CdReadXorString(const BYTE*& read, char* destination, std::size_t n, BYTE key);

class CCdReader31 {
public:
    CCdReader31() = default;
    virtual ~CCdReader31() = default;

    void Reset();
    void Attach(const CCdReader3Factor* file);
    const CCdReader3Factor* Detach();
    const CCdReader3Factor* File() const { return m_file; }

    // Fields of the current unit; a cursor standing past the last unit reads zeros.
    WORD GetTag() const { return GetWord(0); }
    WORD GetWord(int i) const {
        const BYTE* u = Unit();
        if (!u || i < 0 || i > 3) return 0;
        return static_cast<WORD>(u[2 * i] | u[2 * i + 1] << 8);
    }
    DWORD GetDword(int i) const {
        const BYTE* u = Unit();
        if (!u || i < 0 || i > 1) return 0;
        return static_cast<DWORD>(u[4 * i]) | static_cast<DWORD>(u[4 * i + 1]) << 8 |
               static_cast<DWORD>(u[4 * i + 2]) << 16 | static_cast<DWORD>(u[4 * i + 3]) << 24;
    }

    const BYTE* GetDataPointer();
    bool SeekToValue();
    // Sequential reads from the data block; a read that would leave the block gives zeros and
    // leaves the read pointer at the block's end.
    DWORD ReadNext();
    WORD ReadNextWord();
    BYTE ReadNextByte();
    void ReadNextBytes(char* destination, std::size_t n, BYTE key);
    const BYTE* ReadChunk(DWORD* length = nullptr);
    // Address of the current unit, or null when the cursor stands past the last one.
    const BYTE* CurrentUnit() const { return Unit(); }
    // The n units behind the current one when they all lie inside the code block, else null.
    const BYTE* UnitsBehind(DWORD n) const {
        const BYTE* u = Unit();
        if (!u) return nullptr;
        const BYTE* end = m_file->GetCodeStart() + m_file->GetCodeSize();
        return static_cast<std::size_t>(end - u - 8) / 8 >= n ? u + 8 : nullptr;
    }
    const BYTE* ReadPointer() const { return m_read; }
    void SetReadPointer(const BYTE* p) { m_read = p; }
    // Bytes left between the read pointer and the end of the data block.
    std::size_t DataLeft() const;

    // Inline: the interpreter steps and asks the position for every command and argument.
    int NextRecord() {
        if (!m_file) return 1;
        const BYTE* start = m_file->GetCodeStart();
        const BYTE* end = start + m_file->GetCodeSize();
        if (m_unit && m_unit < end && end - m_unit > 8) {
            m_unit += 8;
            return 0;
        }
        m_unit = start;
        return 1;
    }
    DWORD GetOffset() const {
        if (!m_file || !m_unit) return 0;
        return static_cast<DWORD>(m_unit - m_file->GetCodeStart());
    }
    void Seek(DWORD offset) {
        if (!m_file) return;
        if (offset > m_file->GetCodeSize()) offset = 0;
        m_unit = m_file->GetCodeStart() + offset;
    }
    bool GoToLabel1(std::string_view name) { return GoToLabel(1, name); }
    bool GoToLabel2(std::string_view name) { return GoToLabel(2, name); }
    bool GoToLabel3(std::string_view name) { return GoToLabel(3, name); }

private:
    bool GoToLabel(int table, std::string_view name);
    bool ReadBytes(void* out, std::size_t n);
    const BYTE* Unit() const {
        if (!m_file || !m_unit) return nullptr;
        const BYTE* start = m_file->GetCodeStart();
        return m_unit < start || start + m_file->GetCodeSize() - m_unit < 8 ? nullptr : m_unit;
    }

    const CCdReader3Factor* m_file = nullptr;
    const BYTE* m_unit = nullptr;
    const BYTE* m_read = nullptr;
};

class CCdReader31b : public CCdReader31 {};

// Loads the table file stored as the named content of the named archive.
HRESULT LoadArchiveEntry(CCdReader3Factor& file, const char* contentName, const char* archivePath);

// The whole named content of an archive (a loose file of that name first), read into bytes.
HRESULT ReadArchiveContentBytes(const char* archivePath, const char* contentName, std::vector<BYTE>& bytes);
// Logs the content and its archive (loose folder) that failed to read or parse; returns hr.
HRESULT NameArchiveContent(HRESULT hr, const char* archivePath, const char* contentName);
