// Sound commands run by the adventure: the clamps of fade times and volumes (unsigned and signed
// tests), what skipping leaves out, voices by header words, the sound stack's limits and the two
// waits.
#include <gtest/gtest.h>

#include "Common/SoundControl/Module/SndModule.h"
#include "Game/AdvPart/ScriptHandlers/SoundCommands.h"
#include "tests/Game/AdvPart/ScriptHandlers/HandlerWorld.h"

using namespace handlertest;
using AdvPart::SSoundRequestValues;

namespace {

using SoundCommands = HandlerWorld;

// Null means no sound, no module under number 1, or a module that is not a fade. A test for "no
// fade" must therefore check first that the sound exists.
AdvSound::CSndModule_FX_Fade* FadeOf(AdvSound::CSndObject* o) {
    return o ? dynamic_cast<AdvSound::CSndModule_FX_Fade*>(o->FindModule(1)) : nullptr;
}

// These functions only compute values, so the cases run without an adventure.
TEST(SoundCommandValues, FadeTimesAndVolumesAreClamped) {
    struct Case {
        const char* what;
        SSoundRequestValues got;
        DWORD fade;
        LONG volume;
        bool play;
    };
    // The same -1 ends differently: BgmPlay compares it unsigned, where it is 4294967295 and is
    // cut to 30000, while BgmChange compares it signed and raises it to 0. Skipping sets the fade
    // to 0 in each case here, but clears play only for the effect that does not loop.
    const Case cases[] = {
        {"BgmPlay -1 is a long fade", AdvPart::BgmPlayValues(1, -1, 300, false), 30000, 256, true},
        {"BgmPlay while skipping", AdvPart::BgmPlayValues(1, 2000, -5, true), 0, 0, true},
        {"BgmChange -1 switches at once", AdvPart::BgmChangeValues(1, -1, false), 0, 256, true},
        {"BgmChange above the limit", AdvPart::BgmChangeValues(1, 40000, false), 30000, 256, true},
        {"se volume 0 is full", AdvPart::SeValues(1, 0, 0, false, false), 0, 256, true},
        {"se volume above full", AdvPart::SeValues(1, 0, 999, false, false), 0, 256, true},
        {"se one-shot while skipping", AdvPart::SeValues(1, 500, 100, false, true), 0, 100, false},
        {"se looping while skipping", AdvPart::SeValues(1, 500, 100, true, true), 0, 100, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.fadeMs, c.fade) << c.what;
        EXPECT_EQ(c.got.volume, c.volume) << c.what;
        EXPECT_EQ(c.got.play, c.play) << c.what;
    }
}

TEST_F(SoundCommands, BgmPlayFadesInOverTheClampedTimeAndBgmChangeSwitchesAtOnce) {
    Start("bgmplay 2 -1 200\nset $c 1\nyield\nbgmchange 0 1 -1");
    ASSERT_TRUE(RunUntilStage(1, 10));
    // The first number picks the kind of sound (0 music, 1 effects, 2 voices), the second the
    // channel within it.
    AdvSound::CSndObject* two = Sound(0, 2);
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->IsLoop());
    ASSERT_NE(FadeOf(two), nullptr);
    EXPECT_EQ(FadeOf(two)->Time, 30000u);
    // The fade's target is compared and not the current volume, which is still rising over the 30
    // seconds.
    EXPECT_EQ(FadeOf(two)->End, 200);
    ASSERT_GE(FramesToEnd(), 0);
    AdvSound::CSndObject* one = Sound(0, 1);
    ASSERT_NE(one, nullptr);
    // A fade time of -1 became 0, so no fade module is attached and the full volume applies from
    // the start.
    EXPECT_EQ(FadeOf(one), nullptr);
    EXPECT_EQ(one->GetVolume(), 256);
    // Channel 2 stops with no fade.
    EXPECT_TRUE(!Sound(0, 2) || !Sound(0, 2)->IsPlaying());
}

TEST_F(SoundCommands, SeVolumeZeroIsFullAndSeVolumeZeroSilences) {
    // The effect loops, so it still exists when sevolume runs after the yield. In se a volume of 0
    // stands for full, in sevolume it is taken literally.
    Start("se 4 0 0 1\nset $c 1\nyield\nsevolume 4 0 0");
    ASSERT_TRUE(RunUntilStage(1, 10));
    ASSERT_NE(Sound(1, 4), nullptr);
    EXPECT_EQ(Sound(1, 4)->GetVolume(), 256);
    ASSERT_GE(FramesToEnd(), 0);
    EXPECT_EQ(Sound(1, 4)->GetVolume(), 0);
}

TEST_F(SoundCommands, SkipModeLeavesOneShotEffectsOutAndStartsLoopsAtOnce) {
    Start("se 1 500 100 0\nse 2 500 100 1");
    // Set before the first frame, so both se commands already run in skip mode.
    SetSkipModeFlag(1);
    ASSERT_GE(FramesToEnd(), 0);
    EXPECT_EQ(Sound(1, 1), nullptr);
    ASSERT_NE(Sound(1, 2), nullptr);
    // The 500 ms fade is dropped as well: the loop has no fade module and stands at its volume of
    // 100 at once.
    EXPECT_EQ(FadeOf(Sound(1, 2)), nullptr);
    EXPECT_EQ(Sound(1, 2)->GetVolume(), 100);
}

TEST_F(SoundCommands, SeChannelZeroEndsTheScript) {
    EXPECT_TRUE(EndsWithExitError("se 0 0 0 0"));
    EXPECT_EQ(CountLog("ＳＥの番号には１以上の値を指定してください。"), 1);
}

TEST_F(SoundCommands, VoicePlayTakesTheIdFromTheHeaderWordsAndNotWhileTheFastKeyIsHeld) {
    Start("voiceplay 100002\nset $c 1\nyield\nvoiceplay 100001");
    ASSERT_TRUE(RunUntilStage(1, 10));
    AdvSound::CSndObject* v = Sound(2, 2);
    ASSERT_NE(v, nullptr);
    // The id splits by 100000: 100002 is character 1 with voice 2, and 100001 below would be voice
    // 1 on the same character.
    EXPECT_EQ(v->GetCharacter(), 1);
    SetScenarioFrameInput({0x1000, 0, 0});
    ASSERT_GE(FramesToEnd(), 0);
    EXPECT_EQ(Sound(2, 1), nullptr);
}

TEST_F(SoundCommands, TheEleventhPushIsReportedAndAnEmptyPopToo) {
    std::string body;
    // Ten pushes fit, so the eleventh is the one reported. The script goes on after it, and
    // soundclear then empties the stack so that the pop finds nothing.
    for (int i = 0; i < 11; ++i) body += "soundpush\n";
    Start(body + "soundclear\nsoundpop 0 0");
    ASSERT_GE(FramesToEnd(), 0);
    EXPECT_EQ(CountLog("サウンドスタックが満杯です。これ以上サウンドを退避することはできません。"), 1);
    EXPECT_EQ(CountLog("サウンドスタックが空です。これ以上サウンドを戻すことはできません。"), 1);
    EXPECT_TRUE(AdvSound::g_SoundStack.IsEmpty());
}

TEST_F(SoundCommands, SeWaitWaitsForTheEffect) {
    Start("se 4 0 256 0\nsewait");
    const int frames = FramesToEnd(400);
    // 2500 / 16 is 156 frames, a little below the real length to leave room for timing; the limit
    // of 400 frames, about 6.4 s, catches a wait that does not end.
    EXPECT_GT(frames, 2500 / 16) << "the effect lasts 3 s";
    ASSERT_EQ(Work()->waitingFlag, 0);
}

TEST_F(SoundCommands, SeWaitEndsOnTheSkipKeyWithTheEffectStopped) {
    Start("se 4 0 256 0\nsewait");
    // Five frames are about 80 ms of a 3 s effect, so the wait is surely still open when the key
    // goes down.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
    EXPECT_EQ(Work()->waitingFlag, 1);
    SetScenarioFrameInput({0x1000, 0, 0});
    const int left = FramesToEnd(10);
    EXPECT_GE(left, 0);
    EXPECT_LT(left, 10);
    // The effect may be gone altogether or still be there but stopped; both count as silent.
    EXPECT_EQ(Sound(1, 4) && Sound(1, 4)->IsPlaying(), false);
}

TEST_F(SoundCommands, VoiceWaitEndsWithTheVoice) {
    Start("voiceplay 100001\nvoicewait");
    const int frames = FramesToEnd(100);
    // At least 13 frames, about 208 ms, must pass, which a wait that returned at once could not
    // reach.
    EXPECT_GT(frames, 200 / 16) << "the voice lasts 0.3 s";
}

}  // namespace
