// tqtool wed write OUT.wed LISTING: a 3D scene file from a listing.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/ToolCommand.h"
#include "tools/wed/SceneFileWriter.h"

namespace {

int Run(const std::vector<std::string>& args) {
    // Wrong usage returns 2, while a failure to read, parse or write returns 1.
    if (args.size() != 3 || args[0] != "write") {
        std::fprintf(stderr, "tqtool wed: write OUT.wed LISTING\n");
        return 2;
    }
    std::ifstream in(args[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tqtool wed: cannot read %s\n", args[2].c_str());
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        // The whole scene is built in memory before the output is opened with trunc, so a listing
        // that fails to parse leaves an existing OUT.wed as it was.
        const auto bytes = tq::wed::BuildScene(tq::wed::ParseSceneListing(text.str()));
        std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed open shows up here too, because writing to a failed stream leaves it failed.
        // The handler below puts the listing's path before the message.
        if (!out) throw std::runtime_error("cannot write " + args[1]);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "tqtool wed: %s: %s\n", args[2].c_str(), e.what());
        return 1;
    }
    return 0;
}

const CToolCommand kCommand("wed", "write OUT.wed LISTING   (3D scene files; see tools/wed/README.md)", Run);

}  // namespace
