// The leaf and petal particles and their sequences, the leaves' sway and self-fade, the single
// petal that ends its own task, the candles' flames and the environment rows of the petals and
// candles, run whole on the task controller with their sheets loaded from an archive made here.
#include "tests/Game/SceneEffect/EffectDataWorld.h"

#include "Common/EffectControl/SceneEffect/EnvironmentTable.h"
#include "Common/TaskSystem/ExitError.h"
#include "Game/SceneEffect/EnvironmentEffects.h"
#include "Game/SceneEffect/LeafEffects.h"

#include <cmath>
#include <numbers>

namespace {

TEST(LeafParticles, ChooseTheSequenceBySize) {
    struct Case {
        bool cherry;
        float size;
        LONG kind;
        LONG rows;             // the row is drawn from 0..rows-1
        LONG nextLow, nextHigh;
    };
    const Case cases[] = {{false, 0.04f, 0, 8, 0, 0}, {false, 0.5f, 2, 4, 2, 2}, {false, 0.9f, 1, 4, 1, 1},
                          {true, 0.01f, 1, 8, 1, 1},  {true, 0.3f, 3, 8, 3, 5},  {true, 0.7f, 2, 4, 2, 2}};
    // The row and, for petals of size 0.3, the next kind are drawn at random, so 64 rounds of a
    // case are held against ranges.
    for (const Case& c : cases)
        for (int n = 0; n < 64; ++n) {
            CLeafFactor leaf;
            CCherryFactor petal;
            // The cast makes both arms convert to the base reference, so p refers to the object
            // itself and no copy is made.
            ILeafFactor& p = c.cherry ? static_cast<ILeafFactor&>(petal) : leaf;
            p.Choose(c.size);
            ASSERT_EQ(p.kind, c.kind) << c.size;
            ASSERT_GE(p.row, 0);
            ASSERT_LT(p.row, c.rows);
            ASSERT_GE(p.nextKind, c.nextLow);
            ASSERT_LE(p.nextKind, c.nextHigh);
            ASSERT_GT(p.GetMotion().ticks, 0);  // never the end marker
        }
}

TEST(LeafParticles, SequencesLoopOrHandOverAtTheirEnd) {
    CLeafFactor leaf;
    leaf.state = &ILeafFactor::Fall;
    leaf.kind = leaf.nextKind = 0;
    leaf.row = 7;
    leaf.tick = 3;
    leaf.Step();
    EXPECT_EQ(leaf.row, 0);  // the 8-frame sequence loops
    EXPECT_EQ(leaf.GetFrame().x, 0);
    leaf.Step();
    EXPECT_EQ(leaf.tick, 1);

    CCherryFactor petal;
    petal.state = &ILeafFactor::Fall;
    petal.kind = 3;
    petal.nextKind = 5;
    petal.row = 7;
    petal.tick = 4;  // row 7 of kind 3 shows frame 17 for 5 ticks
    EXPECT_EQ(petal.GetFrame().x, 210);
    petal.Step();
    // nextKind differs from kind, so the end of the sequence hands over: row 7, in the fifth of
    // its 5 ticks, is followed by row 0 of kind 5.
    EXPECT_EQ(petal.kind, 5);
    EXPECT_EQ(petal.row, 0);
    EXPECT_EQ(petal.GetMotion().frame, 35);
    EXPECT_EQ(petal.GetFrame().pivotX, 5);
    EXPECT_FLOAT_EQ(petal.GetFrame().scaleX, 0.625f);
}

TEST(LeafParticles, SpawnFallAndRespawnAboveTheTop) {
    for (int n = 0; n < 50; ++n) {
        CLeafFactor leaf;
        leaf.Step();  // spawn and one move
        const float speed = std::hypot(leaf.vx, leaf.vy);
        ASSERT_GT(speed, 8.0f / 3 - 1e-3f);
        ASSERT_LE(speed, 8.0f + 1e-3f);
        ASSERT_LT(leaf.vx, 0.0f);  // 120-135 degrees: down and to the left
        ASSERT_GT(leaf.vy, 0.0f);
        // The first Step() both spawns and moves, so taking the velocity off again gives the spawn
        // point: x from 0 to 1000, y up to 600 above the screen.
        ASSERT_GE(leaf.x - leaf.vx, 0.0f);
        ASSERT_LT(leaf.x - leaf.vx, 1000.0f);
        ASSERT_LE(leaf.y - leaf.vy, 0.0f);
        ASSERT_GT(leaf.y - leaf.vy, -600.0f);
        ASSERT_TRUE(leaf.state == &ILeafFactor::Fall);

        leaf.y = 608;  // not yet below the bottom
        // The bottom test looks at y before the move. vy is positive, so a test after the move
        // would already respawn a leaf put at 608.
        leaf.Step();
        ASSERT_TRUE(leaf.state == &ILeafFactor::Fall);
        leaf.y = 608.5f;
        leaf.Step();
        ASSERT_TRUE(leaf.state == &ILeafFactor::Respawn);
        const float vx = leaf.vx, vy = leaf.vy;
        // A leaf found below the bottom is first marked Respawn; this next step puts it 8 to 15
        // above the top at a new x, keeps its velocity and moves it.
        leaf.Step();
        ASSERT_EQ(leaf.vx, vx);  // the old velocity
        ASSERT_GE(leaf.y - vy, -15.0f);
        ASSERT_LE(leaf.y - vy, -8.0f);
        ASSERT_GE(leaf.x - vx, 0.0f);
        ASSERT_LT(leaf.x - vx, 800.0f);

        CCherryFactor petal;
        petal.Step();
        petal.y = 604.5f;
        petal.Step();
        // The petal's three steps are spawn, notice the bottom, then respawn and move; its band
        // above the top is narrower than the leaf's.
        petal.Step();
        ASSERT_GE(petal.y - petal.vy, -7.0f);
        ASSERT_LE(petal.y - petal.vy, -4.0f);
    }
}

TEST(LeafParticles, PetalAndCandleFrames) {
    EXPECT_EQ(PetalFrame(5).x, 250);
    EXPECT_EQ(PetalFrame(5).pivotY, 5);
    EXPECT_EQ(PetalFrame(23).x, 290);
    EXPECT_EQ(PetalFrame(31).y, 140);
    EXPECT_EQ(PetalFrame(31).width, 60);
    EXPECT_EQ(PetalFrame(42).x, 100);
    EXPECT_FLOAT_EQ(PetalFrame(42).scaleY, 0.625f);
    EXPECT_EQ(PetalFrame(43).x, 350);
    const SLeafFrame& f7 = TWork_CEffectCandle::CandleFrame(7);
    EXPECT_EQ(f7.x, 150);
    EXPECT_EQ(f7.y, 266);
    EXPECT_EQ(TWork_CEffectCandle::CandleFrame(13).y, 355);
}

// One colour per sheet lets a pixel on the screen tell which sheet was drawn: yellow for the
// leaves, red for candle sheet A, blue for sheet B.
class LeafEffects : public effecttest::DataWorld {
protected:
    void SetUp() override {
        DataWorld::SetUp();
        if (HasFatalFailure()) return;
        CQarcWriter pics;
        ASSERT_TRUE(pics.Add("Leaf.png", effecttest::SolidPng(512, 512, 255, 255, 0)));
        ASSERT_TRUE(pics.Add("g_sp04a.png", effecttest::SolidPng(512, 512, 255, 0, 0)));
        ASSERT_TRUE(pics.Add("g_sp04b.png", effecttest::SolidPng(512, 512, 0, 0, 255)));
        ASSERT_TRUE(WriteHostFile((host_ / "tq5829.bin").string(), pics.BuildSingle()));
        InstallEnvironmentEffects();
    }

    // The leaves' find step without a scene object: the sample picture stands for bg 1.
    static StepResult FindWithPicture(CTaskInfo* task) {
        auto* w = dynamic_cast<TWork_CEffectLeaf*>(task->GetWork());
        w->background = s_background;
        // This runs after the wait step, when the archive's sheet is loaded, so the loader can be
        // asked for it by name.
        w->sheet = LoadedVideo(w->loader.Find("tq5829.bin", "Leaf.png"));
        SetTaskProc(task, EffectBeginWaitStep, nullptr);
        return kStepDone;
    }
    // A step is a plain function with the task as its argument and cannot reach the fixture, so
    // the picture is passed through this static, which must be set before the step runs.
    inline static CVTexture* s_background = nullptr;
};

TEST_F(LeafEffects, LeavesSwayThenFadeOutByThemselves) {
    ASSERT_EQ(StartEffectLeaf(&slot_, scene_), S_OK);
    EXPECT_EQ(slot_->GetDrawPriority(), 0x06002705u);
    Frame(17);
    Frame(17);  // the queue step ran: the sheet loads
    ASSERT_EQ(slot_->GetMoveProc(), &WaitAnimationTextures);
    s_background = pictureA_;
    // The wait is kept and its follow-up replaced; the effect's own follow-up fails in this world
    // for lack of a background object, as the next test shows.
    SetTaskProc(slot_, WaitAnimationTextures, FindWithPicture);
    ASSERT_TRUE(FramesUntilTrue([&] { return slot_->GetMoveProc() == &EffectBeginWaitStep; }));
    auto* w = dynamic_cast<TWork_CEffectLeaf*>(slot_->GetWork());
    ASSERT_NE(w->sheet, nullptr);
    Ticks(5);
    EXPECT_FALSE(IsTaskVisible(slot_));  // waits for its begin flag
    EXPECT_EQ(w->sway, 0u);
    BeginAnimationEffect(slot_);
    Frame(17);  // the begin step's Update
    EXPECT_TRUE(IsTaskVisible(slot_));
    EXPECT_EQ(w->sway, 4u);
    Ticks(10);
    // Row i sways by |sin c| 2 (7 - i) cos(20 (7 - i) / 68 + 4.725) with the counter of the last tick.
    const double c = 40 * std::numbers::pi / 180;
    for (int i : {0, 3, 6}) {
        const double s = std::fabs(std::sin(c)) * 2 * (7 - i) * std::cos(20.0 * (7 - i) / 68 + 4.725);
        EXPECT_NEAR(w->grid[i][5].x, 100 - s, 1e-3) << i;
        EXPECT_EQ(w->grid[i][5].y, 20.0f * i);
    }
    // The factor 7 - i reaches 0 at row 7, which therefore stays at 5 * 20 = 100. Points 20 apart
    // make 40 by 30 cells for the 800 x 600 screen.
    EXPECT_EQ(w->grid[7][5].x, 100.0f);
    EXPECT_EQ(w->grid[30][40].y, 600.0f);
    // The screen shows the background through the grid and yellow leaves over it.
    Ticks(60);
    const auto s = Screen();
    int yellow = 0;
    for (int y = 0; y < 600; y += 4)
        for (int x = 0; x < 800; x += 4) yellow += At(s, x, y) == 0xFFFF00u;
    EXPECT_GT(yellow, 10);
    EXPECT_EQ(At(s, 400, 500) == 0xFFFF00u || At(s, 400, 500) == (transtest::PictureA(400, 500) & 0xFFFFFF), true);

    // 1 + 10 + 60 = 71 ticks have run so far. At 135 * 4 = 540 on the counter the 90-tick fade
    // starts, and it ends at tick 135 + 90 = 225.
    Ticks(135 - 71);  // 135 ticks of sway in all
    EXPECT_EQ(w->sway, 540u);
    EXPECT_EQ(w->fade.length, 90u);
    EXPECT_FALSE(IsAnimationFadedOut(slot_));
    Ticks(89);
    EXPECT_FALSE(IsAnimationFadedOut(slot_));
    Ticks(1);  // 225 ticks after the begin
    EXPECT_TRUE(IsAnimationFadedOut(slot_));
    EXPECT_EQ(w->fade.alpha, 0);
    Ticks(3);
    EXPECT_EQ(w->sway, 540u + 4 * 93);  // the background keeps swaying
}

TEST_F(LeafEffects, LeavesWithoutABackgroundObjectFailTheirStep) {
    ASSERT_EQ(StartEffectLeaf(&slot_, scene_), S_OK);
    ClearExitError();
    ASSERT_TRUE(FramesUntilLoaded(&WaitAnimationTextures));
    EXPECT_FALSE(Frame(17));  // the find step fails
    EXPECT_NE(slot_->GetMoveProc(), &EffectBeginWaitStep);
    EXPECT_EQ(GetExitError().code, static_cast<DWORD>(E_INVALIDARG));
    // The exit error lives outside the fixture, so it is not left for the next test to find.
    ClearExitError();
}

TEST_F(LeafEffects, SinglePetalFallsOutOfTheScreenAndEndsItsTask) {
    ASSERT_EQ(StartEffectLeafWith(&slot_, scene_), S_OK);
    ASSERT_TRUE(FramesUntilTrue([&] {
        return dynamic_cast<TWork_CEffectLeafWith*>(slot_->GetWork())->sheet != nullptr;
    }));
    Frame(17);
    auto* w = dynamic_cast<TWork_CEffectLeafWith*>(slot_->GetWork());
    EXPECT_FALSE(IsTaskVisible(slot_));
    BeginEffect(slot_);
    Frame(17);
    // The first tick by hand: a = 2.4 + 0.0799 / 4 = 2.42, a heading down and to the left, so the
    // petal goes from (687.5, -10) to about (684.9, -7.7).
    const float a = 2.4f + std::sin(0.08f) / 4;
    EXPECT_FLOAT_EQ(w->x, 687.5f + 3.5f * std::cos(a));
    EXPECT_FLOAT_EQ(w->y, -10 + 3.5f * std::sin(a));
    EXPECT_TRUE(IsTaskVisible(slot_));
    Ticks(3);
    EXPECT_EQ(w->row, 0);
    Ticks(1);  // frame 0 shows for 4 ticks
    EXPECT_EQ(w->row, 1);
    int frames = 0;
    // The slot is cleared when the petal's task ends, so w must not be used from here on; the cap
    // of 1000 keeps a petal that stays from hanging the test.
    while (slot_ && frames < 1000) {
        Frame(17);
        ++frames;
    }
    EXPECT_EQ(slot_, nullptr);  // killed itself, the slot cleared
    EXPECT_GT(frames, 100);
}

TEST_F(LeafEffects, CandlesFlickerInPlaceAndFadeThroughTheirRow) {
    const SEnvironmentEffect* row = FindEnvironmentEffect(5);
    ASSERT_NE(row->start, nullptr);
    ASSERT_EQ(row->start(&slot_, scene_), S_OK);
    EXPECT_EQ(slot_->GetDrawPriority(), 100u);
    ASSERT_TRUE(FramesUntilTrue([&] { return slot_->GetMoveProc() == &EffectBeginWaitStep; }));
    auto* w = dynamic_cast<TWork_CEffectCandle*>(slot_->GetWork());
    Ticks(20);
    EXPECT_FALSE(IsTaskVisible(slot_));  // never begun: nothing drawn, the sheets kept
    EXPECT_NE(w->sheetA, nullptr);
    EXPECT_EQ(At(Screen(), 300, 180), transtest::PictureA(300, 180) & 0xFFFFFF);
    row->begin(slot_);
    Frame(17);
    EXPECT_EQ(w->flames[3].x, 490.0f);
    EXPECT_EQ(w->flames[3].y, 323.0f);
    auto s = Screen();
    EXPECT_EQ(At(s, 230 + 75, 123 + 66), 0xFF0000u);   // flame 0 from sheet A
    EXPECT_EQ(At(s, 160 + 90, 312 + 60), 0x0000FFu);   // flame 2 from sheet B
    EXPECT_EQ(At(s, 100, 60), transtest::PictureA(100, 60) & 0xFFFFFF);
    EXPECT_EQ(TWork_CEffectCandle::FlameFrame(w->flames[0]), 0);
    Ticks(4);
    EXPECT_EQ(TWork_CEffectCandle::FlameFrame(w->flames[0]), 2);
    EXPECT_EQ(TWork_CEffectCandle::FlameFrame(w->flames[1]), 5);
    // 116 ticks are 29 steps for flame 1, which changes every 4 ticks: 5 + 29 = 34 and 34 % 30 =
    // 4. Flame 0 is faster, with two frames in the 4 ticks above.
    Ticks(4 * 29);  // flame 1 has 30 frames: round again
    EXPECT_EQ(TWork_CEffectCandle::FlameFrame(w->flames[1]), 4);

    row->fadeOut(slot_, 1000);
    // 1000 comes out as 60 ticks. The fade counts ticks and not elapsed time: 59 frames of 17 ms
    // are already 1003 ms, yet it is not over.
    Ticks(59);
    EXPECT_FALSE(row->isFadedOut(slot_));
    Ticks(1);
    EXPECT_TRUE(row->isFadedOut(slot_));
    s = Screen();
    EXPECT_EQ(At(s, 230 + 75, 123 + 66), transtest::PictureA(305, 189) & 0xFFFFFF);
}

TEST_F(LeafEffects, CherryPetalsRunAsEnvironmentKindThree) {
    const SEnvironmentEffect* row = FindEnvironmentEffect(3);
    ASSERT_EQ(row->kind, 3u);
    ASSERT_NE(row->start, nullptr);
    EXPECT_EQ(row->restore, nullptr);
    EXPECT_EQ(row->save, nullptr);
    ASSERT_EQ(row->start(&slot_, scene_), S_OK);
    // Begun straight after the start, before the sheet is loaded, so the begin flag has to be kept
    // until the load is done.
    row->begin(slot_);
    ASSERT_TRUE(FramesUntilShown());
    auto* w = dynamic_cast<TWork_CEffectCherry*>(slot_->GetWork());
    ASSERT_NE(w, nullptr);
    Ticks(120);
    // The bottom is noticed at the step after it is crossed, so y may run a few pixels past it;
    // 620 leaves room for that.
    for (const CCherryFactor& p : w->petals) {
        ASSERT_GE(p.kind, 1);
        ASSERT_LE(p.kind, 5);
        ASSERT_LT(p.y, 620.0f);
    }
    row->fadeOut(slot_, 500);
    Ticks(30);
    EXPECT_TRUE(row->isFadedOut(slot_));
    EXPECT_EQ(FindEnvironmentEffect(10)->kind, 10u);
}

}  // namespace
