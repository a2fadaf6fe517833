/*
 * Reads the quiz settings and the per-character records from a tagged table into globals. The
 * loader walks the code units, follows each matching tag to its data and hands a bounds-checked
 * reader to the function for that record. Everything is collected in local copies first, so a
 * failed load leaves the earlier globals as they were.
 */
#include "Game/QuizCore/QuizConfig.h"

#include "Common/ScenarioControl/CdReader3.h"
#include "Game/QuizCore/QuizData.h"
#include "Lib/app/TraceLog.h"

namespace {

SQuizCharaRecord g_CharaTable[kQuizCharaCount];

// Reads fields in sequence and remembers the first shortage. From then on every read returns 0
// without touching the reader, so callers test ok once at the end.
struct Fields {
    CCdReader31& c;
    bool ok = true;
    DWORD U32() {
        if (c.DataLeft() < 4) ok = false;
        return ok ? c.ReadNext() : 0;
    }
    WORD U16() {
        if (c.DataLeft() < 2) ok = false;
        return ok ? c.ReadNextWord() : 0;
    }
    signed char I8() {
        if (c.DataLeft() < 1) ok = false;
        return ok ? static_cast<signed char>(c.ReadNextByte()) : 0;
    }
    template <std::size_t N>
    void U32s(DWORD (&a)[N]) {
        for (DWORD& v : a) v = U32();
    }
};

// The order of the reads is the layout of the data; moving one shifts every field after it.
void ReadConfig(Fields& f, SQuizConfig& q) {
    q.timeLimit = f.U32();
    q.minimumCredit = f.U32();
    q.forcedMixedPlays = f.U32();
    for (int m = 0; m < 5; ++m) {
        q.fastTime[m] = f.U32();
        q.weight[m] = f.U32();
    }
    q.fastBonus = f.U32();
    f.U32s(q.hostLead);
    q.hostTimePerChar = f.U32();
    q.hostTimeStyle = f.U32();
}

void ReadChara(Fields& f, SQuizCharaRecord& r) {
    r.setsTaken = f.U32();
    r.plays = f.U32();
    r.clears = f.U32();
    r.hostRange = f.U32();
    r.hostChance = f.U16();
    r.music = f.U16();
    r.background = f.U32();
    r.hostOffset = static_cast<LONG>(f.U32());
    for (WORD& v : r.markBase) v = f.U16();
    for (WORD& v : r.markBase2) v = f.U16();
    r.selectVoice = f.U32();
    r.setSelectVoice = f.U32();
    r.greeting = f.U32();
    r.greetingMixed = f.U32();
    f.U32s(r.hostPictures);
    f.U32s(r.reactionVoices);
    f.U32s(r.voices2);
    f.U32s(r.voices3);
    f.U32s(r.voices2Alt);
    f.U32s(r.voices3Alt);
    // Each set takes three signed bytes, in this order.
    for (SQuizSetEntry& s : r.sets) {
        s.questions = f.I8();
        s.clearCountPercent = f.I8();
        s.clearTimePercent = f.I8();
    }
}

}  // namespace

SQuizConfig g_QuizConfig;

SQuizCharaRecord* GetQuizCharaRecord(LONG character) {
    // Characters count from 1; anything outside the table gives null, so callers must check.
    return character >= 1 && character <= kQuizCharaCount ? &g_CharaTable[character - 1] : nullptr;
}

void ResetQuizConfig() {
    g_QuizConfig = {};
    for (auto& r : g_CharaTable) r = {};
}

HRESULT LoadQuizConfigFrom(const CCdReader3Factor& table) {
    SQuizConfig config;
    SQuizCharaRecord charas[kQuizCharaCount];
    CCdReader31 c;
    c.Attach(&table);
    bool haveConfig = false, ok = true;
    // A unit is 8 bytes and an incomplete one at the end is ignored: 20 bytes give 2 units.
    const DWORD units = table.GetCodeSize() / 8;
    for (DWORD i = 0; i < units && ok; ++i) {
        c.Seek(i * 8);
        const WORD tag = c.GetTag(), word = c.GetWord(1);
        if (tag != kQuizConfigTag && tag != kQuizCharaTag) continue;
        // The value's offset must lie inside the data; the length of the record is checked field
        // by field afterwards.
        if (!c.SeekToValue() || c.GetDword(1) >= table.GetDataSize()) {
            ok = false;
            break;
        }
        Fields f{c};
        if (tag == kQuizConfigTag) {
            ReadConfig(f, config);
            // At least one settings record is required. If there are several, the last one read
            // wins.
            haveConfig = true;
        } else if (word >= 1 && word <= kQuizCharaCount) {
            ReadChara(f, charas[word - 1]);
        } else {
            // A character number outside the table fails the whole load rather than being skipped.
            ok = false;
        }
        ok = ok && f.ok;
    }
    c.Detach();
    if (!ok || !haveConfig) return TraceHr(kHrQuizBadData, TQ_HERE, kLogError, "error");
    // Reached only when every record was read in full.
    g_QuizConfig = config;
    for (int i = 0; i < kQuizCharaCount; ++i) g_CharaTable[i] = charas[i];
    return S_OK;
}

HRESULT LoadQuizConfig() {
    CCdReader3Factor table;
    const HRESULT hr = LoadQuizDataEntry(table, kQuizConfigTable);
    return FAILED(hr) ? hr : LoadQuizConfigFrom(table);
}
