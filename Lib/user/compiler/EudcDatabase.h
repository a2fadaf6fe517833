// External characters: the placeholders of the Shift-JIS user-defined area that the scenario text
// uses, and the private font character that draws each of them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

inline constexpr BYTE kEudcSingleByte = 0;
inline constexpr BYTE kEudcDoubleByte = 1;
inline constexpr std::size_t kEudcMaxPlaceholder = 64;

struct SEudcFont {
    BYTE kind = 0;
    BYTE fontId = 0;
    BYTE md5[16] = {};
};

struct SEudcChar {
    std::string placeholder;
    char textPlaceholder[3] = {};  // high byte first; single-byte fonts only
    std::uint32_t textPlaceholderCode = 0;
    BYTE kind = 0;
    BYTE fontId = 0;
    std::uint32_t charCode = 0;
};

class CEudcDatabase {
public:
    virtual ~CEudcDatabase() = default;

    const SEudcFont* FindFont(BYTE kind, BYTE fontId) const;
    const SEudcChar* FindChar(const char* placeholder) const;
    void Clear();

    // Statement handlers' state and effects.
    HRESULT BeginFont(BYTE kind, const char* statement, LONG fontId, const char* md5Text);
    HRESULT AddChar(const char* placeholder, LONG second, LONG third);

private:
    std::vector<SEudcFont> m_fonts;
    std::map<std::string, SEudcChar> m_chars;
    BYTE m_kind = 0;
    BYTE m_fontId = 0;
};

extern CEudcDatabase g_EudcDatabase;

// Reads folder + "eudd.def" (text) or, when that is missing, folder + "eudd.bin" (binary).
HRESULT LoadEudcDefinition(const char* dataFolder);
void ClearEudcDefinition();
bool IsUserDefinedCharCode(std::uint32_t code);
// Placeholder code -> private face id and font character code; false when it is no placeholder.
bool MapEudcChar(std::uint32_t* code, std::uint32_t* faceId);
