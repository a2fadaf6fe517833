/*
 * Turns lists of keys into timed tables and plays them through a ring of four keys. Set checks the
 * input and gives each key a start and a length, which from the second key on is the time since
 * the key before. The sequencer copies keys into the ring; Advance turns it as time passes, and
 * Evaluate hands the four keys and a 16-bit phase to the interpolator. Allocate, SetSequence and
 * Start must succeed in this order before Evaluate can work. Sequences are referenced, not copied,
 * so they must outlive their use. The blink timer is separate and merely counts phases.
 */
#include "Common/AdvObject/KeyFrame.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Lib/app/HermiteSpline.h"
#include "Lib/app/TraceLog.h"

// ---- CKeyFrameSequence ----

bool CKeyFrameSequence::Set(DWORD n, const SKeyFrameInput* items, DWORD options) {
    // The whole list is checked before anything changes, so refused input leaves the old keys in
    // place; only a failed memory allocation empties the sequence. Value pointers are stored as
    // given, so their records must live as long as the keys are in use.
    if (n == 0 || !items || n > 0x0FFFFFFF) return false;
    if (!(options & kOptFrame0MayBeEmpty)) {
        if (items[0].length <= 0) {
            Trace(TQ_HERE, kLogError, "フレーム 0 の長さが 0 以下です。");
            return false;
        }
        if (items[0].length > kMaxLength) {
            Trace(TQ_HERE, kLogError, "フレーム 0 の長さが上限を超えています。");
            return false;
        }
    }
    if (n >= 2 && !(options & kOptFrame1MayBeEmpty)) {
        if (items[1].length <= 0) {
            Trace(TQ_HERE, kLogError, "フレーム 1 の長さが 0 以下です。");
            return false;
        }
        if (items[1].length > kMaxLength) {
            Trace(TQ_HERE, kLogError, "フレーム 1 の長さが上限を超えています。");
            return false;
        }
    }
    for (DWORD i = 2; i < n; ++i) {
        const LONG len = items[i].length;
        if (!(options & kOptPositions)) {
            if (len < 1) {
                Trace(TQ_HERE, kLogError, "フレーム %u の長さが 0 以下です。", static_cast<unsigned>(i));
                return false;
            }
            if (len > kMaxLength) {
                Trace(TQ_HERE, kLogError, "フレーム %u の長さが上限を超えています。", static_cast<unsigned>(i));
                return false;
            }
        } else {
            // With kOptPositions the length fields hold positions, which must rise strictly and by
            // no more than kMaxLength per step.
            const LONG prev = items[i - 1].length;
            if (len <= prev) {
                Trace(TQ_HERE, kLogError, "フレーム %u の長さが前のフレーム以下です。", static_cast<unsigned>(i));
                return false;
            }
            if (static_cast<long long>(len) - prev > kMaxLength) {
                Trace(TQ_HERE, kLogError, "フレーム %u の長さが上限を超えています。", static_cast<unsigned>(i));
                return false;
            }
        }
    }
    std::vector<SKeyFrameEntry> entries;
    try {
        entries.resize(n);
    } catch (const std::bad_alloc&) {
        Free();
        Trace(TQ_HERE, kLogError, "必要なメモリを確保できませんでした。");
        return false;
    }
    entries[0] = SKeyFrameEntry{0, this, items[0].length, 0, items[0].value};
    for (DWORD i = 1; i < n; ++i) {
        SKeyFrameEntry& e = entries[i];
        e.index = i;
        e.owner = this;
        e.value = items[i].value;
        // Input 10, 20, 50 gives starts 0, 20, 50 with kOptPositions, starts 0, 10, 30 with
        // kOptLengthToNext (the last 50 goes unused) and starts 0, 20, 70 otherwise. The first key
        // starts at 0 in each case, whatever its length.
        if (options & kOptPositions) {
            e.start = items[i].length;
            e.length = e.start - entries[i - 1].start;
        } else if (options & kOptLengthToNext) {
            e.length = items[i - 1].length;
            e.start = entries[i - 1].start + e.length;
        } else {
            e.length = items[i].length;
            e.start = entries[i - 1].start + e.length;
        }
    }
    entries_ = std::move(entries);
    // Keeps the loop mode, kOptFrame1MayBeEmpty and kOptLengthToNext.
    // CKeyFrameSequencer::SetSequence refuses a sequence that carries either of the last two.
    flags_ = options & 0x503;
    total_ = entries_.back().start;
    return true;
}

void CKeyFrameSequence::Free() {
    entries_.clear();
    flags_ = 0;
    total_ = 0;
}

// ---- CKeyFrameSequencer ----

bool CKeyFrameSequencer::Allocate(DWORD slots, DWORD valueSize) {
    if (slots == 0 || slots > 0x0FFFFFFF) return false;
    Free();
    try {
        slots_.assign(slots, nullptr);
        for (auto& w : window_) {
            w.buffer.reset(valueSize ? new BYTE[valueSize]() : nullptr);
            w.entry = SKeyFrameEntry{};
        }
    } catch (const std::bad_alloc&) {
        Free();
        return false;
    }
    valueSize_ = valueSize;
    time_ = 0;
    current_ = 0;
    return true;
}

void CKeyFrameSequencer::Free() {
    slots_.clear();
    for (auto& w : window_) {
        w.buffer.reset();
        w.entry = SKeyFrameEntry{};
    }
    valueSize_ = 0;
    flags_ = 0;
}

bool CKeyFrameSequencer::SetSequence(DWORD slot, const CKeyFrameSequence* sequence) {
    if (slot >= slots_.size()) return false;
    if (sequence && (sequence->GetCount() == 0 || (sequence->GetFlags() & 0x700))) return false;
    // The owner of the after-next key tells which sequence is playing. Setting its slot stops
    // playback, even if the same sequence is set again.
    if (slots_[slot] && slots_[slot] == window_[(current_ + 2) & 3].entry.owner) flags_ &= ~kRunning;
    slots_[slot] = sequence;
    return true;
}

void CKeyFrameSequencer::Load(DWORD position, const CKeyFrameSequence* sequence, DWORD index) {
    SWindowEntry& w = window_[position & 3];
    const SKeyFrameEntry& e = sequence->Entry(index);
    // value points to the ring's own buffer, so the table's record is not needed after the copy. A
    // key without a value leaves the bytes of the key that held this position before.
    w.entry = SKeyFrameEntry{e.index, e.owner, e.length, e.start, w.buffer.get()};
    if (valueSize_ && e.value && w.buffer) std::memcpy(w.buffer.get(), e.value, valueSize_);
}

bool CKeyFrameSequencer::Start(DWORD slot) {
    if (slot >= slots_.size() || !slots_[slot] || slots_[slot]->GetCount() == 0) return false;
    const CKeyFrameSequence* s = slots_[slot];
    const DWORD last = s->GetCount() - 1;
    Load(0, s, 0);
    // Keys 0, 1, 2 go to positions 1 to 3, behind a second key 0 that serves as the previous key.
    // Two keys fill the ring as 0, 0, 1, 1, or as 0, 0, 1, 0 in loop mode 2.
    for (DWORD i = 0; i < 3; ++i) Load(i + 1, s, s->GetLoopMode() == 2 ? i % s->GetCount() : (i > last ? last : i));
    time_ = 0;
    current_ = 1;
    flags_ = (flags_ | kRunning) & ~kEnded;
    return true;
}

bool CKeyFrameSequencer::StartAt(DWORD slot, LONG time) { return Start(slot) && Advance(time); }

bool CKeyFrameSequencer::Advance(LONG delta) {
    if (!(flags_ & kRunning)) return false;
    if (delta <= 0) return true;
    time_ += delta;
    for (;;) {
        // time_ counts from the current key, and the length of the next key is the span to cross.
        // Length() gives at least 1, so each pass uses up time and the loop ends even with empty
        // keys.
        const LONG length = Length(window_[(current_ + 1) & 3].entry);
        if (time_ < length) break;
        time_ -= length;
        // Cleared at each crossing and set again below while a stopping sequence rests on its last
        // key.
        flags_ &= ~kEnded;
        const DWORD prev = current_;
        current_ = (current_ + 1) & 3;
        const DWORD next = (current_ + 1) & 3;
        const DWORD after = (current_ + 2) & 3;
        const SKeyFrameEntry nextKey = window_[next].entry;
        const CKeyFrameSequence* s = nextKey.owner;
        if (!s || s->GetCount() == 0) break;
        const DWORD last = s->GetCount() - 1;
        const DWORD mode = s->GetLoopMode() == 3 ? 0 : s->GetLoopMode();
        const SKeyFrameEntry& cur = window_[current_].entry;
        // Mode 2 runs on from the last key to key 0, crossing key 0's own length on the way.
        if (mode == 2) {
            Load(after, s, (nextKey.index + 1) % s->GetCount());
        } else if (mode == 1 && nextKey.owner == cur.owner && nextKey.index == cur.index && cur.index == last) {
            // Mode 1 jumps instead: on reaching the last key the ring is refilled as in Start, and
            // the time left over counts from key 0.
            Load(0, s, 0);
            for (DWORD i = 0; i < 3; ++i) Load(i + 1, s, i > last ? last : i);
            current_ = 1;
        } else {
            const DWORD k = nextKey.index + 1 > last ? last : nextKey.index + 1;
            // On arrival at the last key the ring turns once more and the two loads leave that key
            // in all four positions, so the interpolator sees no other key from then on. kRunning
            // stays set, and Evaluate keeps working.
            if (window_[prev].entry.index != cur.index && cur.index == last) {
                Load(prev, s, k);
                current_ = (current_ + 1) & 3;
                flags_ |= kEnded;
            }
            Load(after, s, k);
            // Every owner holds one slot: once the current key is the last one, a stopping sequence
            // has ended (a one-key sequence after its own length; longer ones at their last key).
            if (mode == 0 && window_[current_].entry.index == last) flags_ |= kEnded;
        }
    }
    return true;
}

bool CKeyFrameSequencer::Evaluate(void* out) const {
    if (!(flags_ & kRunning) || !out) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    const SKeyFrameEntry* const window[4] = {&window_[(current_ + 3) & 3].entry, &window_[current_].entry,
                                             &window_[(current_ + 1) & 3].entry, &window_[(current_ + 2) & 3].entry};
    // Advance leaves time_ below this length, which keeps the phase within 0 to 0xFFFF. Time 25 of
    // 100 gives 1638400 / 100 = 16384, a quarter of the way.
    const LONG phase = static_cast<LONG>((static_cast<long long>(time_) << 16) / Length(*window[2]));
    return interpolator_(out, window, phase, valueSize_);
}

// Tells whether a slot holds a sequence with a non-zero loop mode; neither kRunning nor the clock
// plays a part.
bool CKeyFrameSequencer::IsAnyRunning() const {
    for (const CKeyFrameSequence* s : slots_)
        if (s && s->GetLoopMode() != 0) return true;
    return false;
}

// Switches from the current to the next key halfway. With nothing to copy it still returns true
// and leaves out as it was.
bool StepKeyInterpolator(void* out, const SKeyFrameEntry* const window[4], LONG phase, DWORD valueSize) {
    const void* source = phase <= 0x7FFF ? window[1]->value : window[2]->value;
    if (valueSize && source) std::memcpy(out, source, valueSize);
    return true;
}

namespace {
template <class T>
T Interpolate(T p0, T p1, T p2, T p3, const SKeyFrameEntry* const window[4], LONG phase, BYTE type) {
    switch (type) {
        case 0:
            return p1;
        case 1:
            return phase > 0x7FFF ? p2 : p1;
        case 2:
            // p1 100, p2 200 and phase 0x4000 give 100 + (100 * 16384 >> 16) = 125. The difference
            // is taken as LONG, so two SHORT values cannot overflow it.
            return static_cast<T>(AddMulFixed16(p1, static_cast<LONG>(p2) - p1, phase));
        case 3: {
            float v = 0;
            HermiteInterpolate(&v, static_cast<float>(window[1]->length), static_cast<float>(window[2]->length),
                               static_cast<float>(window[3]->length), static_cast<float>(p0), static_cast<float>(p1),
                               static_cast<float>(p2), static_cast<float>(p3), static_cast<float>(phase) / 65536.0f);
            // NaN and infinity have no integer counterpart, so the current key's value takes their
            // place. The conversion below cuts the fraction off towards zero.
            if (!std::isfinite(v)) return p1;
            return static_cast<T>(static_cast<LONG>(v));
        }
        default:
            return 0;
    }
}
}  // namespace

// Type 3 calculates in float, so values beyond 16777216 can lose their lowest digits there.
LONG InterpolateKeyInt(LONG p0, LONG p1, LONG p2, LONG p3, const SKeyFrameEntry* const window[4], LONG phase,
                       BYTE type) {
    return Interpolate<LONG>(p0, p1, p2, p3, window, phase, type);
}

SHORT InterpolateKeyShort(SHORT p0, SHORT p1, SHORT p2, SHORT p3, const SKeyFrameEntry* const window[4], LONG phase,
                          BYTE type) {
    return Interpolate<SHORT>(p0, p1, p2, p3, window, phase, type);
}

// ---- CBlinkTimer ----

bool CBlinkTimer::Start(LONG second, LONG first, DWORD blinks) {
    if (blinks == 0) {
        phasesLeft = 0;
        return false;
    }
    secondLength = second;
    firstLength = first;
    // Phases alternate, beginning and ending with the first kind: two blinks make 3 phases, first,
    // second, first. An odd phasesLeft therefore marks the first kind.
    phasesLeft = 2 * blinks - 1;
    countdown = first;
    return true;
}

// The flags describe the state after the step. At most one phase ends per call and the excess time
// is dropped: with 10 left, a delta of 25 ends one phase and the next starts at its full length.
DWORD CBlinkTimer::Advance(LONG delta) {
    if (phasesLeft == 0) return kFinished;
    countdown -= delta;
    DWORD result = 0;
    if (countdown <= 0) {
        --phasesLeft;
        countdown = (phasesLeft & 1) ? firstLength : secondLength;
        result |= kPhaseEnded;
    }
    if (phasesLeft == 0) result |= kFinished;
    if (phasesLeft & 1) result |= kFirstKind;
    return result;
}

// Zeroing the phase count is enough to stop the timer, since Advance then returns kFinished before
// it touches the countdown. A null timer is accepted.
void ResetStateFlags(CBlinkTimer* timer) {
    if (timer) timer->phasesLeft = 0;
}
