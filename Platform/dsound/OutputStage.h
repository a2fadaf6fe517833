// The output stage behind AudioOutput.h: the set of secondary buffers, the mix and the device.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tqds {

class CSoundBuffer;

// Bumped whenever a buffer's owner answers the mixer (unlock, stop, position, release).
using ActivityToken = std::shared_ptr<std::atomic<unsigned>>;

struct SFired {
    HANDLE event;
    ActivityToken activity;
    unsigned seen;  // the activity count when it fired (read under the buffer's lock)
};

class COutputStage {
public:
    static COutputStage& Get();
    ~COutputStage();

    UINT Open();
    void Close();
    bool IsOpen() const { return open_.load(); }

    void Add(CSoundBuffer* buffer);
    void Remove(CSoundBuffer* buffer);

    // Mixes frames into out (stereo); fired receives the notifications signalled.
    void Render(short* out, DWORD frames, std::vector<SFired>* fired);
    void RenderVirtual(DWORD frames, std::vector<short>* out);

    void SetVirtual(bool on, bool settle) {
        virtualRequested_ = on;
        settle_ = settle;
    }
    bool IsVirtual() const { return virtual_; }
    void SetMaster(float left, float right, bool mute) {
        masterLeft_.store(left);
        masterRight_.store(right);
        mute_.store(mute);
    }
    unsigned long long Frames() const { return frames_.load(); }
    int Peak() const { return peak_.load(); }

    // Device objects alive; the output closes when the last one goes.
    void AddDevice() { ++devices_; }
    void DropDevice();

private:
    COutputStage() = default;

    std::mutex mutex_;  // the buffer set and the mix scratch
    std::vector<CSoundBuffer*> buffers_;
    std::vector<float> mix_;
    std::mutex openMutex_;
    std::atomic<bool> open_{false};
    bool virtual_ = false, virtualRequested_ = false, settle_ = true;
    unsigned device_ = 0;  // SDL device id
    std::atomic<float> masterLeft_{1.f}, masterRight_{1.f};
    std::atomic<bool> mute_{false};
    std::atomic<unsigned long long> frames_{0};
    std::atomic<int> peak_{0};
    std::atomic<int> devices_{0};
};

}  // namespace tqds
