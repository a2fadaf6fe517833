// Byte images of the file formats written by hand, field by field, with a CRC-16 of their own
// (polynomial 0x1021, start 0, no final XOR, stored high byte first), so that a reader and a
// writer that share one wrong constant or one wrong CRC cannot agree on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fmt {

using Bytes = std::vector<std::uint8_t>;

// Bit by bit, most significant bit first.
inline std::uint16_t Crc16(const std::uint8_t* p, std::size_t n, std::uint16_t crc = 0) {
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<std::uint16_t>(p[i] << 8);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? static_cast<std::uint16_t>(crc << 1 ^ 0x1021) : crc << 1;
    }
    return crc;
}

// Little-endian fields appended in file order; Crc() closes the group that began at the last
// Crc() or Group() and appends its CRC.
class Image {
public:
    Image& U8(std::uint8_t v) { return Put(v, 1); }
    Image& U16(std::uint16_t v) { return Put(v, 2); }
    Image& U32(std::uint32_t v) { return Put(v, 4); }
    Image& U64(std::uint64_t v) { return Put(v, 8); }
    Image& Tag(const char (&t)[5]) { return Raw(std::string(t, 4)); }
    Image& Raw(const std::string& s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    Image& Raw(const Bytes& b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    // Text XOR-ed byte by byte with a key.
    Image& Scrambled(const std::string& s, std::uint8_t key) {
        for (char c : s) bytes_.push_back(static_cast<std::uint8_t>(c) ^ key);
        return *this;
    }
    Image& Group() {
        group_ = bytes_.size();
        return *this;
    }
    Image& Crc() {
        const std::uint16_t c = Crc16(bytes_.data() + group_, bytes_.size() - group_);
        bytes_.push_back(static_cast<std::uint8_t>(c >> 8));
        bytes_.push_back(static_cast<std::uint8_t>(c));
        group_ = bytes_.size();
        return *this;
    }
    // A CRC over other bytes than those stored (a table stored scrambled, checked plain).
    Image& CrcOver(const Bytes& plain) {
        const std::uint16_t c = Crc16(plain.data(), plain.size());
        bytes_.push_back(static_cast<std::uint8_t>(c >> 8));
        bytes_.push_back(static_cast<std::uint8_t>(c));
        group_ = bytes_.size();
        return *this;
    }
    std::size_t Size() const { return bytes_.size(); }
    const Bytes& Data() const { return bytes_; }

private:
    Image& Put(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes bytes_;
    std::size_t group_ = 0;
};

inline void WriteFile(const std::filesystem::path& p, const Bytes& b) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline Bytes ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The first differing offset, for failure messages ("same" when equal).
inline std::string FirstDifference(const Bytes& a, const Bytes& b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) {
            char text[80];
            std::snprintf(text, sizeof text, "offset %zu: 0x%02X vs 0x%02X", i, a[i], b[i]);
            return text;
        }
    return a.size() == b.size() ? "same" : "sizes " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
}

// A table file of no records with the given units {tag, value} and data block.
inline Image TableFileOf(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& units, const Image& data) {
    Image t;
    t.Tag("VTQ ").U32(0x00010000).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);  // magic, version, no records
    t.U32(static_cast<std::uint32_t>(8 * units.size())).U32(static_cast<std::uint32_t>(data.Size())).Crc();  // sizes
    t.CrcOver({}).CrcOver({}).CrcOver({});                                    // three empty tables
    for (const auto& [tag, value] : units) t.U16(tag).U16(0).U32(value);      // units: tag, word 0, value
    t.Crc();
    t.Raw(data.Data()).Crc();                                                 // data block
    return t;
}

}  // namespace fmt
