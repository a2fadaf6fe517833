// The framework's tick and fade, the curtains, light balls, moving light, snow, rain and the two
// background distortions run on the task controller with a fake clock.
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/EffectControl/SceneEffect/BgDistortion.h"
#include "Common/EffectControl/SceneEffect/Curtains.h"
#include "Common/EffectControl/SceneEffect/EffectBase.h"
#include "Common/EffectControl/SceneEffect/EnvironmentTable.h"
#include "Common/EffectControl/SceneEffect/SparkLamp.h"
#include "Common/EffectControl/SceneEffect/Weather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class CCountingEffect : public TWork_IEffect {
public:
    const char* GetClassName() const override { return "CCountingEffect"; }
    void Update() override { ++ticks; }
    int ticks = 0;
};

TEST(EffectTick, WholePeriodsRunAndTheRestCarries) {
    CCountingEffect e;
    e.Restart(1000, 0);
    EXPECT_EQ(e.Advance(1100), 15u);  // a clamped 100 ms frame: five ticks, 15 ms over
    EXPECT_EQ(e.ticks, 5);
    e.Restart(1100, 15);
    EXPECT_EQ(e.Advance(1100), 15u);  // a frame after a timer reset adds nothing
    EXPECT_EQ(e.ticks, 5);
    EXPECT_EQ(e.Advance(1102), 0u);  // 15 + 2 completes the sixth
    EXPECT_EQ(e.ticks, 6);
}

TEST(EffectFade, ThousandMillisecondsAreSixtyTicks) {
    SEffectFade f;
    f.Tick();
    EXPECT_EQ(f.alpha, 255);  // no fade requested
    EXPECT_FALSE(f.IsFadedOut());
    f.Start(1000);
    EXPECT_EQ(f.length, 60u);
    f.Tick();
    EXPECT_EQ(f.alpha, 250);  // 59 x 255 / 60
    for (int i = 2; i < 60; ++i) f.Tick();
    EXPECT_FALSE(f.IsFadedOut());
    f.Tick();
    EXPECT_EQ(f.alpha, 0);
    EXPECT_TRUE(f.IsFadedOut());
    SEffectFade g;
    g.Start(16);  // below one sixtieth of a second: no fade at all
    EXPECT_EQ(g.length, 0u);
}

TEST(EffectTables, LookupUsesTheFixedFactor) {
    FillWaveTables();
    EXPECT_FLOAT_EQ(CosLookup(0), 1.0f);
    // index trunc(x 57.8) & 511: x = 512 / 57.8 wraps once round the table.
    EXPECT_NEAR(CosLookup(128 / 57.8f + 1e-4f), 0.0f, 1e-6);  // index 128: a quarter turn
    EXPECT_NEAR(SinLookup(256 / 57.8f + 1e-4f), 0.0f, 1e-6);
    EXPECT_NEAR(SinLookup(384 / 57.8f + 1e-4f), -1.0f, 1e-6);
    EXPECT_FLOAT_EQ(CosLookup(512 / 57.8f + 1e-4f), 1.0f);
    for (int i = 0; i < kGridRows; ++i)
        for (int j = 0; j < kGridColumns; ++j) {
            ASSERT_GE(WavePhase(i, j), 0.0f);
            ASSERT_LT(WavePhase(i, j), 6.2832f);
        }
}

class SceneEffects : public transtest::World {
protected:
    // A new task is first moved in the frame after its registration: two frames bring it to its
    // first step.
    void Settle() {
        Frame(17);
        Frame(17);
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Frame(17);
    }
    CTaskInfo* slot_ = nullptr;
};

TEST_F(SceneEffects, CurtainsEndAtTheirValuesAfterTheirTicks) {
    struct Case {
        HRESULT (*start)(CTaskInfo**, CTaskInfo*, DWORD);
        DWORD speed;
        int ticks;
        DWORD end;
    };
    const Case cases[] = {{StartEffectFog, 0, 300, 1200},   {StartEffectFog, 1, 150, 1200},
                          {StartEffectCut, 0, 13, 50},      {StartEffectCut, 1, 7, 50},
                          {StartEffectDoor, 0, 100, 800},   {StartEffectDoor, 1, 50, 800},
                          {StartEffectKoushi, 0, 200, 1600}, {StartEffectKoushi, 1, 100, 1600}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.start(&slot_, scene_, c.speed), S_OK);
        Settle();  // the first step: restart and show
        Ticks(c.ticks - 1);
        EXPECT_EQ(IsEffectDone(slot_), 0u) << c.end << " " << c.speed;
        Frame(17);
        EXPECT_EQ(IsEffectDone(slot_), 1u) << c.end << " " << c.speed;
        Ticks(5);
        EXPECT_EQ(dynamic_cast<TWork_IEffectMoment*>(slot_->GetWork())->counter, c.end);
        DeleteEffectTask(slot_);
        EXPECT_EQ(slot_, nullptr);
        Frame(17);
    }
    EXPECT_EQ(StartEffectFog(&slot_, scene_, 2), E_INVALIDARG);  // the table has two speeds
    EXPECT_EQ(slot_, nullptr);
}

TEST_F(SceneEffects, FogAtSpeedOneIsBlackAfter150Ticks) {
    ASSERT_EQ(StartEffectFog(&slot_, scene_, 1), S_OK);
    Settle();
    Ticks(75);
    // counter 600: the soft edge spans the whole screen, transparent at the top, black at the bottom.
    auto s = Screen();
    EXPECT_EQ(At(s, 400, 0), transtest::PictureA(400, 0) & 0xFFFFFF);
    EXPECT_LT(At(s, 400, 595) & 0xFF00, 0x0800u);
    Ticks(75);
    s = Screen();
    for (int y : {0, 299, 599}) EXPECT_EQ(At(s, 17, y), 0u) << y;
}

TEST_F(SceneEffects, CutAndDoorCoverWhatTheirCountersSay) {
    struct Point {
        int x, y;
        bool black;
    };
    struct Case {
        const char* what;
        HRESULT (*start)(CTaskInfo**, CTaskInfo*, DWORD);
        int ticks;
        std::vector<Point> points;
    };
    // The cut's wedge opens about the diagonal from (-800, 1200): at counter 20 it spans 26.87 to
    // 46.87 degrees, at 50 11.87 to 61.87, which holds the whole screen (20.6 to 56.3 degrees).
    // The door's panel reaches its counter, with a 31.25-pixel soft edge after it.
    const Case cases[] = {
        {"cut at 20", StartEffectCut, 5,
         {{799, 0, true}, {400, 100, true}, {799, 277, true}, {200, 8, false}, {0, 0, false}, {799, 599, false}}},
        {"cut at 50", StartEffectCut, 13, {{0, 0, true}, {799, 599, true}, {400, 300, true}, {0, 599, true}}},
        {"door at 200", StartEffectDoor, 25,
         {{0, 300, true}, {190, 0, true}, {199, 599, true}, {240, 300, false}, {700, 100, false}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.start(&slot_, scene_, 0), S_OK);
        Settle();
        Ticks(c.ticks);
        const auto s = Screen();
        for (const Point& p : c.points)
            EXPECT_EQ(At(s, p.x, p.y), p.black ? 0u : transtest::PictureA(p.x, p.y) & 0xFFFFFF)
                << c.what << " (" << p.x << ", " << p.y << ")";
        DeleteEffectTask(slot_);
        Frame(17);
    }
}

TEST_F(SceneEffects, LatticeSlatsCloseFromTheRight) {
    ASSERT_EQ(StartEffectKoushi(&slot_, scene_, 0), S_OK);
    Settle();
    Ticks(100);  // counter 800
    auto s = Screen();
    for (int x : {0, 12, 24}) EXPECT_EQ(At(s, x, 300), 0u) << x;  // slat 0 full
    // slat 1: (800 - 25) x 25 / 800 = 24 of 25 pixels black, at its right side.
    EXPECT_EQ(At(s, 25, 300), transtest::PictureA(25, 300) & 0xFFFFFF);
    EXPECT_EQ(At(s, 27, 300), 0u);
    EXPECT_EQ(At(s, 49, 300), 0u);
    // slat 31 (x0 775) is untouched until the counter passes 775.
    EXPECT_EQ(At(s, 790, 300), transtest::PictureA(790, 300) & 0xFFFFFF);
}

TEST_F(SceneEffects, BambooBlindEndsAt800) {
    ASSERT_EQ(StartEffectSudare(&slot_, scene_, 1), S_OK);
    Settle();
    Ticks(51);  // the first tick sets the rows up, the 51st reaches 800
    EXPECT_EQ(IsEffectDone(slot_), 0u);
    Ticks(1);  // and the next marks done
    EXPECT_EQ(IsEffectDone(slot_), 1u);
    auto* w = dynamic_cast<TWork_CEffectSudare*>(slot_->GetWork());
    for (int i = 0; i < 600; ++i) {
        // each row grows by its own speed, at least the step, less than step + (600 - i) / 20 + 4
        ASSERT_GE(w->speeds[i], 16);
        ASSERT_LT(w->speeds[i], 16 + (600 - i) / 20 + 4);
    }
}

TEST_F(SceneEffects, LightBallsGrowToTheirLimits) {
    ASSERT_EQ(StartEffectLightBall0(&slot_, scene_, 0x000000), S_OK);
    auto* b0 = dynamic_cast<TWork_CEffectLightBall0*>(slot_->GetWork());
    EXPECT_EQ(b0->colour, 0xFF000000u);
    EXPECT_EQ(slot_->GetMovePriority(), 40u);
    EXPECT_EQ(slot_->GetDrawPriority(), 0x0600270Fu);
    Settle();
    Ticks(102);
    EXPECT_EQ(IsEffectDone(slot_), 0u);
    Ticks(1);
    EXPECT_EQ(IsEffectDone(slot_), 1u);
    EXPECT_EQ(b0->counter, 515u);
    auto s = Screen();  // a glow of radius 1545 in black covers every corner
    for (auto [x, y] : {std::pair{0, 0}, {799, 599}, {400, 300}}) EXPECT_EQ(At(s, x, y), 0u);
    DeleteEffectTask(slot_);
    Frame(17);

    ASSERT_EQ(StartEffectLightBall1(&slot_, scene_), S_OK);
    auto* b1 = dynamic_cast<TWork_CEffectLightBall1*>(slot_->GetWork());
    Settle();
    Ticks(10);
    EXPECT_EQ(b1->counter, 0u);  // idle until a command
    LightBall1CommandB(slot_);
    Ticks(58);
    EXPECT_EQ(IsEffectDone(slot_), 0u);
    Ticks(2);
    EXPECT_EQ(b1->counter, 118u);
    EXPECT_EQ(IsEffectDone(slot_), 1u);
    LightBall1CommandA(slot_);
    EXPECT_EQ(IsEffectDone(slot_), 0u);
    Ticks(52);
    EXPECT_EQ(b1->overlay, 255);
    EXPECT_EQ(IsEffectDone(slot_), 1u);
    s = Screen();
    EXPECT_EQ(At(s, 5, 5), 0xFFFFFFu);  // the white overlay floods the screen
}

TEST_F(SceneEffects, MovingLightWaitsCrossesAndEndsItself) {
    ASSERT_EQ(StartEffectMoveLight(&slot_, scene_), S_OK);
    CTaskInfo* task = slot_;
    Ticks(30);
    EXPECT_FALSE(IsTaskVisible(task));  // nothing until begun
    BeginEffect(slot_);
    Frame(17);
    Ticks(7);  // position 700: the centre at x 300
    auto s = Screen();
    EXPECT_EQ(At(s, 300, 282), 0xFFFFFFu);
    EXPECT_EQ(At(s, 300, 200), transtest::PictureA(300, 200) & 0xFFFFFF);
    Ticks(7);
    EXPECT_NE(slot_, nullptr);
    Frame(17);
    EXPECT_EQ(slot_, nullptr);  // finished: the task killed itself
}

TEST_F(SceneEffects, RainAddsOneDropPerTickUpToForty) {
    ASSERT_EQ(StartEffectRain(&slot_, scene_), S_OK);
    auto* w = dynamic_cast<TWork_CEffectRain*>(slot_->GetWork());
    Ticks(10);
    EXPECT_EQ(w->count, 0u);  // idle until begun
    BeginRainEffect(slot_);
    Frame(17);
    EXPECT_EQ(w->count, 0u);  // begin restarts without an update
    Frame(17);
    EXPECT_EQ(w->count, 1u);
    Ticks(38);
    EXPECT_EQ(w->count, 39u);
    StartEffectFadeOut(slot_, 1000);
    Ticks(5);
    EXPECT_EQ(w->count, 40u);  // fading still adds drops
    for (const auto& d : w->drops) {
        EXPECT_GE(d.angle, 95);
        EXPECT_LE(d.angle, 98);
    }
    Ticks(54);
    EXPECT_FALSE(IsEffectFadeOutDone(slot_));
    Ticks(1);
    EXPECT_TRUE(IsEffectFadeOutDone(slot_));
}

TEST_F(SceneEffects, SnowFlakesFallAndRespawnAtTheTop) {
    ASSERT_EQ(StartEffectSnow(&slot_, scene_), S_OK);
    auto* w = dynamic_cast<TWork_CEffectSnow*>(slot_->GetWork());
    BeginSnowEffect(slot_);
    Settle();  // one update at the begin
    for (const auto& f : w->flakes) {
        EXPECT_GE(f.size, 0.0f);
        EXPECT_LT(f.size, 2.0f);
        const float c = 3 / (f.size + 1);
        EXPECT_GE(f.dx, c + static_cast<float>(std::cos(115 * 3.14159265 / 180)) - 1e-4f);
        EXPECT_GE(f.dy, c + 0.9f);  // sin(100..115 degrees) is above 0.9
    }
    TWork_CEffectSnow::SFlake f{TWork_CEffectSnow::Fall, 0, 601, 0, 0, 1};
    TWork_CEffectSnow::Fall(f);  // 602 - 12 / 1 is not yet below the edge
    EXPECT_EQ(f.state, &TWork_CEffectSnow::Fall);
    f.y = 612;
    TWork_CEffectSnow::Fall(f);
    EXPECT_EQ(f.state, &TWork_CEffectSnow::Respawn);
    f.state(f);
    EXPECT_LE(f.y, 0.0f);
    EXPECT_GE(f.y, -2.0f);
}

TEST(BgDistortion, RasterStaysWithinZeroToTen) {
    TWork_CEffectRaster r;
    FillWaveTables();
    int ticks = 0;
    while (!r.rasterDone && ticks < 1000) {
        r.Update();
        ++ticks;
    }
    EXPECT_NEAR(ticks, 100, 1);
    EXPECT_FLOAT_EQ(r.amplitude, 10);
    for (int i = 0; i < kGridRows; ++i) {
        EXPECT_FLOAT_EQ(r.grid[i][0].y, 20.0f * i);
        EXPECT_FLOAT_EQ(r.grid[i][40].x - r.grid[i][0].x, 800.0f);  // a row moves as one
    }
    r.rasterDone = 0;
    r.amplitudeSpeed = -0.1f;
    for (ticks = 0; !r.rasterDone && ticks < 1000; ++ticks) r.Update();
    EXPECT_EQ(r.amplitude, 0.0f);
}

TEST(BgDistortion, WaveReachesItsTargets) {
    TWork_CEffectWave w;
    w.divisorX = w.divisorY = 10;
    w.targetX = 0;
    w.targetY = 0;
    for (int i = 0; i < 5; ++i) w.Update();
    EXPECT_EQ(w.reached, 0u);  // a target equal to the amplitude never reports
    w.targetX = 3;
    w.targetY = 9;
    w.phaseSpeedX = 2;
    int ticks = 0;
    while (!w.reached && ticks < 100) {
        w.Update();
        ++ticks;
    }
    EXPECT_GE(ticks, 10);  // 0.3 a tick reaches 3 after ten steps (eleven with float rounding)
    EXPECT_LE(ticks, 11);
    EXPECT_EQ(w.amplitudeX, 3.0f);
    EXPECT_EQ(w.phaseX, 2 * ticks);
    for (int i = 0; i < 5; ++i) w.Update();
    w.reached = 0;
    w.targetX = w.targetY = 0;  // reset: reported when the first arrives at 0
    while (!w.reached && ticks < 100) {
        w.Update();
        ++ticks;
    }
    EXPECT_EQ(w.amplitudeX, 0.0f);
    EXPECT_GT(w.amplitudeY, 0.0f);
}

TEST_F(SceneEffects, WrongHandlesAreRefusedNotCast) {
    ASSERT_EQ(StartEffectFog(&slot_, scene_, 0), S_OK);
    BeginEffect(slot_);          // a moment effect has no begin flag: logged, nothing done
    ResetWaveEffect(slot_);
    LightBall1CommandA(slot_);
    StartEffectFadeOut(slot_, 500);
    EXPECT_EQ(IsWaveEffectDone(slot_), 0u);
    EXPECT_EQ(IsRasterEffectDone(nullptr), 0u);
    EXPECT_FALSE(IsEffectFadeOutDone(slot_));
    EXPECT_EQ(StartEffectWave(&slot_, scene_, 5, 5, 1, 1, 0, 10), E_INVALIDARG);
}

TEST(SparkLamp, SparksDimAsTheyRise) {
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(TWork_CEffectSpark::CentreLevel(415), 255);
        ASSERT_LE(TWork_CEffectSpark::CentreLevel(100), 99);
        ASSERT_EQ(TWork_CEffectSpark::CentreLevel(-200), 0);
    }
    TWork_CEffectSpark::SSpark s{TWork_CEffectSpark::Fly, 300, -9, 1, -3.3f, 1.99f};
    TWork_CEffectSpark::Fly(s);  // above -10 now: respawns from the next tick
    EXPECT_EQ(s.state, &TWork_CEffectSpark::Respawn);
    s.state(s);
    EXPECT_GE(s.y, 600 - 3.3f - 0.01f);  // just below the bottom edge, not the deep first range
    EXPECT_LT(s.y, 610.0f);
    EXPECT_EQ(s.vy, -3.3f);  // velocity kept
    EXPECT_EQ(s.state, &TWork_CEffectSpark::Fly);
}

TEST_F(SceneEffects, LampsFlickerWhileTheyFade) {
    ASSERT_EQ(StartEffectLamps1(&slot_, scene_), S_OK);
    auto* w = dynamic_cast<TWork_CEffectLamp*>(slot_->GetWork());
    EXPECT_EQ(w->lampCount, 15u);
    EXPECT_EQ(w->lamps[14].halfWidth, 0.0f);  // the two zero rows of the first set
    EXPECT_EQ(slot_->GetDrawPriority(), 100u);
    BeginLampEffect(slot_);
    Settle();
    StartEffectFadeOut(slot_, 1000);
    Ticks(59);
    EXPECT_FALSE(IsEffectFadeOutDone(slot_));
    for (DWORD i = 0; i < w->lampCount; ++i) EXPECT_LT(w->flicker[i], 4);
    Ticks(1);
    EXPECT_TRUE(IsEffectFadeOutDone(slot_));
    w->SelectLampSet(7);  // any other set is the second one
    EXPECT_EQ(w->lampCount, 8u);
}

TEST_F(SceneEffects, EnvironmentTableStartsBeginsAndFades) {
    for (DWORD kind : {1u, 2u, 4u, 6u, 7u}) {
        const SEnvironmentEffect* row = FindEnvironmentEffect(kind);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->kind, kind);
        ASSERT_EQ(row->start(&slot_, scene_), S_OK) << kind;
        row->begin(slot_);
        Settle();
        EXPECT_TRUE(IsTaskVisible(slot_)) << kind;
        row->fadeOut(slot_, 500);  // 30 ticks
        Ticks(31);
        EXPECT_TRUE(row->isFadedOut(slot_)) << kind;
        KillTask(slot_);
        Frame(17);
    }
    EXPECT_EQ(FindEnvironmentEffect(8)->restore, &RestoreWaveEffect);
    EXPECT_EQ(FindEnvironmentEffect(8)->save, &SaveWaveEffectParams);
    EXPECT_EQ(FindEnvironmentEffect(9)->start, &StartEffectRaster);
    EXPECT_EQ(FindEnvironmentEffect(9)->save, nullptr);
    EXPECT_EQ(FindEnvironmentEffect(0), nullptr);
    EXPECT_EQ(FindEnvironmentEffect(11), nullptr);
}

}  // namespace
