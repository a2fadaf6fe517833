// The quiz question table's code and data by hand: one question with a true-false form of plain
// lines and one with timed answer lines and a scaling picture; texts are stored XOR 0x6B. The
// reader reads them and the writer writes the same units and data.
#include <gtest/gtest.h>

#include <cstring>

#include "Common/ScenarioControl/CdReader3.h"
#include "Game/QuizCore/QuizData.h"
#include "tests/formats/ByteImage.h"
#include "tools/cd3/TableFileWriter.h"
#include "tools/quiz/QuizDataWriter.h"

namespace {

constexpr std::uint8_t kTextKey = 0x6B;

void Chunk(fmt::Image& d, const std::string& text) { d.U32(static_cast<std::uint32_t>(text.size())).Scrambled(text, kTextKey); }

TEST(QuizTableImage, TheReaderReadsItAndTheWriterWritesTheSameUnitsAndData) {
    fmt::Image d;
    d.U16(2).U16(1);  //  0 question 0's true-false data: correct is the second, one line
    Chunk(d, "ab");   //  4
    d.U32(0x14);      // 10 question 1's answer data: forms 2 and 4
    Chunk(d, "x");    // 14 the correct answer, three wrong choices, the decoys
    Chunk(d, "y");
    Chunk(d, "z");
    Chunk(d, "w");
    Chunk(d, "");     // 34
    d.U16(1);         // 38 one timed line: text, blank after 0, 800 ms
    Chunk(d, "q");
    d.U32(0).U32(800);
    Chunk(d, "pic");  // 53 question 1's scaling picture, start and end rectangles
    for (std::uint16_t v : {1, 2, 30, 40, 5, 6, 10, 20}) d.U16(v);
    const std::uint32_t units[10][2] = {{1, 0},  {0, 0xFFFFFFFFu}, {1, 0},  {0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu},
                                        {0, 0},  {0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}, {2, 53}, {2, 10}};
    tq::cd3::TableFileWriter w;
    w.AddData(std::string(d.Data().begin(), d.Data().end()));
    for (const auto& u : units) w.AddUnit(0, static_cast<std::uint16_t>(u[0]), u[1]);
    CCdReader3Factor hand;
    ASSERT_EQ(hand.LoadFromMemory(w.Build()), S_OK);

    SQuizQuestion q;
    ASSERT_EQ(ReadQuizQuestion(hand, 0, 1, &q), S_OK);
    EXPECT_EQ(q.source, 1);
    EXPECT_TRUE(q.correctIsSecond);
    ASSERT_EQ(q.lineCount, 1u);
    EXPECT_STREQ(q.lines[0].text, "ab");
    EXPECT_EQ(q.lines[0].blankAfter, 1);
    EXPECT_EQ(GetQuizFormMask(hand, 1), 0x14u);
    ASSERT_EQ(ReadQuizQuestion(hand, 1, 4, &q), S_OK);
    EXPECT_EQ(q.chunks[0], "x");
    EXPECT_EQ(q.chunks[3], "w");
    EXPECT_EQ(q.chunks[4], "");
    EXPECT_STREQ(q.lines[0].text, "q");
    EXPECT_EQ(q.lines[0].duration, 800);
    EXPECT_EQ(q.object.kind, 2);
    EXPECT_EQ(q.object.name, "pic");
    EXPECT_EQ(q.object.startRect[3], 40);
    EXPECT_EQ(q.object.endRect[2], 10);

    tq::quiz::Question a, b;
    a.source = 1;
    a.boolForm = 1;
    a.correct = 2;
    a.boolLines = {{"ab"}};
    b.answerForm = 2;
    b.mask = 0x14;
    b.chunks[0] = "x", b.chunks[1] = "y", b.chunks[2] = "z", b.chunks[3] = "w";
    b.answerLines = {{"q", 0, 800}};
    b.object.kind = 2;
    b.object.name = "pic";
    const std::int16_t start[4] = {1, 2, 30, 40}, end[4] = {5, 6, 10, 20};
    std::memcpy(b.object.start, start, sizeof start);
    std::memcpy(b.object.end, end, sizeof end);
    CCdReader3Factor written;
    ASSERT_EQ(written.LoadFromMemory(tq::quiz::BuildQuizTable({a, b})), S_OK);
    ASSERT_EQ(written.GetCodeSize(), hand.GetCodeSize());
    ASSERT_EQ(written.GetDataSize(), hand.GetDataSize());
    EXPECT_EQ(std::memcmp(written.GetCodeStart(), hand.GetCodeStart(), hand.GetCodeSize()), 0);
    EXPECT_EQ(std::memcmp(written.GetDataStart(), hand.GetDataStart(), hand.GetDataSize()), 0);
}

}  // namespace
