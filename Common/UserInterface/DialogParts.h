// What the yes/no and the message dialog share: the fade and zoom curves, the skip rule, the check
// box with which the player asks not to be asked again, the text style of every dialog text and
// the drawing of the frame pair about the dialog's centre.
#pragma once

#include <windows.h>

#include <cstdint>

#include "Common/TextControl/TextField.h"
#include "Common/UserInterface/DialogLayout.h"

#include <memory>

class CPolyWindow;
class CSTexture;
class CTaskInfo;
class CTexture;
class CTextFieldCharTextureBuffer;
class CVTexture;
namespace GsUIF {
class CControl;
class CItem;
}

// Fade-in: alpha t x 255 / d, scale 0.9 + 0.1 sqrt(t / d); fade-out the mirror. A duration of 0
// is an ended fade (full at the end of a fade-in, gone at the end of a fade-out).
void Dialog_FadeInCurve(DWORD t, DWORD d, int* alpha, float* scale);
void Dialog_FadeOutCurve(DWORD t, DWORD d, int* alpha, float* scale);
// UI animations off or the fast-forward key held: a fade ends at once.
bool Dialog_IsFadeSkipped();
// One frame of a fade: elapsed += ms, alpha and scale from its curve; true once it has ended.
bool Dialog_FadeStep(DWORD* elapsed, DWORD ms, DWORD duration, bool in, int* alpha, float* scale);

// One button of a dialog: its width, display state (0 normal, 1 focused, 2 pressed, 3 disabled)
// and its item.
struct SDialogButton {
    LONG width = 0;
    int display = 0;
    GsUIF::CItem* item = nullptr;
};

// The check-box picture: a source rectangle and the offsets of its eight states (Ready, Select,
// Hold, Disable, and the same checked).
struct SDialogCheckBox {
    CTexture* texture = nullptr;
    LONG x = 0, y = 0, width = 0, height = 0;
    POINT states[8] = {};
};
// The default: dialog image 1 at (0, 0), 223 x 15, the layout's state offsets.
SDialogCheckBox Dialog_DefaultCheckBox(const SDialogLook& look);
// No texture: no check box (S_FALSE); a size below 1 or larger than the texture: E_INVALIDARG.
HRESULT Dialog_CheckCheckBox(const SDialogCheckBox& box);
// The picture at the button's screen position in its display state (+4 when checked).
HRESULT Dialog_DrawCheckBox(const SDialogCheckBox& box, const SDialogButton& button, bool checked, int alpha);

// The text parameters of every dialog text: the layout's face and height, the shadow when the
// player keeps the text decoration on.
STextParam Dialog_TextParam(const SDialogLayout& layout, const char* text, COLORREF color, std::uint32_t align);

// Both frames at the dialog's rectangle, zoomed about its centre, between the settings' texture
// filter and point filtering.
HRESULT Dialog_DrawFrames(CPolyWindow* frames[2], const int alphas[2], LONG left, LONG top, LONG width, LONG height,
                          float scale);

// The alignment offset of a dialog of this width (0 left edge, 1 centred, 2 right edge at x).
LONG Dialog_AlignOffset(DWORD align, LONG width);

inline constexpr WORD kDialogItemId = 120;
inline constexpr WORD kDialogTextItemId = 121;

// The interrupt carriers: a system texture of 1024 taken as the next frame's capture; its video
// copy shown behind the dialog by an interrupt background under the carrier; both released.
HRESULT Dialog_BeginCapture(std::unique_ptr<CSTexture>* capture);
HRESULT Dialog_ShowCapture(CTaskInfo* carrier, CSTexture* capture, CVTexture** video, CTaskInfo** background);
void Dialog_EndCapture(std::unique_ptr<CSTexture>* capture, CVTexture** video);
// A glyph cache of one texture of this edge and n fields attached to it.
HRESULT Dialog_CreateTextFields(std::unique_ptr<CTextFieldCharTextureBuffer>* cache, std::unique_ptr<CTextField>* fields,
                                int n, std::int32_t edge, GsUIF::CControl* control, WORD itemId);
// No task system, or another interrupt waiting to take over.
bool Dialog_InterruptRefused();
