/*
 * Writes hand-made layout files into a scoped data folder, loads them through the global back-log
 * layout and checks what is read or refused. The file builders number the words they write by
 * position, so a field read from the wrong offset shows up as a wrong number. The loaded sections
 * are global state, which the fixture releases after each test.
 */
#include "Common/BackLogControl/BackLogLayout.h"

#include <gtest/gtest.h>

#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "tools/boottables/LayoutFileBuilder.h"
#include "tools/boottables/ScopedDataFolder.h"

namespace {

using tq::boot::LayoutFileBuilder;

std::vector<std::uint8_t> BackLogFile(std::vector<std::uint16_t> tags, int first = 2, int second = 1) {
    LayoutFileBuilder b;
    b.Repeat32(9, 12);  // the parameter block lies ahead of the sections
    const int counts[3] = {first, second, 0};
    for (std::size_t i = 0; i < tags.size(); ++i) {
        b.Unit(tags[i]);
        // Only the first three units have a record count. The test on i comes first, so a fourth
        // tag does not read past the end of counts.
        for (int r = 0; i < 3 && r < counts[i]; ++r) {
            // Record r of unit i holds six consecutive numbers: unit 0, record 1 gives 110 to 115,
            // so its x is 110 and its height 115.
            const std::uint32_t v = static_cast<std::uint32_t>(100 * (i + 1) + 10 * r);
            b.U32s({v, v + 1, v + 2, v + 3, v + 4, v + 5});
        }
    }
    return b.Build();
}

class BackLogLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitLog(); }
    void TearDown() override { ReleaseBackLogLayout(); }
    HRESULT Load(const std::vector<std::uint8_t>& bytes) {
        EXPECT_TRUE(data.Write("wnd.arc", "BackLog.rcinfo.cd3", bytes));
        return LoadBackLogLayout();
    }
    tq::boot::ScopedDataFolder data;
};

TEST_F(BackLogLayoutTest, ReadsBothSpriteSections) {
    ASSERT_EQ(Load(BackLogFile({101, 102, 900})), S_OK);
    const auto& a = GetBackLogSection(101);
    const auto& b = GetBackLogSection(102);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[1].x, 110);
    EXPECT_EQ(a[1].height, 115);
    EXPECT_EQ(b[0].sourceY, 203);
}

TEST_F(BackLogLayoutTest, RefusedFiles) {
    EXPECT_EQ(LoadBackLogLayout(), kHrFileNotFound);
    struct Case {
        const char* what;
        std::vector<std::uint16_t> tags;
    } cases[] = {
        {"a fourth unit", {101, 102, 900, 901}},
        {"tags out of order", {102, 101, 900}},
        {"a wrong last tag", {101, 102, 901}},
        {"two units", {101, 102}},
    };
    for (const Case& c : cases) EXPECT_EQ(Load(BackLogFile(c.tags)), kHrBadData) << c.what;
    // A refused file leaves no section behind, even where the tag 101 and its records were in
    // order.
    EXPECT_TRUE(GetBackLogSection(101).empty());
}

}  // namespace

namespace {

// The parameter block of `bytes` bytes: icons with the given frame counts, then values.
std::vector<std::uint8_t> ParamsFile(std::size_t bytes, std::uint32_t frames) {
    LayoutFileBuilder b;
    for (int k = 0; k < 3; ++k) b.U32s({1, 2, 24, 24, 96, 0, 24, 0, frames, 200});
    // The three icons take 3 * 10 words, 120 bytes. A block of 1208 bytes leaves 272 words,
    // numbered 0 to 271. A size below 120 would wrap around here.
    std::size_t words = (bytes - 120) / 4;
    for (std::size_t i = 0; i < words; ++i) b.U32(static_cast<std::uint32_t>(i));
    b.Unit(101);
    b.Unit(102);
    b.Unit(900);
    return b.Build();
}

TEST_F(BackLogLayoutTest, TheParameterBlockIsWholeAndItsIconsHaveAFrame) {
    SBackLogParams p;
    ASSERT_TRUE(data.Write("wnd.arc", "BackLog.rcinfo.cd3", ParamsFile(kBackLogParamBytes, 0)));
    ASSERT_EQ(LoadBackLogLayoutParams(&p), S_OK);
    EXPECT_EQ(p.icons[2].frames, 1u) << "a frame count of 0 counts as 1";
    EXPECT_EQ(p.icons[1].sourceX, 96);
    // After the icons: 41 + 41 frame values, 48 arrow values, 41, 8 offsets, 24 close, 4 colours.
    EXPECT_EQ(p.v[1], static_cast<std::int32_t>(41 + 41 + 48 + 41 + 8 + 24 + 4));
    // 207 + 64 = 271, the last word of the block, so the values reach exactly to its end.
    EXPECT_EQ(p.v[65], p.v[1] + 64);
    ASSERT_TRUE(data.Write("wnd.arc", "BackLog.rcinfo.cd3", ParamsFile(kBackLogParamBytes - 4, 4)));
    EXPECT_EQ(LoadBackLogLayoutParams(&p), kHrBadData) << "1204 bytes";
}

}  // namespace
