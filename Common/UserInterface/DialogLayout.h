// "Dialog.rcinfo.cd3" of "wnd.arc": the look of the in-game yes/no and message dialogs (margins,
// text, fade times, two frames, the check box's eight state offsets), each dialog with its own
// copy; and the two pictures of "dialog.4ag" both dialogs draw from.
#pragma once

#include <windows.h>

#include <cstdint>

#include "Common/WindowControl/PolyWindowDesc.h"

class CVTexture;
class CSTexture;
class CGraphics;

struct SDialogLayout {
    std::int32_t margin = 0;        // left and right of the contents, and above the message
    std::int32_t messageTop = 0;    // y of the message from the dialog's top
    std::int32_t lineSpacing = 0;   // extra pixels between lines
    std::int32_t gap = 0;           // below the message (or the check box)
    std::int32_t bottomMargin = 0;  // below the buttons (query) or the check box (message)
    std::uint16_t fontHeight = 0;
    std::uint32_t faceId = 0;
    std::int16_t shadowX = 0, shadowY = 0;
    std::uint32_t fadeInMs = 0, fadeOutMs = 0;
    std::uint32_t unused[4] = {};
};

struct SDialogLook {
    SDialogLayout header;
    SPolyWindowDesc frameA, frameB;  // dialog image 0, no state list
    POINT checkStates[8] = {};       // Ready, Select, Hold, Disable, and the same checked
    // Query dialog only: built, not read.
    SPolyWindowDesc buttonA, buttonB;
    POINT buttonStates[8] = {};
};

// The glyph caches of the dialogs are 512 pixels square (the settings screen's 256).
inline constexpr std::uint16_t kDialogMaxFontHeight = 128;

// Values 1-7, 2 skipped, 8 more; two frames; 8 points.
inline constexpr std::uint32_t kDialogLayoutBytes = (7 + 2 + 8) * 4 + 2 * kRcLayoutBytes + 8 * 8;

// Each reads the file into its dialog's copy and loads the two pictures once (shared flag).
HRESULT QueryDialog_LoadLayout(const char* ignored);
HRESULT MessageDialog_LoadLayout(const char* ignored);
const SDialogLook& GetQueryDialogLook();
const SDialogLook& GetMessageDialogLook();

// Pictures 0 (frames) and 1 (buttons and check box) of "dialog.4ag" into system textures, with a
// video texture of each size attached; the upload runs on the main thread after the start-up job.
HRESULT Dialog_LoadImages(CGraphics* graphics);
// 0x80040203 before the pictures were loaded; a failed upload releases both.
HRESULT Dialog_UploadImages();
void Dialog_ReleaseImages();
CVTexture* Dialog_GetImage(int index);
