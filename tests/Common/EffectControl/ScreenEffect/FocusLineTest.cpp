// The focus lines: presets, the "FCSL" block against a hand-written image and damaged, the line
// life and spawning arithmetic, the echo's pulse, and a timed and a stopped set on the task
// controller.
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> Hex(const char* hex) {
    std::vector<BYTE> out;
    for (const char* p = hex; p[0] && p[1]; p += 2) out.push_back(static_cast<BYTE>(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
}

// Opens path for one call of f and hands back f's result. If the open fails, its code is returned
// and f is not called; the pointer given to f is valid only during the call.
template <class F>
HRESULT WithFile(const char* path, bool write, F f) {
    CRWFile file;
    const HRESULT hr = file.Open(path, true, write, write);
    return FAILED(hr) ? hr : f(&file);
}

void Put(const char* path, const std::vector<BYTE>& bytes) {
    FILE* f = std::fopen(path, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST(FocusLineParams, PresetsAndFlags) {
    // Holds just the values that vary by preset. Interval 2, life 200, the default centre and the
    // flags are the same for all twelve and are checked directly in the loop.
    struct Row {
        DWORD lines;
        float shortest, longest;
        DWORD narrowest, widest;
        BYTE line, echo;
    };
    // Rows 4 and 5 do not follow the order of rows 1 and 2.
    const Row rows[12] = {{2, 0.3f, 0.6f, 4, 10, 128, 128},  {3, 0.5f, 0.7f, 4, 10, 148, 200},
                          {4, 0.7f, 0.9f, 4, 10, 158, 255},  {2, 0.3f, 0.6f, 8, 20, 128, 128},
                          {4, 0.7f, 0.9f, 8, 20, 158, 200},  {3, 0.5f, 0.7f, 8, 20, 148, 255},
                          {2, 0.3f, 0.6f, 16, 40, 128, 128}, {3, 0.5f, 0.7f, 16, 40, 148, 200},
                          {4, 0.7f, 0.9f, 16, 40, 158, 255}, {6, 0.2f, 0.5f, 4, 40, 128, 128},
                          {6, 0.2f, 0.7f, 4, 40, 148, 200},  {6, 0.2f, 1.0f, 4, 40, 158, 255}};
    for (DWORD i = 0; i < 12; ++i) {
        FocusLineParams p;
        // The null centre selects (400, 300), and the last two arguments, echo and pulse, give
        // flag bits 1 and 2, together 3.
        ASSERT_EQ(MakeFocusLineParams(&p, i, nullptr, 0x123456, 1, 1), S_OK) << i;
        const Row& r = rows[i];
        EXPECT_EQ(p.interval, 2u) << i;
        EXPECT_EQ(p.life, 200u) << i;
        EXPECT_EQ(p.linesPerSpawn, r.lines) << i;
        EXPECT_FLOAT_EQ(p.shortestReach, r.shortest) << i;
        EXPECT_FLOAT_EQ(p.longestReach, r.longest) << i;
        EXPECT_EQ(p.narrowest, r.narrowest) << i;
        EXPECT_EQ(p.widest, r.widest) << i;
        EXPECT_EQ(p.lineOpacity, r.line) << i;
        EXPECT_EQ(p.echoOpacity, r.echo) << i;
        EXPECT_EQ(p.colour, 0x123456u) << i;
        EXPECT_EQ(p.centreX, 400) << i;
        EXPECT_EQ(p.centreY, 300) << i;
        EXPECT_EQ(p.flags, 3u) << i;
    }
    FocusLineParams p;
    const LONG centre[2] = {100, 50};
    // 11 is the last valid preset; 12 is refused further down.
    ASSERT_EQ(MakeFocusLineParams(&p, 11, centre, 0, 0, 1), S_OK);
    EXPECT_EQ(p.flags, 0u);  // a pulse without the echo sets nothing
    EXPECT_EQ(p.centreX, 100);
    EXPECT_EQ(p.centreY, 50);
    ASSERT_EQ(MakeFocusLineParams(&p, 0, nullptr, 0, 1, 0), S_OK);
    EXPECT_EQ(p.flags, 1u);  // the echo without its pulse
    EXPECT_EQ(MakeFocusLineParams(&p, 12, nullptr, 0, 0, 0), E_INVALIDARG);
    EXPECT_EQ(MakeFocusLineParams(nullptr, 0, nullptr, 0, 0, 0), E_INVALIDARG);
}

TEST(FocusLineParams, BlockImageRoundTripAndDamage) {
    const char* path = "fcsl-block.bin";
    // flags 3, centre (400, 300), interval 2, 4 lines, life 200, reach 0.7-0.9, width 16-40,
    // opacity 158 at 44, colour 0x00336699 at 45, echo 255 at 49, CRC 0x52EE at 50.
    const auto image = Hex(
        "4643534c03000000900100002c0100000200000004000000c80000003333333f6666663f10000000280000009e9966"
        "3300ff52ee");
    // 50 bytes of tag and fields plus the 2-byte CRC make 52. The fields are packed: the single
    // opacity byte at 44 puts the colour at the odd offset 45, so the block can't be read as an
    // aligned struct.
    ASSERT_EQ(image.size(), kFocusLineBlockSize);
    Put(path, image);
    FocusLineParams p;
    ASSERT_EQ(WithFile(path, false, [&](IRWFile* f) { return LoadFocusLineParams(f, &p); }), S_OK);
    EXPECT_EQ(p.flags, 3u);
    EXPECT_EQ(p.centreY, 300);
    EXPECT_EQ(p.life, 200u);
    EXPECT_FLOAT_EQ(p.longestReach, 0.9f);
    EXPECT_EQ(p.widest, 40u);
    EXPECT_EQ(p.lineOpacity, 158);
    EXPECT_EQ(p.colour, 0x00336699u);
    EXPECT_EQ(p.echoOpacity, 255);
    ASSERT_EQ(WithFile(path, true, [&](IRWFile* f) { return SaveFocusLineParams(f, &p); }), S_OK);
    std::vector<BYTE> back;
    FILE* f = std::fopen(path, "rb");
    for (int c; (c = std::fgetc(f)) != EOF;) back.push_back(static_cast<BYTE>(c));
    std::fclose(f);
    EXPECT_EQ(back, image);
    int accepted = 0;
    for (std::size_t bit = 0; bit < image.size() * 8; ++bit) {
        auto bad = image;
        bad[bit / 8] ^= static_cast<BYTE>(1 << (bit % 8));
        Put(path, bad);
        FocusLineParams q;
        // A marker unlike the 200 in the image: if the loader stored fields before it had verified
        // the block, life would no longer be 77.
        q.life = 77;
        if (WithFile(path, false, [&](IRWFile* file) { return LoadFocusLineParams(file, &q); }) != kHrBadData) ++accepted;
        if (q.life != 77) ++accepted;
    }
    EXPECT_EQ(accepted, 0);
    std::remove(path);
}

TEST(FocusLine, SettersRefuseOutOfRange) {
    CFocusLine l;
    EXPECT_EQ(l.SetSpawnInterval(0), E_INVALIDARG);
    EXPECT_EQ(l.SetSpawnInterval(1001), E_INVALIDARG);
    EXPECT_EQ(l.SetSpawnCount(101), E_INVALIDARG);
    EXPECT_EQ(l.SetLife(0), E_INVALIDARG);
    EXPECT_EQ(l.SetCapacity(4001), E_INVALIDARG);
    // Left and right are both 10, so the width is zero although the height is 10.
    const RECT empty{10, 10, 10, 20};
    EXPECT_EQ(l.SetRect(&empty), E_INVALIDARG);
    EXPECT_EQ(l.SetCentre(nullptr), E_INVALIDARG);
}

TEST(FocusLine, LinesLiveOutTheirLifeAndTheCapacityCapsTheSet) {
    CFocusLine l;
    ASSERT_EQ(l.SetCapacity(30), S_OK);
    ASSERT_EQ(l.SetSpawnInterval(2), S_OK);
    ASSERT_EQ(l.SetSpawnCount(2), S_OK);
    ASSERT_EQ(l.SetLife(100), S_OK);
    l.SetReach(0.3f, 0.6f);
    l.SetWidth(4, 10);
    // 16 ms at one spawn every 2 ms gives 8 spawns. The next 16 ms would bring the set to 32, so
    // only 14 of its lines fit under the capacity of 30.
    ASSERT_EQ(l.Update(16), S_OK);
    EXPECT_EQ(l.GetLineCount(), 16u);  // 8 spawns of 2
    ASSERT_EQ(l.Update(16), S_OK);
    EXPECT_EQ(l.GetLineCount(), 30u);  // capped silently
    for (const auto& line : l.Lines()) {
        EXPECT_GE(line.reach, 0.3f - 1e-6f);
        EXPECT_LT(line.reach, 0.6f);
        // the start lies on the circle round (400, 300) outside every corner
        const float r = std::hypot(line.startX - 400, line.startY - 300);
        // The radius grows with the line's width so that its whole base starts off screen: width 4
        // gives hypot(404, 304), about 505.6, against 500 from the centre to a corner.
        EXPECT_NEAR(r, std::hypot(400 + line.width, 300 + line.width), 0.01f);
    }
    // Without this, new lines would refill the set and hide the ones that expire.
    l.SetSpawning(0);
    // Lines spawned in an update start at age 0 when it ends, so the first batch is now 16 + 83 =
    // 99 ms old and the second 83.
    ASSERT_EQ(l.Update(83), S_OK);  // the first 16 are 99 ms old, not yet at their life
    EXPECT_EQ(l.GetLineCount(), 30u);
    ASSERT_EQ(l.Update(1), S_OK);  // those reach 100 and go in this update
    EXPECT_EQ(l.GetLineCount(), 14u);
    for (const auto& line : l.Lines()) EXPECT_LT(line.progress, 1.0f);
    // The remaining 14 lines go from 84 to 124 ms, past their life of 100.
    ASSERT_EQ(l.Update(40), S_OK);
    EXPECT_EQ(l.GetLineCount(), 0u);
}

TEST(FocusLine, WedgeOpensThenFades) {
    CFocusLine l;
    l.SetLineOpacity(255);
    SFocusLineRecord line{};
    line.startX = 0;
    line.startY = 0;
    line.dx = 100;
    line.dy = 0;
    line.sideAX = 0;
    line.sideAY = 5;
    line.sideBX = 0;
    line.sideBY = -5;
    line.red = 0x10;
    line.green = 0x20;
    line.blue = 0x30;
    struct V {
        float x, y, z, rhw;
        DWORD colour;
    } v[6];
    // In the first half of its life a line grows by twice its progress: 0.25 puts the tip at 0.5 x
    // 100 = 50 and the side at 0.5 x 5 = 2.5. The tip's alpha is 0 while the base has the full
    // line opacity.
    line.progress = 0.25f;
    l.BuildLineVertices(line, v);
    EXPECT_FLOAT_EQ(v[0].x, 50);  // the tip at half its reach
    EXPECT_EQ(v[1].colour, 0xFF102030u);
    EXPECT_EQ(v[0].colour, 0x00102030u);
    EXPECT_FLOAT_EQ(v[2].y, 2.5f);
    // From progress 0.5 on the wedge keeps its full length and only the alpha falls; 0.25 x 2 x
    // 255 = 127.5 is cut to 127.
    line.progress = 0.75f;
    l.BuildLineVertices(line, v);
    EXPECT_FLOAT_EQ(v[0].x, 100);
    EXPECT_EQ(v[1].colour >> 24, 127u);  // (1 - 0.75) x 2 x 255
}

TEST(FocusLine, PulseNeedsTheEchoOpacity) {
    CFocusLine l;
    ASSERT_EQ(l.SetCapacity(10), S_OK);
    l.SetSpawning(0);
    // Sets both the echo bit and the pulse bit, so in the loop only the missing echo opacity can
    // hold the spread at 1.
    l.SetFlags(3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(l.Update(30), S_OK);
        EXPECT_FLOAT_EQ(l.GetEchoSpread(), 1.0f);  // echo opacity 0: no pulse
    }
    l.SetEchoOpacity(200);
    // Each step is exactly one 30 ms toggle, so the two readings fall on opposite sides of the
    // pulse; a longer step could land on the same side again.
    ASSERT_EQ(l.Update(30), S_OK);
    const float a = l.GetEchoSpread();
    ASSERT_EQ(l.Update(30), S_OK);
    EXPECT_NE(a, l.GetEchoSpread());  // toggles every 30 ms
}

class FocusLineTask : public transtest::World {
protected:
    // Filled by StartFocusLine and set back to null when the task goes away, which is how the test
    // sees the end. A copied task pointer must not be used after that.
    CTaskInfo* slot_ = nullptr;
};

TEST_F(FocusLineTask, TimedLinesEndThemselvesAndStoppedOnesDrain) {
    FocusLineParams p;
    ASSERT_EQ(MakeFocusLineParams(&p, 0, nullptr, 0xFFFFFF, 1, 1), S_OK);
    ASSERT_EQ(StartFocusLine(&slot_, nullptr, 100, &p, 10, 0x06000000, 0), S_OK);
    CTaskInfo* task = slot_;
    // 8 x 17 = 136 ms passes the 100 ms running time, so spawning has stopped, but the youngest
    // lines have not reached their 200 ms life and the task must still be active.
    for (int i = 0; i < 8; ++i) Frame(17);
    EXPECT_TRUE(IsTaskActive(task));
    auto* w = dynamic_cast<CTWork_FocusLine*>(task->GetWork());
    EXPECT_FALSE(w->lines.IsSpawning());
    const auto s = Screen();
    int bright = 0;  // the lines and the echo change the picture
    // Samples every seventh pixel of a row near the top edge, since the lines come in from outside
    // the screen.
    for (int x = 0; x < 800; x += 7)
        if (At(s, x, 5) != (transtest::PictureA(x, 5) & 0xFFFFFF)) ++bright;
    EXPECT_GT(bright, 0);
    // 14 x 17 = 238 ms is more than one whole life, enough for the last line to go. The slot_ test
    // ends the loop once the task has cleared it.
    for (int i = 0; i < 14 && slot_; ++i) Frame(17);
    EXPECT_EQ(slot_, nullptr);  // drained within the 200 ms life, deactivated and released

    // A running time of 0 means no limit: 20 frames are 340 ms, beyond both the 100 ms used above
    // and a line's life.
    ASSERT_EQ(StartFocusLine(&slot_, nullptr, 0, &p, 10, 0x06000000, 1), S_OK);
    task = slot_;
    for (int i = 0; i < 20; ++i) Frame(17);
    EXPECT_TRUE(IsTaskActive(task));  // endless
    // Stopping ends only the spawning; the task stays until its last line has expired, hence the
    // same 14 frames.
    ASSERT_EQ(StopFocusLine(task), S_OK);
    for (int i = 0; i < 14 && slot_; ++i) Frame(17);
    EXPECT_EQ(slot_, nullptr);
    EXPECT_EQ(StartFocusLine(&slot_, nullptr, 0, nullptr, 0, 0, 0), E_INVALIDARG);
}

}  // namespace
