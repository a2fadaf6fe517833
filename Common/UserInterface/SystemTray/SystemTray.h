// The system button tray: eight skinned buttons (auto, skip, back log, save, load, settings,
// hide windows, pin) beside the message window. It fades in when the pointer comes near or a
// button takes the keyboard focus and, unless pinned, out again when the pointer leaves; it turns
// its clicks and the shortcut keys of the same functions into one numbered system code per frame,
// offered first to its owner (task message 13) and then returned to whoever polls it, and runs
// the auto-mode countdown its owner sets.
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/GsSprite.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/UserInterface/SystemTrayLayout.h"
#include "Common/WindowControl/AdvWindow/PolyWindow.h"

class CVTexture;
namespace GsUIF {
class CControl;
class CItem;
}  // namespace GsUIF

// Codes of a frame.
enum TrayCode : DWORD {
    kTrayNothing = 0,
    kTrayConsumed = 1,
    kTrayAuto = 4,
    kTraySkip = 5,
    kTrayHideWindows = 6,
    kTrayPin = 8,
    kTraySaveKey = 9,
    kTraySaveClick = 10,
    kTrayLoadKey = 11,
    kTrayLoadClick = 12,
    kTrayBackLogKey = 13,
    kTrayBackLogClick = 14,
    kTrayMenuKey = 15,
    kTrayRightClick = 16,
    kTraySettingsKey = 17,
    kTraySettingsClick = 18,
    kTrayCountdown = 19,
    kTrayFocusLeaves = 20,  // sent to the owner only
};

// The block of task message 13 from the tray (and from the choice window): the owner may put an
// item that takes the keyboard focus into `item`; a negative argument it writes back is an error.
struct SChildMessageBlock : STaskResultBlock {
    GsUIF::CItem* item = nullptr;
};

struct SSystemTrayParams {
    DWORD movePriority = 10110;
    DWORD drawPriority = 0x6002774;
    GsUIF::CControl* control = nullptr;
    WORD rootId = 1000;
    DWORD availability = 3;  // bit 0 save, bit 1 load
};

class CTWork_SystemTray : public ITaskWork {
public:
    // Slot state: bits 0-1 the visual state, bit 2 checked.
    static constexpr DWORD kVisualMask = 3;
    static constexpr DWORD kChecked = 4;
    enum Visual : DWORD { kReady = 0, kSelected = 1, kHeld = 2, kDisabled = 3 };

    struct SSlot {
        GsUIF::CItem* item = nullptr;
        DWORD state = 0;
        int function = 0;
        std::int32_t enableBit = 0;
        const STrayButtonRecord* record = nullptr;
    };

    CTWork_SystemTray() = default;
    ~CTWork_SystemTray() override;
    const char* GetClassName() const override { return "CTWork_SystemTray"; }

    void SetPosition(LONG x, LONG y);
    HRESULT SetUp(CTaskInfo* task, GsUIF::CControl* control, WORD rootId, DWORD availability);
    HRESULT Move(DWORD dt);
    HRESULT Poll(DWORD dt, bool visible, bool suppressCancel, DWORD* code);
    HRESULT Update(DWORD dt, bool suppressCancel, DWORD* code);
    void ApplyVisibility(bool shown);
    void SetPaused(bool paused) { paused_ = paused; }
    bool IsPaused() const { return paused_; }
    void SetEnables(DWORD mask, DWORD affected);
    void SetAutoWait(DWORD ms) { countdown_ = ms; }
    bool IsAutoWaitRunning() const { return countdown_ != 0; }
    GsUIF::CItem* GetEdgeItem(bool forward) const;
    HRESULT Draw();
    int OnItemEvent(GsUIF::CItem* item, int event, void* data);
    void ClearRound() { round_ = false; }

    // What the owner and the tests read.
    int GetState() const { return state_; }
    int GetFocusedButton() const { return focused_; }
    DWORD GetEnableMask() const { return enableMask_; }
    int GetTransparency() const { return transparency_; }
    int GetLevel() const { return level_; }
    DWORD GetCountdown() const { return countdown_; }
    const SSlot& GetSlot(int i) const { return slots_[i]; }
    GsUIF::CItem* GetRoot() const { return root_; }
    const RECT& GetFrameRect() const { return frameRect_; }
    const RECT& GetHoverRect() const { return hoverRect_; }

private:
    void Teardown();
    HRESULT ComputeCode(DWORD dt, bool visible, DWORD* code);
    HRESULT Notify(DWORD code, bool* consumed);
    void Enter(int state) { state_ = state; }
    void RunState(DWORD dt);
    bool PointerInside(const RECT& r) const;
    bool IsAvailable(int function) const;
    bool IsChecked(int function) const;
    HRESULT DrawFrames();
    HRESULT DrawButtons();

    CTaskInfo* task_ = nullptr;
    LONG x_ = 0, y_ = 0;
    SSlot slots_[kTrayButtons];
    GsUIF::CControl* control_ = nullptr;
    WORD rootId_ = 0;
    GsUIF::CItem* root_ = nullptr;
    int focused_ = -1;
    int pending_ = -1;
    BYTE pendingPointer_ = 0;
    DWORD cached_ = 0;
    bool round_ = false;
    DWORD enableMask_ = 511;
    POINT offset_{0, 0}, targetOffset_{0, 0};
    int transparency_ = 255, targetTransparency_ = 255;
    int duration_ = 1000, elapsed_ = 0, level_ = 0;
    RECT frameRect_{}, hoverRect_{};
    DWORD countdown_ = 0;
    int state_ = 7;
    CVTexture* texture_ = nullptr;
    CGsSprite sprite_;
    CPolyWindow outer_, inner_;
    SPolyWindowDesc outerDesc_{}, innerDesc_{};
    bool paused_ = false;
    DWORD availability_ = 0;
};

HRESULT SystemTray_LoadSharedImage(const char* dataFolder);
void SystemTray_ReleaseSharedImage();
CVTexture* SystemTray_GetSharedImage();

HRESULT SystemTray_Create(CTaskInfo** ownerSlot, CTaskInfo* parent, const SSystemTrayParams* params);
HRESULT SystemTray_Update(CTaskInfo* task, DWORD* code, BYTE suppressCancel);
HRESULT SystemTray_SetActive(CTaskInfo* task, bool active);
HRESULT SystemTray_SetButtonEnables(CTaskInfo* task, DWORD mask);
HRESULT SystemTray_SetButton1(CTaskInfo* task, bool on);
HRESULT SystemTray_SetAutoWait(CTaskInfo* task, DWORD ms);
bool SystemTray_IsAutoWaitRunning(CTaskInfo* task);
inline bool SystemTray_IsCounting(CTaskInfo* task) { return SystemTray_IsAutoWaitRunning(task); }
bool SystemTray_IsVisible(CTaskInfo* task);
// The first (forward) or last active button.
GsUIF::CItem* SystemTray_GetItem(CTaskInfo* task, int forward);
HRESULT SystemTray_BeginTextureUpdate(CTaskInfo* task);
HRESULT SystemTray_EndTextureUpdate(CTaskInfo* task);
// The names the later screens call the same two by.
inline HRESULT SystemTray_BeginImageRelease(CTaskInfo* task) { return SystemTray_BeginTextureUpdate(task); }
inline HRESULT SystemTray_EndImageRelease(CTaskInfo* task) { return SystemTray_EndTextureUpdate(task); }

StepResult SystemTray_Move(CTaskInfo* task);
StepResult SystemTray_Draw(CTaskInfo* task);
HRESULT SystemTray_OnTaskMessage(CTaskInfo* task, DWORD code, LPARAM parameter);
int SystemTray_ItemProc(GsUIF::CItem* item, int event, void* data, void* param);
