/*
 * Moves objects over time with three modules: a random vibration, a regular shake and a key-frame
 * motion. Each one keeps its parameters apart from its running state; Start builds the state, and
 * each Update advances it by the elapsed time and writes the result to the owner. Vibrate and
 * shake write temporary deltas, while the key-frame motion sets the object's own origin, position,
 * scale, angle, opacity and frame. The key-frame module lends its keys to a sequence and that
 * sequence to a sequencer, so these must be freed before the keys are replaced.
 */
#include "Common/AdvObject/Module/MotionModules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/AdvObject/Object.h"
#include "Common/AdvObject/SaveFormat.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/TraceLog.h"

namespace AdvObject {

namespace {
HRESULT Failed() {
    Trace(TQ_HERE, kLogError, "error");
    return E_FAIL;
}
// The stream functions know unsigned words only. The same 32 bits are reinterpreted, so negative
// values survive a round trip with WriteI32.
bool ReadI32(const BYTE** c, DWORD* r, LONG* v, WORD* crc) {
    DWORD u = 0;
    if (!ReadU32(c, r, &u, crc)) return false;
    *v = static_cast<LONG>(u);
    return true;
}
bool WriteI32(BYTE** c, DWORD* r, LONG v, WORD* crc) { return WriteU32(c, r, static_cast<DWORD>(v), crc); }
}  // namespace

// The table of 0x40000 bytes is filled once, on the first call, which also uses up that many
// std::rand draws. The mask keeps the low 18 bits, so a large index wraps round instead of running
// past the end.
BYTE GetRandomTableByte(DWORD index) {
    static const std::vector<BYTE> table = [] {
        std::vector<BYTE> t(0x40000);
        for (BYTE& b : t) b = static_cast<BYTE>(std::rand());
        return t;
    }();
    return table[index & 0x3FFFF];
}

// ---- vibrate ----

LONG VibrateValue(LONG p0, LONG p1, DWORD phase, LONG range) {
    // phase is the 16-bit fraction of the way from p0 to p1, and both the point and range have 16
    // fraction bits, so their product is shifted down by 32. Points 0 and 32768 at phase 0x8000
    // give 16384, a quarter; with range 40 << 16 the result is 10. The 64-bit type is needed
    // because the product exceeds 32 bits.
    const long long point = p0 + ((static_cast<long long>(p1 - p0) * static_cast<long long>(phase)) >> 16);
    return static_cast<LONG>(((point * range) >> 16) >> 16);
}

// Growing and shrinking are mirror images: from 256, +100 gives 512 and -100 gives 128. Dividing
// on the negative side means that a strong shrink approaches zero without turning the scale
// negative, and the divisor is above 100 there, so it cannot be zero.
LONG ScaleByPercentDelta(LONG scale, LONG percent) {
    if (percent > 0) return static_cast<LONG>(scale + static_cast<long long>(scale) * percent / 100);
    if (percent < 0) return static_cast<LONG>(static_cast<long long>(scale) * 100 / (100 - percent));
    return scale;
}

void CVibrateState::GeneratePoints(bool carry) {
    // The last point of the old run becomes the first of the new one, so the movement goes on
    // without a jump. Without carry, point 0 keeps the value it already has.
    if (carry)
        for (auto& channel : points) channel[0] = channel[8];
    for (int i = 1; i <= 8; ++i) {
        // One draw serves all five channels, which read different bytes near the same table
        // position. A signed byte times 512 gives -65536 to 65024, that is -1 to just under 1 with
        // 16 fraction bits, as VibrateValue expects.
        const DWORD r = static_cast<DWORD>(std::rand());
        static constexpr DWORD kOffset[5] = {0, 1, 3, 4, 5};
        for (int c = 0; c < 5; ++c)
            points[c][i] = static_cast<LONG>(static_cast<signed char>(GetRandomTableByte(r + kOffset[c]))) * 512;
    }
}

// Changes the passed values rather than replacing them: offsets and angle are added to, and scales
// are multiplied. It needs nonzero time and interval, which the module's Start checks.
void CVibrateState::Step(DWORD delta, LONG* offset, LONG* scale, LONG* angle) {
    // Capped at time, so the progress below cannot pass its end and the caller can recognise the
    // end by elapsed reaching time.
    elapsed = elapsed + delta > time ? time : elapsed + delta;
    timer += delta;
    if (timer >= interval) {
        // At most one phase step is taken per call, and time beyond the interval is dropped. With
        // an interval of 10, a call with delta 50 still makes one step.
        timer = 0;
        // speed counts thousandths of a full run of eight segments per step. Speed 10 adds 5242,
        // so a segment of 65536 is left behind on the 13th step.
        phase += static_cast<DWORD>(static_cast<unsigned long long>(speed) * 8 * 65536 / 1000);
        if (phase > 0xFFFF) {
            // The overshoot is discarded, so each segment begins exactly on its point and phase
            // stays within 16 bits.
            phase = 0;
            // segment stays within 0 to 7 because the value below also reads point segment + 1,
            // and the last point has index 8.
            if (++segment > 7) {
                segment = 0;
                GeneratePoints(true);
            }
        }
        // g is the progress from 0 to 256, and it moves each range from begin to end with 16
        // fraction bits. Begin 10 and end 0 at half time give g = 128 and a range of 5 << 16. The
        // ranges change only on a phase step, not on every call.
        const LONG g = static_cast<LONG>(static_cast<unsigned long long>(elapsed) * 256 / time);
        for (int c = 0; c < 5; ++c)
            range[c] = static_cast<LONG>((static_cast<long long>(begin[c]) << 16) +
                                         ((((static_cast<long long>(end[c]) - begin[c]) << 16) * g) >> 8));
    }
    // Channels 0 and 1 are the offsets, 2 and 3 the scale percentages, and 4 the angle.
    auto value = [&](int c) { return VibrateValue(points[c][segment], points[c][segment + 1], phase, range[c]); };
    offset[0] += value(0);
    offset[1] += value(1);
    scale[0] = ScaleByPercentDelta(scale[0], value(2));
    scale[1] = ScaleByPercentDelta(scale[1], value(3));
    *angle += value(4);
}

HRESULT CModule_TempMotion_Vibrate::LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) {
    // Everything is read into a local array first, so a stream that ends early leaves params_ as
    // it was. The copy relies on the structure being 14 consecutive 32-bit words: option, time,
    // interval, speed and two sets of five ranges.
    DWORD words[14];
    for (DWORD& w : words)
        if (!ReadU32(cursor, remaining, &w, crc)) return Failed();
    std::memcpy(&params_, words, sizeof words);
    return S_OK;
}

HRESULT CModule_TempMotion_Vibrate::SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) {
    DWORD words[14];
    std::memcpy(words, &params_, sizeof words);
    for (DWORD w : words)
        if (!WriteU32(cursor, remaining, w, crc)) return Failed();
    return S_OK;
}

HRESULT CModule_TempMotion_Vibrate::Start() {
    // A zero time, interval or speed would divide by zero: such a module stays unstarted and idle.
    state_.started = false;
    if (params_.time == 0 || params_.interval == 0 || params_.speed == 0) {
        Trace(TQ_HERE, kLogError, "error");
        return S_OK;
    }
    // Clears the counters of an earlier run. Timing and ranges are then copied in, so a later
    // SetParams affects them only after the next Start, whereas Update reads the option bits from
    // params_ directly.
    state_ = CVibrateState{};
    state_.time = params_.time;
    state_.interval = params_.interval;
    state_.speed = params_.speed;
    std::memcpy(state_.begin, params_.begin, sizeof state_.begin);
    std::memcpy(state_.end, params_.end, sizeof state_.end);
    state_.GeneratePoints(false);
    state_.started = true;
    return S_OK;
}

bool CModule_TempMotion_Vibrate::Describe(char* buffer, std::size_t size) {
    if (!buffer) return false;
    const SVibrateParams& p = params_;
    std::snprintf(buffer, size,
                  "Option=0x%08x, Time=%u, Interval=%u, Speed=%u, [ BeginRange x=%d, y=%d, sx=%d, sy=%d, ang=%d ] "
                  "[ EndRange x=%d, y=%d, sx=%d, sy=%d, ang=%d ]",
                  static_cast<unsigned>(p.option), static_cast<unsigned>(p.time), static_cast<unsigned>(p.interval),
                  static_cast<unsigned>(p.speed), static_cast<int>(p.begin[0]), static_cast<int>(p.begin[1]),
                  static_cast<int>(p.begin[2]), static_cast<int>(p.begin[3]), static_cast<int>(p.begin[4]),
                  static_cast<int>(p.end[0]), static_cast<int>(p.end[1]), static_cast<int>(p.end[2]),
                  static_cast<int>(p.end[3]), static_cast<int>(p.end[4]));
    return true;
}

bool CModule_TempMotion_Vibrate::SetParams(const void* block, DWORD size) {
    if (!CheckParamBlock(block, size, sizeof params_)) return false;
    std::memcpy(&params_, block, sizeof params_);
    return true;
}

bool CModule_TempMotion_Vibrate::GetParams(void* block, DWORD size) {
    if (!CheckParamBlock(block, size, sizeof params_)) return false;
    std::memcpy(block, &params_, sizeof params_);
    return true;
}

bool CModule_TempMotion_Vibrate::Update(DWORD elapsed) {
    CObject* owner = GetOwner();
    if (!state_.started || !owner) return true;
    LONG offset[2], scale[2];
    // The deltas already on the owner are the starting values, so this vibration adds to them. The
    // shake module overwrites the offset instead.
    owner->GetOffsetDelta(offset);
    owner->GetScaleDelta(scale);
    LONG angle = owner->GetAngleDelta();
    state_.Step(elapsed, offset, scale, &angle);
    // Both axes take the y result, so the x scale channel has no effect under this option.
    if (params_.option & kOptUniformScale) scale[0] = scale[1];
    owner->SetOffsetDelta(offset);
    owner->SetScaleDelta(scale);
    // The remainder keeps its sign and lies between -3599 and 3599, which fits a SHORT: 3700
    // becomes 100 and -3700 becomes -100.
    owner->SetAngleDelta(static_cast<SHORT>(angle % 3600));
    // At the end, stopping the task wins over marking the module finished. With neither option
    // set, the vibration carries on at its end ranges.
    if (state_.elapsed < state_.time) return true;
    if (params_.option & kOptStopTask) return StopOwnerTask();
    if (params_.option & kOptFinish) SetFinished();
    return true;
}

// ---- shake ----

bool CShakeState::Start(DWORD m, LONG rx, LONG ry, DWORD t, DWORD c) {
    // Cleared first, so that a refused mode leaves the shake stopped and Update passes over it.
    // Mode 0 is a triangle wave and mode 1 a sine; t is the length of a whole wave.
    started = false;
    if (m >= 2) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    mode = m;
    cycles = c;
    // A half wave of 0 ms would divide by zero; the shortest is 1 ms.
    halfWave = t / 2 ? t / 2 : 1;
    rangeX = rx;
    rangeY = ry;
    x = y = 0;
    done = time = quarter = 0;
    started = true;
    return true;
}

// Advances one half wave at a time and returns whether fewer half waves than cycles are done, so 4
// cycles make two full waves. It does not stop by itself; the caller decides what the end means.
bool CShakeState::Step(DWORD delta) {
    const DWORD h = halfWave;
    time += delta;
    // Makes sure that a long step cannot jump over the peak. With a half wave of 100 and a delta
    // of 60, time is 60 and one quarter has passed, so time is pulled back to 50 and the full
    // range is shown. The next 60 gives 110, which closes the half wave and leaves 10. The 64-bit
    // factor keeps the doubling from overflowing.
    if (quarter < static_cast<DWORD>(2ull * time / h)) {
        ++quarter;
        if (quarter & 1) time = quarter * h / 2;
    }
    // However long the step, one call completes at most one half wave; the remainder starts the
    // next, with the quarter count reset.
    if (time >= h) {
        ++done;
        time %= h;
        quarter = 0;
    }
    const double s = static_cast<double>(time) / h;
    double v;
    if (mode == 0) {
        const bool rising = time < h / 2;
        // Even half waves go from 0 to 1 and back, odd ones from 0 to -1 and back. The sine below
        // begins on the negative side instead, so the two modes start in opposite directions for
        // the same range.
        if (done % 2 == 0) v = rising ? 2 * s : 2 * (1 - s);
        else v = rising ? -2 * s : 2 * (s - 1);
    } else {
        constexpr double kPi = 3.14159265358979323846;
        v = done % 2 == 0 ? std::sin(-kPi * s) : std::sin(kPi * s);
    }
    x = static_cast<LONG>(rangeX * v);
    y = static_cast<LONG>(rangeY * v);
    return done < cycles;
}

HRESULT CModule_TempMotion_Shake::LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) {
    // Seven words and one byte make up the stream. They go through locals, so params_ changes only
    // when all of them have been read.
    DWORD w[7];
    for (DWORD& v : w)
        if (!ReadU32(cursor, remaining, &v, crc)) return Failed();
    BYTE half = 0;
    if (!ReadU8(cursor, remaining, &half, crc)) return Failed();
    params_ = SShakeParams{w[0], w[1], w[2], static_cast<LONG>(w[3]), static_cast<LONG>(w[4]), w[5], w[6], half};
    return S_OK;
}

HRESULT CModule_TempMotion_Shake::SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) {
    const SShakeParams& p = params_;
    const DWORD w[7] = {p.option, p.mode, p.interval, static_cast<DWORD>(p.rangeX), static_cast<DWORD>(p.rangeY),
                        p.time, p.cycle};
    for (DWORD v : w)
        if (!WriteU32(cursor, remaining, v, crc)) return Failed();
    return WriteU8(cursor, remaining, p.half, crc) ? S_OK : Failed();
}

// Returns S_OK even when the mode is refused; the module then stays idle because started is false.
HRESULT CModule_TempMotion_Shake::Start() {
    state_.Start(params_.mode, params_.rangeX, params_.rangeY, params_.time, params_.cycle);
    return S_OK;
}

bool CModule_TempMotion_Shake::Describe(char* buffer, std::size_t size) {
    if (!buffer) return false;
    char cycle[16];
    if (params_.cycle == CShakeState::kEndless) std::snprintf(cycle, sizeof cycle, "infinity");
    else std::snprintf(cycle, sizeof cycle, "%u", static_cast<unsigned>(params_.cycle));
    std::snprintf(buffer, size, "Option=0x%08x, Mode=%u, Interval=%u, RangeX=%d, RangeY=%d, Time=%u, Cycle=%s, +Half=%s",
                  static_cast<unsigned>(params_.option), static_cast<unsigned>(params_.mode),
                  static_cast<unsigned>(params_.interval), static_cast<int>(params_.rangeX),
                  static_cast<int>(params_.rangeY), static_cast<unsigned>(params_.time), cycle,
                  params_.half ? "yes" : "no");
    return true;
}

bool CModule_TempMotion_Shake::SetParams(const void* block, DWORD size) {
    if (!CheckParamBlock(block, size, sizeof params_)) return false;
    std::memcpy(&params_, block, sizeof params_);
    return true;
}

bool CModule_TempMotion_Shake::GetParams(void* block, DWORD size) {
    if (!CheckParamBlock(block, size, sizeof params_)) return false;
    std::memcpy(block, &params_, sizeof params_);
    return true;
}

bool CModule_TempMotion_Shake::Update(DWORD elapsed) {
    CObject* owner = GetOwner();
    if (!state_.started || !owner) return true;
    state_.Step(elapsed);
    const LONG offset[2] = {state_.x, state_.y};
    // Replaces the owner's offset delta, including whatever another module put there earlier.
    owner->SetOffsetDelta(offset);
    // An endless shake goes on; it only does not count as running for a motion wait.
    if (state_.IsRunning() || state_.cycles == CShakeState::kEndless) return true;
    // Shares the option bits of the vibrate module, with the same precedence. With neither bit
    // set, started stays true and the shake keeps swinging after its cycles are done.
    if (params_.option & CModule_TempMotion_Vibrate::kOptStopTask) return StopOwnerTask();
    if (params_.option & CModule_TempMotion_Vibrate::kOptFinish) SetFinished();
    return true;
}

// ---- key-frame motion ----

namespace {
// Blends the two middle keys of a four-key window, with the outer two passed along as neighbours.
// The interpolation type comes from k[2], the key being approached, so a key's type describes the
// way towards it.
bool KeyFrameMotionInterpolator(void* out, const SKeyFrameEntry* const window[4], LONG phase, DWORD) {
    const SKeyFrameMotionKey* k[4];
    for (int i = 0; i < 4; ++i) k[i] = static_cast<const SKeyFrameMotionKey*>(window[i]->value);
    auto* o = static_cast<SKeyFrameMotionKey*>(out);
    // Serves plain LONG members only; the two-element channels are handled in the loop below.
    auto channel = [&](LONG SKeyFrameMotionKey::*field, BYTE type) {
        return InterpolateKeyInt(k[0]->*field, k[1]->*field, k[2]->*field, k[3]->*field, window, phase, type);
    };
    for (int i = 0; i < 2; ++i) {
        o->origin[i] = InterpolateKeyInt(k[0]->origin[i], k[1]->origin[i], k[2]->origin[i], k[3]->origin[i], window,
                                         phase, k[2]->originInterp);
        o->position[i] = InterpolateKeyInt(k[0]->position[i], k[1]->position[i], k[2]->position[i],
                                           k[3]->position[i], window, phase, k[2]->positionInterp);
        o->scale[i] = InterpolateKeyInt(k[0]->scale[i], k[1]->scale[i], k[2]->scale[i], k[3]->scale[i], window, phase,
                                        k[2]->scaleInterp);
    }
    o->angle = channel(&SKeyFrameMotionKey::angle, k[2]->angleInterp);
    o->frame = k[1]->frame;
    // Opacity is stored unsigned but treated as signed, because in a relative motion it can be a
    // negative difference: 0xFFC0 counts as -64.
    o->opacity = static_cast<WORD>(InterpolateKeyShort(static_cast<SHORT>(k[0]->opacity), static_cast<SHORT>(k[1]->opacity),
                                                       static_cast<SHORT>(k[2]->opacity), static_cast<SHORT>(k[3]->opacity),
                                                       window, phase, k[2]->opacityInterp));
    return true;
}
}  // namespace

// Size of one saved key: 4 bytes of time plus the channels selected by the options. A pair of
// words with its interpolation byte takes 9, so position and opacity together give 4 + 9 + 3 = 16.
// It must match what SaveParams writes.
DWORD CModule_Animation_KeyFrameMotion::KeySize() const {
    const DWORD o = block_.option;
    return 4 + (o & kOptFrame ? 1 : 0) + (o & kOptOrigin ? 9 : 0) + (o & kOptPosition ? 9 : 0) +
           (o & kOptScale ? 9 : 0) + (o & kOptAngle ? 5 : 0) + (o & kOptOpacity ? 3 : 0);
}

// The fixed 36 bytes are option 4, count 2, seven base values 28 and base opacity 2. Three keys
// with position only take 36 + 3 * 13 = 75.
DWORD CModule_Animation_KeyFrameMotion::GetParamSize() { return 36 + static_cast<DWORD>(keys_.size()) * KeySize(); }

HRESULT CModule_Animation_KeyFrameMotion::SaveParams(BYTE** c, DWORD* r, WORD* crc) {
    // The options go first because LoadParams needs them to know which channels each key holds.
    // They include kOptStarted, so a motion saved after Start keeps its captured first key and
    // base values when it is loaded and started again.
    const DWORD o = block_.option;
    if (!WriteU32(c, r, o, crc) || !WriteU16(c, r, static_cast<WORD>(keys_.size()), crc)) return Failed();
    for (const SKeyFrameMotionKey& k : keys_) {
        bool ok = WriteI32(c, r, k.time, crc);
        if (o & kOptFrame) ok = ok && WriteU8(c, r, k.frame, crc);
        if (o & kOptOrigin)
            ok = ok && WriteI32(c, r, k.origin[0], crc) && WriteI32(c, r, k.origin[1], crc) &&
                 WriteU8(c, r, k.originInterp, crc);
        if (o & kOptPosition)
            ok = ok && WriteI32(c, r, k.position[0], crc) && WriteI32(c, r, k.position[1], crc) &&
                 WriteU8(c, r, k.positionInterp, crc);
        if (o & kOptScale)
            ok = ok && WriteI32(c, r, k.scale[0], crc) && WriteI32(c, r, k.scale[1], crc) &&
                 WriteU8(c, r, k.scaleInterp, crc);
        if (o & kOptAngle) ok = ok && WriteI32(c, r, k.angle, crc) && WriteU8(c, r, k.angleInterp, crc);
        if (o & kOptOpacity) ok = ok && WriteU16(c, r, k.opacity, crc) && WriteU8(c, r, k.opacityInterp, crc);
        if (!ok) return Failed();
    }
    const SKeyFrameMotionBlock& b = block_;
    const LONG base[7] = {b.baseOrigin[0], b.baseOrigin[1], b.basePosition[0], b.basePosition[1],
                          b.baseScale[0],  b.baseScale[1],  b.baseAngle};
    for (LONG v : base)
        if (!WriteI32(c, r, v, crc)) return Failed();
    return WriteU16(c, r, b.baseOpacity, crc) ? S_OK : Failed();
}

HRESULT CModule_Animation_KeyFrameMotion::LoadParams(const BYTE** c, DWORD* r, WORD* crc) {
    DWORD o = 0;
    WORD count = 0;
    if (!ReadU32(c, r, &o, crc) || !ReadU16(c, r, &count, crc)) return Failed();
    // Checked before any memory is reserved. Zero keys are refused as well, since Start has to
    // fill in a first key.
    if (count == 0 || count > kMaxKeys) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    std::vector<SKeyFrameMotionKey> keys;
    try {
        keys.resize(count);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The channels must be read in the order in which SaveParams writes them. Those without their
    // option bit take no bytes and keep the key's default values.
    for (SKeyFrameMotionKey& k : keys) {
        bool ok = ReadI32(c, r, &k.time, crc);
        if (o & kOptFrame) ok = ok && ReadU8(c, r, &k.frame, crc);
        if (o & kOptOrigin)
            ok = ok && ReadI32(c, r, &k.origin[0], crc) && ReadI32(c, r, &k.origin[1], crc) &&
                 ReadU8(c, r, &k.originInterp, crc);
        if (o & kOptPosition)
            ok = ok && ReadI32(c, r, &k.position[0], crc) && ReadI32(c, r, &k.position[1], crc) &&
                 ReadU8(c, r, &k.positionInterp, crc);
        if (o & kOptScale)
            ok = ok && ReadI32(c, r, &k.scale[0], crc) && ReadI32(c, r, &k.scale[1], crc) &&
                 ReadU8(c, r, &k.scaleInterp, crc);
        if (o & kOptAngle) ok = ok && ReadI32(c, r, &k.angle, crc) && ReadU8(c, r, &k.angleInterp, crc);
        if (o & kOptOpacity) ok = ok && ReadU16(c, r, &k.opacity, crc) && ReadU8(c, r, &k.opacityInterp, crc);
        if (!ok) return Failed();
    }
    SKeyFrameMotionBlock b;
    LONG* base[7] = {&b.baseOrigin[0], &b.baseOrigin[1], &b.basePosition[0], &b.basePosition[1],
                     &b.baseScale[0],  &b.baseScale[1],  &b.baseAngle};
    for (LONG* v : base)
        if (!ReadI32(c, r, v, crc)) return Failed();
    if (!ReadU16(c, r, &b.baseOpacity, crc)) return Failed();
    // Nothing in the module changes before this point, so a failed load leaves the old motion
    // usable. The sequencer and the sequence go first, because Start gave them pointers that lead
    // into the old keys_.
    sequencer_.Free();
    sequence_.Free();
    b.option = o;
    b.count = count;
    keys_ = std::move(keys);
    // Taken after the move, so that the block points at the module's own array.
    b.keys = keys_.data();
    block_ = b;
    return S_OK;
}

bool CModule_Animation_KeyFrameMotion::SetMotion(const SKeyFrameMotionBlock* block) {
    if (!block || !block->keys || block->count == 0 || block->count > kMaxKeys) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    sequencer_.Free();
    sequence_.Free();
    try {
        // The keys are copied, so the caller's array need only last for this call. block_.keys is
        // then turned to the copy.
        keys_.assign(block->keys, block->keys + block->count);
    } catch (const std::bad_alloc&) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    block_ = *block;
    block_.keys = keys_.data();
    ClearFinished();  // a re-used motion module starts over
    return true;
}

bool CModule_Animation_KeyFrameMotion::GetMotion(SKeyFrameMotionBlock* block) const {
    if (!block) return false;
    // On entry block->keys is the caller's own buffer, and it is saved before the block is
    // overwritten. It must have room for all the keys; with a null pointer only the block is
    // filled in, which lets a caller learn the count first.
    SKeyFrameMotionKey* keys = block->keys;
    *block = block_;
    block->keys = keys;
    if (keys) std::copy(keys_.begin(), keys_.end(), keys);
    return true;
}

bool CModule_Animation_KeyFrameMotion::SetParams(const void* block, DWORD size) {
    if (!CheckParamBlock(block, size, sizeof(SKeyFrameMotionBlock))) return false;
    // The block contains a pointer to the keys, so the size check covers the block alone and not
    // the key array.
    return SetMotion(static_cast<const SKeyFrameMotionBlock*>(block));
}

bool CModule_Animation_KeyFrameMotion::GetParams(void* block, DWORD size) {
    if (!CheckParamBlock(block, size, sizeof(SKeyFrameMotionBlock))) return false;
    return GetMotion(static_cast<SKeyFrameMotionBlock*>(block));
}

HRESULT CModule_Animation_KeyFrameMotion::Start() {
    if (keys_.empty()) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrNoManager;
    }
    SKeyFrameMotionBlock& b = block_;
    // Runs only on the first start. It turns key 0 into the object's present state, so the motion
    // begins where the object stands; later starts reuse that key instead of capturing a new one.
    if (!(b.option & kOptStarted)) {
        SKeyFrameMotionKey& k0 = keys_[0];
        k0.positionInterp = k0.scaleInterp = k0.angleInterp = k0.opacityInterp = 0;
        k0.time = 1000;
        if (CObject* owner = GetOwner()) {
            LONG origin[2], position[2], scale[2];
            owner->GetOrigin(origin);
            owner->GetPosition(position);
            owner->GetScale(scale);
            // Relative keys are differences from the state captured here: key 0 becomes zero and
            // the base values hold the object's state. An object at x = 200 with a key of 50 is
            // moved to 250. Without this option the keys are absolute, and key 0 takes the state
            // itself.
            if (b.option & kOptRelative) {
                k0.origin[0] = k0.origin[1] = k0.position[0] = k0.position[1] = k0.scale[0] = k0.scale[1] = 0;
                k0.angle = 0;
                k0.opacity = 0;
                std::memcpy(b.baseOrigin, origin, sizeof origin);
                std::memcpy(b.basePosition, position, sizeof position);
                std::memcpy(b.baseScale, scale, sizeof scale);
                b.baseAngle = owner->GetAngle();
                b.baseOpacity = static_cast<WORD>(owner->GetOpacity());
            } else {
                std::memcpy(k0.origin, origin, sizeof origin);
                std::memcpy(k0.position, position, sizeof position);
                std::memcpy(k0.scale, scale, sizeof scale);
                k0.angle = owner->GetAngle();
                k0.opacity = static_cast<WORD>(owner->GetOpacity());
            }
        }
        b.option |= kOptStarted;
    }
    // The sequencer was given a pointer to sequence_, so it is released before the sequence.
    sequencer_.Free();
    sequence_.Free();
    std::vector<SKeyFrameInput> inputs;
    try {
        inputs.resize(keys_.size());
    } catch (const std::bad_alloc&) {
        Trace(TQ_HERE, kLogError, "error");
        return E_OUTOFMEMORY;
    }
    // Each input points at an element of keys_, and the interpolator reads through that pointer.
    // keys_ must therefore not be resized or replaced while the sequence is in use.
    for (std::size_t i = 0; i < keys_.size(); ++i) inputs[i] = SKeyFrameInput{keys_[i].time, &keys_[i]};
    // The low two option bits choose the looping; the value 3 is treated like 0.
    const DWORD loop = (b.option & 3) == 3 ? 0 : (b.option & 3);
    if (!sequence_.Set(static_cast<DWORD>(inputs.size()), inputs.data(), CKeyFrameSequence::kOptPositions | loop)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    if (!sequencer_.Allocate(1, sizeof(SKeyFrameMotionKey)) || !sequencer_.SetSequence(0, &sequence_)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    sequencer_.SetInterpolator(KeyFrameMotionInterpolator);
    sequencer_.Start(0);
    return S_OK;
}

bool CModule_Animation_KeyFrameMotion::Describe(char* buffer, std::size_t size) {
    if (!buffer) return false;
    std::snprintf(buffer, size, "Option=0x%08x, KeyFrames=%u", static_cast<unsigned>(block_.option),
                  static_cast<unsigned>(keys_.size()));
    return true;
}

// Writes the current interpolated state to the owner, touching only the channels whose option bit
// is set. A missing owner is not a failure; only a failed evaluation returns false.
bool CModule_Animation_KeyFrameMotion::ApplyToObject() {
    SKeyFrameMotionKey out;
    if (!sequencer_.Evaluate(&out)) return false;
    CObject* owner = GetOwner();
    if (!owner) return true;
    const DWORD o = block_.option;
    const bool rel = (o & kOptRelative) != 0;
    const SKeyFrameMotionBlock& b = block_;
    if (o & kOptOrigin) {
        const LONG v[2] = {out.origin[0] + (rel ? b.baseOrigin[0] : 0), out.origin[1] + (rel ? b.baseOrigin[1] : 0)};
        owner->SetOrigin(v);
    }
    if (o & kOptPosition) {
        const LONG v[2] = {out.position[0] + (rel ? b.basePosition[0] : 0),
                           out.position[1] + (rel ? b.basePosition[1] : 0)};
        owner->SetPosition(v);
    }
    if (o & kOptScale) {
        const LONG v[2] = {out.scale[0] + (rel ? b.baseScale[0] : 0), out.scale[1] + (rel ? b.baseScale[1] : 0)};
        owner->SetScale(v);
    }
    // Wrapped before narrowing to SHORT: 3500 plus a base of 200 gives 100. Negative angles stay
    // negative.
    if (o & kOptAngle) owner->SetAngle(static_cast<SHORT>((out.angle + (rel ? b.baseAngle : 0)) % 3600));
    if (o & kOptOpacity) {
        // Added as signed values in a LONG and then held within 0 to 256: base 256 with -64 gives
        // 192, and with 50 it gives 256.
        LONG v = static_cast<SHORT>(out.opacity) + (rel ? static_cast<SHORT>(b.baseOpacity) : 0);
        owner->SetOpacity(v < 0 ? 0 : (v > 256 ? 256 : v));
    }
    // The interpolator computes no frame, so the frame channel follows the current key's frame.
    if (o & kOptFrame) owner->SetFrame(out.frame);
    owner->RequestRedraw();
    return true;
}

bool CModule_Animation_KeyFrameMotion::Update(DWORD elapsed) {
    // A finished motion no longer writes to the owner, so the object keeps its last state and may
    // be moved by others.
    if (IsFinished()) return true;
    if (!g_GameSystemInf.GetUiFlag(2, false)) {
        if (sequencer_.IsAnyRunning()) return true;
        Finish();
        SetFinished();
        return true;
    }
    // Time advances before the state is applied, and the end is tested last, so the final state
    // reaches the object before the module counts as finished.
    sequencer_.Advance(static_cast<LONG>(elapsed));
    if (!ApplyToObject()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (sequencer_.IsEnded()) SetFinished();
    return true;
}

bool CModule_Animation_KeyFrameMotion::Finish() {
    if (sequencer_.IsEnded()) return true;
    if (!GetOwner() && IsFinished()) return true;
    // Advancing by the full length covers whatever time is left, so the object jumps to its end
    // state. The module is marked finished only if the sequencer then reports its end.
    sequencer_.Advance(sequence_.GetTotal());
    if (!ApplyToObject()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (sequencer_.IsEnded()) SetFinished();
    return true;
}

}  // namespace AdvObject
