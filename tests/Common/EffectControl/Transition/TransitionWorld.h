// A task controller over the software device, a fake clock, the shared screen copy, the transition
// manager and a scene task beneath the transitions that draws one of two pictures: the world in
// which the transition tests run whole frames.
#pragma once

#include "tests/Common/DirectGraphics/GraphicsFixture.h"

#include "Common/DirectGraphics/GsSprite.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/Transition/TransManager.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/InitialSteps.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/FrameTimer.h"

#include <cstdint>
#include <vector>

namespace transtest {

inline DWORD g_Now = 0;
inline DWORD FakeClock() { return g_Now; }

// The two sample pictures encode where each texel came from: red and green are x and y modulo 256,
// blue holds the high bits and which picture it is (0x30.. the old one, 0xC0.. the new one).
inline std::uint32_t PictureA(int x, int y) {
    return 0xFF000000u | (x & 255) << 16 | (y & 255) << 8 | (0x30 + ((x >> 8) << 2 | (y >> 8)));
}
inline std::uint32_t PictureB(int x, int y) {
    return 0xFF000000u | (y & 255) << 16 | (x & 255) << 8 | (0xC0 + ((x >> 8) << 2 | (y >> 8)));
}

class Host : public CNullTaskFrameHost {
public:
    explicit Host(CFrameTimer* timer) : timer_(timer) {}
    void SkipNextElapsed() override { timer_->SkipNextElapsed(); }
    bool HasDevice() override { return true; }
    void BeginDrawRing() override {
        g_Graphics.ApplyDefaultStateBlock();
        g_Graphics.ResetViewport();
        g_Graphics.SetDefaultTransforms();
        g_Graphics.Clear();
    }

private:
    CFrameTimer* timer_;
};

class World : public gfxtest::ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        if (HasFatalFailure()) return;
        SetMainThread();
        g_GameSystemInf.SetEffectsEnabled(1);
        g_GameSystemInf.SetHeavyEffectsEnabled(1);
        g_Now = 10000;
        timer_.Step();
        SetEffectFrameTimer(&timer_);
        ASSERT_TRUE(controller_.Initialize(&host_));
        g_TaskController = &controller_;
        SetTaskProc(controller_.GetRoot(), EmptyTaskStep, nullptr);
        ASSERT_EQ(CreateSharedScreenTexture(&g_Graphics), S_OK);
        ASSERT_EQ(g_TransManager.Create(&g_Graphics), S_FALSE);
        MakePicture(pictureA_, systemA_, PictureA);
        MakePicture(pictureB_, systemB_, PictureB);
        scene_ = CreateTask(TQ_HERE, &scene_, "scene");
        SetTaskProc(scene_, EmptyTaskStep, nullptr);
        SetTaskDrawProc(scene_, SceneDraw, nullptr);
        scene_->SetReleaseCallback(NoReleaseCallback);
        SetTaskDrawPriority(scene_, 0);
        ShowTask(scene_);
        RegisterTask(nullptr, scene_, 1);
        current_ = pictureA_;
    }

    void TearDown() override {
        controller_.ReleaseAll();
        g_TaskController = nullptr;
        g_TransManager.Release();
        DeleteSharedScreenTexture(&g_Graphics);
        for (CVTexture* t : {pictureA_, pictureB_})
            if (t) {
                t->DetachSurface();
                g_Graphics.DeleteVTexture(t);
            }
        systemA_.Release();
        systemB_.Release();
        SetEffectFrameTimer(nullptr);
        ResourceTest::TearDown();
    }

    template <class F>
    void MakePicture(CVTexture*& video, CSTexture& system, F f) {
        ASSERT_EQ(system.Create(&g_Graphics, 1024, D3DFMT_A8R8G8B8), S_OK);
        FillTexture(system, f);
        ASSERT_EQ(g_Graphics.CreateVTexture(&video, 1024, 1, D3DFMT_A8R8G8B8, false, "picture"), S_OK);
        ASSERT_EQ(video->AttachSurface(&system), S_OK);
        ASSERT_EQ(video->UpdateFromSurface(true), S_OK);
    }

    static StepResult SceneDraw(CTaskInfo*) {
        if (FAILED(g_Graphics.BeginScene())) return kStepDone;
        const RECT whole{0, 0, 800, 600};
        DrawTexture(&g_Graphics, nullptr, 0, 0, s_current, &whole, 0, 0, 1, 1, 0, 0xFFFFFF, 255, 0);
        g_Graphics.EndScene();
        return kStepDone;
    }

    // One frame of ms milliseconds: the timer steps, then the controller moves, draws and releases.
    bool Frame(DWORD ms) {
        s_current = current_;
        g_Now += ms;
        timer_.MarkFrameEnd();
        timer_.Step();
        return controller_.Frame();
    }

    std::vector<std::uint32_t> Screen() {
        IDirect3DSurface9* back = BackBuffer();
        auto pixels = tqd3d::ReadPixels(back);
        back->Release();
        return pixels;
    }
    static std::uint32_t At(const std::vector<std::uint32_t>& s, int x, int y) { return s[y * 800 + x] & 0xFFFFFF; }

    CFrameTimer timer_{FakeClock};
    Host host_{&timer_};
    CTaskController controller_;
    CSTexture systemA_, systemB_;
    CVTexture* pictureA_ = nullptr;
    CVTexture* pictureB_ = nullptr;
    CVTexture* current_ = nullptr;  // what the scene draws from the next frame on
    CTaskInfo* scene_ = nullptr;
    inline static CVTexture* s_current = nullptr;
};

}  // namespace transtest
