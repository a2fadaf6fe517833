// The text task's pages in the text history: a page shown in two portions is present once, with
// its name line, the message face and the ruby of its first text line; the lines a stop passes
// without a character are padded.
#include "tests/Game/Text5829/Text5829Fixture.h"

#include "Common/BackLogControl/TextRecord.h"
#include "Common/TextControl/TextInfoBuffers.h"
#include "Game/Text5829/Text5829History.h"
#include "Lib/user/VbtsStream.h"

namespace {

using namespace text5829test;

class TextTaskHistory : public TextTaskWorld {};

std::vector<std::string> Lines(const CTextRecord& r) {
    std::vector<std::string> out;
    for (DWORD i = 0; i < r.GetLineCount(); ++i) out.push_back(r.GetLine(i)->Text());
    return out;
}

TEST_F(TextTaskHistory, APageInTwoPortionsIsPresentOnce) {
    g_GameSystemInf.SetTextSpeed(0);
    MakeTask();
    CTextRecord record;
    ASSERT_EQ(record.SetMaxLines(50), S_OK);
    ASSERT_EQ(SetText5829Block(task_, MakeBlock({T("美咲"), V(10), T("ab"), V(k5829ClickWait), T("cd")})), S_OK);
    // The pack's ruby: over "ab" of the first text line (the block's line 1).
    CTextRubyInfoBuffer ruby;
    CVbtsStream text;
    ASSERT_EQ(text.AddText("あ"), S_OK);
    ASSERT_EQ(ruby.Add(kRubyIdOfTextCommand, 1, 0, 2, 3, text.FirstRecord()), S_OK);
    S5829PageCommit commit;
    commit.voiceId = 200003;
    commit.messageFace = 2;
    commit.nameFace = 0;
    commit.nameFlag = 1;
    commit.ruby = &ruby;
    EXPECT_EQ(CommitText5829Page(nullptr, commit, record), E_INVALIDARG);
    ASSERT_EQ(CommitText5829Page(task_, commit, record), S_OK);
    EXPECT_EQ(Lines(record), (std::vector<std::string>{"美咲", "ab"}));
    const WORD first = record.GetLine(0)->PageNumber();

    ASSERT_EQ(StartText5829Reveal(task_), S_OK);
    Frame();
    ASSERT_EQ(FinishText5829Stop(task_), S_OK);
    ASSERT_EQ(Work()->state, k5829MoreItems);  // the command's next portion
    ASSERT_EQ(CommitText5829Page(task_, commit, record), S_OK);
    ASSERT_EQ(Lines(record), (std::vector<std::string>{"美咲", "abcd"}));
    EXPECT_TRUE(record.GetLine(0)->IsPageStart());
    EXPECT_EQ(record.GetLine(0)->FontFace(), 0);
    EXPECT_EQ(record.GetLine(1)->FontFace(), 2);
    EXPECT_EQ(record.GetLine(1)->PageNumber(), first + 1);
    EXPECT_EQ(record.GetLine(0)->VoiceId(), 200003);
    ASSERT_EQ(record.GetLine(1)->Ruby().Entries().size(), 1u);
    EXPECT_EQ(record.GetLine(1)->Ruby().Entries()[0].line, 0u);
    EXPECT_TRUE(record.GetLine(0)->Ruby().Entries().empty());
}

TEST_F(TextTaskHistory, LinesPassedWithoutACharacterArePadded) {
    g_GameSystemInf.SetTextSpeed(0);
    MakeTask();
    CTextRecord& history = TextHistory();
    history.Clear();
    SetText5829History(&Text5829TextHistory());
    ASSERT_EQ(SetText5829Block(task_, MakeBlock({T("ab"), V(k5829ClickWait), V(10), V(10)})), S_OK);
    S5829PageCommit commit;
    ASSERT_EQ(CommitText5829Page(task_, commit), S_OK);
    ASSERT_EQ(StartText5829Reveal(task_), S_OK);
    Frame();
    ASSERT_EQ(FinishText5829Stop(task_), S_OK);
    EXPECT_EQ(Work()->state, k5829AtEnd);
    // "ab" ends at the first new line; the second leaves a line without a character.
    ASSERT_EQ(history.GetLineCount(), 2u);
    EXPECT_TRUE(history.GetLine(1)->IsEmpty());
    history.Clear();
}

}  // namespace
