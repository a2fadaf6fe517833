/*
 * Maps placeholder characters in scenario text to a private font face and a character code in it.
 * LoadEudcDefinition passes the definition file to ReadDefinitionFile with the keyword tables,
 * whose handlers call back into g_EudcDatabase. BeginFont records a font and makes it the current
 * one, and AddChar files the characters that follow under it. MapEudcChar then searches the filled
 * table by two-byte code.
 */
#include "Lib/user/compiler/EudcDatabase.h"

#include <cstring>
#include <string>

#include "Lib/app/HResult.h"
#include "Lib/app/MD5.h"
#include "Lib/app/PathUtil.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/DefinitionFile.h"

CEudcDatabase g_EudcDatabase;

namespace {

HRESULT Refuse(const char* message) {
    Trace(TQ_HERE, kLogError, "%s", message);
    return kHrBadData;
}

bool IsHexText(const char* text) {
    // The 32 digits spell the 16 bytes of SEudcFont::md5.
    if (std::strlen(text) != 32) return false;
    for (const char* p = text; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F'))) return false;
    return true;
}

HRESULT OnSingleFont(DefTokens t, DWORD, void* user) {
    return static_cast<CEudcDatabase*>(user)->BeginFont(kEudcSingleByte, "ExternalSingleByteFont",
                                                        ParseNumber(t[1].text), t[2].text);
}
HRESULT OnDoubleFont(DefTokens t, DWORD, void* user) {
    return static_cast<CEudcDatabase*>(user)->BeginFont(kEudcDoubleByte, "ExternalDoubleByteFont",
                                                        ParseNumber(t[1].text), t[2].text);
}
HRESULT OnChar(DefTokens t, DWORD, void* user) {
    return static_cast<CEudcDatabase*>(user)->AddChar(t[1].text, ParseNumber(t[2].text), ParseNumber(t[3].text));
}
HRESULT OnEndBlock(DefTokens, DWORD, void*) { return S_OK; }

const DefKeywordRow kCharRows[] = {
    {"char", "snn", OnChar, nullptr},
    {"$EndBlock", "", OnEndBlock, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
const DefKeywordRow kEuddRows[] = {
    {"ExternalSingleByteFont", "ns", OnSingleFont, kCharRows},
    {"ExternalDoubleByteFont", "ns", OnDoubleFont, kCharRows},
    {nullptr, nullptr, nullptr, nullptr},
};

void DebugSink(const CSrcPos* pos, const DefMessage* message, void*) { DebugTrace(pos, "%s\n", message->text); }

}  // namespace

const SEudcFont* CEudcDatabase::FindFont(BYTE kind, BYTE fontId) const {
    for (const SEudcFont& f : m_fonts)
        if (f.kind == kind && f.fontId == fontId) return &f;
    return nullptr;
}

// The result stays valid until Clear, since adding to a map does not move its entries.
const SEudcChar* CEudcDatabase::FindChar(const char* placeholder) const {
    if (!placeholder) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    auto it = m_chars.find(placeholder);
    return it == m_chars.end() ? nullptr : &it->second;
}

void CEudcDatabase::Clear() {
    m_fonts.clear();
    m_chars.clear();
    m_kind = 0;
    m_fontId = 0;
}

HRESULT CEudcDatabase::BeginFont(BYTE kind, const char* statement, LONG fontId, const char* md5Text) {
    const std::string s = statement;
    // Checked before the cast to BYTE, which would turn 256 into 0.
    if (fontId < 0 || fontId > 255) return Refuse((s + " : フォントＩＤは 0 ～ 255 の範囲で指定してください。").c_str());
    SEudcFont font;
    if (!IsHexText(md5Text) || FAILED(ParseMD5Hex(font.md5, md5Text)))
        return Refuse((s + " : MD5 の指定が不正です。").c_str());
    // AddChar reads these two to tie the characters that follow to this font.
    m_kind = kind;
    m_fontId = static_cast<BYTE>(fontId);
    // Kind and id together identify a font, so id 1 may exist once as single-byte and once as
    // double-byte.
    if (FindFont(kind, m_fontId)) return Refuse((s + " : 既に同じフォントが定義されています。").c_str());
    font.kind = kind;
    font.fontId = m_fontId;
    m_fonts.push_back(font);
    return S_OK;
}

// The current font decides what the numbers mean, so BeginFont has to run first. Under a
// single-byte font, second is the text placeholder code and third the character code; under a
// double-byte font, second is the character code and third is ignored.
HRESULT CEudcDatabase::AddChar(const char* placeholder, LONG second, LONG third) {
    const bool single = m_kind == kEudcSingleByte;
    SEudcChar c;
    c.placeholder = placeholder;
    if (c.placeholder.empty())
        return Refuse(single ? "char : スクリプトプレースホルダに空の文字列は指定できません。"
                             : "char : プレースホルダに空の文字列は指定できません。");
    // Longer placeholders cannot be stored.
    if (c.placeholder.size() > kEudcMaxPlaceholder) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    // A negative number becomes a huge unsigned one, -1 giving 0xFFFFFFFF, so the upper bounds
    // below refuse it too.
    const std::uint32_t code = static_cast<std::uint32_t>(single ? third : second);
    if (single) {
        c.textPlaceholderCode = static_cast<std::uint32_t>(second);
        if (c.textPlaceholderCode >= 0x10000) return Refuse("char : テキストプレースホルダが２バイトの範囲を超えています。");
        if (code >= 0x100) return Refuse("char : 文字コードが１バイトの範囲を超えています。");
        // 0xF040 is stored as the bytes 0xF0, 0x40; the third element keeps its zero and ends the
        // string.
        c.textPlaceholder[0] = static_cast<char>(c.textPlaceholderCode >> 8);
        c.textPlaceholder[1] = static_cast<char>(c.textPlaceholderCode);
    } else if (code >= 0x10000) {
        return Refuse("char : 文字コードが２バイトの範囲を超えています。");
    }
    // The fonts share one map, so a placeholder may occur once in the whole definition, not once
    // per font.
    if (m_chars.count(c.placeholder))
        return Refuse(single ? "char : スクリプトプレースホルダが重複しています。" : "char : プレースホルダが重複しています。");
    c.kind = m_kind;
    c.fontId = m_fontId;
    c.charCode = code;
    m_chars.emplace(c.placeholder, c);
    return S_OK;
}

HRESULT LoadEudcDefinition(const char* dataFolder) {
    if (!dataFolder) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // No separator is added, so dataFolder has to end with one.
    const std::string base = std::string(dataFolder) + "eudd";
    std::string path = base + ".def";
    BOOL binary = FALSE;
    if (!IsExistingFile(path.c_str())) {
        path = base + ".bin";
        binary = TRUE;
        if (!IsExistingFile(path.c_str())) return TraceHr(kHrFileNotFound, TQ_HERE, kLogError, "error");
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return TraceHr(HResultFromLastError(), TQ_HERE, kLogError, "error");
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    HRESULT hr = S_OK;
    // 0xFFFFFFFF can also be the low half of a real size, so the last error decides. It is read
    // before CloseHandle, which could change it.
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) hr = HResultFromLastError();
    else if (high != 0) hr = E_OUTOFMEMORY;
    if (FAILED(hr)) {
        CloseHandle(file);
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    // Dropped only now, so a missing or unreadable file above leaves the previous definitions in
    // force.
    g_EudcDatabase.Clear();
    hr = ReadDefinitionFile(file, size, binary, kEuddRows, DebugSink, &g_EudcDatabase);
    CloseHandle(file);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    return S_OK;
}

void ClearEudcDefinition() { g_EudcDatabase.Clear(); }

bool IsUserDefinedCharCode(std::uint32_t code) {
    const std::uint32_t lead = code >> 8 & 0xFF, trail = code & 0xFF;
    // The masks drop the higher bits, so without the first test 0x1F040 would pass as 0xF040.
    if (code > 0xFFFF || lead < 0xF0 || lead > 0xF8) return false;
    return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC);
}

bool MapEudcChar(std::uint32_t* code, std::uint32_t* faceId) {
    if (!code || !faceId) return false;
    // A code below 0x100 gives an empty key, which finds nothing because AddChar refuses empty
    // placeholders.
    const char key[3] = {static_cast<char>(*code >> 8), static_cast<char>(*code), '\0'};
    const SEudcChar* c = g_EudcDatabase.FindChar(key);
    if (!c) return false;
    // The kind selects the high part of the face id and the font id fills the low byte:
    // double-byte font 5 gives 0x2000005. Neither output is touched when the answer is false.
    if (c->kind == kEudcSingleByte) {
        *faceId = 0x1000000u + c->fontId;
    } else if (c->kind == kEudcDoubleByte) {
        *faceId = 0x2000000u + c->fontId;
    } else {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    *code = c->charCode;
    return true;
}
