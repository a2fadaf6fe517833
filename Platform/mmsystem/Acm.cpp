// The compression manager's one codec: PCM to PCM at the same rate, 8 or 16 bits, mono or stereo.
#include <msacm.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

namespace {

// Both formats are copied in when the stream opens, so the caller's structures need not outlive
// acmStreamOpen. The object's address doubles as the HACMSTREAM.
struct SStream {
    WAVEFORMATEX source, destination;
};

// Guards the set and the life of its streams: a pointer from Find holds good only while this is
// held.
std::mutex g_mutex;
std::set<SStream*>& Streams() {
    static std::set<SStream*> streams;
    return streams;
}

// A null format fails here. The block size must agree with the other fields (16-bit stereo: 2 * 16
// / 8 = 4), which also keeps it above zero for the divisions in acmStreamSize and
// acmStreamConvert.
bool PlainPcm(const WAVEFORMATEX* f) {
    return f && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
           (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8 &&
           f->nSamplesPerSec > 0;
}

// Compares the handle's value with the live streams before anything dereferences it, so a null or
// closed handle yields null. The caller holds g_mutex.
SStream* Find(HACMSTREAM handle) {
    auto* s = reinterpret_cast<SStream*>(handle);
    return Streams().count(s) ? s : nullptr;
}

// Brings both widths to the signed 16-bit scale. 8-bit PCM is unsigned around 128, so 0 becomes
// -32768, 128 becomes 0 and 255 becomes 32512.
int ReadSample(const BYTE* frame, const WAVEFORMATEX& f, int channel) {
    if (f.wBitsPerSample == 8) return (frame[channel] - 128) * 256;
    std::int16_t v;
    // Copied bytewise because the caller's buffer need not be aligned for 16-bit access.
    std::memcpy(&v, frame + 2 * channel, 2);
    return v;
}

void WriteSample(BYTE* frame, const WAVEFORMATEX& f, int channel, int v) {
    if (f.wBitsPerSample == 8) {
        // Keeps the high byte and moves the centre back to 128: 32512 >> 8 is 127, stored as 255,
        // so 8-bit samples survive the round trip unchanged.
        frame[channel] = static_cast<BYTE>((v >> 8) + 128);
    } else {
        const auto s = static_cast<std::int16_t>(v);
        std::memcpy(frame + 2 * channel, &s, 2);
    }
}

}  // namespace

MMRESULT acmMetrics(HACMOBJ object, UINT metric, LPVOID value) {
    if (!value) return MMSYSERR_INVALPARAM;
    if (object) return MMSYSERR_INVALHANDLE;
    DWORD v = 0;
    switch (metric) {
        case ACM_METRIC_COUNT_DRIVERS:
        case ACM_METRIC_COUNT_CODECS:
        case ACM_METRIC_COUNT_CONVERTERS: v = 1; break;
        case ACM_METRIC_COUNT_FILTERS: v = 0; break;
        case ACM_METRIC_MAX_SIZE_FORMAT: v = sizeof(WAVEFORMATEX); break;
        default: return MMSYSERR_NOTSUPPORTED;
    }
    std::memcpy(value, &v, sizeof v);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(LPHACMSTREAM stream, HACMDRIVER driver, LPWAVEFORMATEX source, LPWAVEFORMATEX destination,
                       LPWAVEFILTER filter, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
    if (driver) return MMSYSERR_INVALHANDLE;
    if (!source || !destination || filter || callback) return MMSYSERR_INVALPARAM;
    // Conversion runs entirely inside acmStreamConvert, so there is no asynchronous mode to offer.
    if (flags & ACM_STREAMOPENF_ASYNC) return MMSYSERR_INVALFLAG;
    if (!PlainPcm(source) || !PlainPcm(destination) || source->nSamplesPerSec != destination->nSamplesPerSec)
        return ACMERR_NOTPOSSIBLE;
    // A query ends before the stream pointer is checked, so it may pass null there; nothing is
    // allocated.
    if (flags & ACM_STREAMOPENF_QUERY) return MMSYSERR_NOERROR;
    if (!stream) return MMSYSERR_INVALPARAM;
    auto* s = new (std::nothrow) SStream{*source, *destination};
    if (!s) return MMSYSERR_NOMEM;
    std::lock_guard lock(g_mutex);
    Streams().insert(s);
    *stream = reinterpret_cast<HACMSTREAM>(s);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD) {
    std::lock_guard lock(g_mutex);
    SStream* s = Find(stream);
    if (!s) return MMSYSERR_INVALHANDLE;
    // Leaves the set before it is freed, under one lock, so a second close finds nothing and gets
    // MMSYSERR_INVALHANDLE.
    Streams().erase(s);
    delete s;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, LPDWORD output, DWORD flags) {
    if (!output) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(g_mutex);
    SStream* s = Find(stream);
    if (!s) return MMSYSERR_INVALHANDLE;
    // With the DESTINATION flag the input counts destination bytes and the answer is in source
    // bytes. Only whole frames count: from 8-bit mono to 16-bit stereo, 1000 bytes give 4000, and
    // asked the other way 4003 give 4003 / 4 * 1 = 1000.
    const DWORD in = flags & ACM_STREAMSIZEF_DESTINATION ? s->destination.nBlockAlign : s->source.nBlockAlign;
    const DWORD out = flags & ACM_STREAMSIZEF_DESTINATION ? s->source.nBlockAlign : s->destination.nBlockAlign;
    *output = input / in * out;
    return *output == 0 ? ACMERR_NOTPOSSIBLE : MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD) {
    if (!header || header->cbStruct < sizeof(ACMSTREAMHEADER) || !header->pbSrc || !header->pbDst)
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(g_mutex);
    if (!Find(stream)) return MMSYSERR_INVALHANDLE;
    // Preparing only marks the header; the buffers are first touched in acmStreamConvert, which
    // refuses a header without this mark.
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD) {
    if (!header) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(g_mutex);
    if (!Find(stream)) return MMSYSERR_INVALHANDLE;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    header->fdwStatus &= ~(ACMSTREAMHEADER_STATUSF_PREPARED | ACMSTREAMHEADER_STATUSF_DONE);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD) {
    if (!header) return MMSYSERR_INVALPARAM;
    SStream copy;
    {
        std::lock_guard lock(g_mutex);
        SStream* s = Find(stream);
        if (!s) return MMSYSERR_INVALHANDLE;
        // Works on a copy so that the lock is not held while samples are converted, and a close on
        // another thread cannot pull the formats away.
        copy = *s;
    }
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    const WAVEFORMATEX& in = copy.source;
    const WAVEFORMATEX& out = copy.destination;
    // The shorter buffer decides, in whole frames. For 16-bit mono to stereo, 10 source bytes hold
    // 5 frames and 16 destination bytes hold 4, so 4 are converted, using 8 and 16 bytes.
    const DWORD frames = std::min<DWORD>(header->cbSrcLength / in.nBlockAlign, header->cbDstLength / out.nBlockAlign);
    for (DWORD i = 0; i < frames; ++i) {
        const BYTE* src = header->pbSrc + i * in.nBlockAlign;
        BYTE* dst = header->pbDst + i * out.nBlockAlign;
        const int l = ReadSample(src, in, 0);
        // Mono input feeds both sides, so the average for mono output below gives back the same
        // sample.
        const int r = in.nChannels == 2 ? ReadSample(src, in, 1) : l;
        if (out.nChannels == 2) {
            WriteSample(dst, out, 0, l);
            WriteSample(dst, out, 1, r);
        } else {
            WriteSample(dst, out, 0, (l + r) / 2);
        }
    }
    header->cbSrcLengthUsed = frames * in.nBlockAlign;
    header->cbDstLengthUsed = frames * out.nBlockAlign;
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}
