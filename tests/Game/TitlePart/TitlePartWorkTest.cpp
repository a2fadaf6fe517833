// The alternative title screen, which nothing in the game opens, on a data folder of its own with a
// three-image "title.4ag": the opening, a skip during it, the disabled extras item, a cancelled
// load and the choice message to the parent.
#include "Game/TitlePart/TitlePartWork.h"

#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/SaveMode/SaveModeLayout.h"
#include "Common/SaveControl/SaveMode/SaveLoadScreen.h"
#include "Game/TitlePart/TitlePart.h"
#include "tests/Common/UserInterface/DialogWorld.h"

namespace {

using dialogtest::DialogWorld;

// The parent's message hook captures nothing, so it records through these globals. The block is
// copied by value, so a test can still read it after the message has returned, and SetUp clears
// both because they outlive a single test.
STaskResultBlock g_Posted{};
int g_Posts = 0;

// Builds the title task by hand under the world's parent task, which stands in for the title part
// and only records what is posted to it.
class TitleWorkTest : public DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        LoadDialogs();
        std::vector<gaf004tool::SPackedPicture> images(3);
        for (auto& i : images) i.color = imagetest::EncodePng(1024, 1024, 6, dialogtest::Grey);
        ASSERT_TRUE(data_.Write("gd.arc", "title.4ag", gaf004tool::Build4ag("title.4ag", images, kGaf004DefaultFormatId)));
        const std::filesystem::path hd = TQ_SAMPLE_HD;
        // The cancelled load opens the real load screen, which needs its layout and pictures from
        // the sample folder.
        for (const char* name : {"SaveMode.rcinfo.cd3", "Save.4ag", "Load.4ag"})
            data_.Write("wnd.arc", name, dialogtest::ReadFile(hd / "wnd" / name));
        // With no mode cleared, the extras item starts out disabled, as the first test expects.
        GlobalSave_Reset();
        g_Posted = {};
        g_Posts = 0;
        parent->SetMessageHook([](CTaskInfo*, DWORD code, LPARAM p) {
            if (code == kTaskMsgResult && p) {
                g_Posted = *reinterpret_cast<const STaskResultBlock*>(p);
                ++g_Posts;
            }
            return S_OK;
        });
        title_ = CreateTask(TQ_HERE, nullptr, "title");
        work_ = dynamic_cast<CTWork_Title*>(AttachTaskWork(title_, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_Title>()));
        ASSERT_NE(work_, nullptr);
        work_->task = title_;
        SetTaskProc(title_, TitleWork_MoveProc, nullptr);
        SetTaskDrawProc(title_, TitleWork_DrawProc, nullptr);
        title_->SetMessageHook(TitleWork_OnMessage);
        RegisterTask(parent, title_);
        HideTask(title_);
        // State 1 starts the opening. State 32 is refused, and the refusal must not disturb the
        // running opening, which the tests go on to follow to state 17.
        ASSERT_EQ(work_->SetState(1), S_OK);
        EXPECT_EQ(work_->SetState(32), E_INVALIDARG);
    }
    void TearDown() override {
        parent->SetMessageHook(nullptr);
        DialogWorld::TearDown();
        SaveMode_FreePictures();
        SaveMode_FreeLayout();
    }
    // State 17 is the menu waiting for a choice. The limit of 300 frames turns a stuck opening
    // into a failure, but the ASSERT only leaves this helper, not the calling test.
    void RunToMenu() {
        for (int i = 0; i < 300 && work_->state != 17; ++i) Frame();
        ASSERT_EQ(work_->state, 17);
    }
    void ClickButton(int i) {
        const GsUIF::CItem* b = work_->buttons[i].item;
        Click(b->GetAbsX() + b->GetWidth() / 2, b->GetAbsY() + b->GetHeight() / 2);
    }
    CTaskInfo* title_ = nullptr;
    CTWork_Title* work_ = nullptr;
};

TEST_F(TitleWorkTest, TheOpeningEndsInTheMenuWithTheExtrasLockedUntilCleared) {
    int frames = 0;
    for (; frames < 300 && work_->state != 17; ++frames) Frame();
    ASSERT_EQ(work_->state, 17);
    // 1000 / 16 is 62 in integers, so the opening must take at least 63 frames.
    EXPECT_GT(frames, 1000 / 16) << "the background's second of fading in";
    EXPECT_EQ(work_->backgroundOpacity, 255);
    EXPECT_EQ(work_->menuOpacity, 255);
    EXPECT_EQ(work_->page, 0);
    EXPECT_TRUE(work_->buttons[2].item->IsDisabled());
    EXPECT_EQ(work_->buttons[2].display, 3);
    ClickButton(2);
    EXPECT_EQ(work_->state, 17) << "a locked item cannot be decided";
}

TEST_F(TitleWorkTest, ASkipDuringTheOpeningShowsTheFinalPicture) {
    for (int i = 0; i < 300 && work_->state != 10; ++i) Frame();
    // Stopping while the background is still partly transparent proves that the skip has something
    // left to finish.
    ASSERT_EQ(work_->state, 10);
    EXPECT_LT(work_->backgroundOpacity, 255);
    Key(VK_RETURN);
    // Five frames are far too few for the fade to end by itself, so only the skip can bring the
    // menu up here.
    for (int i = 0; i < 5 && work_->state != 17; ++i) Frame();
    EXPECT_EQ(work_->state, 17);
    EXPECT_EQ(work_->backgroundOpacity, 255);
    EXPECT_EQ(work_->menuOpacity, 255);
    EXPECT_TRUE(work_->strips[0] && work_->strips[1]);
}

TEST_F(TitleWorkTest, ACancelledLoadReturnsToTheMenuAndNewGameTellsTheParent) {
    RunToMenu();
    ClickButton(1);
    for (int i = 0; i < 100 && !(GetInterruptDepth() && work_->state == 25); ++i) Frame();
    ASSERT_EQ(GetInterruptDepth(), 1u) << "the load screen is up";
    // The right click waits until the load screen has reached its select step, where it counts as
    // a cancel.
    for (int i = 0; i < 100; ++i) {
        auto* screen = WorkOf<CTWork_SaveLoadInter>(controller_.GetRoot());
        if (screen && screen->step == kSaveStepSelect) break;
        Frame();
    }
    Click(400, 300, VK_RBUTTON);
    // Both conditions matter: the interrupt must be gone and the title must be back in its menu
    // state. A cancelled load posts nothing to the parent.
    for (int i = 0; i < 100 && (GetInterruptDepth() || work_->state != 17); ++i) Frame();
    EXPECT_EQ(work_->state, 17);
    EXPECT_EQ(work_->popupCommand, -1);
    EXPECT_EQ(g_Posts, 0);
    ClickButton(0);
    for (int i = 0; i < 10 && work_->state != 31; ++i) Frame();
    ASSERT_EQ(work_->state, 31) << "the black fade";
    Key(VK_RETURN);  // a skip ends the fade at once
    for (int i = 0; i < 10 && g_Posts == 0; ++i) Frame();
    ASSERT_EQ(g_Posts, 1) << "state " << work_->state << " choice " << work_->choice;
    EXPECT_EQ(g_Posted.sender, title_);
    EXPECT_EQ(g_Posted.code, static_cast<DWORD>(kTitleNewGame));
}

}  // namespace
