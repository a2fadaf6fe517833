/*
 * Implements the sound buffers: their controls, cursors and notifications, and the mixing of their
 * samples into the output stage. A secondary buffer registers with the stage when created; the
 * stage then calls MixInto, which reads the shared sample data from a 32.32 fixed-point cursor,
 * resamples if needed and signals passed positions. Controls and mixing meet under the sample
 * data's mutex, which duplicates share. Calls by which an owner answers a notification end with
 * Touch, made after that mutex is released. The primary buffer holds only settings and is never
 * mixed.
 */
#include "Platform/dsound/SoundBuffer.h"

#include "Platform/dsound/AudioOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tqds {

namespace {

// Accepts mono or stereo, 8 or 16 bits. The block size must match, for example 2 channels of 16
// bits give 4, which also guarantees that later divisions by it never see zero.
bool ValidPcm(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// Turns hundredths of a decibel into a factor: -600 gives 10^-0.3, about 0.5. The minimum is made
// exactly zero, where the formula would leave a faint 0.00001.
float Amplitude(LONG hundredthsDb) {
    if (hundredthsDb <= DSBVOLUME_MIN) return 0.f;
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

// Fixed-point step through the source per output frame.
unsigned long long StepFor(DWORD rate) { return (static_cast<unsigned long long>(rate) << 32) / kOutputRate; }

// Reads one frame as floats in the 16-bit range. 8-bit samples are unsigned around 128, so 0
// becomes -32768, 128 becomes 0 and 255 becomes 32512. A mono sample goes to both sides.
template <int Bits, int Channels>
inline void Fetch(const BYTE* data, size_t frame, float& l, float& r) {
    if constexpr (Bits == 16) {
        std::int16_t s[Channels];
        std::memcpy(s, data + frame * 2 * Channels, sizeof s);
        l = s[0];
        r = Channels == 2 ? s[Channels - 1] : l;
    } else {
        const BYTE* s = data + frame * Channels;
        l = (s[0] - 128) * 256.f;
        r = Channels == 2 ? (s[Channels - 1] - 128) * 256.f : l;
    }
}

// Whether n bytes are all `silence`, eight at a time.
bool AllSilence(const BYTE* p, size_t n, BYTE silence) {
    // Repeats the silence byte in all eight places, so 0x80 becomes 0x8080808080808080 and any
    // differing byte leaves bits set after the xor.
    const std::uint64_t pattern = 0x0101010101010101ull * silence;
    std::uint64_t differ = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        differ |= word ^ pattern;
        // Looks at the result once in 4096 bytes: often enough to leave a buffer with sound early,
        // rarely enough to keep the loop cheap.
        if ((i & 4095) == 0 && differ) return false;
    }
    for (; i < n; ++i) differ |= p[i] ^ silence;
    return differ == 0;
}

// One uninterrupted stretch of mixing. MixRun writes back pos, gl and gr so that the next stretch
// continues from them; pos and step hold whole source frames in the upper 32 bits and the fraction
// in the lower.
struct SRun {
    float* out;
    DWORD count;
    const BYTE* data;
    size_t frames;
    unsigned long long pos, step;
    bool loop;
    float gl, gr, dl, dr;
    DWORD ramp;
};

// Mixes count output frames; the caller guarantees the source does not run past its end
// (except for the interpolation partner, which wraps or holds).
template <int Bits, int Channels, bool Resample>
void MixRun(SRun& run) {
    float* out = run.out;
    float gl = run.gl, gr = run.gr;
    unsigned long long pos = run.pos;
    DWORD i = 0;
    if constexpr (!Resample) {
        // Past the gain's glide the frames follow each other in the source: a loop the compiler
        // makes wide, with the same arithmetic per frame.
        if (run.ramp < run.count) {
            for (; i < run.ramp; ++i) {
                gl += run.dl;
                gr += run.dr;
                float l, r;
                Fetch<Bits, Channels>(run.data, static_cast<size_t>(pos >> 32), l, r);
                pos += 1ull << 32;
                out[2 * i] += l * gl;
                out[2 * i + 1] += r * gr;
            }
            // Biased so that first + i is the source frame: with the cursor at frame 500 after a
            // 128-frame glide, first is 372. The cursor has already moved i frames, so this cannot
            // go below zero.
            const size_t first = static_cast<size_t>(pos >> 32) - i;
#if defined(__SSE2__)
            if constexpr (Bits == 16 && Channels == 2) {
                const __m128 g = _mm_setr_ps(gl, gr, gl, gr);
                for (; i + 2 <= run.count; i += 2) {
                    const __m128i pair =
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(run.data + (first + i) * 4));
                    // Pairing each sample with itself puts it in the upper half of a 32-bit lane,
                    // and the arithmetic shift brings it down with its sign: 0xFFFE becomes
                    // 0xFFFEFFFE, then -2.
                    const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(pair, pair), 16);
                    const __m128 sum = _mm_add_ps(_mm_loadu_ps(out + 2 * i), _mm_mul_ps(_mm_cvtepi32_ps(wide), g));
                    _mm_storeu_ps(out + 2 * i, sum);
                }
            }
#endif
            // Does the odd last frame after the vector loop, or the whole rest for the other
            // formats.
            for (; i < run.count; ++i) {
                float l, r;
                Fetch<Bits, Channels>(run.data, first + i, l, r);
                out[2 * i] += l * gl;
                out[2 * i + 1] += r * gr;
            }
            run.gl = gl;
            run.gr = gr;
            // The glide has already moved pos by ramp frames, so only the remaining ones are
            // added.
            run.pos = pos + (static_cast<unsigned long long>(run.count - run.ramp) << 32);
            return;
        }
    }
    // Handles resampling, and unresampled runs that lie wholly within the glide.
    for (; i < run.count; ++i) {
        if (i < run.ramp) {
            gl += run.dl;
            gr += run.dr;
        }
        const size_t index = static_cast<size_t>(pos >> 32);
        float l, r;
        Fetch<Bits, Channels>(run.data, index, l, r);
        if constexpr (Resample) {
            // The lower 32 bits as a fraction: 0x80000000 gives 0.5, halfway between this frame
            // and the next. At exactly zero the second read is skipped.
            const float t = static_cast<float>(pos & 0xFFFFFFFFu) * (1.f / 4294967296.f);
            if (t != 0.f) {
                size_t next = index + 1;
                // Past the last frame a looping buffer blends towards its first frame, while a
                // one-shot blends with itself and so holds its value.
                if (next >= run.frames) next = run.loop ? 0 : index;
                float l2, r2;
                Fetch<Bits, Channels>(run.data, next, l2, r2);
                l += (l2 - l) * t;
                r += (r2 - r) * t;
            }
            pos += run.step;
        } else {
            pos += 1ull << 32;
        }
        out[2 * i] += l * gl;
        out[2 * i + 1] += r * gr;
    }
    run.gl = gl;
    run.gr = gr;
    run.pos = pos;
}

using MixFn = void (*)(SRun&);
// The format is chosen once per render, so the loops over frames carry no format tests.
MixFn PickMix(int bits, int channels, bool resample) {
    if (bits == 16) {
        if (channels == 2) return resample ? MixRun<16, 2, true> : MixRun<16, 2, false>;
        return resample ? MixRun<16, 1, true> : MixRun<16, 1, false>;
    }
    if (channels == 2) return resample ? MixRun<8, 2, true> : MixRun<8, 2, false>;
    return resample ? MixRun<8, 1, true> : MixRun<8, 1, false>;
}

}  // namespace

// The primary gets empty sample data, so the shared mutex exists and GetCaps reports zero bytes.
// It is not added to the stage.
CSoundBuffer* CSoundBuffer::CreatePrimary(DWORD flags) {
    auto* b = new (std::nothrow) CSoundBuffer;
    if (!b) return nullptr;
    b->primary_ = true;
    b->flags_ = flags;
    b->data_ = std::make_shared<SSoundData>();
    b->primaryFormat_ = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, kOutputRate, kOutputRate * 4, 4, 16, 0};
    return b;
}

HRESULT CSoundBuffer::CreateSecondary(const DSBUFFERDESC& desc, CSoundBuffer** out) {
    if (!desc.lpwfxFormat || desc.dwBufferBytes < DSBSIZE_MIN || desc.dwBufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    if (!ValidPcm(*desc.lpwfxFormat)) return DSERR_BADFORMAT;
    if (desc.dwBufferBytes % desc.lpwfxFormat->nBlockAlign != 0) return DSERR_INVALIDPARAM;
    auto* b = new (std::nothrow) CSoundBuffer;
    if (!b) return DSERR_OUTOFMEMORY;
    try {
        b->data_ = std::make_shared<SSoundData>();
        // Fresh buffers hold silence, which is 0x80 for unsigned 8-bit samples and zero for 16-bit
        // ones.
        b->data_->bytes.assign(desc.dwBufferBytes, desc.lpwfxFormat->wBitsPerSample == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
        delete b;
        return DSERR_OUTOFMEMORY;
    }
    b->data_->format = *desc.lpwfxFormat;
    b->data_->format.cbSize = 0;
    b->flags_ = desc.dwFlags;
    // Comes last, because the mixing thread can reach the buffer from here on and must find its
    // data and format in place.
    COutputStage::Get().Add(b);
    *out = b;
    return DS_OK;
}

// The copy shares the sample memory, so a write through either is heard in both. It takes over
// volume, pan and frequency but not the cursor or the playing state, and afterwards each has its
// own controls.
HRESULT CSoundBuffer::Duplicate(CSoundBuffer** out) {
    if (primary_) return DSERR_INVALIDCALL;
    auto* b = new (std::nothrow) CSoundBuffer;
    if (!b) return DSERR_OUTOFMEMORY;
    b->data_ = data_;
    b->flags_ = flags_;
    {
        std::lock_guard lock(data_->mutex);
        b->volume_ = volume_;
        b->pan_ = pan_;
        b->frequency_ = frequency_;
    }
    COutputStage::Get().Add(b);
    *out = b;
    return DS_OK;
}

HRESULT CSoundBuffer::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IDirectSoundBuffer || riid == IID_IDirectSoundBuffer8) {
        *object = static_cast<IDirectSoundBuffer8*>(this);
    } else if (riid == IID_IDirectSoundNotify) {
        // The notification interface is given only to secondary buffers created with the
        // position-notify flag.
        if (primary_ || !(flags_ & DSBCAPS_CTRLPOSITIONNOTIFY)) return E_NOINTERFACE;
        *object = static_cast<IDirectSoundNotify*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CSoundBuffer::Release() {
    const ULONG left = refs_.Drop();
    if (left == 0) {
        // Remove waits for a running mix, so it must come before the delete. Touch then frees a
        // virtual render waiting for this owner; the render shares the counter, which therefore
        // outlives the buffer.
        if (!primary_) COutputStage::Get().Remove(this);
        Touch();
        delete this;
    }
    return left;
}

HRESULT CSoundBuffer::GetCaps(LPDSBCAPS caps) {
    if (!caps || caps->dwSize < sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    caps->dwFlags = flags_ | (primary_ ? 0 : DSBCAPS_LOCSOFTWARE);
    caps->dwBufferBytes = static_cast<DWORD>(data_->bytes.size());
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

// A frequency of zero stands for the format's own rate. The caller holds the data mutex.
DWORD CSoundBuffer::RateLocked() const { return frequency_ ? frequency_ : data_->format.nSamplesPerSec; }

HRESULT CSoundBuffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
    if (primary_) {
        if (play) *play = 0;
        if (write) *write = 0;
        return DS_OK;
    }
    std::lock_guard lock(data_->mutex);
    const DWORD size = static_cast<DWORD>(data_->bytes.size());
    const DWORD align = data_->format.nBlockAlign;
    // The fraction of the cursor is dropped, so the position reported falls on a whole frame.
    const DWORD p = static_cast<DWORD>(pos_ >> 32) * align;
    if (play) *play = p;
    if (write) {
        // At 44100 Hz with 4-byte frames this is 441 frames, or 1764 bytes. The result wraps at
        // the buffer's end; a stopped buffer reports both cursors at the same place.
        const DWORD ahead = playing_ ? (RateLocked() / 100) * align : 0;  // 10 ms of safety
        *write = (p + ahead) % size;
    }
    return DS_OK;
}

HRESULT CSoundBuffer::GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) {
    const WAVEFORMATEX& f = primary_ ? primaryFormat_ : data_->format;
    // A null format asks for the size needed, which must then have somewhere to go. Otherwise a
    // short size gets a truncated copy.
    if (!format) {
        if (!written) return DSERR_INVALIDPARAM;
        *written = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    const DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
    std::memcpy(format, &f, n);
    if (written) *written = n;
    return DS_OK;
}

HRESULT CSoundBuffer::GetVolume(LPLONG volume) {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(data_->mutex);
    *volume = volume_;
    return DS_OK;
}

HRESULT CSoundBuffer::GetPan(LPLONG pan) {
    if (!pan) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(data_->mutex);
    *pan = pan_;
    return DS_OK;
}

HRESULT CSoundBuffer::GetFrequency(LPDWORD frequency) {
    if (!frequency) return DSERR_INVALIDPARAM;
    if (primary_ || !(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(data_->mutex);
    *frequency = RateLocked();
    return DS_OK;
}

HRESULT CSoundBuffer::GetStatus(LPDWORD status) {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard lock(data_->mutex);
    if (primary_) {
        *status = primaryPlaying_ ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
        return DS_OK;
    }
    *status = playing_ ? (DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0)) : 0;
    return DS_OK;
}

// Hands out pointers into the sample memory, in two parts when the range wraps: 300 bytes at
// offset 800 of a 1000-byte buffer give 200 at 800 and 100 at 0. The mutex is not held until
// Unlock, so mixing goes on while the caller writes.
HRESULT CSoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2, LPDWORD bytes2,
                           DWORD flags) {
    if (primary_) return DSERR_PRIOLEVELNEEDED;
    if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
    const DWORD size = static_cast<DWORD>(data_->bytes.size());
    // GetCurrentPosition takes the data mutex itself, so it is called before this method locks it.
    if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    const DWORD first = std::min(bytes, size - offset);
    if (first < bytes && (!part2 || !bytes2)) return DSERR_INVALIDPARAM;
    std::lock_guard lock(data_->mutex);
    *part1 = data_->bytes.data() + offset;
    *bytes1 = first;
    if (part2) *part2 = first < bytes ? data_->bytes.data() : nullptr;
    if (bytes2) *bytes2 = bytes - first;
    return DS_OK;
}

HRESULT CSoundBuffer::Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) {
    if (primary_) return DSERR_INVALIDCALL;
    if (!part1) return DSERR_INVALIDPARAM;
    {
        // Also orders the caller's writes before the mixer's next read.
        std::lock_guard lock(data_->mutex);
        NoteWrittenLocked(part1, bytes1, part2, bytes2);
    }
    Touch();
    return DS_OK;
}

// Keeps the silent flag in step with what was written; MixInto skips the arithmetic while it is
// set. It may be true only when every byte is silence, so unknown pointers clear it.
void CSoundBuffer::NoteWrittenLocked(const void* part1, DWORD bytes1, const void* part2, DWORD bytes2) {
    SSoundData& d = *data_;
    const BYTE silence = d.format.wBitsPerSample == 8 ? 0x80 : 0;
    const auto begin = reinterpret_cast<std::uintptr_t>(d.bytes.data());
    const size_t size = d.bytes.size();
    auto inside = [&](const void* p, DWORD n) {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        // Written as subtractions so that a huge length cannot wrap around and pass the test.
        return at >= begin && at - begin <= size && n <= size - (at - begin);
    };
    if (!inside(part1, bytes1) || (part2 && !inside(part2, bytes2))) {
        d.silent = false;  // pointers of the caller's own: nothing known
        return;
    }
    const DWORD written = bytes1 + (part2 ? bytes2 : 0);
    if (written >= size) {
        d.silent = AllSilence(d.bytes.data(), size, silence);
    } else if (d.silent) {
        // Only a silent buffer is looked at: one with sound would need all of it read again.
        d.silent = AllSilence(static_cast<const BYTE*>(part1), bytes1, silence) &&
                   (!part2 || AllSilence(static_cast<const BYTE*>(part2), bytes2, silence));
    }
}

HRESULT CSoundBuffer::Play(DWORD, DWORD, DWORD flags) {
    std::lock_guard lock(data_->mutex);
    if (primary_) {
        primaryPlaying_ = true;
        return DS_OK;
    }
    // A buffer starting from rest begins at its target gain; gliding from the gain of its last
    // sound would blur the attack. Play on a running buffer changes only the looping.
    if (!playing_) rampFromTarget_ = true;
    playing_ = true;
    // Lets MixInto pass over stopped buffers without taking their lock; playing_ stays the
    // deciding value.
    maybePlaying_.store(true, std::memory_order_release);
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

HRESULT CSoundBuffer::SetCurrentPosition(DWORD position) {
    if (primary_) return DSERR_INVALIDCALL;
    {
        std::lock_guard lock(data_->mutex);
        if (position >= data_->bytes.size()) return DSERR_INVALIDPARAM;
        // Rounds down to a whole frame: byte 10 with 4-byte frames gives frame 2. The fraction is
        // cleared.
        pos_ = static_cast<unsigned long long>(position / data_->format.nBlockAlign) << 32;
    }
    Touch();
    return DS_OK;
}

HRESULT CSoundBuffer::SetFormat(LPCWAVEFORMATEX format) {
    if (!primary_) return DSERR_INVALIDCALL;
    if (!format || !ValidPcm(*format)) return DSERR_BADFORMAT;
    std::lock_guard lock(data_->mutex);
    primaryFormat_ = *format;
    primaryFormat_.cbSize = 0;
    return DS_OK;
}

HRESULT CSoundBuffer::SetVolume(LONG volume) {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard lock(data_->mutex);
    // Takes effect at the next mix, which reads it in TargetGainsLocked and glides to the new
    // gain.
    volume_ = volume;
    return DS_OK;
}

HRESULT CSoundBuffer::SetPan(LONG pan) {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard lock(data_->mutex);
    pan_ = pan;
    return DS_OK;
}

HRESULT CSoundBuffer::SetFrequency(DWORD frequency) {
    if (primary_ || !(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(data_->mutex);
    frequency_ = frequency;
    return DS_OK;
}

// Leaves the cursor where it is, so a later Play continues from there. Stop events fire only if
// the buffer was playing; no render waits for them, hence the null list.
HRESULT CSoundBuffer::Stop() {
    {
        std::lock_guard lock(data_->mutex);
        if (primary_) {
            primaryPlaying_ = false;
            return DS_OK;
        }
        if (playing_) {
            playing_ = false;
            maybePlaying_.store(false, std::memory_order_relaxed);
            FireStopLocked(nullptr);
        }
    }
    Touch();
    return DS_OK;
}

HRESULT CSoundBuffer::SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) {
    if (count > 0 && !positions) return DSERR_INVALIDPARAM;
    std::lock_guard lock(data_->mutex);
    if (playing_) return DSERR_INVALIDCALL;
    const DWORD size = static_cast<DWORD>(data_->bytes.size());
    // The whole list is checked before the old one is replaced, so a bad entry changes nothing. A
    // count of zero clears the list.
    for (DWORD i = 0; i < count; ++i)
        if (!positions[i].hEventNotify || (positions[i].dwOffset != DSBPN_OFFSETSTOP && positions[i].dwOffset >= size))
            return DSERR_INVALIDPARAM;
    try {
        notify_.assign(positions, positions + count);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
}

// Fires offsets after fromByte up to and including toByte. For a run from 0 to 1764, offset 1764
// fires now and not again in the run that starts there. Offset 0 can never lie after fromByte, so
// it fires on the wrap.
void CSoundBuffer::FireLocked(DWORD fromByte, DWORD toByte, bool wrapped, std::vector<SFired>* fired) {
    for (const DSBPOSITIONNOTIFY& n : notify_) {
        if (n.dwOffset == DSBPN_OFFSETSTOP) continue;
        if ((n.dwOffset > fromByte && n.dwOffset <= toByte) || (wrapped && n.dwOffset == 0)) {
            SetEvent(n.hEventNotify);
            // The count is read while the data mutex is held. An owner answering through Unlock
            // needs that mutex before its Touch, so its answer shows as a change from the value
            // stored here.
            if (fired) fired->push_back({n.hEventNotify, activity_, activity_->load()});
        }
    }
}

void CSoundBuffer::FireStopLocked(std::vector<SFired>* fired) {
    for (const DSBPOSITIONNOTIFY& n : notify_) {
        if (n.dwOffset != DSBPN_OFFSETSTOP) continue;
        SetEvent(n.hEventNotify);
        if (fired) fired->push_back({n.hEventNotify, activity_, activity_->load()});
    }
}

// Pan only lowers the far side: -600 keeps the left full and halves the right. The gains are kept
// until volume or pan changes, which saves the powers on each render. A control the buffer was not
// created with counts as zero.
void CSoundBuffer::TargetGainsLocked(float* left, float* right) {
    const LONG volume = flags_ & DSBCAPS_CTRLVOLUME ? volume_ : 0;
    const LONG pan = flags_ & DSBCAPS_CTRLPAN ? pan_ : 0;
    if (volume != gainsVolume_ || pan != gainsPan_) {
        const float vol = Amplitude(volume);
        gainsLeft_ = vol * (pan > 0 ? Amplitude(-pan) : 1.f);
        gainsRight_ = vol * (pan < 0 ? Amplitude(pan) : 1.f);
        gainsVolume_ = volume;
        gainsPan_ = pan;
    }
    *left = gainsLeft_;
    *right = gainsRight_;
}

void CSoundBuffer::MixInto(float* out, DWORD frames, std::vector<SFired>* fired) {
    // A buffer that Play starts meanwhile joins at the next mix, as if it had started just after it.
    if (!maybePlaying_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(data_->mutex);
    // The flag above was read without the lock, so a Stop may have come between; this test
    // decides.
    if (!playing_) return;
    const WAVEFORMATEX& f = data_->format;
    const size_t total = data_->bytes.size() / f.nBlockAlign;
    const DWORD rate = RateLocked();
    const bool resample = rate != kOutputRate;
    // A 22050 Hz source on the 44100 Hz output steps half a frame, 0x80000000, per output frame.
    const unsigned long long step = resample ? StepFor(rate) : 1ull << 32;
    const unsigned long long end = static_cast<unsigned long long>(total) << 32;
    const MixFn mix = PickMix(f.wBitsPerSample, f.nChannels, resample);

    float targetLeft, targetRight;
    TargetGainsLocked(&targetLeft, &targetRight);
    if (rampFromTarget_) {
        gainLeft_ = targetLeft;
        gainRight_ = targetRight;
        rampFromTarget_ = false;
    }
    // Gain changes glide over the first 128 frames of a render, so volume steps do not click.
    const DWORD ramp = std::min<DWORD>(frames, 128);
    SRun run{};
    run.data = data_->bytes.data();
    run.frames = total;
    run.step = step;
    run.loop = looping_;
    run.gl = gainLeft_;
    run.gr = gainRight_;
    run.dl = (targetLeft - gainLeft_) / static_cast<float>(ramp);
    run.dr = (targetRight - gainRight_) / static_cast<float>(ramp);
    const DWORD align = f.nBlockAlign;
    DWORD done = 0;
    while (done < frames && playing_) {
        const unsigned long long left = end - pos_;
        // Output frames until the cursor reaches the end, rounded up: 5 source frames left at a
        // step of 2 give 3. Each run thus ends at the source's end or at the request's, and MixRun
        // needs no end test for its own frame.
        const unsigned long long fit = (left + step - 1) / step;
        const DWORD count = static_cast<DWORD>(std::min<unsigned long long>(frames - done, fit));
        const DWORD fromByte = static_cast<DWORD>(pos_ >> 32) * align;
        run.out = out + 2 * done;
        run.count = count;
        run.pos = pos_;
        // The glide carries over a loop point: if the first run took 100 frames, the next still
        // has 28 to go.
        run.ramp = done < ramp ? ramp - done : 0;
        if (data_->silent)
            run.pos += count * step;  // adds nothing: the cursor moves as the mix would move it
        else
            mix(run);
        pos_ = run.pos;
        done += count;
        if (pos_ >= end) {
            FireLocked(fromByte, static_cast<DWORD>(total * align), looping_, fired);
            if (looping_) {
                // Keeps the overshoot, so the loop stays in time: passing an end at frame 10 with
                // the cursor at 10.5 resumes at 0.5.
                pos_ -= end;
            } else {
                // A one-shot rewinds, so the next Play starts from the beginning. Its stop events
                // follow the position events of the last run.
                pos_ = 0;
                playing_ = false;
                maybePlaying_.store(false, std::memory_order_relaxed);
                FireStopLocked(fired);
            }
        } else {
            FireLocked(fromByte, static_cast<DWORD>(pos_ >> 32) * align, false, fired);
        }
    }
    // Sets the gains to the exact targets, dropping the rounding of the summed steps. This also
    // covers silent runs, which skip the glide, and a buffer that ended before the glide did.
    gainLeft_ = targetLeft;
    gainRight_ = targetRight;
}

}  // namespace tqds
