// Every scene-effect kind drawn over the sample picture at three points of its run, shrunk to a
// quarter and laid out one kind per row in scene-effects-contact-sheet.png (the test folder).
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/EffectControl/SceneEffect/BgDistortion.h"
#include "Common/EffectControl/SceneEffect/Curtains.h"
#include "Common/EffectControl/SceneEffect/SparkLamp.h"
#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Common/EffectControl/SceneEffect/Weather.h"
#include "Lib/dx/SurfacePng.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A quarter of the 800 x 600 screen in each direction.
constexpr int kThumbW = 200, kThumbH = 150, kColumns = 3;

class ContactSheet : public transtest::World {
protected:
    struct Kind {
        const char* name;
        std::function<void()> start;
        // Counted from the start of the effect, not from the previous picture, so the values must
        // rise from column to column.
        int ticks[kColumns];
    };

    // A background distortion shown from the sample picture without a scene object behind it.
    void ShowBg() {
        auto* w = dynamic_cast<TWork_IEffectBG*>(slot_->GetWork());
        // The cast result is used unchecked, so ShowBg may only follow a start function whose task
        // carries a TWork_IEffectBG; raster and wave use it in place of a begin call. The slot
        // must already be filled at that point.
        w->image = pictureA_;
        w->begin = 1;
        SetTaskProc(slot_, EffectBeginWaitStep, nullptr);
    }

    // Each kind is started, run to its three ticks, captured and killed before the next begins,
    // because all of them share the one slot and the one screen.
    void Run(const std::vector<Kind>& kinds) {
        std::vector<std::uint32_t> sheet(static_cast<std::size_t>(kThumbW) * kColumns * kThumbH * kinds.size());
        const int sheetW = kThumbW * kColumns;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            kinds[k].start();
            Frame(17);
            Frame(17);
            // Carried across the columns, so the effect runs on without restarting: fog advances
            // 30 frames, then 45 and 45 more. The two frames drawn before this are not counted.
            int done = 0;
            for (int c = 0; c < kColumns; ++c) {
                for (; done < kinds[k].ticks[c]; ++done) Frame(17);
                const auto s = Screen();
                // Takes every fourth pixel of every fourth row without averaging, so lines thinner
                // than four pixels may vanish from the thumbnail. The index k * 150 + y selects
                // the row band of the kind, c * 200 + x the column. Alpha is forced to opaque so
                // that the sheet does not depend on what the screen holds there.
                for (int y = 0; y < kThumbH; ++y)
                    for (int x = 0; x < kThumbW; ++x)
                        sheet[(k * kThumbH + y) * sheetW + c * kThumbW + x] = s[(y * 4) * 800 + x * 4] | 0xFF000000;
            }
            // An effect may already have ended by itself and emptied the slot. Otherwise the kill
            // is followed by one more frame, after which the slot must be null, ready for the next
            // kind.
            if (slot_) KillTask(slot_);
            Frame(17);
            EXPECT_EQ(slot_, nullptr) << kinds[k].name;
        }
        WritePngFile("scene-effects-contact-sheet.png", reinterpret_cast<const BYTE*>(sheet.data()), 24, sheetW,
                     kThumbH * static_cast<int>(kinds.size()), sheetW * 4, nullptr, 32);
    }

    CTaskInfo* slot_ = nullptr;
};

TEST_F(ContactSheet, EveryKindAtThreeTicks) {
    // The lambdas only run inside Run, so building the list starts nothing. They reach slot_ and
    // scene_ through the fixture, and each must leave a running effect in slot_. For several kinds
    // the start function alone is not enough, and a separate begin or command call follows it.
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
        {"raster",
         [&] {
             StartEffectRaster(&slot_, scene_);
             ShowBg();
         },
         {20, 60, 150}},
        {"wave",
         [&] {
             StartEffectWave(&slot_, scene_, 12, 8, 3, 2, 10, 12);
             ShowBg();
         },
         {10, 40, 100}},
        {"sparks",
         [&] {
             StartEffectSpark(&slot_, scene_);
             BeginSparkEffect(slot_);
         },
         {20, 100, 250}},
        {"lamps 1",
         [&] {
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
        {"focus lines",
         [&] {
             FocusLineParams p;
             MakeFocusLineParams(&p, 8, nullptr, 0xFFFFFF, 1, 1);
             StartFocusLine(&slot_, nullptr, 0, &p, 10, 0x06000000, 0);
         },
         {2, 6, 12}},
    };
    Run(kinds);
}

}  // namespace
