// tqtool xfile binary <in.x> <out.x>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tools/ToolCommand.h"
#include "tools/xfile/XBinaryWriter.h"

namespace {

int Run(const std::vector<std::string>& args) {
    if (args.size() != 3 || args[0] != "binary") {
        std::fprintf(stderr, "usage: tqtool xfile binary <text.x> <out.x>\n");
        return 2;
    }
    std::ifstream in(args[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators read the stream buffer directly and do not set the stream's flags, so a
    // failure seen here comes from opening. An empty file passes and is then refused by the header
    // check in TextToBinary.
    if (!in && !in.eof()) {
        std::fprintf(stderr, "tqtool xfile: %s: cannot be read\n", args[1].c_str());
        return 1;
    }
    try {
        // Conversion finishes before the output is opened, so text that is refused leaves an
        // existing output file untouched.
        const std::vector<std::uint8_t> bytes = xtool::TextToBinary(text);
        std::ofstream out(args[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed open or write returns 1 without a message.
        return out ? 0 : 1;
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "tqtool xfile: %s: %s\n", args[1].c_str(), e.what());
        return 1;
    }
}

const CToolCommand kXfile("xfile", "binary <text.x> <out.x>", &Run);

}  // namespace
