// CWave2's file path: sample data read from an open file, PCM as it is (held whole up to two
// seconds, else streamed through ten segments) or converted to 16-bit PCM through the
// compression manager. The caller opens the file and sets the handle, data offset and length and
// the loop request before a preparation.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "Lib/app/TraceLog.h"
#include "Lib/dx/Wave2.h"

// ---- CAcmStream ----

bool CAcmStream::Open(WAVEFORMATEX* source, WAVEFORMATEX* destination) {
    // The first try asks for a conversion that keeps up with playback; a driver that cannot do
    // that is accepted on the second try with ACM_STREAMOPENF_NONREALTIME.
    MMRESULT r = acmStreamOpen(&m_hStream, nullptr, source, destination, nullptr, 0, 0, 0);
    if (r != 0) r = acmStreamOpen(&m_hStream, nullptr, source, destination, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    if (r != 0) {
        m_hStream = nullptr;
        Trace(TQ_HERE, kLogError, "CreateA2( 0x%08x )\n", r);
        return false;
    }
    return true;
}

// The size counts one side of the conversion and acmStreamSize works out the other. Both
// preparations below pass false, so they give source bytes and get the space the converted data
// may need.
bool CAcmStream::SizeAndPrepare(WAVEFORMATEX*, WAVEFORMATEX*, DWORD size, bool sizeIsDestination) {
    DWORD other = 0;
    if (acmStreamSize(m_hStream, size, &other, sizeIsDestination ? ACM_STREAMSIZEF_DESTINATION : ACM_STREAMSIZEF_SOURCE) !=
        0)
        return false;
    const DWORD source = sizeIsDestination ? other : size;
    const DWORD destination = sizeIsDestination ? size : other;
    if (!PrepareHeaders(source, destination)) {
        Unprepare(source, destination);
        return false;
    }
    return true;
}

// Owns two buffers or none: on failure both are freed and the pointers nulled. A length of zero
// still allocates one byte.
bool CAcmStream::PrepareHeaders(DWORD sourceBytes, DWORD destinationBytes) {
    std::memset(&m_header, 0, sizeof m_header);
    m_header.cbStruct = sizeof m_header;
    m_header.pbSrc = new (std::nothrow) BYTE[sourceBytes ? sourceBytes : 1]();
    m_header.pbDst = new (std::nothrow) BYTE[destinationBytes ? destinationBytes : 1]();
    if (!m_header.pbSrc || !m_header.pbDst) {
        delete[] m_header.pbSrc;
        delete[] m_header.pbDst;
        m_header.pbSrc = m_header.pbDst = nullptr;
        return false;
    }
    m_header.cbSrcLength = sourceBytes;
    m_header.cbDstLength = destinationBytes;
    // Kept apart from the header because ReadAD overwrites cbSrcLength with the bytes it got,
    // while Release needs the sizes used here.
    m_dwSrcBytes = sourceBytes;
    m_dwDstBytes = destinationBytes;
    if (acmStreamPrepareHeader(m_hStream, &m_header, 0) != 0) {
        delete[] m_header.pbSrc;
        delete[] m_header.pbDst;
        m_header.pbSrc = m_header.pbDst = nullptr;
        return false;
    }
    m_bPrepared = true;
    return true;
}

MMRESULT CAcmStream::Convert(DWORD flags) { return acmStreamConvert(m_hStream, &m_header, flags); }

// The compression manager wants the header back with the lengths it was prepared with, so they are
// restored before the unprepare call, and the buffers are freed only after it. Clearing
// m_bPrepared makes a second call do nothing.
void CAcmStream::Unprepare(DWORD sourceBytes, DWORD destinationBytes) {
    if (!m_bPrepared) return;
    m_bPrepared = false;
    m_header.cbSrcLength = sourceBytes;
    m_header.cbDstLength = destinationBytes;
    acmStreamUnprepareHeader(m_hStream, &m_header, 0);
    delete[] m_header.pbSrc;
    delete[] m_header.pbDst;
    m_header.pbSrc = m_header.pbDst = nullptr;
}

void CAcmStream::Close() {
    if (m_hStream) acmStreamClose(m_hStream, 0);
    m_hStream = nullptr;
}

// The header must be unprepared while the stream handle is still open, so Close comes last.
void CAcmStream::Release() {
    if (!m_hStream) return;
    Unprepare(m_dwSrcBytes, m_dwDstBytes);
    Close();
}

void MakePcmFormat(WAVEFORMATEX* out, const WAVEFORMATEX* source) {
    // Two bytes per sample and channel: stereo at 44,100 Hz gives a block of 4 bytes and 176,400
    // bytes per second.
    const WORD block = static_cast<WORD>(2 * source->nChannels);
    *out = WAVEFORMATEX{WAVE_FORMAT_PCM, source->nChannels, source->nSamplesPerSec, block * source->nSamplesPerSec,
                        block, 16, 0};
}

// ---- PCM ----

bool CWave2::PrepareWave(WAVEFORMATEX* format) {
    // 8-bit PCM is unsigned with its middle at 128, 16-bit PCM is signed around 0.
    m_bySilence = format->wBitsPerSample == 8 ? 128 : 0;
    m_bLoop = m_bLoopRequest;
    // For 16-bit stereo at 44,100 Hz this is 2 * 2 * 44,100 * 2 = 352,800 bytes; a sound of
    // exactly that length is still held whole.
    const DWORD twoSeconds = format->wBitsPerSample / 8 * format->nChannels * format->nSamplesPerSec * 2;
    if (m_dwDataLength <= twoSeconds) return PrepareWaveWhole(format);
    m_nSegments = 10;
    const DWORD block = format->nBlockAlign ? format->nBlockAlign : 1;
    // A fifth of a second, rounded up to a whole sample frame so that no segment splits one. In
    // the example above it is 35,280 bytes, already a multiple of 4.
    m_dwSegmentBytes = (twoSeconds / 10 + block - 1) / block * block;
    m_dwBufferBytes = 10 * m_dwSegmentBytes;
    // Segments the sound fills, the last perhaps only in part: 400,000 bytes in segments of 35,280
    // give 11 full ones and a rest, so 12. WaveStreamThread stops or starts over at this count.
    m_nQueued = static_cast<int>(m_dwDataLength / m_dwSegmentBytes + (m_dwDataLength % m_dwSegmentBytes ? 1 : 0));
    if (!CreateBuffer(format)) {
        Release();
        return false;
    }
    m_dwReadPos = m_dwWriteCursor = 0;
    m_nPlayed = 0;
    // The two pointers choose the mode and must match: PlayStream sets up the two events that the
    // streaming loops wait on, PlayWhole only one.
    m_lpfnUpdate = &CWave2::WaveStreamThread;
    m_lpfnPlay = &CWave2::PlayStream;
    // Ten segments fill the ring exactly and bring the write cursor back to 0, the segment that
    // finishes playing first.
    for (int i = 0; i < 10; ++i)
        if (!Read(m_dwSegmentBytes)) return false;
    return true;
}

bool CWave2::PrepareWaveWhole(WAVEFORMATEX* format) {
    m_lpfnUpdate = &CWave2::WaitWholeThread;
    m_lpfnPlay = &CWave2::PlayWhole;
    m_nSegments = 0;
    m_dwBufferBytes = m_dwDataLength;
    if (!CreateBuffer(format)) {
        Release();
        return false;
    }
    m_dwReadPos = m_dwWriteCursor = 0;
    return Read(m_dwDataLength);
}

// Copies the next n bytes of the data to the write cursor, with silence for whatever lies past the
// end of the data. Both positions move only once everything has succeeded, so a failed call leaves
// them as they were.
bool CWave2::Read(DWORD n) {
    std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[n ? n : 1]);
    if (!data) {
        Trace(TQ_HERE, kLogError, "CWave2::Read( new 失敗 )\n");
        return false;
    }
    // The min keeps the unsigned subtraction from wrapping. With 1,000 bytes left and n = 4,000,
    // take is 1,000 and 3,000 bytes of silence follow.
    const DWORD left = m_dwDataLength - std::min(m_dwDataLength, m_dwReadPos);
    const DWORD take = std::min(n, left);
    std::memset(data.get() + take, m_bySilence, n - take);
    if (take > 0) {
        if (SetFilePointer(m_hFile, static_cast<LONG>(m_dwDataOffset + m_dwReadPos), nullptr, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER)
            return false;
        DWORD got = 0;
        if (!ReadFile(m_hFile, data.get(), take, &got, nullptr) || got != take) return false;
    }
    Lock();
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    HRESULT hr = m_lpdsb ? m_lpdsb->Lock(m_dwWriteCursor, n, &p1, &n1, &p2, &n2, 0) : E_POINTER;
    if (FAILED(hr)) {
        Unlock();
        Trace(TQ_HERE, kLogError, "CWave2::Write( DSB::Lock )\n");
        ReportDsError(hr);
        return false;
    }
    std::memcpy(p1, data.get(), n1);
    // DirectSound returns a second part when the locked range runs over the end of the buffer; it
    // continues at the buffer's start.
    if (p2) std::memcpy(p2, data.get() + n1, n2);
    hr = m_lpdsb->Unlock(p1, n1, p2, n2);
    Unlock();
    if (FAILED(hr)) {
        Trace(TQ_HERE, kLogError, "CWave2::Read( DSB::Unlock )\n");
        return false;
    }
    m_dwReadPos = std::min(m_dwDataLength, m_dwReadPos + n);
    m_dwWriteCursor = (m_dwWriteCursor + n) % m_dwBufferBytes;
    return true;
}

// ---- converted ----

bool CWave2::PrepareAdpcmWhole(WAVEFORMATEX* destination, WAVEFORMATEX* source) {
    WAVEFORMATEX pcm{};
    if (!destination) {
        MakePcmFormat(&pcm, source);
        destination = &pcm;
    }
    m_bySilence = destination->wBitsPerSample == 8 ? 128 : 0;
    m_bLoop = m_bLoopRequest;
    bool ok = m_acm.Open(source, destination) && m_acm.SizeAndPrepare(destination, source, m_dwDataLength, false);
    if (ok) {
        m_nPlayed = m_nQueued = 0;
        m_dwWriteCursor = m_dwReadPos = 0;
        // ReadAD pads with silence up to m_dwSegmentBytes, so this is first the full destination
        // size and is then cut to the bytes really produced.
        m_dwSegmentBytes = m_acm.m_dwDstBytes;
        ReadAD(0);
        m_dwSegmentBytes = m_dwBufferBytes = m_acm.m_header.cbDstLengthUsed;
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
        m_lpfnUpdate = &CWave2::WaitWholeThread;
        m_lpfnPlay = &CWave2::PlayWhole;
        ok = m_dwBufferBytes > 0 && CreateBuffer(destination);
        if (ok) ok = WriteBlock(m_acm.m_header.pbDst, m_dwBufferBytes);
    } else if (m_hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
    // Released last, because WriteBlock copies from pbDst, which belongs to the stream.
    m_acm.Release();
    return ok;
}

bool CWave2::PrepareAdpcm(WAVEFORMATEX* destination, WAVEFORMATEX* source) {
    WAVEFORMATEX pcm{};
    if (!destination) {
        MakePcmFormat(&pcm, source);
        destination = &pcm;
    }
    m_bySilence = destination->wBitsPerSample == 8 ? 128 : 0;
    m_bLoop = m_bLoopRequest;
    m_nSegments = 10;
    const DWORD sourceBlock = source->nBlockAlign ? source->nBlockAlign : 1;
    // A fifth of a second of compressed data, rounded down to whole source blocks. At 22,311 bytes
    // per second and blocks of 1,024 bytes, 44,622 / 10 = 4,462 becomes 4,096. If one source block
    // is longer than a fifth of a second the result is 0 and the preparation refuses.
    const DWORD block = 2 * source->nAvgBytesPerSec / 10 / sourceBlock * sourceBlock;
    if (block == 0 || !m_acm.Open(source, destination)) return false;
    if (!m_acm.SizeAndPrepare(destination, source, block, false)) {
        m_acm.Close();
        return false;
    }
    m_dwSegmentBytes = m_acm.m_dwDstBytes;
    m_dwReadPos = 0;
    // A trial conversion: its output length becomes the segment size and its used source length
    // tells how many segments the data holds. The real reading starts again at offset 0 further
    // down.
    ReadAD(0);
    m_dwSegmentBytes = m_acm.m_header.cbDstLengthUsed;
    m_nPlayed = m_nQueued = 0;
    const DWORD consumed = m_acm.m_header.cbSrcLengthUsed ? m_acm.m_header.cbSrcLengthUsed : block;
    const DWORD n = m_dwDataLength / consumed;
    if (m_dwSegmentBytes == 0) {
        m_acm.Release();
        return false;
    }
    if (2 * source->nAvgBytesPerSec < m_dwDataLength) {
        m_lpfnUpdate = &CWave2::AdpcmStreamThread;
        m_lpfnPlay = &CWave2::PlayStream;
        m_dwBufferBytes = 10 * m_dwSegmentBytes;
        if (!CreateBuffer(destination)) {
            m_acm.Release();
            return false;
        }
        m_dwWriteCursor = 0;
    } else {
        m_lpfnUpdate = &CWave2::WaitWholeThread;
        m_lpfnPlay = &CWave2::PlayWhole;
        m_dwBufferBytes = n * m_dwSegmentBytes;
        DWORD tail = 0;
        std::unique_ptr<BYTE[]> tailBytes;
        // The rest after n full segments is converted first, since the buffer size depends on its
        // output. With 40,000 bytes and 4,096 per segment, n is 9, which covers 36,864 and leaves
        // 3,136 for the tail. Its output is copied because the later ReadAD calls reuse pbDst.
        if (m_dwDataLength > n * consumed) {
            ReadAD(n * consumed);
            tail = m_acm.m_header.cbDstLengthUsed;
            tailBytes.reset(new (std::nothrow) BYTE[tail ? tail : 1]);
            if (!tailBytes) return false;
            std::memcpy(tailBytes.get(), m_acm.m_header.pbDst, tail);
            m_dwBufferBytes += tail;
        }
        if (m_dwBufferBytes == 0 || !CreateBuffer(destination)) {
            m_acm.Release();
            return false;
        }
        if (tail) {
            m_dwWriteCursor = m_dwBufferBytes - tail;
            WriteBlock(tailBytes.get(), tail);
        }
        m_dwWriteCursor = 0;
    }
    // The trial and tail conversions moved the position and the count; both start over so that
    // m_nQueued covers only blocks read from here on.
    m_dwReadPos = 0;
    m_nQueued = 0;
    for (DWORD i = 0; i < std::min<DWORD>(n, 10); ++i) {
        ReadAD(m_dwReadPos);
        WriteBlock(m_acm.m_header.pbDst, m_dwSegmentBytes);
    }
    return true;
}

// Converts one source block from offset into pbDst, for WriteBlock to place. It returns nothing: a
// failed conversion shows as cbDstLengthUsed 0 and a read position at the end of the data.
void CWave2::ReadAD(DWORD offset) {
    const DWORD left = m_dwDataLength - std::min(m_dwDataLength, offset);
    const DWORD take = std::min(left, m_acm.m_dwSrcBytes);
    DWORD got = 0;
    if (take > 0 && SetFilePointer(m_hFile, static_cast<LONG>(m_dwDataOffset + offset), nullptr, FILE_BEGIN) !=
                        INVALID_SET_FILE_POINTER)
        ReadFile(m_hFile, m_acm.m_header.pbSrc, take, &got, nullptr);
    m_acm.m_header.cbSrcLength = got;
    // The block that reaches the end of the data is the last: it is converted with start and end.
    const bool last = offset + got >= m_dwDataLength;
    const MMRESULT rv =
        m_acm.Convert(last ? ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN);
    if (rv != 0) Trace(TQ_HERE, kLogError, "CWave2::ReadAD( rv = %d )\n", static_cast<int>(rv));
    const DWORD used = rv == 0 ? m_acm.m_header.cbSrcLengthUsed : 0;
    if (rv != 0) m_acm.m_header.cbDstLengthUsed = 0;
    if (used > 0) ++m_nQueued;
    // When nothing was used the position jumps to the end, otherwise the streaming loop would try
    // the same place again and again.
    m_dwReadPos = used > 0 ? offset + used : m_dwDataLength;
    const DWORD out = m_acm.m_header.cbDstLengthUsed;
    // A short block is filled up with silence to a full segment; the second test keeps the fill
    // inside pbDst.
    if (out < m_dwSegmentBytes && m_dwSegmentBytes <= m_acm.m_dwDstBytes)
        std::memset(m_acm.m_header.pbDst + out, m_bySilence, m_dwSegmentBytes - out);
}

// Places n ready bytes at the write cursor, wrapping as Read does but without padding, so data
// must hold all n bytes.
bool CWave2::WriteBlock(const void* data, DWORD n) {
    Lock();
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    const HRESULT hr = m_lpdsb ? m_lpdsb->Lock(m_dwWriteCursor, n, &p1, &n1, &p2, &n2, 0) : E_POINTER;
    if (FAILED(hr)) {
        Unlock();
        ReportDsError(hr);
        return false;
    }
    std::memcpy(p1, data, n1);
    if (p2) std::memcpy(p2, static_cast<const BYTE*>(data) + n1, n2);
    m_lpdsb->Unlock(p1, n1, p2, n2);
    m_dwWriteCursor = (m_dwWriteCursor + n) % m_dwBufferBytes;
    Unlock();
    return true;
}

// ---- playing ----

bool CWave2::InitNotify2() {
    Lock();
    const bool ready = m_lpdsb && m_lpdsn;
    Unlock();
    if (!ready) {
        Trace(TQ_HERE, kLogError, "CWave2::InitNotify2( m_lpdsb == NULL || m_lpdsn == NULL )\n");
        return false;
    }
    // The event must exist before the thread that waits on it starts, and the position is set
    // before Play because DirectSound accepts positions only while the buffer is stopped.
    CreateEvents(0);
    const DSBPOSITIONNOTIFY position{DSBPN_OFFSETSTOP, m_hEvent[0]};
    if (!StartThread(&CWave2::Notifition)) {
        CloseEvents(0);
        return false;
    }
    Lock();
    const HRESULT hr = m_lpdsn->SetNotificationPositions(1, &position);
    Unlock();
    if (FAILED(hr)) {
        // The thread is already waiting by now. Signalling its event lets it release the wave and
        // close the events itself, so they are not closed here.
        SetEvent(m_hEvent[0]);
        ReportDsError(hr);
        return false;
    }
    return true;
}

bool CWave2::InitNotify1() {
    Lock();
    const bool ready = m_lpdsb && m_lpdsn;
    Unlock();
    if (!ready) {
        Trace(TQ_HERE, kLogError, "CWave2::InitNotify1( m_lpdsb == NULL || m_lpdsn == NULL )\n");
        return false;
    }
    CreateEvents();
    std::unique_ptr<DSBPOSITIONNOTIFY[]> positions(new (std::nothrow) DSBPOSITIONNOTIFY[m_nSegments + 1]);
    if (!positions) {
        CloseEvents();
        return false;
    }
    // Each segment end signals the first event. The last offset is one byte early because it must
    // lie inside the buffer: segments of 35,280 give 35,280, 70,560 and so on to 317,520, then
    // 352,799.
    for (int i = 0; i < m_nSegments; ++i)
        positions[i] = {i == m_nSegments - 1 ? m_dwBufferBytes - 1 : m_dwSegmentBytes * (i + 1), m_hEvent[0]};
    positions[m_nSegments] = {DSBPN_OFFSETSTOP, m_hEvent[1]};
    if (!StartThread(&CWave2::Notifition)) {
        CloseEvents();
        return false;
    }
    Lock();
    const HRESULT hr = m_lpdsn->SetNotificationPositions(static_cast<DWORD>(m_nSegments + 1), positions.get());
    Unlock();
    if (FAILED(hr)) {
        SetEvent(m_hEvent[1]);
        ReportDsError(hr);
        return false;
    }
    return true;
}

// Thread body for both modes. It runs the loop a preparation stored in m_lpfnUpdate, so a
// preparation has to come before a play.
DWORD CWave2::Notifition(LPVOID object) {
    auto* wave = static_cast<CWave2*>(object);
    if (wave->m_lpfnUpdate)
        wave->m_lpfnUpdate(wave);
    else
        Trace(TQ_HERE, kLogError, "CWave2::Notifition( m_lpfnUpdate == NULL )\n");
    return 0;
}

bool CWave2::PlayWhole() {
    if (!InitNotify2()) return false;
    Lock();
    const HRESULT hr = m_lpdsb->Play(0, 0, m_bLoop ? DSBPLAY_LOOPING : 0);
    Unlock();
    return SUCCEEDED(ReportDsError(hr));
}

bool CWave2::PlayStream() {
    if (!InitNotify1()) return false;
    Lock();
    // The ring loops even for a sound that plays once; the worker thread finds the end by counting
    // segments.
    const HRESULT hr = m_lpdsb->Play(0, 0, DSBPLAY_LOOPING);
    Unlock();
    return SUCCEEDED(ReportDsError(hr));
}

void CWave2::WaitWholeThread(CWave2* wave) {
    WaitForSingleObject(wave->m_hEvent[0], INFINITE);
    wave->Release();
    wave->CloseEvents(0);
}

// Each signal of the first event means a segment has been played, and Read refills that same
// segment at the write cursor. Another wait result, such as the stop event, ends the loop and
// frees the wave.
void CWave2::WaveStreamThread(CWave2* wave) {
    const HANDLE events[2] = {wave->m_hEvent[0], wave->m_hEvent[1]};
    for (;;) {
        const DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (r != WAIT_OBJECT_0) break;
        ++wave->m_nPlayed;
        if (wave->m_nPlayed >= wave->m_nQueued) {
            if (wave->m_bLoop) {
                wave->m_nPlayed = 0;
            } else {
                wave->Stop();
                continue;
            }
        }
        // The read position runs ahead of what is heard, so a looping sound rewinds its data
        // before m_nPlayed starts over.
        if (wave->m_bLoop && wave->m_dwReadPos >= wave->m_dwDataLength) wave->m_dwReadPos = 0;
        wave->Read(wave->m_dwSegmentBytes);
    }
    wave->Release();
    wave->CloseEvents();
}

// Here m_nQueued grows while playing, as ReadAD counts each block it converts. With 12 blocks, ten
// are counted by the preparation, the first two signals bring the count to 12, and the twelfth
// signal stops a sound that does not loop.
void CWave2::AdpcmStreamThread(CWave2* wave) {
    const HANDLE events[2] = {wave->m_hEvent[0], wave->m_hEvent[1]};
    for (;;) {
        const DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (r != WAIT_OBJECT_0) break;
        ++wave->m_nPlayed;
        if (wave->m_nPlayed >= wave->m_nQueued && !wave->m_bLoop) wave->Stop();
        if (wave->m_dwReadPos < wave->m_dwDataLength) {
            wave->ReadAD(wave->m_dwReadPos);
        } else if (wave->m_bLoop) {
            wave->ReadAD(0);
        } else {
            // With the data used up, played segments are overwritten with silence so that old
            // sound is not heard again before the stop.
            std::memset(wave->m_acm.m_header.pbDst, wave->m_bySilence, wave->m_dwSegmentBytes);
        }
        wave->WriteBlock(wave->m_acm.m_header.pbDst, wave->m_dwSegmentBytes);
    }
    wave->Release();
    wave->CloseEvents();
}
