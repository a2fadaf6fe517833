/*
 * Plays Ogg Vorbis sounds from a sound archive through a DirectSound buffer, and exports single
 * entries as WAV files. OpenFile finds the entry, Prepare opens the decoder on that stretch of the
 * file and fills the buffer, and Play sets the notifications and starts the thread. Sounds under
 * two seconds are decoded whole; longer ones run through a ring of ten segments that StreamThread
 * refills as they are played. The decoder reads through m_source and closes its file. The
 * streaming thread also releases the sound when it stops, so the buffer pointers are tested and
 * used under Lock().
 */
#include "Lib/dx/OV.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <new>

#include "Lib/app/TraceLog.h"
#include "Lib/dx/WaveFileFormat.h"
#include "Lib/dx/SoundArchiveFormat.h"
#include "Platform/win32/PathMap.h"

// open is set only once ov_open_callbacks has succeeded and tells Release whether there is a
// decoder to clear.
struct SVorbisState {
    OggVorbis_File file;
    bool open = false;
};

namespace {

// Assembles the value low byte first, whatever the machine's own order: 01 02 00 00 gives 513. A
// short read leaves *out unchanged.
bool ReadU32(std::FILE* f, DWORD* out) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    *out = b[0] | b[1] << 8 | b[2] << 16 | static_cast<DWORD>(b[3]) << 24;
    return true;
}

// The decoder sees only the content: reads stop at its end, seeks and tells count from its start.
size_t ReadContent(void* buffer, size_t size, size_t count, void* user) {
    auto* s = static_cast<SoundSource*>(user);
    const long at = std::ftell(s->file);
    const long end = static_cast<long>(s->offset) + static_cast<long>(s->size);
    if (at < 0 || size == 0) return 0;
    // With content at offset 40 and size 100, the end is 140; at position 130 a request for 4096
    // single bytes is cut to 10. At the end the count becomes 0, which the decoder takes as end of
    // file, so it never runs into the next entry.
    const size_t left = at >= end ? 0 : static_cast<size_t>(end - at);
    count = std::min(count, left / size);
    return std::fread(buffer, size, count, s->file);
}

// From the end the offset counts forwards (end + offset), as fseek's SEEK_END does.
int SeekContent(void* user, ogg_int64_t offset, int origin) {
    auto* s = static_cast<SoundSource*>(user);
    long target;
    switch (origin) {
        case SEEK_SET: target = static_cast<long>(s->offset + offset); break;
        // A relative move is the same in file and content positions, so it needs no conversion.
        case SEEK_CUR: return std::fseek(s->file, static_cast<long>(offset), SEEK_CUR);
        case SEEK_END: target = static_cast<long>(s->offset + s->size + offset); break;
        default: return -1;
    }
    return std::fseek(s->file, target, SEEK_SET);
}

// Together with SeekContent this lets the decoder measure the content: for offset 40 and size 100,
// a seek to the end lands on 140 and is told as 100.
long TellContent(void* user) {
    auto* s = static_cast<SoundSource*>(user);
    return std::ftell(s->file) - static_cast<long>(s->offset);
}

// Clearing the pointer tells Release that the file is already closed, so it is not closed twice.
int CloseContent(void* user) {
    auto* s = static_cast<SoundSource*>(user);
    const int r = s->file ? std::fclose(s->file) : 0;
    s->file = nullptr;
    return r;
}

// Seeking and telling make the stream seekable, which ov_pcm_total in SetupFormat and ov_pcm_seek
// in Decode require.
const ov_callbacks kCallbacks = {&ReadContent, &SeekContent, &CloseContent, &TellContent};
// Read straight through, page by page: a damaged page is reported where it lies rather than
// making the opening search for links end the stream before its first sample.
const ov_callbacks kStreamCallbacks = {&ReadContent, nullptr, &CloseContent, nullptr};

}  // namespace

// Fills the source from entry index: size, offset, loop start and length, in that order. It writes
// these fields only when every check has passed, and on failure leaves the open file for the
// caller to close.
int ReadSoundArchiveEntry(SoundSource* source, DWORD index) {
    DWORD version = 0, entry[4] = {};
    if (!ReadU32(source->file, &version) || version != SoundArchive::kVersion) return -1;
    for (DWORD& v : entry)
        if (!ReadU32(source->file, &v)) return -1;
    // The number of entries is derived from where the first entry's content begins, so entry 0 is
    // read before the index can be checked.
    const DWORD offset0 = entry[1];
    if (offset0 < SoundArchive::kHeaderBytes || index >= SoundArchive::EntryCount(offset0)) return -1;
    if (std::fseek(source->file, static_cast<long>(SoundArchive::kHeaderBytes + SoundArchive::kEntryBytes * index),
                   SEEK_SET) != 0)
        return -1;
    for (DWORD& v : entry)
        if (!ReadU32(source->file, &v)) return -1;
    // The decoder is shown the content as a stream of its own: one running past the file's end
    // had it look for its last page through gigabytes that are not there.
    if (std::fseek(source->file, 0, SEEK_END) != 0) return -1;
    const long fileSize = std::ftell(source->file);
    // Added in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and pass
    // the test.
    if (fileSize < 0 || std::uint64_t{entry[1]} + entry[0] > static_cast<std::uint64_t>(fileSize)) return -1;
    source->size = entry[0];
    source->offset = entry[1];
    source->loopStart = entry[2];
    source->length = entry[3];
    return 0;
}

COV::COV() : m_vf(new SVorbisState) {}

COV::~COV() = default;

// Expects no sound to be open, since m_source is overwritten without closing its file. Returns 0
// with the buffer filled and ready for Play, or -1.
int COV::OpenFile(const char* path, DWORD index) {
    if (!path) return -1;
    m_source = SoundSource{};
    m_source.file = std::fopen(tqwin::ToHostPath(path).c_str(), "rb");
    if (!m_source.file) return -1;
    if (ReadSoundArchiveEntry(&m_source, index) != 0) {
        std::fclose(m_source.file);
        m_source.file = nullptr;
        return -1;
    }
    return Prepare();
}

int COV::Prepare() {
    // The file must stand at the content's start, because the decoder begins reading at the
    // current position. The decoder keeps the address of m_source, which therefore has to stay in
    // place while the stream is open.
    if (std::fseek(m_source.file, static_cast<long>(m_source.offset), SEEK_SET) != 0 ||
        ov_open_callbacks(&m_source, &m_vf->file, nullptr, 0, kCallbacks) != 0) {
        // A refused stream: libvorbisfile leaves the source to its caller.
        if (m_source.file) std::fclose(m_source.file);
        m_source.file = nullptr;
        return -1;
    }
    m_vf->open = true;
    WAVEFORMATEX format{};
    if (SetupFormat(&format, m_bLoopRequest != 0) != 0 || !CreateBuffer(&format)) {
        Release();
        return -1;
    }
    m_bEnd = false;
    // Fills the buffer before playback. A ring gets all ten segments, with silence after the
    // sound's end, which brings the write cursor back to 0, the first segment to be played and
    // refilled. A whole sound stops at its end.
    for (int i = 0; i < 10; ++i) {
        if (m_bEnd) {
            if (m_bWhole) break;
            std::memset(m_decode.get(), m_bySilence, m_dwSegmentBytes);
            if (Write(m_decode.get(), m_dwSegmentBytes) != 0) break;
            continue;
        }
        const int r = Decode();
        if (r < 0) {
            Release();
            return -1;
        }
        if (r == 0) {
            ++m_nQueued;
        } else {
            m_bEnd = true;
            // A sound ending exactly on a segment boundary reports its end with an empty segment,
            // which is not counted as queued sound.
            if (m_dwFilled > 0) ++m_nQueued;
        }
        // The buffer of a whole sound is exactly as long as the sound, so the last piece is
        // written without its silent tail; a full segment would wrap and overwrite the beginning.
        // With 12000 bytes and segments of 8820, the second write is 3180 bytes.
        const DWORD bytes = m_bWhole && r == 1 ? m_dwFilled : m_dwSegmentBytes;
        if (Write(m_decode.get(), bytes) != 0) {
            Release();
            return -1;
        }
        if (m_bWhole && m_bEnd) break;
    }
    return 0;
}

// Chooses between whole and ring playback and resets the counters, cursor and loop state that
// Decode, Write and StreamThread share. Only mono and stereo are accepted, and the output is
// 16-bit PCM.
int COV::SetupFormat(WAVEFORMATEX* format, bool loop) {
    vorbis_info* info = ov_info(&m_vf->file, -1);
    if (!info || info->channels < 1 || info->channels > 2) return -1;
    const WORD channels = static_cast<WORD>(info->channels);
    const DWORD rate = static_cast<DWORD>(info->rate);
    *format = WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, 2u * channels * rate, static_cast<WORD>(2 * channels), 16, 0};
    m_bLoop = loop;
    m_nPlayed = m_nQueued = 0;
    m_bySilence = 0;
    m_dwWriteCursor = 0;
    m_dwCarry = m_dwFilled = 0;
    // The archive's length counts in sample frames and takes precedence; zero means the stream is
    // asked instead.
    ogg_int64_t length = m_source.length ? m_source.length : ov_pcm_total(&m_vf->file, -1);
    if (length < 0) return -1;
    // 0.2 s of sound. At 22050 Hz stereo that is 2 * 88200 / 10 = 17640 bytes; at 11027 Hz stereo
    // the division gives 8821, which the next step lowers to 8820.
    m_dwSegmentBytes = 2 * format->nAvgBytesPerSec / 10;
    // The segment must hold whole frames: rates whose 0.2 s is no whole frame count are shortened.
    m_dwSegmentBytes -= m_dwSegmentBytes % format->nBlockAlign;
    if (length < 2 * static_cast<ogg_int64_t>(rate)) {
        m_bWhole = true;
        m_nSegments = 0;
        m_dwBufferBytes = static_cast<DWORD>(length) * channels * 2;
        // An empty sound is refused here; Write also divides by this size.
        if (m_dwBufferBytes == 0) return -1;
        m_dwWholeLeft = m_dwBufferBytes;
    } else {
        m_bWhole = false;
        m_nSegments = 10;
        m_dwBufferBytes = 10 * m_dwSegmentBytes;
    }
    m_dwDecodeSegment = m_dwSegmentBytes;
    m_decode.reset(new (std::nothrow) BYTE[m_dwSegmentBytes + 4096]);
    m_loop = {};
    m_bKeep = m_bReplay = false;
    m_passBytes = 0;
    m_loopAt = 0;
    const ogg_int64_t total = ov_pcm_total(&m_vf->file, -1);
    // Prepares a copy of the decoded loop, so later passes need neither seek nor decoder. The
    // stream's own total is used because a ring decodes to the stream's end. With 100000 stereo
    // frames and loop start 20000, m_loopFrom is 80000 and m_loopBytes 320000. The comparison also
    // keeps that subtraction from wrapping.
    if (m_bLoop && !m_bWhole && total > static_cast<ogg_int64_t>(m_source.loopStart)) {
        m_loopFrom = std::uint64_t{m_source.loopStart} * format->nBlockAlign;
        m_loopBytes = static_cast<std::uint64_t>(total) * format->nBlockAlign - m_loopFrom;
        if (m_loopBytes <= kKeptLoopBytes) {
            try {
                // Reserving everything now means that running out of memory shows up here, where
                // it is caught, and not in ReadDecoded during playback.
                m_loop.reserve(static_cast<std::size_t>(m_loopBytes));
                m_bKeep = true;
            } catch (const std::bad_alloc&) {
                // Decoded again each pass, as without the copy.
            }
        }
    }
    return m_decode ? 0 : -1;
}

// Delivers up to want bytes from the kept loop or from the decoder. Both give 0 at their end, so
// Decode handles the two alike; a negative result comes only from the decoder.
long COV::ReadDecoded(char* to, long want) {
    if (m_bReplay) {
        const std::size_t n = std::min(static_cast<std::size_t>(want), m_loop.size() - m_loopAt);
        std::memcpy(to, m_loop.data() + m_loopAt, n);
        m_loopAt += n;
        return static_cast<long>(n);
    }
    int section = 0;
    const long got = ov_read(&m_vf->file, to, want, 0, 2, 1, &section);
    if (m_bKeep && got > 0) {
        const std::uint64_t end = m_passBytes + static_cast<std::uint64_t>(got);
        // Only bytes from the loop start on are kept. With m_loopFrom 80000, m_passBytes 78000 and
        // 4096 bytes read, end is 82096 and the last 2096 bytes are appended.
        if (end > m_loopFrom) {
            const std::uint64_t from = std::max(m_passBytes, m_loopFrom);
            if (end - m_loopFrom > m_loopBytes) {
                // More than the stream's length said: decoded each pass instead.
                m_bKeep = false;
                m_loop = {};
            } else {
                m_loop.insert(m_loop.end(), to + (from - m_passBytes), to + got);
            }
        }
        m_passBytes = end;
    }
    return got;
}

// Fills one segment in m_decode. Returns 0 for a full segment, 1 when the sound has ended, with
// silence behind the m_dwFilled bytes, and -1 on a decoding or seek error.
int COV::Decode() {
    BYTE* buffer = m_decode.get();
    if (m_dwCarry) std::memmove(buffer, buffer + m_dwDecodeSegment, m_dwCarry);
    m_dwFilled = m_dwCarry;
    m_dwCarry = 0;
    const DWORD segment = m_dwDecodeSegment;
    // A whole sound takes only its length, even when its stream runs longer.
    const DWORD limit = m_bWhole ? std::min(segment, m_dwWholeLeft) : segment;
    // ov_read usually hands out less than asked for, so it is called until the segment is full.
    while (m_dwFilled < limit) {
        const long want = static_cast<long>(std::min<DWORD>(limit - m_dwFilled, 4096));
        const long got = ReadDecoded(reinterpret_cast<char*>(buffer + m_dwFilled), want);
        if (got < 0) {
            m_bKeep = false;
            return -1;
        }
        if (got == 0) {
            // A looping ring continues at the loop start within the same segment, so no gap is
            // heard. A whole sound is not looped here: DirectSound repeats its buffer.
            if (m_bLoop && !m_bWhole) {
                // Replay begins only if the copy is complete. m_loopBytes is above zero whenever
                // m_bKeep was set, so each replay pass yields data and this loop advances.
                if (m_bKeep && m_loop.size() == m_loopBytes) {
                    m_bKeep = false;
                    m_bReplay = true;
                }
                if (m_bReplay) {
                    m_loopAt = 0;
                    continue;
                }
                m_bKeep = false;
                m_loop = {};
                if (ov_pcm_seek(&m_vf->file, m_source.loopStart) != 0) return -1;
                continue;
            }
            break;
        }
        m_dwFilled += static_cast<DWORD>(got);
    }
    if (m_bWhole) m_dwWholeLeft -= m_dwFilled;
    if (m_dwFilled < segment && (!m_bWhole || m_dwFilled < limit || m_dwWholeLeft == 0)) {
        std::memset(buffer + m_dwFilled, m_bySilence, segment - m_dwFilled);
        return 1;
    }
    return 0;
}

// Copies bytes to the write cursor and moves it on, wrapping at the buffer's end; the cursor stays
// put on failure. Zero bytes succeed at once, which Prepare needs when a whole sound ends on a
// segment boundary.
int COV::Write(const void* data, DWORD bytes) {
    if (bytes == 0) return 0;
    Lock();
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // The pointer is tested under the object's own lock because Release, which may run on the
    // playing thread, clears it under the same lock.
    HRESULT hr = m_lpdsb ? m_lpdsb->Lock(m_dwWriteCursor, bytes, &p1, &n1, &p2, &n2, 0) : E_POINTER;
    if (FAILED(hr)) {
        Unlock();
        ReportDsError(hr);
        return -1;
    }
    std::memcpy(p1, data, n1);
    // DirectSound hands out a second region when the range runs over the buffer's end.
    if (p2) std::memcpy(p2, static_cast<const BYTE*>(data) + n1, n2);
    m_lpdsb->Unlock(p1, n1, p2, n2);
    m_dwWriteCursor = (m_dwWriteCursor + bytes) % m_dwBufferBytes;
    Unlock();
    return 0;
}

int COV::Play() {
    Lock();
    const bool ready = m_lpdsb && m_lpdsn;
    Unlock();
    if (!ready) {
        Trace(TQ_HERE, kLogError, "COV::Play( m_lpdsb == NULL || m_lpdsn == NULL )\n");
        return -1;
    }
    // The ring has to loop even for a sound played once, since its end is not the sound's end;
    // StreamThread stops it.
    const DWORD flags = m_bWhole && !m_bLoop ? 0 : DSBPLAY_LOOPING;
    DSBPOSITIONNOTIFY positions[11];
    DWORD count;
    // A whole sound needs only the stop notification, on event 0. A ring signals event 0 at each
    // segment's end and event 1 on stop. The last segment's mark is one byte early because an
    // offset must lie inside the buffer: with segments of 17640 the marks are 17640, 35280 and so
    // on, then 176399.
    if (m_bWhole) {
        CreateEvents(0);
        positions[0] = {DSBPN_OFFSETSTOP, m_hEvent[0]};
        count = 1;
    } else {
        CreateEvents();
        for (DWORD i = 0; i < 10; ++i)
            positions[i] = {i == 9 ? m_dwBufferBytes - 1 : m_dwSegmentBytes * (i + 1), m_hEvent[0]};
        positions[10] = {DSBPN_OFFSETSTOP, m_hEvent[1]};
        count = 11;
    }
    Lock();
    HRESULT hr = m_lpdsn->SetNotificationPositions(count, positions);
    Unlock();
    if (FAILED(hr)) {
        CloseEvents();
        ReportDsError(hr);
        return -1;
    }
    // The thread is started before the buffer plays, so it is there for the first notification.
    if (!StartThread(&COV::ThreadProc)) {
        CloseEvents();
        return -1;
    }
    Lock();
    hr = m_lpdsb ? m_lpdsb->Play(0, 0, flags) : E_POINTER;
    Unlock();
    if (FAILED(hr)) {
        ReportDsError(hr);
        // The thread waits on a stop that never comes: end it through its stop event.
        SetEvent(m_hEvent[m_bWhole ? 0 : 1]);
        return -1;
    }
    return 0;
}

namespace {

void PutU32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

void PutU16(unsigned char* at, std::uint16_t v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}

// Decodes the opened stream to its end into `out` after a reserved header, then writes the header.
bool WriteWave(OggVorbis_File* vf, std::FILE* out) {
    const vorbis_info* info = ov_info(vf, -1);
    if (!info || info->channels <= 0 || info->channels > 0xFFFF || info->rate <= 0) return false;
    unsigned char header[WaveFile::kHeaderBytes] = {};
    // Holds the header's place with zeros, as the sizes are known only after decoding.
    if (std::fwrite(header, 1, sizeof header, out) != sizeof header) return false;
    std::uint64_t data = 0;
    char buffer[16384];
    for (int section = 0;;) {
        const long got = ov_read(vf, buffer, sizeof buffer, 0, 2, 1, &section);
        if (got == 0) break;
        if (got < 0) return false;  // a damaged page: no half a voice under the old name
        if (std::fwrite(buffer, 1, static_cast<size_t>(got), out) != static_cast<size_t>(got)) return false;
        data += static_cast<std::uint64_t>(got);
        if (data > WaveFile::kMaxDataBytes) return false;
    }
    const auto channels = static_cast<std::uint16_t>(info->channels);
    const auto rate = static_cast<std::uint32_t>(info->rate);
    std::memcpy(header + WaveFile::kRiffTag, "RIFF", 4);
    // The RIFF size leaves out its own tag and size field, 8 bytes in all.
    PutU32(header + WaveFile::kRiffSize, static_cast<std::uint32_t>(data + WaveFile::kHeaderBytes - 8));
    std::memcpy(header + WaveFile::kWaveTag, "WAVE", 4);
    std::memcpy(header + WaveFile::kFmtTag, "fmt ", 4);
    PutU32(header + WaveFile::kFmtSize, WaveFile::kFmtBytes);
    PutU16(header + WaveFile::kFormatTag, 1);
    PutU16(header + WaveFile::kChannels, channels);
    PutU32(header + WaveFile::kRate, rate);
    PutU32(header + WaveFile::kBytesPerSecond, rate * channels * 2u);
    PutU16(header + WaveFile::kBlockAlign, static_cast<std::uint16_t>(channels * 2u));
    PutU16(header + WaveFile::kBitsPerSample, 16);
    PutU16(header + WaveFile::kExtraBytes, 0);
    std::memcpy(header + WaveFile::kDataTag, "data", 4);
    PutU32(header + WaveFile::kDataSize, static_cast<std::uint32_t>(data));
    // Flushing makes a failed buffered write show up in the result.
    return std::fseek(out, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, out) == sizeof header &&
           std::fflush(out) == 0;
}

}  // namespace

// Works on local variables alone, so a sound being played is not disturbed. Returns 0 only when
// the finished file stands at the destination.
int COV::ExportWave(const char* destination, const char* archive, DWORD index) {
    if (!destination || !archive) return -1;
    SoundSource source;
    source.file = std::fopen(tqwin::ToHostPath(archive).c_str(), "rb");
    if (!source.file) return -1;
    OggVorbis_File vf;
    if (ReadSoundArchiveEntry(&source, index) != 0 ||
        std::fseek(source.file, static_cast<long>(source.offset), SEEK_SET) != 0 ||
        ov_open_callbacks(&source, &vf, nullptr, 0, kStreamCallbacks) != 0) {
        std::fclose(source.file);
        return -1;
    }
    // Written beside the destination and renamed over it only when complete.
    const std::string temp = std::string(destination) + ".tmp";
    std::FILE* out = std::fopen(tqwin::ToHostPath(temp, true).c_str(), "wb");
    bool ok = out && WriteWave(&vf, out);
    // Closing can fail on data not yet written, and the file must be closed before it is renamed.
    if (out && std::fclose(out) != 0) ok = false;
    ov_clear(&vf);  // closes the archive through the close callback
    if (out) tqwin::InvalidateFolderIndex(std::filesystem::path(tqwin::ToHostPath(temp, true)).parent_path().string());
    if (ok && MoveFileExA(temp.c_str(), destination, MOVEFILE_REPLACE_EXISTING)) return 0;
    // Deletes the temporary file only if it was opened here.
    if (out) DeleteFileA(temp.c_str());
    return -1;
}

// Can be called repeatedly and on a half-prepared sound, since each resource is cleared once
// freed. ov_clear has to run before m_source is reset, because its close callback works on
// m_source. Afterwards Play refuses until a sound is opened again.
void COV::Release() {
    Lock();
    m_decode.reset();
    m_loop = {};
    m_bKeep = m_bReplay = false;
    if (m_vf->open) {
        ov_clear(&m_vf->file);  // closes the archive through the close callback
        m_vf->open = false;
    }
    if (m_source.file) std::fclose(m_source.file);
    m_source = SoundSource{};
    if (m_lpdsn) m_lpdsn->Release();
    m_lpdsn = nullptr;
    if (m_lpdsb) m_lpdsb->Release();
    m_lpdsb = nullptr;
    Unlock();
    CloseEvents();
}

DWORD COV::ThreadProc(LPVOID object) {
    auto* self = static_cast<COV*>(object);
    if (self->m_bWhole) {
        CWave2::WaitWholeThread(self);
    } else {
        self->StreamThread();
    }
    return 0;
}

// Each event 0 means one segment has been played, and the write cursor stands on just that
// segment. For a 2.5 s sound Prepare queues 10 segments; the first three events bring m_nQueued to
// 13 and set m_bEnd, later ones write silence, and the 13th stops playback.
void COV::StreamThread() {
    const HANDLE events[2] = {m_hEvent[0], m_hEvent[1]};
    for (;;) {
        const DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0) {
            ++m_nPlayed;
            if (m_nPlayed >= m_nQueued && !m_bLoop) {
                // The loop does not end here: it waits for the stop event, whose branch releases
                // the sound.
                Stop();
                continue;
            }
            if (!m_bEnd) {
                const int d = Decode();
                if (d < 0) {
                    // A broken stream ends here instead of replaying what the ring still holds.
                    Trace(TQ_HERE, kLogError, "error");
                    Stop();
                    continue;
                }
                ++m_nQueued;
                if (d == 1) m_bEnd = true;
            } else {
                // Silence replaces the played segment, so old sound is not heard again before the
                // buffer stops.
                std::memset(m_decode.get(), m_bySilence, m_dwSegmentBytes);
            }
            Write(m_decode.get(), m_dwSegmentBytes);
        } else if (r == WAIT_OBJECT_0 + 1) {
            Release();
            return;
        } else {
            return;
        }
    }
}
