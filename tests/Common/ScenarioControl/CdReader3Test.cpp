#include "Common/ScenarioControl/CdReader3.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Lib/app/AppGlobals.h"

#include "Common/ScenarioControl/TableFileKeys.h"
#include "tools/cd3/TableFileWriter.h"

namespace {

// Temp names of this run: several builds may run these tests at the same time.
std::string UniqueSuffix() {
    static const std::string suffix = std::to_string(std::random_device{}());
    return suffix;
}


using tq::cd3::TableFileWriter;
constexpr HRESULT kBadData = static_cast<HRESULT>(0x8007049Cu);

std::vector<std::uint8_t> SampleFile() {
    TableFileWriter w;
    w.AddRecord(1, "abc", 16);
    w.AddRecord(1, "ab", 8);
    w.AddRecord(1, "\x88\x9f", 0);  // a double-byte name sorts after ASCII
    w.AddRecord(2, "sub", 24);
    w.AddRecord(3, "@ret", 8);
    w.AddUnit(13, 2, 0x1234);
    w.AddUnit(4, 0, w.AddData("hello"));
    w.AddUnit(4, 0, 0xFFFFFFFFu);
    w.AddUnit(5, 0, w.AddData32(0xCAFEBABEu));
    return w.Build();
}

TEST(TableFile, LoadsAndLooksUpInEveryTable) {
    const auto bytes = SampleFile();
    CCdReader3Factor f;
    ASSERT_EQ(f.LoadFromMemory(bytes), S_OK);
    EXPECT_EQ(f.GetCodeSize(), 32u);
    EXPECT_EQ(f.GetDataSize(), 9u);
    struct Case { int table; const char* name; int value; };
    const Case cases[] = {
        {1, "ab", 8}, {1, "abc", 16}, {1, "\x88\x9f", 0}, {1, "a", -1}, {1, "abcd", -1}, {1, "", -1},
        {2, "sub", 24}, {2, "ab", -1}, {3, "@ret", 8}, {3, "sub", -1},
    };
    for (const Case& c : cases) {
        const int got = c.table == 1 ? f.FindLabel1(c.name) : c.table == 2 ? f.FindLabel2(c.name) : f.FindLabel3(c.name);
        EXPECT_EQ(got, c.value) << c.table << " " << c.name;
    }
    // "ab" is stored before "abc".
    EXPECT_EQ(f.Record(1, 0).name, "ab");
    EXPECT_EQ(f.Record(1, 1).name, "abc");
}

TEST(TableFile, EmptyTablesLoadAndFindNothing) {
    TableFileWriter w;
    const auto bytes = w.Build();
    CCdReader3Factor f;
    ASSERT_EQ(f.LoadFromMemory(bytes), S_OK);
    EXPECT_EQ(f.FindLabel1("x"), -1);
    EXPECT_EQ(f.FindLabel2(""), -1);
    EXPECT_EQ(f.FindLabel3("x"), -1);
    CCdReader31 c;
    c.Attach(&f);
    EXPECT_EQ(c.GetTag(), 0);  // nothing to read, and nothing read past the end
    EXPECT_EQ(c.NextRecord(), 1);
}

TEST(TableFile, DamageIsRefused) {
    const auto good = SampleFile();
    // Byte offsets into SampleFile: header 0-41, table 1 from 42 (3 records: 8+2, 8+3, 8+2 = 31 bytes).
    struct Case { const char* what; std::size_t at; std::uint8_t x; };
    const Case cases[] = {
        {"header crc", 40, 0x01},
        {"magic blank", 3, 0x20 ^ 0x21},
        {"version", 6, 0x02},
        {"table 1 name byte", 50, 0x10},
        {"crc after table 3", 42 + 31 + 2 + 11 + 2 + 12 + 1, 0x01},
        {"code byte", 42 + 31 + 2 + 11 + 2 + 12 + 2 + 3, 0x40},
        {"last data crc byte", 0, 0x01},
    };
    for (const Case& c : cases) {
        auto bad = good;
        const std::size_t at = c.at ? c.at : bad.size() - 1;
        bad[at] ^= c.x;
        CCdReader3Factor f;
        EXPECT_EQ(f.LoadFromMemory(bad), kBadData) << c.what;
        EXPECT_FALSE(f.IsLoaded()) << c.what;
    }
}

TEST(TableFile, BoundsOfCountsLengthsAndSizes) {
    // A header naming more records than its table can hold, a length running past the table, an
    // odd code size and a truncated file are all refused, never read past.
    auto withHeader = [](std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        const std::uint16_t crc = tq::cd3::Crc16Of(b.data(), 40);
        b[40] = static_cast<std::uint8_t>(crc >> 8);
        b[41] = static_cast<std::uint8_t>(crc);
        return b;
    };
    const auto good = SampleFile();
    CCdReader3Factor f;
    EXPECT_EQ(f.LoadFromMemory(withHeader(good, 8, 1000000)), kBadData);  // count1
    EXPECT_EQ(f.LoadFromMemory(withHeader(good, 32, 33)), kBadData);      // code size not whole units
    EXPECT_EQ(f.LoadFromMemory(withHeader(good, 36, 0xFFFFFFF0u)), kBadData);  // data size beyond limit
    auto longName = good;
    longName[42 + 4] ^= 0x40;  // first record's scrambled length now far past the table
    EXPECT_EQ(f.LoadFromMemory(longName), kBadData);
    auto cut = good;
    cut.resize(cut.size() - 3);
    EXPECT_LT(f.LoadFromMemory(cut), 0);
    EXPECT_NE(f.LoadFromMemory(cut), kBadData);  // a short read, not bad data
    // Sizes within the load limit but beyond the file end the load before the block is allocated.
    constexpr HRESULT kShort = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    EXPECT_EQ(f.LoadFromMemory(withHeader(good, 36, 0x3FFF0000u)), kShort);  // data size
    EXPECT_EQ(f.LoadFromMemory(withHeader(good, 32, 0x3FFF0000u)), kShort);  // code size
    EXPECT_EQ(f.LoadFromMemory(withHeader(good, 12, 0x3FFF0000u)), kShort);  // table 1 size
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(f.LoadFromMemory(good), S_OK);
}

TEST(TableFile, SecondLoadEntryIsNotOffered) {
    CCdReader3Factor f;
    ASSERT_EQ(f.LoadFromMemory(SampleFile()), S_OK);
    EXPECT_EQ(f.Load(static_cast<const void*>(nullptr)), E_NOTIMPL);
    EXPECT_FALSE(f.IsLoaded());
}

TEST(TableCursor, WalksSeeksAndReads) {
    CCdReader3Factor f;
    ASSERT_EQ(f.LoadFromMemory(SampleFile()), S_OK);
    CCdReader31 c;
    c.Attach(&f);
    EXPECT_EQ(c.GetTag(), 13);
    EXPECT_EQ(c.GetWord(1), 2);
    EXPECT_EQ(c.GetWord(2), 0x1234);
    EXPECT_EQ(c.GetWord(3), 0);
    EXPECT_EQ(c.GetDword(1), 0x1234u);
    // Every unit once, then back at the start.
    int units = 1;
    while (c.NextRecord() == 0) ++units;
    EXPECT_EQ(units, 4);
    EXPECT_EQ(c.GetOffset(), 0u);

    c.Seek(8);
    ASSERT_TRUE(c.SeekToValue());
    char text[8];
    c.ReadNextBytes(text, 5, 0);
    EXPECT_STREQ(text, "hello");
    c.Seek(16);  // value 0xFFFFFFFF: no data, read pointer unchanged
    const BYTE* before = c.ReadPointer();
    EXPECT_FALSE(c.SeekToValue());
    EXPECT_EQ(c.ReadPointer(), before);
    c.Seek(24);
    c.GetDataPointer();
    EXPECT_EQ(c.ReadNext(), 0xCAFEBABEu);
    EXPECT_EQ(c.DataLeft(), 0u);
    EXPECT_EQ(c.ReadNext(), 0u);  // past the end reads zeros

    c.Seek(33);  // beyond the code size
    EXPECT_EQ(c.GetOffset(), 0u);
    c.Seek(32);  // equal: just past the last unit, and reading there is safe
    EXPECT_EQ(c.GetOffset(), 32u);
    EXPECT_EQ(c.GetTag(), 0);
    EXPECT_EQ(c.NextRecord(), 1);
    EXPECT_EQ(c.GetOffset(), 0u);

    EXPECT_TRUE(c.GoToLabel1("abc"));
    EXPECT_EQ(c.GetOffset(), 16u);
    EXPECT_FALSE(c.GoToLabel2("abc"));
    EXPECT_EQ(c.GetOffset(), 16u);
    EXPECT_TRUE(c.GoToLabel3("@ret"));
    EXPECT_EQ(c.GetOffset(), 8u);
    EXPECT_EQ(c.Detach(), &f);
    EXPECT_EQ(c.GetTag(), 0);
}

TEST(TableCursor, ChunksAndXorStrings) {
    TableFileWriter w;
    std::string body;
    body += std::string("\x03\x00\x00\x00", 4) + "xyz";
    body += std::string("\x00\x00\x00\x00", 4);
    body += std::string("\xFF\x00\x00\x00", 4);
    w.AddUnit(1, 0, w.AddData(body));
    CCdReader3Factor f;
    ASSERT_EQ(f.LoadFromMemory(w.Build()), S_OK);
    CCdReader31 c;
    c.Attach(&f);
    c.GetDataPointer();
    DWORD n = 99;
    const BYTE* p = c.ReadChunk(&n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 3), "xyz");
    EXPECT_EQ(c.ReadChunk(&n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(c.ReadChunk(&n), nullptr);  // 255 bytes announced, 0 left: refused
    EXPECT_EQ(n, 0u);

    const BYTE scrambled[] = {'a' ^ 0x11, 'b' ^ 0x11};
    const BYTE* r = scrambled;
    char out[3];
    CdReadXorString(r, out, 2, 0x11);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(r, scrambled + 2);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

std::string WindowsPath(const fs::path& p) {
    std::string s = p.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

TEST(TableFileOnDisk, LoadClosesTheHandleOnlyOnSuccess) {
    const fs::path dir = fs::temp_directory_path() / ("tq-cd3-" + UniqueSuffix());
    fs::create_directories(dir / "arc");
    const auto good = SampleFile();
    auto bad = good;
    bad.back() ^= 1;
    std::ofstream(dir / "good.cd3", std::ios::binary).write(reinterpret_cast<const char*>(good.data()), good.size());
    std::ofstream(dir / "bad.cd3", std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), bad.size());
    std::ofstream(dir / "arc" / "t.cd3", std::ios::binary).write(reinterpret_cast<const char*>(good.data()), good.size());

    HANDLE h = CreateFileA(WindowsPath(dir / "good.cd3").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CCdReader3Factor f;
    EXPECT_EQ(f.Load(h, 0), S_OK);
    EXPECT_EQ(f.FindLabel2("sub"), 24);
    EXPECT_FALSE(CloseHandle(h));  // already closed by the load

    h = CreateFileA(WindowsPath(dir / "bad.cd3").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(f.Load(h, 0), kBadData);
    EXPECT_TRUE(CloseHandle(h));  // left open for the caller

    // An archive's content as a loose file in the folder named after the archive.
    const std::string saved = g_DataFolder;
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", WindowsPath(dir).c_str());
    CCdReader3Factor viaArchive;
    EXPECT_EQ(LoadArchiveEntry(viaArchive, "t.cd3", "arc.arc"), S_OK);
    EXPECT_EQ(viaArchive.FindLabel1("abc"), 16);
    EXPECT_LT(LoadArchiveEntry(viaArchive, "missing.cd3", "arc.arc"), 0);
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", saved.c_str());
    fs::remove_all(dir);
}

}  // namespace
