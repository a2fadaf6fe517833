/*
 * Checks that a disassembled scenario assembles back to identical bytes. ExpectRoundTrip does this
 * in memory for a list of statements and for the sample scenarios, and a command line test does it
 * with files and a variable definition file. The caller keeps the first assembler so that its
 * variables can name the numbers in the listing, while a fresh one reads the listing back. The
 * last test runs the tools for their help texts, exit codes and error messages.
 */
#include "tools/cd3/ScenarioDisassembler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "tools/cd3/ScenarioAssembler.h"

namespace {

namespace fs = std::filesystem;
using tq::cd3::ScenarioAssembler;

// Turns the assembler's variable list around into a map from number to name, which the
// disassembler uses to print names.
tq::cd3::VariableNames NamesOf(const ScenarioAssembler& a) {
    tq::cd3::VariableNames names;
    for (const auto& v : a.Variables()) names[v.number] = v.name;
    return names;
}

// Assembled, printed back and assembled again: the same bytes.
void ExpectRoundTrip(ScenarioAssembler& a, const std::string& source, const std::string& name, std::string* listing) {
    const auto bytes = a.Assemble(source, name);
    *listing = tq::cd3::DisassembleScenario(bytes, NamesOf(a));
    // The second assembler starts empty, so the listing has to declare every variable it uses;
    // nothing carries over from the first one.
    ScenarioAssembler again;
    std::vector<std::uint8_t> back;
    // A fatal assertion returns from this helper only, so the caller goes on with the listing that
    // has already been stored.
    ASSERT_NO_THROW(back = again.Assemble(*listing, name + " printed back")) << *listing;
    EXPECT_EQ(back, bytes) << *listing;
    EXPECT_EQ(listing->find("; "), std::string::npos) << *listing;  // nothing left unwritten
}

// Every statement of the language, printed back in its own words.
TEST(Disassembler, PrintsTheAssemblersStatements) {
    // The listing is compared with these entries word for word, so each must be written exactly as
    // the disassembler prints it, on one line, with its spacing and argument order. Adjacent
    // literals without a comma between them form a single entry.
    const char* lines[] = {
        "nop", "advance", "return", "yield", "notimpl",
        "goto start", "goto far in \"other\"",
        "call s 1 $l \"x\"", "call s in \"other\" @1 &2 %-3", "callret start",
        "ifrv $g goto start", "ifrv 3 call start",
        "if $g >= -3 goto start", "if 1 != 2 call s in \"f\"",
        "switch $g goto start case 1 start case 2 far in \"o\"", "switch 1 call start case 0 start",
        "set $g 31", "addbyrv $l 1 2 3", "setbits 2 $l 0 5 9", "testany 1 2 $g 4",
        "random 10", "marker 1 \"m\"", "wait 100 1",
        "ifjump start always", "ifcall start $g == 1 and $l op:5 2 or 3 >= 4 join:7 1 < 2",
        "text \"plain\"",
        "text name voice 100003 \"蓮\" nl \"「もう\" ruby \"夕方\" \"ゆうがた\" \"か。」\" click \"a\" clear pause "
        "wait 3 wait2 4 fade \"f\" fade show code:9:2",
        "text opcode 60 id 7 ruby \"\" \"よみ\" mode 2 \"x\\\"y\\\\z\"",
        "text \"ソ表能\\\\\"",
        "bg 0 3 1", "bgset 1 2 3 4 5 6", "bustup 500 1 1 2 0 400 600", "voiceplay 200003",
        "transition 0 0 13 16 800", "bgmplay 2 -1 200", "sewait",
        "vibrate 0 100 6 4", "focuslineex 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", "smoothend 0",
        "blackin 500", "fill $g $l 0", "env 1", "petal 4", "regcg 5 0 905 6", "scroll 1 2000 1 4",
        "seload 257 $g $l", "seplay $g 128", "serelease $l", "sereleaseall",
        "scenetitle \"t\"", "clickwait 0", "query \"q\\\\n\" \"y\" \"n\"", "movie 1 1 200", "suspend",
        "op 306 value 1 0 \"%d%s\" 5 \"x\"", "battle 3 2 2 10000",
        "op 500 value 7 1 2", "op 171", "op 3 pair:1:2 rec:0A0B \"s\" ret",
    };
    // g is declared without a start value and comes back with an explicit 0; l keeps its 5.
    std::string source = "var global g\nvar local l 5\nstart:\n";
    for (const char* line : lines) source += std::string("    ") + line + "\n";
    source += "sub s:\n    return\nend:\n";
    ScenarioAssembler a;
    std::string listing;
    ExpectRoundTrip(a, source, "all.scn", &listing);
    std::istringstream printed(listing);
    std::vector<std::string> got;
    for (std::string line; std::getline(printed, line);) got.push_back(line);
    // The terms are two declarations, one line after them, the start label, the statements, and
    // the three closing lines. The statements therefore begin at index 4. The check is fatal
    // because the indexing below relies on this size.
    ASSERT_EQ(got.size(), 2u + 1u + 1u + std::size(lines) + 3u) << listing;
    EXPECT_EQ(got[0], "var global g 0");
    EXPECT_EQ(got[1], "var local l 5");
    EXPECT_EQ(got[3], "start:");
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        EXPECT_EQ(got[4 + i], std::string("    ") + lines[i]);
    }
    EXPECT_EQ(got[got.size() - 3], "sub s:");
    EXPECT_EQ(got.back(), "end:");
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample's scenarios, as the tool assembles them (every source's variables first).
TEST(Disassembler, TheSampleScenariosComeBackToTheSameBytes) {
    std::vector<std::pair<std::string, std::string>> sources;
    // The order of directory entries is unspecified, so the sources are collected first and
    // handled in two passes: declarations from every file, then the bodies.
    for (const auto& e : fs::directory_iterator(fs::path(TQ_SOURCE_DIR) / "sample" / "scenario"))
        if (e.path().extension() == ".scn")
            sources.emplace_back(e.path().filename().string(),
                                 tq::cd3::SourceToCp932(ReadAll(e.path()), e.path().filename().string()));
    ASSERT_FALSE(sources.empty());
    ScenarioAssembler a;
    for (const auto& [name, text] : sources) {
        std::istringstream lines(text);
        std::string decls;
        // Lines that are not declarations become blank ones instead of being dropped, so an error
        // still reports the line number of the real source.
        for (std::string line; std::getline(lines, line);) decls += line.rfind("var ", 0) == 0 ? line + "\n" : "\n";
        // The returned bytes are not needed; the call is made for the variables it leaves in the
        // assembler for the second pass.
        a.Assemble(decls, name);
    }
    for (const auto& [name, text] : sources) {
        std::istringstream lines(text);
        std::string body;
        // The reverse filter: declarations turn into blank lines because the first pass has
        // already made them, and the line numbers stay the same.
        for (std::string line; std::getline(lines, line);) body += line.rfind("var ", 0) == 0 ? "\n" : line + "\n";
        std::string listing;
        ExpectRoundTrip(a, body, name, &listing);
    }
}

// From the command line: UTF-8 out, the definition file's names, and the same file assembled back.
TEST(Cd3Tool, DisassemblyAssemblesBackToTheSameFile) {
    const fs::path dir = fs::temp_directory_path() / ("tq-cd3dis-" + std::to_string(std::random_device{}()));
    // The second assembly gets its own folder, so it cannot overwrite the scene.cd3 it is compared
    // with.
    fs::create_directories(dir / "back");
    std::ofstream(dir / "scene.scn") << reinterpret_cast<const char*>(
        u8"var global 回数\nstart:\n    add $回数 1\n    text name \"葵\" nl \"「表示能力は十分。予定通り。」\"\n    op 171\n");
    const std::string tool = TQ_TQTOOL_PATH;
    ASSERT_EQ(std::system((tool + " cd3 asm " + dir.string() + " --vars " + (dir / "vars.bin").string() + " " +
                           (dir / "scene.scn").string()).c_str()), 0);
    // The names are read from vars.bin here, and the listing goes straight into a source file for
    // the next step.
    ASSERT_EQ(std::system((tool + " cd3 dis " + (dir / "scene.cd3").string() + " --vars " + (dir / "vars.bin").string() +
                           " > " + (dir / "back" / "scene.scn").string()).c_str()), 0);
    EXPECT_EQ(ReadAll(dir / "back" / "scene.scn"),
              reinterpret_cast<const char*>(u8"var global 回数 0\n\nstart:\n    add $回数 1\n"
                                            u8"    text name \"葵\" nl \"「表示能力は十分。予定通り。」\"\n    op 171\n"));
    // No variable file is given this time: the declaration printed at the top of the listing has
    // to be enough.
    ASSERT_EQ(std::system((tool + " cd3 asm " + (dir / "back").string() + " " + (dir / "back" / "scene.scn").string())
                              .c_str()), 0);
    EXPECT_EQ(ReadAll(dir / "back" / "scene.cd3"), ReadAll(dir / "scene.cd3"));
    fs::remove_all(dir);
}

}  // namespace

namespace {

struct SRun {
    int code;
    std::string out, err;
};

// Runs a command with its two streams kept apart, so a test can tell help on stdout from errors on
// stderr. The random tag keeps parallel runs from sharing files, and a command that did not exit
// normally gives code -1.
SRun RunTool(const std::string& command) {
    const fs::path dir = fs::temp_directory_path();
    const std::string tag = std::to_string(std::random_device{}());
    const fs::path out = dir / ("tq-help-" + tag + ".out"), err = dir / ("tq-help-" + tag + ".err");
    const int rc = std::system((command + " > " + out.string() + " 2> " + err.string()).c_str());
    // Members of a braced list are initialised from left to right, and both files are read here
    // before they are removed below.
    SRun r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadAll(out), ReadAll(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
}

// --help on stdout with exit 0 for the front end, a format and one of its commands, and for the
// runner; errors name the file and say what is wrong in words.
TEST(ToolHelp, EveryToolAndCommandHasHelpAndErrorsSayWhatIsWrong) {
    const std::string tool = TQ_TQTOOL_PATH;
    SRun r = RunTool(tool + " --help");
    EXPECT_EQ(r.code, 0);
    // The full help is only searched for a few of its lines, while the shorter help texts below
    // are compared whole.
    for (const char* line : {"  tqtool cd3 dis FILE.cd3", "  tqtool qarc list <archive>", "  tqtool log show FILE"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    r = RunTool(tool + " qarc --help");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "usage:\n  tqtool qarc pack <folder> <archive>\n  tqtool qarc list <archive>\n"
                     "  tqtool qarc extract <archive> <folder>\n");
    r = RunTool(tool + " cd3 dis --help");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "usage:\n  tqtool cd3 dis FILE.cd3 [--vars FILE]\n");
    r = RunTool(std::string(TQ_RUNNER_PATH) + " --help");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("usage: scenario-runner", 0), 0u) << r.out;

    const fs::path junk = fs::temp_directory_path() / ("tq-junk-" + std::to_string(std::random_device{}()) + ".bin");
    std::ofstream(junk) << "not an archive, and not a table file either";
    r = RunTool(tool + " qarc list " + junk.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(junk.string() + "\": not an archive (no QARC magic at its start)"), std::string::npos) << r.err;
    r = RunTool(tool + " cd3 dis " + junk.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(junk.string() + ": not a table file the reader takes"), std::string::npos) << r.err;
    // Adding a suffix to the junk file's own name gives a path that does not exist, which must
    // produce the system's message and not a format error.
    r = RunTool(tool + " cd3 dis " + junk.string() + ".missing");
    EXPECT_NE(r.err.find(".missing: No such file or directory"), std::string::npos) << r.err;
    fs::remove(junk);
}

}  // namespace
