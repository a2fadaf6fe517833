/*
 * Checks a DirectSound implementation by rendering its mix into memory and measuring the samples.
 * Most tests make a buffer, fill it through Lock and Unlock, play it and call RenderVirtual, which
 * moves the play cursors by exactly the number of output frames asked for. Time thus passes by
 * frame count and not by the clock, so cursor positions and notifications can be checked to the
 * frame. The output is shared by the whole process, and the fixture expects it closed once the
 * device is released. The last test plays through SDL instead and waits in real time.
 */
#include <dsound.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "Platform/dsound/AudioOutput.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr DWORD kAll = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY |
                       DSBCAPS_GETCURRENTPOSITION2;

// Fills in the derived fields so that they agree: 16-bit mono at 22050 Hz gives a block of 2 bytes
// and 44100 bytes a second; 16-bit stereo at 44100 Hz gives 4 and 176400.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits = 16) {
    const WORD align = static_cast<WORD>(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

class DirectSound : public ::testing::Test {
protected:
    void SetUp() override {
        tqds::SetVirtualOutput(true, false);
        ASSERT_EQ(DirectSoundCreate8(nullptr, &ds_, nullptr), DS_OK);
        ASSERT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override {
        // The pointer is null when creation failed in SetUp. Tests release their own buffers, so
        // this drops the device reference and the output must then be closed.
        if (ds_) ds_->Release();
        EXPECT_FALSE(tqds::IsOutputOpen());
    }

    IDirectSoundBuffer* Make(const WAVEFORMATEX& f, DWORD bytes, DWORD flags = kAll) {
        // The descriptor wants a pointer to a non-const format, hence the local copy, which has to
        // live just for the creation call.
        WAVEFORMATEX format = f;
        DSBUFFERDESC d{sizeof d, flags, bytes, 0, &format, {}};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        return b;
    }
    // Writes from the start of the buffer. The samples must not be longer than the buffer: only
    // the first part of the lock is copied, and it covers everything as long as nothing wraps.
    static void Fill(IDirectSoundBuffer* b, const std::vector<short>& samples) {
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        const DWORD bytes = static_cast<DWORD>(samples.size() * 2);
        ASSERT_EQ(b->Lock(0, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, samples.data(), n1);
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }
    // A mono sine of whole periods at the output rate.
    static std::vector<short> Sine(DWORD frames, double amplitude, double hz = 441.0, DWORD rate = 44100) {
        std::vector<short> s(frames);
        for (DWORD i = 0; i < frames; ++i) s[i] = static_cast<short>(std::lround(amplitude * std::sin(2 * kPi * hz * i / rate)));
        return s;
    }
    // Root mean square of one channel (0 left, 1 right) of interleaved stereo. `from` counts
    // frames, so from = 128 on channel 1 starts at index 257. A range with no frames gives 0.
    static double Rms(const std::vector<short>& out, int channel, size_t from = 0) {
        double sum = 0;
        size_t n = 0;
        for (size_t i = 2 * from + channel; i < out.size(); i += 2, ++n) sum += double(out[i]) * out[i];
        return n ? std::sqrt(sum / n) : 0;
    }

    IDirectSound8* ds_ = nullptr;
};

TEST_F(DirectSound, SineAtVolumeAndPanHasTheExpectedRmsPerChannel) {
    struct Case {
        LONG volume, pan;
        double left, right;  // gains
    };
    // Volume and pan are in hundredths of a decibel, so a gain is 10^(value / 2000): -600 gives
    // 10^-0.3, about 0.5. Positive pan lowers the left channel and negative pan the right, on top
    // of the volume. The lowest volume, -10000, must give true silence.
    const Case cases[] = {
        {0, 0, 1, 1},
        {-600, 0, std::pow(10, -0.3), std::pow(10, -0.3)},
        {0, 2000, std::pow(10, -1.0), 1},
        {-1197, -600, std::pow(10, -1197 / 2000.0), std::pow(10, -1197 / 2000.0) * std::pow(10, -0.3)},
        {-10000, 0, 0, 0},
    };
    const double amplitude = 16000;
    for (const Case& c : cases) {
        IDirectSoundBuffer* b = Make(Pcm(1, 44100), 4400 * 2);  // 44 whole periods
        Fill(b, Sine(4400, amplitude));
        // Set before Play, so the gain holds from the first frame. A change during play would
        // glide and spoil an RMS taken over the whole block.
        ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(b->SetPan(c.pan), DS_OK);
        ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        std::vector<short> out;
        tqds::RenderVirtual(4400, &out);
        // The RMS of a sine is its amplitude over the square root of 2: about 11314 here.
        const double expected = amplitude / std::sqrt(2.0);
        EXPECT_NEAR(Rms(out, 0), expected * c.left, 2.0) << c.volume << " " << c.pan;
        EXPECT_NEAR(Rms(out, 1), expected * c.right, 2.0) << c.volume << " " << c.pan;
        b->Release();
    }
}

TEST_F(DirectSound, OtherRatesAreResampledAndDuplicatesMixTogether) {
    // 22050 Hz at 220.5 Hz: the same tone at the output, played at half the source step.
    IDirectSoundBuffer* b = Make(Pcm(1, 22050), 2205 * 2);
    // At 100 source frames a period, 2205 frames are 22.05 periods. The odd bit of a period pulls
    // the RMS slightly under the ideal, which the tolerance of 20 takes in.
    Fill(b, Sine(2205, 10000, 220.5, 22050));
    IDirectSoundBuffer* dup = nullptr;
    ASSERT_EQ(ds_->DuplicateSoundBuffer(b, &dup), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(dup->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::vector<short> out;
    tqds::RenderVirtual(4410, &out);
    // Both play from position 0, so the tones are in phase and their amplitudes add: 20000, an RMS
    // of about 14142. The 4410 output frames use up the 2205 source frames once.
    EXPECT_NEAR(Rms(out, 0), 2 * 10000 / std::sqrt(2.0), 20.0);
    // The duplicate has its own cursor and volume; stopping the original leaves it playing.
    ASSERT_EQ(dup->SetVolume(-600), DS_OK);
    ASSERT_EQ(b->Stop(), DS_OK);
    out.clear();
    tqds::RenderVirtual(4410, &out);
    // The first 128 frames are left out because the new volume is reached by a glide. What remains
    // must be the duplicate alone, at about half amplitude.
    EXPECT_NEAR(Rms(out, 1, 128), std::pow(10, -0.3) * 10000 / std::sqrt(2.0), 20.0);
    DWORD status = 0;
    dup->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    dup->Release();
    b->Release();
}

TEST_F(DirectSound, VolumeStepsGlideInsteadOfJumping) {
    IDirectSoundBuffer* b = Make(Pcm(1, 44100), 4410 * 2);
    Fill(b, std::vector<short>(4410, 20000));  // a constant: the gain shows directly
    b->Play(0, 0, DSBPLAY_LOOPING);
    // Plays 10 ms at full volume first, so that the volume change below hits a buffer that is
    // already sounding.
    tqds::RenderVirtual(441);
    b->SetVolume(-10000);
    std::vector<short> out;
    tqds::RenderVirtual(441, &out);
    int biggestStep = 0;
    // Compares neighbouring frames of the left channel. A jump would show as a step of 20000;
    // staying under 200 a frame means the fall takes more than 100 frames.
    for (size_t i = 2; i < out.size(); i += 2) biggestStep = std::max(biggestStep, std::abs(out[i] - out[i - 2]));
    EXPECT_LT(biggestStep, 200);
    // The glide must also be over within these 441 frames, with the last sample at exactly zero.
    EXPECT_EQ(out.back(), 0);
    b->Release();
}

TEST_F(DirectSound, NotificationsFireAtSegmentEndsAndAtStop) {
    const DWORD bytes = 4410 * 2;  // 0.1 s mono
    IDirectSoundBuffer* b = Make(Pcm(1, 44100), bytes);
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), S_OK);
    // Auto-reset events: a successful wait clears the signal. That is why `stop` can be tested a
    // second time further down.
    HANDLE half = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE last = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Offsets are in bytes. Half is 4410, the start of frame 2205, and bytes - 1 is 8819, the
    // second byte of the last frame.
    const DSBPOSITIONNOTIFY positions[3] = {{bytes / 2, half}, {bytes - 1, last}, {DSBPN_OFFSETSTOP, stop}};
    ASSERT_EQ(notify->SetNotificationPositions(3, positions), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), DSERR_INVALIDCALL);  // not while playing
    // After 2204 frames the cursor is at byte 4408, short of 4410. One more frame brings it there
    // and the event fires, so the signal is exact to the frame.
    tqds::RenderVirtual(2204);
    EXPECT_EQ(WaitForSingleObject(half, 0), WAIT_TIMEOUT);
    tqds::RenderVirtual(1);
    EXPECT_EQ(WaitForSingleObject(half, 0), WAIT_OBJECT_0);
    // This makes 4409 frames in all: the cursor is at 8818, the start of the last frame, and byte
    // 8819 has not been passed.
    tqds::RenderVirtual(2204);
    EXPECT_EQ(WaitForSingleObject(last, 0), WAIT_TIMEOUT);
    DWORD play = 0, write = 0;
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, bytes - 2);
    // The one-shot end: the last position, the stop, a rewound cursor and no longer playing.
    tqds::RenderVirtual(10);
    EXPECT_EQ(WaitForSingleObject(last, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0);
    DWORD status = 1;
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);
    // Stop of a looping buffer signals the stop position too.
    b->Play(0, 0, DSBPLAY_LOOPING);
    // The cursor stops far short of the end, so the signal below can come only from the Stop call.
    tqds::RenderVirtual(100);
    b->Stop();
    EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0);
    notify->Release();
    b->Release();
    for (HANDLE h : {half, last, stop}) CloseHandle(h);
}

TEST_F(DirectSound, SilentBuffersMoveTheirCursorsAsSoundDoesAndWhatIsWrittenIsHeard) {
    // The mixer only moves a silent buffer's cursor; writes decide what counts as silent.
    auto write = [](IDirectSoundBuffer* b, DWORD offset, DWORD bytes, BYTE value, DWORD flags = 0) {
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(b->Lock(offset, bytes, &p1, &n1, &p2, &n2, flags), DS_OK);
        std::memset(p1, value, n1);
        if (p2) std::memset(p2, value, n2);
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    };
    // Renders and tells whether either channel has a nonzero sample. The callers' 4410 frames are
    // 0.1 s, a full turn of each buffer here, so even a few frames of sound are met wherever the
    // cursor starts.
    auto heard = [](DWORD frames) {
        std::vector<short> out;
        tqds::RenderVirtual(frames, &out);
        return Rms(out, 0) > 0 || Rms(out, 1) > 0;
    };
    struct Case {
        WAVEFORMATEX format;
        BYTE silence, sound;
    };
    // 8-bit samples are unsigned with their middle at 0x80, so a zero byte is silence in the
    // 16-bit formats but not in that one.
    const Case cases[] = {{Pcm(1, 22050), 0, 0x40}, {Pcm(2, 44100), 0, 0x40}, {Pcm(1, 11025, 8), 0x80, 0xC0}};
    for (const Case& c : cases) {
        const DWORD bytes = c.format.nAvgBytesPerSec / 10;
        IDirectSoundBuffer* quiet = Make(c.format, bytes);
        IDirectSoundBuffer* loud = Make(c.format, bytes);
        write(loud, 0, bytes, c.sound);
        ASSERT_EQ(quiet->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        ASSERT_EQ(loud->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        // For the 22050 Hz case this is 3888.5 source frames: once past the end at 2205 and on to
        // about 1683. The resampled position has to wrap in a silent buffer just as in a sounding
        // one.
        tqds::RenderVirtual(7777);  // past the end once, resampled or not
        DWORD quietAt = 0, loudAt = 0;
        quiet->GetCurrentPosition(&quietAt, nullptr);
        loud->GetCurrentPosition(&loudAt, nullptr);
        EXPECT_EQ(quietAt, loudAt) << c.format.nSamplesPerSec;
        loud->Stop();
        // The silent buffer is still playing, so this shows both that it adds nothing and that the
        // stopped one leaves no tail.
        EXPECT_FALSE(heard(4410)) << c.format.nSamplesPerSec;
        // Sound written into part of a silent buffer, silence written over all of it, and sound
        // again, across the wrap.
        write(quiet, bytes / 2, c.format.nBlockAlign * 8, c.sound);
        EXPECT_TRUE(heard(4410)) << c.format.nSamplesPerSec;
        write(quiet, 0, 0, c.silence, DSBLOCK_ENTIREBUFFER);
        EXPECT_FALSE(heard(4410)) << c.format.nSamplesPerSec;
        // Eight frames starting four before the end: four land at the end of the buffer and four
        // at its start, so both parts of the lock carry sound.
        write(quiet, bytes - c.format.nBlockAlign * 4, c.format.nBlockAlign * 8, c.sound);
        EXPECT_TRUE(heard(4410)) << c.format.nSamplesPerSec;
        // Silence over part of a buffer with sound leaves the rest of it sounding.
        write(loud, 0, bytes / 2, c.silence);
        // With the quiet buffer stopped, anything heard next has to come from the second half of
        // `loud`.
        ASSERT_EQ(quiet->Stop(), DS_OK);
        ASSERT_EQ(loud->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        EXPECT_TRUE(heard(4410)) << c.format.nSamplesPerSec;
        quiet->Release();
        loud->Release();
    }
}

TEST_F(DirectSound, LocksComeInTwoPartsAtTheWrap) {
    IDirectSoundBuffer* b = Make(Pcm(2, 44100), 4000);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Bytes 3000 to 4999 of a 4000-byte buffer: 1000 up to the end, then 1000 from the start.
    ASSERT_EQ(b->Lock(3000, 2000, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 1000u);
    EXPECT_EQ(n2, 1000u);
    std::memset(p1, 1, n1);
    std::memset(p2, 2, n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // Reads the result back in one piece. Byte 0 was written through the second part and holds 2;
    // byte 3999 came through the first and holds 1.
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, 4000u);
    EXPECT_EQ(static_cast<BYTE*>(p1)[0], 2);
    EXPECT_EQ(static_cast<BYTE*>(p1)[3999], 1);
    EXPECT_EQ(p2, nullptr);
    b->Unlock(p1, n1, p2, n2);
    // The same wrapping range with nowhere to put the second part is refused instead of being cut
    // short.
    EXPECT_EQ(b->Lock(3000, 2000, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    // An offset equal to the size is already outside; the last valid byte is 3999.
    EXPECT_EQ(b->Lock(4000, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    b->Release();
}

TEST_F(DirectSound, RangesControlsAndFormatsAreChecked) {
    IDirectSoundBuffer* b = Make(Pcm(1, 44100), 400);
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(-10000), DS_OK);
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(22050), DS_OK);
    DWORD f = 0;
    b->GetFrequency(&f);
    EXPECT_EQ(f, 22050u);
    EXPECT_EQ(b->SetCurrentPosition(400), DSERR_INVALIDPARAM);
    b->Release();
    // Made without control flags: even a volume of 0, which would change nothing, is refused, and
    // the notify interface is not offered.
    IDirectSoundBuffer* plain = Make(Pcm(1, 44100), 400, 0);
    EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
    void* n = nullptr;
    EXPECT_EQ(plain->QueryInterface(IID_IDirectSoundNotify, &n), E_NOINTERFACE);
    plain->Release();
    // The size is a whole number of blocks (600 / 6), so the channel count is what makes this
    // format unacceptable.
    WAVEFORMATEX odd = Pcm(3, 44100);
    DSBUFFERDESC d{sizeof d, 0, 600, 0, &odd, {}};
    IDirectSoundBuffer* none = nullptr;
    EXPECT_EQ(ds_->CreateSoundBuffer(&d, &none, nullptr), DSERR_BADFORMAT);
    // The primary buffer: one per device, format settable, never lockable.
    DSBUFFERDESC pd{sizeof pd, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
    IDirectSoundBuffer *p1 = nullptr, *p2 = nullptr;
    ASSERT_EQ(ds_->CreateSoundBuffer(&pd, &p1, nullptr), DS_OK);
    // The second call hands out the same object with a reference of its own, so both pointers are
    // released at the end.
    ASSERT_EQ(ds_->CreateSoundBuffer(&pd, &p2, nullptr), DS_OK);
    EXPECT_EQ(p1, p2);
    WAVEFORMATEX cd = Pcm(2, 44100);
    EXPECT_EQ(p1->SetFormat(&cd), DS_OK);
    WAVEFORMATEX got{};
    p1->GetFormat(&got, sizeof got, nullptr);
    EXPECT_EQ(got.nAvgBytesPerSec, 176400u);
    void* q = nullptr;
    DWORD qn = 0;
    // The device was set to DSSCL_PRIORITY, which allows setting the primary format but not
    // writing to the primary buffer.
    EXPECT_EQ(p1->Lock(0, 4, &q, &qn, nullptr, nullptr, 0), DSERR_PRIOLEVELNEEDED);
    p1->Release();
    p2->Release();
}

// Stands outside the fixture, whose SetUp requires a device to be created. The device count is
// read under both settings, which shows that the variable is looked at afresh on each call.
TEST(DirectSoundDevice, NoDeviceMeansNoDriver) {
    tqds::SetVirtualOutput(true, false);
    setenv("TQ_NO_AUDIO_DEVICE", "1", 1);
    IDirectSound8* ds = nullptr;
    EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(tqds::OpenOutputDeviceCount(), 0u);
    unsetenv("TQ_NO_AUDIO_DEVICE");
    EXPECT_EQ(tqds::OpenOutputDeviceCount(), 1u);
    tqds::CloseOutput();
}

// The buffer is half a second of a constant, looping, so the mix is the same value at whatever
// moment the device asks for samples.
TEST(DirectSoundDevice, SdlOutputPullsTheMixInRealTime) {
    // The test run sets SDL's dummy audio driver: a device that consumes samples in real time.
    tqds::SetVirtualOutput(false);
    IDirectSound8* ds = nullptr;
    if (DirectSoundCreate8(nullptr, &ds, nullptr) != DS_OK) GTEST_SKIP() << "no SDL audio driver";
    ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    WAVEFORMATEX f = Pcm(1, 44100);
    DSBUFFERDESC d{sizeof d, kAll, 44100, 0, &f, {}};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Starts at 0 and takes the whole buffer, so there is no second part and filling the first is
    // enough.
    b->Lock(0, 44100, &p1, &n1, &p2, &n2, 0);
    for (DWORD i = 0; i < n1 / 2; ++i) static_cast<short*>(p1)[i] = 12000;
    b->Unlock(p1, n1, p2, n2);
    b->Play(0, 0, DSBPLAY_LOOPING);
    DWORD play = 0;
    // Waits up to about 2 s for the device to take its first samples and leaves as soon as the
    // cursor moves.
    for (int i = 0; i < 200 && play == 0; ++i) {
        Sleep(10);
        b->GetCurrentPosition(&play, nullptr);
    }
    EXPECT_GT(play, 0u);
    EXPECT_GT(tqds::GetOutputStats().frames, 0u);
    // A constant at full volume and centre pan must come through unscaled, so the peak is exact.
    EXPECT_EQ(tqds::GetOutputStats().peak, 12000);
    b->Release();
    ds->Release();
    EXPECT_FALSE(tqds::IsOutputOpen());
}

}  // namespace
