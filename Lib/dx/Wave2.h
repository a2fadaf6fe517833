// The DirectSound layer under every sound of the game: the one device object, buffer creation with
// the program's capability flags, the primary buffer, the report of failed calls, the 0..255
// volume scale, and CWave2, the buffer object that the Ogg player derives from and that the
// system sounds duplicate. CWave2 also carries the file path of sample data read from an open
// file, PCM as it is or converted through the compression manager (Wave2File.cpp).
#pragma once

#include <dsound.h>
#include <msacm.h>

#include <windows.h>

extern IDirectSound8* g_lpDS;
extern IDirectSoundBuffer* g_PrimaryBuffer;

bool CreateDirectSound(HWND window);
void ReleaseDirectSound();
HRESULT ReportDsError(HRESULT hr);
// Secondary buffers always get DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE.
bool CreateSoundBuffer(IDirectSoundBuffer** out, DWORD bytes, WAVEFORMATEX* format, DWORD flags);
bool CreatePrimaryBuffer();
void ReleasePrimaryBuffer();

// 0..255 to hundredths of a decibel (-10000..0) and back, truncated toward zero.
LONG VolumeToAttenuation(LONG volume);
LONG AttenuationToVolume(LONG attenuation);

class CWave2;
bool SetWaveVolume255(CWave2* wave, LONG volume);

// One conversion stream of the compression manager with its single header.
class CAcmStream {
public:
    ~CAcmStream() { Release(); }
    bool Open(WAVEFORMATEX* source, WAVEFORMATEX* destination);
    bool SizeAndPrepare(WAVEFORMATEX* destination, WAVEFORMATEX* source, DWORD size, bool sizeIsDestination);
    bool PrepareHeaders(DWORD sourceBytes, DWORD destinationBytes);
    MMRESULT Convert(DWORD flags);
    void Unprepare(DWORD sourceBytes, DWORD destinationBytes);
    void Close();
    void Release();
    bool IsOpen() const { return m_hStream != nullptr; }

    HACMSTREAM m_hStream = nullptr;
    bool m_bPrepared = false;
    ACMSTREAMHEADER m_header{};
    DWORD m_dwSrcBytes = 0, m_dwDstBytes = 0;
};

void MakePcmFormat(WAVEFORMATEX* out, const WAVEFORMATEX* source);

class CDS2 {};

class CWave2 : public CDS2 {
public:
    CWave2();
    virtual ~CWave2();
    CWave2(const CWave2&) = delete;
    CWave2& operator=(const CWave2&) = delete;

    virtual void Release();

    void Lock();
    void Unlock();
    void SetLoop(bool loop) { m_bLoopRequest = loop; }
    bool IsActive();
    DWORD Wait(DWORD milliseconds);
    // 0 no thread, 1 running, 2 ended.
    HRESULT PollState(DWORD* state);
    LONG GetVolume();
    bool SetVolume(LONG attenuation);
    bool SetPan(LONG pan);
    bool Stop();
    void StopAndRewind();
    bool IsPlaying();
    bool PlayOnce();
    bool Duplicate(CWave2* source);
    bool CreateBuffer(WAVEFORMATEX* format);
    void CreateEvents(int index);
    void CreateEvents();
    void CloseEvents(int index);
    void CloseEvents();
    bool HasBuffer();

    // ---- the file path ----
    bool PrepareWave(WAVEFORMATEX* format);
    bool PrepareWaveWhole(WAVEFORMATEX* format);
    bool PrepareAdpcmWhole(WAVEFORMATEX* destination, WAVEFORMATEX* source);
    bool PrepareAdpcm(WAVEFORMATEX* destination, WAVEFORMATEX* source);
    bool Read(DWORD bytes);
    void ReadAD(DWORD offset);
    bool WriteBlock(const void* data, DWORD bytes);
    bool InitNotify2();
    bool InitNotify1();
    bool PlayWhole();
    bool PlayStream();
    // The file path's play entry, set by its preparation.
    bool PlayPrepared() { return m_lpfnPlay ? (this->*m_lpfnPlay)() : false; }
    static DWORD Notifition(LPVOID object);
    static void WaitWholeThread(CWave2* wave);
    static void WaveStreamThread(CWave2* wave);
    static void AdpcmStreamThread(CWave2* wave);

    HANDLE m_hThread = nullptr;
    IDirectSoundBuffer* m_lpdsb = nullptr;
    IDirectSoundNotify* m_lpdsn = nullptr;
    HANDLE m_hEvent[2] = {nullptr, nullptr};
    bool m_bUseLock = true;
    CRITICAL_SECTION m_cs{};
    int m_nSegments = 0;
    // The file path's fields.
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    DWORD m_dwDataLength = 0;
    DWORD m_dwReadPos = 0;
    DWORD m_dwDataOffset = 0;
    CAcmStream m_acm;
    int m_bLoopRequest = 0;
    int m_bLoop = 0;
    DWORD m_dwBufferBytes = 0;
    DWORD m_dwSegmentBytes = 0;
    int m_nPlayed = 0;
    int m_nQueued = 0;
    DWORD m_dwWriteCursor = 0;
    BYTE m_bySilence = 0;
    void (*m_lpfnUpdate)(CWave2*) = nullptr;
    bool (CWave2::*m_lpfnPlay)() = nullptr;

protected:
    // Starts the play thread on body (closing an old handle), raised above normal.
    bool StartThread(LPTHREAD_START_ROUTINE body);
};
