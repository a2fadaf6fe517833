/*
 * Reads definition data, as text or as a checksummed binary form, from an open file and feeds it
 * to callbacks one statement at a time. DefSource delivers buffered bytes, and DefReader gathers
 * the tokens of a statement in tokens_ and learns from its kind how it ended. ReadDefinitionFile
 * then checks each statement against keyword tables, following nested blocks with a stack, while
 * ReadDefinitionStatements passes the statements on unchecked. The first failing step ends the
 * read.
 */
#include "Lib/user/DefinitionFile.h"

#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Message texts (CP932 in the binary).
constexpr char kMsgBadKeyword[] = "%u 行目 : %s は無効な識別子です。";
constexpr char kMsgBadBlockStart[] = "%u 行目 : 無効なブロック開始 '{' です。";
constexpr char kMsgNoBlockStart[] = "対応するブロック開始がありません。";
constexpr char kMsgEofInBlock[] = "%u 行目 : ブロック終端がありません。予期しないファイル終端です。";
constexpr char kMsgEofInStatement[] = "%u 行目 : ステートメント終端 ';' がありません。予期しないファイル終端です。";
constexpr char kMsgBadChars[] = "%u 行目 : \"%s\" は使用できない文字を含んでいます。";
constexpr char kMsgTooManyArgs[] = "%u 行目 : %s の引数が多すぎます。";
constexpr char kMsgTooFewArgs[] = "%u 行目 : %s の引数が足りません。";
constexpr char kMsgNeedIdentifier[] = "%u 行目 : %s : 第 %u 引数は識別子でなければなりません。";
constexpr char kMsgNeedNumber[] = "%u 行目 : %s : 第 %u 引数は数値でなければなりません。";
constexpr char kMsgNeedString[] = "%u 行目 : %s : 第 %u 引数は文字列でなければなりません。";
constexpr char kMsgBadFormat[] = "%s : フォーマット定義に無効な文字 %c が含まれています。";
constexpr char kMsgReadFailed[] = "ファイル読み込みに失敗しました。";
constexpr char kMsgWrongMagic[] = "異なるファイル形式か、ファイルが壊れています。";
constexpr char kMsgCorrupt[] = "ファイルが壊れています。";
constexpr char kMsgBadVersion[] = "未対応のファイルバージョンです。";

// A closing '}' is looked up under this name in the block's own table, so each sub-table needs
// such a row. The text form cannot spell it as a keyword, since '$' does not start a valid
// unquoted token.
constexpr char kEndBlock[] = "$EndBlock";

// Lead bytes of two-byte CP932 characters. The second byte can have the value of an ASCII
// character such as '{' (0x7B), so text has to be read by character and not by byte.
bool IsLeadByte(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsWordChar(BYTE b) { return std::isalnum(b) || b == '_'; }
bool IsAsciiLetter(BYTE b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The bytes of the given size from the handle, read in blocks; one byte can be given back.
class DefSource {
public:
    DefSource(HANDLE file, DWORD size) : file_(file), left_(size) {}

    // 1: a byte; 0: the data has ended; -1: the read failed (Error() tells why).
    int Get(BYTE* b) {
        if (pos_ == len_ && !Fill()) return error_ == S_OK ? 0 : -1;
        *b = buffer_[pos_++];
        return 1;
    }
    // Meant for use directly after a successful Get. Fill runs only when the buffer is used up and
    // Get then takes a byte from it, so the byte just read is still there.
    void Unget() {
        if (pos_ > 0) --pos_;
    }
    // Bytes not yet fetched from the file plus those waiting in the buffer.
    DWORD Remaining() const { return left_ + static_cast<DWORD>(len_ - pos_); }
    HRESULT Error() const { return error_; }

    // Exactly n bytes into out with the running CRC; false with the error set.
    bool DefReadCrc(void* out, DWORD n, WORD* crc) {
        // Checked before anything is consumed, so a length that exceeds the data fails at once.
        if (Remaining() < n) {
            Trace(TQ_HERE, kLogError, "error");
            error_ = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
            return false;
        }
        BYTE* dst = static_cast<BYTE*>(out);
        for (DWORD i = 0; i < n; ++i) {
            int r = Get(&dst[i]);
            if (r <= 0) {
                // Get reports a plain end here when the file is shorter than the stated size.
                // Inside a record that is an error, so one is set; ReadFailed relies on Error()
                // holding a failure.
                if (r == 0) error_ = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
                Trace(TQ_HERE, kLogError, "error");
                return false;
            }
        }
        Crc16Update(out, n, crc);
        return true;
    }

private:
    bool Fill() {
        // An error sticks: after a failed read no further read is tried.
        if (left_ == 0 || error_ != S_OK) return false;
        DWORD want = left_ < sizeof(buffer_) ? left_ : static_cast<DWORD>(sizeof(buffer_));
        DWORD got = 0;
        if (!ReadFile(file_, buffer_, want, &got, nullptr)) {
            error_ = HResultFromLastError();
            // Get tells the end of the data from a failure by error_ alone, so it must not stay
            // S_OK after a failed ReadFile.
            if (error_ == S_OK) error_ = E_FAIL;
            return false;
        }
        if (got == 0) {  // the file is shorter than the size given: the data ends here
            left_ = 0;
            return false;
        }
        left_ -= got;
        pos_ = 0;
        len_ = got;
        return true;
    }

    HANDLE file_;
    DWORD left_;
    BYTE buffer_[4096];
    size_t pos_ = 0;
    size_t len_ = 0;
    HRESULT error_ = S_OK;
};

class DefReader {
public:
    DefReader(HANDLE file, DWORD size, DefMessageSink sink, void* user)
        : src_(file, size), sink_(sink), user_(user) {
        tokens_.reserve(10);
        stack_.reserve(10);
    }

    // Takes statements until the end-of-data kind arrives. The text reader produces that kind when
    // the input runs out between statements; binary data must contain it, because running out of
    // bytes there is a read failure. The tables must outlive the call, as only pointers to them
    // are kept.
    HRESULT Run(BOOL binary, const DefKeywordRow* table) {
        if (binary) {
            if (HRESULT hr = DefReadBinaryHeader(); FAILED(hr)) return hr;
        }
        line_ = 1;
        current_ = table;
        for (;;) {
            DWORD kind = 0;
            HRESULT hr = binary ? DefReadBinaryStatement(&kind) : DefReadTextStatement(&kind);
            if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
            if (kind == kDefEndOfData) {
                // Each open block has one entry on the stack, so a non-empty stack means a '}' is
                // missing.
                if (stack_.empty()) return S_OK;
                Message(kMsgEofInBlock, line_);
                return kHrBadData;
            }
            hr = DefDispatchStatement(kind);
            if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
        }
    }

    // Keywords, arguments and nesting are not checked here. The callback also receives the
    // end-of-data statement, and its result for that one becomes the return value.
    HRESULT RunStatements(BOOL binary, DefStatementSink onStatement) {
        if (binary) {
            if (HRESULT hr = DefReadBinaryHeader(); FAILED(hr)) return hr;
        }
        line_ = 1;
        for (;;) {
            DWORD kind = 0;
            HRESULT hr = binary ? DefReadBinaryStatement(&kind) : DefReadTextStatement(&kind);
            if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
            // The tokens belong to the reader and are cleared by the next statement, so a callback
            // must copy what it wants to keep.
            hr = onStatement(kind, DefTokens(tokens_.data(), tokens_.size()), user_);
            if (FAILED(hr) || kind == kDefEndOfData) return hr;
        }
    }

private:
    // The message lives on this stack frame, so the sink has to use or copy it before returning.
    // Without a sink the text goes to the debug trace.
    void Message(const char* format, ...) {
        DefMessage m{};
        va_list args;
        va_start(args, format);
        wvsprintfA(m.text, format, args);
        va_end(args);
        if (sink_) sink_(TQ_HERE, &m, user_);
        else TraceDebugOut(TQ_HERE, "%s", m.text);
    }

    // ---- text form ----

    // Skips white space and comments, counting line feeds.
    int DefSkipSpace() {
        // Returns 1 with the next significant byte still unread, 0 at the end of the data and -1
        // on failure. A '#' comment runs to the line feed.
        BYTE b;
        for (;;) {
            int r = src_.Get(&b);
            if (r <= 0) return r;
            if (b == '\n') {
                ++line_;
            } else if (b == '#') {
                for (;;) {
                    r = src_.Get(&b);
                    if (r <= 0) return r;
                    if (b == '\n') {
                        ++line_;
                        break;
                    }
                }
            } else if (IsLeadByte(b) || !std::isspace(b)) {
                src_.Unget();
                return 1;
            }
        }
    }

    // One character: one byte, or two after a lead byte. 0 at the end, -1 on failure.
    int DefReadChar(BYTE* c, int* width, HRESULT* hr) {
        int r = src_.Get(&c[0]);
        if (r <= 0) {
            if (r < 0) *hr = src_.Error();
            return r;
        }
        *width = 1;
        if (IsLeadByte(c[0])) {
            r = src_.Get(&c[1]);
            if (r <= 0) {
                // Data that ends after a lead byte holds half a character and is treated as bad,
                // not as a normal end.
                Trace(TQ_HERE, kLogError, "error");
                *hr = r < 0 ? src_.Error() : kHrBadData;
                return -1;
            }
            *width = 2;
        }
        return 1;
    }

    // Reads a quoted string, or one first character together with the word characters after it:
    // '-12' is one token, while 'abc;' gives 'abc' and then ';'. An empty text with isString false
    // means the end of the data, so an empty string stays distinct. A string cut off by the end is
    // returned as far as it goes, and the next call finds the end.
    HRESULT DefReadToken(std::string* text, bool* isString) {
        text->clear();
        *isString = false;
        int r = DefSkipSpace();
        if (r < 0) return src_.Error();
        if (r == 0) return S_OK;
        for (;;) {
            BYTE c[2];
            int width = 0;
            HRESULT hr = S_OK;
            r = DefReadChar(c, &width, &hr);
            if (r < 0) return hr;
            if (r == 0) return S_OK;
            if (!*isString) {
                // Two-byte characters are allowed inside quotes only.
                if (width == 2) {
                    Trace(TQ_HERE, kLogError, "error");
                    return kHrBadData;
                }
                if (c[0] == '"' && text->empty()) {
                    *isString = true;
                    continue;
                }
                if (!text->empty() && !IsWordChar(c[0])) {
                    // The character that ends a word is given back, because it may be the ';' that
                    // closes the statement.
                    src_.Unget();
                    return S_OK;
                }
            } else if (width == 1 && c[0] == '"') {
                return S_OK;
            }
            text->append(reinterpret_cast<const char*>(c), static_cast<size_t>(width));
            if (text->size() > kDtfaMaxText) {  // longer than a token can hold
                Trace(TQ_HERE, kLogError, "error : token too long");
                return kHrBadData;
            }
        }
    }

    // Collects tokens up to ';', '{' or '}', which is not stored but sets the kind. 'Speed 10;'
    // gives the identifier Speed and the number 10 with kDefEndStatement. The data may end only
    // before the first token of a statement.
    HRESULT DefReadTextStatement(DWORD* kind) {
        tokens_.clear();
        std::string text;
        for (;;) {
            bool isString = false;
            if (HRESULT hr = DefReadToken(&text, &isString); FAILED(hr)) return hr;
            if (text.empty() && !isString) {
                if (tokens_.empty()) {
                    *kind = kDefEndOfData;
                    return S_OK;
                }
                Message(kMsgEofInStatement, line_);
                return kHrBadData;
            }
            // Tested before the delimiters, so that a quoted ";" is an argument and does not end
            // the statement.
            if (isString) {
                Push(text, kDefString);
                continue;
            }
            if (text == ";" || text == "{" || text == "}") {
                *kind = text == ";" ? kDefEndStatement : text == "{" ? kDefBlockStart : kDefBlockEnd;
                return S_OK;
            }
            BYTE first = static_cast<BYTE>(text[0]);
            if (IsAsciiLetter(first) || first == '_') {
                Push(text, kDefIdentifier);
            } else if (IsDefNumberToken(text.c_str())) {
                Push(text, kDefNumber);
            } else {
                Trace(TQ_HERE, kLogError, "error");
                Message(kMsgBadChars, line_, text.c_str());
                return kHrBadData;
            }
        }
    }

    // The text must be at most kDtfaMaxText long, which DefReadToken ensures; the token starts
    // zeroed, so the copy stays terminated.
    void Push(const std::string& text, DWORD type) {
        DefToken t{};
        std::memcpy(t.text, text.data(), text.size());
        t.type = type;
        tokens_.push_back(t);
    }

    // ---- binary form ----

    HRESULT ReadFailed() {
        Message(kMsgReadFailed);
        return src_.Error();
    }
    HRESULT Refuse(const char* message) {
        Trace(TQ_HERE, kLogError, "error");
        Message(message);
        return kHrBadData;
    }

    // Ten bytes: magic, version and a stored CRC that runs through the same checksum. The magic is
    // compared first, so that a foreign file is told apart from a damaged one; the version is
    // judged only after the checksum, so that a damaged one is not reported as unsupported.
    HRESULT DefReadBinaryHeader() {
        WORD crc = 0;
        char magic[4];
        if (!src_.DefReadCrc(magic, 4, &crc)) {
            return ReadFailed();
        }
        if (std::memcmp(magic, kDtfaMagic, 4) != 0) {
            return Refuse(kMsgWrongMagic);
        }
        BYTE version[4], stored[2];
        if (!src_.DefReadCrc(version, 4, &crc) || !src_.DefReadCrc(stored, 2, &crc)) {
            return ReadFailed();
        }
        if (Crc16Damaged(crc)) {
            return Refuse(kMsgCorrupt);
        }
        if (Le32(version) != kDtfaVersion) {
            return Refuse(kMsgBadVersion);
        }
        return S_OK;
    }

    // A statement is a 12-byte group followed by its strings. The kind sits at offset 4 and the
    // string count at offset 8, and the other bytes take part in the checksum only. The kind is
    // passed on as read; DefDispatchStatement refuses values it does not know.
    HRESULT DefReadBinaryStatement(DWORD* kind) {
        tokens_.clear();
        WORD crc = 0;
        BYTE group[12];
        if (!src_.DefReadCrc(group, sizeof(group), &crc)) {
            return ReadFailed();
        }
        if (Crc16Damaged(crc)) {
            return Refuse(kMsgCorrupt);
        }
        *kind = Le32(group + 4);
        WORD count = Le16(group + 8);
        for (WORD i = 0; i < count; ++i) {
            if (HRESULT hr = DefReadBinaryString(); FAILED(hr)) return hr;
        }
        return S_OK;
    }

    // A 10-byte head with the length at offset 2 and the type at offset 4, then the text and its
    // own two-byte CRC. The head is checked before its length is used, because the text is read
    // straight into the fixed array of the token.
    HRESULT DefReadBinaryString() {
        WORD crc = 0;
        BYTE head[10];
        if (!src_.DefReadCrc(head, sizeof(head), &crc)) {
            return ReadFailed();
        }
        WORD length = Le16(head + 2);
        // A text must leave room for its terminator.
        if (Crc16Damaged(crc) || length > kDtfaMaxText) {
            return Refuse(kMsgCorrupt);
        }
        DefToken t{};
        t.type = Le32(head + 4);
        BYTE stored[2];
        // The text has a checksum of its own, so the sum starts again at 0.
        crc = 0;
        if (!src_.DefReadCrc(t.text, length, &crc) || !src_.DefReadCrc(stored, 2, &crc)) {
            return ReadFailed();
        }
        if (Crc16Damaged(crc)) {
            return Refuse(kMsgCorrupt);
        }
        // The CRC covers the stored bytes, so the key is removed only after the check.
        for (WORD i = 0; i < length; ++i) t.text[i] = static_cast<char>(t.text[i] ^ kDtfaTextKey);
        tokens_.push_back(t);
        return S_OK;
    }

    // Builds the value byte by byte, which needs no alignment: 78 56 34 12 gives 0x12345678.
    static DWORD Le32(const BYTE* p) {
        return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
               (static_cast<DWORD>(p[3]) << 24);
    }
    static WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

    // ---- dispatch ----

    const DefKeywordRow* DefFindKeyword(const DefKeywordRow* table, const char* name) {
        // A row with a null name ends the table, and a null table finds nothing. The comparison is
        // case-sensitive and the first match wins.
        for (const DefKeywordRow* row = table; row && row->name; ++row)
            if (std::strcmp(row->name, name) == 0) return row;
        Trace(TQ_HERE, kLogError, "error");
        Message(kMsgBadKeyword, line_, name);
        return nullptr;
    }

    // Looks the statement's keyword up in current_, the table of the innermost open block, and
    // lets DefCheckArguments call its handler. Block starts and ends reach a handler too, and the
    // kind tells it which one it was.
    HRESULT DefDispatchStatement(DWORD kind) {
        switch (kind) {
            case kDefEndStatement:
            case kDefBlockStart: {
                if (tokens_.empty()) {  // a lone ';' or '{' has no keyword to look up
                    Trace(TQ_HERE, kLogError, "error : statement without keyword");
                    return kHrBadData;
                }
                const DefKeywordRow* row = DefFindKeyword(current_, tokens_[0].text);
                if (!row) return E_FAIL;
                if (kind == kDefEndStatement) return DefCheckArguments(*row, kind);
                // Refused before the arguments are checked, so the handler does not see a block
                // that cannot be entered.
                if (!row->subTable) {
                    Trace(TQ_HERE, kLogError, "error");
                    Message(kMsgBadBlockStart, line_);
                    return kHrBadData;
                }
                HRESULT hr = DefCheckArguments(*row, kind);
                if (FAILED(hr)) return hr;
                // The block is entered only after its handler succeeded. The outer table is
                // pushed, and the matching '}' restores it.
                stack_.push_back(current_);
                current_ = row->subTable;
                return hr;
            }
            case kDefBlockEnd: {
                if (stack_.empty()) {
                    Trace(TQ_HERE, kLogError, "error");
                    Message(kMsgNoBlockStart);
                    return kHrBadData;
                }
                // The end row comes from the inner table, so this lookup has to happen before the
                // outer table is restored.
                const DefKeywordRow* row = DefFindKeyword(current_, kEndBlock);
                if (!row) return E_FAIL;
                HRESULT hr = DefCheckArguments(*row, kind);
                current_ = stack_.back();
                stack_.pop_back();
                return hr;
            }
            default:
                Trace(TQ_HERE, kLogError, "error");
                return E_INVALIDARG;
        }
    }

    // Walks the row's format next to the tokens; token 0 is the keyword, so arguments count from
    // 1. The letters i, n and s want an identifier, a number or a string, '?' takes exactly one
    // argument of whatever type, and '*' takes the rest, none included. 'in*' accepts 'Move Left
    // 10 "a" 5;' but not 'Move Left;'.
    HRESULT DefCheckArguments(const DefKeywordRow& row, DWORD kind) {
        const char* f = row.format ? row.format : "";
        for (size_t i = 1; i < tokens_.size(); ++i) {
            const DWORD argument = static_cast<DWORD>(i);
            switch (*f) {
                // Each surplus argument gets its message and the walk goes on; the handler still
                // receives all tokens.
                case '\0': Message(kMsgTooManyArgs, line_, row.name); break;
                // The format pointer stays where it is, so '*' also matches the arguments that
                // follow.
                case '*': break;
                case '?': ++f; break;
                case 'i':
                case 'n':
                case 's': {
                    DWORD want = *f == 'i' ? kDefIdentifier : *f == 'n' ? kDefNumber : kDefString;
                    if (tokens_[i].type != want) {
                        Trace(TQ_HERE, kLogError, "error");
                        Message(*f == 'i' ? kMsgNeedIdentifier : *f == 'n' ? kMsgNeedNumber : kMsgNeedString, line_,
                                row.name, argument);
                        return kHrBadData;
                    }
                    ++f;
                    break;
                }
                default:
                    Trace(TQ_HERE, kLogError, "error");
                    Message(kMsgBadFormat, row.name, *f);
                    return kHrBadData;
            }
        }
        // What is left of the format names missing arguments, except '*', which may match nothing.
        if (*f != '\0' && *f != '*') {
            Trace(TQ_HERE, kLogError, "error");
            Message(kMsgTooFewArgs, line_, row.name);
            return E_FAIL;
        }
        // A row without a handler only has its arguments checked.
        if (!row.handler) return S_OK;
        HRESULT hr = row.handler(DefTokens(tokens_.data(), tokens_.size()), kind, user_);
        if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
        return hr;
    }

    DefSource src_;
    DefMessageSink sink_;
    void* user_;
    DWORD line_ = 1;
    const DefKeywordRow* current_ = nullptr;
    std::vector<DefToken> tokens_;
    std::vector<const DefKeywordRow*> stack_;
};

bool AllOf(const char* s, bool (*ok)(char)) {
    for (; *s; ++s)
        if (!ok(*s)) return false;
    return true;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits of the given base placed from the right; a character that is not a digit gives 0.
LONG ParseDigits(const char* s, int base, int bitsPerDigit) {
    DWORD v = 0;
    for (; *s; ++s) {
        int d = DigitValue(*s);
        if (d < 0 || d >= base) return 0;
        // Hex '1F' goes 1, then 1 * 16 + 15 = 31. Digits beyond 32 bits push the top ones out, and
        // FFFFFFFF comes back as -1.
        v = (v << bitsPerDigit) | static_cast<DWORD>(d);
    }
    return static_cast<LONG>(v);
}

}  // namespace

// Tests the shape only. A token of three or more characters that starts with 0 must have the
// prefix b, o or x, so '012' is refused while '-012' passes as decimal. The digit tests are wider
// than the base: '0o9' passes here, and ParseNumber gives 0 for it.
bool IsDefNumberToken(const char* t) {
    size_t n = std::strlen(t);
    if (n == 0) return false;
    if (n >= 3 && t[0] == '0') {
        switch (t[1]) {
            case 'b': case 'B': return AllOf(t + 2, [](char c) { return c == '0' || c == '1'; });
            case 'o': case 'O': return AllOf(t + 2, [](char c) { return c >= '0' && c <= '9'; });
            case 'x': case 'X': return AllOf(t + 2, [](char c) { return std::isalnum(static_cast<BYTE>(c)) != 0; });
            default: return false;
        }
    }
    if (!(t[0] == '+' || t[0] == '-' || (t[0] >= '0' && t[0] <= '9'))) return false;
    return AllOf(t + 1, [](char c) { return c >= '0' && c <= '9'; });
}

// Gives 0 for null and for text it cannot read. Without a leading 0, or with fewer than three
// characters, the text is decimal and values outside the int range are clamped: 3000000000 becomes
// 2147483647.
LONG ParseNumber(const char* text) {
    if (!text) return 0;
    if (std::strlen(text) < 3 || text[0] != '0') {
        long long v = std::strtoll(text, nullptr, 10);  // atoi without its overflow
        if (v > INT_MAX) v = INT_MAX;
        if (v < INT_MIN) v = INT_MIN;
        return static_cast<LONG>(v);
    }
    switch (text[1]) {
        case 'b': case 'B': return ParseDigits(text + 2, 2, 1);
        case 'o': case 'O': return ParseDigits(text + 2, 8, 3);
        case 'x': case 'X': return ParseDigits(text + 2, 16, 4);
        case 'r': case 'R': {
            // Up to eight digits as the bytes in memory order: the first digit is the top nibble.
            DWORD v = 0;
            int shift = 28;
            // Digits after the eighth are ignored, and missing ones count as zeros on the right.
            for (const char* s = text + 2; *s && shift >= 0; ++s, shift -= 4) {
                int d = DigitValue(*s);
                if (d < 0) return 0;
                v |= static_cast<DWORD>(d) << shift;
            }
            // Swaps the four bytes: '0r12345678' gives 0x78563412, which lies in little-endian
            // memory as 12 34 56 78, and '0r12' gives 0x12.
            DWORD r = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
            return static_cast<LONG>(r);
        }
        default: return 0;
    }
}

// Reads from the handle's current position and fetches at most size bytes, so the definitions may
// be part of a larger file. An empty range counts as a wrong argument, not as an empty definition.
HRESULT ReadDefinitionFile(HANDLE file, DWORD size, BOOL binary, const DefKeywordRow* table, DefMessageSink sink,
                           void* user) {
    if (!file || file == INVALID_HANDLE_VALUE || size == 0 || !table) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    auto reader = std::make_unique<DefReader>(file, size, sink, user);
    const HRESULT hr = reader->Run(binary, table);
    return FAILED(hr) ? TraceFileFailure(hr, TQ_HERE, file) : hr;
}

// Needs a callback where ReadDefinitionFile needs a table; the sink may be null in both.
HRESULT ReadDefinitionStatements(HANDLE file, DWORD size, BOOL binary, DefStatementSink onStatement,
                                 DefMessageSink sink, void* user) {
    if (!file || file == INVALID_HANDLE_VALUE || size == 0 || !onStatement) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    auto reader = std::make_unique<DefReader>(file, size, sink, user);
    const HRESULT hr = reader->RunStatements(binary, onStatement);
    return FAILED(hr) ? TraceFileFailure(hr, TQ_HERE, file) : hr;
}
