// The scenario commands on scene objects (create, delete, show, anchor, origin, position, scale,
// rotate, opacity, colour, blend, image, frame, image-load wait, move, fade, motion wait, picture
// layout, transform) and the helpers the adventure's own handlers use on the same objects.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/ScenarioTask.h"

class CTaskInfo;

namespace AdvObject {

class CManager;
class CModule;
class CObject;
struct SKeyFrameMotionKey;

// Binds the handlers into the adventure's opcode table (opcodes 132-145, 148-150, 382, 383).
void BindObjectCommands();

HRESULT ObjectCreateCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectDeleteCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectShowCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectAnchorCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectOriginCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectPositionCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectScaleCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectRotateCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectOpacityCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectColorCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectBlendCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectImageCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectFrameCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectImageLoadWaitCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectMoveCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectFadeCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectMotionWaitCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectPictureLayoutCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT ObjectTransformCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again);

class CVeskWork_ObjectMoveWait : public IScriptCommandWork {
public:
    const char* GetClassName() const override { return "CVeskWork_ObjectMoveWait"; }
    DWORD objectId = 0;
    DWORD moduleKey = 0;
    bool skippable = false;
};

class CVeskWork_ObjectImageLoadWait : public IScriptCommandWork {
public:
    const char* GetClassName() const override { return "CVeskWork_ObjectImageLoadWait"; }
    BYTE type = 0;
    DWORD localId = 0;
    bool waitSync = false;
};

const char* GetObjectTypeName(DWORD type);
DWORD ConvertObjectIdByType(DWORD type, DWORD localId);
bool GetObjectIdRangeOfType(DWORD type, DWORD* first, DWORD* end);
DWORD GetLayerBandAttribute(DWORD band, DWORD defaultBand);
DWORD GetLayerBandPriority(DWORD band, DWORD defaultBand);
// kind 0 a background picture (value = bg index), 1 a colour plate (value = colour), 2 an empty
// object (value = width | height << 16).
HRESULT CreateAdvObjectEx(CManager* manager, DWORD localId, DWORD band, DWORD drawOrder, DWORD kind, DWORD value);
bool DeleteAllAdvObjectsOfType(CManager* manager);
bool DeleteAdvObjectOfType(CManager* manager, DWORD localId);
HRESULT AddObjectMotion(CManager* manager, CObject* object, DWORD motionId, DWORD option, DWORD count,
                        const SKeyFrameMotionKey* keys);
bool RemoveObjectMotions(CObject* object);
HRESULT ResolveMotionTarget(DWORD type, DWORD localId, DWORD motionId, DWORD* globalId, DWORD* moduleKey);
HRESULT CheckObjectIdArgs(DWORD type, DWORD localId);
CModule* ReplaceObjectModule(CManager* manager, CObject* object, DWORD key, DWORD type, DWORD renderOrder);
CModule* CreateObjectModule(CManager* manager, CObject* object, DWORD key, DWORD type, DWORD renderOrder);

}  // namespace AdvObject
