// Background and bust-up commands run by the adventure: backgrounds from pictures and colour
// plates with their checks, bust-ups placed at their origin, the argument-count rule, the
// cross-fade path with its refusals, and the cross-fade drawn and sampled at half its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Common/AdvObject/Object.h"
#include "Common/EffectControl/Transition/Transitions.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/TaskSystem/ExitError.h"
#include "Game/AdvPart/ScriptHandlers/PictureCommands.h"
#include "tests/Game/AdvPart/ScriptHandlers/HandlerWorld.h"

using namespace handlertest;
using AdvObject::CObject;

namespace {

constexpr DWORD kBg1 = 1, kBg2 = 2;
DWORD BustupObject(DWORD buffer) { return buffer + 10; }

using PictureCommands = HandlerWorld;

TEST_F(PictureCommands, BgShowsTheBaseAndTheOverlayAndMarksOnlyTheBaseSeen) {
    GlobalSave_Reset();
    Start("bg 2 1");
    ASSERT_GE(FramesToEnd(), 0);
    CObject* base = Object(kBg1);
    CObject* overlay = Object(kBg2);
    ASSERT_TRUE(base && overlay);
    EXPECT_EQ(base->GetImageId(), 10000000u);
    EXPECT_EQ(overlay->GetImageId(), 10000001u);
    EXPECT_STREQ(base->GetName(), "bg-1");
    EXPECT_EQ(base->GetDrawOrder(), 0u);
    EXPECT_EQ(overlay->GetDrawOrder(), 1u);
    EXPECT_EQ(base->GetAttributes() & AdvObject::kAttrBand, 0u);  // band 1
    LONG w = 0, h = 0;
    base->GetSize(&w, &h);
    EXPECT_EQ(w, 800);  // the load was waited for
    EXPECT_TRUE(GlobalSave_IsSceneFlagSet(0));
    EXPECT_FALSE(GlobalSave_IsSceneFlagSet(1));
}

TEST_F(PictureCommands, BgWithoutABaseClearsAndAMissingBaseCountsAsNone) {
    Start("bg 0 1\nbg 2 0\nset $c 1\nbgset 3 1 0 1 0 0\nbg 1 99");
    ASSERT_GE(FramesToEnd(), 0);
    for (DWORD id = 1; id <= 10; ++id) EXPECT_EQ(Object(id), nullptr) << id;
    EXPECT_EQ(CountLog("指定された画像 99 は存在していません。"), 1);
}

// A damaged picture goes the way of a missing one: reported, shown as none, not marked seen, and the
// script goes on; the log names the file that held it.
TEST_F(PictureCommands, APictureThatCannotBeDecodedCountsAsMissing) {
    GlobalSave_Reset();
    Start("bg 2 3\nbgset 4 1 0 3 1 0\nset $c 1");
    ASSERT_GE(FramesToEnd(), 0);
    for (DWORD id = 1; id <= 10; ++id) EXPECT_EQ(Object(id), nullptr) << id;
    EXPECT_EQ(CountLog("指定された画像 3 は存在していません。"), 1);
    EXPECT_EQ(CountLog("指定された画像 3 が存在しません。"), 1);
    EXPECT_FALSE(GlobalSave_IsSceneFlagSet(2));
    EXPECT_GE(CountLog("file=\"bg0000.4ag\""), 2);
    EXPECT_EQ(Stage(), 1);
}

TEST_F(PictureCommands, BgSetChecksEachArgumentAndDoesNothingAfterAReport) {
    struct Case {
        const char* args;
        const char* report;
    };
    const Case cases[] = {
        {"0 1 0 1 0 0", " bg 番号が不正です。 "},
        {"11 1 0 1 0 0", " bg 番号が不正です。 "},
        {"3 255 0 1 0 0", "レイヤー番号が不正です。 "},
        {"3 1 0xFFFFFF 1 0 0", "描画優先度が不正です。 "},
        {"3 1 0 9 0 0", "指定された画像 9 が存在しません。"},
    };
    std::string body = "bgset 3 2 5 2 1 0\n";
    for (const Case& c : cases) body += std::string("bgset ") + c.args + "\n";
    Start(body);
    ASSERT_GE(FramesToEnd(), 0);
    for (const Case& c : cases) EXPECT_GE(CountLog(c.report), 1) << c.args;
    CObject* o = Object(3);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetImageId(), 10000001u);  // the first, good command's picture
    EXPECT_EQ(o->GetDrawOrder(), 5u);
    EXPECT_EQ(o->GetAttributes() & AdvObject::kAttrBand, 0x10u);  // band 2
}

TEST_F(PictureCommands, BgSetImageZeroDeletesOnlyThatBackgroundAndBandSevenFallsToAttributeZero) {
    Start("bgset 1 1 0 1 1 0\nbgset 2 3 1 2 0 0\nbgset 1 1 0 0 0 0\nbgset 4 7 0 2 0 1");
    ASSERT_GE(FramesToEnd(), 0);
    EXPECT_EQ(Object(1), nullptr);
    ASSERT_NE(Object(2), nullptr);
    EXPECT_EQ(Object(2)->GetAttributes() & AdvObject::kAttrBand, 0x20u);
    ASSERT_NE(Object(4), nullptr);
    EXPECT_EQ(Object(4)->GetAttributes() & AdvObject::kAttrBand, 0u);
}

TEST_F(PictureCommands, BgColorMakesAPlateAndABadIdLeavesTheScreen) {
    Start("bgcolor 3 1 0 0x123456\nbgcolor 12 1 0 0xFFFFFF\nbgcolor 0 1 0 0");
    ASSERT_GE(FramesToEnd(), 0);
    EXPECT_EQ(CountLog(" bg 番号が不正です。 "), 1);
    EXPECT_EQ(Object(3), nullptr);  // id 0 deleted them all
}

TEST_F(PictureCommands, BgColorPlateCoversTheScreen) {
    Start("bgcolor 3 1 0 0x123456");
    ASSERT_GE(FramesToEnd(), 0);
    CObject* o = Object(3);
    ASSERT_NE(o, nullptr);
    LONG w = 0, h = 0;
    o->GetSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Pixel(400, 300), 0x123456u);
}

TEST_F(PictureCommands, BustupStandsAtItsOriginPointAndIsReset) {
    Start("bustup 0 1 1 1 7 400 600 1 2 2 8 100 100");
    ASSERT_GE(FramesToEnd(), 0);
    CObject* a = Object(BustupObject(1));
    CObject* b = Object(BustupObject(2));
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a->GetName(), "bustup-1");
    EXPECT_EQ(a->GetImageId(), 20000000u);
    EXPECT_EQ(b->GetImageId(), 20000001u);
    EXPECT_EQ(a->GetDrawOrder(), 7u);
    EXPECT_EQ(a->GetAttributes() & AdvObject::kAttrBand, 0x10u);
    EXPECT_EQ(a->GetAttributes() & 0xFu, 15u);
    EXPECT_EQ(a->GetAttributes() & 0x3000u, 0x3000u);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_EQ(a->Record().anchorX, 100);
    EXPECT_EQ(a->Record().anchorY, 400);
    EXPECT_EQ(a->Record().x, 400);
    EXPECT_EQ(a->Record().y, 600);
    // The foot of bust-up 1 stands on (400, 600): its red top half begins 400 rows up.
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Pixel(400, 250), 0xFF0000u);
    EXPECT_EQ(Pixel(400, 550), 0x00FF00u);
    EXPECT_EQ(Pixel(100, 50), 0x0000FFu);
}

// A scenario that ends the game with an exit error, and the report it logs on the way.
struct FatalCase {
    const char* body;
    const char* report;
};
class PictureCommandFailure : public HandlerWorld, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(PictureCommandFailure, EndsTheScriptWithAnExitError) {
    EXPECT_TRUE(EndsWithExitError(GetParam().body));
    if (*GetParam().report) {
        EXPECT_EQ(CountLog(GetParam().report), 1);
    }
}

// Two entries take exactly 13 arguments (the entry count is header word 2), at most ten entries;
// every entry check is fatal.
INSTANTIATE_TEST_SUITE_P(
    Bustup, PictureCommandFailure,
    ::testing::Values(FatalCase{"op 151 mode 2 0 1 1 1 0 0 0 1 2 2 0 0", ""},
                      FatalCase{"op 151 mode 2 0 1 1 1 0 0 0 1 2 2 0 0 0 0", ""},
                      FatalCase{"op 151 mode 11 0", ""},
                      FatalCase{"bustup 0 1 0 1 0 0 0", "第 1 バストアップのバッファ番号の指定が間違っています。"},
                      FatalCase{"bustup 0 1 1 1 0 0 0 1 101 1 0 0 0", "第 2 バストアップのバッファ番号の指定が間違っています。"},
                      FatalCase{"bustup 0 1 1 0 0 0 0", "第 1 バストアップの画像番号の指定が間違っています。"},
                      FatalCase{"bustup 0 1 1 9 0 0 0", "第 1 バストアップの画像番号 9 の画像が存在していないか、破損しています。"},
                      FatalCase{"bustup 0 1 1 4 0 0 0",
                                "第 1 バストアップの画像番号 4 の画像のサイズが 1024 を超えています。\nw=1100, h=8"}));

TEST_F(PictureCommands, AHiddenEntryDeletesAndAMissingOriginFailsOnlyThatEntry) {
    Start("bustup 0 1 1 1 0 0 0 1 2 2 0 0 0\nbustup 0 0 1 0 0 0 0 1 3 3 0 0 0");
    ASSERT_GE(FramesToEnd(), 0);
    EXPECT_EQ(Object(BustupObject(1)), nullptr);
    EXPECT_NE(Object(BustupObject(2)), nullptr);
    EXPECT_EQ(Object(BustupObject(3)), nullptr);  // no origin: the entry failed and its object went
}

TEST_F(PictureCommands, BustupAnchorStoresTheModeBits) {
    struct Case {
        int h, v;
        DWORD flags;
    };
    for (const Case& c : {Case{1, 2, 9}, Case{3, 1, 4}, Case{2, 2, 10}, Case{0x101, 0, 1}}) {
        EXPECT_EQ(AdvPart::BustupAnchorFlags(c.h, c.v), c.flags) << c.h << "," << c.v;
    }
    Start("bustupanchor 1 2");
    ASSERT_GE(FramesToEnd(), 0);
    EXPECT_EQ(LocalSceneParam_GetBustupFlags(), 9u);
}

TEST_F(PictureCommands, ObjectBustupModeAnchorsAtTheOriginOnlyForBustupPictures) {
    Start("bgset 1 1 0 1 0 0\nbustup 0 5 5 2 0 10 10\nbustupmode 2 0\nbustupmode 1 1\nbustupmode 2 5");
    ASSERT_GE(FramesToEnd(), 0);
    // Bit 2 kept the object as it was; the command anchors it at its picture's origin.
    CObject* o = Object(BustupObject(5));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Record().anchorX, 50);
    EXPECT_EQ(o->Record().anchorY, 100);
    EXPECT_EQ(CountLog("ID に 0 を指定することはできません。"), 1);
    EXPECT_EQ(CountLog("オブジェクト 1( 1, 1 ) の画像はバストアップ用ではありません。"), 1);
}

// The cross-fade path: the new picture loads while the old one stays, the hidden entry stays on
// screen until the fade has started, and at half the fade time the screen is half the old picture
// over the new one.
TEST_F(PictureCommands, CrossFadeIsDrawnHalfwayAtHalfItsTime) {
    Start("bgset 1 1 0 2 0 0\nbustup 0 1 1 1 0 400 600 1 2 2 0 700 200\nset $c 2\nbustup 640 1 1 2 0 400 600 0 2 0 0 0 0");
    CTWork_Adventure* adv = Work();
    ASSERT_NE(adv, nullptr);
    for (int i = 0; i < 50 && !adv->transitionTask; ++i) {
        ASSERT_TRUE(Frame());
        if (!adv->transitionTask) {
            EXPECT_NE(Object(BustupObject(2)), nullptr) << "the hidden entry waits for the cross-fade";
        }
    }
    ASSERT_NE(adv->transitionTask, nullptr);
    // Frames of 16 ms: about 20 of them make 320 ms, half of 640.
    auto* fade = dynamic_cast<CTWork_Trans_CrossFade*>(adv->transitionTask->GetWork());
    ASSERT_NE(fade, nullptr);
    ASSERT_TRUE(RunUntil([&] { return fade->elapsed >= 320; }));
    EXPECT_LE(fade->elapsed, 320u + 16u);
    EXPECT_EQ(Object(BustupObject(2)), nullptr);
    ASSERT_NE(Object(BustupObject(1)), nullptr);
    EXPECT_EQ(Object(BustupObject(1))->GetImageId(), 20000001u);
    SavePng("bustup-crossfade-half.png");
    // The old picture is drawn over the new scene at opacity 256 - 256 t / T (at most 255).
    const int alpha = std::min<int>(255, 256 - static_cast<int>(fade->elapsed * 256 / 640));
    const auto mix = [alpha](int oldValue, int newValue) { return (oldValue * alpha + newValue * (255 - alpha)) / 255; };
    // Old: red top half of bust-up 1 at (400, 250), blue bust-up 2 at (700, 150), the green foot
    // at (400, 560); new: the blue 100 x 100 bust-up 1 standing on (400, 600) over teal.
    const struct {
        int x, y;
        int r0, g0, b0;  // old picture
        int r1, g1, b1;  // new scene
    } samples[] = {
        {400, 250, 255, 0, 0, 0, 128, 128},
        {700, 150, 0, 0, 255, 0, 128, 128},
        {400, 560, 0, 255, 0, 0, 0, 255},
        {100, 100, 0, 128, 128, 0, 128, 128},
    };
    for (const auto& s : samples) {
        const DWORD p = Pixel(s.x, s.y);
        EXPECT_LE(std::abs(static_cast<int>(p >> 16 & 0xFF) - mix(s.r0, s.r1)), 2) << s.x << "," << s.y << std::hex << " " << p;
        EXPECT_LE(std::abs(static_cast<int>(p >> 8 & 0xFF) - mix(s.g0, s.g1)), 2) << s.x << "," << s.y << std::hex << " " << p;
        EXPECT_LE(std::abs(static_cast<int>(p & 0xFF) - mix(s.b0, s.b1)), 2) << s.x << "," << s.y << std::hex << " " << p;
    }
    EXPECT_GE(FramesToEnd(), 0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Pixel(400, 250), 0x008080u);
    EXPECT_EQ(Pixel(400, 560), 0x0000FFu);
}

TEST_F(PictureCommands, ARunningTransitionOrSkipModeShowsAtOnce) {
    Start("transition 0 0 0 0 5000\nbustup 500 1 1 1 0 400 600");
    ASSERT_GE(FramesToEnd(20), 0);
    EXPECT_EQ(CountLog("既にトランジションが動作中の為、フェードを行いません。"), 1);
    ASSERT_NE(Object(BustupObject(1)), nullptr);
    EXPECT_TRUE(Object(BustupObject(1))->IsVisible());
}

TEST_F(PictureCommands, BustupClearFadesOutEveryBustupAndTheLatchLeavesTheFadeOut) {
    Start("bustup 0 1 1 1 0 400 600 1 2 2 0 700 200\nbustupclear 200");
    CTWork_Adventure* adv = Work();
    int frames = FramesToEnd();
    EXPECT_GT(frames, 200 / 16);
    EXPECT_EQ(Object(BustupObject(1)), nullptr);
    EXPECT_EQ(Object(BustupObject(2)), nullptr);
    EXPECT_EQ(adv->transitionTask, nullptr);
}

}  // namespace
