/*
 * Parses a log held in memory: ReadLog checks the header, then takes records until the bytes end
 * or one fails. Cursor holds the position, and its number reads do no bounds check, so Has must be
 * asked first. Records read before a failure are kept, with the reason in `fault`.
 */
#include "tools/log/LogReader.h"

#include <cstdio>
#include <cstring>

#include "Lib/app/Crc16.h"
#include "Lib/app/LogFormat.h"
#include "Platform/win32/WinText.h"

namespace tq::log {
namespace {

class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    // Subtracting avoids the overflow that m_at + n could have; it cannot wrap as long as m_at
    // stays within the data.
    bool Has(std::size_t n) const { return m_bytes.size() - m_at >= n; }
    std::size_t At() const { return m_at; }
    std::uint16_t U16() {
        const std::uint16_t v = static_cast<std::uint16_t>(m_bytes[m_at] | m_bytes[m_at + 1] << 8);
        m_at += 2;
        return v;
    }
    std::uint32_t U32() {
        // The low half is read in its own statement, because the operands of | have no fixed order
        // of evaluation.
        const std::uint32_t v = std::uint32_t{U16()};
        return v | std::uint32_t{U16()} << 16;
    }
    LogTime Time() {
        LogTime t;
        for (std::uint16_t* f : {&t.year, &t.month, &t.dayOfWeek, &t.day, &t.hour, &t.minute, &t.second,
                                 &t.milliseconds})
            *f = U16();
        return t;
    }
    bool String(std::string* out) {
        if (!Has(4)) return false;
        const std::uint32_t n = U32();
        // The length is checked before the resize, so a damaged one cannot ask for a huge buffer.
        if (n > kLogMaxString || !Has(n)) return false;
        out->resize(n);
        for (std::uint32_t i = 0; i < n; ++i) (*out)[i] = static_cast<char>(m_bytes[m_at + i] ^ kLogScramble);
        m_at += n;
        return true;
    }
    // The CRC behind the bytes from `from` checks.
    bool Crc(std::size_t from) {
        if (!Has(2)) return false;
        m_at += 2;
        // Runs over the data and its stored CRC together, which comes to zero when they match.
        return Crc16Update(m_bytes.data() + from, static_cast<DWORD>(m_at - from), nullptr) == 0;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

const char* LevelName(std::uint32_t level) {
    switch (level) {
    case 0: return "error";
    case 1: return "info";
    case 2: return "warning";
    default: return "level";
    }
}

}  // namespace

LogFile ReadLog(std::span<const std::uint8_t> bytes) {
    LogFile file;
    Cursor c(bytes);
    if (!c.Has(kLogHeaderSize) || std::memcmp(bytes.data(), kLogHeaderMagic, 4) != 0) {
        file.fault = "not a log file";
        return file;
    }
    c.U32();
    c.U32();
    file.opened = c.Time();
    if (!c.Crc(0)) {
        file.fault = "damaged header";
        return file;
    }
    while (c.Has(1)) {
        const std::size_t start = c.At();
        LogRecord r;
        const auto readRecord = [&] {
            if (!c.Has(4 + 4 + 16) || std::memcmp(bytes.data() + start, kLogDataMagic, 4) != 0) return false;
            c.U32();
            // The level is the upper half of the word: 0x00020000 gives 2, a warning.
            r.level = c.U32() >> 16;
            r.time = c.Time();
            if (!c.String(&r.source) || !c.Has(8)) return false;
            r.line = c.U32();
            r.thread = c.U32();
            // The CRC counts from the record's magic, so it also covers the fields already read.
            return c.String(&r.message) && c.Crc(start);
        };
        if (!readRecord()) {
            file.fault = "damaged record at byte " + std::to_string(start);
            return file;
        }
        file.records.push_back(std::move(r));
    }
    return file;
}

std::string FormatLogRecord(const LogRecord& r) {
    char head[96];
    // Seven columns fit "warning", the longest level name, so the sources line up.
    std::snprintf(head, sizeof head, "%04u-%02u-%02u %02u:%02u:%02u.%03u %-7s ", r.time.year, r.time.month, r.time.day,
                  r.time.hour, r.time.minute, r.time.second, r.time.milliseconds, LevelName(r.level));
    char site[32];
    std::snprintf(site, sizeof site, "(%u) [0x%x]: ", r.line, r.thread);
    std::string message = tqwin::Cp932ToUtf8(r.message);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return head + tqwin::Cp932ToUtf8(r.source) + site + message;
}

}  // namespace tq::log
