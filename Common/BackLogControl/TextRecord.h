// The text history: the lines of the pages the player has seen, newest last, for the back-log
// screen. The text task appends each page it commits and pads the lines a page leaves empty; the
// text commands rewind the read position once a page is confirmed. A save carries it as "TREC"
// followed by "TLIN" records (TextRecordFormat.h); the lines not yet confirmed stay out of it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Common/TextControl/TextInfoBuffers.h"

class CTextLine {
public:
    virtual ~CTextLine() = default;

    static constexpr WORD kPageStart = 1;  // kind bits
    static constexpr WORD kEmpty = 2;

    LONG VoiceId() const { return m_voiceId; }
    LONG Character() const { return m_character; }
    WORD Kind() const { return m_kind; }
    bool IsPageStart() const { return (m_kind & kPageStart) != 0; }
    bool IsEmpty() const { return (m_kind & kEmpty) != 0; }
    WORD PageNumber() const { return m_page; }
    const std::string& Text() const { return m_text; }
    DWORD TextLength() const { return static_cast<DWORD>(m_text.size()); }
    LONG FontFace() const { return m_face; }
    const CTextRubyInfoBuffer& Ruby() const { return m_ruby; }
    CTextRubyInfoBuffer& Ruby() { return m_ruby; }

    // A text longer than 1024 bytes is refused (E_INVALIDARG).
    HRESULT Set(LONG voiceId, WORD kind, WORD page, LONG face, std::string_view text);
    HRESULT Save(HANDLE file);
    HRESULT Load(HANDLE file);

private:
    LONG m_voiceId = 0;
    LONG m_character = -1;
    WORD m_kind = 0;
    WORD m_page = 0;
    std::string m_text;
    CTextRubyInfoBuffer m_ruby;
    LONG m_face = 0;
};

// One item of a page as the text task decoded it: a run of text or a control code.
struct STextPageItem {
    bool isText = false;
    WORD code = 0;
    std::string_view text;
};

// A ruby entry of the page: its line counted from the page's base line (the name line is -1).
struct STextPageRuby {
    STextRubyEntry entry;
    LONG line = 0;
};

// What the text task hands over with each commit of a page.
struct STextPageCommit {
    DWORD lines = 0;  // in: lines appended by earlier commits of this page; out: this commit's
    LONG voiceId = 0;
    LONG character = -1;
    LONG messageFace = -1;  // -1: face 2
    LONG nameFace = -1;
    WORD nameFlag = 0;      // the page's first line is its name line
    std::span<const STextPageItem> items;
    std::span<const STextPageRuby> ruby;
    LONG baseLine = 0;
    LONG baseColumn = 0;
    DWORD stop = 0;         // in: the stop index reached by the last commit
    DWORD stopReached = 0;  // out
};

class CTextRecord {
public:
    CTextRecord() = default;
    virtual ~CTextRecord() = default;
    CTextRecord(const CTextRecord&) = delete;
    CTextRecord& operator=(const CTextRecord&) = delete;

    HRESULT SetMaxLines(DWORD n);
    void NextPage();
    HRESULT AppendPageText(STextPageCommit* commit);
    HRESULT AddEmptyLines(DWORD n);
    void RemoveLast(LONG n);
    void RewindRead();
    void Clear();

    DWORD GetLineCount() const { return static_cast<DWORD>(m_lines.size()); }
    const CTextLine* GetLine(DWORD index) const { return index < m_lines.size() ? m_lines[index].get() : nullptr; }
    DWORD MaxLines() const { return m_capacity; }
    WORD PageNumber() const { return m_page; }
    LONG PageLines() const { return m_pageLines; }
    LONG UnsettledLines() const { return m_unsettled; }

    HRESULT Save(HANDLE file) const;
    HRESULT Load(HANDLE file);

private:
    HRESULT Append(std::unique_ptr<CTextLine> line);
    HRESULT AppendText(const STextPageCommit& c, std::string_view text, LONG index, bool first);
    void KeepPageStart();

    std::vector<std::unique_ptr<CTextLine>> m_lines;
    DWORD m_capacity = 4;
    WORD m_page = 1;
    LONG m_pageLines = 0;
    LONG m_unsettled = 0;
    WORD m_savedPage = 1;
    LONG m_savedPageLines = 0;
};

// The one history of the program, and the lines start-up gives it.
inline constexpr DWORD kTextHistoryLines = 500;
CTextRecord& TextHistory();
void ClearTextHistory();
