// Result codes shared by the core services and their callers.
#pragma once

#include <windows.h>

// The system's own results.
inline constexpr HRESULT kHrShuttingDown = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT kHrNothingCreated = static_cast<HRESULT>(0x80040201u);
inline constexpr HRESULT kHrMissing = static_cast<HRESULT>(0x80040202u);
inline constexpr HRESULT kHrNoWorkOrBusy = static_cast<HRESULT>(0x80040203u);
inline constexpr HRESULT kHrBadCast = static_cast<HRESULT>(0x80040204u);
inline constexpr HRESULT kHrSaveDataBroken = static_cast<HRESULT>(0x80040205u);

// Win32 results the services hand out.
inline constexpr HRESULT kHrBadData = static_cast<HRESULT>(0x8007049Cu);      // bad data or CRC
inline constexpr HRESULT kHrCancelled = static_cast<HRESULT>(0x800704C7u);    // ERROR_CANCELLED
inline constexpr HRESULT kHrFileNotFound = static_cast<HRESULT>(0x80070002u);
inline constexpr HRESULT kHrHandleEof = static_cast<HRESULT>(0x80070026u);    // read past an end
inline constexpr HRESULT kHrNegativeSeek = static_cast<HRESULT>(0x80070083u);
inline constexpr HRESULT kHrNotFound = static_cast<HRESULT>(0x80070490u);     // ERROR_NOT_FOUND
inline constexpr HRESULT kHrInvalidData = static_cast<HRESULT>(0x8007000Du);

// HRESULT of the calling thread's last Win32 error.
HRESULT HResultFromLastError();

// Display name of a result code for the log ("Unknown" when it has none).
const char* GetHResultName(HRESULT hr);
