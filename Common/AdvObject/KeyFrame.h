// Key-frame tables and their player: a sequence of keys with lengths and opaque value records, a
// sequencer that walks it in time through a ring of four keys and hands that window to an
// interpolation callback, the per-channel interpolation types, two fixed-point helpers and the
// on/off blink counter of the window code.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

class CKeyFrameSequence;

struct SKeyFrameInput {
    LONG length;
    const void* value;
};

struct SKeyFrameEntry {
    DWORD index = 0;
    const CKeyFrameSequence* owner = nullptr;
    LONG length = 0;
    LONG start = 0;
    const void* value = nullptr;
};

class CKeyFrameSequence {
public:
    static constexpr DWORD kOptLoopMask = 0x003;
    static constexpr DWORD kOptPositions = 0x010;
    static constexpr DWORD kOptFrame1MayBeEmpty = 0x100;
    static constexpr DWORD kOptFrame0MayBeEmpty = 0x200;
    static constexpr DWORD kOptLengthToNext = 0x400;
    static constexpr LONG kMaxLength = 0x7FFF;

    CKeyFrameSequence() = default;
    virtual ~CKeyFrameSequence() = default;

    bool Set(DWORD count, const SKeyFrameInput* items, DWORD options);
    void Free();

    DWORD GetFlags() const { return flags_; }
    DWORD GetLoopMode() const { return flags_ & 3; }
    DWORD GetCount() const { return static_cast<DWORD>(entries_.size()); }
    const SKeyFrameEntry& Entry(DWORD i) const { return entries_[i]; }
    LONG GetTotal() const { return total_; }

private:
    DWORD flags_ = 0;
    std::vector<SKeyFrameEntry> entries_;
    LONG total_ = 0;
};

// (out value, window previous/current/next/after-next, phase 0..0xFFFF, value size) -> bool.
using KeyInterpolator = bool (*)(void* out, const SKeyFrameEntry* const window[4], LONG phase, DWORD valueSize);
bool StepKeyInterpolator(void* out, const SKeyFrameEntry* const window[4], LONG phase, DWORD valueSize);

class CKeyFrameSequencer {
public:
    static constexpr DWORD kRunning = 0x1;
    static constexpr DWORD kEnded = 0x2;

    CKeyFrameSequencer() = default;
    virtual ~CKeyFrameSequencer() = default;

    bool Allocate(DWORD slots, DWORD valueSize);
    void Free();
    bool SetSequence(DWORD slot, const CKeyFrameSequence* sequence);
    void SetInterpolator(KeyInterpolator callback) { interpolator_ = callback ? callback : StepKeyInterpolator; }
    bool Start(DWORD slot);
    bool StartAt(DWORD slot, LONG time);
    bool Advance(LONG delta);
    bool Evaluate(void* out) const;
    bool IsEnded() const { return (flags_ & kEnded) != 0; }
    bool IsRunning() const { return (flags_ & kRunning) != 0; }
    bool IsAnyRunning() const;
    LONG GetTime() const { return time_; }

private:
    struct SWindowEntry {
        SKeyFrameEntry entry;
        std::unique_ptr<BYTE[]> buffer;
    };
    void Load(DWORD position, const CKeyFrameSequence* sequence, DWORD index);
    static LONG Length(const SKeyFrameEntry& e) { return e.length > 0 ? e.length : 1; }

    DWORD flags_ = 0;
    std::vector<const CKeyFrameSequence*> slots_;
    LONG time_ = 0;
    SWindowEntry window_[4];
    BYTE current_ = 0;
    DWORD valueSize_ = 0;
    KeyInterpolator interpolator_ = StepKeyInterpolator;
};

// p0..p3: one channel in the previous, current, next and after-next keys; type of the next key.
LONG InterpolateKeyInt(LONG p0, LONG p1, LONG p2, LONG p3, const SKeyFrameEntry* const window[4], LONG phase,
                       BYTE type);
SHORT InterpolateKeyShort(SHORT p0, SHORT p1, SHORT p2, SHORT p3, const SKeyFrameEntry* const window[4], LONG phase,
                          BYTE type);
inline LONG AddMulFixed16(LONG a, LONG b, LONG c) {
    return a + static_cast<LONG>((static_cast<long long>(b) * c) >> 16);
}
inline LONG LerpFixed8(LONG a, LONG b, LONG c) { return a + static_cast<LONG>((static_cast<long long>(b) * c) >> 8); }

struct CBlinkTimer {
    static constexpr DWORD kFinished = 1;
    static constexpr DWORD kPhaseEnded = 2;
    static constexpr DWORD kFirstKind = 4;

    LONG secondLength = 0;
    LONG firstLength = 0;
    DWORD phasesLeft = 0;
    LONG countdown = 0;

    bool Start(LONG second, LONG first, DWORD blinks);
    DWORD Advance(LONG delta);
};
void ResetStateFlags(CBlinkTimer* timer);
