/*
 * Tests a table of ruby entries in memory and as a saved chunk, then the two functions that turn
 * font size and colour codes into values. The fixture gives its tests a scratch folder and the
 * file helpers through which a table goes out with Save and comes back with Load. An entry with a
 * base count of 0 is a marker: Merge lets it delete entries from the target, while DeleteById and
 * Shift leave it alone. Entries reach the file only after Commit, so tests that save call Add,
 * Commit and Save in that order.
 */
#include "Common/TextControl/TextInfoBuffers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "tools/boottables/ScopedDataFolder.h"

namespace {

// Builds the text form the table stores: two zero bytes, the length as a 16-bit value with the low
// byte first, then the characters. "ab" becomes 0, 0, 2, 0, 'a', 'b'.
std::vector<BYTE> Record(const std::string& text) {
    std::vector<BYTE> r = {0, 0, static_cast<BYTE>(text.size()), static_cast<BYTE>(text.size() >> 8)};
    r.insert(r.end(), text.begin(), text.end());
    return r;
}

// Undoes Record by dropping its 4 leading bytes. Markers have no text at all, so anything shorter
// than 4 bytes gives an empty string.
std::string Text(const STextRubyEntry& e) {
    return e.text.size() < 4 ? std::string() : std::string(e.text.begin() + 4, e.text.end());
}

class RubyTable : public ::testing::Test {
protected:
    void SetUp() override { SetTraceOutputHook([](DWORD, const char*) { return 0; }); }
    void TearDown() override { SetTraceOutputHook(nullptr); }

    // A file of the folder, opened for reading and writing.
    HANDLE Open(const char* name, bool create) {
        const std::string path = (folder_.Path() / name).string();
        // The share mode of 0 keeps the file exclusive while the handle is open, so a test must
        // close it before reading the same file back with Bytes.
        return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    std::vector<BYTE> Bytes(const char* name) {
        std::ifstream in(folder_.Path() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Put(const char* name, const std::vector<BYTE>& bytes) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and LoadBytes can then open it exclusively. Opening also truncates, which lets
        // many loads reuse one name.
        std::ofstream(folder_.Path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    HRESULT LoadBytes(const std::vector<BYTE>& bytes, CTextRubyInfoBuffer* table) {
        Put("in.bin", bytes);
        HANDLE f = Open("in.bin", false);
        const HRESULT hr = table->Load(f, nullptr);
        CloseHandle(f);
        return hr;
    }
    tq::boot::ScopedDataFolder folder_;
};

TEST_F(RubyTable, MergeDeleteAndShift) {
    CTextRubyInfoBuffer table, source;
    for (std::uint32_t id : {5u, 6u, 7u}) ASSERT_EQ(table.Add(id, 1, 0, 1, 0, Record("x")), S_OK);
    ASSERT_EQ(source.Add(0, 0, 0, 0, 0, {}), S_OK);  // a marker of id 0 clears the target
    ASSERT_EQ(source.Add(5, 0, 2, 2, 1, Record("ab")), S_OK);
    ASSERT_EQ(table.Merge(source, 4, 7), S_OK);
    ASSERT_EQ(table.Entries().size(), 2u);
    EXPECT_EQ(table.Entries()[0].baseCount, 0);
    EXPECT_EQ(table.Entries()[0].line, 4);
    EXPECT_EQ(table.Entries()[1].id, 5u);
    EXPECT_EQ(table.Entries()[1].line, 4);
    EXPECT_EQ(table.Entries()[1].column, 9);
    EXPECT_EQ(Text(table.Entries()[1]), "ab");

    // DeleteById keeps the markers of that id.
    CTextRubyInfoBuffer t;
    ASSERT_EQ(t.Add(5, 0, 0, 1, 0, Record("a")), S_OK);
    ASSERT_EQ(t.Add(5, 0, 0, 0, 0, {}), S_OK);
    ASSERT_EQ(t.Add(6, 2, 3, 1, 0, Record("b")), S_OK);
    // Id 0 matches nothing here, so all three entries stay; it is a wildcard only as a marker in
    // Merge.
    t.DeleteById(0);
    EXPECT_EQ(t.Entries().size(), 3u);
    t.DeleteById(5);
    ASSERT_EQ(t.Entries().size(), 2u);
    EXPECT_EQ(t.Entries()[0].baseCount, 0);
    t.Shift(10, 4);
    EXPECT_EQ(t.Entries()[0].line, 0);  // markers do not move
    EXPECT_EQ(t.Entries()[1].line, 12);
    EXPECT_EQ(t.Entries()[1].column, 3);  // only line-0 entries take the columns

    // A marker with an id deletes only that id from the target.
    CTextRubyInfoBuffer target, ids;
    ASSERT_EQ(target.Add(6, 1, 0, 1, 0, Record("c")), S_OK);
    ASSERT_EQ(target.Add(8, 1, 1, 1, 0, Record("d")), S_OK);
    ASSERT_EQ(ids.Add(6, 0, 0, 0, 0, {}), S_OK);
    ASSERT_EQ(target.Merge(ids, 0, 0), S_OK);
    ASSERT_EQ(target.Entries().size(), 2u);
    // Id 6 is gone and id 8 has moved to the front; the second entry is the merged marker itself.
    EXPECT_EQ(target.Entries()[0].id, 8u);

    EXPECT_EQ(t.Assign(t), E_INVALIDARG);
    EXPECT_EQ(t.Add(1, 0, 0, 2, 0, {}), E_INVALIDARG);  // a base without text
    CTextRubyInfoBuffer copy;
    ASSERT_EQ(copy.Assign(target), S_OK);
    // The entries of the target were never committed, yet Assign takes them over.
    EXPECT_EQ(copy.Entries().size(), 2u);
}

// The chunk byte for byte: header with its CRC, then each committed entry with its own.
TEST_F(RubyTable, ChunkByHandAndRoundTrip) {
    CTextRubyInfoBuffer table;
    ASSERT_EQ(table.Add(99, 0, 1, 2, 3, Record("ab")), S_OK);
    table.Commit();
    ASSERT_EQ(table.Add(7, 1, 0, 1, 0, Record("zz")), S_OK);  // not committed: not saved
    ASSERT_EQ(table.Add(8, 2, 0, 1, 0, Record("yy")), S_OK);
    EXPECT_EQ(table.CountCommitted(), 1u);
    HANDLE f = Open("ruby.bin", true);
    DWORD written = 0;
    ASSERT_EQ(table.Save(f, &written), S_OK);
    CloseHandle(f);
    const std::vector<BYTE> bytes = Bytes("ruby.bin");
    const std::vector<BYTE> head = {'R', 'U', 'B', 'Y', 1, 0, 0, 0};
    const std::vector<BYTE> entry = {0, 0, 1, 0, 2, 0, 3, 0, 99, 0, 0, 0, 0, 0, 2, 0, 'a', 'b'};
    std::vector<BYTE> expect = head;
    const WORD hc = Crc16Update(head.data(), 8, nullptr);
    // The CRC is stored high byte first, unlike the other numbers in the chunk.
    expect.push_back(static_cast<BYTE>(hc >> 8));
    expect.push_back(static_cast<BYTE>(hc));
    expect.insert(expect.end(), entry.begin(), entry.end());
    const WORD ec = Crc16Update(entry.data(), static_cast<DWORD>(entry.size()), nullptr);
    expect.push_back(static_cast<BYTE>(ec >> 8));
    expect.push_back(static_cast<BYTE>(ec));
    EXPECT_EQ(bytes, expect);
    EXPECT_EQ(written, expect.size());

    CTextRubyInfoBuffer loaded;
    ASSERT_EQ(LoadBytes(bytes, &loaded), S_OK);
    ASSERT_EQ(loaded.Entries().size(), 1u);
    const STextRubyEntry& e = loaded.Entries()[0];
    EXPECT_EQ(e.id, 99u);
    EXPECT_EQ(e.column, 1);
    EXPECT_EQ(e.baseCount, 2);
    EXPECT_EQ(e.mode, 3);
    EXPECT_EQ(Text(e), "ab");
    // Loaded entries count as committed without a call to Commit.
    EXPECT_EQ(e.committed, 1);

    // A marker travels with 4 zero bytes of text.
    CTextRubyInfoBuffer markers;
    ASSERT_EQ(markers.Add(3, 0, 0, 0, 0, {}), S_OK);
    markers.Commit();
    f = Open("marker.bin", true);
    ASSERT_EQ(markers.Save(f, nullptr), S_OK);
    CloseHandle(f);
    // The header is 8 bytes plus a 2-byte CRC; the entry is 12 bytes of fields, 4 of empty text
    // record and 2 of CRC.
    EXPECT_EQ(Bytes("marker.bin").size(), 10u + 18u);
    CTextRubyInfoBuffer back;
    ASSERT_EQ(LoadBytes(Bytes("marker.bin"), &back), S_OK);
    ASSERT_EQ(back.Entries().size(), 1u);
    EXPECT_EQ(back.Entries()[0].baseCount, 0);
    EXPECT_TRUE(back.Entries()[0].text.empty());
}

TEST_F(RubyTable, DamageIsDetected) {
    CTextRubyInfoBuffer table;
    ASSERT_EQ(table.Add(1, 0, 0, 1, 0, Record("abc")), S_OK);
    ASSERT_EQ(table.Add(2, 1, 0, 1, 0, Record("de")), S_OK);
    table.Commit();
    HANDLE f = Open("good.bin", true);
    ASSERT_EQ(table.Save(f, nullptr), S_OK);
    CloseHandle(f);
    const std::vector<BYTE> good = Bytes("good.bin");

    // Every bit of every byte flipped: refused, never read past the chunk.
    for (size_t i = 0; i < good.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<BYTE> bad = good;
            bad[i] ^= static_cast<BYTE>(1 << bit);
            CTextRubyInfoBuffer t;
            EXPECT_TRUE(FAILED(LoadBytes(bad, &t))) << i << ":" << bit;
        }
    }
    // Entries read before the damage stay.
    std::vector<BYTE> second = good;
    // The last byte belongs to the CRC of the second entry, so the first entry still checks out
    // and is kept although Load fails.
    second.back() ^= 1;
    CTextRubyInfoBuffer partial;
    EXPECT_EQ(LoadBytes(second, &partial), kHrBadData);
    EXPECT_EQ(partial.Entries().size(), 1u);

    // A count the file cannot hold is refused at once; so is a text over 1024 bytes.
    std::vector<BYTE> head = {'R', 'U', 'B', 'Y', 0xFF, 0xFF, 0xFF, 0x0F};
    const WORD hc = Crc16Update(head.data(), 8, nullptr);
    head.push_back(static_cast<BYTE>(hc >> 8));
    head.push_back(static_cast<BYTE>(hc));
    CTextRubyInfoBuffer huge;
    EXPECT_EQ(LoadBytes(head, &huge), kHrBadData);
    std::vector<BYTE> longText = {'R', 'U', 'B', 'Y', 1, 0, 0, 0};
    const WORD lc = Crc16Update(longText.data(), 8, nullptr);
    longText.push_back(static_cast<BYTE>(lc >> 8));
    longText.push_back(static_cast<BYTE>(lc));
    const std::vector<BYTE> fields = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x01, 0x04};  // 1025 bytes
    longText.insert(longText.end(), fields.begin(), fields.end());
    // Adds the 1025 text bytes and 2 more in the place of the CRC, so the file is not too short
    // for the length it states.
    longText.resize(longText.size() + 1025 + 2, 'x');
    CTextRubyInfoBuffer tooLong;
    EXPECT_EQ(LoadBytes(longText, &tooLong), kHrBadData);
    CTextRubyInfoBuffer empty;
    EXPECT_TRUE(FAILED(LoadBytes({}, &empty)));
}

TEST(TextFontInfo, SizeAndColourCodes) {
    // A plain TEST has no fixture, so the trace hook is set here and reset at the end.
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    // Codes 1 to 7 are looked up; 0xFFFD yields the third argument, 30, and 0xFFFE the second, 24.
    // 0xFFFF succeeds with 0, the same output as a refused code, so only the return value tells
    // them apart.
    struct SizeCase { std::uint16_t code; std::int32_t out; bool ok; } sizes[] = {
        {5, 36, true}, {1, 6, true}, {7, 72, true}, {0xFFFD, 30, true}, {0xFFFE, 24, true},
        {0xFFFF, 0, true}, {0, 0, false}, {8, 0, false},
    };
    for (const SizeCase& c : sizes) {
        std::int32_t out = -7;
        EXPECT_EQ(ResolveFontSize(&out, 24, 30, c.code), c.ok) << c.code;
        EXPECT_EQ(out, c.out) << c.code;
    }
    const std::uint32_t current = 0x123456;
    // With a top byte of 0 the code is the colour itself. 0xFF000001 picks the current colour and
    // 0xFF000002 the other one passed in; -1 comes back both for the valid 0xFF000000 and for
    // refused codes.
    struct ColourCase { std::uint32_t code; std::int32_t out; bool ok; } colours[] = {
        {0xFF000002, 0xFFFFFF, true}, {0xFF000001, 0x123456, true}, {0xFF000000, -1, true},
        {0x00ABCDEF, 0xABCDEF, true}, {0x01000000, -1, false}, {0xFF000003, -1, false},
    };
    for (const ColourCase& c : colours) {
        // No case expects -7, so the check on the output also proves that it is written when the
        // code is refused.
        std::int32_t out = -7;
        EXPECT_EQ(ResolveFontColour(&out, current, 0xFFFFFF, c.code), c.ok) << std::hex << c.code;
        EXPECT_EQ(out, c.out) << std::hex << c.code;
    }
    SetTraceOutputHook(nullptr);
}

}  // namespace
