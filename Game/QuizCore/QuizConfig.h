// The quiz's configuration record and its table of quiz characters, loaded from the boot table
// "QuizConfig" of "qData.qarc" (layout in QuizDataFormat.h). Until loaded every field reads 0.
#pragma once

#include <windows.h>

#include "Game/QuizCore/QuizDataFormat.h"

struct SQuizConfig {
    DWORD timeLimit = 0;        // ms per question
    DWORD minimumCredit = 0;    // ms
    DWORD forcedMixedPlays = 0;
    DWORD fastTime[5] = {};     // ms, forms 1-5
    DWORD weight[5] = {};       // percent, forms 1-5
    DWORD fastBonus = 0;        // percent
    DWORD hostLead[5] = {};     // ms, forms 1-5
    DWORD hostTimePerChar = 0;  // ms
    DWORD hostTimeStyle = 0;
};

struct SQuizSetEntry {
    signed char questions = 0;  // at most 30
    signed char clearCountPercent = 0;
    signed char clearTimePercent = 0;
};

struct SQuizCharaRecord {
    DWORD setsTaken = 0;  // bit n: set n begun with this character
    DWORD plays = 0;
    DWORD clears = 0;
    DWORD hostRange = 0;
    WORD hostChance = 0;
    WORD music = 0;
    DWORD background = 0;
    LONG hostOffset = 0;
    WORD markBase[2] = {};
    WORD markBase2[2] = {};
    DWORD selectVoice = 0;
    DWORD setSelectVoice = 0;
    DWORD greeting = 0;
    DWORD greetingMixed = 0;
    DWORD hostPictures[4] = {};
    DWORD reactionVoices[4] = {};
    DWORD voices2[5] = {};
    DWORD voices3[5] = {};
    DWORD voices2Alt[3] = {};
    DWORD voices3Alt[3] = {};
    SQuizSetEntry sets[6] = {};
};

extern SQuizConfig g_QuizConfig;

// Character 1..kQuizCharaCount, or null for any other number.
SQuizCharaRecord* GetQuizCharaRecord(LONG character);
// Reads "QuizConfig" into the record and the table; a truncated record or a character number out
// of range refuses the whole table with 0x8007000D and leaves the old values.
HRESULT LoadQuizConfig();
// Parses a loaded table (the same checks).
class CCdReader3Factor;
HRESULT LoadQuizConfigFrom(const CCdReader3Factor& table);
void ResetQuizConfig();
