// tqtool: writers (and readers, for checking) of the system's data formats.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ToolCommand.h"

namespace {

bool IsHelp(std::string_view word) { return word == "--help" || word == "-h" || word == "help"; }

// The sub-commands of a format ("a ... | b ..." in its usage).
std::vector<std::string_view> Commands(const SToolEntry& e) {
    std::vector<std::string_view> out;
    std::string_view usage = e.usage;
    for (std::size_t bar; (bar = usage.find(" | ")) != std::string_view::npos; usage.remove_prefix(bar + 3))
        out.push_back(usage.substr(0, bar));
    out.push_back(usage);
    return out;
}

// Whether a usage line is that of the command (its first word, or one of its a|b|c spellings).
bool IsCommand(std::string_view line, std::string_view command) {
    std::string_view names = line.substr(0, line.find(' '));
    for (std::size_t bar; !names.empty(); names.remove_prefix(bar == std::string_view::npos ? names.size() : bar + 1)) {
        bar = names.find('|');
        if (names.substr(0, bar) == command) return true;
    }
    return false;
}

// One line per sub-command; only the named command's when it has one.
void PrintFormat(std::FILE* out, const SToolEntry& e, std::string_view command = {}) {
    std::vector<std::string_view> lines = Commands(e);
    std::vector<std::string_view> chosen;
    for (const std::string_view line : lines)
        if (IsCommand(line, command)) chosen.push_back(line);
    for (const std::string_view line : chosen.empty() ? lines : chosen)
        std::fprintf(out, "  tqtool %s %.*s\n", e.format, static_cast<int>(line.size()), line.data());
}

int Usage(std::FILE* out, int code) {
    std::fprintf(out, "usage: tqtool <format> <command> ...   (tqtool <format> --help: that format's commands)\n");
    for (const auto& e : CToolCommand::All()) PrintFormat(out, e);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(stderr, 2);
    if (IsHelp(argv[1])) return Usage(stdout, 0);
    for (const auto& e : CToolCommand::All()) {
        if (std::strcmp(e.format, argv[1]) != 0) continue;
        const std::vector<std::string> args(argv + 2, argv + argc);
        // "--help" anywhere after the format (tqtool cd3 --help, tqtool cd3 asm --help) shows its commands.
        for (const std::string& a : args)
            if (a == "--help" || a == "-h") {
                std::printf("usage:\n");
                PrintFormat(stdout, e, args[0]);
                return 0;
            }
        if (args.empty()) {
            std::fprintf(stderr, "tqtool %s: which command? usage:\n", e.format);
            PrintFormat(stderr, e);
            return 2;
        }
        return e.handler(args);
    }
    std::fprintf(stderr, "tqtool: unknown format \"%s\"\n", argv[1]);
    return Usage(stderr, 2);
}
