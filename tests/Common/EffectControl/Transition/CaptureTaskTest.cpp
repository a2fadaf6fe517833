// The capture task: one request at a time, a foreign release ignored, the finished frame copied
// into the requester's texture and video texture, and the private surface used while a
// transition holds the manager's.
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/EffectControl/Transition/CaptureTask.h"
#include "Common/EffectControl/Transition/TransManager.h"

#include <gtest/gtest.h>

namespace {

class CaptureTask : public transtest::World {
protected:
    void TearDown() override {
        if (holder_) {
            holder_->DetachSurface();
            g_Graphics.DeleteVTexture(holder_);
        }
        receiving_.Release();
        World::TearDown();
    }
    // Texels of the receiving texture that are not the sample picture.
    int Misses() {
        void* bits = nullptr;
        INT pitch = 0;
        if (FAILED(receiving_.LockRect(0, nullptr, 0, &bits, &pitch))) return -1;
        int misses = 0;
        for (int y = 0; y < 600; y += 7)
            for (int x = 0; x < 800; x += 7) {
                const auto p = reinterpret_cast<const std::uint32_t*>(static_cast<BYTE*>(bits) + y * pitch)[x];
                if ((p & 0xFFFFFF) != (transtest::PictureA(x, y) & 0xFFFFFF)) ++misses;
            }
        receiving_.UnlockRect(0);
        return misses;
    }
    CTaskInfo* capture_ = nullptr;
    CSTexture receiving_;
    CVTexture* holder_ = nullptr;
    CTaskInfo other_;
};

TEST_F(CaptureTask, OneRequestAtATimeAndTheFrameArrives) {
    ASSERT_EQ(CreateCaptureTask(&capture_, scene_), S_OK);
    EXPECT_EQ(capture_->GetMovePriority(), 0xFFFFFFFFu);
    EXPECT_EQ(capture_->GetDrawPriority(), 0xFEFFFFFFu);
    Frame(16);
    EXPECT_FALSE(IsTaskVisible(capture_));
    EXPECT_EQ(SetCaptureTarget(capture_, scene_, &receiving_), 1);
    EXPECT_EQ(SetCaptureTarget(capture_, &other_, &receiving_), 0);  // the first requester stays
    Frame(16);
    EXPECT_TRUE(IsTaskVisible(capture_));
    EXPECT_EQ(ReleaseCaptureTarget(capture_, &other_, &holder_), 1);  // not the requester: nothing done
    EXPECT_EQ(holder_, nullptr);
    EXPECT_EQ(ReleaseCaptureTarget(capture_, scene_, &holder_), 0);
    ASSERT_NE(holder_, nullptr);
    EXPECT_EQ(Misses(), 0);
    EXPECT_EQ(g_TransManager.GetOwner(), nullptr);  // free again for the next transition
    Frame(16);
    EXPECT_FALSE(IsTaskVisible(capture_));
    EXPECT_EQ(SetCaptureTarget(capture_, scene_, &receiving_), 1);  // a new request after the release
}

TEST_F(CaptureTask, PrivateSurfaceWhileATransitionHoldsTheShared) {
    class CHolder : public TWork_ITransition {
    public:
        CTexture* GetCaptureTexture() override { return nullptr; }
    } holder;
    ASSERT_NE(g_TransManager.ClaimCapture(&holder), nullptr);
    ASSERT_EQ(CreateCaptureTask(&capture_, scene_), S_OK);
    Frame(16);
    EXPECT_EQ(SetCaptureTarget(capture_, scene_, &receiving_), 1);
    Frame(16);
    EXPECT_EQ(ReleaseCaptureTarget(capture_, scene_, &holder_), 0);
    EXPECT_EQ(Misses(), 0);
    EXPECT_EQ(g_TransManager.GetOwner(), &holder);
    g_TransManager.ReleaseCapture(&holder);
}

}  // namespace
