// The quiz question table: form masks, question reads for every form, the refusal of data that
// does not fit its block, and the packed-string cursor with its bounded writer.
#include "Game/QuizCore/QuizData.h"
#include "Game/QuizCore/QuizDataCursor.h"
#include "tools/cd3/TableFileWriter.h"
#include "tools/quiz/QuizDataWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using tq::quiz::Question;

// The reader is handed over by pointer, so a test must keep the result in a local for as long as
// it uses the reference taken from it.
std::unique_ptr<CCdReader3Factor> Load(const std::vector<Question>& questions) {
    auto t = std::make_unique<CCdReader3Factor>();
    const auto bytes = tq::quiz::BuildQuizTable(questions);
    EXPECT_EQ(t->LoadFromMemory(bytes), S_OK);
    return t;
}

// A well-formed question whose mask alone sets the forms it offers. The tests below change one
// thing in it at a time, so a refusal can be put down to that change.
Question Answer(std::uint32_t mask, std::uint16_t form = 1) {
    Question q;
    q.answerForm = form;
    q.mask = mask;
    q.chunks[0] = "\x83\x41\x83\x43";  // two double-byte characters
    q.chunks[1] = "b";
    q.chunks[2] = "c";
    q.chunks[3] = "d";
    q.chunks[4] = "xyz";
    q.answerLines = {{"first"}, {"second"}};
    return q;
}

// Bit n of a form mask stands for form n: 0x14 is bits 2 and 4. The true-false part adds bit 1
// whether its form word is 1 or 2, so a question with both parts gives 0x20 | 0x2 = 0x22.
TEST(QuizData, FormMasks) {
    Question trueFalse;
    trueFalse.boolForm = 2;
    trueFalse.boolLines = {{"q"}};
    Question q3 = Answer(0x3C);
    q3.answerForm = 3;  // not a form word: no answer forms, whatever the mask
    Question both = Answer(0x20);
    both.boolForm = 1;
    both.boolLines = {{"q"}};
    const auto owned = Load({Answer(0x14), trueFalse, q3, both});
    const CCdReader3Factor& t = *owned;
    EXPECT_EQ(GetQuizQuestionCount(t), 4u);
    EXPECT_EQ(GetQuizFormMask(t, 0), 0x14u);  // forms 2 and 4 only
    EXPECT_FALSE(QuizQuestionOffers(t, 0, 1));
    EXPECT_TRUE(QuizQuestionOffers(t, 0, 2));
    EXPECT_FALSE(QuizQuestionOffers(t, 0, 3));
    EXPECT_TRUE(QuizQuestionOffers(t, 0, 4));
    EXPECT_EQ(GetQuizFormMask(t, 1), 0x2u);
    EXPECT_EQ(GetQuizFormMask(t, 2), 0u);
    EXPECT_EQ(GetQuizFormMask(t, 3), 0x22u);
    EXPECT_EQ(GetQuizFormMask(t, 4), 0u);  // past the questions
}

TEST(QuizData, ACodeBlockHoldsWholeQuestionsOnly) {
    tq::cd3::TableFileWriter w;
    // Twelve units and the one after them make 13 * 8 = 104 bytes. A question takes five units, 40
    // bytes, so two fit and 24 bytes are left over.
    for (int i = 0; i < 12; ++i) w.AddUnit(0, static_cast<std::uint16_t>(i), 0xFFFFFFFFu);
    w.AddUnit(0, 1, 0);
    CCdReader3Factor t;
    ASSERT_EQ(t.LoadFromMemory(w.Build()), S_OK);
    ASSERT_EQ(t.GetCodeSize(), 104u);  // two questions and 24 bytes never read
    EXPECT_EQ(GetQuizQuestionCount(t), 2u);
    SQuizQuestion q;
    EXPECT_EQ(ReadQuizQuestion(t, 1, 2, &q), kHrQuizBadData);  // its unit 4 word 9 is no form
    // Index 2 would begin inside the leftover bytes, so it counts as past the end.
    EXPECT_EQ(ReadQuizQuestion(t, 2, 2, &q), kHrQuizBadData);
}

// One SQuizQuestion is filled twice, first from a true-false question and then from an answer
// question, so the second read must also replace what the first one left.
TEST(QuizData, ReadsTheRecordsOfEachForm) {
    Question tf;
    tf.source = 3;
    tf.boolForm = 2;
    tf.correct = 2;
    tf.boolLines = {{"one", 0, 1000}, {"two", 1, 0}, {"three", 0, 500}};
    tf.boolObject.kind = 2;
    tf.boolObject.name = "pic";
    tf.boolObject.start[2] = 320;
    tf.boolObject.end[3] = -2;
    Question other = Answer(0x3C);
    other.object.kind = 1;
    other.object.shape = 4;
    other.object.name = "cube";
    const auto owned = Load({tf, other});
    const CCdReader3Factor& t = *owned;
    SQuizQuestion q;
    ASSERT_EQ(ReadQuizQuestion(t, 0, 1, &q), S_OK);
    EXPECT_EQ(q.source, 3);
    EXPECT_TRUE(q.correctIsSecond);
    ASSERT_EQ(q.lineCount, 3u);
    EXPECT_STREQ(q.lines[0].text, "one");
    EXPECT_EQ(q.lines[0].duration, 1000);
    EXPECT_EQ(q.lines[0].blankAfter, 0);
    EXPECT_STREQ(q.lines[2].text, "three");
    // "one" and "two" take four bytes each with their terminators, which puts the third text at
    // offset 8.
    EXPECT_EQ(q.lines[2].text, q.lineText + 8);  // one buffer, each with its terminator
    EXPECT_EQ(q.object.kind, 2);
    EXPECT_EQ(q.object.name, "pic");
    EXPECT_EQ(q.object.startRect[2], 320);
    EXPECT_EQ(q.object.endRect[3], -2);
    EXPECT_EQ(ReadQuizQuestion(t, 0, 2, &q), kHrQuizBadData);  // not offered

    // Mask 0x3C sets bits 2 to 5, so form 4 is among those offered.
    ASSERT_EQ(ReadQuizQuestion(t, 1, 4, &q), S_OK);
    EXPECT_EQ(q.chunks[0], "\x83\x41\x83\x43");
    EXPECT_EQ(q.chunks[4], "xyz");
    ASSERT_EQ(q.lineCount, 2u);  // plain lines: blank after 1, duration 0
    EXPECT_EQ(q.lines[1].blankAfter, 1);
    EXPECT_EQ(q.lines[1].duration, 0);
    EXPECT_EQ(q.object.kind, 1);
    EXPECT_EQ(q.object.shape, 4);
    EXPECT_EQ(q.object.name, "cube");
}

TEST(QuizData, DataThatDoesNotFitItsBlockRefusesTheQuestion) {
    Question nine = Answer(0x4);
    // Nine lines are refused although each text is a single character: the number of lines is
    // bounded apart from their total length.
    nine.answerLines.assign(9, {"x"});
    Question longLines = Answer(0x4);
    longLines.answerLines.assign(4, {std::string(40, 'a')});  // 164 bytes with terminators
    Question shape = Answer(0x4);
    shape.object.kind = 1;
    // One above shape 4, which the previous test reads without complaint.
    shape.object.shape = 5;
    Question kind = Answer(0x4);
    kind.object.kind = 3;
    kind.object.name = "x";
    Question longInput = Answer(0x20);
    longInput.chunks[0] = std::string(129, 'a');
    const auto owned = Load({nine, longLines, shape, kind, longInput});
    const CCdReader3Factor& t = *owned;
    SQuizQuestion q;
    // The last question has mask 0x20 and offers form 5 alone. Asking it for form 2 would be
    // refused for that reason and would never reach its overlong chunk.
    for (DWORD i = 0; i < 5; ++i)
        EXPECT_EQ(ReadQuizQuestion(t, i, i == 4 ? 5 : 2, &q), kHrQuizBadData) << i;

    // Offsets and lengths out of the block: the answer data's offset, then a chunk length.
    auto bytes = tq::quiz::BuildQuizTable({Answer(0x4)});
    CCdReader3Factor loaded;
    ASSERT_EQ(loaded.LoadFromMemory(bytes), S_OK);
    // Both starts are turned into offsets from the block's beginning, so that the patches can be
    // applied to the raw bytes of a copy.
    const std::size_t codeAt = static_cast<std::size_t>(loaded.GetCodeStart() - loaded.Block());
    const std::size_t dataAt = static_cast<std::size_t>(loaded.GetDataStart() - loaded.Block());
    ASSERT_EQ(bytes.size() > dataAt + 12, true);
    // A 32-bit value written over the bytes at one offset. Values near the top of the range catch
    // bounds checks that add before comparing: 0xFFFFFFF0 + 16 wraps to 0 in 32 bits and would
    // look small.
    struct Patch {
        std::size_t at;
        std::uint32_t value;
    } const patches[] = {{codeAt + 4 * 8 + 4, 0x7FFFFFF0u}, {codeAt + 4 * 8 + 4, 0xFFFFFFFFu}, {dataAt + 4, 0xFFFFFFF0u}};
    for (const Patch& p : patches) {
        // Each patch starts from the intact bytes, so damage does not add up between rounds.
        auto copy = bytes;
        std::memcpy(copy.data() + p.at, &p.value, 4);
        CCdReader3Factor bad;
        // The table's own checks may refuse a damaged file; when it loads, the question is refused.
        if (FAILED(bad.LoadFromMemory(copy))) continue;
        EXPECT_EQ(ReadQuizQuestion(bad, 0, 2, &q), kHrQuizBadData) << p.at;
    }
}

// The run holds 7 bytes for "ab" (4 of length, 2 of text, a terminator), 8 for "cde" and 5 for the
// empty text, 20 in all. The entries therefore start at 0, 7 and 15, the offsets used below.
TEST(QuizDataCursor, ReadsPackedStringsWithinTheirBlock) {
    // "ab" then "cde", each {length, text, 0}.
    const BYTE run[] = {2, 0, 0, 0, 'a', 'b', 0, 3, 0, 0, 0, 'c', 'd', 'e', 0, 0, 0, 0, 0, 0};
    CQuizDataCursor c;
    c.InitBuffer(sizeof run, const_cast<BYTE*>(run));
    const char* strings[3] = {};
    EXPECT_EQ(c.IndexStrings(strings, 3), 3u);  // the third is empty
    // The pointers go to the texts, past their lengths: offsets 4 and 11.
    EXPECT_EQ(strings[1] - strings[0], 7);
    c.InitField(run, run + sizeof run);
    EXPECT_EQ(c.ReadInt(), 2u);
    EXPECT_STREQ(c.TakeString(2), "ab");
    c.InitField(run + 15, run + sizeof run);
    EXPECT_EQ(c.ReadInt(), 0u);
    const char* empty = c.TakeString(0);  // an empty text: its terminator
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(*empty, 0);
    EXPECT_FALSE(c.Failed());
    // Five bytes remain where "cde" needs 4 + 3 + 1 = 8. InitField itself reports this, before
    // anything is read.
    c.InitField(run + 7, run + 12);  // cut short by the block
    EXPECT_TRUE(c.Failed());
    // Six bytes hold the length and "ab" but not the terminator; the counted text is still
    // returned, and the cursor then stands at the end.
    c.InitBuffer(6, const_cast<BYTE*>(run));
    EXPECT_EQ(c.TakeCounted(), reinterpret_cast<const char*>(run + 4));
    // A read past the end gives 0, which is also a valid value, so only Failed() tells the two
    // apart.
    EXPECT_EQ(c.ReadInt(), 0u);  // past the end
    EXPECT_TRUE(c.Failed());
}

// The cursor is told of 10 bytes in a 12-byte array, so the last two act as a guard that shows a
// write past the limit.
TEST(QuizDataCursor, WritesNothingPastItsBuffer) {
    char buffer[12] = {};
    CQuizDataCursor c;
    c.InitBuffer(10, buffer);
    const std::string scrambled = tq::quiz::Scramble("abc");
    EXPECT_EQ(c.WriteInt(3), S_OK);
    // Writes the three characters and a terminator, bringing the total to 4 + 4 = 8 of the 10
    // bytes.
    EXPECT_EQ(c.WriteUnscrambledString(3, scrambled.data()), S_OK);
    EXPECT_STREQ(buffer + 4, "abc");
    EXPECT_EQ(c.WriteInt(1), kHrQuizOverflow);  // 2 bytes left
    // The refused integer used up no space and does not block later writes: one character and its
    // terminator fill the last two bytes exactly.
    EXPECT_EQ(c.WriteUnscrambledString(1, scrambled.data()), S_OK);
    EXPECT_EQ(c.WriteByte(1), kHrQuizOverflow);
    // The first guard byte still has its initial zero after the refused byte.
    EXPECT_EQ(buffer[10], 0);
    EXPECT_EQ(c.Left(), 0u);
}

}  // namespace
