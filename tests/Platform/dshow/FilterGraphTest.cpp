/*
 * Drives a DirectShow filter graph through its COM interfaces and checks class creation,
 * rendering, seeking, the end event and the drawn picture. Each test builds an SGraph, renders the
 * sample movie where it needs one, then runs the graph and waits by polling for events. RenderFile
 * comes before Run, since an empty graph refuses to run. The sound output is process-wide state
 * that the fixture makes virtual before a test and puts back after it. The picture test also needs
 * a display session and an owner window that outlive the graph.
 */
#include <dshow.h>

#include <gtest/gtest.h>

#include "Platform/d3d9/D3D9Debug.h"
#include "Platform/dsound/AudioOutput.h"
#include "Platform/sdl/PresentWindow.h"
#include "Platform/sdl/SdlDisplay.h"
#include "tests/Platform/win32/WindowTestSupport.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Used both to create the main window and to work out its frame size. The two uses must agree, or
// the client area is no longer 800 x 600 and the pixel checks miss.
constexpr DWORD kMainStyle = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// RenderFile takes a UTF-16 path. Each byte becomes one code unit here, which gives the right text
// for ASCII paths.
const std::u16string kMovie = [] {
    const std::string path = std::string(TQ_SAMPLE_HD) + "mv0001.bin";
    return std::u16string(path.begin(), path.end());
}();

// Holds one reference on the graph and on each of the four interfaces queried from it, and gives
// them back when it goes out of scope.
struct SGraph {
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaEvent* event = nullptr;
    IMediaSeeking* seeking = nullptr;
    IVideoWindow* window = nullptr;
    SGraph() {
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        // The query results are not checked here. A failed query shows up as a null pointer, which
        // the destructor skips.
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&event));
        graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
        graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window));
    }
    ~SGraph() {
        // The graph's own reference goes last, after those of the interfaces that came from it.
        for (IUnknown* p : {static_cast<IUnknown*>(window), static_cast<IUnknown*>(seeking),
                            static_cast<IUnknown*>(event), static_cast<IUnknown*>(control),
                            static_cast<IUnknown*>(graph)})
            if (p) p->Release();
    }
    // One event or E_ABORT after 25 ms, as the player polls.
    HRESULT Poll(LONG* code) {
        LONG_PTR a = 0, b = 0;
        return event->GetEvent(code, &a, &b, 25);
    }
};

class FilterGraph : public ::testing::Test {
protected:
    // Virtual output takes the sound card out of these tests; TearDown switches it off again so
    // that the setting does not leak into other tests.
    void SetUp() override { tqds::SetVirtualOutput(true, false); }
    void TearDown() override { tqds::SetVirtualOutput(false); }
};

TEST_F(FilterGraph, OnlyTheFilterGraphIsMadeAndAFileMustBeRenderedFirst) {
    void* object = nullptr;
    // An interface id passed in the place of a class id: it names no creatable class, so the
    // lookup itself must fail.
    EXPECT_EQ(CoCreateInstance(IID_IMediaControl, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object),
              REGDB_E_CLASSNOTREG);
    SGraph outer;
    // A non-null outer object asks for aggregation, which the graph refuses. The check below
    // covers both failed calls: neither may leave a pointer behind.
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, outer.graph, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);

    SGraph g;
    EXPECT_EQ(g.control->Run(), VFW_E_NOT_CONNECTED);
    const std::u16string missing = u"/no/such/folder/mv0001.bin";
    // 0x80070002 is the HRESULT form of the Win32 error for a file that is not found.
    EXPECT_EQ(g.graph->RenderFile(missing.c_str(), nullptr), static_cast<HRESULT>(0x80070002u));
    IBasicAudio* audio = nullptr;
    EXPECT_EQ(g.graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)), E_NOINTERFACE)
        << "no audio before a sound stream is rendered";
    OAFilterState state = -1;
    EXPECT_EQ(g.control->GetState(25, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
}

TEST_F(FilterGraph, WithoutASoundOutputTheMoviePlaysSilentWithoutTheAudioInterface) {
    tqds::SetVirtualOutput(false);
    // The variable is set while the graph is built and the file rendered, and is gone before Run.
    // The missing device must therefore be settled at render time and cost the graph its audio
    // interface, not its ability to play.
    setenv("TQ_NO_AUDIO_DEVICE", "1", 1);
    SGraph g;
    ASSERT_EQ(g.graph->RenderFile(kMovie.c_str(), nullptr), S_OK);
    unsetenv("TQ_NO_AUDIO_DEVICE");
    IBasicAudio* audio = nullptr;
    EXPECT_EQ(g.graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)), E_NOINTERFACE);
    EXPECT_EQ(g.control->Run(), S_OK);
}

TEST_F(FilterGraph, SeeksAndReportsTheAvailableRange) {
    SGraph g;
    ASSERT_EQ(g.graph->RenderFile(kMovie.c_str(), nullptr), S_OK);
    LONGLONG earliest = -1, latest = -1;
    ASSERT_EQ(g.seeking->GetAvailable(&earliest, &latest), S_OK);
    EXPECT_EQ(earliest, 0);
    // Media time counts in units of 100 ns, so 30000000 is three seconds; the tolerance is a tenth
    // of a second.
    EXPECT_NEAR(static_cast<double>(latest), 30000000.0, 1000000.0) << "three seconds";
    // Position 25000000 is 2.5 s. With the stop at about 3 s, some 0.5 s is left to play, or about
    // 20 polls of 25 ms.
    LONGLONG to = 25000000, stop = latest;
    ASSERT_EQ(g.seeking->SetPositions(&to, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
              S_OK);
    LONGLONG current = 0;
    ASSERT_EQ(g.seeking->GetPositions(&current, &stop), S_OK);
    EXPECT_EQ(current, 25000000) << "a stopped graph stays where it was put";
    ASSERT_EQ(g.control->Run(), S_OK);
    // Half a second is left: the end comes soon, once.
    LONG code = 0;
    int polls = 0, completions = 0;
    // The loop ends at the first completion or after 200 polls, at most about 5 s. Other events
    // are read and passed over.
    for (; polls < 200 && completions == 0; ++polls)
        if (g.Poll(&code) == S_OK && code == EC_COMPLETE) ++completions;
    EXPECT_EQ(completions, 1);
    EXPECT_LT(polls, 100);
    // With the completion already taken from the queue, a further poll must time out; a second
    // event would be returned here instead.
    EXPECT_EQ(g.Poll(&code), E_ABORT);
}

// Headless, the frames go to the main window's presenter like the device's, and can be read back.
TEST_F(FilterGraph, FramesShowInTheOwnersPresenterInsideTheRectangle) {
    // A driver chosen by the caller is kept. The variable has to be in place before the display
    // session opens.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
    tqtest::ResetWindowLayer();
    {
        // Declared first in this block and so destroyed last: the graph goes first, then the
        // window it draws into, then the session. The resets after the block run once all three
        // are gone.
        tqsdl::CDisplaySession session;
        ASSERT_TRUE(session.IsOpen());
        tqtest::RecordingWindow main(kMainStyle, RECT{40, 30, 840, 630}, "main");
        // AdjustWindowRectEx grows this client rectangle by the caption and borders, so the window
        // gets an 800 x 600 client area, the frame size expected below.
        RECT r{0, 0, 800, 600};
        AdjustWindowRectEx(&r, kMainStyle, FALSE, 0);
        SetWindowPos(main.hwnd, HWND_NOTOPMOST, 40, 30, r.right - r.left, r.bottom - r.top,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        tqtest::DrainMessages();

        SGraph g;
        ASSERT_EQ(g.graph->RenderFile(kMovie.c_str(), nullptr), S_OK);
        ASSERT_EQ(g.window->put_Owner(reinterpret_cast<OAHWND>(main.hwnd)), S_OK);
        ASSERT_EQ(g.window->put_WindowStyle(static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)), S_OK);
        // In client coordinates the movie covers x 100 to 699 over the full height, leaving black
        // strips 100 pixels wide on both sides. The probes at x 50 and x 750 fall in those strips.
        ASSERT_EQ(g.window->SetWindowPosition(100, 0, 600, 600), S_OK);
        ASSERT_EQ(g.control->Run(), S_OK);
        LONG code = 0;
        // The polls serve as the wait: at most 320 of 25 ms, about 8 s, until the running movie
        // has given the owner window a presenter. Event results are ignored.
        for (int i = 0; i < 320 && !session.PresenterOf(main.hwnd); ++i) g.Poll(&code);
        tqsdl::CPresentWindow* presenter = session.PresenterOf(main.hwnd);
        ASSERT_NE(presenter, nullptr);
        const tqsdl::CPresentWindow::SFrame frame = presenter->GetLastFrame();
        EXPECT_EQ(frame.width, 800);
        EXPECT_EQ(frame.height, 600);
        EXPECT_EQ(presenter->GetLastPixel(50, 300), 0xFF000000u) << "black beside the rectangle";
        EXPECT_EQ(presenter->GetLastPixel(750, 100), 0xFF000000u);
        // White-ish first bar and blue last bar.
        const std::uint32_t first = presenter->GetLastPixel(100 + 600 / 14, 100);
        const std::uint32_t last = presenter->GetLastPixel(100 + 13 * 600 / 14, 100);
        EXPECT_GT(first & 0xFF, 0x90u);
        EXPECT_GT((first >> 16) & 0xFF, 0x90u);
        EXPECT_GT(last & 0xFF, 0x90u);
        EXPECT_LT((last >> 16) & 0xFF, 0x40u);
        g.control->Stop();
    }
    tqd3d::ResetConfiguration();
    tqtest::ResetWindowLayer();
}

}  // namespace
