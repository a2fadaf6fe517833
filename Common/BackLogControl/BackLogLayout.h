// "BackLog.rcinfo.cd3" of "wnd.arc": three code units tagged 101, 102 and 900 whose values are
// data offsets; sections 101 and 102 are sprite records, loaded once at start-up.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "Common/WindowControl/PolyWindowDesc.h"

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

// A voice icon: offset from its block, size, source, source step per frame, frames, frame time.
struct SBackLogIcon {
    std::int32_t x = 0, y = 0, width = 0, height = 0, sourceX = 0, sourceY = 0, stepX = 0, stepY = 0;
    std::uint32_t frames = 1, intervalMs = 0;  // a frame count of 0 counts as 1
};

inline constexpr std::uint32_t kBackLogParamBytes = 1208;
inline constexpr int kBackLogScalars = 65;

// The parameter block at the head of the data block, read at every opening.
struct SBackLogParams {
    SBackLogIcon icons[3];  // voice available, unavailable, playing
    SPolyWindowDesc mainPanel, backPanel;
    SBackLogSprite upArrow[4], downArrow[4];  // ready, select, hold, disable
    SPolyWindowDesc thumb;
    POINT thumbOffsets[4] = {};
    SBackLogSprite close[4];
    std::uint32_t highlight[4] = {};  // by page-block state
    std::int32_t v[kBackLogScalars + 1] = {};  // v[1]..v[65]
};

// Reads the parameter block; a block shorter than its 1208 bytes is refused (0x8007049C).
HRESULT LoadBackLogLayoutParams(SBackLogParams* out);
