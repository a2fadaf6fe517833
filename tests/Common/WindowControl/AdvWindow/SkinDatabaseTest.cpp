/*
 * Feeds skin definitions to the parser as text and checks the records, result codes and log lines
 * that come out. The fixture writes the text to a temporary file, loads it through a file handle
 * and looks skins up by name, while a trace hook collects the log for counting. Clear the
 * collected lines before a load whose messages are counted. The last test skips the parser and
 * sets up the records directly.
 */
#include "Common/WindowControl/AdvWindow/SkinInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "tests/Lib/app/TestFolder.h"

namespace {

using AdvWindow::CSkinDatabase;

// The hook is a plain function with no context argument, so the captured lines need static storage
// that Capture and the tests both reach.
std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}
int Capture(DWORD, const char* line) {
    Lines().emplace_back(line);
    return 0;
}
// Counts the lines that contain the text, not its occurrences. The comparison is by bytes, so an
// expected message must have the encoding of the logged one.
int Count(const char* text) {
    int n = 0;
    for (const std::string& l : Lines()) n += l.find(text) != std::string::npos;
    return n;
}

class SkinDatabaseTest : public ::testing::Test {
protected:
    // The hook goes in last, so nothing logged by InitLog is captured and a test starts with an
    // empty list.
    void SetUp() override {
        InitLog();
        Lines().clear();
        SetTraceOutputHook(Capture);
    }
    // Without this, tests outside the fixture would go on filling the list.
    void TearDown() override { SetTraceOutputHook(nullptr); }

    // Overwrites the same file on each call. The handle belongs to this function, which closes it
    // after the parse whatever the result. A load replaces what the previous one left in db_: the
    // tests load skin "A" repeatedly, and a leftover would count as a duplicate.
    HRESULT Load(const std::string& text) {
        folder_.WriteFile("skin.def", std::vector<unsigned char>(text.begin(), text.end()));
        HANDLE h = CreateFileA(folder_.Win("skin.def").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        // ASSERT_NE would not compile here, since the function returns a value.
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        const HRESULT hr = db_.Load(h, static_cast<DWORD>(text.size()), false);
        CloseHandle(h);
        return hr;
    }
    // Answers null for an unknown name. The record belongs to db_, so look it up again after
    // another Load.
    const AdvWindow::CSkinInfo* Skin(const char* name) {
        CSkinDatabase::CSkinData* s = nullptr;
        return db_.FindSkin(name, &s) >= 0 ? s : nullptr;
    }

    CTestFolder folder_;
    CSkinDatabase db_;
};

// This block is inserted before and after the Fixed layer, to show that layers of both kinds keep
// their file order. Its numbers differ where a swapped side would otherwise go unnoticed, such as
// Left 24 and Right 20.
constexpr char kVariable[] = R"(Variable {
    AreaMargin { Left Begin 0 ; Top Begin 0 ; Right End 0 ; Bottom End -4 ; }
    Opacity Base ; Blend Add ; Image 1 ;
    StatusOffset { Select 64 0 ; }
    Frame { Left 24 ; Right 20 ; Top 12 ; Bottom 10 ; HCenter 16 ; VCenter 8 ; }
    Parts { TopLeft 0 0 Fixed Fixed ; Top 24 0 Stretch Fixed ; Center 24 24 Wrap Wrap ; }
})";

TEST_F(SkinDatabaseTest, ReadsASkinWithItsWindowsLayersAndIcons) {
    const std::string text = std::string(R"(Skin "A" {
  Option NameExist FaceExist ;
  ImageSet "Set.4ag" ;
  MessageWindow {
    MinSize 200 100 ; MaxSize 800 -1 ; DefaultSize 720 176 ;
    Text { AreaMargin 40 28 40 29 ; FontFace Gothic ; TextFontSize 24 ; TextFontWeight Bold ;
           RubyFontSize 8 ; LineSpace 16 ; LineHeight 40 ; CharSpace -2 ; CharAline Center ; }
    )") + kVariable + R"(
    Fixed { AreaMargin { Left End -30 ; Top Center 2 ; } Opacity Frame ; Image 2 5 6 30 20 ; }
    )" + kVariable + R"(
  }
  NameWindow {
    Position Center 0 Begin -40 ;
    Size { LeftMargin 16 ; RightMargin 17 ; WidthMin 120 ; WidthMax 320 ; Height 40 ; }
  }
  WaitIcon HiddenAuto { Option Window HRight VBottom ; Image 2 0 16 16 16 ;
                        Animation { Frame 8 ; Interval 80 ; NextCell 16 0 ; } }
  WaitIcon Auto { }
}
Skin "B" { }
)";
    ASSERT_EQ(Load(text), S_OK);
    ASSERT_EQ(db_.GetSkinCount(), 2u);
    const AdvWindow::CSkinInfo* a = Skin("A");
    ASSERT_NE(a, nullptr);
    // Both named options are set, each as its own bit.
    EXPECT_EQ(a->GetOptionFlags(), 3u);
    EXPECT_STREQ(a->GetImageSetName(), "Set.4ag");
    const AdvWindow::CWindowSkinInfo* m = a->GetMessageWindow();
    SIZE def{};
    ASSERT_EQ(m->GetDefaultSize(&def), S_OK);
    EXPECT_EQ(def.cx, 720);
    // An explicit -1 is kept as it is, not replaced by a size.
    EXPECT_EQ(m->GetMaxSize().cy, -1);
    const SkinTextSettings& t = m->TextSettings();
    EXPECT_EQ(t.margin[3], 29);
    EXPECT_EQ(t.face, 0);
    EXPECT_EQ(t.textWeight, 700);
    EXPECT_EQ(t.rubyWeight, 600);  // the block's default
    EXPECT_EQ(t.lineHeight, 40);
    EXPECT_EQ(t.charSpace, -2);
    EXPECT_EQ(t.charAline, 57);
    // File order is drawing order.
    ASSERT_EQ(m->GetLayers().size(), 3u);
    EXPECT_EQ(m->GetLayers()[0]->kind, 0);
    EXPECT_EQ(m->GetLayers()[1]->kind, 1);
    EXPECT_EQ(m->GetLayers()[2]->kind, 0);
    // The cast is unchecked and depends on the kind: 0 is a variable layer, 1 a fixed one.
    const auto& v = static_cast<const SkinVariableLayer&>(*m->GetLayers()[0]);
    // An anchor is an origin and an offset, with Begin 0, Center 1 and End 2, so "Bottom End -4"
    // becomes {2, -4}.
    EXPECT_EQ(v.margins[3], (SkinAnchor{2, -4}));
    EXPECT_EQ(v.blend, 1);
    EXPECT_EQ(v.image, 1);
    EXPECT_EQ(v.states.offsets[1].x, 64);
    EXPECT_EQ(v.frame[1], 20);
    // The text gives no maximum width, so this is the record's default.
    EXPECT_EQ(v.maxWidth, -1);
    EXPECT_EQ(v.parts[4].flags, 1u);     // Top: Stretch | Fixed
    EXPECT_EQ(v.parts[8].flags, 0x22u);  // Center: Wrap | Wrap
    const auto& f = static_cast<const SkinFixedLayer&>(*m->GetLayers()[1]);
    EXPECT_EQ(f.x, (SkinAnchor{2, -30}));
    EXPECT_EQ(f.y, (SkinAnchor{1, 2}));
    EXPECT_EQ(f.opacity, 1);
    EXPECT_EQ(f.height, 20);

    SkinAnchor nx, ny;
    ASSERT_EQ(a->GetNamePosition(&nx, &ny), S_OK);
    EXPECT_EQ(nx, (SkinAnchor{1, 0}));
    EXPECT_EQ(ny, (SkinAnchor{0, -40}));
    // The values are stored in the order of the Size block: index 1 is RightMargin and index 3 is
    // WidthMax.
    EXPECT_EQ(a->GetNameSize(1), 17);
    EXPECT_EQ(a->GetNameSize(3), 320);

    // Hidden kinds fill the closed set; neither warns.
    EXPECT_EQ(a->GetClosedWaitIcons()[3].frameCount, 8);
    EXPECT_EQ(a->GetClosedWaitIcons()[3].flags, 0x221u);
    EXPECT_EQ(a->GetClosedWaitIcons()[3].dx, 16);
    // An empty block still yields a usable icon: one frame and an interval of 100.
    EXPECT_EQ(a->GetOpenWaitIcons()[3].frameCount, 1);
    EXPECT_EQ(a->GetOpenWaitIcons()[3].interval, 100);
    EXPECT_EQ(Count("既に定義されています"), 0);

    // A window without a Text block keeps the record's defaults.
    EXPECT_EQ(Skin("B")->GetMessageWindow()->TextSettings().textSize, 1);
    // Skin "B" names no image set, and its empty name is not counted.
    EXPECT_EQ(db_.GetImageSetCount(), 1u);
}

TEST_F(SkinDatabaseTest, EmptyTextBlockTakesTheBlockDefaults) {
    ASSERT_EQ(Load("Skin \"A\" { MessageWindow { Text { } } }"), S_OK);
    const SkinTextSettings& t = Skin("A")->GetMessageWindow()->TextSettings();
    // Differs from the 0 that Gothic gives, so an empty block can be told from one that names that
    // face.
    EXPECT_EQ(t.face, 2);
    EXPECT_EQ(t.textWeight, 600);
    EXPECT_EQ(t.rubyWeight, 600);
    EXPECT_EQ(t.textSize, 1);
    EXPECT_EQ(t.rubySize, 1);
}

TEST_F(SkinDatabaseTest, ValueChecks) {
    // Each body is placed inside a skin "A" of its own. A row without a message checks the result
    // code alone: "DefaultSize -1 5" is refused with E_INVALIDARG.
    struct Case {
        const char* body;
        HRESULT hr;
        const char* message;  // null: accepted
    } cases[] = {
        {"MessageWindow { Text { LineHeight Default ; } }", S_OK, nullptr},
        {"MessageWindow { Text { LineHeight 40000 ; } }", kHrBadData, "LineHeight : 0 ～ 32767 の範囲内で指定してください。"},
        {"MessageWindow { Text { LineHeight Tall ; } }", kHrBadData, "LineHeight : \"Tall\" は無効な指定です。"},
        {"MessageWindow { Text { TextFontSize 0 ; } }", kHrBadData, "TextFontSize : サイズは 1 ～ 32767 の範囲で指定してください。"},
        {"MessageWindow { Text { FontFace Serif ; } }", kHrBadData, "FontFace : \"Serif\" は無効なフォントフェイスです。"},
        {"MessageWindow { Text { } Text { } }", kHrBadData, "Text : 既に定義されています。"},
        {"MessageWindow { } MessageWindow { }", kHrBadData, "MessageWindow : 既に定義されています。"},
        {"ImageSet \"a\" ; ImageSet \"b\" ;", kHrBadData, "ImageSet : 既に定義されています。"},
        {"Option Loud ;", kHrBadData, "Option : Loud は無効なフラグです。"},
        {"MessageWindow { DefaultSize -1 5 ; }", E_INVALIDARG, nullptr},
        {"NameWindow { Position Middle 0 Begin 0 ; }", kHrBadData, "Position : \"Middle\" は無効な原点指定です。"},
        {"MessageWindow { Variable { Opacity Half ; } }", kHrBadData, "Opacity : \"Half\" は無効な不透明属性です。"},
        {"MessageWindow { Fixed { Blend Screen ; } }", kHrBadData, "Blend : \"Screen\" は無効な合成方法です。"},
        {"MessageWindow { Variable { Frame { Left -1 ; } } }", kHrBadData, "Left : 不の値は指定できません。"},
        {"MessageWindow { Fixed { Image 0 0 0 -1 4 ; } }", kHrBadData, "Image : 不の値は指定できません。"},
        {"WaitIcon Sleep { }", kHrBadData, "WaitIcon : Sleep は無効な名前です。"},
        {"WaitIcon Push { Animation { Frame 0 ; } }", kHrBadData, "Frame : フレーム数は 1 ～ 32767 の範囲内で指定してください。"},
        {"WaitIcon Push { Option Middle ; }", kHrBadData, "Option : \"Middle\" は無効な指定です。"},
        {"Option ;", S_OK, nullptr},
    };
    for (const Case& c : cases) {
        // Cleared for every row, so a count of 1 means that this row logged the message exactly
        // once.
        Lines().clear();
        EXPECT_EQ(Load(std::string("Skin \"A\" { ") + c.body + " }"), c.hr) << c.body;
        if (c.message) {
            EXPECT_EQ(Count(c.message), 1) << c.body;
        }
    }
    // Reads the skin left by the final row, "Option ;", so that row has to stay last.
    EXPECT_EQ(Skin("A")->GetOptionFlags(), 0u);
    // "Default" stands for -1.
    ASSERT_EQ(Load("Skin \"A\" { MessageWindow { Text { LineHeight Default ; } } }"), S_OK);
    EXPECT_EQ(Skin("A")->GetMessageWindow()->TextSettings().lineHeight, -1);
}

TEST_F(SkinDatabaseTest, PartsRowLogsEveryFaultAndFailsOnce) {
    // The row has two faults, a negative position and an unknown sizing word. Reading goes on
    // after the first, so one load reports both.
    EXPECT_EQ(Load("Skin \"A\" { MessageWindow { Variable { Parts { Top -1 0 Tile Fixed ; } } } }"), kHrBadData);
    EXPECT_EQ(Count("Top : サイズに不の値は指定できません。"), 1);
    EXPECT_EQ(Count("Top : \"Tile\" は無効なサイジング指定です。"), 1);
}

TEST_F(SkinDatabaseTest, DuplicatesAndNames) {
    // A second skin of one name ends the load; the first stays.
    EXPECT_EQ(Load("Skin \"A\" { } Skin \"A\" { }"), E_FAIL);
    EXPECT_EQ(Count("Skin : 既に定義されています。"), 1);
    EXPECT_EQ(db_.GetSkinCount(), 1u);

    // A repeated wait-icon kind only warns, and the later one wins.
    Lines().clear();
    ASSERT_EQ(Load("Skin \"A\" { WaitIcon HiddenAuto { Animation { Frame 2 ; } } "
                   "WaitIcon HiddenAuto { Animation { Frame 3 ; } } }"),
              S_OK);
    // Unlike a repeated skin, this does not fail the load: the second block replaces the first,
    // and 3 frames remain.
    EXPECT_EQ(Count("WaitIcon : HiddenAuto は既に定義されています。"), 1);
    EXPECT_EQ(Skin("A")->GetClosedWaitIcons()[3].frameCount, 3);

    // Image-set names match without case; each skin keeps its own spelling.
    ASSERT_EQ(Load("Skin \"A\" { ImageSet \"Frame.4ag\" ; } Skin \"B\" { ImageSet \"FRAME.4AG\" ; } Skin \"C\" { }"),
              S_OK);
    // "Frame.4ag" and "FRAME.4AG" share one entry, and skin "C" adds none.
    EXPECT_EQ(db_.GetImageSetCount(), 1u);
    EXPECT_EQ(db_.FindImageSetName("frame.4ag"), 0);
    EXPECT_STREQ(Skin("B")->GetImageSetName(), "FRAME.4AG");
    EXPECT_STREQ(Skin("A")->GetImageSetName(), "Frame.4ag");
    // A skin without ImageSet is accepted by the parser.
    EXPECT_STREQ(Skin("C")->GetImageSetName(), "");

    // Skin names match exactly.
    EXPECT_EQ(db_.FindSkinIndex("b"), -1);
    EXPECT_EQ(db_.FindSkinIndex("B"), 1);
}

TEST_F(SkinDatabaseTest, GlobalLookupOfAnUnknownSkinLogsAndAnswersNull) {
    // This database is shared by the whole process, so it is emptied first to keep the lookups
    // independent of other tests.
    AdvWindow::SkinDatabase().Clear();
    EXPECT_EQ(AdvWindow_FindSkin("Nowhere"), nullptr);
    EXPECT_EQ(AdvWindow_FindSkinIndex("Nowhere"), -1);
    // One line from each of the two failed lookups.
    EXPECT_EQ(Count("error"), 2);
}

TEST(SkinRecords, DefaultsCopiesAndChecks) {
    InitLog();
    AdvWindow::CWindowSkinInfo w;
    SIZE s{};
    ASSERT_EQ(w.GetDefaultSize(&s), S_OK);
    EXPECT_EQ(s.cx, 0);
    // Null resets the size to 100 x 100, which is not the 0 x 0 of a new record.
    ASSERT_EQ(w.SetDefaultSize(nullptr), S_OK);
    ASSERT_EQ(w.GetDefaultSize(&s), S_OK);
    EXPECT_EQ(s.cx, 100);
    EXPECT_EQ(s.cy, 100);
    SkinVariableLayer v;
    v.image = 3;
    SkinFixedLayer f;
    ASSERT_EQ(w.AddLayer(&v), S_OK);
    ASSERT_EQ(w.AddLayer(&f), S_OK);
    // Kind 2 is neither variable nor fixed, so the list refuses it and keeps two layers.
    SkinLayer odd(2);
    EXPECT_EQ(w.AddLayer(&odd), E_INVALIDARG);
    AdvWindow::CWindowSkinInfo copy;
    // The copy must keep the order and the derived data of the layers, not just their common base:
    // image 3 has to survive.
    ASSERT_EQ(copy.CopyFrom(&w), S_OK);
    ASSERT_EQ(copy.GetLayers().size(), 2u);
    EXPECT_EQ(copy.GetLayers()[0]->kind, 0);
    EXPECT_EQ(static_cast<const SkinVariableLayer&>(*copy.GetLayers()[0]).image, 3);
    EXPECT_EQ(copy.GetLayers()[1]->kind, 1);

    AdvWindow::CSkinInfo skin;
    SkinWaitIcon icon;
    // Valid counts are set first, so that the refusals below come from the index or the blend
    // value.
    icon.frameCount = 1;
    icon.interval = 1;
    // Index 7 is refused and 6 accepted, so 6 is the last wait-icon kind.
    EXPECT_EQ(skin.SetWaitIcon(true, 7, &icon), E_INVALIDARG);
    EXPECT_EQ(skin.SetWaitIcon(true, 6, &icon), S_OK);
    icon.blend = 7;
    EXPECT_EQ(skin.SetWaitIcon(true, 6, &icon), E_INVALIDARG);
    const SkinAnchor bad{3, 0};
    // Kind 3 is refused when stored, although AdvWindow_ResolveAnchor would treat it as a begin
    // origin.
    EXPECT_EQ(skin.SetNamePosition(&bad, nullptr), E_INVALIDARG);
    EXPECT_EQ(skin.SetNamePosition(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(skin.SetImageSetName(std::string(261, 'x').c_str()), E_INVALIDARG);
}

}  // namespace
