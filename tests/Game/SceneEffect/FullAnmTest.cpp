// The full-screen animation: its table by hand-written image (read field by field, written byte
// for byte), the tables it refuses, the listing of the writer, and whole runs over pictures of a
// background file made here: fades and holds on the screen, the end report with the last picture,
// an end requested while loading, a picture that cannot be had, the three sub-frames of layout 1.
#include "tests/Game/SceneEffect/EffectDataWorld.h"

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/TaskSystem/ExitError.h"
#include "Game/SceneEffect/FullAnm.h"
#include "Lib/app/HResult.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/formats/ByteImage.h"
#include "tools/anm/FullAnmWriter.h"
#include "tools/gaf004/Gaf004Writer.h"

#include <stdexcept>

namespace {

fmt::Image Values(std::initializer_list<std::int32_t> values) {
    fmt::Image d;
    for (std::int32_t v : values) d.U32(static_cast<std::uint32_t>(v));
    return d;
}

// Layout 0, sound 3 after 2 ticks, ids 5 and 6, frames (0, hold 10, step 64) and (1, 0, 256).
fmt::Image GoodTable() {
    // The pairs are unit type and byte offset: three header values fill bytes 0-11, two ids 12-19
    // and two frames of three values 20-43. The closing unit of type 0 carries the end, 44, which
    // is the 11 values times 4 bytes.
    return fmt::TableFileOf({{1, 0}, {2, 12}, {3, 20}, {0, 44}}, Values({0, 2, 3, 5, 6, 0, 10, 64, 1, 0, 256}));
}

HRESULT Read(const fmt::Bytes& bytes, SFullAnmFrameSet* set) {
    CCdReader3Factor file;
    const HRESULT hr = file.LoadFromMemory(bytes);
    return FAILED(hr) ? hr : ReadFullAnmFrameSet(file, set);
}

TEST(FullAnmTable, HandWrittenImageReadsFieldByFieldAndIsWrittenByteForByte) {
    SFullAnmFrameSet set;
    ASSERT_EQ(Read(GoodTable().Data(), &set), S_OK);
    EXPECT_EQ(set.layout, 0);
    EXPECT_EQ(set.soundDelay, 2);
    EXPECT_EQ(set.soundNumber, 3);
    EXPECT_EQ(set.ids, (std::vector<LONG>{5, 6}));
    ASSERT_EQ(set.frames.size(), 2u);
    EXPECT_EQ(set.frames[0].hold, 10);
    EXPECT_EQ(set.frames[0].fadeStep, 64);
    EXPECT_EQ(set.frames[1].image, 1);
    EXPECT_EQ(set.frames[1].fadeStep, 256);

    tq::anm::FullAnmTable t;
    t.soundDelay = 2;
    t.soundNumber = 3;
    t.ids = {5, 6};
    t.frames = {{0, 10, 64}, {1, 0, 256}};
    EXPECT_EQ(tq::anm::BuildFullAnmTable(t), GoodTable().Data())
        << fmt::FirstDifference(tq::anm::BuildFullAnmTable(t), GoodTable().Data());
}

TEST(FullAnmTable, MalformedTablesAreRefused) {
    struct Case {
        const char* what;
        fmt::Image file;
    };
    // By index: 0 layout, 1 sound delay, 2 sound number, 3-4 ids, 5-7 and 8-10 the two frames as
    // image, hold and fade step. The with() cases replace one of these and leave the units alone.
    const std::int32_t body[] = {0, 2, 3, 5, 6, 0, 10, 64, 1, 0, 256};
    auto with = [&](int at, std::int32_t v) {
        fmt::Image d;
        for (int i = 0; i < 11; ++i) d.U32(static_cast<std::uint32_t>(i == at ? v : body[i]));
        return fmt::TableFileOf({{1, 0}, {2, 12}, {3, 20}, {0, 44}}, d);
    };
    // The first six cases break the units, the rest one value of a good body. An end of 56 claims
    // 36 bytes of frames, three records, while the data stops at 44; two units at the same offset
    // 12 make an empty id list.
    const Case cases[] = {
        {"units out of order", fmt::TableFileOf({{2, 12}, {1, 0}, {3, 20}, {0, 44}}, Values({0, 2, 3, 5, 6, 0, 10, 64, 1, 0, 256}))},
        {"a fifth unit", fmt::TableFileOf({{1, 0}, {2, 12}, {3, 20}, {0, 44}, {0, 44}}, Values({0, 2, 3, 5, 6, 0, 10, 64, 1, 0, 256}))},
        {"three units", fmt::TableFileOf({{1, 0}, {2, 12}, {3, 20}}, Values({0, 2, 3, 5, 6, 0, 10, 64, 1, 0, 256}))},
        {"no ids", fmt::TableFileOf({{1, 0}, {2, 12}, {3, 12}, {0, 24}}, Values({0, 2, 3, 0, 10, 64}))},
        {"no frames", fmt::TableFileOf({{1, 0}, {2, 12}, {3, 20}, {0, 20}}, Values({0, 2, 3, 5, 6}))},
        {"data shorter than its counts", fmt::TableFileOf({{1, 0}, {2, 12}, {3, 20}, {0, 56}}, Values({0, 2, 3, 5, 6, 0, 10, 64, 1, 0, 256}))},
        {"layout 2", with(0, 2)},
        {"id 0", with(3, 0)},
        {"image index past the ids", with(8, 2)},
        {"negative image index", with(5, -1)},
        {"fade step 0", with(7, 0)},
        {"negative fade step", with(10, -4)},
    };
    for (const Case& c : cases) {
        SFullAnmFrameSet set;
        EXPECT_EQ(Read(c.file.Data(), &set), kHrBadData) << c.what;
    }
    // Layout 1: three frames to a picture, so two ids take image indexes 0-5.
    SFullAnmFrameSet set;
    EXPECT_EQ(Read(with(0, 1).Data(), &set), S_OK);
    auto layout1 = [&](std::int32_t image) {
        return fmt::TableFileOf({{1, 0}, {2, 12}, {3, 20}, {0, 32}}, Values({1, 0, 0, 5, 6, image, 1, 16}));
    };
    // Index 5 is sub-frame 2 of the second picture (5 / 3 = 1); index 6 would need a third id (6 /
    // 3 = 2).
    EXPECT_EQ(Read(layout1(5).Data(), &set), S_OK);
    EXPECT_EQ(Read(layout1(6).Data(), &set), kHrBadData);
}

TEST(FullAnmTable, ListingOfTheWriter) {
    // Two ids lines add up to one list, numbers may be hexadecimal and text after # is dropped.
    // With layout 1 the three ids allow indexes 0-8, so frame 5 also passes the reader below.
    const auto t = tq::anm::ParseFullAnmListing(
        "# two pictures\nlayout 1\nsound 4 0x2\nids 513 514\nids 2\nframe 0 30 8\nframe 5 1 256 # last\n");
    EXPECT_EQ(t.layout, 1);
    EXPECT_EQ(t.soundNumber, 2);
    EXPECT_EQ(t.ids, (std::vector<std::int32_t>{513, 514, 2}));
    ASSERT_EQ(t.frames.size(), 2u);
    EXPECT_EQ(t.frames[1][0], 5);
    SFullAnmFrameSet set;
    ASSERT_EQ(Read(tq::anm::BuildFullAnmTable(t), &set), S_OK);
    EXPECT_EQ(set.frames[1].image, 5);
    EXPECT_EQ(set.soundDelay, 4);
    for (const char* bad : {"layout\n", "frame 1 2\n", "ids x\n", "fade 3\n", "sound 1 2 3\n"})
        EXPECT_THROW(tq::anm::ParseFullAnmListing(bad), std::runtime_error) << bad;
}

// Tests call Table() first and then start animation 7 into slot_; the base class deletes a task
// still in the slot and removes the folder afterwards.
class FullAnm : public effecttest::DataWorld {
protected:
    // bg0000.4ag: a red and a blue 800 x 600 picture, then a 1024 picture of three sub-frames.
    void SetUp() override {
        // The base has to run first because it creates host_, where Write() puts the file. A fatal
        // failure in it returns from the base's SetUp alone, hence the check before going on.
        DataWorld::SetUp();
        if (HasFatalFailure()) return;
        std::vector<gaf004tool::SPackedPicture> bg(3);
        bg[0].color = effecttest::SolidPng(800, 600, 255, 0, 0);
        bg[1].color = effecttest::SolidPng(800, 600, 0, 0, 255);
        bg[2].color = imagetest::EncodePng(1024, 1024, 6, [](SEncodePixel* p, void*) {
            // The test on x comes first, so the right strip belongs to sub-frame 2 over the full
            // height: (700, 500) gives 2, (100, 500) gives 1 and (100, 100) gives 0.
            const int k = p->x >= 640 ? 2 : p->y >= 480 ? 1 : 0;
            p->pixel[0] = k == 0 ? 255 : 0;
            p->pixel[1] = k == 1 ? 255 : 0;
            p->pixel[2] = k == 2 ? 255 : 0;
            p->pixel[3] = 255;
            return 0;
        });
        Write("bg0000.4ag", gaf004tool::Build4ag("bg0000.4ag", bg, kGaf004DefaultFormatId));
    }
    void Table(const tq::anm::FullAnmTable& t) {
        CQarcWriter pics;
        ASSERT_TRUE(pics.Add("Anm007.cd3", tq::anm::BuildFullAnmTable(t)));
        ASSERT_TRUE(WriteHostFile((host_ / "tq5829.bin").string(), pics.BuildSingle()));
    }
    TWork_CFullAnm* Work() { return dynamic_cast<TWork_CFullAnm*>(slot_->GetWork()); }
    std::uint32_t Mid() { return At(Screen(), 400, 300); }
};

TEST_F(FullAnm, FramesFadeInHoldAndReportTheLastPicture) {
    tq::anm::FullAnmTable t;
    t.ids = {1, 2};
    t.frames = {{0, 3, 128}, {1, 1, 64}};
    Table(t);
    ASSERT_EQ(StartFullAnm(&slot_, scene_, 7), S_OK);
    EXPECT_EQ(slot_->GetDrawPriority(), 0x060026FBu);
    EXPECT_EQ(GetTaskParent(slot_), scene_);  // a child of the given task itself
    ASSERT_TRUE(FramesUntilShown());
    TWork_CFullAnm* w = Work();
    EXPECT_EQ(w->fade, 128);  // the begin step's tick: half the red over the scene
    const std::uint32_t scene = transtest::PictureA(400, 300) & 0xFFFFFF;
    // The weights are fade and 255 - fade, here 128 and 127, over the scene's red; the margin of 2
    // takes up rounding in the blend.
    EXPECT_NEAR(static_cast<int>(Mid() >> 16), (255 * 128 + static_cast<int>(scene >> 16) * 127) / 255, 2);
    Ticks(1);
    EXPECT_EQ(w->fade, 256);
    EXPECT_EQ(Mid(), 0xFF0000u);
    Ticks(3);  // hold 3: the second frame begins in the third hold tick
    EXPECT_EQ(w->frameIndex, 1);
    EXPECT_EQ(w->fade, 64);
    const std::uint32_t mid = Mid();
    // At fade 64 the new blue picture covers 64 parts of 255 and what lies below keeps 191. A red
    // of 191 requires the first picture at full strength as that lower layer, not the scene.
    EXPECT_NEAR(static_cast<int>(mid >> 16), 255 * 191 / 255, 2);  // red underneath, opaque
    EXPECT_NEAR(static_cast<int>(mid & 255), 64, 2);
    LONG id = 0;
    EXPECT_EQ(PollFullAnmEnd(slot_, &id), 0);
    // 64 + 3 * 64 = 256: the fade is complete, but the hold of 1 has yet to run, so the poll still
    // answers 0.
    Ticks(3);
    EXPECT_EQ(w->fade, 256);
    EXPECT_EQ(PollFullAnmEnd(slot_, &id), 0);
    Ticks(1);  // hold 1 ends at its first tick
    EXPECT_EQ(PollFullAnmEnd(slot_, &id), 1);
    EXPECT_EQ(id, 2);
    EXPECT_FALSE(IsTaskActive(slot_));
    EXPECT_EQ(Mid(), 0x0000FFu);  // the last picture stays drawn
}

TEST_F(FullAnm, EndRequestedWhileLoadingEndsUnseenWithTheLastPicture) {
    tq::anm::FullAnmTable t;
    t.ids = {2, 1};
    t.frames = {{1, 100, 1}, {0, 100, 1}};
    Table(t);
    ASSERT_EQ(StartFullAnm(&slot_, scene_, 7), S_OK);
    // Called before a frame has run, so the request has to last until the loading is over.
    RequestFullAnmEnd(slot_);
    LONG id = 0;
    ASSERT_TRUE(FramesUntilTrue([&] { return PollFullAnmEnd(slot_, &id) == 1; }));
    EXPECT_EQ(id, 2);  // ids[0]: the last record's picture
    EXPECT_FALSE(IsTaskVisible(slot_));
    EXPECT_EQ(Work()->set.ids.size(), 1u);
}

TEST_F(FullAnm, APictureThatCannotBeHadCutsTheAnimationShort) {
    tq::anm::FullAnmTable t;
    // bg0002.4ag holds one picture whose data does not decode.
    std::vector<gaf004tool::SPackedPicture> broken(1);
    broken[0].color = effecttest::SolidPng(800, 600, 0, 255, 0);
    // The PNG signature and header chunk take the first 33 bytes and stay intact, so the damage
    // falls on what follows them.
    for (std::size_t i = 60; i < broken[0].color.size(); ++i) broken[0].color[i] ^= 0x5A;
    Write("bg0002.4ag", gaf004tool::Build4ag("bg0002.4ag", broken, kGaf004DefaultFormatId));
    t.ids = {1025, 2};
    // The last record points at ids[1], the good picture 2. That id is reported although the
    // animation stops at the broken first picture.
    t.frames = {{0, 10, 8}, {1, 10, 8}};
    Table(t);
    ASSERT_EQ(StartFullAnm(&slot_, scene_, 7), S_OK);
    LONG id = 0;
    // Drops an error left from earlier, so that the check at the end speaks for this run: the
    // failed picture ends the animation without raising an exit error.
    ClearExitError();
    ASSERT_TRUE(FramesUntilTrue([&] { return PollFullAnmEnd(slot_, &id) == 1; }));
    EXPECT_EQ(id, 2);
    EXPECT_FALSE(IsTaskVisible(slot_));
    EXPECT_FALSE(HasExitError());
}

TEST_F(FullAnm, LayoutOneDrawsTheRecordsSubFrames) {
    tq::anm::FullAnmTable t;
    t.layout = 1;
    t.soundDelay = 1;
    t.soundNumber = 1;
    t.ids = {3};
    // A step of 256 completes a fade in the tick that begins the frame, so with a hold of 2 the
    // sub-frames change every two ticks.
    t.frames = {{0, 2, 256}, {1, 2, 256}, {2, 2, 256}};
    Table(t);
    ASSERT_EQ(StartFullAnm(&slot_, scene_, 7), S_OK);
    ASSERT_TRUE(FramesUntilShown());
    TWork_CFullAnm* w = Work();
    EXPECT_EQ(w->framesPerPicture, 3);
    EXPECT_TRUE(w->soundState == &TWork_CFullAnm::Idle);  // a delay of 1 plays in the begin step's tick
    EXPECT_EQ(Mid(), 0xFF0000u);
    Ticks(2);
    EXPECT_EQ(w->frameIndex, 1);
    EXPECT_EQ(Mid(), 0x00FF00u);
    Ticks(2);
    EXPECT_EQ(w->frameIndex, 2);
    EXPECT_EQ(Mid(), 0x0000FFu);
    EXPECT_EQ(At(Screen(), 10, 10), 0x0000FFu);
    LONG id = 0;
    Ticks(2);
    EXPECT_EQ(PollFullAnmEnd(slot_, &id), 1);
    // The report names the picture, not the sub-frame: image index 2 lies in picture 2 / 3 = 0,
    // whose id is 3.
    EXPECT_EQ(id, 3);
}

}  // namespace
