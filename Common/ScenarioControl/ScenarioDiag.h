// The scenario layer's one door to the trace log and the CRC-16 of the core services.
#pragma once

#include <windows.h>

#include <cstddef>

#include "Lib/app/SrcPos.h"

namespace tq::scn {

// Level 0 error, 1 information, 2 warning, 0x10000 not written to the file.
void Log(const CSrcPos* where, DWORD level, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Logs with the HRESULT prefix and returns hr.
HRESULT LogHr(HRESULT hr, const CSrcPos* where, DWORD level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Reported error: logged, not shown.
void Report(const CSrcPos* where, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Reported error shown in a box through the main window.
void ReportBox(const CSrcPos* where, const char* caption, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The running CRC-16 of the core services (0x1021, initial 0, no final XOR).
WORD Crc16(const void* data, std::size_t length, WORD running);
// HRESULT_FROM_WIN32 of the thread's last error (a failed call that set none still fails).
HRESULT LastErrorHr();

}  // namespace tq::scn

#define TQ_SCN_ERROR() ::tq::scn::Log(TQ_HERE, 0, "error")
#define TQ_SCN_ERROR_HR(hr) ::tq::scn::LogHr((hr), TQ_HERE, 0, "error")
