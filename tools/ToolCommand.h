// The front end's table of format sub-commands: `tqtool <format> <command> ...`. A format folder
// registers its handler with a static CToolCommand in its own library, linked whole into tqtool.
#pragma once

#include <string>
#include <vector>

// args are the words after the format name; returns the process exit code.
using ToolHandler = int (*)(const std::vector<std::string>& args);

struct SToolEntry {
    const char* format;
    const char* usage;
    ToolHandler handler;
};

class CToolCommand {
public:
    CToolCommand(const char* format, const char* usage, ToolHandler handler);
    static const std::vector<SToolEntry>& All();
};

// A result code in words for a tool's error line, its number after them: "no such file (hr=0x80070002)".
std::string ToolResultText(long hr);
