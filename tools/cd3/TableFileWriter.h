// Writer of ".cd3" table files: records sorted the way the reader searches them, lengths and
// names scrambled with the shared keys, the six CRCs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tq::cd3 {

struct CodeUnit {
    std::uint16_t tag = 0;
    std::uint16_t word = 0;
    std::uint32_t value = 0;
};

class TableFileWriter {
public:
    // table: 1, 2 or 3. Names are raw bytes (CP932).
    void AddRecord(int table, std::string_view name, std::uint32_t value);
    void AddUnit(CodeUnit unit) { m_code.push_back(unit); }
    void AddUnit(std::uint16_t tag, std::uint16_t word, std::uint32_t value) { m_code.push_back({tag, word, value}); }
    // Appends bytes to the data block and returns their data offset.
    std::uint32_t AddData(std::string_view bytes);
    std::uint32_t AddData32(std::uint32_t value);
    std::uint32_t DataSize() const { return static_cast<std::uint32_t>(m_data.size()); }
    std::size_t UnitCount() const { return m_code.size(); }
    std::vector<CodeUnit>& Units() { return m_code; }

    // The finished file.
    std::vector<std::uint8_t> Build() const;

private:
    struct Record {
        std::string name;
        std::uint32_t value;
    };
    std::vector<Record> m_tables[3];
    std::vector<CodeUnit> m_code;
    std::string m_data;
};

// Bytes of one string scrambled as script strings are stored.
std::string ScrambleScriptString(std::string_view plain);

// Little-endian helpers for writers.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v);
// Appends the CRC-16 of out[from..] high byte first.
void PutCrc(std::vector<std::uint8_t>& out, std::size_t from);
std::uint16_t Crc16Of(const std::uint8_t* data, std::size_t n, std::uint16_t running = 0);

}  // namespace tq::cd3
