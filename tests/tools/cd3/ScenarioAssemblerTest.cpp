/*
 * Checks the scenario assembler at two levels. The in-process tests assemble short sources, load
 * the bytes through the reader factory and compare units, labels and string data, or expect an
 * error that names its source line. The later tests run the tool and the scenario runner as shell
 * commands in temporary folders and compare the text they print. Narrow literals here are CP932,
 * while scenario files on disk are written from u8 literals, so the kind of literal matters when a
 * test is changed.
 */
#include "tools/cd3/ScenarioAssembler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/ScenarioControl/TableFileFormat.h"
#include "Common/ScenarioControl/TableFileKeys.h"
#include "tools/cd3/OlderTableWriter.h"
#include "tools/cd3/TableFileWriter.h"

namespace {

// Temp names of this run: several builds may run these tests at the same time.
std::string UniqueSuffix() {
    // The static is set once per process, so each call returns the same suffix while parallel runs
    // are very unlikely to share one.
    static const std::string suffix = std::to_string(std::random_device{}());
    return suffix;
}


using tq::cd3::AsmError;
using tq::cd3::ScenarioAssembler;
namespace fs = std::filesystem;

// One command or argument unit reduced to the fields the tests compare: its tag, word 1 and dword
// 1. For string data, word is the length in bytes and value is the offset in the data area.
struct Unit {
    WORD tag, word;
    DWORD value;
};

std::vector<Unit> Units(const CCdReader3Factor& f) {
    std::vector<Unit> out;
    CCdReader31 c;
    c.Attach(&f);
    // The loop below reads a unit before it asks for the next one, so a table with no code has to
    // leave here. NextRecord returns 0 while another unit follows.
    if (f.GetCodeSize() == 0) return out;
    do out.push_back({c.GetTag(), c.GetWord(1), c.GetDword(1)});
    while (c.NextRecord() == 0);
    return out;
}

TEST(Assembler, CommandWordsCountTheUnitsThatFollow) {
    ScenarioAssembler a;
    CCdReader3Factor f;
    // The call takes six units: the command, target, file, two parameters and the return label.
    // The setbits command with its five arguments takes six more and return takes one, which gives
    // the 13 checked below and puts setbits at index 6.
    ASSERT_EQ(f.LoadFromMemory(a.Assemble("var local v\nstart:\ncall s 1 $v\nsetbits 2 $v 0 5 9\nsub s:\nreturn\n", "t")),
              S_OK);
    const auto u = Units(f);
    ASSERT_EQ(u.size(), 6u + 6u + 1u);
    EXPECT_EQ(u[0].tag, 12);
    EXPECT_EQ(u[0].word, 5);  // target, file, two parameters, return label
    EXPECT_EQ(u[2].tag, tq::cdformat::kArgInt);  // no file
    EXPECT_EQ(u[4].tag, tq::cdformat::kArgVariable);
    EXPECT_EQ(u[4].word, 0x8000);
    EXPECT_EQ(u[6].tag, 49);
    EXPECT_EQ(u[6].word, 3);  // the bit numbers only
    EXPECT_EQ(f.FindLabel1("start"), 0);
    // Label values are byte offsets and a unit is 8 bytes: 12 units come before "sub s:", so the
    // label is 96.
    EXPECT_EQ(f.FindLabel2("s"), 12 * 8);
    // The return label names the calling command's own unit.
    ASSERT_EQ(f.Table(3).count, 1u);
    EXPECT_EQ(f.Record(3, 0).value, 0u);
}

TEST(Assembler, ErrorsNameTheLine) {
    struct Case { const char* text; int line; };
    const Case cases[] = {
        {"nop\nfrobnicate\n", 2},
        {"\n\nset $nope 1\n", 3},
        {"goto missing\n", 1},
        {"x:\nx:\n", 2},
        {"marker 1 \"open\n", 1},
        {"if 1 ~ 2 goto x\nx:\n", 1},
        {"nop extra\n", 1},
    };
    for (const Case& c : cases) {
        ScenarioAssembler a;
        try {
            a.Assemble(c.text, "src.scn");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const AsmError& e) {
            EXPECT_EQ(e.Line(), c.line) << c.text;
            // rfind with position 0 can only match at the start, so this checks that the message
            // begins with the name and line, such as "src.scn:2:".
            EXPECT_EQ(std::string(e.what()).rfind("src.scn:" + std::to_string(c.line) + ":", 0), 0u) << e.what();
        }
    }
}

// Picture, transition and sound statements: opcode, argument count and the header words they use.
TEST(Assembler, PictureAndSoundStatementsWriteTheirCommandUnits) {
    ScenarioAssembler a;
    CCdReader3Factor f;
    ASSERT_EQ(f.LoadFromMemory(a.Assemble("bg 0 3\nbustup 500 1 1 2 0 400 600 0 2 0 0 0 0\n"
                                          "voiceplay 200003\ntransition 0 0 13 16 800\nbgmplay 2 -1 200\nsewait\n",
                                          "t")),
              S_OK);
    const auto u = Units(f);
    // The terms are the unit counts of the six statements in source order. Their running sums give
    // the indexes used below: bg at 0, bustup at 4, voiceplay at 18, transition at 19, bgmplay at
    // 25 and sewait at 29.
    ASSERT_EQ(u.size(), 4u + 14u + 1u + 6u + 4u + 1u);
    EXPECT_EQ(u[0].tag, 97);
    EXPECT_EQ(u[0].word, 3);  // the ignored third value is written as 0
    EXPECT_EQ(u[3].value, 0u);
    EXPECT_EQ(u[4].tag, 151);
    EXPECT_EQ(u[4].word, 13);   // 6 x 2 + 1
    EXPECT_EQ(u[4].value, 2u);  // header word 2: the entry count
    EXPECT_EQ(u[18].tag, 92);
    EXPECT_EQ(u[18].word, 0);
    EXPECT_EQ(u[18].value, 200003u);  // header words 2 and 3
    EXPECT_EQ(u[19].tag, 124);
    EXPECT_EQ(u[19].word, 5);
    EXPECT_EQ(u[25].tag, 85);
    // Index 27 is the second argument of bgmplay; -1 is stored as its 32-bit two's complement
    // pattern.
    EXPECT_EQ(u[27].value, 0xFFFFFFFFu);
    EXPECT_EQ(u[29].tag, 105);
    EXPECT_EQ(u[29].word, 0);

    for (const char* bad : {"bustup 500 1 1 2 0 400\n", "bustup 0\n", "bgset 1 1 0 3 1\n", "transwait 1\n",
                            "voiceplay\n"}) {
        // A new assembler for each bad line keeps the state of one failed run out of the next.
        ScenarioAssembler b;
        EXPECT_THROW(b.Assemble(bad, "t"), AsmError) << bad;
    }
}

TEST(Assembler, StringsAreScrambledAndShared) {
    ScenarioAssembler a;
    CCdReader3Factor f;
    ASSERT_EQ(f.LoadFromMemory(a.Assemble("marker 1 \"same\"\nmarker 2 \"same\"\nmarker 3 \"\"\n", "t")), S_OK);
    const auto u = Units(f);
    // A marker takes three units (command, number, string), so the strings sit at 2, 5 and 8. The
    // first two share one offset.
    EXPECT_EQ(u[2].value, u[5].value);
    // Four bytes in all: "same" is stored once and without a terminator, and the empty string adds
    // nothing, being marked by kNoData instead.
    EXPECT_EQ(f.GetDataSize(), 4u);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(f.GetDataStart()), 4), "same");
    EXPECT_EQ(u[8].word, 0);
    EXPECT_EQ(u[8].value, tq::cdformat::kNoData);
}

// Escapes are read only outside a double-byte pair: every lead byte with the trail byte 0x5C (ソ,
// 表, 能, ...) stays the character it is, and the escapes around them still work.
TEST(Assembler, TrailByte5CIsNotAnEscape) {
    std::string chars;
    // Lead bytes 0x81 to 0x9F and 0xE0 to 0xFC give 60 pairs, or 120 bytes. The gap between the
    // two ranges is skipped because CP932 uses it for single-byte characters.
    for (int lead = 0x81; lead <= 0xFC; ++lead)
        if (lead <= 0x9F || lead >= 0xE0) chars += {static_cast<char>(lead), '\x5C'};
    ScenarioAssembler a;
    CCdReader3Factor f;
    // After the pairs the first string holds an escaped quote, a q and an escaped backslash. The
    // second string ends in a pair whose 0x5C stands right before the closing quote, so reading
    // that byte as an escape would swallow the quote.
    ASSERT_EQ(f.LoadFromMemory(a.Assemble("text \"" + chars + "\\\"q\\\\\" \"\x83\x5C\"\n", "t")), S_OK);
    const auto u = Units(f);
    ASSERT_EQ(u.size(), 4u);  // the command, its ids, two runs
    // Takes the unit's bytes out of the data area and undoes the XOR with the table byte key,
    // which gives back the CP932 text.
    const auto text = [&](const Unit& unit) {
        std::string out(reinterpret_cast<const char*>(f.GetDataStart()) + unit.value, unit.word);
        for (char& c : out) c = static_cast<char>(c ^ tq::cdkeys::kTableByteKey);
        return out;
    };
    EXPECT_EQ(text(u[2]), chars + "\"q\\");
    EXPECT_EQ(text(u[3]), "\x83\x5C");
}

// UTF-8 sources become CP932; a character without a CP932 code is an error naming its line, not a '?'.
TEST(Assembler, SourcesWithoutACp932CodeAreRefused) {
    EXPECT_EQ(tq::cd3::SourceToCp932(reinterpret_cast<const char*>(u8"text \"「表示能力は十分。予定通り。」\"\n"), "s"),
              "text \"「表示能力は十分。予定通り。」\"\n");  // narrow literals are CP932
    struct Case {
        const char8_t* text;
        const char8_t* message;
    };
    const Case cases[] = {
        {u8"nop\ntext \"한\"\n", u8"s:2: U+D55C '한' has no Shift-JIS (CP932) code"},
        {u8"text \"\U0001F600\"", u8"s:1: U+1F600 '\U0001F600' has no Shift-JIS (CP932) code"},
        {u8"nop\n\n\xFF", u8"s:3: bytes that are not UTF-8 text"},
    };
    for (const Case& c : cases) {
        try {
            tq::cd3::SourceToCp932(reinterpret_cast<const char*>(c.text), "s");
            ADD_FAILURE() << reinterpret_cast<const char*>(c.message);
        } catch (const AsmError& e) {
            EXPECT_EQ(std::string(e.what()), reinterpret_cast<const char*>(c.message));
        }
    }
}

// The page does not break lines: a text line wider than the window is a warning naming its line.
TEST(Assembler, ATextLineWiderThanTheWindowIsAWarning) {
    ScenarioAssembler a;
    a.SetLineWidth(4);
    // Width is counted in characters, not bytes. In the first statement "abcd" is 4, and "あいう"
    // plus the ruby base "え" is also 4, since the reading "e" is not counted. In the second, "ab"
    // and "cde" join to 5 and cause the one warning. In the third, the \n escape splits the text
    // into lines of 3 and 4.
    a.Assemble("text \"abcd\" nl \"あいう\" ruby \"え\" \"e\"\ntext \"ab\" \"cde\" nl \"f\"\ntext \"abc\\nabcd\"\n", "w.scn");
    ASSERT_EQ(a.Warnings().size(), 1u);
    EXPECT_EQ(a.Warnings()[0], "w.scn:2: warning: a text line of 5 characters does not fit the message window (4)");
}

// Binary mode keeps the bytes exact. A file that cannot be opened gives an empty string, so the
// comparison fails instead of throwing.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// u8 literals have their own character type; this views the same UTF-8 bytes as a plain string.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(ScenarioRunner, AssembledScenarioPrintsItsVariables) {
    // The loop adds 1 to 10 into total, giving 55, and the subroutine doubles it through its
    // parameter to 110. rv leaves the loop as 11, but the finished wait sets it to 0.
    const std::string kExpected = U8(u8"seen = 1\nrv = 0\ntotal = 110\n名前 = -2\n");
    const fs::path dir = fs::temp_directory_path() / ("tq-runner-" + UniqueSuffix());
    fs::create_directories(dir);
    {
        // The stream lives in its own block so that the file is flushed and closed before the
        // assembler reads it.
        std::ofstream src(dir / "demo.scn");
        // Source files are UTF-8 text (u8 literals: narrow ones are compiled to CP932).
        src << U8(u8"var local rv\nvar local total\nvar global seen\nvar local 名前\n")
            << "start:\nset $total 0\nset $rv 1\nloop:\nadd $total $rv\nadd $rv 1\nif $rv <= 10 goto loop\n"
            << U8(u8"call twice $total\nset $seen 1\nset $名前 -2\nwait 100 0\n; the finished wait leaves rv = 0\nend:\nyield\ngoto end\n"
               "sub twice:\nmul @2 2\nreturn\n");
    }
    // The assembler puts demo.cd3 in the given folder and writes the variable definitions to
    // vars.bin, which the runner needs later to print names.
    const std::string assemble = std::string(TQ_TQTOOL_PATH) + " cd3 asm " + dir.string() + " --vars " +
                                 (dir / "vars.bin").string() + " " + (dir / "demo.scn").string();
    ASSERT_EQ(std::system(assemble.c_str()), 0);
    // The two streams go to separate files: stdout has to match exactly, and stderr is shown only
    // when the run fails.
    const std::string run = std::string(TQ_RUNNER_PATH) + " --vars " + (dir / "vars.bin").string() +
                            " --label start " + (dir / "demo.cd3").string() + " > " + (dir / "out.txt").string() +
                            " 2> " + (dir / "err.txt").string();
    ASSERT_EQ(std::system(run.c_str()), 0) << ReadAll(dir / "err.txt");
    EXPECT_EQ(ReadAll(dir / "out.txt"), kExpected);

    // The same through the data folder, loose in CDFiles\.
    fs::create_directories(dir / "data" / "CDFiles");
    fs::copy_file(dir / "demo.cd3", dir / "data" / "CDFiles" / "demo.cd3");
    const std::string viaData = std::string(TQ_RUNNER_PATH) + " --vars " + (dir / "vars.bin").string() + " --data " +
                                (dir / "data").string() + " --label start demo > " + (dir / "out2.txt").string() +
                                " 2> " + (dir / "err2.txt").string();
    ASSERT_EQ(std::system(viaData.c_str()), 0) << ReadAll(dir / "err2.txt");
    EXPECT_EQ(ReadAll(dir / "out2.txt"), kExpected);

    // And from the archive itself once the loose folder is gone.
    const std::string pack = std::string(TQ_TQTOOL_PATH) + " qarc pack " + (dir / "data" / "CDFiles").string() + " " +
                             (dir / "data" / "CDFiles.arc").string();
    ASSERT_EQ(std::system(pack.c_str()), 0);
    fs::remove_all(dir / "data" / "CDFiles");
    // This is the same command as before the folder was removed. The shell truncates out2.txt
    // first, so the earlier output cannot satisfy the comparison.
    ASSERT_EQ(std::system(viaData.c_str()), 0) << ReadAll(dir / "err2.txt");
    EXPECT_EQ(ReadAll(dir / "out2.txt"), kExpected);

    // A data folder whose host name is not ASCII is handed to the program in its CP932 form.
    const fs::path named = dir / U8(u8"データ");
    fs::create_directories(named);
    fs::copy_file(dir / "data" / "CDFiles.arc", named / "CDFiles.arc");
    const std::string viaNamed = std::string(TQ_RUNNER_PATH) + " --vars " + (dir / "vars.bin").string() + " --data '" +
                                 named.string() + "' --label start demo > " + (dir / "out3.txt").string() + " 2> " +
                                 (dir / "err3.txt").string();
    ASSERT_EQ(std::system(viaNamed.c_str()), 0) << ReadAll(dir / "err3.txt");
    EXPECT_EQ(ReadAll(dir / "out3.txt"), kExpected);
    fs::remove_all(dir);
}

}  // namespace

namespace {

TEST(Cd3Tool, ListPrintsTablesAndUnits) {
    const fs::path dir = fs::temp_directory_path() / ("tq-cd3tool-" + UniqueSuffix());
    fs::create_directories(dir);
    tq::cd3::TableFileWriter w;
    // The first unit's data takes bytes 0 to 3 and the second unit's two bytes start at 4, hence
    // the 0x00000004 and the 6 data bytes in the listing. The label value 8 is the offset of the
    // second unit.
    w.AddUnit(101, 0, w.AddData32(10));
    w.AddUnit(900, 0, w.AddData("\x0b\x0c"));
    w.AddRecord(1, "top", 8);
    const auto bytes = w.Build();
    std::ofstream(dir / "layout.cd3", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string list = std::string(TQ_TQTOOL_PATH) + " cd3 list " + (dir / "layout.cd3").string() + " > " +
                             (dir / "list.txt").string();
    ASSERT_EQ(std::system(list.c_str()), 0);
    EXPECT_EQ(ReadAll(dir / "list.txt"),
              "label 1 top 8\nunit 0: 101 0 0x00000000\nunit 8: 900 0 0x00000004\ndata 6 bytes\n");
    fs::remove_all(dir);
}

// An older file read back by its generation's reader: records, units and a unit's word list (the
// words printed as UTF-8).
TEST(Cd3Tool, OlderListsRecordsUnitsAndWords) {
    const fs::path dir = fs::temp_directory_path() / ("tq-cd3older-" + UniqueSuffix());
    fs::create_directories(dir);
    // The bytes 8C 95 are 剣 in CP932, so the listing shows whether the tool converts a word before
    // printing it.
    const auto bytes = tq::cd3::BuildV3TableFile({{"go", 8}}, {}, {{1, 0, 0}},
                                                 tq::cd3::BuildWordRecord(3, {"\x8C\x95", "sword"}));
    std::ofstream(dir / "words.cd3", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string list = std::string(TQ_TQTOOL_PATH) + " cd3 older v3 " + (dir / "words.cd3").string() + " > " +
                             (dir / "list.txt").string();
    ASSERT_EQ(std::system(list.c_str()), 0);
    EXPECT_EQ(ReadAll(dir / "list.txt"), std::string("label 1 go 8\nunit 0: 1 0 0x00000000\n  word 0: ") +
                                             reinterpret_cast<const char*>(u8"剣") +
                                             "\n  word 1: sword\ndata 27 bytes\n");
    // The wrong generation is refused.
    const std::string wrong = std::string(TQ_TQTOOL_PATH) + " cd3 older plain " + (dir / "words.cd3").string() +
                              " > /dev/null 2>&1";
    EXPECT_NE(std::system(wrong.c_str()), 0);
    fs::remove_all(dir);
}

}  // namespace
