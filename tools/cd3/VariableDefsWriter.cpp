/*
 * Serializes variable definitions as a fixed-size header, the entries in the caller's order and
 * one closing CRC. That CRC runs over the plain header and the plain entries, although the entries
 * are stored scrambled.
 */
#include "tools/cd3/VariableDefsWriter.h"

#include <cstring>

#include "Common/ScenarioControl/TableFileFormat.h"
#include "Common/ScenarioControl/TableFileKeys.h"
#include "tools/cd3/TableFileWriter.h"

namespace tq::cd3 {

std::vector<std::uint8_t> BuildVariableDefs(const std::vector<VariableDef>& defs) {
    // Header bytes that are not set below stay zero.
    std::vector<std::uint8_t> out(cdformat::kVarHeaderSize, 0);
    std::memcpy(out.data(), cdformat::kVarMagic, 4);
    // Version goes to bytes 4 to 7 and the entry count to bytes 16 to 19, both low byte first.
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<std::uint8_t>(cdformat::kVarVersion >> (8 * i));
        out[16 + i] = static_cast<std::uint8_t>(defs.size() >> (8 * i));
    }
    std::uint16_t crc = Crc16Of(out.data(), out.size());
    // The CRC covers the entries' plain bytes; every stored byte is rol1(plain ^ key).
    const auto put = [&](const std::uint8_t* plain, std::size_t n) {
        crc = Crc16Of(plain, n, crc);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t b = plain[i] ^ cdkeys::kTableByteKey;
            // Rotates left by one bit: 0x81 becomes 0x03, the cast dropping the bit that bit 7
            // already brought round.
            out.push_back(static_cast<std::uint8_t>(b << 1 | b >> 7));
        }
    };
    for (const VariableDef& d : defs) {
        std::vector<std::uint8_t> plain;
        PutU32(plain, d.number);
        PutU32(plain, static_cast<std::uint32_t>(d.name.size()));
        plain.insert(plain.end(), d.name.begin(), d.name.end());
        put(plain.data(), plain.size());
    }
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc));
    return out;
}

}  // namespace tq::cd3
