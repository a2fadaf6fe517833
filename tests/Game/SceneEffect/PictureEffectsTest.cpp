// The snake, the scroll and the pentagram load their pictures from a data folder made here and run whole frames.
#include "tests/Game/SceneEffect/EffectDataWorld.h"

#include "Common/ScenarioControl/SkipState.h"
#include "Game/SceneEffect/Pentagram.h"
#include "Game/SceneEffect/PictureEffects.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tools/gaf004/Gaf004Writer.h"

namespace {

// Red and green tell the texel's x and y modulo 256, blue its high bits.
int Coded(SEncodePixel* p, void*) {
    p->pixel[0] = static_cast<BYTE>(p->x);
    p->pixel[1] = static_cast<BYTE>(p->y);
    p->pixel[2] = static_cast<BYTE>((p->x >> 8) << 4 | p->y >> 8);
    return 0;
}
std::uint32_t CodedAt(int x, int y) { return (x & 255) << 16 | (y & 255) << 8 | ((x >> 8) << 4 | y >> 8); }

int Green(SEncodePixel* p, void*) {
    p->pixel[0] = p->pixel[2] = 0;
    p->pixel[1] = p->pixel[3] = 255;
    return 0;
}

class PictureEffects : public effecttest::DataWorld {
protected:
    void SetUp() override {
        DataWorld::SetUp();
        if (HasFatalFailure()) return;
        WriteBackgrounds(2);
        CQarcWriter pics;
        // Snake 2: an opaque red frame with a clear middle over a green background.
        ASSERT_TRUE(pics.Add("HEBI2.png", imagetest::EncodePng(640, 480, 6, [](SEncodePixel* p, void*) {
            const bool frame = p->x < 100 || p->x >= 540;
            p->pixel[0] = 255;
            p->pixel[1] = p->pixel[2] = 0;
            p->pixel[3] = frame ? 255 : 0;
            return 0;
        })));
        ASSERT_TRUE(pics.Add("HEBI2BG.png", imagetest::EncodePng(640, 480, 6, Green)));
        ASSERT_TRUE(pics.Add("Pentagram.png", imagetest::EncodePng(600, 600, 6, Green)));
        ASSERT_TRUE(WriteHostFile((host_ / "tq5829.bin").string(), pics.BuildSingle()));
    }
    void TearDown() override {
        SetSkipModeFlag(0);
        DataWorld::TearDown();
    }
    // Image 0 the scroll's picture pair, image 1 the pentagram's flash.
    void WriteBackgrounds(int count) {
        std::vector<gaf004tool::SPackedPicture> bg(count);
        bg[0].color = imagetest::EncodePng(1024, 1024, 2, Coded);
        if (count > 1) bg[1].color = imagetest::EncodePng(800, 600, 6, Green);
        Write("bg0000.4ag", gaf004tool::Build4ag("bg0000.4ag", bg, kGaf004DefaultFormatId));
    }
    // Frames until the current phase's last millisecond: its end branch runs in that frame.
    void EndPhase(TWork_CEffectPentagram* w) { FramesUntil(w->phaseStart + w->phaseDuration); }
    TWork_CEffectPentagram* Pentagram() {
        return slot_ ? dynamic_cast<TWork_CEffectPentagram*>(slot_->GetWork()) : nullptr;
    }
};

TEST_F(PictureEffects, ScrollRefusesBadParameters) {
    const DWORD cases[][3] = {{0, 1000, 1}, {5, 1000, 1}, {1, 0, 1}, {1, 1000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(StartEffectScroll(&slot_, scene_, c[0], c[1], static_cast<LONG>(c[2])), E_INVALIDARG);
        EXPECT_EQ(slot_, nullptr);
    }
}

TEST_F(PictureEffects, ScrollPansAndEnds) {
    ASSERT_EQ(StartEffectScroll(&slot_, scene_, 2, 1000, 1), S_OK);
    ASSERT_TRUE(FramesUntilShown());
    auto* w = dynamic_cast<TWork_CEffectScroll*>(slot_->GetWork());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->offset, 0.0f);
    for (int i = 0; i < 25; ++i) Frame(20);
    EXPECT_FLOAT_EQ(w->offset, -300.0f);
    // A shows its lower half at the top, B its upper half below.
    auto s = Screen();
    EXPECT_EQ(At(s, 100, 0), CodedAt(101, 301));
    EXPECT_EQ(At(s, 500, 10), CodedAt(101, 913));   // A's tile 2
    EXPECT_EQ(At(s, 700, 200), CodedAt(905, 263));  // A's tile 4
    EXPECT_EQ(At(s, 100, 300), CodedAt(503, 1));    // B's tile 1
    EXPECT_EQ(At(s, 700, 550), CodedAt(703, 853));  // B's tile 2
    EXPECT_EQ(PollScrollEffectEnd(slot_), 0);
    for (int i = 0; i < 26; ++i) Frame(20);
    EXPECT_FLOAT_EQ(w->offset, -600.0f);
    EXPECT_EQ(PollScrollEffectEnd(slot_), 1);
    EXPECT_FALSE(IsTaskActive(slot_));
}

TEST_F(PictureEffects, SkippedScrollEndsInItsFirstStep) {
    ASSERT_EQ(StartEffectScroll(&slot_, scene_, 3, 5000, 1), S_OK);
    SkipScrollEffect(slot_);  // before the picture has loaded
    ASSERT_TRUE(FramesUntilShown());
    EXPECT_FLOAT_EQ(dynamic_cast<TWork_CEffectScroll*>(slot_->GetWork())->offset, 0.0f);
    EXPECT_EQ(PollScrollEffectEnd(slot_), 1);
}

TEST_F(PictureEffects, SnakeFadesInAndOutOnceThenEndsItself) {
    ASSERT_EQ(StartEffectSnake(&slot_, scene_, 2), S_OK);
    for (int i = 0; i < 2000 && slot_; ++i) {
        Frame(0);
        Sleep(1);
        auto* w = dynamic_cast<TWork_CEffectSnake*>(slot_->GetWork());
        if (w && w->picture) break;
    }
    auto* w = dynamic_cast<TWork_CEffectSnake*>(slot_->GetWork());
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->picture, nullptr) << "HEBI2.png and HEBI2BG.png";
    EXPECT_STREQ(w->backName, "HEBI2BG.png");
    Frame(17);
    EXPECT_FALSE(IsTaskVisible(slot_));  // waits for its begin flag
    BeginEffect(slot_);
    Frame(17);  // one Update on beginning
    EXPECT_EQ(w->alpha, 2);
    for (int i = 0; i < 126; ++i) Frame(17);
    EXPECT_EQ(w->alpha, 254);
    Frame(17);
    EXPECT_EQ(w->alpha, 255);  // the 128th tick turns it round
    auto s = Screen();
    EXPECT_EQ(At(s, 10, 300), 0xFF0000u);  // the frame of the main picture
    EXPECT_EQ(At(s, 400, 300), 0x00FF00u);  // the turning background through its middle
    for (int i = 0; i < 128; ++i) Frame(17);
    EXPECT_EQ(w->alpha, 0);
    EXPECT_NEAR(w->angle, 2.56f, 0.01f);
    Frame(17);
    EXPECT_EQ(slot_, nullptr);  // killed itself, the slot cleared
}

TEST(PentagramStar, StrokesShareTheirEndsAndTheRestStaysCleared) {
    SColorVertex s[130];
    BuildPentagramStrip(s);
    const float points[5][2] = {{616, 226}, {182, 226}, {538, 488}, {399, 65}, {259, 488}};
    for (int k = 0; k <= 5; ++k)
        for (int i : {0, 1}) {
            EXPECT_EQ(s[24 * k + i].x, points[k % 5][0]) << k;
            EXPECT_EQ(s[24 * k + i].y, points[k % 5][1]) << k;
        }
    EXPECT_NEAR(s[2].x, 616 - 434.0f / 12, 1e-3);  // a twelfth along the first stroke
    EXPECT_NEAR(s[3].y, 226 + 12, 1e-3);            // offset at 90 degrees
    EXPECT_EQ(s[24 * 2 + 23].x, 399.0f);            // the third stroke's last outer point
    for (int i = 122; i < 130; ++i) {
        EXPECT_EQ(s[i].x, 0.0f);
        EXPECT_EQ(s[i].rhw, 1.0f);
        EXPECT_EQ(s[i].colour, 0u);
    }
}

TEST(PentagramStar, RainbowColours) {
    struct Case {
        LONG j, hue;
        DWORD colour;
    };
    const Case cases[] = {{0, 0, 0xE0FF0033},     // index 29: segment 5, step 204
                          {0, 254, 0xE0FF0000},   // index 0
                          {7, 254, 0xE099FF00},   // segment 1, step 102
                          {13, 254, 0xE000FF99},  // segment 2, step 153
                          {24, 254, 0xE0CC00FF},  // segment 4, step 204
                          {30, 254, 0xE0FF0000}}; // round again
    for (const Case& c : cases) EXPECT_EQ(PentagramPairColour(c.j, c.hue), c.colour) << c.j << " " << c.hue;
}

TEST_F(PictureEffects, PentagramLightsItsStarThenFlashesGlowsAndEnds) {
    ASSERT_EQ(StartEffectPentagram(&slot_, scene_), S_OK);
    ASSERT_TRUE(FramesUntilShown());
    TWork_CEffectPentagram* w = Pentagram();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->flash, nullptr);
    EXPECT_EQ(w->state, 3);
    const DWORD shown = w->phaseStart;
    FramesUntil(shown + 2162);
    EXPECT_EQ(w->lit, 60);
    FramesUntil(shown + 2163);
    EXPECT_EQ(w->lit, 61);
    EXPECT_EQ(w->strip[2 * 60].colour >> 24, 0xE0u);
    EXPECT_EQ(w->strip[2 * 61].colour, 0u);  // the pairs beyond the 61st are never drawn
    auto s = Screen();
    EXPECT_NE(At(s, 400, 226), transtest::PictureA(400, 226) & 0xFFFFFF);  // the top stroke
    EndPhase(w);
    EXPECT_EQ(w->state, 4);  // whitening
    EndPhase(w);
    EXPECT_EQ(w->state, 5);
    s = Screen();
    EXPECT_EQ(At(s, 20, 20), 0x00FF00u);  // the flash hides everything
    EndPhase(w);
    EXPECT_EQ(w->state, 6);
    for (int i = 0; i < 20; ++i) Frame(17);
    EXPECT_EQ(w->glow, 340 * 64 / 1152);
    EXPECT_EQ(w->alphaB, 255 - 340 * 255 / 1152);
    EndPhase(w);
    EXPECT_EQ(w->state, 7);
    EndPhase(w);
    EXPECT_EQ(w->state, 8);
    EXPECT_EQ(w->alphaA, 0);
    Frame(17);
    EXPECT_EQ(slot_, nullptr);  // killed itself
}

TEST_F(PictureEffects, SkippedPentagramPassesAPhasePerFrameAndFadesIn200Ms) {
    ASSERT_EQ(StartEffectPentagram(&slot_, scene_), S_OK);
    SetSkipModeFlag(1);
    ASSERT_TRUE(FramesUntilShown());
    TWork_CEffectPentagram* w = Pentagram();
    ASSERT_NE(w, nullptr);
    for (LONG state : {4, 5, 6, 7}) {
        Frame(17);
        EXPECT_EQ(w->state, state);
    }
    EXPECT_EQ(w->lit, 0);  // the star was never drawn
    FramesUntil(w->phaseStart + 199);
    EXPECT_EQ(w->state, 7);
    FramesUntil(w->phaseStart + 200);
    EXPECT_EQ(w->state, 8);
    Frame(17);
    EXPECT_EQ(slot_, nullptr);
}

TEST_F(PictureEffects, PentagramWithoutItsFlashImageRunsWithoutTheFlash) {
    WriteBackgrounds(1);
    ASSERT_EQ(StartEffectPentagram(&slot_, scene_), S_OK);
    ASSERT_TRUE(FramesUntilShown());
    TWork_CEffectPentagram* w = Pentagram();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->flash, nullptr);
    SetSkipModeFlag(1);
    for (int i = 0; i < 20 && slot_; ++i) Frame(17);
    EXPECT_EQ(slot_, nullptr);
}

}  // namespace
