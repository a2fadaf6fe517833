/*
 * Steps scripts by hand on a render object, a render element and a camera, and checks the offsets,
 * texture coordinates and view that result. A script is a list of commands put on a numbered
 * channel; each StepScripts call spends its time on the current command and hands what is left to
 * the next. Command durations are in milliseconds, but StepScripts takes seconds. Most lists close
 * with a long wait, which holds the channel still while the result is read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Game/tashenUtility/RenderElement.h"
#include "Game/tashenUtility/RenderObject.h"
#include "Game/tashenUtility/SceneCamera.h"
#include "Game/tashenUtility/SceneMaterialTable.h"
#include "Game/tashenUtility/ScriptChannel.h"
#include "tests/Game/tashenUtility/SceneTestFiles.h"

namespace {

constexpr int kPosition = 0, kRotation = 1, kScale = 2;

// The order is the command number itself, so kMoveStep is 2 and kSkip is 10. It holds for
// CRenderObject alone: the element and camera tests pass bare numbers, and there 3 is a texture
// step or the return to the default eye.
enum ObjectCommand : DWORD { kWait, kMove, kMoveStep, kRotate, kRotateStep, kScaleBy, kScaleStep, kRecoverPos,
                             kRecoverRot, kRecoverScale, kSkip };

// The meaning of mode depends on the command. For a timed move it picks the speed curve (0 even, 1
// accelerating, 2 decelerating); for a step command it is the interval in milliseconds between
// additions.
SSceneCommand Cmd(DWORD number, float duration, std::int32_t mode, float x = 0, float y = 0, float z = 0, float w = 0) {
    return {number, duration, mode, x, y, z, w};
}

// Steps in frames of ms milliseconds.
void Frames(CRenderObject& o, int frames, float ms) {
    for (int i = 0; i < frames; ++i) o.StepScripts(ms / 1000.0f);
}

TEST(SceneScript, ADurationZeroMoveChangesNothingAndADurationZeroRotateSetsItsEnd) {
    CRenderObject o;
    o.SetScript(0, {Cmd(kMove, 0, 0, 5, 5, 5), Cmd(kWait, 1000, 0)});
    o.SetScript(1, {Cmd(kRotate, 0, 0, 30, 60, 90), Cmd(kWait, 1000, 0)});
    o.SetScript(2, {Cmd(kScaleBy, 0, 1, 2, 2, 2), Cmd(kWait, 1000, 0)});
    o.StepScripts(0.016f);
    EXPECT_EQ(o.Offset(kPosition), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(o.Offset(kRotation), D3DXVECTOR3(30, 60, 90));
    EXPECT_EQ(o.Offset(kScale), D3DXVECTOR3(0, 0, 0));
    // The whole step went on to the wait, which has 984 ms left.
    EXPECT_NEAR(o.Channel(0).time.GetRemaining(), 0.984f, 1e-5f);
}

// Each addition needs 19 frames, 304 ms, so they fall at 304, 608 and 912 ms. A fourth would come
// at 1216 ms, after the command's 1000 ms are over, hence 3 times (1, 2, 0).
TEST(SceneScript, AMoveStepOf1000MsEvery300MsIn16MsFramesAddsThreeTimes) {
    CRenderObject o;
    o.SetScript(0, {Cmd(kMoveStep, 1000, 300, 1, 2, 0), Cmd(kWait, 100000, 0)});
    Frames(o, 18, 16);  // 288 ms
    EXPECT_EQ(o.Offset(kPosition).x, 0.0f);
    Frames(o, 1, 16);  // 304 ms: the step clock ended and starts again from 0
    EXPECT_EQ(o.Offset(kPosition).x, 1.0f);
    Frames(o, 60, 16);  // past 1000 ms
    EXPECT_EQ(o.Offset(kPosition), D3DXVECTOR3(3, 6, 0));
}

TEST(SceneScript, TimedCommandsFollowTheirSpeedCurveAndEndOnTheirAmount) {
    CRenderObject slow, fast;
    slow.SetScript(0, {Cmd(kMove, 1000, 2, 10), Cmd(kWait, 100000, 0)});
    fast.SetScript(0, {Cmd(kMove, 1000, 1, 10), Cmd(kWait, 100000, 0)});
    Frames(slow, 5, 100);
    Frames(fast, 5, 100);
    // Halfway through, decelerating gives 1 - 0.5 * 0.5 = 0.75 of the 10 units, accelerating 0.5 *
    // 0.5 = 0.25.
    EXPECT_NEAR(slow.Offset(kPosition).x, 7.5f, 1e-4f);  // decelerating: fast at first
    EXPECT_NEAR(fast.Offset(kPosition).x, 2.5f, 1e-4f);
    // This runs to 1100 ms, past the end of the move, to show that the offset stops at exactly its
    // amount.
    Frames(slow, 6, 100);
    EXPECT_NEAR(slow.Offset(kPosition).x, 10.0f, 1e-4f);

    // Two channels moving the same object add up; a rotate sets the offset from where it stood.
    CRenderObject both;
    both.SetScript(0, {Cmd(kMove, 500, 0, 4), Cmd(kRotate, 500, 0, 0, 90), Cmd(kWait, 100000, 0)});
    both.SetScript(1, {Cmd(kMove, 500, 0, 6), Cmd(kRotate, 500, 0, 0, 90), Cmd(kWait, 100000, 0)});
    // Both rotates start from 10 and write 10 + 90 = 100. If they added up as the moves do, y
    // would end at 190.
    both.Offset(kRotation) = {0, 10, 0};
    Frames(both, 20, 50);
    EXPECT_NEAR(both.Offset(kPosition).x, 10.0f, 1e-4f);
    EXPECT_NEAR(both.Offset(kRotation).y, 100.0f, 1e-3f);
}

TEST(SceneScript, ALongStepRunsTheFollowingCommandsWithWhatIsLeft) {
    CRenderObject o;
    o.SetPosition(1, 1, 1);
    o.SetInitialPosition(5, 5, 5);
    o.SetScript(0, {Cmd(kMove, 100, 0, 1), Cmd(kRecoverPos, 0, 0), Cmd(kMove, 100, 0, 2), Cmd(kWait, 1000, 0)});
    o.StepScripts(0.150f);  // the first move, the recover, half the second move
    // The recover clears the offset as well as setting the base to the initial position: 1 from
    // the first move is dropped, and half of the second move's 2 remains. Without the clearing
    // this would be 2.
    EXPECT_NEAR(o.Offset(kPosition).x, 1.0f, 1e-4f);
    EXPECT_EQ(o.Base(kPosition), D3DXVECTOR3(5, 5, 5));
    EXPECT_EQ(o.Channel(0).Index(), 2u);
}

TEST(SceneScript, UnknownAndTimelessCommandsCostNoTimeAndRunOnePassAStep) {
    CRenderObject o;
    o.SetScript(0, {Cmd(99, 5000, 0), Cmd(kMove, 100, 0, 1), Cmd(kWait, 1000, 0)});
    o.StepScripts(0.050f);  // 99 is past the table: skipped at once, the move gets the 50 ms
    EXPECT_NEAR(o.Offset(kPosition).x, 0.5f, 1e-4f);

    CRenderObject loop;
    loop.SetScript(0, {Cmd(kRecoverPos, 0, 0), Cmd(kSkip, 0, 0), Cmd(kRecoverRot, 0, 0)});
    loop.StepScripts(0.016f);  // ends: a list of timeless commands does not spin for ever
    EXPECT_TRUE(loop.HasRunningScript());
    CRenderObject empty;
    empty.SetScript(0, {});
    empty.StepScripts(0.016f);
    EXPECT_FALSE(empty.HasRunningScript());
    // Channel 3 is refused with 0; the object's scripts go on channels 0 to 2.
    EXPECT_EQ(empty.SetScript(3, {Cmd(kWait, 1, 0)}), 0);
}

// Vertices of XYZ | DIFFUSE | TEX2 (position, colour, set 0 at 16, set 1 at 24): 32 bytes.
struct SVertex {
    float x, y, z;
    DWORD colour;
    float u0, v0, u1, v1;
};

class ElementScript : public ::testing::Test {
protected:
    void Make(DWORD fvf, std::vector<WORD> indices) {
        ASSERT_NE(device.Get(), nullptr);
        std::vector<BYTE> bytes(sizeof vertices);
        std::memcpy(bytes.data(), vertices, sizeof vertices);
        ASSERT_TRUE(element.CreateChannels(1, fvf, D3DFMT_INDEX16));
        // The same 128 bytes are cut by the size of the format: 4 vertices at 32 bytes, 5 at 24.
        ASSERT_TRUE(element.SetVertices(device.Get(), 4 * 32 / static_cast<int>(element.GetVertexSize()), bytes));
        ASSERT_TRUE(element.SetSubset(device.Get(), 0, 1, std::move(indices), nullptr, nullptr));
    }
    // Valid only for the 32-byte format, as the index steps by the size of SVertex.
    const SVertex& Vertex(int i) { return reinterpret_cast<const SVertex*>(element.GetVertexData())[i]; }

    // Declared before element, so the element that was given this device is destroyed first.
    scenetest::CSceneDevice device;
    SVertex vertices[4] = {{0, 0, 0, 0x00FF00FF, 0, 0, 0, 0}, {1, 0, 0, 0x00FF00FF, 0, 0, 0, 0},
                           {0, 1, 0, 0x00FF00FF, 0, 0, 0, 0}, {1, 1, 0, 0x00FF00FF, 0, 0, 0, 0}};
    CRenderElementEx element;
};

TEST_F(ElementScript, TexMovesShiftTheSetTheFormatPlacesForEachVertexOnce) {
    // Index 0 appears twice on purpose. Shifting per index instead of per distinct vertex would
    // double the result for vertex 0.
    Make(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2, {0, 2, 0});
    EXPECT_EQ(element.GetDistinctList(0), (std::vector<WORD>{0, 2}));
    EXPECT_EQ(element.GetSubsetMaterial(0)->name, std::string("default"));
    element.SetScript(0, 0, {Cmd(3, 1000, 100, 0.25f, 0.5f), Cmd(0, 100000, 0)});  // texStep
    element.SetScript(0, 1, {Cmd(2, 2000, 0, 0.5f, 0.5f, 0, 0), Cmd(0, 100000, 0)});  // texMove2
    for (int i = 0; i < 10; ++i) element.StepScripts(0.1f);
    // Ten steps of 100 ms make ten additions: 10 * 0.25 and 10 * 0.5.
    EXPECT_NEAR(Vertex(0).u0, 2.5f, 1e-4f);
    EXPECT_NEAR(Vertex(0).v0, 5.0f, 1e-4f);
    EXPECT_NEAR(Vertex(2).u1, 0.5f, 1e-4f);  // 0.5 per second for 1 s
    // The y value of command 2 is not an amount for v: it is 0.5 here, and v1 stays put.
    EXPECT_EQ(Vertex(2).v1, 0.0f);
    EXPECT_EQ(Vertex(1).u0, 0.0f);  // not in the subset
    EXPECT_EQ(Vertex(0).colour, 0x00FF00FFu);
}

TEST_F(ElementScript, ASetTheFormatLacksIsNotMoved) {
    // XYZ | DIFFUSE | TEX1 is 24 bytes: set 1 does not exist, and set 0 sits at 16 (not size - 16).
    Make(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, {0, 1, 2});
    // Position takes 12 bytes and colour 4. Counting 16 back from the vertex size would give 8,
    // inside the position.
    EXPECT_EQ(TexCoordOffset(element.GetFVF(), 0), 16);
    EXPECT_EQ(TexCoordOffset(element.GetFVF(), 1), -1);
    const std::vector<BYTE> before(element.GetVertexData(), element.GetVertexData() + 4 * 24);
    element.SetScript(0, 1, {Cmd(1, 0, 0, 1, 1)});
    element.SetScript(0, 1, {Cmd(1, 100, 0, 1, 1), Cmd(0, 100000, 0)});
    element.StepScripts(0.5f);
    EXPECT_EQ(std::vector<BYTE>(element.GetVertexData(), element.GetVertexData() + 4 * 24), before);
    element.SetScript(0, 0, {Cmd(1, 100, 0, 1, 2), Cmd(0, 100000, 0)});
    element.StepScripts(0.5f);
    float uv[2];
    // Vertex 1 starts at byte 24 and its set 0 lies 16 further on.
    std::memcpy(uv, element.GetVertexData() + 24 + 16, 8);
    EXPECT_NEAR(uv[0], 1.0f, 1e-4f);
    EXPECT_NEAR(uv[1], 2.0f, 1e-4f);
}

TEST(TexCoordOffset, FollowsTheVertexFormat) {
    struct Case {
        DWORD fvf;
        int set, offset, floats;
    } cases[] = {
        {D3DFVF_XYZ | D3DFVF_TEX1, 0, 12, 2},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, 1, 32, 2},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, 0, 24, 2},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0), 1, 24, 2},
        {D3DFVF_XYZB2 | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0), 0, 20, 1},
        {D3DFVF_XYZ, 0, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TexCoordOffset(c.fvf, c.set), c.offset) << std::hex << c.fvf;
        EXPECT_EQ(TexCoordFloats(c.fvf, c.set), c.floats) << std::hex << c.fvf;
    }
}

TEST(SceneCameraScript, MoveAndRotateCarryTheTargetAlongAndDefaultsReturn) {
    CSceneCamera camera;
    // Setting the defaults does not move the camera: the eye's z is still 0 during the first
    // script, and becomes -10 only through command 3.
    camera.SetDefaultEye({0, 0, -10});
    camera.SetDefaultRotation({0, 0, 5});
    camera.SetScript(0, {Cmd(1, 100, 0, 10, 0, 0), Cmd(2, 100, 0, 0, 90, 0), Cmd(0, 100000, 0)});
    for (int i = 0; i < 3; ++i) camera.StepScripts(0.1f);
    EXPECT_NEAR(camera.GetEye().x, 10.0f, 1e-4f);
    EXPECT_NEAR(camera.GetRotation().y, 90.0f, 1e-3f);
    // Turned 90 degrees of yaw, the target lies 100 along +x from the eye.
    EXPECT_NEAR(camera.GetTarget().x, 110.0f, 1e-3f);
    EXPECT_NEAR(camera.GetTarget().z, 0.0f, 1e-3f);
    // Commands 3 and 4 bring back the default eye and rotation, from channel 1 while channel 0 is
    // still in its wait.
    camera.SetScript(1, {Cmd(3, 0, 0), Cmd(4, 0, 0), Cmd(0, 100000, 0)});
    camera.StepScripts(0.01f);
    EXPECT_EQ(camera.GetEye().z, -10.0f);
    EXPECT_EQ(camera.GetRotation().y, 0.0f);
    EXPECT_EQ(camera.GetRoll(), 5.0f);
    // The target is carried along again, 100 ahead of the eye: -10 + 100.
    EXPECT_NEAR(camera.GetTarget().z, 90.0f, 1e-3f);
}

}  // namespace
