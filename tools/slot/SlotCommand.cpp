// tqtool slot write: a save slot file around a body given as a file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Common/SaveControl/LocalSave/LocalSaveFormat.h"
#include "Platform/win32/WinText.h"
#include "tools/ToolCommand.h"
#include "tools/slot/SlotFileWriter.h"

namespace {

using tq::slot::Bytes;

// Binary mode keeps the body byte for byte, without newline conversion. A file that cannot be
// opened throws, and Run reports it.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Options start at index 3, after "write", OUT and BODY, and are read as name and value pairs. A
// field without an option keeps the default of SSlotSummary; a repeated option takes the last
// value.
int Write(const std::vector<std::string>& a) {
    tq::slot::SSlotSummary s;
    for (std::size_t i = 3; i + 1 < a.size(); i += 2) {
        if (a[i] == "--title") s.title = tqwin::Utf8ToCp932(a[i + 1]);
        else if (a[i] == "--memo") s.memo = tqwin::Utf8ToCp932(a[i + 1]);
        else if (a[i] == "--play-ms") s.playTime = std::stoull(a[i + 1]);
        else if (a[i] == "--difficulty") s.difficulty = static_cast<std::uint8_t>(std::stoul(a[i + 1]));
        else if (a[i] == "--clears") s.clearCount = static_cast<std::uint32_t>(std::stoul(a[i + 1]));
        else throw std::runtime_error("unexpected argument " + a[i]);
    }
    // The whole file is built in memory before OUT is opened, so a bad option or an unreadable
    // body does not truncate an existing slot.
    const Bytes file = tq::slot::BuildSlotFile(s, tq::slot::BlankPng(localsave::kSmallWidth, localsave::kSmallHeight),
                                               tq::slot::BlankPng(localsave::kLargeWidth, localsave::kLargeHeight),
                                               ReadAll(a[2]));
    std::ofstream out(a[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out) throw std::runtime_error("cannot write " + a[1]);
    return 0;
}

int Run(const std::vector<std::string>& a) {
    try {
        // Three arguments plus two for each option always make an odd count; an even one means an
        // option lacks its value and gets the usage text.
        if (a.size() >= 3 && a[0] == "write" && a.size() % 2 == 1) return Write(a);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tqtool slot: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: tqtool slot write OUT BODY [--title T] [--memo M] [--play-ms N] [--difficulty N] [--clears N]\n");
    return 2;
}

const CToolCommand kCommand("slot", "write OUT BODY [--title T] [--memo M] [--play-ms N] [--difficulty N] [--clears N]",
                            Run);

}  // namespace
