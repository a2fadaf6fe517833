// Writer of the quiz question table "q002.cd3" (layout: Game/QuizCore/QuizDataFormat.h): question
// records of five units, the true-false and answer data with their scrambled text chunks and line
// blocks, and the picture-object data, from records or from a listing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tq::quiz {

struct Line {
    std::string text;  // CP932
    std::uint32_t blankAfter = 1;
    std::uint32_t duration = 0;
};

struct Object {
    std::uint16_t kind = 0;  // 0 none, 1 solid, 2 scaling picture
    std::uint16_t shape = 0;
    std::string name;
    std::int16_t start[4] = {};  // x, y, width, height
    std::int16_t end[4] = {};
};

struct Question {
    std::uint16_t source = 0;
    std::uint16_t boolForm = 0;  // 0 none, 1 plain lines, 2 timed lines
    std::uint16_t correct = 1;   // 2: the second choice
    std::vector<Line> boolLines;
    Object boolObject;
    std::uint16_t answerForm = 0;
    std::uint32_t mask = 0;  // bits 2-5
    std::string chunks[5];   // correct, three wrong, decoys
    std::vector<Line> answerLines;
    Object object;
};

std::string Scramble(std::string_view plain);
std::vector<std::uint8_t> BuildQuizTable(const std::vector<Question>& questions);

// The listing (UTF-8, texts stored as CP932); errors throw std::runtime_error naming the line.
//   question SOURCE                      ; starts a question (source number 0-8)
//   truefalse CORRECT [timed]            ; its true-false form (CORRECT 1 or 2)
//   answer MASK [timed]                  ; its other forms (MASK: bits 2-5, e.g. 0x14)
//   correct "..." | wrong "a" "b" "c" | decoys "..."
//   line "text" [BLANK DURATION]         ; a line of the last form block (timed blocks take both)
//   object scale "name" X Y W H X Y W H  ; the last block's picture object
//   object solid SHAPE "base"
std::vector<Question> ParseQuizListing(const std::string& text);

}  // namespace tq::quiz
