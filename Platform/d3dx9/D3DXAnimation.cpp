// Keyframe animation sets and the controller that applies track 0's set to the frames.
#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "MeshInternal.h"

namespace {

// The keys around time t and the blend factor between them (clamped at both ends).
template <typename T>
bool Around(const std::vector<std::pair<double, T>>& keys, double t, const T*& a, const T*& b, float& f) {
    // The outputs stay untouched, so the caller's default value stands.
    if (keys.empty()) return false;
    // Finds the first key later than t, so a key exactly at t becomes the earlier of the pair.
    // Keys must be sorted by time.
    const auto after = std::upper_bound(keys.begin(), keys.end(), t, [](double x, const auto& k) { return x < k.first; });
    // Outside the keys, or exactly on the last one, both pointers name the same end key; this also
    // keeps after - 1 from stepping before the first.
    if (after == keys.begin() || after == keys.end()) {
        a = b = after == keys.begin() ? &keys.front().second : &keys.back().second;
        f = 0;
        return true;
    }
    const auto before = after - 1;
    a = &before->second;
    b = &after->second;
    const double span = after->first - before->first;
    // Keys at 10 and 30 with t = 15 give f = 0.25.
    f = span > 0 ? static_cast<float>((t - before->first) / span) : 0.0f;
    return true;
}

class AnimationSet final : public tqd3dx::ComObject<ID3DXAnimationSet> {
public:
    // The period is the latest final key time over all animations. Rotation needs its own loop
    // because its key type differs from that of scale and translation.
    explicit AnimationSet(tqd3dx::AnimationSetData data) : data_(std::move(data)) {
        for (const auto& a : data_.animations)
            for (const auto* keys : {&a.scale, &a.translation})
                if (!keys->empty()) period_ = std::max(period_, keys->back().first);
        for (const auto& a : data_.animations)
            if (!a.rotation.empty()) period_ = std::max(period_, a.rotation.back().first);
    }


    const char* GetName() override { return data_.name.c_str(); }
    double GetPeriod() override { return period_; }
    double GetPeriodicPosition(double position) override {
        if (period_ <= 0) return 0;
        // fmod keeps the sign of its input, so with period 4 position 9 gives 1, but -1 stays -1
        // and is lifted to 3. Position 4 wraps to 0.
        const double p = std::fmod(position, period_);
        return p < 0 ? p + period_ : p;
    }
    UINT GetNumAnimations() override { return static_cast<UINT>(data_.animations.size()); }
    HRESULT GetAnimationNameByIndex(UINT index, const char** name) override {
        if (!name || index >= data_.animations.size()) return D3DERR_INVALIDCALL;
        *name = data_.animations[index].name.c_str();
        return S_OK;
    }
    HRESULT GetAnimationIndexByName(const char* name, UINT* index) override {
        if (!name || !index) return D3DERR_INVALIDCALL;
        // With duplicate names the lowest index wins.
        for (UINT i = 0; i < data_.animations.size(); ++i)
            if (data_.animations[i].name == name) {
                *index = i;
                return S_OK;
            }
        return D3DERR_NOTFOUND;
    }
    // Takes position as given, without wrapping; AdvanceTime wraps it first. Channels without keys
    // keep scale 1, no translation and identity rotation.
    HRESULT GetSRT(double position, UINT animation, D3DXVECTOR3* scale, D3DXQUATERNION* rotation,
                   D3DXVECTOR3* translation) override {
        if (animation >= data_.animations.size() || !scale || !rotation || !translation) return D3DERR_INVALIDCALL;
        const tqd3dx::AnimationKeys& keys = data_.animations[animation];
        const D3DXVECTOR3 *va = nullptr, *vb = nullptr;
        const D3DXQUATERNION *qa = nullptr, *qb = nullptr;
        float f = 0;
        *scale = D3DXVECTOR3(1, 1, 1);
        if (Around(keys.scale, position, va, vb, f)) D3DXVec3Lerp(scale, va, vb, f);
        *translation = D3DXVECTOR3(0, 0, 0);
        if (Around(keys.translation, position, va, vb, f)) D3DXVec3Lerp(translation, va, vb, f);
        D3DXQuaternionIdentity(rotation);
        if (Around(keys.rotation, position, qa, qb, f)) D3DXQuaternionSlerp(rotation, qa, qb, f);
        return S_OK;
    }

    const tqd3dx::AnimationSetData& Data() const { return data_; }

private:
    ~AnimationSet() override = default;
    tqd3dx::AnimationSetData data_;
    double period_ = 0;
};

// Owns the animation sets and one clock; AdvanceTime samples the set on the track and writes the
// matrices straight into the frames through each animation's output pointer.
class AnimationController final : public tqd3dx::ComObject<ID3DXAnimationController> {
public:
    explicit AnimationController(std::vector<tqd3dx::AnimationSetData> sets) {
        for (auto& s : sets) sets_.push_back(new AnimationSet(std::move(s)));
        if (!sets_.empty()) track_ = sets_.front();
    }


    UINT GetNumAnimationSets() override { return static_cast<UINT>(sets_.size()); }
    HRESULT GetAnimationSet(UINT index, ID3DXAnimationSet** set) override {
        if (!set || index >= sets_.size()) return D3DERR_INVALIDCALL;
        *set = sets_[index];
        // This reference belongs to the caller; the controller keeps its own.
        sets_[index]->AddRef();
        return S_OK;
    }
    HRESULT SetTrackAnimationSet(UINT track, ID3DXAnimationSet* set) override {
        // Returns the concrete AnimationSet, which AdvanceTime needs for Data(). A null or foreign
        // set is not found and is refused.
        const auto it = std::find(sets_.begin(), sets_.end(), set);
        if (track != 0 || it == sets_.end()) return D3DERR_INVALIDCALL;  // one track; sets of this controller
        // Takes no reference, since sets_ keeps the set alive as long as the controller. The clock
        // runs on, so the new set starts at the current time.
        track_ = *it;
        return S_OK;
    }
    HRESULT GetTrackAnimationSet(UINT track, ID3DXAnimationSet** set) override {
        if (!set || track != 0) return D3DERR_INVALIDCALL;
        *set = track_;
        if (track_) track_->AddRef();
        return S_OK;
    }
    HRESULT AdvanceTime(double timeDelta, ID3DXAnimationCallbackHandler*) override {
        // The clock is kept unwrapped and advances even without a track.
        time_ += timeDelta;
        if (!track_) return S_OK;
        const double position = track_->GetPeriodicPosition(time_);
        const auto& animations = track_->Data().animations;
        for (UINT i = 0; i < animations.size(); ++i) {
            // Without an output there is no matrix to write.
            if (!animations[i].output) continue;
            D3DXVECTOR3 s, t;
            D3DXQUATERNION q;
            track_->GetSRT(position, i, &s, &q, &t);
            D3DXMATRIX ms, mr, mt;
            // Direct3D multiplies row vectors from the left, so ms * mr * mt scales first, then
            // rotates, then moves. Another order would rotate or scale the translation too.
            D3DXMatrixScaling(&ms, s.x, s.y, s.z);
            D3DXMatrixRotationQuaternion(&mr, &q);
            D3DXMatrixTranslation(&mt, t.x, t.y, t.z);
            *animations[i].output = ms * mr * mt;
        }
        return S_OK;
    }
    HRESULT ResetTime() override {
        // The output matrices keep their last pose until the next AdvanceTime.
        time_ = 0;
        return S_OK;
    }
    double GetTime() override { return time_; }

private:
    ~AnimationController() override {
        for (AnimationSet* s : sets_) s->Release();
    }
    std::vector<AnimationSet*> sets_;  // one reference each
    AnimationSet* track_ = nullptr;
    double time_ = 0;
};

}  // namespace

namespace tqd3dx {

// An empty list is accepted: the controller then has no track and AdvanceTime only moves its
// clock. The caller releases the result.
HRESULT CreateAnimationController(std::vector<AnimationSetData> sets, ID3DXAnimationController** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = new AnimationController(std::move(sets));
    return S_OK;
}

}  // namespace tqd3dx
