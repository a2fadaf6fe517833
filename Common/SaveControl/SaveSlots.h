// Save slots by number: the file name of each slot in the save folder, made from the slot-name
// patterns of the start-up ("<base>-a-%04u.bin" for the adventure, "<base>-q-%04u.bin" for the
// quiz), the companion files that travel with every saved game, and copying slots.
//
// Slots: 1-50 the player's, 51-53 the auto-save ring, 54 the extra slot of the running game with
// its repair slot 201, 200 the repair slot; companions B (n + 64) hold slot 54 as it was when
// slot n (1-53) was saved, companions A slot 200 (for 1-53) or 201 (for a companion B).
#pragma once

#include <cstddef>

#include <windows.h>

inline constexpr DWORD kSlotExtra = 54;
inline constexpr DWORD kSlotRepair = 200;
inline constexpr DWORD kSlotExtraRepair = 201;
inline constexpr DWORD kSlotExtras = 700;
inline constexpr DWORD kSlotAutoFirst = 51;
inline constexpr DWORD kSlotAutoCount = 3;
inline constexpr DWORD kNoCompanion = static_cast<DWORD>(-1);

// The two patterns as the start-up formats them from the data-path library's base name (each at
// most 259 characters).
void SaveSlot_SetNamePatterns(const char* adventure, const char* quiz);
// Which pattern a name takes: the quiz's in application mode 2, else the adventure's.
void SaveSlot_SetModeSource(DWORD (*applicationMode)());
// The file name of slot n; false for a null or short buffer or before the patterns are set.
bool SaveSlot_FormatPath(char* buffer, std::size_t size, DWORD n);
// The file attributes of slot n's file, INVALID_FILE_ATTRIBUTES when there is none.
DWORD SaveSlot_Exists(DWORD n);
// A new game starts without the extra slot of the last one.
void SaveSlot_DeleteSlot54();

// Companion A of n: 1-50 n + 299, 51-53 n + 349, 65-114 n + 435, 115-117 n + 485, 54 gives 201;
// any other number -1 (logged).
DWORD CompanionA(DWORD n);
// Companion B of n: 1-53 n + 64, any other number -1 (logged).
DWORD CompanionB(DWORD n);

// Copies slot from over slot to (through a temporary beside it, so that a failed copy keeps the
// old file), or deletes slot to when slot from has no file. A sharing violation is tried again
// 100 ms later, three tries in all.
HRESULT SaveSlot_CopyFile(DWORD from, DWORD to);
// After a save of slot n: slot 200 to CompanionA(n), slot 54 to CompanionB(n), slot 201 to
// CompanionA(m) with m = CompanionB(n). E_INVALIDARG for a number without companion.
HRESULT SaveSlot_StoreCompanion200(DWORD n);
HRESULT SaveSlot_StoreCompanion54(DWORD n);
HRESULT SaveSlot_StoreCompanion201(DWORD m);
// The three in that order, each failure logged and the next still done.
void SaveSlot_StoreCompanions(DWORD n);
// Loading slot n: CompanionA(n) to slot 200, CompanionB(n) to slot 54, CompanionA(m) to slot 201;
// a missing source deletes the target. Copy failures are ignored: S_OK (E_INVALIDARG for a number
// without companion).
HRESULT SaveSlot_RestoreCompanion200(DWORD n);
HRESULT SaveSlot_RestoreCompanion54(DWORD n);
HRESULT SaveSlot_RestoreCompanion201(DWORD m);
