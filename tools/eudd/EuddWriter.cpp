/*
 * Builds the text that ties font ids and font file digests to external characters, and makes a
 * copy of a TrueType font under another family name. The copy is rebuilt table by table: the
 * directory is read, the name table is swapped for a new one, the tables are laid out afresh and
 * the checksums recomputed. Font numbers are big-endian, hence the helpers at the top. Reading a
 * number past the end of the font throws instead of returning a value.
 */
#include "tools/eudd/EuddWriter.h"

#include <cstdio>
#include <stdexcept>

#include "Lib/app/MD5.h"
#include "Platform/win32/WinText.h"

namespace tq::eudd {

namespace {

std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 4 > b.size()) throw std::runtime_error("font truncated");
    // The first byte is widened to unsigned before the shift by 24, which would otherwise reach
    // the sign bit of an int.
    return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
std::uint16_t Be16(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 2 > b.size()) throw std::runtime_error("font truncated");
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}
void Put16(std::vector<std::uint8_t>& o, std::uint16_t v) {
    o.push_back(static_cast<std::uint8_t>(v >> 8));
    o.push_back(static_cast<std::uint8_t>(v));
}
// Overwrites in place, so the four bytes must already exist; the directory is filled with zeros
// beforehand for this.
void Set32(std::vector<std::uint8_t>& o, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) o[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// Adds up big-endian 32-bit words modulo 2^32, filling a short last word with zeros. The five
// bytes 00 00 00 01 80 give 1 + 0x80000000 = 0x80000001.
std::uint32_t Checksum(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; i += 4) {
        std::uint32_t w = 0;
        for (std::size_t k = 0; k < 4; ++k) w = w << 8 | (i + k < n ? b[at + i + k] : 0);
        sum += w;
    }
    return sum;
}

// UTF-8 to UTF-16BE (the Windows platform's name strings).
std::vector<std::uint8_t> Utf16Be(const std::string& s) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t c = static_cast<std::uint8_t>(s[i]);
        // The lead byte tells how many continuation bytes follow; the mask below strips its length
        // bits.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
        for (int k = 1; k <= extra && i + k < s.size(); ++k) c = c << 6 | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
        i += extra + 1;
        // Characters beyond the BMP need a surrogate pair. U+1F600 less 0x10000 is 0xF600; its
        // upper bits 0x3D give D83D and its low ten bits 0x200 give DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            Put16(out, static_cast<std::uint16_t>(0xD800 | c >> 10));
            Put16(out, static_cast<std::uint16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            Put16(out, static_cast<std::uint16_t>(c));
        }
    }
    return out;
}

std::vector<std::uint8_t> NameTable(const std::string& family) {
    // The format wants name records in ascending id order, so keep this list sorted. Id 6 is the
    // PostScript name, which allows only a limited set of ASCII characters, so it does not use the
    // family.
    const std::vector<std::pair<std::uint16_t, std::string>> names = {
        {1, family}, {2, "Regular"}, {3, family + " Regular"}, {4, family}, {6, "tq-private-face"}};
    std::vector<std::uint8_t> strings, out;
    Put16(out, 0);
    Put16(out, static_cast<std::uint16_t>(names.size()));
    // Offset of the string area: a 6-byte header and 12 bytes for each record, 66 for the five
    // names here.
    Put16(out, static_cast<std::uint16_t>(6 + 12 * names.size()));
    for (const auto& [id, text] : names) {
        const std::vector<std::uint8_t> s = Utf16Be(text);
        Put16(out, 3);       // Windows platform
        Put16(out, 1);       // Unicode BMP
        Put16(out, 0x409);   // the language the faces are looked up in
        Put16(out, id);
        Put16(out, static_cast<std::uint16_t>(s.size()));
        // Offsets count from the start of the string area and are taken before the append, so the
        // first string is at 0.
        Put16(out, static_cast<std::uint16_t>(strings.size()));
        strings.insert(strings.end(), s.begin(), s.end());
    }
    out.insert(out.end(), strings.begin(), strings.end());
    return out;
}

}  // namespace

std::string Md5Hex(const std::vector<std::uint8_t>& bytes) {
    CMD5 md5;
    md5.Init();
    md5.Update(bytes.data(), static_cast<DWORD>(bytes.size()));
    return md5.GetHexString();
}

std::string BuildEuddText(const std::vector<FontDecl>& fonts, const std::vector<CharDecl>& chars) {
    std::string out;
    // Indexed by doubleByte. Only the first font of each kind lists the characters; later ones get
    // an empty block, and characters whose kind has no font are not written.
    bool placed[2] = {};
    for (const FontDecl& f : fonts) {
        out += f.doubleByte ? "ExternalDoubleByteFont " : "ExternalSingleByteFont ";
        out += std::to_string(f.id) + " \"" + f.md5Hex + "\" {\n";
        if (!placed[f.doubleByte]) {
            for (const CharDecl& c : chars) {
                if (c.doubleByte != f.doubleByte) continue;
                // The longest result, with two eight-digit numbers, is 25 characters and the
                // terminator.
                char numbers[40];
                std::snprintf(numbers, sizeof numbers, " 0x%X 0x%X ;\n", c.a, c.b);
                out += "    char \"" + c.placeholder + "\"" + numbers;
            }
            placed[f.doubleByte] = true;
        }
        out += "}\n";
    }
    return out;
}

std::vector<std::uint8_t> RenameFontFamily(const std::vector<std::uint8_t>& font, const std::string& familyUtf8) {
    const std::uint32_t version = Be32(font, 0);
    // Font collections and fonts with CFF outlines begin with other tags and are refused here.
    if (version != 0x00010000u && version != 0x74727565u) throw std::runtime_error("not a TrueType font");
    const std::uint16_t tables = Be16(font, 4);
    struct Table {
        std::uint32_t tag, offset, length;
    };
    std::vector<Table> list;
    for (std::uint16_t i = 0; i < tables; ++i) {
        const std::size_t r = 12 + 16u * i;
        // A directory record holds tag, checksum, offset and length. The old checksum at r + 4 is
        // skipped because a new one is computed.
        Table t{Be32(font, r), Be32(font, r + 8), Be32(font, r + 12)};
        // Added in 64 bits so that a large offset and length cannot wrap round and pass the check.
        if (static_cast<std::uint64_t>(t.offset) + t.length > font.size()) throw std::runtime_error("font truncated");
        list.push_back(t);
    }
    const std::vector<std::uint8_t> name = NameTable(familyUtf8);
    // The header can be copied unchanged because the number of tables, on which its search fields
    // depend, stays the same.
    std::vector<std::uint8_t> out(font.begin(), font.begin() + 12);
    out.resize(12 + 16u * tables, 0);
    std::size_t headAt = 0;
    for (std::uint16_t i = 0; i < tables; ++i) {
        const Table& t = list[i];
        const std::size_t at = out.size();
        if (t.tag == 0x6E616D65u) {  // 'name'
            out.insert(out.end(), name.begin(), name.end());
        } else {
            out.insert(out.end(), font.begin() + t.offset, font.begin() + t.offset + t.length);
        }
        // Taken before the padding: the directory records the true length, while the next table
        // starts at a multiple of 4.
        const std::size_t length = out.size() - at;
        if (t.tag == 0x68656164u) {  // 'head': the adjustment is summed as zero
            headAt = at;
            // Must happen before the table's checksum is computed below.
            if (length >= 12) Set32(out, at + 8, 0);
        }
        while (out.size() % 4) out.push_back(0);
        const std::size_t r = 12 + 16u * i;
        Set32(out, r, t.tag);
        Set32(out, r + 4, Checksum(out, at, length));
        Set32(out, r + 8, static_cast<std::uint32_t>(at));
        Set32(out, r + 12, static_cast<std::uint32_t>(length));
    }
    // Done last because the sum covers the whole file, directory included, with the adjustment
    // still zero. Storing the difference makes the finished file add up to 0xB1B0AFBA. Zero serves
    // as "no head table", since the file header occupies offset 0.
    if (headAt) Set32(out, headAt + 8, 0xB1B0AFBAu - Checksum(out, 0, out.size()));
    return out;
}

}  // namespace tq::eudd
