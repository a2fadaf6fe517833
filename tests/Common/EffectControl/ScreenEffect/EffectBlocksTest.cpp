// The "VIBB", "SHAK" and "SMTH" blocks: a hand-written image of each, round trips, and every bit of
// a written block flipped in turn, which is refused as bad data and leaves the caller's block alone.
#include "Common/EffectControl/ScreenEffect/ScreenEffectBlocks.h"
#include "Common/EffectControl/ScreenEffect/ScreenShake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"

#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A scratch file in the test folder, read and written through CRWFile.
class Scratch {
public:
    explicit Scratch(const char* name) : path_(name) {}
    // ASSERT macros leave a test by returning, so this destructor still removes the file when a
    // check fails halfway.
    ~Scratch() { std::remove(path_.c_str()); }
    // Mode "wb" truncates, so a shorter image fully replaces a longer one; the cut-block check
    // relies on no old tail being left.
    void Put(const std::vector<BYTE>& bytes) {
        FILE* f = std::fopen(path_.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::vector<BYTE> Get() {
        std::vector<BYTE> bytes;
        FILE* f = std::fopen(path_.c_str(), "rb");
        // c has to be an int: a stored byte 0xFF reads as 255 and stays distinct from the negative
        // EOF.
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<BYTE>(c));
        std::fclose(f);
        return bytes;
    }
    // The CRWFile is a local of this call, so f may use the pointer only until it returns. A
    // failed open gives back its own code and f never runs.
    template <class F>
    HRESULT With(bool write, F f) {
        CRWFile file;
        HRESULT hr = file.Open(path_.c_str(), true, write, write);
        if (FAILED(hr)) return hr;
        return f(&file);
    }

private:
    std::string path_;
};

// Takes two digits per byte, so "5348" becomes 0x53, 0x48. The p[1] test stops before a lone last
// digit, which is dropped, and std::stoi throws on a pair that doesn't start with a hex digit.
std::vector<BYTE> Hex(const char* hex) {
    std::vector<BYTE> out;
    for (const char* p = hex; p[0] && p[1]; p += 2) out.push_back(static_cast<BYTE>(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
}

TEST(EffectBlocks, HandWrittenImagesReadAndWriteBack) {
    Scratch s("effect-block.bin");
    // "SHAK": x 12, y -3, period 400, 5 half swings, sine, decay; CRC 0xF7E5 high byte first.
    const auto shak = Hex("5348414b0c000000fdffffff90010000050000000100000001f7e5");
    // Guards the typed image itself: 4 tag bytes, five 4-byte words, one decay byte and the 2-byte
    // CRC make 27.
    ASSERT_EQ(shak.size(), kShakeBlockSize);
    s.Put(shak);
    SShakeParam sp;
    ASSERT_EQ(s.With(false, [&](IRWFile* f) { return LoadShakeParams(f, &sp); }), S_OK);
    // Words are stored low byte first: fdffffff is -3 and 90010000 is 0x190, or 400. Only the CRC
    // runs the other way.
    EXPECT_EQ(sp.xRange, 12);
    EXPECT_EQ(sp.yRange, -3);
    EXPECT_EQ(sp.period, 400u);
    EXPECT_EQ(sp.halfSwings, 5u);
    EXPECT_EQ(sp.mode, 1u);
    EXPECT_EQ(sp.decay, 1);
    ASSERT_EQ(s.With(true, [&](IRWFile* f) { return SaveShakeParams(f, &sp); }), S_OK);
    EXPECT_EQ(s.Get(), shak);

    // Tag, steps 5, strength 2, opacity 0x12C = 300, then CRC 0xF041 high byte first. The opacity
    // is above 255 on purpose of the check below: it must survive as a whole word, not as a byte.
    const auto smth = Hex("534d544805000000020000002c010000f041");
    ASSERT_EQ(smth.size(), kSmoothBlockSize);
    s.Put(smth);
    SSmoothParam mp;
    ASSERT_EQ(s.With(false, [&](IRWFile* f) { return LoadSmoothParams(f, &mp); }), S_OK);
    EXPECT_EQ(mp.steps, 5u);
    EXPECT_EQ(mp.strength, 2u);
    EXPECT_EQ(mp.opacity, 300u);
    ASSERT_EQ(s.With(true, [&](IRWFile* f) { return SaveSmoothParams(f, &mp); }), S_OK);
    EXPECT_EQ(s.Get(), smth);

    // "VIBB" with the words 1..13 in field order.
    const auto vibb = Hex(
        "564942420100000002000000030000000400000005000000060000000700000008000000090000000a0000000b00"
        "00000c0000000d000000e5b0");
    ASSERT_EQ(vibb.size(), kVibrateBlockSize);
    s.Put(vibb);
    SVibrateParam vp{};
    ASSERT_EQ(s.With(false, [&](IRWFile* f) { return LoadVibrateParams(f, &vp); }), S_OK);
    // Each word has its own value, so a field read from the wrong place shows up here. The
    // write-back alone would miss a swap made alike in load and save.
    EXPECT_EQ(vp.xRange, 1u);
    EXPECT_EQ(vp.yDecay, 2u);
    EXPECT_EQ(vp.angleDecay, 10u);
    EXPECT_EQ(vp.speed, 11u);
    EXPECT_EQ(vp.swingCount, 13u);
    ASSERT_EQ(s.With(true, [&](IRWFile* f) { return SaveVibrateParams(f, &vp); }), S_OK);
    EXPECT_EQ(s.Get(), vibb);
}

// memcmp also compares any padding, so this form suits only a struct without gaps. The two
// overloads below go field by field, which keeps indeterminate padding bytes out of the result.
bool Same(const SVibrateParam& a, const SVibrateParam& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const SSmoothParam& a, const SSmoothParam& b) {
    return a.steps == b.steps && a.strength == b.strength && a.opacity == b.opacity;
}
bool Same(const SShakeParam& a, const SShakeParam& b) {
    return a.xRange == b.xRange && a.yRange == b.yRange && a.period == b.period && a.halfSwings == b.halfSwings &&
           a.mode == b.mode && a.decay == b.decay;
}

// Every single-bit change of a written block is refused and the caller's block stays as it was.
template <class P, class Save, class Load>
void EveryBitFlipIsRefused(const P& value, const P& untouched, Save save, Load load) {
    Scratch s("effect-block-flip.bin");
    ASSERT_EQ(s.With(true, [&](IRWFile* f) { return save(f, &value); }), S_OK);
    const auto good = s.Get();
    // The undamaged block has to load first; otherwise a loader that refuses everything would pass
    // the loop below.
    P back = untouched;
    ASSERT_EQ(s.With(false, [&](IRWFile* f) { return load(f, &back); }), S_OK);
    EXPECT_TRUE(Same(back, value));
    int accepted = 0;
    for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
        auto bad = good;
        // Bit 13, for example, is byte 1 with mask 1 << 5 = 0x20.
        bad[bit / 8] ^= static_cast<BYTE>(1 << (bit % 8));
        s.Put(bad);
        P out = untouched;
        const HRESULT hr = s.With(false, [&](IRWFile* f) { return load(f, &out); });
        // A flip can count twice, once for a wrong result code and once for a changed block, so
        // the total is not a number of bits.
        accepted += hr != kHrBadData;
        accepted += !Same(out, untouched);
    }
    EXPECT_EQ(accepted, 0);
    // Drops the last CRC byte. The test accepts any failure code here, not just kHrBadData, but
    // the caller's block must still be untouched.
    s.Put(std::vector<BYTE>(good.begin(), good.end() - 1));
    P out = untouched;
    EXPECT_TRUE(FAILED(s.With(false, [&](IRWFile* f) { return load(f, &out); }))) << "a cut block";
    EXPECT_TRUE(Same(out, untouched));
}

TEST(EffectBlocks, EveryBitFlipIsRefusedAndLeavesTheBlock) {
    // All thirteen fields are nonzero, so each one differs from the zeroed vOld.
    SVibrateParam v{10 << 16, 50 << 16, 8 << 16, 50 << 16, 0x1999, 50 << 16, 0x1999, 50 << 16, 0x5B, 50 << 16,
                    200 << 16, 700, 4};
    SVibrateParam vOld{};
    EveryBitFlipIsRefused(v, vOld, SaveVibrateParams, LoadVibrateParams);
    SShakeParam sh;
    sh.xRange = -7;
    sh.yRange = 9;
    sh.period = 123;
    sh.halfSwings = 0;
    sh.mode = 1;
    sh.decay = 1;
    EveryBitFlipIsRefused(sh, SShakeParam{}, SaveShakeParams, LoadShakeParams);
    SSmoothParam sm{5, 3, 255};
    EveryBitFlipIsRefused(sm, SSmoothParam{}, SaveSmoothParams, LoadSmoothParams);
}

TEST(EffectBlocks, NullArgumentsAreRefused) {
    SShakeParam sp;
    SVibrateParam vp{};
    SSmoothParam mp;
    EXPECT_EQ(LoadShakeParams(nullptr, &sp), E_INVALIDARG);
    EXPECT_EQ(SaveVibrateParams(nullptr, &vp), E_INVALIDARG);
    EXPECT_EQ(LoadSmoothParams(nullptr, &mp), E_INVALIDARG);
    // This file is never opened, so the null block pointer must be what gets reported, not a file
    // error.
    CRWFile file;
    EXPECT_EQ(SaveShakeParams(&file, nullptr), E_INVALIDARG);
    EXPECT_EQ(LoadVibrateParams(&file, nullptr), E_INVALIDARG);
}

}  // namespace
