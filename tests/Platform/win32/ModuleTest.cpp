/*
 * Checks module file names, library loading, the documents folder and the version record, using
 * the running test program itself as the main subject. Expected values are taken from the host
 * side, through /proc/self/exe and the file system, and turned into the program's path form for
 * comparison. The library tests need ordinal_fixture.dll next to the executable and a further copy
 * outside that folder. Tests that write there or change the environment undo it at the end,
 * because both outlast a single test.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "Platform/win32/PathMap.h"
#include "Platform/win32/VersionRecord.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// readlink adds no terminator, so the string is built from the returned length. A failure gives an
// empty string.
std::string HostExecutable() {
    char buffer[PATH_MAX + 1] = {};
    ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Cuts before the last '/', so the result has no trailing separator and callers add their own.
std::string HostProgramFolder() {
    std::string exe = HostExecutable();
    return exe.substr(0, exe.rfind('/'));
}

// Uses the returned length rather than the terminator, so a wrong count would show up as a wrong
// name.
std::string ModuleFileName(HMODULE module) {
    char buffer[4096];
    DWORD n = GetModuleFileNameA(module, buffer, sizeof buffer);
    return std::string(buffer, n);
}

using IntFunction = int (*)();
using IntIntFunction = int (*)(int);

// As callers bind entries: through the generic function pointer type.
template <class F>
F As(FARPROC entry) {
    // The step through void (*)() keeps compilers from warning about unrelated function types. F
    // must be the entry's real type, since the call is made through it.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(entry));
}

}  // namespace

// ---- module file names ----------------------------------------------------------------------------

TEST(ModuleFileName, ExecutableInTheProgramsPathForm) {
    const std::string path = ModuleFileName(nullptr);
    EXPECT_EQ(path, tqwin::ToWindowsPath(HostExecutable()));
    EXPECT_EQ(path.find('/'), std::string::npos);
    // The name starts at the root with no drive letter, matching a host path that starts with '/'.
    EXPECT_EQ(path.front(), '\\');
    EXPECT_EQ(tqwin::ToHostPath(path), HostExecutable()) << "the path layer takes it back";
    // A null module and the program's own handle name the same file.
    EXPECT_EQ(ModuleFileName(GetModuleHandleA(nullptr)), path);
}

TEST(ModuleFileName, TruncatesLikeTheSystem) {
    const std::string path = ModuleFileName(nullptr);
    const DWORD length = static_cast<DWORD>(path.size());
    struct Case {
        DWORD size;
        DWORD result;
        DWORD error;
        std::string text;
    };
    // The length leaves out the terminator, so length + 1 is the smallest size that fits. A
    // smaller buffer is filled and still terminated, and the call returns the size itself: size 5
    // gives 4 characters and the result 5.
    const Case cases[] = {
        {length + 1, length, ERROR_SUCCESS, path},
        {length, length, ERROR_INSUFFICIENT_BUFFER, path.substr(0, length - 1)},
        {5, 5, ERROR_INSUFFICIENT_BUFFER, path.substr(0, 4)},
        {1, 1, ERROR_INSUFFICIENT_BUFFER, ""},
    };
    for (const Case& c : cases) {
        // Eight guard bytes follow the size passed to the call; the first of them must still be
        // 'x' afterwards.
        std::vector<char> buffer(c.size + 8, 'x');
        // A nonzero start value shows that success sets the error to ERROR_SUCCESS instead of
        // leaving it alone.
        SetLastError(0xDEAD);
        EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), c.size), c.result) << c.size;
        EXPECT_EQ(GetLastError(), c.error) << c.size;
        EXPECT_EQ(std::string(buffer.data()), c.text) << c.size;
        EXPECT_EQ(buffer[c.size], 'x') << "nothing written past the buffer";
    }
    EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// ---- libraries -------------------------------------------------------------------------------------

TEST(LoadLibrary, RefusesEverythingOutsideTheProgramFolder) {
    const std::string outside = TQ_OUTSIDE_FIXTURE;
    ASSERT_TRUE(std::filesystem::exists(outside)) << "the outside copy is built with the tests";
    // The process id keeps test runs that share the folder from using the same link name.
    const std::string link = HostProgramFolder() + "/link_out_" + std::to_string(::getpid()) + ".dll";
    // The link's name lies in the program folder while its target does not, so a check of the name
    // alone would let it through.
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    const std::string cases[] = {
        tqwin::ToWindowsPath(outside),                 // rooted, elsewhere
        outside,                                       // the same with host separators
        "..\\tests-outside\\ordinal_fixture.dll",      // climbs out of the folder
        "C:\\tests-outside\\ordinal_fixture.dll",
        "libc.so.6",                                   // only found on a search path
        link.substr(link.rfind('/') + 1),              // inside, but leads outside
        "missing.dll",
        "",
    };
    // Each case fails with the same error, so a library that exists elsewhere looks the same as a
    // missing one.
    for (const std::string& name : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(name.c_str()), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << name;
    }
    ::unlink(link.c_str());
}

// A truncated library is refused as a bad one before it is mapped (mapped, it killed the
// process with SIGBUS).
TEST(LoadLibrary, TruncatedLibrariesAreRefusedAsBadOnes) {
    namespace fs = std::filesystem;
    const fs::path whole = fs::path(HostProgramFolder()) / "ordinal_fixture.dll";
    const auto size = fs::file_size(whole);
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), size);
    const std::string name = "truncated_" + std::to_string(::getpid()) + ".dll";
    // The copy has to be in the program folder; elsewhere it would be refused for its place, with
    // ERROR_MOD_NOT_FOUND, before its content mattered.
    const fs::path copy = fs::path(HostProgramFolder()) / name;
    // The lengths run from an empty file to one that lacks just its last byte, so even the
    // smallest cut must be noticed.
    for (std::size_t cut : {std::size_t{0}, std::size_t{16}, std::size_t{100}, size / 3, size / 2, size - 1}) {
        std::ofstream(copy, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(cut));
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(name.c_str()), nullptr) << cut;
        EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT) << cut;
    }
    fs::remove(copy);
}

TEST(LoadLibrary, LoadsFromTheProgramFolderAndResolvesOrdinals) {
    const std::string folder = tqwin::ToWindowsPath(HostProgramFolder());
    const std::string names[] = {"ordinal_fixture.dll", ".\\ordinal_fixture.dll", folder + "\\ordinal_fixture.dll"};
    std::vector<HMODULE> loaded;
    for (const std::string& name : names) {
        HMODULE module = LoadLibraryA(name.c_str());
        ASSERT_NE(module, nullptr) << name;
        loaded.push_back(module);
    }
    // Three spellings give one handle. Each load still counts, so three frees are needed below.
    EXPECT_EQ(loaded[0], loaded[1]);
    EXPECT_EQ(loaded[0], loaded[2]);
    HMODULE module = loaded[0];

    auto ordinal3 = As<IntFunction>(GetProcAddress(module, MAKEINTRESOURCEA(3)));
    ASSERT_NE(ordinal3, nullptr);
    EXPECT_EQ(ordinal3(), 303);
    auto byName = As<IntIntFunction>(GetProcAddress(module, "tq_fixture_entry"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName(21), 42);
    // Two ordinals and a name that the library does not export; each lookup must fail rather than
    // return a neighbouring entry.
    const LPCSTR missingNames[] = {MAKEINTRESOURCEA(4), MAKEINTRESOURCEA(1), "tq_ordinal_4"};
    for (LPCSTR missing : missingNames) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, missing), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    }

    EXPECT_EQ(ModuleFileName(module), folder + "\\ordinal_fixture.dll");
    // Loaded modules are found whatever the case of the name.
    EXPECT_EQ(GetModuleHandleA("ORDINAL_FIXTURE.DLL"), module);
    for (HMODULE m : loaded) EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(GetModuleHandleA("ordinal_fixture.dll"), nullptr) << "every load was freed";
    // A fourth free and a later lookup both get a stale handle; it has to be recognised as unknown
    // instead of being followed into unmapped memory.
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(3)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// ---- special folders --------------------------------------------------------------------------------

class SpecialFolder : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tqfolderXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        Save("XDG_DATA_HOME");
        Save("HOME");
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            // A variable that was absent is unset again and not set to an empty text, since the
            // environment is shared by the whole process.
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        std::filesystem::remove_all(root_);
    }
    void Save(const char* name) {
        const char* value = std::getenv(name);
        // The text is copied at once because a later setenv may invalidate the pointer from
        // getenv. An empty optional records that the variable was not set.
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::string root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SpecialFolder, DocumentsFollowTheDataHomeAndAreMade) {
    struct Case {
        const char* xdg;  // null: unset
        std::string expectHost;
    };
    const Case cases[] = {
        {"/data/home", root_ + "/data/home"},  // prefixed with root_ below
        {"relative/dir", root_ + "/h/.local/share"},  // not absolute: ignored
        {nullptr, root_ + "/h/.local/share"},
    };
    ::setenv("HOME", (root_ + "/h").c_str(), 1);
    for (const Case& c : cases) {
        // An absolute value is moved below the temporary root, so "/data/home" becomes root_ +
        // "/data/home" and the real data folder is never touched.
        if (c.xdg && c.xdg[0] == '/') ::setenv("XDG_DATA_HOME", (root_ + c.xdg).c_str(), 1);
        else if (c.xdg) ::setenv("XDG_DATA_HOME", c.xdg, 1);
        else ::unsetenv("XDG_DATA_HOME");
        for (int csidl : {CSIDL_PERSONAL, CSIDL_APPDATA, CSIDL_PERSONAL | CSIDL_FLAG_CREATE}) {
            // Removed before each call, so that the folder found afterwards must have been made by
            // that call.
            std::filesystem::remove_all(c.expectHost);
            // The buffer starts with other text to prove that the call replaces it.
            char path[MAX_PATH] = "junk";
            EXPECT_EQ(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
            EXPECT_EQ(std::string(path), tqwin::ToWindowsPath(c.expectHost));
            EXPECT_TRUE(std::filesystem::is_directory(c.expectHost)) << c.expectHost;
        }
        std::filesystem::remove_all(c.expectHost);
        char path[MAX_PATH] = {};
        EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, FALSE));
        EXPECT_EQ(std::string(path), tqwin::ToWindowsPath(c.expectHost));
        EXPECT_TRUE(std::filesystem::is_directory(c.expectHost)) << "made even without the creation flag";
    }
    char path[MAX_PATH] = "junk";
    // A folder the layer does not offer is refused, and the buffer is emptied so that no caller
    // goes on with the old text.
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x0024 /* the system folder */, nullptr, 0, path), E_INVALIDARG);
    EXPECT_EQ(path[0], '\0');
}

// ---- version record -----------------------------------------------------------------------------------

namespace {

// Asks for the size, then reads the record into a block of that size. The handle starts at 1 to
// show that the size call sets it to zero.
std::vector<BYTE> ReadOwnVersionRecord() {
    const std::string self = ModuleFileName(nullptr);
    DWORD handle = 1;
    DWORD size = GetFileVersionInfoSizeA(self.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> block(size);
    EXPECT_GT(size, 0u);
    EXPECT_TRUE(GetFileVersionInfoA(self.c_str(), 0, size, block.data()));
    return block;
}

}  // namespace

TEST(VersionRecord, ProgramFileCarriesTheProjectVersion) {
    std::vector<BYTE> block = ReadOwnVersionRecord();
    ASSERT_FALSE(block.empty());

    void* value = nullptr;
    UINT length = 0;
    // The returned pointer leads into the block, so the block has to stay alive and unchanged
    // while the value is used.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each word packs two numbers, the first in the upper 16 bits: version 1.2 would give
    // 0x00010002.
    EXPECT_EQ(fixed->dwFileVersionMS, (TQ_VERSION_MAJOR << 16) | TQ_VERSION_MINOR);
    EXPECT_EQ(fixed->dwFileVersionLS, (TQ_VERSION_PATCH << 16) | TQ_VERSION_BUILD);

    // As a reader of the record does it: the first translation names the string table.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    const auto* translation = static_cast<const WORD*>(value);
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 932);
    char query[64];
    // Both numbers are written as four hex digits: 0x0411 gives 0411 and 932 gives 03a4, which
    // together name the string table.
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
    EXPECT_STREQ(query, "\\StringFileInfo\\041103a4\\FileVersion");
    ASSERT_TRUE(VerQueryValueA(block.data(), query, &value, &length));
    const std::string expect = std::to_string(TQ_VERSION_MAJOR) + ", " + std::to_string(TQ_VERSION_MINOR) + ", " +
                               std::to_string(TQ_VERSION_PATCH) + ", " + std::to_string(TQ_VERSION_BUILD);
    EXPECT_EQ(std::string(static_cast<const char*>(value)), expect);
    // The length of a text value includes its terminator.
    EXPECT_EQ(length, expect.size() + 1);

    // These cover an absent string, an absent translation, paths that stop at a container instead
    // of a value, and an unknown root name.
    const char* missing[] = {"\\StringFileInfo\\041103a4\\Comments", "\\StringFileInfo\\040904b0\\FileVersion",
                             "\\StringFileInfo\\041103a4", "\\VarFileInfo", "\\Nothing"};
    for (const char* q : missing) EXPECT_FALSE(VerQueryValueA(block.data(), q, &value, &length)) << q;
}

TEST(VersionRecord, OnlyTheProgramFileHasOne) {
    struct Case {
        std::string file;
        DWORD error;
    };
    // The error tells a file that has no version record from a file that does not exist.
    const Case cases[] = {
        {tqwin::ToWindowsPath(HostProgramFolder()) + "\\ordinal_fixture.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {tqwin::ToWindowsPath(HostProgramFolder()) + "\\no_such_file.exe", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeA(c.file.c_str(), nullptr), 0u) << c.file;
        EXPECT_EQ(GetLastError(), c.error) << c.file;
        BYTE block[512];
        EXPECT_FALSE(GetFileVersionInfoA(c.file.c_str(), 0, sizeof block, block)) << c.file;
    }
    const std::string self = ModuleFileName(nullptr);
    // Too small for the record: the call must fail as a whole and not hand back a part of it.
    BYTE small[16];
    EXPECT_FALSE(GetFileVersionInfoA(self.c_str(), 0, sizeof small, small));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(VersionRecord, QueriesStayInsideADamagedBlock) {
    std::vector<BYTE> good = ReadOwnVersionRecord();
    ASSERT_GT(good.size(), 8u);
    void* value = nullptr;
    UINT length = 0;

    std::vector<BYTE> badMagic = good;
    // The first four bytes hold the block's size; this flips the byte right after them and leaves
    // the size correct.
    badMagic[4] ^= 0xFF;
    EXPECT_FALSE(VerQueryValueA(badMagic.data(), "\\", &value, &length));

    // A block whose strings lost their terminators, with a size that ends inside them: the walk
    // must stop at the recorded size (the sanitizer watches the heap copy's end).
    std::vector<BYTE> unterminated(good.begin(), good.end() - 1);
    // The first 68 bytes stay as they are, so the query gets past the start of the block and into
    // the altered strings.
    for (std::size_t i = 68; i < unterminated.size(); ++i)
        if (unterminated[i] == 0) unterminated[i] = 'A';
    const DWORD size = static_cast<DWORD>(unterminated.size());
    // Records the shortened size. With the old value the block would claim one byte more than the
    // heap copy has.
    std::memcpy(unterminated.data(), &size, 4);
    EXPECT_FALSE(VerQueryValueA(unterminated.data(), "\\StringFileInfo\\041103a4\\FileVersion", &value, &length));
}
