// Screen-effect commands run by the adventure: the parameter blocks they build, timed effects
// skipped and waited for, endless ones kept and brought back by a saved game, the smoothing's
// reports.
#include <gtest/gtest.h>

#include <algorithm>

#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Common/EffectControl/ScreenEffect/ScreenFlash.h"
#include "Common/EffectControl/ScreenEffect/ScreenShake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Game/AdvPart/ScriptHandlers/ScreenEffectCommands.h"
#include "tests/Common/SaveControl/FileBytes.h"
#include "tests/Game/AdvPart/ScriptHandlers/HandlerWorld.h"

using namespace handlertest;

namespace {

using ScreenEffectCommands = HandlerWorld;

// Gives the work object only while the task is alive, has work and really is a W, so a null result
// covers a task never started, one that has ended and one running another effect. The aliveness
// check comes first because the task is not to be asked for its work after it has ended.
template <class W>
W* WorkOf(CTaskInfo* task) {
    return IsTaskAlive(task) && task->GetWork() ? dynamic_cast<W*>(task->GetWork()) : nullptr;
}

// The decay rate is a quarter of the interval, but at least 50: 1000 gives 250 and 200 gives 50,
// while 199 (49 after division) and 100 (25) are both raised to 50.
TEST_F(ScreenEffectCommands, VibrateTakesItsDecayRateFromTheInterval) {
    const struct {
        DWORD interval, rate;
    } cases[] = {{100, 50}, {199, 50}, {200, 50}, {1000, 250}};
    std::string body;
    // Each round ends in a yield so that the block can be checked before the next vibrate
    // overwrites it; the stage number tells which case is in place.
    for (int i = 0; i < 4; ++i)
        body += "vibrate 0 " + std::to_string(cases[i].interval) + " 6 4\nset $c " + std::to_string(i + 1) + "\nyield\n";
    Start(body);
    const CTWork_Adventure* adv = Work();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].interval);
        ASSERT_TRUE(RunUntilStage(i + 1, 3));
        ASSERT_EQ(adv->vibrate.running, 1);
        // Rates, speed and ranges are held as 16.16 fixed point, so a rate of 50 is stored as 50
        // << 16 = 3276800.
        EXPECT_EQ(adv->vibrate.param.xDecay, cases[i].rate << 16);
        EXPECT_EQ(adv->vibrate.param.angleDecay, cases[i].rate << 16);
        EXPECT_EQ(adv->vibrate.param.speed, cases[i].interval << 16);
        EXPECT_EQ(adv->vibrate.param.xRange, 6u << 16);
        EXPECT_EQ(adv->vibrate.param.yRange, 4u << 16);
        EXPECT_EQ(adv->vibrate.param.xScaleRange, 0u);
        EXPECT_EQ(adv->vibrate.param.holdTime, 0u);
        EXPECT_EQ(adv->vibrate.param.swingCount, 4u);
        // This command takes no band or priority from the script; the value equals what
        // EffectBandPriority gives for band 0 with priority 0.
        EXPECT_EQ(adv->vibrate.drawPriority, 0x6000000u);
        EXPECT_NE(WorkOf<CTaskWork_VibrateB>(adv->vibrateTask), nullptr);
    }
}

TEST_F(ScreenEffectCommands, AnEndlessVibrationStartsWithEffectsOffAndItsEndForgetsIt) {
    // With effects switched off, a vibration of time 0 (endless) still starts, whereas the later
    // one of 500 ms is left out. The same script shows both, with the end command in between.
    g_GameSystemInf.SetEffectsEnabled(0);
    Start("vibrate 0 300 6 4\nset $c 1\nwait 100 0\nvibrateend\nset $c 2\nyield\nvibrate 500 300 6 4\nset $c 3");
    ASSERT_TRUE(RunUntilStage(1, 2)) << "an endless vibration goes on in the same frame";
    ASSERT_NE(WorkOf<CTaskWork_VibrateB>(Work()->vibrateTask), nullptr);
    // The budget of 400 frames has to cover the scripted wait as well as the swing dying away,
    // since vibrateend holds the script until the task is gone.
    ASSERT_TRUE(RunUntilStage(2, 400));
    EXPECT_EQ(Work()->vibrate.running, 0);
    EXPECT_EQ(Work()->vibrate.param.speed, 0u) << "the block is zeroed";
    EXPECT_FALSE(IsTaskAlive(Work()->vibrateTask)) << "the end waits until the vibration has died away";
    ASSERT_TRUE(RunUntilStage(3, 2)) << "a timed one is skipped with effects off";
    EXPECT_EQ(Work()->vibrateTask, nullptr);
}

// The arguments run: band 2, priority 7, time 300, interval 400, x and y range 3 and 5, x and y
// scale 10 and 20 percent, angle 900.
TEST_F(ScreenEffectCommands, VibrateExBuildsTheWholeBlockAndATimedOneIsWaitedFor) {
    Start("vibrateex 2 7 300 400 3 5 10 20 900\nset $c 1");
    ASSERT_TRUE(Frame());
    const CTWork_Adventure* adv = Work();
    auto* w = WorkOf<CTaskWork_VibrateB>(adv->vibrateTask);
    ASSERT_NE(w, nullptr);
    // Percentages become fractions of 65536, so 10 percent is 6553 after integer division. The
    // angle counts tenths of a degree against a full turn of 65536: 900 of 3600 gives 16384, a
    // quarter turn.
    EXPECT_EQ(w->param.xScaleRange, 10u * 65536 / 100);
    EXPECT_EQ(w->param.yScaleRange, 20u * 65536 / 100);
    EXPECT_EQ(w->param.angleRange, 900u * 65536 / 3600);
    // The same quarter rule as for the plain command: 400 / 4 = 100.
    EXPECT_EQ(w->param.xDecay, 100u << 16);
    EXPECT_EQ(w->param.holdTime, 300u);
    EXPECT_EQ(GetTaskDrawPriority(adv->vibrateTask), 0x4000007u);
    EXPECT_EQ(adv->vibrate.running, 0) << "a timed vibration is not kept";
    // Stage reads 100 until the script has set $c for the first time, so this shows that the
    // command is still holding the script.
    EXPECT_EQ(Stage(), 100);
    ASSERT_TRUE(RunUntilStage(1, 400));
    EXPECT_FALSE(IsTaskAlive(adv->vibrateTask));
}

TEST_F(ScreenEffectCommands, SkipModeEndsAWaitedEffect) {
    Start("shake 8 0 200 50 0 0\nset $c 1");
    ASSERT_TRUE(Frame());
    ASSERT_NE(WorkOf<CTaskWork_Shake>(Work()->shakeTask), nullptr);
    // Six frames of 16 ms are not even one 200 ms cycle, so the shake cannot have ended by itself
    // when skip mode is switched on.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
    EXPECT_EQ(Stage(), 100) << "fifty cycles take ten seconds";
    SetSkipModeFlag(1);
    ASSERT_TRUE(RunUntilStage(1, 3));
    EXPECT_FALSE(IsTaskAlive(Work()->shakeTask));
}

// A count of 300 and an opacity of 400 are both cut to 255 and the flash still runs. Zero gets no
// such treatment: the next test shows that a count of 0 ends the script.
TEST_F(ScreenEffectCommands, FlashExClampsItsCountAndOpacity) {
    Start("flashex 0 0 10 20 30 300 2 400 0x0000FF\nset $c 1");
    ASSERT_TRUE(Frame());
    auto* w = WorkOf<CTaskWork_Flash>(Work()->flashTask);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->repetitions, 255u);
    EXPECT_EQ(w->peak, 255u);
    EXPECT_EQ(w->blend, 2u);
    EXPECT_EQ(w->colour, 0x0000FFu);
}

TEST_F(ScreenEffectCommands, FlashExWithCountZeroEndsTheScript) {
    EXPECT_TRUE(EndsWithExitError("flashex 0 0 10 20 30 0 1 128 0xFFFFFF"));
}

TEST_F(ScreenEffectCommands, FlashWithTheFastKeyHeldStartsNothingAndGoesOnNextFrame) {
    Start("flash 0xFFFFFF\nset $c 1");
    // The key is set before the first frame, so the flash command already sees it held. The effect
    // is left out, but the command still gives up the rest of its frame, which is why $c changes
    // one frame later.
    SetScenarioFrameInput({0x1000, 0, 0});
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Work()->flashTask, nullptr);
    EXPECT_EQ(Stage(), 100);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Stage(), 1);
}

TEST_F(ScreenEffectCommands, SurpriseWithAPresetPastEightWarnsAndTakesPresetZero) {
    Start("surprise 300 12\nset $c 1");
    ASSERT_TRUE(Frame());
    auto* w = WorkOf<CTaskWork_Surprise>(Work()->surpriseTask);
    ASSERT_NE(w, nullptr);
    // A horizontal step of 0.02 is the mark of preset 0; preset 12 is replaced and not refused, so
    // the effect still runs to its end.
    EXPECT_FLOAT_EQ(w->scaleStepX, 0.02f);
    EXPECT_EQ(w->layers, 4u) << "three copies and the screen";
    EXPECT_EQ(CountLog("warning"), 1);
    ASSERT_TRUE(RunUntilStage(1, 60));
}

TEST_F(ScreenEffectCommands, AnEndlessShakeGoesOnUntilItsEndCountsItsSwings) {
    Start("shake 8 2 100 -1 0 1\nset $c 1\nwait 50 0\nshakeend 0\nset $c 2\nshakeend 3\nset $c 3");
    ASSERT_TRUE(RunUntilStage(1, 2));
    const CTWork_Adventure* adv = Work();
    EXPECT_EQ(adv->shake.running, 1);
    // The script's count of -1 means endless and is stored as 0 half swings, so a zero here must
    // not be read as a shake that is already over.
    EXPECT_EQ(adv->shake.param.halfSwings, 0u);
    EXPECT_EQ(adv->shake.param.mode, 1u);
    ASSERT_FALSE(RunUntilStage(2, 30)) << "shakeend 0 lets it run on and waits";
    // The running mark is dropped as soon as shakeend is reached, although the task itself swings
    // on; the two have to be checked separately.
    EXPECT_EQ(adv->shake.running, 0);
    EXPECT_TRUE(IsTaskAlive(adv->shakeTask));
    // With an end count of 0 the shake would not stop by itself, so skip mode is what releases the
    // waiting script.
    SetSkipModeFlag(1);
    ASSERT_TRUE(RunUntilStage(3, 10));
    EXPECT_FALSE(IsTaskAlive(adv->shakeTask));
}

TEST_F(ScreenEffectCommands, FocusLinesFromAPresetOrFromEveryWord) {
    Start("focusline 0 3 100 200 0x00FF00 1 1\nset $c 1\nwait 50 0\nfocuslineend\nset $c 2\n"
          "focuslineex 1 5 0 300 250 20 4 500 150 250 2 6 200 0x0000FF 99 0\nset $c 3");
    ASSERT_TRUE(RunUntilStage(1, 2));
    CTWork_Adventure* adv = Work();
    ASSERT_EQ(adv->focusLines.running, 1);
    EXPECT_EQ(adv->focusLines.param.centreX, 100);
    EXPECT_EQ(adv->focusLines.param.centreY, 200);
    EXPECT_EQ(adv->focusLines.param.colour, 0x00FF00u);
    // The two last arguments, 1 and 1, set bits 0 and 1, which together give 3.
    EXPECT_EQ(adv->focusLines.param.flags, 3u);
    ASSERT_TRUE(RunUntilStage(3, 200));
    // The second command fills the same block again, so nothing of the preset's centre or flags
    // may remain in it.
    const FocusLineParams& p = adv->focusLines.param;
    EXPECT_EQ(p.flags, 1u);
    EXPECT_EQ(p.centreX, 300);
    EXPECT_EQ(p.interval, 20u);
    EXPECT_EQ(p.linesPerSpawn, 4u);
    EXPECT_EQ(p.life, 500u);
    // Reaches are written in percent and kept as factors: 150 becomes 1.5 and 250 becomes 2.5.
    EXPECT_FLOAT_EQ(p.shortestReach, 1.5f);
    EXPECT_FLOAT_EQ(p.longestReach, 2.5f);
    EXPECT_EQ(p.lineOpacity, 200);
    EXPECT_EQ(p.echoOpacity, 99);
    EXPECT_EQ(adv->focusLines.drawPriority, 0x5u) << "band 1 is the lowest base";
}

TEST_F(ScreenEffectCommands, SmoothExReportsEveryBadValueAndStartsNothing) {
    Start("smoothex 0 0 0 11 200 255\nset $c 1\nsmoothex 5 0x1000000 40000 3 50 128\nset $c 2\nyield\n"
          "smoothex 2 3 40000 10 100 128\nset $c 3\nyield\nsmoothend 0\nset $c 4");
    ASSERT_TRUE(Frame());
    // A refused smoothex does not give up the frame, so the first two commands both run before the
    // yield.
    EXPECT_EQ(Stage(), 2) << "same frame";
    // The first command is wrong in its steps (11) and its radius (200), the second in its band
    // (5), priority (0x1000000) and time (40000). The checks do not stop at the first bad value,
    // so each of these reports appears.
    EXPECT_EQ(CountLog("ステップ数が不正です。"), 1);
    EXPECT_EQ(CountLog("半径が不正です。"), 1);
    EXPECT_EQ(CountLog("レイヤー指定が不正です。"), 1);
    EXPECT_EQ(CountLog("優先度指定が不正です。"), 1);
    EXPECT_EQ(Work()->smoothTask, nullptr);
    EXPECT_EQ(Work()->smoothing.running, 0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Stage(), 3);
    // One report comes from the second command and one from the third. The third has no other
    // fault and starts the smoothing all the same.
    EXPECT_EQ(CountLog("時間指定が不正です。"), 2) << "a long time is only reported";
    ASSERT_NE(WorkOf<CTaskWork_Smooth>(Work()->smoothTask), nullptr);
    EXPECT_EQ(Work()->smoothing.running, 1);
    EXPECT_EQ(Work()->smoothing.param.steps, 10u);
    EXPECT_EQ(Work()->smoothing.drawPriority, 0x4000003u);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Stage(), 4);
    EXPECT_EQ(Work()->smoothing.running, 0);
    EXPECT_FALSE(IsTaskAlive(Work()->smoothTask));
}

TEST_F(ScreenEffectCommands, SmoothRadiusOnlyReports) {
    Start("smoothradius 0 50 0\nset $c 1\nsmoothradius 100 50 0\nset $c 2\nsmoothradius 40000 101 0\nset $c 3");
    ASSERT_TRUE(RunUntilStage(1, 1)) << "time 0: same frame";
    EXPECT_EQ(Stage(), 1);
    // This one frame sets stage 2 and then stage 3: the last command has a time but also the bad
    // radius 101, and a radius report lets the script go on without waiting.
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Stage(), 3) << "a time: next frame; a radius report: same frame";
    EXPECT_EQ(CountLog("半径が不正です。"), 1);
    EXPECT_EQ(CountLog("時間指定が不正です。"), 1);
}

TEST_F(ScreenEffectCommands, EndlessEffectsComeBackWithASavedGame) {
    Start("shake 8 2 100 -1 0 1\nvibrate 0 300 6 4\nfocusline 0 1 400 300 0xFFFFFF 0 0\nsmooth 0 0 0\nset $c 1");
    ASSERT_TRUE(RunUntilStage(1, 2));
    const Bytes body = SaveBody();
    // Each kept effect writes its own four-letter tag into the saved body; the search covers the
    // four letters without the terminating zero.
    for (const char* tag : {"SHAK", "VIBB", "FCSL", "SMTH"})
        EXPECT_NE(std::search(body.begin(), body.end(), tag, tag + 4), body.end()) << tag;
    LoadBody();
    // The work is fetched again after loading, and the tasks are looked up from it, so the checks
    // see the restored effects.
    const CTWork_Adventure* adv = Work();
    auto* shake = WorkOf<CTaskWork_Shake>(adv->shakeTask);
    ASSERT_NE(shake, nullptr);
    // The restored task itself carries the old range and the endless count, not just the block it
    // is built from.
    EXPECT_EQ(shake->xRange, 8);
    EXPECT_EQ(shake->halfSwings, 0u);
    EXPECT_EQ(adv->shake.running, 1);
    EXPECT_NE(WorkOf<CTaskWork_VibrateB>(adv->vibrateTask), nullptr);
    EXPECT_NE(WorkOf<CTWork_FocusLine>(adv->focusLineTask), nullptr);
    EXPECT_NE(WorkOf<CTaskWork_Smooth>(adv->smoothTask), nullptr);
    EXPECT_EQ(adv->focusLines.param.centreX, 400);
}

// Only the low byte picks the band: 0x103 counts as 3, which shares its base with band 0, and
// 0x105 counts as 5, which has no base, so the bare priority 1 remains.
TEST_F(ScreenEffectCommands, BandPriorityCountsTheBandByItsLowByte) {
    EXPECT_EQ(AdvPart::EffectBandPriority(0, 5), 0x6000005u);
    EXPECT_EQ(AdvPart::EffectBandPriority(4, 0), 0xFE000000u);
    EXPECT_EQ(AdvPart::EffectBandPriority(0x103, 1), 0x6000001u);
    EXPECT_EQ(AdvPart::EffectBandPriority(0x105, 1), 1u);
}

}  // namespace
