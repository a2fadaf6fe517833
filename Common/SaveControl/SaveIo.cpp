/*
 * Maps the last Win32 error to a result that is always a failure, and writes data followed by its
 * two-byte CRC.
 */
#include "Common/SaveControl/SaveIo.h"

#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"

HRESULT FailureFromLastError() {
    const HRESULT hr = HResultFromLastError();
    return FAILED(hr) ? hr : E_FAIL;
}

bool WriteCrcGroup(HANDLE file, const void* data, DWORD size) {
    const WORD crc = Crc16Update(data, size, nullptr);
    const BYTE stored[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    return WriteFileCrc(file, data, size, nullptr) && WriteFileCrc(file, stored, 2, nullptr);
}
