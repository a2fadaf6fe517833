// The adventure's command table: the shared handlers, the scene-object rows, and an opcode without
// a handler ending the program with its log line and error box.
#include "tests/Game/AdvPart/AdventureFixture.h"

#include "Common/ScenarioControl/StandardCommands.h"
#include "Game/AdvPart/AdvCommandTable.h"

namespace {

using namespace advparttest;

// Checks the adventure's opcode table once BindAdventureCommandTable has filled it, then runs
// scenarios that use an opcode without a handler. Opcodes are table indices from 0 to 383, so 384
// is the first one outside. Opcode 147 is left out of the loop over 132 to 150 because it must
// have no handler.
TEST(AdvCommandTable, SharedHandlersAndTheRowsOfTheEngine) {
    AdvPart::BindAdventureCommandTable();
    const ScenarioCommandHandler* t = GetAdventureOpcodeTable();
    ASSERT_EQ(GetAdventureOpcodeCount(), 384u);
    EXPECT_EQ(t[1], t[60]);
    EXPECT_EQ(t[338], t[375]);
    EXPECT_EQ(t[0], Cmd_Nop);
    EXPECT_EQ(t[102], Cmd_Wait);
    for (DWORD op : {2u, 9u, 11u}) EXPECT_EQ(t[op], Cmd_Default) << op;
    for (DWORD op = 132; op <= 150; ++op) {
        if (op != 146 && op != 147) {
            EXPECT_TRUE(AdvPart::HasAdventureCommand(op)) << op;
        }
    }
    for (DWORD op : {382u, 383u, 365u, 366u}) EXPECT_TRUE(AdvPart::HasAdventureCommand(op)) << op;
    for (DWORD op : {147u, 173u, 267u, 272u, 285u, 332u, 333u}) EXPECT_FALSE(AdvPart::HasAdventureCommand(op)) << op;
    EXPECT_FALSE(AdvPart::HasAdventureCommand(384));
}

TEST_F(AdventureTest, AnOpcodeWithoutHandlerEndsTheProgramWithItsBox) {
    struct Case {
        int opcode;
        const char* log;
    };
    // 147 and 200 lie inside the 384 entries and log that the command is not available; 400 lies
    // beyond them and logs an invalid ID instead.
    const Case cases[] = {
        {147, "指定されたコマンドは利用できません。\nID=147"},
        {200, "指定されたコマンドは利用できません。\nID=200"},
        {400, "スクリプトのコマンドＩＤが不正です。スクリプトハンドラが存在しません。\nID=400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        // Each case needs a fresh fixture, as the one before it has ended the program.
        TearDown();
        SetUp();
        AddScenario("op " + std::to_string(c.opcode) + "\n");
        ASSERT_EQ(Create(), S_OK);
        bool ended = false;
        for (int i = 0; i < 12 && !ended; ++i) ended = !Frame();
        EXPECT_TRUE(ended);
        EXPECT_GE(CountLog(c.log), 1);
        EXPECT_EQ(CountLog("無効な、または利用禁止されているコマンドが使用されました。\nアプリケーションを強制終了します。\ninfo : "
                           "unknown, 0x"),
                  1);
        // $b is still 0: the scenario did not go on past the opcode.
        EXPECT_EQ(harness_->Var("b"), 0);
    }
}

}  // namespace
