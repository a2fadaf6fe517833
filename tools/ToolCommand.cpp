/*
 * Gathers the sub-commands that CToolCommand constructors append to one shared table, and words
 * result codes for the tools' error lines.
 */
#include "tools/ToolCommand.h"

#include <cstdio>

namespace {
// The table is built on the first call, so static CToolCommand objects can register in whatever
// order the libraries' statics are constructed.
std::vector<SToolEntry>& Table() {
    static std::vector<SToolEntry> table;
    return table;
}
}  // namespace

CToolCommand::CToolCommand(const char* format, const char* usage, ToolHandler handler) {
    Table().push_back({format, usage, handler});
}

const std::vector<SToolEntry>& CToolCommand::All() { return Table(); }

std::string ToolResultText(long hr) {
    // Where long has 64 bits, a negative result is sign-extended; the mask brings
    // 0xFFFFFFFF80070002 back to 0x80070002, which the cases can match.
    const auto code = static_cast<unsigned long>(hr) & 0xFFFFFFFFul;
    const char* words = "it failed";
    switch (code) {
    case 0x80004005ul: words = "it failed"; break;
    case 0x80004001ul: words = "not supported"; break;
    case 0x80070057ul: words = "an argument or a field is not valid"; break;
    case 0x8007000Eul: words = "out of memory"; break;
    case 0x8007000Dul: words = "the data is not valid (a field out of range, or the file cut short)"; break;
    case 0x8007049Cul: words = "bad data (a CRC or a length does not match)"; break;
    case 0x80070002ul: words = "no such file"; break;
    case 0x80070003ul: words = "no such folder"; break;
    case 0x80070005ul: words = "permission denied"; break;
    case 0x80070026ul: words = "the file ends early"; break;
    case 0x80070490ul: words = "not found"; break;
    default: break;
    }
    char number[24];
    std::snprintf(number, sizeof number, " (hr=0x%08lX)", code);
    return words + std::string(number);
}
