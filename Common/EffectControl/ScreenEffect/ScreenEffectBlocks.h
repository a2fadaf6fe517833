// The parameter blocks of the endless screen effects in the adventure's save data: a four-byte tag,
// little-endian fields, and a CRC-16 over every byte from the tag on, stored high byte first.
#pragma once

#include <windows.h>

#include <span>

class IRWFile;

inline constexpr char kVibrateTag[4] = {'V', 'I', 'B', 'B'};
inline constexpr char kShakeTag[4] = {'S', 'H', 'A', 'K'};
inline constexpr char kSmoothTag[4] = {'S', 'M', 'T', 'H'};
inline constexpr DWORD kVibrateBlockSize = 58;  // tag, 13 words, CRC
inline constexpr DWORD kShakeBlockSize = 27;    // tag, 5 words, 1 byte, CRC
inline constexpr DWORD kSmoothBlockSize = 18;   // tag, 3 words, CRC

// One field of a block: its bytes in memory and how many of them (1 or 4) go into the file.
struct SBlockField {
    void* data;
    DWORD size;
};

// Tag, fields (each through the CRC), then the CRC high byte first. E_INVALIDARG for a null file.
HRESULT WriteEffectBlock(IRWFile* file, const char (&tag)[4], std::span<const SBlockField> fields);
// The same back: another tag or a CRC that does not come out 0 gives 0x8007049C. The fields are
// written only when the whole block was good.
HRESULT ReadEffectBlock(IRWFile* file, const char (&tag)[4], std::span<const SBlockField> fields);
