// The binary X writer: what it cannot read is named by its line, and `tqtool xfile binary` writes
// the writer's bytes (the reader's side is in tests/Platform/d3dx9 and tests/formats).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tools/xfile/XBinaryWriter.h"

namespace {

TEST(XBinaryWriter, WhatItCannotReadIsNamedByItsLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"xof 0303bin 0032", "line 1: not a text X file"},
        {"xof 0303txt 0032\nFrame A {\n \"open", "line 3: no closing \""},
        {"xof 0303txt 0032\ntemplate T { <1234> }", "line 2: bad GUID"},
        {"xof 0303txt 0032\nFrame A {\n\n 1; @ }", "line 4: unexpected '@'"},
        {"xof 0303txt 0032\nFrame A { 1e999; }", "line 2: bad number"},
        {"xof 0303txt 0032\ntemplate T { <3D82AB46-62DA-11cf-AB39-0020AF71E433> DWORD x;", "line 2: unclosed template"},
        {"xof 0303txt 0032\nFrame A {\n", "line 3: unclosed brace"},
        {"xof 0303txt 0032\nFrame A { }\n}", "line 3: unexpected '}'"},
    };
    for (const auto& c : cases) {
        try {
            xtool::TextToBinary(c.text);
            // Reached only when nothing was thrown. ADD_FAILURE does not end the test, so the
            // remaining rows still run.
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(XBinaryWriter, TheToolWritesTheWritersBytes) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("tq-xfile-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string sample = TQ_SOURCE_DIR "/sample/model/tiny_4anim_.x";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the tool opens it.
    std::ofstream(dir / "bad.x") << "xof 0303txt 0032\nFrame {\n";
    const std::string tool = TQTOOL_PATH;
    ASSERT_EQ(std::system((tool + " xfile binary " + sample + " " + (dir / "m.x").string()).c_str()), 0);
    std::ifstream text(sample, std::ios::binary), written(dir / "m.x", std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(text)), {});
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(written)), {});
    EXPECT_EQ(bytes, xtool::TextToBinary(source));
    // Only a non-zero status is asked for here.
    EXPECT_NE(std::system((tool + " xfile binary " + (dir / "bad.x").string() + " " + (dir / "b.x").string() +
                           " 2>/dev/null").c_str()),
              0);
    std::filesystem::remove_all(dir);
}

}  // namespace
