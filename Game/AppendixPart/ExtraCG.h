// The CG gallery, the extras sub-screen of mode 1: the CGs of "ExtraCG.CGInfo.cd3" in groups and
// pages of thumbnails, seen ones shown (the global save's seen table), and a full-screen viewer of
// an entry's variants with a control bar; tall variants scroll.
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/Texture.h"
#include "Game/AppendixPart/ExtraCGInfo.h"
#include "Game/AppendixPart/ExtraCommon.h"

// CG n is seen when bit n - 1 of the seen table is set; number 0 never is.
bool IsExtraCgSeen(std::uint32_t cgNumber);
// An entry is open when one of its variants is seen; the first seen variant, or -1.
int FirstSeenVariant(const SExtraCGEntry& entry);
// Page counts and grid moves of the thumbnail page (slots 0-based, lastSlot = entries on the page - 1).
DWORD ExtraCgPerPage(const SExtraCGHeader& header);
DWORD ExtraCgPageCount(const SExtraCGHeader& header, std::size_t entries);
enum class EGridMove { Up, Down, Left, Right };
LONG ExtraCgGridMove(EGridMove move, LONG slot, LONG lastSlot, LONG columns);

class TWork_CExtraCG : public ITaskWork, public TWork_CExtraCommon {
public:
    ~TWork_CExtraCG() override;
    const char* GetClassName() const override { return "ExtraCG"; }

    DWORD viewerFadeStart = 0, viewerFadeDuration = 0;
    CVTexture* sheets[kExtraCGMaxSheets] = {};
    FocusItemId focused = 0;
    DWORD hoveredSlot = 0, hoveredPageButton = 0, currentPage = 1, hoveredGroup = 0, currentGroup = 1;
    CSTexture viewerSystem[2];
    CVTexture* viewerVideo[2] = {};
    int imageA = 0, imageB = 1;  // indexes of the viewer images: shown, previous
    const SExtraCGVariant* variantA = nullptr;
    const SExtraCGVariant* variantB = nullptr;
    DWORD imageOpacity = 0;
    const SExtraCGEntry* entry = nullptr;  // open in the viewer
    LONG currentVariant = 0, hoveredVariant = -1;
    DWORD buttonStates[4] = {1, 1, 1, 1};  // previous, next, close, hide-bar: 1 normal, 2 hovered
    BYTE scrollPending = 1;
    LONG scrollBegin = -600, scrollEnd = 0;
    DWORD scrollStart = 0, scrollDuration = 1;
    float scrollOffset = -600.0f;

    const SExtraCGGroup* Group() const;
    // The entries of the current page.
    std::span<const SExtraCGEntry> PageEntries() const;
};

void DrawGroupButtons(CVTexture* screenAtlas, LONG hovered, LONG current);
bool HitGroupButton(LONG x, LONG y, int index);
HRESULT CreateExtraCGTask(CTaskInfo** ownerSlot, CTaskInfo* extrasTask, LONG fadeIn);
// The viewer's variant change (previous -1, next +1, or a dot's index with step 0).
LONG ExtraCgNextVariant(const SExtraCGEntry& entry, LONG current, int step);
