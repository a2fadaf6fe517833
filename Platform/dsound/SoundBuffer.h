// One DirectSound buffer: the secondary buffers (their own cursor, volume, pan and frequency over
// sound data that duplicates share) and the primary buffer (format only).
#pragma once

#include <dsound.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/dsound/OutputStage.h"

namespace tqds {

// Sound data and the lock that every buffer over it takes (so duplicates never race).
struct SSoundData {
    std::mutex mutex;
    std::vector<BYTE> bytes;
    WAVEFORMATEX format{};
    // Every byte is the format's silence (a new buffer, the program's silent loop): the mixer then
    // only moves the cursor. Kept from what unlocks hand back.
    bool silent = true;
};

class CSoundBuffer final : public IDirectSoundBuffer8, public IDirectSoundNotify {
public:
    static CSoundBuffer* CreatePrimary(DWORD flags);
    static HRESULT CreateSecondary(const DSBUFFERDESC& desc, CSoundBuffer** out);
    HRESULT Duplicate(CSoundBuffer** out);
    bool IsPrimary() const { return primary_; }

    // IUnknown (one count for both interfaces).
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return refs_.Add(); }
    ULONG Release() override;

    HRESULT GetCaps(LPDSBCAPS caps) override;
    HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override;
    HRESULT GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override;
    HRESULT GetVolume(LPLONG volume) override;
    HRESULT GetPan(LPLONG pan) override;
    HRESULT GetFrequency(LPDWORD frequency) override;
    HRESULT GetStatus(LPDWORD status) override;
    HRESULT Initialize(IDirectSound*, LPCDSBUFFERDESC) override { return DSERR_ALREADYINITIALIZED; }
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2, LPDWORD bytes2,
                 DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(LPCWAVEFORMATEX format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) override;
    HRESULT Restore() override { return DS_OK; }

    HRESULT SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) override;

    // Output stage (its lock held): adds frames of this buffer to out (stereo floats).
    void MixInto(float* out, DWORD frames, std::vector<SFired>* fired);

private:
    CSoundBuffer() = default;
    ~CSoundBuffer() = default;
    void Touch() { activity_->fetch_add(1); }
    DWORD RateLocked() const;
    void FireLocked(DWORD fromByte, DWORD toByte, bool wrapped, std::vector<SFired>* fired);
    void FireStopLocked(std::vector<SFired>* fired);
    void NoteWrittenLocked(const void* part1, DWORD bytes1, const void* part2, DWORD bytes2);
    void TargetGainsLocked(float* left, float* right);

    tqwin::RefCount refs_;
    bool primary_ = false;
    DWORD flags_ = 0;
    std::shared_ptr<SSoundData> data_;
    WAVEFORMATEX primaryFormat_{};
    bool primaryPlaying_ = false;
    ActivityToken activity_ = std::make_shared<std::atomic<unsigned>>(0);
    // Guarded by data_->mutex.
    bool playing_ = false, looping_ = false, rampFromTarget_ = true;
    // playing_ as the mixer may read it without the lock: most buffers are still at any time.
    std::atomic<bool> maybePlaying_ = false;
    unsigned long long pos_ = 0;  // frames, 32.32 fixed point
    LONG volume_ = 0, pan_ = 0;
    DWORD frequency_ = 0;  // 0: the format's rate
    float gainLeft_ = 0, gainRight_ = 0;
    // The gains of the volume and pan last mixed (a power of ten each, worth keeping).
    LONG gainsVolume_ = 1, gainsPan_ = 0;  // 1: none worked out yet (volumes go up to 0)
    float gainsLeft_ = 0, gainsRight_ = 0;
    std::vector<DSBPOSITIONNOTIFY> notify_;
};

}  // namespace tqds
