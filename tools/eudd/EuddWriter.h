// The text form of the external-character definition, and private font files made from a free
// TrueType font by giving it the family name the program selects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tq::eudd {

struct FontDecl {
    bool doubleByte = false;
    int id = 0;
    std::string md5Hex;  // 32 hex digits
};

struct CharDecl {
    bool doubleByte = false;
    std::string placeholder;  // CP932
    std::uint32_t a = 0;      // single: text placeholder code; double: character code
    std::uint32_t b = 0;      // single: character code; double: not used
};

// CP932 text; the chars of each kind go into the block of the first font of that kind.
std::string BuildEuddText(const std::vector<FontDecl>& fonts, const std::vector<CharDecl>& chars);
// Lower-case hex MD5 of the bytes.
std::string Md5Hex(const std::vector<std::uint8_t>& bytes);

// The font with its name table replaced (family, full name given in UTF-8), the table and
// whole-file checksums recomputed. Throws std::runtime_error for a file that is not TrueType.
std::vector<std::uint8_t> RenameFontFamily(const std::vector<std::uint8_t>& font, const std::string& familyUtf8);

}  // namespace tq::eudd
