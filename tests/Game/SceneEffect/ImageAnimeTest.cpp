// The image animation: its rows, its millisecond fade, the frames it advances by elapsed time, the
// three sub-frames of a picture on the screen, and its saved record (a hand-written image loaded,
// restored and saved back; every bit flipped refused) through the environment table's row 10.
#include "tests/Game/SceneEffect/EffectDataWorld.h"

#include "Common/EffectControl/SceneEffect/EnvironmentTable.h"
#include "Game/SceneEffect/EnvironmentEffects.h"
#include "Game/SceneEffect/ImageAnime.h"
#include "Lib/app/HResult.h"
#include "tests/Common/EffectControl/SceneEffect/RecordScratch.h"

#include <cstdlib>

namespace {

using effectrecord::Hex;
using effectrecord::Scratch;

TEST(AnimeFade, StartsOnTheNextRunAndEndsOnItsDuration) {
    SAnimeFade f;
    f.maximum = 64;
    f.Start(100, true);
    f.Run(1000);  // starting: the clock is taken, the alpha stays
    EXPECT_EQ(f.state, SAnimeFade::kFadingIn);
    EXPECT_EQ(f.alpha, 0);
    f.Run(1050);
    EXPECT_EQ(f.alpha, 32);
    f.Run(1100);
    EXPECT_EQ(f.state, SAnimeFade::kFinished);
    EXPECT_EQ(f.alpha, 64);
    f.Start(0, false);  // 0 ms: done in two runs
    // A duration of 0 is stored as 1. The first run after Start takes the clock at 2000, the
    // second finds no time gone by and the third, 1 ms on, ends the fade.
    EXPECT_EQ(f.duration, 1u);
    f.Run(2000);
    EXPECT_EQ(f.alpha, 64);
    f.Run(2000);
    EXPECT_NE(f.state, SAnimeFade::kFinished);
    f.Run(2001);
    EXPECT_EQ(f.state, SAnimeFade::kFinished);
    EXPECT_EQ(f.alpha, 0);
}

TEST(AnimeRows, FourBuiltInAnimations) {
    EXPECT_EQ(FindAnimeRow(0), nullptr);
    EXPECT_EQ(FindAnimeRow(5), nullptr);
    // Ten pictures of three sub-frames have room for 30 frames, and the row plays 28; row 2 uses
    // its 8 pictures in full, 8 * 3 = 24.
    const SAnimeRow* r1 = FindAnimeRow(1);
    EXPECT_EQ(r1->pictureCount, 10u);
    EXPECT_EQ(r1->frameCount, 28u);
    EXPECT_EQ(r1->maxAlpha, 64);
    EXPECT_EQ(r1->msPerFrame, 33u);
    EXPECT_STREQ(r1->pictures[9], "m_kouka103j.png");
    const SAnimeRow* r2 = FindAnimeRow(2);
    EXPECT_EQ(r2->pictureCount, 8u);
    EXPECT_EQ(r2->frameCount, 24u);
    EXPECT_EQ(r2->maxAlpha, 128);
    EXPECT_EQ(r2->msPerFrame, 66u);
    EXPECT_STREQ(FindAnimeRow(4)->pictures[0], "m_kouka105b.png");
}

// Each picture: frame 0 red, frame 1 green, frame 2's left half blue and right half white.
int SubFrames(SEncodePixel* p, void*) {
    const bool low = p->y >= 480, right = p->x >= 640;
    const BYTE c[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // The areas by index: left top 0, left bottom 1, right top 2, right bottom 3, so (700, 500) is
    // white. What lies beyond 960 in x or y is black and would darken the screen if a sub-frame
    // reached too far.
    const int k = (p->y < 960 && p->x < 960) ? (right ? 2 : 0) + (low ? 1 : 0) : -1;
    for (int i = 0; i < 3; ++i) p->pixel[i] = k < 0 ? 0 : c[k][i];
    p->pixel[3] = 255;
    return 0;
}

// An effect is started into slot_, awaited with UntilReady() and begun by hand, after which the
// tests move its clock by exact frame times.
class ImageAnime : public effecttest::DataWorld {
protected:
    void SetUp() override {
        DataWorld::SetUp();
        if (HasFatalFailure()) return;
        const auto picture = imagetest::EncodePng(1024, 1024, 6, SubFrames);
        CQarcWriter pics;
        // These are the rows whose pictures the tests wait for; row 2 is restored from a record
        // below without waiting for its loads.
        for (LONG r : {1, 3})
            for (DWORD i = 0; i < FindAnimeRow(r)->pictureCount; ++i)
                ASSERT_TRUE(pics.Add(FindAnimeRow(r)->pictures[i], picture));
        ASSERT_TRUE(WriteHostFile((host_ / "am640.bin").string(), pics.BuildSingle()));
        InstallEnvironmentEffects();
    }
    void TearDown() override {
        // Drops an entry that a loaded record left behind, as at the end of the damaged-record
        // test; while one is there a further load is refused.
        ClearGlobalWorks();
        DataWorld::TearDown();
    }
    TWork_CEffectAnime* Work() { return dynamic_cast<TWork_CEffectAnime*>(slot_->GetWork()); }
    bool UntilReady() {
        return FramesUntilTrue([&] { return IsAnimeEffectReady(slot_); });
    }
    // The scene pixel under an overlay of colour c at alpha a (0-255), per channel within 2.
    static bool Blended(std::uint32_t got, std::uint32_t scene, std::uint32_t c, int a) {
        for (int s = 0; s < 24; s += 8) {
            // The colour weighs a and the scene 255 - a: 255 over 100 at alpha 64 gives (16320 +
            // 19100) / 255 = 138. Shifts bind tighter than &, so the channel is cut out after the
            // shift.
            const int want = (static_cast<int>(c >> s & 255) * a + static_cast<int>(scene >> s & 255) * (255 - a)) / 255;
            if (std::abs(static_cast<int>(got >> s & 255) - want) > 2) return false;
        }
        return true;
    }
};

TEST_F(ImageAnime, ARowOutsideOneToFourIsRefused) {
    EXPECT_EQ(StartEffectAnime(&slot_, scene_, 5), E_INVALIDARG);
    EXPECT_EQ(slot_, nullptr);
    EXPECT_EQ(StartEffectAnime(&slot_, scene_, 0), E_INVALIDARG);
    EXPECT_EQ(slot_, nullptr);
}

TEST_F(ImageAnime, RowOneAdvancesByElapsedTimeAndFadesInAndOut) {
    ASSERT_EQ(StartEffectAnime(&slot_, scene_, 1), S_OK);
    EXPECT_EQ(slot_->GetDrawPriority(), 0x06002705u);
    ASSERT_TRUE(UntilReady());
    EXPECT_FALSE(IsAnimeFadeFinished(slot_));
    Ticks(3);
    EXPECT_TRUE(IsAnimeEffectReady(slot_));
    EXPECT_FALSE(IsTaskVisible(slot_));
    BeginAnimeEffectWithFadeIn(slot_, 500);
    Frame(17);
    EXPECT_FALSE(IsAnimeEffectReady(slot_));
    EXPECT_TRUE(IsTaskVisible(slot_));
    TWork_CEffectAnime* w = Work();
    EXPECT_EQ(w->fadeInMs, 500);
    const DWORD begun = w->frameStart;
    Frame(100);  // a clamped frame: three frames of 33 ms, 1 ms kept
    EXPECT_EQ(w->frame, 3);
    // 100 = 3 * 33 + 1: frameStart moves by 99, so the leftover millisecond counts towards the
    // next frame and no time is lost over a long run.
    EXPECT_EQ(w->frameStart, EffectNow() - 1);
    // The fade takes its clock in the first run after the begin, 100 ms later than the frames do.
    EXPECT_EQ(w->fade.start, begun + 100);
    FramesUntil(begun + 100 + 250);
    EXPECT_EQ(w->fade.alpha, 32);
    EXPECT_FALSE(IsAnimeFadeFinished(slot_));
    FramesUntil(begun + 100 + 500);
    EXPECT_TRUE(IsAnimeFadeFinished(slot_));
    EXPECT_EQ(w->fade.alpha, 64);
    EXPECT_EQ(w->frame, static_cast<LONG>((600 / 33) % 28));
    // 33 * 29 = 957 ms make 29 steps, and 29 % 28 = 1.
    FramesUntil(begun + 33 * 28 + 33);
    EXPECT_EQ(w->frame, 1);  // round the 28 frames
    StartAnimeFadeOut(slot_, 200);
    Frame(17);
    EXPECT_FALSE(IsAnimeFadeFinished(slot_));
    // 12 frames of 17 ms are 204 ms, just past the 200 of the fade, whose clock was taken in the
    // frame before.
    Ticks(12);
    EXPECT_TRUE(IsAnimeFadeFinished(slot_));
    EXPECT_EQ(w->fade.alpha, 0);
    EXPECT_TRUE(IsTaskVisible(slot_));  // still drawn at 0 and playing until killed
}

TEST_F(ImageAnime, SubFramesCoverTheScreen) {
    ASSERT_EQ(StartEffectAnime(&slot_, scene_, 3), S_OK);
    ASSERT_TRUE(UntilReady());
    BeginAnimeEffectWithFadeIn(slot_, 0);
    Frame(17);
    TWork_CEffectAnime* w = Work();
    Frame(1);  // the fade of 0 ms starts
    Frame(1);  // and ends
    ASSERT_TRUE(IsAnimeFadeFinished(slot_));
    EXPECT_EQ(w->frame, 0);
    // The target is computed once from the current frameStart, and FramesUntil() shortens its last
    // frame to land on it, so the sub-frame changes in exactly that frame.
    FramesUntil(w->frameStart + 33);
    EXPECT_EQ(w->frame, 1);
    auto s = Screen();
    for (int x : {10, 400, 790})
        EXPECT_TRUE(Blended(At(s, x, 300), transtest::PictureA(x, 300), 0x00FF00, 64)) << x;
    FramesUntil(w->frameStart + 33);
    EXPECT_EQ(w->frame, 2);
    s = Screen();
    // The right strip of the picture is 320 wide and 960 high; its upper half is drawn on the left
    // half of the screen and its lower half on the right.
    EXPECT_TRUE(Blended(At(s, 200, 300), transtest::PictureA(200, 300), 0x0000FF, 64));
    EXPECT_TRUE(Blended(At(s, 600, 300), transtest::PictureA(600, 300), 0xFFFFFF, 64));
    // The last column of the left half, in the bottom row, is still plain blue, so the two halves
    // meet at 400 without mixing.
    EXPECT_TRUE(Blended(At(s, 399, 599), transtest::PictureA(399, 599), 0x0000FF, 64));
    FramesUntil(w->frameStart + 33);
    EXPECT_EQ(w->frame, 0);
    s = Screen();
    EXPECT_TRUE(Blended(At(s, 400, 10), transtest::PictureA(400, 10), 0xFF0000, 64));
}

// Row 2, fade-in 750 ms; CRC-16 0xC776 high byte first.
const char* kAnimeImage = "02000000ee020000c776";

TEST_F(ImageAnime, HandWrittenRecordLoadsRestoresAndSavesBack) {
    const SEnvironmentEffect* row = FindEnvironmentEffect(10);
    ASSERT_EQ(row->load, &LoadEffectAnimeParams);
    ASSERT_EQ(row->save, &SaveEffectAnimeParams);
    ASSERT_EQ(row->restore, &RestoreEffectAnime);
    EXPECT_EQ(row->start, nullptr);
    Scratch s("anime-record.bin");
    const auto image = Hex(kAnimeImage);
    ASSERT_EQ(image.size(), kAnimeRecordSize);
    s.Put(image);
    ASSERT_EQ(s.With(false, [&](HANDLE h) { return row->load(h); }), S_OK);
    // Loading starts no task: it parks the values in a global work, which the restore below takes
    // and removes.
    auto* entry = dynamic_cast<CGW_EffectAnime*>(FindGlobalWork(CGW_EffectAnime::kType));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->values.rowNumber, 2);
    EXPECT_EQ(entry->values.fadeInMs, 750);
    // Two loads without a restore between them: the second is refused.
    EXPECT_EQ(s.With(false, [&](HANDLE h) { return row->load(h); }), E_OUTOFMEMORY);
    EXPECT_EQ(FindGlobalWork(CGW_EffectAnime::kType), entry);

    ASSERT_EQ(row->restore(&slot_, scene_), S_OK);
    EXPECT_EQ(FindGlobalWork(CGW_EffectAnime::kType), nullptr);
    TWork_CEffectAnime* w = Work();
    EXPECT_EQ(w->rowNumber, 2);
    EXPECT_EQ(w->fadeInMs, 750);
    EXPECT_EQ(w->frame, 0);
    EXPECT_EQ(w->fade.maximum, 128);
    row->begin(slot_);
    EXPECT_EQ(w->begin, 1u);
    EXPECT_EQ(w->fadeInMs, 750);  // kept by the begin of a restore
    ASSERT_EQ(s.With(true, [&](HANDLE h) { return row->save(h, slot_); }), S_OK);
    EXPECT_EQ(s.Get(), image);
}

TEST_F(ImageAnime, DamagedRecordsAreRefused) {
    Scratch s("anime-record-flip.bin");
    const auto good = Hex(kAnimeImage);
    int accepted = 0;
    // 80 flips, ten bytes of eight bits, the checksum's own bits among them. A CRC detects every
    // single-bit error, so each flip has to end in kHrBadData with no entry left.
    for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
        auto bad = good;
        bad[bit / 8] ^= static_cast<BYTE>(1 << (bit % 8));
        s.Put(bad);
        if (s.With(false, [](HANDLE h) { return LoadEffectAnimeParams(h); }) != kHrBadData) ++accepted;
        if (FindGlobalWork(CGW_EffectAnime::kType)) ++accepted;
        // Without this an accepted record would make the next load fail because of the waiting
        // entry and blur the count.
        ClearGlobalWorks();
    }
    EXPECT_EQ(accepted, 0);
    s.Put(std::vector<BYTE>(good.begin(), good.begin() + 6));
    EXPECT_TRUE(FAILED(s.With(false, [](HANDLE h) { return LoadEffectAnimeParams(h); })));
    EXPECT_EQ(FindGlobalWork(CGW_EffectAnime::kType), nullptr);
    EXPECT_EQ(RestoreEffectAnime(&slot_, scene_), E_FAIL);
    EXPECT_EQ(slot_, nullptr);
    // A record of a row that does not exist loads, but its restore fails and keeps the entry.
    s.Put(Hex("0700000000000000c718"));
    ASSERT_EQ(s.With(false, [](HANDLE h) { return LoadEffectAnimeParams(h); }), S_OK);
    // The checksum of this record is good, so the load accepts it; the row number 7 is judged when
    // the effect is to be started.
    EXPECT_EQ(RestoreEffectAnime(&slot_, scene_), E_INVALIDARG);
    EXPECT_EQ(slot_, nullptr);
    EXPECT_NE(FindGlobalWork(CGW_EffectAnime::kType), nullptr);
}

}  // namespace
