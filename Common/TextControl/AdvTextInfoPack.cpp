/*
 * Holds the state of a text window's page and moves part of it to and from a save file. Setters
 * fill the skin, source and modes, while ReadPosition copies the stream's end into the m_end
 * fields, from which the next text can start. Save and Load go through the same fields in the same
 * order under one CRC, then pass the file handle on to the two ruby tables. The packs are
 * function-local statics, so callers share them and their addresses stay valid while the program
 * runs.
 */
#include "Common/TextControl/AdvTextInfoPack.h"

#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Lib/app/AttachFileCRC.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

#include <cstring>

namespace {

constexpr HRESULT kHrInsufficientBuffer = static_cast<HRESULT>(0x8007007Au);

// The length check of a text that must end within `limit` bytes.
HRESULT CheckedLength(const char* text, std::size_t limit, std::size_t* length) {
    // A text with no terminator among its first `limit` bytes is refused, and *length is then left
    // unset.
    const void* end = std::memchr(text, 0, limit);
    if (!end) return E_INVALIDARG;
    *length = static_cast<std::size_t>(static_cast<const char*>(end) - text);
    return S_OK;
}

}  // namespace

HRESULT CAdvTextInfoPack::SetSkinName(const char* name) {
    if (!name) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    std::size_t length = 0;
    if (HRESULT hr = CheckedLength(name, 1024, &length); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    // The field takes 64 characters and the terminator: a name of 64 passes, one of 65 is refused
    // and the old name stays.
    if (length > kAtxiSkinBytes - 1) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    std::memcpy(m_skin, name, length + 1);
    return S_OK;
}

HRESULT CAdvTextInfoPack::SetSource(std::uint32_t textId, const char* scenarioName) {
    if (!scenarioName) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    m_textId = textId;
    // Unlike the skin name, a name that is too long is stored cut and still reported. With 128
    // characters all are copied; with 200, strnlen stops at 129, 128 are kept and the call fails
    // with the text id already set.
    const std::size_t length = strnlen(scenarioName, kAtxiSourceBytes);
    const std::size_t copied = length < kAtxiSourceBytes ? length : kAtxiSourceBytes - 1;
    std::memcpy(m_source, scenarioName, copied);
    m_source[copied] = 0;
    if (copied < length) return TraceHr(kHrInsufficientBuffer, TQ_HERE, kLogError, "error");
    return S_OK;
}

bool CAdvTextInfoPack::IsNameAllowed() const {
    // The low four bits are the mode number, and 0x40 counts only in mode 2: 0x42 allows a name,
    // 0x41 doesn't.
    const std::uint32_t mode = m_textMode & 0xF;
    return mode == 0 || (mode == 2 && (m_textMode & 0x40));
}

bool CAdvTextInfoPack::IsPageWaitMode() const {
    // The same scheme with bit 0x20: 0x22 waits, while 0x42 allows a name but doesn't wait.
    const std::uint32_t mode = m_textMode & 0xF;
    return mode == 0 || (mode == 2 && (m_textMode & 0x20));
}

int CAdvTextInfoPack::ReadPosition() {
    const DWORD lines = m_stream.LineCount();
    // The index is zero-based: three lines give 2. An empty stream gives 0, just as a single line
    // does, so HasText must be asked to tell them apart.
    m_endLine = static_cast<std::uint16_t>(lines ? lines - 1 : 0);
    m_endColumns = static_cast<std::uint16_t>(m_stream.LastLineWidth());
    m_endLength = m_stream.LastLineLength();
    return 0;
}

HRESULT CAdvTextInfoPack::Rewind() {
    if (HRESULT hr = m_stream.Mark(); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    // Reached only once the stream is marked, so a failed mark leaves the text ruby uncommitted.
    m_textRuby.Commit();
    return S_OK;
}

// The new-text flag, scenario name, text mode, reveal mode, skin and both window positions outlive
// a reset.
void CAdvTextInfoPack::Reset() {
    m_stream.Reset();
    m_commandRuby.Release();
    m_textRuby.Release();
    m_links.Clear();
    m_fonts.Clear();
    m_indents.Clear();
    m_colors.Clear();
    m_endLine = m_endColumns = 0;
    m_endLength = 0;
    ReadPosition();
    m_nameFlags = 0;
    m_voiceId = 0;
    m_textId = 0;
    m_speaker = -1;
    m_face = -1;
}

HRESULT CAdvTextInfoPack::Save(HANDLE file) {
    CAttachFileCRC out(file);
    try {
        // Order and sizes are the file format and must match Load: the fields add up to 239 bytes,
        // the CRC makes it 241.
        out.Write(kAtxiChunkTag, 4);
        out.Write(&m_nameFlags, 4);
        out.Write(&m_voiceId, 4);
        out.Write(&m_textId, 4);
        out.Write(m_source, kAtxiSourceBytes);
        out.Write(&m_textMode, 4);
        out.Write(&m_revealMode, 1);
        out.Write(&m_speaker, 4);
        out.Write(&m_face, 4);
        const std::int32_t positions[4] = {m_messagePos.x, m_messagePos.y, m_namePos.x, m_namePos.y};
        out.Write(positions, 8);
        out.Write(positions + 2, 8);
        out.Write(m_skin, kAtxiSkinBytes);
        if (!out.WriteTrailer()) return TraceHr(HResultFromLastError(), TQ_HERE, kLogError, "error");
    } catch (HRESULT hr) {
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    // The ruby tables follow the trailer as chunks of their own, outside the CRC above.
    if (HRESULT hr = m_commandRuby.Save(file, nullptr); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    if (HRESULT hr = m_textRuby.Save(file, nullptr); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    return S_OK;
}

HRESULT CAdvTextInfoPack::Load(HANDLE file) {
    CAttachFileCRC in(file);
    try {
        char tag[4];
        in.Read(tag, 4);
        // A foreign chunk is refused before a member has been changed.
        if (std::memcmp(tag, kAtxiChunkTag, 4) != 0) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
        in.Read(&m_nameFlags, 4);
        in.Read(&m_voiceId, 4);
        in.Read(&m_textId, 4);
        in.Read(m_source, kAtxiSourceBytes);
        // The bytes come from a file and may lack a terminator, yet ScenarioName hands them out as
        // a C string.
        m_source[kAtxiSourceBytes - 1] = 0;
        in.Read(&m_textMode, 4);
        in.Read(&m_revealMode, 1);
        in.Read(&m_speaker, 4);
        in.Read(&m_face, 4);
        std::int32_t positions[4] = {};
        in.Read(positions, 8);
        in.Read(positions + 2, 8);
        m_messagePos = {positions[0], positions[1]};
        m_namePos = {positions[2], positions[3]};
        in.Read(m_skin, kAtxiSkinBytes);
        m_skin[kAtxiSkinBytes - 1] = 0;
        if (!in.CheckTrailer()) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    } catch (HRESULT hr) {
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    if (HRESULT hr = m_commandRuby.Load(file, nullptr); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    if (HRESULT hr = m_textRuby.Load(file, nullptr); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    // The end position isn't part of the chunk, so it stays zero until ReadPosition is called.
    m_endLine = m_endColumns = 0;
    m_endLength = 0;
    return S_OK;
}

CAdvTextInfoPack* GetAdvTextInfoPack(std::int32_t window) {
    static CAdvTextInfoPack packs[1];
    if (window != 0) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    return &packs[0];
}

CAdvTextInfoPack* GetCurrentTextInfoPack() {
    // Another window number gives null without the error that GetAdvTextInfoPack would log.
    return LocalSceneParam_GetTextWindow() == 0 ? GetAdvTextInfoPack(0) : nullptr;
}

void ResetTextWindows(std::int32_t window) {
    if (window == -1 || window == 0) GetAdvTextInfoPack(0)->Reset();
}

CAdvTextInfoPack& QuizTextInfoPack() {
    // Separate from the window packs, so ResetTextWindows doesn't reach it.
    static CAdvTextInfoPack pack;
    return pack;
}
