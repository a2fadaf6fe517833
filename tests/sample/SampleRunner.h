// The scenario runner walks the installed sample before a program test starts the real program.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The scenario runner on the installed sample with `input` (and its save folder), for `frames`
// frames from "start"; its output goes to NAME.txt, its end state to NAME.json. True when it ended
// well. Needs TQ_PROGRAM_DIR (the runner and the voices beside the program).
inline bool RunTheRunner(const std::filesystem::path& install, const std::filesystem::path& save, const char* name,
                         const std::string& input, int frames) {
    namespace fs = std::filesystem;
    std::ofstream(install / (std::string(name) + "-input.txt")) << input;
    const std::string command = "\"" + (fs::path(TQ_PROGRAM_DIR) / "scenario-runner").string() + "\" --adventure --data \"" +
                                (install / "HD").string() + "\" --save-dir \"" + save.string() + "\" --input \"" +
                                (install / (std::string(name) + "-input.txt")).string() + "\" --voices \"" +
                                (fs::path(TQ_PROGRAM_DIR) / "CD").string() + "\" --frames " + std::to_string(frames) +
                                " --dump \"" + (install / (std::string(name) + ".json")).string() + "\" start > \"" +
                                (install / (std::string(name) + ".txt")).string() + "\" 2>&1";
    return std::system(command.c_str()) == 0;
}
