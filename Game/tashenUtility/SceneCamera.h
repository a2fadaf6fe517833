// The scene camera: `CLookAtCamera` (eye, target, roll, perspective) and `CSceneCamera`, which adds
// the rotation that points the target, the default eye and rotation the camera script returns to,
// and two script channels on the camera command table.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "Game/tashenUtility/ScriptChannel.h"

class CLookAtCamera {
public:
    void SetDevice(IDirect3DDevice9* device) { m_device = device; }
    // fov in degrees; stored in radians.
    void SetProjection(float fov, float aspect, float nearClip, float farClip);
    void SetEye(const D3DXVECTOR3& eye) { m_eye = eye; }
    void SetTarget(const D3DXVECTOR3& target) { m_target = target; }
    void SetRoll(float degrees) { m_roll = degrees; }
    float GetRoll() const { return m_roll; }
    // The view from eye to target with up tilted by the roll, set on the device when there is one.
    void UpdateView();
    // The perspective projection set on the device, then the view.
    void Apply();

    const D3DXVECTOR3& GetEye() const { return m_eye; }
    const D3DXVECTOR3& GetTarget() const { return m_target; }
    const D3DXMATRIX& GetView() const { return m_view; }
    float GetFieldOfView() const { return m_fov; }
    float GetAspect() const { return m_aspect; }
    float GetNear() const { return m_near; }
    float GetFar() const { return m_far; }

protected:
    IDirect3DDevice9* m_device = nullptr;
    D3DXMATRIX m_view{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    D3DXMATRIX m_projection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    D3DXVECTOR3 m_eye{0, 0, 0};
    D3DXVECTOR3 m_target{0, 0, 0};
    float m_roll = 0;
    float m_fov = 0.7853982f;
    float m_aspect = 1.3333334f;
    float m_near = 1.0f;
    float m_far = 500.0f;
};

class CSceneCamera : public CLookAtCamera {
public:
    // Channel 0-1: the commands, started on the camera table; 0 for another channel.
    int SetScript(int channel, std::vector<SSceneCommand> commands);
    void ClearScripts();
    void StepScripts(float seconds);

    // Pitch and yaw in degrees; points the target.
    void SetRotation(float pitch, float yaw);
    // The target 100 units ahead of the eye along +z turned by yaw and pitch.
    void UpdateTargetFromRotation();
    void ResetEye();
    void ResetRotation();
    void SetDefaultEye(const D3DXVECTOR3& eye) { m_defaultEye = eye; }
    void SetDefaultRotation(const D3DXVECTOR3& rotation) { m_defaultRotation = rotation; }
    const D3DXVECTOR3& GetRotation() const { return m_rotation; }
    CScriptChannel& Channel(int n) { return m_channels[n]; }

private:
    CScriptChannel m_channels[2];
    D3DXVECTOR3 m_defaultEye{0, 0, 0};
    D3DXVECTOR3 m_defaultRotation{0, 0, 0};
    D3DXVECTOR3 m_rotation{0, 0, 0};
};
