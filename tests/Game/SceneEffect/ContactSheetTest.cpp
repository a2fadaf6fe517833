// Every scene-effect kind drawn at three points of its run, shrunk to a quarter and laid out one
// kind per row in scene-effects-contact-sheet.png (the test folder). The picture effects load the
// sample game's own pictures from its data folder.
#include "tests/Game/SceneEffect/EffectDataWorld.h"

#include "Common/EffectControl/SceneEffect/BgDistortion.h"
#include "Common/EffectControl/SceneEffect/Curtains.h"
#include "Common/EffectControl/SceneEffect/SparkLamp.h"
#include "Common/EffectControl/SceneEffect/Weather.h"
#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Game/SceneEffect/Basin.h"
#include "Game/SceneEffect/FullAnm.h"
#include "Game/SceneEffect/ImageAnime.h"
#include "Game/SceneEffect/LeafEffects.h"
#include "Game/SceneEffect/Pentagram.h"
#include "Game/SceneEffect/PictureEffects.h"
#include "Lib/dx/SurfacePng.h"

#include <functional>
#include <vector>

namespace {

// Starts one effect after another in the shared slot_, runs each to three tick counts and copies
// every fourth pixel of every fourth screen row into one large sheet. A table entry's start
// function brings its effect to the point where it can be drawn; where a scene object would be
// needed, a helper hands over the fixture's picture instead. Run then counts the ticks, takes the
// thumbnails and empties the slot for the next entry. Only loading and the emptied slot are
// checked; the drawing itself is judged by looking at the PNG.
constexpr int kThumbW = 200, kThumbH = 150, kColumns = 3;

class ContactSheet : public effecttest::DataWorld {
protected:
    void SetUp() override {
        DataWorld::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be asked for here.
        if (HasFatalFailure()) return;
        // Must be set before an effect starts loading, as the picture effects read from this
        // folder. snprintf cuts a path that is too long instead of writing past the buffer.
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", tqwin::ToWindowsPath(TQ_SAMPLE_HD).c_str());
        // The replacement steps are static and have no this; LeafFind reaches the picture through
        // this pointer.
        s_self = this;
    }

    struct Kind {
        const char* name;
        std::function<void()> start;
        // Running totals in ascending order, not distances: {30, 75, 120} advances by 30, 45 and
        // 45 ticks. Run cannot go back, so a smaller later value would repeat the same moment.
        int ticks[kColumns];
    };

    // A background distortion shown from the scene's picture without a scene object behind it.
    void ShowBg() {
        auto* w = dynamic_cast<TWork_IEffectBG*>(slot_->GetWork());
        w->image = pictureA_;
        // Set in advance, so the wait step installed next finds the effect already begun.
        w->begin = 1;
        SetTaskProc(slot_, EffectBeginWaitStep, nullptr);
    }
    // The effects that redraw scene object bg 1 get the scene's picture instead.
    static StepResult LeafFind(CTaskInfo* task) {
        auto* w = dynamic_cast<TWork_CEffectLeaf*>(task->GetWork());
        // This effect needs two pictures, the background it redraws and its own sheet; both are in
        // place before the step changes.
        w->background = s_self->pictureA_;
        w->sheet = LoadedVideo(w->loader.Find("tq5829.bin", "Leaf.png"));
        w->begin = 1;
        SetTaskProc(task, EffectBeginWaitStep, nullptr);
        return kStepDone;
    }
    static StepResult BasinFind(CTaskInfo* task) {
        auto* w = dynamic_cast<TWork_CEffectBasin*>(task->GetWork());
        // Only the effect's own sheet is fetched: the basin draws over the scene, so nothing from
        // the fixture is needed.
        w->light = LoadedVideo(w->loader.Find("tq5829.bin", "g_sp03.png"));
        w->begin = 1;
        SetTaskProc(task, EffectBeginWaitStep, nullptr);
        return kStepDone;
    }
    // Two frames bring a new task to its first step; then its stored next step becomes `find`.
    void ReplaceFind(TaskProc find) {
        Frame(17);
        Frame(17);
        // Passing the current step back in keeps it running and changes only what follows it.
        // Installing the replacement as the current step would cut off the work that step still
        // has to do.
        SetTaskProc(slot_, slot_->GetMoveProc(), find);
    }
    // The frames spent here come before Run starts counting, so loading time does not shift the
    // ticks of the table.
    void Loaded() { ASSERT_TRUE(FramesUntilShown()) << "the effect's pictures did not load"; }

    void Run(const std::vector<Kind>& kinds) {
        // One row per kind: 31 kinds give a sheet of 600 by 4650 pixels.
        std::vector<std::uint32_t> sheet(static_cast<std::size_t>(kThumbW) * kColumns * kThumbH * kinds.size());
        const int sheetW = kThumbW * kColumns;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            kinds[k].start();
            Frame(17);
            Frame(17);
            // Carried on from column to column, as the effect keeps running between thumbnails.
            int done = 0;
            for (int c = 0; c < kColumns; ++c) {
                // Five ticks a frame where they fit: the sheet draws 31 kinds.
                for (; done + 5 <= kinds[k].ticks[c]; done += 5) Frame(85);
                // Single ticks for the remainder, so the total is met exactly. For {3, 7, 13}:
                // three singles, four singles (3 + 5 would pass 7), then one frame of five and one
                // single.
                for (; done < kinds[k].ticks[c]; ++done) Frame(17);
                const auto s = Screen();
                // Plain sampling without averaging: thumbnail pixel (10, 20) is screen pixel (40,
                // 80). The third kind's second thumbnail starts at index (2 * 150) * 600 + 200 =
                // 180200. The top byte is set to opaque whatever the screen held.
                for (int y = 0; y < kThumbH; ++y)
                    for (int x = 0; x < kThumbW; ++x)
                        sheet[(k * kThumbH + y) * sheetW + c * kThumbW + x] = s[(y * 4) * 800 + x * 4] | 0xFF000000;
            }
            // An effect that ended by itself has already emptied the slot. Otherwise the frame
            // below lets the kill take effect before the next kind uses the same slot.
            if (slot_) KillTask(slot_);
            Frame(17);
            // EXPECT rather than ASSERT, so one stuck kind does not keep the sheet from being
            // written.
            EXPECT_EQ(slot_, nullptr) << kinds[k].name;
        }
        // The row pitch is in bytes: 600 pixels * 4 = 2400.
        WritePngFile("scene-effects-contact-sheet.png", reinterpret_cast<const BYTE*>(sheet.data()), 24, sheetW,
                     kThumbH * static_cast<int>(kinds.size()), sheetW * 4, nullptr, 32);
    }

    inline static ContactSheet* s_self = nullptr;
};

TEST_F(ContactSheet, EveryKindAtThreeTicks) {
    const std::vector<Kind> kinds = {
        {"fog", [&] { StartEffectFog(&slot_, scene_, 1); }, {30, 75, 120}},
        {"cut", [&] { StartEffectCut(&slot_, scene_, 0); }, {3, 7, 13}},
        {"door", [&] { StartEffectDoor(&slot_, scene_, 1); }, {10, 25, 40}},
        {"lattice", [&] { StartEffectKoushi(&slot_, scene_, 1); }, {25, 50, 80}},
        {"blind", [&] { StartEffectSudare(&slot_, scene_, 1); }, {5, 15, 30}},
        {"light ball 0", [&] { StartEffectLightBall0(&slot_, scene_, 0xFFFFFF); }, {10, 30, 60}},
        {"light ball 1",
         [&] {
             StartEffectLightBall1(&slot_, scene_);
             LightBall1CommandB(slot_);
         },
         {10, 40, 60}},
        {"moving light",
         [&] {
             StartEffectMoveLight(&slot_, scene_);
             BeginEffect(slot_);
         },
         {3, 7, 11}},
        {"basin",
         [&] {
             // At 100 ticks the light is still on its arcs, which take 276; at 290 it has just
             // reached the basin and the ripples spread; at 420 the darkening is well advanced.
             StartEffectBasin(&slot_, scene_);
             // The basin's own fetch step fails without a background object, so it has to be
             // replaced before Loaded runs more frames.
             ReplaceFind(BasinFind);
             Loaded();
         },
         {100, 290, 420}},
        {"snow",
         [&] {
             StartEffectSnow(&slot_, scene_);
             BeginSnowEffect(slot_);
         },
         {1, 60, 200}},
        {"rain",
         [&] {
             StartEffectRain(&slot_, scene_);
             BeginRainEffect(slot_);
         },
         {5, 20, 60}},
        {"snake 1",
         [&] {
             StartEffectSnake(&slot_, scene_, 1);
             // Waits for the picture itself and not for the effect to show, because BeginEffect
             // comes only afterwards. Reaching the wait step also ends the waiting.
             FramesUntilTrue([&] { return slot_->GetMoveProc() == &EffectBeginWaitStep ||
                                          dynamic_cast<TWork_CEffectSnake*>(slot_->GetWork())->picture; });
             Frame(17);
             BeginEffect(slot_);
         },
         {20, 127, 220}},
        {"snake 2",
         [&] {
             StartEffectSnake(&slot_, scene_, 2);
             FramesUntilTrue([&] { return dynamic_cast<TWork_CEffectSnake*>(slot_->GetWork())->picture != nullptr; });
             Frame(17);
             BeginEffect(slot_);
         },
         {60, 127, 200}},
        {"scroll up (direction 2)",
         [&] {
             StartEffectScroll(&slot_, scene_, 2, 1000, 1);
             // No begin call is made for the scrolls: they show by themselves once loaded.
             Loaded();
         },
         {10, 30, 50}},
        {"scroll left (direction 4)",
         [&] {
             StartEffectScroll(&slot_, scene_, 4, 1000, 1);
             Loaded();
         },
         {10, 30, 50}},
        {"raster",
         [&] {
             StartEffectRaster(&slot_, scene_);
             // The picture is handed over directly, so there is no load to wait for and the two
             // frames in Run are enough.
             ShowBg();
         },
         {20, 60, 150}},
        {"wave",
         [&] {
             StartEffectWave(&slot_, scene_, 12, 8, 3, 2, 10, 12);
             ShowBg();
         },
         {10, 40, 100}},
        {"leaves",
         [&] {
             StartEffectLeaf(&slot_, scene_);
             ReplaceFind(LeafFind);
             Loaded();
         },
         {30, 100, 190}},
        {"single petal",
         [&] {
             StartEffectLeafWith(&slot_, scene_);
             // The request goes in before Loaded, which waits until the effect is visible.
             BeginEffect(slot_);
             Loaded();
         },
         {20, 60, 120}},
        {"cherry petals",
         [&] {
             StartEffectCherry(&slot_, scene_);
             BeginAnimationEffect(slot_);
             Loaded();
         },
         {30, 120, 300}},
        {"candles",
         [&] {
             StartEffectCandle(&slot_, scene_);
             BeginEffect(slot_);
             Loaded();
         },
         {1, 9, 17}},
        {"pentagram",
         [&] {
             StartEffectPentagram(&slot_, scene_);
             Loaded();
         },
         // The star half drawn, the glow over the fading flash, the picture fading out.
         {90, 250, 300}},
        {"sparks",
         [&] {
             StartEffectSpark(&slot_, scene_);
             BeginSparkEffect(slot_);
         },
         {20, 100, 250}},
        {"lamps 1",
         [&] {
             // The lamps are taken at three successive ticks, so neighbouring thumbnails differ by
             // one tick only.
             StartEffectLamps1(&slot_, scene_);
             BeginLampEffect(slot_);
         },
         {1, 2, 3}},
        {"lamps 2",
         [&] {
             StartEffectLamps2(&slot_, scene_);
             BeginLampEffect(slot_);
         },
         {1, 2, 3}},
        {"image animation 1",
         [&] {
             StartEffectAnime(&slot_, scene_, 1);
             // With a fade-in of 0, the early thumbnail at tick 2 is not caught in the middle of a
             // fade.
             BeginAnimeEffectWithFadeIn(slot_, 0);
             Loaded();
         },
         {2, 5, 9}},
        {"image animation 2",
         [&] {
             StartEffectAnime(&slot_, scene_, 2);
             BeginAnimeEffectWithFadeIn(slot_, 0);
             Loaded();
         },
         {2, 6, 11}},
        {"image animation 3",
         [&] {
             StartEffectAnime(&slot_, scene_, 3);
             BeginAnimeEffectWithFadeIn(slot_, 0);
             Loaded();
         },
         {2, 6, 11}},
        {"image animation 4",
         [&] {
             StartEffectAnime(&slot_, scene_, 4);
             BeginAnimeEffectWithFadeIn(slot_, 0);
             Loaded();
         },
         {2, 6, 11}},
        {"full-screen animation",
         [&] {
             StartFullAnm(&slot_, scene_, 1);
             Loaded();
         },
         {8, 40, 75}},
        {"focus lines",
         [&] {
             FocusLineParams p;
             MakeFocusLineParams(&p, 8, nullptr, 0xFFFFFF, 1, 1);
             // The one kind started with no scene behind it: null stands where the others pass
             // scene_.
             StartFocusLine(&slot_, nullptr, 0, &p, 10, 0x06000000, 0);
         },
         {2, 6, 12}},
    };
    Run(kinds);
}

}  // namespace
