// A binary definition file by hand: Skin "a" { Color 0x10; } and the end record. Every group is
// closed by its CRC; token texts are stored XOR 0x6B; each statement starts with the tag "DATA".
#include <gtest/gtest.h>

#include <unistd.h>

#include "Lib/user/DefinitionFile.h"
#include "tests/formats/ByteImage.h"
#include "tools/dtfa/DtfaWriter.h"

namespace {

constexpr std::uint8_t kTextKey = 0x6B;

void Token(fmt::Image& d, std::uint32_t type, const std::string& text) {
    d.U16(0).U16(static_cast<std::uint16_t>(text.size())).U32(type).Crc();  // reserved, length, type
    d.Scrambled(text, kTextKey).Crc();                                        // text
}

fmt::Image DtfaImage() {
    fmt::Image d;
    d.Tag("DTFA").U32(0x00020000).Crc();        //  0 header: magic, version
    d.Tag("DATA").U32(1).U16(2).Crc();          // 10 statement: tag, kind 1 '{', 2 tokens
    Token(d, 0, "Skin");                        //    identifier
    Token(d, 1, "a");                           //    string
    d.Tag("DATA").U32(0).U16(2).Crc();          //    kind 0 ';'
    Token(d, 0, "Color");
    Token(d, 2, "0x10");                        //    number
    d.Tag("DATA").U32(2).U16(0).Crc();          //    kind 2 '}'
    d.Tag("DATA").U32(3).U16(0).Crc();          //    kind 3: end of data
    return d;
}

struct SSeen {
    std::vector<std::string> lines;  // "kind:text/type text/type ..."
};

HRESULT Collect(DWORD kind, DefTokens tokens, void* user) {
    std::string line = std::to_string(kind) + ":";
    for (const DefToken& t : tokens) line += std::string(t.text) + "/" + std::to_string(t.type) + " ";
    static_cast<SSeen*>(user)->lines.push_back(line);
    return S_OK;
}

TEST(DtfaImage, TheReaderReadsEveryStatementAndTheWriterWritesTheSameBytes) {
    const fmt::Image image = DtfaImage();
    const auto path = std::filesystem::temp_directory_path() / ("tq-dtfa-image-" + std::to_string(getpid()) + ".bin");
    fmt::WriteFile(path, image.Data());
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SSeen seen;
    EXPECT_EQ(ReadDefinitionStatements(file, static_cast<DWORD>(image.Size()), TRUE, &Collect, nullptr, &seen), S_OK);
    CloseHandle(file);
    std::filesystem::remove(path);
    const std::vector<std::string> expected = {"1:Skin/0 a/1 ", "0:Color/0 0x10/2 ", "2:", "3:"};
    EXPECT_EQ(seen.lines, expected);

    const std::vector<SDtfaStatement> statements = {
        {1, {{0, "Skin"}, {1, "a"}}}, {0, {{0, "Color"}, {2, "0x10"}}}, {2, {}}};
    std::vector<BYTE> written;
    ASSERT_TRUE(WriteDtfa(statements, &written));
    EXPECT_EQ(written, image.Data()) << fmt::FirstDifference(written, image.Data());
}

}  // namespace
