/*
 * Loads a table file (three name tables, a code part and a data part) into one memory block, looks
 * names up in it and reads it through a cursor. LoadFrom serves both file handles and memory,
 * checks the header's sizes before allocating, and sets the members only once every part has been
 * read. CCdReader31 borrows a loaded file and keeps separate code and data positions, both
 * pointing into the block, so the file must stay loaded while attached. The archive functions at
 * the end fetch an entry's bytes and pass them to the same loader.
 */
#include "Common/ScenarioControl/CdReader3.h"
#include "Lib/app/Crc16.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "Common/ScenarioControl/SaveStream.h"
#include "Common/ScenarioControl/ScenarioDiag.h"
#include "Common/ScenarioControl/TableFileFormat.h"
#include "Common/ScenarioControl/TableFileKeys.h"
#include "Common/ScenarioControl/TableFileSource.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

using namespace tq;

namespace {

using scn::GetLe32;
using scn::PutLe32;
using tablefile::HandleSource;
using tablefile::MemorySource;
using tablefile::ReadBlock;
using tablefile::ReadTable;

}  // namespace

CCdReader3Factor::~CCdReader3Factor() = default;

namespace {
// One counter serves all objects, so a remembered generation stops matching as soon as a file is
// cleared or loaded again, and matches no other file either.
std::uint64_t NextGeneration() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}
}  // namespace

void CCdReader3Factor::Clear() {
    m_generation = NextGeneration();
    // The offset, code and data pointers all point into this block, so they must be cleared
    // together with it.
    m_block.reset();
    m_blockSize = 0;
    for (int i = 0; i < 3; ++i) {
        m_offsets[i] = nullptr;
        m_counts[i] = 0;
    }
    m_code = m_data = nullptr;
    m_codeSize = m_dataSize = 0;
}

HRESULT CCdReader3Factor::Load(const void*) {
    Clear();
    return E_NOTIMPL;
}

// Ownership of the handle depends on the result: it is closed here after a successful load, while
// on failure this method leaves it open.
HRESULT CCdReader3Factor::Load(HANDLE file, DWORD) {
    HandleSource source{file};
    const HRESULT hr = LoadFrom(source);
    if (FAILED(hr)) return TraceFileFailure(hr, TQ_HERE, file);
    CloseHandle(file);
    return hr;
}

HRESULT CCdReader3Factor::LoadFromMemory(std::span<const BYTE> bytes) {
    MemorySource source{bytes};
    return LoadFrom(source);
}

template <typename Source>
HRESULT CCdReader3Factor::LoadFrom(Source& source) {
    Clear();
    BYTE header[cdformat::kHeaderSize + 2];
    HRESULT hr = source.Read(header, sizeof header);
    if (FAILED(hr)) return hr;
    // The CRC runs over the header and its two stored CRC bytes together, and Crc16Damaged judges
    // the result.
    if (Crc16Damaged(scn::Crc16(header, sizeof header, 0)) || std::memcmp(header, cdformat::kTableMagic, 4) != 0 ||
        GetLe32(header + 4) != cdformat::kTableVersion)
        return kHrBadData;
    std::uint32_t counts[3], sizes[3];
    for (int i = 0; i < 3; ++i) {
        counts[i] = GetLe32(header + 8 + 8 * i);
        sizes[i] = GetLe32(header + 12 + 8 * i);
    }
    const std::uint32_t codeSize = GetLe32(header + 32);
    const std::uint32_t dataSize = GetLe32(header + 36);
    // Every record takes at least 8 bytes: a count its table cannot hold is refused before allocating.
    std::uint64_t total = static_cast<std::uint64_t>(codeSize) + dataSize;
    for (int i = 0; i < 3; ++i) {
        // The product is taken in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32
        // bits and pass the test.
        if (static_cast<std::uint64_t>(counts[i]) * 8 > sizes[i]) return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
        total += sizes[i] + 4ull * counts[i];
    }
    if (codeSize % cdformat::kUnitSize != 0 || total > cdformat::kMaxLoadBytes)
        return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
    // The tables, the code and the data block follow, each with its CRC: a file that ends before
    // them is a short read, found before the block is allocated.
    const std::uint64_t stored = std::uint64_t{sizes[0]} + sizes[1] + sizes[2] + codeSize + dataSize + 5 * 2;
    if (stored > source.Remaining()) return scn::LogHr(HRESULT_FROM_WIN32(ERROR_HANDLE_EOF), TQ_HERE, 0, "error");

    // At least one byte is requested, so an empty but valid file still gets a non-null block.
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[total ? total : 1]);
    if (!block) return E_OUTOFMEMORY;
    // The offsets go first because they are accessed as 32-bit words and need the block's
    // alignment. The records behind them are packed and are read through GetLe32 instead.
    auto* offsets = reinterpret_cast<std::uint32_t*>(block.get());
    // The first table follows the offsets of all three: counts of 2, 1 and 0 put it at byte 12.
    std::size_t pos = 4ull * (counts[0] + counts[1] + counts[2]);
    std::uint32_t* tableOffsets[3];
    std::uint32_t* next = offsets;
    for (int i = 0; i < 3; ++i) {
        tableOffsets[i] = next;
        next += counts[i];
    }
    for (int i = 0; i < 3 && SUCCEEDED(hr); ++i) {
        hr = ReadTable(source, block.get(), pos, sizes[i], counts[i], tableOffsets[i]);
        pos += sizes[i];
    }
    const std::size_t codeAt = pos;
    if (SUCCEEDED(hr)) hr = ReadBlock(source, block.get() + codeAt, codeSize);
    const std::size_t dataAt = codeAt + codeSize;
    if (SUCCEEDED(hr)) hr = ReadBlock(source, block.get() + dataAt, dataSize);
    if (FAILED(hr)) {
        scn::Log(TQ_HERE, 0, "error");
        return hr;
    }
    // Nothing can fail from here on. An earlier return leaves the object as Clear made it, and the
    // local block frees itself.
    m_block = std::move(block);
    m_blockSize = total;
    for (int i = 0; i < 3; ++i) {
        m_offsets[i] = tableOffsets[i];
        m_counts[i] = counts[i];
    }
    m_code = m_block.get() + codeAt;
    m_codeSize = codeSize;
    m_data = m_block.get() + dataAt;
    m_dataSize = dataSize;
    m_generation = NextGeneration();
    return S_OK;
}

// Tables are numbered from 1. Any other number gives an empty table, in which lookups find
// nothing.
CdRecordTable CCdReader3Factor::Table(int table) const {
    if (table < 1 || table > 3) return {};
    return {m_offsets[table - 1], m_counts[table - 1]};
}

// A record is a 32-bit value, a 32-bit name length and the name without terminator. The returned
// view points into the block and ends with the next Clear or load.
CdRecordView CCdReader3Factor::Record(int table, std::uint32_t index) const {
    const CdRecordTable t = Table(table);
    if (index >= t.count) return {0, {}};
    const BYTE* rec = m_block.get() + t.offsets[index];
    return {GetLe32(rec), std::string_view(reinterpret_cast<const char*>(rec + 8), GetLe32(rec + 4))};
}

int CCdReader3Factor::FindLabel1(std::string_view name) const { return CdLookupName(Block(), Table(1), name); }
int CCdReader3Factor::FindLabel2(std::string_view name) const { return CdLookupName(Block(), Table(2), name); }
int CCdReader3Factor::FindLabel3(std::string_view name) const { return CdLookupName(Block(), Table(3), name); }

// Binary search, so the table must be sorted by bytes with a shorter name before its extensions.
// Returns the record's index, not its value; among equal names any one may be hit.
int CdFindName(const BYTE* block, CdRecordTable table, std::string_view name) {
    if (!block || table.count == 0) return -1;
    // Signed, because hi becomes -1 when the name sorts before the first record.
    long lo = 0, hi = static_cast<long>(table.count) - 1;
    while (lo <= hi) {
        const long mid = (lo + hi) / 2;
        const BYTE* rec = block + table.offsets[mid];
        const std::uint32_t length = GetLe32(rec + 4);
        // Unsigned byte order equals the double-byte character order of well-formed Shift-JIS names.
        int c = std::memcmp(rec + 8, name.data(), std::min<std::size_t>(length, name.size()));
        if (c == 0) {
            if (length == name.size()) return static_cast<int>(mid);
            // The common part is equal, so length decides: record "ab" sorts before the wanted
            // "abc", and the search goes on above it.
            c = length < name.size() ? -1 : 1;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// The value comes back as an int, so one of 0x80000000 or more turns negative and GoToLabel takes
// it for a missing name.
int CdLookupName(const BYTE* block, CdRecordTable table, std::string_view name) {
    const int i = CdFindName(block, table, name);
    return i < 0 ? -1 : static_cast<int>(GetLe32(block + table.offsets[i]));
}

// The destination needs n + 1 bytes. The source is not bounds-checked here; ReadNextBytes does
// that before calling.
void CdReadXorString(const BYTE*& read, char* destination, std::size_t n, BYTE key) {
    for (std::size_t i = 0; i < n; ++i) destination[i] = static_cast<char>(read[i] ^ key);
    destination[n] = '\0';
    read += n;
}

// ---- cursor ----

void CCdReader31::Reset() {
    m_file = nullptr;
    m_unit = nullptr;
    m_read = nullptr;
}

// The cursor starts at the beginning of both parts. It does not own the file, and loading the file
// again would leave both positions pointing into the freed block.
void CCdReader31::Attach(const CCdReader3Factor* file) {
    m_file = file;
    m_unit = file ? file->GetCodeStart() : nullptr;
    m_read = file ? file->GetDataStart() : nullptr;
}

const CCdReader3Factor* CCdReader31::Detach() {
    const CCdReader3Factor* file = m_file;
    Reset();
    return file;
}

// Moves the data position as well as returning it. An offset beyond the data is clamped to its
// end, so 500 in 200 bytes leaves nothing to read.
const BYTE* CCdReader31::GetDataPointer() {
    if (!m_file) return nullptr;
    const DWORD value = GetDword(1);
    m_read = m_file->GetDataStart() + std::min<DWORD>(value, m_file->GetDataSize());
    return m_read;
}

bool CCdReader31::SeekToValue() {
    const DWORD value = GetDword(1);
    if (value == cdformat::kNoData || !m_file) return false;
    GetDataPointer();
    return true;
}

std::size_t CCdReader31::DataLeft() const {
    if (!m_file || !m_read) return 0;
    const BYTE* end = m_file->GetDataStart() + m_file->GetDataSize();
    return m_read < m_file->GetDataStart() || m_read > end ? 0 : static_cast<std::size_t>(end - m_read);
}

// All or nothing: with 3 bytes left a request for 4 yields zeros and moves to the end, so the 3
// bytes are not handed to a later, smaller read. ReadNext and its siblings drop the result, so
// their callers see a plain 0.
bool CCdReader31::ReadBytes(void* out, std::size_t n) {
    if (DataLeft() < n) {
        std::memset(out, 0, n);
        if (m_file) m_read = m_file->GetDataStart() + m_file->GetDataSize();
        return false;
    }
    std::memcpy(out, m_read, n);
    m_read += n;
    return true;
}

DWORD CCdReader31::ReadNext() {
    BYTE b[4];
    ReadBytes(b, 4);
    return GetLe32(b);
}

WORD CCdReader31::ReadNextWord() {
    BYTE b[2];
    ReadBytes(b, 2);
    return static_cast<WORD>(b[0] | b[1] << 8);
}

BYTE CCdReader31::ReadNextByte() {
    BYTE b = 0;
    ReadBytes(&b, 1);
    return b;
}

// Writes n + 1 bytes in either case, so the destination is terminated even when the data runs
// short.
void CCdReader31::ReadNextBytes(char* destination, std::size_t n, BYTE key) {
    if (DataLeft() < n) {
        std::memset(destination, 0, n + 1);
        if (m_file) m_read = m_file->GetDataStart() + m_file->GetDataSize();
        return;
    }
    CdReadXorString(m_read, destination, n, key);
}

// The chunk is returned in place, without a copy. Null means either an empty chunk, with the
// position just after its length, or one longer than the data, with the position at the end.
const BYTE* CCdReader31::ReadChunk(DWORD* length) {
    const DWORD n = ReadNext();
    if (n > DataLeft()) {
        if (length) *length = 0;
        if (m_file) m_read = m_file->GetDataStart() + m_file->GetDataSize();
        return nullptr;
    }
    if (length) *length = n;
    const BYTE* at = m_read;
    m_read += n;
    return n ? at : nullptr;
}

bool CCdReader31::GoToLabel(int table, std::string_view name) {
    if (!m_file) return false;
    const int value = CdLookupName(m_file->Block(), m_file->Table(table), name);
    if (value < 0) return false;
    Seek(static_cast<DWORD>(value));
    return true;
}

// ---- loading from an archive ----

HRESULT NameArchiveContent(HRESULT hr, const char* archivePath, const char* contentName) {
    // Null names become empty strings, since a null pointer for %s is undefined.
    return TraceHr(hr, TQ_HERE, kLogError, "error : file=\"%s\" archive=\"%s\"", contentName ? contentName : "",
                   archivePath ? archivePath : "");
}

HRESULT ReadArchiveContentBytes(const char* archivePath, const char* contentName, std::vector<BYTE>& bytes) {
    CArchiveReader reader;
    HRESULT hr = OpenArchiveContent(&reader, archivePath, contentName);
    if (FAILED(hr)) return NameArchiveContent(scn::LogHr(hr, TQ_HERE, 0, "error"), archivePath, contentName);
    DWORD size = 0;
    hr = reader.GetSize32(&size);
    // Checked before the resize, so that a damaged size cannot ask for a huge buffer.
    if (SUCCEEDED(hr) && size > cdformat::kMaxLoadBytes) hr = kHrBadData;
    if (SUCCEEDED(hr)) {
        try {
            bytes.resize(size);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    if (SUCCEEDED(hr) && size) hr = reader.Read(bytes.data(), size);
    // Reached after failures as well, so the reader is closed before the result is examined.
    reader.Close();
    if (FAILED(hr)) return NameArchiveContent(scn::LogHr(hr, TQ_HERE, 0, "error"), archivePath, contentName);
    return S_OK;
}

// The content name comes before the archive path here, the reverse of ReadArchiveContentBytes, and
// the compiler cannot catch a swap. If the bytes cannot be read, the file keeps its former
// contents, because only LoadFromMemory clears it.
HRESULT LoadArchiveEntry(CCdReader3Factor& file, const char* contentName, const char* archivePath) {
    std::vector<BYTE> bytes;
    HRESULT hr = ReadArchiveContentBytes(archivePath, contentName, bytes);
    if (FAILED(hr)) return hr;
    hr = file.LoadFromMemory(bytes);
    if (FAILED(hr)) return NameArchiveContent(scn::LogHr(hr, TQ_HERE, 0, "error"), archivePath, contentName);
    return S_OK;
}
