/*
 * Checks the battle from its plain rules up to whole fights. The rules and the mark trail are
 * called directly, while the fights run as tasks in an object scene whose picture sheets are
 * painted here, so no game art is needed. Time comes from a fake clock: Step moves it, lets the
 * effect timer take the frame and then runs the scene. Clicks reach the battle through the
 * keyboard state and the cursor position. The battle reports through the fixture's result_ and
 * clears its fade_, so both must outlive the task.
 */
#include "Game/Battle5829/Battle5829.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <string>

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/ObjectCommands.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/dx/SurfacePng.h"
#include "Game/Battle5829/Battle5829Enemy.h"
#include "Game/Battle5829/Battle5829Screen.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "tests/Common/AdvObject/ObjectSceneFixture.h"
#include "tools/qarc/QarcWriter.h"

namespace {

constexpr double kPi = 3.14159265358979;
// Vertex angles in degrees, in stroke order: each is 144 degrees back from the one before (modulo
// 360), so a stroke skips a vertex. Screen y grows downwards, which puts -90 at the top: (400,
// 100) for r = 200.
constexpr int kCycle[5] = {-90, 126, -18, -162, 54};

// Six marks from vertex `start` in direction `dir`, at distance r and `offset` degrees off each vertex.
void Figure(float (&m)[6][2], int start, int dir, double r, double offset = 0) {
    // Five vertices but six marks: k = 5 lands on the start again and closes the figure.
    for (int k = 0; k < 6; ++k) {
        // The remainder of a negative number is negative in C++, hence the added 5. For start 3,
        // dir -1 and k = 5: -2 % 5 is -2, plus 5 gives 3, the start.
        const int v = kCycle[((start + dir * k) % 5 + 5) % 5];
        const double a = (v + offset) * kPi / 180;
        m[k][0] = static_cast<float>(400 + r * std::cos(a));
        m[k][1] = static_cast<float>(300 + r * std::sin(a));
    }
}

TEST(BattleRules, TheTimeStepOfATimeLimit) {
    struct Case {
        LONG ms, step;
    } const cases[] = {
        {10000, 120},     // 600 frames: a full gauge lasts 600 ticks
        {1000, 1200},     // 60 frames
        {9, 72000},       // one frame
        {8, 72000},       // no frame: at least one, never a division by zero
        {0, 72000},       //
        {-5, 72000},      //
        {INT_MAX, 1},     // no overflow, a workable step
    };
    // At 60 frames a second 9 ms is 0.54 of a frame and 8 ms is 0.48, yet both must give the whole
    // gauge in one step. For INT_MAX a plain division would give 0, and the time would never run
    // down.
    for (const Case& c : cases) EXPECT_EQ(BattleTimeStep(c.ms), c.step) << c.ms;
    EXPECT_EQ(kBattleFullTime / BattleTimeStep(10000), 600);
}

TEST(BattleRules, APentagramFromAnyVertexEitherWayWithinItsWindows) {
    struct Case {
        const char* what;
        // Index into kCycle of the first mark, and 1 or -1 for the way round.
        int start, dir;
        // Distance from (400, 300) in pixels, and a turn in degrees applied to all six marks. The
        // cases bracket the limits: 143.5 and 267.5 pass where 142.5 and 268.5 fail, and 17
        // degrees passes where 19 fails.
        double r, offset;
        bool pentagram;
    } const cases[] = {
        {"from the top, clockwise", 0, 1, 200, 0, true},
        {"from the lower left, the other way", 3, -1, 200, 0, true},
        {"nearest edge of the ring", 2, 1, 143.5, 17, true},
        {"farthest edge of the ring", 4, -1, 267.5, -17, true},
        {"too near", 0, 1, 142.5, 0, false},
        {"too far", 0, 1, 268.5, 0, false},
        {"outside the angle window", 1, 1, 200, 19, false},
    };
    for (const Case& c : cases) {
        float m[6][2];
        Figure(m, c.start, c.dir, c.r, c.offset);
        EXPECT_EQ(IsPentagram(m), c.pentagram) << c.what;
    }
    float m[6][2];
    Figure(m, 0, 1, 200);
    // The same six points remain, only the third and fourth trade places.
    std::swap(m[2], m[3]);
    EXPECT_FALSE(IsPentagram(m)) << "the stroke order counts";
    Figure(m, 0, 1, 200);
    m[5][0] = 400;  // the sixth point must come back to the first vertex
    m[5][1] = 300 + 200;
    // (400, 500) has the right distance of 200 but lies at 90 degrees, 36 away from the nearest
    // vertices at 54 and 126.
    EXPECT_FALSE(IsPentagram(m));
}

TEST(BattleRules, EnemyTableRowsAndHitBoxEdges) {
    EXPECT_EQ(GetBattleEnemyType(-1), nullptr);
    EXPECT_EQ(GetBattleEnemyType(4), nullptr);
    ASSERT_NE(GetBattleEnemyType(0), nullptr);
    EXPECT_EQ(GetBattleEnemyType(0)->extraImageCount, 2);
    EXPECT_STREQ(GetBattleEnemyType(0)->extraImageNames[1], "m_enemy012b.png");
    EXPECT_FLOAT_EQ(GetBattleEnemyType(2)->timeFactor, 1.25f);
    // A valid row may have a null notify; it does not mean that the row is missing.
    EXPECT_EQ(GetBattleEnemyType(3)->notify, nullptr);
    // The span is half open: from 10 with length 5 it covers 10 to 14, so 15 is already outside
    // and so is 9.
    EXPECT_TRUE(IsWithinDuration(10, 10, 5));
    EXPECT_TRUE(IsWithinDuration(14, 10, 5));
    EXPECT_FALSE(IsWithinDuration(15, 10, 5));
    EXPECT_FALSE(IsWithinDuration(9, 10, 5));
}

TEST(BattleMarks, TrailEveryEighthTickNeverOverALivePointAndMarksClearAtOnce) {
    TWork_CBattle5829Light w;
    int added = 0;
    for (int t = 0; t < 64; ++t) {
        // A changed trailIndex is the sign that the point was taken. With one call per tick,
        // points enter at ticks 0, 8 and so on up to 56.
        const LONG before = w.trailIndex;
        w.AddTrailPoint(static_cast<float>(t), 0);
        if (w.trailIndex != before) ++added;
        w.Tick();
    }
    EXPECT_EQ(added, 8);
    EXPECT_FALSE(w.trail[0].active) << "a point lives 30 ticks";
    EXPECT_TRUE(w.trail[7].active);
    // Point 7 entered at tick 56 and has lived through 8 ticks, at 1.5 pixels each: 12.
    EXPECT_FLOAT_EQ(w.trail[7].y, 8 * 1.5f) << "and drifts down";
    for (int i = 0; i < 39; ++i) w.trail[i].active = true;
    w.trailIndex = 0;
    // 64 is a multiple of 8, so a point is due by the tick count and only the live slot can refuse
    // it.
    w.tickCounter = 64;
    w.AddTrailPoint(1, 1);
    EXPECT_EQ(w.trailIndex, 0) << "the ring slot is still animating";

    for (int i = 0; i < 6; ++i) w.AddMark(static_cast<float>(i), 0);
    EXPECT_EQ(w.markCount, 6);
    // A seventh mark is ignored: six make a figure.
    w.AddMark(9, 9);
    EXPECT_EQ(w.markCount, 6);
    w.ClearMarks();
    EXPECT_EQ(w.markCount, 0);
    for (const SBattleSpot& s : w.marks) EXPECT_FALSE(s.active);
}

int Red(SEncodePixel* p, void*) {
    p->pixel[0] = 255;
    p->pixel[1] = p->pixel[2] = 40;
    p->pixel[3] = 255;
    return 0;
}
// The sheet: every element a colour of its own, drawn where the battle cuts it.
int Sheet(SEncodePixel* p, void*) {
    // The regions do not overlap, and whatever lies outside them keeps alpha 0. Moving one means
    // matching the rectangles the battle cuts from this sheet.
    const DWORD x = p->x, y = p->y;
    BYTE r = 0, g = 0, b = 0, a = 0;
    // The comma makes both assignments the body of the if, here and in the lines below; a
    // semicolon in its place would set the alpha for every pixel.
    if (y >= 533 && y < 663 && x < 751) r = g = b = 160, a = 255;             // the gauge frame
    if (y >= 666 && y < 684 && x < 621) r = 60, g = 60, b = 200, a = 255;     // strip
    if (y >= 688 && y < 706 && x < 621) r = 250, g = 200, b = 40, a = 255;    // bar
    if (x < 451 && y < 451) {                                                  // the circle: a ring
        const double dx = x - 225.0, dy = y - 225.0, d = std::sqrt(dx * dx + dy * dy);
        if (d > 200 && d < 224) r = 120, g = 200, b = 255, a = 255;
    }
    if (x >= 453 && x < 973 && y < 531) {                                      // the spell: a disc
        const double dx = x - 713.0, dy = y - 266.0;
        if (dx * dx + dy * dy < 250.0 * 250.0) r = 255, g = 240, b = 200, a = 200;
    }
    if (y >= 453 && y < 493 && x < 125) r = g = b = 255, a = 255;             // cursor, mark, trail
    if (y >= 533 && y < 655 && x >= 753) r = 255, g = 80, b = 80, a = 255;    // target
    p->pixel[0] = r;
    p->pixel[1] = g;
    p->pixel[2] = b;
    p->pixel[3] = a;
    return 0;
}

// Milliseconds of the fake clock. It is not reset between tests, so a fixture starts at whatever
// time the last one left.
DWORD g_Now = 0;
DWORD FakeClock() { return g_Now; }

class Battle : public advtest::ObjectScene {
protected:
    void SetUp() override {
        ObjectScene::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so this one has to
        // stop by itself.
        if (HasFatalFailure()) return;
        SetEffectFrameTimer(&timer_);
        CQarcWriter sheets;
        ASSERT_TRUE(sheets.Add("SP_000.png", imagetest::EncodePng(1024, 1024, 6, Sheet)));
        ASSERT_TRUE(sheets.Add("M_SP3.png", imagetest::EncodePng(512, 512, 6, Red)));
        Write("tq5829.bin", sheets.BuildSingle());
        ASSERT_EQ(AdvObject::CreateAdvObjectEx(&AdvObject::GlobalManager(), 1, 1, 0, 0, 0), S_OK);
        for (AdvObject::CObject* o : AdvObject::GlobalManager().Objects()) {
            ASSERT_EQ(o->RefreshImage(), S_OK);
            // Blocks until the picture is loaded, so no test starts on a scene that is still
            // loading.
            ASSERT_EQ(o->WaitImageLoad(true), S_OK);
        }
        g_ScreenViewport = SScreenViewport{0, 0, 800, 600, 1, 1};
        MainInput().ClearAssignments();
        MainInput().Assign(0x1, 0, VK_LBUTTON);
        MainInput().Assign(0x2, 0, VK_RBUTTON);
        MainInput().Assign(0x80, 0, VK_RETURN);
        Release();
        // The script has faded the screen out with the adventure's fade task.
        ASSERT_EQ(StartFade(&fade_, harness_->Task(), 10, 0, 0, 0, 40, 0x0600270F), S_OK);
    }
    void TearDown() override {
        // The battle may already have killed the fade task and set fade_ to null, which is why
        // each pointer is checked. The frame after the kills runs while the effect timer is still
        // set, since timer_ goes away with the fixture.
        if (battle_) KillTask(battle_);
        if (fade_) KillTask(fade_);
        Step(16);
        MainInput().ClearAssignments();
        SetEffectFrameTimer(nullptr);
        ObjectScene::TearDown();
    }
    void Release() {
        BYTE keys[256] = {};
        SetKeyboardState(keys);
    }
    TWork_CBattle5829* Work() { return battle_ ? dynamic_cast<TWork_CBattle5829*>(battle_->GetWork()) : nullptr; }
    void Start(LONG lives, LONG type, LONG timeLimitMs) {
        ASSERT_EQ(CreateBattleTask(&battle_, harness_->Task(), &fade_, &result_, lives, type, 0,
                                   BattleTimeStep(timeLimitMs)),
                  S_OK);
        // result_ starts at 99, so -1 here shows that creating the task has written it. It stays
        // -1 until the battle is decided.
        EXPECT_EQ(result_, -1);
        for (int i = 0; i < 500 && battle_->GetMoveProc() != BattleRunStep; ++i) {
            Step(17);
            // The fake clock lets no real time pass, and the loading needs some. The loop is
            // bounded so that a stuck load fails the test instead of hanging it.
            Sleep(1);
        }
        ASSERT_EQ(battle_->GetMoveProc(), BattleRunStep) << "loaded and faded in";
        EXPECT_EQ(fade_, nullptr) << "the fade task is killed once the fade-in is over";
    }
    // One frame of `ms` on the effect clock.
    void Step(DWORD ms) {
        // The clock must move before the timer reads it, and the timer must step before the scene
        // uses its periods. Step(0) therefore draws a frame without time passing.
        g_Now += ms;
        timer_.MarkFrameEnd();
        timer_.Step();
        harness_->Step(ms);
    }
    void Ticks(int n) {
        // 17 ms is just over one period at 60 a second.
        for (int i = 0; i < n; ++i) Step(17);
    }
    // A left click at (x, y): pressed for one frame, released the next.
    void Click(int x, int y, DWORD frameMs = 17) {
        // Position and key are set before the frame that reads them. The released frame afterwards
        // makes the next Click count as a new press.
        SetCursorPos(x, y);
        BYTE keys[256] = {};
        keys[VK_LBUTTON] = 0x80;
        SetKeyboardState(keys);
        Step(frameMs);
        Release();
        Step(17);
    }
    void DrawFigure(int start, int ticksBetween = 2) {
        float m[6][2];
        Figure(m, start, 1, 200);
        for (auto& p : m) {
            // Vertices rarely fall on whole pixels: the one at 54 degrees, (517.56, 461.76), is
            // clicked at (518, 462).
            Click(static_cast<int>(std::lround(p[0])), static_cast<int>(std::lround(p[1])));
            Ticks(ticksBetween);
        }
    }
    void SavePng(const char* name) {
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(g_Graphics.GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
        const std::string path = tqwin::ToWindowsPath(std::filesystem::absolute(name).string());
        EXPECT_EQ(SaveRenderTargetAsPng(path.c_str(), back), S_OK);
        back->Release();
    }
    DWORD Pixel(int x, int y) {
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(g_Graphics.GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
        // Drops the alpha byte, so that results compare as plain RRGGBB.
        const DWORD p = tqd3d::ReadPixel(back, x, y) & 0xFFFFFF;
        back->Release();
        return p;
    }

    CFrameTimer timer_{FakeClock};
    CTaskInfo* battle_ = nullptr;
    CTaskInfo* fade_ = nullptr;
    LONG result_ = 99;
};

TEST_F(Battle, AnEnemyTypeOutsideTheTableIsRefused) {
    LONG result = 7;
    EXPECT_EQ(CreateBattleTask(&battle_, harness_->Task(), &fade_, &result, 4, 4, 0, 120), E_INVALIDARG);
    EXPECT_EQ(CreateBattleTask(&battle_, harness_->Task(), &fade_, &result, 4, -1, 0, 120), E_INVALIDARG);
    EXPECT_EQ(battle_, nullptr);
    // A refusal leaves the caller's result as it was, and no task is created.
    EXPECT_EQ(result, 7);
}

TEST_F(Battle, ThreeTargetsDestroyedByThreeSpellsWinTheBattle) {
    Start(4, 3, 10000);
    TWork_CBattle5829* w = Work();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->livesLeft, 4);
    EXPECT_EQ(w->timeStep, 120);
    // Targets 0, 1 and 2 in turn, each a click inside its box then a pentagram.
    const POINT targets[3] = {{300, 300}, {480, 300}, {660, 300}};
    for (int n = 0; n < 3; ++n) {
        Click(targets[n].x, targets[n].y);
        EXPECT_EQ(w->subStep, StepCircleOpening) << n;
        EXPECT_EQ(w->targetX, targets[n].x);
        Ticks(20);
        EXPECT_EQ(w->subStep, StepFirstMark) << n;
        // Each round starts from another vertex, so the figure is accepted from more than the top.
        DrawFigure(n);
        if (n == 0) {
            EXPECT_EQ(w->subStep, StepSpellFlight);
            Ticks(6);
            Step(0);
            SavePng("BattleSpells.png");
        }
        // The third hit decides the battle, so there is no return to the aim to wait for.
        if (n == 2) break;
        const LONG before = w->timeLeft;
        for (int i = 0; i < 300 && w->subStep != StepAim; ++i) Ticks(1);
        EXPECT_EQ(w->subStep, StepAim) << n;
        EXPECT_GT(w->timeLeft, before) << "a hit refills the time";
        EXPECT_EQ(result_, -1);
    }
    for (int i = 0; i < 300 && result_ == -1; ++i) Ticks(1);
    EXPECT_EQ(result_, 1);
    // Three stages follow one another: the result is set, then the screen is all white (finished),
    // then the effect is over (done).
    EXPECT_FALSE(IsBattleEffectFinished(battle_)) << "decided before the screen is white";
    Ticks(40);
    EXPECT_TRUE(IsBattleEffectFinished(battle_)) << "all white";
    EXPECT_FALSE(IsBattleEffectDone(battle_));
    Ticks(140);
    EXPECT_TRUE(IsBattleEffectDone(battle_));
    EXPECT_EQ(result_, 1);
}

TEST_F(Battle, TheFigureOnScreenAndTwoPeriodsOfOneFrameTakeOneClick) {
    Start(4, 3, 10000);
    TWork_CBattle5829* w = Work();
    Click(480, 300);
    Ticks(20);
    ASSERT_EQ(w->subStep, StepFirstMark);
    // One frame of two periods with a click: the second period sees no new press.
    Click(400, 100, 34);
    EXPECT_EQ(GetBattleMarkCount(w->marksTask), 1);
    EXPECT_EQ(w->subStep, StepFigure);
    float m[6][2];
    Figure(m, 0, 1, 200);
    for (int k = 1; k < 4; ++k) Click(static_cast<int>(m[k][0]), static_cast<int>(m[k][1]));
    // Moves the pointer to the fifth vertex without pressing, so the mark count stays at 4.
    SetCursorPos(static_cast<int>(m[4][0]), static_cast<int>(m[4][1]));
    Ticks(3);
    Step(0);
    SavePng("BattleFigure.png");
    EXPECT_EQ(GetBattleMarkCount(w->marksTask), 4);
    // A wrong sixth point: marks cleared, time not refilled, the aim again.
    Click(static_cast<int>(m[4][0]), static_cast<int>(m[4][1]));
    const LONG time = w->timeLeft;
    // About 320 pixels from the centre, outside the ring and far from the first vertex, so the six
    // marks are no pentagram.
    Click(600, 550);
    EXPECT_EQ(GetBattleMarkCount(w->marksTask), 0);
    EXPECT_EQ(w->subStep, StepAim);
    EXPECT_LE(w->timeLeft, time);
}

TEST_F(Battle, TimeRunningOutLosesALifeAtEachAttackUntilNoneIsLeft) {
    // BattleTimeStep(9) is 72000, the whole gauge, so a single tick uses it up.
    Start(2, 3, 9);  // one tick of time
    TWork_CBattle5829* w = Work();
    for (int i = 0; i < 400 && result_ == -1; ++i) Step(17);
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(w->livesLeft, 0);
    EXPECT_FALSE(IsBattleEffectFinished(battle_));
    Ticks(200);
    EXPECT_TRUE(IsBattleEffectDone(battle_));
    EXPECT_EQ(result_, 0) << "never -1 once decided";
}

TEST_F(Battle, AShakeOfSevenFillsTheLeftColumnsFromThePicturesOwnEdge) {
    Start(4, 3, 10000);
    TWork_CBattle5829* w = Work();
    SetBattleBGShake(w->backdropTask, 7, 0);
    // The enemy is stopped and everything in front of the backdrop hidden, so that the pixels read
    // below are the backdrop's own.
    DeactivateTask(w->enemyTask);
    HideTask(w->enemyTask);
    HideTask(battle_);
    HideTask(w->marksTask);
    Step(0);
    SavePng("BattleBackdropShake.png");
    // With a shift of 7, screen column 7 shows picture column 0 and column 400 shows 393. Columns
    // 0 to 6 would be left bare and show the picture's own columns 0 to 6.
    for (int y : {10, 300})
        for (auto [screenX, pictureX] : {std::pair{0, 0}, std::pair{6, 6}, std::pair{7, 0}, std::pair{400, 393}})
            EXPECT_EQ(Pixel(screenX, y), advtest::BgPixel(pictureX, y) & 0xFFFFFF) << screenX << "," << y;
    SetBattleBGLevel(w->backdropTask, 0);
    Step(0);
    // The mask keeps green and blue, which must both be 0.
    EXPECT_EQ(Pixel(400, 300) & 0x00FFFF, 0u) << "level 0 leaves only red";
}

}  // namespace
