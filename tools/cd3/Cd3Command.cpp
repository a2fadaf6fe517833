// tqtool cd3 asm|list: assembles scenario sources into ".cd3" files and the variable-definition
// file, or prints a table file back.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/ScenarioControl/CdReaderOld.h"
#include "tools/ToolCommand.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "tools/cd3/ScenarioAssembler.h"
#include "tools/cd3/ScenarioDisassembler.h"
#include "tools/cd3/TableFileWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "asm OUTDIR [--vars FILE] [--line-width N] SOURCE.scn... | dis FILE.cd3 [--vars FILE] | list FILE.cd3 | older crc|plain|v3 FILE";

// Gives back the exit code 1, so a caller can report and leave in one return. Messages go to
// stderr and leave stdout to the listings.
int Fail(const std::string& message) {
    std::fprintf(stderr, "tqtool cd3: %s\n", message.c_str());
    return 1;
}

// Reads the file unchanged, line ends included. Returns false only when it cannot be opened, and
// then leaves *out alone; an empty file gives an empty string and true.
bool ReadText(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

bool WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream's state covers both a failed open and a failed write.
    return static_cast<bool>(out);
}

// Works in two passes over all sources with a single assembler: the first takes in the "var "
// lines, the second assembles the rest and writes one .cd3 for each source. The variable file
// comes last and only when --vars names it.
int Assemble(const std::vector<std::string>& args) {
    // args[0] is the word "asm" itself, so the folder and one source make three.
    if (args.size() < 3) return Fail("asm needs an output folder and at least one source");
    const fs::path outDir = args[1];
    std::string varsPath;
    std::vector<std::string> sources;
    int lineWidth = 0;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--vars" && i + 1 < args.size())
            varsPath = args[++i];
        else if (args[i] == "--line-width" && i + 1 < args.size())
            lineWidth = std::atoi(args[++i].c_str());
        else
            sources.push_back(args[i]);
    }
    // A failure here is not reported at once; it shows when the first output file cannot be
    // written.
    std::error_code ec;
    fs::create_directories(outDir, ec);
    tq::cd3::ScenarioAssembler assembler;
    assembler.SetLineWidth(lineWidth);
    // Variables first: every source may use what any source declares.
    std::vector<std::pair<std::string, std::string>> texts;
    try {
        // All sources are read and converted before any is assembled, so an unreadable one stops
        // the run before a .cd3 is written.
        for (const std::string& source : sources) {
            std::string text;
            if (!ReadText(source, &text)) return Fail("cannot read " + source + ": " + std::strerror(errno));
            // Sources are UTF-8 text; the scenario's strings and names are CP932.
            texts.emplace_back(source, tq::cd3::SourceToCp932(text, source));
        }
        for (const auto& [source, text] : texts) {
            std::string decls;
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);)
                decls += line.rfind("var ", 0) == 0 ? line + "\n" : "\n";
            // The returned bytes are not used; the call is made for the declarations the assembler
            // keeps for the second pass.
            assembler.Assemble(decls, source);
        }
        for (const auto& [source, text] : texts) {
            std::string body;
            std::istringstream lines(text);
            // The reverse of the first pass: declarations are blanked, so they are not made twice
            // and the line numbers still hold. Both passes must use the same test, or a line would
            // be taken twice or not at all.
            for (std::string line; std::getline(lines, line);) body += line.rfind("var ", 0) == 0 ? "\n" : line + "\n";
            // Only the stem of the source's name is kept, so "a/x.scn" becomes OUTDIR/x.cd3.
            // Sources need different stems, since a later one replaces the file of an earlier one.
            const fs::path out = outDir / (fs::path(source).stem().string() + ".cd3");
            if (!WriteBytes(out, assembler.Assemble(body, source))) return Fail("cannot write " + out.string() + ": " + std::strerror(errno));
        }
    } catch (const tq::cd3::AsmError& e) {
        return Fail(e.what());
    }
    // Warnings do not change the exit code. They are held in CP932 like the converted sources, so
    // they are turned back to UTF-8 here.
    for (const std::string& warning : assembler.Warnings())
        std::fprintf(stderr, "tqtool cd3: %s\n", tqwin::Cp932ToUtf8(warning).c_str());
    if (!varsPath.empty() && !WriteBytes(varsPath, assembler.BuildVariableFile())) return Fail("cannot write " + varsPath + ": " + std::strerror(errno));
    return 0;
}

// A scenario printed back as assembler source (UTF-8), with the variable names of a definition file.
int Disassemble(const std::vector<std::string>& args) {
    std::string path, varsPath;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--vars" && i + 1 < args.size())
            varsPath = args[++i];
        else if (path.empty())
            path = args[i];
        else
            return Fail("dis takes one file, and " + args[i] + " is a second");
    }
    if (path.empty()) return Fail("dis needs a .cd3 file");
    // Stays empty without --vars, and the disassembler is then called with no names.
    tq::cd3::VariableNames names;
    if (!varsPath.empty()) {
        std::string defs;
        if (!ReadText(varsPath, &defs)) return Fail("cannot read " + varsPath + ": " + std::strerror(errno));
        tq::scn::CMemoryStream in(std::span(reinterpret_cast<const BYTE*>(defs.data()), defs.size()));
        CVeskVariableDataBase set;
        if (FAILED(ReadScenarioVariableDefs(&in, &set)))
            return Fail(varsPath + ": not a variable-definition file (its header, its CRCs or an entry is wrong)");
        ScenarioVariableDef def;
        // First and Next return false when there is no further entry, so an empty set adds
        // nothing. If a number occurs twice, the later name stays.
        for (bool more = set.First(&def); more; more = set.Next(&def)) names[def.number] = def.name;
    }
    std::string bytes;
    if (!ReadText(path, &bytes)) return Fail("cannot read " + path + ": " + std::strerror(errno));
    try {
        // The whole source is built before anything is printed, so a file that fails here leaves
        // stdout empty.
        const std::string source = tq::cd3::DisassembleScenario(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), names);
        std::fputs(tqwin::Cp932ToUtf8(source).c_str(), stdout);
    } catch (const std::runtime_error& e) {
        return Fail(path + ": " + e.what());
    }
    return 0;
}

// The tables and the code units of a file, read back through the reader.
int List(const std::vector<std::string>& args) {
    // Exactly the word "list" and one file; further words are refused.
    if (args.size() != 2) return Fail("list needs a file");
    std::string bytes;
    if (!ReadText(args[1], &bytes)) return Fail("cannot read " + args[1] + ": " + std::strerror(errno));
    CCdReader3Factor file;
    const HRESULT hr = file.LoadFromMemory({reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()});
    if (FAILED(hr)) {
        std::fprintf(stderr, "tqtool cd3: %s: not a table file the reader takes: %s\n", args[1].c_str(),
                     ToolResultText(hr).c_str());
        return 1;
    }
    // Tables are numbered from 1, and records within a table from 0.
    for (int t = 1; t <= 3; ++t)
        for (DWORD i = 0; i < file.Table(t).count; ++i) {
            const CdRecordView r = file.Record(t, i);
            std::printf("label %d %s %u\n", t, tqwin::Cp932ToUtf8(r.name).c_str(), r.value);
        }
    CCdReader31 cursor;
    cursor.Attach(&file);
    // The loop prints a unit before it asks for the next, so a file without code must not enter
    // it. NextRecord returns 0 as long as there is another unit.
    if (file.GetCodeSize() > 0) do {
            std::printf("unit %u: %u %u 0x%08X\n", cursor.GetOffset(), cursor.GetTag(), cursor.GetWord(1),
                        cursor.GetDword(1));
        } while (cursor.NextRecord() == 0);
    std::printf("data %u bytes\n", file.GetDataSize());
    return 0;
}

// A file of an older generation read back through its reader: records, entries, units and the
// words of every word-list unit.
int ListOlder(const std::vector<std::string>& args) {
    if (args.size() != 3) return Fail("older needs a generation (crc, plain or v3) and a file");
    std::string bytes;
    if (!ReadText(args[2], &bytes)) return Fail("cannot read " + args[2] + ": " + std::strerror(errno));
    // One reader of each generation is made, but only the chosen one is loaded. The code below
    // works through the base pointer, except where a generation has something of its own.
    CCdReader1CRC crc;
    CCdReader2 plain;
    CBattleWordReader v3;
    // The casts give the branches one common pointer type, which the conditional operator needs. A
    // name that is none of the three gives null and is refused below.
    CCdReaderOld* file = args[1] == "crc" ? static_cast<CCdReaderOld*>(&crc)
                         : args[1] == "plain" ? static_cast<CCdReaderOld*>(&plain)
                         : args[1] == "v3" ? static_cast<CCdReaderOld*>(&v3) : nullptr;
    if (!file) return Fail("unknown generation " + args[1]);
    const HRESULT hr = file->LoadFromMemory({reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()});
    if (FAILED(hr)) {
        std::fprintf(stderr, "tqtool cd3: %s: not a %s table file the reader takes: %s\n", args[2].c_str(),
                     args[1].c_str(), ToolResultText(hr).c_str());
        return 1;
    }
    // The older readers are asked for tables 1 and 2, where List goes up to 3.
    for (int t = 1; t <= 2; ++t)
        for (DWORD i = 0; i < file->GetRecordCount(t); ++i) {
            const CdRecordView r = file->GetRecord(t, i);
            std::printf("label %d %s %u\n", t, tqwin::Cp932ToUtf8(r.name).c_str(), r.value);
        }
    // Entries are asked of crc itself and not through the base pointer; for the other two
    // generations it has loaded no file.
    for (DWORD i = 0; i < crc.GetEntryCount(); ++i)
        if (crc.GoToEntry(i)) std::printf("entry %u: unit %u\n", i, crc.GetOffset());
    // A unit takes 8 bytes, and a shorter rest at the end is not read: 20 bytes of code give units
    // at 0 and 8.
    for (DWORD at = 0; at + 8 <= file->GetCodeSize(); at += 8) {
        // Seeking on each pass keeps the walk independent of where the last unit's calls left the
        // reader.
        file->Seek(at);
        std::printf("unit %u: %u %u 0x%08X\n", at, file->GetTag(), file->GetWord(1), file->GetValue());
        SBattleWordList words;
        // Only units with tag 1 or 2 of the v3 generation are tried as word lists. If ReadWords
        // fails, the unit's own line stands without words and the listing goes on.
        if (file == &v3 && (v3.GetTag() == 1 || v3.GetTag() == 2) && SUCCEEDED(v3.ReadWords(&words)))
            for (DWORD w = 0; w < words.count; ++w)
                std::printf("  word %u: %s\n", w, tqwin::Cp932ToUtf8(words.words[w]).c_str());
    }
    std::printf("data %u bytes\n", file->GetDataSize());
    return 0;
}

// Each handler gets the words with its own name still at args[0], which is why they count
// arguments from 1. An unknown or absent sub-command returns 2, while a failed one returns 1.
int Cd3(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "older") return ListOlder(args);
    if (!args.empty() && args[0] == "asm") return Assemble(args);
    if (!args.empty() && args[0] == "list") return List(args);
    if (!args.empty() && args[0] == "dis") return Disassemble(args);
    std::fprintf(stderr, "usage: tqtool cd3 %s\n", kUsage);
    return 2;
}

// Constructing this object adds Cd3 to the front end's table, with the same usage text that Cd3
// prints on a wrong call.
const CToolCommand kRegistration("cd3", kUsage, Cd3);

}  // namespace
