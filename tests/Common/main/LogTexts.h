// The message texts of a log file, in order, for tests that run the program and read its log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/app/LogFormat.h"

inline std::vector<std::string> LogTexts(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> d{std::istreambuf_iterator<char>(in), {}};
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16 |
               std::uint32_t(d[at + 3]) << 24;
    };
    std::vector<std::string> out;
    std::size_t p = kLogHeaderSize;
    while (p + 36 <= d.size()) {
        p += 4 + 4 + 16;      // magic, level, time
        p += 4 + u32(p) + 8;  // call site, line, thread
        if (p + 4 > d.size()) break;
        const std::uint32_t m = u32(p);
        p += 4;
        if (p + m + 2 > d.size()) break;
        std::string text;
        for (std::uint32_t i = 0; i < m; ++i) text.push_back(static_cast<char>(d[p + i] ^ kLogScramble));
        out.push_back(text);
        p += m + 2;  // text, CRC
    }
    return out;
}

// Whether any message of the log holds the text.
inline bool LogHas(const std::vector<std::string>& lines, std::string_view text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}
