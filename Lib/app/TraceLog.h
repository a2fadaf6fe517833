// The trace log: every failure is logged where it happens with its call site and thread; each line
// goes to the output hook and, unless its level is display-only, as a record into the log file.
// Error reports sit on top: logged only, or logged and shown in a box by the main window.
#pragma once

#include <cstdarg>
#include <windows.h>

#include "Lib/app/SrcPos.h"

inline constexpr DWORD kLogError = 0;
inline constexpr DWORD kLogInfo = 1;
inline constexpr DWORD kLogWarning = 2;
inline constexpr DWORD kLogDisplayOnly = 0x10000;  // never reaches the file

// Hook of the screen lines (trace) or of the definition-file lines (debug).
using LogHook = int (*)(DWORD level, const char* line);

#define TQ_PRINTF(f, a) __attribute__((format(printf, f, a)))

// Log lines; messages are formatted with the printf conversions (checked by the compiler) and cut
// at 1024 characters.
HRESULT Trace(const CSrcPos* pos, DWORD level, const char* format, ...) TQ_PRINTF(3, 4);  // -1
HRESULT TraceHr(HRESULT hr, const CSrcPos* pos, DWORD level, const char* format, ...) TQ_PRINTF(4, 5);
DWORD TraceRet(DWORD value, const CSrcPos* pos, DWORD level, const char* format, ...) TQ_PRINTF(4, 5);
// hr == -1: the line carries no HRESULT prefix. Returns hr.
HRESULT TraceV(HRESULT hr, const CSrcPos* pos, DWORD level, const char* format, va_list args)
    TQ_PRINTF(4, 0);
// The definition-file parser's line form; returns the debug hook's result.
int TraceDebugOut(const CSrcPos* pos, const char* format, ...) TQ_PRINTF(2, 3);
// Debugger output only.
void DebugTrace(const CSrcPos* pos, const char* format, ...) TQ_PRINTF(2, 3);
void TraceSystemError(DWORD code);
void WriteLogRecord(const char* file, DWORD line, DWORD level, const char* format, ...) TQ_PRINTF(4, 5);

// Common failure line "error : hr=0x%08x [name]" at level 0; returns hr.
HRESULT ReportHResult(const CSrcPos* pos, HRESULT hr);
// "error : file=\"NAME\"" at level 0 for a data file that could not be read, so the log and the
// error lines a failed start writes on stderr say which file it was; by name, or by the open
// handle's path. Returns hr.
HRESULT TraceFileFailure(HRESULT hr, const CSrcPos* pos, const char* name);
HRESULT TraceFileFailure(HRESULT hr, const CSrcPos* pos, HANDLE file);

void InitLog();
bool SetLogFile(const char* path);
void ShutdownLog();
// Writes the error lines logged lately (at most 40) on stderr as UTF-8: a failed start's report
// names its box's cause to a user at a terminal.
void WriteRecentLogErrors();
void SetTraceOutputHook(LogHook hook);
void SetDebugOutputHook(LogHook hook);

// Reports logged at level 0; owner (default: the main window), style and caption (default: the
// framework title) are taken for the uniform form. Return 1.
int ReportErrorV(const CSrcPos* pos, HWND owner, UINT style, const char* caption, const char* format,
                 va_list args) TQ_PRINTF(5, 0);
int ReportError(const CSrcPos* pos, HWND owner, UINT style, const char* caption, const char* format, ...)
    TQ_PRINTF(5, 6);
int ReportErrorSimple(const CSrcPos* pos, const char* format, ...) TQ_PRINTF(2, 3);
// Logs, then has the owner's thread show the text in a message box and waits until it is closed.
void ReportErrorBox(const CSrcPos* pos, HWND owner, UINT style, const char* caption, const char* format, ...)
    TQ_PRINTF(5, 6);
