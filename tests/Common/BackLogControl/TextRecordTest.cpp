/*
 * Checks the text history at the level of lines, pages and saved bytes. Pages go in through
 * NextPage and AppendPageText, stay unsettled until RewindRead, and only settled lines reach a
 * save. The save format is compared with an image put together by hand, and the same image,
 * damaged in chosen places, tests the loader. The remaining tests cover eviction at the capacity,
 * pages committed in portions, line kinds, ruby, padding and the page counter.
 */
#include "Common/BackLogControl/TextRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "tools/boottables/ScopedDataFolder.h"

namespace {

constexpr WORD kNewLine = 10;
constexpr WORD kClickWait = 0x1B01;

STextPageItem T(std::string_view s) { return {true, 0, s}; }
STextPageItem C(WORD code) { return {false, code, {}}; }

// Keeps trace output away from the test run and passes saves and loads through real files, because
// Save and Load work on file handles.
class TextRecordTest : public ::testing::Test {
protected:
    void SetUp() override { SetTraceOutputHook([](DWORD, const char*) { return 0; }); }
    void TearDown() override { SetTraceOutputHook(nullptr); }

    HANDLE Open(const char* name, bool create) {
        const std::string path = (folder_.Path() / name).string();
        return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    std::vector<BYTE> Saved(const CTextRecord& r) {
        HANDLE f = Open("out.bin", true);
        EXPECT_EQ(r.Save(f), S_OK);
        // The handle was opened without sharing, so it must be closed before the stream can read
        // the file.
        CloseHandle(f);
        std::ifstream in(folder_.Path() / "out.bin", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    HRESULT Load(const std::vector<BYTE>& bytes, CTextRecord* r) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the file is opened again for loading.
        std::ofstream(folder_.Path() / "in.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        HANDLE f = Open("in.bin", false);
        const HRESULT hr = r->Load(f);
        CloseHandle(f);
        return hr;
    }
    // Commits one page as the text task does.
    static HRESULT Page(CTextRecord& r, std::vector<STextPageItem> items, STextPageCommit* c) {
        r.NextPage();
        c->items = items;
        return r.AppendPageText(c);
    }
    static HRESULT Page(CTextRecord& r, std::vector<STextPageItem> items) {
        STextPageCommit c;
        return Page(r, std::move(items), &c);
    }
    tq::boot::ScopedDataFolder folder_;
};

// Byte builder for the hand-written image.
struct Bytes {
    std::vector<BYTE> b;
    // Start of the bytes not yet covered by a checksum. Crc moves it past the checksum just
    // written, so every chunk is summed on its own.
    std::size_t mark = 0;
    Bytes& Raw(std::string_view s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& U16(WORD v) {
        b.push_back(static_cast<BYTE>(v));
        b.push_back(static_cast<BYTE>(v >> 8));
        return *this;
    }
    Bytes& U32(DWORD v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
        return *this;
    }
    Bytes& Crc() {
        const WORD c = Crc16Update(b.data() + mark, static_cast<DWORD>(b.size() - mark), nullptr);
        // The checksum is stored high byte first, unlike the numbers, which U16 and U32 write low
        // byte first.
        b.push_back(static_cast<BYTE>(c >> 8));
        b.push_back(static_cast<BYTE>(c));
        mark = b.size();
        return *this;
    }
    Bytes& EmptyRuby() { return Raw("RUBY").U32(0).Crc(); }
};

// Builds a save of two lines on page 3 with correct checksums. The arguments vary the length of
// the first text and the kind of the second line, so a refusal of such an image comes from the
// value itself and not from a checksum.
std::vector<BYTE> Image(DWORD textLength = 4, WORD secondKind = 0) {
    Bytes x;
    x.Raw("TREC").U16(3).U32(2).U32(2).Crc();
    x.Raw("TLIN").U32(7).U32(0xFFFFFFFFu).U16(1).U16(3).U32(5).U32(textLength).Crc();
    x.Raw(std::string(textLength, 'a')).Crc();
    x.EmptyRuby();
    x.Raw("TLIN").U32(7).U32(0xFFFFFFFFu).U16(secondKind).U16(3).U32(2).U32(2).Crc();
    x.Raw("bb").Crc().EmptyRuby();
    return x.b;
}

TEST_F(TextRecordTest, SavesTheHandWrittenImageAndLoadsIt) {
    CTextRecord r;
    // The counter starts at 1, so two steps lead to page 3.
    r.NextPage();
    r.NextPage();  // page 3
    STextPageCommit c;
    c.voiceId = 7;
    c.nameFlag = 1;
    // The name face applies to the first line only: it is saved with face 5, the second line with
    // the message face 2.
    c.nameFace = 5;
    const std::vector<STextPageItem> items = {T("aaaa"), C(kNewLine), T("bb")};
    c.items = items;
    ASSERT_EQ(r.AppendPageText(&c), S_OK);
    EXPECT_EQ(c.messageFace, 2);
    r.RewindRead();
    // A page on screen, not yet confirmed, stays out of the save.
    ASSERT_EQ(Page(r, {T("unconfirmed")}), S_OK);
    // The unconfirmed page moved the counter on to 4, yet the saved head still says 3, the page of
    // the last settled lines.
    EXPECT_EQ(Saved(r), Image());

    CTextRecord back;
    ASSERT_EQ(Load(Image(), &back), S_OK);
    ASSERT_EQ(back.GetLineCount(), 2u);
    EXPECT_EQ(back.GetLine(0)->Text(), "aaaa");
    EXPECT_TRUE(back.GetLine(0)->IsPageStart());
    EXPECT_EQ(back.GetLine(0)->FontFace(), 5);
    EXPECT_EQ(back.GetLine(1)->Text(), "bb");
    EXPECT_EQ(back.GetLine(1)->FontFace(), 2);
    EXPECT_EQ(back.GetLine(1)->VoiceId(), 7);
    EXPECT_EQ(back.PageNumber(), 3);
    EXPECT_EQ(back.UnsettledLines(), 0);
}

TEST_F(TextRecordTest, DamagedImagesAreRefused) {
    struct Case { const char* what; std::size_t at; BYTE value; };
    // Offsets follow from the chunk sizes: the head takes 14 bytes and a checksum of 2, so the
    // first line starts at 16. Its own head of 24 bytes and checksum put the text at 42, and 4
    // text bytes with a checksum put the ruby chunk at 48.
    const Case cases[] = {
        {"history tag", 0, 'X'}, {"history head", 5, 9}, {"line tag", 16, 'X'},
        {"line head", 22, 9}, {"line text", 42, 'z'}, {"ruby chunk", 48, 'X'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> bad = Image();
        bad[c.at] = c.value;
        CTextRecord r;
        EXPECT_EQ(Load(bad, &r), kHrBadData);
    }
    CTextRecord r;
    // 1024 bytes is the longest line the loader takes.
    EXPECT_EQ(Load(Image(1024), &r), S_OK);
    EXPECT_EQ(Load(Image(1025), &r), kHrBadData);
    EXPECT_EQ(Load(Image(4, 2), &r), S_OK);
    EXPECT_EQ(Load(Image(4, 3), &r), kHrBadData) << "a line is of kind 0, 1 or 2";
    std::vector<BYTE> cut = Image();
    // Cuts into the ruby chunk of the second line. The first line was complete and remains;
    // running out of data is reported differently from bad data.
    cut.resize(cut.size() - 3);
    EXPECT_EQ(Load(cut, &r), kHrHandleEof);
    EXPECT_EQ(r.GetLineCount(), 1u);  // what was loaded stays
}

TEST_F(TextRecordTest, EvictionKeepsWholePagesAndTheCapacity) {
    CTextRecord r;
    EXPECT_EQ(r.MaxLines(), 4u);
    // A capacity of 2 is too small to be taken, so the value stays at 4.
    r.SetMaxLines(2);
    EXPECT_EQ(r.MaxLines(), 4u);
    r.SetMaxLines(500);
    // The line count stays below the capacity: with 500 set, at most 499 lines are held.
    for (int i = 0; i < 499; ++i) ASSERT_EQ(Page(r, {T("x")}), S_OK);
    EXPECT_EQ(r.GetLineCount(), 499u);
    ASSERT_EQ(Page(r, {T("y")}), S_OK);  // the 500th line reaches the capacity and takes the oldest
    EXPECT_EQ(r.GetLineCount(), 499u);
    EXPECT_EQ(r.GetLine(498)->Text(), "y");

    CTextRecord small;
    small.SetMaxLines(4);
    ASSERT_EQ(Page(small, {T("a1"), C(kNewLine), T("a2")}), S_OK);
    // a1, a2 and b1 make three lines, and b2 would be the fourth. That evicts a1, and a2 goes too,
    // since a page is not kept without its beginning.
    ASSERT_EQ(Page(small, {T("b1"), C(kNewLine), T("b2")}), S_OK);
    // The third line would be one of four: the oldest goes, and the rest of its page with it.
    ASSERT_EQ(small.GetLineCount(), 2u);
    EXPECT_EQ(small.GetLine(0)->Text(), "b1");
    EXPECT_TRUE(small.GetLine(0)->IsPageStart());
}

TEST_F(TextRecordTest, APageCommittedInTwoPortionsIsPresentOnce) {
    CTextRecord r;
    r.SetMaxLines(500);
    const std::vector<STextPageItem> items = {T("one"), C(kNewLine), C(kNewLine), T("two"), C(kClickWait),
                                              C(kNewLine), T("three")};
    STextPageCommit c;
    c.items = items;
    r.NextPage();
    ASSERT_EQ(r.AppendPageText(&c), S_OK);
    // The click wait is item 4, and the commit stops just behind it, at 5.
    EXPECT_EQ(c.stopReached, 5u);
    ASSERT_EQ(r.GetLineCount(), 3u);  // one, the empty line, two
    EXPECT_TRUE(r.GetLine(1)->IsEmpty());

    c.stop = c.stopReached;
    r.NextPage();
    ASSERT_EQ(r.AppendPageText(&c), S_OK);
    ASSERT_EQ(r.GetLineCount(), 4u);
    EXPECT_EQ(c.lines, 4u);
    EXPECT_EQ(r.GetLine(0)->PageNumber(), 3);
    EXPECT_EQ(r.GetLine(3)->Text(), "three");
    int empties = 0;
    for (DWORD i = 0; i < r.GetLineCount(); ++i) empties += r.GetLine(i)->IsEmpty() ? 1 : 0;
    EXPECT_EQ(empties, 1);
}

// A page that begins with an empty line: the empty line is kind 2 and the first text line starts
// the page.
TEST_F(TextRecordTest, LinesAreOfKind0_1Or2) {
    CTextRecord r;
    r.SetMaxLines(500);
    ASSERT_EQ(Page(r, {T("a")}), S_OK);
    ASSERT_EQ(Page(r, {C(kNewLine), T("b"), C(kNewLine), C(kNewLine), T("c")}), S_OK);
    r.RewindRead();
    ASSERT_EQ(r.AddEmptyLines(0), S_OK);
    std::vector<WORD> kinds;
    for (DWORD i = 0; i < r.GetLineCount(); ++i) kinds.push_back(r.GetLine(i)->Kind());
    // In order: a starts its page (1), the leading empty line (2), b starts the second page (1),
    // an empty line (2), c continues the page (0), the padding line (2).
    EXPECT_EQ(kinds, (std::vector<WORD>{1, 2, 1, 2, 0, 2}));
    CTextRecord loaded;
    loaded.SetMaxLines(500);
    ASSERT_EQ(Load(Saved(r), &loaded), S_OK);
    ASSERT_EQ(loaded.GetLineCount(), 5u) << "the unsettled padding is not saved";
    EXPECT_EQ(loaded.GetLine(2)->Kind(), 1);
}

TEST_F(TextRecordTest, RubyLongLinesPaddingAndPageNumbers) {
    CTextRecord r;
    r.SetMaxLines(500);
    STextRubyEntry e;
    e.id = 99;
    e.column = 6;
    e.baseCount = 2;
    e.text = {0, 0, 2, 0, 'r', 'b'};
    const std::vector<STextPageRuby> ruby = {{e, 0}, {e, 1}, {e, 5}};
    const std::string tooLong(1025, 'L');
    const std::vector<STextPageItem> items = {T("base"), C(kNewLine), T("next"), C(kNewLine), T(tooLong)};
    STextPageCommit c;
    c.items = items;
    c.ruby = ruby;
    c.baseColumn = 4;
    r.NextPage();
    // The call fails at the third line, but the two lines before it stay in the history.
    EXPECT_EQ(r.AppendPageText(&c), E_INVALIDARG);
    ASSERT_EQ(r.GetLineCount(), 2u);  // the 1025-byte line is refused
    ASSERT_EQ(r.GetLine(0)->Ruby().Entries().size(), 1u);
    // The base column is taken off on the first line only: 6 - 4 = 2 here, while the second line
    // keeps 6.
    EXPECT_EQ(r.GetLine(0)->Ruby().Entries()[0].column, 2);
    ASSERT_EQ(r.GetLine(1)->Ruby().Entries().size(), 1u);
    EXPECT_EQ(r.GetLine(1)->Ruby().Entries()[0].column, 6);
    // The stored entry counts from its own line, so the page index 1 has become 0.
    EXPECT_EQ(r.GetLine(1)->Ruby().Entries()[0].line, 0);

    ASSERT_EQ(r.AddEmptyLines(4), S_OK);  // pads the page of 2 lines to 4
    EXPECT_EQ(r.GetLineCount(), 4u);
    ASSERT_EQ(r.AddEmptyLines(2), S_OK);  // the page has its 2 lines already
    EXPECT_EQ(r.GetLineCount(), 4u);
    // An argument of 0 does not pad to a size; it adds one empty line.
    ASSERT_EQ(r.AddEmptyLines(0), S_OK);
    EXPECT_EQ(r.GetLineCount(), 5u);
    r.RemoveLast(3);
    EXPECT_EQ(r.GetLineCount(), 2u);

    // The counter stands at 2. After 65533 steps it is 65535, the next step skips 0 and gives 1,
    // and the last gives 2.
    for (int i = 0; i < 65535; ++i) r.NextPage();
    EXPECT_EQ(r.PageNumber(), 2);  // 1 + 65535 passes 0
    ClearTextHistory();
    TextHistory().NextPage();
    ClearTextHistory();
    EXPECT_EQ(TextHistory().PageNumber(), 1);
}

}  // namespace
