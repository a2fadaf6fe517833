// The text state of the adventure's text window: the page's text stream, the range tables that
// decorate it, where the next text starts, which scenario text is shown and the window settings the
// scripts change. Saved as the chunk "ATxI" followed by the command and text ruby tables as two
// "RUBY" chunks.
#pragma once

#include <windows.h>

#include "Common/TextControl/TextInfoBuffers.h"
#include "Lib/user/VbtsStream.h"

#include <cstdint>

inline constexpr char kAtxiChunkTag[4] = {'A', 'T', 'x', 'I'};
inline constexpr DWORD kAtxiSourceBytes = 129;  // 128 characters and the terminator
inline constexpr LONG kAtxiDefaultMessageX = 67, kAtxiDefaultMessageY = 50;  // the message window's place
inline constexpr DWORD kAtxiSkinBytes = 65;
// Tag, the eleven fields, then the CRC (high byte first).
inline constexpr DWORD kAtxiFieldBytes = 4 + 4 + 4 + 4 + kAtxiSourceBytes + 4 + 1 + 4 + 4 + 8 + 8 + kAtxiSkinBytes;
inline constexpr DWORD kAtxiChunkBytes = kAtxiFieldBytes + 2;
inline constexpr DWORD kAtxiStreamLimit = 1024;

class CAdvTextInfoPack {
public:
    CAdvTextInfoPack() = default;
    virtual ~CAdvTextInfoPack() = default;
    CAdvTextInfoPack(const CAdvTextInfoPack&) = delete;
    CAdvTextInfoPack& operator=(const CAdvTextInfoPack&) = delete;

    HRESULT SetSkinName(const char* name);
    HRESULT SetSource(std::uint32_t textId, const char* scenarioName);
    std::uint8_t GetMode() const { return m_revealMode; }
    void SetMode(std::uint8_t mode) { m_revealMode = mode; }
    bool IsNameAllowed() const;
    bool IsPageWaitMode() const;
    bool HasText() const { return m_stream.LineCount() > 0; }
    int ReadPosition();
    HRESULT Rewind();
    void Reset();
    HRESULT Save(HANDLE file);
    HRESULT Load(HANDLE file);

    bool HasNewText() const { return (m_stateFlags & 1) != 0; }
    void SetNewText(bool on) { m_stateFlags = on ? (m_stateFlags | 1) : (m_stateFlags & ~1u); }
    bool HasNameLine() const { return (m_nameFlags & 1) != 0; }
    void SetNameLine(bool on) { m_nameFlags = on ? (m_nameFlags | 1) : (m_nameFlags & ~1u); }
    std::uint32_t VoiceId() const { return m_voiceId; }
    void SetVoiceId(std::uint32_t v) { m_voiceId = v; }
    std::uint32_t TextId() const { return m_textId; }
    const char* ScenarioName() const { return m_source; }
    const char* SkinName() const { return m_skin; }
    std::uint32_t TextMode() const { return m_textMode; }
    void SetTextMode(std::uint32_t word) { m_textMode = word; }
    std::int32_t SpeakerOverride() const { return m_speaker; }
    void SetSpeakerOverride(std::int32_t v) { m_speaker = v; }
    std::int32_t FaceOverride() const { return m_face; }
    void SetFaceOverride(std::int32_t v) { m_face = v; }
    POINT MessagePosition() const { return m_messagePos; }
    void SetMessagePosition(POINT p) { m_messagePos = p; }
    POINT NamePosition() const { return m_namePos; }
    void SetNamePosition(POINT p) { m_namePos = p; }
    std::uint16_t EndLine() const { return m_endLine; }
    std::uint16_t EndColumns() const { return m_endColumns; }
    std::uint32_t EndLength() const { return m_endLength; }

    CVbtsStream& Stream() { return m_stream; }
    CTextRubyInfoBuffer& CommandRuby() { return m_commandRuby; }
    CTextRubyInfoBuffer& TextRuby() { return m_textRuby; }
    CTextHyperlinkInfoBuffer& Links() { return m_links; }
    CTextFontInfoBuffer& Fonts() { return m_fonts; }
    CTextIndentInfoBuffer& Indents() { return m_indents; }
    CTextCharDefColorInfoBuffer& Colors() { return m_colors; }

private:
    std::uint32_t m_stateFlags = 0;
    std::uint32_t m_nameFlags = 0;
    std::uint32_t m_voiceId = 0;
    std::uint32_t m_textId = 0;
    char m_source[kAtxiSourceBytes] = {};
    std::uint32_t m_textMode = 0;
    std::uint8_t m_revealMode = 0;
    std::int32_t m_speaker = -1;
    std::int32_t m_face = -1;
    char m_skin[kAtxiSkinBytes] = {};
    POINT m_messagePos{kAtxiDefaultMessageX, kAtxiDefaultMessageY};
    POINT m_namePos{-1, -1};
    std::uint16_t m_endLine = 0;
    std::uint16_t m_endColumns = 0;
    std::uint32_t m_endLength = 0;
    CVbtsStream m_stream{kAtxiStreamLimit};
    CTextRubyInfoBuffer m_commandRuby;
    CTextRubyInfoBuffer m_textRuby;
    CTextHyperlinkInfoBuffer m_links;
    CTextFontInfoBuffer m_fonts;
    CTextIndentInfoBuffer m_indents;
    CTextCharDefColorInfoBuffer m_colors;
};

// The pack of a text window: the adventure has one (window 0); any other index is refused with
// "error" and null. The quiz's question text has a pack of its own.
CAdvTextInfoPack* GetAdvTextInfoPack(std::int32_t window);
// The pack of the text window the scene record names as current; null when it names none.
CAdvTextInfoPack* GetCurrentTextInfoPack();
// Resets the packs of every window (-1) or of window 0; other numbers change nothing.
void ResetTextWindows(std::int32_t window);
CAdvTextInfoPack& QuizTextInfoPack();
