/*
 * Turns a definition of key-frame blocks into one track per named parameter and plays the tracks
 * together. Load reads the blocks through the keyword tables into m_keys, Finish stretches each
 * track to the common length, and BuildTracks makes the sequences and starts the sequencers on
 * them. Advance and Seek then move the tracks by the same amount, and Evaluate reads them at their
 * present place. BuildTracks hands over addresses into m_keys, so the keys must be complete before
 * it runs.
 */
#include "Game/AdvPart/AdvPartObject3DSubAnimation.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "Lib/app/HResult.h"
#include "Lib/app/HermiteSpline.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/DefinitionFile.h"

namespace AdvPart {

namespace {

// Times are DWORD outside and LONG in the sequencers; this cap keeps a huge value from turning
// negative in the cast.
constexpr DWORD kMaxAdvance = 0x10000000;
constexpr DWORD kSequenceOptions = CKeyFrameSequence::kOptPositions;
constexpr DWORD kLoopRestart = 1;

// Decimal as the definition's numbers are read (sign, digits, the rest ignored; no digit reads as
// 0), saturated at the limits of 32 bits instead of overflowing.
LONG ReadDecimal(const char* text) {
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<LONG>(v);
}

// The interpolator of a track whose keys hold N values.
template <DWORD N>
bool InterpolateTrack(void* out, const SKeyFrameEntry* const window[4], LONG phase, DWORD valueSize) {
    if (!out || valueSize < sizeof(SObject3DAnimKey)) return false;
    for (int i = 0; i < 4; ++i)
        if (!window[i]->value) return false;
    SObject3DAnimKey k[4];
    for (int i = 0; i < 4; ++i) std::memcpy(&k[i], window[i]->value, sizeof k[i]);
    // The phase is a fraction in 1/65536 steps: 32768 gives 0.5.
    const float x = static_cast<float>(phase) / 65536.0f;
    // Starting from k[1] means that a mode other than 1 or 2 holds its values until the next key,
    // and that components beyond N are held too.
    SObject3DAnimKey r = k[1];
    // The length of entry 2 is the span from k[1] to k[2]: a key at 100, a span of 50 and x 0.5
    // give 125.
    r.time = k[1].time + static_cast<LONG>(static_cast<float>(window[2]->length) * x);
    switch (k[1].interpolation) {
        case 1:
            for (DWORD v = 0; v < N; ++v) r.values[v] = k[1].values[v] + (k[2].values[v] - k[1].values[v]) * x;
            break;
        case 2:
            for (DWORD v = 0; v < N; ++v)
                HermiteInterpolate(&r.values[v], static_cast<float>(window[1]->length),
                                   static_cast<float>(window[2]->length), static_cast<float>(window[3]->length),
                                   k[0].values[v], k[1].values[v], k[2].values[v], k[3].values[v], x);
            break;
        default:
            break;
    }
    std::memcpy(out, &r, sizeof r);
    return true;
}

// Each value count needs its own instance because the interpolator's signature has no place for
// the count; 1 and anything unlisted use the single-value one.
KeyInterpolator InterpolatorFor(DWORD values) {
    switch (values) {
        case 4: return InterpolateTrack<4>;
        case 3: return InterpolateTrack<3>;
        case 2: return InterpolateTrack<2>;
        default: return InterpolateTrack<1>;
    }
}

void DebuggerSink(const CSrcPos* pos, const DefMessage* message, void*) { DebugTrace(pos, "%s\n", message->text); }

}  // namespace

// What the statement handlers share while a file is read.
struct SObject3DAnimParse {
    CObject3DSubAnimation* animation = nullptr;
    // Tells a file without key frames from one whose only key lies at 0, as keyTime is 0 in both
    // cases.
    bool firstKey = true;
    LONG keyTime = 0;
    DWORD named = 0;  // bit i: parameter i was named in the current block
    // Parameters wait here until the block ends. Entries from earlier blocks remain, but count
    // only when their bit in named is set again.
    SObject3DAnimKey staged[kObject3DParamCount];

    static HRESULT OnKeyFrame(DefTokens tokens, DWORD, void* user) {
        auto* p = static_cast<SObject3DAnimParse*>(user);
        const LONG time = ReadDecimal(tokens[1].text);
        // Times must be 0 or more and strictly rising: after 100, a second 100 fails the whole
        // file.
        if (time < 0 || (!p->firstKey && time <= p->keyTime)) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
        p->keyTime = time;
        p->named = 0;
        p->firstKey = false;
        return S_OK;
    }

    static HRESULT OnParameter(DWORD index, DefTokens tokens, void* user) {
        auto* p = static_cast<SObject3DAnimParse*>(user);
        const SObject3DParamRow& row = kObject3DParams[index];
        SObject3DAnimKey key;
        for (DWORD v = 0; v < row.numbers; ++v) {
            const LONG n = ReadDecimal(tokens[1 + v].text);
            if (row.rule == kObject3DRuleColour && (n < 0 || n > 255))
                return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
            key.values[v] = static_cast<float>(n);
        }
        if (row.rule == kObject3DRulePair && key.values[1] < key.values[0])
            return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
        // Token 0 is the keyword and the numbers follow it, so with 3 numbers the interpolation
        // word is token 4.
        const char* word = tokens[1 + row.numbers].text;
        // The count itself stands for "not found", being one past the last valid index.
        DWORD interpolation = kObject3DInterpolationCount;
        for (DWORD i = 0; i < kObject3DInterpolationCount; ++i)
            if (std::strcmp(word, kObject3DInterpolations[i]) == 0) interpolation = i;
        if (interpolation == kObject3DInterpolationCount) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
        // The file gives this value in hundredths: 4500 becomes 45.
        if (index == kObject3DCamFov) key.values[0] *= 0.01f;
        // The fourth component is not read from the file; it is fixed at 255 here.
        if (index == kObject3DFogColor) key.values[3] = 255.0f;
        key.interpolation = interpolation;
        // Naming a parameter twice in one block keeps the later key, as both use the same place
        // and bit.
        p->staged[index] = key;
        p->named |= 1u << index;
        return S_OK;
    }

    static HRESULT OnEndBlock(DefTokens, DWORD, void* user) {
        auto* p = static_cast<SObject3DAnimParse*>(user);
        if (p->named == 0) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
        try {
            for (DWORD i = 0; i < kObject3DParamCount; ++i) {
                if (!(p->named & (1u << i))) continue;
                SObject3DAnimKey key = p->staged[i];
                // The staged key has no time of its own yet; it gets the block's time here, so all
                // keys of a block share it.
                key.time = p->keyTime;
                p->animation->m_keys[i].push_back(key);
            }
        } catch (const std::bad_alloc& e) {
            // Running out of memory becomes an HRESULT here, so no exception passes through the
            // definition reader that called the handler.
            return TraceHr(E_FAIL, TQ_HERE, kLogError, "%s", e.what());
        }
        return S_OK;
    }

    // The reader's callback does not say which parameter matched, so each row gets an instance
    // with its index built in.
    template <DWORD I>
    static HRESULT OnParam(DefTokens tokens, DWORD, void* user) {
        return OnParameter(I, tokens, user);
    }
};

namespace {

template <DWORD... I>
constexpr auto MakeBlockTable(std::integer_sequence<DWORD, I...>) {
    // One row per parameter, plus two: the end-of-block keyword and the null row that closes the
    // table.
    return std::array<DefKeywordRow, kObject3DParamCount + 2>{
        DefKeywordRow{kObject3DParams[I].keyword, kObject3DParams[I].format, &SObject3DAnimParse::OnParam<I>, nullptr}...,
        DefKeywordRow{"$EndBlock", "", &SObject3DAnimParse::OnEndBlock, nullptr},
        DefKeywordRow{nullptr, nullptr, nullptr, nullptr}};
}

constexpr auto kBlockTable = MakeBlockTable(std::make_integer_sequence<DWORD, kObject3DParamCount>());
const DefKeywordRow kTopTable[] = {
    {kObject3DKeyFrameKeyword, kObject3DKeyFrameFormat, &SObject3DAnimParse::OnKeyFrame, kBlockTable.data()},
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

CObject3DSubAnimation::~CObject3DSubAnimation() = default;

void CObject3DSubAnimation::Clear() {
    m_length = 0;
    for (DWORD i = 0; i < kObject3DParamCount; ++i) {
        // Taken down from user to used: sequencers refer to the sequences, and those were built
        // from addresses of the keys.
        m_sequencers[i].Free();
        m_sequences[i].Free();
        m_keys[i].clear();
    }
}

// Replaces whatever was loaded before. On failure the object is left empty, with length 0, rather
// than half filled.
HRESULT CObject3DSubAnimation::Load(HANDLE file, DWORD size, bool compiled) {
    Clear();
    auto parse = std::make_unique<SObject3DAnimParse>();
    parse->animation = this;
    HRESULT hr = ReadDefinitionFile(file, size, compiled ? TRUE : FALSE, kTopTable, DebuggerSink, parse.get());
    if (FAILED(hr)) {
        Clear();
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    // Key times only rise, so the last one read is the length of the whole animation.
    m_length = parse->firstKey ? 0 : static_cast<DWORD>(parse->keyTime);
    if (FAILED(hr = Finish())) {
        Clear();
        return hr;
    }
    return S_OK;
}

HRESULT CObject3DSubAnimation::Finish() {
    try {
        for (DWORD i = 0; i < kObject3DParamCount; ++i) {
            std::vector<SObject3DAnimKey>& keys = m_keys[i];
            if (keys.empty()) continue;
            // Every track spans the whole length: its first and last keys hold to the ends.
            if (keys.front().time != 0) {
                // With length 500, keys at 100 and 300 become 0, 100, 300 and 500, the added ones
                // repeating the values of their neighbours.
                SObject3DAnimKey first = keys.front();
                first.time = 0;
                keys.insert(keys.begin(), first);
            }
            if (static_cast<DWORD>(keys.back().time) != m_length) {
                SObject3DAnimKey last = keys.back();
                last.time = static_cast<LONG>(m_length);
                keys.push_back(last);
            }
            // The value size must be that of a whole key, as InterpolateTrack refuses less and
            // copies a full key out.
            if (!m_sequencers[i].Allocate(1, sizeof(SObject3DAnimKey)))
                return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
            m_sequencers[i].SetInterpolator(InterpolatorFor(kObject3DParams[i].values));
        }
    } catch (const std::bad_alloc& e) {
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "%s", e.what());
    }
    return BuildTracks();
}

HRESULT CObject3DSubAnimation::BuildTracks() {
    for (DWORD i = 0; i < kObject3DParamCount; ++i) {
        if (!Tracked(i)) continue;
        // The sequencer lets go of the old sequence before it is freed; this matters when SetLoop
        // builds the tracks again.
        m_sequencers[i].SetSequence(0, nullptr);
        m_sequences[i].Free();
        std::vector<SKeyFrameInput> table;
        try {
            table.reserve(m_keys[i].size());
        } catch (const std::bad_alloc&) {
            return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
        }
        // The first key lies at 0 whatever its length; the sequence wants a length of 1 or more.
        for (const SObject3DAnimKey& key : m_keys[i]) table.push_back({table.empty() ? 1 : key.time, &key});
        // Looping is an option of the sequence fixed when it is set, which is why SetLoop has to
        // rebuild.
        const DWORD options = kSequenceOptions | (m_loop ? kLoopRestart : 0);
        if (!m_sequences[i].Set(static_cast<DWORD>(table.size()), table.data(), options))
            return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        if (!m_sequencers[i].SetSequence(0, &m_sequences[i]) || !m_sequencers[i].Start(0))
            return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

HRESULT CObject3DSubAnimation::SetLoop(bool loop) {
    const BYTE value = loop ? 1 : 0;
    // An unchanged setting only rewinds. A changed one rebuilds the tracks, which also start again
    // at 0, so playback restarts either way.
    if (value == m_loop) return Seek(0);
    m_loop = value;
    if (m_length == 0) return S_OK;
    const HRESULT hr = BuildTracks();
    // A failed rebuild may have replaced only some tracks, so everything is dropped, keys
    // included, and the animation must be loaded again.
    if (FAILED(hr)) Clear();
    return hr;
}

bool CObject3DSubAnimation::HasKeys(DWORD index) const {
    if (index >= kObject3DParamCount) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return Tracked(index);
}

HRESULT CObject3DSubAnimation::Advance(DWORD elapsed) {
    const LONG delta = static_cast<LONG>(elapsed > kMaxAdvance ? kMaxAdvance : elapsed);
    for (DWORD i = 0; i < kObject3DParamCount; ++i)
        if (Tracked(i) && !m_sequencers[i].Advance(delta)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    return S_OK;
}

HRESULT CObject3DSubAnimation::Seek(DWORD time) {
    const LONG at = static_cast<LONG>(time > kMaxAdvance ? kMaxAdvance : time);
    for (DWORD i = 0; i < kObject3DParamCount; ++i)
        if (Tracked(i) && !m_sequencers[i].StartAt(0, at)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    return S_OK;
}

bool CObject3DSubAnimation::IsFinished() const {
    // Length 0 counts as finished even when looping; otherwise a looping animation does not
    // finish.
    if (m_length == 0) return true;
    if (m_loop) return false;
    for (DWORD i = 0; i < kObject3DParamCount; ++i)
        if (Tracked(i) && m_sequencers[i].IsEnded()) return true;
    return false;
}

// Parameters without a track keep their default output and are not marked present. With no tracks
// at all the call still succeeds and the time is 0.
HRESULT CObject3DSubAnimation::Evaluate(SObject3DAnimOutput* out, DWORD* time) const {
    if (!out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    *out = SObject3DAnimOutput{};
    LONG at = 0;
    for (DWORD i = 0; i < kObject3DParamCount; ++i) {
        if (!Tracked(i)) continue;
        SObject3DAnimKey key;
        if (!m_sequencers[i].Evaluate(&key)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        out->present[i] = true;
        std::memcpy(out->values[i], key.values, sizeof key.values);
        out->interpolation[i] = key.interpolation;
        // The tracks advance and seek together, so the time of the last one read stands for all of
        // them.
        at = key.time;
    }
    // Once a track stands at its last key, the time is the length.
    if (!m_loop && static_cast<DWORD>(at) > m_length) at = static_cast<LONG>(m_length);
    if (time) *time = static_cast<DWORD>(at < 0 ? 0 : at);
    return S_OK;
}

}  // namespace AdvPart
