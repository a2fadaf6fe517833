/*
 * Keeps the running game's one summary record, made on first use with a white list colour, and the
 * functions that reset it or change it within its limits.
 */
#include "Common/SaveControl/LocalSave/LocalSaveHeader.h"

#include <algorithm>

#include "Common/SaveControl/LocalSave/LocalSaveFormat.h"

SLocalSaveHeader& LocalSaveSummary() {
    static SLocalSaveHeader summary = [] {
        SLocalSaveHeader h;
        h.listColor = localsave::kResetListColor;
        return h;
    }();
    return summary;
}

void LocalSave_ResetSummary() {
    LocalSaveSummary() = SLocalSaveHeader{};
    LocalSaveSummary().listColor = localsave::kResetListColor;
}

BYTE GetDifficulty() { return LocalSaveSummary().difficulty; }

void SetDifficulty(BYTE value) { LocalSaveSummary().difficulty = std::min(value, localsave::kMaxDifficulty); }

void AddPlayTime(DWORD milliseconds) {
    ULONGLONG& total = LocalSaveSummary().playTime;
    // Both operands are 64 bits wide, so the sum cannot wrap: 3596399990 + 16 is cut to
    // 3596400000.
    total = std::min(total + milliseconds, localsave::kMaxPlayTime);
}
