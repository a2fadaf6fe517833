// The older table-file generations (CRC, plain, third with scrambled record tables), read from
// memory, walked unit by unit with their records, arguments and word lists. The first byte
// chooses the generation.
#include <windows.h>

#include <string>

#include "Common/ScenarioControl/CdReaderOld.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/cd3/OlderTableWriter.h"

namespace {

// Loads the input with the reader of the chosen generation and walks what it finds. The two walk
// helpers take the common base class, so several readers share them; the third generation is read
// twice from the same bytes, once for arguments and once for word lists. Loops follow the counts
// the file claims, and this cap bounds them, since a damaged file can claim any number.
constexpr DWORD kMaxUnits = 256;

// The tables are numbered from 1, and the cap applies to each of the two separately.
void WalkRecords(const CCdReaderOld& file) {
    for (int table = 1; table <= 2; ++table)
        for (DWORD i = 0; i < file.GetRecordCount(table) && i < kMaxUnits; ++i) (void)file.GetRecord(table, i);
}

// Every unit: its words, its value as a read pointer, a string and a few values read from there.
void WalkUnits(CCdReaderOld& file) {
    // A unit takes 8 bytes, so offset / 8 is its index: with 4096 bytes of code the walk ends
    // after offset 2040, the 256th unit. A size of 20 gives offsets 0, 8 and 16, the last with
    // only 4 bytes behind it.
    for (DWORD offset = 0; offset < file.GetCodeSize() && offset / 8 < kMaxUnits; offset += 8) {
        file.Seek(offset);
        (void)file.GetTag();
        (void)file.GetWord(1);
        // This moves the read position away from the unit, which is why every pass seeks from its
        // own offset again.
        if (!file.SeekToValue()) continue;
        char text[64];
        // Set anew for each unit, because ReadString gets a pointer to it and may change it.
        DWORD size = sizeof text;
        (void)file.ReadString(text, &size, 0x5A);
        for (int i = 0; i < 4; ++i) (void)file.ReadNext();
    }
}

}  // namespace

void FuzzOne(FuzzInput input) {
    const FuzzChoice c = FuzzChoose(input, 3);
    if (c.which == 0) {
        CCdReader1CRC file;
        if (FAILED(file.LoadFromMemory(c.data))) return;
        // Where an entry leads does not matter to WalkUnits, which seeks for itself.
        for (DWORD n = 0; n < file.GetEntryCount() && n < kMaxUnits; ++n) (void)file.GoToEntry(n);
        WalkUnits(file);
    } else if (c.which == 1) {
        CCdReader2 file;
        if (FAILED(file.LoadFromMemory(c.data))) return;
        WalkRecords(file);
        WalkUnits(file);
    } else {
        CParamAccess access;
        // A failure here does not end the run: the word reader below still gets the same bytes.
        if (SUCCEEDED(access.LoadFromMemory(c.data))) {
            WalkRecords(access);
            for (DWORD offset = 0; offset < access.GetCodeSize() && offset / 8 < kMaxUnits; offset += 8) {
                access.Seek(offset);
                CParamCtrl args(access);
                // The mask keeps the number given to Setup between 0 and 15; a word of 18, for
                // example, gives 2.
                if (FAILED(args.Setup(access.GetWord(1) & 15))) continue;
                for (DWORD i = 0; i < args.Count(); ++i) {
                    (void)args.GetInt(i);
                    (void)args.GetString(i);
                }
            }
        }
        CBattleWordReader words;
        if (FAILED(words.LoadFromMemory(c.data))) return;
        for (DWORD offset = 0; offset < words.GetCodeSize() && offset / 8 < kMaxUnits; offset += 8) {
            words.Seek(offset);
            SBattleWordList list;
            (void)words.ReadWords(&list);
        }
    }
}

std::vector<FuzzSeed> FuzzSeeds() {
    using namespace tq::cd3;
    const std::string record = BuildWordRecord(5, {"剣", "盾", "弓", "槍"});
    // The second unit's last number is the length of the first word record, which is where the
    // second record begins in the joined data.
    const auto v3 = BuildV3TableFile({{"zeta", 16}, {"alpha", 0}}, {{"call", 8}},
                                     {{2, 0, 0}, {1, 0, static_cast<std::uint32_t>(record.size())}, {40, 2, 0}},
                                     record + BuildWordRecord(6, {"x"}));
    return {{"crc", FuzzPrefixed(0, BuildCrcTableFile({0, 8}, {{4, 1, 2}, {5, 0, 0}}, "abcd"))},
            {"plain", FuzzPrefixed(1, BuildPlainTableFile({{"one", 1}, {"two", 2}}, {{4, 0, 0}}, "data"))},
            {"v3", FuzzPrefixed(2, FuzzBytes(v3.begin(), v3.end()))}};
}
