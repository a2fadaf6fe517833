/*
 * Steps table-driven sprites by hand and reads back the current entry, so looping, holds, stopping
 * and the drawn quad are checked without a graphics device. A table entry names a frame, how many
 * steps it is held and an alpha, while the frame list gives the source rectangle and scale.
 * Playback state lives in the sprite, and a test moves it only through Step.
 */
#include "Game/morviutility/Sprite5829.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const SSpriteFrame kFrames[2] = {{10, 20, 30, 40, 5, 6, 0, 0, 1.0f, 1.0f}, {100, 200, 8, 9, 0, 0, 1, 0, 2.0f, 3.0f}};

class CLoopAt30 : public CSprite5829T<SPRANM_T> {
public:
    using CSprite5829T::CSprite5829T;
    std::int32_t GetRestartEntry() const override { return 30; }
};

TEST(Sprite5829, ALoopingTableRestartsAtItsRestartEntry) {
    std::vector<SPRANM_T> table(40);
    // With a hold of 1, one Step moves one entry, so step numbers and entry numbers agree until
    // the table wraps.
    for (int i = 0; i < 40; ++i) table[i] = SPRANM_T{i % 2, 1, i};
    CLoopAt30 sprite(table.data(), 40, kFrames);
    std::vector<int> entries;
    for (int i = 0; i < 60; ++i) {
        entries.push_back(sprite.GetEntry());
        sprite.Step();
    }
    for (int i = 0; i < 40; ++i) EXPECT_EQ(entries[i], i);
    // After entry 39 playback returns to 30, not 0: i = 49 gives 39 and i = 50 gives 30 again.
    for (int i = 40; i < 60; ++i) EXPECT_EQ(entries[i], 30 + (i - 40) % 10) << i;
    EXPECT_FALSE(sprite.IsStopped());
}

TEST(Sprite5829, HoldsAreStepsAndAPlayOnceTableStopsAtItsLastEntry) {
    const SPRANM_T table[3] = {{0, 3, 10}, {1, 0, 20}, {0, 2, 30}};
    CSprite5829T<SPRANM_T> sprite;
    sprite.SetFrameTable(table, 3, kFrames);
    EXPECT_TRUE(sprite.IsStopped()) << "a new sprite does not move";
    sprite.Step();
    EXPECT_EQ(sprite.GetEntry(), 0);
    sprite.PlayOnce();
    std::vector<int> entries;
    for (int i = 0; i < 8; ++i) {
        sprite.Step();
        entries.push_back(sprite.GetEntry());
    }
    // Hold 3, hold 0 shown for one step, hold 2; stopped on the last entry after 6 steps.
    EXPECT_EQ(entries, (std::vector<int>{0, 0, 1, 2, 2, 2, 2, 2}));
    EXPECT_TRUE(sprite.IsStopped());
    sprite.PlayOnce();
    sprite.Step();
    EXPECT_EQ(sprite.GetEntry(), 2) << "played again without a new table it stays";
}

TEST(Sprite5829, DrawFrameBuildsTheFramesQuadAndGivesTheEntrysAlpha) {
    const SPRANM_T table[1] = {{1, 1, 0x80}};
    CSprite5829T<SPRANM_T> sprite(table, 1, kFrames);
    CVertex2D quad;
    EXPECT_EQ(sprite.DrawFrame(&quad, 50, 60), 0x80FFFFFFu);
    const CTransformVertex* v = quad.Vertices();
    // Top-left vertex (index 1): the frame's source corner in a 1024 texture at the position.
    EXPECT_FLOAT_EQ(v[1].u, 100.0f / 1024);
    EXPECT_FLOAT_EQ(v[1].v, 200.0f / 1024);
    EXPECT_NEAR(v[2].x - v[1].x, 16.0f, 0.01f) << "width 8 at scale 2";
    EXPECT_NEAR(v[0].y - v[1].y, 27.0f, 0.01f) << "height 9 at scale 3";
    // This entry type points straight at its frame, so the sprite needs no frame list and nullptr
    // is passed.
    const SPRANM2_T direct[1] = {{&kFrames[0], 1, 255}};
    CSprite5829T<SPRANM2_T> other(direct, 1, nullptr);
    EXPECT_EQ(other.CurrentFrame(), &kFrames[0]);
}

}  // namespace
