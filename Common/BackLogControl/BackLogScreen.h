// The back-log screen: the text history over a blurred capture of the game, fourteen lines at a
// time in page blocks, with a scroll bar, a close button and a voice icon on each voiced page
// (clicking one plays its voice again). `OpenBackLog` runs the entry task `CTWork_RecordInter` as
// an interrupt; it shows the capture and starts the viewer `CTWork_Record`, and ends when the
// viewer has closed. Layout: "BackLog.rcinfo.cd3" (BackLogLayout.h); pictures: "Log.4ag".
#pragma once

#include <windows.h>

#include <array>
#include <memory>

#include "Common/BackLogControl/BackLogLayout.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/UserInterface/Toolkit/ScrollBarForm.h"
#include "Common/WindowControl/AdvWindow/PolyWindow.h"

class CSTexture;
class CTextRecord;
class CVTexture;

inline constexpr int kBackLogRows = 14;
inline constexpr WORD kBackLogClose = 14;
inline constexpr WORD kBackLogScroll = 15;
inline constexpr WORD kBackLogRootId = 1100;

class CTWork_RecordInter : public ITaskWork {
public:
    ~CTWork_RecordInter() override;
    const char* GetClassName() const override { return "CTWork_RecordInter"; }

    CTaskInfo* viewer = nullptr;
    std::unique_ptr<CSTexture> capture;
    CVTexture* captureVideo = nullptr;
    CTaskInfo* background = nullptr;
    BYTE byMouse = 0;
    int step = 0;
};

struct SBackLogSlot {
    std::unique_ptr<CTextFieldCharTextureBuffer> cache;
    std::unique_ptr<CTextField> field;
    LONG line = -1;
    COLORREF color = 0;
};

struct SBackLogBlock {
    GsUIF::CItem* item = nullptr;
    int state = 0;    // 0 ready, 1 select, 2 hold
    LONG first = -1;  // history index of its first line
};

class CTWork_Record : public ITaskWork {
public:
    CTWork_Record();
    ~CTWork_Record() override;
    const char* GetClassName() const override { return "CTWork_Record"; }

    HRESULT Setup(CTaskInfo* self, BYTE byMouse);
    HRESULT Step(DWORD ms);
    HRESULT Draw();
    int OnItemEvent(GsUIF::CItem* item, int event, void* data);

    CTaskInfo* task = nullptr;
    CTextRecord* history = nullptr;
    LONG top = 0;
    LONG maximumTop = 0;
    int step = 0;
    int fade = 0;
    DWORD elapsed = 0;
    DWORD fadeTime = 0;
    LONG highlightedPage = -1;
    LONG pendingVoice = 0;
    LONG playingPage = -1;
    BYTE byMouse = 0;
    bool closing = false;
    int closeState = 0;
    int scrollPart = -1;
    std::array<SBackLogBlock, kBackLogRows> blocks{};
    GsUIF::CItem* scrollBar = nullptr;
    GsUIF::CItem* closeButton = nullptr;
    GsUIF::SScrollRange range{};
    const SBackLogParams& Params() const { return params_; }
    GsUIF::CItem* GetRoot() const { return root_; }

private:
    HRESULT CreateUi();
    HRESULT BuildLines();
    void LayBlocks();
    void UpdateScrollBar();
    void ScrollBy(LONG lines, bool mouse, bool key);
    void Close();
    void Highlight(LONG page);
    COLORREF LineColor(LONG index, LONG highlighted) const;
    LONG LineCount() const;
    HRESULT DrawSprite(const SBackLogSprite& s, LONG x, LONG y, int alpha);

    SBackLogParams params_;
    std::array<SBackLogSlot, kBackLogRows> slots_;
    GsUIF::CItem* root_ = nullptr;
    CPolyWindow back_, main_, thumb_;
    CSmooth smooth_;
    CVTexture* layout_ = nullptr;
    std::array<DWORD, 3> iconFrame_{}, iconTimer_{};
};

// Opens the screen as an interrupt: S_OK (also, logged, when another interrupt is pending), E_FAIL,
// or the capture's failure.
HRESULT OpenBackLog(CTaskInfo** parentSlot, BYTE byMouse);
HRESULT CreateBackLogTask(CTaskInfo** ownerSlot, CTaskInfo* parent, BYTE byMouse);
// "Log.4ag" into a system texture once per adventure part; released when the part ends.
HRESULT LoadBackLogResources(std::uint32_t textureSize);
void ReleaseBackLogResources();
CSTexture* GetBackLogTexture();

StepResult BackLogInter_MoveProc(CTaskInfo* task);
StepResult BackLog_MoveProc(CTaskInfo* task);
StepResult BackLog_DrawProc(CTaskInfo* task);
