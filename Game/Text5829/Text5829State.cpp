// The text block of a text command and the task's saved state.
#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/TableFileFormat.h"
#include "Common/ScenarioControl/TableFileKeys.h"
#include "Common/TaskSystem/GlobalWork.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/TextInfoBuffers.h"
#include "Game/Text5829/Text5829Task.h"
#include "Lib/app/AttachFileCRC.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/VbtsStream.h"

#include <cstring>
#include <new>

namespace {

// A loaded page waiting in the global work table until the task exists.
class CGW_BootText5829 final : public IGlobalWork {
public:
    // Takes over the page, so the table entry owns it until TakeText5829SavedPage moves it out.
    explicit CGW_BootText5829(std::unique_ptr<S5829SavedPage> p) : page(std::move(p)) {}
    // The same key serves for finding and erasing the entry in the global work table.
    DWORD GetType() const override { return k5829GlobalWorkType; }
    std::unique_ptr<S5829SavedPage> page;
};

// Null when nothing is waiting, and also when the entry found under this key is of another class.
CGW_BootText5829* Waiting() { return dynamic_cast<CGW_BootText5829*>(FindGlobalWork(k5829GlobalWorkType)); }

// Low byte first: the bytes 34 12 (hex) give 0x1234. The caller must have two readable bytes at p.
WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD Get32(const BYTE* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would run
    // into the sign bit at << 24.
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

// The field number tells where in the saved state it failed: 0 is the presence flag, 1 a failed
// transfer anywhere in the stream, 14 the block count and 15 + i block i. Thirteen values come
// before the count, which makes it the 14th.
HRESULT FieldFailure(HRESULT hr, int field) {
    return TraceHr(hr, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(field), field);
}

// The saved form of a page: fields through the CRC stream; throws on a short transfer.
class CStateWriter {
public:
    explicit CStateWriter(HANDLE file) : m_crc(file) {}
    // Values go out as they lie in memory, low byte first on Windows, which is the order Get16 and
    // Get32 expect.
    void U16(WORD v) { m_crc.Write(&v, 2); }
    void U32(DWORD v) { m_crc.Write(&v, 4); }
    void Bytes(const std::string& s) { m_crc.Write(s.data(), static_cast<DWORD>(s.size())); }
    // The order of the fields here is the file format: CStateReader::Block reads them in the same
    // order, so a change on one side needs the same change on the other.
    void Block(const S5829Block& b) {
        // DecodeText5829Block refuses a block whose size or counts exceed 0xFFFF, so the casts to
        // WORD here lose nothing for the blocks it builds.
        U16(static_cast<WORD>(b.TotalSize()));
        U16(b.nameFlag);
        U16(b.argCount);
        U16(static_cast<WORD>(b.items.size()));
        U16(static_cast<WORD>(b.ruby.size()));
        U32(b.textId);
        U32(b.voiceId);
        for (const S5829BlockItem& i : b.items) {
            U16(i.kind);
            if (i.kind == k5829ValueItem) {
                U16(i.code);
            } else {
                U16(static_cast<WORD>(i.text.size()));
                Bytes(i.text);
            }
        }
        for (const S5829BlockRuby& r : b.ruby) {
            U16(r.line);
            U16(r.column);
            U16(r.baseCount);
            U16(r.mode);
            U16(static_cast<WORD>(r.text.size()));
            Bytes(r.text);
        }
    }
    // Belongs after the last block, because the reader checks the trailer at that same place.
    bool Trailer() { return m_crc.WriteTrailer(); }

private:
    CAttachFileCRC m_crc;
};

// The counterpart of CStateWriter. It has no way to skip or seek, so the calls must follow the
// order of writing exactly; a short read leaves by an exception, and the byte buffers are
// therefore full whenever they are decoded.
class CStateReader {
public:
    explicit CStateReader(HANDLE file) : m_crc(file) {}
    WORD U16() {
        BYTE b[2];
        m_crc.Read(b, 2);
        return Get16(b);
    }
    DWORD U32() {
        BYTE b[4];
        m_crc.Read(b, 4);
        return Get32(b);
    }
    void Text(std::string* out, WORD length) {
        out->resize(length);
        // An empty text makes no transfer at all, just as its length of 0 promises.
        if (length) m_crc.Read(out->data(), length);
    }
    // A block whose contents overrun its stated size is refused.
    HRESULT Block(S5829Block* b) {
        const std::size_t total = U16();
        b->nameFlag = U16();
        b->argCount = U16();
        // The two declarators are evaluated from left to right, so the item count is read before
        // the ruby count, as written.
        const WORD items = U16(), ruby = U16();
        b->textId = U32();
        b->voiceId = U32();
        // Recounts the block in the terms of its stated size. The header is five words and two
        // double words, 10 + 8 = 18. A text item adds 5 (kind, length, terminator) plus its text,
        // a ruby entry 11 (five words, terminator) plus its text. With one text of 10 bytes and
        // one ruby of 4 the sum is 18 + 15 + 15 = 48. The terminators are counted but not stored
        // in the file.
        std::size_t size = 18;
        for (WORD n = 0; n < items; ++n) {
            S5829BlockItem item;
            item.kind = U16();
            if (item.kind == k5829ValueItem) {
                item.code = U16();
                size += 6;
            } else if (item.kind == k5829TextItem) {
                const WORD length = U16();
                size += 5 + length;
                // Tested before the text is read, so that a bad length neither allocates nor
                // consumes bytes beyond the block.
                if (size > total) return kHrBadData;
                Text(&item.text, length);
            } else {
                // The length of an unknown kind can't be known, so there is no way to find the
                // next item.
                return kHrBadData;
            }
            if (size > total) return kHrBadData;
            b->items.push_back(std::move(item));
        }
        for (WORD n = 0; n < ruby; ++n) {
            S5829BlockRuby r;
            r.line = U16();
            r.column = U16();
            r.baseCount = U16();
            r.mode = U16();
            const WORD length = U16();
            size += 11 + length;
            if (size > total) return kHrBadData;
            Text(&r.text, length);
            b->ruby.push_back(std::move(r));
        }
        return S_OK;
    }
    bool Trailer() { return m_crc.CheckTrailer(); }

private:
    CAttachFileCRC m_crc;
};

// Written straight to the file, before the CRC stream is created, so the flag is not part of the
// checked data. ReadText5829State reads it the same way.
HRESULT WriteFlag(HANDLE file, WORD flag) {
    DWORD written = 0;
    if (!WriteFile(file, &flag, 2, &written, nullptr) || written != 2) return FieldFailure(HResultFromLastError(), 0);
    return S_OK;
}

}  // namespace

// Hands the waiting page to the caller, who then owns it; a second call finds nothing and returns
// null. The page is moved out before the entry is erased, and the entry is not touched afterwards.
std::unique_ptr<S5829SavedPage> TakeText5829SavedPage() {
    CGW_BootText5829* w = Waiting();
    if (!w) return nullptr;
    std::unique_ptr<S5829SavedPage> page = std::move(w->page);
    EraseGlobalWork(k5829GlobalWorkType);
    return page;
}

// The entry keeps ownership: the pointer is good only while the page is still waiting and must not
// be deleted.
const S5829SavedPage* PeekText5829SavedPage() {
    CGW_BootText5829* w = Waiting();
    return w ? w->page.get() : nullptr;
}

// Builds the block from the command at the access cursor: argument 0 holds the ids, then come the
// items, then the ruby records. Ruby from commandRuby, which may be null, is appended last. *out
// is assigned only on success, so a failure leaves the caller's block as it was.
HRESULT DecodeText5829Block(CParamAccess3& access, const CTextRubyInfoBuffer* commandRuby,
                            std::unique_ptr<S5829Block>* out) {
    if (!out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const CCdReader3Factor* file = access.File();
    const BYTE* unit = access.Cursor().CurrentUnit();
    if (!file || !unit) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    auto block = std::unique_ptr<S5829Block>(new (std::nothrow) S5829Block);
    if (!block) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    const WORD argCount = access.GetHeaderWord(1);
    const DWORD counts = access.GetHeaderValue();
    // Two counts share one value: 0x00020003 means 3 items and 2 ruby entries, which with the id
    // record needs at least 6 arguments. Further arguments are tolerated and not read.
    const DWORD items = counts & 0xFFFF, ruby = counts >> 16;
    if (argCount < 1 + items + ruby) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    const DWORD at = access.GetOffset();
    ParamList frame;
    HRESULT hr = access.ParamSetup(frame, argCount);
    // The offset is put back before hr is tested, so a failed setup also leaves the cursor where
    // it stood.
    access.Seek(at);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");

    const BYTE* data = file->GetDataStart();
    const DWORD dataSize = file->GetDataSize();
    // The data-block bytes of a record argument: at least n of them, or null.
    auto record = [&](DWORD i, DWORD n) -> const BYTE* {
        const SParamValue* v = frame->At(i);
        if (!v || v->type != kParamRecord || !v->address || v->address < data) return nullptr;
        const std::size_t offset = static_cast<std::size_t>(v->address - data);
        // Subtracting instead of adding n to the offset avoids a wrap-around. With 100 bytes of
        // data and an offset of 96, 4 bytes remain, so a request for 8 gives null.
        return offset <= dataSize && dataSize - offset >= n ? v->address : nullptr;
    };
    block->argCount = argCount;
    block->nameFlag = static_cast<WORD>(unit[8 + 2] | unit[8 + 3] << 8);
    // The text id takes the first four bytes and the voice id the next four.
    const BYTE* ids = record(0, 8);
    if (!ids) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    block->textId = Get32(ids);
    block->voiceId = Get32(ids + 4);
    try {
        for (DWORD i = 1; i <= items; ++i) {
            const SParamValue* v = frame->At(i);
            S5829BlockItem item;
            if (v && v->type == kParamPair && v->address) {
                item.kind = k5829ValueItem;
                item.code = Get16(v->address);
                item.param = Get16(v->address + 2);
            } else if (v && v->type == kParamString) {
                item.kind = k5829TextItem;
                item.text = v->text;
            } else {
                return TraceHr(kHrBadData, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", i, static_cast<int>(i));
            }
            block->items.push_back(std::move(item));
        }
        for (DWORD i = 1 + items; i < 1 + items + ruby; ++i) {
            const BYTE* r = record(i, 12);
            if (!r) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", i, static_cast<int>(i));
            S5829BlockRuby entry;
            // The record counts lines and columns from 1 and the block from 0: 3 becomes 2, while
            // 0 stays 0 instead of wrapping to 65535.
            entry.line = static_cast<WORD>(Get16(r) - (Get16(r) > 0));
            entry.column = static_cast<WORD>(Get16(r + 2) - (Get16(r + 2) > 0));
            entry.baseCount = Get16(r + 4);
            entry.mode = Get16(r + 6);
            const DWORD length = Get32(r + 8) ^ tq::cdkeys::kTableLengthKey;
            // Both tests are needed. A length near the DWORD limit can wrap 12 + length to a small
            // number that fits the data (0xFFFFFFFF gives 11); the second test refuses it. The
            // second test also keeps the length within the WORD that the saved state stores.
            if (!record(i, 12 + length) || length > 0xFFFF)
                return TraceHr(kHrBadData, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", i, static_cast<int>(i));
            entry.text.resize(length);
            for (DWORD k = 0; k < length; ++k)
                entry.text[k] = static_cast<char>(r[12 + k] ^ tq::cdkeys::kTableByteKey);
            block->ruby.push_back(std::move(entry));
        }
        if (commandRuby)
            for (const STextRubyEntry& e : commandRuby->Entries()) {
                // An entry over no characters has nothing to be placed above.
                if (e.baseCount == 0) continue;
                const std::span<const BYTE> text = VbtsLineText(e.text);
                // Line and column are taken over unchanged here, unlike those of the records
                // above. The text is copied, so the block doesn't depend on the command's buffer.
                S5829BlockRuby entry{e.line, e.column, e.baseCount, e.mode,
                                     std::string(reinterpret_cast<const char*>(text.data()), text.size())};
                block->ruby.push_back(std::move(entry));
            }
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    // The saved state stores these three numbers as words, so a block that doesn't fit is refused
    // here and not cut off when saving.
    if (block->TotalSize() > 0xFFFF || block->items.size() > 0xFFFF || block->ruby.size() > 0xFFFF)
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    *out = std::move(block);
    return S_OK;
}

// Saves the running task's page or, if there is no task work, a loaded page that no task has taken
// yet. Both are written in one layout, so the reader needn't know which it was.
HRESULT SaveText5829State(CTaskInfo* task, HANDLE file) {
    TWork_CText5829* w = nullptr;
    if (task && FAILED(GetTaskWork<TWork_CText5829>(task, &w))) w = nullptr;
    const S5829SavedPage* waiting = w ? nullptr : PeekText5829SavedPage();
    // A task without blocks counts as no page, and only the flag 0 is written. A waiting page
    // counts even if its block list is empty.
    const bool present = (w && !w->blocks.empty()) || waiting;
    if (HRESULT hr = WriteFlag(file, present ? 1 : 0); FAILED(hr) || !present) return hr;
    CStateWriter out(file);
    try {
        if (w) {
            const CText5829& p = w->page;
            // Current item, line, column and the marked position come first; ReadText5829State
            // relies on this order.
            for (DWORD v : {p.Current(), p.Line(), p.Column(), p.MarkLine(), p.MarkColumn()}) out.U32(v);
            // The cast keeps the bits, so a negative coordinate survives: -1 is stored as
            // 0xFFFFFFFF and cast back to -1 on reading.
            out.U32(static_cast<DWORD>(w->textCursor.x));
            out.U32(static_cast<DWORD>(w->textCursor.y));
            out.U32(static_cast<DWORD>(w->rubyCursor.x));
            out.U32(static_cast<DWORD>(w->rubyCursor.y));
            for (DWORD v : {w->state, w->stopKind, w->savedHistoryStop, w->savedHistoryNewPage}) out.U32(v);
            out.U32(static_cast<DWORD>(w->blocks.size()));
            for (const auto& b : w->blocks) out.Block(*b);
            if (!out.Trailer()) return TraceHr(E_NOTIMPL, TQ_HERE, kLogError, "error");
        } else {
            // The waiting page is only read, not taken, so it's still there for the task after the
            // save.
            const S5829SavedPage& s = *waiting;
            for (DWORD v : {s.current, s.line, s.column, s.markLine, s.markColumn}) out.U32(v);
            out.U32(static_cast<DWORD>(s.textCursor.x));
            out.U32(static_cast<DWORD>(s.textCursor.y));
            out.U32(static_cast<DWORD>(s.rubyCursor.x));
            out.U32(static_cast<DWORD>(s.rubyCursor.y));
            for (DWORD v : {s.state, s.stopKind, s.historyStop, s.historyNewPage}) out.U32(v);
            out.U32(static_cast<DWORD>(s.blocks.size()));
            for (const auto& b : s.blocks) out.Block(*b);
            if (!out.Trailer()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        }
    } catch (HRESULT hr) {
        // The stream reports a failed transfer by throwing its HRESULT. What was written up to
        // then stays in the file.
        return FieldFailure(hr, 1);
    }
    return S_OK;
}

// Three outcomes: a failure, S_OK with a page, or S_OK with *out null when the file holds none.
// *out is cleared first and set only after the trailer has been checked, so a partly read page
// never reaches the caller.
HRESULT ReadText5829State(HANDLE file, std::unique_ptr<S5829SavedPage>* out) {
    out->reset();
    BYTE flag[2];
    DWORD read = 0;
    if (!ReadFile(file, flag, 2, &read, nullptr) || read != 2) return FieldFailure(HResultFromLastError(), 0);
    // Any flag other than 1 means no page, and nothing after the flag is read.
    if (Get16(flag) != 1) return S_OK;
    auto page = std::unique_ptr<S5829SavedPage>(new (std::nothrow) S5829SavedPage);
    if (!page) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    CStateReader in(file);
    try {
        page->current = in.U32();
        page->line = in.U32();
        page->column = in.U32();
        page->markLine = in.U32();
        page->markColumn = in.U32();
        page->textCursor.x = static_cast<LONG>(in.U32());
        page->textCursor.y = static_cast<LONG>(in.U32());
        page->rubyCursor.x = static_cast<LONG>(in.U32());
        page->rubyCursor.y = static_cast<LONG>(in.U32());
        page->state = in.U32();
        page->stopKind = in.U32();
        page->historyStop = in.U32();
        page->historyNewPage = in.U32();
        const DWORD count = in.U32();
        // Checked before the loop, so a damaged count can't make it read and allocate block after
        // block.
        if (count > k5829MaxBlocks) return FieldFailure(kHrBadData, 14);
        for (DWORD i = 0; i < count; ++i) {
            auto block = std::make_unique<S5829Block>();
            if (HRESULT hr = in.Block(block.get()); FAILED(hr)) return FieldFailure(hr, static_cast<int>(15 + i));
            page->blocks.push_back(std::move(block));
        }
        if (!in.Trailer()) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    } catch (HRESULT hr) {
        return FieldFailure(hr, 1);
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    *out = std::move(page);
    return S_OK;
}

// Leaves the page in the global work table, where TakeText5829SavedPage picks it up. A state
// without a page is a success and inserts nothing.
HRESULT LoadText5829State(HANDLE file) {
    std::unique_ptr<S5829SavedPage> page;
    if (HRESULT hr = ReadText5829State(file, &page); FAILED(hr)) return hr;
    if (!page) return S_OK;
    auto work = std::unique_ptr<CGW_BootText5829>(new (std::nothrow) CGW_BootText5829(std::move(page)));
    if (!work || !InsertGlobalWork(std::move(work))) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    return S_OK;
}
