// What the yes/no and the message dialog share: the fade and zoom curves, the skip rule, the check
// box with which the player asks not to be asked again, the text style of every dialog text and
// the drawing of the frame pair about the dialog's centre.
#pragma once

#include <windows.h>

#include <cstdint>

#include "Common/TaskSystem/TaskUtility.h"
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

// What both interrupt carriers share: a system texture of 1024 taken as the frame's capture, its
// video copy shown behind the dialog by an interrupt background, the dialog's slot and the
// confirmation. Steps: show the capture, open the dialog, wait until it is gone (the "do not ask
// again" bit, the background ends), and one frame later end the carrier and with it the interrupt.
class CDialogInterCarrier : public ITaskWork {
public:
    ~CDialogInterCarrier() override;
    // Priorities 0, the steps, the capture, then the pending interrupt; a failure deletes the task.
    HRESULT Begin(CTaskInfo* task);
    HRESULT Step(CTaskInfo* task);

    int checkState = 0;
    DWORD type = 20;
    CTaskInfo* dialog = nullptr;
    CTaskInfo* background = nullptr;
    std::unique_ptr<CSTexture> capture;
    CVTexture* captureVideo = nullptr;
    int step = 0;

protected:
    virtual HRESULT OpenDialog(CTaskInfo* task) = 0;
    virtual void OnDialogGone() {}
    int* CheckStateOfType() { return type <= 17 ? &checkState : nullptr; }
};

// The child-task carriers' last step: once the dialog is gone, the "do not ask again" bit and the
// carrier's end.
void Dialog_EndCarrierWhenGone(CTaskInfo* carrier, CTaskInfo* dialog, DWORD type, int checkState);
// A glyph cache of one texture of this edge and n fields attached to it.
HRESULT Dialog_CreateTextFields(std::unique_ptr<CTextFieldCharTextureBuffer>* cache, std::unique_ptr<CTextField>* fields,
                                int n, std::int32_t edge, GsUIF::CControl* control, WORD itemId);
// No task system, or another interrupt waiting to take over.
bool Dialog_InterruptRefused();

// A task on the owner slot with a new work of type W; when either cannot be made: logged, the
// task deleted, null.
template <class W>
W* Dialog_NewTaskWork(CTaskInfo** ownerSlot, const char* name, CTaskInfo** task) {
    *task = CreateTask(TQ_HERE, ownerSlot, name);
    auto* work = *task ? dynamic_cast<W*>(AttachTaskWork(*task, ReleaseWorkCallback, CTaskWorkAlloc<W>())) : nullptr;
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        DeleteTask(*task, __FILE__, __LINE__);
        *task = nullptr;
    }
    return work;
}
