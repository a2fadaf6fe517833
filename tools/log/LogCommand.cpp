// tqtool log show FILE: the program's log file as UTF-8 text, one record a line (a message's own
// line breaks continue it).
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/ToolCommand.h"
#include "tools/log/LogReader.h"

namespace {

int Show(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tqtool log: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const tq::log::LogFile file = tq::log::ReadLog(bytes);
    for (const tq::log::LogRecord& r : file.records) std::printf("%s\n", tq::log::FormatLogRecord(r).c_str());
    if (!file.fault.empty()) {
        std::fprintf(stderr, "tqtool log: %s: %s\n", path.c_str(), file.fault.c_str());
        return 1;
    }
    return 0;
}

int Run(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "show") return Show(args[1]);
    std::fprintf(stderr, "usage: tqtool log show FILE\n");
    return 2;
}

const CToolCommand kLog("log", "show FILE   (the program's log as UTF-8 text)", &Run);

}  // namespace
