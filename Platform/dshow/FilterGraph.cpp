// The filter graph: one object behind every interface of the graph. A decoding thread keeps a
// few converted frames and the audio ring ahead of the clock; frames are shown on the thread that
// drives the graph (the window backend's thread) whenever it asks for the state or an event.
#include <dshow.h>
#include <dsound.h>

#include "Platform/dshow/MovieSource.h"
#include "Platform/dshow/VideoPresenter.h"
#include "Platform/win32/PathMap.h"
#include "Platform/win32/WinCom.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// Plays one movie behind the DirectShow interfaces. CoCreateInstance makes a CFilterGraph;
// RenderFile opens the source, sets up the sound output and starts DecodeLoop, so it has to
// succeed before Run, Pause, Stop or SetPositions do anything. DecodeLoop pulls pictures into
// frames_ and sound into pending_, and moves the sound on to a looping DirectSound buffer.
// GetState and GetEvent call PresentDue, which takes due pictures out of frames_, so a caller that
// stops polling sees no new ones. m_ guards what both threads share, and cv_ wakes either side
// when frames, events, seeks or the state change.
const CLSID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IMediaEvent = {0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IMediaSeeking = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
const IID IID_IVideoWindow = {0x56A868B4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IBasicAudio = {0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

namespace tqdshow {
namespace {

using Clock = std::chrono::steady_clock;

// Next delivers pictures and sound from the same stream of packets, so a full frame queue holds
// back sound decoding too.
constexpr size_t kMaxFrames = 6;
// Four bytes make one stereo sample of two 16-bit values. At a rate of 48000, for example, the
// ring would hold 96000 bytes, of which 38400 are kept filled ahead.
constexpr DWORD kRingBytes = kAudioRate / 2 * 4;   // half a second
constexpr DWORD kAheadBytes = kAudioRate / 5 * 4;  // kept written ahead of the play cursor
constexpr size_t kMaxPendingSamples = kAudioRate * 2;  // a second, L and R

class CFilterGraph final : public IGraphBuilder,
                           public IMediaControl,
                           public IMediaEvent,
                           public IMediaSeeking,
                           public IVideoWindow,
                           public IBasicAudio {
public:
    // quit_ is set under the lock so that DecodeLoop cannot miss it between its test and its wait.
    // The thread is joined before the buffer is released, because it feeds that buffer until it
    // leaves the loop.
    ~CFilterGraph() {
        {
            std::lock_guard lock(m_);
            quit_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (buffer_) {
            buffer_->Stop();
            buffer_->Release();
        }
        if (sound_) sound_->Release();
    }

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // IBasicAudio is handed out only once buffer_ exists. Asking before RenderFile, or for a
        // movie without sound or output, gives E_NOINTERFACE, and put_Volume relies on this when
        // it uses buffer_ unchecked.
        if (iid == IID_IGraphBuilder) *object = static_cast<IGraphBuilder*>(this);
        else if (iid == IID_IMediaControl) *object = static_cast<IMediaControl*>(this);
        else if (iid == IID_IMediaEvent) *object = static_cast<IMediaEvent*>(this);
        else if (iid == IID_IMediaSeeking) *object = static_cast<IMediaSeeking*>(this);
        else if (iid == IID_IVideoWindow) *object = static_cast<IVideoWindow*>(this);
        else if (iid == IID_IBasicAudio && buffer_) *object = static_cast<IBasicAudio*>(this);
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.Add(); }
    ULONG Release() override {
        const ULONG n = refs_.Drop();
        // The last Release runs the destructor, which joins the decoding thread and so may wait
        // for a decoding call to finish.
        if (n == 0) delete this;
        return n;
    }

    // ---- IGraphBuilder ----
    HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
        if (!file) return E_POINTER;
        // A graph takes one movie in its life. A failed open leaves source_ empty, so another file
        // may still be tried.
        if (source_) return VFW_E_WRONG_STATE;
        int length = 0;
        while (file[length]) ++length;
        // Code page 932 needs at most two bytes for a UTF-16 unit, so twice the length is enough.
        std::string name(static_cast<size_t>(length) * 2 + 1, '\0');
        const int n = WideCharToMultiByte(932, 0, file, length, name.data(), static_cast<int>(name.size()), nullptr,
                                          nullptr);
        // The length was passed explicitly, so n counts no terminator; a failed conversion leaves
        // an empty name.
        name.resize(n > 0 ? static_cast<size_t>(n) : 0);
        std::unique_ptr<CMovieSource> source;
        const HRESULT hr = CMovieSource::Open(tqwin::ToHostPath(name), &source);
        if (FAILED(hr)) return hr;
        source_ = std::move(source);
        duration_ = source_->Duration();
        if (source_->HasAudio()) OpenAudio();  // no output: the movie plays silent
        // Started last: the thread uses source_ and buffer_ from its first pass, and these
        // pointers then stay unchanged until destruction, which is why they are tested without the
        // lock. Decoding begins while the graph is still stopped, so frames are ready when Run
        // comes.
        thread_ = std::thread([this] { DecodeLoop(); });
        return S_OK;
    }

    // ---- IMediaControl ----
    HRESULT Run() override {
        if (!source_) return VFW_E_NOT_CONNECTED;
        std::lock_guard lock(m_);
        // A second Run while running must not touch runStart_, or the clock would jump back to
        // basePos_.
        if (state_ != State_Running) {
            state_ = State_Running;
            runStart_ = Clock::now();
            if (buffer_) buffer_->Play(0, 0, DSBPLAY_LOOPING);
        }
        cv_.notify_all();
        return S_OK;
    }
    HRESULT Pause() override { return Halt(State_Paused); }
    HRESULT Stop() override { return Halt(State_Stopped); }
    HRESULT StopWhenReady() override { return Halt(State_Stopped); }
    HRESULT GetState(LONG, OAFilterState* state) override {
        if (!state) return E_POINTER;
        // Called before the lock is taken, since PresentDue locks m_ itself and the mutex is not
        // recursive.
        PresentDue();
        std::lock_guard lock(m_);
        *state = state_;
        return S_OK;
    }

    // ---- IMediaEvent ----
    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) override {
        if (!code || !param1 || !param2) return E_POINTER;
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max<LONG>(msTimeout, 0));
        // Each pass shows due frames first, without the lock, and looks for an event before it
        // looks at the deadline, so a timeout of 0 still collects an event already queued.
        for (;;) {
            PresentDue();
            std::unique_lock lock(m_);
            if (!events_.empty()) {
                *code = events_.front();
                *param1 = *param2 = 0;
                events_.pop_front();
                return S_OK;
            }
            const auto now = Clock::now();
            if (now >= deadline) return E_ABORT;
            // Wake for the next frame due, so that frames keep showing while the caller waits.
            auto until = deadline;
            if (state_ == State_Running && !frames_.empty())
                until = std::min(until, runStart_ + ToDuration(frames_.front().time - basePos_));
            // The wait lasts at least a millisecond, so a front frame that has just become due
            // cannot turn the loop into a spin. With 100 ms left and the next frame due in 30 ms,
            // it wakes after 30, shows the frame and waits again.
            cv_.wait_until(lock, std::max(until, now + std::chrono::milliseconds(1)));
        }
    }
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

    // ---- IMediaSeeking ----
    HRESULT GetDuration(LONGLONG* duration) override {
        if (!duration) return E_POINTER;
        *duration = duration_;
        return S_OK;
    }
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
        if (earliest) *earliest = 0;
        if (latest) *latest = duration_;
        return S_OK;
    }
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override {
        std::lock_guard lock(m_);
        if (current) *current = duration_ > 0 ? std::min(Position(), duration_) : Position();
        if (stop) *stop = stop_ >= 0 ? stop_ : duration_;
        return S_OK;
    }
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override {
        if (!source_) return VFW_E_NOT_CONNECTED;
        std::unique_lock lock(m_);
        if ((stopFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning && stop)
            stop_ = *stop;
        const DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
        if (how == AM_SEEKING_NoPositioning || !current) return S_OK;
        LONGLONG target = how == AM_SEEKING_RelativePositioning ? Position() + *current : *current;
        target = std::clamp<LONGLONG>(target, 0, duration_ > 0 ? duration_ : target);
        // Position() counts from basePos_ and runStart_, so setting both moves the clock to the
        // target whether the graph runs or not. What was queued for the old place is discarded,
        // and clearing both end flags lets EC_COMPLETE be posted again.
        basePos_ = target;
        runStart_ = Clock::now();
        frames_.clear();
        pending_.clear();
        ended_ = completed_ = false;
        seekTo_ = target;
        cv_.notify_all();
        // The decoding thread takes the request before the next frame; wait for it a while.
        cv_.wait_for(lock, std::chrono::seconds(1), [this] { return seekTo_ < 0 || quit_; });
        // Also reached when the second runs out. seekTo_ then stays set and the decoding thread
        // still carries the seek out later.
        return S_OK;
    }

    // ---- IVideoWindow ----
    HRESULT put_Owner(OAHWND owner) override {
        std::lock_guard lock(m_);
        owner_ = reinterpret_cast<HWND>(owner);
        return S_OK;
    }
    HRESULT get_Owner(OAHWND* owner) override {
        if (!owner) return E_POINTER;
        std::lock_guard lock(m_);
        *owner = reinterpret_cast<OAHWND>(owner_);
        return S_OK;
    }
    HRESULT put_WindowStyle(LONG style) override {
        style_ = style;
        return S_OK;
    }
    HRESULT get_WindowStyle(LONG* style) override {
        if (!style) return E_POINTER;
        *style = style_;
        return S_OK;
    }
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override {
        if (width < 0 || height < 0) return E_INVALIDARG;
        std::lock_guard lock(m_);
        // right and bottom hold the width and height, not edges: a call with 10, 20, 320, 240
        // stores 320 in right. Only frames converted after DecodeLoop sees sizeChanged_ have the
        // new size; queued ones keep theirs.
        rect_ = RECT{left, top, width, height};
        sizeChanged_ = true;
        return S_OK;
    }
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override {
        if (!left || !top || !width || !height) return E_POINTER;
        std::lock_guard lock(m_);
        *left = rect_.left, *top = rect_.top, *width = rect_.right, *height = rect_.bottom;
        return S_OK;
    }

    // ---- IBasicAudio ----
    HRESULT put_Volume(LONG volume) override {
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return E_INVALIDARG;
        const HRESULT hr = buffer_->SetVolume(volume);
        // volume_ follows only values the buffer accepted, so get_Volume never reports a refused
        // one.
        if (SUCCEEDED(hr)) volume_ = volume;
        return hr;
    }
    HRESULT get_Volume(LONG* volume) override {
        if (!volume) return E_POINTER;
        *volume = volume_;
        return S_OK;
    }

private:
    // Movie times count 100 ns units: 400000 becomes 40,000,000 ns, or 40 ms.
    static Clock::duration ToDuration(LONGLONG t) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(t * 100));
    }
    // The movie clock (under the lock).
    LONGLONG Position() const {
        // While halted the clock stands at basePos_; runStart_ has meaning only in the running
        // state.
        if (state_ != State_Running) return basePos_;
        return basePos_ + std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - runStart_).count() / 100;
    }

    // Pause and both stops share this and differ only in the state reported; none of them rewinds.
    // Position() has to be read before state_ changes, because afterwards it would return the old
    // basePos_ and lose the time played since Run.
    HRESULT Halt(FILTER_STATE to) {
        if (!source_) return VFW_E_NOT_CONNECTED;
        std::lock_guard lock(m_);
        if (state_ == State_Running) {
            basePos_ = Position();
            if (buffer_) buffer_->Stop();
        }
        state_ = to;
        cv_.notify_all();
        return S_OK;
    }

    // Either both sound_ and buffer_ are set or neither is. A null buffer_ is how the rest of the
    // class knows to play silent, so each failure returns before the members are assigned.
    void OpenAudio() {
        IDirectSound8* sound = nullptr;
        if (FAILED(DirectSoundCreate8(nullptr, &sound, nullptr))) return;
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = kAudioRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = kAudioRate * 4;
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        // Volume control must be requested here for SetVolume to work later, and global focus
        // keeps the movie audible when another window is in front.
        desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
        desc.dwBufferBytes = kRingBytes;
        desc.lpwfxFormat = &format;
        IDirectSoundBuffer* buffer = nullptr;
        if (FAILED(sound->SetCooperativeLevel(nullptr, DSSCL_NORMAL)) ||
            FAILED(sound->CreateSoundBuffer(&desc, &buffer, nullptr))) {
            sound->Release();
            return;
        }
        sound_ = sound;
        buffer_ = buffer;
        ClearRing();
    }

    // Silence over the whole ring, the cursor at its start (the buffer stopped).
    void ClearRing() {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        if (SUCCEEDED(buffer_->Lock(0, kRingBytes, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER))) {
            std::memset(p1, 0, n1);
            buffer_->Unlock(p1, n1, p2, n2);
        }
        // With the play cursor and writePos_ both at 0, FeedAudio sees nothing written ahead and
        // fills from the start of the ring.
        buffer_->SetCurrentPosition(0);
        writePos_ = 0;
    }

    // Keeps kAheadBytes written past the play cursor: movie samples while there are any, silence
    // after (the ring loops). Decoding thread, under the lock.
    void FeedAudio() {
        DWORD play = 0, write = 0;
        if (FAILED(buffer_->GetCurrentPosition(&play, &write))) return;
        // Adding the ring size keeps the unsigned difference from going below zero after a wrap.
        // In a ring of 96000 bytes, writePos_ 1000 and play 90000 give 7000 bytes ahead.
        const DWORD ahead = (writePos_ + kRingBytes - play) % kRingBytes;
        if (ahead >= kAheadBytes) return;
        // Rounded down to whole stereo samples, so left and right never change places: 31399
        // becomes 31396.
        DWORD bytes = (kAheadBytes - ahead) & ~3u;
        if (!bytes) return;
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        if (FAILED(buffer_->Lock(writePos_, bytes, &p1, &n1, &p2, &n2, 0))) return;
        CopyPending(static_cast<short*>(p1), n1 / 2);
        // The second part exists only when the locked range runs past the end of the ring and goes
        // on at its start.
        if (p2) CopyPending(static_cast<short*>(p2), n2 / 2);
        buffer_->Unlock(p1, n1, p2, n2);
        writePos_ = (writePos_ + n1 + n2) % kRingBytes;
    }
    void CopyPending(short* out, DWORD count) {
        // count is in single 16-bit values, not stereo pairs. Asked for 1000 with 300 pending, it
        // copies 300 and writes 700 zeros, so old sound is not heard again when the ring comes
        // round.
        const DWORD take = static_cast<DWORD>(std::min<size_t>(count, pending_.size()));
        std::copy_n(pending_.begin(), take, out);
        pending_.erase(pending_.begin(), pending_.begin() + take);
        std::fill(out + take, out + count, short{0});
    }

    // Decodes ahead of the clock, feeds the audio ring and posts EC_COMPLETE once everything has
    // been played.
    void DecodeLoop() {
        SVideoFrame video;
        SAudioChunk audio;
        std::unique_lock lock(m_);
        // The lock is held throughout except while decoding and waiting. Once this thread runs, it
        // alone calls into source_; other threads leave seekTo_ or sizeChanged_ for it instead.
        while (!quit_) {
            if (seekTo_ >= 0) {
                const LONGLONG to = seekTo_;
                source_->Seek(to);
                if (buffer_) {
                    const bool playing = state_ == State_Running;
                    // ClearRing expects a stopped buffer. Playback resumes only if the movie was
                    // running, and the state cannot change in between because the lock is held.
                    buffer_->Stop();
                    ClearRing();
                    if (playing) buffer_->Play(0, 0, DSBPLAY_LOOPING);
                }
                // Reset only after the source and the ring have moved, since SetPositions waits
                // for exactly this.
                seekTo_ = -1;
                cv_.notify_all();
            }
            if (sizeChanged_) {
                source_->SetOutputSize(rect_.right, rect_.bottom);
                sizeChanged_ = false;
            }
            if (buffer_) FeedAudio();
            // An empty queue is not enough, because the last picture still has its duration to
            // stand and sound may run longer. If the last frame ends at 10.04 s and the sound at
            // 10.10 s, the event comes at 10.10 s.
            if (ended_ && !completed_ && frames_.empty() && state_ == State_Running && Position() >= endTime_) {
                completed_ = true;
                pending_.clear();
                events_.push_back(EC_COMPLETE);
                cv_.notify_all();
            }
            // Sound the output does not take in time is dropped, never the pictures held up.
            if (pending_.size() > kMaxPendingSamples)
                pending_.erase(pending_.begin(), pending_.begin() + (pending_.size() - kMaxPendingSamples));
            // The wait is timed because nothing signals that the play cursor has moved; the ring
            // has to be topped up even when there is nothing to decode.
            if (ended_ || frames_.size() >= kMaxFrames) {
                cv_.wait_for(lock, std::chrono::milliseconds(5));
                continue;
            }
            // Decoding may take long, so it runs unlocked and leaves the clock, the controls and
            // frame display free meanwhile.
            lock.unlock();
            const CMovieSource::EOut out = source_->Next(&video, &audio);
            lock.lock();
            // This discards an End too; otherwise ended_ would stop decoding at the new position.
            if (seekTo_ >= 0) continue;  // decoded before the seek: dropped
            switch (out) {
            case CMovieSource::EOut::Video:
                endTime_ = std::max(endTime_, video.time + video.duration);
                frames_.push_back(std::move(video));
                video = SVideoFrame{};
                cv_.notify_all();
                break;
            case CMovieSource::EOut::Audio:
                // The samples are interleaved, so half their number is the length: 4800 values are
                // 2400 stereo samples, or 500000 units (50 ms) at a rate of 48000. endTime_ grows
                // even without a sound output, so a silent movie ends at the same time.
                endTime_ = std::max(endTime_, audio.time + static_cast<LONGLONG>(audio.samples.size() / 2) *
                                                               10000000 / kAudioRate);
                if (buffer_) pending_.insert(pending_.end(), audio.samples.begin(), audio.samples.end());
                break;
            case CMovieSource::EOut::End: ended_ = true; break;
            }
        }
    }

    // Shows the newest frame that is due (the caller's thread); older due frames are dropped.
    void PresentDue() {
        HWND owner;
        RECT rect;
        {
            std::lock_guard lock(m_);
            if (state_ != State_Running || frames_.empty()) return;
            const LONGLONG now = Position();
            bool due = false;
            // With the clock at 1000000 and frames at 200000, 600000 and 1400000, the first is
            // skipped, the second shown and the third stays queued.
            while (!frames_.empty() && frames_.front().time <= now) {
                shown_ = std::move(frames_.front());
                frames_.pop_front();
                due = true;
            }
            if (!due) return;
            owner = owner_;
            rect = rect_;
            // The queue has room again, so the decoding thread need not sit out its wait.
            cv_.notify_all();
        }
        // Drawn from copies of the window and rectangle without the lock, so drawing does not hold
        // up decoding. shown_ is read unlocked here, which requires that a single thread drives
        // the graph.
        presenter_.Present(owner, rect, shown_);
    }

    tqwin::RefCount refs_;
    std::unique_ptr<CMovieSource> source_;
    // In 100 ns units; 0 when the source does not know it.
    LONGLONG duration_ = 0;
    IDirectSound8* sound_ = nullptr;
    IDirectSoundBuffer* buffer_ = nullptr;
    LONG volume_ = 0;
    LONG style_ = 0;
    CVideoPresenter presenter_;
    SVideoFrame shown_;
    std::thread thread_;

    std::mutex m_;  // everything below
    std::condition_variable cv_;
    bool quit_ = false;
    FILTER_STATE state_ = State_Stopped;
    LONGLONG basePos_ = 0;  // clock when it last started or stopped
    Clock::time_point runStart_{};
    // Negative until a stop position is set; GetPositions then reports the duration.
    LONGLONG stop_ = -1;
    // The target of a seek not yet carried out, or -1 when there is none.
    LONGLONG seekTo_ = -1;
    HWND owner_ = nullptr;
    RECT rect_{0, 0, 0, 0};  // left, top, width, height
    bool sizeChanged_ = false;
    std::deque<SVideoFrame> frames_;
    // Interleaved left and right values waiting for room in the ring.
    std::deque<short> pending_;
    DWORD writePos_ = 0;
    // Set when the source has nothing more to decode; completed_ follows once all of it has been
    // played.
    bool ended_ = false;
    bool completed_ = false;
    LONGLONG endTime_ = 0;
    std::deque<LONG> events_;
};

}  // namespace
}  // namespace tqdshow

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!(clsid == CLSID_FilterGraph)) return REGDB_E_CLASSNOTREG;
    auto* graph = new (std::nothrow) tqdshow::CFilterGraph;
    if (!graph) return E_OUTOFMEMORY;
    const HRESULT hr = graph->QueryInterface(iid, object);
    // On success QueryInterface has already taken the caller's reference and this gives up the
    // creating one. When the interface is refused, this Release destroys the graph.
    graph->Release();
    return hr;
}
