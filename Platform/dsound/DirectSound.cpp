// The device object: cooperative level, buffer creation and duplication, the one primary buffer.
#include <dsound.h>

#include <mutex>
#include <new>

#include "Platform/dsound/OutputStage.h"
#include "Platform/dsound/SoundBuffer.h"

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IDirectSound8 = {0xC50A7E93, 0xF395, 0x4834, {0x9E, 0xF6, 0x7F, 0xA9, 0x9D, 0xE5, 0x09, 0x66}};
const IID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectSoundBuffer8 = {0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
const IID IID_IDirectSoundNotify = {0xB0210783, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};
const GUID DSDEVID_DefaultPlayback = {0xDEF00000, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};

namespace tqds {
namespace {

// Counts itself with the output stage for as long as it lives, so the stage stays open until the
// last device is released. Secondary buffers go straight to the caller, while the primary is kept
// here and shared by later requests.
class CDirectSound final : public IDirectSound8 {
public:
    CDirectSound() { COutputStage::Get().AddDevice(); }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(riid == IID_IDirectSound8)) return E_NOINTERFACE;
        *object = static_cast<IDirectSound8*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.Add(); }
    ULONG Release() override {
        const ULONG left = refs_.Drop();
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) override {
        if (outer) return DSERR_NOAGGREGATION;
        if (!desc || !buffer) return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        // 36 is the record's size in the 32-bit layout callers may still pass.
        if (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != 36) return DSERR_INVALIDPARAM;
        // Level 0 means SetCooperativeLevel has not succeeded yet; no buffer, primary or
        // secondary, is made before that.
        if (level_ == 0) return DSERR_PRIOLEVELNEEDED;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
            // Two threads asking at once must get the same primary, so the check and the creation
            // share one lock.
            std::lock_guard lock(mutex_);
            if (!primary_) {
                primary_ = CSoundBuffer::CreatePrimary(desc->dwFlags);
                if (!primary_) return DSERR_OUTOFMEMORY;
            }
            // The caller receives a count of its own; the device's count stays until the
            // destructor releases it.
            primary_->AddRef();
            *buffer = primary_;
            return DS_OK;
        }
        CSoundBuffer* b = nullptr;
        const HRESULT hr = CSoundBuffer::CreateSecondary(*desc, &b);
        if (FAILED(hr)) return hr;
        *buffer = b;
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) override {
        if (!original || !duplicate) return DSERR_INVALIDPARAM;
        *duplicate = nullptr;
        // The duplicate is built from the source's private state, so a buffer of another
        // implementation fails the cast and is refused.
        auto* source = dynamic_cast<CSoundBuffer*>(original);
        if (!source || source->IsPrimary()) return DSERR_INVALIDCALL;
        CSoundBuffer* b = nullptr;
        const HRESULT hr = source->Duplicate(&b);
        if (FAILED(hr)) return hr;
        *duplicate = b;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD level) override {
        // The levels are consecutive numbers, so one range check covers them. Zero falls outside
        // it and keeps its meaning of "not set".
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        level_ = level;
        return DS_OK;
    }
    HRESULT Compact() override { return DS_OK; }
    HRESULT Initialize(LPCGUID) override { return DSERR_ALREADYINITIALIZED; }

private:
    // Private, so the object ends through Release. The device gives up its count on the primary
    // first; a caller still holding the primary keeps it alive.
    ~CDirectSound() {
        if (primary_) primary_->Release();
        COutputStage::Get().DropDevice();
    }

    tqwin::RefCount refs_;
    std::mutex mutex_;
    DWORD level_ = 0;
    CSoundBuffer* primary_ = nullptr;  // one count is the device's own
};

}  // namespace
}  // namespace tqds

// Null, GUID_NULL and the default playback id all select the one output; another id reports no
// driver. The output is opened before the object is made, so a failed opening is reported here and
// not at the first Play.
HRESULT DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* out, LPUNKNOWN outer) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (device && !(*device == GUID_NULL) && !(*device == DSDEVID_DefaultPlayback)) return DSERR_NODRIVER;
    if (tqds::COutputStage::Get().Open() == 0) return DSERR_NODRIVER;
    auto* ds = new (std::nothrow) tqds::CDirectSound;
    if (!ds) return DSERR_OUTOFMEMORY;
    *out = ds;
    return DS_OK;
}
