/*
 * Exports one content of a sound archive through COV::ExportWave and checks the wave file it
 * leaves, or what a failed export leaves untouched. The test reads and writes files under the host
 * path, while the calls under test get the Windows form of the same folder. Success is judged from
 * the header fields and sizes, failure from the return value, the kept old file and the absent
 * temporary one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Lib/dx/OV.h"
#include "tests/Lib/dx/SoundFixture.h"

namespace {

using soundtest::CTempFolder;

std::string ReadAll(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads a little-endian value, highest byte first: 44 AC 00 00 gives 44100. Without the cast, a
// byte such as 0xAC would be sign-extended where char is signed and fill the upper bits.
std::uint32_t U32(const std::string& s, size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

std::uint16_t U16(const std::string& s, size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

TEST(ExportWave, TheHeaderDescribesTheWholeDecodedStream) {
    CTempFolder folder;
    // The two contents differ in rate and channels, so exporting the wrong index would show in the
    // format fields.
    soundtest::WriteArchive(folder.Host("wsv.bin"), {soundtest::Sine(22050, 0.2), soundtest::Sine(44100, 0.5, 441, 9000, 2)});
    COV ov;
    ASSERT_EQ(ov.ExportWave(folder.Win("out.wav").c_str(), folder.Win("wsv.bin").c_str(), 1), 0);
    const std::string wav = ReadAll(folder.Host("out.wav"));
    ASSERT_GT(wav.size(), 46u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(U32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    // A format block of 18 bytes ends at 20 + 18 = 38, which puts the data header there and the
    // samples at 46.
    EXPECT_EQ(U32(wav, 16), 18u);
    EXPECT_EQ(U16(wav, 20), 1);
    EXPECT_EQ(U16(wav, 22), 2);
    EXPECT_EQ(U32(wav, 24), 44100u);
    EXPECT_EQ(U32(wav, 28), 44100u * 4);
    EXPECT_EQ(U16(wav, 32), 4);
    EXPECT_EQ(U16(wav, 34), 16);
    EXPECT_EQ(U16(wav, 36), 0);
    EXPECT_EQ(wav.substr(38, 4), "data");
    EXPECT_EQ(U32(wav, 42), wav.size() - 46);
    EXPECT_EQ(wav.size() - 46, 22050u * 4);  // 0.5 s of stereo frames, decoded to the end
    EXPECT_FALSE(std::filesystem::exists(folder.Host("out.wav.tmp")));
}

TEST(ExportWave, AFailedExportLeavesThePreviousFile) {
    CTempFolder folder;
    soundtest::WriteArchive(folder.Host("wsv.bin"), {soundtest::Sine(22050, 6.0, 441, 12000, 2)});
    // The unnamed stream is destroyed at the end of the statement, so the file is written out and
    // closed before the exports.
    std::ofstream(folder.Host("out.wav"), std::ios::binary) << "previous";
    // Damaged pages in the middle of the stream: the decoder fails after writing a part.
    std::string archive = ReadAll(folder.Host("wsv.bin"));
    for (size_t i = archive.size() * 3 / 4; i < archive.size() * 3 / 4 + 64; ++i) archive[i] = static_cast<char>(~archive[i]);
    std::ofstream(folder.Host("bad.bin"), std::ios::binary) << archive;
    COV ov;
    struct Row {
        const char* what;
        std::string archive;
        DWORD index;
    } rows[] = {{"damaged half-way", folder.Win("bad.bin"), 0},
                {"no such content", folder.Win("wsv.bin"), 1},
                {"no such archive", folder.Win("none.bin"), 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ov.ExportWave(folder.Win("out.wav").c_str(), r.archive.c_str(), r.index), -1);
        EXPECT_EQ(ReadAll(folder.Host("out.wav")), "previous");
        EXPECT_FALSE(std::filesystem::exists(folder.Host("out.wav.tmp")));
    }
    // A folder that does not exist is not made here: the export fails and creates nothing.
    EXPECT_EQ(ov.ExportWave(folder.Win("no\\out.wav").c_str(), folder.Win("wsv.bin").c_str(), 0), -1);
    EXPECT_FALSE(std::filesystem::exists(folder.Host("no")));
}

}  // namespace
