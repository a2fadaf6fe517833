/*
 * Keeps one DirectSound device and its primary buffer in globals, and gives sound objects their
 * buffer, events and play thread. CreateDirectSound comes first, since creating or duplicating a
 * buffer returns false without a device. An object gets its buffer from CreateBuffer or Duplicate;
 * the volume, pan and play calls then act on it under the object's own critical section. A second,
 * global section guards the creation of buffers on the device.
 */
#include "Lib/dx/Wave2.h"

#include <cmath>

#include "Lib/app/TraceLog.h"

IDirectSound8* g_lpDS = nullptr;
IDirectSoundBuffer* g_PrimaryBuffer = nullptr;

namespace {
CRITICAL_SECTION g_csDS;
// Tells CDsLock whether the section exists. It must not change while a CDsLock is held, or
// entering and leaving would no longer pair up.
bool g_csDSReady = false;

// Holds g_csDS for a scope (it exists from CreateDirectSound on).
class CDsLock {
public:
    CDsLock() {
        if (g_csDSReady) EnterCriticalSection(&g_csDS);
    }
    ~CDsLock() {
        if (g_csDSReady) LeaveCriticalSection(&g_csDS);
    }
};

// Holds an object's section for a scope. A thread may enter a critical section again, so a method
// that holds it can call others that lock. The object must outlive the scope.
class CWaveLock {
public:
    explicit CWaveLock(CWave2* w) : w_(w) { w_->Lock(); }
    ~CWaveLock() { w_->Unlock(); }

private:
    CWave2* w_;
};
}  // namespace

bool CreateDirectSound(HWND window) {
    if (g_lpDS) return true;
    HRESULT hr = DirectSoundCreate8(nullptr, &g_lpDS, nullptr);
    if (FAILED(hr)) {
        ReportDsError(hr);
        return false;
    }
    hr = g_lpDS->SetCooperativeLevel(window, DSSCL_PRIORITY);
    if (FAILED(hr)) {
        ReportDsError(hr);
        return false;
    }
    // The flag is set after the section is initialised, because CDsLock enters the section as soon
    // as it reads true.
    InitializeCriticalSection(&g_csDS);
    g_csDSReady = true;
    return true;
}

// Deletes the section as well, so no other thread may be creating or duplicating a buffer at this
// time.
void ReleaseDirectSound() {
    if (g_lpDS) g_lpDS->Release();
    g_lpDS = nullptr;
    if (g_csDSReady) DeleteCriticalSection(&g_csDS);
    g_csDSReady = false;
}

HRESULT ReportDsError(HRESULT hr) {
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return hr;
}

bool CreateSoundBuffer(IDirectSoundBuffer** out, DWORD bytes, WAVEFORMATEX* format, DWORD flags) {
    if (!g_lpDS) return false;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // The added flags apply to secondary buffers: global focus keeps them audible when another
    // window is active. A primary buffer must be asked for with size 0 and no format, as
    // CreatePrimaryBuffer does.
    desc.dwFlags = flags & DSBCAPS_PRIMARYBUFFER ? flags : flags | DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = format;
    HRESULT hr;
    {
        // The scope ends the lock before a failure is reported, so other threads do not wait for
        // the logging.
        CDsLock lock;
        hr = g_lpDS->CreateSoundBuffer(&desc, out, nullptr);
    }
    if (FAILED(hr)) {
        ReportDsError(hr);
        return false;
    }
    return true;
}

bool CreatePrimaryBuffer() { return CreateSoundBuffer(&g_PrimaryBuffer, 0, nullptr, DSBCAPS_PRIMARYBUFFER); }

void ReleasePrimaryBuffer() {
    if (g_PrimaryBuffer) g_PrimaryBuffer->Release();
    g_PrimaryBuffer = nullptr;
}

// The curve is 40 dB per factor of ten: 128 gives 4000 * log10(128 / 255), about -1197.3, so
// -1197. The ends are handled apart, as log10 has no value at 0. The smallest step, 1, gives
// -9626, still above the minimum.
LONG VolumeToAttenuation(LONG v) {
    if (v <= 0) return DSBVOLUME_MIN;
    if (v >= 255) return 0;
    return static_cast<LONG>(4000.0 * std::log10(v / 255.0));
}

// The inverse curve: -1197 gives about 128.02, so 128 again.
LONG AttenuationToVolume(LONG a) {
    if (a <= DSBVOLUME_MIN) return 0;
    if (a >= 0) return 255;
    return static_cast<LONG>(255.0 * std::pow(10.0, a / 4000.0));
}

bool SetWaveVolume255(CWave2* wave, LONG volume) { return wave && wave->SetVolume(VolumeToAttenuation(volume)); }

// ---- CWave2 ----

CWave2::CWave2() { InitializeCriticalSection(&m_cs); }

CWave2::~CWave2() {
    // Switched off before the section is deleted, so that a later Lock or Unlock does not touch
    // it. This destructor does not call Release, and closing the handle does not end a running
    // thread.
    m_bUseLock = false;
    DeleteCriticalSection(&m_cs);
    if (m_hThread) CloseHandle(m_hThread);
    m_hThread = nullptr;
}

// The pointers and the file handle are reset, so a second call finds nothing left to free. The
// play thread and the events are not touched here.
void CWave2::Release() {
    CWaveLock lock(this);
    if (m_lpdsn) m_lpdsn->Release();
    m_lpdsn = nullptr;
    if (m_lpdsb) m_lpdsb->Release();
    m_lpdsb = nullptr;
    m_acm.Release();
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
}

// m_bUseLock must keep its value between Lock and Unlock, as both test it.
void CWave2::Lock() {
    if (m_bUseLock) EnterCriticalSection(&m_cs);
}

void CWave2::Unlock() {
    if (m_bUseLock) LeaveCriticalSection(&m_cs);
}

// A thread handle is signalled once the thread ends, so a timeout at zero wait means it is still
// running.
bool CWave2::IsActive() { return m_hThread && WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT; }

// Without a thread the result is 0, the same as WAIT_OBJECT_0, so callers see it as finished.
DWORD CWave2::Wait(DWORD milliseconds) { return m_hThread ? WaitForSingleObject(m_hThread, milliseconds) : 0; }

HRESULT CWave2::PollState(DWORD* state) {
    if (!m_hThread) {
        *state = 0;
        return S_OK;
    }
    const DWORD r = WaitForSingleObject(m_hThread, 0);
    // On this failure the state is left unwritten.
    if (r == WAIT_FAILED) return HRESULT_FROM_WIN32(GetLastError());
    *state = r == WAIT_TIMEOUT ? 1 : 2;
    return S_OK;
}

bool CWave2::HasBuffer() {
    CWaveLock lock(this);
    return m_lpdsb != nullptr;
}

LONG CWave2::GetVolume() {
    CWaveLock lock(this);
    // Real attenuations are 0 or below, so 1 marks a missing buffer or a failed query.
    LONG v = 1;
    if (m_lpdsb && FAILED(m_lpdsb->GetVolume(&v))) v = 1;
    return v;
}

bool CWave2::SetVolume(LONG attenuation) {
    if (attenuation < DSBVOLUME_MIN || attenuation > DSBVOLUME_MAX) return false;
    CWaveLock lock(this);
    // Without a buffer this succeeds but stores nothing, so the volume must be set again once a
    // buffer exists. SetPan does the same.
    if (!m_lpdsb) return true;
    const HRESULT hr = m_lpdsb->SetVolume(attenuation);
    if (FAILED(hr)) {
        Trace(TQ_HERE, kLogError, "CWave2::SetVolume()\n");
        ReportDsError(hr);
        return false;
    }
    return true;
}

bool CWave2::SetPan(LONG pan) {
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return false;
    CWaveLock lock(this);
    if (!m_lpdsb) return true;
    const HRESULT hr = m_lpdsb->SetPan(pan);
    if (FAILED(hr)) {
        Trace(TQ_HERE, kLogError, "CWave2::SetPan()\n");
        ReportDsError(hr);
        return false;
    }
    return true;
}

bool CWave2::Stop() {
    CWaveLock lock(this);
    if (!m_lpdsb) return true;
    return SUCCEEDED(ReportDsError(m_lpdsb->Stop()));
}

void CWave2::StopAndRewind() {
    CWaveLock lock(this);
    if (!m_lpdsb) return;
    m_lpdsb->Stop();
    m_lpdsb->SetCurrentPosition(0);
}

bool CWave2::IsPlaying() {
    CWaveLock lock(this);
    DWORD status = 0;
    return m_lpdsb && SUCCEEDED(m_lpdsb->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

// Starts at the buffer's current position without looping; StopAndRewind beforehand makes it start
// from the beginning. Unlike Stop, it fails without a buffer.
bool CWave2::PlayOnce() {
    CWaveLock lock(this);
    if (!m_lpdsb) return false;
    return SUCCEEDED(ReportDsError(m_lpdsb->Play(0, 0, 0)));
}

// A DirectSound duplicate shares the sample memory of its source but has its own position, volume
// and pan. Writing samples through one is therefore heard in both.
bool CWave2::Duplicate(CWave2* source) {
    if (!source || !source->HasBuffer() || !g_lpDS) return false;
    // Object locks before the device's lock, the order CreateBuffer takes them in too.
    CWaveLock from(source);
    CWaveLock to(this);
    CDsLock ds;
    const HRESULT hr = g_lpDS->DuplicateSoundBuffer(source->m_lpdsb, &m_lpdsb);
    if (FAILED(hr)) {
        m_lpdsb = nullptr;
        ReportDsError(hr);
        return false;
    }
    return true;
}

// m_dwBufferBytes must be set beforehand. The object ends up with both the buffer and its
// notification interface or with neither, so HasBuffer does not report a half-made one.
bool CWave2::CreateBuffer(WAVEFORMATEX* format) {
    CWaveLock lock(this);
    if (!CreateSoundBuffer(&m_lpdsb, m_dwBufferBytes, format,
                           DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY |
                               DSBCAPS_GETCURRENTPOSITION2))
        return false;
    const HRESULT hr = m_lpdsb->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&m_lpdsn));
    if (FAILED(hr)) {
        m_lpdsb->Release();
        m_lpdsb = nullptr;
        m_lpdsn = nullptr;
        ReportDsError(hr);
        return false;
    }
    return true;
}

void CWave2::CreateEvents(int index) {
    // An existing event is kept, so repeated calls are harmless. The events reset themselves after
    // releasing one wait and start unsignalled.
    if (!m_hEvent[index]) m_hEvent[index] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

void CWave2::CreateEvents() {
    CreateEvents(0);
    CreateEvents(1);
}

void CWave2::CloseEvents(int index) {
    if (m_hEvent[index]) CloseHandle(m_hEvent[index]);
    m_hEvent[index] = nullptr;
}

void CWave2::CloseEvents() {
    CloseEvents(0);
    CloseEvents(1);
}

// Closing the old handle does not stop its thread, so that thread should have ended. The body
// receives this object, which must outlive it. If creation fails the handle is null, and PollState
// reports no thread.
bool CWave2::StartThread(LPTHREAD_START_ROUTINE body) {
    if (m_hThread) CloseHandle(m_hThread);
    DWORD id = 0;
    m_hThread = CreateThread(nullptr, 0, body, this, 0, &id);
    if (!m_hThread) return false;
    SetThreadPriority(m_hThread, THREAD_PRIORITY_ABOVE_NORMAL);
    return true;
}
