// tqtool quiz write OUT.cd3 LISTING: the quiz question table from a listing.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/ToolCommand.h"
#include "tools/quiz/QuizDataWriter.h"

namespace {

int Run(const std::vector<std::string>& args) {
    // The output path comes before the listing; a wrong word or count returns 2, later failures
    // return 1.
    if (args.size() != 3 || args[0] != "write") {
        std::fprintf(stderr, "tqtool quiz: write OUT.cd3 LISTING\n");
        return 2;
    }
    std::ifstream in(args[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tqtool quiz: cannot read %s\n", args[2].c_str());
        return 1;
    }
    std::ostringstream text;
    // The listing is read whole and unchanged; the parser treats a carriage return as a blank.
    text << in.rdbuf();
    try {
        // Parsing and building finish before the output is opened, so an error in the listing
        // leaves an existing table as it was.
        const std::vector<std::uint8_t> bytes = tq::quiz::BuildQuizTable(tq::quiz::ParseQuizListing(text.str()));
        std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Thrown so that a write failure shares the handler below, where the listing's path
        // precedes the message.
        if (!out) throw std::runtime_error("cannot write " + args[1]);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "tqtool quiz: %s: %s\n", args[2].c_str(), e.what());
        return 1;
    }
    return 0;
}

const CToolCommand kCommand("quiz", "write OUT.cd3 LISTING   (the quiz question table; see tools/quiz/README.md)", Run);

}  // namespace
