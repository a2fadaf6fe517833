// The back-log screen on the sample's layout and picture over a text history made here: the newest
// lines at the opening, the scroll bar disabled for a short history, paging, closing by the wheel
// and the keys, and which clicks ask for a voice.
#include "Common/BackLogControl/BackLogScreen.h"

#include <filesystem>
#include <string>
#include <vector>

#include "Common/BackLogControl/TextRecord.h"
#include "Lib/dx/SurfacePng.h"
#include "tests/Common/UserInterface/DialogWorld.h"

namespace {

using dialogtest::DialogWorld;

// Runs the screen frame by frame inside the dialog test world. A test fills the global text
// history with AddPages, calls Open, then drives the screen with keys, clicks or frame input and
// looks at the viewer's work data through Viewer.
class BackLogScreenTest : public DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        const std::filesystem::path hd = TQ_DATA_DIR;
        for (const char* name : {"BackLog.rcinfo.cd3", "Log.4ag"}) {
            const auto bytes = dialogtest::ReadFile(hd / "wnd" / name);
            ASSERT_FALSE(bytes.empty()) << "sample data not built: " << name;
            data_.Write("wnd.arc", name, bytes);
        }
        ASSERT_EQ(LoadBackLogLayout(), S_OK);
        // The paging tests press these two keys; here they are bound to the input bits 0x400 and
        // 0x800.
        MainInput().Assign(0x400, 0, static_cast<BYTE>(VK_PRIOR));
        MainInput().Assign(0x800, 0, static_cast<BYTE>(VK_NEXT));
        TextHistory().Clear();
        TextHistory().SetMaxLines(500);
    }
    void TearDown() override {
        DialogWorld::TearDown();
        TextHistory().Clear();
        ReleaseBackLogResources();
        ReleaseBackLogLayout();
        // The frame input outlives the fixture, so a wheel step left in it would reach the next
        // test.
        SetScenarioFrameInput({});
    }
    // Pages of `lines` text lines each, every other one voiced (voice id 100 + page).
    static void AddPages(int pages, int lines) {
        for (int p = 0; p < pages; ++p) {
            // The items refer to these strings instead of copying them. The vector is therefore
            // filled completely before the second loop takes references, because growing it could
            // move the strings.
            std::vector<std::string> texts;
            std::vector<STextPageItem> items;
            for (int l = 0; l < lines; ++l) texts.push_back("ページ" + std::to_string(p + 1) + "の" + std::to_string(l + 1) + "行目");
            for (int l = 0; l < lines; ++l) {
                items.push_back({true, 0, texts[l]});
                items.push_back({false, 10, {}});
            }
            STextPageCommit c;
            // Pages count from 0 here: p = 0 gets voice 100, p = 1 gets 0 for no voice, p = 2 gets
            // 102.
            c.voiceId = p % 2 == 0 ? 100 + p : 0;
            c.items = items;
            TextHistory().NextPage();
            ASSERT_EQ(TextHistory().AppendPageText(&c), S_OK);
            // Settles the page just committed, so that the next one is added after it and does not
            // replace it.
            TextHistory().RewindRead();
        }
    }
    // The viewer is reached through the root task of the running interrupt. The result is null
    // before the screen has started and after it has closed, so it is fetched anew after every
    // frame and not kept.
    CTWork_Record* Viewer() {
        auto* entry = GetInterruptDepth() ? WorkOf<CTWork_RecordInter>(controller_.GetRoot()) : nullptr;
        return entry ? WorkOf<CTWork_Record>(entry->viewer) : nullptr;
    }
    void Open() {
        ASSERT_EQ(OpenBackLog(nullptr, 0), S_OK);
        // Step 9 is the state in which the tests begin to send input. The limit of 60 frames turns
        // a screen that never gets there into a failure and not an endless loop.
        for (int i = 0; i < 60 && (!Viewer() || Viewer()->step != 9); ++i) Frame();
        ASSERT_NE(Viewer(), nullptr);
        ASSERT_EQ(Viewer()->step, 9);
    }
    void WaitClosed() {
        for (int i = 0; i < 60 && GetInterruptDepth() != 0; ++i) Frame();
        EXPECT_EQ(GetInterruptDepth(), 0u);
    }
    void SavePng(const char* name) {
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(g_Graphics.GetDevice()->GetRenderTarget(0, &target), D3D_OK);
        EXPECT_EQ(SaveRenderTargetAsPng(tqwin::ToWindowsPath(std::filesystem::absolute(name).string()).c_str(), target), S_OK);
        // GetRenderTarget added a reference to the surface, which has to be given back.
        target->Release();
    }
};

TEST_F(BackLogScreenTest, AShortHistoryHasItsScrollBarDisabledAndTheRightButtonCloses) {
    AddPages(3, 4);  // 12 lines
    ASSERT_EQ(TextHistory().GetLineCount(), 12u);
    Open();
    EXPECT_EQ(Viewer()->top, 0);
    EXPECT_TRUE(Viewer()->scrollBar->IsDisabled());
    EXPECT_EQ(Viewer()->blocks[2].first, 8) << "one block per page";
    EXPECT_EQ(Viewer()->blocks[3].first, -1);
    Key(VK_NEXT);
    EXPECT_EQ(Viewer()->top, 0) << "nothing to scroll";
    Click(400, 300, VK_RBUTTON);
    WaitClosed();
}

TEST_F(BackLogScreenTest, ALongHistoryOpensAtTheNewestLinesPagesAndClosesByTheWheel) {
    AddPages(8, 4);  // 32 lines
    Open();
    // The window shows 14 lines, so the last possible top line is 32 - 14 = 18.
    EXPECT_EQ(Viewer()->top, 18);
    EXPECT_FALSE(Viewer()->scrollBar->IsDisabled());
    auto* form = dynamic_cast<GsUIF::CScrollBarForm*>(Viewer()->scrollBar->GetForm());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetThumbOffset(), form->GetTravel()) << "the newest lines: the thumb at the end";
    Frames(20);
    SavePng("BackLogScreen-newest.png");
    // A page is 14 lines: up from 18 gives 4, and the next step stops at 0. Down again gives 14,
    // then 18, where 28 would be past the end.
    Key(VK_PRIOR);
    EXPECT_EQ(Viewer()->top, 4);
    Key(VK_PRIOR);
    EXPECT_EQ(Viewer()->top, 0);
    Key(VK_NEXT);
    EXPECT_EQ(Viewer()->top, 14);
    // Toward the user at the newest lines closes (the setting is on by default).
    Key(VK_NEXT);
    EXPECT_EQ(Viewer()->top, 18);
    SetScenarioFrameInput({0, 0, -1});
    Frame();
    // The wheel step is meant for one frame only. The viewer already reports closing after that
    // frame, while the interrupt itself takes further frames to end.
    SetScenarioFrameInput({});
    EXPECT_TRUE(Viewer()->closing);
    WaitClosed();
}

TEST_F(BackLogScreenTest, OnlyAVoicedPageAsksForItsVoice) {
    AddPages(2, 3);  // page 1 voiced (100), page 2 not
    Open();
    const GsUIF::CItem* unvoiced = Viewer()->blocks[1].item;
    Click(unvoiced->GetX() + 20, unvoiced->GetY() + unvoiced->GetHeight() / 2);
    EXPECT_EQ(Viewer()->pendingVoice, 0);
    EXPECT_EQ(Viewer()->playingPage, -1) << "no voice asked for";
    const GsUIF::CItem* voiced = Viewer()->blocks[0].item;
    // A frame with the pointer over the block and no button highlights its page. The press and the
    // release then follow as separate frames at the same place.
    Frame({}, voiced->GetX() + 20, voiced->GetY() + voiced->GetHeight() / 2);
    EXPECT_EQ(Viewer()->highlightedPage, TextHistory().GetLine(0)->PageNumber());
    Frame({VK_LBUTTON}, voiced->GetX() + 20, voiced->GetY() + voiced->GetHeight() / 2);
    Frame({}, voiced->GetX() + 20, voiced->GetY() + voiced->GetHeight() / 2);
    EXPECT_EQ(Viewer()->playingPage, TextHistory().GetLine(0)->PageNumber()) << "its voice was asked for";
    Frames(10);
    SavePng("BackLogScreen-short.png");
    Key(VK_ESCAPE);
    WaitClosed();
}

}  // namespace
