// The movie player: one movie file in a filter graph, its video in a child window of the owner at
// a rectangle, its audio volume; run, stop, poll for the end, suspend and resume around a device
// reset. Main thread only.
#pragma once

#include <windows.h>

struct IGraphBuilder;
struct IMediaControl;
struct IMediaEvent;
struct IMediaSeeking;
struct IVideoWindow;
struct IBasicAudio;

class CDShowRender {
public:
    CDShowRender() = default;
    ~CDShowRender();
    CDShowRender(const CDShowRender&) = delete;
    CDShowRender& operator=(const CDShowRender&) = delete;

    // rect: left, top, width, height in the owner's client area; kept for the next Open.
    HRESULT SetWindow(HWND owner, const RECT& rect);
    HRESULT Open(const char* fileName, bool wantAudio);
    HRESULT Run();  // S_FALSE when nothing is open
    HRESULT Stop();
    bool IsPlaying();
    bool IsComplete();
    HRESULT SetVolume(LONG volume);  // hundredths of a decibel; S_FALSE without audio
    HRESULT Suspend();
    HRESULT Resume(const RECT* rect);
    void Release();

    bool IsOpened() const { return m_opened != 0; }
    bool HasAudio() const { return m_audio != nullptr; }
    // What Suspend saved.
    LONGLONG GetSavedPosition() const { return m_current; }
    LONG GetSavedVolume() const { return m_volume; }
    // The graph's position and volume now (tests, diagnostics); false when not open.
    bool QueryPosition(LONGLONG* current) const;
    bool QueryVolume(LONG* volume) const;

private:
    HWND m_owner = nullptr;
    RECT m_rect{0, 0, 0, 0};
    char m_fileName[MAX_PATH] = {};
    DWORD m_opened = 0;
    IGraphBuilder* m_graph = nullptr;
    IMediaControl* m_control = nullptr;
    IMediaEvent* m_event = nullptr;
    IMediaSeeking* m_seeking = nullptr;
    IVideoWindow* m_window = nullptr;
    IBasicAudio* m_audio = nullptr;
    LONGLONG m_earliest = 0;
    LONGLONG m_latest = 0;
    LONGLONG m_current = 0;
    LONGLONG m_stop = 0;
    BYTE m_hadAudio = 0;
    LONG m_volume = 0;
};
