/*
 * Runs the motion modules on a real scene object and reads the result back from the object. A
 * module is created by the manager, given its parameters, added to the object under a key and then
 * started; after that each object update passes elapsed milliseconds on to it. Key-frame motions
 * change position, scale, angle or opacity, while shakes and vibrations produce an offset beside
 * the position. The tests cover exact end times, removal at the end, skipped effects, zero
 * divisors and the saved form.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Common/AdvObject/Module/ModuleTypes.h"
#include "Common/AdvObject/Module/MotionModules.h"
#include "Common/AdvObject/SaveFormat.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "tests/Common/AdvObject/AdvObjectFixture.h"

using namespace AdvObject;

namespace {

// Adds one object at (40, 50) to the live manager, with effects switched on so that motions play
// out in time.
class Motions : public advtest::LiveManager {
protected:
    void SetUp() override {
        advtest::LiveManager::SetUp();
        // The setting is global, so TearDown puts back the value found here.
        saved_ = g_GameSystemInf.GetEffectsEnabled(true);
        g_GameSystemInf.SetEffectsEnabled(1);
        g_GameSystemInf.SetUiFlag(2, true);
        object_ = manager_.CreateObject(11, 0, 0, "bustup-1");
        ASSERT_NE(object_, nullptr);
        object_->SetPositionXY(40, 50);
    }
    void TearDown() override {
        g_GameSystemInf.SetEffectsEnabled(saved_);
        advtest::LiveManager::TearDown();
    }
    // A two-key motion: key 0 is filled by Start from the object, key 1 as given.
    CModule_Animation_KeyFrameMotion* AddMotion(DWORD option, const SKeyFrameMotionKey& key1, DWORD key = 11) {
        // The cast holds because the kind passed to CreateModule is the key-frame motion.
        auto* m = static_cast<CModule_Animation_KeyFrameMotion*>(manager_.CreateModule(kModuleKeyFrameMotion));
        SKeyFrameMotionKey keys[2] = {{}, key1};
        SKeyFrameMotionBlock block;
        block.count = 2;
        block.option = option;
        block.keys = keys;
        // keys and block are locals while callers start and read the module later, so SetMotion
        // has to take over their contents. Start is left to the caller, because some tests expect
        // it to fail.
        EXPECT_TRUE(m->SetMotion(&block));
        EXPECT_TRUE(object_->AddModule(key, m));
        return m;
    }
    LONG X() const {
        LONG p[2];
        object_->GetPosition(p);
        return p[0];
    }
    CObject* object_ = nullptr;
    DWORD saved_ = 1;
};

SKeyFrameMotionKey PositionKey(LONG time, LONG x, LONG y) {
    SKeyFrameMotionKey k;
    k.time = time;
    k.position[0] = x;
    k.position[1] = y;
    // 2 is the straight-line type, which lets the tests compute positions by proportion.
    k.positionInterp = 2;
    return k;
}

}  // namespace

TEST_F(Motions, TwoKeyLinearMotionReachesItsTargetAndIsRemoved) {
    CModule_Animation_KeyFrameMotion* m = AddMotion(0x40, PositionKey(500, 240, 50));
    ASSERT_EQ(m->Start(), S_OK);
    // The caller's time for key 0 is replaced, but a single run does not count it, so the motion
    // still ends at 500 ms.
    EXPECT_EQ(m->Keys()[0].time, 1000) << "Start rewrites key 0";
    EXPECT_EQ(m->Keys()[0].position[0], 40);
    for (int i = 0; i < 25; ++i) ASSERT_EQ(object_->Update(10), S_OK);
    EXPECT_EQ(X(), 40 + 200 * 250 / 500);
    EXPECT_TRUE(m->IsActive());
    // At 490 ms the object stands at 40 + 200 * 490 / 500 = 236, so the target is not reached
    // before the last step.
    for (int i = 0; i < 24; ++i) ASSERT_EQ(object_->Update(10), S_OK);
    EXPECT_LT(X(), 240);
    ASSERT_EQ(object_->Update(10), S_OK);
    EXPECT_EQ(X(), 240);
    EXPECT_EQ(object_->FindModule(11), nullptr) << "finished and removed at 500 ms";
}

TEST_F(Motions, RelativeMotionMovesByItsKey) {
    object_->SetPositionXY(333, 7);
    // With 0x2000 the key is a distance from the start: 333 + 100 = 433, and y stays at 7.
    CModule_Animation_KeyFrameMotion* m = AddMotion(0x40 | 0x2000, PositionKey(100, 100, 0));
    ASSERT_EQ(m->Start(), S_OK);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(object_->Update(10), S_OK);
    LONG p[2];
    object_->GetPosition(p);
    EXPECT_EQ(p[0], 433);
    EXPECT_EQ(p[1], 7);
}

TEST_F(Motions, KeyTimeOver32767FailsStart) {
    // SetMotion accepts the time; the limit of 32767 is first applied when Start builds the
    // sequence.
    CModule_Animation_KeyFrameMotion* m = AddMotion(0x40, PositionKey(40000, 0, 0));
    advtest::LogLines().clear();
    EXPECT_EQ(m->Start(), E_FAIL);
    EXPECT_EQ(advtest::CountLog("フレーム 1 の長さが上限を超えています。"), 1);
    EXPECT_FALSE(m->IsActive());
}

TEST_F(Motions, EffectsOffJumpsToTheEnd) {
    CModule_Animation_KeyFrameMotion* m = AddMotion(0x40, PositionKey(500, 240, 50));
    ASSERT_EQ(m->Start(), S_OK);
    g_GameSystemInf.SetEffectsEnabled(0);
    // Ten of 500 ms have passed, yet the object is at the target and the module is gone.
    ASSERT_EQ(object_->Update(10), S_OK);
    EXPECT_EQ(X(), 240);
    EXPECT_EQ(object_->FindModule(11), nullptr);
    // A looping one stays where it is.
    CModule_Animation_KeyFrameMotion* loop = AddMotion(0x40 | 2, PositionKey(500, 0, 0), 12);
    // Bit 2 makes the motion loop, so there is no end to jump to: x does not head for 0, and the
    // module stays.
    ASSERT_EQ(loop->Start(), S_OK);
    ASSERT_EQ(object_->Update(10), S_OK);
    EXPECT_EQ(X(), 240);
    EXPECT_NE(object_->FindModule(12), nullptr);
}

TEST_F(Motions, OpacityAndAngleChannels) {
    object_->SetOpacity(0);
    SKeyFrameMotionKey k;
    k.time = 100;
    k.opacity = 400;
    k.opacityInterp = 2;
    k.angle = 3700;
    k.angleInterp = 2;
    CModule_Animation_KeyFrameMotion* m = AddMotion(0x300, k);
    ASSERT_EQ(m->Start(), S_OK);
    // Finish applies the last key without any update. A full turn is 3600, so 3700 leaves 100.
    ASSERT_TRUE(m->Finish());
    EXPECT_EQ(object_->GetOpacity(), 255) << "clamped to 256, then held at 255 by the object";
    EXPECT_EQ(object_->GetAngle(), 100) << "3700 is applied as 100";
}

TEST_F(Motions, SavedBytesRoundTrip) {
    SKeyFrameMotionKey k = PositionKey(300, -7, 9);
    k.scale[0] = 150;
    k.scale[1] = 50;
    k.scaleInterp = 3;
    auto* m = AddMotion(0x40 | 0x80 | 0x2000 | 1, k);
    ASSERT_EQ(m->Start(), S_OK);
    // The two chosen channels take 9 bytes each per key beside the 4-byte time, so two keys add 44
    // to the 36 fixed bytes and make 80.
    EXPECT_EQ(m->GetParamSize(), 36u + 2 * (4 + 9 + 9));
    std::vector<BYTE> bytes(m->GetSavedSize());
    BYTE* cursor = bytes.data();
    DWORD remaining = static_cast<DWORD>(bytes.size());
    ASSERT_EQ(m->Save(&cursor, &remaining), S_OK);
    // Save moves the cursor and lowers the count as it writes; a remainder of 0 shows that
    // GetSavedSize was exact.
    EXPECT_EQ(remaining, 0u);
    auto* back = static_cast<CModule_Animation_KeyFrameMotion*>(manager_.CreateModule(kModuleKeyFrameMotion));
    const BYTE* in = bytes.data();
    remaining = static_cast<DWORD>(bytes.size());
    ASSERT_EQ(back->Load(&in, &remaining), S_OK);
    EXPECT_EQ(back->Block().option, m->Block().option);
    // The start position recorded by Start is saved as well, so a relative motion keeps its origin
    // after loading.
    EXPECT_EQ(back->Block().basePosition[0], 40);
    ASSERT_EQ(back->Keys().size(), 2u);
    EXPECT_EQ(back->Keys()[1].position[0], -7);
    EXPECT_EQ(back->Keys()[1].scale[1], 50);
    EXPECT_EQ(back->Keys()[1].scaleInterp, 3);
    EXPECT_EQ(back->Keys()[0].time, 1000);
    // This module was never added to an object, so the test has to destroy it itself.
    back->DestroyThroughCreator();
    // The length stays right and one bit differs, so Load has to notice the change from the
    // contents.
    bytes[30] ^= 0x40;  // inside key 0
    in = bytes.data();
    remaining = static_cast<DWORD>(bytes.size());
    auto* broken = manager_.CreateModule(kModuleKeyFrameMotion);
    EXPECT_EQ(broken->Load(&in, &remaining), kHrBadSaveData);
    broken->DestroyThroughCreator();
}

TEST_F(Motions, ShakeOfFourHalfWavesOf100Ms) {
    auto* shake = static_cast<CModule_TempMotion_Shake*>(manager_.CreateModule(kModuleShake));
    SShakeParams p;
    p.option = 0x20000000;
    p.rangeX = 10;
    // 200 ms is a full wave there and back and cycle counts half waves, so the shake lasts 4 * 100
    // = 400 ms.
    p.time = 200;
    p.cycle = 4;
    ASSERT_TRUE(shake->SetParams(&p, sizeof p));
    EXPECT_FALSE(shake->SetParams(&p, 29)) << "the in-memory block is 32 bytes";
    ASSERT_TRUE(object_->AddModule(1, shake));
    ASSERT_EQ(shake->Start(), S_OK);
    std::vector<LONG> peaks;
    for (int ms = 10; ms <= 390; ms += 10) {
        ASSERT_EQ(object_->Update(10), S_OK);
        ASSERT_NE(object_->FindModule(1), nullptr) << ms;
        LONG d[2];
        object_->GetOffsetDelta(d);
        // Samples at 50, 150, 250 and 350 ms, the middle of each half wave, where the sign
        // alternates.
        if (ms % 100 == 50) peaks.push_back(d[0]);
    }
    EXPECT_EQ(peaks, (std::vector<LONG>{10, -10, 10, -10})) << "each half wave peaks at its middle";
    ASSERT_EQ(object_->Update(10), S_OK);
    EXPECT_EQ(object_->FindModule(1), nullptr) << "finished after 400 ms";
}

TEST_F(Motions, GuardedDivisors) {
    // An endless shake keeps going; it only never holds up a motion wait.
    auto* shake = static_cast<CModule_TempMotion_Shake*>(manager_.CreateModule(kModuleShake));
    SShakeParams p;
    p.option = 0x20000000;
    p.rangeX = 4;
    p.time = 1;  // a half wave of 0 ms becomes 1 ms
    p.cycle = 0xFFFFFFFF;
    ASSERT_TRUE(shake->SetParams(&p, sizeof p));
    ASSERT_TRUE(object_->AddModule(1, shake));
    ASSERT_EQ(shake->Start(), S_OK);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(object_->Update(16), S_OK);
    EXPECT_NE(object_->FindModule(1), nullptr);
    EXPECT_FALSE(shake->IsActive());

    // Each round sets one of time, interval and speed to 0 and leaves the other two usable. The
    // module must be inactive after a single 16 ms update, although rounds 1 and 2 ask for 100 ms.
    for (int zero = 0; zero < 3; ++zero) {
        auto* vibrate = static_cast<CModule_TempMotion_Vibrate*>(manager_.CreateModule(kModuleVibrate));
        SVibrateParams v;
        v.time = zero == 0 ? 0 : 100;
        v.interval = zero == 1 ? 0 : 16;
        v.speed = zero == 2 ? 0 : 10;
        v.begin[0] = 5;
        ASSERT_TRUE(vibrate->SetParams(&v, sizeof v));
        // The key differs per round, and none of them is the shake's key 1, which is still in use
        // on this object.
        ASSERT_TRUE(object_->AddModule(10 + zero, vibrate));
        ASSERT_EQ(vibrate->Start(), S_OK);
        ASSERT_EQ(object_->Update(16), S_OK);
        EXPECT_FALSE(vibrate->IsActive()) << zero;
    }
}

TEST_F(Motions, VibrationStartsAtRestAndEndsItsObject) {
    auto* vibrate = static_cast<CModule_TempMotion_Vibrate*>(manager_.CreateModule(kModuleVibrate));
    SVibrateParams v;
    v.option = 0x10000000;
    v.time = 100;
    v.interval = 16;
    v.speed = 1000;
    v.begin[0] = v.end[0] = 8;
    ASSERT_TRUE(vibrate->SetParams(&v, sizeof v));
    ASSERT_TRUE(object_->AddModule(1, vibrate));
    ASSERT_EQ(vibrate->Start(), S_OK);
    // 8 ms is less than the 16 ms interval, so no tick has happened yet.
    ASSERT_EQ(object_->Update(8), S_OK);
    LONG d[2];
    object_->GetOffsetDelta(d);
    EXPECT_EQ(d[0], 0) << "before the first tick the jitter is at rest";
    // 12 updates of 16 ms after the first 8 add up to 200 ms, well past the 100 ms duration. Begin
    // and end ranges are both 8, so that bound holds throughout.
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(object_->Update(16), S_OK);
        EXPECT_EQ(vibrate->State().phase, 0u) << "speed 1000 steps a whole segment each tick";
        object_->GetOffsetDelta(d);
        EXPECT_LE(std::abs(d[0]), 8);
    }
    EXPECT_FALSE(IsTaskActive(object_->GetTask())) << "option 0x10000000 ends the object's task";
}
