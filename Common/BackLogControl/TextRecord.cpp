/*
 * Keeps the text history as a list of lines, rebuilds the newest page from its commit as reading
 * goes on, and saves the list to a file with checksums. AppendPageText removes the lines the same
 * commit added before, then cuts its items into lines and passes them through AppendText and
 * Append. Trimming drops lines from the front, and KeepPageStart then makes the list begin at a
 * page start or be empty. Lines at the tail counted in m_unsettled are not saved until RewindRead
 * settles them, so call RewindRead before Save when the current page should be included.
 */
#include "Common/BackLogControl/TextRecord.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Common/BackLogControl/TextRecordFormat.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr WORD kCodeNewLine = 10;
// Of the item codes, only these three can end a commit early in AppendPageText; codes that are
// neither these nor a new line are skipped there.
bool IsWaitCode(WORD code) { return code == 0x1B01 || code == 0x1B02 || code == 0x1B08; }

// Call it directly after the failed file call, since another system call in between could replace
// the last error.
HRESULT LastError(const CSrcPos* pos) { return TraceHr(HResultFromLastError(), pos, kLogError, "error"); }

// Numbers are stored low byte first, whatever the machine: 0x1234 becomes 34 12. GetU16 and GetU32
// must mirror this.
void PutU16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
void PutU32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
WORD GetU16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD GetU32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

// The checksum goes high byte first, unlike the other numbers, so that ReadCrcChecks can run the
// same CRC on through the stored bytes. The null pointer keeps these two bytes out of any running
// sum.
bool WriteCrc(HANDLE file, WORD crc) {
    const BYTE b[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    return WriteFileCrc(file, b, 2, nullptr);
}
// Reads the stored CRC after a group; false with the last error set on a short read.
bool ReadCrcChecks(HANDLE file, WORD crc, bool* good) {
    BYTE b[2];
    // Continues from the sum over the group just read; `good` stays untouched when the read fails.
    if (!ReadFileCrc(file, b, 2, &crc)) return false;
    *good = !Crc16Damaged(crc);
    return true;
}

}  // namespace

// ---- CTextLine

HRESULT CTextLine::Set(LONG voiceId, WORD kind, WORD page, LONG face, std::string_view text) {
    // The text is checked and copied before any other field changes, so a failed call leaves the
    // line as it was. The character is reset to -1, so a caller that wants one must store it
    // afterwards, as Load does.
    if (text.size() > trec::kMaxText) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    try {
        m_text.assign(text);
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    m_voiceId = voiceId;
    m_character = -1;
    m_kind = kind;
    m_page = page;
    m_face = face;
    return S_OK;
}

// Writes three groups in the order Load reads them: the fixed head with its CRC, the text with its
// own CRC, then the ruby. The CRC restarts at 0 for the text.
HRESULT CTextLine::Save(HANDLE file) {
    BYTE head[trec::kLineHeadBytes];
    std::memcpy(head, trec::kLineTag, 4);
    PutU32(head + 4, static_cast<DWORD>(m_voiceId));
    PutU32(head + 8, static_cast<DWORD>(m_character));
    PutU16(head + 12, m_kind);
    PutU16(head + 14, m_page);
    PutU32(head + 16, static_cast<DWORD>(m_face));
    PutU32(head + 20, TextLength());
    WORD crc = 0;
    if (!WriteFileCrc(file, head, sizeof head, &crc) || !WriteCrc(file, crc)) return LastError(TQ_HERE);
    crc = 0;
    if (!WriteFileCrc(file, m_text.data(), TextLength(), &crc) || !WriteCrc(file, crc)) return LastError(TQ_HERE);
    m_ruby.Commit();
    return m_ruby.Save(file, nullptr);
}

HRESULT CTextLine::Load(HANDLE file) {
    BYTE head[trec::kLineHeadBytes];
    WORD crc = 0;
    bool good = false;
    if (!ReadFileCrc(file, head, sizeof head, &crc)) return LastError(TQ_HERE);
    if (std::memcmp(head, trec::kLineTag, 4) != 0) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    if (!ReadCrcChecks(file, crc, &good)) return LastError(TQ_HERE);
    if (!good) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    // The length comes from the file, so it must be checked before it sizes the read into the
    // fixed buffer below.
    const DWORD length = GetU32(head + 20);
    if (length > trec::kMaxText || GetU16(head + 12) > trec::kMaxKind)
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    char text[trec::kMaxText];
    crc = 0;
    if (!ReadFileCrc(file, text, length, &crc)) return LastError(TQ_HERE);
    if (!ReadCrcChecks(file, crc, &good)) return LastError(TQ_HERE);
    if (!good) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    if (FAILED(Set(static_cast<LONG>(GetU32(head + 4)), GetU16(head + 12), GetU16(head + 14),
                   static_cast<LONG>(GetU32(head + 16)), std::string_view(text, length))))
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // Must follow Set, which resets the character to -1.
    m_character = static_cast<LONG>(GetU32(head + 8));
    return m_ruby.Load(file, nullptr);
}

// ---- CTextRecord

HRESULT CTextRecord::SetMaxLines(DWORD n) {
    // Small requests are raised to kMinLines. When the list is too long, the oldest lines go
    // first.
    m_capacity = std::max(n, trec::kMinLines);
    if (m_lines.size() > m_capacity) m_lines.erase(m_lines.begin(), m_lines.end() - m_capacity);
    return S_OK;
}

void CTextRecord::NextPage() {
    ++m_page;
    // The page number is a WORD, so 65535 wraps to 0 and is moved on to 1; 0 is the number that
    // empty lines carry.
    if (m_page == 0) m_page = 1;
}

HRESULT CTextRecord::Append(std::unique_ptr<CTextLine> line) {
    try {
        m_lines.push_back(std::move(line));
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    if (m_lines.size() >= m_capacity) m_lines.erase(m_lines.begin());
    return S_OK;
}

// Drops the lines before the first page start, so the history never opens in the middle of a page.
// With no page start at all, the whole list is emptied. The unsettled count is then cut to what
// remains.
void CTextRecord::KeepPageStart() {
    const auto first = std::find_if(m_lines.begin(), m_lines.end(), [](const auto& l) { return l->IsPageStart(); });
    m_lines.erase(m_lines.begin(), first);
    m_unsettled = std::min(m_unsettled, static_cast<LONG>(m_lines.size()));
}

HRESULT CTextRecord::AppendText(const STextPageCommit& c, std::string_view text, LONG index, bool first) {
    std::unique_ptr<CTextLine> line(new (std::nothrow) CTextLine);
    if (!line) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    // Index -1 is the name line, which exists only when the commit has a name; message lines count
    // from 0.
    const bool nameLine = c.nameFlag && index == -1;
    const LONG face = nameLine ? c.nameFace : c.messageFace;
    if (HRESULT hr = line->Set(c.voiceId, first ? CTextLine::kPageStart : 0, m_page, face, text); FAILED(hr)) return hr;
    for (const STextPageRuby& r : c.ruby) {
        if (r.line != index) continue;
        STextRubyEntry e = r.entry;
        e.line = 0;
        // Only the first message line is shifted by the base column: with baseColumn 2, column 5
        // becomes 3 and column 1 stops at 0.
        if (index == 0) e.column = static_cast<std::uint16_t>(std::max<LONG>(0, e.column - c.baseColumn));
        if (HRESULT hr = line->Ruby().AddEntry(e); FAILED(hr)) return hr;
    }
    return Append(std::move(line));
}

// Can be called again with the same commit as the reader passes each wait: `lines` tells how many
// lines to take back, and both it and stopReached are rewritten here.
HRESULT CTextRecord::AppendPageText(STextPageCommit* c) {
    if (!c) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (c->messageFace == -1) c->messageFace = 2;
    if (c->nameFace == -1) c->nameFace = 2;
    RemoveLast(static_cast<LONG>(c->lines));
    c->lines = 0;
    c->stopReached = 0;

    std::string buffer;
    LONG index = c->nameFlag ? -1 : 0;
    HRESULT hr = S_OK;
    bool firstText = true;  // the commit's first text line starts the page (empty lines are kind 2)
    const auto flush = [&]() -> HRESULT {
        if (buffer.size() > trec::kMaxText) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        const HRESULT r = AppendText(*c, buffer, index, firstText);
        buffer.clear();
        if (SUCCEEDED(r)) {
            ++c->lines;
            firstText = false;
        }
        return r;
    };
    for (std::size_t i = 0; i < c->items.size() && SUCCEEDED(hr); ++i) {
        const STextPageItem& item = c->items[i];
        if (item.isText) {
            // The buffer never grows past kLineBuffer, so this cannot wrap below zero; text beyond
            // the room is cut off.
            const std::size_t room = trec::kLineBuffer - buffer.size();
            buffer.append(item.text.substr(0, room));
        } else if (item.code == kCodeNewLine) {
            if (!buffer.empty()) {
                hr = flush();
            } else {
                std::unique_ptr<CTextLine> empty(new (std::nothrow) CTextLine);
                if (!empty) {
                    hr = TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
                    break;
                }
                // An empty line leaves firstText set, so the page start still falls on the first
                // line with text.
                empty->Set(c->voiceId, CTextLine::kEmpty, 0, c->messageFace, {});
                if (SUCCEEDED(hr = Append(std::move(empty)))) ++c->lines;
            }
            // Advances for empty lines too, keeping the index in step with the ruby's line
            // numbers. With a name, "A", new line, "B" gives A index -1 and B index 0.
            ++index;
        } else if (IsWaitCode(item.code)) {
            c->stopReached = static_cast<DWORD>(i + 1);
            // Waits up to `stop` are passed over. With waits at items 2 and 5, stop 0 ends at the
            // first with stopReached 3, and stop 3 ends at the second with stopReached 6.
            if (c->stopReached > c->stop) {
                if (!buffer.empty()) hr = flush();
                break;
            }
        }
    }
    if (SUCCEEDED(hr) && !buffer.empty()) hr = flush();
    KeepPageStart();
    m_pageLines = static_cast<LONG>(c->lines);
    // Runs after KeepPageStart, so the limit is the trimmed size.
    m_unsettled = std::min(m_unsettled + static_cast<LONG>(c->lines), static_cast<LONG>(m_lines.size()));
    return hr;
}

// Pads the page to n lines, or adds exactly one when n is 0: with 3 page lines, n = 4 adds one and
// n = 3 adds none. In a history without a page start, KeepPageStart removes the padding again.
HRESULT CTextRecord::AddEmptyLines(DWORD n) {
    if (n != 0 && m_pageLines >= static_cast<LONG>(n)) return S_OK;
    const LONG count = n == 0 ? 1 : static_cast<LONG>(n) - m_pageLines;
    LONG added = 0;
    HRESULT hr = S_OK;
    for (; added < count; ++added) {
        std::unique_ptr<CTextLine> line(new (std::nothrow) CTextLine);
        if (!line) {
            hr = TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
            break;
        }
        line->Set(0, CTextLine::kEmpty, 0, 0, {});
        if (FAILED(hr = Append(std::move(line)))) break;
    }
    m_unsettled += added;
    KeepPageStart();
    return hr;
}

void CTextRecord::RemoveLast(LONG n) {
    if (n < 1) return;
    // Lines may already have been trimmed from the front, so n can exceed the list; the counters
    // likewise stop at 0.
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), m_lines.size());
    m_lines.erase(m_lines.end() - static_cast<std::ptrdiff_t>(k), m_lines.end());
    m_pageLines = std::max<LONG>(0, m_pageLines - n);
    m_unsettled = std::max<LONG>(0, m_unsettled - n);
}

// Settles all present lines and notes the page state that Save will write with them.
void CTextRecord::RewindRead() {
    m_savedPage = m_page;
    m_savedPageLines = m_pageLines;
    m_unsettled = 0;
}

void CTextRecord::Clear() {
    m_lines.clear();
    m_page = 1;
    m_savedPage = 1;
    m_pageLines = 0;
    m_unsettled = 0;
    m_savedPageLines = 0;
}

HRESULT CTextRecord::Save(HANDLE file) const {
    // The unsettled tail is left out, and the head takes the saved page values rather than the
    // current ones, so both describe the last RewindRead.
    const LONG settled = static_cast<LONG>(m_lines.size()) - m_unsettled;
    const DWORD count = settled > 0 ? static_cast<DWORD>(settled) : 0;
    BYTE head[trec::kHeadBytes];
    std::memcpy(head, trec::kTag, 4);
    PutU16(head + 4, m_savedPage);
    PutU32(head + 6, static_cast<DWORD>(m_savedPageLines));
    PutU32(head + 10, count);
    WORD crc = 0;
    if (!WriteFileCrc(file, head, sizeof head, &crc) || !WriteCrc(file, crc)) return LastError(TQ_HERE);
    for (DWORD i = 0; i < count; ++i)
        if (HRESULT hr = m_lines[i]->Save(file); FAILED(hr)) return hr;
    return S_OK;
}

// The old history is cleared before reading, so it is gone even if the load fails. Lines pass
// through Append, so a file longer than the capacity loses its oldest ones.
HRESULT CTextRecord::Load(HANDLE file) {
    Clear();
    BYTE head[trec::kHeadBytes];
    WORD crc = 0;
    bool good = false;
    if (!ReadFileCrc(file, head, sizeof head, &crc)) return LastError(TQ_HERE);
    if (std::memcmp(head, trec::kTag, 4) != 0) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    if (!ReadCrcChecks(file, crc, &good)) return LastError(TQ_HERE);
    if (!good) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    m_page = GetU16(head + 4);
    m_pageLines = static_cast<LONG>(GetU32(head + 6));
    const DWORD count = GetU32(head + 10);
    // Each line is read from the file before the next, so the count cannot outrun the data.
    for (DWORD i = 0; i < count; ++i) {
        std::unique_ptr<CTextLine> line(new (std::nothrow) CTextLine);
        if (!line) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
        if (HRESULT hr = line->Load(file); FAILED(hr)) return hr;
        if (HRESULT hr = Append(std::move(line)); FAILED(hr)) return hr;
    }
    KeepPageStart();
    // Marks the loaded lines as settled, so that a Save straight afterwards writes them again.
    RewindRead();
    return S_OK;
}

CTextRecord& TextHistory() {
    // Created on the first call and shared by all callers.
    static CTextRecord history;
    return history;
}

void ClearTextHistory() { TextHistory().Clear(); }
