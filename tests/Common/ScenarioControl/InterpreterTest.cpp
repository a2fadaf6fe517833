/*
 * Runs short assembled scenario texts through the command interpreter and checks the variables,
 * call stacks, callbacks and step results they leave behind. A text is assembled against a shared
 * variable table, loaded into a harness and started at a label or a byte offset, after which the
 * test runs it to a standstill or steps it frame by frame and reads variables back by name. The
 * variable declarations have to be assembled before a text that uses them, and a text has to be
 * added before the scenario starts. Tables of cases that end a run build a new harness per case,
 * so one failure cannot colour the next. Scene position, skip latch, frame input and trace hook
 * are reached through free functions instead of the harness object.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Lib/app/TraceLog.h"
#include "Common/ScenarioControl/OpcodeTable.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/ScenarioControl/StandardCommands.h"
#include "tools/cd3/ScenarioAssembler.h"
#include "tools/scenario-runner/ScenarioHarness.h"

namespace {

// Temp names of this run: several builds may run these tests at the same time.
std::string UniqueSuffix() {
    // Drawn once, on the first call, so every later call in this process gets the same suffix.
    static const std::string suffix = std::to_string(std::random_device{}());
    return suffix;
}


using tq::cd3::ScenarioAssembler;

// The order matters: arr1 follows arr0, so a two-word bit array starting at arr0 keeps its bits 32
// to 63 in arr1. The variable last is pinned to index 299, the end of the local bank, so that an
// array starting there runs out of the bank at its second word.
constexpr const char* kVars = R"(
var local rv
var local a
var local b
var local c
var local arr0
var local arr1
var local last 299
var global g
)";

// Assembles scenario files into a harness sharing one variable table; "main" starts at "start".
class Interp : public ::testing::Test {
protected:
    // The file is registered under its bare name, which is what a goto or call with "in" uses; the
    // .scn form goes to the assembler alone.
    void Add(const std::string& name, const std::string& text) {
        harness.AddFile(name, asmr.Assemble(text, name + ".scn"));
    }
    // The assembled output is dropped; the call is made so that asmr knows the variables before
    // the test's texts refer to them.
    void SetUp() override { asmr.Assemble(kVars, "vars"); }
    // A null label starts at offset 0, for texts without a start label. The ASSERT macros leave
    // Boot alone on failure, not the calling test. Other files a scenario jumps to are added
    // before this call.
    void Boot(const std::string& mainText, const char* label = "start") {
        Add("main", mainText);
        ASSERT_EQ(harness.LoadVariables(asmr.BuildVariableFile()), S_OK);
        ASSERT_EQ(label ? harness.Start("main", label) : harness.StartAt("main", 0), S_OK);
    }
    // Runs frames until the scenario stands still; fails the test on a fatal step.
    void Run(int frames = 50) { ASSERT_GE(harness.RunUntilIdle(frames), 0); }
    LONG V(const char* name) { return harness.Var(name); }

    ScenarioAssembler asmr;
    CScenarioHarness harness;
};

// An endless loop that gives the frame back on each round, so a finished text stands still instead
// of running off its end and starting over. The leading newline lets it follow a text that has
// none, and texts may jump to "end" themselves.
constexpr const char* kEnd = "\nend:\nyield\ngoto end\n";

// A scenario of its own, started at "start" (or at offset 0), for cases that end the run.
struct FreshRun {
    // Repeats SetUp and Boot in one go: variables first, then the text, then the table, then the
    // start. It uses EXPECT because the fatal ASSERT macros cannot be used in a constructor.
    explicit FreshRun(const std::string& text) {
        a.Assemble(kVars, "vars");
        h.AddFile("main", a.Assemble(text, "main.scn"));
        EXPECT_EQ(h.LoadVariables(a.BuildVariableFile()), S_OK);
        // The text itself decides the entry point: one containing "start:" begins at that label,
        // any other at offset 0.
        EXPECT_EQ(text.find("start:") != std::string::npos ? h.Start("main", "start") : h.StartAt("main", 0), S_OK);
    }
    ScenarioAssembler a;
    CScenarioHarness h;
};


// Expected values traced: 2147483647 + 1 wraps to INT_MIN; -7 / 2 truncates towards zero to -3; 6
// * -7 - 3 is -45; 12 & 10 is 8, with 1 it is 9, and xor 0xFF makes 246.
TEST_F(Interp, ArithmeticAssignments) {
    Boot(std::string(R"(
start:
set $a 2147483647
add $a 1
set $b -7
div $b 2
set $c 6
mul $c -7
sub $c 3
set $rv 12
and $rv 10
or $rv 1
xor $rv 0xFF
set $g 5
)") + kEnd);
    Run();
    EXPECT_EQ(V("a"), INT_MIN);
    EXPECT_EQ(V("b"), -3);
    EXPECT_EQ(V("c"), -45);
    EXPECT_EQ(V("rv"), ((12 & 10) | 1) ^ 0xFF);
    EXPECT_EQ(V("g"), 5);
}

// Every case has a new harness whose variables start at 0, which is why "sub $a $g" with g at 5
// ends at -5. Values that are no number count as 0 on the right-hand side, yet the command still
// succeeds.
TEST_F(Interp, ArithmeticTakesEveryKindOfValue) {
    struct Case { const char* text; const char* var; LONG expected; };
    const Case cases[] = {
        {"set $a 7\nadd $a $a", "a", 14},  // the value is read before the variable changes
        {"set $a 6\nset $b 7\nmul $a $b", "a", 42},
        {"set $g 5\nsub $a $g", "a", -5},  // a global into a local
        {"set $a 5\nset $g $a\nxor $g $g", "g", 0},
        {"set $a 2\nadd $a %40", "a", 42},       // an integer cell
        {"set $a 2\nadd $a \"40\"", "a", 2},   // a string counts 0
        {"set $a 9\nset $a @0", "a", 0},          // a frame reference without a frame
        {"set $a 9\nor $a pair:1:2", "a", 9},    // a pair is no number
        {"set $a 8\nop 34 $a", "a", 8},           // the next command's unit as the value counts 0
    };
    for (const Case& c : cases) {
        FreshRun run(std::string("start:\n") + c.text + kEnd);
        // One step carries the text through to the yield in kEnd, so the result is ready without a
        // call to RunUntilIdle.
        EXPECT_EQ(run.h.Step(), kStepDone) << c.text;
        EXPECT_EQ(run.h.Var(c.var), c.expected) << c.text;
    }
    // A number, a string or a frame reference without a frame takes no result.
    for (const char* text : {"op 34 5 1", "op 34 @0 1", "op 34 \"a\" 1"}) {
        // The first argument is the destination. With nothing there to write to, the step reports
        // an error, unlike an odd value on the right-hand side.
        FreshRun run(std::string("start:\n") + text + kEnd);
        EXPECT_EQ(run.h.Step(), kStepError) << text;
    }
}

// The goto must skip "add $a 100". Falling through would leave 101, so a value of 1 shows that the
// label was found at its full length.
TEST_F(Interp, GotoReachesLabelsOfEveryLength) {
    for (const std::size_t n : {1u, 127u, 128u, 300u}) {
        const std::string label(n, 'q');
        FreshRun run("start:\ngoto " + label + "\nadd $a 100\n" + label + ":\nadd $a 1\n" + kEnd);
        EXPECT_EQ(run.h.Step(), kStepDone) << n;
        EXPECT_EQ(run.h.Var("a"), 1) << n;
    }
}

// Two divisions have no 32-bit result: by zero, and -2147483648 by -1, whose quotient 2147483648
// is one above the maximum. Both are tried in the plain command and in the one choosing its
// divisor by rv, where rv 1 picks the first listed value.
TEST_F(Interp, DivisionThatCannotBeDoneFailsTheCommand) {
    struct Case { const char* text; };
    const Case cases[] = {
        {"start:\nset $a 5\ndiv $a 0\n"},
        {"start:\nset $a -2147483648\ndiv $a -1\n"},
        {"start:\nset $rv 1\nset $a 5\ndivbyrv $a 0\n"},
        {"start:\nset $rv 1\nset $a -2147483648\ndivbyrv $a -1\n"},
    };
    for (const Case& c : cases) {
        FreshRun run(std::string(c.text) + kEnd);
        CScenarioHarness& h = run.h;
        EXPECT_EQ(h.Step(), kStepError) << c.text;
        // Variables start at 0 and the cases store 5 or -2147483648, so a nonzero value shows that
        // the set ran and the failed division did not clear it.
        EXPECT_NE(h.Var("a"), 0) << "the variable keeps its value: " << c.text;
    }
}

// The choice counts from 1: rv 2 takes 20 out of 10 20 30, and rv 3 subtracts 3 from 100 to give
// 97. With three values listed, rv 0, 4 and -1 choose nothing, so b stays 7 and the scenario
// carries on without an error.
TEST_F(Interp, AssignmentsChosenByRv) {
    Boot(std::string(R"(
start:
set $rv 2
setbyrv $a 10 20 30
set $b 7
set $rv 0
addbyrv $b 1 2 3
set $rv 4
addbyrv $b 1 2 3
set $rv -1
addbyrv $b 1 2 3
set $rv 3
set $c 100
subbyrv $c 1 2 3
)") + kEnd);
    Run();
    EXPECT_EQ(V("a"), 20);
    EXPECT_EQ(V("b"), 7);
    EXPECT_EQ(V("c"), 97);
}

// A negative rv must not be read as a large unsigned index. Both the plain assignment and the
// division leave their variable alone.
TEST_F(Interp, NegativeRvChoosesNoValue) {
    Boot(std::string("start:\nset $a 5\nset $b 6\nset $rv -1\nsetbyrv $a 10 20 30\ndivbyrv $b 2 3\n") + kEnd);
    Run();
    EXPECT_EQ(V("a"), 5);
    EXPECT_EQ(V("b"), 6);
}

TEST_F(Interp, BitArrays) {
    // The arguments are the word count, the value rv receives if the test holds, the array and the
    // bit numbers. A test that fails leaves rv as it was, so rv is preset before each one to make
    // that visible: bit 1 is clear, so the second testall leaves 0, while testany succeeds on bit
    // 63 alone and stores 13.
    Boot(std::string(R"(
start:
setbits 2 $arr0 0 63
set $rv 0
testall 2 11 $arr0 0 63
set $a $rv
set $rv 0
testall 2 12 $arr0 0 1
set $b $rv
set $rv 0
testany 2 13 $arr0 1 63
set $c $rv
set $rv 5
testall 2 14 $arr0
set $g $rv
set $rv 6
testany 2 15 $arr0
clearbits 2 $arr0 63
)") + kEnd);
    Run();
    EXPECT_EQ(V("arr0"), 1);
    // Bit 63 is bit 31 of the second word (63 = 32 + 31). It was set at first and clearbits took
    // it away again, leaving bit 0 in arr0.
    EXPECT_EQ(V("arr1"), 0);
    EXPECT_EQ(V("a"), 11);
    EXPECT_EQ(V("b"), 0);
    EXPECT_EQ(V("c"), 13);
    EXPECT_EQ(V("g"), 14);  // no bit numbers: every listed bit is set
    EXPECT_EQ(V("rv"), 6);  // no bit numbers: none is set
}

TEST_F(Interp, BitArrayFailures) {
    // The number is the expected content of the first array word after the failure; for the case
    // on $last it is compared with last instead of arr0.
    struct Case { const char* text; LONG arr0; };
    // The case table keeps a bare pointer into this string, so it has to be complete before the
    // table is built and must outlive it. Appending later could move the buffer.
    std::string bits33 = "start:\nsetbits 2 $arr0";
    for (int i = 0; i < 33; ++i) bits33 += " 0";
    const Case cases[] = {
        {"start:\nsetbits 2 $arr0 0 64\n", 1},        // word 2 of 2: bits before it stay set
        {"start:\nsetbits 0 $arr0 0\n", 0},           // n outside 1..1000
        {"start:\nsetbits 1001 $arr0 0\n", 0},
        {"start:\nsetbits 2 5 0\n", 0},               // the array names no variable
        {"start:\nsetbits 2 $last 0 32\n", 1},        // word 1 lies beyond the bank
        {"start:\ntestall 2 1 $arr0 64\n", 0},
        {bits33.c_str(), 0},                          // more than 32 bit numbers: nothing decoded
    };
    for (const Case& c : cases) {
        FreshRun run(std::string(c.text) + "\n" + kEnd);
        CScenarioHarness& h = run.h;
        EXPECT_EQ(h.Step(), kStepError) << c.text;
        // Bits are written one after another, so a failure partway keeps the earlier ones: "0 64"
        // has set bit 0 by the time 64 fails, leaving 1. Too many bit numbers are refused before
        // the first write, leaving 0.
        EXPECT_EQ(h.Var(std::string(c.text).find("$last") != std::string::npos ? "last" : "arr0"), c.arr0) << c.text;
    }
}

// The bound is taken by magnitude: -5 draws from 0 to 4, while 1 and 0 both leave 0 as the result.
// A draw outside the range jumps to "bad", which sets g, so g at 0 clears all 40 draws together.
TEST_F(Interp, RandomWithABound) {
    std::string text = "start:\n";
    for (int i = 0; i < 40; ++i) text += "random -5\nadd $b $rv\nif $rv < 0 goto bad\nif $rv > 4 goto bad\n";
    text += "random 1\nset $a $rv\nrandom 0\nset $c $rv\ngoto end\nbad:\nset $g 1\n";
    Boot(text + kEnd);
    Run();
    EXPECT_EQ(V("g"), 0);
    EXPECT_EQ(V("a"), 0);
    EXPECT_EQ(V("c"), 0);
    EXPECT_GT(V("b"), 0);  // 40 draws from 0..4 are not all 0
}

// Each case owns one bit of b: a taken branch adds 1 << i, a branch not taken adds 0. The cases
// that hold sit at the even indices, so b ends at 1 + 4 + 16 + 64 + 256 + 1024 = 1365, and a
// differing bit names the comparison that went wrong.
TEST_F(Interp, EveryComparisonBothWays) {
    struct Case { const char* op; int a, b; bool holds; };
    const Case cases[] = {
        {"==", 3, 3, true}, {"==", 3, 4, false}, {"!=", 3, 4, true}, {"!=", 3, 3, false},
        {"<", -1, 0, true}, {"<", 0, 0, false}, {">", 1, -1, true}, {">", 0, 0, false},
        {"<=", 0, 0, true}, {"<=", 1, 0, false}, {">=", 0, 0, true}, {">=", -1, 0, false},
    };
    std::string text = "start:\n";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The index goes into the label names, since all cases share one text and their labels
        // must differ.
        const std::string n = std::to_string(i);
        text += "set $a " + std::to_string(c.a) + "\nif $a " + c.op + " " + std::to_string(c.b) + " goto t" + n +
                "\nadd $b 0\ngoto n" + n + "\nt" + n + ":\nadd $b " + std::to_string(1 << i) + "\nn" + n + ":\n";
    }
    Boot(text + kEnd);
    Run();
    LONG expected = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].holds) expected |= 1 << i;
    EXPECT_EQ(V("b"), expected);
}

TEST_F(Interp, SecondOpcodesBehaveLikeTheFirst) {
    // 25-30 are 15-20, 24 is 14, 32 is 22.
    const ScenarioCommandHandler* t = GetAdventureOpcodeTable();
    // Handlers are compared as pointers: 14 with 24, 15 with 25, and so on up to 22 with 32.
    for (int op = 14; op <= 22; ++op) EXPECT_EQ(t[op], t[op + 10]) << op;
    // 147 is a hole inside the 384-entry table, while 384 is the first number past it.
    // InvalidAndUnavailableOpcodesEndTheRun relies on that difference.
    EXPECT_EQ(t[147], nullptr);
    EXPECT_EQ(GetAdventureOpcodeCount(), 384u);
    // Each jump, if taken, skips one assignment of 1, so three zeros show that all three were
    // taken. The "-" after a label stands where a file name could be given.
    Boot(std::string(R"(
start:
op 25 mode 1 5 5 "yes" -
set $a 1
yes:
set $rv 9
op 24 mode 1 9 "yes2" -
set $b 1
yes2:
op 32 mode 1 3 "d" - 3 "three" -
d:
set $c 1
three:
)") + kEnd);
    Run();
    EXPECT_EQ(V("a"), 0);
    EXPECT_EQ(V("b"), 0);
    EXPECT_EQ(V("c"), 0);
}

// Value 1 is listed twice and the earlier entry wins: b becomes 1, not 1000, nor 100 from the
// default. A switch on 3 with no matching case goes to its default, so c is 10, not 11. The last
// one has no cases at all and still takes its default, skipping the change to g.
TEST_F(Interp, SwitchTakesTheFirstMatchOrTheDefault) {
    Boot(std::string(R"(
start:
set $a 1
switch $a goto def case 1 one case 2 two case 1 again
def:
add $b 100
goto next
one:
add $b 1
goto next
two:
add $b 2
goto next
again:
add $b 1000
next:
switch 3 goto def2 case 1 one2
one2:
add $c 1
def2:
add $c 10
op 22 mode 1 0 "def3" -
add $g 1
def3:
)") + kEnd);
    Run();
    EXPECT_EQ(V("b"), 1);
    EXPECT_EQ(V("c"), 10);
    EXPECT_EQ(V("g"), 0);
}

// This uses one bit per case, like the comparison test. Cases 0, 2, 3, 6 and 7 hold, so b ends at
// 1 + 4 + 8 + 64 + 128 = 205. Comparison code 7 counts as true even for 1 and 2.
TEST_F(Interp, ConditionBlocks) {
    struct Case { const char* cond; bool holds; };
    const Case cases[] = {
        {"5 == 5 or 1 == 2", true},
        {"1 == 2 and 3 == 3", false},
        {"1 == 2 or 3 == 3", true},
        {"1 op:7 2", true},
        {"1 == 2 join:5 3 == 3", false},  // a join other than 1 and 2 leaves the result
        {"1 != 1", false},
        {"1 < 2 and 2 >= 2", true},
        {"always", true},
    };
    std::string text = "start:\n";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string n = std::to_string(i);
        text += std::string("ifjump t") + n + " " + cases[i].cond + "\ngoto n" + n + "\nt" + n + ":\nadd $b " +
                std::to_string(1 << i) + "\nn" + n + ":\n";
    }
    // A first flag of 0 jumps whatever its terms say.
    text += "op 365 mode 1 \"z\" - 0 1 0 2\nset $a 1\nz:\n";
    Boot(text + kEnd);
    Run();
    LONG expected = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].holds) expected |= 1 << i;
    EXPECT_EQ(V("b"), expected);
    EXPECT_EQ(V("a"), 0);
}

TEST_F(Interp, CallsWithParametersAndFrameReferences) {
    // The first argument of a call arrives as @2. It is a reference, not a copy, so "add @2 @2"
    // doubles the caller's own variable; c counts how often the subroutine ran.
    Add("lib", R"(
sub double:
add @2 @2
add $c 1
return
sub nested:
call double @2
return
)");
    Boot(std::string(R"(
start:
set $a 5
call double in "lib" $a
set $b $a
call nested in "lib" $b
add $g 1
)") + kEnd);
    Run();
    // First a goes from 5 to 10. Then b starts at 10 and becomes 20 through two levels of calls,
    // nested handing its @2 on to double.
    EXPECT_EQ(V("a"), 10);
    EXPECT_EQ(V("b"), 20);  // the reference passed on reaches the caller's variable
    EXPECT_EQ(V("c"), 2);
    EXPECT_EQ(V("g"), 1);   // came back to the command after each call
    // Return points and parameter frames are separate stacks, and both must be empty once the
    // calls have come back.
    EXPECT_EQ(LocalSceneParam_HasCalls(), 0u);
    EXPECT_EQ(harness.Work()->Reader().FrameCount(), 0u);
    EXPECT_STREQ(harness.Work()->GetFileName(), "main");
}

// Four kinds of call without parameters. Each subroutine adds its own bit to b (1 + 2 + 4 + 8 =
// 15), and the add after each call proves the return to the following command (1 + 10 + 100 + 1000
// = 1111). The ifrv case relies on rv still being 0.
TEST_F(Interp, CallsWithoutAFrameAndBranchCalls) {
    Boot(std::string(R"(
start:
callret f1
add $a 1
if 1 == 1 call f2
add $a 10
ifrv 0 call f3
add $a 100
ifcall f4 always
add $a 1000
goto end
f1:
add $b 1
return
f2:
add $b 2
return
f3:
add $b 4
return
f4:
add $b 8
return
)") + kEnd);
    Run();
    EXPECT_EQ(V("a"), 1111);
    EXPECT_EQ(V("b"), 15);
    EXPECT_EQ(harness.Work()->Reader().FrameCount(), 0u);
}

TEST_F(Interp, ReturnWithAnEmptyCallStackFails) {
    Boot(std::string("start:\nreturn\n") + kEnd);
    // The scenario was started, not called, so there is no return point to take.
    EXPECT_EQ(harness.Step(), kStepError);
}

TEST_F(Interp, BadModesAndMissingLabelsFail) {
    struct Case { const char* text; };
    const Case cases[] = {
        {"op 14 mode 3 1 \"x\" -"},      // branch on rv in mode 3
        {"op 23 mode 1 \"r\" \"x\" -"},  // call with return needs mode 2
        {"op 13 \"nowhere\" -"},         // label absent
        {"op 13 \"x\" \"nofile\""},      // file absent
        {"op 365 mode 2 \"x\" - 0"},     // condition jump in call mode
    };
    for (const Case& c : cases) {
        // The label x exists in every text, so the failures come from the mode, the absent label
        // or the absent file, not from a missing target.
        FreshRun run(std::string("start:\n") + c.text + "\nx:\n" + kEnd);
        CScenarioHarness& h = run.h;
        EXPECT_EQ(h.Step(), kStepError) << c.text;
    }
}

// The trace hook is a plain function without a context argument, so the lines it receives are
// collected in this shared list. A test empties it before installing the hook.
std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}
int KeepLine(DWORD, const char* line) {
    // The text is copied into a string, so it can still be searched after the hook has returned.
    Lines().push_back(line);
    return 0;
}
bool Logged(const char* text) {
    for (const std::string& l : Lines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(Interp, InvalidAndUnavailableOpcodesEndTheRun) {
    struct Case { const char* text; bool unavailable; };
    const Case cases[] = {{"op 147", true}, {"op 384", false}, {"op 60000", false}};
    for (const Case& c : cases) {
        Lines().clear();
        // The hook goes in before the run is built, because starting a scenario already decodes
        // its first command and picks the callback checked below.
        SetTraceOutputHook(KeepLine);
        FreshRun run(std::string("start:\n") + c.text + "\n");
        CScenarioHarness& h = run.h;
        EXPECT_EQ(h.Work()->GetCommandCallback(), InvalidCommandHandler) << c.text;
        EXPECT_EQ(h.Step(), kStepError) << c.text;
        // The hook is taken out before the checks, so output from the checks or from later tests
        // does not reach the list.
        SetTraceOutputHook(nullptr);
        EXPECT_EQ(Logged("指定されたコマンドは利用できません。"), c.unavailable) << c.text;
        // Exactly one of the two specific messages is expected: 147 is a hole in the table, 384
        // and 60000 lie past its end. The general message follows in either case.
        EXPECT_EQ(Logged("スクリプトのコマンドＩＤが不正です。"), !c.unavailable) << c.text;
        EXPECT_TRUE(Logged("無効な、または利用禁止されているコマンドが使用されました。")) << c.text;
    }
}

TEST_F(Interp, ArgumentUnitsReachedAsCommandsAreSteppedOver) {
    // A nop that reads none of its three arguments leaves them to be run as commands.
    Boot("op 0 word 0 1 2 3\nadd $a 1\nyield\n", nullptr);
    EXPECT_EQ(harness.Step(), kStepDone);
    EXPECT_EQ(V("a"), 1);
}

TEST_F(Interp, ArgumentListRunningPastTheCodeBlockFailsTheCommand) {
    // "setbyrv" (41) takes as many argument units as its word says; a word claiming more units than
    // follow used to wrap the cursor round to the first unit, decoding up to 65535 arguments.
    for (const char* text : {"op 41 word 65535 $a 1\n", "op 41 word 3 $a 1\n", "yield\nop 41 word 2 $a\n"}) {
        FreshRun run(std::string("start:\n") + text);
        CScenarioHarness& h = run.h;
        StepResult r = h.Step();
        // The third text yields first, so its faulty command comes up in the second step; the
        // other texts fail in the first.
        if (r == kStepDone) r = h.Step();
        EXPECT_EQ(r, kStepError) << text;
        EXPECT_EQ(h.Var("a"), 0) << text;
    }
    // The counterpart that fits: three units are the variable and two values, and rv 1 picks the
    // 5.
    FreshRun fits("start:\nset $rv 1\nop 41 word 3 $a 5 6\nyield\n");
    EXPECT_EQ(fits.h.Step(), kStepDone);
    EXPECT_EQ(fits.h.Var("a"), 5);
}

// The first step adds 1 and stops at the yield. The second finds nothing after it, goes back to
// offset 0 and adds 1 again.
TEST_F(Interp, ScenarioRunningOffItsEndContinuesAtItsStart) {
    Boot("add $a 1\nyield\n", nullptr);
    harness.Step();
    harness.Step();
    EXPECT_EQ(V("a"), 2);
}

TEST_F(Interp, NextCommandWithACountReturnsToTheCommandStart) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "nop\n";
    Boot(text, nullptr);
    harness.StartAt("main", 80);
    EXPECT_EQ(LocalSceneParam_GetCommandOffset(), 80u);
    harness.Work()->Reader().Seek(120);  // wherever the handler left the reader
    ASSERT_EQ(NextCommand(harness.Task(), nullptr, 2), S_OK);
    // The count is applied to the start of the command at 80, giving 80 + 24 = 104. Counted from
    // the reader's 120 it would be 144. The reader and the saved scene position have to agree
    // afterwards.
    EXPECT_EQ(harness.Work()->Reader().GetOffset(), 104u);
    EXPECT_EQ(LocalSceneParam_GetCommandOffset(), 104u);
}

// The text has no yield, so Step can return here because the interpreter itself limits the work of
// one frame. The second step must go on counting from where the first left off.
TEST_F(Interp, LoopsWithoutAWaitGiveTheFrameBack) {
    Boot("start:\nadd $a 1\ngoto start\n");
    EXPECT_EQ(harness.Step(), kStepDone);
    EXPECT_GT(V("a"), 1000);
    const LONG first = V("a");
    EXPECT_EQ(harness.Step(), kStepDone);
    EXPECT_GT(V("a"), first);
}

// The second argument of wait says whether it may be skipped, and rv tells how it ended: 0 when
// the time ran out, 1 when it was cut short.
TEST_F(Interp, TimedWaits) {
    Boot(std::string(R"(
start:
wait 0 0
set $a $rv
wait 40 1
set $b $rv
wait 40 0
set $c $rv
)") + kEnd);
    // Wait 0: finishes in the frame after the command.
    EXPECT_EQ(harness.Step(), kStepDone);
    EXPECT_EQ(harness.Work()->GetCommandCallback(), WaitCountdownCallback);
    EXPECT_EQ(harness.Step(16), kStepDone);  // 0 left: rv = 0, then the 40 ms skippable wait starts
    EXPECT_EQ(V("a"), 0);
    // A click cuts the skippable wait short: rv = 1.
    SetScenarioFrameInput({0, 0x1, 0});
    EXPECT_EQ(harness.Step(16), kStepDone);
    // Input is emptied again so that the click does not count for the following frames.
    SetScenarioFrameInput({});
    EXPECT_EQ(V("b"), 1);
    // The non-skippable wait cleared the latch and runs its full time even in skip mode.
    EXPECT_FALSE(GetSkipLatch());
    SetSkipModeFlag(1);
    EXPECT_EQ(harness.Step(16), kStepDone);
    EXPECT_EQ(harness.Work()->GetCommandCallback(), WaitCountdownCallback);
    EXPECT_EQ(harness.Step(16), kStepDone);
    EXPECT_EQ(harness.Work()->GetCommandCallback(), WaitCountdownCallback);
    // In 16 ms frames the 40 ms count down to 24, then 8, and run out in this third frame.
    EXPECT_EQ(harness.Step(16), kStepDone);
    EXPECT_EQ(V("c"), 0);
    EXPECT_NE(harness.Work()->GetCommandCallback(), WaitCountdownCallback);
}

TEST_F(Interp, SkippableWaitWithTheLatchSetEndsAtOnce) {
    Boot(std::string("start:\nwait 5000 1\nset $a $rv\n") + kEnd);
    EXPECT_EQ(harness.Step(), kStepDone);
    SetSkipLatch(true);
    // One of 5000 milliseconds has passed, so the wait can have ended through the latch alone,
    // which is also why rv is 1.
    EXPECT_EQ(harness.Step(1), kStepDone);
    EXPECT_EQ(V("a"), 1);
}

TEST_F(Interp, CommandCallbacksAndTheirSecondary) {
    Boot(std::string("start:\nset $a 1\n") + kEnd);
    CTWork_Scenario* w = harness.Work();
    const ScenarioCommandHandler current = w->GetCommandCallback();
    // With no secondary callback stored, the call fails with the "no more items" code and leaves
    // the current callback in place.
    EXPECT_EQ(w->ReturnToSecondary(), static_cast<HRESULT>(0x80070103u));
    EXPECT_EQ(w->GetCommandCallback(), current);
    // This puts a handler in front of the pending command and keeps that command as the secondary.
    // The handler's step merely restores it, so "set $a 1" runs one step later.
    ASSERT_EQ(SetScenarioCommandCallback(harness.Task(), ReturnToSecondaryHandler, current), S_OK);
    EXPECT_EQ(harness.Step(), kStepDone);
    EXPECT_EQ(w->GetCommandCallback(), current);
    EXPECT_EQ(V("a"), 0);  // the interrupted command resumes one frame later
    EXPECT_EQ(harness.Step(), kStepDone);
    EXPECT_EQ(V("a"), 1);
}

TEST_F(Interp, FileCacheHoldsOneFileAndChecksNames) {
    Add("other", "o:\nset $b 1\nyield\n");
    Boot(std::string("start:\ngoto o in \"other\"\n") + kEnd);
    CTWork_Scenario* w = harness.Work();
    BYTE mainDigest[16];
    // The digest is copied out so that it can still be compared after another file has been
    // opened.
    std::memcpy(mainDigest, w->GetDigest(), 16);
    EXPECT_FALSE(ScenarioFileChanged(harness.Task(), mainDigest));
    harness.Step();
    EXPECT_EQ(V("b"), 1);
    EXPECT_STREQ(w->GetFileName(), "other");
    EXPECT_STREQ(LocalSceneParam_GetName(), "other");
    EXPECT_TRUE(ScenarioFileChanged(harness.Task(), mainDigest));
    // Two files have been open by now, yet one is held: opening "other" pushed "main" out.
    EXPECT_EQ(w->CachedFiles(), 1u);
    ASSERT_EQ(OpenScenarioAtLabel(harness.Task(), "main", "start", false), S_OK);  // evicted, loaded again
    EXPECT_FALSE(ScenarioFileChanged(harness.Task(), mainDigest));

    // One byte more than the 128 a scene name can have.
    EXPECT_EQ(OpenScenarioAtOffset(harness.Task(), std::string(129, 'n').c_str(), 0), E_INVALIDARG);
    // A file that does not load leaves the reader on nothing, not on the file it evicted.
    EXPECT_LT(OpenScenarioAtOffset(harness.Task(), "absent", 0), 0);
    EXPECT_EQ(w->Reader().File(), nullptr);
    EXPECT_EQ(w->Reader().GetOpcode(), 0);
    for (const char* bad : {"..\\x", "a/b", "c:x", "sub\\x", "a..b"})
        EXPECT_LT(OpenScenarioAtOffset(harness.Task(), bad, 0), 0) << bad;
    // A check byte by byte would take the 0x5C here for a backslash. It is the second half of a
    // double-byte character, whereas the string on the next line has a real backslash after it.
    EXPECT_TRUE(IsSafeScenarioName("\x83\x5C"));  // a double-byte character ending in 0x5C
    EXPECT_FALSE(IsSafeScenarioName("\x83\x5C\\x"));
    EXPECT_EQ(OpenScenarioAtLabel(harness.Task(), "main", "nolabel", false), E_FAIL);
}

TEST_F(Interp, SnrOChunkRoundTripsAndRefusesDamage) {
    Add("lib", "sub s:\nyield\nreturn\n");
    Boot(std::string("start:\ncall s in \"lib\" 7 \"text\" $a\n") + kEnd);
    // This step stops at the yield inside the subroutine, so the state is saved while a parameter
    // frame is open.
    harness.Step();
    ASSERT_EQ(harness.Work()->Reader().FrameCount(), 1u);
    tq::scn::CMemoryStream saved;
    ASSERT_EQ(SaveScenarioState(harness.Task(), saved), S_OK);
    EXPECT_EQ(std::string(saved.Bytes().begin(), saved.Bytes().begin() + 4), "SnrO");

    CScenarioHarness& h = harness;
    // The frame is removed first, so that finding it again proves that loading restored it.
    h.Work()->Reader().PopFrame();
    saved.Rewind();
    ASSERT_EQ(LoadScenarioState(h.Task(), saved), S_OK);
    ASSERT_EQ(h.Work()->Reader().FrameCount(), 1u);
    // Arguments count from 2: 7 is at 2, the text at 3.
    EXPECT_STREQ(h.Work()->Reader().GetFrameArgString(3), "text");
    EXPECT_EQ(h.Work()->Reader().GetFrameArgValue(2), 7);

    // Through a file handle, as the save screen writes it.
    EXPECT_EQ(SaveScenarioState(h.Task(), INVALID_HANDLE_VALUE), E_INVALIDARG);
    EXPECT_EQ(LoadScenarioState(nullptr, INVALID_HANDLE_VALUE), E_INVALIDARG);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tq-snro-" + UniqueSuffix() + ".bin");
    // The copy with backslashes goes to CreateFileA; path keeps its own form for the removal
    // below.
    std::string windowsPath = path.string();
    for (char& ch : windowsPath)
        if (ch == '/') ch = '\\';
    HANDLE file = CreateFileA(windowsPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_EQ(SaveScenarioState(h.Task(), file), S_OK);
    // Saving leaves the file position behind the data, so it goes back to the start before
    // loading.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    h.Work()->Reader().PopFrame();
    ASSERT_EQ(LoadScenarioState(h.Task(), file), S_OK);
    CloseHandle(file);
    std::filesystem::remove(path);
    EXPECT_STREQ(h.Work()->Reader().GetFrameArgString(3), "text");

    auto tag = saved.Bytes();
    tag[0] = 'X';
    tq::scn::CMemoryStream badTag(tag);
    EXPECT_EQ(LoadScenarioState(h.Task(), badTag), static_cast<HRESULT>(0x80040205u));
    tq::scn::CMemoryStream badCrc(saved.Bytes());
    // One flipped bit in the last byte is enough for the load to be refused, with the same code as
    // a wrong tag.
    badCrc.Bytes()[saved.Bytes().size() - 1] ^= 1;
    EXPECT_EQ(LoadScenarioState(h.Task(), badCrc), static_cast<HRESULT>(0x80040205u));
}

}  // namespace

namespace {

TEST_F(Interp, CallsInsideAFrameKeepItsParameters) {
    // A call without a frame and a mode-2 branch inside a frame call push return points with
    // frame flag 0: returning from them leaves the parameter stack as it was.
    Add("lib", R"(
sub s:
callret inner
if 1 == 1 call inner
switch 2 call inner case 2 inner
add @2 1
return
inner:
add $b 1
return
)");
    // The subroutine calls inner three times, by callret, by a branch and by a switch case, so b
    // is 3. Had one of those returns dropped the frame, "add @2 1" could no longer turn a from 41
    // into 42.
    Boot(std::string("start:\nset $a 41\ncall s in \"lib\" $a\nset $c $a\n") + kEnd);
    Run();
    EXPECT_EQ(V("b"), 3);
    EXPECT_EQ(V("a"), 42);
    EXPECT_EQ(V("c"), 42);
    EXPECT_EQ(harness.Work()->Reader().FrameCount(), 0u);
}

TEST_F(Interp, FrameRecordsDoNotOutliveTheirFile) {
    Add("lib", "sub s:\nyield\nreturn\n");
    Boot(std::string("start:\ncall s in \"lib\" rec:01020304\n") + kEnd);
    harness.Step();
    ASSERT_EQ(harness.Work()->Reader().FrameCount(), 1u);
    EXPECT_EQ(harness.Work()->Reader().GetFrameArgType(2), kParamRecord);
    // The record's bytes belong to "main", which gave up its place when the call opened "lib". The
    // argument keeps its type, but its address must be null instead of pointing into an unloaded
    // file.
    EXPECT_EQ(harness.Work()->Reader().GetFrameArgAddress(2), nullptr);
}

// The jump goes from main to other and back to a label in main, so the file is switched twice and
// the name must end as "main".
TEST_F(Interp, BranchesIntoAnotherFile) {
    Add("other", "there:\nadd $a 1\ngoto back in \"main\"\n");
    Boot(std::string("start:\nif 2 > 1 goto there in \"other\"\nback:\nadd $b 1\n") + kEnd);
    Run();
    EXPECT_EQ(V("a"), 1);
    EXPECT_EQ(V("b"), 1);
    EXPECT_STREQ(harness.Work()->GetFileName(), "main");
}

// A command without an implementation is no error, but it costs the rest of the frame: the set
// after it waits for the second step.
TEST_F(Interp, NotImplementedCommandsMoveOnInTheNextFrame) {
    Boot(std::string("start:\nnotimpl\nset $a 1\n") + kEnd);
    EXPECT_EQ(harness.Step(), kStepDone);
    EXPECT_EQ(V("a"), 0);
    EXPECT_EQ(harness.Step(), kStepDone);
    EXPECT_EQ(V("a"), 1);
}

// The callback is a plain function without state of its own, so its calls are counted here; the
// test resets the count before use.
int g_calls = 0;
HRESULT ThreeTimes(CTaskInfo*, CTWork_Scenario*, bool* again) {
    *again = ++g_calls < 3;
    return S_OK;
}

TEST_F(Interp, RunAgainWithoutMovingCallsTheSameCallbackAtOnce) {
    Boot(std::string("start:\n") + kEnd);
    g_calls = 0;
    ASSERT_EQ(SetScenarioCommandCallback(harness.Task(), ThreeTimes, nullptr), S_OK);
    EXPECT_EQ(harness.Step(), kStepDone);
    EXPECT_EQ(g_calls, 3);
}

}  // namespace
