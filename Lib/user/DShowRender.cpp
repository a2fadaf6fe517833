/*
 * Plays a movie by building a DirectShow filter graph and driving it through the interfaces
 * queried from it. Open builds everything and sets m_opened last, and the other calls test that
 * flag or the interface they need before using it. SetWindow only stores values, so it belongs
 * before Open. Suspend saves volume and position, and Resume builds a new graph from the stored
 * file name and puts them back.
 */
#include "Lib/user/DShowRender.h"

#include <dshow.h>

#include "Lib/app/TraceLog.h"

#include <cstdio>
#include <cstring>

namespace {

// The stopped state is normally reported by the first query; a graph that never settles must not
// hold the main thread for ever.
constexpr int kMaxStopPolls = 40;

// Accepts a null pointer and nulls the one it releases, so Release can run on a half-built graph
// and more than once.
template <class T>
void ReleaseInterface(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

CDShowRender::~CDShowRender() { Release(); }

HRESULT CDShowRender::SetWindow(HWND owner, const RECT& rect) {
    m_owner = owner;
    m_rect = rect;
    return S_OK;
}

HRESULT CDShowRender::Open(const char* fileName, bool wantAudio) {
    if (m_opened) {
        if (IsPlaying()) Stop();
        Release();
    }
    const HRESULT missing = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (!fileName || GetFileAttributesA(fileName) == INVALID_FILE_ATTRIBUTES) {
        ReportHResult(TQ_HERE, missing);
        Release();
        return missing;
    }
    // Every failure after this point goes through here, so a graph that was only partly built is
    // torn down before Open returns.
    auto fail = [this](const CSrcPos* where, HRESULT hr) {
        ReportHResult(where, hr);
        Release();
        return hr;
    };
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&m_graph));
    if (FAILED(hr)) return fail(TQ_HERE, hr);
    if (FAILED(hr = m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_control))))
        return fail(TQ_HERE, hr);
    if (FAILED(hr = m_graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_event))))
        return fail(TQ_HERE, hr);
    if (FAILED(hr = m_graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_window))))
        return fail(TQ_HERE, hr);
    if (FAILED(hr = m_graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_seeking))))
        return fail(TQ_HERE, hr);

    std::snprintf(m_fileName, sizeof m_fileName, "%s", fileName);
    // The path is stored in the ANSI code page while RenderFile takes UTF-16. The conversion
    // returns 0 when the result does not fit, which ends the Open.
    WCHAR wide[MAX_PATH] = {};
    if (MultiByteToWideChar(CP_ACP, 0, m_fileName, -1, wide, MAX_PATH) == 0) return fail(TQ_HERE, E_INVALIDARG);
    if (FAILED(hr = m_graph->RenderFile(wide, nullptr))) return fail(TQ_HERE, hr);
    // The audio interface exists once the graph renders a sound stream.
    if (wantAudio) {
        // A missing audio interface is only logged, and the movie then plays without volume
        // control.
        if (FAILED(hr = m_graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_audio))))
            ReportHResult(TQ_HERE, hr);
        Trace(TQ_HERE, kLogInfo, m_audio ? "audio interface exist." : "audio interface not found.");
    }
    if (FAILED(hr = m_seeking->GetAvailable(&m_earliest, &m_latest))) return fail(TQ_HERE, hr);
    if (FAILED(hr = m_window->put_Owner(reinterpret_cast<OAHWND>(m_owner)))) return fail(TQ_HERE, hr);
    if (FAILED(hr = m_window->put_WindowStyle(static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN))))
        return fail(TQ_HERE, hr);
    if (FAILED(hr = m_window->SetWindowPosition(m_rect.left, m_rect.top, m_rect.right, m_rect.bottom)))
        return fail(TQ_HERE, hr);
    m_opened = 1;
    return S_OK;
}

// File name, window, rectangle and the values saved by Suspend are left alone; Resume depends on
// that, since its Open passes through here.
void CDShowRender::Release() {
    ReleaseInterface(m_audio);
    ReleaseInterface(m_window);
    ReleaseInterface(m_event);
    ReleaseInterface(m_control);
    ReleaseInterface(m_seeking);
    ReleaseInterface(m_graph);
    m_opened = 0;
}

HRESULT CDShowRender::Run() {
    if (!m_opened) return S_FALSE;
    const HRESULT hr = m_control->Run();
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return hr;
}

HRESULT CDShowRender::Stop() {
    if (!m_opened) return S_OK;
    // StopWhenReady returns before the graph has stopped, so the state is polled. Each poll may
    // wait 25 ms in GetState and then sleeps 1 ms, which bounds the wait at roughly 40 * 26 =
    // 1,040 ms.
    m_control->StopWhenReady();
    for (int i = 0; i < kMaxStopPolls && IsPlaying(); ++i) Sleep(1);
    return S_OK;
}

bool CDShowRender::IsPlaying() {
    if (!m_opened) return false;
    OAFilterState state = State_Stopped;
    m_control->GetState(25, &state);
    // A paused graph counts as playing too, because only the stopped state is excluded.
    return state != State_Stopped;
}

bool CDShowRender::IsComplete() {
    // With nothing open the answer is true, so a caller waiting for the end does not wait for
    // ever.
    if (!m_opened) return true;
    LONG code = EC_COMPLETE;
    LONG_PTR p1 = 0, p2 = 0;
    // A time-out without an event leaves the code as preset: only a delivered event counts.
    const HRESULT hr = m_event->GetEvent(&code, &p1, &p2, 25);
    if (FAILED(hr)) return false;
    // GetEvent takes the event off the queue, and its parameters must be freed whatever the code
    // is. One call handles one event, so the end is seen only by the call that fetches it, and the
    // caller has to keep polling.
    m_event->FreeEventParams(code, p1, p2);
    return code == EC_COMPLETE;
}

HRESULT CDShowRender::SetVolume(LONG volume) {
    if (!m_audio) return S_FALSE;
    const HRESULT hr = m_audio->put_Volume(volume);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return hr;
}

HRESULT CDShowRender::Suspend() {
    if (!m_opened) return S_OK;
    // Stopped first, so that the position saved below no longer moves.
    Stop();
    if (m_audio) {
        m_hadAudio = 1;
        m_audio->get_Volume(&m_volume);
    } else {
        m_hadAudio = 0;
        m_volume = 0;
    }
    m_seeking->GetPositions(&m_current, &m_stop);
    return S_OK;
}

HRESULT CDShowRender::Resume(const RECT* rect) {
    if (!m_opened) return S_OK;
    // Open writes its argument into m_fileName, so the name is copied out first; source and target
    // would otherwise overlap.
    char name[MAX_PATH];
    std::memcpy(name, m_fileName, sizeof name);
    HRESULT hr = Open(name, m_hadAudio != 0);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Open has already placed the window at the old rectangle; a given one replaces it and is kept
    // for later.
    if (rect && m_window) {
        m_rect = *rect;
        if (FAILED(hr = m_window->SetWindowPosition(m_rect.left, m_rect.top, m_rect.right, m_rect.bottom)))
            return ReportHResult(TQ_HERE, hr);
    }
    // These are still the values from Suspend, in the graph's current time format, and are set
    // before Run so that playback starts at the saved place.
    LONGLONG current = m_current, stop = m_stop;
    m_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
    SetVolume(m_volume);
    Run();
    return S_OK;
}

bool CDShowRender::QueryPosition(LONGLONG* current) const {
    if (!m_opened || !current) return false;
    return SUCCEEDED(m_seeking->GetPositions(current, nullptr));
}

bool CDShowRender::QueryVolume(LONG* volume) const {
    if (!m_audio || !volume) return false;
    return SUCCEEDED(m_audio->get_Volume(volume));
}
