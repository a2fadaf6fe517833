// The choice window: up to six choice texts as a column of buttons over the game screen. The
// player picks one with the pointer, the keys or a pad; the picked one blinks, the column fades out
// and the picked position among the shown choices goes into the caller's result word. The window
// is a child task of its caller, who polls it and reads the result once the task has stopped.
#pragma once

#include <windows.h>

#include <array>
#include <memory>

#include "Common/AdvObject/KeyFrame.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TextControl/TextField.h"
#include "Common/WindowControl/AdvWindow/PolyWindow.h"

class CSTexture;
class CVTexture;
class CTextFieldCharTextureBuffer;
namespace GsUIF {
class CControl;
class CItem;
}  // namespace GsUIF

inline constexpr int kDestMaxChoices = 6;
inline constexpr int kDestTextBytes = 225;  // 224 used and a NUL

// Conditions of a choice.
inline constexpr DWORD kDestSelectable = 0;
inline constexpr DWORD kDestShownOnly = 1;
inline constexpr DWORD kDestHidden = 2;

// One choice as the caller hands it over.
struct SDestChoice {
    char text[kDestTextBytes] = {};
    DWORD condition = kDestSelectable;
};

struct SDestSlot {
    char text[kDestTextBytes] = {};
    CTextField field;
    WORD height = 0;
    WORD top = 0;
    int condition = 0;
    int display = 0;  // 0 normal, 1 focused, 2 pressed or chosen, 3 not selectable
    int fadeDelay = 0, fadeDuration = 0, fadeElapsed = 0, fadeKind = 0, alpha = 0;
    int lastColor = 0;
    BYTE blink = 0;
    GsUIF::CItem* button = nullptr;
};

class CTWork_Dest : public ITaskWork {
public:
    // Flags.
    static constexpr DWORD kInputReady = 0x01;
    static constexpr DWORD kFinished = 0x02;
    static constexpr DWORD kSkip = 0x10;
    static constexpr DWORD kInputAllowed = 0x20;
    static constexpr int kSteps = 16;

    CTWork_Dest() = default;
    ~CTWork_Dest() override;
    const char* GetClassName() const override { return "CTWork_Dest"; }

    HRESULT Setup(CTaskInfo* task, int count, const SDestChoice* choices, GsUIF::CControl* control, WORD itemId,
                  CTextFieldCharTextureBuffer* cache, int* result, int lineCount, CTaskInfo* tray);
    void Reset();
    HRESULT SetStep(int index);
    HRESULT Move(DWORD ms);
    void UpdateInputEnable();
    void SetInputAllowed(bool allow);
    bool IsSkipping();
    bool AnimateChoice(SDestSlot& slot, DWORD ms, bool skip);
    HRESULT DrawChoices();
    int OnItemEvent(GsUIF::CItem* item, int event, void* data);
    GsUIF::CItem* GetEdgeItem(bool fromFirst) const;

    // What the caller and the tests read.
    int GetStep() const { return step_; }
    int GetChosen() const { return chosen_; }
    int GetHovered() const { return hovered_; }
    DWORD GetFlags() const { return flags_; }
    int GetShownCount() const { return shown_; }
    int GetFirstTop() const { return firstTop_; }
    const SDestSlot& GetSlot(int i) const { return slots_[static_cast<std::size_t>(i)]; }
    GsUIF::CItem* GetParentItem() const { return parent_; }
    const CBlinkTimer& GetBlink() const { return blink_; }

private:
    HRESULT ParseChoices(int count, const SDestChoice* choices);
    HRESULT CreateButtons();
    HRESULT BuildFrames();
    void DrawFrames() {}
    HRESULT DrawChoice(SDestSlot& slot, int display);
    bool AnimateAll(DWORD ms, bool skip);
    void LimitTray(DWORD mask);
    HRESULT StepStartImage();
    HRESULT StepWaitImage();

    int chosen_ = -1;
    DWORD flags_ = 0;
    std::array<SDestSlot, kDestMaxChoices> slots_;
    int shown_ = 0;
    BYTE glyphFormat_ = 0;
    GsUIF::CControl* control_ = nullptr;
    GsUIF::CItem* parent_ = nullptr;
    int hovered_ = -1;
    CBlinkTimer blink_;
    int step_ = 0;
    int slotCounter_ = 0;
    CTaskInfo* task_ = nullptr;
    CTextFieldCharTextureBuffer* cache_ = nullptr;
    CPolyWindow frameA_, frameB_;
    SPolyWindowDesc descA_{}, descB_{};
    POINT statesA_[8] = {}, statesB_[8] = {};
    CVTexture* video_ = nullptr;
    std::unique_ptr<CSTexture> system_;
    SIZE imageSize_{};
    int firstTop_ = 0;
    int* result_ = nullptr;
    DWORD jobId_ = kNoJob;
    CTaskInfo* tray_ = nullptr;

    static constexpr DWORD kNoJob = 0xFFFFFFFFu;
};

HRESULT Dest_Create(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD movePriority, DWORD drawPriority, int count,
                    const SDestChoice* choices, CTextFieldCharTextureBuffer* cache, int* result, int lineCount,
                    CTaskInfo* tray);
HRESULT Dest_SetMode(CTaskInfo* task, bool allow);
bool Dest_IsBusy(CTaskInfo* task);
GsUIF::CItem* Dest_GetEdgeItem(CTaskInfo* task, bool fromFirst);
// The adventure's name for the edge item: 0 the last active button, otherwise the first.
GsUIF::CItem* Dest_GetItem(CTaskInfo* task, int fromFirst);

StepResult Dest_MoveProc(CTaskInfo* task);
StepResult Dest_DrawProc(CTaskInfo* task);
HRESULT Dest_MessageHook(CTaskInfo* task, DWORD code, LPARAM parameter);
int Dest_ItemProc(GsUIF::CItem* item, int event, void* data, void* param);
