#include "Lib/dx/OV.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "Lib/app/TraceLog.h"
#include "Lib/dx/SoundArchiveFormat.h"
#include "Platform/win32/PathMap.h"

struct SVorbisState {
    OggVorbis_File file;
    bool open = false;
};

namespace {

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
        case SEEK_CUR: return std::fseek(s->file, static_cast<long>(offset), SEEK_CUR);
        case SEEK_END: target = static_cast<long>(s->offset + s->size + offset); break;
        default: return -1;
    }
    return std::fseek(s->file, target, SEEK_SET);
}

long TellContent(void* user) {
    auto* s = static_cast<SoundSource*>(user);
    return std::ftell(s->file) - static_cast<long>(s->offset);
}

int CloseContent(void* user) {
    auto* s = static_cast<SoundSource*>(user);
    const int r = s->file ? std::fclose(s->file) : 0;
    s->file = nullptr;
    return r;
}

const ov_callbacks kCallbacks = {&ReadContent, &SeekContent, &CloseContent, &TellContent};

}  // namespace

int ReadSoundArchiveEntry(SoundSource* source, DWORD index) {
    DWORD version = 0, entry[4] = {};
    if (!ReadU32(source->file, &version) || version != SoundArchive::kVersion) return -1;
    for (DWORD& v : entry)
        if (!ReadU32(source->file, &v)) return -1;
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
    if (fileSize < 0 || std::uint64_t{entry[1]} + entry[0] > static_cast<std::uint64_t>(fileSize)) return -1;
    source->size = entry[0];
    source->offset = entry[1];
    source->loopStart = entry[2];
    source->length = entry[3];
    return 0;
}

COV::COV() : m_vf(new SVorbisState) {}

COV::~COV() = default;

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
            if (m_dwFilled > 0) ++m_nQueued;
        }
        const DWORD bytes = m_bWhole && r == 1 ? m_dwFilled : m_dwSegmentBytes;
        if (Write(m_decode.get(), bytes) != 0) {
            Release();
            return -1;
        }
        if (m_bWhole && m_bEnd) break;
    }
    return 0;
}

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
    ogg_int64_t length = m_source.length ? m_source.length : ov_pcm_total(&m_vf->file, -1);
    if (length < 0) return -1;
    m_dwSegmentBytes = 2 * format->nAvgBytesPerSec / 10;
    // The segment must hold whole frames: rates whose 0.2 s is no whole frame count are shortened.
    m_dwSegmentBytes -= m_dwSegmentBytes % format->nBlockAlign;
    if (length < 2 * static_cast<ogg_int64_t>(rate)) {
        m_bWhole = true;
        m_nSegments = 0;
        m_dwBufferBytes = static_cast<DWORD>(length) * channels * 2;
        if (m_dwBufferBytes == 0) return -1;
        m_dwWholeLeft = m_dwBufferBytes;
    } else {
        m_bWhole = false;
        m_nSegments = 10;
        m_dwBufferBytes = 10 * m_dwSegmentBytes;
    }
    m_dwDecodeSegment = m_dwSegmentBytes;
    m_decode.reset(new (std::nothrow) BYTE[m_dwSegmentBytes + 4096]);
    return m_decode ? 0 : -1;
}

int COV::Decode() {
    BYTE* buffer = m_decode.get();
    if (m_dwCarry) std::memmove(buffer, buffer + m_dwDecodeSegment, m_dwCarry);
    m_dwFilled = m_dwCarry;
    m_dwCarry = 0;
    const DWORD segment = m_dwDecodeSegment;
    // A whole sound takes only its length, even when its stream runs longer.
    const DWORD limit = m_bWhole ? std::min(segment, m_dwWholeLeft) : segment;
    while (m_dwFilled < limit) {
        int section = 0;
        const long want = static_cast<long>(std::min<DWORD>(limit - m_dwFilled, 4096));
        const long got = ov_read(&m_vf->file, reinterpret_cast<char*>(buffer + m_dwFilled), want, 0, 2, 1, &section);
        if (got < 0) return -1;
        if (got == 0) {
            if (m_bLoop && !m_bWhole) {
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

int COV::Write(const void* data, DWORD bytes) {
    if (bytes == 0) return 0;
    Lock();
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    HRESULT hr = m_lpdsb ? m_lpdsb->Lock(m_dwWriteCursor, bytes, &p1, &n1, &p2, &n2, 0) : E_POINTER;
    if (FAILED(hr)) {
        Unlock();
        ReportDsError(hr);
        return -1;
    }
    std::memcpy(p1, data, n1);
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
    const DWORD flags = m_bWhole && !m_bLoop ? 0 : DSBPLAY_LOOPING;
    DSBPOSITIONNOTIFY positions[11];
    DWORD count;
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

void COV::Release() {
    Lock();
    m_decode.reset();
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

void COV::StreamThread() {
    const HANDLE events[2] = {m_hEvent[0], m_hEvent[1]};
    for (;;) {
        const DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0) {
            ++m_nPlayed;
            if (m_nPlayed >= m_nQueued && !m_bLoop) {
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
