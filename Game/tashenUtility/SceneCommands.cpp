// The three command tables of the scene scripts. A timed command starts its clock (0 to 1 over the
// duration) and its value curves on its first step, then runs as its running function; a stepping
// command adds its amount each time its step clock ends; a command that takes no time passes the
// whole step on.
#include "Game/tashenUtility/RenderElement.h"
#include "Game/tashenUtility/RenderObject.h"
#include "Game/tashenUtility/SceneCamera.h"
#include "Game/tashenUtility/ScriptChannel.h"

namespace {

constexpr int kPosition = 0;
constexpr int kRotation = 1;
constexpr int kScale = 2;

// The sign of the speed mode for `CTween::Start`: constant, accelerating, decelerating.
int Direction(std::int32_t mode) { return mode == 1 ? 1 : mode == 2 ? -1 : 0; }

void StartClock(CScriptChannel& c) { c.time.Start(c.GetCommand()->duration / 1000.0f, 0, 1, 0); }
void StartStepClock(CScriptChannel& c) { c.stepTime.Start(static_cast<float>(c.GetCommand()->mode) / 1000.0f, 0, 1, 0); }

// Steps the clock: 0 while it runs, else 3 with the carry at its overshoot.
int Tick(CScriptChannel& c, float step) {
    if (c.time.Step(step)) return kCommandRunning;
    c.SetCarry(-c.time.GetRemaining());
    return kCommandFinished;
}

// Steps the step clock; true when it ended (it starts again from 0, its overshoot dropped).
bool StepEnded(CScriptChannel& c, float step) {
    if (c.stepTime.Step(step)) return false;
    StartStepClock(c);
    return true;
}

void StepCurves(CScriptChannel& c, float step, int n) {
    for (int i = 0; i < n; ++i) c.value[i].Step(step);
}

// The clock, and value curves from `from` to from + (x, y, z) with the speed mode's curve.
void StartCurves(CScriptChannel& c, const D3DXVECTOR3& from, int n) {
    const SSceneCommand& cmd = *c.GetCommand();
    const float d = cmd.duration / 1000.0f;
    const int dir = Direction(cmd.mode);
    const float by[3] = {cmd.x, cmd.y, cmd.z};
    const float at[3] = {from.x, from.y, from.z};
    StartClock(c);
    for (int i = 0; i < n; ++i) c.value[i].Start(d, at[i], at[i] + by[i], dir);
}

template <SceneCommandFunc Running>
int Begin(void* owner, float step, CScriptChannel& c) {
    c.SetHandler(Running);
    return Running(owner, step, c);
}

int Wait(void*, float step, CScriptChannel& c) { return Tick(c, step); }
int StartWait(void* owner, float step, CScriptChannel& c) {
    StartClock(c);
    return Begin<Wait>(owner, step, c);
}

// Objects.
CRenderObject& Object(void* owner) { return *static_cast<CRenderObject*>(owner); }

template <int Kind>
int AddCurves(void* owner, float step, CScriptChannel& c) {
    StepCurves(c, step, 3);
    D3DXVECTOR3& o = Object(owner).Offset(Kind);
    o.x += c.value[0].GetDelta();
    o.y += c.value[1].GetDelta();
    o.z += c.value[2].GetDelta();
    return Tick(c, step);
}

template <int Kind>
int StartAdd(void* owner, float step, CScriptChannel& c) {
    StartCurves(c, {0, 0, 0}, 3);
    return Begin<AddCurves<Kind>>(owner, step, c);
}

int SetRotationCurves(void* owner, float step, CScriptChannel& c) {
    StepCurves(c, step, 3);
    Object(owner).Offset(kRotation) = {c.value[0].GetValue(), c.value[1].GetValue(), c.value[2].GetValue()};
    return Tick(c, step);
}

int StartRotate(void* owner, float step, CScriptChannel& c) {
    StartCurves(c, Object(owner).Offset(kRotation), 3);
    return Begin<SetRotationCurves>(owner, step, c);
}

template <int Kind>
int AddSteps(void* owner, float step, CScriptChannel& c) {
    if (StepEnded(c, step)) {
        const SSceneCommand& cmd = *c.GetCommand();
        D3DXVECTOR3& o = Object(owner).Offset(Kind);
        o.x += cmd.x;
        o.y += cmd.y;
        o.z += cmd.z;
    }
    return Tick(c, step);
}

template <SceneCommandFunc Running>
int StartStepping(void* owner, float step, CScriptChannel& c) {
    StartClock(c);
    StartStepClock(c);
    return Begin<Running>(owner, step, c);
}

template <int Kind>
int Recover(void* owner, float step, CScriptChannel& c) {
    CRenderObject& o = Object(owner);
    o.Offset(Kind) = {0, 0, 0};
    o.Base(Kind) = o.Initial(Kind);
    c.SetCarry(step);
    return kCommandFinished;
}

int Skip(void*, float, CScriptChannel&) { return kCommandFinished; }

// Element subsets: texture coordinates of the current subset in the current set.
CRenderElementEx& Element(void* owner) { return *static_cast<CRenderElementEx*>(owner); }

int MoveUv(void* owner, float step, CScriptChannel& c) {
    StepCurves(c, step, 2);
    Element(owner).MoveTexCoords(c.value[0].GetDelta(), c.value[1].GetDelta());
    return Tick(c, step);
}

int StartMoveUv(void* owner, float step, CScriptChannel& c) {
    StartCurves(c, {0, 0, 0}, 2);
    return Begin<MoveUv>(owner, step, c);
}

// Speeds per second from x to y (u) and from z to w (v).
int ScrollUv(void* owner, float step, CScriptChannel& c) {
    StepCurves(c, step, 2);
    Element(owner).MoveTexCoords(c.value[0].GetValue() * step, c.value[1].GetValue() * step);
    return Tick(c, step);
}

int StartScrollUv(void* owner, float step, CScriptChannel& c) {
    const SSceneCommand& cmd = *c.GetCommand();
    const float d = cmd.duration / 1000.0f;
    StartClock(c);
    c.value[0].Start(d, cmd.x, cmd.y, 0);
    c.value[1].Start(d, cmd.z, cmd.w, 0);
    return Begin<ScrollUv>(owner, step, c);
}

int StepUv(void* owner, float step, CScriptChannel& c) {
    if (StepEnded(c, step)) Element(owner).MoveTexCoords(c.GetCommand()->x, c.GetCommand()->y);
    return Tick(c, step);
}

// The camera.
CSceneCamera& Camera(void* owner) { return *static_cast<CSceneCamera*>(owner); }

int MoveEye(void* owner, float step, CScriptChannel& c) {
    StepCurves(c, step, 3);
    CSceneCamera& cam = Camera(owner);
    cam.SetEye({c.value[0].GetValue(), c.value[1].GetValue(), c.value[2].GetValue()});
    cam.UpdateTargetFromRotation();
    cam.UpdateView();
    return Tick(c, step);
}

int StartMoveEye(void* owner, float step, CScriptChannel& c) {
    StartCurves(c, Camera(owner).GetEye(), 3);
    return Begin<MoveEye>(owner, step, c);
}

int TurnCamera(void* owner, float step, CScriptChannel& c) {
    StepCurves(c, step, 3);
    CSceneCamera& cam = Camera(owner);
    cam.SetRotation(c.value[0].GetValue(), c.value[1].GetValue());
    cam.SetRoll(c.value[2].GetValue());
    cam.UpdateView();
    return Tick(c, step);
}

int StartTurnCamera(void* owner, float step, CScriptChannel& c) {
    const CSceneCamera& cam = Camera(owner);
    StartCurves(c, {cam.GetRotation().x, cam.GetRotation().y, cam.GetRoll()}, 3);
    return Begin<TurnCamera>(owner, step, c);
}

int DefaultEye(void* owner, float step, CScriptChannel& c) {
    Camera(owner).ResetEye();
    Camera(owner).UpdateView();
    c.SetCarry(step);
    return kCommandFinished;
}

int DefaultRotation(void* owner, float step, CScriptChannel& c) {
    Camera(owner).ResetRotation();
    Camera(owner).UpdateView();
    c.SetCarry(step);
    return kCommandFinished;
}

constexpr SSceneCommandEntry kUv[] = {
    {"wait", StartWait},
    {"texMove", StartMoveUv},
    {"texMove2", StartScrollUv},
    {"texStep", StartStepping<StepUv>},
};
constexpr SSceneCommandEntry kObject[] = {
    {"wait", StartWait},
    {"move", StartAdd<kPosition>},
    {"moveStep", StartStepping<AddSteps<kPosition>>},
    {"rotate", StartRotate},
    {"rotateStep", StartStepping<AddSteps<kRotation>>},
    {"scale", StartAdd<kScale>},
    {"scaleStep", StartStepping<AddSteps<kScale>>},
    {"recoverPos", Recover<kPosition>},
    {"recoverRot", Recover<kRotation>},
    {"recoverScale", Recover<kScale>},
    {"skip", Skip},
};
constexpr SSceneCommandEntry kCamera[] = {
    {"wait", StartWait},
    {"move", StartMoveEye},
    {"rotate", StartTurnCamera},
    {"default", DefaultEye},
    {"default", DefaultRotation},
};

}  // namespace

const SceneCommandTable SceneUvCommandTable{kUv};
const SceneCommandTable SceneObjectCommandTable{kObject};
const SceneCommandTable SceneCameraCommandTable{kCamera};
