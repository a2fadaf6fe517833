/*
 * Builds table files from code units and a data block, either through chained calls or from a text
 * listing. The calls append to one shared writer, so their order is the file's layout, and a unit
 * marks whatever data is added after it. BuildFromListing turns each statement into the matching
 * builder calls and then asks for the finished bytes. WriteLooseContent puts such bytes on disk
 * under a data folder.
 */
#include "tools/boottables/LayoutFileBuilder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Platform/win32/WinText.h"

namespace tq::boot {

// The unit's value is the data offset at the moment of the call, so it must come before the data
// it marks. After two U32 calls from an empty block, the next Unit points at 8.
LayoutFileBuilder& LayoutFileBuilder::Unit(std::uint16_t tag, std::uint16_t word) {
    m_writer.AddUnit(tag, word, Offset());
    return *this;
}

// The value is stored as given, for units that carry a number instead of a place in the data.
LayoutFileBuilder& LayoutFileBuilder::UnitValue(std::uint16_t tag, std::uint32_t value, std::uint16_t word) {
    m_writer.AddUnit(tag, word, value);
    return *this;
}

LayoutFileBuilder& LayoutFileBuilder::U32(std::uint32_t v) {
    m_writer.AddData32(v);
    return *this;
}

LayoutFileBuilder& LayoutFileBuilder::U32s(std::initializer_list<std::uint32_t> values) {
    for (std::uint32_t v : values) U32(v);
    return *this;
}

LayoutFileBuilder& LayoutFileBuilder::Repeat32(std::uint32_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) U32(v);
    return *this;
}

LayoutFileBuilder& LayoutFileBuilder::U16(std::uint16_t v) {
    // Low byte first whatever the host's order: 0x1234 is written as 34 12.
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    m_writer.AddData(std::string_view(b, 2));
    return *this;
}

LayoutFileBuilder& LayoutFileBuilder::U8(std::uint8_t v) {
    const char b = static_cast<char>(v);
    m_writer.AddData(std::string_view(&b, 1));
    return *this;
}

LayoutFileBuilder& LayoutFileBuilder::Text(std::string_view bytes) {
    // The length has to fit the single byte in front. Checking it first means a text that is too
    // long adds nothing to the block.
    if (bytes.size() > 255) throw std::runtime_error("text longer than 255 bytes");
    U8(static_cast<std::uint8_t>(bytes.size()));
    return Bytes(bytes);
}

LayoutFileBuilder& LayoutFileBuilder::Fixed(std::string_view bytes, std::size_t n) {
    // Cuts first, then pads: "abc" in a field of 5 becomes the three letters and two NULs. A text
    // of n bytes or more fills the field and leaves no NUL at its end.
    std::string s(bytes.substr(0, n));
    s.resize(n, '\0');
    return Bytes(s);
}

LayoutFileBuilder& LayoutFileBuilder::Bytes(std::string_view bytes) {
    if (!bytes.empty()) m_writer.AddData(bytes);
    return *this;
}

bool WriteLooseContent(const std::filesystem::path& dataFolder, std::string_view archive, std::string_view content,
                       const std::vector<std::uint8_t>& bytes) {
    // Only the extension is dropped from the archive's name, so "x.arc" gives the folder "x".
    const std::filesystem::path folder = dataFolder / std::filesystem::path(std::string(archive)).stem();
    std::error_code ec;
    // An error here is not looked at: without the folder the open below fails, and the stream's
    // state makes the result false.
    std::filesystem::create_directories(folder, ec);
    std::ofstream out(folder / std::string(content), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

namespace {

// Splits a line into words; a quoted word keeps its spaces and the escapes \" \\ \n.
std::vector<std::string> Words(const std::string& line, bool* quoted) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // A '#' opens a comment only where a word would start; inside a bare word, as in a#b, or
        // between quotes it is an ordinary character.
        if (line[i] == '#') break;
        std::string w;
        if (line[i] == '"') {
            *quoted = true;
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                // Stepping over the backslash keeps an escaped quote from ending the word. Apart
                // from \n, the character after the backslash is kept as it is.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    ++i;
                    w += line[i] == 'n' ? '\n' : line[i];
                } else {
                    w += line[i];
                }
            }
            // The loop stops either on the closing quote or at the end of the line; the end of the
            // line means the quote was never closed.
            if (i >= line.size()) throw std::runtime_error("unterminated string");
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w += line[i++];
        }
        words.push_back(w);
    }
    return words;
}

// Reads one whole word as a number, with a 0x or 0 prefix choosing the base. The range joins
// signed and unsigned 32-bit values, so both -1 and 0xFFFFFFFF pass.
long long Number(const std::string& w) {
    char* end = nullptr;
    const long long v = std::strtoll(w.c_str(), &end, 0);
    // end stops at the first character not used, so "12x" is refused instead of being read as 12.
    if (w.empty() || *end != '\0') throw std::runtime_error("not a number: " + w);
    // strtoll clamps what overflows it to the ends of long long, and those also fall outside this
    // range.
    if (v < -0x80000000LL || v > 0xFFFFFFFFLL) throw std::runtime_error("out of range: " + w);
    return v;
}

}  // namespace

// Runs the statements in order against one builder. Blank and comment lines do nothing but still
// count, so the numbers in messages match the listing.
std::vector<std::uint8_t> BuildFromListing(std::string_view listing) {
    LayoutFileBuilder b;
    std::istringstream in{std::string(listing)};
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        try {
            bool quoted = false;
            const std::vector<std::string> w = Words(line, &quoted);
            if (w.empty()) continue;
            const std::string& op = w[0];
            // Words are counted from the statement's name at 0, so arg(1) is the first argument. A
            // missing one throws, and the catch below adds the line number.
            const auto arg = [&](std::size_t i) {
                if (i >= w.size()) throw std::runtime_error(op + " needs more arguments");
                return Number(w[i]);
            };
            if (op == "unit") {
                b.Unit(static_cast<std::uint16_t>(arg(1)), w.size() > 2 ? static_cast<std::uint16_t>(arg(2)) : 0);
            } else if (op == "unitv") {
                b.UnitValue(static_cast<std::uint16_t>(arg(1)), static_cast<std::uint32_t>(arg(2)),
                            w.size() > 3 ? static_cast<std::uint16_t>(arg(3)) : 0);
            } else if (op == "u32" || op == "i32") {
                // Signed and unsigned share this branch because the cast keeps the bits: -1 is
                // stored as 0xFFFFFFFF either way.
                for (std::size_t i = 1; i < w.size(); ++i) b.U32(static_cast<std::uint32_t>(arg(i)));
            } else if (op == "u16") {
                for (std::size_t i = 1; i < w.size(); ++i) b.U16(static_cast<std::uint16_t>(arg(i)));
            } else if (op == "u8") {
                for (std::size_t i = 1; i < w.size(); ++i) b.U8(static_cast<std::uint8_t>(arg(i)));
            } else if ((op == "text" || op == "name32" || op == "bytes") && w.size() == 2 && quoted) {
                // Converted before any length is measured, so the limits of 255 and 32 count CP932
                // bytes and not UTF-8 ones.
                const std::string cp932 = tqwin::Utf8ToCp932(w[1]);
                if (op == "text") b.Text(cp932);
                else if (op == "name32") b.Fixed(cp932, 32);
                else b.Bytes(cp932);
            } else {
                throw std::runtime_error("unknown statement: " + op);
            }
        } catch (const std::runtime_error& e) {
            // Faults from Words, Number and the builder are all thrown without a place; this is
            // where they get one.
            throw std::runtime_error("line " + std::to_string(lineNumber) + ": " + e.what());
        }
    }
    return b.Build();
}

}  // namespace tq::boot
