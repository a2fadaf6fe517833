#include "Lib/app/HResult.h"

HRESULT HResultFromLastError() { return HRESULT_FROM_WIN32(GetLastError()); }

namespace {
struct SHrName {
    DWORD code;
    const char* name;
};

constexpr SHrName kNames[] = {
    {0x00000000u, "S_OK"},
    {0x00000001u, "S_FALSE"},
    {0x80004001u, "E_NOTIMPL"},
    {0x80004002u, "E_NOINTERFACE"},
    {0x80004003u, "E_POINTER"},
    {0x80004004u, "E_ABORT"},
    {0x80004005u, "E_FAIL"},
    {0x8000FFFFu, "E_UNEXPECTED"},
    {0x80070002u, "ERROR_FILE_NOT_FOUND"},
    {0x80070003u, "ERROR_PATH_NOT_FOUND"},
    {0x80070005u, "E_ACCESSDENIED"},
    {0x80070006u, "E_HANDLE"},
    {0x8007000Du, "ERROR_INVALID_DATA"},
    {0x8007000Eu, "E_OUTOFMEMORY"},
    {0x80070019u, "ERROR_SEEK"},
    {0x8007001Du, "ERROR_WRITE_FAULT"},
    {0x8007001Eu, "ERROR_READ_FAULT"},
    {0x80070020u, "ERROR_SHARING_VIOLATION"},
    {0x80070026u, "ERROR_HANDLE_EOF"},
    {0x80070057u, "E_INVALIDARG"},
    {0x8007006Eu, "ERROR_OPEN_FAILED"},
    {0x80070070u, "ERROR_DISK_FULL"},
    {0x80070083u, "ERROR_NEGATIVE_SEEK"},
    {0x80070490u, "ERROR_NOT_FOUND"},
    {0x800704C7u, "ERROR_CANCELLED"},
    {0x80071392u, "ERROR_OBJECT_ALREADY_EXISTS"},
    {0x88760868u, "D3DERR_DEVICELOST"},
    {0x88760869u, "D3DERR_DEVICENOTRESET"},
    {0x8876086Au, "D3DERR_NOTAVAILABLE"},
    {0x8876086Cu, "D3DERR_INVALIDCALL"},
    {0x8876017Cu, "D3DERR_OUTOFVIDEOMEMORY"},
    {0x88760827u, "D3DERR_DRIVERINTERNALERROR"},
    {0x8876021Cu, "D3DERR_WASSTILLDRAWING"},
};
}  // namespace

const char* GetHResultName(HRESULT hr) {
    for (const auto& n : kNames) {
        if (n.code == static_cast<DWORD>(hr)) return n.name;
    }
    return "unknown";
}
