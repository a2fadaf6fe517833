// The 3D object commands run by the adventure on the sample's room: the load wait, the priority
// of band 0, the default camera, the camera commands, the animation and its wait, the fade colour
// over the screen, the "AdWO" chunk and a saved game that brings its scene back.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/AdvObject/ObjectCommands.h"
#include "Game/AdvPart/AdvPartWedObject.h"
#include "Lib/app/Crc16.h"
#include "tests/Common/SaveControl/FileBytes.h"
#include "tests/Game/AdvPart/ScriptHandlers/HandlerWorld.h"
#include "tools/dtfa/DtfaWriter.h"

using namespace handlertest;
using AdvPart::SWedSceneParams;

namespace {

// Runs the scenario's 3D opcodes on a copy of the sample room and a few tiny animations written in
// SetUp, then reads the outcome from the scene's task, its renderer, the back buffer or a save
// body. Frames advance on a fake clock while textures load on a real worker thread, so the
// scenarios that create a scene follow it with op 155, and RunToStage polls until that wait is
// over; later stages can use plain RunUntilStage. WedObjectChunk needs no adventure: it sends
// scene parameters through a file and alters single bytes and floats.
constexpr char kAdWO[4] = {'A', 'd', 'W', 'O'};

class Object3DCommands : public HandlerWorld {
protected:
    void SetUp() override {
        HandlerWorld::SetUp();
        // A fatal failure leaves only the base SetUp, so it has to be tested here before host_ is
        // used.
        if (HasFatalFailure()) return;
        namespace fs = std::filesystem;
        fs::create_directories(host_ / "o3d" / "anim");
        for (const char* f : {"room.wed", "room0000.4ag"})
            fs::copy_file(fs::path(TQ_DATA_DIR) / "o3d" / f, host_ / "o3d" / f);
        // One second of linear movement from x 0 to 400. The look-at point has a key at 0 only, so
        // its y must still be 40 at the end.
        Def("pan", "KeyFrame 0 { CamPosition 0 120 -600 linear; CamLookAt 0 40 0 none; }\n"
                   "KeyFrame 1000 { CamPosition 400 200 -400 none; }");
        // The two equal keys keep the colour constant, and the second gives the animation a length
        // of 200 ms, so that it can play and loop.
        Def("fade", "KeyFrame 0 { FadeColor 255 0 0 128 none; } KeyFrame 200 { FadeColor 255 0 0 128 none; }");
        // A single key at time 0 leaves no length to play, which the second E_ABORT check relies
        // on.
        Def("still", "KeyFrame 0 { CamFov 3000 none; }");
        // CamFov counts hundredths of a degree, so this text says 30 degrees.
        Def("both", "KeyFrame 0 { CamFov 3000 none; } KeyFrame 100 { CamFov 3000 none; }");
        // The compiled form of "both" says 60 degrees: it is the one taken.
        const std::string compiled = "KeyFrame 0 { CamFov 6000 none; } KeyFrame 100 { CamFov 6000 none; }";
        std::vector<SDtfaStatement> statements;
        std::filesystem::path src = host_ / "src.def";
        // The temporary stream closes at the end of the statement, so the text is written out
        // before CreateFileA opens it. The file lies outside o3d/anim and is not one of the
        // animations.
        std::ofstream(src) << compiled;
        HANDLE h = CreateFileA(tqwin::ToWindowsPath(src.string()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_EQ(ReadDefinitionText(h, static_cast<DWORD>(compiled.size()), &statements), S_OK);
        CloseHandle(h);
        std::vector<BYTE> out;
        ASSERT_TRUE(WriteDtfa(statements, &out));
        std::ofstream(host_ / "o3d" / "anim" / "both.dta", std::ios::binary)
            .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    }
    void Def(const char* name, const std::string& text) {
        std::ofstream(host_ / "o3d" / "anim" / (std::string(name) + ".def")) << text;
    }
    // Null until op 154 has made a scene, and again after op 157.
    CTaskInfo* Scene() { return Work()->object3DTask; }
    // The scene's textures load on the worker in real time while frames run as fast as they can:
    // a frame that finds them loading gives the worker a moment.
    void LetTheWorkerLoad() {
        if (Scene() && AdvPart::AdvWedObject_IsLoading(Scene()) == S_FALSE) Sleep(5);
    }
    // The condition runs before each frame, so a scene still loading costs about 5 ms a frame:
    // 2000 frames give the worker some 10 seconds, where the default 200 would give one.
    bool RunToStage(LONG value) {
        return RunUntil([&] {
            LetTheWorkerLoad();
            return Stage() == value;
        }, 2000);
    }
    AdvPart::CTWork_AdvWedObject* SceneWork() {
        return Scene() ? dynamic_cast<AdvPart::CTWork_AdvWedObject*>(Scene()->GetWork()) : nullptr;
    }
    SWedSceneParams Params() {
        SWedSceneParams p;
        EXPECT_EQ(AdvPart::AdvWedObject_GetParams(Scene(), &p), S_OK);
        return p;
    }
};

TEST_F(Object3DCommands, LoadWaitHoldsTheNextCommandUntilTheTexturesAreIn) {
    // Paused before the scenario starts, so that loading cannot finish before the wait is
    // observed. It has to be resumed before RunToStage, or the stage would not come.
    ASSERT_EQ(g_ThreadWorker->Pause(), kTwOk);
    Start("op 154 0 5 \"room\" 1\nop 155\nset $c 1");
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(Frame());
    EXPECT_EQ(Stage(), 100) << "held while the worker loads nothing";
    ASSERT_NE(Scene(), nullptr);
    EXPECT_EQ(AdvPart::AdvWedObject_IsLoading(Scene()), S_FALSE);
    ASSERT_EQ(g_ThreadWorker->Resume(), kTwOk);
    ASSERT_TRUE(RunToStage(1));
    EXPECT_EQ(AdvPart::AdvWedObject_IsLoading(Scene()), S_OK);
    EXPECT_EQ(GetTaskDrawPriority(Scene()), 5u) << "band 0 is the base priority 0";
    EXPECT_EQ(Work()->object3DPresent, 1);
    EXPECT_EQ(Work()->object3DVisible, 0);
    EXPECT_FALSE(IsTaskVisible(Scene())) << "a new scene starts hidden";
}

TEST_F(Object3DCommands, TheCameraStartsAtItsDefaultsAndTheCommandsMoveIt) {
    Start("op 154 3 2 \"room\" 0\nop 155\nset $c 1\nyield\nop 158 10 -20 30\nop 159 1 2 3\nop 160 45\nset $c 2");
    ASSERT_TRUE(RunToStage(1));
    // The first argument of op 154 picks the band, here 3, and the second, 2, fills the low bits
    // of the priority.
    EXPECT_EQ(GetTaskDrawPriority(Scene()), AdvObject::GetLayerBandPriority(3, 1) | 2u);
    // The yield after stage 1 leaves the camera commands for a later frame, so these values were
    // not set by any of them.
    SWedSceneParams p = Params();
    EXPECT_EQ(p.cameraPosition[0], 0);
    EXPECT_EQ(p.cameraPosition[2], 1000);
    EXPECT_EQ(p.cameraTarget[1], 0);
    EXPECT_EQ(p.fieldOfView, 45);
    EXPECT_EQ(p.nearPlane, 50);
    EXPECT_EQ(p.farPlane, 40000);
    // Fog from the scene file ("fog on 0xFF203040 800 3000").
    EXPECT_EQ(p.fogColor, 0xFF203040u);
    EXPECT_EQ(p.fogStart, 800);
    EXPECT_EQ(p.fogEnd, 3000);
    EXPECT_EQ(SceneWork()->fog, 1);
    ASSERT_TRUE(RunUntilStage(2));
    p = Params();
    EXPECT_EQ(p.cameraPosition[1], -20);
    EXPECT_EQ(p.cameraTarget[2], 3);
    // The values must also reach the camera the renderer draws with, not just the parameters that
    // Params returns.
    const CSceneCamera& camera = SceneWork()->renderer.Camera();
    EXPECT_EQ(camera.GetEye().y, -20);
    EXPECT_EQ(camera.GetTarget().x, 1);
    // Parameters hold degrees and the camera radians: 45 becomes about 0.785.
    EXPECT_NEAR(camera.GetFieldOfView(), 45 * 3.141592f / 180, 1e-5);
    EXPECT_EQ(camera.GetAspect(), 1.3333334f);
}

TEST_F(Object3DCommands, AnimationsPlayAndTheWaitFollowsThem) {
    // The second argument of op 161 is the loop flag; the argument of op 162 says whether the wait
    // may be skipped.
    Start("op 154 1 0 \"room\" 0\nop 155\nop 161 \"pan\" 1\nop 162 1\nset $c 1\nyield\n"
          "op 161 \"pan\" 0\nop 162 0\nset $c 2\nyield\nop 161 \"both\" 0\nset $c 3\nyield\nop 165\nset $c 4");
    ASSERT_TRUE(RunToStage(1));
    EXPECT_TRUE(AdvPart::AdvWedObject_IsPlaying(Scene()));
    EXPECT_TRUE(AdvPart::AdvWedObject_IsLooping(Scene())) << "a looping animation is not waited for";
    EXPECT_STREQ(Work()->object3DAnimation, "pan");
    // Played once: the wait ignores the fast key when it is not skippable.
    SetScenarioFrameInput({0x1000, 0, 0});
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_NE(Stage(), 2);
    int frames = 0;
    while (Stage() != 2 && frames < 200) {
        ASSERT_TRUE(Frame());
        ++frames;
    }
    SetScenarioFrameInput({});
    // At least 57 frames (912 ms). The bound lies below the full 1000 ms because the frames run
    // before this loop are not counted.
    EXPECT_GE(frames * 16, 900) << "about a second of animation";
    EXPECT_FALSE(AdvPart::AdvWedObject_IsPlaying(Scene()));
    SWedSceneParams p = Params();
    EXPECT_EQ(p.cameraPosition[0], 400) << "left at its last keys";
    EXPECT_EQ(p.cameraTarget[1], 40);
    ASSERT_TRUE(RunUntilStage(3));
    EXPECT_EQ(SceneWork()->compiledAnimation, 1);
    EXPECT_FLOAT_EQ(Params().fieldOfView, 60) << "the compiled form wins over the text";
    ASSERT_TRUE(RunUntilStage(4));
    // Op 165 drops both the name kept by the adventure and the keys loaded in the scene.
    EXPECT_EQ(Work()->object3DAnimation[0], 0);
    EXPECT_EQ(SceneWork()->animation.GetLength(), 0u);
}

TEST_F(Object3DCommands, PlayingNothingFailsAndAMissingAnimationIsFatal) {
    Start("op 154 1 0 \"room\" 0\nop 155\nset $c 1\nyield\nop 161 \"still\" 0\nset $c 2\nyield\nop 161 \"none\" 0");
    ASSERT_TRUE(RunToStage(1));
    EXPECT_EQ(AdvPart::AdvWedObject_Play(Scene()), E_ABORT) << "no animation";
    ASSERT_TRUE(RunUntilStage(2));
    EXPECT_EQ(AdvPart::AdvWedObject_Play(Scene()), E_ABORT) << "a key at 0 alone";
    EXPECT_FALSE(AdvPart::AdvWedObject_IsPlaying(Scene()));
    // The missing animation is expected to end the run within these frames, so a false from Frame
    // just stops the loop.
    for (int i = 0; i < 5 && Frame(); ++i) {
    }
    EXPECT_TRUE(HasExitError());
    // After the failed load neither the missing name nor the earlier "still" is kept.
    EXPECT_EQ(Work()->object3DAnimation[0], 0);
}

TEST_F(Object3DCommands, AFadeColourOfHalfRedCoversTheWholeScreen) {
    // The camera looks away from the room: only the fade is drawn over the black screen.
    Start("op 154 1 0 \"room\" 0\nop 155\nop 156 1\nop 158 0 0 100000\nop 159 0 0 200000\n"
          "op 161 \"fade\" 1\nset $c 1");
    ASSERT_TRUE(RunToStage(1));
    ASSERT_TRUE(Frame());
    SavePng("object3d-fade.png");
    // The centre and one pixel in from each corner, so a fade that leaves an edge bare is caught.
    for (const auto& [x, y] : {std::pair{1, 1}, {798, 1}, {400, 300}, {1, 598}, {798, 598}}) {
        const DWORD p = Pixel(x, y);
        // Red 255 at alpha 128 over black gives 255 * 128 / 255 = 128; the tolerance of 2 allows
        // for rounding in the blend.
        EXPECT_NEAR(static_cast<int>(p >> 16 & 0xFF), 128, 2) << x << "," << y;
        EXPECT_EQ(p & 0xFFFF, 0u) << x << "," << y;
    }
    EXPECT_EQ(Params().fadeAlpha, 128);
    // Red is the low byte here, whereas Pixel returns it in bits 16 to 23.
    EXPECT_EQ(Params().fadeColor, 0x0000FFu);
}

TEST_F(Object3DCommands, TheRoomIsDrawnOverTheBackgroundAndDeletedAgain) {
    // Background 1 is a gradient from blue at the top left to red at the top right.
    Start("bg 0 1\nop 154 1 10 \"room\" 0\nop 155\nop 156 1\nop 158 0 300 -700\nop 159 0 30 0\nset $c 1\nwait 1000\n"
          "op 157\nset $c 2");
    ASSERT_TRUE(RunToStage(1));
    // The script's wait of 1000 stands between showing the room and deleting it, so after these
    // three frames (48 ms) the room is still on screen.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame());
    SavePng("object3d-room.png");
    // The grey stone floor in front, the background's gradient above the room.
    const DWORD floor = Pixel(400, 580), sky = Pixel(400, 5);
    // Grey shows as red and blue nearly equal, while the gradient at the middle of the top edge
    // has clearly more red than blue. Comparing channels avoids depending on exact texture
    // colours.
    EXPECT_LT(std::abs(static_cast<int>(floor >> 16) - static_cast<int>(floor & 0xFF)), 24) << std::hex << floor;
    EXPECT_GT(static_cast<int>(sky >> 16) - static_cast<int>(sky & 0xFF), 32) << std::hex << sky;
    ASSERT_TRUE(RunUntilStage(2));
    EXPECT_EQ(Scene(), nullptr);
    EXPECT_EQ(Work()->object3DPresent, 0);
}

TEST_F(Object3DCommands, ASavedGameBringsItsSceneAndCameraBack) {
    Start("op 154 2 7 \"room\" 0\nop 155\nop 156 1\nop 158 50 250 -650\nop 159 0 40 0\nop 160 50\nset $c 1");
    ASSERT_TRUE(RunToStage(1));
    ASSERT_TRUE(Frame());
    const std::filesystem::path body = host_ / "body.bin";
    const std::string path = tqwin::ToWindowsPath(body.string());
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_EQ(Work()->SaveAll(h), S_OK);
    // The handle was opened without sharing, so it has to be closed before ReadAll opens the file.
    CloseHandle(h);
    const Bytes saved = ReadAll(body);
    const auto at = std::search(saved.begin(), saved.end(), kAdWO, kAdWO + 4);
    ASSERT_NE(at, saved.end()) << "the scene's chunk is in the body";
    // The running adventure is ended, given a frame to go, and the local state cleared, so that
    // what is checked below comes from the file and is not left over.
    KillTask(task_);
    ASSERT_TRUE(Frame());
    ResetLocalState();
    h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_EQ(Create(h), S_OK);
    CloseHandle(h);
    // Frames of 100 ms through the loaded game's fade-in (each draws the room).
    for (int i = 0; i < 2000 && task_->GetMoveProc() != CTWork_Adventure::StepMain; ++i) {
        // Steps of 100 ms pass the fade-in with about a sixth of the drawn frames that 16 ms would
        // need.
        ASSERT_TRUE(Frame(100));
        LetTheWorkerLoad();
    }
    ASSERT_EQ(task_->GetMoveProc(), CTWork_Adventure::StepMain);
    ASSERT_NE(Scene(), nullptr);
    EXPECT_EQ(AdvPart::AdvWedObject_IsLoading(Scene()), S_OK);
    EXPECT_TRUE(IsTaskVisible(Scene()));
    EXPECT_EQ(GetTaskDrawPriority(Scene()), AdvObject::GetLayerBandPriority(2, 1) | 7u);
    const SWedSceneParams p = Params();
    EXPECT_EQ(p.cameraPosition[0], 50);
    EXPECT_EQ(p.cameraPosition[2], -650);
    EXPECT_EQ(p.cameraTarget[1], 40);
    EXPECT_EQ(p.fieldOfView, 50);
    EXPECT_EQ(SceneWork()->renderer.Camera().GetEye().y, 250);
    ASSERT_TRUE(Frame());
    SavePng("object3d-loaded.png");
    EXPECT_NE(Pixel(400, 580), 0u) << "drawn again";
}

TEST_F(Object3DCommands, NamesTooLongForTheirContentFail) {
    Start("set $c 1");
    ASSERT_TRUE(RunUntilStage(1));
    AdvPart::SWedObjectCreate record;
    const std::string longName(257, 'a');
    record.sceneName = longName.c_str();
    CTaskInfo* slot = nullptr;
    // A scene name of 257 characters is refused for its length, while 256 pass that check and fail
    // only when the file is looked for. The differing results show which step stopped the call.
    EXPECT_EQ(AdvPart::AdvWedObject_Create(&slot, Work()->ownTask, &record), static_cast<HRESULT>(0x8007007Au));
    KillTask(slot);
    const std::string fits(256, 'a');
    record.sceneName = fits.c_str();
    EXPECT_EQ(AdvPart::AdvWedObject_Create(&slot, Work()->ownTask, &record), kHrFileNotFound) << "fits, but is not there";
    KillTask(slot);
    record.sceneName = "room";
    ASSERT_EQ(AdvPart::AdvWedObject_Create(&slot, Work()->ownTask, &record), S_OK);
    // The limit for animation names is lower than for scene names: 252 characters are refused, 251
    // are looked up and not found.
    EXPECT_EQ(AdvPart::AdvWedObject_LoadAnimation(slot, std::string(252, 'b').c_str(), false),
              static_cast<HRESULT>(0x8007007Au));
    EXPECT_EQ(AdvPart::AdvWedObject_LoadAnimation(slot, std::string(251, 'b').c_str(), false), kHrNotFound);
    KillTask(slot);
}

class WedObjectChunk : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(path_.parent_path()); }
    // Nothing is shared, so the helpers below close each handle before the file is opened by path
    // again.
    HANDLE Open(bool create) {
        return CreateFileA(tqwin::ToWindowsPath(path_.string()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    Bytes Save(const SWedSceneParams& p) {
        HANDLE h = Open(true);
        EXPECT_EQ(AdvPart::AdvWedObject_Save(h, &p), S_OK);
        CloseHandle(h);
        return ReadAll(path_);
    }
    HRESULT Load(const Bytes& b, SWedSceneParams* out) {
        WriteAll(path_, b);
        HANDLE h = Open(false);
        const HRESULT hr = AdvPart::AdvWedObject_LoadState(h, out);
        CloseHandle(h);
        return hr;
    }
    // The chunk with the field at `offset` set to the float and its CRC made right.
    Bytes WithFloat(Bytes b, std::size_t offset, float f) {
        std::memcpy(b.data() + offset, &f, 4);
        // The CRC covers bytes 0 to 72 and is stored high byte first: 0x1234 becomes 0x12 at 73
        // and 0x34 at 74. Without the new CRC a changed float would be refused for its checksum,
        // and the range checks would not be reached.
        const WORD crc = Crc16Update(b.data(), 73, nullptr);
        b[73] = static_cast<BYTE>(crc >> 8);
        b[74] = static_cast<BYTE>(crc);
        return b;
    }
    std::filesystem::path path_ = FreshTestFolder("adwo-") / "chunk.bin";
};

TEST_F(WedObjectChunk, OneChangedByteIsRefusedAndAProjectionAlwaysComesBackRegular) {
    SWedSceneParams p;
    p.backgroundColor = 0x80112233;
    p.cameraPosition[1] = 120;
    p.fieldOfView = 30;
    p.fadeColor = 0x0000FF;
    p.fadeAlpha = 128;
    const Bytes b = Save(p);
    ASSERT_EQ(b.size(), AdvPart::kWedObjectChunkSize);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "AdWO");
    EXPECT_EQ(b[72], 128);
    SWedSceneParams q;
    ASSERT_EQ(Load(b, &q), S_OK);
    EXPECT_EQ(q.backgroundColor, p.backgroundColor);
    EXPECT_EQ(q.cameraPosition[1], 120);
    EXPECT_EQ(q.fieldOfView, 30);
    EXPECT_EQ(q.fadeAlpha, 128);
    for (std::size_t i = 0; i < b.size(); ++i) {
        Bytes changed = b;
        // The CRC is not renewed here, and the tag and the CRC bytes take their turn too.
        changed[i] ^= 0x10;
        EXPECT_EQ(Load(changed, &q), kHrBadData) << "byte " << i;
    }
    // Offsets: field of view 32, near 36, far 40.
    EXPECT_EQ(Load(WithFloat(b, 32, std::nanf("")), &q), kHrBadData);
    // Values that are not finite are refused even with a right CRC; the finite ones below are
    // accepted and brought into range.
    EXPECT_EQ(Load(WithFloat(b, 40, INFINITY), &q), kHrBadData);
    for (float fov : {0.0f, 180.0f, -5.0f, 1000.0f}) {
        ASSERT_EQ(Load(WithFloat(b, 32, fov), &q), S_OK);
        // Both ends are excluded because a perspective projection uses the tangent of half the
        // angle, which is 0 at 0 degrees and unbounded at 180.
        EXPECT_GT(q.fieldOfView, 0) << fov;
        EXPECT_LT(q.fieldOfView, 180) << fov;
    }
    // The outer call renews the CRC over both changes. Equal planes would leave the projection
    // dividing by far - near = 0, so loading has to move them apart.
    ASSERT_EQ(Load(WithFloat(WithFloat(b, 36, 500), 40, 500), &q), S_OK);
    EXPECT_GT(q.farPlane, q.nearPlane) << "near = far";
}

}  // namespace
