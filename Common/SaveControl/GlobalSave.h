// The global save: what belongs to the player rather than to one saved game (seen pictures,
// unlocked scenes, met characters, completion, names), stored with the read-text flags and the
// global scenario variables in "tq5830-0000.bin".
#pragma once

#include <vector>

#include <windows.h>

inline constexpr char kGlobalSaveFileName[] = "tq5830-0000.bin";
inline constexpr DWORD kGlobalSceneFlags = 928;

struct SGlobalSaveRecord {
    BYTE seen[kGlobalSceneFlags / 8];
    BYTE second[kGlobalSceneFlags / 8];
    DWORD flagWord2;  // recollection scene n unlocked (bit n - 1)
    DWORD flagWord1;  // recollection scene n replayed
    std::vector<DWORD> characterBits;
    DWORD completion;
    char nameA[7];
    char nameB[7];
    FILETIME created;
};

SGlobalSaveRecord& GlobalSaveRecord();

HRESULT GlobalSave_Load();
HRESULT GlobalSave_Save();
// Reading and writing at a path (the two above use the save folder's file).
HRESULT GlobalSave_LoadFromPath(const char* path);
HRESULT GlobalSave_SaveToPath(const char* path);
void GlobalSave_Reset();

void GlobalSave_SetSceneFlag(DWORD n);
bool GlobalSave_IsSceneFlagSet(DWORD n);
void GlobalSave_SetSceneFlag2(DWORD n);
bool GlobalSave_IsSceneFlag2Set(DWORD n);
void GlobalSave_SetFlag(DWORD n);
bool GlobalSave_IsFlagSet(DWORD n);
void GlobalSave_SetFlag2(DWORD n);
bool GlobalSave_IsFlag2Set(DWORD n);
void GlobalSave_SetCharacterFlag(DWORD n);
bool GlobalSave_IsCharacterFlagSet(DWORD n);

// Bit 0 in application mode 1, bit 1 in mode 2, -1 in any other mode.
LONG GlobalSave_IsModeCleared(DWORD applicationMode);
void GlobalSave_SetModeCleared(DWORD bits);

bool GlobalSave_SetNameA(const char* text);
bool GlobalSave_SetNameB(const char* text);
// Copies the name out; with pad, full-width spaces fill it up to 6 bytes.
bool GlobalSave_GetNameA(char* buffer, DWORD size, bool pad);
bool GlobalSave_GetNameB(char* buffer, DWORD size, bool pad);

// The character bits for the application configuration's character count.
HRESULT GlobalSave_AllocCharacterBits(DWORD characterCount);
void GlobalSave_FreeCharacterBits();
// Byte count of the character bits; 0x80040203 while the count has not been loaded.
HRESULT GlobalSave_CharacterBitsSize(DWORD* bytes);
