/*
 * Checks the log reader from two sides. A byte array with a known layout fixes the file format
 * itself, so writer and reader cannot drift together unseen. Then the program's own trace calls
 * write a real file, which is read back through the library and through the tqtool command line.
 * That second path needs its order kept: InitLog, SetLogFile, the traces, ShutdownLog, and only
 * then the read.
 */
#include "tools/log/LogReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Lib/app/TraceLog.h"
#include "Platform/win32/PathMap.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, not an error, so the checks on the result
// have to notice it.
std::vector<std::uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A log of one record written by hand: header, then "DATA", level 2, the time, "a.cpp", line 7,
// thread 3, "hi", each string byte XOR 0xA7, each group closed by its CRC.
TEST(LogReader, HandWrittenFile) {
    // Numbers are little-endian: 0xEA, 0x07 is 0x07EA, the year 2026. The header takes 24 bytes
    // and a CRC of 2, so the record starts at byte 26. Changing a byte means working out its
    // group's CRC again.
    const std::vector<std::uint8_t> file = {
        'L', 'O', 'G', ' ', 0, 0, 0, 0, 0xEA, 0x07, 12, 0, 0, 0, 27, 0, 3, 0, 12, 0, 1, 0, 250, 0, 0x85, 0xA1,
        'D', 'A', 'T', 'A', 0, 0, 2, 0, 0xEA, 0x07, 12, 0, 0, 0, 27, 0, 3, 0, 12, 0, 2, 0, 5, 0, 5, 0, 0, 0,
        'a' ^ 0xA7, '.' ^ 0xA7, 'c' ^ 0xA7, 'p' ^ 0xA7, 'p' ^ 0xA7, 7, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,
        'h' ^ 0xA7, 'i' ^ 0xA7, 0xA6, 0x39};
    const tq::log::LogFile log = tq::log::ReadLog(file);
    EXPECT_EQ(log.fault, "");
    EXPECT_EQ(log.opened.year, 2026);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(tq::log::FormatLogRecord(log.records[0]), "2026-12-27 03:12:02.005 warning a.cpp(7) [0x3]: hi");
    auto damaged = file;
    // The last byte belongs to the record's CRC. The header still passes, so the fault names the
    // record's start, byte 26.
    damaged.back() ^= 1;
    EXPECT_EQ(tq::log::ReadLog(damaged).fault, "damaged record at byte 26");
    // Ten bytes end inside the 26-byte header.
    EXPECT_EQ(tq::log::ReadLog(std::vector<std::uint8_t>(file.begin(), file.begin() + 10)).fault, "not a log file");
}

// What the program writes reads back, Japanese as UTF-8; tqtool prints it.
TEST(LogReader, ProgramLogThroughTheTool) {
    const fs::path dir = fs::temp_directory_path() / ("tq-log-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir);
    const fs::path path = dir / "tq5830.log";
    InitLog();
    ASSERT_TRUE(SetLogFile(tqwin::ToWindowsPath(path.string()).c_str()));
    Trace(TQ_HERE, kLogError, "error : file=\"%s\"", "データ.arc");
    Trace(TQ_HERE, kLogInfo, "second\nline");
    ShutdownLog();
    const tq::log::LogFile log = tq::log::ReadLog(ReadFile(path));
    EXPECT_EQ(log.fault, "");
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.records[0].level, 0u);
    // The call site as the build names it (a cached build may name it relative to its folder).
    const std::string site = "tests/tools/log/LogReaderTest.cpp";
    const std::string& source = log.records[0].source;
    // The min keeps the unsigned subtraction from wrapping: a source of 10 characters against the
    // 33 of site starts at 0, and the comparison then fails plainly.
    EXPECT_EQ(source.substr(source.size() - std::min(source.size(), site.size())), site);
    const std::string line = tq::log::FormatLogRecord(log.records[0]);
    // The level is padded to the width of "warning", so "error" is followed by three spaces.
    EXPECT_NE(line.find(" error   " + source + "("), std::string::npos) << line;
    EXPECT_NE(line.find(reinterpret_cast<const char*>(u8"]: error : file=\"データ.arc\"")), std::string::npos) << line;

    const std::string command = std::string("\"") + TQTOOL_PATH + "\" log show \"" + path.string() + "\" > \"" +
                                (dir / "out.txt").string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto out = ReadFile(dir / "out.txt");
    const std::string text(out.begin(), out.end());
    EXPECT_NE(text.find(reinterpret_cast<const char*>(u8"データ.arc")), std::string::npos) << text;
    EXPECT_NE(text.find("]: second\nline\n"), std::string::npos) << text;
    EXPECT_NE(std::system(("\"" + std::string(TQTOOL_PATH) + "\" log show \"" + (dir / "none").string() +
                           "\" 2>/dev/null").c_str()),
              0);
    fs::remove_all(dir);
}

}  // namespace
