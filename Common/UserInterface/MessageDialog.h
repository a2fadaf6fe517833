// The notice inside the game screen: the yes/no dialog's fading, zooming frame with one text and
// optionally the check box "do not show again", no buttons; any click away from the check box, the
// decide or the cancel input closes it. Carriers as for the yes/no dialog: `CTWork_MessageDialogEs`
// as a child task, `CTWork_MessageDialogInter` as an interrupt over a capture of the screen.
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

inline constexpr DWORD kMessageNoSound = 0x1;

struct SMessageDialogParams {
    SPolyWindowDesc frames[2];
    SPolyWindowDesc unusedFrames[2];
    CTextField* field = nullptr;  // required, not owned
    LONG x = 0, y = 0;
    DWORD align = 0;
    DWORD style = 0;  // 0..4: how the lines of the text align
    const char* text = nullptr;
    DWORD movePriority = 0, drawPriority = 0;
    WORD itemId = 0;
    int* checkState = nullptr;  // null: no check box
    SDialogCheckBox checkBox;
    BYTE* mouseFlag = nullptr;
    DWORD flags = 0;
};

void MessageDialog_InitParams(SMessageDialogParams* params);

class CTWork_MessageDialog : public ITaskWork {
public:
    enum Flags : DWORD { kRedraw = 0x01, kFramesSet = 0x04, kFieldSet = 0x08, kTrackingPress = 0x10 };

    CTWork_MessageDialog() = default;
    ~CTWork_MessageDialog() override;
    const char* GetClassName() const override { return "CTWork_MessageDialog"; }

    HRESULT SetFrames(const SPolyWindowDesc frames[2]);
    HRESULT SetCheckBox(const SDialogCheckBox& box);
    void SetPosition(LONG x, LONG y) { x_ = x, y_ = y; }
    void SetAlign(DWORD align) { align_ = align; }
    HRESULT SetStyle(DWORD style);
    HRESULT SetTextField(CTextField* field, COLORREF color, int alpha, COLORREF shadowColor, int shadowAlpha);
    HRESULT Open(CTaskInfo* task, const char* text, BYTE* mouseFlag, int* checkState, WORD itemId);
    HRESULT Step(DWORD ms);
    HRESULT Draw();
    int OnItemEvent(GsUIF::CItem* item, int event, void* data);

    int GetStep() const { return step_; }
    int GetAlpha() const { return alpha_; }
    LONG GetWidth() const { return width_; }
    LONG GetHeight() const { return height_; }
    LONG GetLeft() const { return x_ + offsetX_; }
    LONG GetTop() const { return y_ + offsetY_; }
    LONG GetTextX() const;
    const SDialogButton& GetCheckButton() const { return check_; }
    int GetHovered() const { return hovered_; }
    bool HasCheckBox() const { return checkState_ != nullptr; }

private:
    HRESULT LayoutText(const char* text);
    HRESULT CreateItems(WORD itemId);
    void Close(bool byMouse);

    CTaskInfo* task_ = nullptr;
    GsUIF::CItem* parent_ = nullptr;
    SDialogButton check_;
    DWORD flags_ = 0;
    LONG x_ = 400, y_ = 300, offsetX_ = 0, offsetY_ = 0;
    LONG textWidth_ = 0, textHeight_ = 0;
    DWORD align_ = 1;
    DWORD style_ = 0;
    LONG width_ = 0, height_ = 0;
    DWORD elapsed_ = 0;
    float scale_ = 0.9f;
    int alpha_ = 0;
    CTextField* field_ = nullptr;
    COLORREF textColor_ = 0xFFFFFF, shadowColor_ = 0;
    int textAlpha_ = 255, shadowAlpha_ = 255;
    int* checkState_ = nullptr;
    SDialogCheckBox checkBox_;
    BYTE* mouseFlag_ = nullptr;
    int hovered_ = -1;
    CPolyWindow frames_[4];
    bool pushedLayer_ = false;
    int step_ = 0;
};

StepResult MessageDialog_MoveProc(CTaskInfo* task);
StepResult MessageDialog_DrawProc(CTaskInfo* task);
int MessageDialog_ItemProc(GsUIF::CItem* item, int event, void* data, void* param);
HRESULT MessageDialog_Create(CTaskInfo** ownerSlot, CTaskInfo* parent, const SMessageDialogParams* params);

class CTWork_MessageDialogEs : public ITaskWork {
public:
    ~CTWork_MessageDialogEs() override;
    const char* GetClassName() const override { return "CTWork_MessageDialogEs"; }
    CTaskInfo* dialog = nullptr;
    BYTE* mouseFlag = nullptr;
    int checkState = 0;
    DWORD type = 20;
    DWORD drawPriority = 0;
    DWORD style = 0;
    DWORD flags = 0;
    std::string text;
    std::unique_ptr<CTextFieldCharTextureBuffer> cache;
    std::unique_ptr<CTextField> field;
};

class CTWork_MessageDialogInter : public CDialogInterCarrier {
public:
    const char* GetClassName() const override { return "CTWork_MessageDialogInter"; }
    BYTE mouse = 0;
    BYTE* callerMouseFlag = nullptr;
    std::string text;
    std::unique_ptr<CTextFieldCharTextureBuffer> cache;
    std::unique_ptr<CTextField> field;

protected:
    HRESULT OpenDialog(CTaskInfo* task) override;
    void OnDialogGone() override;
};

// Style above 4: E_INVALIDARG; a switched-off type: 1 without a dialog.
HRESULT MessageDialogEs_Create(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD movePriority, DWORD drawPriority,
                               BYTE* mouseFlag, const char* text, DWORD type, DWORD style, DWORD flags);
// The interrupt form, on the owner slot when one is given: 0x80040200 without a running task
// system or while another interrupt waits to take over; 1 for a switched-off type.
HRESULT MessageDialogInter_Create(CTaskInfo** ownerSlot, BYTE* mouseFlag, const char* text, DWORD type);
