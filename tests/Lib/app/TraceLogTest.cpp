/*
 * Trace calls go to a real log file and to a hook that stands for the screen, and the tests
 * compare what arrives at both ends. The fixture starts the log, clears the shared line list,
 * installs the hook and opens a file in a test folder, in that order; teardown removes the hook
 * before it shuts the log down. After its calls a test parses the file back into records, which
 * also checks tags and checksums, and sets them against the collected lines. The last test runs
 * without the fixture to cover a log that has no file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Lib/app/Crc16.h"
#include "Lib/app/LogFormat.h"
#include "Lib/app/TraceLog.h"
#include "TestFolder.h"

namespace {

struct SRecord {
    DWORD level;
    std::string file;
    DWORD line;
    DWORD thread;
    std::string text;
};

// Low byte first: 00 00 02 00 reads as 0x20000. There is no range check, so four bytes must exist
// at the given offset.
DWORD U32(const std::vector<unsigned char>& b, size_t at) {
    return DWORD(b[at]) | DWORD(b[at + 1]) << 8 | DWORD(b[at + 2]) << 16 | DWORD(b[at + 3]) << 24;
}

// Parses the log file; every record must check to zero with its CRC.
std::vector<SRecord> ReadLog(const std::vector<unsigned char>& b) {
    std::vector<SRecord> out;
    EXPECT_GE(b.size(), kLogHeaderSize);
    // EXPECT_GE reports a short file but lets the function run on, so this return is what keeps
    // the header reads inside the buffer.
    if (b.size() < kLogHeaderSize) return out;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "LOG ");
    EXPECT_EQ(U32(b, 4), 0u);
    EXPECT_EQ(Crc16Update(b.data(), kLogHeaderSize, nullptr), 0);
    size_t at = kLogHeaderSize;
    // A string is a four-byte count and then that many bytes, each XORed with kLogScramble, with
    // no terminator. The position is taken by reference and left just past the string, so a
    // five-character text moves it by nine.
    auto str = [&](size_t& p) {
        DWORD n = U32(b, p);
        p += 4;
        std::string s;
        for (DWORD i = 0; i < n; ++i) s.push_back(static_cast<char>(b[p + i] ^ kLogScramble));
        p += n;
        return s;
    };
    while (at < b.size()) {
        size_t p = at;
        EXPECT_EQ(std::string(b.begin() + p, b.begin() + p + 4), "DATA");
        SRecord r;
        r.level = U32(b, p + 4);
        // Eight bytes cover the tag and the level. The next sixteen are stepped over without a
        // check of their own, though the record's checksum still covers them.
        p += 8 + 16;
        r.file = str(p);
        r.line = U32(b, p);
        r.thread = U32(b, p + 4);
        p += 8;
        r.text = str(p);
        // Steps over the two checksum bytes, so that the range from the record's start to here
        // includes them and the CRC comes out as zero.
        p += 2;
        EXPECT_EQ(Crc16Update(b.data() + at, static_cast<DWORD>(p - at), nullptr), 0) << "record at " << at;
        out.push_back(r);
        at = p;
    }
    return out;
}

std::vector<std::string> g_lines;
// Four threads trace at once in one of the tests, so the push_back needs a lock. The tests read
// the list without it, when no other thread is logging any more.
std::mutex g_linesLock;
// The hook runs on the logging thread, outside the log's own lock.
int Collect(DWORD, const char* line) {
    std::lock_guard guard(g_linesLock);
    g_lines.push_back(line);
    return 0;
}

class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitLog();
        // The list is global and would otherwise carry lines over from the test before, which
        // would upset the exact counts and indexes used below.
        g_lines.clear();
        SetTraceOutputHook(&Collect);
        ASSERT_TRUE(SetLogFile(path_.c_str()));
    }
    void TearDown() override {
        SetTraceOutputHook(nullptr);
        ShutdownLog();
    }
    // The log is still open when the file is read, so the tests rely on a record having reached
    // the file by the time the trace call returns.
    std::vector<SRecord> Records() { return ReadLog(folder_.ReadFile("tq5830.log")); }

    CTestFolder folder_;
    // Must stay below folder_: members are initialised in the order of declaration, and this one
    // asks the folder for its path.
    std::string path_ = folder_.Win("tq5830.log");
};

TEST_F(TraceLogTest, RecordsHoldTheMessageCallSiteLevelAndThread) {
    const CSrcPos pos{"Lib\\app\\Sample.cpp", 42};
    EXPECT_EQ(Trace(&pos, kLogWarning, "value %d of %s", 7, "x"), -1);
    // TraceHr and TraceRet hand back their first argument, so a caller can log and return a result
    // in one statement.
    EXPECT_EQ(TraceHr(E_FAIL, &pos, kLogError, "error"), static_cast<HRESULT>(0x80004005u));
    EXPECT_EQ(TraceRet(5, &pos, kLogInfo, "info"), 5u);
    Trace(&pos, kLogDisplayOnly, "cancel");
    auto r = Records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].level, 0x20000u);
    EXPECT_EQ(r[0].file, "Lib\\app\\Sample.cpp");
    EXPECT_EQ(r[0].line, 42u);
    EXPECT_EQ(r[0].thread, GetCurrentThreadId());
    EXPECT_EQ(r[0].text, "value 7 of x");
    EXPECT_EQ(r[1].text, "error");  // no HRESULT prefix in the file
    EXPECT_EQ(r[1].level, 0u);
    EXPECT_EQ(r[2].level, 0x10000u);

    ASSERT_EQ(g_lines.size(), 4u);
    char prefix[128];
    wsprintfA(prefix, "Lib\\app\\Sample.cpp(42) : [0x%x] : ", GetCurrentThreadId());
    EXPECT_EQ(g_lines[0], std::string(prefix) + "value 7 of x\n");
    EXPECT_EQ(g_lines[1], std::string(prefix) + "hr=0x80004005 : error\n");
    EXPECT_EQ(g_lines[3], std::string(prefix) + "cancel\n");  // display-only: hook, no record
}

TEST_F(TraceLogTest, PercentSignsAreStoredAsShown) {
    const CSrcPos pos{"a.cpp", 1};
    // The argument itself holds format codes. If the finished text were formatted a second time,
    // %d and %s would read arguments that do not exist.
    Trace(&pos, kLogInfo, "%s", "100% done %d %s");
    Trace(&pos, kLogInfo, "%d%%", 50);
    auto r = Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].text, "100% done %d %s");
    EXPECT_EQ(r[1].text, "50%");
    EXPECT_NE(g_lines[1].find(": 50%\n"), std::string::npos);
}

TEST_F(TraceLogTest, StringsAreCutTo1024Bytes) {
    const std::string longFile(1500, 'f');
    const std::string longText(2000, 't');
    // Calls the record writer directly, so that the file name can be too long as well: 1500 bytes
    // are cut to 1024, and so are the 2000 of the text.
    WriteLogRecord(longFile.c_str(), 9, kLogError, "%s", longText.c_str());
    const CSrcPos pos{"a.cpp", 1};
    Trace(&pos, kLogError, "%s", longText.c_str());
    // 1 << 40 needs more than 32 bits. The string after it shows that the whole value was consumed
    // and the arguments stay in step.
    Trace(&pos, kLogError, "%llu %s", 1ull << 40, "64-bit");
    auto r = Records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].file, longFile.substr(0, 1024));
    EXPECT_EQ(r[0].text.size(), 1024u);
    EXPECT_EQ(r[1].text, longText.substr(0, 1024));
    EXPECT_EQ(r[2].text, "1099511627776 64-bit");
}

TEST_F(TraceLogTest, FileStopsGrowingAt10MB) {
    const CSrcPos pos{"a.cpp", 1};
    // One byte below the limit, the next record is still written whole and takes the file past it;
    // the one after that is dropped. The filler is not valid log data, so only sizes are compared
    // until the file is started afresh.
    std::filesystem::resize_file(folder_.Host() / "tq5830.log", kLogMaxFileSize - 1);
    Trace(&pos, kLogError, "last");
    const auto size = std::filesystem::file_size(folder_.Host() / "tq5830.log");
    EXPECT_GT(size, kLogMaxFileSize - 1);
    Trace(&pos, kLogError, "dropped");
    EXPECT_EQ(std::filesystem::file_size(folder_.Host() / "tq5830.log"), size);
    EXPECT_EQ(g_lines.size(), 2u);  // the screen lines go on
    // A new start begins a fresh file.
    ASSERT_TRUE(SetLogFile(path_.c_str()));
    Trace(&pos, kLogError, "again");
    auto r = Records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].text, "again");
}

TEST_F(TraceLogTest, ReportsAreLoggedAsTextNeverAsFormat) {
    const CSrcPos pos{"a.cpp", 3};
    // %n makes a formatter write to memory, so this argument would do harm if it were ever used as
    // a format.
    EXPECT_EQ(ReportError(&pos, nullptr, 0, nullptr, "bad %s", "%n%s"), 1);
    EXPECT_EQ(ReportErrorSimple(&pos, "%u%%", 5u), 1);
    EXPECT_EQ(ReportHResult(&pos, E_INVALIDARG), static_cast<HRESULT>(0x80070057u));
    ReportErrorBox(&pos, nullptr, 0, nullptr, "no window %d", 1);  // no main window: logged only
    auto r = Records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].text, "bad %n%s");
    EXPECT_EQ(r[1].text, "5%");
    EXPECT_EQ(r[2].text, "error : hr=0x80070057 [E_INVALIDARG]");
    EXPECT_EQ(r[3].text, "no window 1");
}

// Four threads with 25 lines each must give 100 records. Parsing checks each tag and checksum, so
// two records mixed together would fail there even if the count were right.
TEST_F(TraceLogTest, LinesFromManyThreadsEachMakeOneWholeRecord) {
    std::vector<HANDLE> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(CreateThread(
            nullptr, 0,
            [](LPVOID) -> DWORD {
                const CSrcPos pos{"t.cpp", 5};
                for (int i = 0; i < 25; ++i) Trace(&pos, kLogInfo, "line %d", i);
                return 0;
            },
            nullptr, 0, nullptr));
    }
    // TRUE waits for all the threads; reading earlier could catch the file with lines still to
    // come.
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE h : threads) CloseHandle(h);
    EXPECT_EQ(Records().size(), 100u);
}

std::string g_debugMessage;
int CollectDebug(DWORD, const char* line) {
    g_debugMessage = line;
    // An unusual value, so the test can tell that TraceDebugOut returns the hook's own answer.
    return 77;
}

TEST_F(TraceLogTest, DebugLinesGoToTheDebuggerOutput) {
    std::vector<std::string> debugOut;
    // Two hooks of the same name are in use: the one in tqwin sees the text sent to the debugger
    // output, the global one gets the message without its call-site prefix.
    tqwin::SetDebugOutputHook([&](std::string_view text) { debugOut.emplace_back(text); });
    SetDebugOutputHook(&CollectDebug);
    const CSrcPos pos{"def.cpp", 12};
    EXPECT_EQ(TraceDebugOut(&pos, "syntax %s", "error"), 77);
    DebugTrace(&pos, "only %d", 1);
    TraceSystemError(ERROR_FILE_NOT_FOUND);
    // The lambda refers to a local vector, so the hook has to go before the function ends. It goes
    // ahead of the ASSERT lines because those can return early.
    tqwin::SetDebugOutputHook(nullptr);
    SetDebugOutputHook(nullptr);

    ASSERT_EQ(debugOut.size(), 3u);
    EXPECT_EQ(debugOut[0], "def.cpp(12) : syntax error\n");
    char expected[64];
    wsprintfA(expected, "def.cpp(12) : [0x%x] : only 1", GetCurrentThreadId());
    EXPECT_EQ(debugOut[1], expected);
    EXPECT_FALSE(debugOut[2].empty());
    EXPECT_EQ(g_debugMessage, "syntax error");
    EXPECT_TRUE(g_lines.empty());  // neither reaches the trace hook
    auto r = Records();
    ASSERT_EQ(r.size(), 1u);  // DebugTrace writes no record
    EXPECT_EQ(r[0].text, "syntax error");
    EXPECT_EQ(r[0].level, 0u);
}

// Without the fixture nothing opens a file or sets the hook, so this test clears the list and
// installs and removes the hook itself.
TEST(TraceLog, WithoutLogFileLinesReachOnlyTheHook) {
    g_lines.clear();
    SetTraceOutputHook(&Collect);
    const CSrcPos pos{"a.cpp", 1};
    Trace(&pos, kLogError, "early");
    SetTraceOutputHook(nullptr);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_NE(g_lines[0].find("early\n"), std::string::npos);
}

}  // namespace
