// The quiz main task's reckoning (clear score, points, the choice of questions, the host's time,
// the checks of a run), its sound player, the timer's takeover signs and messages, and one whole
// run of the sample's true-false set with its result record.
#include "tests/Game/QuizCore/QuizModeWorld.h"

#include "Game/CdReader/ApplicationConfig.h"
#include "Game/Quiz/QuizMain.h"
#include "Game/Quiz/QuizSoundPlayer.h"
#include "Game/Quiz/QuizTimer.h"
#include "Game/QuizChar/QuizChar.h"

#include <cstdlib>

namespace {

// Values chosen for easy sums: a 20 s limit, a fast bonus of 150 % within 6 s, weights of 100 %,
// and a host who comes in 3 s before the end.
SQuizConfig Config() {
    SQuizConfig c;
    c.timeLimit = 20000;
    c.minimumCredit = 2000;
    for (int m = 0; m < 5; ++m) c.fastTime[m] = 6000, c.weight[m] = 100, c.hostLead[m] = 3000;
    c.fastBonus = 150;
    c.hostTimePerChar = 300;
    return c;
}

TEST(QuizScore, ClearScoreAndThePointsOfACorrectAnswer) {
    // 10 x 60 / 100 = 6 questions, times 50 x 20 s / 100 = 10, times 10 gives 600. A limit of 900
    // ms is 0 whole seconds, which makes the product 0.
    EXPECT_EQ(QuizClearScore(10, 60, 50, 20000), 600);
    EXPECT_EQ(QuizClearScore(10, 60, 50, 900), 0);  // under a second
    const SQuizConfig c = Config();
    // The points are the time left divided by 100: 15000 gives 150, and the bonus of 150 % makes
    // it 225. Time left below the minimum credit is raised to it, so 500 counts as 2000 and gives
    // 20.
    EXPECT_EQ(QuizAnswerPoints(c, 20000, 15000, 3), 225u);  // 5 s in: the fast bonus
    EXPECT_EQ(QuizAnswerPoints(c, 20000, 10000, 3), 100u);  // 10 s in: none
    EXPECT_EQ(QuizAnswerPoints(c, 20000, 500, 3), 20u);     // less than the minimum credit left
}

TEST(QuizScore, TheTimerRecordsMarksRatesAndTheFastestCorrectTime) {
    TWork_CQuizTimer t;
    const SQuizConfig c = Config();
    t.config = &c;
    gfxtest::LogLines().clear();
    SetTraceOutputHook(gfxtest::CaptureLine);
    // The clear score works out as 0 here; Setup() logs that and uses 1 instead.
    t.Setup(10, 900, 60, 50);
    SetTraceOutputHook(nullptr);
    EXPECT_EQ(t.clearScore, 1);
    EXPECT_EQ(gfxtest::CountLines("クリアスコアが不正です。"), 1);
    t.Setup(2, 20000, 60, 50);
    EXPECT_EQ(t.clearScore, 100);  // 2 x 60 / 100 = 1, x (50 x 20 / 100) x 10
    t.remaining = 17000;  // answered in 3000 ms
    t.AddAnswerTime(true);
    EXPECT_TRUE(t.Record(true, 1));
    EXPECT_EQ(t.fastest, 3000u);
    EXPECT_EQ(t.score, 255u);  // 170 x 150 x 100 / 10000
    // The wrong answer took 5000 ms. It adds to the total, 3000 + 5000 = 8000, but leaves the
    // fastest time alone, and one right answer out of two makes the rate 50.
    t.remaining = 15000;
    t.AddAnswerTime(false);
    EXPECT_FALSE(t.Record(false, 2));
    EXPECT_EQ(t.fastest, 3000u);
    EXPECT_EQ(t.totalTime, 8000u);
    EXPECT_EQ(t.marks[0], 2);
    EXPECT_EQ(t.marks[1], 1);
    EXPECT_EQ(t.rate, 50);
    // The score of 255 is above the clear score of 100, although the rate of 50 is below the 60
    // passed to Setup().
    EXPECT_TRUE(t.Cleared());
}

TEST(QuizChoice, TwoQuestionsOfAFormForACountOfFourWarnAndRepeat) {
    // A fixed seed makes rand() repeat the same sequence in every run.
    std::srand(11);
    std::vector<SQuizChoice> chosen;
    gfxtest::LogLines().clear();
    SetTraceOutputHook(gfxtest::CaptureLine);
    // Set 2 asks for form 2, and only questions 1 and 4 of the six offer it. The first two places
    // take both, and the other two repeat the first choice with one warning each.
    const HRESULT hr = ChooseQuizQuestions(2, 4, 6, [](DWORD i, int form) { return form == 2 && (i == 1 || i == 4); },
                                           &chosen);
    // The hook is removed before the first ASSERT, which would otherwise return and leave it
    // installed.
    SetTraceOutputHook(nullptr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(chosen.size(), 4u);
    EXPECT_NE(chosen[0].index, chosen[1].index);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(chosen[i].index == 1 || chosen[i].index == 4);
    EXPECT_EQ(chosen[2].index, chosen[0].index);
    EXPECT_EQ(chosen[3].index, chosen[0].index);
    EXPECT_EQ(gfxtest::CountLines("問題数が不足しているため重複させます。"), 2);
    // Set 0 draws a form per place; none offered at all fails.
    EXPECT_EQ(ChooseQuizQuestions(0, 30, 40, [](DWORD, int) { return true; }, &chosen), S_OK);
    for (const SQuizChoice& c : chosen) EXPECT_TRUE(c.form >= 1 && c.form <= 5);
    EXPECT_TRUE(FAILED(ChooseQuizQuestions(1, 2, 3, [](DWORD, int) { return false; }, &chosen)));
    // With no questions at all the call fails, even though the test function would accept any.
    EXPECT_TRUE(FAILED(ChooseQuizQuestions(1, 2, 0, [](DWORD, int) { return true; }, &chosen)));
}

// Each row breaks one condition: a limit under a second, no questions, too many questions, a set
// number out of range, or no record. Everything else in the row is valid, so the refusal comes
// from that one value.
TEST(QuizRun, AConfigurationOrSetEntryThatCannotRunIsRefused) {
    SQuizConfig c = Config();
    SQuizCharaRecord r;
    r.sets[1].questions = 5;
    EXPECT_EQ(ValidateQuizRun(c, &r, 1), S_OK);
    const struct {
        DWORD limit;
        signed char count;
        int set;
        bool record;
    } bad[] = {{999, 5, 1, true}, {20000, 0, 1, true}, {20000, 31, 1, true}, {20000, 5, 6, true}, {20000, 5, 1, false}};
    for (const auto& b : bad) {
        // Both values are written for each row, so nothing carries over from the row before.
        c.timeLimit = b.limit;
        r.sets[1].questions = b.count;
        EXPECT_EQ(ValidateQuizRun(c, b.record ? &r : nullptr, b.set), static_cast<HRESULT>(0x8007000Du)) << b.limit;
    }
}

TEST(QuizRun, TheHostsTimeLiesInItsWindowAndARangeOfZeroIsTheBaseTime) {
    SQuizConfig c = Config();
    SQuizCharaRecord r;
    r.hostChance = 100;
    r.hostRange = 0;
    // 20000 - 3000 = 17000 is the base time. For form 4 three characters add 3 x 300, which makes
    // 17900.
    EXPECT_EQ(QuizHostTime(c, r, 1, 0, nullptr), 17000u);
    EXPECT_EQ(QuizHostTime(c, r, 4, 3, nullptr), 17900u);  // forms 3-5 add per character
    r.hostRange = 2000;
    CProbabilityTime picker;
    // Both styles must stay between the base time and base plus range, 17000 to 19000.
    for (DWORD style : {0u, 1u}) {
        c.hostTimeStyle = style;
        const DWORD t = QuizHostTime(c, r, 2, 0, &picker);
        EXPECT_GE(t, 17000u);
        EXPECT_LE(t, 19000u);
    }
    EXPECT_TRUE(picker.picked);
    EXPECT_GE(picker.slots.size(), 3u);
    EXPECT_LE(picker.slots.size(), 10u);
    r.hostChance = 0;
    // With a chance of 0 the host does not come in, and the time 0 says so.
    EXPECT_EQ(QuizHostTime(c, r, 1, 0, nullptr), 0u);
}

TEST(QuizSoundPlayer, PlaysTheFirstRequestOfAFrameOnceWhileItRepeats) {
    // Request() takes a sound and a key, and each Poll() closes one frame: it returns the sound to
    // play, or -1 for silence.
    TWork_CQuizSoundPlayer p;
    p.Request(0, 3);
    p.Request(1, 4);
    EXPECT_EQ(p.Poll(), 0);   // the first request of the frame
    p.Request(0, 3);
    EXPECT_EQ(p.Poll(), -1);  // the same sound, key and frame after frame: once
    EXPECT_EQ(p.Poll(), -1);  // a frame without requests forgets it
    p.Request(0, 3);
    EXPECT_EQ(p.Poll(), 0);
    // While hold is set, a frame without requests no longer clears the memory, so the request
    // after it still counts as a repeat.
    p.hold = 1;
    EXPECT_EQ(p.Poll(), -1);
    p.Request(0, 3);
    EXPECT_EQ(p.Poll(), -1);  // held: still remembered
    p.Force(0, 3);
    EXPECT_EQ(p.Poll(), 0);   // forced: plays even when it repeats
    p.Request(2, 0);
    p.Request(-1, 5);
    EXPECT_EQ(p.Poll(), -1);  // no key, no sound: ignored
}

class QuizTimer : public quiztest::ModeWorld {
protected:
    static HRESULT Hook(CTaskInfo*, DWORD code, LPARAM) {
        Messages().push_back(code);
        return S_OK;
    }
    // The hook is a static function without an object, so the messages live in a static list that
    // outlasts a test and has to be cleared before each part.
    static std::vector<DWORD>& Messages() {
        static std::vector<DWORD> m;
        return m;
    }
    CTaskInfo* quizTimer_ = nullptr;
    CTaskInfo* mode_ = nullptr;
};

TEST_F(QuizTimer, TheSignsChangeTwoHundredMsBeforeTheHostTimeWhichTakesTheQuestionOver) {
    SQuizCharaRecord record;
    record.markBase[0] = 600, record.markBase[1] = 200;
    ASSERT_EQ(CreateQuizTimerTask(&quizTimer_, main_, sheet_, &record), S_OK);
    // An empty mode task is enough here: the timer sends its messages to it and the hook records
    // them.
    CTaskInfo* mode = CreateTask(TQ_HERE, &mode_, "");
    SetTaskProc(mode, EmptyTaskStep, nullptr);
    SetTaskDrawProc(mode, EmptyTaskStep, nullptr);
    mode->SetMessageHook(Hook);
    RegisterTask(main_, mode, 1);
    ASSERT_TRUE(Frames(2));
    auto* t = QuizWork<TWork_CQuizTimer>(quizTimer_);
    QuizTimer_Setup(quizTimer_, 5, 20000, 60, 50);
    Messages().clear();
    QuizTimer_Start(quizTimer_, 1000, mode_);
    const std::pair<LONG, LONG> warn(11, 99);
    DWORD changedAt = 0;
    // Steps of 10 ms hit both moments exactly; the loop ends with the first message, or at 1100 ms
    // if none comes.
    for (DWORD ms = 0; ms <= 1100 && Messages().empty(); ms += 10) {
        ASSERT_TRUE(Frames(1, 10));
        if (!changedAt && t->signsTriggered) changedAt = QuizNow() - t->start;
    }
    // The host time is 1000, so the signs change at 1000 - 200 = 800 ms. 0 means not yet changed,
    // which is why only the first change is stored.
    EXPECT_EQ(changedAt, 800u);
    EXPECT_NE(std::find(fake_->sounds.begin(), fake_->sounds.end(), warn), fake_->sounds.end());
    EXPECT_TRUE(IsTaskVisible(t->signs[0]));
    EXPECT_FALSE(IsTaskVisible(t->signs[3]));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], kQuizMsgTakeover);
    EXPECT_EQ(QuizNow() - t->start, 1000u);
    SavePng("quiz-takeover-signs.png");
    // The time limit without a host: the time-up message.
    Messages().clear();
    QuizTimer_Setup(quizTimer_, 5, 1000, 60, 50);
    // A host time of 0 means no host. Eleven frames of 100 ms run past the 1000 ms limit, yet the
    // time-up message comes once and the time left stops at 0.
    QuizTimer_Start(quizTimer_, 0, mode_);
    ASSERT_TRUE(Frames(11, 100));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], kQuizMsgTimeUp);
    EXPECT_EQ(t->remaining, 0u);
}

class QuizMainRun : public quiztest::ScreenWorld {
protected:
    void SetUp() override {
        ScreenWorld::SetUp();
        // The result is stored in application parameter 1, which exists in mode 2, so the mode is
        // set before the quiz task is created and reset after it is gone.
        ASSERT_EQ(SetApplicationMode(2), S_OK);
    }
    void TearDown() override {
        KillTask(task_);
        Frame(16);
        SetApplicationMode(0);
        ScreenWorld::TearDown();
    }
    TWork_CQuizMain* Work() const { return QuizWork<TWork_CQuizMain>(task_); }
    CTaskInfo* task_ = nullptr;
};

TEST_F(QuizMainRun, TheTrueFalseSetOfTheSampleRunsToItsResult) {
    SQuizCharaRecord* record = GetQuizCharaRecord(1);
    ASSERT_NE(record, nullptr);
    // Copied first, because the run counts up the plays in this same record.
    const DWORD plays = record->plays;
    ASSERT_EQ(CreateQuizMainTask(&task_, nullptr, record, 1), S_OK);
    ASSERT_TRUE(Until([&] { return Work()->answer != nullptr; }, 50));
    ASSERT_TRUE(Frames(60, 50));  // the question's lines and buttons come in
    SavePng("quiz-main-question.png");
    ASSERT_TRUE(Click(491, 518));  // ○: true
    ASSERT_TRUE(Until([&] { return Work()->answerDone != 0; }, 50));
    EXPECT_EQ(Work()->answerCorrect, 1);
    ASSERT_TRUE(Until([&] { return !IsTaskActive(task_); }, 100));
    auto* result = dynamic_cast<CQuizResultParam*>(FindApplicationParam(1));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->questions, 1u);
    EXPECT_EQ(result->correct, 1u);
    EXPECT_EQ(result->cleared, 1u);
    EXPECT_EQ(record->plays, plays + 1);
    EXPECT_GT(result->totalTime, 0u);
    // With a single correct answer the fastest time and the total time are the same.
    EXPECT_EQ(result->fastestTime, result->totalTime);
}

}  // namespace
