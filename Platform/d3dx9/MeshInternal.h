// What the X-file loader builds meshes and skins with.
#pragma once

#include <d3dx9.h>

#include "Platform/win32/WinCom.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tqd3dx {

// The IUnknown part of our D3DX objects: one reference at birth, deleted by the last Release.
template <class Interface>
class ComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = std::memcmp(&riid, &IID_IUnknown, sizeof(IID)) == 0 ? this : nullptr;
        if (!*object) return E_NOINTERFACE;
        this->AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ref_.Add(); }
    ULONG Release() override {
        const ULONG n = ref_.Drop();
        if (n == 0) delete this;
        return n;
    }

protected:
    virtual ~ComObject() = default;

private:
    tqwin::RefCount ref_;
};

struct BoneInfluences {
    std::string name;
    D3DXMATRIX offset;
    std::vector<DWORD> vertices;
    std::vector<float> weights;
};

// Bones whose vertex indices lie below numVertices (the caller checks).
HRESULT CreateSkinInfo(std::vector<BoneInfluences> bones, DWORD numVertices, ID3DXSkinInfo** out);

// Keys in seconds, sorted by time.
struct AnimationKeys {
    std::string name;  // the frame it moves
    std::vector<std::pair<double, D3DXVECTOR3>> scale, translation;
    std::vector<std::pair<double, D3DXQUATERNION>> rotation;
    D3DXMATRIX* output = nullptr;  // the frame's transformation, null when no frame has the name
};

struct AnimationSetData {
    std::string name;
    std::vector<AnimationKeys> animations;
};

HRESULT CreateAnimationController(std::vector<AnimationSetData> sets, ID3DXAnimationController** out);

}  // namespace tqd3dx
