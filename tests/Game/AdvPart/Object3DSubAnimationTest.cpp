// The 3D scene's parameter animation: the definition's rules (times, ranges, words with case,
// saturated numbers), the copies at 0 and at the length, interpolation, looping and both forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/AdvPart/AdvPartObject3DSubAnimation.h"
#include "Lib/app/HResult.h"
#include "tests/Lib/app/TestFolder.h"
#include "tools/dtfa/DtfaWriter.h"

using AdvPart::CObject3DSubAnimation;
using AdvPart::SObject3DAnimOutput;

namespace {

// Runs the parameter animation on small definitions written as text in the tests. Load puts the
// text into a file in a test folder and hands the open handle to the animation; Compile turns the
// same text into the binary form, so that both readers can be compared. At seeks to a time and
// evaluates there, which is how most values are read. Each test has its own animation, but loads
// within a test go into the same object, so values to be compared must be taken before the next
// load.
class Object3DSubAnimation : public ::testing::Test {
protected:
    HRESULT LoadBytes(const std::vector<unsigned char>& bytes, bool compiled) {
        folder_.WriteFile("anim.bin", bytes);
        HANDLE h = CreateFileA(folder_.Win("anim.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        // EXPECT, since the ASSERT macros can only be used in functions returning void.
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        const HRESULT hr = anim_.Load(h, static_cast<DWORD>(bytes.size()), compiled);
        // The handle is closed before anything is evaluated, so Load must have read all it needs
        // by then.
        CloseHandle(h);
        return hr;
    }
    HRESULT Load(const std::string& text) { return LoadBytes({text.begin(), text.end()}, false); }
    // The text goes through the project's own definition reader, and the statements it yields are
    // written out as the compiled form.
    std::vector<unsigned char> Compile(const std::string& text) {
        folder_.WriteFile("src.def", {text.begin(), text.end()});
        HANDLE h = CreateFileA(folder_.Win("src.def").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        std::vector<SDtfaStatement> statements;
        EXPECT_EQ(ReadDefinitionText(h, static_cast<DWORD>(text.size()), &statements), S_OK);
        CloseHandle(h);
        std::vector<BYTE> out;
        EXPECT_TRUE(WriteDtfa(statements, &out));
        return {out.begin(), out.end()};
    }
    // Seek comes first because Evaluate takes no time of its own; it works at the animation's
    // current position and reports that in now when asked.
    SObject3DAnimOutput At(DWORD time, DWORD* now = nullptr) {
        EXPECT_EQ(anim_.Seek(time), S_OK);
        SObject3DAnimOutput out;
        EXPECT_EQ(anim_.Evaluate(&out, now), S_OK);
        return out;
    }

    CTestFolder folder_;
    CObject3DSubAnimation anim_;
};

TEST_F(Object3DSubAnimation, DefinitionsThatFailLeaveTheAnimationEmpty) {
    struct Case {
        const char* what;
        const char* text;
        HRESULT hr;
    };
    const Case cases[] = {
        {"two key frames at one time", "KeyFrame 1000 { CamFov 10 none; } KeyFrame 1000 { CamFov 20 none; }", kHrBadData},
        {"a time going back", "KeyFrame 1000 { CamFov 10 none; } KeyFrame 500 { CamFov 20 none; }", kHrBadData},
        {"a negative time", "KeyFrame -1 { CamFov 10 none; }", kHrBadData},
        {"a block naming nothing", "KeyFrame 0 { CamFov 10 none; } KeyFrame 100 { }", kHrBadData},
        {"a blue of 256", "KeyFrame 0 { FogColor 0 0 256 none; }", kHrBadData},
        {"a negative red", "KeyFrame 0 { BgColor -1 0 0 0 none; }", kHrBadData},
        {"a fade alpha of 300", "KeyFrame 0 { FadeColor 0 0 0 300 none; }", kHrBadData},
        {"far below near", "KeyFrame 0 { CamRange 100 50 none; }", kHrBadData},
        {"fog end below its start", "KeyFrame 0 { FogRange 900 800 linear; }", kHrBadData},
        {"Linear with a capital L", "KeyFrame 0 { BgColor 0 0 0 255 Linear; }", kHrBadData},
        {"an unknown word", "KeyFrame 0 { CamFov 10 jump; }", kHrBadData},
        {"a step above 32767 ms", "KeyFrame 0 { CamFov 10 linear; } KeyFrame 40000 { CamFov 20 none; }", E_FAIL},
        {"too few numbers", "KeyFrame 0 { CamPosition 1 2 linear; }", E_FAIL},
        {"a block never closed", "KeyFrame 0 { CamFov 10 none;", kHrBadData},
    };
    for (const Case& c : cases) {
        const HRESULT hr = Load(c.text);
        EXPECT_TRUE(FAILED(hr)) << c.what;
        // E_FAIL in the table stands for any failure; the other codes must match exactly.
        if (c.hr != E_FAIL) {
            EXPECT_EQ(hr, c.hr) << c.what;
        }
        // Many of these texts start with a good block, so this also shows that keys read before
        // the error are not kept.
        EXPECT_EQ(anim_.GetLength(), 0u) << c.what;
        for (DWORD i = 0; i < AdvPart::kObject3DParamCount; ++i) EXPECT_FALSE(anim_.HasKeys(i)) << c.what;
        EXPECT_TRUE(anim_.IsFinished()) << c.what;
    }
    EXPECT_FALSE(anim_.HasKeys(11)) << "no such parameter";
    // The limit of 32767 ms is on the step between neighbouring keys, not on the length: two steps
    // of 30000 pass and give 60000, while the single step of 40000 above fails.
    EXPECT_EQ(Load("KeyFrame 0 { CamFov 1 none; } KeyFrame 30000 { CamFov 2 none; } KeyFrame 60000 { CamFov 3 none; }"),
              S_OK)
        << "steps of 30000 ms pass";
    EXPECT_EQ(anim_.GetLength(), 60000u);
}

TEST_F(Object3DSubAnimation, TracksReachFromZeroToTheLength) {
    ASSERT_EQ(Load("KeyFrame 500 { CamPosition 10 20 30 linear; CamFov 4500 linear; FogColor 1 2 3 none; }\n"
                   "KeyFrame 1500 { CamPosition 110 20 30 none; }"),
              S_OK);
    EXPECT_EQ(anim_.GetLength(), 1500u);
    // The first key frame is at 500: a copy of each first key at 0, so the values hold until 500.
    const auto& position = anim_.Keys(AdvPart::kObject3DCamPosition);
    // The keys stand at 0, 500 and 1500. At 250 both neighbours hold 10, so the value is 10 as
    // well.
    ASSERT_EQ(position.size(), 3u);
    EXPECT_EQ(position[0].time, 0);
    EXPECT_EQ(position[0].values[0], 10);
    SObject3DAnimOutput v = At(250);
    EXPECT_EQ(v.values[AdvPart::kObject3DCamPosition][0], 10);
    v = At(1000);
    // 1000 is halfway from 500 to 1500: 10 + (110 - 10) / 2 = 60.
    EXPECT_NEAR(v.values[AdvPart::kObject3DCamPosition][0], 60, 0.01);
    // Named only in the first block: kept to the length.
    const auto& fov = anim_.Keys(AdvPart::kObject3DCamFov);
    // The copy at 0, the key at 500 and a copy at the length, 1500.
    ASSERT_EQ(fov.size(), 3u);
    EXPECT_EQ(fov.back().time, 1500);
    EXPECT_FLOAT_EQ(v.values[AdvPart::kObject3DCamFov][0], 45) << "4500 hundredths of a degree";
    // The definition gives fog three numbers; the fourth value is filled in.
    EXPECT_EQ(v.values[AdvPart::kObject3DFogColor][3], 255) << "fog's alpha is fixed";
    EXPECT_TRUE(v.present[AdvPart::kObject3DFogColor]);
    // present tells a parameter the definition never named from one whose values happen to be
    // zero.
    EXPECT_FALSE(v.present[AdvPart::kObject3DBgColor]);
}

TEST_F(Object3DSubAnimation, NoneHoldsLinearMovesAndSplinePassesThroughTheKeys) {
    // The word in a block rules the stretch from its key to the next one, not the stretch before
    // it.
    ASSERT_EQ(Load("KeyFrame 0 { BloomPower 10 none; CamLookAt 0 0 0 spline; }\n"
                   "KeyFrame 1000 { BloomPower 100 linear; CamLookAt 100 0 0 spline; }\n"
                   "KeyFrame 2000 { BloomPower 200 none; CamLookAt 300 0 0 spline; }"),
              S_OK);
    DWORD now = 0;
    SObject3DAnimOutput v = At(500, &now);
    EXPECT_EQ(now, 500u);
    // 500 lies in the stretch of the first key, whose word is none, so the 100 at 1000 has no
    // effect yet.
    EXPECT_EQ(v.values[AdvPart::kObject3DBloomPower][0], 10) << "none holds A until B";
    v = At(1500, &now);
    EXPECT_EQ(now, 1500u);
    // Halfway between 1000 and 2000: 100 + (200 - 100) / 2 = 150.
    EXPECT_NEAR(v.values[AdvPart::kObject3DBloomPower][0], 150, 0.01) << "linear from B to C";
    EXPECT_NEAR(At(1000).values[AdvPart::kObject3DCamLookAt][0], 100, 0.01);
    const float mid = At(1500).values[AdvPart::kObject3DCamLookAt][0];
    // Between the keys only the range is checked, as the exact value depends on the spline's
    // shape; at the key itself the value must be 100.
    EXPECT_GT(mid, 100);
    EXPECT_LT(mid, 300);
}

TEST_F(Object3DSubAnimation, LoopingWrapsAndAStoppingOneEndsAtItsLastKeys) {
    ASSERT_EQ(Load("KeyFrame 0 { FadeColor 0 0 0 0 linear; } KeyFrame 2000 { FadeColor 200 0 0 200 none; }"), S_OK);
    ASSERT_EQ(anim_.SetLoop(true), S_OK);
    EXPECT_FALSE(anim_.IsFinished());
    // Past the end the time wraps: 2500 - 2000 = 500, a quarter of the way, so the red is 200 / 4
    // = 50.
    ASSERT_EQ(anim_.Advance(2500), S_OK);
    SObject3DAnimOutput v;
    DWORD now = 0;
    ASSERT_EQ(anim_.Evaluate(&v, &now), S_OK);
    EXPECT_EQ(now, 500u) << "length 2000 advanced 2500";
    EXPECT_NEAR(v.values[AdvPart::kObject3DFadeColor][0], 50, 0.01);
    // A looping animation does not count as finished even after it has passed its length.
    EXPECT_FALSE(anim_.IsFinished());
    ASSERT_EQ(anim_.SetLoop(true), S_OK);  // the same value rewinds
    ASSERT_EQ(anim_.Evaluate(&v, &now), S_OK);
    EXPECT_EQ(now, 0u);

    ASSERT_EQ(anim_.SetLoop(false), S_OK);
    // One ms short of the length of 2000, the last moment at which it is still running.
    ASSERT_EQ(anim_.Advance(1999), S_OK);
    EXPECT_FALSE(anim_.IsFinished());
    // 1999 + 100 = 2099 lies past the end. Without looping the time stops at 2000 and the last
    // key's values stay, here an alpha of 200.
    ASSERT_EQ(anim_.Advance(100), S_OK);
    EXPECT_TRUE(anim_.IsFinished());
    ASSERT_EQ(anim_.Evaluate(&v, &now), S_OK);
    EXPECT_EQ(now, 2000u);
    EXPECT_EQ(v.values[AdvPart::kObject3DFadeColor][3], 200);
}

TEST_F(Object3DSubAnimation, NumbersSaturateAndTheCompiledFormReadsAlike) {
    const std::string text =
        "KeyFrame 0 { CamPosition 99999999999 -99999999999 0x40 linear; BgColor 1 2 3 4 none; }\n"
        "KeyFrame 99999999999 { CamPosition 0 0 0 none; }";
    // The second time is far too large for a number and is held at the limit, which still leaves a
    // step far above 32767 ms.
    ASSERT_EQ(Load(text), E_FAIL) << "a key past 32767 ms cannot be played";
    const std::string ok = "KeyFrame 0 { CamPosition 99999999999 -99999999999 0x40 linear; BgColor 1 2 3 4 none; }\n"
                           "KeyFrame 1000 { CamPosition 0 0 0 none; }";
    ASSERT_EQ(Load(ok), S_OK);
    SObject3DAnimOutput text0 = At(0);
    // Numbers too large for 32 bits stop at the ends of the signed range. As a float 2147483647
    // rounds to 2147483648, on both sides of the comparison alike.
    EXPECT_EQ(text0.values[AdvPart::kObject3DCamPosition][0], 2147483647.0f);
    EXPECT_EQ(text0.values[AdvPart::kObject3DCamPosition][1], -2147483648.0f);
    EXPECT_EQ(text0.values[AdvPart::kObject3DCamPosition][2], 0) << "decimal reading stops at the x";
    // Taken before the next load, which replaces the keys in anim_.
    const SObject3DAnimOutput text600 = At(600);
    ASSERT_EQ(LoadBytes(Compile(ok), true), S_OK);
    EXPECT_EQ(anim_.GetLength(), 1000u);
    const SObject3DAnimOutput binary600 = At(600);
    for (DWORD i = 0; i < AdvPart::kObject3DParamCount; ++i) {
        // The values are compared exactly, without a tolerance: both forms come from the same text
        // and must give the same keys, so the same arithmetic at 600.
        EXPECT_EQ(binary600.present[i], text600.present[i]) << i;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(binary600.values[i][k], text600.values[i][k]) << i;
    }
    // The form is chosen by the caller's flag and not worked out from the content, so plain text
    // passed as compiled must fail.
    EXPECT_TRUE(FAILED(LoadBytes({text.begin(), text.end()}, true))) << "text read as the compiled form";
}

}  // namespace
