/*
 * Keeps lines of text with embedded control codes in one growing buffer: a 32-bit line count, then
 * the records end to end, each a 16-bit code, a 16-bit length and the text. AddText and AddRecord
 * first roll back to the last Mark, then feed AppendLine, which opens a new record or extends the
 * last one. Input comes as such stored records or as plain ones, which start with a 32-bit length
 * instead. Positions are kept as offsets, so they survive when Reallocate moves the block. The
 * free functions read single records and clamp lengths to the bytes they are given.
 */
#include "Lib/user/VbtsStream.h"

#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

DWORD U16(const BYTE* p) { return static_cast<DWORD>(p[0] | p[1] << 8); }
DWORD U32(const BYTE* p) { return U16(p) | U16(p + 2) << 16; }
void PutU16(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

// Parameter bytes and display columns of the control codes below 0x20.
int ControlParams(BYTE code) { return code == 0x01 ? 2 : code == 0x02 ? 3 : code == 0x03 ? 1 : 0; }
int ControlColumns(BYTE code, const BYTE* params) {
    if (code == 0x01 || code == 0x02) return 1;
    // A parameter above 2 is only logged; the code still takes no column.
    if (code == 0x03 && params[0] > 2) Trace(TQ_HERE, kLogError, "error : param=0x%02x", params[0]);
    return 0;
}

int Width(std::span<const BYTE> text) {
    if (text.size() > 0x7FFFFFFF) return -1;
    return VbtsDisplayWidth(text.data(), static_cast<int>(text.size()));
}

}  // namespace

WORD VbtsLineCode(std::span<const BYTE> record) {
    return record.size() < kVbtsRecordHeader ? 0 : static_cast<WORD>(U16(record.data()));
}

// A zero length with a non-zero code is taken as a length held in the code word, unless the code's
// high byte is kVbtsControlHigh. The result never exceeds the bytes behind the header, which is
// why VbtsLineText and VbtsNextLine can cut their spans without further checks.
DWORD VbtsLineLength(std::span<const BYTE> record) {
    if (record.size() < kVbtsRecordHeader) return 0;
    const DWORD code = U16(record.data());
    DWORD length = U16(record.data() + 2);
    if (length == 0 && code != 0 && (code & 0xFF00) != kVbtsControlHigh) length = code;
    return std::min<DWORD>(length, static_cast<DWORD>(record.size() - kVbtsRecordHeader));
}

std::span<const BYTE> VbtsLineText(std::span<const BYTE> record) {
    if (record.size() < kVbtsRecordHeader) return {};
    return record.subspan(kVbtsRecordHeader, VbtsLineLength(record));
}

std::span<const BYTE> VbtsNextLine(std::span<const BYTE> record) {
    if (record.size() < kVbtsRecordHeader) return {};
    return record.subspan(kVbtsRecordHeader + VbtsLineLength(record));
}

DWORD VbtsLineSize(std::span<const BYTE> record) {
    return record.size() < kVbtsRecordHeader ? 0 : kVbtsRecordHeader + VbtsLineLength(record);
}

int VbtsCountChars(std::span<const BYTE> record) {
    const std::span<const BYTE> text = VbtsLineText(record);
    int n = 0;
    // A double-byte character counts once. A control code and each of its parameter bytes count
    // separately here, unlike in VbtsDisplayWidth.
    for (size_t i = 0; i < text.size(); ++n) i += IsDBCSLeadByte(text[i]) ? 2 : 1;
    return n;
}

int VbtsRecordWidth(std::span<const BYTE> record) {
    if (record.size() < kVbtsRecordHeader) return 0;
    return Width(VbtsLineText(record));
}

// For the plain form, whose first four bytes are all length.
int VbtsMeasure(std::span<const BYTE> plainRecord) {
    if (plainRecord.size() < kVbtsRecordHeader) return 0;
    const DWORD length = std::min<DWORD>(U32(plainRecord.data()), static_cast<DWORD>(plainRecord.size() - 4));
    return Width(plainRecord.subspan(4, length));
}

// Returns -1 if the bytes end inside a character or control sequence. A double-byte character
// counts as one column: 'A', code 0x01 with its two parameters and one double-byte character are 6
// bytes and 3 columns.
int VbtsDisplayWidth(const BYTE* bytes, int n) {
    if (!bytes) return 0;
    int columns = 0;
    for (int i = 0; i < n;) {
        const BYTE b = bytes[i];
        const int size = b < 0x20 ? 1 + ControlParams(b) : IsDBCSLeadByte(b) ? 2 : 1;
        // Must come before ControlColumns, which reads the parameter of code 0x03.
        if (n - i < size) return -1;
        columns += b < 0x20 ? ControlColumns(b, bytes + i + 1) : 1;
        i += size;
    }
    return columns;
}

// Turns a plain length into the stored header: length 5 is 05 00 00 00 and becomes 00 00 05 00,
// code 0 and length 5.
void SwapU16Pair(BYTE* word) {
    if (!word) return;
    std::swap(word[0], word[2]);
    std::swap(word[1], word[3]);
}

// Writes into the buffer unchecked, so one must exist.
void CVbtsStream::SetCount(DWORD count) {
    for (int i = 0; i < 4; ++i) m_buffer[i] = static_cast<BYTE>(count >> (8 * i));
}

DWORD CVbtsStream::LineCount() const { return m_buffer ? U32(m_buffer.get()) : 0; }

std::span<const BYTE> CVbtsStream::FirstRecord() const {
    if (!m_buffer || m_length < 4) return {};
    return {m_buffer.get() + 4, m_length - 4};
}

DWORD CVbtsStream::LastLineLength() const {
    if (LineCount() == 0) return 0;
    return VbtsLineLength({m_buffer.get() + m_lastOffset, m_length - m_lastOffset});
}

int CVbtsStream::LastLineWidth() const {
    if (LineCount() == 0) return 0;
    return VbtsRecordWidth({m_buffer.get() + m_lastOffset, m_length - m_lastOffset});
}

// Empties the stream but keeps its block for reuse. The mark is reset too, since it would
// otherwise point at records that are gone.
void CVbtsStream::Reset() {
    if (m_buffer) {
        SetCount(0);
        m_length = 4;
    } else {
        m_length = 0;
    }
    m_lastOffset = m_length;
    m_mark = {0, 0, m_length};
}

void CVbtsStream::Free() {
    Reset();
    m_buffer.reset();
    m_capacity = 0;
    m_length = m_lastOffset = 0;
    m_mark = {};
}

// Saves the last line's length as well as its offset, because later text may be joined to that
// same line.
HRESULT CVbtsStream::Mark() {
    if (!m_buffer) {
        Trace(TQ_HERE, kLogWarning, "warning");
        return S_OK;
    }
    m_mark = {LineCount(), LastLineLength(), m_lastOffset};
    return S_OK;
}

void CVbtsStream::Rollback() {
    if (!m_buffer) return;
    SetCount(m_mark.count);
    m_lastOffset = m_mark.lastOffset;
    // If the marked last line had 3 bytes and has grown to 10, its header is set back to 3, which
    // cuts off the joined text.
    if (m_mark.count != 0) PutU16(m_buffer.get() + m_lastOffset + 2, m_mark.lastLength);
    // The length from the records themselves, walked within the buffer.
    DWORD length = 4;
    // The walk is bounded by the capacity and not by m_length, which is the value being worked
    // out.
    for (DWORD i = 0; i < m_mark.count && length + kVbtsRecordHeader <= m_capacity; ++i)
        length += VbtsLineSize({m_buffer.get() + length, m_capacity - length});
    m_length = std::min(length, m_capacity);
}

// Refuses a size too small for the count word or for the data in use. If allocation fails, the old
// block and its contents stay as they were.
HRESULT CVbtsStream::Reallocate(DWORD size) {
    if (size <= 3 || size < m_length) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (size == m_capacity) return S_OK;
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[size]);
    if (!block) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    const bool first = !m_buffer;
    if (m_buffer) std::memcpy(block.get(), m_buffer.get(), m_length);
    m_buffer = std::move(block);
    m_capacity = size;
    // A first block starts as a valid empty stream: count 0, with the first record due at offset
    // 4.
    if (first) {
        SetCount(0);
        m_length = m_lastOffset = 4;
        m_mark = {0, 0, 4};
    }
    return S_OK;
}

HRESULT CVbtsStream::Reserve(DWORD extra) {
    // Summed in 64 bits so that a large extra cannot wrap round.
    const std::uint64_t need = m_buffer ? std::uint64_t{extra} + m_length + (m_length < 4 ? 4 : 0) : std::uint64_t{extra} + 4;
    if (need <= m_capacity) return S_OK;
    // Rounds up to a multiple of 256: a need of 256 stays 256, and 257 becomes 512.
    const std::uint64_t size = ((need - 1) & ~std::uint64_t{0xFF}) + 256;
    if (size > 0x7FFFFFFF) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    return Reallocate(static_cast<DWORD>(size));
}

// Adds the record as a new line, or joins its text to the last line when newLine is false and a
// line exists. The checks and Reserve come before any change to the records, so a failure leaves
// the lines as they were.
HRESULT CVbtsStream::AppendLine(std::span<const BYTE> record, bool newLine, bool stored) {
    if (record.size() < kVbtsRecordHeader) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const DWORD count = stored ? U16(record.data() + 2) : U32(record.data());
    if (count > record.size() - kVbtsRecordHeader) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (newLine || !m_buffer || LineCount() == 0) {
        // A plain line's length becomes the 16-bit word of the stored form.
        if (count > kVbtsMaxLine || count > m_limit) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        // Has to come before the write position is taken, because it may move the block.
        HRESULT hr = Reserve(kVbtsRecordHeader + count);
        if (FAILED(hr)) return hr;
        BYTE* at = m_buffer.get() + m_length;
        std::memcpy(at, record.data(), kVbtsRecordHeader + count);
        if (!stored) SwapU16Pair(at);
        m_lastOffset = m_length;
        m_length += kVbtsRecordHeader + count;
        SetCount(LineCount() + 1);
        return S_OK;
    }
    const DWORD last = LastLineLength();
    if (last + count > kVbtsMaxLine || last + count > m_limit) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HRESULT hr = Reserve(count);
    if (FAILED(hr)) return hr;
    // The last line keeps its own code; only the joined record's text is used.
    PutU16(LastLine() + 2, last + count);
    std::memcpy(m_buffer.get() + m_length, record.data() + kVbtsRecordHeader, count);
    m_length += count;
    return S_OK;
}

HRESULT CVbtsStream::AddEmptyLine() {
    const BYTE empty[4] = {};
    return AppendLine(empty, true, false);
}

// Replaces whatever was added since the mark. The text goes in as pieces, each joined to the last
// line, and a line feed opens the next one: "AB\nC" joins AB, adds an empty line and joins C to
// that. Pieces added before a failure stay until the next Rollback.
HRESULT CVbtsStream::AddText(const char* text) {
    if (!text) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // Looking one byte past the limit tells a text of exactly the maximum from one that is too
    // long.
    const size_t n = strnlen(text, kVbtsMaxText + 1);
    if (n > kVbtsMaxText) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    Rollback();
    BYTE piece[4 + kVbtsMaxText];
    DWORD used = 0;
    auto flush = [&]() {
        for (int i = 0; i < 4; ++i) piece[i] = static_cast<BYTE>(used >> (8 * i));
        return AppendLine({piece, 4 + used}, false, false);
    };
    for (size_t i = 0; i < n; ++i) {
        const BYTE b = static_cast<BYTE>(text[i]);
        if (b == 0x0A) {
            // Flushed even when empty, so a line feed at the start of an empty stream still yields
            // an empty first line.
            HRESULT hr = flush();
            if (SUCCEEDED(hr)) hr = AddEmptyLine();
            if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
            used = 0;
            continue;
        }
        piece[4 + used++] = b;
        // Both bytes of a double-byte character are taken together, so the second is never tested
        // as a line feed.
        if (IsDBCSLeadByte(b) && i + 1 < n) piece[4 + used++] = static_cast<BYTE>(text[++i]);
    }
    // Reached with nothing pending for an empty text, which adds no line, or after a final line
    // feed.
    if (used == 0) return S_OK;
    HRESULT hr = flush();
    return FAILED(hr) ? TraceHr(hr, TQ_HERE, kLogError, "error") : S_OK;
}

// The first record continues the last line, if there is one, and the others start their own: three
// records added to a stream of one line leave three lines.
HRESULT CVbtsStream::AddRecord(DWORD n, std::span<const BYTE> records) {
    Rollback();
    for (DWORD i = 0; i < n; ++i) {
        // Each record must lie whole within what was handed over.
        const DWORD size = records.size() < kVbtsRecordHeader ? 0 : kVbtsRecordHeader + U16(records.data() + 2);
        // Running out of data before n records are read is an error, and the records already added
        // stay until the next Rollback.
        HRESULT hr = size == 0 || size > records.size() ? E_INVALIDARG : AppendLine(records.first(size), i != 0, true);
        if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", i, static_cast<int>(i));
        records = records.subspan(size);
    }
    return S_OK;
}
