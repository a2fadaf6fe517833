// The save and load screen's look: "SaveMode.rcinfo.cd3" of "wnd.arc", one sequence of integers
// (count-prefixed sections of sprite rows and colours, a window frame, 67 values, the mode label),
// read at every opening, and the two pictures "Save.4ag" and "Load.4ag", loaded once.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Common/WindowControl/PolyWindowDesc.h"
#include "Lib/user/gaf004/Gaf004Result.h"

class CSTextureArray;

// The rectangle (sourceX, sourceY, width, height) of the mode's picture drawn at (x, y).
struct SSaveSprite {
    std::int32_t x = 0, y = 0, width = 0, height = 0, sourceX = 0, sourceY = 0;
};

inline constexpr std::uint32_t kSaveStateCapacity = 8;  // sprite rows or colours by control state
inline constexpr std::uint32_t kSaveStates = 4;         // normal, focused, pressed, disabled
inline constexpr std::uint32_t kSaveSelectionRows = 2;
inline constexpr std::uint32_t kSavePiecesBRows = 2;
inline constexpr std::uint32_t kSaveForegroundRows = 7;
inline constexpr std::uint32_t kSavePiecesARows = 7;
inline constexpr std::uint32_t kSaveSpareColours = 3;
inline constexpr std::uint32_t kSaveLabelRows = 1;
inline constexpr std::uint32_t kSaveValues = 67;
// Thumbnail and glyph-buffer sides above this refuse the file.
inline constexpr std::int32_t kSaveMaxTextureSide = 1024;

// V1..V67 by their number.
enum ESaveValue : int {
    kVCloseX = 1, kVDeleteX = 5, kVExecuteX = 9,
    kVRowX = 13, kVRowY, kVRowWidth, kVRowHeight, kVRowStepX, kVRowStepY, kVRowOpacity, kVRowBlend,
    kVSmallThumbX, kVSmallThumbY, kVTextX, kVTextY, kVTextWidth, kVTextHeight, kVFontSize,
    kVLastMarkX, kVLastMarkY, kVLastMarkWidth, kVLastMarkHeight, kVLastMarkSourceX, kVLastMarkSourceY,
    kVProtectX, kVProtectY, kVProtectWidth, kVProtectHeight, kVProtectSourceX, kVProtectSourceY,
    kVTabX, kVTabY, kVTabWidth, kVTabHeight, kVTabStepX, kVTabStepY, kVTabSourceStepX, kVTabSourceStepY,
    kVPageMarkX, kVPageMarkY, kVPageMarkWidth, kVPageMarkHeight, kVPageMarkSourceX, kVPageMarkSourceY,
    kVLargeThumbX, kVLargeThumbY, kVLargeThumbWidth, kVLargeThumbHeight, kVSmallThumbWidth, kVSmallThumbHeight,
    kVGlyphSize, kVFadeMs, kVBlendA, kVBlendB, kVFrameX, kVFrameY, kVFrameWidth, kVFrameHeight,
};
static_assert(kVFrameHeight == 67);

struct SSaveModeLayout {
    std::vector<SSaveSprite> close, remove, execute, row, tab;  // by state
    std::vector<std::uint32_t> saveColors, loadColors;       // 0xRRGGBB by state
    std::array<SSaveSprite, kSaveSelectionRows> selection{};
    SPolyWindowDesc frame;
    std::array<SSaveSprite, kSavePiecesBRows> piecesB{};
    std::array<SSaveSprite, kSaveForegroundRows> foreground{};
    std::array<SSaveSprite, kSavePiecesARows> piecesA{};
    std::array<std::uint32_t, kSaveSpareColours> spareColors{};
    std::vector<SSaveSprite> label;
    std::array<std::int32_t, kSaveValues + 1> v{};  // v[1]..v[67]

    std::int32_t V(int n) const { return v[static_cast<std::size_t>(n)]; }
};

// Reads the layout file into the screen's tables. A missing or malformed file (a count above its
// capacity, a by-state section with fewer than 4 rows, a thumbnail or glyph side outside
// 1..1024, a file that ends early) is refused and the tables keep nothing.
HRESULT SaveMode_ReadLayout();
const SSaveModeLayout& GetSaveModeLayout();
void SaveMode_FreeLayout();

// "Save.4ag" then "Load.4ag" into their picture sets, once (the start-up job's worker thread, or
// the screen's opening); later calls return at once. A cancel is logged quietly and returned.
HRESULT SaveMode_LoadPictures(Gaf004CancelCallback cancel, void* cancelData);
void SaveMode_FreePictures();
// The set of the save screen's picture or of the load screen's; null before the load.
CSTextureArray* SaveMode_GetPictures(bool save);
