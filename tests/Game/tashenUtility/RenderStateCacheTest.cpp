/*
 * Checks the cache of render states against a real Direct3D device. The cache is reached through
 * free functions that share one global state, so each test starts and ends with a reset, and
 * nothing can be set until RenderStateCache_Init has been given the device and its caps. The tests
 * go through the refusals before that call, the skipping of repeated values together with the
 * state block, and the limits on state and stage numbers.
 */
#include "Game/tashenUtility/RenderStateCache.h"

#include <gtest/gtest.h>

#include "tests/Game/tashenUtility/SceneTestFiles.h"

namespace {

// Whether a set reached the device is told by changing the device behind the cache's back: a set the
// cache keeps to itself leaves the device's own value standing.
class RenderStateCache : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(device.Get(), nullptr);
        device.Get()->GetDeviceCaps(&caps);
        RenderStateCache_Reset();
    }
    void TearDown() override { RenderStateCache_Reset(); }
    DWORD DeviceState(D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        device.Get()->GetRenderState(s, &v);
        return v;
    }
    scenetest::CSceneDevice device;
    D3DCAPS9 caps{};
};

TEST_F(RenderStateCache, BeforeInitEverySetterIsRefused) {
    // SetUp has only reset the cache, so these otherwise ordinary calls fail for want of Init. The
    // getter has no result code to return and answers with all bits set.
    EXPECT_EQ(RenderStateCache_SetRenderState(D3DRS_ZENABLE, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(RenderStateCache_GetRenderState(D3DRS_ZENABLE), DWORD(-1));
    EXPECT_EQ(RenderStateCache_SetTexture(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(RenderStateCache_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD), D3DERR_INVALIDCALL);
    EXPECT_EQ(RenderStateCache_SetMaterial(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(RenderStateCache_ApplyStateBlock(), E_FAIL);
    EXPECT_EQ(RenderStateCache_CaptureStateBlock(), E_FAIL);
    EXPECT_EQ(RenderStateCache_Resync(), D3DERR_INVALIDCALL);
    EXPECT_EQ(RenderStateCache_Init(nullptr, device.Get()), D3DERR_INVALIDCALL);
    EXPECT_EQ(RenderStateCache_Init(&caps, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(RenderStateCache, TheSameValueTwiceReachesTheDeviceOnce) {
    ASSERT_EQ(RenderStateCache_Init(&caps, device.Get()), D3D_OK);
    EXPECT_EQ(RenderStateCache_GetDevice(), device.Get());
    const DWORD start = DeviceState(D3DRS_FOGENABLE);
    // Init has taken over the value the device already had, without any set.
    EXPECT_EQ(RenderStateCache_GetRenderState(D3DRS_FOGENABLE), start);
    // The opposite of the present value, so the first set is a real change whatever the device
    // started with.
    const DWORD other = start ? 0 : 1;
    EXPECT_EQ(RenderStateCache_SetRenderState(D3DRS_FOGENABLE, other), D3D_OK);
    EXPECT_EQ(DeviceState(D3DRS_FOGENABLE), other);
    // With a start of 0, the device is now back at 0 while the cache still believes 1. Setting 1
    // again must leave the device at 0, and the getter must go on answering 1.
    device.Get()->SetRenderState(D3DRS_FOGENABLE, start);
    EXPECT_EQ(RenderStateCache_SetRenderState(D3DRS_FOGENABLE, other), D3D_OK);
    EXPECT_EQ(DeviceState(D3DRS_FOGENABLE), start);  // the second set made no call
    EXPECT_EQ(RenderStateCache_GetRenderState(D3DRS_FOGENABLE), other);

    // A null material is the default one, set once.
    EXPECT_EQ(RenderStateCache_SetMaterial(nullptr), D3D_OK);
    D3DMATERIAL9 m{};
    device.Get()->GetMaterial(&m);
    EXPECT_EQ(m.Diffuse.r, 1.0f);
    EXPECT_EQ(m.Power, 1.0f);
    // A zeroed material has a Power of 0, the default one 1. Reading 0 after the second null set
    // shows that the set was held back.
    D3DMATERIAL9 zero{};
    device.Get()->SetMaterial(&zero);
    EXPECT_EQ(RenderStateCache_SetMaterial(nullptr), D3D_OK);
    device.Get()->GetMaterial(&m);
    EXPECT_EQ(m.Power, 0.0f);

    // The state block puts back what other code changed since its capture.
    ASSERT_EQ(RenderStateCache_CaptureStateBlock(), D3D_OK);
    // At the capture the device stood at start while the cache held other. Getting start back
    // shows that the block recorded the device's value, not the cache's.
    device.Get()->SetRenderState(D3DRS_FOGENABLE, other);
    ASSERT_EQ(RenderStateCache_ApplyStateBlock(), D3D_OK);
    EXPECT_EQ(DeviceState(D3DRS_FOGENABLE), start);
    RenderStateCache_ReleaseStateBlock();
    EXPECT_EQ(RenderStateCache_ApplyStateBlock(), E_FAIL);
}

TEST_F(RenderStateCache, NumbersOutsideTheTablesAreRefused) {
    // The caps are cut down to two stages, so that the limit tested is the one handed to Init:
    // stages 0 and 1 pass, 2 is refused.
    D3DCAPS9 two = caps;
    two.MaxTextureBlendStages = 2;
    two.MaxSimultaneousTextures = 2;
    ASSERT_EQ(RenderStateCache_Init(&two, device.Get()), D3D_OK);
    // Direct3D 9's render states begin at 7, D3DRS_ZENABLE, and end at 209, so 6 and 210 are the
    // nearest numbers outside.
    for (DWORD s : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 210u, 300u}) {
        EXPECT_EQ(RenderStateCache_SetRenderState(static_cast<D3DRENDERSTATETYPE>(s), 1), D3DERR_INVALIDCALL) << s;
        EXPECT_EQ(RenderStateCache_GetRenderState(static_cast<D3DRENDERSTATETYPE>(s)), DWORD(-1)) << s;
    }
    EXPECT_EQ(RenderStateCache_SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD), D3DERR_INVALIDCALL);
    EXPECT_EQ(RenderStateCache_SetTextureStageState(1, static_cast<D3DTEXTURESTAGESTATETYPE>(0), 1), D3DERR_INVALIDCALL);
    // The stage states run from 1 to 32, so 0 and 33 lie just outside.
    EXPECT_EQ(RenderStateCache_SetTextureStageState(1, static_cast<D3DTEXTURESTAGESTATETYPE>(33), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(RenderStateCache_SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD), D3D_OK);
    EXPECT_EQ(RenderStateCache_SetTexture(2, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(RenderStateCache_SetTexture(1, nullptr), D3D_OK);
    DWORD op = 0;
    device.Get()->GetTextureStageState(1, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, DWORD(D3DTOP_ADD));
}

}  // namespace
