// The summary record of a saved game: the one the running game writes with every save and reads
// back when a game is loaded, and the copy each entry of the save and load screen shows.
#pragma once

#include <windows.h>

struct SLocalSaveHeader {
    ULONGLONG reserved = 0;  // never set; written as 0 and copied through
    FILETIME saveTime{};     // local wall-clock time
    ULONGLONG playTime = 0;  // milliseconds, at most 999 hours
    BYTE difficulty = 0;     // 0..2
    DWORD clearCount = 0;
    char title[37] = {};
    char memo[65] = {};
    DWORD fileVersion = 0;   // filled by the reader
    DWORD headerFormat = 0;  // filled by the reader
    DWORD listColor = 0;     // 0x00BBGGRR of the slot's text on the save and load screen
};

// The running game's record.
SLocalSaveHeader& LocalSaveSummary();
// Every field zero, the list colour white.
void LocalSave_ResetSummary();

BYTE GetDifficulty();
// 3 or more is stored as 2.
void SetDifficulty(BYTE value);
// Adds a frame's milliseconds; the total stays at 999 hours once it reaches them.
void AddPlayTime(DWORD milliseconds);
