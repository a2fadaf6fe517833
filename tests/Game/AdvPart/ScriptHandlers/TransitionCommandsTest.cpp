// Transition commands run by the adventure: the effect numbers onto the transition kinds with
// their corrections, the cut-off of a running transition, effects off and skip mode, the wait,
// and the fade-outs that clear the scene to a plate of their colour.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/EffectControl/Transition/Transitions.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Game/AdvPart/ScriptHandlers/TransitionCommands.h"
#include "tests/Game/AdvPart/ScriptHandlers/HandlerWorld.h"

using namespace handlertest;

namespace {

using TransitionCommands = HandlerWorld;

// Gives null when there is no adventure, when no transition runs, or when the running one has a
// work of another type. One null check on the result therefore tests both that a transition exists
// and that it is of kind W.
template <class W>
W* TransitionWork(CTWork_Adventure* adv) {
    return adv && adv->transitionTask ? dynamic_cast<W*>(adv->transitionTask->GetWork()) : nullptr;
}


// Each command is followed by a stage number in $c and a wait, so the checks at a stage look at
// the transition that command has just started, before the next one replaces it.
TEST_F(TransitionCommands, EffectNumbersChooseTheKindAndItsParameters) {
    Start("transition 0 5 13 24 1000\nset $c 1\nwait 50 0\ntransition 4 0 35 0 2000\nset $c 2\nwait 50 0\n"
          "transition 7 0 40 0 40000\nset $c 3\nwait 50 0");
    CTWork_Adventure* adv = Work();
    ASSERT_TRUE(RunUntilStage(1));
    auto* wipe = TransitionWork<CTWork_Trans_Wipe>(adv);
    ASSERT_NE(wipe, nullptr);
    // The third number, 13, chooses a wipe at 45 degrees, and the fourth, 24, becomes its edge
    // width. The second, 5, is added to the base of the band: 0x6000000 + 5.
    EXPECT_NEAR(wipe->angle, std::numbers::pi_v<float> / 4, 1e-5);
    EXPECT_FLOAT_EQ(wipe->edgeWidth, 24.0f);
    EXPECT_EQ(GetTaskDrawPriority(adv->transitionTask), 0x6000005u);  // default band 3
    ASSERT_TRUE(RunUntilStage(2));
    auto* scroll = TransitionWork<CTWork_Trans_Scroll>(adv);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->direction, 1u);
    EXPECT_EQ(scroll->distance, 800u);
    EXPECT_EQ(GetTaskDrawPriority(adv->transitionTask), 0xFE000000u);
    ASSERT_TRUE(RunUntilStage(3));
    auto* fade = TransitionWork<CTWork_Trans_CrossFade>(adv);
    ASSERT_NE(fade, nullptr);
    // The last command still gets a transition: effect 40 ends up as a cross fade and its time of
    // 40000 is cut to 30000. Over all three commands each of the two messages is logged just once.
    EXPECT_EQ(fade->duration, 30000u);
    EXPECT_EQ(CountLog("レイヤー番号が不正です。"), 1);
    EXPECT_EQ(CountLog("効果番号が不正です。"), 1);
}

// The command does not wait for its transition. It only ends the script's turn for this frame, so
// $c still has its starting value of 100 while the task already exists, and the script goes on in
// the next frame.
TEST_F(TransitionCommands, TransitionCompletesInTheNextFrame) {
    Start("transition 0 0 0 0 500\nset $c 1");
    ASSERT_TRUE(Frame());
    EXPECT_NE(Work()->transitionTask, nullptr);
    EXPECT_EQ(Stage(), 100);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Stage(), 1);
}

// No task is created, yet the command still uses up its frame, so a script keeps the same timing
// with effects on or off.
TEST_F(TransitionCommands, EffectsOffStartNothing) {
    g_GameSystemInf.SetEffectsEnabled(0);
    Start("transition 0 0 0 0 500\nset $c 1");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Work()->transitionTask, nullptr);
    EXPECT_EQ(Stage(), 100);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Stage(), 1);
}

// The first transition lasts 5000, far longer than the wait of 50, so its end by stage 2 comes
// from the second command and not from its own running time.
TEST_F(TransitionCommands, SkipModeStopsTheRunningTransitionAndStartsNone) {
    Start("transition 0 0 0 0 5000\nset $c 1\nwait 50 0\ntransition 0 0 1 0 5000\nset $c 2");
    ASSERT_TRUE(RunUntilStage(1));
    ASSERT_NE(Work()->transitionTask, nullptr);
    SetSkipModeFlag(1);
    ASSERT_TRUE(RunUntilStage(2));
    EXPECT_EQ(Work()->transitionTask, nullptr);
}

TEST_F(TransitionCommands, TransitionWaitWithoutATransitionCompletesWhereItIsReached) {
    Start("transwait\nset $c 1");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Stage(), 100);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Stage(), 1);
}

// At 16 per frame the 320 of the transition takes 20 frames. Up to 26 are accepted, which leaves
// room for the frames that start it and end the script.
TEST_F(TransitionCommands, TransitionWaitRunsTheTransitionOut) {
    Start("transition 0 0 0 0 320\ntranswait");
    const int frames = FramesToEnd();
    EXPECT_GE(frames, 320 / 16);
    EXPECT_LE(frames, 320 / 16 + 6);
}

// Three frames bring the script into the wait. Left alone, the transition would need more than 300
// frames at 16 each, so an end within two frames can only come from the key.
TEST_F(TransitionCommands, TheFastKeyEndsTheTransitionWaitAtOnce) {
    Start("transition 0 0 0 0 5000\ntranswait");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame());
    ASSERT_NE(Work()->transitionTask, nullptr);
    SetScenarioFrameInput({0x1000, 0, 0});
    const int left = FramesToEnd(3);
    EXPECT_GE(left, 0);
    EXPECT_LE(left, 2);
    EXPECT_EQ(Work()->transitionTask, nullptr);
}

// The plate is the colour read from the screen after the command. It is checked in every case,
// while fadeColour is compared only when a fade runs.
struct FadeCase {
    const char* command;
    bool effects;
    DWORD fadeColour, blend;  // of the fade task; blend ~0: no fade runs
    DWORD plate;
};
class FadeOut : public HandlerWorld, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeOut, FadesThenClearsTheSceneToAPlateAndStopsTheSounds) {
    const FadeCase& c = GetParam();
    g_GameSystemInf.SetEffectsEnabled(c.effects ? 1 : 0);
    Start(std::string("bgset 1 1 0 1 0 0\nbustup 0 1 1 1 0 400 600\nbgmplay 1 0 256\n") + c.command);
    CTWork_Adventure* adv = Work();
    ASSERT_TRUE(Frame());  // the picture, the music and the fade-out command: the fade starts
    if (c.blend != ~0u) {
        ASSERT_NE(adv->fadeTask, nullptr);
        auto* fade = dynamic_cast<CTWrok_Fade*>(adv->fadeTask->GetWork());
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->colour, c.fadeColour);
        EXPECT_EQ(fade->blend, c.blend);
        EXPECT_EQ(GetTaskDrawPriority(adv->fadeTask), 0x6000000u);
    } else {
        EXPECT_EQ(adv->fadeTask, nullptr);
    }
    // A negative count means that the script did not end within the allowed frames.
    ASSERT_GE(FramesToEnd(), 0);
    EXPECT_EQ(adv->fadeTask, nullptr);
    EXPECT_EQ(Object(11), nullptr);
    EXPECT_EQ(Sound(0, 1), nullptr);
    // Object 1 is the plate that the command leaves behind. One more frame is run after the
    // script's end before its pixel is read.
    ASSERT_NE(Object(1), nullptr);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Pixel(400, 300), c.plate);
}

// A time of 0 and effects switched off both skip the fade but still leave the plate. The second
// argument set to 1 changes the blend, and for fadeoutblack it also turns both the fade and the
// plate white.
INSTANTIATE_TEST_SUITE_P(
    Commands, FadeOut,
    ::testing::Values(FadeCase{"fadeoutblack 0 0", true, 0, ~0u, 0x000000},
                      FadeCase{"fadeoutblack 200 0", true, 0, 0, 0x000000},
                      FadeCase{"fadeoutblack 200 1", true, 0xFFFFFF, 2, 0xFFFFFF},
                      FadeCase{"fadeoutwhite 200 1", true, 0xFFFFFF, 1, 0xFFFFFF},
                      FadeCase{"fadeoutwhite 200 0", true, 0xFFFFFF, 0, 0xFFFFFF},
                      FadeCase{"fadeoutcolor 200 0x336699", true, 0x336699, 0, 0x336699},
                      FadeCase{"fadeoutcolor 200 0x336699", false, 0, ~0u, 0x336699}));

// Even without a fade the work is split over two frames: after the first there is no plate yet and
// $c is unchanged, and the plate, object 1, appears in the second.
TEST_F(TransitionCommands, FadeOutWithoutAFadeClosesTheWindowAtOnceAndClearsInTheNextFrame) {
    Start("fadeoutblack 0 0\nset $c 1");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Work()->fadeTask, nullptr);
    EXPECT_EQ(Stage(), 100);
    EXPECT_EQ(Object(1), nullptr);
    ASSERT_TRUE(Frame());
    EXPECT_NE(Object(1), nullptr);
}

TEST_F(TransitionCommands, ReservedOpcodesEndTheScript) {
    for (const char* command : {"op 127", "op 129", "op 131"}) {
        EXPECT_TRUE(EndsWithExitError(command)) << command;
        // Each opcode ends its script with an error, so the next one needs a fresh world. The last
        // round leaves a world set up, which the framework's own TearDown then takes down.
        TearDown();
        SetUp();
    }
}

}  // namespace
