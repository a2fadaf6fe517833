// The music room, the extras sub-screen of mode 3: the 36 tracks on two pages (20 and 16 rows),
// the playing one framed; a row plays its track looped on its own music channel and makes it the
// extras' current music.
#pragma once

#include <windows.h>

#include "Game/AppendixPart/ExtraCommon.h"

inline constexpr DWORD kExtraBgmPageRows[2] = {20, 16};

struct SExtraBgmRow {
    short x, y;
    short frameKind;   // 0 in every row
    short titleImage;  // 0 in every row
    short titleX, titleY;
    BYTE titleWidth, titleHeight;
    short numberX, numberY;
    BYTE left, right, up, down;  // 1-based rows of the same page
};
// Row r (1-based) of page p (0-based).
const SExtraBgmRow& GetExtraBgmRow(DWORD page, DWORD row);
// The track of a row: the page's first track + row - 1.
LONG ExtraBgmTrackOf(DWORD page, DWORD row);

class TWork_CExtraBGM : public ITaskWork, public TWork_CExtraCommon {
public:
    const char* GetClassName() const override { return "ExtraBGM"; }
    static constexpr const char* kImageFile = "ExtraBGM.4ag";

    CVTexture* titleImage = nullptr;  // "ExtraBGM.4ag" image 1: the track titles
    DWORD page = 0;
    DWORD hoveredRow = 0;  // 1-based, 0 none
    FocusItemId focused = 0;
    DWORD buttonState = 0;  // page button: 0 normal, 1 hovered, 2 pressed
    LONG pendingTrack = 0;  // the track to start once the music has stopped
};

HRESULT CreateExtraBGMTask(CTaskInfo** ownerSlot, CTaskInfo* extrasTask, LONG fadeIn);
