// tqtool labels: linker-label files, written from section and label arguments and listed back.
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Lib/user/compiler/LinkerLabelDatabase.h"
#include "Platform/win32/PathMap.h"
#include "Platform/win32/WinText.h"
#include "tools/ToolCommand.h"
#include "tools/labels/LinkerLabelWriter.h"

namespace {

// Takes the output path from a[1] and the sections from the words after it. A label needs an open
// section and five words; anything else throws, and Run reports it.
int Build(const std::vector<std::string>& a) {
    std::vector<std::vector<tq::labels::Label>> sections;
    for (std::size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--section") {
            sections.emplace_back();
        } else if (i + 4 < a.size() && !sections.empty()) {
            tq::labels::Label l;
            l.name = tqwin::Utf8ToCp932(a[i]);
            // Base 0 lets the prefix choose the radix: "0x10" is 16 and "010" is 8. Text that is
            // not a number throws.
            for (int v = 0; v < 4; ++v) l.values[v] = static_cast<std::uint32_t>(std::stoul(a[i + 1 + v], nullptr, 0));
            sections.back().push_back(l);
            // Together with the loop's own step this passes the name and its four values.
            i += 4;
        } else {
            throw std::runtime_error("unexpected argument " + a[i]);
        }
    }
    // The arguments are fully parsed before the file is opened for truncation, so a bad one leaves
    // an existing file as it was.
    const auto bytes = tq::labels::BuildLinkerLabels(sections);
    std::ofstream out(a[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one check covers opening and
    // writing.
    if (!out) throw std::runtime_error("cannot write " + a[1] + ": " + std::strerror(errno));
    return 0;
}

// Carries the message text from the KeepMessage callback to List, which prints it when Load
// returns a nonzero code.
std::string g_error;
void KeepMessage(DWORD, const char* text, void*) { g_error = tqwin::Cp932ToUtf8(text); }
int Record(int stage, LONG_PTR value, void*) {
    // For stage 1 the value is really a pointer to a label; other stages are ignored before the
    // cast.
    if (stage != 1) return 0;
    const auto* l = reinterpret_cast<const SLinkerLabel*>(value);
    std::printf("%u %s %u %u %u %u\n", l->section, tqwin::Cp932ToUtf8(l->name).c_str(), l->value1, l->value2,
                l->value3, l->value4);
    return 0;
}

int List(const std::string& path) {
    CLinkerLabelDatabase db;
    // Both sinks must be set before Load, since the listing is printed from Record rather than
    // read from the database afterwards.
    db.SetMessageSink(KeepMessage, nullptr);
    db.SetProgressSink(Record, nullptr);
    const int code = db.Load(tqwin::ToWindowsPath(path).c_str());
    if (code) std::fprintf(stderr, "tqtool labels: %s (code %d)\n", g_error.c_str(), code);
    return code ? 1 : 0;
}

// Returns 0 on success, 1 when the work fails and 2 when the arguments fit neither command.
int Run(const std::vector<std::string>& a) {
    try {
        if (a.size() >= 2 && a[0] == "build") return Build(a);
        if (a.size() == 2 && a[0] == "list") return List(a[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tqtool labels: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "tqtool labels: build OUT [--section [NAME V1 V2 V3 V4]...]... | list FILE\n");
    return 2;
}

const CToolCommand kCommand("labels", "build OUT [--section [NAME V1 V2 V3 V4]...]... | list FILE", Run);

}  // namespace
