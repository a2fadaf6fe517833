/*
 * Plays a short sample movie through a CDShowRender, with virtual sound output and a present sink
 * instead of a screen and speakers. The sink copies each frame under a lock, and the tests look at
 * that copy for size, colours and frame count. Playback is driven by calling IsComplete() again
 * and again, which stands for the per-frame polling of the movie task. The order in each test is
 * SetWindow, Open, Run, then polling; the fixture releases the player before it takes the sink
 * away.
 */
#include "Lib/user/DShowRender.h"

#include <gtest/gtest.h>

#include <dshow.h>

#include "Lib/dx/SurfacePng.h"
#include "Platform/d3d9/D3D9Debug.h"
#include "Platform/dsound/AudioOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The file name is joined on directly, so the TQ_SAMPLE_HD text has to end with a path separator.
const std::string kMovie = std::string(TQ_SAMPLE_HD) + "mv0001.bin";

// Copy of the last presented frame, rows packed without padding, and the number of frames so far.
struct SShown {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    int count = 0;
    // Drops the top byte, so colours compare as 0xRRGGBB. There is no range check: call it only
    // once a frame has arrived and with a point inside it.
    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

// Within tol of each channel: the bars go through YUV 4:2:0 and a lossy codec.
::testing::AssertionResult Near(std::uint32_t got, std::uint32_t want, int tol = 28) {
    // Compares byte by byte, since a difference of the whole numbers would let one channel swamp
    // the others. Against 0xBF a channel of 0xA3 is 28 away and still passes; 0xA2 fails.
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = (got >> shift) & 0xFF, b = (want >> shift) & 0xFF;
        if (std::abs(a - b) > tol) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%06X is not near 0x%06X", got, want);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

class MoviePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        tqds::SetVirtualOutput(true, false);
        // Rows are copied one at a time because pitch may be larger than width * 4. The lock keeps
        // a test from reading a frame that is half written.
        tqd3d::SetPresentSink([this](const tqd3d::PresentFrame& f) {
            std::lock_guard lock(guard_);
            shown_.width = f.width;
            shown_.height = f.height;
            shown_.pixels.resize(static_cast<size_t>(f.width) * f.height);
            for (int y = 0; y < f.height; ++y)
                std::memcpy(&shown_.pixels[static_cast<size_t>(y) * f.width],
                            static_cast<const BYTE*>(f.pixels) + static_cast<size_t>(y) * f.pitch, f.width * 4u);
            ++shown_.count;
        });
    }
    // The sink captures this fixture, so it has to be removed before the fixture is destroyed, and
    // the player goes first so that it presents nothing more.
    void TearDown() override {
        player_.Release();
        tqd3d::SetPresentSink({});
        tqds::SetVirtualOutput(false);
    }
    SShown Shown() {
        std::lock_guard lock(guard_);
        return shown_;
    }
    // Polls the player as the movie task does each frame, until stop() or the time is up (ms).
    template <class F>
    bool PollUntil(F stop, int ms) {
        // Time is counted in calls of IsComplete(), 25 ms for each, not read from a clock: 700 ms
        // is 28 calls. The answer is dropped, so an end of movie that falls in this loop is lost
        // to a later IsComplete().
        for (int waited = 0; waited < ms; waited += 25) {
            if (stop()) return true;
            player_.IsComplete();
        }
        return stop();
    }

    CDShowRender player_;
    std::mutex guard_;
    SShown shown_;
};

// S_FALSE passes SUCCEEDED(), so the exact code is compared to tell "nothing to do" from S_OK.
TEST_F(MoviePlayer, AClosedPlayerIsCompleteAndAnswersSFalse) {
    EXPECT_TRUE(player_.IsComplete());
    EXPECT_FALSE(player_.IsPlaying());
    EXPECT_EQ(player_.Run(), S_FALSE);
    EXPECT_EQ(player_.SetVolume(-1000), S_FALSE);
    EXPECT_EQ(player_.Suspend(), S_OK);
    EXPECT_EQ(player_.Resume(nullptr), S_OK);
    EXPECT_FALSE(player_.IsOpened());
}

TEST_F(MoviePlayer, AFileThatCannotBePlayedLeavesThePlayerClosed) {
    const std::string junk = ::testing::TempDir() + "mv_junk.bin";
    std::ofstream(junk, std::ios::binary) << std::string(4096, '\x5A');
    const struct {
        std::string path;
        HRESULT expected;
    } cases[] = {
        {::testing::TempDir() + "no-such-movie.bin", static_cast<HRESULT>(0x80070002u)},
        {junk, VFW_E_UNSUPPORTED_STREAM},
    };
    // One player serves both cases, so a failed Open() must also leave it fit for the next
    // SetWindow() and Open().
    for (const auto& c : cases) {
        ASSERT_EQ(player_.SetWindow(nullptr, RECT{0, 0, 800, 600}), S_OK);
        EXPECT_EQ(player_.Open(c.path.c_str(), true), c.expected) << c.path;
        EXPECT_FALSE(player_.IsOpened());
        EXPECT_TRUE(player_.IsComplete()) << "a movie that failed to open ends at once";
        EXPECT_EQ(player_.Run(), S_FALSE);
    }
    std::remove(junk.c_str());
}

TEST_F(MoviePlayer, AFrameShowsTheBarsInThePresentationRectangle) {
    // The last two numbers are used as width and height, not as right and bottom: the frame is 40
    // + 400 = 440 wide and 30 + 300 = 330 high.
    const RECT rect{40, 30, 400, 300};
    player_.SetWindow(nullptr, rect);
    ASSERT_EQ(player_.Open(kMovie.c_str(), false), S_OK);
    ASSERT_EQ(player_.Run(), S_OK);
    ASSERT_TRUE(PollUntil([&] { return Shown().count >= 3; }, 8000));
    const SShown shown = Shown();
    // The owner has no client area here: the frame spans the rectangle from the origin.
    ASSERT_EQ(shown.width, 440);
    ASSERT_EQ(shown.height, 330);
    WritePngFile("movie-frame.png", reinterpret_cast<const BYTE*>(shown.pixels.data()), 24, shown.width,
                 shown.height, shown.width * 4, nullptr, 32);
    EXPECT_EQ(shown.At(10, 10), 0u) << "black around the rectangle";
    EXPECT_EQ(shown.At(439, 20), 0u);
    // The seven bars of the top two thirds, 75 % intensity.
    const std::uint32_t bars[7] = {0xBFBFBF, 0xBFBF00, 0x00BFBF, 0x00BF00, 0xBF00BF, 0xBF0000, 0x0000BF};
    for (int i = 0; i < 7; ++i) {
        // Middle of bar i, each bar being a seventh of the width: i = 0 gives 40 + 400 / 14 = 68,
        // i = 6 gives 40 + 5200 / 14 = 411. The row, 60 below the top, is well inside the upper
        // 200 lines.
        const int x = rect.left + (2 * i + 1) * rect.right / 14;
        EXPECT_TRUE(Near(shown.At(x, rect.top + 60), bars[i])) << "bar " << i;
    }
}

TEST_F(MoviePlayer, PlaysToTheEndAndStaysRunningUntilStopped) {
    player_.SetWindow(nullptr, RECT{0, 0, 800, 600});
    ASSERT_EQ(player_.Open(kMovie.c_str(), true), S_OK);
    ASSERT_EQ(player_.Run(), S_OK);
    const DWORD start = timeGetTime();
    bool complete = false;
    // Stops at the first true, because the end is reported once. The cap is 400 polls, about 10 s.
    for (int i = 0; i < 400 && !complete; ++i) complete = player_.IsComplete();
    ASSERT_TRUE(complete);
    EXPECT_GE(timeGetTime() - start, 2500u) << "the movie lasts three seconds";
    // Reaching the end does not stop the player; it counts as playing until Stop() is called.
    EXPECT_TRUE(player_.IsPlaying());
    EXPECT_EQ(player_.Stop(), S_OK);
    EXPECT_FALSE(player_.IsPlaying());
    EXPECT_FALSE(player_.IsComplete()) << "one completion event only";
}

TEST_F(MoviePlayer, ResumeContinuesAtTheSavedPositionWithTheSavedVolume) {
    player_.SetWindow(nullptr, RECT{0, 0, 800, 600});
    ASSERT_EQ(player_.Open(kMovie.c_str(), true), S_OK);
    ASSERT_TRUE(player_.HasAudio());
    ASSERT_EQ(player_.SetVolume(-1200), S_OK);
    ASSERT_EQ(player_.Run(), S_OK);
    PollUntil([] { return false; }, 700);
    ASSERT_EQ(player_.Suspend(), S_OK);
    EXPECT_FALSE(player_.IsPlaying());
    const LONGLONG saved = player_.GetSavedPosition();
    // Positions are in units of 100 ns, so the bounds are 0.4 s and 2 s around the 0.7 s polled.
    EXPECT_GT(saved, 4000000);
    EXPECT_LT(saved, 20000000);
    EXPECT_EQ(player_.GetSavedVolume(), -1200);

    const RECT moved{100, 0, 600, 600};
    ASSERT_EQ(player_.Resume(&moved), S_OK);
    EXPECT_TRUE(player_.IsPlaying());
    LONGLONG now = 0;
    ASSERT_TRUE(player_.QueryPosition(&now));
    EXPECT_GE(now, saved);
    EXPECT_LT(now, saved + 5000000);
    LONG volume = 0;
    ASSERT_TRUE(player_.QueryVolume(&volume));
    EXPECT_EQ(volume, -1200);
    // Counted from here so that frames shown before the suspend do not satisfy the wait. The width
    // checked after it is 100 + 600 = 700.
    const int before = Shown().count;
    ASSERT_TRUE(PollUntil([&] { return Shown().count > before + 2; }, 8000));
    EXPECT_EQ(Shown().width, 700) << "frames go to the new rectangle";
}

TEST_F(MoviePlayer, TheToneReachesTheMixer) {
    player_.SetWindow(nullptr, RECT{0, 0, 800, 600});
    ASSERT_EQ(player_.Open(kMovie.c_str(), true), S_OK);
    ASSERT_TRUE(player_.HasAudio());
    ASSERT_EQ(player_.Run(), S_OK);
    // Sound until half a second of it has sounded: a slow or loaded machine decodes late and
    // leaves gaps of silence, so the amount rendered is no measure (the movie lasts 3 s).
    std::vector<short> out;
    int sounding = 0;
    for (int i = 0; i < 200 && sounding <= 22050; ++i) {
        const size_t from = out.size();
        player_.IsComplete();             // 25 ms
        tqds::RenderVirtual(1102, &out);  // and as much sound
        // Samples alternate left and right, so a step of 2 counts the left channel only; 22050 of
        // them are half a second at 44100 Hz.
        for (size_t k = from; k < out.size(); k += 2) sounding += out[k] != 0;
    }
    ASSERT_GT(sounding, 22050);
    int peak = 0;
    for (short s : out) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 2000) << "the 440 Hz tone at full volume";
    // The tone's own period: sign changes of the left channel, about 880 a second of sound.
    int crossings = 0;
    for (size_t i = 0; i + 2 < out.size(); i += 2) crossings += (out[i] < 0) != (out[i + 2] < 0);
    // Divided by the sounding time, not the whole length, so gaps of silence do not lower the
    // rate. Half a second of tone should give about 440 changes.
    EXPECT_NEAR(crossings / (sounding / 44100.0), 880, 60);
}

}  // namespace
