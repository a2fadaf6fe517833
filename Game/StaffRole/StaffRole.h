// The staff roll: a modal interrupt over the adventure that scrolls the credit pictures up the
// screen with a dim tilted copy of each behind it, over one or two background pictures driven by
// a key-frame sequence, with the roll's own music; at its end, or when the player skips where the
// roll allows it, the music fades out, the screen fades to black and the interrupt ends.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "Common/AdvObject/KeyFrame.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskWork.h"
#include "Game/StaffRole/StaffResources.h"

class CSTexture;
class CVTexture;

// The work of the interrupt task: the roll task's slot and the roll number (1-based). While it
// exists the main loop paces frames at 16 ms.
class CTWork_StaffRoleInter : public ITaskWork {
public:
    CTWork_StaffRoleInter();
    ~CTWork_StaffRoleInter() override;
    const char* GetClassName() const override { return "CTWork_StaffRoleInter"; }

    CTaskInfo* rollTask = nullptr;
    DWORD rollNumber = 0;
};

// One picture slot of a roll: its load job, the system-memory picture, the video texture made from
// it while drawn, its size and whether this frame drew it.
struct CSRImage {
    DWORD jobId = 0xFFFFFFFFu;
    std::unique_ptr<CSTexture> picture;
    CVTexture* video = nullptr;
    SIZE size{0, 0};
    bool loaded = false;
    bool drawn = false;
};

// Where one credit stands on the screen and what it cuts from its picture.
struct SStaffItemPlace {
    LONG x = 0, y = 0;
    RECT source{0, 0, 0, 0};
};

class CTWork_StaffRole : public ITaskWork {
public:
    CTWork_StaffRole() = default;
    ~CTWork_StaffRole() override;
    const char* GetClassName() const override { return "CTWork_StaffRole"; }

    // The roll's pictures, geometry, key frames and state 1; E_INVALIDARG for a missing task, a
    // roll without slots or credit data.
    HRESULT Setup(CTaskInfo* task, DWORD rollIndex);
    HRESULT Move(DWORD frameMs);
    HRESULT Draw();

    // The slot of a picture number: its place in the roll's or the common range, -1 outside both.
    LONG SlotOfPicture(LONG picture) const;
    // The slot a camera key's picture value names, -1 for none.
    LONG SlotOfKeyValue(LONG value) const;
    void Layout();

    CTaskInfo* task = nullptr;
    DWORD rollIndex = 0;
    const StaffCreditData* credit = nullptr;
    LONG first = 0, last = 0, extras[4] = {-1, -1, -1, -1}, commonFirst = 0, commonLast = 0;
    std::vector<CSRImage> slots;
    std::vector<SStaffItemPlace> items;
    SStaffCameraKey current{};
    int state = 0;
    DWORD lastTime = 0;
    LONG screenHeight = 600;
    double totalScroll = 0;
    LONG startOffset = 0;
    CKeyFrameSequence sequence;
    CKeyFrameSequencer sequencer;
    DWORD elapsed = 0;
    DWORD fadeTime = 0;
    bool skip = false;
    int drawMode = 0;
    // Real time of the elapsed time and the key frames.
    DWORD (*clock)() = &timeGetTime;

private:
    HRESULT StartLoads();
    HRESULT LoadSlot(LONG slot, LONG picture);
    // The slot's video texture for this frame (waiting for its load), null when it cannot be had.
    CVTexture* TextureOf(LONG slot);
    void DrawLayer(LONG pictureValue, LONG x, LONG y, LONG opacity);
    void DrawTiltedCopies();
    void ReleaseUndrawn();
};

// The eighth boot loader's data must be loaded. S_OK once the interrupt is requested; 0x80040200
// while another interrupt waits to take over; E_FAIL when the task cannot be made.
HRESULT StaffRole_Start(DWORD rollNumber);
// The roll task under the interrupt task; E_INVALIDARG for a roll number outside 1..R.
HRESULT CreateStaffRoleTask(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD rollNumber);

StepResult StaffRoleInter_FirstStep(CTaskInfo* task);
StepResult StaffRoleInter_WaitStep(CTaskInfo* task);
StepResult StaffRole_MoveStep(CTaskInfo* task);
StepResult StaffRole_DrawStep(CTaskInfo* task);
// The camera keys' interpolator: positions and opacities linear, the rest from the earlier key.
bool StaffRole_InterpolateKey(void* out, const SKeyFrameEntry* const window[4], LONG phase, DWORD valueSize);
