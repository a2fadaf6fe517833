// Save slots by number: the file name of each slot in the save folder, made from the slot-name
// patterns of the start-up ("<base>-a-%04u.bin" for the adventure, "<base>-q-%04u.bin" for the
// quiz), and the operations of the restart chain on them.
#pragma once

#include <cstddef>

#include <windows.h>

inline constexpr DWORD kSlotExtra = 54;
inline constexpr DWORD kSlotRepair = 200;
inline constexpr DWORD kSlotExtraRepair = 201;
inline constexpr DWORD kSlotExtras = 700;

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
