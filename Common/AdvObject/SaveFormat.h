// Layout of the scene objects' save data: the state image ("AdPr" preset sets, "AdvO" objects,
// each an "OBJC" header with its "OMod"/"Modl" module records) and the "AdvM" chunk around it.
// Little-endian fields; every group ends in its CRC-16 stored high byte first.
#pragma once

#include <windows.h>

namespace AdvObject {

inline constexpr char kTagPresets[4] = {'A', 'd', 'P', 'r'};
inline constexpr char kTagObjects[4] = {'A', 'd', 'v', 'O'};
inline constexpr char kTagObjc[4] = {'O', 'B', 'J', 'C'};
inline constexpr char kTagOMod[4] = {'O', 'M', 'o', 'd'};
inline constexpr char kTagModl[4] = {'M', 'o', 'd', 'l'};
inline constexpr char kTagChunk[4] = {'A', 'd', 'v', 'M'};

inline constexpr DWORD kRecordSize = 95;     // the packed property record
inline constexpr DWORD kNameSize = 32;       // the zero-padded name after it
inline constexpr DWORD kHeaderSize = 137;    // "OBJC" + record + name + module count + CRC
inline constexpr DWORD kOModSize = 7;        // "OMod" + type byte + CRC
inline constexpr DWORD kBlockHeadSize = 10;  // tag + count + CRC of "AdPr" and "AdvO"
inline constexpr DWORD kEmptyImageSize = 2 * kBlockHeadSize;
inline constexpr DWORD kMaxModuleType = 106;  // type bytes at or above it are refused

inline constexpr HRESULT kHrBadSaveData = static_cast<HRESULT>(0x8007049Cu);
inline constexpr HRESULT kHrNoManager = static_cast<HRESULT>(0x80040203u);

}  // namespace AdvObject
