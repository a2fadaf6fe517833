/*
 * Runs the Win32 file calls against a temporary folder and checks results, last errors and what is
 * left on disk. Tests set the scene with MakeFile and MakeFolder, act through Win paths, and look
 * at the outcome with Content and HostExists, so the calls under test are not their own witness.
 * Table tests go through their rows in order; where rows share files, each must leave them fit for
 * the next. Narrow Japanese literals are CP932 for the Win32 calls, while names for the host side
 * are UTF-8 and pass through U8.
 */
#include "tests/Platform/win32/FileTestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using tqtest::ScopedHandle;
using tqtest::U8;

// Adds short forms of open, read and write to the temporary folder fixture. The handles are plain
// ones, so closing them is up to each test, mostly through ScopedHandle.
class FileTest : public tqtest::TempFolderTest {
protected:
    // Failure comes back as INVALID_HANDLE_VALUE and is not checked here, since many tests expect
    // it and then look at the last error.
    HANDLE Open(const std::string& rel, DWORD access, DWORD share, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
        return CreateFileA(Win(rel).c_str(), access, share, nullptr, disposition, flags, nullptr);
    }
    // The string is cut to the count really read, so a short read gives a shorter string and a
    // read at the end an empty one. The call moves the handle's file pointer.
    static std::string Read(HANDLE h, DWORD count) {
        std::string buf(count, '\0');
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(h, buf.data(), count, &got, nullptr));
        buf.resize(got);
        return buf;
    }
    // Being void, it may use ASSERT; a failure there leaves only this helper, and the calling test
    // goes on.
    static void Write(HANDLE h, const std::string& data) {
        DWORD put = 0;
        ASSERT_TRUE(WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr));
        ASSERT_EQ(put, data.size());
    }
};

// ---- last errors ---------------------------------------------------------------------------------------

TEST_F(FileTest, FailedCallsSetTheWindowsErrorCodes) {
    // One file, one folder with something in it and one empty folder serve all the rows below. The
    // calls are meant to fail, so the rows do not disturb each other.
    MakeFile("file.txt", "x");
    MakeFile("full/inner.txt");
    MakeFolder("empty");
    struct Row {
        const char* what;
        std::function<bool()> fails;  // true when the call reported failure
        DWORD error;
    };
    // Closes a handle that was opened against expectation, so that it cannot cause sharing
    // violations in later rows.
    auto badHandle = [](HANDLE h) {
        bool bad = h == INVALID_HANDLE_VALUE;
        if (!bad) CloseHandle(h);
        return bad;
    };
    // A missing last name gives ERROR_FILE_NOT_FOUND, a missing folder before it
    // ERROR_PATH_NOT_FOUND: "none.txt" against "nodir\\a.txt". Names such as "FILE.TXT" and
    // "EMPTY" also need the lookup to ignore case. The lambdas run only in the loop below, each
    // just after the last error is reset.
    const std::vector<Row> rows = {
        {"open missing file", [&] { return badHandle(Open("none.txt", GENERIC_READ, 0, OPEN_EXISTING)); }, ERROR_FILE_NOT_FOUND},
        {"open in missing folder", [&] { return badHandle(Open("nodir\\a.txt", GENERIC_READ, 0, OPEN_EXISTING)); }, ERROR_PATH_NOT_FOUND},
        {"create in missing folder", [&] { return badHandle(Open("nodir\\a.txt", GENERIC_WRITE, 0, CREATE_ALWAYS)); }, ERROR_PATH_NOT_FOUND},
        {"file used as folder", [&] { return badHandle(Open("file.txt\\a", GENERIC_READ, 0, OPEN_EXISTING)); }, ERROR_PATH_NOT_FOUND},
        {"create new on existing", [&] { return badHandle(Open("FILE.TXT", GENERIC_WRITE, 0, CREATE_NEW)); }, ERROR_FILE_EXISTS},
        {"truncate missing", [&] { return badHandle(Open("none.txt", GENERIC_WRITE, 0, TRUNCATE_EXISTING)); }, ERROR_FILE_NOT_FOUND},
        {"open folder as file", [&] { return badHandle(Open("empty", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)); }, ERROR_ACCESS_DENIED},
        {"empty name", [&] { return badHandle(CreateFileA("", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)); }, ERROR_PATH_NOT_FOUND},
        {"existing directory", [&] { return !CreateDirectoryA(Win("EMPTY").c_str(), nullptr); }, ERROR_ALREADY_EXISTS},
        {"directory over file", [&] { return !CreateDirectoryA(Win("file.txt").c_str(), nullptr); }, ERROR_ALREADY_EXISTS},
        {"directory in missing folder", [&] { return !CreateDirectoryA(Win("nodir\\sub").c_str(), nullptr); }, ERROR_PATH_NOT_FOUND},
        {"attributes of missing file", [&] { return GetFileAttributesA(Win("none").c_str()) == INVALID_FILE_ATTRIBUTES; }, ERROR_FILE_NOT_FOUND},
        {"attributes in missing folder", [&] { return GetFileAttributesA(Win("nodir\\x").c_str()) == INVALID_FILE_ATTRIBUTES; }, ERROR_PATH_NOT_FOUND},
        {"delete missing", [&] { return !DeleteFileA(Win("none.txt").c_str()); }, ERROR_FILE_NOT_FOUND},
        {"delete in missing folder", [&] { return !DeleteFileA(Win("nodir\\x").c_str()); }, ERROR_PATH_NOT_FOUND},
        {"delete a folder", [&] { return !DeleteFileA(Win("empty").c_str()); }, ERROR_ACCESS_DENIED},
        {"remove non-empty folder", [&] { return !RemoveDirectoryA(Win("full").c_str()); }, ERROR_DIR_NOT_EMPTY},
        {"remove a file as folder", [&] { return !RemoveDirectoryA(Win("file.txt").c_str()); }, ERROR_DIRECTORY},
        {"remove missing folder", [&] { return !RemoveDirectoryA(Win("none").c_str()); }, ERROR_FILE_NOT_FOUND},
        {"move onto existing", [&] { return !MoveFileExA(Win("file.txt").c_str(), Win("full\\inner.txt").c_str(), 0); }, ERROR_ALREADY_EXISTS},
        {"move missing", [&] { return !MoveFileExA(Win("none").c_str(), Win("other").c_str(), 0); }, ERROR_FILE_NOT_FOUND},
        {"move into missing folder", [&] { return !MoveFileExA(Win("file.txt").c_str(), Win("nodir\\x").c_str(), 0); }, ERROR_PATH_NOT_FOUND},
        {"copy onto existing", [&] { return !CopyFileA(Win("file.txt").c_str(), Win("full\\inner.txt").c_str(), TRUE); }, ERROR_FILE_EXISTS},
        {"close unknown handle", [] { return !CloseHandle(reinterpret_cast<HANDLE>(0x7FFFFFF0)); }, ERROR_INVALID_HANDLE},
        {"read unknown handle", [] { DWORD n; char c; return !ReadFile(reinterpret_cast<HANDLE>(0x7FFFFFF0), &c, 1, &n, nullptr); }, ERROR_INVALID_HANDLE},
    };
    for (const Row& r : rows) {
        // None of the rows expects this value, so a call that fails without setting an error is
        // caught.
        SetLastError(0xDEAD);
        EXPECT_TRUE(r.fails()) << r.what;
        EXPECT_EQ(GetLastError(), r.error) << r.what;
    }
    // The refused deletes, moves and copies must have left both files in place.
    EXPECT_EQ(Content("file.txt"), "x");
    EXPECT_TRUE(HostExists("full/inner.txt"));
}

// Both handles share reading and writing, so the two opens get along and only the access each
// asked for decides what it may do.
TEST_F(FileTest, AccessRightsOfAHandle) {
    MakeFile("f.bin", "abc");
    ScopedHandle w(Open("f.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    ScopedHandle r(Open("f.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    ASSERT_TRUE(w.valid() && r.valid());
    char c;
    // Starts away from 0 to show that the failing read itself clears the count.
    DWORD n = 7;
    EXPECT_FALSE(ReadFile(w.get(), &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(WriteFile(r.get(), "z", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Cutting or extending a file counts as writing, so a read-only handle is refused.
    EXPECT_FALSE(SetEndOfFile(r.get()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A handle that may read still refuses a call that passes an OVERLAPPED.
    OVERLAPPED ov{};
    EXPECT_FALSE(ReadFile(r.get(), &c, 1, &n, &ov));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// ---- dispositions --------------------------------------------------------------------------------------

TEST_F(FileTest, DispositionsOnNewAndExistingFiles) {
    struct Row {
        DWORD disposition;
        bool existing;
        bool opens;
        DWORD error;          // last error after the call
        std::string content;  // afterwards
    };
    // Each disposition meets a missing and an existing file. CREATE_ALWAYS and OPEN_ALWAYS succeed
    // on an existing file but still report ERROR_ALREADY_EXISTS, so the last error alone does not
    // tell failure; the handle does.
    const std::vector<Row> rows = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "disposition " << r.disposition << (r.existing ? " existing" : " new"));
        // Takes away what the row before left; that row's handle was closed at the end of its
        // pass. Removing a missing file is no error.
        std::filesystem::remove(Host("d.txt"));
        if (r.existing) MakeFile("d.txt", "old");
        // A success must overwrite this marker too, with ERROR_SUCCESS or ERROR_ALREADY_EXISTS.
        SetLastError(0xDEAD);
        ScopedHandle h(Open("d.txt", GENERIC_READ | GENERIC_WRITE, 0, r.disposition));
        EXPECT_EQ(h.valid(), r.opens);
        EXPECT_EQ(GetLastError(), r.error);
        // A failed open must neither create the file nor remove one that was there.
        EXPECT_EQ(HostExists("d.txt"), r.opens || r.existing);
        if (HostExists("d.txt")) {
            EXPECT_EQ(Content("d.txt"), r.content);
        }
    }
}

TEST_F(FileTest, FlagsAndAttributes) {
    {
        // The inner scope closes the handle, and that close is what deletes the file.
        ScopedHandle h(Open("temp.tmp", GENERIC_WRITE, 0, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_SEQUENTIAL_SCAN));
        ASSERT_TRUE(h.valid());
        EXPECT_TRUE(HostExists("temp.tmp"));
    }
    EXPECT_FALSE(HostExists("temp.tmp"));  // gone with its last handle

    // The read-only attribute applies to later opens: the handle that creates the file still gets
    // its write access.
    ScopedHandle ro(Open("ro.txt", GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY | FILE_FLAG_WRITE_THROUGH));
    ASSERT_TRUE(ro.valid());
    // Closed by hand before the delete, because with share mode 0 an open handle could by itself
    // get the delete refused. release() keeps ScopedHandle from closing it a second time.
    CloseHandle(ro.release());
    EXPECT_EQ(GetFileAttributesA(Win("ro.txt").c_str()), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(DeleteFileA(Win("ro.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    MakeFile("plain.txt");
    MakeFolder("dir");
    // FILE_ATTRIBUTE_NORMAL stands for having no other attribute, so it is compared as the full
    // value, not as a bit.
    EXPECT_EQ(GetFileAttributesA(Win("plain.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA(Win("dir").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // Backup semantics is what lets a folder be opened; without the flag the same open gives
    // ERROR_ACCESS_DENIED, as the error table above expects.
    ScopedHandle d(Open("dir", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    EXPECT_TRUE(d.valid());
}

// ---- share modes ----------------------------------------------------------------------------------------

TEST_F(FileTest, ShareModesBetweenHandles) {
    constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
    // The second open is tried while the first handle is held; the last field tells whether it
    // succeeds.
    struct Row {
        DWORD access1, share1, access2, share2;
        bool second;
    };
    // The check goes both ways: the first share must allow the second access, and the second share
    // must allow the first access. In the third row the first shares writing and the second shares
    // reading, so a reader and a writer fit together; in the fifth the second does not share the
    // writing already going on.
    const std::vector<Row> rows = {
        {R, SR, R, SR, true},
        {R, SR, W, SR | SW, false},  // the first does not share writing
        {R, SR | SW, W, SR, true},
        {R, SR, R, 0, false},        // the second would forbid the first's reading
        {W, SR, R, SR, false},       // the first writes, the second forbids it
        {W, SR, R, SR | SW, true},
        {W, 0, R, SR | SW, false},
        {R | W, SR | SW, R | W, SR | SW, true},
        {0, 0, R, SR, false},        // sharing nothing forbids any reader
        {R, 0, 0, SR, true},         // an open without access only needs its share to fit
        {GENERIC_ALL, SR, W, SR | SW, false},
    };
    MakeFile("s.txt", "keep");
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.access1 << "/" << r.share1 << " then " << r.access2 << "/" << r.share2);
        // Both handles live for one pass of the loop, so each row starts with the file closed.
        ScopedHandle first(Open("s.txt", r.access1, r.share1, OPEN_EXISTING));
        ASSERT_TRUE(first.valid());
        SetLastError(0);
        // The other spelling shows that sharing is tracked for the file and not for the name it
        // was opened by.
        ScopedHandle second(Open("S.TXT", r.access2, r.share2, OPEN_EXISTING));
        EXPECT_EQ(second.valid(), r.second);
        if (!r.second) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
    }
    // A refused truncation leaves the content alone; the file opens again once the first closes.
    {
        ScopedHandle reader(Open("s.txt", R, SR, OPEN_EXISTING));
        // CREATE_ALWAYS would empty the file, so the sharing check has to come before the
        // truncation.
        ScopedHandle writer(Open("s.txt", W, SR, CREATE_ALWAYS));
        EXPECT_FALSE(writer.valid());
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_EQ(Content("s.txt"), "keep");
    }
    // Share mode 0 with writing fits only if no reader or writer is left, so this also shows that
    // the handles above were let go.
    ScopedHandle alone(Open("s.txt", W, 0, OPEN_EXISTING));
    EXPECT_TRUE(alone.valid());
}

// Deleting, renaming away and being replaced each count as delete access to the file, which every
// open handle on it must share.
TEST_F(FileTest, DeleteAndRenameNeedShareDelete) {
    MakeFile("a.txt", "a");
    MakeFile("b.txt", "b");
    {
        ScopedHandle h(Open("a.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
        EXPECT_FALSE(DeleteFileA(Win("a.txt").c_str()));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(MoveFileExA(Win("a.txt").c_str(), Win("c.txt").c_str(), 0));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        // Here the target is the open file; b.txt itself is free, yet the move is refused.
        EXPECT_FALSE(MoveFileExA(Win("b.txt").c_str(), Win("a.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_TRUE(HostExists("a.txt"));
    }
    // Sharing delete lets the call through, and the name is gone at once although this handle is
    // still open.
    ScopedHandle h(Open("a.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING));
    EXPECT_TRUE(DeleteFileA(Win("a.txt").c_str()));
    EXPECT_FALSE(HostExists("a.txt"));
}

// ---- reading, writing and the file pointer ---------------------------------------------------------------

TEST_F(FileTest, ExactAndShortReads) {
    MakeFile("r.bin", "0123456789");
    ScopedHandle h(Open("r.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    ASSERT_TRUE(h.valid());
    EXPECT_EQ(Read(h.get(), 4), "0123");
    EXPECT_EQ(Read(h.get(), 10), "456789");  // short at the end, still a success
    EXPECT_EQ(Read(h.get(), 10), "");         // at the end: success with nothing
    EXPECT_EQ(Read(h.get(), 0), "");
    DWORD got = 1;
    // With a count of 0 a null buffer is allowed, and the count is still written, as the preset 1
    // shows.
    EXPECT_TRUE(ReadFile(h.get(), nullptr, 0, &got, nullptr));
    EXPECT_EQ(got, 0u);
}

TEST_F(FileTest, AHandleTellsTheNameItWasOpenedBy) {
    MakeFile("named.bin", "x");
    ScopedHandle h(Open("named.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    ASSERT_TRUE(h.valid());
    // Without a buffer the call gives the size needed, terminator included.
    const DWORD need = GetFinalPathNameByHandleA(h.get(), nullptr, 0, 0);
    // Keeps the substr below in range: it takes the last 10 characters, the length of
    // "/named.bin".
    ASSERT_GT(need, 10u);
    std::string path(need, '?');
    EXPECT_EQ(GetFinalPathNameByHandleA(h.get(), path.data(), need - 1, 0), need);  // no room for the terminator
    // Once the path fits, the result is its length without the terminator, one less than the size
    // asked for.
    EXPECT_EQ(GetFinalPathNameByHandleA(h.get(), path.data(), need, 0), need - 1);
    path.resize(need - 1);
    // The path comes back with forward slashes, unlike the names given to the open.
    EXPECT_EQ(path.substr(path.size() - 10), "/named.bin");
    char small[4];
    EXPECT_EQ(GetFinalPathNameByHandleA(nullptr, small, sizeof small, 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileTest, WritesGrowAndSetEndOfFileCuts) {
    ScopedHandle h(Open("w.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
    ASSERT_TRUE(h.valid());
    Write(h.get(), "hello world");
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(h.get(), &size));
    EXPECT_EQ(size.QuadPart, 11);
    EXPECT_EQ(SetFilePointer(h.get(), 5, nullptr, FILE_BEGIN), 5u);
    // The file is cut at the file pointer, so the seek to 5 decides the new size: 11 bytes become
    // 5.
    ASSERT_TRUE(SetEndOfFile(h.get()));
    // Preset so that the 0 below must come from the call.
    DWORD high = 9;
    EXPECT_EQ(GetFileSize(h.get(), &high), 5u);
    EXPECT_EQ(high, 0u);
    LARGE_INTEGER far;
    far.QuadPart = 20;
    ASSERT_TRUE(SetFilePointerEx(h.get(), far, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h.get()));  // extends with zeros
    EXPECT_EQ(GetFileSize(h.get(), nullptr), 20u);
    // SetEndOfFile leaves the pointer at 20, so the mark lands there: 5 letters, 15 zeros and the
    // mark make 21 bytes.
    Write(h.get(), "!");
    EXPECT_TRUE(FlushFileBuffers(h.get()));
    EXPECT_EQ(Content("w.bin"), std::string("hello") + std::string(15, '\0') + "!");
}

TEST_F(FileTest, SetFilePointerRules) {
    MakeFile("p.bin", "0123456789");
    ScopedHandle h(Open("p.bin", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING));
    ASSERT_TRUE(h.valid());
    // Two back from the end of 10 bytes is 8; one on from there is 9. A move by 0 from the current
    // place just asks for the pointer.
    EXPECT_EQ(SetFilePointer(h.get(), -2, nullptr, FILE_END), 8u);
    EXPECT_EQ(SetFilePointer(h.get(), 1, nullptr, FILE_CURRENT), 9u);
    EXPECT_EQ(SetFilePointer(h.get(), 0, nullptr, FILE_CURRENT), 9u);

    // Before the start: fails and leaves the pointer.
    EXPECT_EQ(SetFilePointer(h.get(), -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(h.get(), 0, nullptr, FILE_CURRENT), 9u);
    // 7 is none of the three starting points, FILE_BEGIN, FILE_CURRENT and FILE_END.
    EXPECT_EQ(SetFilePointer(h.get(), 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The high part: 4 GiB + 3.
    LONG high = 1;
    // An old error is put in place to show that a successful seek with a high part clears it. The
    // target is (1 << 32) + 3 = 4294967299, of which the result carries the low half, 3, and high
    // the upper half.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetFilePointer(h.get(), 3, &high, FILE_BEGIN), 3u);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(GetLastError(), NO_ERROR);
    // A low part of all ones is a success, told apart by NO_ERROR.
    high = 0;
    SetLastError(ERROR_ACCESS_DENIED);
    // With a high part the low one counts as unsigned, so -1 and 0 mean position 0xFFFFFFFF, which
    // looks just like INVALID_SET_FILE_POINTER.
    EXPECT_EQ(SetFilePointer(h.get(), -1, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), NO_ERROR);
    EXPECT_EQ(high, 0);
    // Negative 64-bit distance through the high part.
    high = -1;
    // The high part -1 and the low part -0x100 together form the distance -256: 0xFFFFFFFF - 0x100
    // = 0xFFFFFEFF, with 0 left in the high part.
    EXPECT_EQ(SetFilePointer(h.get(), -0x100, &high, FILE_CURRENT), 0xFFFFFEFFu);
    EXPECT_EQ(high, 0);
    // Without a high part the result must fit 32 bits.
    EXPECT_EQ(SetFilePointer(h.get(), 0x200, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    // 0xFFFFFEFF + 0x200 = 0x1000000FF, one bit too many for the result.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    LARGE_INTEGER zero{}, now{};
    // The refused seek must have left the pointer where it was.
    ASSERT_TRUE(SetFilePointerEx(h.get(), zero, &now, FILE_CURRENT));
    EXPECT_EQ(now.QuadPart, 0xFFFFFEFFLL);
    LARGE_INTEGER back;
    // One more than the current position, so the target is -1.
    back.QuadPart = -now.QuadPart - 1;
    EXPECT_FALSE(SetFilePointerEx(h.get(), back, &now, FILE_CURRENT));
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(GetFileSize(h.get(), nullptr), 10u);  // seeking alone never grows the file
}

TEST_F(FileTest, DuplicateHandleSharesThePointer) {
    MakeFile("dup.bin", "abcdefgh");
    // A plain handle, since the test closes it by hand in the middle.
    HANDLE original = Open("dup.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(original, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Read(original, 3), "abc");
    const HANDLE self = GetCurrentProcess();
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(self, original, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS));
    ASSERT_NE(copy, original);
    // Both handles move one pointer: 3 bytes read through the first and 2 through the copy leave
    // it at 5 for either.
    EXPECT_EQ(Read(copy, 2), "de");
    EXPECT_EQ(SetFilePointer(original, 0, nullptr, FILE_CURRENT), 5u);
    SetFilePointer(copy, 1, nullptr, FILE_BEGIN);
    EXPECT_EQ(Read(original, 1), "b");
    // A duplicate is not a second open: no sharing check, and the file stays open until the last close.
    EXPECT_TRUE(CloseHandle(original));
    EXPECT_EQ(Read(copy, 2), "cd");
    // The copy is still open and shares only reading, as the original open did, so a writer is
    // refused even though the first handle is closed.
    ScopedHandle writer(Open("dup.bin", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_FALSE(writer.valid());

    // DUPLICATE_CLOSE_SOURCE closes the source handle as part of the call, so the old value is
    // invalid afterwards while the shared pointer, now at 4, lives on in the new one.
    HANDLE moved = nullptr;
    ASSERT_TRUE(DuplicateHandle(self, copy, self, &moved, 0, FALSE,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    EXPECT_FALSE(CloseHandle(copy));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Read(moved, 10), "efgh");
    EXPECT_TRUE(CloseHandle(moved));
    // Once the last handle is closed its value can no longer be duplicated either.
    EXPECT_FALSE(DuplicateHandle(self, moved, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// ---- names -------------------------------------------------------------------------------------------------

TEST_F(FileTest, MoveFileExReplacesAtomically) {
    MakeFile("save.tmp", "new");
    MakeFile("Save.dat", "old");
    // Without MOVEFILE_REPLACE_EXISTING an existing target refuses the move, also when it is
    // spelled in another case, and both files keep their content.
    EXPECT_FALSE(MoveFileExA(Win("save.tmp").c_str(), Win("SAVE.DAT").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Content("Save.dat"), "old");
    EXPECT_EQ(Content("save.tmp"), "new");
    ASSERT_TRUE(MoveFileExA(Win("SAVE.TMP").c_str(), Win("save.dat").c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(Content("Save.dat"), "new");  // the existing entry is replaced under its own spelling
    EXPECT_FALSE(HostExists("save.tmp"));

    MakeFolder("dir/inner");
    // A folder moves with what is in it.
    ASSERT_TRUE(MoveFileExA(Win("DIR").c_str(), Win("renamed").c_str(), 0));
    EXPECT_TRUE(HostExists("renamed/inner"));
    MakeFolder("target");
    // Even the replace flag does not let a file take the place of a folder.
    EXPECT_FALSE(MoveFileExA(Win("Save.dat").c_str(), Win("target").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // In CP932 the second byte of this name is 0x5C, the backslash. A path split byte by byte
    // would break the name in two, so the result is looked up under its UTF-8 name.
    EXPECT_TRUE(MoveFileExA(Win("Save.dat").c_str(), Win("target\\ソ.dat").c_str(), 0));
    EXPECT_EQ(Content(U8(u8"target/ソ.dat")), "new");
}

TEST_F(FileTest, CopyFile) {
    MakeFile("src.bin", std::string(200000, 'q'));
    // TRUE refuses an existing target; here there is none yet.
    ASSERT_TRUE(CopyFileA(Win("SRC.BIN").c_str(), Win("copy.bin").c_str(), TRUE));
    EXPECT_EQ(Content("copy.bin"), Content("src.bin"));
    MakeFile("small.bin", "s");
    // The target shrinks from 200000 bytes to 1, so a copy that did not truncate would leave the
    // old tail behind.
    ASSERT_TRUE(CopyFileA(Win("small.bin").c_str(), Win("copy.bin").c_str(), FALSE));
    EXPECT_EQ(Content("copy.bin"), "s");
    EXPECT_FALSE(CopyFileA(Win("missing").c_str(), Win("x").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A missing source must not leave an empty target behind.
    EXPECT_FALSE(HostExists("x"));
}

TEST_F(FileTest, DirectoriesCreateAndRemove) {
    ASSERT_TRUE(CreateDirectoryA(Win("Saves").c_str(), nullptr));
    // The parent is found under another case than it was made with, so no second folder appears.
    ASSERT_TRUE(CreateDirectoryA(Win("saves\\ソ").c_str(), nullptr));
    EXPECT_TRUE(HostExists(U8(u8"Saves/ソ")));
    EXPECT_FALSE(CreateDirectoryA(Win("SAVES").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The inner folder goes first, since only an empty one can be removed. The name ends in a real
    // separator after a character whose own last byte is 0x5C; only the separator may be dropped.
    EXPECT_TRUE(RemoveDirectoryA(Win("SAVES\\ソ\\").c_str()));
    EXPECT_TRUE(RemoveDirectoryA(Win("saves").c_str()));
    EXPECT_FALSE(HostExists("Saves"));
}

// ---- finding files ------------------------------------------------------------------------------------------

TEST_F(FileTest, FindFirstFileWildcards) {
    // Five bytes each, for the size check on a.txt below.
    for (const char* f : {"a.txt", "B.TXT", "ab.dat", "abc.txt", "noext"}) MakeFile(f, "12345");
    MakeFile(U8(u8"ソ表.txt"));
    MakeFolder("sub");
    struct Row {
        std::string pattern;
        std::vector<std::string> names;  // CP932, in order
    };
    // Names come in an order that ignores case, with "." and ".." first where the pattern takes
    // them. "*.*" also finds names without a dot, such as noext. '?' takes exactly one character,
    // so "a?.*" finds ab.dat but not a.txt, and a two-byte character counts as one. '*' may take
    // nothing: "*b*t" finds B.TXT.
    const std::vector<Row> rows = {
        {"*.txt", {"a.txt", "abc.txt", "B.TXT", "ソ表.txt"}},
        {"*.TXT", {"a.txt", "abc.txt", "B.TXT", "ソ表.txt"}},
        {"?.txt", {"a.txt", "B.TXT"}},
        {"a?.*", {"ab.dat"}},
        {"a*", {"a.txt", "ab.dat", "abc.txt"}},
        {"*", {".", "..", "a.txt", "ab.dat", "abc.txt", "B.TXT", "noext", "sub", "ソ表.txt"}},
        {"*.*", {".", "..", "a.txt", "ab.dat", "abc.txt", "B.TXT", "noext", "sub", "ソ表.txt"}},
        {"ソ*", {"ソ表.txt"}},
        {"?表.txt", {"ソ表.txt"}},
        {"A.TXT", {"a.txt"}},
        {"*b*t", {"ab.dat", "abc.txt", "B.TXT"}},
        {"SUB", {"sub"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pattern);
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA(Win(r.pattern).c_str(), &data);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        std::vector<std::string> names;
        // FindFirstFileA has already filled in the first entry, so the body runs before
        // FindNextFileA is asked.
        do {
            names.emplace_back(data.cFileName);
            bool dir = names.back() == "sub" || names.back() == "." || names.back() == "..";
            EXPECT_EQ(data.dwFileAttributes, dir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
            if (names.back() == "a.txt") {
                EXPECT_EQ(data.nFileSizeLow, 5u);
            }
        } while (FindNextFileA(h, &data));
        // Shows that the listing ended for want of files and not by another failure. It is read
        // before FindClose, which could change the last error.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        EXPECT_EQ(names, r.names);
    }
    WIN32_FIND_DATAA data;
    // A pattern without a match differs from a missing folder: ERROR_FILE_NOT_FOUND against
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(FindFirstFileA(Win("*.png").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileA(Win("nodir\\*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(0x7FFFFFF0)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileTest, FindInTheCurrentFolderAndModificationTime) {
    MakeFile("Only.txt");
    // The pattern below has no folder, so the search depends on the current one.
    EnterFolder();
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA("only.*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The name comes back as it is spelled on disk, not as the pattern has it.
    EXPECT_STREQ(data.cFileName, "Only.txt");
    // 100 ns ticks since 1601: a file made now lies after 2020 (0x01D5C000 << 32 is late 2019).
    EXPECT_GT(data.ftLastWriteTime.dwHighDateTime, 0x01D5C000u);
    FindClose(h);
}

// ---- program-form paths -------------------------------------------------------------------------------------

TEST_F(FileTest, GetFullPathName) {
    // The first two rows are relative and resolve against the current folder, which has to be win_
    // by then.
    EnterFolder();
    struct Row {
        std::string in, out;
        std::string filePart;  // empty: null
    };
    // Only names without a root get the current folder; a leading backslash stays without a drive,
    // and "c:x" just gains a root. Slashes become backslashes, and ".." at the root stays there. A
    // closing backslash is kept and leaves no file part.
    const std::vector<Row> rows = {
        {"x.txt", win_ + "\\x.txt", "x.txt"},
        {".\\a\\..\\b\\c.dat", win_ + "\\b\\c.dat", "c.dat"},
        {"C:\\a\\..\\b", "C:\\b", "b"},
        {"c:x", "c:\\x", "x"},
        {"\\a\\.\\b\\", "\\a\\b\\", ""},
        {"/a/b", "\\a\\b", "b"},
        {"\\aソ\\b", "\\aソ\\b", "b"},  // the trail byte 0x5C stays part of its character
        {"\\表\\..\\ソ", "\\ソ", "ソ"},
        {"\\..\\..", "\\", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        char buf[MAX_PATH];
        // Preset to something other than null, so that the null expected for an empty file part
        // must come from the call.
        LPSTR part = buf;
        DWORD n = GetFullPathNameA(r.in.c_str(), sizeof buf, buf, &part);
        ASSERT_EQ(n, r.out.size());
        EXPECT_EQ(std::string(buf), r.out);
        if (r.filePart.empty()) {
            EXPECT_EQ(part, nullptr);
        } else {
            EXPECT_EQ(std::string(part), r.filePart);
        }
    }
    char small[4];
    // "\\abcdef" has 7 characters, so with the terminator 8 are needed and the 4 of the buffer do
    // not do.
    EXPECT_EQ(GetFullPathNameA("\\abcdef", sizeof small, small, nullptr), 8u);  // size needed, terminator included
    EXPECT_EQ(GetFullPathNameA("", sizeof small, small, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);

    char cwd[MAX_PATH];
    // Asking with size 0 counts the terminator; the call that fills the buffer does not.
    DWORD need = GetCurrentDirectoryA(0, nullptr);
    EXPECT_EQ(need, win_.size() + 1);
    EXPECT_EQ(GetCurrentDirectoryA(sizeof cwd, cwd), win_.size());
    EXPECT_EQ(std::string(cwd), win_);
    char temp[MAX_PATH];
    DWORD t = GetTempPathA(sizeof temp, temp);
    // Guards the index t - 1 below.
    ASSERT_GT(t, 1u);
    EXPECT_EQ(temp[t - 1], '\\');
    // The temporary folder must exist, and its name is usable with the closing backslash left on.
    EXPECT_NE(GetFileAttributesA(temp), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
