// The values of one choice list: what the choice commands decode and the choice window shows, and
// what the adventure keeps of a pending list across a save.
#pragma once

#include <windows.h>

inline constexpr DWORD kMaxChoices = 6;
inline constexpr DWORD kChoiceTextBytes = 224;

struct SVeskDestChoice {
    char text[kChoiceTextBytes + 1] = {};
    DWORD condition = 0;  // 0 selectable, 1 shown but not selectable, 2 not shown
};

class CVeskDest_Values {
public:
    virtual ~CVeskDest_Values() = default;

    // The save record: a CRC group of argument count, line count, choice count and chosen index,
    // then one group per choice (text length, text without NUL, condition). A record of more than
    // six choices or a text over 224 bytes is refused before it is read into the values.
    HRESULT Save(HANDLE file) const;
    HRESULT Load(HANDLE file);

    DWORD argumentCount = 0;  // units the showing command is completed past
    DWORD textLineCount = 0;  // the first choice lies at y = 100 + 40 x this
    SVeskDestChoice choices[kMaxChoices];
    DWORD choiceCount = 0;
    LONG chosen = 0;
};
