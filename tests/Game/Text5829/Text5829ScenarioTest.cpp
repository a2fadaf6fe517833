// Text commands written by the scenario assembler, decoded by the task and played through the
// interpreter by a stand-in text command (the adventure's comes later): Japanese text with ruby,
// a click wait the player answers and a page clear; the saved page round-tripped, by hand and
// damaged; and a page of real glyphs with ruby drawn into the 800 x 600 target as a picture.
#include "tests/Game/Text5829/Text5829Fixture.h"

#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/ScenarioControl/OpcodeTable.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TextControl/TextInfoBuffers.h"
#include "Lib/app/Crc16.h"
#include "Lib/dx/SurfacePng.h"
#include "tools/cd3/ScenarioAssembler.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace {

using namespace text5829test;
using Bytes = std::vector<BYTE>;

CTaskInfo* g_textTask = nullptr;
bool g_click = false;

HRESULT StandInTextWait(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    if (!IsText5829Waiting(g_textTask) || !g_click) return S_OK;
    g_click = false;
    FinishText5829Stop(g_textTask);
    TWork_CText5829* w = nullptr;
    GetTaskWork<TWork_CText5829>(g_textTask, &w);
    const bool more = w->state == k5829MoreItems;
    ContinueText5829(g_textTask);
    if (more) return StartText5829Reveal(g_textTask);
    *again = true;
    return NextCommand(task, nullptr, static_cast<CTWork_Scenario*>(task->GetWork())->Reader().GetHeaderWord(1));
}

// Creates the task on first use, waits for it, hands it the command and reveals it.
HRESULT StandInText(CTaskInfo*, CTWork_Scenario* work, bool*) {
    if (!g_textTask) {
        if (HRESULT hr = CreateText5829Task(&g_textTask, nullptr); FAILED(hr)) return hr;
    }
    if (!IsText5829Ready(g_textTask)) return S_OK;
    if (HRESULT hr = SetText5829Lines(g_textTask, work->Reader(), nullptr); hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    if (HRESULT hr = StartText5829Reveal(g_textTask); FAILED(hr)) return hr;
    work->SetCommandCallback(StandInTextWait, nullptr);
    return S_OK;
}

class TextScenario : public TextTaskWorld {
protected:
    void TearDown() override {
        g_textTask = nullptr;
        TextTaskWorld::TearDown();
    }
    std::vector<BYTE> Assemble(const std::string& body) {
        asm_.Assemble("var local a\nvar local rv\n", "vars");
        return asm_.Assemble("start:\n" + body + "\nset $a 1\nend:\nyield\ngoto end\n", "main.scn");
    }
    HANDLE Open(const char* name, bool create) {
        const std::string path = (folder_.Path() / name).string();
        return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    Bytes Read(const char* name) {
        std::ifstream in(folder_.Path() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    HRESULT LoadBytes(const Bytes& bytes) {
        std::ofstream(folder_.Path() / "in.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        HANDLE f = Open("in.bin", false);
        const HRESULT hr = LoadText5829State(f);
        CloseHandle(f);
        return hr;
    }
    Bytes SaveBytes(CTaskInfo* task) {
        HANDLE f = Open("out.bin", true);
        EXPECT_EQ(SaveText5829State(task, f), S_OK);
        CloseHandle(f);
        return Read("out.bin");
    }
    tq::cd3::ScenarioAssembler asm_;
};

constexpr const char* kPage = R"(text name id 40 voice 7 "今日は" ruby "漢字" "かんじ" "を読む。" click nl "二行目\nです" clear)";

TEST_F(TextScenario, TheAssembledCommandDecodesIntoItsBlock) {
    CCdReader3Factor file;
    const std::vector<BYTE> bytes = Assemble(kPage);
    ASSERT_EQ(file.LoadFromMemory(bytes), S_OK);
    CParamAccess3 reader;
    reader.Bind(&file, nullptr);
    reader.Seek(0);
    CTextRubyInfoBuffer commandRuby;
    const BYTE dot[] = {0, 0, 2, 0, 0x81, 0x45};  // "・" over line 1, column 2
    ASSERT_EQ(commandRuby.Add(3, 1, 2, 1, 0, dot), S_OK);
    std::unique_ptr<S5829Block> block;
    ASSERT_EQ(DecodeText5829Block(reader, &commandRuby, &block), S_OK);
    EXPECT_EQ(reader.GetOffset(), 0u);  // the cursor stays on the command
    EXPECT_EQ(block->nameFlag, 1);
    EXPECT_EQ(block->textId, 40u);
    EXPECT_EQ(block->voiceId, 7u);
    EXPECT_EQ(block->argCount, 1 + 9 + 1);
    const std::vector<std::pair<WORD, std::string>> items = {
        {k5829TextItem, "今日は"}, {k5829TextItem, "漢字"}, {k5829TextItem, "を読む。"},
        {k5829ClickWait, ""},      {k5829NewLine, ""},      {k5829TextItem, "二行目"},
        {k5829NewLine, ""},        {k5829TextItem, "です"}, {k5829ClickClear, ""}};
    ASSERT_EQ(block->items.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const S5829BlockItem& item = block->items[i];
        if (items[i].first == k5829TextItem) {
            EXPECT_EQ(item.kind, k5829TextItem) << i;
            EXPECT_EQ(item.text, items[i].second) << i;
        } else {
            EXPECT_EQ(item.kind, k5829ValueItem) << i;
            EXPECT_EQ(item.code, items[i].first) << i;
        }
    }
    // The script's ruby (made 0-based) first, then the window's command ruby as it is stored.
    ASSERT_EQ(block->ruby.size(), 2u);
    EXPECT_EQ(block->ruby[0].line, 0);
    EXPECT_EQ(block->ruby[0].column, 3);
    EXPECT_EQ(block->ruby[0].baseCount, 2);
    EXPECT_EQ(block->ruby[0].text, "かんじ");
    EXPECT_EQ(block->ruby[1].line, 1);
    EXPECT_EQ(block->ruby[1].column, 2);
    EXPECT_EQ(block->ruby[1].text, "・");
}

TEST_F(TextScenario, ThePlayerReadsClicksAndThePageClears) {
    g_GameSystemInf.SetTextSpeed(16);
    BindAdventureOpcode(1, StandInText);
    harness_->AddFile("main", Assemble(std::string(kPage) + "\ntext \"次のページ\"\n"));
    tq::cd3::ScenarioAssembler vars;
    vars.Assemble("var local a\nvar local rv\n", "vars");
    ASSERT_EQ(harness_->LoadVariables(vars.BuildVariableFile()), S_OK);
    ASSERT_EQ(harness_->Start("main", "start"), S_OK);
    for (int i = 0; i < 200 && !(g_textTask && IsText5829Ready(g_textTask) && IsTaskAlive(g_textTask) &&
                                  Work_(g_textTask)->state == k5829Revealing);
         ++i) {
        Sleep(1);
        Frame(0);
    }
    TWork_CText5829* w = Work_(g_textTask);
    ASSERT_NE(w, nullptr);
    // One character a frame at 16 ms: "今日は漢字を読む。" is 9 characters.
    for (int i = 0; i < 20 && w->state == k5829Revealing; ++i) Frame();
    EXPECT_EQ(w->state, k5829AtStop);
    EXPECT_EQ(w->page.Column(), 9u);
    EXPECT_EQ(w->ruby.Count(), 3u);  // かんじ
    g_click = true;
    Frame();
    for (int i = 0; i < 20 && w->state == k5829Revealing; ++i) Frame();
    EXPECT_EQ(w->stopKind, 2u);
    EXPECT_EQ(w->page.Line(), 2u);
    EXPECT_EQ(w->page.Column(), 2u);
    EXPECT_EQ(harness_->Var("a"), 0);
    g_click = true;
    Frame();  // the page clears; the next command's block starts it again
    for (int i = 0; i < 20 && w->state != k5829AtEnd; ++i) Frame();
    EXPECT_EQ(w->blocks.size(), 1u);
    EXPECT_EQ(w->page.Line(), 0u);
    EXPECT_EQ(w->page.Column(), 5u);
    g_click = true;
    for (int i = 0; i < 5 && harness_->Var("a") == 0; ++i) Frame();
    EXPECT_EQ(harness_->Var("a"), 1);
}

TEST_F(TextScenario, SavedPageByHandRoundTripAndDamage) {
    // flag 1; current 3, line 0, column 2, mark 0/2; cursors (30, 0) and (2, 512), behind the
    // glyphs (bodies 10 wide at 24, 2 at 8); state 3, stop kind 1, history 0/0; one block: "ab",
    // 0x1B01, "c" with ruby "x" over "a".
    Bytes image = {1, 0};
    auto put16 = [&](WORD v) {
        image.push_back(static_cast<BYTE>(v));
        image.push_back(static_cast<BYTE>(v >> 8));
    };
    auto put32 = [&](DWORD v) {
        put16(static_cast<WORD>(v));
        put16(static_cast<WORD>(v >> 16));
    };
    for (DWORD v : {3u, 0u, 2u, 0u, 2u, 30u, 0u, 2u, 512u, 3u, 1u, 0u, 0u, 1u}) put32(v);
    const std::size_t total = 18 + 7 + 6 + 6 + 12;
    for (WORD v : {static_cast<WORD>(total), WORD{0}, WORD{5}, WORD{3}, WORD{1}}) put16(v);
    put32(9);
    put32(0);
    for (WORD v : {4, 2}) put16(v);
    image.push_back('a');
    image.push_back('b');
    for (WORD v : {1, 0x1B01, 4, 1}) put16(v);
    image.push_back('c');
    for (WORD v : {0, 0, 1, 0, 1}) put16(v);
    image.push_back('x');
    const WORD crc = Crc16Update(image.data() + 2, static_cast<DWORD>(image.size() - 2), nullptr);
    image.push_back(static_cast<BYTE>(crc >> 8));
    image.push_back(static_cast<BYTE>(crc));

    ASSERT_EQ(LoadBytes(image), S_OK);
    ASSERT_NE(PeekText5829SavedPage(), nullptr);
    EXPECT_EQ(LoadBytes(image), E_OUTOFMEMORY);  // one waiting page at a time
    EXPECT_EQ(SaveBytes(nullptr), image);         // saved again from the waiting page

    // The next task takes it: the page is rebuilt, shown only once the adventure asks.
    MakeTask();
    TWork_CText5829* w = Work();
    EXPECT_EQ(PeekText5829SavedPage(), nullptr);
    EXPECT_TRUE(w->restored);
    EXPECT_FALSE(IsTaskVisible(task_));
    EXPECT_EQ(w->page.Count(), 3u);
    EXPECT_EQ(w->page.Current(), 3u);
    EXPECT_EQ(w->page.Column(), 2u);
    EXPECT_EQ(w->state, k5829AtStop);
    EXPECT_EQ(w->ruby.Count(), 1u);
    EXPECT_EQ(w->blocks[0]->textId, 9u);
    EXPECT_EQ(SetText5829Block(task_, MakeBlock({T("z")})), S_FALSE);  // restored, not yet shown
    ASSERT_EQ(ShowRestoredText5829(task_), S_OK);
    EXPECT_TRUE(IsTaskVisible(task_));
    EXPECT_EQ(SaveBytes(task_), image);

    // Every flipped byte after the flag is refused, and nothing waits afterwards.
    for (std::size_t i = 2; i < image.size(); ++i) {
        Bytes damaged = image;
        damaged[i] ^= 0x01;
        EXPECT_TRUE(FAILED(LoadBytes(damaged))) << i;
        EXPECT_EQ(PeekText5829SavedPage(), nullptr) << i;
    }
    // A block whose items overrun its stated size is refused even with a good CRC.
    Bytes overrun = image;
    overrun[2 + 14 * 4] = static_cast<BYTE>(total - 1);
    overrun.resize(overrun.size() - 2);
    const WORD crc2 = Crc16Update(overrun.data() + 2, static_cast<DWORD>(overrun.size() - 2), nullptr);
    overrun.push_back(static_cast<BYTE>(crc2 >> 8));
    overrun.push_back(static_cast<BYTE>(crc2));
    EXPECT_EQ(LoadBytes(overrun), kHrBadData);
    // Without a page to save only the flag 0 is written.
    KillTask(task_);
    Frame(0);
    EXPECT_EQ(SaveBytes(nullptr), (Bytes{0, 0}));
}

class TextPicture : public TextScenario {
protected:
    TextPicture() { fixedGlyphs_ = false; }
};

TEST_F(TextPicture, APageOfJapaneseWithRubyDrawnOnTheScreen) {
    g_GameSystemInf.SetTextSpeed(0);
    MakeTask();
    CCdReader3Factor file;
    ASSERT_EQ(file.LoadFromMemory(Assemble(
                  R"(text "　" ruby "吾輩" "わがはい" "は" ruby "猫" "ねこ" "である。" ruby "名前" "なまえ" "はまだ無い。" nl "どこで" ruby "生" "うま" "れたかとんと" ruby "見当" "けんとう" "がつかぬ。" click)")),
              S_OK);
    CParamAccess3 reader;
    reader.Bind(&file, nullptr);
    reader.Seek(0);
    ASSERT_EQ(SetText5829Lines(task_, reader, nullptr), S_OK);
    ASSERT_EQ(StartText5829Reveal(task_), S_OK);
    IDirect3DDevice9* device = g_Graphics.GetDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
    Frame();
    TWork_CText5829* w = Work();
    EXPECT_EQ(w->state, k5829AtStop);
    EXPECT_EQ(w->ruby.Count(), 4u + 2u + 3u + 2u + 4u);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
    EXPECT_EQ(SaveRenderTargetAsPng("text5829_page.png", back), S_OK);
    // Glyphs only where the page is: rows of 40 pixels from y 100, cells of 24 from x 136, and the
    // ruby in the 8 pixels above each row.
    int inside = 0, outside = 0;
    for (int y = 0; y < 600; y += 1)
        for (int x = 0; x < 800; x += 1) {
            const bool ink = (tqd3d::ReadPixel(back, x, y) & 0xFFFFFF) != 0x203040;
            const bool page = x >= 136 && x < 136 + 24 * 22 && y >= 90 && y < 100 + 40 * 2;
            (page ? inside : outside) += ink;
        }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(outside, 0);
    back->Release();
}

}  // namespace
