// The scene fog: colour, mode, range and density, set straight on the device (not through the
// render-state cache) as vertex or table fog.
#pragma once

#include <d3d9.h>

class CSceneFog {
public:
    void SetDevice(IDirect3DDevice9* device) { m_device = device; }
    void SetColor(D3DCOLOR color) { m_color = color; }
    void SetMode(D3DFOGMODE mode) { m_mode = mode; }
    // Start is the smaller, end the larger of the two.
    void SetRange(float a, float b);
    void SetDensity(float density) { m_density = density; }
    // E_FAIL without a device. On: the states, then FOGENABLE TRUE; off: FOGENABLE FALSE and the
    // stored kind's fog mode none.
    HRESULT Apply(bool enable, bool vertexFog);

    D3DCOLOR GetColor() const { return m_color; }
    D3DFOGMODE GetMode() const { return m_mode; }
    float GetStart() const { return m_start; }
    float GetEnd() const { return m_end; }

private:
    void ApplyStates();

    IDirect3DDevice9* m_device = nullptr;
    DWORD m_vertexFog = 1;
    D3DCOLOR m_color = 0xFFFFFFFF;
    D3DFOGMODE m_mode = D3DFOG_LINEAR;
    float m_start = 1000.0f;
    float m_end = 1200.0f;
    float m_density = 1.0f;
};
