// One loaded 3D scene: a ".wed" file opened from an archive (a loose file of the same name wins),
// its content read and verified chunk by chunk against the stored digests, its textures loaded in
// the background from the scene's packed 4ag file, its camera and fog, and the frame step that
// runs the scene scripts and draws the render list. The one entry to the 3D scene code.
#pragma once

#include <windows.h>

#include <d3d9.h>

#include <memory>

#include "Game/tashenUtility/RenderObjectScene.h"
#include "Game/tashenUtility/SceneCamera.h"
#include "Game/tashenUtility/SceneFog.h"
#include "Game/tashenUtility/SorvaneTextureList.h"

class CArchiveReader;

// What the projection block of "INFO" gives the scene's user, or the defaults without one.
struct SSceneParams {
    float params[4];
    DWORD fogOn;
    D3DCOLOR fogColor;
    float fogEnd;
    float fogStart;
    DWORD bloomOn;
    DWORD bloomBlur;
    DWORD bloomPower;
    DWORD bloomShade;
    D3DCOLOR color;
};

class CRenderScene {
public:
    CRenderScene();
    ~CRenderScene();
    CRenderScene(const CRenderScene&) = delete;
    CRenderScene& operator=(const CRenderScene&) = delete;

    HRESULT OpenFile(const char* archive, const char* content);
    HRESULT ReadScene();
    HRESULT LoadSurfElemObj();
    HRESULT LoadTextureChunk();
    HRESULT LoadInfo();
    HRESULT GetSceneParams(SSceneParams* out) const;
    HRESULT ApplyFogParams();
    HRESULT SetDefaultCamera();
    HRESULT LoadTexture(bool synchronous);
    bool IsTextureLoadingFinished(HRESULT* out) { return m_textureList.IsLoadingFinished(out); }
    HRESULT UpdateTexture();
    HRESULT RestorTexture();
    // milliseconds: the frame's time step; parent: the matrix objects with flag 0x40 are placed in.
    HRESULT Draw(DWORD milliseconds, const D3DXMATRIX* parent);
    void SuspendTextures() { m_textureList.SuspendTextures(); }
    void SetProjection(float fov, float aspect, float nearClip, float farClip) {
        m_camera.SetProjection(fov, aspect, nearClip, farClip);
    }
    void SetCameraPosition(float x, float y, float z) { m_camera.SetEye({x, y, z}); }
    void SetCameraLookAt(float x, float y, float z) { m_camera.SetTarget({x, y, z}); }
    void CloseFile();
    void ReleaseContents();
    void ReleaseStateBlock();
    void Release();

    // The device set-up of `SLGSetDefaultFilter`: lighting off, depth test on, the render-state
    // cache on the device; camera and fog take the device.
    HRESULT SetupDevice(const D3DCAPS9* caps, IDirect3DDevice9* device);
    void SetHardwareVertexProcessing(bool on) { m_hardwareVertexProcessing = on ? 1 : 0; }
    // True when the stored digest of the tag's entry is the MD5 text of the chunk's data.
    bool CheckChunkMd5(int tagIndex, CMMChankCheck& chunk);

    CRenderObjectScene& Content() { return m_content; }
    CSorvaneTextureList& Textures() { return m_textureList; }
    CSceneCamera& Camera() { return m_camera; }
    CSceneFog& Fog() { return m_fog; }
    bool IsFogEnabled() const { return m_fogEnable != 0; }
    HRESULT GetLastResult() const { return m_lastResult; }
    const char* GetMessage() const { return m_message; }
    const char* GetPath(int n) const { return m_pathPointers[n]; }

private:
    void SetMessage(const char* file, int line, const char* function, const char* format, ...);
    void SetPathSlot(const char* archive, const char* scenePath);
    void ReleaseTextures();
    void StepScripts(DWORD milliseconds);

    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::unique_ptr<CArchiveReader> m_reader;
    DWORD m_hardwareVertexProcessing = 0;
    char m_paths[2][MAX_PATH] = {};
    const char* m_pathPointers[2] = {};
    CRenderObjectScene m_content;
    CSorvaneTextureList m_textureList;
    CSceneCamera m_camera;
    DWORD m_fogEnable = 0;
    CSceneFog m_fog;
    HRESULT m_lastResult = S_OK;
    char m_message[2045] = {};
};
