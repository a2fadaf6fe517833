/*
 * Covers helpers for Windows paths and for text, including double-byte text in which a trail byte
 * can equal the backslash. The path part joins and normalises paths, splits off names and
 * extensions, checks that a relative path stays inside its folder, and picks between two forms of
 * a definition file. The text part parses number lists, formats times and sizes, and copies or
 * searches without cutting a character in half. A type-checked pointer assignment is tested at the
 * end.
 */
#include <gtest/gtest.h>

#include <string>

#include "Lib/app/PathUtil.h"
#include "Lib/app/TextUtil.h"
#include "TestFolder.h"

namespace {

TEST(JoinPath, Cases) {
    struct {
        const char* base;
        const char* rel;
        // 0 is success, 1 a path that is refused, 2 a buffer that is too small.
        int result;
        const char* joined;
    } cases[] = {
        {"C:\\Game\\HD\\CDFiles\\", "sub\\..\\a.cd3", 0, "C:\\Game\\HD\\CDFiles\\a.cd3"},
        {"C:\\Game\\HD\\", "CDFiles\\a.cd3", 0, "C:\\Game\\HD\\CDFiles\\a.cd3"},
        {"C:\\Game", ".\\x\\", 0, "C:\\Game\\x\\"},
        {"C:\\", "..\\a", 1, nullptr},             // above the root
        {"C:\\Game\\", "..\\..\\a", 1, nullptr},
        {"C:\\Game\\", "a\\\\b", 1, nullptr},      // empty segment
        {"C:\\Game\\", "...\\a", 1, nullptr},
        {"C:\\Game\\", "", 1, nullptr},
        {"C:\\Game\\", "D:\\other\\f", 0, "D:\\other\\f"},  // a rooted relative path replaces the base
        {"\\\\server\\share\\", "x", 0, "\\\\server\\share\\x"},
        {"\\home\\user\\HD\\", "wnd\\a.png", 0, "\\home\\user\\HD\\wnd\\a.png"},  // rooted without drive
        {"rel\\dir", "f", 0, "rel\\dir\\f"},
        {"C:\\ソ\\", "a", 0, "C:\\ソ\\a"},  // the trail byte 0x5C of the folder name is no separator
    };
    for (const auto& c : cases) {
        char out[64] = {};
        EXPECT_EQ(JoinPath(out, sizeof out, c.base, c.rel), c.result) << c.base << " + " << c.rel;
        // Refused joins have no expected text, so the buffer's content is not examined for them.
        if (c.joined) {
            EXPECT_STREQ(out, c.joined) << c.base << " + " << c.rel;
        }
    }
    char small[8];
    // The base alone has 8 characters and needs 9 bytes with its terminator.
    EXPECT_EQ(JoinPath(small, sizeof small, "C:\\Game\\", "file.txt"), 2);
}

TEST(PathParts, ExtensionAndFileName) {
    struct {
        const char* path;
        const char* ext;
        const char* name;
    } cases[] = {
        {"a\\b.c\\file.txt", ".txt", "file.txt"},
        {"a\\b.c\\file", "", "file"},
        {"a/b.tar.gz", ".gz", "b.tar.gz"},
        {"noext", "", "noext"},
        {"ソ.bin", ".bin", "ソ.bin"},  // 83 5C is one character
        {"dir\\", "", ""},
    };
    for (const auto& c : cases) {
        // A missing part is an empty string and not null. Only a dot after the last separator
        // counts, so the one in folder b.c is no extension.
        EXPECT_STREQ(FindExtension(c.path), c.ext) << c.path;
        EXPECT_STREQ(FindFileNamePart(c.path), c.name) << c.path;
    }
}

TEST(PathParts, ContainedRelativePaths) {
    struct {
        const char* path;
        bool contained;
    } cases[] = {
        {"a.cd3", true},      {"sub\\a.cd3", true},  {"..\\a", false},       {"sub\\..\\..\\a", false},
        {"a/../b", false},    {"\\abs", false},      {"/abs", false},        {"C:\\x", false},
        {"C:x", false},       {"..", false},         {"a..b", true},         {"ソ..", true},
        {"", false},
    };
    // A segment of exactly two dots is refused even where the path would stay inside, as in
    // a/../b. Dots within a name are fine. C:x is refused because a drive letter leaves the folder
    // even without a backslash.
    for (const auto& c : cases) EXPECT_EQ(IsContainedRelativePath(c.path), c.contained) << c.path;
}

TEST(PathParts, DefinitionFormChoice) {
    CTestFolder folder;
    char out[MAX_PATH + 1];
    int binary = -1;
    const std::string base = folder.Win("skin");
    // Neither form exists yet, which gives ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(static_cast<DWORD>(ResolveDefOrBinFile(out, sizeof out, base.c_str(), &binary)), 0x80070002u);
    folder.WriteFile("skin.bin", {1});
    ASSERT_EQ(ResolveDefOrBinFile(out, sizeof out, base.c_str(), &binary), S_OK);
    EXPECT_EQ(binary, 1);
    EXPECT_EQ(std::string(out), base + ".bin");
    folder.WriteFile("skin.def", {1});
    ASSERT_EQ(ResolveDefOrBinFile(out, sizeof out, base.c_str(), &binary), S_OK);
    // With both files present the .def form wins; the .bin file is used only when there is no
    // .def.
    EXPECT_EQ(binary, 0);
    // 261 characters exceed MAX_PATH, which is 260, even before an extension is added.
    EXPECT_EQ(ResolveDefOrBinFile(out, sizeof out, std::string(261, 'x').c_str(), &binary), E_INVALIDARG);
    EXPECT_EQ(ResolveDefOrBinFile(nullptr, 0, base.c_str(), &binary), E_INVALIDARG);
    std::filesystem::create_directories(folder.Host() / "dir.def");
    // A folder with a fitting name does not count as a file.
    EXPECT_FALSE(IsExistingFile(folder.Win("dir.def").c_str()));
    EXPECT_TRUE(IsExistingFile(folder.Win("skin.def").c_str()));
}

TEST(TextUtil, ParseNumberList) {
    struct {
        const char* text;
        // The number of values must match exactly: both too few and too many are failures.
        size_t expected;
        bool ok;
        std::vector<DWORD> values;
    } cases[] = {
        {"1, 0, 2, 15", 4, true, {1, 0, 2, 15}},
        {" 4294967295 ,7", 2, true, {4294967295u, 7}},
        {"4294967296", 1, false, {}},   // above 32 bits
        {"99999999999", 1, false, {}},  // eleven digits
        {"1.0.2.15", 4, false, {}},
        {"1,2,", 2, false, {}},
        {"1,2", 3, false, {}},
        {"1,2,3", 2, false, {}},
        {"1,ソ", 2, false, {}},
        {"", 0, true, {}},
    };
    for (const auto& c : cases) {
        // Four entries match the largest expected count, which bounds what the parser may write.
        DWORD out[4] = {};
        EXPECT_EQ(ParseNumberList(c.text, c.expected, out), c.ok) << c.text;
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(out[i], c.values[i]) << c.text;
    }
}

TEST(TextUtil, FormattersAndNumbers) {
    char buf[32];
    struct {
        ULONGLONG ms;
        // 3725000 ms is 3725 s, or 1 h, 2 min and 5 s. Hours are not padded, and anything beyond
        // 999 hours is shown as 999:00:00.
        const char* text;
    } times[] = {{3725000, "1:02:05"}, {0, "0:00:00"}, {3596400000ull, "999:00:00"}, {~0ull, "999:00:00"}};
    for (const auto& t : times) {
        FormatPlayTime(buf, sizeof buf, t.ms);
        EXPECT_STREQ(buf, t.text);
    }
    struct {
        ULONGLONG bytes;
        // Units step by 1024, so 1536 / 1024 is 1.50K. Below one unit there is no suffix but still
        // two decimals.
        const char* text;
    } sizes[] = {{1536, "1.50K"}, {1023, "1023.00"}, {1048576, "1.00M"}, {3ull << 30, "3.00G"}};
    for (const auto& s : sizes) {
        FormatByteSize(buf, sizeof buf, s.bytes);
        EXPECT_STREQ(buf, s.text);
    }
    struct {
        // A power of two is returned unchanged and 0 gives 1. Above 0x80000000 the next power
        // needs 33 bits, so the result is the largest DWORD.
        DWORD n, p;
    } powers[] = {{0, 1}, {1, 1}, {3, 4}, {64, 64}, {65, 128}, {0x80000000u, 0x80000000u}, {0x80000001u, 0xFFFFFFFFu}};
    for (const auto& p : powers) EXPECT_EQ(NextPowerOfTwo(p.n), p.p) << p.n;
    // Empty text passes, so a caller that needs a number must check for it separately.
    EXPECT_TRUE(IsDigitString(""));
    EXPECT_TRUE(IsDigitString("0123"));
    EXPECT_FALSE(IsDigitString("12a"));
    EXPECT_FALSE(IsDigitString("１"));
}

TEST(TextUtil, DoubleByteAwareCopyNeverSplitsACharacter) {
    char out[4];
    SafeMbsnbcpy(out, sizeof out, "aソb");  // a, 83 5C, b: room for three bytes
    EXPECT_STREQ(out, "aソ");
    // Room for two bytes: after a, only half of the next character would fit, so it is dropped
    // whole.
    SafeMbsnbcpy(out, 3, "aソb");
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(SafeMbscmp("abc", "abc"), 0);
    EXPECT_NE(SafeMbsstr("xxソyy", "ソ"), nullptr);
    EXPECT_EQ(SafeMbsrchr("ソ", '\\'), nullptr);  // the trail byte is not a backslash
    EXPECT_EQ(SafeMbsstr(nullptr, "a"), nullptr);
}

struct SBase {
    // A virtual member makes the type polymorphic, which a run-time check of the object's real
    // type requires.
    virtual ~SBase() = default;
};
struct SDerived : SBase {};
struct SOther : SBase {};

TEST(TextUtil, SafeAssignChecksTheType) {
    SDerived d;
    SOther o;
    SDerived* slot = nullptr;
    EXPECT_EQ(SafeAssign(&slot, static_cast<SBase*>(&d)), S_OK);
    EXPECT_EQ(slot, &d);
    // Cleared so that the null below shows the mismatched object was not stored.
    slot = nullptr;
    EXPECT_EQ(SafeAssign(&slot, static_cast<SBase*>(&o)), static_cast<HRESULT>(0x80040204u));
    EXPECT_EQ(slot, nullptr);
    // A null source gives 1, S_FALSE, which still passes SUCCEEDED; the NotNull variant treats it
    // as an error.
    EXPECT_EQ(SafeAssign(&slot, static_cast<SBase*>(nullptr)), 1);
    EXPECT_EQ(SafeAssignNotNull(&slot, static_cast<SBase*>(nullptr)), E_POINTER);
}

}  // namespace
