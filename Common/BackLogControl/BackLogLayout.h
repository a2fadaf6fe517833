// "BackLog.rcinfo.cd3" of "wnd.arc": three code units tagged 101, 102 and 900 whose values are
// data offsets; sections 101 and 102 are sprite records, loaded once at start-up.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// Destination x, y, source x, y, width, height.
struct SBackLogSprite {
    std::int32_t x = 0, y = 0, sourceX = 0, sourceY = 0, width = 0, height = 0;
};

inline constexpr std::uint16_t kBackLogSection1 = 101;
inline constexpr std::uint16_t kBackLogSection2 = 102;
inline constexpr std::uint16_t kBackLogParams = 900;
inline constexpr std::uint32_t kBackLogSpriteBytes = 24;

const std::vector<SBackLogSprite>& GetBackLogSection(int section);  // 101 or 102

// Boot loader.
HRESULT LoadBackLogLayout();
// Its terminate hook, also run when the loader fails.
void ReleaseBackLogLayout();
