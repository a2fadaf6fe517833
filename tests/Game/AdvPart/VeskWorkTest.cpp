// The wait works: their names, the type check of a continuation, and the works that own a task
// killing it when the interpreter replaces them or the command completes.
#include "tests/Game/AdvPart/AdventureFixture.h"

#include "Game/AdvPart/VeskWork.h"

namespace {

using namespace advparttest;

// CVeskWork_Button is the exception: its name is empty, so it cannot be told by name as the others
// can.
TEST(VeskWork, ClassNames) {
    EXPECT_STREQ(CVeskWork_Text().GetClassName(), "CVeskWork_Text");
    EXPECT_STREQ(CVeskWork_TextBreak().GetClassName(), "CVeskWork_TextBreak");
    EXPECT_STREQ(CVeskWork_TextWndAnimWait().GetClassName(), "CVeskWork_TextWndAnimWait");
    EXPECT_STREQ(CVeskWork_Dest().GetClassName(), "CVeskWork_Dest");
    EXPECT_STREQ(CVeskWork_Bustup().GetClassName(), "CVeskWork_Bustup");
    EXPECT_STREQ(CVeskWork_Button().GetClassName(), "");
    EXPECT_STREQ(CVeskWork_Dialog().GetClassName(), "CVeskWork_Dialog");
    EXPECT_STREQ(CVeskWork_Movie().GetClassName(), "CVeskWork_Movie");
    EXPECT_STREQ(CVeskWork_Object3DSubAnimWait().GetClassName(), "CVeskWork_Object3DSubAnimWait");
    EXPECT_STREQ(CVeskWork_Fade().GetClassName(), "CVeskWork_Fade");
}

// Each field and both containers are given a value first, so that a member left out of Reset would
// show.
TEST(VeskWork, TextResetEmptiesTheDecodedPage) {
    CVeskWork_Text text;
    text.unitCount = 4;
    text.flags = CVeskWork_Text::kFlagNameLine | CVeskWork_Text::kFlagRubyVoiceDecoded;
    text.voiceId = 7;
    text.textNumber = 9;
    ASSERT_EQ(text.lines.AddText("line"), S_OK);
    STextRubyEntry marker;
    marker.id = 1;
    ASSERT_EQ(text.ruby.AddEntry(marker), S_OK);
    text.Reset();
    EXPECT_EQ(text.unitCount, 0);
    EXPECT_EQ(text.flags, 0);
    EXPECT_EQ(text.voiceId, 0u);
    EXPECT_EQ(text.textNumber, 0u);
    EXPECT_EQ(text.lines.LineCount(), 0u);
    EXPECT_TRUE(text.ruby.Entries().empty());
}

// A stand-in task that a wait work owns.
CTaskInfo* StartTask(CTaskInfo** slot) {
    // The work's own slot is handed to CreateTask, which lets the release of the task clear the
    // pointer in the work. The step does nothing, so the task lives until something kills it.
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "owned");
    SetTaskProc(task, EmptyTaskStep, nullptr);
    RegisterTask(g_TaskController->GetRoot(), task, 1);
    return task;
}

TEST_F(AdventureTest, ReplacingAWaitWorkKillsTheTaskItOwns) {
    AddScenario();
    ASSERT_EQ(harness_->Start("main", "start"), S_OK);
    CTWork_Scenario* scenario = harness_->Work();
    auto* movie = new CVeskWork_Movie;
    CTaskInfo* movieTask = StartTask(&movie->movieTask);
    scenario->SetWaitObject(movie);
    HRESULT hr = S_OK;
    // The lookup checks the type: the matching one gives the work itself, another gives null and
    // sets the error code in hr.
    EXPECT_EQ(GetVeskWork<CVeskWork_Movie>(scenario, &hr), movie);
    EXPECT_EQ(GetVeskWork<CVeskWork_Dest>(scenario, &hr), nullptr);
    EXPECT_EQ(hr, static_cast<HRESULT>(0x80040204));

    auto* dialog = new CVeskWork_Dialog;
    CTaskInfo* dialogTask = StartTask(&dialog->dialogTask);
    // Setting a new wait object ends the old one within the call. The movie's task is already
    // inactive before any frame has run, and movie is not used after this.
    scenario->SetWaitObject(dialog);
    EXPECT_FALSE(IsTaskActive(movieTask));
    EXPECT_TRUE(IsTaskActive(dialogTask));
    // Completing the command drops the wait object in the same way, and the dialog's task goes
    // with it.
    ASSERT_EQ(NextCommand(harness_->Task(), nullptr, 0), S_OK);
    EXPECT_EQ(scenario->GetWaitObject(), nullptr);
    EXPECT_FALSE(IsTaskActive(dialogTask));
    ASSERT_TRUE(Frame());
}

TEST_F(AdventureTest, AWorkWhoseTaskEndedOnItsOwnKillsNothing) {
    CTWork_Scenario scenario;
    auto* movie = new CVeskWork_Movie;
    CTaskInfo* movieTask = StartTask(&movie->movieTask);
    scenario.SetWaitObject(movie);
    ASSERT_TRUE(Frame());
    // The kill comes from outside the work, as when a task ends by itself. The slot is cleared by
    // the release, which the following frame carries out.
    KillTask(movieTask);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(movie->movieTask, nullptr) << "the release cleared the slot";
    // The slot is null by now, so dropping the work must not reach for the released task.
    scenario.SetWaitObject(nullptr);
}

}  // namespace
