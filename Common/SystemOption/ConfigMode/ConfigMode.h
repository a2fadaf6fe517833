// The in-game settings screen: a modal screen over a capture of the game screen with three pages
// behind tabs, the buttons detailed settings, default, OK and cancel, and a description line for
// the focused item. It edits a working copy of the settings with live preview of volumes, sound
// switches and window opacity; leaving, it applies and saves the copy or puts the settings back.
#pragma once

#include <windows.h>

#include <memory>

#include "Common/DirectGraphics/GsSprite.h"
#include "Common/SystemOption/ConfigMode/ConfigModePage.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/SystemOption/KeyAssignInfo.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/UserInterface/DialogParts.h"
#include "Common/WindowControl/AdvWindow/PolyWindow.h"

class CSTexture;
class CVTexture;

inline constexpr WORD kConfigRootId = 1300;
inline constexpr WORD kConfigDetails = 1010;
inline constexpr WORD kConfigDefault = 1011;
inline constexpr WORD kConfigOk = 1012;
inline constexpr WORD kConfigCancel = 1013;
inline constexpr int kConfigStateCount = 30;

// The host of the interrupt: shows the capture, makes the screen as its child and ends the
// interrupt once the screen has ended.
class CTWork_ConfigInter : public CDialogInterCarrier {
public:
    const char* GetClassName() const override { return "CTWork_ConfigInter"; }
    BYTE byMouse = 0;

protected:
    HRESULT OpenDialog(CTaskInfo* task) override;
};

// The art of the screen from one texture, drawn in batches of 100 quads.
class CConfigSprites {
public:
    HRESULT Reserve(CTexture* texture);
    HRESULT Add(const SConfigImage& image, LONG x, LONG y, int alpha);
    HRESULT Add(const SConfigImage& image, LONG x, LONG y, LONG width, LONG height, int alpha);
    HRESULT Flush();

private:
    CGsSprite sprite_;
    CTexture* texture_ = nullptr;
    DWORD count_ = 0;
};

class CTWork_ConfigMode : public ITaskWork {
public:
    CTWork_ConfigMode();
    ~CTWork_ConfigMode() override;
    const char* GetClassName() const override { return "CTWork_ConfigMode"; }

    HRESULT Step(DWORD ms);
    HRESULT Draw();
    int OnItemEvent(GsUIF::CItem* item, int event, void* data);
    // Message 6 while the screen still holds the settings open: the backup goes back.
    HRESULT OnMessage(DWORD code);
    bool OnDeviceReset();
    HRESULT SetState(int state);

    // For the pages.
    void MarkChanged() { changed = 1; }
    CConfigSprites& Sprites() { return sprites_; }
    CTexture* GetArt() const;

    CTaskInfo* task = nullptr;
    CGameSystemInf backup;
    CGameSystemInf working;
    CKeyAssignInfo keys;  // stays empty: the detailed dialog takes a record and keys together
    int state = 0;
    int page = 0;
    std::unique_ptr<CConfigModePgae> pageObject;
    DWORD t = 0;
    int alpha = 0;
    LONG offsetA = 0, offsetB = 0;
    BYTE skip = 0;
    BYTE byMouse = 0;
    BYTE changed = 0;
    int answer = 0;
    BYTE focusIsPageItem = 0;
    BYTE inputLocked = 0;
    GsUIF::CItem* remembered = nullptr;
    CTaskInfo* question = nullptr;
    int nextPage = 0;

    bool IsFocusFrameShown() const { return focusShown_; }
    const CPolyWindow& GetFocusFrame() const { return focusFrame_; }
    const CPolyWindow& GetTabFrame() const { return tabFrame_; }
    const SConfigPageItem& GetTab(int i) const { return tabs_[i]; }
    const SConfigPageItem& GetButton(WORD id) const { return buttons_[id - kConfigDetails]; }
    GsUIF::CItem* GetRootItem() const { return root_; }
    const char* GetDescription() const { return descriptionText_.c_str(); }

private:
    HRESULT SetUp();
    HRESULT CreateItems();
    HRESULT CreatePage(int index);
    void LinkPage();
    void InputOn();
    void InputOff();
    bool SkipTest(bool countInput);
    void SetPageSlide(LONG x, int a);
    void MoveTabFrame();
    void ShowFocus(GsUIF::CItem* item);
    void HideFocus();
    HRESULT Ask(const char* message, DWORD confirmation);
    void LiveApply();
    void OnClick(SConfigPageItem* record, WORD id, bool pointer);
    HRESULT DrawImages(const std::vector<SConfigImage>& list, LONG dy, int a);
    HRESULT DrawButtonLike(const SConfigPageItem& record, const SConfigImage (&states)[4], LONG x, LONG y, int a);

    std::unique_ptr<CSTexture> artSystem_;
    CVTexture* art_ = nullptr;
    CConfigSprites sprites_;
    CPolyWindow background_, focusFrame_, tabFrame_;
    bool focusShown_ = false;
    std::unique_ptr<CTextFieldCharTextureBuffer> cache_;
    std::unique_ptr<CTextField> description_;
    std::string descriptionText_;
    GsUIF::CItem* root_ = nullptr;
    SConfigPageItem tabs_[3];
    SConfigPageItem buttons_[4];  // 1010..1013
    bool built_ = false;
};

// Opens the screen as the task interrupt. 0x80040200 while an interrupt is pending; E_FAIL when
// the task or its work cannot be made. The screen runs in the following frames and ends itself.
HRESULT StartConfigMode(BYTE* byMouse);

StepResult ConfigMode_MoveProc(CTaskInfo* task);
StepResult ConfigMode_DrawProc(CTaskInfo* task);
int ConfigMode_ItemProc(GsUIF::CItem* item, int event, void* data, void* param);
