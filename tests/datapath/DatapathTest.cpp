/*
 * Tests how CDatapath binds the data-path library by ordinal from the program's own folder, and
 * the helpers that build on it. Load comes first: the folder, name, bitmap and icon calls work on
 * the entries it found. The failure cases tell a library that cannot be loaded from one that lacks
 * an entry. The last test loads the global g_Datapath if needed and points the data home at a
 * temporary folder, so the save folder is created there.
 */
#include "Lib/app/Datapath.h"

#include "Platform/gdi/GdiObjects.h"
#include "tests/Lib/app/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string ProgramFolder() {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string s = exe;
    // Keeps the trailing backslash, so "HD\\" can be appended directly. A path without a backslash
    // gives an empty string, because npos + 1 is 0.
    return s.substr(0, s.rfind('\\') + 1);
}

TEST(DatapathBinding, TheLibraryNextToTheProgram) {
    CDatapath dp;
    int index = 0;
    DWORD code = 0;
    ASSERT_TRUE(dp.Load(&index, &code));
    // Valid entries run from 1 to 9; the numbers on either side must give null instead of reading
    // outside the table.
    for (int n = 1; n <= 9; ++n) EXPECT_NE(dp.Entry(n), nullptr) << n;
    EXPECT_EQ(dp.Entry(0), nullptr);
    EXPECT_EQ(dp.Entry(10), nullptr);

    char install[MAX_PATH] = {}, data[MAX_PATH] = {}, cd[MAX_PATH] = {};
    BYTE multiUser = 0;
    ASSERT_NE(dp.DatapathGetFolders()(install, data, &multiUser, cd), 0);
    EXPECT_EQ(install, ProgramFolder());
    EXPECT_EQ(data, ProgramFolder() + "HD\\");
    EXPECT_EQ(cd, ProgramFolder() + "CD\\");
    EXPECT_EQ(multiUser, 1);
    DWORD outs[3] = {9, 9, 9};
    dp.DatapathPrepare()(0, &outs[0], &outs[1], &outs[2], 800, 600);

    const char* base = nullptr;
    dp.DatapathGetBaseName()(&base);
    EXPECT_STREQ(base, "tq5830");
    const char* sub = nullptr;
    dp.DatapathGetSaveSubPath()(&sub, 0);
    EXPECT_STREQ(sub, "\\Qomb\\tq5830\\Savedata\\");
    EXPECT_STREQ(dp.DatapathGetVariableContent()(0, 0), "tq5830var.bin");
    const char* slots[6] = {"a", "b", "c", "d", "e", "f"};
    DWORD out = 7;
    dp.DatapathInit()(&slots[0], &slots[1], &slots[2], &slots[3], &slots[4], &slots[5], &out);

    HBITMAP bitmap = dp.LoadBootBitmap();
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    // For a bitmap GetObjectA returns the number of bytes it filled in.
    ASSERT_EQ(GetObjectA(bitmap, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
    EXPECT_EQ(bm.bmWidth, 160);
    EXPECT_EQ(bm.bmHeight, 272);
    EXPECT_TRUE(DeleteObject(bitmap));
    HICON icon = dp.LoadAppIcon();
    ASSERT_NE(icon, nullptr);
    auto image = tqgdi::LookupImage(icon);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->pixels.size(), 32u * 32u * 4u);
    EXPECT_EQ(image->pixels[3], 0);                        // corner outside the badge: clear
    // Pixels take four bytes with alpha last, so row 16, column 16 has its alpha at (16 * 32 + 16)
    // * 4 + 3 = 2115.
    EXPECT_EQ(image->pixels[(16 * 32 + 16) * 4 + 3], 255);  // centre: opaque
    EXPECT_TRUE(DestroyIcon(icon));

    // Binding again replaces the first binding; a failed one leaves nothing bound.
    ASSERT_TRUE(dp.Load(&index, &code));
    EXPECT_FALSE(dp.Load(&index, &code, "missing.dll"));
    EXPECT_EQ(dp.Module(), nullptr);
    EXPECT_EQ(dp.Entry(5), nullptr);
}

TEST(DatapathBinding, Failures) {
    // Index 1 means that the library itself was not loaded, index 2 that it was loaded but an
    // entry is missing.
    struct Case {
        const char* file;
        bool loaded;
        int index;
    } cases[] = {
        {"missing.dll", false, 1},
        {"..\\bin\\tq5830.dll", false, 1},  // only the program's own folder
        {"stub-no6.dll", true, 2},
    };
    for (const Case& c : cases) {
        CDatapath dp;
        int index = 0;
        // An arbitrary mark that shows whether Load wrote an error code; a missing entry must
        // leave it alone.
        DWORD code = 12345;
        EXPECT_FALSE(dp.Load(&index, &code, c.file)) << c.file;
        EXPECT_EQ(index, c.index) << c.file;
        EXPECT_EQ(dp.Module() != nullptr, c.loaded) << c.file;
        if (c.index == 1) {
            EXPECT_EQ(code, static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << c.file;
        } else {
            EXPECT_EQ(code, 12345u) << c.file;  // left as it was
            // After a missing entry the module stays loaded and the entries found before it stay
            // bound, although Load returned false.
            EXPECT_EQ(dp.Entry(5), reinterpret_cast<FARPROC>(GetProcAddress(dp.Module(), MAKEINTRESOURCEA(5))));
            EXPECT_EQ(dp.Entry(6), nullptr);
        }
        EXPECT_EQ(dp.LoadBootBitmap(), nullptr) << c.file;
    }
}

// The base name becomes part of a printf pattern, so each percent sign in it must be doubled.
// Formatting turns "a%%sb%%-a-%04u.bin" with 7 back into "a%sb%-a-0007.bin".
TEST(DatapathBinding, SlotPatternsEscapePercent) {
    struct Case { const char* base; const char* a; const char* q; const char* formatted; } cases[] = {
        {"tq5830", "tq5830-a-%04u.bin", "tq5830-q-%04u.bin", "tq5830-a-0007.bin"},
        {"a%sb%", "a%%sb%%-a-%04u.bin", "a%%sb%%-q-%04u.bin", "a%sb%-a-0007.bin"},
        {"名前%d", "名前%%d-a-%04u.bin", "名前%%d-q-%04u.bin", "名前%d-a-0007.bin"},
    };
    for (const Case& c : cases) {
        char a[MAX_PATH], q[MAX_PATH];
        BuildSaveSlotPatterns(c.base, a, q);
        EXPECT_STREQ(a, c.a);
        EXPECT_STREQ(q, c.q);
        char out[MAX_PATH];
        std::snprintf(out, sizeof(out), a, 7u);
        EXPECT_STREQ(out, c.formatted);
    }
    std::string longName(400, 'x');
    char a[MAX_PATH], q[MAX_PATH];
    BuildSaveSlotPatterns(longName.c_str(), a, q);
    // The pattern is cut to MAX_PATH, 260 characters including the terminator, which leaves 259.
    EXPECT_EQ(std::string(a).size(), 259u);
}

TEST(DatapathFiles, AttributesAndTheMarkerFile) {
    CTestFolder docs;
    // Puts the save folder below the temporary folder. Unset at the end, so later tests do not
    // inherit it.
    setenv("XDG_DATA_HOME", docs.Host().c_str(), 1);
    // The global binding is shared by the whole process, so it is loaded only if no earlier test
    // has done so.
    ASSERT_TRUE(g_Datapath.Module() || [] {
        int i;
        DWORD c;
        return g_Datapath.Load(&i, &c);
    }());
    docs.WriteFile("plain.txt", {1});
    // The results are -1 for nothing there, 1 for a plain file and 0 for a folder.
    EXPECT_EQ(TestFileAttributes(docs.Win("nothing").c_str(), 0x1150, 0), -1);
    EXPECT_EQ(TestFileAttributes(docs.Win("plain.txt").c_str(), 0x1150, 0), 1);
    EXPECT_EQ(TestFileAttributes(docs.Win().c_str(), 0x1150, 0), 0);

    std::filesystem::create_directories(docs.Host() / "Qomb" / "tq5830");
    // True means that no plain file has this name; only the plain file further down gives false.
    EXPECT_TRUE(TestSaveFolderFile(0, "DisableVFS"));  // nothing there (the folder is made)
    EXPECT_TRUE(std::filesystem::is_directory(docs.Host() / "Qomb" / "tq5830" / "Savedata"));
    std::filesystem::create_directories(docs.Host() / "Qomb" / "tq5830" / "Savedata" / "DisableVFS");
    EXPECT_TRUE(TestSaveFolderFile(0, "DisableVFS"));  // a folder of that name
    docs.WriteFile("Qomb/tq5830/Savedata/Other", {1});
    EXPECT_FALSE(TestSaveFolderFile(0, "Other"));      // a plain file
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
