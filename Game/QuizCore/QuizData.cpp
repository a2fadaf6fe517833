/*
 * Turns the raw bytes of a loaded table into plain question records. A question's fixed-size
 * record in the code block holds offsets into the data block, and At places a bounded Reader at
 * such an offset. ReadQuizQuestion joins the steps: it tests the form mask, then reads the form's
 * own data, the lines that follow it and last the object. The table must be loaded before anything
 * is read; an unloaded one counts as having no questions.
 */
#include "Game/QuizCore/QuizData.h"

#include "Lib/app/TraceLog.h"

#include <cstring>

namespace {

// A bounded reader over the data block.
struct Reader {
    const BYTE* p = nullptr;
    const BYTE* end = nullptr;
    // Failure sticks: once false, later reads yield 0 and move nothing, so callers may read
    // several fields and test once.
    bool ok = false;

    bool Need(std::size_t n) {
        // Compares n with the bytes left instead of computing p + n, which a huge stored length
        // could push out of range.
        if (!ok || static_cast<std::size_t>(end - p) < n) ok = false;
        return ok;
    }
    DWORD U32() {
        if (!Need(4)) return 0;
        DWORD v = 0;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    WORD U16() {
        if (!Need(2)) return 0;
        const WORD v = static_cast<WORD>(p[0] | p[1] << 8);
        p += 2;
        return v;
    }
    // A scrambled chunk, unscrambled into out (at most max bytes).
    bool Chunk(std::string* out, std::size_t max) {
        const DWORD n = U32();
        // The length is capped before resize, so a corrupt one cannot cause a large allocation.
        if (!ok || n > max || !Need(n)) return ok = false;
        if (out) {
            out->resize(n);
            for (DWORD i = 0; i < n; ++i) (*out)[i] = static_cast<char>(p[i] ^ kQuizTextKey);
        }
        p += n;
        return true;
    }
};

// Unit u of question i: {word, value}; false past the questions.
bool QuestionUnit(const CCdReader3Factor& table, DWORD index, int unit, WORD* word, DWORD* value) {
    if (index >= GetQuizQuestionCount(table)) return false;
    // Question 2, unit 4 starts at 2 * 40 + 4 * 8 = 112; its word is at bytes 2-3 and its value at
    // bytes 4-7.
    const BYTE* u = table.GetCodeStart() + index * kQuizQuestionBytes + unit * 8;
    *word = static_cast<WORD>(u[2] | u[3] << 8);
    std::memcpy(value, u + 4, 4);
    return true;
}

// A reader at a data offset; not ok for -1 or an offset outside the block.
Reader At(const CCdReader3Factor& table, DWORD offset) {
    Reader r;
    r.end = table.GetDataStart() + table.GetDataSize();
    r.ok = table.GetDataStart() && offset != 0xFFFFFFFFu && offset < table.GetDataSize();
    // A refused offset leaves an empty reader at the end of the block, so the first read already
    // yields 0.
    r.p = r.ok ? table.GetDataStart() + offset : r.end;
    return r;
}

bool ReadLines(Reader& r, bool timed, SQuizQuestion* q) {
    const WORD n = r.U16();
    if (!r.ok || n > kQuizMaxLines) return false;
    std::size_t used = 0;
    std::string text;
    for (WORD i = 0; i < n; ++i) {
        if (!r.Chunk(&text, kQuizLineTextBytes)) return false;
        WORD blank = 1, duration = 0;
        if (timed) {
            blank = static_cast<WORD>(r.U32());
            duration = static_cast<WORD>(r.U32());
        }
        // Text and terminators may fill 159 bytes: after a line of 79 characters (80 bytes used) a
        // second may have 78, but 79 would make 160 and is refused.
        if (!r.ok || used + text.size() + 1 > kQuizLineTextBytes - 1) return false;
        std::memcpy(q->lineText + used, text.data(), text.size());
        q->lineText[used + text.size()] = 0;
        q->lines[i] = {blank, duration, q->lineText + used};
        used += text.size() + 1;
    }
    q->lineCount = n;
    return true;
}

bool ReadObject(const CCdReader3Factor& table, WORD kind, DWORD offset, SQuizObject* o) {
    o->kind = kind;
    if (kind == 0) return true;
    Reader r = At(table, offset);
    // Kinds other than 0 and 1 are read as a picture, so the caller has to refuse those above 2
    // first.
    if (kind == 1) {
        o->shape = r.U16();
        return r.Chunk(&o->name, kQuizSolidNameBytes) && o->shape >= 1 && o->shape <= 4;
    }
    if (!r.Chunk(&o->name, kQuizPictureNameBytes)) return false;
    // The cast keeps negative coordinates: a stored 0xFFFF becomes -1.
    for (SHORT& v : o->startRect) v = static_cast<SHORT>(r.U16());
    for (SHORT& v : o->endRect) v = static_cast<SHORT>(r.U16());
    return r.ok;
}

}  // namespace

HRESULT LoadQuizDataEntry(CCdReader3Factor& table, const char* contentName) {
    const HRESULT hr = LoadArchiveEntry(table, contentName, kQuizDataArchive);
    if (FAILED(hr)) TraceHr(hr, TQ_HERE, kLogError, "error");
    return hr;
}

DWORD GetQuizQuestionCount(const CCdReader3Factor& table) {
    // The division drops a partial record at the end: 100 bytes give 2 questions.
    return table.GetCodeStart() ? table.GetCodeSize() / kQuizQuestionBytes : 0;
}

DWORD GetQuizFormMask(const CCdReader3Factor& table, DWORD index) {
    WORD word = 0;
    DWORD value = 0;
    DWORD mask = 0;
    if (QuestionUnit(table, index, kQuizUnitBool, &word, &value) && (word == 1 || word == 2)) mask = 0x2;
    if (QuestionUnit(table, index, kQuizUnitAnswer, &word, &value) && (word == 1 || word == 2)) {
        Reader r = At(table, value);
        const DWORD forms = r.U32();
        // Unreadable answer data adds no forms. True-false data (0x2) with an answer mask of 0x14
        // gives 0x16: forms 1, 2 and 4.
        if (r.ok) mask |= forms;
    }
    return mask;
}

HRESULT ReadQuizQuestion(const CCdReader3Factor& table, DWORD index, int form, SQuizQuestion* out) {
    if (!out || form < 1 || form > 5) return E_INVALIDARG;
    *out = SQuizQuestion{};
    WORD word = 0, objectKind = 0;
    DWORD value = 0, objectOffset = 0;
    // This also proves the index in range, so the later QuestionUnit calls go unchecked.
    if (!QuestionUnit(table, index, kQuizUnitSource, &out->source, &value)) return kHrQuizBadData;
    out->forms = GetQuizFormMask(table, index);
    const bool trueFalse = form == 1;
    QuestionUnit(table, index, trueFalse ? kQuizUnitBoolObject : kQuizUnitObject, &objectKind, &objectOffset);
    QuestionUnit(table, index, trueFalse ? kQuizUnitBool : kQuizUnitAnswer, &word, &value);
    if (!(out->forms >> form & 1) || (word != 1 && word != 2)) return kHrQuizBadData;
    Reader r = At(table, value);
    if (trueFalse) {
        out->correctIsSecond = r.U16() == 2;
    } else {
        // Steps over the form mask, which GetQuizFormMask has already read, to reach the chunks.
        r.U32();
        // All five chunks are read whatever the form, because the lines begin right after the last
        // one.
        for (int i = 0; i < 5; ++i) r.Chunk(&out->chunks[i], i == 0 && form == 5 ? kQuizInputBytes : 0xFFFFu);
    }
    if (!r.ok || !ReadLines(r, word == 2, out)) {
        Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(index), static_cast<int>(index));
        return kHrQuizBadData;
    }
    if (objectKind > 2) {
        Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(objectKind),
              static_cast<int>(objectKind));
        return kHrQuizBadData;
    }
    if (!ReadObject(table, objectKind, objectOffset, &out->object)) return kHrQuizBadData;
    return S_OK;
}
