/*
 * Exercises the Windows mixer and audio compression calls against a software model, checking
 * return codes, reported structures and rendered samples. The mixer tests reset the model first,
 * open a handle, find a line, then find its controls by type, and read or write values through the
 * control ids. Volume and mute are judged by what a looping DirectSound buffer yields when the
 * virtual output is rendered, so mixer state and sound output are tested as one path. The
 * compression test follows one stream through open, size, prepare, convert, unprepare and close.
 */
#include <dsound.h>
#include <gtest/gtest.h>
#include <mmsystem.h>
#include <msacm.h>

#include <cstring>
#include <vector>

#include "Platform/dsound/AudioOutput.h"
#include "Platform/mmsystem/MixerModel.h"

namespace {

// The handle is passed where the API expects a generic mixer object, so calls that use this cast
// also pass MIXER_OBJECTF_HMIXER to say which kind it is.
HMIXEROBJ Obj(HMIXER m) { return reinterpret_cast<HMIXEROBJ>(m); }

// Asks for exactly one control by type, so the array is the single struct c and cbmxctrl is its
// size. A failed lookup is recorded but does not stop the caller.
DWORD ControlOf(HMIXER m, DWORD lineId, DWORD type) {
    MIXERCONTROLA c{};
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = lineId;
    lc.dwControlType = type;
    lc.cControls = 1;
    lc.cbmxctrl = sizeof c;
    lc.pamxctrl = &c;
    EXPECT_EQ(mixerGetLineControlsA(Obj(m), &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE), 0u);
    return c.dwControlID;
}

// Sends the same value once per channel. With channels at 1 the mixer applies that value to the
// whole line. The result is returned unchecked so that callers can also test for refusals.
MMRESULT SetValue(HMIXER m, DWORD control, DWORD channels, DWORD value) {
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> v(channels, {value});
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = control;
    d.cChannels = channels;
    d.cbDetails = sizeof v[0];
    d.paDetails = v.data();
    return mixerSetControlDetails(Obj(m), &d, MIXER_OBJECTF_HMIXER);
}

TEST(Mixer, DefaultDeviceShowsTheStageAsSpeakersWithWaveSynthAndCd) {
    tqmm::ResetMixerModel();
    ASSERT_EQ(mixerGetNumDevs(), 1u);
    MIXERCAPSA caps{};
    ASSERT_EQ(mixerGetDevCapsA(0, &caps, sizeof caps), 0u);
    EXPECT_EQ(caps.cDestinations, 1u);
    HMIXER m = nullptr;
    ASSERT_EQ(mixerOpen(&m, 0, 0, 0, MIXER_OBJECTF_MIXER), 0u);
    MIXERLINEA dest{};
    dest.cbStruct = sizeof dest;
    ASSERT_EQ(mixerGetLineInfoA(Obj(m), &dest, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION), 0u);
    EXPECT_EQ(dest.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    ASSERT_EQ(dest.cConnections, 3u);
    EXPECT_EQ(dest.cControls, 2u);
    // Sources are queried by index, so this order is part of what is checked.
    const DWORD types[3] = {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER,
                            MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC};
    for (DWORD s = 0; s < 3; ++s) {
        MIXERLINEA src{};
        src.cbStruct = sizeof src;
        src.dwSource = s;
        ASSERT_EQ(mixerGetLineInfoA(Obj(m), &src, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE), 0u);
        EXPECT_EQ(src.dwComponentType, types[s]);
        std::vector<MIXERCONTROLA> controls(src.cControls);
        // The third field, a control id or type, is ignored for an ALL query; cControls must equal
        // the line's own count.
        MIXERLINECONTROLSA lc{sizeof lc, src.dwLineID, {0}, src.cControls, sizeof(MIXERCONTROLA), controls.data()};
        ASSERT_EQ(mixerGetLineControlsA(Obj(m), &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL), 0u);
        EXPECT_EQ(controls[0].dwControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);
        EXPECT_EQ(controls[0].Bounds.dwMaximum, 0xFFFFu);
        EXPECT_EQ(controls[1].dwControlType, MIXERCONTROL_CONTROLTYPE_MUTE);
    }
    MIXERLINEA bad{};
    bad.cbStruct = sizeof bad;
    // Valid source indexes are 0 to 2, so 3 is the first one past the end.
    bad.dwSource = 3;
    EXPECT_EQ(mixerGetLineInfoA(Obj(m), &bad, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE), MIXERR_INVALLINE);
    EXPECT_EQ(mixerClose(m), 0u);
    EXPECT_EQ(tqmm::OpenMixerHandles(), 0);
}

TEST(Mixer, WaveVolumeAndMuteSetTheProgramsOwnOutput) {
    tqmm::ResetMixerModel();
    tqds::SetVirtualOutput(true, false);
    IDirectSound8* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    // 882 bytes are 441 mono 16-bit samples, 10 ms at 44100 Hz.
    DSBUFFERDESC d{sizeof d, 0, 882, 0, &f, {}};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    void *p1, *p2;
    DWORD n1, n2;
    b->Lock(0, 882, &p1, &n1, &p2, &n2, 0);
    // A constant level makes any output sample a direct reading of the gain.
    for (DWORD i = 0; i < 441; ++i) static_cast<short*>(p1)[i] = 20000;
    b->Unlock(p1, n1, p2, n2);
    // Looping keeps the sound running into the second render, so the silence expected there comes
    // from the mute and not from the buffer's end.
    b->Play(0, 0, DSBPLAY_LOOPING);

    HMIXER m = nullptr;
    ASSERT_EQ(mixerOpen(&m, 0, 0, 0, 0), 0u);
    MIXERLINEA wave{};
    wave.cbStruct = sizeof wave;
    wave.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    ASSERT_EQ(mixerGetLineInfoA(Obj(m), &wave, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE), 0u);
    const DWORD volume = ControlOf(m, wave.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME);
    const DWORD mute = ControlOf(m, wave.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE);
    ASSERT_EQ(SetValue(m, volume, 1, 0x8000), 0u);  // one value for every channel
    std::vector<short> out;
    tqds::RenderVirtual(441, &out);
    // 20000 * 32768 / 65535 is 10000 in integer arithmetic; the tolerance of 1 allows for
    // rounding.
    EXPECT_NEAR(out.back(), 20000 * 0x8000 / 0xFFFF, 1);
    EXPECT_EQ(out[out.size() - 2], out.back());
    // Reading back: both channels hold the value.
    DWORD values[2] = {};
    MIXERCONTROLDETAILS get{sizeof get, volume, 2, {nullptr}, sizeof(DWORD), values};
    ASSERT_EQ(mixerGetControlDetailsA(Obj(m), &get, MIXER_OBJECTF_HMIXER), 0u);
    EXPECT_EQ(values[0], 0x8000u);
    EXPECT_EQ(values[1], 0x8000u);
    ASSERT_EQ(SetValue(m, mute, 1, 1), 0u);
    out.clear();
    tqds::RenderVirtual(441, &out);
    EXPECT_EQ(out.back(), 0);
    // One above the control's maximum of 0xFFFF.
    EXPECT_EQ(SetValue(m, volume, 2, 0x10000), MIXERR_INVALVALUE);
    mixerClose(m);
    // The model outlives this test, so the halved volume and the mute must not carry over.
    tqmm::ResetMixerModel();
    b->Release();
    ds->Release();
}

TEST(Acm, OneCodecConvertsPcmOfTheSameRate) {
    DWORD codecs = 0;
    ASSERT_EQ(acmMetrics(nullptr, ACM_METRIC_COUNT_CODECS, &codecs), 0u);
    EXPECT_EQ(codecs, 1u);
    WAVEFORMATEX mono8{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
    WAVEFORMATEX stereo16{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    WAVEFORMATEX other{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    HACMSTREAM s = nullptr;
    // The rates differ, 22050 against 44100, and this converter does not resample.
    EXPECT_EQ(acmStreamOpen(&s, nullptr, &mono8, &other, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    ASSERT_EQ(acmStreamOpen(&s, nullptr, &mono8, &stereo16, nullptr, 0, 0, 0), 0u);
    DWORD size = 0;
    ASSERT_EQ(acmStreamSize(s, 4, &size, ACM_STREAMSIZEF_SOURCE), 0u);
    // 4 source bytes are 4 mono frames, and each becomes 4 bytes of 16-bit stereo.
    EXPECT_EQ(size, 16u);
    BYTE src[4] = {128, 255, 0, 192};
    BYTE dst[16] = {};
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = src;
    h.cbSrcLength = 4;
    h.pbDst = dst;
    h.cbDstLength = 16;
    // Converting before the header is prepared must be refused.
    EXPECT_EQ(acmStreamConvert(s, &h, 0), ACMERR_UNPREPARED);
    ASSERT_EQ(acmStreamPrepareHeader(s, &h, 0), 0u);
    ASSERT_EQ(acmStreamConvert(s, &h, ACM_STREAMCONVERTF_BLOCKALIGN), 0u);
    EXPECT_EQ(h.cbSrcLengthUsed, 4u);
    EXPECT_EQ(h.cbDstLengthUsed, 16u);
    short pcm[8];
    std::memcpy(pcm, dst, sizeof pcm);
    // 8-bit PCM is unsigned around 128, so each sample becomes (s - 128) * 256, written to left
    // and right: 192 gives 64 * 256 twice.
    const short expected[8] = {0, 0, 127 * 256, 127 * 256, -32768, -32768, 64 * 256, 64 * 256};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pcm[i], expected[i]) << i;
    EXPECT_EQ(acmStreamUnprepareHeader(s, &h, 0), 0u);
    EXPECT_EQ(acmStreamClose(s, 0), 0u);
    EXPECT_EQ(acmStreamClose(s, 0), MMSYSERR_INVALHANDLE);
}

}  // namespace
