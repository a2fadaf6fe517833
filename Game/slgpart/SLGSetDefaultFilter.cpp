/*
 * Brings the shared device to a known state for a 3D scene. The viewport and the default state
 * block come first and the filters of both texture stages after them, so that the block cannot
 * undo the filters. A failure there ends the call before the scene is touched.
 */
#include "Game/slgpart/SLGSetDefaultFilter.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Game/tashenUtility/RenderScene.h"
#include "Lib/app/TraceLog.h"

namespace {

HRESULT SLGEnableMipmapFilters() {
    for (DWORD stage = 0; stage < 2; ++stage) {
        const HRESULT hr = g_Graphics.SetMipmapEnable(stage, true);
        if (FAILED(hr)) {
            TraceHr(hr, TQ_HERE, kLogError, "g_Graphics.SetMipmapEnable() の実行に失敗。");
            ReportHResult(TQ_HERE, hr);
            return ReportFatalHResult(TQ_HERE, hr);
        }
        g_Graphics.SetMinMagFilter(stage);
    }
    return S_OK;
}

}  // namespace

HRESULT SLGSetDefaultFilter(CRenderScene* scene) {
    g_Graphics.ResetViewport();
    g_Graphics.ApplyDefaultStateBlock();
    const HRESULT hr = SLGEnableMipmapFilters();
    if (FAILED(hr)) {
        TraceHr(hr, TQ_HERE, kLogError, "SLGSetDefaultFilter() の実行に失敗。");
        ReportHResult(TQ_HERE, hr);
        return ReportFatalHResult(TQ_HERE, hr);
    }
    if (!scene) return S_OK;
    // The device and the boot setting must both allow hardware processing, and the scene has to
    // know the result before SetupDevice runs.
    scene->SetHardwareVertexProcessing(g_Graphics.IsHardwareVertexProcessing() &&
                                       g_GameSystemInf.GetBootConfig()->HardwareTnL != 0);
    return scene->SetupDevice(&g_Graphics.GetCaps(), g_Graphics.GetDevice());
}
