// The choice commands in the running adventure: the choices in the choice window from their
// arguments or from a pending list, the refused counts, texts and conditions, and the answer in
// "rv" after the automatic save of the choice.
#include "Game/AdvPart/ScriptHandlers/ChoiceCommands.h"

#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/WindowControl/Dest/Dest.h"
#include "Common/WindowControl/DestLayout.h"
#include "Game/AdvPart/VeskWork.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TextControl/FontTable.h"
#include "Game/Text5829/Text5829Task.h"
#include "Lib/app/ThreadWorker.h"
#include "tests/Game/AdvPart/AdventureFixture.h"

namespace {

using AdvPart::CTWork_Adventure;
using advparttest::CountLog;

// The values the auto save hook found at its last call. The starting values differ from what the
// tests expect of a save, so a situation of 1 can't be read here unless the hook has run.
struct SAutoSaves {
    int count = 0;
    DWORD situation = 99;
    LONG rvAtSave = -1;
    bool pendingAtSave = false;
};
SAutoSaves g_saves;
// The hook gets just the situation, so the running adventure reaches it through this pointer. It
// is null until StartChoice has brought the adventure to its main step, and pendingAtSave stays
// false for a save before that.
CTWork_Adventure* g_adventure = nullptr;

// Stands in for the auto save and takes a snapshot at the moment of the call. That is how the
// tests can tell what was set before the save and what came after. Without a variable "rv",
// rvAtSave keeps its last value.
HRESULT CountAutoSave(DWORD situation) {
    ++g_saves.count;
    g_saves.situation = situation;
    if (const LONG* rv = FindScenarioVariable("rv")) g_saves.rvAtSave = *rv;
    g_saves.pendingAtSave = g_adventure && g_adventure->pendingChoice != nullptr;
    return S_OK;
}

// The adventure on the sample data (its skins, the text task's indicator, the choice window's
// layout and picture), with the worker that loads them and the text task on the fake clock.
class ChoiceCommands : public advparttest::AdventureTest {
protected:
    void SetUp() override {
        AdventureTest::SetUp();
        // A failed ASSERT in the base SetUp returns from the base alone, so this has to stop here
        // itself.
        if (HasFatalFailure()) return;
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
        SetText5829FrameTimer(&timer_);
        advparttest::UseSkinFontFaces();
        ASSERT_EQ(Dest_LoadLayout(), S_OK);
        g_saves = SAutoSaves{};
        StartupServices().autoSave = CountAutoSave;
    }
    // The harness goes first, while the worker and the frame timer that its tasks use are still in
    // place. The globals are cleared afterwards because they point at members of this fixture,
    // which the next test no longer has.
    void TearDown() override {
        g_adventure = nullptr;
        harness_.reset();
        worker_.Stop();
        g_ThreadWorker = nullptr;
        SetText5829FrameTimer(nullptr);
        SetText5829History(nullptr);
        TakeText5829SavedPage();
        AdventureTest::TearDown();
        g_FontTable.Faces().clear();
    }
    // The adventure on `body`, at its main step; $a becomes 1 past the body.
    void StartChoice(const std::string& body) {
        // The appended line is how the tests see that the script got past the commands under test:
        // $a stays 0 while they wait or when they fail.
        AddScenario(body + "\nset $a 1\n");
        ASSERT_EQ(Create(), S_OK);
        ASSERT_GT(FramesToMain(), 0);
        g_adventure = Work();
        g_saves = SAutoSaves{};  // the start position's
    }
    template <class Done>
    bool RunUntil(Done done, int n = 3000) {
        // The condition is tested before each frame, so no frame is run when it already holds. A
        // frame that fails ends the loop with false, without another look at the condition.
        for (int i = 0; i < n && !done(); ++i)
            if (!Frame()) return false;
        return done();
    }
    bool RunToWindow() {
        // The wait callback alone is not enough: the window's task must have its work and must no
        // longer be busy before a choice can be reported to it. When that state isn't reached, the
        // log lines are added as failures to show why.
        const bool ok = RunUntil(
            [&] { return Callback() == AdvPart::APS_SelectWait && Window() && !Dest_IsBusy(Work()->choiceTask); });
        if (!ok)
            for (const auto& l : advparttest::LogLines()) ADD_FAILURE() << l;
        return ok;
    }
    bool RunToEnd() { return RunUntil([&] { return harness_->Var("a") == 1; }); }
    // True when `body` ends the script with an exit error (the text task's start waits for the
    // worker, which a loaded machine may keep for a while).
    bool EndsWithExitError(const std::string& body) {
        AddScenario(body + "\nset $a 1\n");
        if (FAILED(Create())) return false;
        // A false Frame is the expected ending. When the frames run out instead, the last line
        // still accepts an exit error, provided $a shows that the script never got past the body.
        for (int i = 0; i < 3000; ++i)
            if (!Frame()) return true;
        return HasExitError() && harness_->Var("a") == 0;
    }
    // The command the interpreter is waiting in, or null when there is no adventure, no
    // interpreter work or no waiting command.
    ScenarioCommandHandler Callback() const {
        CTWork_Scenario* s = nullptr;
        return Work() && SUCCEEDED(GetTaskWork<CTWork_Scenario>(Work()->interpreterTask, &s)) ? s->GetCommandCallback()
                                                                                            : nullptr;
    }
    CTWork_Dest* Window() const {
        CTWork_Dest* w = nullptr;
        return Work() && Work()->choiceTask && SUCCEEDED(GetTaskWork(Work()->choiceTask, &w)) ? w : nullptr;
    }
    // The player decides on the shown choice i as the window's buttons report it.
    void Choose(int shown) {
        CTWork_Dest* w = Window();
        ASSERT_NE(w, nullptr);
        // The notification names the slot's own button and goes straight to the window's work, so
        // the test needs no mouse position and no input frame.
        GsUIF::SNotify n{GsUIF::kNotifyConfirmed, w->GetSlot(shown).button, nullptr, 0, 0};
        w->OnItemEvent(w->GetParentItem(), GsUIF::kEventNotify, &n);
    }
    LONG Rv() const { return harness_->Var("rv"); }

    // g_ThreadWorker points here between SetUp and TearDown, so the worker has to live as long as
    // the fixture.
    CThreadWorker worker_;
};

TEST_F(ChoiceCommands, TheAnswerCountsTheShownChoicesAndFollowsTheAutoSave) {
    // Each text is followed by its condition, and the 2 hides the middle choice. "南へ" is third in
    // the script but second in the window, in slot 1, so choosing it gives 1 + 1 = 2 in "rv" and
    // not 3.
    StartChoice("op 101 \"北へ\" 0 \"隠し道\" 2 \"南へ\" 0");
    ASSERT_TRUE(RunToWindow());
    CTWork_Dest* w = Window();
    ASSERT_EQ(w->GetShownCount(), 2) << "the hidden one is not shown";
    EXPECT_STREQ(w->GetSlot(1).text, "南へ");
    Choose(1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Rv(), 2);
    EXPECT_EQ(g_saves.count, 1);
    EXPECT_EQ(g_saves.situation, 1u);
    // Tells the order of the two steps: had the answer been written first, the hook would have
    // seen the 2 that "rv" holds at the end.
    EXPECT_NE(g_saves.rvAtSave, 2) << "saved before the answer is set";
    EXPECT_EQ(Work()->choiceTask, nullptr);
}

TEST_F(ChoiceCommands, APendingListIsShownByItsCommandAndGoesOnceChosen) {
    // Two op 372 make two entries, and the two texts of the first are joined by a line feed into
    // one choice. Nothing is shown until op 371 takes the list.
    StartChoice("op 372 \"一行目\" \"二行目\"\nop 372 \"二つ目\"\nop 371 0 1\n");
    ASSERT_TRUE(RunToWindow());
    ASSERT_NE(Work()->pendingChoice, nullptr);
    EXPECT_EQ(Work()->pendingChoice->choiceCount, 2u);
    EXPECT_STREQ(Work()->pendingChoice->choices[0].text, "一行目\n二行目");
    Choose(0);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Rv(), 1);
    // The hook saw the list, and after the script's end it is gone, so the list must be dropped
    // after the save and not before it.
    EXPECT_TRUE(g_saves.pendingAtSave) << "a load of the choice's save shows it again";
    EXPECT_EQ(Work()->pendingChoice, nullptr);
}

// One script that must fail: its body, the log line expected with it and the exit code. With a
// null log the log is not checked at all.
struct SRefusal {
    const char* name;
    std::string body;
    const char* log;  // logged once, or null
    HRESULT code;
};

class ChoiceRefusals : public ChoiceCommands, public ::testing::WithParamInterface<SRefusal> {};

TEST_P(ChoiceRefusals, EndTheScriptWithTheirFailure) {
    const SRefusal& c = GetParam();
    EXPECT_TRUE(EndsWithExitError(c.body));
    EXPECT_EQ(GetExitError().code, static_cast<DWORD>(c.code));
    if (c.log) {
        EXPECT_EQ(CountLog(c.log), 1);
    }
    // The adventure's work can still be read after the exit error, and a refused command must not
    // have left a window task in it.
    EXPECT_EQ(Work()->choiceTask, nullptr);
}

// Seven choices are one more than the six a list holds, and 225 bytes are one more than the 224
// that AChoiceOf224BytesIsShown accepts. The case names become part of the test names, where
// letters and digits are allowed but spaces are not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChoiceRefusals,
    ::testing::Values(SRefusal{"SevenChoices", "op 100 \"1\" \"2\" \"3\" \"4\" \"5\" \"6\" \"7\"", nullptr, E_FAIL},
                      SRefusal{"TextOf225Bytes", "op 100 \"" + std::string(225, 'x') + "\" \"ok\"",
                               "選択肢のテキストが不正です。", E_FAIL},
                      SRefusal{"Condition3", "op 101 \"a\" 3 \"b\" 0", "条件の値が不正です。 usage=3", E_FAIL},
                      SRefusal{"PendingWithoutList", "op 371 0 0", nullptr, static_cast<HRESULT>(0x8007000D)},
                      SRefusal{"Opcode121", "op 121", nullptr, E_NOTIMPL}),
    [](const ::testing::TestParamInfo<SRefusal>& info) { return std::string(info.param.name); });

TEST_F(ChoiceCommands, ASeventhPendingEntryIsRefusedAndTheListKeepsSix) {
    std::string body;
    // Entries 1 to 6 are accepted and the seventh ends the script. The check of the count below
    // shows that the refusal leaves the earlier entries alone.
    for (int i = 1; i <= 7; ++i) body += "op 372 \"" + std::to_string(i) + "\"\n";
    EXPECT_TRUE(EndsWithExitError(body));
    EXPECT_EQ(GetExitError().code, static_cast<DWORD>(E_FAIL));
    ASSERT_NE(Work()->pendingChoice, nullptr);
    EXPECT_EQ(Work()->pendingChoice->choiceCount, 6u);
}

TEST_F(ChoiceCommands, SevenChoicesFailBeforeAnyTextIsRead) {
    // The script has two faults at once, a seventh choice and a text of 300 bytes. No message
    // about the text may appear, which proves that the count is checked first.
    EXPECT_TRUE(EndsWithExitError("op 100 \"1\" \"2\" \"3\" \"4\" \"5\" \"6\" \"" + std::string(300, 'z') + "\""));
    EXPECT_EQ(CountLog("選択肢のテキストが不正です。"), 0);
}

TEST_F(ChoiceCommands, WithoutRvTheAnswerIsAFailure) {
    // The variables are declared by hand, because this test needs a variable file that has no
    // "rv". StartChoice is not used, so g_adventure stays null here.
    tq::cd3::ScenarioAssembler a;
    a.Assemble("var local a\nvar local nCheat\n", "vars");
    // The same assembler has taken the declarations first, so that $a is known to the script, and
    // builds the variable file afterwards. The loop at the end keeps the script alive if the
    // command should succeed.
    harness_->AddFile("main", a.Assemble("start:\nop 100 \"一つ\" \"二つ\"\nset $a 1\nend:\nyield\ngoto end\n", "main.scn"));
    ASSERT_EQ(harness_->LoadVariables(a.BuildVariableFile()), S_OK);
    LocalSceneParam_SetName("main");
    ASSERT_EQ(Create(), S_OK);
    ASSERT_GT(FramesToMain(), 0);
    ASSERT_TRUE(RunToWindow());
    Choose(1);
    // RunUntil is false both when a frame fails and when the 60 frames run out. The exit code
    // checked next tells the two apart.
    EXPECT_FALSE(RunUntil([&] { return harness_->Var("a") == 1; }, 60));
    EXPECT_EQ(GetExitError().code, static_cast<DWORD>(E_FAIL));
}

TEST_F(ChoiceCommands, AChoiceOf224BytesIsShown) {
    StartChoice("op 100 \"" + std::string(224, 'y') + "\" \"短い\"\n");
    ASSERT_TRUE(RunToWindow());
    // The full length shows that the longest accepted text reaches the window without being cut.
    EXPECT_EQ(std::strlen(Window()->GetSlot(0).text), 224u);
}

}  // namespace
