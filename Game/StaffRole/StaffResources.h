// The staff roll's data: the index file "sc0.Info.cd3" (common picture range, slot limit, the
// credit file names and the roll records) and the credit files of "tq5810.bin" it names (roll
// timing, the credit items and the camera keys).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Advance to the next item, picture number, source x, y, width, height.
struct SStaffCreditItem {
    std::int32_t advance = 0, picture = 0, sourceX = 0, sourceY = 0, width = 0, height = 0;
};

// Time since the previous key, then the front and back layer: picture, x, y, opacity.
struct SStaffCameraKey {
    std::int32_t time = 0;
    std::int32_t frontPicture = 0, frontX = 0, frontY = 0, frontOpacity = 0;
    std::int32_t backPicture = 0, backX = 0, backY = 0, backOpacity = 0;
};

struct StaffCreditData {
    std::string name;
    std::vector<SStaffCreditItem> items;
    std::vector<SStaffCameraKey> keys;
    std::int32_t creditX = 0;
    std::uint32_t alignment = 0;  // 0 left, 1 centre, 2 right
    std::uint32_t scrollDuration = 0, scrollStart = 0, scrollEnd = 0;
    std::uint32_t endTime = 0, fadeOutDuration = 0;
    std::uint32_t music = 0;
    bool skippable = false;
};

struct StaffRollRecord {
    std::int32_t first = 0, last = 0;
    std::int32_t extras[4] = {-1, -1, -1, -1};
    const StaffCreditData* credit = nullptr;
};

struct SStaffResources {
    std::int32_t commonFirst = 0, commonLast = 0;
    std::uint32_t slotLimit = 0;
    std::vector<StaffCreditData> credits;
    std::vector<StaffRollRecord> rolls;
};

inline constexpr std::uint32_t kStaffListOffset = 12;
inline constexpr std::uint32_t kStaffNameEntryBytes = 33;
inline constexpr std::uint32_t kStaffRollBytes = 28;
inline constexpr std::uint32_t kStaffItemBytes = 24;
inline constexpr std::uint32_t kStaffKeyBytes = 36;
inline constexpr std::uint16_t kStaffEndTag = 0xFFFF;

const SStaffResources& GetStaffResources();

// Boot loader.
HRESULT StaffResources_Load();
// Its terminate hook.
void StaffResources_Free();
