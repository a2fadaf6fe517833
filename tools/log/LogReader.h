// Reader of the program's log file (layout in Lib/app/LogFormat.h): records in order, each with its
// time, level, call site, thread and message (CP932, unscrambled).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tq::log {

struct LogTime {
    std::uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

struct LogRecord {
    std::uint32_t level = 0;
    LogTime time{};
    std::string source;
    std::uint32_t line = 0;
    std::uint32_t thread = 0;
    std::string message;
};

struct LogFile {
    LogTime opened{};
    std::vector<LogRecord> records;
    // Why reading stopped before the end ("" when the file was read whole).
    std::string fault;
};

// Empty records and a fault for a file that is not a log.
LogFile ReadLog(std::span<const std::uint8_t> bytes);

// "2026-12-27 03:12:01.250 error  Common/main/AppMain.cpp(123) [0x1]: message", as UTF-8.
std::string FormatLogRecord(const LogRecord& record);

}  // namespace tq::log
