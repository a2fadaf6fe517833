#include "Lib/user/VbtsStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Lib/app/TraceLog.h"

namespace {

// The stream's lines as texts.
std::vector<std::string> Lines(const CVbtsStream& s) {
    std::vector<std::string> out;
    std::span<const BYTE> r = s.FirstRecord();
    for (DWORD i = 0; i < s.LineCount(); ++i) {
        auto text = VbtsLineText(r);
        out.emplace_back(reinterpret_cast<const char*>(text.data()), text.size());
        r = VbtsNextLine(r);
    }
    return out;
}

class Quiet : public ::testing::Test {
protected:
    void SetUp() override { SetTraceOutputHook([](DWORD, const char*) { return 0; }); }
    void TearDown() override { SetTraceOutputHook(nullptr); }
};

using Vbts = Quiet;

TEST_F(Vbts, AddsReplaceTheUnsettledTextAndMarkSettlesIt) {
    CVbtsStream s;
    EXPECT_EQ(s.AddText(""), S_OK);
    EXPECT_EQ(s.LineCount(), 0u);
    ASSERT_EQ(s.AddText("a\nb"), S_OK);
    EXPECT_EQ(Lines(s), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(s.AddText("c"), S_OK);  // no mark in between: replaces
    EXPECT_EQ(Lines(s), (std::vector<std::string>{"c"}));

    CVbtsStream t;
    ASSERT_EQ(t.AddText("ab"), S_OK);
    ASSERT_EQ(t.Mark(), S_OK);
    ASSERT_EQ(t.AddText("cd\ne"), S_OK);
    EXPECT_EQ(Lines(t), (std::vector<std::string>{"abcd", "e"}));
    EXPECT_EQ(t.LastLineLength(), 1u);
    t.Rollback();
    EXPECT_EQ(Lines(t), (std::vector<std::string>{"ab"}));
    EXPECT_EQ(t.Length(), 4u + 4 + 2);
    ASSERT_EQ(t.AddText("\n"), S_OK);  // a line break alone gives a new empty line
    EXPECT_EQ(Lines(t), (std::vector<std::string>{"ab", ""}));
}

// The buffer byte for byte: count word, then {code 0, length, text} per line.
TEST_F(Vbts, BufferLayoutByHand) {
    CVbtsStream s;
    ASSERT_EQ(s.AddText("ab\nあ"), S_OK);
    const std::vector<BYTE> expect = {2, 0, 0, 0, 0, 0, 2, 0, 'a', 'b', 0, 0, 2, 0, 0x82, 0xA0};
    auto bytes = s.Bytes();
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.end()), expect);
    EXPECT_EQ(s.Capacity(), 256u);  // the need rounded up to 256
    EXPECT_EQ(s.LastLineWidth(), 1);
    EXPECT_EQ(VbtsCountChars(s.FirstRecord()), 2);
}

TEST_F(Vbts, TextSizeLimitsAndLineCount) {
    CVbtsStream s;
    const std::string exact(1024, 'x'), over(1025, 'x');
    EXPECT_EQ(s.AddText(exact.c_str()), S_OK);
    EXPECT_EQ(s.LastLineLength(), 1024u);
    EXPECT_EQ(s.AddText(over.c_str()), E_INVALIDARG);
    EXPECT_EQ(s.AddText(nullptr), E_INVALIDARG);
    CVbtsStream many;
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(many.AddText("line\n"), S_OK);
        ASSERT_EQ(many.Mark(), S_OK);
    }
    EXPECT_EQ(many.LineCount(), 301u);
}

// Refused before appending: the line keeps what it had (the limit, and the 16-bit length word).
TEST_F(Vbts, LimitAndLengthWordRefuseBeforeAppending) {
    CVbtsStream s(1024);
    const std::string thousand(1000, 'y'), thirty(30, 'z');
    ASSERT_EQ(s.AddText(thousand.c_str()), S_OK);
    ASSERT_EQ(s.Mark(), S_OK);
    EXPECT_EQ(s.AddText(thirty.c_str()), E_INVALIDARG);
    EXPECT_EQ(s.LastLineLength(), 1000u);
    EXPECT_EQ(s.Length(), 4u + 4 + 1000);

    CVbtsStream big;
    std::vector<BYTE> plain(4 + 40000, 'q');
    plain[0] = 0x40;  // 40000 = 0x9C40
    plain[1] = 0x9C;
    plain[2] = plain[3] = 0;
    ASSERT_EQ(big.AppendLine(plain, true, false), S_OK);
    EXPECT_EQ(big.AppendLine(plain, false, false), E_INVALIDARG);  // 80000 does not fit 16 bits
    EXPECT_EQ(big.LastLineLength(), 40000u);
    EXPECT_EQ(big.LineCount(), 1u);
    std::vector<BYTE> tooLong(4 + 70000, 'q');
    tooLong[0] = 0x70;  // 70000 = 0x11170
    tooLong[1] = 0x11;
    tooLong[2] = 0x01;
    tooLong[3] = 0;
    EXPECT_EQ(big.AppendLine(tooLong, true, false), E_INVALIDARG);
    EXPECT_EQ(big.LineCount(), 1u);
}

TEST_F(Vbts, RecordsAreBoundedAndControlItemsMeasured) {
    // Display widths: characters 1, 0x01 and 0x02 with their parameters 1, 0x03 0; an item past n is -1.
    struct Case { std::vector<BYTE> bytes; int n, width; } cases[] = {
        {{0x02, 0x41}, 2, -1},
        {{0x01, 0x00, 0x00, 0x41}, 4, 2},
        {{0x02, 1, 2, 3, 0x03, 1, 'a', 0x82, 0xA0}, 9, 3},
        {{0x82}, 1, -1},
        {{0x05, 0x1F}, 2, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VbtsDisplayWidth(c.bytes.data(), c.n), c.width);
    EXPECT_EQ(VbtsDisplayWidth(nullptr, 4), 0);

    // A malformed record (length 0, code neither 0 nor 0x1B__) reads its code word as length,
    // cut to the bytes there are; a control line may be empty.
    const std::vector<BYTE> malformed = {0x10, 0x00, 0x00, 0x00, 'a', 'b'};
    EXPECT_EQ(VbtsLineLength(malformed), 2u);
    EXPECT_TRUE(VbtsNextLine(malformed).empty());
    const std::vector<BYTE> control = {0x02, 0x1B, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 'x'};
    EXPECT_EQ(VbtsLineCode(control), 0x1B02);
    EXPECT_EQ(VbtsLineLength(control), 0u);
    EXPECT_EQ(VbtsLineLength(VbtsNextLine(control)), 1u);
    EXPECT_EQ(VbtsLineSize({}), 0u);
    const std::vector<BYTE> plain = {3, 0, 0, 0, 0x01, 9, 9};
    EXPECT_EQ(VbtsMeasure(plain), 1);

    // AddRecord: records back to back, the first continuing the last line; a record running past
    // the bytes given fails with its index.
    CVbtsStream s;
    ASSERT_EQ(s.AddText("x"), S_OK);
    ASSERT_EQ(s.Mark(), S_OK);
    const std::vector<BYTE> two = {0, 0, 1, 0, 'y', 0, 0, 2, 0, 'z', 'z'};
    ASSERT_EQ(s.AddRecord(2, two), S_OK);
    EXPECT_EQ(Lines(s), (std::vector<std::string>{"xy", "zz"}));
    std::vector<std::string> logged;
    static std::vector<std::string>* sink;
    sink = &logged;
    SetTraceOutputHook([](DWORD, const char* line) {
        sink->emplace_back(line);
        return 0;
    });
    const std::vector<BYTE> cut = {0, 0, 1, 0, 'y', 0, 0, 9, 0, 'z'};
    EXPECT_EQ(s.AddRecord(2, cut), E_INVALIDARG);
    bool found = false;
    for (const auto& l : logged) found |= l.find("error : param=0x00000001, (0n1)") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(Vbts, ResetFreeAndMarkWithoutBuffer) {
    CVbtsStream s;
    EXPECT_EQ(s.Mark(), S_OK);  // a warning only
    s.Rollback();
    EXPECT_EQ(s.Length(), 0u);
    ASSERT_EQ(s.AddText("abc"), S_OK);
    s.Reset();
    EXPECT_EQ(s.LineCount(), 0u);
    EXPECT_EQ(s.Length(), 4u);
    ASSERT_EQ(s.AddText("d"), S_OK);
    EXPECT_EQ(Lines(s), (std::vector<std::string>{"d"}));
    s.Free();
    EXPECT_EQ(s.Capacity(), 0u);
    EXPECT_EQ(s.LineCount(), 0u);
    EXPECT_TRUE(s.FirstRecord().empty());
    std::uint8_t w[4] = {1, 2, 3, 4};
    SwapU16Pair(w);
    EXPECT_EQ(w[0], 3);
    EXPECT_EQ(w[3], 2);
}

}  // namespace
