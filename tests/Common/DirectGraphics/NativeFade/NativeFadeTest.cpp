/*
 * Runs a timed alpha fade as a task on a hand-set clock and checks its timing, its alpha
 * arithmetic and the veil it draws. Time passes from g_Now through the frame timer to the move
 * steps, which record startTime and elapsed in the work; the alpha is computed from those. The
 * start step waits for the active flag, then hands over to the timing step, which clears the flag
 * at the end and returns to the start step. The drawing tests set elapsed by hand and never move
 * the task. The clock is global state, so FadeTask installs and removes it.
 */
#include "Common/DirectGraphics/NativeFade/NativeFade.h"

#include "tests/Common/DirectGraphics/GraphicsFixture.h"

#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/FrameTimer.h"

namespace {

// FakeClock takes no arguments, so the time it reports has to live in a global.
DWORD g_Now = 0;
DWORD FakeClock() { return g_Now; }

// A loose task with a fade work, driven by a frame timer over a fake clock.
class FadeTask {
public:
    FadeTask() {
        SetMainThread();
        task = CreateTask(TQ_HERE, nullptr, "fade");
        task->SetReleaseCallback(&ReleaseWorkCallback);
        work = static_cast<TWork_CNativeFade*>(AttachTaskWork(task, &ReleaseWorkCallback, CTaskWorkAlloc<TWork_CNativeFade>()));
        SetTaskProc(task, NativeFadeStartStep, nullptr);
        SetTaskDrawProc(task, NativeFadeDrawStep, nullptr);
        // Set before the first Step, so that 5000 becomes the timer's origin. Later times count
        // from there: three frames of 40 ms give 120, not 5120.
        g_Now = 5000;
        timer.Step();
        SetNativeFadeClock(&timer);
    }
    ~FadeTask() {
        // The timer is a member of this object, so the global clock pointer must be cleared before
        // it dangles.
        SetNativeFadeClock(nullptr);
        DeleteTask(task, __FILE__, __LINE__);
    }
    // One frame of ms milliseconds, then the move step.
    StepResult Frame(DWORD ms) {
        // The time advances before the timer steps, and the timer steps before the task moves;
        // otherwise the move step would see the previous frame's time.
        g_Now += ms;
        timer.MarkFrameEnd();
        timer.Step();
        return task->Move();
    }
    CFrameTimer timer{FakeClock};
    CTaskInfo* task = nullptr;
    TWork_CNativeFade* work = nullptr;
};

TEST(NativeFade, ZeroTo255OverOneSecond) {
    for (DWORD hide : {0u, 1u}) {
        SCOPED_TRACE(hide);
        FadeTask f;
        f.work->duration = 1000;
        f.work->alphaChange = 255;
        f.work->hideAtEnd = hide;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Frame(40), kStepDone);
        EXPECT_EQ(f.task->GetMoveProc(), &NativeFadeStartStep) << "nothing happens while inactive";
        EXPECT_FALSE(IsTaskVisible(f.task));

        f.work->active = 1;
        EXPECT_EQ(f.Frame(0), kStepDone);
        EXPECT_EQ(f.work->startTime, 120u);
        EXPECT_TRUE(IsTaskVisible(f.task));
        EXPECT_EQ(f.task->GetMoveProc(), &NativeFadeTimingStep);
        EXPECT_EQ(f.task->GetNextMoveProc(), &NativeFadeStartStep);
        EXPECT_EQ(GetNativeFadeAlpha(*f.work), 0);

        EXPECT_EQ(f.Frame(500), kStepDone);
        EXPECT_EQ(f.work->elapsed, 500u);
        // 255 * 500 / 1000 = 127.5, cut to 127.
        EXPECT_EQ(GetNativeFadeAlpha(*f.work), 127);
        // At 999 ms the fade still runs; the next millisecond reaches the duration and ends it in
        // that same frame.
        EXPECT_EQ(f.Frame(499), kStepDone);
        EXPECT_EQ(f.work->active, 1u);
        EXPECT_EQ(f.Frame(1), kStepDone);
        EXPECT_EQ(f.work->active, 0u);
        EXPECT_EQ(f.work->elapsed, 1000u);
        EXPECT_EQ(GetNativeFadeAlpha(*f.work), 255);
        EXPECT_EQ(f.task->GetMoveProc(), &NativeFadeStartStep);
        EXPECT_EQ(IsTaskVisible(f.task), hide == 0);

        f.Frame(300);
        EXPECT_EQ(GetNativeFadeAlpha(*f.work), 255) << "final alpha kept between fades";

        f.work->active = 1;  // a new request starts from a fresh start time
        f.Frame(10);
        // 120 + 500 + 499 + 1 + 300 + 10 = 1430: idle time counts towards the clock but not
        // towards the new fade.
        EXPECT_EQ(f.work->startTime, 1430u);
        EXPECT_EQ(f.work->elapsed, 0u);
    }
}

TEST(NativeFade, AlphaAlongTheFade) {
    struct Case {
        LONG start, change;
        DWORD duration, elapsed;
        // The change is cut towards zero before it is added: 255 - 127 = 128 halfway down. A zero
        // duration yields the end value at once.
        BYTE want;
    } cases[] = {
        {0, 255, 1000, 0, 0},      {0, 255, 1000, 500, 127}, {0, 255, 1000, 1000, 255},
        {255, -255, 1000, 500, 128}, {255, -255, 1000, 1000, 0}, {200, -100, 400, 100, 175},
        {0x1FF, 0, 10, 5, 0xFF},   {0, 255, 0, 0, 255},
    };
    for (const Case& k : cases) {
        TWork_CNativeFade w;
        w.startAlpha = k.start;
        w.alphaChange = k.change;
        w.duration = k.duration;
        w.elapsed = k.elapsed;
        EXPECT_EQ(GetNativeFadeAlpha(w), k.want) << k.start << " " << k.change << " " << k.elapsed;
    }
}

using gfxtest::CountLines;
using gfxtest::ResourceTest;

// googletest wants one fixture class per suite, so tests that need the device cannot join the
// plain NativeFade suite.
class NativeFadeDraw : public ResourceTest {};

TEST_F(NativeFadeDraw, WhiteVeilWithTheFadeAlphaWhateverTextureIsBound) {
    FadeTask f;
    f.work->duration = 1000;
    f.work->alphaChange = 255;
    f.work->elapsed = 500;  // alpha 127

    CSTexture red;
    ASSERT_EQ(red.Create(&g_Graphics, 16, D3DFMT_A8R8G8B8), S_OK);
    FillTexture(red, [](int, int) { return 0xFFFF0000u; });
    CVTexture* video = nullptr;
    ASSERT_EQ(g_Graphics.CreateVTexture(&video, 16, 1, D3DFMT_A8R8G8B8, false, "red"), S_OK);
    ASSERT_EQ(video->AttachSurface(&red), S_OK);
    ASSERT_EQ(video->UpdateFromSurface(true), S_OK);
    // If the veil sampled this red texture, green and blue would read 0 instead of about 127.
    device_->SetTexture(0, video->GetD3DObject());
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), S_OK);
    EXPECT_EQ(f.task->Draw(), kStepDone);
    IDirect3DSurface9* back = BackBuffer();
    for (auto [x, y] : {std::pair{0, 0}, {799, 599}, {400, 300}}) {
        const std::uint32_t p = SurfacePixel(back, x, y) & 0xFFFFFF;
        for (int shift : {0, 8, 16}) {
            const int c = static_cast<int>((p >> shift) & 0xFF);
            EXPECT_NEAR(c, 127, 1) << x << "," << y;
        }
    }
    back->Release();
    // Unbound and detached before deletion, since red is a local object that goes away at the end
    // of the test.
    device_->SetTexture(0, nullptr);
    video->DetachSurface();
    EXPECT_TRUE(g_Graphics.DeleteVTexture(video));
    // Each start value differs from the expected one, so a failed read cannot pass. In the factor,
    // 0x7F is the alpha 127 over white.
    DWORD cull = 0, zenable = 1, factor = 0;
    device_->GetRenderState(D3DRS_CULLMODE, &cull);
    device_->GetRenderState(D3DRS_ZENABLE, &zenable);
    device_->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_NONE));
    EXPECT_EQ(zenable, 0u);
    EXPECT_EQ(factor, 0x7FFFFFFFu);
    EXPECT_EQ(CountLines("error"), 0);
}

TEST_F(NativeFadeDraw, SceneThatCannotBeginDrawsNothing) {
    FadeTask f;
    // Puts the fade at its end with alpha 255, so any veil drawn by mistake would turn the black
    // pixel white.
    f.work->elapsed = f.work->duration;
    f.work->alphaChange = 255;
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), S_OK);
    ASSERT_EQ(device_->BeginScene(), S_OK);  // a second begin fails
    EXPECT_EQ(f.task->Draw(), kStepDone);
    EXPECT_GE(CountLines("error"), 1);
    ASSERT_EQ(device_->EndScene(), S_OK);  // the step did not end the scene it did not begin
    IDirect3DSurface9* back = BackBuffer();
    EXPECT_EQ(SurfacePixel(back, 400, 300) & 0xFFFFFF, 0u);
    back->Release();
}

}  // namespace
