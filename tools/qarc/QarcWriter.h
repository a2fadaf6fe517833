// Writer of QARC archives (layout in Lib/app/QarcFormat.h): single files and split archives with
// numbered volumes. Content numbers follow the order of Add; the name index is sorted the way the
// reader searches it.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct SQarcContent {
    std::string name;  // CP932, sub-folders separated by '\'
    Bytes data;
    std::uint32_t value = 0;
    std::array<std::uint16_t, 8> words{};
};

struct SQarcSplit {
    Bytes index;
    std::vector<Bytes> volumes;  // volume v is volumes[v]
};

class CQarcWriter {
public:
    // False (with the reason) for an empty or over-long name or one already present in any case.
    bool Add(SQarcContent content, std::string* error = nullptr);
    bool Add(const std::string& name, const Bytes& data, std::string* error = nullptr);
    std::size_t Count() const { return contents_.size(); }

    Bytes BuildSingle() const;
    // perVolume contents go into each volume, in content-number order.
    SQarcSplit BuildSplit(const std::string& base, const std::string& ext, std::uint16_t digits,
                          std::size_t perVolume) const;
    // File name of volume v (CP932, no folder).
    static std::string VolumeName(const std::string& base, const std::string& ext, std::uint16_t digits,
                                  unsigned volume);

private:
    // The reader's order of names (CompareStringA, ignoring case): equal names are one key.
    struct NameLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::vector<std::size_t> NameOrder() const;
    std::vector<SQarcContent> contents_;
    std::set<std::string, NameLess> names_;
};

// Writes bytes to a host path; false when the file cannot be written.
bool WriteHostFile(const std::string& hostPath, const Bytes& bytes);
