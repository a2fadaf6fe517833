// scenario-runner: runs one scenario headless with the program's commands (the scene objects on the
// software device with an offscreen 800 x 600 target) in 16 ms frames until it stands still (or
// waits for input), then prints the variables. For tests that check the game from outside.
//   scenario-runner [OPTIONS] SCENARIO.cd3          the file, with --vars
//   scenario-runner --data DATADIR [OPTIONS] NAME   NAME.cd3 of CDFiles.arc (loose first); the
//                                                   variables from the content the program reads
// Options:
//   --vars FILE          variable definitions from a host file
//   --var-content NAME   variable definitions by content name in CDFiles.arc (default tq5830var.bin)
//   --label L | --offset N   where to start (default: offset 0)
//   --frames N           frames at most (default 10000)
//   --skip-latch, --skip-mode N, --auto-mode N   the start flags
//   --seed N             the random sequence (the interpreter draws from rand()) and the quiz's seed
//   --quiz-opcode N      binds the quiz, quiz-result and partner-select commands to opcodes N, N+1, N+2
//   --log FILE           the log file, readable with `tqtool log show`
//   --until LABEL|OFFSET the point (a label or an offset of the start file) the run must reach
//   --shot FILE.png      the frame as the player sees it, at the end (or after the --shot-at frames)
//   --dump FILE.json     the state (README), at the end (or after the --dump-at frames)
//   --shot-at N, --dump-at N   also after frame N, as FILE.N.png / FILE.N.json (repeatable)
//   --input FILE         scripted input: "FRAME click X Y", "FRAME key NAME", "FRAME hold NAME
//                        FRAMES", "FRAME wheel N" (frames from 1); the run lasts past the last event;
//                        "FRAME choose N" decides on the N-th shown choice, "FRAME save SLOT" saves;
//                        "label NAME [in FILE]" waits for the label, the frames after it count from it
//   --save-dir DIR       the save folder (slots "tq5830-a-NNNN.bin", the auto-saves among them)
//   --slot N             the adventure starts from slot N of the save folder, as a load does
// Exit codes: 0 done (or the point reached), 1 set-up failed, 2 usage, 3 the scenario failed
// (file, offset and command printed), 4 the scenario ended, stood still or ran out of frames
// before the point, 5 a message box was shown (its text on stderr; the run ends after its frame).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/ScenarioControl/OpcodeTable.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/ScenarioControl/StandardCommands.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Game/QuizCore/QuizQuestion.h"
#include "Game/ScriptHandlersQuiz/QuizCommands.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "Platform/win32/PathMap.h"
#include "Platform/win32/Window.h"
#include "tools/ToolCommand.h"
#include "tools/scenario-runner/RunnerInput.h"
#include "tools/scenario-runner/RunnerWorld.h"
#include "tools/scenario-runner/ScenarioHarness.h"
#include "tools/scenario-runner/StateDump.h"

namespace {

bool ReadHost(const std::string& path, std::vector<BYTE>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int Usage(std::FILE* out = stderr) {
    std::fprintf(out,
                 "usage: scenario-runner [--data DATADIR] [--vars FILE | --var-content NAME] [--label L | --offset N] "
                 "[--adventure] [--voices DIR] [--frames N] [--skip-latch] [--skip-mode N] [--auto-mode N] [--seed N] "
                 "[--quiz-opcode N] [--log FILE] "
                 "[--until LABEL|OFFSET] [--shot FILE.png] [--shot-at N] [--dump FILE.json] [--dump-at N] [--input FILE] [--save-dir DIR] [--slot N] SCENARIO\n"
                 "  SCENARIO: a .cd3 file, or with --data a NAME of CDFiles.arc (a path to a .cd3 file there too)\n"
                 "  (the options: tools/scenario-runner/README.md)\n");
    return out == stdout ? 0 : 2;
}

// The adventure's result to its parent: 1 is the return to the title, 0 a new game from a slot.
struct SAdventureEnd {
    bool ended = false;
    DWORD code = 0;
};
SAdventureEnd g_adventureEnd;

HRESULT OnRootMessage(CTaskInfo*, DWORD code, LPARAM parameter) {
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    // The slot writer asks for the save body as the adventure part's root is asked.
    if (code == kTaskMsgResult && block && !block->sender && block->code == 0) return RunnerWorld_WriteBody(parameter);
    if (code == kTaskMsgResult && block && block->sender) {
        g_adventureEnd.ended = true;
        g_adventureEnd.code = block->code;
    }
    return S_OK;
}

// Voices come from the program's CD folder, beside the data folder (bin/HD and bin/CD), or the one given.
bool SetRunnerVoiceFolder(const std::string& data, const std::string& given) {
    std::filesystem::path folder = given;
    if (folder.empty()) {
        folder = std::filesystem::absolute(data).lexically_normal();
        if (!folder.has_filename()) folder = folder.parent_path();
        folder = folder.parent_path() / "CD";
        if (!std::filesystem::is_directory(folder)) return true;
    }
    std::string windows = tqwin::ToWindowsPath(std::filesystem::absolute(folder).string());
    if (windows.back() != '\\') windows += '\\';
    SetVoiceFolder(windows.c_str());
    return std::filesystem::is_directory(folder);
}

// With --data, a scenario given as a file (a path, or a name ending in .cd3) rather than a content name.
bool IsScenarioPath(const std::string& scenario) {
    return scenario.find('/') != std::string::npos || std::filesystem::path(scenario).extension() == ".cd3";
}

// The point a run must reach, and whether it was, and the labels the input waits for: every command
// of the adventure's table passes through Watch first.
struct SWatch {
    std::vector<ScenarioCommandHandler> table;
    std::string file;  // the point: a file ("" none) and an offset in it
    DWORD offset = 0;
    bool reached = false;
    CRunnerInput* input = nullptr;
    int frame = 0;  // the frame running
};
SWatch g_watch;

// A label of either table (a jump label or a call target) at the offset of the file.
bool IsLabelAt(const CCdReader3Factor* file, const std::string& name, DWORD offset) {
    return file && (file->FindLabel1(name) == static_cast<int>(offset) || file->FindLabel2(name) == static_cast<int>(offset));
}

HRESULT Watch(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    const DWORD offset = work->Reader().GetOffset();
    const char* file = work->GetFileName();
    for (const std::string* label; (label = g_watch.input->AwaitedLabel()) &&
                                   (g_watch.input->AwaitedFile().empty() || g_watch.input->AwaitedFile() == file) &&
                                   IsLabelAt(work->Reader().File(), *label, offset);)
        g_watch.input->LabelReached(g_watch.frame);
    if (!g_watch.file.empty() && offset == g_watch.offset && g_watch.file == file) {
        g_watch.reached = true;
        *again = false;
        return S_OK;
    }
    return g_watch.table[work->Reader().GetOpcode()](task, work, again);
}

// FILE.json after frame 12 is FILE.12.json.
std::string AtFrame(const std::string& path, int frame) {
    const std::filesystem::path p(path);
    return (p.parent_path() / (p.stem().string() + "." + std::to_string(frame) + p.extension().string())).string();
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

bool IsNumber(const std::string& text) {
    char* end = nullptr;
    std::strtoul(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::string vars, varContent, data, label, scenario, logFile, until, shot, dump, inputFile, voiceFolder, saveDir;
    long startSlot = 0;
    std::vector<int> shotAt, dumpAt;
    long offset = -1;
    int frames = 10000;
    bool skipLatch = false, adventure = false;
    int skipMode = 0, autoMode = 0;
    long long seed = -1;
    long quizOpcode = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--vars" && hasValue)
            vars = argv[++i];
        else if (a == "--var-content" && hasValue)
            varContent = argv[++i];
        else if (a == "--data" && hasValue)
            data = argv[++i];
        else if (a == "--label" && hasValue)
            label = argv[++i];
        else if (a == "--offset" && hasValue)
            offset = std::strtol(argv[++i], nullptr, 0);
        else if (a == "--frames" && hasValue)
            frames = std::atoi(argv[++i]);
        else if (a == "--skip-latch")
            skipLatch = true;
        else if (a == "--adventure")
            adventure = true;
        else if (a == "--skip-mode" && hasValue)
            skipMode = std::atoi(argv[++i]);
        else if (a == "--auto-mode" && hasValue)
            autoMode = std::atoi(argv[++i]);
        else if (a == "--seed" && hasValue)
            seed = std::strtoll(argv[++i], nullptr, 0);
        else if (a == "--quiz-opcode" && hasValue)
            quizOpcode = std::strtol(argv[++i], nullptr, 0);
        else if (a == "--log" && hasValue)
            logFile = argv[++i];
        else if (a == "--until" && hasValue)
            until = argv[++i];
        else if (a == "--input" && hasValue)
            inputFile = argv[++i];
        else if (a == "--save-dir" && hasValue)
            saveDir = argv[++i];
        else if (a == "--slot" && hasValue)
            startSlot = std::strtol(argv[++i], nullptr, 0);
        else if (a == "--shot" && hasValue)
            shot = argv[++i];
        else if (a == "--dump" && hasValue)
            dump = argv[++i];
        else if (a == "--shot-at" && hasValue)
            shotAt.push_back(std::atoi(argv[++i]));
        else if (a == "--voices" && hasValue)
            voiceFolder = argv[++i];
        else if (a == "--help" || a == "-h")
            return Usage(stdout);
        else if (a == "--dump-at" && hasValue)
            dumpAt.push_back(std::atoi(argv[++i]));
        else if (!a.empty() && a[0] != '-' && scenario.empty())
            scenario = a;
        else
            return Usage();
    }
    if (scenario.empty() || (vars.empty() && data.empty()) || (!vars.empty() && !varContent.empty()) ||
        (shot.empty() && !shotAt.empty()) || (dump.empty() && !dumpAt.empty()) || (adventure && data.empty()) ||
        (startSlot != 0 && (saveDir.empty() || !adventure || startSlot < 0)))
        return Usage();

    InitLog();
    if (!logFile.empty()) {
        const std::string path = tqwin::ToWindowsPath(std::filesystem::absolute(logFile).string());
        if (!SetLogFile(path.c_str())) {
            std::fprintf(stderr, "scenario-runner: cannot write the log %s\n", logFile.c_str());
            return 1;
        }
    }
    CRunnerInput input;
    g_watch.input = &input;
    if (!inputFile.empty()) {
        std::vector<BYTE> script;
        std::string error;
        if (!ReadHost(inputFile, &script)) {
            std::fprintf(stderr, "scenario-runner: cannot read %s: %s\n", inputFile.c_str(), std::strerror(errno));
            return 1;
        }
        if (!input.Parse(std::string(script.begin(), script.end()), &error)) {
            std::fprintf(stderr, "scenario-runner: bad input in %s, %s\n", inputFile.c_str(), error.c_str());
            return 2;
        }
    }
    // A box would wait for the player: the run ends after its frame (MessageBoxA prints its text).
    static bool boxShown = false;
    tqwin::SetMessageBoxPresenter([](HWND, const std::string&, const std::string&, UINT type) {
        boxShown = true;
        const UINT kind = type & MB_TYPEMASK;
        return kind == MB_YESNO || kind == MB_YESNOCANCEL ? IDNO : kind <= MB_OKCANCEL ? IDOK : IDCANCEL;
    });
    CRunnerWorld world;
    if (FAILED(world.CreateDevice())) {
        std::fprintf(stderr, "scenario-runner: cannot make the software device\n");
        return 1;
    }
    CScenarioHarness harness;
    struct SObjectsGuard {
        CRunnerWorld& world;
        ~SObjectsGuard() { world.StopObjects(); }
    } objectsGuard{world};
    if (FAILED(world.StartObjects())) {
        std::fprintf(stderr, "scenario-runner: cannot start the scene objects\n");
        return 1;
    }
    SetSkipLatch(skipLatch);
    SetSkipModeFlag(static_cast<BYTE>(skipMode));
    SetAutoModeFlag(static_cast<BYTE>(autoMode));
    if (seed >= 0) std::srand(static_cast<unsigned>(seed));
    SetQuizSeed(seed);
    if (quizOpcode >= 0) {
        // The quiz's commands have no opcode of the game's own: a run names three free ones.
        const ScenarioCommandHandler* bound = GetAdventureOpcodeTable();
        if (quizOpcode + 2 >= static_cast<long>(GetAdventureOpcodeCount()) || bound[quizOpcode] ||
            bound[quizOpcode + 1] || bound[quizOpcode + 2]) {
            std::fprintf(stderr, "scenario-runner: opcodes %ld-%ld are not free for the quiz\n", quizOpcode,
                         quizOpcode + 2);
            return 2;
        }
        BindAdventureOpcode(static_cast<DWORD>(quizOpcode), APS_Quiz);
        BindAdventureOpcode(static_cast<DWORD>(quizOpcode + 1), APS_QuizResult);
        BindAdventureOpcode(static_cast<DWORD>(quizOpcode + 2), APS_AssortSelect);
    }
    const ScenarioCommandHandler* table = GetAdventureOpcodeTable();
    const DWORD count = GetAdventureOpcodeCount();
    g_watch.table.assign(table, table + count);
    static std::vector<ScenarioCommandHandler> watched;
    // Empty slots stay empty: the interpreter reports them itself.
    watched.assign(count, nullptr);
    for (DWORD op = 0; op < count; ++op)
        if (table[op]) watched[op] = Watch;
    harness.SetOpcodeTable(watched.data(), count);

    std::string name = scenario;
    std::vector<BYTE> bytes, scenarioBytes;
    if (data.empty() || IsScenarioPath(scenario)) {
        if (!ReadHost(scenario, &scenarioBytes)) {
            std::fprintf(stderr, "scenario-runner: cannot read %s: %s\n", scenario.c_str(), std::strerror(errno));
            return 1;
        }
        name = std::filesystem::path(scenario).stem().string();
        harness.AddFile(name, scenarioBytes);
    }
    if (!data.empty()) {
        // Windows-style data folder (CP932): the platform layer maps it back to the host path.
        std::string folder = tqwin::ToWindowsPath(std::filesystem::absolute(data).string());
        if (folder.back() != '\\') folder += '\\';
        if (folder.size() >= sizeof g_DataFolder) {
            std::fprintf(stderr, "scenario-runner: data folder path too long: %s\n", data.c_str());
            return 1;
        }
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", folder.c_str());
        if (!SetRunnerVoiceFolder(data, voiceFolder)) {
            std::fprintf(stderr, "scenario-runner: the voice folder %s is not a folder\n", voiceFolder.c_str());
            return 1;
        }
        if (!until.empty() && !IsNumber(until) && scenarioBytes.empty() &&
            FAILED(ReadArchiveContentBytes("CDFiles.arc", (name + ".cd3").c_str(), scenarioBytes))) {
            std::fprintf(stderr, "scenario-runner: cannot read %s.cd3 of CDFiles.arc in %s for its labels\n", name.c_str(),
                         data.c_str());
            return 1;
        }
    }
    // Variables from the host file, or as the program reads them: by content name in CDFiles.arc.
    if (!vars.empty() ? !ReadHost(vars, &bytes)
                      : FAILED(ReadArchiveContentBytes("CDFiles.arc",
                                                       (varContent.empty() ? "tq5830var.bin" : varContent.c_str()),
                                                       bytes))) {
        std::fprintf(stderr, "scenario-runner: cannot read the variable definitions %s\n",
                     !vars.empty() ? vars.c_str() : (varContent.empty() ? "tq5830var.bin" : varContent.c_str()));
        return 1;
    }
    HRESULT hr = harness.LoadVariables(bytes);
    if (FAILED(hr)) {
        std::fprintf(stderr, "scenario-runner: bad variable definitions: %s\n", ToolResultText(hr).c_str());
        return 1;
    }
    if (!until.empty()) {
        g_watch.file = name;
        if (IsNumber(until)) {
            g_watch.offset = static_cast<DWORD>(std::strtoul(until.c_str(), nullptr, 0));
        } else {
            CCdReader3Factor file;
            const int at = SUCCEEDED(file.LoadFromMemory(scenarioBytes)) ? file.FindLabel1(until) : -1;
            if (at < 0) {
                std::fprintf(stderr, "scenario-runner: no label %s in %s\n", until.c_str(), name.c_str());
                return 1;
            }
            g_watch.offset = static_cast<DWORD>(at);
        }
    }
    if (!saveDir.empty()) world.UseSaveFolder(saveDir);
    if (startSlot != 0 && FAILED(hr = world.StartFromSlot(static_cast<DWORD>(startSlot)))) {
        std::fprintf(stderr, "scenario-runner: cannot load slot %ld (hr=0x%08X)\n", startSlot, static_cast<unsigned>(hr));
        return 1;
    }
    if (adventure) {
        CTaskInfo* interpreter = nullptr;
        g_TaskController->GetRoot()->SetMessageHook(OnRootMessage);
        hr = world.StartAdventure(name.c_str(), label.c_str(), offset < 0 ? 0 : static_cast<DWORD>(offset), &interpreter);
        // The adventure starts with the modes off; the run's own flags are what it was asked for.
        SetSkipModeFlag(static_cast<BYTE>(skipMode));
        SetAutoModeFlag(static_cast<BYTE>(autoMode));
        if (SUCCEEDED(hr)) {
            harness.Follow(interpreter);
            // The watched table in place of the adventure's, and the current command taken from it.
            if (CTWork_Scenario* work = harness.Work()) {
                work->SetHandlerTable(watched.data(), count, Cmd_Default);
                work->Dispatch();
            }
        }
    } else {
        hr = !label.empty() ? harness.Start(name.c_str(), label.c_str())
                            : harness.StartAt(name.c_str(), offset < 0 ? 0 : static_cast<DWORD>(offset));
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "scenario-runner: cannot start %s%s: %s\n", name.c_str(),
                     adventure ? " in an adventure (it needs the data folder's skins, fonts and tq5810 tables)" : "",
                     ToolResultText(hr).c_str());
        return 1;
    }
    int frame = 0;
    bool written = true, acted = true;
    harness.SetFrameHook([&] {
        g_watch.frame = frame + 1;
        world.BeginFrame();
        input.BeginFrame(frame + 1, 16);
        if (const int slot = input.SaveAt(frame + 1))
            acted = SUCCEEDED(world.SaveGame(static_cast<DWORD>(slot))) && acted;
        if (const int choice = input.ChoiceDue(frame + 1)) {
            const HRESULT taken = world.Choose(choice);
            if (taken == S_OK) input.ChoiceTaken();
            acted = SUCCEEDED(taken) && acted;
        }
    });
    const auto has = [](const std::vector<int>& at, int n) { return std::find(at.begin(), at.end(), n) != at.end(); };
    const int ran = harness.RunUntilIdle(frames, [&] {
        ++frame;
        if (has(shotAt, frame)) written = SUCCEEDED(world.SaveShot(AtFrame(shot, frame))) && written;
        if (has(dumpAt, frame)) written = WriteText(AtFrame(dump, frame), DumpState(harness, frame)) && written;
        return g_watch.reached || boxShown || g_adventureEnd.ended;
    }, [&] { return input.HasEventsAfter(frame) || world.AdventureBusy(); });
    const bool failed = ran < 0;
    if (!shot.empty()) written = SUCCEEDED(world.SaveShot(shot)) && written;
    if (!dump.empty()) written = WriteText(dump, DumpState(harness, frame)) && written;
    if (!written) {
        std::fprintf(stderr, "scenario-runner: cannot write a shot or dump (%s, %s)\n", shot.c_str(), dump.c_str());
        return 1;
    }
    if (!acted) {
        std::fprintf(stderr, "scenario-runner: a scripted save or choice could not be done (see the log)\n");
        return 1;
    }
    std::fputs(tqwin::Cp932ToUtf8(harness.FormatVariables()).c_str(), stdout);
    if (failed) {
        // Handlers fail before they move the reader on: it stands on the failed command.
        CTWork_Scenario* work = harness.Work();
        std::fprintf(stderr, "scenario-runner: the scenario failed in %s at offset %u, command %u (see the log)\n",
                     work ? work->GetFileName() : name.c_str(), work ? work->Reader().GetOffset() : 0u,
                     work ? work->Reader().GetOpcode() : 0u);
        return 3;
    }
    const DWORD at = harness.Work()->Reader().GetOffset();
    if (boxShown) {
        std::fprintf(stderr, "scenario-runner: a message box ended the run after %d frames at offset %u\n", ran, at);
        return 5;
    }
    if (g_adventureEnd.ended && !g_watch.reached) {
        std::fprintf(stderr, "scenario-runner: the adventure ended after %d frames at offset %u: %s (result %u)\n", ran,
                     at, g_adventureEnd.code == 1 ? "back to the title" : "a new game", g_adventureEnd.code);
        return until.empty() ? 0 : 4;
    }
    if (!until.empty() && !g_watch.reached) {
        std::fprintf(stderr, "scenario-runner: stopped after %d frames at offset %u before reaching %s\n", ran, at,
                     until.c_str());
        return 4;
    }
    std::fprintf(stderr, "scenario-runner: stopped after %d frames at offset %u%s\n", ran, at,
                 g_watch.reached ? " (the point was reached)" : "");
    return 0;
}
