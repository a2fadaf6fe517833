/*
 * Turns Direct3D 9 values and filter indices into fixed text, and tests a filter index against a
 * device's filter caps. The table lookups check the range first, and a value without a name gives
 * "unknown" instead of null, so callers can print the result directly.
 */
#include "Common/DirectGraphics/DeviceNames.h"

namespace {

constexpr const char* kFilterNames[] = {"Point", "Linear", "Anisotropic x2", "Anisotropic x4", "Anisotropic x8",
                                        "Anisotropic x16", "Anisotropic x32"};
constexpr const char* kFilterNamesJ[] = {"なし", "バイリニア", "異方性フィルタ x2", "異方性フィルタ x4",
                                         "異方性フィルタ x8", "異方性フィルタ x16", "異方性フィルタ x32"};
constexpr const char* kPoolNames[] = {"Default", "Managed", "SystemMem", "Scratch"};
constexpr const char* kDeviceTypeNames[] = {"HAL", "REF", "SW"};
constexpr const char* kUnknown = "unknown";

}  // namespace

const char* GetFilterName(int index) { return index >= 0 && index <= 6 ? kFilterNames[index] : kUnknown; }
const char* GetFilterNameJ(int index) { return index >= 0 && index <= 6 ? kFilterNamesJ[index] : kUnknown; }
const char* GetPoolName(DWORD pool) { return pool <= 3 ? kPoolNames[pool] : kUnknown; }
// D3DDEVTYPE counts from 1, so the table is shifted by one: type 2 reads entry 1, "REF", and 0
// counts as unknown.
const char* GetDeviceTypeName(DWORD type) { return type >= 1 && type <= 3 ? kDeviceTypeNames[type - 1] : kUnknown; }

const char* GetD3DFormatName(DWORD format) {
    switch (format) {
    case D3DFMT_R8G8B8: return "24 bit (R8G8B8)";
    case D3DFMT_A8R8G8B8: return "32 bit (A8R8G8B8)";
    case D3DFMT_X8R8G8B8: return "32 bit (X8R8G8B8)";
    case D3DFMT_R5G6B5: return "16 bit (R5G6B5)";
    case D3DFMT_X1R5G5B5: return "16 bit (X1R5G5B5)";
    case D3DFMT_A4R4G4B4: return "16 bit (A4R4G4B4)";
    default: return kUnknown;
    }
}

bool IsFilterSupportedByCaps(int index, DWORD caps, DWORD maxAnisotropy) {
    // Every requested bit must be present; a device with only the minification half of a pair does
    // not pass.
    auto has = [caps](DWORD bits) { return (caps & bits) == bits; };
    switch (index) {
    case 0: return has(D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT);
    case 1: return has(D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR);
    case 2: case 3: case 4: case 5: case 6:
        // Index n needs an anisotropy of 2^(n-1): index 4 asks for 1 << 3 = 8. Magnification only
        // has to be linear.
        return has(D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFLINEAR) &&
               maxAnisotropy >= (1u << (index - 1));
    default: return false;
    }
}
