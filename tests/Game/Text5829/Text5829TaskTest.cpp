// The text task's reveal against the frame clock, its stops and clears, the skip to the next stop,
// the page and ruby placement in the texture and on the screen, and its limits.
#include "tests/Game/Text5829/Text5829Fixture.h"

#include <vector>

namespace {

using namespace text5829test;

class TextTask : public TextTaskWorld {};

TEST_F(TextTask, RevealShowsAtMostOneCharacterAFrameUnlessTheSpeedIs0) {
    // The first character shows when the reveal starts; each next one once its time has run out
    // in a frame, timed from that frame. Speed 0 shows all of them at once.
    struct Case {
        DWORD speed;
        DWORD frameMs;
        std::vector<DWORD> shown;  // after frames 0, 1, 2, ...
    };
    const Case cases[] = {
        {0, 16, {5}},
        {16, 16, {1, 2, 3, 4, 5}},
        {50, 16, {1, 1, 1, 1, 2, 2, 2, 2, 3}},
        {5, 16, {1, 2, 3, 4, 5}},     // faster than the frames: one a frame
        {16, 100, {1, 2, 3, 4, 5}},   // a long frame does not show a burst
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        g_GameSystemInf.SetTextSpeed(c.speed);
        MakeTask();
        ASSERT_EQ(SetText5829Block(task_, MakeBlock({T("あいうえお"), V(k5829ClickWait)})), S_OK);
        ASSERT_EQ(StartText5829Reveal(task_), S_OK);
        for (DWORD shown : c.shown) {
            Frame(c.frameMs);
            EXPECT_EQ(Work()->page.Column(), shown);
        }
        // The last character's time runs out before the stop is reached.
        for (int i = 0; i < 40 && !IsText5829Waiting(task_); ++i) Frame(c.frameMs);
        EXPECT_EQ(Work()->state, k5829AtStop);
        EXPECT_EQ(Work()->page.Column(), 5u);
        KillTask(task_);
        Frame(0);
        task_ = nullptr;
    }
}

// A value item of code 1 and a fade range without its closing code are invalid data.
TEST_F(TextTask, InvalidItemsFailTheReveal) {
    g_GameSystemInf.SetTextSpeed(0);
    for (int c = 0; c < 2; ++c) {
        MakeTask();
        auto block = c == 0 ? MakeBlock({T("a"), V(1)}) : MakeBlock({T("a"), V(k5829FadeRange), T("bc"), V(k5829ClickWait)});
        ASSERT_EQ(SetText5829Block(task_, std::move(block)), S_OK);
        Work()->state = k5829Revealing;
        EXPECT_EQ(Work()->NextItem(), static_cast<HRESULT>(0x8007000D));
        KillTask(task_);
        Frame(0);
        task_ = nullptr;
    }
}

TEST_F(TextTask, ClickWaitStopsAndTheClickGoesOnOrClearsThePage) {
    g_GameSystemInf.SetTextSpeed(0);
    MakeTask();
    ASSERT_EQ(SetText5829Block(task_, MakeBlock({T("ab"), V(k5829ClickWait), T("cd")})), S_OK);
    ASSERT_EQ(StartText5829Reveal(task_), S_OK);
    Frame();
    TWork_CText5829* w = Work();
    EXPECT_EQ(w->state, k5829AtStop);
    EXPECT_EQ(w->stopKind, 1u);
    EXPECT_EQ(w->page.Column(), 2u);
    EXPECT_TRUE(IsText5829Waiting(task_));
    // A block offered while the task is not idle stays out.
    EXPECT_EQ(SetText5829Block(task_, MakeBlock({T("x")})), S_FALSE);
    EXPECT_EQ(w->blocks.size(), 1u);

    ASSERT_EQ(ShowText5829Indicator(task_), S_OK);
    EXPECT_TRUE(w->indicatorShown);
    EXPECT_TRUE(IsTaskVisible(w->indicator));
    ASSERT_EQ(FinishText5829Stop(task_), S_OK);
    EXPECT_FALSE(IsTaskVisible(w->indicator));
    EXPECT_EQ(w->state, k5829MoreItems);
    ASSERT_EQ(ContinueText5829(task_), S_OK);
    EXPECT_EQ(w->state, k5829Idle);
    ASSERT_EQ(StartText5829Reveal(task_), S_OK);
    Frame();
    EXPECT_EQ(w->state, k5829AtEnd);
    EXPECT_EQ(w->page.Count(), 3u);  // "ab" stayed on the page
    EXPECT_EQ(w->page.Column(), 4u);

    // The end of the items clears the page after the click; 0x1B02 does so at its stop.
    ASSERT_EQ(FinishText5829Stop(task_), S_OK);
    ASSERT_EQ(ContinueText5829(task_), S_OK);
    EXPECT_EQ(w->page.Count(), 0u);
    ASSERT_EQ(SetText5829Block(task_, MakeBlock({T("あ"), V(k5829ClickClear), T("い")})), S_OK);
    ASSERT_EQ(StartText5829Reveal(task_), S_OK);
    Frame();
    EXPECT_EQ(w->stopKind, 2u);
    ASSERT_EQ(FinishText5829Stop(task_), S_OK);
    ASSERT_EQ(ContinueText5829(task_), S_OK);
    EXPECT_EQ(w->page.Count(), 0u);
    EXPECT_EQ(w->page.Line(), 0u);
    EXPECT_EQ(w->textCursor.x, 0);
    EXPECT_EQ(w->textCursor.y, 0);
    EXPECT_EQ(w->rubyCursor.x, 0);
    EXPECT_EQ(w->rubyCursor.y, k5829RubyTop);
}

TEST_F(TextTask, TimedWaitAndFadeRange) {
    g_GameSystemInf.SetTextSpeed(0);
    MakeTask();
    // 60 frames at 60 per second: 1000 ms.
    ASSERT_EQ(SetText5829Block(task_, MakeBlock({T("a"), V(k5829TimedWait, 60), T("b"), V(k5829FadeRange), T("cde"),
                                                 V(k5829FadeRange), V(k5829ClickWait)})),
              S_OK);
    ASSERT_EQ(StartText5829Reveal(task_), S_OK);
    TWork_CText5829* w = Work();
    Frame(16);  // "a", and the wait begins
    EXPECT_EQ(w->page.Column(), 1u);
    for (int i = 0; i < 62; ++i) Frame(16);
    EXPECT_EQ(w->page.Column(), 1u);  // 992 ms into the wait
    Frame(16);
    EXPECT_EQ(w->page.Column(), 2u);  // 1008 ms: the wait is over, the range has begun
    EXPECT_TRUE(w->rangeActive);
    EXPECT_EQ(w->rangeItems, 2u);
    EXPECT_EQ(w->rangeAlpha, 0);
    // The frame clock counts at most 100 ms a frame.
    for (int i = 0; i < 10; ++i) Frame(100);
    EXPECT_NEAR(w->rangeAlpha, 128, 2);  // about half of 2000 ms
    for (int i = 0; i < 10; ++i) Frame(100);
    EXPECT_FALSE(w->rangeActive);
    EXPECT_EQ(w->state, k5829AtStop);
    EXPECT_EQ(w->page.Column(), 5u);
}

TEST_F(TextTask, SkippingShowsEverythingUpToTheNextStopAtOnce) {
    g_GameSystemInf.SetTextSpeed(100);
    MakeTask();
    ASSERT_EQ(SetText5829Block(task_, MakeBlock({T("ab"), V(k5829NewLine), T("c"), V(k5829TimedWait, 600),
                                                 V(k5829ShowRange), T("d"), V(k5829ShowRange), V(k5829ClickWait2),
                                                 T("e")})),
              S_OK);
    ASSERT_EQ(StartText5829Reveal(task_), S_OK);
    Frame();
    TWork_CText5829* w = Work();
    EXPECT_EQ(w->page.Column(), 1u);
    ASSERT_EQ(AdvanceText5829(task_), S_OK);
    EXPECT_EQ(w->state, k5829AtStop);
    EXPECT_EQ(w->stopKind, 3u);
    EXPECT_EQ(w->page.Current(), 7u);
    EXPECT_EQ(w->page.Line(), 1u);
    EXPECT_EQ(w->page.Column(), 2u);
    EXPECT_EQ(w->page.MarkLine(), 1u);
    EXPECT_EQ(w->page.MarkColumn(), 2u);
    // The indicator follows the mark: 136 + 24 x 2 + 10, 100 + 40 x 1 + 12.
    ASSERT_EQ(ShowText5829Indicator(task_), S_OK);
    EXPECT_EQ(w->indicator ? GetTaskMovePriority(w->indicator) : 0u, k5829StateMovePriority);
}

TEST_F(TextTask, SkipToStopCountsLinesAndColumns) {
    MakeTask();
    ASSERT_EQ(SetText5829Block(task_, MakeBlock({T("ab"), V(k5829NewLine), T("c"), V(k5829ClickWait)})), S_OK);
    CText5829& page = Work()->page;
    EXPECT_EQ(page.SkipToStop(), k5829ClickWait);
    EXPECT_EQ(page.Current(), 3u);
    EXPECT_EQ(page.Line(), 1u);
    EXPECT_EQ(page.Column(), 1u);
}

TEST_F(TextTask, RubyOffsetsOverTheirBaseCharacters) {
    // P = 24, p = 8: the Part's three placements.
    struct Case {
        const char* ruby;
        DWORD base;
        std::vector<std::pair<DWORD, LONG>> columnOffset;
    };
    const Case cases[] = {
        {"あい", 1, {{3, 2}, {3, 14}}},
        {"あいうえ", 1, {{3, -4}, {3, 4}, {3, 12}, {3, 20}}},
        {"あい", 2, {{3, 8}, {4, 8}}},
    };
    MakeTask();
    TWork_CText5829* w = Work();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ruby);
        w->ruby.Reset();
        POINT cursor{0, k5829RubyTop};
        SIZE size{};
        CGdiFont font;
        ASSERT_TRUE(font.Create(8, k5829FaceName, 0));
        const SGlyphStyle style = Text5829RubyStyle();
        ASSERT_EQ(w->ruby.Add(&w->texture, &cursor, &size, std::span(reinterpret_cast<const BYTE*>(c.ruby), std::strlen(c.ruby)),
                              0, 3, c.base, 24, font.GetFont(), nullptr, &style),
                  S_OK);
        ASSERT_EQ(w->ruby.Count(), c.columnOffset.size());
        for (DWORD i = 0; i < w->ruby.Count(); ++i) {
            EXPECT_EQ(w->ruby.Entry(i).column, c.columnOffset[i].first);
            EXPECT_EQ(w->ruby.Entry(i).offsetX, c.columnOffset[i].second);
            EXPECT_EQ(w->ruby.Entry(i).offsetY, -8);
        }
        // 8-pixel double-byte cells give 6-pixel bodies, side by side in the texture.
        EXPECT_EQ(size.cx, static_cast<LONG>(6 * c.columnOffset.size()));
    }
}

TEST_F(TextTask, PageAndRubyRowsInTheTexture) {
    g_GameSystemInf.SetTextSpeed(0);
    MakeTask();
    auto block = MakeBlock({T("あい"), T("う"), V(k5829NewLine), T("え"), V(k5829ClickWait)});
    // Two ruby entries on line 0 share a row; the one on line 1 starts a row below the taller.
    block->ruby = {{0, 0, 1, 0, "あい"}, {0, 2, 1, 0, "う"}, {1, 0, 1, 0, "え"}};
    ASSERT_EQ(SetText5829Block(task_, std::move(block)), S_OK);
    TWork_CText5829* w = Work();
    const CText5829& page = w->page;
    ASSERT_EQ(page.Count(), 5u);
    // 24-pixel font: bodies 22 x 18; runs follow each other along the row, a new line starts a row
    // below the tallest image.
    EXPECT_EQ(page.Item(0).texX, 0);
    EXPECT_EQ(page.Item(1).texX, 44);
    EXPECT_EQ(page.Item(3).texX, 0);
    EXPECT_EQ(page.Item(3).texY, 18);
    EXPECT_EQ(w->textCursor.x, 22);
    EXPECT_EQ(w->ruby.Entry(0).texX, 0);
    EXPECT_EQ(w->ruby.Entry(0).texY, k5829RubyTop);
    EXPECT_EQ(w->ruby.Entry(2).texX, 12);
    EXPECT_EQ(w->ruby.Entry(3).texX, 0);
    EXPECT_EQ(w->ruby.Entry(3).texY, k5829RubyTop + 6);

    // Drawn at (136, 100) with 24-pixel cells and 40-pixel lines; ruby appears with its base.
    ASSERT_EQ(StartText5829Reveal(task_), S_OK);
    Frame();
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(g_Graphics.GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
    const auto lit = [&](int x, int y) { return (tqd3d::ReadPixel(back, x, y) & 0xFFFFFF) != 0; };
    // Ink of the k-th cell of line l: x 137 + 24k .. 158 + 24k, y 100 + 40l + ascent offsets.
    EXPECT_TRUE(lit(137 + 5, 100 + 5));
    EXPECT_TRUE(lit(137 + 24 * 2 + 5, 100 + 5));
    EXPECT_FALSE(lit(137 + 24 * 3 + 5, 100 + 5));
    EXPECT_TRUE(lit(137 + 5, 140 + 5));
    // The ruby "ab" over the first cell: 6-pixel bodies at x offsets 2 and 14, 8 pixels up.
    EXPECT_TRUE(lit(136 + 2 + 1 + 2, 100 - 8 + 2));
    EXPECT_TRUE(lit(136 + 14 + 1 + 2, 100 - 8 + 2));
    back->Release();
}

TEST_F(TextTask, LimitsAreRefusedAndNothingIsWrittenOutsideTheTexture) {
    g_GameSystemInf.SetTextSpeed(0);
    MakeTask();
    TWork_CText5829* w = Work();
    // 20 blocks a page; the 21st is refused and the page stays as it was.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(SetText5829Block(task_, MakeBlock({T("a")})), S_OK);
    EXPECT_EQ(SetText5829Block(task_, MakeBlock({T("a")})), E_OUTOFMEMORY);
    EXPECT_EQ(w->blocks.size(), 20u);
    EXPECT_EQ(w->page.Count(), 20u);
    ASSERT_EQ(ClearText5829(task_), S_OK);
    // 70 items a page.
    std::unique_ptr<S5829Block> many = std::make_unique<S5829Block>();
    many->items.resize(71, S5829BlockItem{k5829ValueItem, k5829NewLine, 0, {}});
    EXPECT_EQ(SetText5829Block(task_, std::move(many)), E_OUTOFMEMORY);
    ASSERT_EQ(ClearText5829(task_), S_OK);
    // A row of 50 cells is 1100 pixels: the images past 1024 are neither written nor drawn.
    std::string wide;
    for (int i = 0; i < 50; ++i) wide += "あ";
    ASSERT_EQ(SetText5829Block(task_, MakeBlock({T(wide.c_str())})), S_OK);
    const CSimpleTextEx& pool = w->page.Pool();
    ASSERT_EQ(pool.Used(), 50u);
    EXPECT_TRUE(pool.Image(45)->placed);   // 45 x 22 + 22 = 1012
    EXPECT_FALSE(pool.Image(46)->placed);  // would end at 1034
    ASSERT_EQ(StartText5829Reveal(task_), S_OK);
    Frame();
    // Ruby text over 128 bytes is refused.
    ASSERT_EQ(ClearText5829(task_), S_OK);
    auto longRuby = MakeBlock({T("a")});
    longRuby->ruby = {{0, 0, 1, 0, std::string(129, 'r')}};
    EXPECT_EQ(SetText5829Block(task_, std::move(longRuby)), E_OUTOFMEMORY);
}

}  // namespace
