// The skinned-mesh task's work on the hand-written skinned strip: bones bound to frames, camera
// tracks found and selected, materials and normals supplied, and the strip drawn by the task's draw
// procedure before and after its bone turns (two PNGs).
#include "Game/morviutility/SkinMeshTask.h"

#include "Lib/app/AppGlobals.h"
#include "Lib/app/ThreadWorker.h"
#include "Platform/win32/PathMap.h"
#include "tests/Game/morviutility/QuadWorld.h"
#include "tests/Platform/d3dx9/SkinnedX.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Replace(std::string_view from, std::string_view to) {
    std::string s(d3dxtest::kSkinnedX);
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
}

class SkinMeshWork : public quadtest::QuadWorld {
protected:
    void SetUp() override {
        QuadWorld::SetUp();
        SetMainThread();
    }
    void TearDown() override {
        work_.hierarchy.Release();
        QuadWorld::TearDown();
    }
    HRESULT Load(std::string_view text) {
        work_.hierarchy.SetDevice(device_);
        work_.camera.SetDevice(device_);
        work_.camera.Reset();
        return work_.hierarchy.LoadXFromMemory(text.data(), static_cast<DWORD>(text.size()), D3DXMESH_MANAGED);
    }
    SSkinMeshContainer* Container() {
        return static_cast<SSkinMeshContainer*>(work_.hierarchy.root->pMeshContainer);
    }
    // Where a point of the model lands on the 800 x 600 screen with the work's camera.
    POINT ToScreen(float x, float y) {
        const D3DXMATRIX vp = work_.camera.view * work_.camera.projection;
        D3DXVECTOR3 p(x, y, 0), out;
        D3DXVec3TransformCoord(&out, &p, &vp);
        return {static_cast<LONG>((out.x + 1) * 400), static_cast<LONG>((1 - out.y) * 300)};
    }
    std::uint32_t DrawAndRead(const char* png, float x, float y) {
        CTaskInfo task;
        task.SetWork(&work_);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        EXPECT_EQ(SkinMeshTask_Draw(&task), kStepDone);
        task.SetWork(nullptr);
        SavePng(png);
        const POINT at = ToScreen(x, y);
        return At(Screen(), at.x, at.y);
    }

    CSkinMeshTaskWork work_;
};

TEST_F(SkinMeshWork, BonesBindToFramesAndTheCameraTrackIsSelectable) {
    ASSERT_EQ(Load(d3dxtest::kSkinnedX), S_OK);
    SSkinMeshContainer* c = Container();
    ASSERT_NE(c->boneMatrices, nullptr);
    EXPECT_EQ(c->boneMatrices[1], &static_cast<SSkinFrame*>(D3DXFrameFind(work_.hierarchy.root, "Tip"))->combined);
    EXPECT_EQ(c->numBoneCombinations, 1u);
    EXPECT_EQ(c->textureTable[0], "skin.png");
    EXPECT_EQ(c->pMaterials[0].pTextureFilename, nullptr);  // cleared once queued
    EXPECT_TRUE(c->MeshData.pMesh->GetFVF() & D3DFVF_NORMAL);  // the file has none: cloned with normals

    work_.FindCameraTracks();
    EXPECT_EQ(work_.tracksFound, 1u);
    ASSERT_EQ(work_.tracks.size(), 1u);
    EXPECT_EQ(work_.tracks[0].animation, 1u);
    work_.SelectCameraTrack({1, 0, 0, 7});  // animation 0 is the bone, not a camera
    EXPECT_EQ(work_.currentTrack, nullptr);
    work_.SelectCameraTrack({1, 0, 1, 7});
    ASSERT_EQ(work_.currentTrack, &work_.tracks[0]);
    EXPECT_EQ(work_.tracks[0].selected, 1u);
    EXPECT_EQ(work_.tracks[0].value, 7u);
    EXPECT_EQ(work_.animating, 1u);
    work_.Animate();  // a quarter period: half a unit up the camera track
    work_.ApplyCameraTrack();
    EXPECT_FLOAT_EQ(work_.camera.eye.y, 0.5f);
}

TEST_F(SkinMeshWork, WithoutCameraTracksNothingIsSelectable) {
    ASSERT_EQ(Load(Replace("Animation Camera01 {", "Animation Dolly01 {")), S_OK);
    work_.FindCameraTracks();
    EXPECT_EQ(work_.tracksFound, 1u);
    EXPECT_TRUE(work_.tracks.empty());
    work_.SelectCameraTrack({1, 0, 1, 0});
    EXPECT_EQ(work_.currentTrack, nullptr);
    EXPECT_EQ(work_.animating, 0u);
}

TEST_F(SkinMeshWork, AMeshWithoutMaterialsGetsOneGreyMaterial) {
    ASSERT_EQ(Load(Replace("MeshMaterialList { 1; 2; 0, 0;; { Skin } }", "")), S_OK);
    SSkinMeshContainer* c = Container();
    ASSERT_EQ(c->NumMaterials, 1u);
    const D3DMATERIAL9& m = c->pMaterials[0].MatD3D;
    EXPECT_EQ(m.Diffuse.r, 0.5f);
    EXPECT_EQ(m.Diffuse.b, 0.5f);
    EXPECT_EQ(m.Diffuse.a, 0.0f);
    EXPECT_EQ(m.Specular.g, 0.5f);
    EXPECT_TRUE(c->textureTable[0].empty());
}

TEST_F(SkinMeshWork, ABoneNamingNoFrameFailsTheLoad) {
    EXPECT_EQ(Load(Replace("SkinWeights { \"Tip\";", "SkinWeights { \"Nowhere\";")), E_FAIL);
    EXPECT_EQ(work_.hierarchy.root, nullptr);
    EXPECT_EQ(work_.hierarchy.controller, nullptr);
}

// The tip quad, held by the bone Tip alone, turns up over the root quad as the bone turns.
TEST_F(SkinMeshWork, TheAnimatedBoneBendsTheStrip) {
    ASSERT_EQ(Load(d3dxtest::kSkinnedX), S_OK);
    work_.FindCameraTracks();
    D3DXMATRIX identity;
    work_.hierarchy.UpdateCombined(work_.hierarchy.root, *D3DXMatrixIdentity(&identity));
    work_.SelectCameraTrack({1, 0, 1, 0});
    EXPECT_NE(DrawAndRead("skinmesh-straight.png", 1.75f, 0.5f), 0u);
    work_.Animate();
    work_.Animate();  // one second: Tip turned by 90 degrees
    EXPECT_DOUBLE_EQ(work_.hierarchy.controller->GetTime(), 1.0);
    EXPECT_EQ(DrawAndRead("skinmesh-bent.png", 1.75f, 0.5f), 0u);  // folded back over the root quad
}

// The sample's "tiny_4anim_.x" in "model.qarc", loaded as the test task asks, textured by the
// worker, bent by its two animated bones and followed by its camera track.
class SkinMeshSample : public SkinMeshWork {
protected:
    void SetUp() override {
        SkinMeshWork::SetUp();
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
        std::strcpy(saved_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", tqwin::ToWindowsPath(TQ_SAMPLE_HD).c_str());
    }
    void TearDown() override {
        work_.hierarchy.Release();
        work_.hierarchy.loader.Clear();
        worker_.Stop();
        g_ThreadWorker = nullptr;
        std::strcpy(g_DataFolder, saved_);
        SkinMeshWork::TearDown();
    }
    CThreadWorker worker_;
    char saved_[sizeof g_DataFolder] = {};
};

TEST_F(SkinMeshSample, TheModelBendsAndTheCameraFollowsItsTrack) {
    std::strcpy(work_.param.archive, "model.qarc");
    std::strcpy(work_.param.xfile, "tiny_4anim_.x");
    std::strcpy(work_.param.textureArchive, "model.qarc");
    work_.param.meshOptions = D3DXMESH_MANAGED;
    work_.Load();
    ASSERT_NE(work_.hierarchy.root, nullptr);
    for (int i = 0; i < 500 && work_.hierarchy.loader.Poll() != 1; ++i)
        Sleep(2);
    ASSERT_EQ(work_.hierarchy.loader.Poll(), 1);
    SSkinMeshContainer* c = Container();
    EXPECT_EQ(c->maxFaceInfluences, 3u);  // the middle segment's faces touch all three bones
    work_.FindCameraTracks();
    ASSERT_EQ(work_.tracks.size(), 1u);
    work_.SelectCameraTrack({1, 0, work_.tracks[0].animation, 0});
    D3DXMATRIX identity;
    work_.hierarchy.UpdateCombined(work_.hierarchy.root, *D3DXMatrixIdentity(&identity));
    // The free end (x = 1.5) lies on the bar's axis while straight, and has swung up once bent.
    EXPECT_NE(DrawAndRead("skinmesh-sample-straight.png", 1.4f, 0.0f), 0u);
    work_.Animate();
    work_.Animate();  // one second: both bones turned by 40 degrees
    const D3DXMATRIX bent = *c->boneMatrices[2];
    EXPECT_GT(bent._42, 0.2f);  // B2 has risen
    EXPECT_EQ(DrawAndRead("skinmesh-sample-bent.png", 1.4f, 0.0f), 0u);
    EXPECT_FLOAT_EQ(work_.camera.eye.y, 2.5f);  // the camera track's middle key
}

}  // namespace
