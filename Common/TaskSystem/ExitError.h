// The exit error: the first fatal error of a run, shown in one box when the program ends.
#pragma once

#include <windows.h>

#include "Lib/app/SrcPos.h"
#include "Lib/app/TraceLog.h"

// Classes of the report (0 none ... 15 error).
enum ExitErrorClass : DWORD {
    kExitNone = 0,
    kExitGeneric = 1,
    kExitInstallIncomplete = 2,
    kExitInstalledDataBroken = 3,
    kExitSaveDataBroken = 4,
    kExitNoAccess = 5,
    kExitNoReadRight = 6,
    kExitNoWriteRight = 7,
    kExitFileInUse = 8,
    kExitFileInUseRead = 9,
    kExitFileInUseWrite = 10,
    kExitDirect3DFailed = 11,
    kExitDeviceFailed = 12,
    kExitModeNotSupported = 13,
    kExitDisplayMemoryShort = 14,
    kExitError = 15,
};

// Code types: 0 no code shown, 3 the code is an HRESULT.
inline constexpr DWORD kExitTypeNone = 0;
inline constexpr DWORD kExitTypeHResult = 3;

struct ExitErrorRecord {
    DWORD errorClass = 0;
    DWORD type = 0;
    DWORD code = 0;
};

DWORD HResultToErrorClass(HRESULT hr);
// Logs the entry always; keeps it only when nothing is recorded yet. True when a record existed.
bool RecordExitError(const CSrcPos* where, DWORD errorClass, DWORD type, DWORD code);
bool HasExitError();
ExitErrorRecord GetExitError();
// Empties the record (after the report was shown).
void ClearExitError();
// Logs the HRESULT and records it by its class; returns hr.
HRESULT ReportFatalHResult(const CSrcPos* where, HRESULT hr);
// As ReportFatalHResult, for restoring a saved game: installed data broken becomes save data broken.
HRESULT ReportRestoreError(const CSrcPos* where, HRESULT hr);
// Shows the report when one is recorded, then clears the record.
void ShowExitErrorReport(HWND owner);
// The text of the report box for a record (empty for no record).
void FormatExitErrorReport(const ExitErrorRecord& record, char* out, size_t size);

// Formatted message box (at most 2047 bytes of text), logged first; caption null: framework name.
int MsgBox(HWND owner, UINT type, const char* caption, const char* format, ...) TQ_PRINTF(4, 5);
// How many boxes MsgBox has shown: a start that failed after telling the player why in a box of
// its own does not add the generic report box.
DWORD GetShownBoxCount();
