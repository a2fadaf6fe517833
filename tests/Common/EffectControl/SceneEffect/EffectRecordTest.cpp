// The wave's saved record: a hand-written image read and written back, every bit flipped in turn
// refused as bad data without a global work left behind, a second load before a restore refused,
// and the restore that starts the wave again from rest.
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/EffectControl/SceneEffect/BgDistortion.h"
#include "Common/TaskSystem/GlobalWork.h"
#include "Lib/app/HResult.h"
#include "tests/Common/EffectControl/SceneEffect/RecordScratch.h"

#include <gtest/gtest.h>

namespace {

using effectrecord::Hex;
using effectrecord::Scratch;

// targets 12 and -4, phase speeds 3 and -1, divisors 10 and 20, amplitudes 1.5 and 0, phases 7
// and -2; CRC-16 0x3CD1 high byte first.
const char* kWaveImage =
    "00004041000080c003000000ffffffff0a000000140000000000c03f0000000007000000feffffff3cd1";

class WaveRecord : public transtest::World {
protected:
    void TearDown() override {
        ClearGlobalWorks();
        World::TearDown();
    }
    CTaskInfo* slot_ = nullptr;
};

TEST_F(WaveRecord, HandWrittenImageLoadsRestoresAndSavesBack) {
    Scratch s("wave-record.bin");
    const auto image = Hex(kWaveImage);
    ASSERT_EQ(image.size(), kWaveRecordSize);
    s.Put(image);
    ASSERT_EQ(s.With(false, [](HANDLE h) { return LoadWaveEffectParams(h); }), S_OK);
    auto* entry = dynamic_cast<CGW_EffectWave*>(FindGlobalWork(CGW_EffectWave::kType));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->values.targetX, 12.0f);
    EXPECT_EQ(entry->values.targetY, -4.0f);
    EXPECT_EQ(entry->values.phaseSpeedY, -1);
    EXPECT_EQ(entry->values.divisorY, 20);
    EXPECT_EQ(entry->values.amplitudeX, 1.5f);
    EXPECT_EQ(entry->values.phaseY, -2);

    // A second load before the restore is refused and keeps the first entry.
    EXPECT_EQ(s.With(false, [](HANDLE h) { return LoadWaveEffectParams(h); }), E_OUTOFMEMORY);
    EXPECT_EQ(FindGlobalWork(CGW_EffectWave::kType), entry);

    ASSERT_EQ(RestoreWaveEffect(&slot_, scene_), S_OK);
    EXPECT_EQ(FindGlobalWork(CGW_EffectWave::kType), nullptr);
    auto* w = dynamic_cast<TWork_CEffectWave*>(slot_->GetWork());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->targetX, 12.0f);
    EXPECT_EQ(w->divisorX, 10);
    EXPECT_EQ(w->amplitudeX, 0.0f);  // the restored wave grows again from rest
    EXPECT_EQ(w->phaseX, 0);
    EXPECT_EQ(slot_->GetDrawPriority(), 100u);

    w->amplitudeX = 1.5f;
    w->phaseX = 7;
    w->phaseY = -2;
    ASSERT_EQ(s.With(true, [&](HANDLE h) { return SaveWaveEffectParams(h, slot_); }), S_OK);
    EXPECT_EQ(s.Get(), image);
}

TEST_F(WaveRecord, DamagedRecordsAreRefused) {
    Scratch s("wave-record-flip.bin");
    const auto good = Hex(kWaveImage);
    int accepted = 0;
    for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
        auto bad = good;
        bad[bit / 8] ^= static_cast<BYTE>(1 << (bit % 8));
        s.Put(bad);
        const HRESULT hr = s.With(false, [](HANDLE h) { return LoadWaveEffectParams(h); });
        if (hr != kHrBadData) ++accepted;
        if (FindGlobalWork(CGW_EffectWave::kType)) ++accepted;
        ClearGlobalWorks();
    }
    EXPECT_EQ(accepted, 0);
    s.Put(std::vector<BYTE>(good.begin(), good.begin() + 30));  // cut short: the read fails
    EXPECT_TRUE(FAILED(s.With(false, [](HANDLE h) { return LoadWaveEffectParams(h); })));
    EXPECT_EQ(FindGlobalWork(CGW_EffectWave::kType), nullptr);
    // Nothing loaded: the restore fails and leaves the slot alone.
    EXPECT_EQ(RestoreWaveEffect(&slot_, scene_), E_FAIL);
    EXPECT_EQ(slot_, nullptr);
    // The save hook refuses a handle of another effect.
    CTaskInfo* other = nullptr;
    ASSERT_EQ(StartEffectRaster(&other, scene_), S_OK);
    EXPECT_EQ(s.With(true, [&](HANDLE h) { return SaveWaveEffectParams(h, other); }), kHrBadCast);
}

}  // namespace
