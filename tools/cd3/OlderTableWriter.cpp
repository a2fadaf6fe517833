/*
 * Builds byte images of three older table-file layouts, and separately a single word record that
 * can be passed on as data. Each file builder writes a header of sizes, then tables, code and data
 * in that order, all appended to one growing vector. PutCrc is given the offset where a block
 * starts, so the builders note out.size() before a block and again once its checksum is written.
 * Where a layout is scrambled, lengths and bytes are XORed with fixed keys.
 */
#include "tools/cd3/OlderTableWriter.h"

#include <algorithm>

#include "Common/ScenarioControl/CdReaderOldFormat.h"
#include "Common/ScenarioControl/TableFileFormat.h"
#include "Common/ScenarioControl/TableFileKeys.h"

namespace tq::cd3 {

namespace {

// Eight bytes per unit: tag, word, then the 32-bit value. The headers announce this block as count
// times kUnitSize, so the two must agree.
void PutCode(std::vector<std::uint8_t>& out, const std::vector<CodeUnit>& code) {
    for (const CodeUnit& u : code) {
        PutU16(out, u.tag);
        PutU16(out, u.word);
        PutU32(out, u.value);
    }
}

void PutBytes(std::vector<std::uint8_t>& out, const std::string& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Counts 8 bytes for value and length plus the name: names of 1 and 3 bytes give 9 + 11 = 20. The
// checksum after a scrambled table is not included.
std::uint32_t RecordBytes(const std::vector<OlderRecord>& records) {
    std::uint32_t n = 0;
    for (const OlderRecord& r : records) n += 8 + static_cast<std::uint32_t>(r.name.size());
    return n;
}

// Records as stored; scrambled ones are followed by the CRC of their plain form.
void PutRecords(std::vector<std::uint8_t>& out, const std::vector<OlderRecord>& records, bool scrambled) {
    // An unscrambled copy is built alongside the output because the checksum is taken over it. The
    // value field is the same in both.
    std::vector<std::uint8_t> plain;
    for (const OlderRecord& r : records) {
        PutU32(plain, r.value);
        PutU32(plain, static_cast<std::uint32_t>(r.name.size()));
        PutU32(out, r.value);
        PutU32(out, static_cast<std::uint32_t>(r.name.size()) ^ (scrambled ? cdkeys::kTableLengthKey : 0));
        for (char c : r.name) {
            plain.push_back(static_cast<std::uint8_t>(c));
            out.push_back(static_cast<std::uint8_t>(c) ^ (scrambled ? cdkeys::kTableByteKey : 0));
        }
    }
    if (!scrambled) return;
    // Stored high byte first. An empty scrambled table still gets these two bytes.
    const std::uint16_t crc = Crc16Of(plain.data(), plain.size());
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc));
}

// Works on its own copy, so the caller's order is untouched; records with equal names keep the
// order they were given in.
std::vector<OlderRecord> Sorted(std::vector<OlderRecord> records) {
    std::stable_sort(records.begin(), records.end(), [](const OlderRecord& a, const OlderRecord& b) { return a.name < b.name; });
    return records;
}

}  // namespace

std::vector<std::uint8_t> BuildCrcTableFile(const std::vector<std::uint32_t>& entries,
                                            const std::vector<CodeUnit>& code, const std::string& data) {
    std::vector<std::uint8_t> out;
    PutU32(out, static_cast<std::uint32_t>(entries.size() * 4));
    PutU32(out, static_cast<std::uint32_t>(code.size() * cdformat::kUnitSize));
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    PutCrc(out, 0);
    std::size_t from = out.size();
    for (std::uint32_t e : entries) PutU32(out, e);
    if (!entries.empty()) PutCrc(out, from);
    from = out.size();
    PutCode(out, code);
    if (!code.empty()) PutCrc(out, from);
    from = out.size();
    PutBytes(out, data);
    if (!data.empty()) PutCrc(out, from);
    return out;
}

std::vector<std::uint8_t> BuildPlainTableFile(const std::vector<OlderRecord>& records,
                                              const std::vector<CodeUnit>& code, const std::string& data) {
    std::vector<std::uint8_t> out;
    // Here the byte size comes before the record count, while BuildV3TableFile writes the count
    // first. Records stay in the caller's order.
    PutU32(out, RecordBytes(records));
    PutU32(out, static_cast<std::uint32_t>(records.size()));
    PutU32(out, static_cast<std::uint32_t>(code.size() * cdformat::kUnitSize));
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    PutRecords(out, records, false);
    PutCode(out, code);
    PutBytes(out, data);
    return out;
}

std::vector<std::uint8_t> BuildV3TableFile(const std::vector<OlderRecord>& table1,
                                           const std::vector<OlderRecord>& table2,
                                           const std::vector<CodeUnit>& code, const std::string& data) {
    const std::vector<OlderRecord> tables[2] = {Sorted(table1), Sorted(table2)};
    std::vector<std::uint8_t> out;
    for (char c : cdformat::kTableMagic) out.push_back(static_cast<std::uint8_t>(c));
    PutU32(out, cdformat::kTableVersion);
    for (const auto& t : tables) {
        PutU32(out, static_cast<std::uint32_t>(t.size()));
        PutU32(out, RecordBytes(t));
    }
    PutU32(out, static_cast<std::uint32_t>(code.size() * cdformat::kUnitSize));
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    PutCrc(out, 0);
    for (const auto& t : tables) PutRecords(out, t, true);
    std::size_t from = out.size();
    PutCode(out, code);
    // Unlike in BuildCrcTableFile, the checksum is written even when the code or data block is
    // empty.
    PutCrc(out, from);
    from = out.size();
    PutBytes(out, data);
    PutCrc(out, from);
    return out;
}

// The value, the zero and the word count stay plain; only word lengths and bytes are scrambled,
// the lengths with a different key from the record tables. The result may contain zero bytes, so
// rely on its size.
std::string BuildWordRecord(std::uint32_t value, const std::vector<std::string>& words) {
    std::vector<std::uint8_t> out;
    PutU32(out, value);
    PutU32(out, 0);
    PutU32(out, static_cast<std::uint32_t>(words.size()));
    for (const std::string& w : words) {
        PutU32(out, static_cast<std::uint32_t>(w.size()) ^ cdformat::older::kWordLengthKey);
        for (char c : w) out.push_back(static_cast<std::uint8_t>(c) ^ cdkeys::kTableByteKey);
    }
    return std::string(out.begin(), out.end());
}

}  // namespace tq::cd3
