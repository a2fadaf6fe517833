// The older table readers and the word-list reader on one hand-written byte image per format, on
// files of the tools' writer, and on damaged files.
#include "Common/ScenarioControl/CdReaderOld.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "Common/ScenarioControl/TableFileFormat.h"
#include "Common/ScenarioControl/TableFileKeys.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/Crc16.h"
#include "Platform/win32/PathMap.h"
#include "tools/cd3/OlderTableWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr HRESULT kBadData = static_cast<HRESULT>(0x8007049Cu);

// Writes the low byte first whatever the host's byte order: 16 becomes 10 00 00 00.
void U32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void U16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// A unit takes 8 bytes, so code offsets and code sizes in these images are multiples of 8.
void Unit(Bytes& b, std::uint16_t tag, std::uint16_t word, std::uint32_t value) {
    U16(b, tag);
    U16(b, word);
    U32(b, value);
}
// The CRC of b[from..], high byte first.
void Crc(Bytes& b, std::size_t from) {
    // With from equal to the size this is the CRC over no bytes, which V3Image uses for its empty
    // table.
    const WORD crc = Crc16Update(b.data() + from, static_cast<DWORD>(b.size() - from), nullptr);
    b.push_back(static_cast<std::uint8_t>(crc >> 8));
    b.push_back(static_cast<std::uint8_t>(crc));
}
// The span only borrows the bytes, so the vector must outlive the call; the tests pass named
// vectors.
std::span<const BYTE> Span(const Bytes& b) { return {b.data(), b.size()}; }

// Entry table {8, 0}, two units, four data bytes.
Bytes CrcImage() {
    Bytes b;
    // The header holds the byte sizes of the entry table, code and data. With a 2-byte CRC after
    // each block, the entries start at 14, the code at 24 and the data at 42.
    U32(b, 8);
    U32(b, 16);
    U32(b, 4);
    Crc(b, 0);
    std::size_t at = b.size();
    // The entries are in reverse order of the units, so a reader that took the entry number for
    // the unit number would land on the wrong tag.
    U32(b, 8);
    U32(b, 0);
    Crc(b, at);
    at = b.size();
    Unit(b, 7, 1, 0);
    Unit(b, 9, 2, 0xFFFFFFFFu);
    Crc(b, at);
    at = b.size();
    U32(b, 0x01020304u);
    Crc(b, at);
    return b;
}

TEST(OlderTableReaders, CrcGenerationByHand) {
    const Bytes image = CrcImage();
    CCdReader1CRC r;
    ASSERT_EQ(r.LoadFromMemory(Span(image)), S_OK);
    EXPECT_EQ(r.GetEntryCount(), 2u);
    EXPECT_EQ(r.GetCodeSize(), 16u);
    // Entry 0 holds 8, the offset of the second unit, hence tag 9 and a value without data. Entry
    // 1 holds 0 and reaches tag 7, whose value 0 points at the start of the data.
    ASSERT_TRUE(r.GoToEntry(0));
    EXPECT_EQ(r.GetOffset(), 8u);
    EXPECT_EQ(r.GetTag(), 9);
    EXPECT_EQ(r.GetWord(1), 2);
    EXPECT_FALSE(r.SeekToValue()) << "0xFFFFFFFF is no data";
    ASSERT_TRUE(r.GoToEntry(1));
    EXPECT_EQ(r.GetTag(), 7);
    ASSERT_TRUE(r.SeekToValue());
    EXPECT_EQ(r.ReadNext(), 0x01020304u);
    EXPECT_EQ(r.ReadNext(), 0u) << "past the data block";
    EXPECT_FALSE(r.GoToEntry(2));
    r.Seek(17);
    EXPECT_EQ(r.GetOffset(), 0u) << "beyond the code size goes to the start";
    r.Seek(16);
    EXPECT_EQ(r.GetTag(), 0) << "past the last unit reads zeros";

    // Empty blocks carry no CRC: a header of zeros alone is a whole file.
    Bytes empty;
    U32(empty, 0);
    U32(empty, 0);
    U32(empty, 0);
    Crc(empty, 0);
    EXPECT_EQ(r.LoadFromMemory(Span(empty)), S_OK);
    EXPECT_EQ(r.GetEntryCount(), 0u);

    // An entry that points outside the code block is not followed.
    Bytes wild = image;
    wild[14] = 16;  // entry 0 = 16 = the code size
    // The entry table's CRC is renewed over bytes 14 to 21, so the file still loads and the bad
    // offset is met only in GoToEntry.
    const WORD crc = Crc16Update(wild.data() + 14, 8, nullptr);
    wild[22] = static_cast<std::uint8_t>(crc >> 8);
    wild[23] = static_cast<std::uint8_t>(crc);
    ASSERT_EQ(r.LoadFromMemory(Span(wild)), S_OK);
    EXPECT_FALSE(r.GoToEntry(0));
}

TEST(OlderTableReaders, PlainGenerationByHand) {
    Bytes b;
    // This format has no CRCs, so damage shows only through sizes and lengths. The header gives 21
    // table bytes, 2 records, 8 code bytes and 6 data bytes, and table 1 starts at 16.
    U32(b, 8 + 2 + 8 + 3);
    U32(b, 2);
    U32(b, 8);
    U32(b, 6);
    U32(b, 40);
    U32(b, 2);
    b.insert(b.end(), {'a', 'b'});
    U32(b, 41);
    U32(b, 3);
    b.insert(b.end(), {'x', 'y', 'z'});
    Unit(b, 5, 0, 0);
    U32(b, 3);
    b.insert(b.end(), {'h' ^ 0x11, 'i' ^ 0x11});
    CCdReader2 r;
    ASSERT_EQ(r.LoadFromMemory(Span(b)), S_OK);
    ASSERT_EQ(r.GetRecordCount(1), 2u);
    EXPECT_EQ(r.GetRecord(1, 0).name, "ab");
    EXPECT_EQ(r.GetRecord(1, 1).value, 41u);
    EXPECT_EQ(r.GetRecord(1, 1).name, "xyz");
    EXPECT_EQ(r.GetRecordCount(2), 0u);
    ASSERT_TRUE(r.SeekToValue());
    // The stored length says 3 but only 2 bytes follow: refused, nothing consumed.
    char text[8];
    // The buffer has room for the announced 3 characters, so the refusal can only come from the
    // data running out. All 6 bytes, the 4 of the length and the 2 of text, stay unread.
    DWORD size = sizeof text;
    EXPECT_EQ(r.ReadString(text, &size, 0x11), kBadData);
    EXPECT_EQ(r.DataLeft(), 6u);

    // A record whose length runs past its table is refused; the block is freed.
    Bytes bad = b;
    // Byte 20 is the first record's length. With 9 that record takes 17 of the 21 table bytes, and
    // the 4 left cannot hold the second record's 8 bytes of value and length.
    bad[16 + 4] = 9;
    EXPECT_EQ(r.LoadFromMemory(Span(bad)), kBadData);
    EXPECT_FALSE(r.IsLoaded());
    bad = b;
    bad.pop_back();
    EXPECT_TRUE(FAILED(r.LoadFromMemory(Span(bad)))) << "short file";
}

// "VTQ " with table 1 {"go" = 8}, table 2 empty, one word-list unit, its record and a string.
Bytes V3Image(std::uint16_t tag = 1) {
    using namespace tq::cdkeys;
    Bytes b;
    b.insert(b.end(), {'V', 'T', 'Q', ' '});
    U32(b, 0x00010000u);
    U32(b, 1);
    U32(b, 10);
    U32(b, 0);
    U32(b, 0);
    U32(b, 8);
    // 35 bytes: 12 for the head of the word record, 4 + 3 and 4 + 6 for its two words, 4 + 2 for
    // the string behind it.
    const std::uint32_t dataSize = 12 + 4 + 3 + 4 + 6 + 4 + 2;
    U32(b, dataSize);
    Crc(b, 0);
    // Table 1: the CRC covers the plain record.
    Bytes plain;
    U32(plain, 8);
    U32(plain, 2);
    plain.insert(plain.end(), {'g', 'o'});
    // In the file the value stays plain, while the length and the name bytes are XORed with
    // different keys. A reader has to undo both before it checks the CRC.
    U32(b, 8);
    U32(b, 2 ^ kTableLengthKey);
    b.push_back('g' ^ kTableByteKey);
    b.push_back('o' ^ kTableByteKey);
    const WORD crc = Crc16Update(plain.data(), static_cast<DWORD>(plain.size()), nullptr);
    b.push_back(static_cast<std::uint8_t>(crc >> 8));
    b.push_back(static_cast<std::uint8_t>(crc));
    // Unlike the format of CrcImage, an empty table here is still followed by its two CRC bytes.
    Crc(b, b.size());  // table 2 is empty
    std::size_t at = b.size();
    // The tag decides what ReadWords does with the unit: 1 reads the record, 0 and 3 succeed with
    // no words, and 4 is refused.
    Unit(b, tag, 0, 0);
    Crc(b, at);
    at = b.size();
    U32(b, 77);
    U32(b, 0xDEADBEEFu);  // skipped
    U32(b, 2);
    U32(b, 3 ^ tq::cdformat::older::kWordLengthKey);
    // The cast to an unsigned byte comes before the XOR because char may be signed and '\x8C'
    // would then be negative.
    for (char c : {'\x8C', '\x95', 'A'}) b.push_back(static_cast<std::uint8_t>(c) ^ kTableByteKey);
    U32(b, 6 ^ tq::cdformat::older::kWordLengthKey);
    for (char c : {'s', 'w', 'o', 'r', 'd', 's'}) b.push_back(static_cast<std::uint8_t>(c) ^ kTableByteKey);
    // This length is stored plain, unlike the word lengths above; only the text is XORed.
    U32(b, 2);
    b.push_back('o' ^ kTableByteKey);
    b.push_back('k' ^ kTableByteKey);
    Crc(b, at);
    return b;
}

TEST(OlderTableReaders, ThirdGenerationAndWordListByHand) {
    const Bytes image = V3Image();
    CBattleWordReader r;
    ASSERT_EQ(r.LoadFromMemory(Span(image)), S_OK);
    ASSERT_EQ(r.GetRecordCount(1), 1u);
    EXPECT_EQ(r.GetRecord(1, 0).name, "go");
    EXPECT_EQ(r.GetRecord(1, 0).value, 8u);
    SBattleWordList words;
    ASSERT_EQ(r.ReadWords(&words), S_OK);
    EXPECT_EQ(words.value, 77u);
    ASSERT_EQ(words.count, 2u);
    EXPECT_STREQ(words.words[0], "\x8C\x95" "A");
    EXPECT_STREQ(words.words[1], "swords");
    EXPECT_EQ(words.words[2][0], 0) << "the unused slot is cleared";
    EXPECT_EQ(r.ReadPointer(), r.GetDataStart()) << "the read pointer is restored";

    // The string behind the record: a buffer too small gets the size it needs.
    r.SetReadPointer(r.GetDataStart() + 12 + 7 + 10);
    char small[2];
    // The size goes in as the buffer's capacity and comes back as the need: "ok" plus the
    // terminator is 3. The failed call consumes nothing, so the second one reads the same string
    // with the updated size and no new positioning.
    DWORD size = sizeof small;
    EXPECT_EQ(r.ReadString(small, &size, tq::cdkeys::kTableByteKey), E_INVALIDARG);
    EXPECT_EQ(size, 3u);
    char text[3];
    ASSERT_EQ(r.ReadString(text, &size, tq::cdkeys::kTableByteKey), S_OK);
    EXPECT_STREQ(text, "ok");
    EXPECT_EQ(r.DataLeft(), 0u);

    for (std::uint16_t tag : {0, 3}) {
        const Bytes none = V3Image(tag);
        ASSERT_EQ(r.LoadFromMemory(Span(none)), S_OK);
        ASSERT_EQ(r.ReadWords(&words), S_OK) << tag;
        EXPECT_EQ(words.count, 0u);
    }
    const Bytes other = V3Image(4);
    ASSERT_EQ(r.LoadFromMemory(Span(other)), S_OK);
    EXPECT_EQ(r.ReadWords(&words), E_INVALIDARG);

    // A damaged header, magic, table or data CRC refuses the whole file.
    for (std::size_t at : {std::size_t{3}, std::size_t{9}, std::size_t{34 + 8}, image.size() - 3}) {
        // Offset 3 is the blank of the magic, 9 lies in the count of table 1, 42 is the first name
        // byte, and the last one is the final data byte, just ahead of its CRC.
        Bytes bad = image;
        bad[at] ^= 0x40;
        EXPECT_EQ(r.LoadFromMemory(Span(bad)), kBadData) << at;
        EXPECT_FALSE(r.IsLoaded());
    }
    EXPECT_EQ(r.Load(static_cast<const void*>(nullptr)), E_NOTIMPL);
}

TEST(OlderTableReaders, WriterFilesReadBackThroughHandles) {
    using namespace tq::cd3;
    const std::string record = BuildWordRecord(5, {"剣", "盾", "弓", "槍"});
    const std::string longWord = BuildWordRecord(6, {std::string(45, 'x')});
    // The names go in unsorted to show that the writer orders them. The second unit's value is the
    // size of the first record, because the record with the long word follows it directly in the
    // data.
    const Bytes v3 = BuildV3TableFile({{"zeta", 16}, {"alpha", 0}}, {{"call", 8}},
                                      {{2, 0, 0}, {1, 0, static_cast<std::uint32_t>(record.size())}}, record + longWord);
    const Bytes plain = BuildPlainTableFile({{"one", 1}}, {{4, 0, 0}}, "data");
    const Bytes crc = BuildCrcTableFile({0}, {{4, 1, 2}}, "");
    const auto dir = std::filesystem::temp_directory_path() / ("tq-older-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, const Bytes& bytes) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when its path is returned.
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
        return tqwin::ToWindowsPath((dir / name).string());
    };
    auto open = [](const std::string& path) {
        return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    const std::string v3Path = write("v3.cd3", v3), plainPath = write("plain.cd3", plain), crcPath = write("crc.cd3", crc);

    CParamAccess access;
    ASSERT_EQ(access.LoadWithCompanion(open(v3Path), open(plainPath)), S_OK);
    EXPECT_TRUE(access.HasCompanion());
    EXPECT_EQ(access.GetRecord(1, 0).name, "alpha") << "sorted as the reader searches";
    EXPECT_EQ(access.GetRecord(2, 0).name, "call");
    EXPECT_EQ(access.Companion().GetRecord(1, 0).name, "one");
    // Loading again without a companion succeeds and also drops the one from the load before.
    ASSERT_EQ(access.LoadWithCompanion(open(v3Path), INVALID_HANDLE_VALUE), S_OK);
    EXPECT_FALSE(access.HasCompanion());

    // Four words stored: three are kept; a word of 45 bytes is refused.
    CBattleWordReader words;
    ASSERT_EQ(words.Load(open(v3Path), 0), S_OK);
    SBattleWordList list;
    ASSERT_EQ(words.ReadWords(&list), S_OK);
    EXPECT_EQ(list.count, 3u);
    EXPECT_STREQ(list.words[2], "弓");
    // Offset 8 is the second unit, the one with the 45-byte word. The list still holds 3 words
    // from the read before, so the zero count shows that a failed read clears it.
    words.Seek(8);
    EXPECT_EQ(words.ReadWords(&list), E_INVALIDARG);
    EXPECT_EQ(list.count, 0u);

    CCdReader1CRC crcFile;
    HANDLE h = open(crcPath);
    ASSERT_EQ(crcFile.Load(h, 0), S_OK);
    ASSERT_TRUE(crcFile.GoToEntry(0));
    EXPECT_EQ(crcFile.GetWord(1), 1);
    // The wrong generation is refused and the handle stays open for the caller.
    CCdReader3 wrong;
    h = open(crcPath);
    // The handle must still be valid after the failed load, which the successful CloseHandle below
    // proves.
    EXPECT_TRUE(FAILED(wrong.Load(h, 0)));
    EXPECT_TRUE(CloseHandle(h));
    std::filesystem::remove_all(dir);
}

TEST(OlderTableReaders, ArgumentsOfTheOlderParamClasses) {
    using namespace tq::cd3;
    // Two leading bytes put the text at offset 2, so a reader that ignored the argument's offset
    // would return the wrong string.
    std::string data = "\x01\x02";
    std::string text = "引数";
    for (char& c : text) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ tq::cdkeys::kTableByteKey);
    const std::uint32_t at = static_cast<std::uint32_t>(data.size());
    data += text;
    // The first unit is the command and its arguments follow, one unit each. An integer sits in
    // the value itself; a string has its byte length in the word and its data offset in the value,
    // with no terminator stored.
    const Bytes file = BuildV3TableFile({}, {},
                                        {{40, 3, 0},
                                         {tq::cdformat::kArgInt, 0, static_cast<std::uint32_t>(-5)},
                                         {tq::cdformat::kArgString, static_cast<std::uint16_t>(text.size()), at},
                                         {tq::cdformat::kArgVariable, 12, 0}},
                                        data);
    CParamAccess access;
    ASSERT_EQ(access.LoadFromMemory(Span(file)), S_OK);
    CParamCtrl args(access);
    // Starts from the command at offset 0 and leaves the cursor on the last argument: 3 units of 8
    // bytes give the offset 24 checked below.
    ASSERT_EQ(args.Setup(3), S_OK);
    EXPECT_EQ(args.Count(), 3u);
    EXPECT_EQ(args.GetInt(0), -5);
    EXPECT_STREQ(args.GetString(1), "引数");
    EXPECT_EQ(args.GetType(2), static_cast<DWORD>(kParamVariable));
    EXPECT_EQ(access.GetOffset(), 24u);
    // Setup moved the cursor, so it has to go back to the command first. From there a fourth
    // argument would start at 32, which is the end of the 32-byte code block.
    access.Seek(0);
    EXPECT_EQ(args.Setup(4), kBadData) << "the list would run past the code block";
}

}  // namespace
