// Writers of the older table-file generations and of word records: the fixtures of the older
// readers (nothing in the sample game uses them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cd3/TableFileWriter.h"

namespace tq::cd3 {

struct OlderRecord {
    std::string name;
    std::uint32_t value = 0;
};

// Entry table of code offsets, code and data, each block with its CRC (none for an empty block).
std::vector<std::uint8_t> BuildCrcTableFile(const std::vector<std::uint32_t>& entries,
                                            const std::vector<CodeUnit>& code, const std::string& data);
// One plain record table, code and data; no CRC.
std::vector<std::uint8_t> BuildPlainTableFile(const std::vector<OlderRecord>& records,
                                              const std::vector<CodeUnit>& code, const std::string& data);
// "VTQ " with two scrambled record tables (sorted as the reader searches), code and data.
std::vector<std::uint8_t> BuildV3TableFile(const std::vector<OlderRecord>& table1,
                                           const std::vector<OlderRecord>& table2,
                                           const std::vector<CodeUnit>& code, const std::string& data);
// The bytes of one word record, to be placed in a data block: {value, 0, count, words}.
std::string BuildWordRecord(std::uint32_t value, const std::vector<std::string>& words);

}  // namespace tq::cd3
