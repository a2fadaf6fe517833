/*
 * Gathers three tables of named values, a list of code units and a data block in memory, then
 * serializes them into one byte vector. Build does all the writing, in a fixed order: header,
 * three tables, units, data, each closed by its own CRC. The header carries counts and sizes, so
 * these are worked out before the first byte goes out. Build changes no member, so more can be
 * added afterwards and the file built again.
 */
#include "tools/cd3/TableFileWriter.h"

#include <algorithm>
#include <stdexcept>

#include "Common/ScenarioControl/ScenarioDiag.h"
#include "Common/ScenarioControl/TableFileFormat.h"
#include "Common/ScenarioControl/TableFileKeys.h"

namespace tq::cd3 {

// Low byte first whatever the host order: 0x11223344 becomes 44 33 22 11.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Passing the previous result as running continues a CRC over data that arrives in pieces.
std::uint16_t Crc16Of(const std::uint8_t* data, std::size_t n, std::uint16_t running) {
    return scn::Crc16(data, n, running);
}

// The CRC is taken before anything is appended, so it never covers itself. from must not exceed
// out.size(), or the length wraps.
void PutCrc(std::vector<std::uint8_t>& out, std::size_t from) {
    const std::uint16_t crc = Crc16Of(out.data() + from, out.size() - from);
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc));
}

// Tables 1 to 3 map to indexes 0 to 2. Equal names are all kept, and the stable sort in Build
// leaves them in the order they were added.
void TableFileWriter::AddRecord(int table, std::string_view name, std::uint32_t value) {
    if (table < 1 || table > 3) throw std::invalid_argument("table number must be 1, 2 or 3");
    m_tables[table - 1].push_back({std::string(name), value});
}

std::uint32_t TableFileWriter::AddData(std::string_view bytes) {
    // The size before the append is the offset of the new bytes, so the first call returns 0. No
    // terminator or padding is added; a caller that needs one must include it.
    const auto at = static_cast<std::uint32_t>(m_data.size());
    m_data.append(bytes);
    return at;
}

std::uint32_t TableFileWriter::AddData32(std::uint32_t value) {
    const auto at = static_cast<std::uint32_t>(m_data.size());
    // The number is not aligned: after a 3-byte string it starts at offset 3.
    for (int i = 0; i < 4; ++i) m_data.push_back(static_cast<char>(value >> (8 * i)));
    return at;
}

std::string ScrambleScriptString(std::string_view plain) {
    std::string out(plain);
    // XOR with a fixed byte keeps the length and undoes itself when applied twice.
    for (char& c : out) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ cdkeys::kTableByteKey);
    return out;
}

std::vector<std::uint8_t> TableFileWriter::Build() const {
    std::vector<Record> sorted[3];
    std::uint32_t sizes[3] = {};
    for (int t = 0; t < 3; ++t) {
        sorted[t] = m_tables[t];
        // std::string orders bytes unsigned and a prefix first: the order the reader's search expects.
        std::stable_sort(sorted[t].begin(), sorted[t].end(),
                         [](const Record& a, const Record& b) { return a.name < b.name; });
        // Counts value, length and name as stored, so a record named "AB" adds 4 + 4 + 2 = 10. The
        // table's two CRC bytes are not included.
        for (const Record& r : sorted[t]) sizes[t] += 8 + static_cast<std::uint32_t>(r.name.size());
    }
    std::vector<std::uint8_t> out;
    out.reserve(64 + m_code.size() * cdformat::kUnitSize + m_data.size());
    for (char c : cdformat::kTableMagic) out.push_back(static_cast<std::uint8_t>(c));
    PutU32(out, cdformat::kTableVersion);
    for (int t = 0; t < 3; ++t) {
        PutU32(out, static_cast<std::uint32_t>(sorted[t].size()));
        PutU32(out, sizes[t]);
    }
    PutU32(out, static_cast<std::uint32_t>(m_code.size() * cdformat::kUnitSize));
    PutU32(out, static_cast<std::uint32_t>(m_data.size()));
    PutCrc(out, 0);
    for (int t = 0; t < 3; ++t) {
        // The table CRC covers the plain records; the stored form scrambles lengths and names.
        std::vector<std::uint8_t> plain;
        for (const Record& r : sorted[t]) {
            PutU32(plain, r.value);
            PutU32(plain, static_cast<std::uint32_t>(r.name.size()));
            plain.insert(plain.end(), r.name.begin(), r.name.end());
            PutU32(out, r.value);
            // The whole 32-bit length is XORed, while the value before it is stored plain.
            PutU32(out, static_cast<std::uint32_t>(r.name.size()) ^ cdkeys::kTableLengthKey);
            for (char c : r.name) out.push_back(static_cast<std::uint8_t>(c) ^ cdkeys::kTableByteKey);
        }
        // An empty table still gets its two CRC bytes.
        const std::uint16_t crc = Crc16Of(plain.data(), plain.size());
        out.push_back(static_cast<std::uint8_t>(crc >> 8));
        out.push_back(static_cast<std::uint8_t>(crc));
    }
    std::size_t from = out.size();
    // Fields are written one by one, so struct padding and host order play no part. Each unit
    // takes 2 + 2 + 4 = 8 bytes, which kUnitSize must match for the size in the header to be
    // right.
    for (const CodeUnit& u : m_code) {
        PutU16(out, u.tag);
        PutU16(out, u.word);
        PutU32(out, u.value);
    }
    PutCrc(out, from);
    // Moved past the unit CRC, otherwise the data CRC would cover the units as well.
    from = out.size();
    out.insert(out.end(), m_data.begin(), m_data.end());
    PutCrc(out, from);
    return out;
}

}  // namespace tq::cd3
