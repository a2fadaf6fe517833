// tqtool: writers (and readers, for checking) of the system's data formats.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/ToolCommand.h"

namespace {
int Usage() {
    std::fprintf(stderr, "usage: tqtool <format> <command> ...\n");
    for (const auto& e : CToolCommand::All()) std::fprintf(stderr, "  tqtool %s %s\n", e.format, e.usage);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    for (const auto& e : CToolCommand::All()) {
        if (std::strcmp(e.format, argv[1]) == 0) return e.handler(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "tqtool: unknown format \"%s\"\n", argv[1]);
    return Usage();
}
