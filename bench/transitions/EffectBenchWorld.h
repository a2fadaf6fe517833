// The world of the effect benchmarks: the software device with one drawing thread and no frame
// cache, a fake clock, the task controller, the shared screen copy, the transition manager and a
// scene task that draws one full-screen picture.
#pragma once

#include <d3d9.h>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/Transition/TransManager.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/InitialSteps.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/FrameTimer.h"
#include "Platform/d3d9/D3D9Debug.h"

#include <cstdint>

namespace effectbench {

// Time in ms, handed to the timer through Clock. Only World writes it, so a frame lasts exactly as
// long as the caller says, however slow the machine is.
inline DWORD g_Now = 0;
inline DWORD Clock() { return g_Now; }

// What the controller calls back during a frame. BeginDrawRing puts states, viewport and
// transforms back to their defaults before the clear, so nothing an effect left set on the device
// carries over into the next frame.
class Host : public CNullTaskFrameHost {
public:
    explicit Host(CFrameTimer* t) : timer_(t) {}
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

// Made by World's constructor, deleted and set back to null by its destructor. SceneDraw uses it
// unchecked, so the scene may be drawn only while a World lives.
inline CVTexture* g_Picture = nullptr;

inline StepResult SceneDraw(CTaskInfo*) {
    // With no scene opened there is nothing to close, so the failure path leaves without EndScene.
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    const RECT whole{0, 0, 800, 600};
    DrawTexture(&g_Graphics, nullptr, 0, 0, g_Picture, &whole, 0, 0, 1, 1, 0, 0xFFFFFF, 255, 0);
    g_Graphics.EndScene();
    return kStepDone;
}

// The device, the shared screen copy, the transition manager, a picture and the scene task.
class World {
public:
    World() {
        // The reset comes first, as it would undo the two settings that follow it.
        tqd3d::ResetConfiguration();
        tqd3d::SetBandThreads(1);
        // Every frame drawn in full: the effects' frames at 0 ms repeat, which the cache would keep.
        tqd3d::SetFrameCacheMode(tqd3d::FrameCacheMode::Off);
        SetMainThread();
        SetPresenterEnabled(false);
        g_GameSystemInf.SetEffectsEnabled(1);
        g_GameSystemInf.SetHeavyEffectsEnabled(1);
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        // A made-up handle: no window is created here, and the presenter is switched off above.
        const HWND w = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = w;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        g_Graphics.Create(d3d_, 0, D3DDEVTYPE_HAL, w, D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                          &pp, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1, 1920, 1080, 800, 600, false);
        g_Now = 1000;
        timer_.Step();
        SetEffectFrameTimer(&timer_);
        controller_.Initialize(&host_);
        g_TaskController = &controller_;
        SetTaskProc(controller_.GetRoot(), EmptyTaskStep, nullptr);
        CreateSharedScreenTexture(&g_Graphics);
        g_TransManager.Create(&g_Graphics);
        system_.Create(&g_Graphics, 1024, D3DFMT_A8R8G8B8);
        void* bits = nullptr;
        INT pitch = 0;
        system_.LockRect(0, nullptr, 0, &bits, &pitch);
        for (int y = 0; y < 1024; ++y) {
            // Rows are found through the pitch in bytes, which need not equal 1024 * 4.
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(bits) + y * pitch);
            // Opaque, red from x, green from y, blue from their XOR, each kept to its low 8 bits.
            // At x = 300, y = 5 that is 44, 5 and 41, the pixel 0xFF2C0529.
            for (int x = 0; x < 1024; ++x) row[x] = 0xFF000000u | (x & 255) << 16 | (y & 255) << 8 | ((x ^ y) & 255);
        }
        system_.UnlockRect(0);
        g_Graphics.CreateVTexture(&g_Picture, 1024, 1, D3DFMT_A8R8G8B8, false, "picture");
        // The picture stays attached to system_, a member, until the destructor detaches it.
        g_Picture->AttachSurface(&system_);
        g_Picture->UpdateFromSurface(true);
        scene_ = CreateTask(TQ_HERE, &scene_, "scene");
        SetTaskProc(scene_, EmptyTaskStep, nullptr);
        SetTaskDrawProc(scene_, SceneDraw, nullptr);
        scene_->SetReleaseCallback(NoReleaseCallback);
        ShowTask(scene_);
        RegisterTask(nullptr, scene_, 1);
    }
    // Tears down against the order of construction. The tasks go while the manager, the screen
    // copy and the device still exist, the picture lets go of system_ before that is released, and
    // the global timer pointer is cleared because timer_ dies with this object.
    ~World() {
        controller_.ReleaseAll();
        g_TaskController = nullptr;
        g_TransManager.Release();
        DeleteSharedScreenTexture(&g_Graphics);
        g_Picture->DetachSurface();
        g_Graphics.DeleteVTexture(g_Picture);
        g_Picture = nullptr;
        system_.Release();
        SetEffectFrameTimer(nullptr);
        g_Graphics.Destroy();
        d3d_->Release();
    }
    // One frame of ms, drawn to the end (Present runs what the device recorded).
    void Frame(DWORD ms) {
        // The clock moves before Step reads it. With ms = 0 the tasks run and draw again at an
        // unchanged time.
        g_Now += ms;
        timer_.MarkFrameEnd();
        timer_.Step();
        controller_.Frame();
        Present();
    }
    // Public, so that a benchmark can finish a single draw step without running a whole frame.
    void Present() { g_Graphics.GetDevice()->Present(nullptr, nullptr, nullptr, nullptr); }

    // A place for the started effect's task; the benchmark passes its address to the start
    // function and later draws through it.
    CTaskInfo* handle = nullptr;

private:
    IDirect3D9* d3d_ = nullptr;
    // Declared ahead of host_, which keeps its address, and so destroyed after it.
    CFrameTimer timer_{Clock};
    Host host_{&timer_};
    CTaskController controller_;
    CSTexture system_;
    CTaskInfo* scene_ = nullptr;
};

}  // namespace effectbench
