// The animation compiler: a checked text becomes a "DTFA" file that reads to the same keys; a text
// the program refuses is not compiled.
#include <gtest/gtest.h>

#include <string>

#include "Lib/app/HResult.h"
#include "tests/Lib/app/TestFolder.h"
#include "tools/o3danim/Object3DAnimTool.h"

namespace {

TEST(O3dAnimTool, TheSampleCompilesToTheSameKeysAndARefusedTextIsNotWritten) {
    CTestFolder folder;
    const std::string source = tqwin::ToWindowsPath(TQ_SOURCE_DIR "/sample/scene/anim/roomdusk.def");
    ASSERT_EQ(CompileObject3DAnimation(source.c_str(), folder.Win("dusk.dta").c_str()), S_OK);
    const auto bytes = folder.ReadFile("dusk.dta");
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "DTFA");
    AdvPart::CObject3DSubAnimation compiled;
    ASSERT_EQ(LoadObject3DAnimationFile(folder.Win("dusk.dta").c_str(), true, &compiled), S_OK);
    EXPECT_EQ(compiled.GetLength(), 2000u);
    EXPECT_TRUE(compiled.HasKeys(AdvPart::kObject3DFadeColor));
    EXPECT_FALSE(compiled.HasKeys(AdvPart::kObject3DCamPosition));

    const std::string bad = "KeyFrame 0 { BgColor 0 0 0 255 Linear; }";
    folder.WriteFile("bad.def", {bad.begin(), bad.end()});
    EXPECT_EQ(CompileObject3DAnimation(folder.Win("bad.def").c_str(), folder.Win("bad.dta").c_str()), kHrBadData);
    EXPECT_FALSE(std::filesystem::exists(folder.Host() / "bad.dta"));
}

}  // namespace
