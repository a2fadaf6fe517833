// The yes/no question inside the game screen: a framed box that fades and zooms in with a message,
// a yes and a no button and optionally the check box "do not ask again"; answered, it fades out
// and writes 1 (yes), 0 (no or cancel) or -1 into the caller's word. The body is the child of a
// carrier: `CTWork_QueryDialogEs` under a screen that keeps running, or `CTaskWork_QueryDialogInter`
// as an interrupt over a capture of the screen.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/UserInterface/DialogParts.h"
#include "Common/WindowControl/AdvWindow/PolyWindow.h"

class CSTexture;
class CVTexture;

// Style flags.
inline constexpr DWORD kQueryCancelAnswers = 0x0001;  // the cancel input (or right button) answers
inline constexpr DWORD kQueryFocusYes = 0x0010;       // default focus on yes (with the option on)
inline constexpr DWORD kQueryFocusNo = 0x0020;
inline constexpr DWORD kQueryNoSound = 0x0100;
inline constexpr DWORD kQueryCancelIsMinusOne = 0x1000;

struct SQueryDialogParams {
    SPolyWindowDesc frames[2];
    SPolyWindowDesc buttonFrames[2];
    // External fields for message, yes and no, or none and an own glyph cache of this size.
    CTextField* fields[3] = {};
    DWORD ownCacheSize = 0;
    LONG x = 0, y = 0;  // not used: the dialog stands at the screen centre
    DWORD align = 0;
    const char* message = nullptr;
    const char* yes = nullptr;
    const char* no = nullptr;
    DWORD movePriority = 0, drawPriority = 0;
    WORD itemId = 0;
    int* result = nullptr;
    BYTE* mouseFlag = nullptr;
    DWORD style = 0;
    int* checkState = nullptr;  // null: no check box
    SDialogCheckBox checkBox;
};

// Frames, button frames and the check-box picture of the layout.
void QueryDialog_InitParams(SQueryDialogParams* params);

class CTWork_QueryDialog : public ITaskWork {
public:
    enum Flags : DWORD { kOpen = 0x02, kFramesSet = 0x04, kButtonFramesSet = 0x08, kTextsSet = 0x10 };
    enum Button { kYes = 0, kNo = 1, kCheck = 2 };

    CTWork_QueryDialog() = default;
    ~CTWork_QueryDialog() override;
    const char* GetClassName() const override { return "CTWork_QueryDialog"; }

    HRESULT SetFrames(const SPolyWindowDesc frames[2]);
    HRESULT SetButtonFrames(const SPolyWindowDesc frames[2]);
    HRESULT SetCheckBox(const SDialogCheckBox& box);
    HRESULT SetTexts(CTextField* const fields[3], DWORD ownCacheSize);
    HRESULT Open(CTaskInfo* task, const char* message, const char* yes, const char* no, int* result, BYTE* mouseFlag,
                 int* checkState, WORD itemId, DWORD style);
    HRESULT Step(DWORD ms);
    HRESULT Draw();
    void SetResult(int value);
    void SetButtonDisplay(int button, int display);
    int OnItemEvent(GsUIF::CItem* item, int event, void* data);

    int GetStep() const { return step_; }
    int GetAlpha() const { return alpha_; }
    float GetScale() const { return scale_; }
    LONG GetWidth() const { return width_; }
    LONG GetHeight() const { return height_; }
    LONG GetLeft() const { return x_ + offsetX_; }
    LONG GetTop() const { return y_ + offsetY_; }
    const SDialogButton& GetButton(int i) const { return buttons_[i]; }
    bool HasCheckBox() const { return checkState_ != nullptr; }
    GsUIF::CItem* GetParentItem() const { return parent_; }
    DWORD GetStyle() const { return style_; }

    void SetPosition(LONG x, LONG y) { x_ = x, y_ = y; }
    void SetAlign(DWORD align) { align_ = align; }

private:
    HRESULT LayoutTexts(const char* message, const char* yes, const char* no);
    HRESULT CreateItems(WORD itemId);
    HRESULT DrawFrame();
    HRESULT DrawButtons();
    void SetStep(int step) { step_ = step; }

    CTaskInfo* task_ = nullptr;
    GsUIF::CItem* parent_ = nullptr;
    SDialogButton buttons_[3];
    DWORD flags_ = 0;
    DWORD style_ = 0;
    LONG x_ = 400, y_ = 300;
    DWORD align_ = 1;
    LONG offsetX_ = 0, offsetY_ = 0;
    LONG messageWidth_ = 0, messageHeight_ = 0, yesWidth_ = 0, noWidth_ = 0;
    LONG width_ = 0, height_ = 0, rowHeight_ = 38;
    DWORD elapsed_ = 0;
    float scale_ = 0.9f;
    int alpha_ = 0;
    // The own cache outlives the own fields (members end in reverse order).
    std::unique_ptr<CTextFieldCharTextureBuffer> ownCache_;
    std::unique_ptr<CTextField> ownFields_[3];
    CTextField* fields_[3] = {};
    COLORREF textColor_ = 0xFFFFFF, shadowColor_ = 0;
    int textAlpha_ = 255, shadowAlpha_ = 255;
    COLORREF buttonColors_[8] = {0xFFFFFF, 0x80FFFF, 0x80FFFF, 0xFFFFFF};
    int buttonAlphas_[8] = {255, 255, 255, 128};
    int* checkState_ = nullptr;
    SDialogCheckBox checkBox_;
    CPolyWindow frames_[2];
    CPolyWindow buttonFrames_[2];
    int* result_ = nullptr;
    BYTE* mouseFlag_ = nullptr;
    BYTE mouseAtOpen_ = 0;
    bool pushedLayer_ = false;
    int step_ = 0;
};

StepResult QueryDialog_MoveProc(CTaskInfo* task);
StepResult QueryDialog_DrawProc(CTaskInfo* task);
int QueryDialog_ItemProc(GsUIF::CItem* item, int event, void* data, void* param);
HRESULT QueryDialog_Create(CTaskInfo** ownerSlot, CTaskInfo* parent, const SQueryDialogParams* params);

class CTWork_QueryDialogEs : public ITaskWork {
public:
    const char* GetClassName() const override { return "CTWork_QueryDialogEs"; }
    CTaskInfo* dialog = nullptr;
    int* result = nullptr;
    BYTE* mouseFlag = nullptr;
    int checkState = 0;
    DWORD type = 20;
    DWORD style = 0;
    DWORD drawPriority = 0;
    std::string message, yes, no;
};

class CTaskWork_QueryDialogInter : public CDialogInterCarrier {
public:
    const char* GetClassName() const override { return "CTWork_QueryDialogInter"; }
    std::string message, yes, no;
    std::unique_ptr<CTextFieldCharTextureBuffer> cache;
    std::unique_ptr<CTextField> fields[3];
    int* result = nullptr;
    BYTE* mouseFlag = nullptr;
    DWORD style = 0;

protected:
    HRESULT OpenDialog(CTaskInfo* task) override;
};

// 1 without a dialog when the player switched this confirmation type off; E_INVALIDARG without a
// result word; E_FAIL when the carrier cannot be made.
HRESULT QueryDialogEs_Create(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD movePriority, DWORD drawPriority,
                             int* result, BYTE* mouseFlag, const char* message, const char* yes, const char* no,
                             DWORD style, DWORD type);
// The interrupt form: 0x80040200 without a running task system or while another interrupt waits
// to take over; 1 for a switched-off type; the first argument is not used.
HRESULT QueryDialogInter_Create(void* ignored, int* result, BYTE* mouseFlag, const char* message, const char* yes,
                                const char* no, DWORD style, DWORD type);
