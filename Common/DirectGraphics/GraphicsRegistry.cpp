// The device state test and the deletion of the video textures and surfaces made through the device.
#include "Common/DirectGraphics/Graphics.h"

#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/TraceLog.h"


// A failed test sets kFlagLost and a good one clears it; CheckAndRestoreDevice reads that flag
// right after calling this. With no device, or while a reset runs, the answer is S_OK and the flag
// stays as it was.
HRESULT CGraphics::TestCooperativeLevel() {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) return TraceHr(kHrWrongThread, TQ_HERE, kLogError, "error");
    if (!device_ || (flags_ & kFlagResetting)) return S_OK;
    const HRESULT hr = device_->TestCooperativeLevel();
    if (FAILED(hr))
        flags_ |= kFlagLost;
    else
        flags_ &= ~kFlagLost;
    return hr;
}

void CGraphics::DeleteAllVTextures() {
    CGraphicsLock lock(this);
    for (auto* n = vTextures_.First(); n != vTextures_.Head(); n = n->Next()) {
        CVTexture* t = n->GetValue();
        // The registry entry goes before the object, since RestoreVideoResources follows the
        // registry's pointers.
        registry_.erase(std::remove(registry_.begin(), registry_.end(), static_cast<CDebugHierarchy*>(t)), registry_.end());
        delete t;
    }
    // The nodes stay linked until here, so Next still works inside the loop after the object is
    // gone.
    vTextures_.Clear();
}

void CGraphics::DeleteAllVSurfaces() {
    CGraphicsLock lock(this);
    for (auto* n = vSurfaces_.First(); n != vSurfaces_.Head(); n = n->Next()) {
        CVSurface* s = n->GetValue();
        registry_.erase(std::remove(registry_.begin(), registry_.end(), static_cast<CDebugHierarchy*>(s)), registry_.end());
        delete s;
    }
    vSurfaces_.Clear();
}
