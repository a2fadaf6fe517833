// Face ids (kind << 24 | number) and the GDI faces behind them: four system faces and two
// private fonts shipped as files in the data folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>

struct SFontFace {
    std::uint32_t faceId = 0;
    char faceName[32] = {};
    char file[260] = {};  // data folder + the file name for private faces, empty for system faces
    std::uint32_t charSet = 0;
    std::uint32_t pitchAndFamily = 0;
};

inline constexpr std::uint32_t kFaceKindSystem = 0;
inline constexpr std::uint32_t kFaceKindSingleByte = 1;
inline constexpr std::uint32_t kFaceKindDoubleByte = 2;
inline constexpr std::uint32_t kFaceTableEnd = 0xFFFFFFFFu;

class CFontTable {
public:
    virtual ~CFontTable() = default;
    std::map<std::uint32_t, SFontFace>& Faces() { return m_faces; }

private:
    std::map<std::uint32_t, SFontFace> m_faces;
};

extern CFontTable g_FontTable;

// Owns one font handle; setting a new one does not free the old.
class CPrivateFont {
public:
    CPrivateFont() = default;
    CPrivateFont(const CPrivateFont&) = delete;
    CPrivateFont& operator=(const CPrivateFont&) = delete;
    virtual ~CPrivateFont() { Free(); }

    void Set(HFONT font) { m_font = font; }
    HFONT Get() const { return m_font; }
    bool Is(HFONT font) const { return m_font == font; }
    void Free();

private:
    HFONT m_font = nullptr;
};

// 0 when every face registered; 0x80040202 when some face was dropped; another failure when
// registration had to stop (a private font file missing or altered).
HRESULT RegisterFonts(const char* dataFolder);
void UnregisterFonts();
const SFontFace* FindFontFace(std::uint32_t faceId);
// The caller owns the font.
HFONT CreateFontForFace(std::uint32_t faceId, std::int32_t height, bool vertical, std::int32_t weight);
HRESULT VerifyFontFileMd5(const char* path, const BYTE md5[16]);
