// Lays values into a table file's data block in order and marks code units at the current
// offset: the shape of every layout and data table the program reads at start-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cd3/TableFileWriter.h"

namespace tq::boot {

class LayoutFileBuilder {
public:
    LayoutFileBuilder& Unit(std::uint16_t tag, std::uint16_t word = 0);
    LayoutFileBuilder& UnitValue(std::uint16_t tag, std::uint32_t value, std::uint16_t word = 0);
    LayoutFileBuilder& U32(std::uint32_t v);
    LayoutFileBuilder& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    LayoutFileBuilder& U32s(std::initializer_list<std::uint32_t> values);
    LayoutFileBuilder& Repeat32(std::uint32_t v, std::size_t n);
    LayoutFileBuilder& U16(std::uint16_t v);
    LayoutFileBuilder& U8(std::uint8_t v);
    // One length byte, then the bytes (CP932 as given).
    LayoutFileBuilder& Text(std::string_view bytes);
    // Exactly n bytes: the text cut or NUL-padded.
    LayoutFileBuilder& Fixed(std::string_view bytes, std::size_t n);
    LayoutFileBuilder& Bytes(std::string_view bytes);

    std::uint32_t Offset() const { return m_writer.DataSize(); }
    std::vector<std::uint8_t> Build() const { return m_writer.Build(); }

private:
    cd3::TableFileWriter m_writer;
};

// Writes bytes as the loose file standing for a content of an archive in a data folder:
// folder / <archive without extension> / content.
bool WriteLooseContent(const std::filesystem::path& dataFolder, std::string_view archive, std::string_view content,
                       const std::vector<std::uint8_t>& bytes);

// Builds a table file from the listing language of the README; throws std::runtime_error
// naming the line on a fault.
std::vector<std::uint8_t> BuildFromListing(std::string_view listing);

}  // namespace tq::boot
