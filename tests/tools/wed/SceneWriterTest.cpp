/*
 * Builds scene files from a text listing and takes them apart again with a small chunk reader of
 * its own, so the layout is checked independently of the writer. One listing is built under
 * several head lines that move the main chunks, change the version or drop the digests. Faulty
 * listings must throw an error that names a line, and the command-line tool must write the same
 * bytes as the library calls.
 */
#include "tools/wed/SceneFileWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "Game/tashenUtility/SceneFileFormat.h"

namespace {

using namespace tq::wed;

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    // The cast keeps a top byte of 0x80 or more out of the sign bit of an int. The caller must
    // have four bytes left at this offset.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The chunks of a byte range by tag (the last of a tag wins), walked with their pads.
std::map<std::uint32_t, Bytes> ChunksIn(const Bytes& b, std::size_t from, std::size_t to) {
    std::map<std::uint32_t, Bytes> out;
    while (from + 8 <= to) {
        const std::uint32_t size = Le32(b, from + 4);
        out[Le32(b, from)] = Bytes(b.begin() + from + 8, b.begin() + from + 8 + size);
        // An odd payload is followed by one pad byte that its size does not count: size 5 moves on
        // by 8 + 5 + 1 = 14.
        from += 8 + size + (size & 1);
    }
    // Fails on leftover bytes too few for a header, and on a last odd chunk without its pad.
    EXPECT_EQ(from, to);
    return out;
}

// The newline right after the opening parenthesis matters: it ends the head line that the layout
// test puts in front.
constexpr const char* kListing = R"(
texture sky.png
material m 0x10000 sky.png -
diffuse 1 0.5 0.25 1
mesh box 0x102
vertex 0 0 0 0 0  1 0 0 1 0  0 1 0 0 1
subset m 0 1 2
uvscript
cmd 1 500 0 0.5 0
object box 3 0x7 0 0 0 0 0 0 1 1 1
script
cmd 2 1000 300 1 0 0
point start 1 2 3
node 0 0 0 1
link 1 2 3
projection 60 10 1000
camera main 0 0 -10 0 0 0
poskey 1 100 0 1 2 3 0
)";

TEST(SceneWriter, TheListingPlacesTheMainChunksAndTheirDigests) {
    struct Case {
        const char* head;
        bool vera, top, md5;
        std::size_t prefix;
    } cases[] = {
        {"", true, false, true, 0},
        {"version 0x10001", true, false, true, 32},
        {"version none", false, false, true, 32},
        {"place top", true, true, true, 0},
        {"md5 off", true, false, false, 0},
    };
    for (const Case& c : cases) {
        const Bytes b = BuildScene(ParseSceneListing(std::string(c.head) + kListing));
        auto top = ChunksIn(b, 0, b.size());
        EXPECT_EQ(top.count(wed::kVera), c.vera ? 1u : 0u) << c.head;
        EXPECT_EQ(top.count(wed::kMd5), c.md5 ? 1u : 0u) << c.head;
        ASSERT_EQ(top.count(wed::kScen), 1u) << c.head;
        const Bytes& scen = top[wed::kScen];
        EXPECT_EQ(Bytes(scen.begin(), scen.begin() + static_cast<long>(c.prefix)), Bytes(c.prefix, 0)) << c.head;
        auto inner = ChunksIn(scen, c.prefix, scen.size());
        // A reference to whichever map holds the main chunks: beside SCEN with "place top", inside
        // it otherwise.
        auto& mains = c.top ? top : inner;
        for (std::uint32_t tag : {wed::kSurf, wed::kTxtr, wed::kElem, wed::kObj, wed::kMap, wed::kInfo})
            EXPECT_EQ(mains.count(tag), 1u) << c.head << " " << std::hex << tag;
        // Without digests the case ends here, so the MAP size below is not checked for it either.
        // That size is 94 bytes plus the prefix, 126 in the two cases with 32.
        if (!c.md5) continue;
        auto digests = ChunksIn(top[wed::kMd5], 0, top[wed::kMd5].size());
        // Six main chunks and SCEN make 7, VERA makes 8; the digest chunk has no entry for itself.
        EXPECT_EQ(digests.size(), c.vera ? 8u : 7u) << c.head;
        for (auto& [tag, hex] : digests) {
            // VERA and SCEN are at the top in every layout. The digest of SCEN covers its whole
            // payload, prefix and nested chunks included.
            const Bytes& data = tag == wed::kVera || tag == wed::kScen ? top[tag] : mains[tag];
            EXPECT_EQ(std::string(hex.begin(), hex.end()), Md5Hex(data)) << c.head << " " << std::hex << tag;
        }
        // The old layout's "MAP " has its 32 bytes too.
        EXPECT_EQ(mains[wed::kMap].size(), c.prefix + 8 + 8 + 5 + 8 + 12 + 1 + 8 + 8 + 16 + 8 + 12) << c.head;
    }
}

TEST(SceneWriter, AFaultyListingNamesItsLine) {
    const char* bad[] = {
        "vertex 1 2 3",                   // no mesh
        "mesh a 2\nsubset - 0 70000",     // index above 16 bits
        "cmd 1 2 3",                      // no script
        "object a 1 2 3",                 // too few values
        "md5 maybe",
        "texture",
        "frobnicate",
        "mesh a two",
    };
    for (const char* text : bad) {
        try {
            // The comment line in front moves each fault off the first line. An exception of
            // another type is not caught here and fails the test.
            ParseSceneListing(std::string("# comment\n") + text);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("line "), std::string::npos) << text;
        }
    }
}

TEST(SceneWriter, TheToolWritesTheListingsFile) {
    const auto dir = std::filesystem::temp_directory_path() / ("tq-wed-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tool opens it.
    std::ofstream(dir / "scene.txt") << kListing;
    std::ofstream(dir / "bad.txt") << "mesh\n";
    const std::string tool = TQTOOL_PATH;
    ASSERT_EQ(std::system((tool + " wed write " + (dir / "s.wed").string() + " " + (dir / "scene.txt").string()).c_str()), 0);
    std::ifstream in(dir / "s.wed", std::ios::binary);
    const Bytes written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(written, BuildScene(ParseSceneListing(kListing)));
    EXPECT_NE(std::system((tool + " wed write " + (dir / "b.wed").string() + " " + (dir / "bad.txt").string() +
                           " 2>/dev/null").c_str()),
              0);
    std::filesystem::remove_all(dir);
}

}  // namespace
