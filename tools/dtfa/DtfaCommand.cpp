// tqtool dtfa compile <text.def> <binary.bin>
#include "tools/ToolCommand.h"
#include "tools/dtfa/DtfaWriter.h"

#include "Platform/win32/PathMap.h"

#include <cstdio>

namespace {

// Exit codes: 2 for wrong usage, 1 for a failed compile, 0 for success.
int Run(const std::vector<std::string>& args) {
    if (args.size() != 3 || args[0] != "compile") {
        std::fprintf(stderr, "usage: tqtool dtfa compile <text.def> <binary.bin>\n");
        return 2;
    }
    // Held in named strings because the c_str pointers must stay valid through the call below.
    std::string in = tqwin::ToWindowsPath(args[1]), out = tqwin::ToWindowsPath(args[2]);
    HRESULT hr = CompileDefinitionFile(in.c_str(), out.c_str());
    if (FAILED(hr)) {
        // Names the input path as the user typed it, not the converted one.
        std::fprintf(stderr, "tqtool dtfa: %s: %s\n", args[1].c_str(), ToolResultText(hr).c_str());
        return 1;
    }
    return 0;
}

const CToolCommand kDtfa("dtfa", "compile <text.def> <binary.bin>", &Run);

}  // namespace
