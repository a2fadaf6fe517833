// Layout of the quiz's data ("qData.qarc"): the question table "q002.cd3" and the configuration
// table "QuizConfig". Shared by the reader (QuizData, QuizConfig) and the writer (tools/quiz).
//
// q002.cd3: a table file whose code block holds one 40-byte record (five units) per question.
//   unit 0 word: source number 0-8            unit 1 word: true-false object kind, value: its data
//   unit 2 word: true-false form 0/1/2, value  unit 3 word: other forms' object kind, value: its data
//   unit 4 word: other forms 0/1/2, value: the answer data
//   true-false data: u16 correct (2: the second choice), lines
//   answer data: u32 form mask (bits 2-5), chunks 0-4 (correct, three wrong, decoys), lines
//   lines: u16 n, then n chunks, each followed by u32 blank-after and u32 duration when timed (2)
//   chunk: u32 n, n bytes XORed with kQuizTextKey
//   object 1: u16 shape 1-4, chunk base name (<= 63);  object 2: chunk name (<= 255), 8 x u16 rects
//
// QuizConfig: unit 'QC' (word 0) at the configuration record, then one unit 'QH' per quiz
// character (word = character number 1..) at its record; all values little-endian, in the order
// of SQuizConfig and SQuizCharaRecord.
#pragma once

#include <cstdint>

inline constexpr char kQuizDataArchive[] = "qData.qarc";
inline constexpr char kQuizQuestionTable[] = "q002.cd3";
inline constexpr char kQuizConfigTable[] = "QuizConfig";
inline constexpr char kQuizPictureArchive[] = "QG.qarc";

inline constexpr std::uint8_t kQuizTextKey = 0x6B;
inline constexpr std::uint32_t kQuizQuestionBytes = 40;
inline constexpr int kQuizUnitSource = 0, kQuizUnitBoolObject = 1, kQuizUnitBool = 2, kQuizUnitObject = 3,
                     kQuizUnitAnswer = 4;
inline constexpr int kQuizMaxLines = 8;
inline constexpr int kQuizLineTextBytes = 160;  // 159 bytes of text and terminators are kept
inline constexpr int kQuizInputBytes = 128;
inline constexpr int kQuizSolidNameBytes = 63;
inline constexpr int kQuizPictureNameBytes = 255;

inline constexpr std::uint16_t kQuizConfigTag = 0x4351;  // "QC"
inline constexpr std::uint16_t kQuizCharaTag = 0x4851;   // "QH"
inline constexpr int kQuizCharaCount = 6;
