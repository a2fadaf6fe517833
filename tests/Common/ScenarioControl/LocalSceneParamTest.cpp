/*
 * Checks the scene record behind the LocalSceneParam functions: its defaults and limits, its saved
 * byte layout, and how it refuses damaged data. The record is shared by the whole process, so the
 * fixture resets it before and after each test. FillScene sets a known state and Image spells out
 * the same state byte by byte, so the two have to change together. The damage tests alter Image at
 * fixed offsets, which depend on its field widths.
 */
#include "Common/ScenarioControl/LocalSceneParam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Lib/app/Crc16.h"

using tq::scn::CMemoryStream;

namespace {

class SceneParam : public ::testing::Test {
protected:
    void SetUp() override { LocalSceneParam_Reset(); }
    void TearDown() override { LocalSceneParam_Reset(); }
};

// Both texts are copied without a length check, so they must fit their fields with the terminator;
// the tests pass short literals.
ScenarioReturnPoint Call(const char* file, const char* label, DWORD line, BYTE flag) {
    ScenarioReturnPoint p;
    std::strcpy(p.fileName, file);
    std::strcpy(p.returnLabel, label);
    p.line = line;
    p.frameFlag = flag;
    return p;
}

// Byte builder for the hand-written images.
struct Bytes {
    std::vector<BYTE> b;
    // Start of the bytes that the next checksum will cover.
    std::size_t mark = 0;
    // Fills up with zeros to the width and cuts longer text. A text as long as the width gets no
    // terminator: "LSNP" in 4 bytes is just its letters.
    Bytes& Text(const char* s, std::size_t width) {
        const std::size_t n = std::strlen(s);
        for (std::size_t i = 0; i < width; ++i) b.push_back(i < n ? static_cast<BYTE>(s[i]) : 0);
        return *this;
    }
    Bytes& U32(DWORD v) {
        // Lowest byte first: 0x1234 becomes 34 12 00 00.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
        return *this;
    }
    Bytes& U8(BYTE v) {
        b.push_back(v);
        return *this;
    }
    Bytes& Crc() {  // over the bytes since the last CRC, high byte first
        const WORD c = Crc16Update(b.data() + mark, static_cast<DWORD>(b.size() - mark), nullptr);
        b.push_back(static_cast<BYTE>(c >> 8));
        b.push_back(static_cast<BYTE>(c));
        // Moving past the two checksum bytes keeps them out of the next chunk's checksum.
        mark = b.size();
        return *this;
    }
};

// The state the image below holds.
void FillScene() {
    // The length is in bytes: three double-byte characters make 6, the two of the next title 4.
    LocalSceneParam_SetTitle("第一話", 6);
    // Pushing saves the first title on the stack, so that the next one can replace it as the
    // current title.
    ASSERT_EQ(LocalSceneParam_PushTitle(), S_OK);
    LocalSceneParam_SetTitle("序章", 4);
    LocalSceneParam_SetName("start");
    LocalSceneParam_SetRestorePointName("here");
    LocalSceneParam_SetCommandOffset(0x1234);
    LocalSceneParam_SetLine(42);
    BYTE digest[16];
    for (int i = 0; i < 16; ++i) digest[i] = static_cast<BYTE>(i + 1);
    LocalSceneParam_SetDigest(digest);
    LocalSceneParam_SetValue1(7);
    ASSERT_EQ(LocalSceneParam_SetFontScale(150), S_OK);
    LocalSceneParam_SetFontColor(0x102030);
    // 0x19 goes in but the image holds 9: the bit 0x10 is not kept.
    LocalSceneParam_SetBustupFlags(0x19);
    const ScenarioReturnPoint a = Call("start", "back", 3, 1);
    const ScenarioReturnPoint b = Call("sub", "", 9, 0);
    ASSERT_EQ(LocalSceneParam_PushCall(&a), S_OK);
    ASSERT_EQ(LocalSceneParam_PushCall(&b), S_OK);
}

// Offsets in the first chunk: title at 8, scene name at 44, restore point at 196, values at 324,
// title stack at 368, its count at 738 and the checksum at 742, so the call list starts at 744.
// The current title has 36 bytes, a stacked one 37.
std::vector<BYTE> Image() {
    Bytes x;
    x.Text("LSNP", 4).U32(1).Text("序章", 36).Text("start", 128).U32(0x1234).U32(42);
    for (int i = 0; i < 16; ++i) x.U8(static_cast<BYTE>(i + 1));
    x.Text("here", 128);
    for (DWORD v : {0u, 7u, 0u, 0u, 150u, 0x102030u, 0u, 0u, 0u, 0u, 9u}) x.U32(v);
    x.Text("第一話", 37);
    // Unused slots are written too: one title and nine empty ones fill all ten places, and the
    // count after them says that one is in use.
    for (int i = 1; i < 10; ++i) x.Text("", 37);
    x.U32(1).Crc();
    x.Text("CLST", 4).U32(0).U32(2).Crc();
    x.Text("start", 128).Text("back", 128).U32(3).U8(1).Crc();
    x.Text("sub", 128).Text("", 128).U32(9).U8(0).Crc();
    return x.b;
}

TEST_F(SceneParam, WritesTheHandWrittenImageAndReadsItBack) {
    FillScene();
    CMemoryStream out;
    ASSERT_EQ(LocalSceneParam_Write(out), S_OK);
    const std::vector<BYTE> image = Image();
    // 744 bytes of scene, a 14-byte list head (tag, two numbers, checksum) and 263 per call (128 +
    // 128 + 4 + 1 + 2).
    ASSERT_EQ(out.Bytes().size(), 744u + 14u + 2u * 263u);
    EXPECT_EQ(out.Bytes(), image);

    // The reset makes sure that the values checked below come from the image.
    LocalSceneParam_Reset();
    CMemoryStream in(image);
    ASSERT_EQ(LocalSceneParam_Read(in), S_OK);
    EXPECT_STREQ(LocalSceneParam_GetTitle(), "序章");
    EXPECT_STREQ(LocalSceneParam_GetName(), "start");
    EXPECT_STREQ(LocalSceneParam_GetRestorePointName(), "here");
    EXPECT_EQ(LocalSceneParam_GetCommandOffset(), 0x1234u);
    EXPECT_EQ(LocalSceneParam_GetLine(), 42u);
    EXPECT_EQ(LocalSceneParam_GetDigest()[15], 16);
    EXPECT_EQ(LocalSceneParam_GetFontScale(), 150u);
    EXPECT_EQ(LocalSceneParam_GetFontColor(), 0x102030u);
    EXPECT_EQ(LocalSceneParam_GetBustupFlags(), 9u);
    EXPECT_EQ(LocalSceneParam_GetValue(1), 7u);
    ASSERT_EQ(LocalSceneParam_CallDepth(), 2u);
    ScenarioReturnPoint p;
    ASSERT_EQ(LocalSceneParam_PopCall(&p), S_OK);  // newest first
    EXPECT_STREQ(p.fileName, "sub");
    EXPECT_EQ(p.line, 9u);
    ASSERT_EQ(LocalSceneParam_PopCall(&p), S_OK);
    EXPECT_STREQ(p.returnLabel, "back");
    EXPECT_EQ(p.frameFlag, 1);
    ASSERT_EQ(LocalSceneParam_PopTitle(), S_OK);
    EXPECT_STREQ(LocalSceneParam_GetTitle(), "第一話");
}

TEST_F(SceneParam, DamagedChunksAreRefused) {
    FillScene();
    const std::vector<BYTE> good = Image();
    const std::size_t clst = 744;
    struct Case { const char* what; std::size_t at; BYTE value; HRESULT hr; };
    // Damage in the scene chunk and in the call list give different codes. Offset 100 is zero
    // padding behind the scene name and 743 the last checksum byte; in the call list, 8 is the
    // count and 14 + 5 the padding behind the first file name.
    const Case cases[] = {
        {"scene tag", 0, 'X', kHrSaveDataBroken},
        {"version 2", 4, 2, kHrSaveDataBroken},
        {"scene field", 100, 0x55, kHrSaveDataBroken},
        {"scene CRC", 743, 0x00, kHrSaveDataBroken},
        {"call tag", clst, 'X', kHrBadData},
        {"call head", clst + 8, 3, kHrBadData},
        {"call entry", clst + 14 + 5, 'Q', kHrBadData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> bad = good;
        // If the byte already holds the chosen value, one more is written, so the image really
        // differs even if, say, the checksum byte happened to be 0.
        bad[c.at] = c.value == bad[c.at] ? static_cast<BYTE>(c.value + 1) : c.value;
        CMemoryStream in(bad);
        EXPECT_EQ(LocalSceneParam_Read(in), c.hr);
    }
    // 600 bytes end inside the title stack, so reading runs out of data before it reaches a
    // checksum.
    std::vector<BYTE> shortImage(good.begin(), good.begin() + 600);
    CMemoryStream in(shortImage);
    EXPECT_EQ(LocalSceneParam_Read(in), kHrHandleEof);
}

TEST_F(SceneParam, VersionIsCheckedBeforeAnyField) {
    LocalSceneParam_SetName("kept");
    Bytes x;
    // The 164 bytes are the width of title and scene name together. "other" is not taken over,
    // because the version is refused first.
    x.Text("LSNP", 4).U32(2).Text("other", 164);
    CMemoryStream in(x.b);
    EXPECT_EQ(LocalSceneParam_Read(in), kHrSaveDataBroken);
    EXPECT_STREQ(LocalSceneParam_GetName(), "kept");
}

TEST_F(SceneParam, UnterminatedTextsAndAnOverfullTitleStackFromAFile) {
    std::vector<BYTE> image = Image();
    std::memset(image.data() + 8, 'A', 36);          // title without a terminator
    std::memset(image.data() + 44, 'B', 128);        // scene name
    std::memset(image.data() + 8 + 36 + 128 + 24, 'C', 128);  // restore point
    std::memset(image.data() + 368, 'D', 370);       // the whole title stack
    // The checksum is computed anew over the 742 bytes before it; otherwise the image would be
    // refused before its texts were looked at.
    const WORD crc = Crc16Update(image.data(), 742, nullptr);
    image[742] = static_cast<BYTE>(crc >> 8);
    image[743] = static_cast<BYTE>(crc);
    CMemoryStream in(image);
    ASSERT_EQ(LocalSceneParam_Read(in), S_OK);
    EXPECT_EQ(std::string(LocalSceneParam_GetTitle()), std::string(36, 'A'));
    EXPECT_EQ(std::string(LocalSceneParam_GetName()), std::string(128, 'B'));
    EXPECT_EQ(std::string(LocalSceneParam_GetRestorePointName()), std::string(128, 'C'));
    ASSERT_EQ(LocalSceneParam_PopTitle(), S_OK);
    // A stacked slot is 37 bytes wide and full here, yet the title taken from it is cut to 36.
    EXPECT_EQ(std::string(LocalSceneParam_GetTitle()), std::string(36, 'D'));

    // With one more title than the ten slots and a valid checksum, the refusal comes from the
    // count itself.
    Bytes over;  // a title count of 11
    over.b.assign(image.begin(), image.begin() + 738);
    over.U32(11).Crc();
    CMemoryStream overIn(over.b);
    EXPECT_EQ(LocalSceneParam_Read(overIn), kHrSaveDataBroken);
}

TEST_F(SceneParam, TitlesNamesAndValues) {
    EXPECT_STREQ(LocalSceneParam_GetName(), "xxxxxxxx");
    EXPECT_EQ(LocalSceneParam_GetFontScale(), 100u);
    EXPECT_EQ(LocalSceneParam_GetFontColor(), 0xFFFFFFu);

    const std::string forty(40, 'T');
    // Too long a title is cut to 36 bytes and still counts as success, unlike a name below. The
    // buffer for the copy needs 37 bytes, one for the terminator.
    ASSERT_EQ(LocalSceneParam_SetTitle(forty.c_str(), forty.size()), S_OK);
    char copy[37];
    LocalSceneParam_CopyTitle(copy);
    EXPECT_EQ(std::string(copy), std::string(36, 'T'));

    for (int i = 0; i < 10; ++i) ASSERT_EQ(LocalSceneParam_PushTitle(), S_OK);
    // Ten pushes fill the stack; the eleventh is refused and the count stays at 10.
    EXPECT_EQ(LocalSceneParam_PushTitle(), E_FAIL);
    EXPECT_EQ(LocalSceneParam_GetTitleCount(), 10u);
    LocalSceneParam_ClearTitleStack();
    EXPECT_EQ(LocalSceneParam_PopTitle(), HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS));

    const std::string long129(129, 'n');
    EXPECT_EQ(LocalSceneParam_SetName(long129.c_str()), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    // The call reports an error, yet the first 128 bytes are stored all the same.
    EXPECT_EQ(std::string(LocalSceneParam_GetName()), std::string(128, 'n'));
    EXPECT_EQ(LocalSceneParam_SetRestorePointName(nullptr), E_INVALIDARG);

    // The scale is valid from 10 to 1000, both ends included.
    for (DWORD bad : {9u, 1001u}) EXPECT_EQ(LocalSceneParam_SetFontScale(bad), E_INVALIDARG);
    for (DWORD good : {10u, 1000u}) EXPECT_EQ(LocalSceneParam_SetFontScale(good), S_OK);
    EXPECT_EQ(LocalSceneParam_SetTextPack(1), E_INVALIDARG);
    EXPECT_EQ(LocalSceneParam_SetTextPack(0), S_OK);

    ScenarioReturnPoint p;
    EXPECT_EQ(LocalSceneParam_PopCall(&p), HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS));
    const ScenarioReturnPoint a = Call("a", "b", 1, 0);
    LocalSceneParam_PushCall(&a);
    EXPECT_EQ(LocalSceneParam_PopCall(nullptr), E_INVALIDARG);
    LocalSceneParam_ClearCalls();
    EXPECT_EQ(LocalSceneParam_CallDepth(), 0u);

    // The source supplies the name at the next reset. It is removed at the end, so the reset in
    // TearDown and later tests get the built-in default again.
    LocalSceneParam_SetDefaultNameSource([] { return "main"; });
    LocalSceneParam_Reset();
    EXPECT_STREQ(LocalSceneParam_GetName(), "main");
    LocalSceneParam_SetDefaultNameSource(nullptr);
}

// The interpreter keeps the position's address: it is the record's own, through resets and loads.
TEST_F(SceneParam, ThePositionKeptIsTheRecordsThroughResetsAndLoads) {
    SScenePosition* kept = &LocalSceneParam_Position();
    *kept = {0x40, 3};
    EXPECT_EQ(LocalSceneParam_GetCommandOffset(), 0x40u);
    EXPECT_EQ(LocalSceneParam_GetLine(), 3u);
    FillScene();
    CMemoryStream out;
    ASSERT_EQ(LocalSceneParam_Write(out), S_OK);
    LocalSceneParam_Reset();
    EXPECT_EQ(&LocalSceneParam_Position(), kept);
    EXPECT_EQ(kept->commandOffset, 0u);
    CMemoryStream in(out.Bytes());
    ASSERT_EQ(LocalSceneParam_Read(in), S_OK);
    EXPECT_EQ(&LocalSceneParam_Position(), kept);
    EXPECT_EQ(kept->commandOffset, 0x1234u);
    EXPECT_EQ(kept->line, 42u);
}

}  // namespace
