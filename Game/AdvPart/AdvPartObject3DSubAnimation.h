// The 3D object scene's parameter animation: one key track per scene parameter (background,
// camera position and target, field of view, near and far, fog colour and range, three bloom
// values, the fade colour), read from a definition file and played on key-frame sequencers, all
// tracks of one length. The scene task advances it, evaluates it and applies the values.
#pragma once

#include <windows.h>

#include <vector>

#include "Common/AdvObject/KeyFrame.h"
#include "Game/AdvPart/Object3DAnimationFormat.h"

namespace AdvPart {

// One key: its time, the parameter's values, the interpolation to the next key.
struct SObject3DAnimKey {
    LONG time = 0;
    float values[4] = {};
    DWORD interpolation = 0;
};
static_assert(sizeof(SObject3DAnimKey) == 24);

// The values of every parameter at the evaluated time; `present` only for tracks with keys.
struct SObject3DAnimOutput {
    bool present[kObject3DParamCount] = {};
    float values[kObject3DParamCount][4] = {};
    DWORD interpolation[kObject3DParamCount] = {};
};

class CObject3DSubAnimation {
public:
    CObject3DSubAnimation() = default;
    virtual ~CObject3DSubAnimation();
    CObject3DSubAnimation(const CObject3DSubAnimation&) = delete;
    CObject3DSubAnimation& operator=(const CObject3DSubAnimation&) = delete;

    // size bytes of a definition file from the handle's position, text or compiled form. On a
    // failure the animation is left empty.
    HRESULT Load(HANDLE file, DWORD size, bool compiled);
    void Clear();
    // The same value again rewinds every track; a new one rebuilds them.
    HRESULT SetLoop(bool loop);
    bool GetLoop() const { return m_loop != 0; }
    DWORD GetLength() const { return m_length; }
    bool HasKeys(DWORD index) const;
    HRESULT Advance(DWORD elapsed);
    HRESULT Seek(DWORD time);
    bool IsFinished() const;
    HRESULT Evaluate(SObject3DAnimOutput* out, DWORD* time) const;
    // The track's keys after loading (with the copies at 0 and at the length).
    const std::vector<SObject3DAnimKey>& Keys(DWORD index) const { return m_keys[index]; }

private:
    friend struct SObject3DAnimParse;
    HRESULT Finish();
    HRESULT BuildTracks();
    bool Tracked(DWORD i) const { return !m_keys[i].empty(); }

    std::vector<SObject3DAnimKey> m_keys[kObject3DParamCount];
    DWORD m_length = 0;
    BYTE m_loop = 0;
    CKeyFrameSequence m_sequences[kObject3DParamCount];
    CKeyFrameSequencer m_sequencers[kObject3DParamCount];
};

}  // namespace AdvPart
