// Saved games by slot number: writing a slot from the running game's summary record (with real
// thumbnails from the save screen, or blank ones), the save with a retry box that the scenario and
// the auto-save use, opening a slot at its body, checking, reading its summary and deleting it.
// File names and companions: SaveSlots.h.
#pragma once

#include <windows.h>

class CRWFile;
class CSurface;

// Stamps the running game's record with the local time and writes slot n. n = 0 is E_INVALIDARG.
// A failed write leaves the slot's old file as it was.
HRESULT SaveSlot_Write(DWORD n, CSurface* small, CSurface* large);
// With blank (transparent black) thumbnails and the scene title copied into the record.
HRESULT SaveSlot_Save(DWORD n);
// SaveSlot_Save until it succeeds or the player answers No in the retry box; the last result.
HRESULT SaveSlot_SaveWithRetry(DWORD n);
// Opens slot n at its body into the caller's file.
HRESULT SaveSlot_Read(DWORD n, CRWFile* file);
HRESULT SaveSlot_Verify(DWORD n);
// Slot n's summary into the running game's record (thumbnails skipped); n = 0 is E_INVALIDARG.
HRESULT SaveSlot_ReadSummary(DWORD n);
// Deletes slot n's file (the settings' last-used slot first forgets it); false for n = 0 or when
// nothing was deleted.
bool SaveSlot_Delete(DWORD n);
// The scene title (at most 36 bytes) into the running game's record.
void LocalSave_RefreshTitle();
HRESULT LocalSave_Startup();
// The reason line (ending in a line break) of a failed save for the four failures the player can
// act on, "" otherwise; the save screen shows the same.
const char* SaveFailureReason(HRESULT hr);
