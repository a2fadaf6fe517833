// The generic commands: the script text's escapes and the message format with a mask of value
// kinds (our own formatter), the click wait in skip and auto mode, the settings, scene unlocks and
// completion flags, the scene title, scene end and replay, queries and messages through their
// dialogs, and the restore point (its name cut on a character, no save in a scene replay).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/SaveFolder.h"
#include "Common/SaveControl/SaveSlots.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/UserInterface/DialogLayout.h"
#include "Common/UserInterface/MessageDialog.h"
#include "Common/UserInterface/QueryDialog.h"
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"
#include "Game/AdvPart/ScriptHandlers/ScriptText.h"
#include "Game/AdvPart/VeskWork.h"
#include "Lib/app/Datapath.h"
#include "Lib/app/FileObject.h"
#include "Platform/win32/WinMessage.h"
#include "tests/Game/AdvPart/ScriptHandlers/HandlerWorld.h"

using namespace handlertest;
using AdvPart::SFormatValue;

namespace {

// Runs the unescaping into a buffer of exactly `size` bytes, terminator included. The buffer is
// filled with X and has no terminator of its own, so the one that ends the result was written by
// UnescapeScriptText. `size` must be at least 1.
std::string Unescaped(const char* text, std::size_t size, HRESULT* hr = nullptr) {
    std::vector<char> out(size, 'X');
    const HRESULT r = AdvPart::UnescapeScriptText(text, out);
    if (hr) *hr = r;
    return out.data();
}

TEST(ScriptText, EscapesBecomeTheirCharactersAndATextThatDoesNotFitStopsOnACharacter) {
    struct Case {
        const char* text;
        std::size_t size;
        const char* expected;
        bool fits;
    };
    // The sizes count the terminator: "aあ" needs 1 + 2 + 1 = 4 bytes, so it fits in 4, while in 3
    // the pair is dropped whole and "a" is left.
    const Case cases[] = {
        {"a\\\\b\\nc\\qd", 64, "a\\b\nc\"d", true},
        {"x\\zy", 64, "xy", true},           // an unknown escape drops both
        {"end\\", 64, "end", true},          // a lone backslash at the end
        {"表\\n", 64, "表\n", true},         // 表's trail byte is 0x5C: no escape
        {"ab\x82", 64, "ab", true},          // a lead byte before the terminator is dropped
        {"abcd", 4, "abc", false},           // only the terminator's byte was left
        {"aあ", 3, "a", false},              // a pair that does not fit with the terminator
        {"aあ", 4, "aあ", true},
    };
    for (const Case& c : cases) {
        HRESULT hr = S_OK;
        EXPECT_EQ(Unescaped(c.text, c.size, &hr), c.expected) << c.text;
        // A text that doesn't fit gives a failure code, yet the buffer still holds a terminated
        // text up to the cut.
        EXPECT_EQ(SUCCEEDED(hr), c.fits) << c.text;
    }
}

// Formats into a buffer of `size` bytes, terminator included, which is filled with X for the same
// reason as in Unescaped.
std::string Formatted(const char* format, std::vector<SFormatValue> values, std::size_t size = 1024) {
    std::vector<char> out(size, 'X');
    AdvPart::FormatScriptMessage(format, values, out);
    return out.data();
}

// The first member is the kind. It is true for a number, as a set mask bit gives it, and false for
// a text.
SFormatValue Num(LONG v) { return {true, v, nullptr}; }
SFormatValue Txt(const char* t) { return {false, 0, t}; }

TEST(ScriptText, EachConversionTakesItsValueByTheKindTheMaskGives) {
    struct Case {
        const char* format;
        std::vector<SFormatValue> values;
        const char* expected;
    };
    // The kind decides how a value is read, not the letter: in the first case %s prints the number
    // 12, and %d has a text and prints 0, which makes "120". A conversion that is refused is
    // copied and takes no value, so in "%n%d" the 5 is still there for %d. The h in %hd doesn't
    // narrow the value: 65537 stays 65537 instead of becoming 1.
    const Case cases[] = {
        {"%s%d", {Num(12), Txt("x")}, "120"},            // mask bit 0 set, bit 1 clear
        {"%d:%s", {Num(7), Txt("東")}, "7:東"},
        {"[%5d|%-4s|%03x|%.2s]", {Num(42), Txt("ab"), Num(255), Txt("xyz")}, "[   42|ab  |0ff|xy]"},
        {"%d %d", {Num(1)}, "1 0"},                        // slots without a value are 0
        {"100%% %ld %hd", {Num(-3), Num(65537)}, "100% -3 65537"},
        {"%n%d", {Num(5)}, "%n5"},                          // %n refused: copied, takes no value
        {"%*d|%.*s", {Num(3), Num(4)}, "%*d|%.*s"},
        {"%f %d", {Num(9)}, "%f 9"},
        {"%c%c", {Num('A'), Txt("q")}, "A"},
        {"%s", {Txt(nullptr)}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Formatted(c.format, c.values), c.expected) << c.format;
    // A width past the buffer is cut at its end; so is a text, on a character.
    EXPECT_EQ(Formatted("%99999d", {Num(1)}).size(), 1023u);
    // With 7 bytes, "ab", two pairs and the terminator take 2 + 4 + 1 and fit exactly. With 6, the
    // second pair would leave no room for the terminator, so one pair is kept and a byte stays
    // unused.
    EXPECT_EQ(Formatted("ab%s", {Txt("あいう")}, 7), "abあい");
    EXPECT_EQ(Formatted("ab%s", {Txt("あいう")}, 6), "abあ");
}

class GenericCommands : public HandlerWorld {
protected:
    // The sample's dialog layout and frames, which the queries and messages take.
    void SetUp() override {
        HandlerWorld::SetUp();
        if (HasFatalFailure()) return;
        // copy_file without options fails when the target exists, so these two files must not be
        // in the test's folder yet.
        for (const char* name : {"Dialog.rcinfo.cd3", "dialog.4ag"})
            std::filesystem::copy_file(std::filesystem::path(TQ_DATA_DIR) / "wnd" / name, host_ / "wnd" / name);
        ASSERT_EQ(QueryDialog_LoadLayout(nullptr), S_OK);
        ASSERT_EQ(MessageDialog_LoadLayout(nullptr), S_OK);
        ASSERT_EQ(Dialog_UploadImages(), S_OK);
        advparttest::UseSkinFontFaces();
    }
    void TearDown() override {
        // The images go while the base fixture is still up. Queued message box answers are cleared
        // too, or one that no box took would answer a box in a later test.
        Dialog_ReleaseImages();
        tqwin::ClearMessageBoxAnswers();
        HandlerWorld::TearDown();
    }
    CTWork_Scenario* Interpreter() const {
        CTWork_Scenario* work = nullptr;
        return Work() && SUCCEEDED(GetTaskWork<CTWork_Scenario>(Work()->interpreterTask, &work)) ? work : nullptr;
    }
    CVeskWork_Dialog* Dialog() const {
        CTWork_Scenario* work = Interpreter();
        // A command that shows a dialog leaves it as the interpreter's wait object. The cast gives
        // null when the interpreter waits for nothing or for something else, such as a button.
        return work ? dynamic_cast<CVeskWork_Dialog*>(work->GetWaitObject()) : nullptr;
    }
    template <class T>
    T* DialogCarrier() const {
        CVeskWork_Dialog* d = Dialog();
        // The dialog's window runs as a task of its own, and the type of its work tells a query
        // from a message.
        return d && d->dialogTask ? dynamic_cast<T*>(d->dialogTask->GetWork()) : nullptr;
    }
    // The dialog answered: its answer written and its task gone.
    void Answer(DWORD answer) {
        ASSERT_NE(Dialog(), nullptr);
        // The answer is kept in the wait object and not in the dialog's task, so it is still there
        // for the interpreter after the task has been killed.
        Dialog()->answer = answer;
        KillTask(Dialog()->dialogTask);
    }
};

TEST_F(GenericCommands, ClickWaitZeroInSkipModeEndsItAndAHeldFastKeyPassesOnlyWhenPressedAnew) {
    Start("op 104 0");
    // Both modes are switched on before the wait starts. With the argument 0 the wait must clear
    // them in its first frame and not be passed by them.
    SetSkipModeFlag(1);
    SetAutoModeFlag(1);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(GetSkipModeFlag(), 0);
    EXPECT_EQ(GetAutoModeFlag(), 0);
    EXPECT_NE(dynamic_cast<CVeskWork_Button*>(Interpreter()->GetWaitObject()), nullptr);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
    // The first member holds the keys that are down and the second those newly pressed. With
    // 0x1000 in the first alone the wait must go on, and it ends once the same key is in both.
    SetScenarioFrameInput({0x1000, 0, 0});
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
    EXPECT_EQ(harness_->Var("a"), 0) << "the fast key held from before";
    SetScenarioFrameInput({0x1000, 0x1000, 0});
    ASSERT_TRUE(Frame());
    SetScenarioFrameInput({});
    EXPECT_GE(FramesToEnd(2), 0);
}

TEST_F(GenericCommands, ClickWaitPassesOnAClickAndInAutoModeWithoutInput) {
    Start("op 104 0\nset $c 1\nop 104 1");
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
    // 100 is the stage before the script has set one, so the first wait is still holding.
    EXPECT_EQ(Stage(), 100);
    SetScenarioFrameInput({0x01, 0x01, 0});
    ASSERT_TRUE(Frame());
    SetScenarioFrameInput({});
    ASSERT_TRUE(RunUntilStage(1, 3));
    // Auto mode is switched on after the first wait, because that one has the argument 0 and would
    // switch it off again.
    SetAutoModeFlag(1);
    EXPECT_GE(FramesToEnd(3), 0) << "auto mode passes it in the next frame";
    EXPECT_EQ(GetAutoModeFlag(), 1) << "flag 1 leaves auto mode on";
}

TEST_F(GenericCommands, GetSettingGivesTheEffectsAndTheQueryConfirmationAndReportsOthers) {
    // With confirmation 17 off, setting 1 has to give 0, which differs from the 1 that setting 0
    // has just left in "rv".
    g_GameSystemInf.SetConfirm(17, false);
    Start("op 107 0\nset $c 1\nyield\nop 107 1\nset $c 2\nyield\nop 107 2\nset $c 3");
    ASSERT_TRUE(RunUntilStage(1, 3));
    EXPECT_EQ(harness_->Var("rv"), 1);
    ASSERT_TRUE(RunUntilStage(2, 3));
    EXPECT_EQ(harness_->Var("rv"), 0);
    ASSERT_TRUE(RunUntilStage(3, 3));
    // "rv" was 0 already, so the log line is what shows that the number was refused.
    EXPECT_EQ(harness_->Var("rv"), 0);
    EXPECT_EQ(CountLog("設定番号が不正です。: val=2"), 1);
    // The settings are global and outlive the test, so the confirmation is switched on again for
    // the tests that follow.
    g_GameSystemInf.SetConfirm(17, true);
}

TEST_F(GenericCommands, TitlesUnlocksAndFlagsInANormalGame) {
    GlobalSave_Reset();
    LocalSceneParam_Reset();
    LocalSceneParam_SetName("main");
    // The scene numbers start at 1 and their flags at 0: 1 and 26 set flags 0 and 25, while 0 and
    // 27 lie just outside and give the two log lines.
    Start("op 55 \"第一章\"\nop 56\nop 55 \"x\"\nop 56\nop 57\nop 59 5\n"
          "op 168 1\nop 168 26\nop 168 0\nop 168 27\nop 317 33\nop 170\nop 169");
    ASSERT_GE(FramesToEnd(3), 0) << "all in one frame; the scene end goes on in a normal game";
    EXPECT_STREQ(LocalSceneParam_GetTitle(), "x");
    EXPECT_EQ(LocalSceneParam_GetTitleCount(), 1u);
    EXPECT_EQ(LocalSceneParam_GetValue(1), 5u);
    EXPECT_TRUE(GlobalSave_IsFlag2Set(0));
    EXPECT_TRUE(GlobalSave_IsFlag2Set(25));
    EXPECT_FALSE(GlobalSave_IsFlag2Set(26));
    EXPECT_EQ(CountLog("シーン番号が不正です。"), 2);
    EXPECT_EQ(GlobalSave_IsModeCleared(2), 1) << "bit 33 & 31";
    // Op 170 gives 0 in a normal game. The next but one test gets 1 from it in a scene replay.
    EXPECT_EQ(harness_->Var("rv"), 0);
}

TEST_F(GenericCommands, ATitleOf136BytesEndsTheGame) {
    EXPECT_TRUE(EndsWithExitError("op 55 \"" + std::string(136, 't') + "\""));
}

TEST_F(GenericCommands, InASceneReplayTheSceneEndReturnsAndNothingAfterItRuns) {
    // The answer of op 170 is copied to $c, so stage 1 means that the script knows it is being
    // replayed. $b would become 1 if the script went on after op 169.
    AddStageScenario("op 170\nset $c $rv\nop 169\nset $b 1");
    const AdvPart::SSceneEntry scene{"main", "start"};
    ASSERT_EQ(Create(nullptr, &scene), S_OK);
    // The end is awaited through the message to the adventure's parent, because a script stopped
    // by op 169 sets no further stage.
    ASSERT_TRUE(RunUntil([&] { return !advparttest::ParentMessages().empty(); }, 60));
    EXPECT_EQ(Stage(), 1);
    EXPECT_EQ(harness_->Var("b"), 0);
    EXPECT_EQ(advparttest::ParentMessages().back().code, 1);
}

TEST_F(GenericCommands, AQueryAsksAlwaysItsAnswerGoesToRvAndASwitchedOffConfirmationGivesZero) {
    g_GameSystemInf.SetConfirm(17, false);
    // The assembler takes away one level of backslashes and the command the next, so \\q in the
    // script source reaches the command as \q and becomes a quotation mark. "rv" is set to 5
    // before op 331 to prove that the 0 is written and not left over.
    Start("op 294 \"say \\\\qhi\\\\q\" \"うん\"\nset $c 1\nyield\nset $rv 5\nop 331 \"sure?\" \"y\" \"n\"\nset $c 2");
    ASSERT_TRUE(Frame());
    auto* query = DialogCarrier<CTWork_QueryDialogEs>();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->message, "say \"hi\"");
    EXPECT_EQ(query->yes, "うん");
    EXPECT_EQ(query->no, "いいえ") << "an absent text";
    EXPECT_EQ(query->type, 20u);
    // Without an answer the script must not move, however many of these frames pass.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
    EXPECT_EQ(Stage(), 100);
    Answer(1);
    ASSERT_TRUE(RunUntilStage(1, 3));
    EXPECT_EQ(harness_->Var("rv"), 1);
    ASSERT_TRUE(RunUntilStage(2, 4)) << "no dialog for a switched-off confirmation";
    EXPECT_EQ(harness_->Var("rv"), 0);
    g_GameSystemInf.SetConfirm(17, true);
}

TEST_F(GenericCommands, MessageFormatTakesTheMaskFromTheCommandAndABadStyleIsZero) {
    SetSkipModeFlag(1);
    // The mask 1 makes the first value a number and the other two texts. %s therefore prints 5, %d
    // has the text "x" and prints 0, and the last %s prints y after the line feed.
    Start("op 306 value 1 7 \"%s%d\\\\n%s\" 5 \"x\" \"y\"\nset $c 1\nyield\nop 295 \"a\\\\nb\"\nset $c 2");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(GetSkipModeFlag(), 0);
    auto* message = DialogCarrier<CTWork_MessageDialogEs>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text, "50\ny");
    EXPECT_EQ(message->style, 0u);
    EXPECT_EQ(CountLog("第１引数の値が不正です。"), 1);
    Answer(0);
    ASSERT_TRUE(RunUntilStage(1, 3));
    // The script rests at its yield after stage 1, so op 295 needs one more frame to open its
    // message. The pointer is fetched anew because Answer has killed the task of the first
    // message.
    ASSERT_TRUE(Frame());
    message = DialogCarrier<CTWork_MessageDialogEs>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text, "a\nb");
    Answer(0);
    ASSERT_TRUE(RunUntilStage(2, 3));
}

// A save folder of the test, and a root that writes a body when a slot asks for one.
class RestorePoint : public GenericCommands {
protected:
    void SetUp() override {
        GenericCommands::SetUp();
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(host_ / "save");
        SetSaveFolder((tqwin::ToWindowsPath((host_ / "save").string()) + "\\").c_str());
        char a[MAX_PATH], q[MAX_PATH];
        BuildSaveSlotPatterns("tq5830", a, q);
        SaveSlot_SetNamePatterns(a, q);
        // The slot asks the root task for the body, and the real root's answer is replaced by a
        // hook that writes four known bytes.
        g_TaskController->GetRoot()->SetMessageHook(WriteBody);
        tqwin::PushMessageBoxAnswer(IDNO);
        // The counter is static because the hook is a plain function without a fixture, so it has
        // to be set back for each test.
        bodies_ = 0;
    }
    void TearDown() override {
        SaveSlot_SetNamePatterns("", "");
        SetSaveFolder("");
        GenericCommands::TearDown();
    }
    static HRESULT WriteBody(CTaskInfo* task, DWORD code, LPARAM parameter) {
        const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
        // A result with code 0 and no sender is the request for a body, and its argument is then
        // the open file. Everything else goes on to the collector behind ParentMessages, which
        // would otherwise miss it.
        if (code == kTaskMsgResult && block && !block->sender && block->code == 0) {
            ++bodies_;
            return reinterpret_cast<IRWFile*>(block->argument)->Write("BODY", 4);
        }
        return advparttest::CollectParentMessage(task, code, parameter);
    }
    bool Slot200() const { return std::filesystem::exists(host_ / "save" / "tq5830-a-0200.bin"); }
    static inline int bodies_ = 0;
};

TEST_F(RestorePoint, ALongNameIsReportedAndCutOnACharacterAndTheGameIsSavedIntoSlot200) {
    std::string sjis = "x";
    // The x and 64 pairs are 1 + 128 = 129 bytes. A cut at 128 would split the last pair, so 63
    // pairs and the x remain, which is 127.
    for (int i = 0; i < 64; ++i) sjis += "あ";  // 129 bytes: the last pair would pass 128
    Start("op 313 \"" + std::string(130, 'r') + "\"\nset $c 1\nyield\nop 313 \"" + sjis + "\"\nset $c 2");
    ASSERT_TRUE(RunUntilStage(1, 3));
    EXPECT_EQ(std::string(LocalSceneParam_GetRestorePointName()), std::string(128, 'r'));
    // Counted at stage 1, before the second long name is used, so the one line belongs to the
    // first.
    EXPECT_EQ(CountLog("名前が長すぎます。128 文字（半角換算）以内にしてください。"), 1);
    EXPECT_TRUE(Slot200());
    EXPECT_EQ(bodies_, 1);
    ASSERT_TRUE(RunUntilStage(2, 3));
    EXPECT_EQ(std::strlen(LocalSceneParam_GetRestorePointName()), 127u);
}

TEST_F(RestorePoint, ASceneReplayWritesNoSlot) {
    // The name is short enough, so the missing file can't come from a refused name. The scene
    // replay alone makes the difference.
    AddStageScenario("op 313 \"rp\"\nset $c 1\nyield");
    const AdvPart::SSceneEntry scene{"main", "start"};
    ASSERT_EQ(Create(nullptr, &scene), S_OK);
    ASSERT_TRUE(RunUntilStage(1, 30));
    EXPECT_STREQ(LocalSceneParam_GetRestorePointName(), "rp");
    EXPECT_FALSE(Slot200());
    EXPECT_EQ(bodies_, 0);
}

}  // namespace

namespace {

TEST_F(GenericCommands, TheClearSavePromptCountsTheClearAsksAndGoesOnWithoutASaveOnNo) {
    Start("op 167\nset $c 1");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Work()->restartAtStartScene, 1) << "the next game begins at the start scene";
    EXPECT_STREQ(LocalSceneParam_GetTitle(), "クリアデータ");
    // The script's first frame has set the restart mark and the title, and the question comes up
    // in the frame after it.
    ASSERT_TRUE(Frame());
    // While the question runs, its own task is the controller's root, so this is not the
    // adventure's root.
    CTaskInfo* root = g_TaskController->GetRoot();
    auto* query = root ? dynamic_cast<CTaskWork_QueryDialogInter*>(root->GetWork()) : nullptr;
    ASSERT_NE(query, nullptr) << "the question runs as an interrupt";
    EXPECT_EQ(query->message, "いままでのプレイ内容をセーブしますか？");
    ASSERT_NE(query->result, nullptr);
    *query->result = 0;
    // The answer 0 is written through the query's result pointer before its task is ended. The
    // interrupt has to be gone before the stage is awaited, as the script doesn't reach stage 1
    // until the question is over.
    DeactivateTask(root);
    ASSERT_TRUE(RunUntil([&] { return g_TaskController->GetInterruptDepth() == 0; }, 10));
    ASSERT_TRUE(RunUntilStage(1, 5));
    EXPECT_EQ(g_TaskController->GetPendingInterrupt(), nullptr) << "no save screen";
}

}  // namespace
