// The CG gallery's list: a header of thirteen values, then records named by the code units.
// A record whose id is a multiple of 1000 opens a group; the others are entries of the group
// opened last, each with its variants {kind, CG number}.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

struct SExtraCGHeader {
    std::uint32_t sheetCount = 0;  // at most 4
    std::uint32_t thumbWidth = 0, thumbHeight = 0;
    std::uint32_t sheetOriginX = 0, sheetOriginY = 0;
    std::uint32_t sheetColumns = 0, sheetRows = 0;
    std::uint32_t gridOriginX = 0, gridOriginY = 0;
    std::uint32_t gridGapX = 0, gridGapY = 0;
    std::uint32_t pageColumns = 0, pageRows = 0;
};

struct SExtraCGVariant {
    std::uint8_t kind = 0;  // 0 single screen, 1 tall from the bottom, 2 tall from the top
    std::uint32_t cgNumber = 0;
};

struct SExtraCGEntry {
    std::uint16_t id = 0;
    std::int32_t voiceId = 0;
    std::int32_t sheet = 0;
    std::int32_t cell = 0;
    std::vector<SExtraCGVariant> variants;
};

struct SExtraCGGroup {
    std::uint16_t id = 0;
    std::vector<SExtraCGEntry> entries;
};

inline constexpr std::uint32_t kExtraCGMaxGroups = 5;
inline constexpr std::uint32_t kExtraCGMaxSheets = 4;
inline constexpr std::uint32_t kExtraCGHeaderBytes = 13 * 4;
inline constexpr std::uint32_t kExtraCGEntryHeadBytes = 16;
inline constexpr std::uint32_t kExtraCGVariantBytes = 5;

struct SExtraCGInfo {
    SExtraCGHeader header;
    std::vector<SExtraCGGroup> groups;
};

const SExtraCGInfo& GetExtraCGInfo();

// Boot loader.
HRESULT LoadExtraCGInfo();
// Its terminate hook.
void ReleaseExtraCGInfo();
