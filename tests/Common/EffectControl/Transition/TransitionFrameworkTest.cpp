// The frame protocol every transition shares: capture in the frame it starts, copy in the next,
// the capture pass skipped, two transitions at once, a restart refused while one runs, the release
// of a finished one by the next start, device loss, and the manager's texture and owner.
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/EffectControl/Transition/Transitions.h"
#include "Common/TaskSystem/TaskInfo.h"

namespace {

using transtest::PictureA;
using transtest::PictureB;

class TransitionFrames : public transtest::World {};

TEST_F(TransitionFrames, CapturesInItsFirstDrawAndCopiesInTheNextMove) {
    CTaskInfo* handle = nullptr;
    ASSERT_EQ(StartTransCrossFade(&handle, nullptr, 400, 100), S_OK);
    ASSERT_NE(handle, nullptr);
    CTWork_TransitionBase* work = nullptr;
    ASSERT_EQ(GetTaskWork<CTWork_TransitionBase>(handle, &work), S_OK);
    EXPECT_STREQ(work->kindName_, "CrossFade");
    EXPECT_STREQ(handle->GetName(), "");
    EXPECT_EQ(handle->GetMovePriority(), kTransitionMovePriority);
    EXPECT_EQ(handle->GetDrawPriority(), 100u);
    EXPECT_EQ(work->flags_, 0u);

    ASSERT_TRUE(Frame(16));  // frame N: drawn (captured), not moved
    EXPECT_EQ(work->flags_ & 1, 1u);
    EXPECT_EQ(g_TransManager.GetOwner(), work);
    EXPECT_EQ(work->capturedSurface_, g_TransManager.GetCaptureSurface()->GetD3DObject());
    EXPECT_EQ(handle->GetMoveProc(), &TransitionCaptureMoveStep);
    EXPECT_EQ(handle->GetDrawProc(), &TransitionCaptureDrawStep) << "the copy switches both steps";
    EXPECT_TRUE(timer_.IsSkipPending());

    current_ = pictureB_;
    ASSERT_TRUE(Frame(16));  // frame N+1: copied
    EXPECT_EQ(timer_.GetClampedDelta(), 0u) << "the capture's frame does not advance the transition";
    EXPECT_EQ(g_TransManager.GetOwner(), nullptr);
    EXPECT_EQ(work->capturedSurface_, nullptr);
    EXPECT_NE(handle->GetMoveProc(), &TransitionCaptureMoveStep);
    EXPECT_NE(handle->GetDrawProc(), &TransitionCaptureDrawStep);
    EXPECT_EQ(work->oldScreen_.GetWidth(), 1024u);
    // The first draw of its own: the old screen opaque over the new scene.
    const auto s = Screen();
    EXPECT_EQ(At(s, 0, 0), PictureA(0, 0) & 0xFFFFFF);
    EXPECT_EQ(At(s, 799, 599), PictureA(799, 599) & 0xFFFFFF);

    ASSERT_TRUE(Frame(100));  // 0 ms again (the copy asked for it)
    ASSERT_TRUE(Frame(100));
    ASSERT_TRUE(Frame(100));
    ASSERT_TRUE(Frame(100));
    EXPECT_TRUE(IsTaskActive(handle));
    ASSERT_TRUE(Frame(100));  // 400 ms: ends, and the release pass empties the handle
    EXPECT_EQ(handle, nullptr);
    ASSERT_TRUE(Frame(16));
    EXPECT_EQ(At(Screen(), 400, 300), PictureB(400, 300) & 0xFFFFFF);
}

TEST_F(TransitionFrames, TheCapturePassIsSkippedAndTheCaptureTakenInTheNextNormalPass) {
    CTaskInfo* handle = nullptr;
    ASSERT_EQ(StartTransCrossFade(&handle, nullptr, 400, 100), S_OK);
    CTWork_TransitionBase* work = nullptr;
    ASSERT_EQ(GetTaskWork<CTWork_TransitionBase>(handle, &work), S_OK);
    CSSurface target;
    ASSERT_EQ(target.Create(&g_Graphics, 800, 600, D3DFMT_UNKNOWN), S_OK);
    ASSERT_EQ(controller_.AddCaptureTargetB(&target, nullptr), S_OK);
    ASSERT_TRUE(Frame(16));  // the capture pass (mode 2) then the normal pass
    EXPECT_EQ(work->flags_ & 1, 1u);
    EXPECT_NE(work->capturedSurface_, nullptr);
    EXPECT_EQ(gfxtest::CountLines("error"), 0) << "a capture in the capture pass would draw an empty old screen";
}

TEST_F(TransitionFrames, TwoAtOnceEachKeepTheirOwnOldScreen) {
    CTaskInfo* first = nullptr;
    CTaskInfo* second = nullptr;
    ASSERT_EQ(StartTransSlideOut(&first, nullptr, 400, 2, 100), S_OK);
    ASSERT_EQ(StartTransSlideOut(&second, nullptr, 400, 6, 101), S_OK);
    CTWork_TransitionBase *a = nullptr, *b = nullptr;
    ASSERT_EQ(GetTaskWork<CTWork_TransitionBase>(first, &a), S_OK);
    ASSERT_EQ(GetTaskWork<CTWork_TransitionBase>(second, &b), S_OK);
    ASSERT_TRUE(Frame(16));
    EXPECT_EQ(a->capturedSurface_, g_TransManager.GetCaptureSurface()->GetD3DObject());
    EXPECT_EQ(b->capturedSurface_, b->privateCapture_.GetD3DObject());
    ASSERT_NE(b->capturedSurface_, nullptr);
    current_ = pictureB_;
    ASSERT_TRUE(Frame(16));
    EXPECT_EQ(b->privateCapture_.GetD3DObject(), nullptr) << "released after the copy";
    ASSERT_TRUE(Frame(16));
    ASSERT_TRUE(Frame(100));
    // The second captured the screen with the first already drawn over it: both are the old screen
    // here (the first is at offset 0 when the second captures), moving right and left.
    const auto s = Screen();
    EXPECT_EQ(At(s, 100, 300), PictureA(300, 300) & 0xFFFFFF) << "the later one (left by 200) on top";
    EXPECT_EQ(At(s, 700, 300), PictureA(500, 300) & 0xFFFFFF) << "the earlier one (right by 200) beneath";
    KillTask(first);
    KillTask(second);
    ASSERT_TRUE(Frame(16));
}

TEST_F(TransitionFrames, ARestartWhileRunningIsRefusedAndAFinishedOneIsReleasedByTheNext) {
    CTaskInfo* handle = nullptr;
    ASSERT_EQ(StartTransCrossFade(&handle, nullptr, 400, 100), S_OK);
    CTaskInfo* task = handle;
    ITaskWork* running = task->GetWork();
    EXPECT_EQ(StartTransWipe(&handle, nullptr, 400, 0, 10, 100), kHrTransitionRunning);
    EXPECT_EQ(handle, task);
    EXPECT_EQ(task->GetWork(), running);
    EXPECT_TRUE(gfxtest::CountLines("error") >= 1);

    // Finished but not yet released (the release pass comes at the end of the frame).
    DeactivateTask(task);
    EXPECT_EQ(StartTransWipe(&handle, nullptr, 400, 0, 10, 100), S_OK);
    EXPECT_EQ(handle, task) << "the task object is reused";
    CTWork_TransitionBase* work = nullptr;
    ASSERT_EQ(GetTaskWork<CTWork_TransitionBase>(handle, &work), S_OK);
    EXPECT_STREQ(work->kindName_, "Wipe");
    EXPECT_TRUE(IsTaskActive(handle));
    KillTask(handle);
    ASSERT_TRUE(Frame(16));

    CTaskInfo* empty = nullptr;
    EXPECT_EQ(ReleaseFinishedTransition(&empty), S_OK);
    EXPECT_EQ(ReleaseFinishedTransition(nullptr), S_OK);
    EXPECT_EQ(StartTransCrossFade(nullptr, nullptr, 400, 100), E_INVALIDARG);
}

TEST_F(TransitionFrames, DeviceLossEndsItAtOnce) {
    CTaskInfo* handle = nullptr;
    ASSERT_EQ(StartTransMosaic(&handle, nullptr, 1000, 100), S_OK);
    ASSERT_TRUE(Frame(16));
    current_ = pictureB_;
    ASSERT_TRUE(Frame(16));
    ASSERT_TRUE(Frame(100));
    ASSERT_TRUE(IsTaskActive(handle));
    controller_.OnDeviceLost();
    EXPECT_FALSE(IsTaskActive(handle));
    ASSERT_TRUE(Frame(16));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(At(Screen(), 123, 456), PictureB(123, 456) & 0xFFFFFF) << "the new scene alone";
}

TEST_F(TransitionFrames, RollFlipAtAngleZeroCoversTheScreenTexelForPixel) {
    // Turning away (mode 2) starts flat: the perspective quad of 800 x 600 units at z 0 lands on the
    // pixels exactly, one texel each.
    CTaskInfo* handle = nullptr;
    ASSERT_EQ(StartTransRollFlip(&handle, nullptr, 1000, 2, 100), S_OK);
    ASSERT_TRUE(Frame(16));
    current_ = pictureB_;
    ASSERT_TRUE(Frame(16));
    const auto s = Screen();
    int misses = 0;
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 7) misses += At(s, x, y) != (PictureA(x, y) & 0xFFFFFF);
    for (int x = 0; x < 800; ++x) misses += At(s, x, 0) != (PictureA(x, 0) & 0xFFFFFF);
    for (int y = 0; y < 600; ++y) misses += At(s, 799, y) != (PictureA(799, y) & 0xFFFFFF);
    EXPECT_EQ(misses, 0);
    KillTask(handle);
    ASSERT_TRUE(Frame(16));
}

TEST_F(TransitionFrames, TheManagerKeepsALargeEnoughTextureAndOneOwner) {
    EXPECT_EQ(g_TransManager.GetCaptureTextureSize(), 1024u);
    CVTexture* texture = g_TransManager.GetCaptureTexture();
    EXPECT_EQ(g_TransManager.Create(&g_Graphics), S_OK);
    EXPECT_EQ(g_TransManager.GetCaptureTexture(), texture);
    EXPECT_EQ(g_TransManager.Create(nullptr), E_INVALIDARG);
    CTWork_Trans_Wipe a, b;
    EXPECT_NE(g_TransManager.ClaimCapture(&a), nullptr);
    EXPECT_NE(g_TransManager.ClaimCapture(&a), nullptr);
    EXPECT_EQ(g_TransManager.ClaimCapture(&b), nullptr);
    g_TransManager.ReleaseCapture(&b);
    EXPECT_EQ(g_TransManager.GetOwner(), &a);
    g_TransManager.ReleaseCapture(&a);
    EXPECT_EQ(g_TransManager.ClaimCapture(&b), g_TransManager.GetCaptureSurface());
    g_TransManager.ReleaseCapture(&b);
    EXPECT_EQ(g_TransManager.UploadTexture(nullptr), nullptr);
    EXPECT_EQ(a.GetCapturedTexture(), nullptr) << "no manager before registration";
    // The start-up and shutdown forms over the program's graphics wrapper.
    ReleaseTransitionManager();
    EXPECT_EQ(g_TransManager.GetCaptureTextureSize(), 0u);
    EXPECT_EQ(g_TransManager.GetCaptureSurface(), nullptr);
    EXPECT_EQ(InitTransitionManager(), S_FALSE);
    EXPECT_EQ(InitTransitionManager(), S_OK);
    EXPECT_EQ(g_TransManager.GetCaptureSurface()->GetWidth(), 800u);
    EXPECT_EQ(g_TransManager.GetCaptureSurface()->GetHeight(), 600u);
    EXPECT_EQ(g_TransManager.GetCaptureTexture()->GetFormat(), g_Graphics.GetDefaultTextureFormat());
}

}  // namespace
