// The operations on the adventure's 3D object scene task (AdvPartWedObjectWork.h): creation, the
// camera, the parameter animation, loading, textures around other screens, and the "AdWO" chunk
// of the save body. Each takes the scene's task and returns an HRESULT unless a result is named.
#pragma once

#include <windows.h>

#include "Game/AdvPart/AdvPartWedObjectWork.h"

namespace AdvPart {

// "AdWO", the 17 words of the block and the fade alpha, then the CRC.
inline constexpr char kWedObjectChunkTag[4] = {'A', 'd', 'W', 'O'};
inline constexpr DWORD kWedObjectChunkSize = 75;

HRESULT AdvWedObject_Create(CTaskInfo** slot, CTaskInfo* parent, const SWedObjectCreate* record);
HRESULT AdvWedObject_SetVisible(CTaskInfo* task, bool show);
HRESULT AdvWedObject_SetCameraPosition(CTaskInfo* task, float x, float y, float z);
HRESULT AdvWedObject_SetCameraTarget(CTaskInfo* task, float x, float y, float z);
HRESULT AdvWedObject_SetCameraFov(CTaskInfo* task, float fov);
HRESULT AdvWedObject_GetParams(CTaskInfo* task, SWedSceneParams* out);
HRESULT AdvWedObject_LoadAnimation(CTaskInfo* task, const char* name, bool loop);
HRESULT AdvWedObject_Play(CTaskInfo* task);
HRESULT AdvWedObject_Stop(CTaskInfo* task);
bool AdvWedObject_IsPlaying(CTaskInfo* task);
bool AdvWedObject_IsLooping(CTaskInfo* task);
HRESULT AdvWedObject_ClearAnimation(CTaskInfo* task);
// 1 while loading, 0 loaded, or the loader's failure.
HRESULT AdvWedObject_IsLoading(CTaskInfo* task);
HRESULT AdvWedObject_WaitLoadingSlice(CTaskInfo* task);
HRESULT AdvWedObject_ReleaseTextures(CTaskInfo* task);
HRESULT AdvWedObject_RestoreTextures(CTaskInfo* task);
// The chunk through the save stream's running CRC.
HRESULT AdvWedObject_Save(HANDLE stream, const SWedSceneParams* block);
// Refuses a damaged chunk and non-finite values (0x8007049C); the block comes clamped.
HRESULT AdvWedObject_LoadState(HANDLE stream, SWedSceneParams* out);

}  // namespace AdvPart
