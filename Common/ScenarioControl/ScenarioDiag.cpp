/*
 * Passes the scenario layer's variadic log and report calls on to the core services as va_list
 * calls, and wraps their CRC and last-error helpers.
 */
#include "Common/ScenarioControl/ScenarioDiag.h"

#include <cstdarg>

#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace tq::scn {

void Log(const CSrcPos* where, DWORD level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceV(-1, where, level, format, args);
    va_end(args);
}

HRESULT LogHr(HRESULT hr, const CSrcPos* where, DWORD level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceV(hr, where, level, format, args);
    va_end(args);
    return hr;
}

void Report(const CSrcPos* where, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ReportErrorV(where, nullptr, 0, nullptr, format, args);
    va_end(args);
}

void ReportBox(const CSrcPos* where, const char* caption, const char* format, ...) {
    // wvsprintfA writes at most 1024 bytes, so this buffer must not be made smaller.
    char text[1024];
    va_list args;
    va_start(args, format);
    wvsprintfA(text, format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign in it is not formatted again.
    ReportErrorBox(where, nullptr, MB_ICONERROR, caption && *caption ? caption : nullptr, "%s", text);
}

WORD Crc16(const void* data, std::size_t length, WORD running) {
    // running is a by-value copy; to continue over another block, pass the returned value back in.
    return Crc16Update(data, static_cast<DWORD>(length), &running);
}

HRESULT LastErrorHr() {
    const HRESULT hr = HResultFromLastError();
    return SUCCEEDED(hr) ? E_FAIL : hr;
}

}  // namespace tq::scn
