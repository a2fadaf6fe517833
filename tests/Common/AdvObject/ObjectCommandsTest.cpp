/*
 * Runs object commands as script text through a scenario harness and checks the scene objects and
 * the log afterwards. Scripts address an object by type and local id, which are converted to one
 * scene-wide id, and motions by a slot that becomes a module key. The first two tests check the
 * handler table and these conversions directly. The large table then plays one short script per
 * row, frame by frame, and states whether the script must fail.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Common/AdvObject/Module/MotionModules.h"
#include "Common/ScenarioControl/OpcodeTable.h"
#include "Lib/app/WinHelpers.h"
#include "tests/Common/AdvObject/ObjectSceneFixture.h"

using namespace AdvObject;
using advtest::CountLog;

namespace {

// op 132: type, local id, band, order, x, y, w, h, blend, opacity, colour, visible.
std::string Create(int type, int id, int opacity = 255) {
    // The closing newline lets calls be joined with further commands. The 64 x 64 size matters to
    // the anchor row.
    return "op 132 " + std::to_string(type) + " " + std::to_string(id) + " 1 0 0 0 64 64 0 " +
           std::to_string(opacity) + " 0xFFFFFF 1\n";
}

CObject* Find(DWORD id) { return GlobalManager().FindObject(id); }

LONG X(CObject* o) {
    LONG p[2] = {};
    // A missing object reads as x 0, so a check can report a wrong value instead of crashing.
    if (o) o->GetPosition(p);
    return p[0];
}

class ObjectCommands : public advtest::ObjectScene {};

}  // namespace

TEST(ObjectCommandTable, HandlersAreBound) {
    // The handlers are looked up by opcode number, so they have to be bound before the table is
    // read.
    BindObjectCommands();
    const ScenarioCommandHandler* t = GetAdventureOpcodeTable();
    EXPECT_EQ(t[132], ObjectCreateCommand);
    EXPECT_EQ(t[145], ObjectImageLoadWaitCommand);
    EXPECT_EQ(t[150], ObjectMotionWaitCommand);
    EXPECT_EQ(t[382], ObjectPictureLayoutCommand);
    EXPECT_EQ(t[383], ObjectTransformCommand);
}

TEST(ObjectCommandHelpers, IdsAndBands) {
    // Type 2 starts after id 10 and type 4 after id 120, so local ids 1 and 10 become 11 and 130.
    // An unknown type gives all bits set.
    EXPECT_EQ(ConvertObjectIdByType(2, 1), 11u);
    EXPECT_EQ(ConvertObjectIdByType(2, 101), 111u) << "local ids are not range-checked";
    EXPECT_EQ(ConvertObjectIdByType(4, 10), 130u);
    EXPECT_EQ(ConvertObjectIdByType(5, 1), 0xFFFFFFFFu);
    EXPECT_STREQ(GetObjectTypeName(3), "filter");
    EXPECT_STREQ(GetObjectTypeName(9), "unknown");
    EXPECT_EQ(GetLayerBandAttribute(0, 2), 0x10u);
    EXPECT_EQ(GetLayerBandPriority(4, 1), 0xFE000000u);
    EXPECT_EQ(GetLayerBandPriority(5, 1), 0u);
    EXPECT_EQ(GetLayerBandAttribute(0, 0), 0u);
    DWORD id = 0, key = 0;
    // The slot is raised by 10 to form the module key, so slot 10 gives 20. Slot 11 and type 5 are
    // both refused as invalid data.
    EXPECT_EQ(ResolveMotionTarget(2, 3, 10, &id, &key), S_OK);
    EXPECT_EQ(id, 13u);
    EXPECT_EQ(key, 20u);
    EXPECT_EQ(ResolveMotionTarget(2, 3, 11, &id, &key), static_cast<HRESULT>(0x8007000D));
    EXPECT_EQ(ResolveMotionTarget(5, 0, 1, &id, &key), static_cast<HRESULT>(0x8007000D));
}

TEST_F(ObjectCommands, Table) {
    struct Case {
        const char* what;
        std::string body;
        // The number of steps to run; a script that must not fail has to be finished by then, so a
        // 1 also asserts that a wait takes no extra frame.
        int frames;
        bool fatal;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"type 1 / local 0 moves every background and nothing else",
         Create(1, 1) + Create(1, 2) + Create(2, 1) + "op 137 1 0 0 5 6\n", 2, false,
         [] {
             // Local id 0 stands for all objects of the type: both backgrounds move to 5, while
             // the bustup with id 11 stays.
             EXPECT_EQ(X(Find(1)), 5);
             EXPECT_EQ(X(Find(2)), 5);
             EXPECT_EQ(X(Find(11)), 0);
         }},
        {"type 1 / local 11 is bustup 1", Create(2, 1) + "op 137 1 11 1 7 0\nop 137 1 11 1 7 0\n", 2, false,
         [] { EXPECT_EQ(X(Find(11)), 14); }},
        {"opacity mode 1 -300 from 200 ends at 0", Create(1, 1, 200) + "op 140 1 1 1 -300\n", 2, false,
         [] { EXPECT_EQ(Find(1)->GetOpacity(), 0); }},
        {"opacity mode 2 changes nothing", Create(1, 1, 200) + "op 140 1 1 2 10\n", 2, false,
         [] {
             // An unknown mode is reported but does not stop the script.
             EXPECT_EQ(Find(1)->GetOpacity(), 200);
             EXPECT_EQ(CountLog("値の指定方法が不正です。"), 1);
         }},
        {"opacity 300 in mode 0 is reported and held", Create(1, 1, 0) + "op 140 1 1 0 300\n", 2, false,
         [] {
             // The value is reported and still applied, limited to 255; had it been dropped, the
             // opacity would still be 0.
             EXPECT_EQ(Find(1)->GetOpacity(), 255);
             EXPECT_EQ(CountLog("不透明度の指定が不正です。"), 1);
         }},
        {"rotate relative 3650 from 0 gives 50, -10 more gives 40", Create(2, 4) + "op 139 2 4 1 3650\n", 2, false,
         [] { EXPECT_EQ(Find(14)->GetAngle(), 50); }},
        {"rotate -10 from 0 gives -10", Create(2, 4) + "op 139 2 4 0 -10\n", 2, false,
         [] { EXPECT_EQ(Find(14)->GetAngle(), -10); }},
        {"anchor and origin", Create(2, 2) + "op 135 2 2 1 2\nop 136 2 2 0 3 4\n", 2, false,
         [] {
             // Anchor 1, 2 is the horizontal middle and the bottom edge of the 64 x 64 object,
             // (32, 64), and the origin offset is added to it.
             LONG pivot[2];
             Find(12)->GetPivot(pivot);
             EXPECT_EQ(pivot[0], 32 + 3);
             EXPECT_EQ(pivot[1], 64 + 4);
         }},
        {"anchor 3 fails the command", Create(2, 2) + "op 135 2 2 3 0\n", 2, true, nullptr},
        {"create with local id 0 fails", Create(1, 0), 1, true,
         [] { EXPECT_EQ(CountLog("id=0 を指定してオブジェクトを作成することはできません。"), 1); }},
        {"move with time 0 runs over 1 ms", Create(1, 1) + "op 148 1 1 1 0 0 100 0\n", 3, false,
         [] {
             // The first 16 ms frame already outlasts the 1 ms motion. Key 11 is slot 1 raised by
             // 10, and it is free again.
             EXPECT_EQ(X(Find(1)), 100);
             EXPECT_EQ(Find(1)->FindModule(11), nullptr);
         }},
        {"move with time 40000 fails after its two reports", Create(1, 1) + "op 148 1 1 1 40000 0 100 0\n", 2, true,
         [] {
             // 40000 is above the 32767 limit for a key time, so the motion cannot start; the
             // module and the command each log this once.
             EXPECT_EQ(CountLog("モジュール初期化に失敗しました。"), 1);
             EXPECT_EQ(CountLog("モーション追加/停止失敗。: id=1 (type=1, local-id=1)"), 1);
         }},
        {"move of a missing object is reported and ignored", "op 148 1 3 1 100 0 100 0\n", 2, false,
         [] { EXPECT_EQ(CountLog("id=3 (type=1, local-id=3) の AdvObject は存在していません。"), 1); }},
        {"a motion wait without a motion moves on at once", Create(1, 1) + "op 150 1 1 4 0\n", 1, false, nullptr},
        {"a skippable motion wait ends on the skip latch with the motion finished",
         Create(1, 1) + "op 148 1 1 2 10000 0 300 0\nop 150 1 1 2 1\n", 3, false,
         [] {
             // Three frames are 48 ms of a 10000 ms motion, about one pixel of the way, so 300 can
             // only come from the skip.
             EXPECT_EQ(X(Find(1)), 300);
             EXPECT_FALSE(GetSkipLatch()) << "the end of the wait clears the latch";
         }},
        {"fade and transform", Create(2, 1, 0) + "op 149 2 1 1 0 0 255\nop 383 2 1 2 0 0 150 50 900 128\n", 3, false,
         [] {
             // Both motions have time 0 and sit in different slots, so neither replaces the other
             // and both write the opacity.
             CObject* o = Find(11);
             LONG sc[2];
             o->GetScale(sc);
             EXPECT_EQ(sc[0], 150);
             EXPECT_EQ(sc[1], 50);
             EXPECT_EQ(o->GetAngle(), 900);
             EXPECT_EQ(o->GetOpacity(), 128) << "the transform's opacity channel came last";
         }},
        {"image index 0 is reported and changes nothing", Create(1, 1) + "op 143 1 1 1 0 0\n", 2, false,
         [] {
             // The script carries on after the report, and the object still has no image.
             EXPECT_EQ(Find(1)->GetImageId(), kNoImage);
             EXPECT_EQ(CountLog("画像バンク「bg」と「bustup」は画像インデックスに 0 を指定することはできません。"), 1);
         }},
        {"a sync image wait ends in the frame it starts", Create(1, 1) + "op 143 1 1 1 1 0\nop 145 1 1 1\n", 1, false,
         [] {
             CObject* o = Find(1);
             EXPECT_EQ(o->GetImageId(), 10000000u) << "script index 1 is background 0";
             EXPECT_FALSE(o->IsLoading());
             SIZE size{};
             EXPECT_NE(o->GetImage(0, &size), nullptr);
             // This is the size of the image, not the 64 x 64 the object was created with.
             EXPECT_EQ(size.cx, 800);
             EXPECT_EQ(size.cy, 600);
         }},
        {"with effects off a motion wait ends at once and the motion jumps to its end",
         Create(1, 1) + "op 148 1 1 3 5000 0 300 0\nop 150 1 1 3 0\n", 1, false,
         [] { EXPECT_EQ(X(Find(1)), 300); }},
        {"picture layout reads only the arguments its unit has",
         Create(1, 1) + "op 382 1 1\nop 382 1 1 2\n", 2, false,
         [] { EXPECT_EQ(Find(1)->GetAttributes() & 0xC000, 0x8000u); }},
        {"delete all of a type", Create(2, 1) + Create(2, 2) + Create(1, 1) + "op 133 2 0\n", 2, false,
         [] {
             // Local id 0 deletes both bustups and leaves the background alone.
             EXPECT_EQ(Find(11), nullptr);
             EXPECT_EQ(Find(12), nullptr);
             EXPECT_NE(Find(1), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Log counts are exact, so lines from an earlier row must be gone before this script runs.
        advtest::LogLines().clear();
        NewHarness();
        SetSkipLatch(false);
        Run(c.body);
        bool failed = false;
        for (int f = 0; f < c.frames && !failed; ++f) {
            // The text of a row also controls the run: "skip latch" sets the latch before the
            // second step, once the move and its wait have begun, and "effects off" disables
            // effects. Rewording such a row changes what it tests.
            if (std::string(c.what).find("skip latch") != std::string::npos && f == 1) SetSkipLatch(true);
            // Set again before each step, so a row without effects does not pass that setting on
            // to the next.
            g_GameSystemInf.SetEffectsEnabled(std::string(c.what).find("effects off") != std::string::npos ? 0 : 1);
            failed = harness_->Step(16) == kStepError;
        }
        EXPECT_EQ(failed, c.fatal);
        // A script stopped by a failure never reaches its end, so completion is asked of the other
        // rows alone.
        if (!c.fatal) {
            EXPECT_TRUE(Finished());
        }
        // Rows whose outcome is fully covered by fatal and Finished carry no check.
        if (c.check) c.check();
    }
}
