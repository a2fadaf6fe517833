// Small text helpers of the adventure text, the name display and the back log: counting
// Shift-JIS characters, the auto-mode wait of a page, and the two name marks.
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/Surface.h"

#include <cstdint>
#include <memory>

// Characters in the first `byteLength` bytes; a double-byte character starting inside counts.
std::int32_t CountDbcsChars(const char* text, std::int32_t byteLength);
// The settings' page wait base plus `charCount` times the wait per character, in milliseconds.
std::int32_t GetAutoModeWait(std::int32_t charCount);

struct SMarkPair {
    const char* mark;
    const char* replacement;
};
// Copies `text` into the buffer with every mark replaced (the earliest first, the first listed on
// a tie); the result is cut to the buffer and always terminated (nothing is written when the
// buffer holds no text at all).
void ReplaceMarks(char* buffer, std::int32_t bufferSize, const char* text, const SMarkPair marks[], std::uint32_t markCount);

inline constexpr std::int32_t kNameMarkBufferSize = 1025;
// "●●●" and "■■■" become the first and second name texts of the global save; `out` holds 1025
// bytes, at most 1024 bytes of `text` are read.
void SubstituteNameMarks(char* out, const char* text, std::int32_t byteLength);

// Per-character alpha planes; nothing in the system creates them.
class CTextAlpha : public CAlphaSurface {
public:
    ~CTextAlpha() override = default;

private:
    std::unique_ptr<BYTE[]> m_array;
    std::uint32_t m_count1 = 0, m_count2 = 0;
};

class CTextCharaAlpha : public CAlphaSurface {
public:
    ~CTextCharaAlpha() override = default;
};
