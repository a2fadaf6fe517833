/*
 * Builds small configuration tables byte by byte, loads them with LoadApplicationConfig() and
 * compares what the global getters return. The fixture points g_DataFolder at a temp folder of its
 * own, Write() puts the table file there, and the loaded tables stay in global state until
 * FreeApplicationConfig(). Further tests cover the limits on sizes and offsets, the names of key
 * functions, and the parameter that exists in application mode 2 but not in mode 1.
 */
#include "Game/CdReader/ApplicationConfig.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include <filesystem>
#include <fstream>

#include "Common/SaveControl/GlobalSave.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "tools/cd3/TableFileWriter.h"

namespace {

// Temp names of this run: several builds may run these tests at the same time.
std::string UniqueSuffix() {
    // Drawn once per process, so every later call gets the same suffix.
    static const std::string suffix = std::to_string(std::random_device{}());
    return suffix;
}


namespace fs = std::filesystem;
constexpr HRESULT kBadData = static_cast<HRESULT>(0x8007049Cu);

struct Character {
    std::string name;
    BYTE flags[3];
    DWORD colour;
};

// Appends the value with its low byte first: 0x123456 becomes 56 34 12 00.
void Put32(std::string& s, DWORD v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// Writes "Application.Config.cd3" loose into a data folder under the temp folder.
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is set up once for the whole process, while SetUp runs again for each test.
        static bool log = false;
        if (!log) InitLog(), log = true;
        dir = fs::temp_directory_path() / ("tq-config-" + UniqueSuffix() +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "tq5810");
        std::string folder = dir.string();
        // g_DataFolder holds a Windows-style path, so the slashes are turned round and a closing
        // backslash is added below.
        for (char& c : folder)
            if (c == '/') c = '\\';
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", folder.c_str());
    }
    void TearDown() override {
        // The tables are global and would otherwise still be loaded when the next test starts.
        FreeApplicationConfig();
        fs::remove_all(dir);
    }

    // Lays out the header, the default record, one record per character, then the length-prefixed
    // names. Two units give the offsets of the first character record and of the names. For the
    // start name "main" the header takes 1 + 4 + 20 + 12 = 37 bytes and the default record 38, so
    // the first offset is 75; three characters move the second to 75 + 114 = 189. gapExtra shifts
    // the second offset alone, so the distance between the two no longer matches the records.
    void Write(const std::string& start, const std::vector<Character>& chars, int gapExtra = 0,
               const DWORD volumes[5] = nullptr) {
        static const DWORD kVolumes[5] = {60, 100, 0, 50, 1};
        const DWORD* v = volumes ? volumes : kVolumes;
        std::string data;
        data.push_back(static_cast<char>(start.size()));
        data += start;
        for (int i = 0; i < 5; ++i) Put32(data, v[i]);
        Put32(data, 7);  // title music
        Put32(data, static_cast<DWORD>(chars.size()));
        Put32(data, 99);  // settings limit
        // One record is 38 bytes: eight numbers counting up from base (32), three flags, and the
        // low three bytes of the colour. The consecutive numbers let a test see which field ended
        // up where.
        const auto record = [&data](DWORD base, const BYTE* flags, DWORD colour) {
            for (DWORD i = 0; i < 8; ++i) Put32(data, base + i);
            data.append(reinterpret_cast<const char*>(flags), 3);
            data.push_back(static_cast<char>(colour));
            data.push_back(static_cast<char>(colour >> 8));
            data.push_back(static_cast<char>(colour >> 16));
        };
        const BYTE none[3] = {1, 1, 1};
        record(100, none, 0x123456);
        const DWORD first = static_cast<DWORD>(data.size());
        // Character 0 counts from 10, character 1 from 20, and so on; the default record counts
        // from 100, so a mix-up shows in the values.
        for (std::size_t i = 0; i < chars.size(); ++i) record(10 * (i + 1), chars[i].flags, chars[i].colour);
        const DWORD afterRecords = static_cast<DWORD>(data.size());
        data.push_back(3);
        data += "def";
        for (const Character& c : chars) {
            data.push_back(static_cast<char>(c.name.size()));
            data += c.name;
        }
        tq::cd3::TableFileWriter w;
        w.AddData(data);
        w.AddUnit(1, 0, first);
        // Unit 2 has to start exactly 38 x N bytes after unit 1; with one character and gapExtra 1
        // the distance is 39 and the load is refused.
        w.AddUnit(2, 0, afterRecords + gapExtra);
        const auto bytes = w.Build();
        std::ofstream(dir / "tq5810" / "Application.Config.cd3", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path dir;
};

TEST_F(ConfigFile, LoadsTheTables) {
    Write("main", {{"\x88\xa4", {0, 1, 0}, 0x0000FF}, {"B", {1, 0, 1}, 0x00FF00}, {"\x88\xa4", {0, 0, 0}, 1}});
    ASSERT_EQ(LoadApplicationConfig(), S_OK);
    EXPECT_STREQ(GetConfigStartScenario(), "main");
    // The name read from the file is used as it stands in mode 1 and gets "-q" in mode 2, while
    // mode 0 does not use it at all.
    ASSERT_EQ(SetApplicationMode(1), S_OK);
    EXPECT_STREQ(StartScenarioName(), "main");
    ASSERT_EQ(SetApplicationMode(2), S_OK);
    EXPECT_STREQ(StartScenarioName(), "main-q");
    ASSERT_EQ(SetApplicationMode(0), S_OK);
    EXPECT_STREQ(StartScenarioName(), "xxxxxxxx");
    // Percentages are scaled to 0..255 and rounded down: 60 x 255 / 100 = 153, and 1 gives 2.55,
    // so 2.
    EXPECT_EQ(GetConfigDefaultVolume(0), 153u);
    EXPECT_EQ(GetConfigDefaultVolume(1), 255u);
    EXPECT_EQ(GetConfigDefaultVolume(2), 0u);
    EXPECT_EQ(GetConfigDefaultVolume(4), 2u);
    EXPECT_EQ(GetConfigTitleMusic(), 7u);
    EXPECT_EQ(GetConfigSettingsLimit(), 99u);
    ASSERT_EQ(GetConfigCharacterCount(), 3u);
    // The middle one of the three flag bytes decides: character 0 has {0, 1, 0} and character 1
    // has {1, 0, 1}.
    EXPECT_TRUE(GetCharacterFlag(0));
    EXPECT_FALSE(GetCharacterFlag(1));
    EXPECT_EQ(GetCharacterColour(1), 0x00FF00u);
    // Index 3 is one past the last of three characters and gets white instead of an error.
    EXPECT_EQ(GetCharacterColour(3), 0xFFFFFFu);
    EXPECT_EQ(FindCharacterByName("\x88\xa4"), 0);  // the first of two with the same name
    EXPECT_EQ(FindCharacterByName("B"), 1);
    EXPECT_EQ(FindCharacterByName("C"), -1);
    EXPECT_EQ(FindCharacterByName(nullptr), -1);
    // Records: {0, 0, p1..p4, 0} and {p3 + 4, 0, q1..q4, 0}; the default record kept apart.
    EXPECT_EQ(*GetConfigRecord(0, 1), (SConfigRecord{0, 0, 20, 21, 22, 23, 0}));
    // The second half of character 1 starts with p3 + 4 = 22 + 4 = 26, followed by its last four
    // numbers, 24 to 27.
    EXPECT_EQ(*GetConfigRecord(1, 1), (SConfigRecord{26, 0, 24, 25, 26, 27, 0}));
    // Index -1 selects the default record, whose first number is 100; an index past the end gives
    // null.
    EXPECT_EQ((*GetConfigRecord(0, -1))[2], 100u);
    EXPECT_EQ(GetConfigRecord(0, 3), nullptr);
    DWORD bits = 0;
    EXPECT_EQ(GlobalSave_CharacterBitsSize(&bits), S_OK);
    EXPECT_EQ(bits, 4u);
}

// With no characters both units have the same offset, which is valid as 38 x 0, and every colour
// lookup is out of range.
TEST_F(ConfigFile, NoCharacters) {
    Write("s", {});
    ASSERT_EQ(LoadApplicationConfig(), S_OK);
    EXPECT_EQ(GetCharacterColour(0), 0xFFFFFFu);
}

// The longest names accepted are 63 and 31 bytes, which leaves one byte for the terminator in
// slots of 64 and 32. Each case overwrites the file and loads again without freeing first, so a
// load must also cope with tables that are already there.
TEST_F(ConfigFile, Refusals) {
    struct Case { const char* what; std::string start; std::string name; int gap; HRESULT hr; };
    const Case cases[] = {
        {"gap 38 x N + 1", "s", "n", 1, kBadData},
        {"start name of 64 bytes", std::string(64, 's'), "n", 0, kBadData},
        {"name of 32 bytes does not fit its slot", "s", std::string(32, 'n'), 0, kBadData},
        {"start name of 63 bytes", std::string(63, 's'), "n", 0, S_OK},
        {"name of 31 bytes", "s", std::string(31, 'n'), 0, S_OK},
    };
    for (const Case& c : cases) {
        Write(c.start, {{c.name, {0, 0, 0}, 0}}, c.gap);
        EXPECT_EQ(LoadApplicationConfig(), c.hr) << c.what;
    }
    // With the file gone the load returns the Win32 "file not found" code as an HRESULT, not
    // kBadData.
    fs::remove(dir / "tq5810" / "Application.Config.cd3");
    EXPECT_EQ(LoadApplicationConfig(), static_cast<HRESULT>(0x80070002u));
}

TEST(KeyFunctions, NamesAndUnknownBits) {
    EXPECT_STRNE(GetKeyFunctionName(0x1000), "unknown");
    EXPECT_STRNE(GetKeyFunctionName(0x1000), GetKeyFunctionName(0x2000));
    // 0x3 has two bits set, so it matches no single key function.
    EXPECT_STREQ(GetKeyFunctionName(0x3), "unknown");
    EXPECT_STREQ(GetKeyFunctionDescription(0x3), "unknown");
    EXPECT_STREQ(GetKeyFunctionDescription(0x1), "");
}

// The same lookup that succeeds in mode 2 returns null after the change to mode 1, so callers have
// to check it.
TEST(ApplicationMode, QuizParametersLiveOnlyInModeTwo) {
    EXPECT_EQ(SetApplicationMode(2), S_OK);
    EXPECT_EQ(GetApplicationMode(), 2u);
    ASSERT_NE(FindApplicationParam(1), nullptr);
    EXPECT_EQ(SetApplicationMode(1), S_OK);
    EXPECT_EQ(FindApplicationParam(1), nullptr);
}

}  // namespace
