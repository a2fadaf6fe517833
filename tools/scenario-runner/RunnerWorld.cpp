#include "tools/scenario-runner/RunnerWorld.h"

#include <cstdint>
#include <filesystem>

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Object.h"
#include "Common/AdvObject/ObjectCommands.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/TaskSystem/TaskController.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/dx/SurfacePng.h"
#include "Platform/win32/PathMap.h"

namespace {

LRESULT CALLBACK BoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMsgShowMessageBox) {
        const auto* request = reinterpret_cast<const SMsgBoxRequest*>(lParam);
        return MessageBoxA(window, request->text, request->caption, request->style);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

CRunnerWorld::~CRunnerWorld() {
    StopObjects();
    if (m_workerStarted) m_worker.Stop();
    g_ThreadWorker = nullptr;
    if (m_d3d) {
        g_VFS.ReleaseTarget();
        g_Graphics.Destroy();
        m_d3d->Release();
    }
    if (m_window) DestroyWindow(m_window);
    g_MainWindow = nullptr;
}

HRESULT CRunnerWorld::CreateDevice() {
    // The error reports send their boxes to the main window.
    WNDCLASSA wc{};
    wc.lpfnWndProc = BoxWindowProc;
    wc.lpszClassName = "ScenarioRunner";
    if (!RegisterClassA(&wc)) return E_FAIL;
    m_window = CreateWindowExA(0, wc.lpszClassName, "scenario-runner", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                               nullptr, nullptr, nullptr);
    if (!m_window) return E_FAIL;
    g_MainWindow = m_window;
    // Nothing is shown: frames stay in the back buffer for the shot.
    SetPresenterEnabled(false);
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_d3d) return E_FAIL;
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
    D3DPRESENT_PARAMETERS pp{};
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    g_Graphics.SetScreenMode(0);
    HRESULT hr = g_Graphics.Create(m_d3d, 0, D3DDEVTYPE_HAL, window,
                                   D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                   D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1, 1920, 1080, 800, 600, false);
    if (FAILED(hr)) return hr;
    if (m_worker.Start(nullptr, 0) != kTwOk) return E_FAIL;
    m_workerStarted = true;
    g_ThreadWorker = &m_worker;
    return S_OK;
}

HRESULT CRunnerWorld::StartObjects() {
    AdvObject::BindObjectCommands();
    HRESULT hr = m_buffer.Create(&g_Graphics, 512, 2, 6);
    if (FAILED(hr)) return hr;
    hr = AdvObject::GlobalManager().Initialize(800, 600, g_TaskController, &g_Graphics, 10);
    if (FAILED(hr)) return hr;
    m_objects = true;
    if (!AdvObject::GlobalManager().SetImageBuffer(&m_buffer)) return E_FAIL;
    hr = AdvSound::g_SoundManager.Init(g_TaskController, true);
    if (FAILED(hr)) return hr;
    m_sounds = true;
    if (!RegisterSoundTypes(&AdvSound::g_SoundManager)) return E_FAIL;
    RegisterSoundBanks(&AdvSound::g_SoundManager);
    return S_OK;
}

void CRunnerWorld::StopObjects() {
    if (m_sounds) AdvSound::g_SoundManager.Clear();
    m_sounds = false;
    if (m_objects) AdvObject::GlobalManager().Release();
    m_objects = false;
    m_buffer.Release();
}

HRESULT CRunnerWorld::BeginFrame() {
    for (AdvObject::CObject* o : AdvObject::GlobalManager().Objects())
        if (o->IsLoading()) o->WaitImageLoad(true);
    return g_Graphics.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
}

HRESULT CRunnerWorld::SaveShot(const std::string& hostPath) const {
    IDirect3DSurface9* back = nullptr;
    HRESULT hr = g_Graphics.GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    if (FAILED(hr)) return hr;
    const std::string path = tqwin::ToWindowsPath(std::filesystem::absolute(hostPath).string());
    hr = SaveRenderTargetAsPng(path.c_str(), back);
    back->Release();
    return hr;
}
