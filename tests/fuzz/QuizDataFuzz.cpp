// The quiz's data: variant 0 the question table "q002.cd3" (every question read for every form),
// variant 1 the configuration table "QuizConfig".
#include <windows.h>

#include "Common/ScenarioControl/CdReader3.h"
#include "Game/QuizCore/QuizConfig.h"
#include "Game/QuizCore/QuizData.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/boottables/LayoutFileBuilder.h"
#include "tools/quiz/QuizDataWriter.h"

#include <algorithm>

namespace {

// Loads the input as a table file from memory, then reads it either as quiz questions, asking each
// for its form mask and for every form, or as the quiz configuration. The question seed is built
// from three samples that differ in form and object kind, the configuration seed from a text
// listing.
constexpr DWORD kMaxQuestions = 64;

// The form and the object kind go into both halves of the question, the true-or-false one and the
// answer one; the other fields are the same in all samples.
tq::quiz::Question Sample(std::uint16_t form, std::uint16_t objectKind) {
    tq::quiz::Question q;
    q.source = 2;
    q.boolForm = form;
    q.correct = 2;
    q.boolLines = {{"true or false?", 1, 500}, {"\x82\xA0\x82\xA2", 0, 0}};
    q.boolObject.kind = objectKind;
    q.boolObject.shape = 2;
    q.boolObject.name = "pic";
    q.answerForm = form;
    q.mask = 0x3C;
    q.chunks[0] = "\x83\x41\x83\x43";
    q.chunks[1] = "b";
    q.chunks[2] = "c";
    q.chunks[3] = "d";
    q.chunks[4] = "\x83\x45\x83\x47";
    q.answerLines = {{"which?"}};
    q.object.kind = objectKind;
    q.object.shape = 1;
    q.object.name = "cube";
    return q;
}

}  // namespace

void FuzzOne(FuzzInput input) {
    const FuzzChoice choice = FuzzChoose(input, 2);
    CCdReader3Factor table;
    if (FAILED(table.LoadFromMemory(choice.data))) return;
    if (choice.which == 1) {
        LoadQuizConfigFrom(table);
        // The configuration is loaded into shared state, so it is reset before the next input.
        ResetQuizConfig();
        return;
    }
    // The count comes from the file, so it is capped before it drives the loop.
    const DWORD count = std::min(GetQuizQuestionCount(table), kMaxQuestions);
    SQuizQuestion q;
    // The count itself is included: with three questions the indices run from 0 to 3, one more
    // than the table holds.
    for (DWORD i = 0; i <= count; ++i) {
        GetQuizFormMask(table, i);
        // The forms are read whatever the mask says, and all reads reuse the same q.
        for (int form = 1; form <= 5; ++form) ReadQuizQuestion(table, i, form, &q);
    }
}

std::vector<FuzzSeed> FuzzSeeds() {
    const auto table = tq::quiz::BuildQuizTable({Sample(2, 2), Sample(1, 1), Sample(0, 0)});
    const auto config = tq::boot::BuildFromListing(
        "unit 0x4351\nu32 10000 1000 5 3000 100 3000 100 4000 110 4000 120 5000 130 150 1 2 3 4 5 200 1\n"
        "unit 0x4851 1\nu32 6 3 1 4000\nu16 30 13\nu32 1 0\nu16 1 2 3 4\nu32 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 "
        "17 18 19 20 21 22 23 24 25 26 27 28 29 30\nu8 10 70 50 5 60 40 5 60 40 5 60 40 5 60 40 5 60 40\n");
    return {{"questions", FuzzPrefixed(0, table)}, {"config", FuzzPrefixed(1, config)}};
}
