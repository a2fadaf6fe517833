// The spelled-answer mode: the candidate classes (small kana of their script, symbols, kanji for
// codes below the symbols), rows of four different characters with the right one first, and under
// a stand-in main task: a correct spelling, a time-up after the last correct pick that still
// reports correct, a wrong pick.
#include "tests/Game/QuizCore/QuizModeWorld.h"

#include "Game/QuizInput/QuizInput.h"

#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// Tests the candidate classes and rows as plain functions, then drives the mode task with clicks
// and messages, and last tries answers that creation must refuse. Code packs a two-byte character
// with its lead byte in the high half, so characters compare as WORDs with the class lists. The
// fixture finds a button by the character it shows, so a pick does not depend on where the right
// one lands. Outcomes are read from what fake_ has recorded: verdicts, timer stops and the
// reported finish.
WORD Code(const char* c) {
    return static_cast<WORD>(static_cast<unsigned char>(c[0]) << 8 | static_cast<unsigned char>(c[1]));
}

TEST(QuizCandidates, EachCharacterGetsTheClassOfItsKind) {
    // Capital and small letters share one class: ｑ gets the list starting at Ａ, 26 + 26 = 52
    // entries.
    const struct {
        const char* character;
        const char* first;  // the class's first character
        std::size_t size;
    } cases[] = {{"ャ", "ァ", 12}, {"ぁ", "ぁ", 10}, {"ー", "・", 9}, {"５", "０", 10}, {"ｑ", "Ａ", 52},
                 {"き", "あ", 73},  {"ヴ", "ア", 74}, {"山", "亜", 2965}, {"、", "亜", 2965}};
    for (const auto& c : cases) {
        const std::span<const WORD> list = QuizCandidateClass(Code(c.character));
        ASSERT_FALSE(list.empty()) << c.character;
        EXPECT_EQ(list.front(), Code(c.first)) << c.character;
        EXPECT_EQ(list.size(), c.size) << c.character;
    }
    const std::span<const WORD> kanji = QuizCandidateClass(Code("山"));
    EXPECT_EQ(kanji.back(), 0x9872);
    // Shift-JIS has no trail byte 0x7F, so a list filled by plain counting would hold codes that
    // are no characters.
    for (WORD k : kanji) EXPECT_NE(k & 0xFF, 0x7F);
}

TEST(QuizCandidates, ARowHoldsTheRightCharacterFirstAndThreeOthersOfItsClass) {
    // A fixed seed makes the 50 shuffles repeat from run to run.
    std::srand(7);
    for (int round = 0; round < 50; ++round) {
        // Four characters of two bytes each and the closing zero: 4 * 2 + 1 = 9.
        char row[9];
        BuildQuizCandidateRow("ャ", row);
        EXPECT_EQ(std::memcmp(row, "ャ", 2), 0);
        std::set<WORD> seen;
        const std::span<const WORD> small = QuizCandidateClass(Code("ャ"));
        for (int o = 0; o < 8; o += 2) {
            seen.insert(Code(row + o));
            EXPECT_TRUE(std::find(small.begin(), small.end(), Code(row + o)) != small.end());
        }
        // The set swallows duplicates, so four entries mean that no decoy repeats another or the
        // right character.
        EXPECT_EQ(seen.size(), 4u);
        EXPECT_EQ(row[8], 0);
    }
}

class QuizInput : public quiztest::ModeWorld {
protected:
    void Create(const char* answer) {
        // The length is in bytes, two per character: きょう passes 6.
        ASSERT_EQ(CreateQuizInputTask(&mode_, main_, sheet_, answer, static_cast<DWORD>(std::strlen(answer))), 0);
        ASSERT_TRUE(Frames(30));
    }
    TWork_CQuizInputMain* Mode() const { return QuizWork<TWork_CQuizInputMain>(mode_); }
    // The candidate button showing the right character of the current position.
    TWork_CQuizInput* Right() const {
        for (CTaskInfo* t : Mode()->candidates)
            if (auto* b = QuizWork<TWork_CQuizInput>(t))
                if (std::memcmp(b->character, Mode()->rows[Mode()->position], 2) == 0) return b;
        return nullptr;
    }
    TWork_CQuizInput* Wrong() const {
        for (CTaskInfo* t : Mode()->candidates)
            if (auto* b = QuizWork<TWork_CQuizInput>(t))
                if (std::memcmp(b->character, Mode()->rows[Mode()->position], 2) != 0) return b;
        return nullptr;
    }
    // A null button gives false, so a failed search fails the test's ASSERT_TRUE instead of being
    // dereferenced.
    bool Pick(TWork_CQuizInput* b) { return b && PressRelease(b->x + 100, b->y + 30, b->x + 100, b->y + 30); }
    CTaskInfo* mode_ = nullptr;
};

TEST_F(QuizInput, ACorrectSpellingPlacesEachCharacterAndReportsCorrect) {
    Create("きょう");
    EXPECT_EQ(Mode()->awaited, 4);
    SavePng("quiz-form5-spelled.png");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Pick(Right())) << i;
        // Right() reads the current position, so the mode must have moved on before the next pick
        // is looked up.
        ASSERT_TRUE(Frames(30));
        EXPECT_EQ(Mode()->position, i + 1);
    }
    // Three picks but a single verdict: the spelling is judged as a whole, not character by
    // character.
    ASSERT_EQ(fake_->judges.size(), 1u);
    EXPECT_EQ(fake_->judges[0].verdict, 1);
    EXPECT_EQ(fake_->judges[0].form, 5);
    SavePng("quiz-form5-spelled-done.png");
    ASSERT_TRUE(Until([&] { return !fake_->finished.empty(); }, 16));
    EXPECT_EQ(fake_->finished[0], 1);
}

TEST_F(QuizInput, ATimeUpAfterTheLastCorrectPickStillReportsCorrect) {
    Create("ねこ");
    ASSERT_TRUE(Pick(Right()));
    ASSERT_TRUE(Frames(30));
    ASSERT_TRUE(Pick(Right()));  // the last character: judged next frame, placed after the fades
    // Sent with no further Frames call after the pick, so the time-up meets a complete spelling
    // that is still being played out. The single judge entry below shows that it adds no second
    // verdict.
    mode_->SendMessage(kQuizMsgTimeUp, 0);
    ASSERT_TRUE(Until([&] { return !fake_->finished.empty(); }, 16));
    ASSERT_EQ(fake_->judges.size(), 1u);
    EXPECT_EQ(fake_->judges[0].verdict, 1);
    EXPECT_EQ(fake_->finished[0], 1);
}

TEST_F(QuizInput, AWrongPickEndsTheQuestionAsWrong) {
    Create("ねこ");
    // The first of two positions is enough: no second pick is made before the finish is awaited.
    ASSERT_TRUE(Pick(Wrong()));
    ASSERT_TRUE(Until([&] { return !fake_->finished.empty(); }, 16));
    ASSERT_EQ(fake_->judges.size(), 1u);
    EXPECT_EQ(fake_->judges[0].verdict, 0);
    EXPECT_EQ(fake_->judges[0].expression, 3);
    EXPECT_EQ(fake_->timerStops, 1);
    EXPECT_EQ(fake_->finished[0], 0);
}

TEST_F(QuizInput, TheTakeoverGrowsTheAnswerInPlace) {
    Create("きょう");
    mode_->SendMessage(kQuizMsgTakeover, 0);
    ASSERT_TRUE(Frames(40));
    SavePng("quiz-form5-takeover.png");
    ASSERT_TRUE(Until([&] { return !fake_->finished.empty(); }, 100));
    // Nothing was picked, and the finish reports 0 just as after a wrong pick.
    EXPECT_EQ(fake_->finished[0], 0);
}

TEST(QuizInputRefusal, AnswersThatDoNotFitTheTwelveSlotsAreRefused) {
    CTaskInfo* slot = nullptr;
    // In order: empty, two single-byte letters of even length, an odd length, thirteen characters
    // (26 bytes against 12 * 2 = 24), and a whole character followed by half a pair.
    for (const char* bad : {"", "ab", "abc", "あいうえおかきくけこさしす", "ねa"})
        EXPECT_EQ(CreateQuizInputTask(&slot, nullptr, nullptr, bad, static_cast<DWORD>(std::strlen(bad))), -1) << bad;
    // A refused creation leaves the caller's slot as it was.
    EXPECT_EQ(slot, nullptr);
}

}  // namespace
