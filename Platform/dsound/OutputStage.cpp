/*
 * Mixes the registered secondary buffers into one stereo stream and plays it through SDL or
 * renders it on demand. Open picks the mode and starts the device; SDL's thread then calls Render
 * through the callback, while in virtual mode RenderVirtual calls the same Render on the caller's
 * thread. Render sums each buffer into a float scratch, applies the master gain and writes clamped
 * 16-bit samples. One mutex guards the buffer set and the scratch, another guards opening and
 * closing.
 */
#include "Platform/dsound/OutputStage.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Platform/dsound/AudioOutput.h"
#include "Platform/dsound/SoundBuffer.h"
#include "Platform/win32/WinSystem.h"

namespace tqds {

namespace {

bool DeviceForcedAway() {
    const char* v = std::getenv("TQ_NO_AUDIO_DEVICE");
    return v && *v && std::strcmp(v, "0") != 0;
}

// A stereo 16-bit frame takes 4 bytes, so 8192 bytes ask for 2048 frames. Nobody waits on
// notifications here, hence the null list.
void SdlCallback(void* user, Uint8* stream, int length) {
    auto* stage = static_cast<COutputStage*>(user);
    stage->Render(reinterpret_cast<short*>(stream), static_cast<DWORD>(length / 4), nullptr);
}

constexpr DWORD kVirtualChunk = 441;  // 10 ms

}  // namespace

COutputStage& COutputStage::Get() {
    static COutputStage stage;
    return stage;
}

COutputStage::~COutputStage() { Close(); }

UINT COutputStage::Open() {
    std::lock_guard lock(openMutex_);
    if (open_.load()) return 1;
    if (DeviceForcedAway()) return 0;
    // The requested mode is taken over only here, so Close undoes the mode that was really opened
    // even if SetVirtual was called in between.
    virtual_ = virtualRequested_;
    if (!virtual_) {
        tqwin::WaitForHostStart();  // SDL's subsystems start one at a time
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
        SDL_AudioSpec want{}, have{};
        want.freq = static_cast<int>(kOutputRate);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        // 2048 frames (46 ms): the device thread wakes 21.5 times a second instead of 43, and a
        // sound effect still starts within a frame or three of its request.
        want.samples = 2048;
        want.callback = &SdlCallback;
        want.userdata = this;
        // With no allowed changes SDL converts to the device's own format, so the callback can
        // rely on the wanted one and `have` needs no look.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return 0;
        }
    }
    frames_.store(0);
    peak_.store(0);
    open_.store(true);
    // SDL opens a device paused; the callbacks begin here, after the counters have been reset.
    if (!virtual_) SDL_PauseAudioDevice(device_, 0);
    return 1;
}

void COutputStage::Close() {
    std::lock_guard lock(openMutex_);
    if (!open_.load()) return;
    open_.store(false);
    if (!virtual_) {
        // The callback takes mutex_ and not openMutex_, so waiting for it with openMutex_ held
        // cannot deadlock.
        SDL_CloseAudioDevice(device_);  // waits for a running callback
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void COutputStage::DropDevice() {
    if (--devices_ == 0) Close();
}

void COutputStage::Add(CSoundBuffer* buffer) {
    std::lock_guard lock(mutex_);
    buffers_.push_back(buffer);
}

void COutputStage::Remove(CSoundBuffer* buffer) {
    // Waits for a mix in progress, so once Remove returns the caller may delete the buffer.
    std::lock_guard lock(mutex_);
    buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
}

void COutputStage::Render(short* out, DWORD frames, std::vector<SFired>* fired) {
    std::lock_guard lock(mutex_);
    if (mix_.size() < 2 * static_cast<size_t>(frames)) mix_.resize(2 * static_cast<size_t>(frames));
    std::fill_n(mix_.begin(), 2 * static_cast<size_t>(frames), 0.f);
    for (CSoundBuffer* b : buffers_) b->MixInto(mix_.data(), frames, fired);
    const bool mute = mute_.load();
    const float gain[2] = {mute ? 0.f : masterLeft_.load(), mute ? 0.f : masterRight_.load()};
    int peak = peak_.load();
    size_t i = 0;
#if defined(__SSE2__)
    // Two frames at a time, as the loop below does them: clamp, round to nearest, the peak.
    const __m128 g = _mm_setr_ps(gain[0], gain[1], gain[0], gain[1]);
    const __m128 low = _mm_set1_ps(-32768.f), high = _mm_set1_ps(32767.f);
    __m128i top = _mm_setzero_si128();
    for (; i + 4 <= 2 * static_cast<size_t>(frames); i += 4) {
        const __m128 v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(&mix_[i]), g), low), high);
        const __m128i s = _mm_cvtps_epi32(v);
        // SSE2 has no 32-bit absolute value: the sign word is -1 for negatives, so -5 becomes 4 by
        // the xor and 5 by the subtraction. Non-negative values pass unchanged.
        const __m128i sign = _mm_srai_epi32(s, 31);
        const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(s, sign), sign);
        const __m128i larger = _mm_cmpgt_epi32(magnitude, top);
        top = _mm_or_si128(_mm_and_si128(larger, magnitude), _mm_andnot_si128(larger, top));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(s, s));
    }
    alignas(16) int tops[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(tops), top);
    for (int t : tops) peak = std::max(peak, t);
#endif
    // Takes the samples the vector loop left over, or all of them in a build without SSE2. Even
    // indices are left, odd ones right.
    for (; i < 2 * static_cast<size_t>(frames); ++i) {
        const float v = std::clamp(mix_[i] * gain[i & 1], -32768.f, 32767.f);
        const short s = static_cast<short>(std::lrintf(v));
        out[i] = s;
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    peak_.store(peak);
    frames_ += frames;
}

// Renders in steps of at most 441 frames, so 1000 frames become 441, 441 and 118. Notified owners
// can thus refill between steps, much as they would beside a real device.
void COutputStage::RenderVirtual(DWORD frames, std::vector<short>* out) {
    if (!open_.load() || !virtual_) return;
    std::vector<short> chunk(2 * kVirtualChunk);
    std::vector<SFired> fired;
    while (frames > 0) {
        const DWORD n = std::min(frames, kVirtualChunk);
        fired.clear();
        Render(chunk.data(), n, &fired);
        if (out) out->insert(out->end(), chunk.begin(), chunk.begin() + 2 * n);
        frames -= n;
        if (!settle_) continue;
        // Waits without a lock until every notified owner has answered, or a second has passed.
        const DWORD start = timeGetTime();
        for (size_t i = 0; i < fired.size(); ++i)
            for (int spin = 0; fired[i].activity->load() == fired[i].seen && timeGetTime() - start < 1000; ++spin) {
                if (spin < 64)
                    std::this_thread::yield();
                else
                    Sleep(1);  // a slow owner: wait without burning the processor
            }
    }
}

// ---- AudioOutput.h ----

void SetVirtualOutput(bool on, bool settle) { COutputStage::Get().SetVirtual(on, settle); }
bool IsVirtualOutput() { return COutputStage::Get().IsVirtual(); }
UINT OpenOutputDeviceCount() { return COutputStage::Get().Open(); }
bool IsOutputOpen() { return COutputStage::Get().IsOpen(); }
void CloseOutput() { COutputStage::Get().Close(); }
void RenderVirtual(DWORD frames, std::vector<short>* out) { COutputStage::Get().RenderVirtual(frames, out); }
void SetMasterGain(float left, float right, bool mute) { COutputStage::Get().SetMaster(left, right, mute); }
SOutputStats GetOutputStats() { return {COutputStage::Get().Frames(), COutputStage::Get().Peak()}; }

}  // namespace tqds
