// The text-state commands on the running adventure: ruby and font entries placed from the pack's
// end position, ruby deletions, the scene's font size and colours, the face and character
// overrides, the output target, the ignored commands, and the author's mistakes logged before the
// command fails.
#include "tests/Game/AdvPart/AdventureFixture.h"

#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/FontTable.h"
#include "Game/AdvPart/AdvCommandTable.h"

namespace {

using namespace advparttest;

class TextStateCommands : public AdventureTest {
protected:
    void SetUp() override {
        AdventureTest::SetUp();
        pack_ = GetAdvTextInfoPack(0);
        ASSERT_NE(pack_, nullptr);
        pack_->Reset();
        LocalSceneParam_Reset();
        // The window's texts take the skin's faces: Gothic (0) and Mincho (2).
        advparttest::UseSkinFontFaces();
    }
    void TearDown() override {
        pack_->Reset();
        pack_->Stream().Reset();
        AdventureTest::TearDown();
        g_FontTable.Faces().clear();
    }
    // Runs `body` to its end; false when a command failed the script.
    bool Run(const std::string& body) {
        AddScenario(body + "set $a 1\n");
        EXPECT_EQ(Create(), S_OK);
        for (int i = 0; i < 30 && harness_->Var("a") == 0; ++i)
            if (!Frame()) return false;
        return harness_->Var("a") == 1;
    }
    CAdvTextInfoPack* pack_ = nullptr;
};

TEST_F(TextStateCommands, RubyAndFontEntriesCountFromTheEndPosition) {
    // The page holds "ab" and "cde": the end position is line 1, column 3.
    ASSERT_EQ(pack_->Stream().AddText("ab\ncde"), S_OK);
    pack_->ReadPosition();
    ASSERT_TRUE(Run("op 67 1 2 2 7 \"かな\" 5\n"      // first line: column 2 + 3 - 1
                    "op 67 3 4 1 1 \"よみ\" 6\n"      // a later line: column 4 - 1
                    "op 71 1 1 2 5 0xFF0000 0xFF000000\n"
                    "op 71 2 5 1 0xFFFF 0xFF000001 0\n"));
    const auto& ruby = pack_->CommandRuby().Entries();
    ASSERT_EQ(ruby.size(), 2u);
    EXPECT_EQ(ruby[0].id, 5u);
    EXPECT_EQ(ruby[0].line, 1);
    EXPECT_EQ(ruby[0].column, 4);
    EXPECT_EQ(ruby[0].baseCount, 2);
    EXPECT_EQ(ruby[0].mode, 3);  // kinds above 2 become 3
    EXPECT_EQ(ruby[1].line, 3);
    EXPECT_EQ(ruby[1].column, 3);
    EXPECT_EQ(ruby[1].mode, 1);
    EXPECT_EQ(pack_->CommandRuby().CountCommitted(), 2u);  // kept in a save
    const auto& fonts = pack_->Fonts().Entries();
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0].face, 0xFFFFFFFFu);
    EXPECT_EQ(fonts[0].line, 1);
    EXPECT_EQ(fonts[0].column, 3);
    EXPECT_EQ(fonts[0].count, 2);
    EXPECT_EQ(fonts[0].sizeCode, 5);
    EXPECT_EQ(fonts[0].colour, 0xFF0000u);
    EXPECT_EQ(fonts[1].line, 2);
    EXPECT_EQ(fonts[1].column, 4);
    EXPECT_EQ(fonts[1].colour, 0xFF000001u);
}

TEST_F(TextStateCommands, RubyDeletionsLeaveTheirMarker) {
    ASSERT_TRUE(Run("op 67 1 1 1 0 \"あ\" 5\nop 67 1 2 1 0 \"い\" 6\nop 67 1 3 1 0 \"う\" 5\n"
                    "op 68 5\n"));
    const auto& ruby = pack_->CommandRuby().Entries();
    ASSERT_EQ(ruby.size(), 2u);
    EXPECT_EQ(ruby[0].id, 6u);
    EXPECT_EQ(ruby[1].id, 5u);
    EXPECT_EQ(ruby[1].baseCount, 0);  // the deletion itself
    TearDown();
    SetUp();
    ASSERT_TRUE(Run("op 67 1 1 1 0 \"あ\" 5\nop 68 0\n"));
    ASSERT_EQ(pack_->CommandRuby().Entries().size(), 1u);
    EXPECT_EQ(pack_->CommandRuby().Entries()[0].baseCount, 0);
}

TEST_F(TextStateCommands, FontSizeColoursFaceCharacterAndTarget) {
    ASSERT_TRUE(Run("op 69 6 0x123456 0x000080\nop 70 1\nop 84 12\nop 72 1\nop 74 1 2\nop 75 3\nop 76\n"));
    EXPECT_EQ(LocalSceneParam_GetFontScale(), 200u);
    EXPECT_EQ(LocalSceneParam_GetFontColor(), 0x123456u);
    EXPECT_EQ(LocalSceneParam_GetFontSubColor(), 0x80u);
    EXPECT_EQ(LocalSceneParam_GetFontSubColor2(), 0x80u);
    EXPECT_EQ(pack_->FaceOverride(), 0x2000000);
    EXPECT_EQ(pack_->SpeakerOverride(), 12);
    EXPECT_EQ(Work()->GetCurrentWindowIndex(), 0);
    TearDown();
    SetUp();
    // Unchanged, standard and invalid codes: the command goes on with the valid values.
    ASSERT_TRUE(Run("op 69 2 0x00FF00 0\nop 69 0xFFFF 0xFF000000 0xFF000002\nop 69 0 0x1000000 0xFF000009\n"
                    "op 70 0\nop 84 -5\n"));
    EXPECT_EQ(LocalSceneParam_GetFontScale(), 50u);
    EXPECT_EQ(LocalSceneParam_GetFontColor(), 0x00FF00u);
    EXPECT_EQ(LocalSceneParam_GetFontSubColor(), 0u);
    EXPECT_EQ(CountLog("サイズの指定が不正です。"), 1);
    EXPECT_EQ(CountLog("フォントカラーの指定が不正です。"), 1);
    EXPECT_EQ(CountLog("フォントサブカラーの指定が不正です。"), 1);
    EXPECT_EQ(pack_->FaceOverride(), 2);
    EXPECT_EQ(pack_->SpeakerOverride(), -1);
}

struct Refusal {
    const char* body;
    const char* log;
    const char* alsoLogged = nullptr;
};

TEST_F(TextStateCommands, MistakesAreLoggedAndEndTheScript) {
    const Refusal cases[] = {
        {"op 67 0 1 1 0 \"あ\" 1\n", "開始行の範囲は 1 ～ 30000 の間にしてください。"},
        {"op 67 1 30001 0 0 \"あ\" 1\n", "ベース文字数は 1 ～ 30000 の間にしてください。",
         "開始列の範囲は 1 ～ 30000 の間にしてください。"},
        {"op 70 2\n", "フォントフェイスＩＤが不正です。"},
        {"op 72 0\n", "出力先指定が不正です。"},
        {"op 73 3\n", "モード指定が不正です。"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.body);
        TearDown();
        SetUp();
        EXPECT_FALSE(Run(c.body));
        EXPECT_EQ(CountLog(c.log), 1);
        if (c.alsoLogged) {
            EXPECT_EQ(CountLog(c.alsoLogged), 1);
        }
    }
}

}  // namespace
