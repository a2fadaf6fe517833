/*
 * Puts skin definitions through the parser, the text writer and the binary compiler, and compares
 * what comes out. Text goes by way of a temporary file into a CSkinDatabase, is written back by
 * WriteSkinText and parsed again; the compiled form of that text must then load to the same
 * records. The written text is the measure of sameness, and a few fields read from the records pin
 * their stored numbers. A second test runs the tool as a separate process, on the sample skin and
 * on a faulty definition.
 */
#include "tools/skin/SkinWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Common/WindowControl/AdvWindow/SkinInfo.h"
#include "Lib/app/TraceLog.h"
#include "tests/Lib/app/TestFolder.h"

namespace {

// Everything a skin can say, some of it away from its defaults.
constexpr char kFull[] = R"(Skin "全部" {
  Option NameExist FaceExist ;
  ImageSet "Full.4ag" ;
  MessageWindow {
    MinSize 200 100 ; MaxSize 800 -1 ; DefaultSize 720 176 ;
    Text { AreaMargin 40 28 41 29 ; FontFace Gothic ; TextFontSize 24 ; TextFontWeight Heavy ; RubyFontSize 9 ;
           RubyFontWeight Light ; LineSpace -3 ; LineHeight Default ; CharSpace 2 ; CharAline Distribute ; }
    Variable {
      AreaMargin { Left Begin 1 ; Top Center -2 ; Right End 3 ; Bottom End -4 ; }
      MaxSize 600 300 ; MinSize 40 50 ; Opacity Frame ; Blend Multi ; Image 2 ;
      StatusOffset { Ready 1 2 ; CheckedDisable 7 8 ; }
      Frame { Left 24 ; Right 20 ; Top 12 ; Bottom 10 ; HCenter 16 ; VCenter 8 ; }
      Parts { TopLeft 0 0 Fixed Fixed ; Top 24 0 Stretch Fixed ; Left 0 24 Fixed Wrap ; Center 24 24 Wrap Stretch ; }
    }
    Fixed { AreaMargin { Left End -30 ; Top Center 2 ; } Opacity Frame ; Blend Sub ; Image 1 5 6 30 20 ;
            StatusOffset { Hold 3 4 ; } }
  }
  NameWindow {
    Position Center 5 End -40 ;
    Size { LeftMargin 16 ; RightMargin 17 ; WidthMin 120 ; WidthMax 320 ; Height 40 ; }
    Text { FontFace Mincho ; TextFontSize 22 ; LineHeight 30 ; }
  }
  WaitIcon Voice { Option Window HCenter VCenter ; AreaMargin { Left End -8 ; Top Center 0 ; }
                   Opacity Frame ; Blend Add ; Image 0 1 2 3 4 ; Animation { Frame 5 ; Interval 6 ; NextCell -7 8 ; } }
  WaitIcon HiddenPush { Option TextEnd HRight VBottom ; }
}
Skin "B" { }
)";

class SkinWriterTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so the log is set up before a database loads
    // anything.
    static void SetUpTestSuite() { InitLog(); }
    // The database reads from an open handle and a byte count, so the bytes go to a file first.
    // The count comes from the vector, and the handle stays this helper's to close.
    HRESULT Load(const std::vector<unsigned char>& bytes, bool binary, AdvWindow::CSkinDatabase* db) {
        folder_.WriteFile("s", bytes);
        HANDLE h = CreateFileA(folder_.Win("s").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        const HRESULT hr = db->Load(h, static_cast<DWORD>(bytes.size()), binary);
        CloseHandle(h);
        return hr;
    }
    HRESULT LoadText(const std::string& text, AdvWindow::CSkinDatabase* db) {
        return Load(std::vector<unsigned char>(text.begin(), text.end()), false, db);
    }
    CTestFolder folder_;
};

TEST_F(SkinWriterTest, TextAndBinaryFormsReadBackToTheSameRecords) {
    AdvWindow::CSkinDatabase first;
    ASSERT_EQ(LoadText(kFull, &first), S_OK);
    const std::string text = skintool::WriteSkinText(first);
    AdvWindow::CSkinDatabase again;
    ASSERT_EQ(LoadText(text, &again), S_OK) << text;
    // Compared with the first written text, not with kFull: the writer spells out values that
    // kFull leaves to defaults, so those two differ.
    EXPECT_EQ(skintool::WriteSkinText(again), text);

    // A few values that the text spells out whatever the source left to defaults.
    EXPECT_NE(text.find("RubyFontWeight SemiBold ;"), std::string::npos);  // the name window's block default
    EXPECT_NE(text.find("WaitIcon HiddenPush {"), std::string::npos);
    EXPECT_NE(text.find("Option TextEnd HRight VBottom ;"), std::string::npos);
    const AdvWindow::CSkinInfo* skin = again.GetSkin(0);
    // The cast holds because Variable stands before Fixed in kFull and so becomes layer 0.
    const auto& v = static_cast<const SkinVariableLayer&>(*skin->GetMessageWindow()->GetLayers()[0]);
    // Left is "Fixed Wrap": the first word gives the low hex digit 0, the second the high digit 2,
    // hence 0x20. Center, "Wrap Stretch", gives 2 low and 1 high, hence 0x12.
    EXPECT_EQ(v.parts[6].flags, 0x20u);
    EXPECT_EQ(v.parts[8].flags, 0x12u);
    EXPECT_EQ(v.states.offsets[7].y, 8);
    // The Voice icon comes first in kFull yet sits in slot 6: the slot follows the icon's kind,
    // not its place in the text.
    EXPECT_EQ(skin->GetOpenWaitIcons()[6].dx, -7);
    EXPECT_EQ(skin->GetNameWindow()->TextSettings().lineHeight, 30);
    EXPECT_EQ(skin->GetMessageWindow()->TextSettings().charAline, 59);

    std::vector<BYTE> binary;
    ASSERT_TRUE(skintool::CompileSkinText(text, &binary));
    ASSERT_GE(binary.size(), 4u);
    EXPECT_EQ(std::string(binary.begin(), binary.begin() + 4), "DTFA");
    AdvWindow::CSkinDatabase fromBinary;
    ASSERT_EQ(Load(binary, true, &fromBinary), S_OK);
    EXPECT_EQ(skintool::WriteSkinText(fromBinary), text);
}

TEST_F(SkinWriterTest, ToolChecksAndCompilesTheSampleSkin) {
    const std::string out = (folder_.Host() / "skin.bin").string();
    const std::string command = std::string(TQTOOL_PATH) + " skin compile " + TQ_SOURCE_DIR "/sample/skin/skin.def " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    AdvWindow::CSkinDatabase db;
    ASSERT_EQ(skintool::LoadSkinFile(folder_.Win("skin.bin").c_str(), &db), S_OK);
    ASSERT_EQ(db.FindSkinIndex("Normal"), 0);
    EXPECT_STREQ(db.GetSkin(0)->GetImageSetName(), "SkinNormal.4ag");
    // A broken definition fails the tool with the parser's message.
    folder_.WriteFile("bad.def", {'S', 'k', 'i', 'n', ' ', '"', 'A', '"', ' ', '{', ' ', 'O', 'p', 't', 'i', 'o', 'n',
                                  ' ', 'X', ' ', ';', ' ', '}'});
    // Only the exit status is checked here; the redirect drops what the tool prints to stderr.
    const std::string bad = std::string(TQTOOL_PATH) + " skin check " + (folder_.Host() / "bad.def").string() + " 2>/dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
}

}  // namespace
