/*
 * Checks loading and lookup of linker label files, which hold sections of named records with four
 * values each, guarded by CRCs and scrambled with a rolling key. The fixture writes an image to a
 * temporary file, loads it into db_ and collects the message and progress callbacks in a Sink. The
 * tests compare a hand-made image with the writer's, look labels up by name and value, and check
 * that a refused or stopped load leaves the database empty.
 */
#include "Lib/user/compiler/LinkerLabelDatabase.h"

#include "Lib/app/Crc16.h"
#include "Lib/user/compiler/LinkerLabelFormat.h"
#include "Platform/win32/PathMap.h"
#include "tools/labels/LinkerLabelWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using tq::labels::Label;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Sink {
    std::vector<std::string> messages;
    std::vector<int> stages;
    // Counted from 0; -1 matches no call, so Progress then answers 0 throughout.
    int stopAt = -1;  // answer non-zero at this call
    int answer = 0;
};
void Message(DWORD, const char* text, void* user) { static_cast<Sink*>(user)->messages.emplace_back(text); }
int Progress(int stage, LONG_PTR, void* user) {
    auto* s = static_cast<Sink*>(user);
    s->stages.push_back(stage);
    // The stage is already stored, so the size less one is the index of the current call.
    return static_cast<int>(s->stages.size()) - 1 == s->stopAt ? s->answer : 0;
}

class LinkerLabels : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = fs::temp_directory_path() / ("labels-" + std::to_string(getpid()) + ".bin");
        // The database is given the address of sink_, so a test may assign a fresh Sink to it
        // without registering again. sink_ is declared before db_ and therefore outlives it.
        db_.SetMessageSink(Message, &sink_);
        db_.SetProgressSink(Progress, &sink_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    int Load(const Bytes& bytes) {
        // The temporary stream is closed at the end of this statement, so the load sees the whole
        // file.
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return db_.Load(tqwin::ToWindowsPath(path_.string()).c_str());
    }
    // "start" and "b" share value 2 and stand out of name order, which gives the lookup by value a
    // tie to settle. The second section shows that lookups stay within their section.
    const std::vector<std::vector<Label>> kSections = {
        {{"start", {10, 20, 30, 40}}, {"エンド", {11, 21, 31, 41}}, {"b", {12, 20, 32, 42}}},
        {{"only", {7, 8, 9, 10}}},
    };
    fs::path path_;
    Sink sink_;
    CLinkerLabelDatabase db_;
};

TEST_F(LinkerLabels, HandWrittenImageMatchesTheWriterAndLoads) {
    // One section with one record "ab" = 1, 2, 3, 4.
    Bytes plain = {1, 0, 0, 0, 10, 0, 0, 0, 0, 0,             // file header: 1 section at 10, CRC
                   1, 0, 0, 0, 10, 0, 0, 0, 0, 0,             // section: 1 record at 10, CRC
                   2, 0, 0, 0, 'a', 'b', 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0};
    // Stores the CRC of n bytes right behind them, high byte first, although the other numbers in
    // the image are little-endian.
    auto crc = [&](std::size_t at, std::size_t n) {
        const WORD c = Crc16Update(plain.data() + at, static_cast<DWORD>(n), nullptr);
        plain[at + n] = static_cast<std::uint8_t>(c >> 8);
        plain[at + n + 1] = static_cast<std::uint8_t>(c);
    };
    // The record covers 4 length bytes, 2 name bytes and 16 value bytes, 22 in all, so its CRC
    // lands at 42 and 43, the end of the 44-byte image.
    crc(0, 8);
    crc(10, 8);
    crc(20, 22);
    EXPECT_EQ(plain, tq::labels::BuildPlainLinkerLabels({{{"ab", {1, 2, 3, 4}}}}));
    Bytes scrambled = plain;
    // The key rolls: seed, then i + ((key >> 1) ^ mix) after byte i.
    std::uint8_t key = kLinkerLabelSeed;
    // The key depends on the position and the key before it, never on the data, so the same loop
    // would also descramble.
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        scrambled[i] ^= key;
        key = static_cast<std::uint8_t>(i + ((key >> 1) ^ kLinkerLabelMix));
    }
    ASSERT_EQ(Load(scrambled), kLabelOk);
    const SLinkerLabel* l = db_.FindByName(0, "ab");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->value1 + l->value2 + l->value3 + l->value4, 10u);
    EXPECT_EQ(l->value4, 4u);
}

TEST_F(LinkerLabels, FindsByNameAndByValueInNameOrder) {
    ASSERT_EQ(Load(tq::labels::BuildLinkerLabels(kSections)), kLabelOk);
    EXPECT_EQ(db_.GetSectionCount(), 2u);
    // Stage 0 with the section count, then one stage 1 per record.
    EXPECT_EQ(sink_.stages, (std::vector<int>{0, 1, 1, 1, 1}));
    const SLinkerLabel* end = db_.FindByName(0, "エンド");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->value3, 31u);
    EXPECT_EQ(end->section, 0u);
    EXPECT_EQ(db_.FindByName(1, "start"), nullptr);
    EXPECT_EQ(db_.FindByName(1, "only")->section, 1u);
    // Value 2 = 20 is shared by "start" and "b": the first in name order wins.
    EXPECT_EQ(db_.FindByValue2(0, 20)->name, "b");
    EXPECT_EQ(db_.FindByValue1(0, 11)->name, "エンド");
    EXPECT_EQ(db_.FindByValue3(0, 30)->name, "start");
    EXPECT_EQ(db_.FindByValue3(0, 99), nullptr);
    EXPECT_EQ(db_.FindByValue1(2, 7), nullptr);
    EXPECT_EQ(db_.FindByName(2, "only"), nullptr);
    db_.Clear();
    EXPECT_EQ(db_.FindByName(1, "only"), nullptr);
}

TEST_F(LinkerLabels, RefusedFilesClearTheDatabaseAndNameTheParseCode) {
    // Two sections are loaded before the first refused file, so the zero count after it shows that
    // a failed load drops the earlier contents.
    ASSERT_EQ(Load(tq::labels::BuildLinkerLabels(kSections)), kLabelOk);
    Bytes damaged = tq::labels::BuildLinkerLabels(kSections);
    // The last two bytes are the record's CRC and the four before them its last value, so this
    // hits the second byte of that value.
    damaged[damaged.size() - 5] ^= 0x40;  // a value byte of the last record
    Bytes duplicate = tq::labels::BuildLinkerLabels({{{"x", {}}, {"x", {}}}});
    Bytes truncated = tq::labels::BuildLinkerLabels(kSections);
    truncated.resize(truncated.size() - 3);
    const struct {
        const char* what;
        Bytes bytes;
        const char* code;
    } cases[] = {
        {"empty", {}, "code=0x00000002"},
        {"damaged record", damaged, "code=0x0000000c"},
        {"duplicate name", duplicate, "code=0x0000000e"},
        {"record past its section", truncated, "code=0x0000000b"},
    };
    for (const auto& c : cases) {
        // Without a fresh sink, back() could return a message or stage of the case before.
        sink_ = {};
        EXPECT_EQ(Load(c.bytes), kLabelBroken) << c.what;
        ASSERT_FALSE(sink_.messages.empty()) << c.what;
        EXPECT_NE(sink_.messages.back().find(c.code), std::string::npos) << c.what << ": " << sink_.messages.back();
        EXPECT_EQ(sink_.stages.back(), 2) << c.what;
        EXPECT_EQ(db_.GetSectionCount(), 0u) << c.what;
    }
    sink_ = {};
    std::error_code ec;
    fs::remove(path_, ec);
    EXPECT_EQ(db_.Load(tqwin::ToWindowsPath(path_.string()).c_str()), kLabelNotOpened);
    EXPECT_EQ(sink_.messages.size(), 1u);
}

TEST_F(LinkerLabels, AProgressAnswerStopsTheLoad) {
    // Call 0 reports the section count and call 1 the first record. The answer 77 is 0x4d, which
    // the message must show as its code.
    sink_.stopAt = 2;  // the second record
    sink_.answer = 77;
    EXPECT_EQ(Load(tq::labels::BuildLinkerLabels(kSections)), kLabelBroken);
    EXPECT_NE(sink_.messages.back().find("code=0x0000004d"), std::string::npos);
    EXPECT_EQ(db_.FindByName(0, "start"), nullptr);
    db_.SetProgressSink(nullptr, nullptr);  // the default goes on
    EXPECT_EQ(Load(tq::labels::BuildLinkerLabels(kSections)), kLabelOk);
}

}  // namespace
