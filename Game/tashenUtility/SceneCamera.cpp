/*
 * Builds the view and projection matrices of a look-at camera and steers its target by pitch and
 * yaw. The setters only store values; UpdateView and Apply compute the matrices and send them to
 * the device, so a change of eye, target or roll shows after one of those calls. Scripts reach the
 * camera through its two channels, which get it as their owner.
 */
#include "Game/tashenUtility/SceneCamera.h"

#include <cmath>

namespace {
constexpr float kDegree = 0.017453292f;
}

void CLookAtCamera::SetProjection(float fov, float aspect, float nearClip, float farClip) {
    m_fov = fov * 3.141592f / 180.0f;
    m_aspect = aspect;
    m_near = nearClip;
    m_far = farClip;
}

void CLookAtCamera::UpdateView() {
    const float angle = m_roll * kDegree;
    // Roll 0 gives up (0, 1, 0); roll 90 gives about (1, 0, 0).
    const D3DXVECTOR3 up{std::sin(angle), std::cos(angle), 0};
    D3DXMatrixLookAtLH(&m_view, &m_eye, &m_target, &up);
    if (m_device) m_device->SetTransform(D3DTS_VIEW, &m_view);
}

void CLookAtCamera::Apply() {
    D3DXMatrixPerspectiveFovLH(&m_projection, m_fov, m_aspect, m_near, m_far);
    if (m_device) m_device->SetTransform(D3DTS_PROJECTION, &m_projection);
    UpdateView();
}

int CSceneCamera::SetScript(int channel, std::vector<SSceneCommand> commands) {
    if (channel < 0 || channel > 1) return 0;
    m_channels[channel].SetCommands(std::move(commands));
    m_channels[channel].Start(this, SceneCameraCommandTable);
    return 1;
}

void CSceneCamera::ClearScripts() {
    for (CScriptChannel& c : m_channels) c.Clear();
}

void CSceneCamera::StepScripts(float seconds) {
    for (CScriptChannel& c : m_channels) c.Run(this, SceneCameraCommandTable, seconds);
}

void CSceneCamera::SetRotation(float pitch, float yaw) {
    m_rotation.x = pitch;
    m_rotation.y = yaw;
    UpdateTargetFromRotation();
}

void CSceneCamera::UpdateTargetFromRotation() {
    D3DXMATRIX ahead, turn, m;
    D3DXMatrixTranslation(&ahead, 0, 0, 100.0f);
    D3DXMatrixRotationYawPitchRoll(&turn, m_rotation.y * kDegree, m_rotation.x * kDegree, 0);
    // Translation first, so the turn swings the point (0, 0, 100) around the origin and row 4
    // holds the result. Yaw 90 gives about (100, 0, 0), pitch 90 about (0, -100, 0).
    D3DXMatrixMultiply(&m, &ahead, &turn);
    SetTarget(D3DXVECTOR3{m_eye.x + m._41, m_eye.y + m._42, m_eye.z + m._43});
}

void CSceneCamera::ResetEye() {
    SetEye(m_defaultEye);
    // The target is an absolute point, so it has to follow the moved eye or the view direction
    // would change.
    UpdateTargetFromRotation();
}

void CSceneCamera::ResetRotation() {
    m_rotation.x = m_defaultRotation.x;
    m_rotation.y = m_defaultRotation.y;
    SetRoll(m_defaultRotation.z);
    UpdateTargetFromRotation();
}
