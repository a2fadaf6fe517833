// The modules that move an object over time: a random jitter ramping between two ranges
// (vibrate), a regular back-and-forth offset (shake), both written into the per-frame deltas, and
// the key-frame motion of origin, position, scale, angle and opacity, which changes the stored
// properties and so stays after it ends.
#pragma once

#include <vector>

#include "Common/AdvObject/KeyFrame.h"
#include "Common/AdvObject/Module.h"

namespace AdvObject {

// The table of 0x40000 low bytes of rand(), filled on first use.
BYTE GetRandomTableByte(DWORD index);

struct SVibrateParams {
    DWORD option = 0;
    DWORD time = 0;
    DWORD interval = 0;
    DWORD speed = 0;
    LONG begin[5] = {};  // x, y, scale x, scale y, angle
    LONG end[5] = {};
};
// Four DWORDs take 16 bytes and the two arrays of five LONGs take 40, so the struct is 56 bytes
// with no padding. GetParamSize below returns the same number as a literal, so a new field has to
// change both.
static_assert(sizeof(SVibrateParams) == 56);

struct CVibrateState {
    bool started = false;
    DWORD time = 0, interval = 0, speed = 0;
    LONG begin[5] = {}, end[5] = {};
    DWORD elapsed = 0, timer = 0, phase = 0, segment = 0;
    LONG range[5] = {};
    LONG points[5][9] = {};

    void GeneratePoints(bool carry);
    void Step(DWORD delta, LONG* offset, LONG* scale, LONG* angle);
};
LONG VibrateValue(LONG p0, LONG p1, DWORD phase, LONG range);
LONG ScaleByPercentDelta(LONG scale, LONG percent);

class CModule_TempMotion_Vibrate : public CModule {
public:
    static constexpr DWORD kOptUniformScale = 0x1;
    static constexpr DWORD kOptStopTask = 0x10000000;
    static constexpr DWORD kOptFinish = 0x20000000;

    static CModule* Create(CModule* module) { return CreateModuleOf<CModule_TempMotion_Vibrate>(module); }
    DWORD GetParamSize() override { return 56; }
    HRESULT LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) override;
    HRESULT SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) override;
    HRESULT Start() override;
    bool Describe(char* buffer, std::size_t size) override;
    // CObject::SaveModules writes this byte in front of the module's data and LoadModules hands it
    // to CreateModule, so a changed value would make existing saves ask for another type. It has
    // to stay below kMaxModuleType or loading refuses it.
    BYTE GetTypeId() override { return 104; }
    const char* GetTypeName() override { return "TempMotion-Vibrate"; }
    // No bit is set, so kModuleNotSaveable is absent and this module does not keep its object from
    // being saved.
    DWORD GetAttributes() override { return 0; }
    // CObject::DetachModule therefore marks no area for this module. What it moved is noticed
    // through the deltas, which CObject::Update compares from one frame to the next.
    int GetDirtyRect(RECT*) override { return kDirtyNothing; }
    bool SetParams(const void* block, DWORD size) override;
    bool GetParams(void* block, DWORD size) override;
    bool Update(DWORD elapsed) override;
    // The end is exclusive: with a time of 1000 the module is active at 999 elapsed and no longer
    // at 1000, and a time of 0 is never active.
    bool IsActive() override { return state_.started && state_.elapsed < state_.time; }

    // The reference lies inside the module, which CObject::Update removes once it is finished, so
    // it must not be kept from one frame to the next.
    const CVibrateState& State() const { return state_; }

private:
    SVibrateParams params_;
    CVibrateState state_;
};

struct SShakeParams {
    DWORD option = 0;
    DWORD mode = 0;
    DWORD interval = 0;
    LONG rangeX = 0;
    LONG rangeY = 0;
    DWORD time = 0;
    DWORD cycle = 0;
    BYTE half = 0;
};
// Seven 4-byte fields and one byte make 29 bytes, and alignment rounds the struct up to 32.
// GetParamSize gives 29, so it and sizeof cannot stand in for each other.
static_assert(sizeof(SShakeParams) == 32);

struct CShakeState {
    static constexpr DWORD kEndless = 0xFFFFFFFF;
    bool started = false;
    LONG x = 0, y = 0;
    DWORD done = 0, time = 0, mode = 0, cycles = 0, halfWave = 0, quarter = 0;
    LONG rangeX = 0, rangeY = 0;

    bool Start(DWORD mode, LONG rangeX, LONG rangeY, DWORD time, DWORD cycles);
    bool Step(DWORD delta);
    // With cycles at kEndless the answer is false however much is done, so IsActive reports only
    // shakes that have a counted end. With 3 cycles it is true while done is 0 to 2.
    bool IsRunning() const { return cycles != kEndless && done < cycles; }
};

class CModule_TempMotion_Shake : public CModule {
public:
    static CModule* Create(CModule* module) { return CreateModuleOf<CModule_TempMotion_Shake>(module); }
    DWORD GetParamSize() override { return 29; }
    HRESULT LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) override;
    HRESULT SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) override;
    HRESULT Start() override;
    bool Describe(char* buffer, std::size_t size) override;
    BYTE GetTypeId() override { return 105; }
    const char* GetTypeName() override { return "TempMotion-Shake"; }
    DWORD GetAttributes() override { return 0; }
    int GetDirtyRect(RECT*) override { return kDirtyNothing; }
    bool SetParams(const void* block, DWORD size) override;
    bool GetParams(void* block, DWORD size) override;
    bool Update(DWORD elapsed) override;
    bool IsActive() override { return state_.started && state_.IsRunning(); }

    const CShakeState& State() const { return state_; }

private:
    SShakeParams params_;
    CShakeState state_;
};

// One key of a key-frame motion (40 bytes).
struct SKeyFrameMotionKey {
    LONG time = 0;
    BYTE frame = 0;
    BYTE originInterp = 0;
    BYTE positionInterp = 0;
    BYTE scaleInterp = 0;
    BYTE angleInterp = 0;
    BYTE opacityInterp = 0;
    WORD opacity = 0;
    LONG origin[2] = {};
    LONG position[2] = {};
    LONG scale[2] = {};
    LONG angle = 0;
};
// Time takes 4 bytes, then come six single bytes, the 2-byte opacity and seven LONGs, 40 in all.
// The WORD falls at offset 10, so no padding arises; moving a field could bring some in.
static_assert(sizeof(SKeyFrameMotionKey) == 40);

// The in-memory parameter block that SetParams and GetParams exchange (its own size here).
struct SKeyFrameMotionBlock {
    WORD count = 0;
    DWORD option = 0;
    LONG baseOrigin[2] = {};
    LONG basePosition[2] = {};
    LONG baseScale[2] = {};
    LONG baseAngle = 0;
    WORD baseOpacity = 0;
    // The pointer makes the size of this block differ between 32-bit and 64-bit builds, so unlike
    // a key it has no fixed byte layout.
    SKeyFrameMotionKey* keys = nullptr;
};

class CModule_Animation_KeyFrameMotion : public CModule {
public:
    static constexpr DWORD kOptFrame = 0x10;
    static constexpr DWORD kOptOrigin = 0x20;
    static constexpr DWORD kOptPosition = 0x40;
    static constexpr DWORD kOptScale = 0x80;
    static constexpr DWORD kOptAngle = 0x100;
    static constexpr DWORD kOptOpacity = 0x200;
    static constexpr DWORD kOptStarted = 0x1000;
    static constexpr DWORD kOptRelative = 0x2000;
    // Fits the WORD that holds the block's count, whose largest value is 65535.
    static constexpr DWORD kMaxKeys = 30000;

    static CModule* Create(CModule* module) { return CreateModuleOf<CModule_Animation_KeyFrameMotion>(module); }
    DWORD GetParamSize() override;
    HRESULT LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) override;
    HRESULT SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) override;
    HRESULT Start() override;
    bool Describe(char* buffer, std::size_t size) override;
    BYTE GetTypeId() override { return 103; }
    const char* GetTypeName() override { return "Animation-KeyFrameMotion"; }
    DWORD GetAttributes() override { return kModuleAnimation; }
    int GetDirtyRect(RECT*) override { return kDirtyNothing; }
    bool SetParams(const void* block, DWORD size) override;
    bool GetParams(void* block, DWORD size) override;
    bool Update(DWORD elapsed) override;
    bool IsActive() override { return sequencer_.IsRunning() && !sequencer_.IsEnded(); }
    bool Finish() override;

    bool SetMotion(const SKeyFrameMotionBlock* block);
    bool GetMotion(SKeyFrameMotionBlock* block) const;
    bool ApplyToObject();
    const SKeyFrameMotionBlock& Block() const { return block_; }
    const std::vector<SKeyFrameMotionKey>& Keys() const { return keys_; }

private:
    DWORD KeySize() const;

    SKeyFrameMotionBlock block_;
    std::vector<SKeyFrameMotionKey> keys_;
    CKeyFrameSequence sequence_;
    CKeyFrameSequencer sequencer_;
};

}  // namespace AdvObject
