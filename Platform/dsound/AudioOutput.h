// The program's own output stage under DirectSound: one stereo 16-bit stream at 44100 Hz into
// which every playing secondary buffer is mixed, played through SDL2 audio, or rendered on demand
// in virtual time (tests: cursors, notifications and fades move only when the test renders).
#pragma once

#include <windows.h>

#include <vector>

namespace tqds {

inline constexpr DWORD kOutputRate = 44100;

// Virtual time instead of a device; takes effect at the next opening of the output. With settle
// on, a render that fires a notification waits (up to a second) until the buffer's owner has
// answered it (a lock released, a stop or a release), so refill threads keep step.
void SetVirtualOutput(bool on, bool settle = true);
bool IsVirtualOutput();

// Opens the output when it is closed; 1 when a device (or the virtual one) is open, else 0.
// The environment variable TQ_NO_AUDIO_DEVICE (not empty, not "0") makes every opening fail.
UINT OpenOutputDeviceCount();
bool IsOutputOpen();
void CloseOutput();

// Virtual time only: mixes frames on the calling thread and appends them (L, R interleaved).
void RenderVirtual(DWORD frames, std::vector<short>* out = nullptr);

// The stage's master gain per channel (0..1) and mute, set by the mixer control model.
void SetMasterGain(float left, float right, bool mute);

// Frames handed to the device since the output opened and the largest sample magnitude in them.
struct SOutputStats {
    unsigned long long frames;
    int peak;
};
SOutputStats GetOutputStats();

}  // namespace tqds
