// Focus lines: thin wedges that shoot in from beyond the screen edge toward a centre, spawned at
// random angles, optionally over a pulsing zoom echo of the screen. One task holds one set; the
// parameters of endless lines go into the save data as the "FCSL" block.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TaskSystem/TaskWork.h"

class CGsSprite;
class IRWFile;

inline constexpr char kFocusLineTag[4] = {'F', 'C', 'S', 'L'};
inline constexpr DWORD kFocusLineBlockSize = 52;  // tag, 40 bytes of words, 1 + 4 + 1, CRC
inline constexpr DWORD kFocusLinePresets = 12;

struct FocusLineParams {
    DWORD flags = 0;  // bit 0 the zoom echo, bit 1 its pulse (only with bit 0)
    LONG centreX = 0, centreY = 0;
    DWORD interval = 1;  // ms, 1-1000
    DWORD linesPerSpawn = 1;  // 1-100
    DWORD life = 1;      // ms, 1-1000
    float shortestReach = 0, longestReach = 0;
    DWORD narrowest = 0, widest = 0;
    BYTE lineOpacity = 0;
    DWORD colour = 0;  // 0x00BBGGRR
    BYTE echoOpacity = 0;
};

// Preset 0-11 with the centre (the screen centre when null) and colour; E_INVALIDARG otherwise.
HRESULT MakeFocusLineParams(FocusLineParams* out, DWORD preset, const LONG* centre, DWORD colour, BYTE echo,
                            BYTE pulse);
HRESULT SaveFocusLineParams(IRWFile* file, const FocusLineParams* params);
// Another tag or a CRC that does not check: 0x8007049C, and the caller's block is untouched.
HRESULT LoadFocusLineParams(IRWFile* file, FocusLineParams* params);

struct SFocusLineRecord {
    float reach, width, angle;
    float startX, startY;
    float dx, dy;
    float sideAX, sideAY, sideBX, sideBY;
    DWORD age;
    BYTE red, green, blue;
    float progress;
    BYTE ended;
};

class CFocusLine {
public:
    CFocusLine();
    virtual ~CFocusLine();
    CFocusLine(const CFocusLine&) = delete;
    CFocusLine& operator=(const CFocusLine&) = delete;

    void SetFlags(DWORD f) { flags_ = f; }
    void SetLineOpacity(BYTE a) { lineOpacity_ = a; }
    void SetEchoOpacity(BYTE a) { echoOpacity_ = a; }
    void SetColour(DWORD rgb);
    HRESULT SetRect(const RECT* rect);
    HRESULT SetCentre(const LONG* xy);
    HRESULT SetSpawnInterval(DWORD ms);
    HRESULT SetSpawnCount(DWORD n);
    HRESULT SetLife(DWORD ms);
    void SetReach(float shortest, float longest);
    void SetWidth(LONG narrowest, LONG widest);
    void SetSpawning(BYTE on);
    bool IsSpawning() const { return spawning_ != 0; }
    DWORD GetLineCount() const { return static_cast<DWORD>(lines_.size()); }
    HRESULT SetCapacity(DWORD n);
    void ReleaseVertices();

    HRESULT Update(DWORD elapsed);
    HRESULT Draw();

    const std::vector<SFocusLineRecord>& Lines() const { return lines_; }
    float GetEchoSpread() const { return echoSpread_; }
    DWORD GetFlags() const { return flags_; }
    // The six vertices of a line at its progress: a wedge opaque only at its start point.
    void BuildLineVertices(const SFocusLineRecord& line, void* six) const;

private:
    HRESULT SpawnLine();
    void ComputeLineGeometry(SFocusLineRecord& line) const;
    HRESULT DrawBackdrop();

    DWORD flags_ = 0;
    float left_ = 0, top_ = 0, right_ = 800, bottom_ = 600;
    float centreX_ = 400, centreY_ = 300;
    DWORD interval_ = 1, perSpawn_ = 1, capacity_ = 0;
    BYTE lineOpacity_ = 255, red_ = 255, green_ = 255, blue_ = 255;
    LONG reachMin_ = 0, reachRange_ = 1;
    LONG widthMin_ = 0, widthRange_ = 1;
    DWORD life_ = 1;
    DWORD echoOpacity_ = 0;
    float echoSpread_ = 1.0f;
    DWORD pulseTimer_ = 0;
    BYTE pulseState_ = 0;
    std::vector<SFocusLineRecord> lines_;
    BYTE geometryDirty_ = 1;
    BYTE spawning_ = 1;
    std::unique_ptr<BYTE[]> vertices_;  // capacity x 6 vertices of 20 bytes
    std::unique_ptr<CGsSprite> echo_;
    DWORD spawnTimer_ = 0;
};

class CTWork_FocusLine : public ITaskWork {
public:
    const char* GetClassName() const override { return "CTWork_FocusLine"; }
    HRESULT Init(CTaskInfo* task, const FocusLineParams* params);

    CTaskInfo* task = nullptr;
    CFocusLine lines;
    DWORD remaining = 0;
    BYTE timed = 0;
    BYTE onlyWithEffects = 0;
};

// Duration 0: endless until StopFocusLine.
HRESULT StartFocusLine(CTaskInfo** slot, CTaskInfo* parent, DWORD duration, const FocusLineParams* params,
                       DWORD movePriority, DWORD drawPriority, BYTE onlyWithEffects);
// No new lines; the flying ones live out and the task then deactivates itself.
HRESULT StopFocusLine(CTaskInfo* task);
StepResult FocusLineMoveStep(CTaskInfo* task);
StepResult FocusLineDrawStep(CTaskInfo* task);
