// The quiz's questions as the main task reads them from "q002.cd3": the form test and one
// question read into plain records (texts unscrambled, lines in one buffer). Every read stays
// inside the loaded data block; a question whose offsets, lengths or counts do not fit is refused
// with 0x8007000D.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/TextControl/QuestionText/QuestionText.h"
#include "Game/QuizCore/QuizDataFormat.h"

#include <string>

inline constexpr HRESULT kHrQuizBadData = static_cast<HRESULT>(0x8007000Du);

struct SQuizObject {
    WORD kind = 0;  // 0 none, 1 rotating solid, 2 scaling picture
    WORD shape = 0;
    std::string name;  // base name of the solid's pictures, or the picture name without ".png"
    SHORT startRect[4] = {};  // x, y, width, height
    SHORT endRect[4] = {};
};

struct SQuizQuestion {
    WORD source = 0;
    DWORD forms = 0;  // bit m: form m offered
    bool correctIsSecond = false;  // form 1
    std::string chunks[5];  // forms 2-5: correct, three wrong, decoys
    SQuizObject object;
    DWORD lineCount = 0;
    SQuestionTextLine lines[kQuizMaxLines] = {};
    char lineText[kQuizLineTextBytes] = {};
};

// Loads a table of the quiz's data archive ("qData.qarc"); the failure is logged with "error".
HRESULT LoadQuizDataEntry(CCdReader3Factor& table, const char* contentName);

DWORD GetQuizQuestionCount(const CCdReader3Factor& table);
// The form mask of question i (bit 1 true-false, bits 2-5 from the answer data).
DWORD GetQuizFormMask(const CCdReader3Factor& table, DWORD index);
inline bool QuizQuestionOffers(const CCdReader3Factor& table, DWORD index, int form) {
    return (GetQuizFormMask(table, index) >> form & 1) != 0;
}
// Question i for form 1 (true-false data) or 2-5 (answer data).
HRESULT ReadQuizQuestion(const CCdReader3Factor& table, DWORD index, int form, SQuizQuestion* out);
