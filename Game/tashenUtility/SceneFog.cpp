/*
 * Stores fog settings and writes them to the device when fog is switched on.
 */
#include "Game/tashenUtility/SceneFog.h"

#include <cstring>

namespace {
DWORD FloatBits(float f) {
    // SetRenderState takes a DWORD, so the float's bits are passed unconverted: 1.0f goes as
    // 0x3F800000, not 1.
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}
}  // namespace

void CSceneFog::SetRange(float a, float b) {
    m_start = a < b ? a : b;
    m_end = a < b ? b : a;
}

HRESULT CSceneFog::Apply(bool enable, bool vertexFog) {
    if (!m_device) return E_FAIL;
    if (enable) {
        m_vertexFog = vertexFog ? 1 : 0;
        ApplyStates();
        m_device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    } else {
        m_device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        // Uses the kind stored when fog was last enabled; the `vertexFog` argument has no effect
        // when switching off.
        m_device->SetRenderState(m_vertexFog ? D3DRS_FOGVERTEXMODE : D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    }
    return S_OK;
}

void CSceneFog::ApplyStates() {
    m_device->SetRenderState(D3DRS_FOGCOLOR, m_color);
    m_device->SetRenderState(D3DRS_FOGSTART, FloatBits(m_start));
    m_device->SetRenderState(D3DRS_FOGEND, FloatBits(m_end));
    m_device->SetRenderState(D3DRS_FOGDENSITY, FloatBits(m_density));
    m_device->SetRenderState(m_vertexFog ? D3DRS_FOGVERTEXMODE : D3DRS_FOGTABLEMODE, m_mode);
}
