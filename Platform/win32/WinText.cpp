/*
 * Converts text between code page 932, UTF-8 and UTF-16, and builds the Win32 ANSI string calls
 * and the run-time library's multibyte helpers on those rules. Conversions decode one character at
 * a time into a code point and length, then append it in the target encoding; the code page 932
 * side looks both directions up in one shared table object that fills itself on demand under a
 * mutex. The string calls step by whole characters where a trail byte could be mistaken for ASCII.
 * The formatter parses each conversion into flags, width and precision and writes through a
 * bounded buffer. Debug output goes to an installed hook, or to stderr when an environment
 * variable is set.
 */
#include "Platform/win32/WinText.h"

#include "Platform/win32/WinError.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113u
#endif

namespace {

// Only the lenient path of ToUtf16 emits this; Cp932ToUtf8 writes '?' for the same bytes.
constexpr char16_t kUnicodeDefault = u'\u30FB';  // code page 932's stand-in for an undefined character
constexpr std::uint16_t kUnmapped = 0xFFFF;      // never a valid CP932 code (0xFF is no trail byte)

// The gap from 0xA0 to 0xDF and the bytes 0x80 and 0xFD to 0xFF stand alone as single-byte
// characters.
bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// The range overlaps ASCII letters and the backslash (0x5C), so a byte's role depends on what
// precedes it and text has to be walked from a known character start.
bool IsTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The code page 932 tables from glibc's "CP932" converter (which follows the Windows table, NEC and
// IBM extension rows included) plus the single bytes Windows maps to itself or the private-use
// area. Filled a row at a time on first use: the whole of them costs tens of thousands of
// converter calls, and a run meets only a few rows.
class Cp932Tables {
public:
    // Both tables start as "undefined", so the fill functions only store what converts. Without
    // the two converters no lookup could be answered, hence the abort.
    Cp932Tables() {
        toUnicode_.fill(0xFFFFFFFF);
        fromUnicode_.fill(kUnmapped);
        dec_ = iconv_open("UTF-16LE", "CP932");
        enc_ = iconv_open("CP932", "UTF-16LE");
        if (dec_ == kNoConverter || enc_ == kNoConverter) std::abort();
    }
    ~Cp932Tables() {
        iconv_close(dec_);
        iconv_close(enc_);
    }
    // A copy would close the same iconv descriptors twice.
    Cp932Tables(const Cp932Tables&) = delete;
    Cp932Tables& operator=(const Cp932Tables&) = delete;

    // By code: single byte b, or (lead << 8) | trail.
    char32_t ToUnicode(unsigned code) const {
        // The high byte picks the row: 0x82A0 lies in row 0x82. The acquire load pairs with the
        // release store that ends FillToRow, so a thread that sees the flag also sees the finished
        // cells and needs no lock.
        const unsigned row = code >> 8;
        if (!toReady_[row].load(std::memory_order_acquire)) FillToRow(row);
        return toUnicode_[code];
    }
    // The argument must be below 0x10000, the size of the table. Callers test this first, and the
    // test also turns away the undefined marker 0xFFFFFFFF.
    std::uint16_t FromUnicode(char32_t u) const {
        const unsigned block = static_cast<unsigned>(u) >> 8;
        if (!fromReady_[block].load(std::memory_order_acquire)) FillFromBlock(block);
        return fromUnicode_[u];
    }

private:
    static inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

    // Converts one character of one or two bytes. Call it with the mutex held, since the iconv
    // descriptor carries state between calls.
    char32_t Decode(const unsigned char* in, std::size_t len) const {
        char buf[2];
        std::memcpy(buf, in, len);
        char out[8];
        char* ip = buf;
        char* op = out;
        std::size_t il = len, ol = sizeof out;
        // The call with null buffers resets the descriptor, so an earlier failed conversion cannot
        // affect this one.
        iconv(dec_, nullptr, nullptr, nullptr, nullptr);
        // Exactly one UTF-16 unit must come out. The bytes 82 A0 yield 42 30, joined low byte
        // first to 0x3042.
        if (iconv(dec_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || op - out != 2) return 0xFFFFFFFF;
        return static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8);
    }

    void FillToRow(unsigned row) const {
        std::lock_guard<std::mutex> lock(mutex_);
        // Another thread may have filled the row while this one waited. Relaxed order is enough
        // because the mutex already orders the two.
        if (toReady_[row].load(std::memory_order_relaxed)) return;
        if (row == 0) {
            for (unsigned b = 0; b < 256; ++b) {
                // A lead byte on its own is no character and keeps the undefined marker.
                if (IsLead(static_cast<unsigned char>(b))) continue;
                unsigned char in = static_cast<unsigned char>(b);
                toUnicode_[b] = Decode(&in, 1);
            }
            // These assignments follow the loop so that they replace whatever the converter gave
            // for the five bytes.
            toUnicode_[0x80] = 0x0080;
            toUnicode_[0xA0] = 0xF8F0;
            toUnicode_[0xFD] = 0xF8F1;
            toUnicode_[0xFE] = 0xF8F2;
            toUnicode_[0xFF] = 0xF8F3;
        } else if (IsLead(static_cast<unsigned char>(row))) {
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (!IsTrail(static_cast<unsigned char>(trail))) continue;
                unsigned char in[2] = {static_cast<unsigned char>(row), static_cast<unsigned char>(trail)};
                toUnicode_[(row << 8) | trail] = Decode(in, 2);
            }
        }
        // Set last, once the cells are complete. A row whose high byte is no lead byte is marked
        // too; its cells stay undefined and it is not tried again.
        toReady_[row].store(true, std::memory_order_release);
    }

    void FillFromBlock(unsigned block) const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fromReady_[block].load(std::memory_order_relaxed)) return;
        for (unsigned u = block << 8; u < ((block + 1) << 8); ++u) {
            // Surrogates are halves of a pair, not characters, and stay unmapped.
            if (u >= 0xD800 && u < 0xE000) continue;
            char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
            unsigned char out[8];
            char* ip = in;
            char* op = reinterpret_cast<char*>(out);
            std::size_t il = 2, ol = sizeof out;
            iconv(enc_, nullptr, nullptr, nullptr, nullptr);
            // A code point that code page 932 lacks keeps kUnmapped.
            if (iconv(enc_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) continue;
            std::size_t n = reinterpret_cast<unsigned char*>(op) - out;
            // Stores the code in the form ToUnicode takes: one byte as it is, two bytes with the
            // lead on top, so U+3042 gives 82 A0 and is kept as 0x82A0.
            if (n == 1) fromUnicode_[u] = out[0];
            else if (n == 2) fromUnicode_[u] = static_cast<std::uint16_t>((out[0] << 8) | out[1]);
        }
        // Mirrors the special single bytes of FillToRow, so that these bytes survive a round trip.
        // Change both places together.
        if (block == 0x00) fromUnicode_[0x0080] = 0x80;
        if (block == 0xF8) {
            fromUnicode_[0xF8F0] = 0xA0;
            fromUnicode_[0xF8F1] = 0xFD;
            fromUnicode_[0xF8F2] = 0xFE;
            fromUnicode_[0xF8F3] = 0xFF;
        }
        fromReady_[block].store(true, std::memory_order_release);
    }

    // Guards the converters and all writes to the tables. It and the tables are mutable because
    // the const lookups fill rows as they go.
    mutable std::mutex mutex_;
    iconv_t dec_ = kNoConverter;
    iconv_t enc_ = kNoConverter;
    // Indexed directly by code, 256 KB here and 128 KB for the reverse table, so the object
    // belongs in static storage and not on a stack.
    mutable std::array<char32_t, 65536> toUnicode_{};
    mutable std::array<std::uint16_t, 65536> fromUnicode_{};
    mutable std::array<std::atomic<bool>, 256> toReady_{};
    mutable std::array<std::atomic<bool>, 256> fromReady_{};
};

// The first caller builds the tables; the language makes that initialization happen once even when
// threads race for it.
const Cp932Tables& Tables() {
    static const Cp932Tables tables;
    return tables;
}

// The three symbolic code pages mean 932 here, whatever the host's locale is.
bool IsCp932(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == 932;
}

// One decoded character: its code point (or -1 when undefined) and its length in bytes.
struct Decoded {
    char32_t cp;
    // At least 1 even for undefined input, so loops that advance by it always end. DecodeUtf16
    // counts 16-bit units here instead of bytes.
    std::size_t len;
};

// Needs n of at least 1. A lead byte without a valid trail is undefined and takes one byte only,
// so in 82 20 the space is still decoded as a space.
Decoded DecodeCp932(const unsigned char* s, std::size_t n) {
    const Cp932Tables& t = Tables();
    if (IsLead(s[0])) {
        if (n >= 2 && IsTrail(s[1])) return {t.ToUnicode((s[0] << 8) | s[1]), 2};
        return {0xFFFFFFFF, 1};
    }
    return {t.ToUnicode(s[0]), 1};
}

// Strict UTF-8 decoding, with n at least 1. For E3 81 82 the first byte leaves 0x03, the next
// makes 0xC1, and the last gives 0x3042.
Decoded DecodeUtf8(const unsigned char* s, std::size_t n) {
    unsigned char b = s[0];
    if (b < 0x80) return {b, 1};
    std::size_t len;
    char32_t cp;
    char32_t min;
    // C0 and C1 are left out because they could only start overlong forms. min is the smallest
    // code point that needs this length.
    if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; cp = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; cp = b & 0x07; min = 0x10000; }
    else return {0xFFFFFFFF, 1};
    for (std::size_t i = 1; i < len; ++i) {
        // A broken sequence ends before the offending byte, which is then decoded afresh: E3 81 41
        // gives one undefined character of length 2, then 'A'.
        if (i >= n || (s[i] & 0xC0) != 0x80) return {0xFFFFFFFF, i};
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Rejects overlong forms such as E0 80 80 (0, below 0x800), values past the Unicode range and
    // encoded surrogates. The whole sequence is consumed as one undefined character.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return {0xFFFFFFFF, len};
    return {cp, len};
}

// Expects a real code point; callers swap the undefined marker for a substitute first. The
// thresholds are where 7, 11 and 16 payload bits run out.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // Splits the remaining 20 bits into a surrogate pair: 0x1F600 leaves 0xF600, whose top ten
        // bits give D83D and low ten bits DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (cp >> 10));
        out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
}

// Next code point of UTF-16 text; a lone surrogate gives -1.
Decoded DecodeUtf16(const char16_t* s, std::size_t n) {
    // Needs n of at least 1. An unpaired high surrogate takes one unit, so the unit after it is
    // still decoded by itself.
    char16_t c = s[0];
    if (c >= 0xD800 && c < 0xDC00) {
        if (n >= 2 && s[1] >= 0xDC00 && s[1] < 0xE000)
            return {0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[1] - 0xDC00), 2};
        return {0xFFFFFFFF, 1};
    }
    if (c >= 0xDC00 && c < 0xE000) return {0xFFFFFFFF, 1};
    return {c, 1};
}

void AppendCp932(std::string& out, std::uint16_t code) {
    // Two-byte codes go out lead byte first. kUnmapped would come out as two FF bytes, so it must
    // be replaced before the call.
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
}

// Multibyte text to UTF-16; false on an undefined character when strict.
bool ToUtf16(UINT codePage, const unsigned char* s, std::size_t n, bool strict, std::u16string& out) {
    bool utf8 = codePage == CP_UTF8;
    for (std::size_t i = 0; i < n;) {
        Decoded d = utf8 ? DecodeUtf8(s + i, n - i) : DecodeCp932(s + i, n - i);
        if (d.cp == 0xFFFFFFFF) {
            // Text converted before the undefined character stays in out; the caller has to
            // discard it.
            if (strict) return false;
            AppendUtf16(out, utf8 ? U'\uFFFD' : kUnicodeDefault);
        } else {
            AppendUtf16(out, d.cp);
        }
        i += d.len;
    }
    return true;
}

// Folds A to Z only. Pass it single-byte characters, never part of a pair.
unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

std::mutex g_hookLock;
// The reference is to shared state: hold g_hookLock while reading or assigning through it.
std::function<void(std::string_view)>& Hook() {
    static std::function<void(std::string_view)> hook;
    return hook;
}

}  // namespace

namespace tqwin {

std::string Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    // A two-byte character usually becomes three UTF-8 bytes, hence the factor 3/2. Half-width
    // katakana grow from one byte to three, in which case the string simply reallocates.
    out.reserve(cp932.size() * 3 / 2);
    auto s = reinterpret_cast<const unsigned char*>(cp932.data());
    for (std::size_t i = 0; i < cp932.size();) {
        Decoded d = DecodeCp932(s + i, cp932.size() - i);
        AppendUtf8(out, d.cp == 0xFFFFFFFF ? U'?' : d.cp);
        i += d.len;
    }
    return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
    const Cp932Tables& t = Tables();
    std::string out;
    out.reserve(utf8.size());
    auto s = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
        Decoded d = DecodeUtf8(s + i, utf8.size() - i);
        // One test covers both malformed UTF-8, marked 0xFFFFFFFF, and characters beyond 0xFFFF,
        // which the table does not hold. Either becomes a single '?'.
        std::uint16_t code = (d.cp < 0x10000) ? t.FromUnicode(d.cp) : kUnmapped;
        AppendCp932(out, code == kUnmapped ? '?' : code);
        i += d.len;
    }
    return out;
}

std::u16string Cp932ToUtf16(std::string_view cp932) {
    std::u16string out;
    // The result can be ignored because the conversion fails only in strict mode.
    ToUtf16(932, reinterpret_cast<const unsigned char*>(cp932.data()), cp932.size(), false, out);
    return out;
}

std::string Utf16ToCp932(std::u16string_view utf16) {
    const Cp932Tables& t = Tables();
    std::string out;
    for (std::size_t i = 0; i < utf16.size();) {
        // A valid surrogate pair is consumed whole, so a character beyond 0xFFFF gives one '?' and
        // not two.
        Decoded d = DecodeUtf16(utf16.data() + i, utf16.size() - i);
        std::uint16_t code = (d.cp < 0x10000) ? t.FromUnicode(d.cp) : kUnmapped;
        AppendCp932(out, code == kUnmapped ? '?' : code);
        i += d.len;
    }
    return out;
}

// Orders by unsigned byte values, not by any language's collation, and returns -1, 0 or 1.
// Ignoring case matters to the order too: "a" against "B" is -1 when folded (0x61, 0x62) but 1
// otherwise (0x61, 0x42).
int CompareCp932(std::string_view a, std::string_view b, bool ignoreCase) {
    auto pa = reinterpret_cast<const unsigned char*>(a.data());
    auto pb = reinterpret_cast<const unsigned char*>(b.data());
    std::size_t i = 0, j = 0;
    // Both sides are walked character by character so that a trail byte is never folded.
    while (i < a.size() && j < b.size()) {
        std::size_t la = (IsLead(pa[i]) && i + 1 < a.size()) ? 2 : 1;
        std::size_t lb = (IsLead(pb[j]) && j + 1 < b.size()) ? 2 : 1;
        // With equal first bytes the lengths can differ only when one side ends right after a lead
        // byte; that side sorts first.
        for (std::size_t k = 0; k < la || k < lb; ++k) {
            if (k >= la) return -1;  // a's next byte is a new character, b's is a trail byte
            if (k >= lb) return 1;
            unsigned char ca = pa[i + k], cb = pb[j + k];
            if (ignoreCase && la == 1) ca = FoldAscii(ca);
            if (ignoreCase && lb == 1) cb = FoldAscii(cb);
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        i += la;
        j += lb;
    }
    // All compared characters were equal, so the longer text sorts after its own prefix.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// Replaces the previous hook. An empty function removes it and brings back the stderr path of
// OutputDebugStringA.
void SetDebugOutputHook(std::function<void(std::string_view)> hook) {
    std::lock_guard guard(g_hookLock);
    Hook() = std::move(hook);
}

}  // namespace tqwin

// Judges the byte value alone; a trail byte within the lead ranges also gives TRUE, so the caller
// must know it stands at a character start.
BOOL IsDBCSLeadByte(BYTE TestChar) { return IsLead(TestChar) ? TRUE : FALSE; }

BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
    if (IsCp932(CodePage)) return IsDBCSLeadByte(TestChar);
    // UTF-8 is accepted but has no lead bytes in this sense, so it gives FALSE without setting an
    // error.
    if (CodePage != CP_UTF8) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

LPSTR CharNextA(LPCSTR lpsz) {
    auto p = reinterpret_cast<const unsigned char*>(lpsz);
    // Stays put on the terminator, so repeated calls cannot run past the end. Null comes back
    // unchanged.
    if (!p || !*p) return const_cast<LPSTR>(lpsz);
    // A lead byte just before the terminator counts as one byte, otherwise the step would jump
    // over the terminator.
    if (IsLead(p[0]) && p[1]) return const_cast<LPSTR>(lpsz + 2);
    return const_cast<LPSTR>(lpsz + 1);
}

LPSTR CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent) {
    // At or before the start there is no previous character, so the start itself is returned.
    if (!lpszStart || !lpszCurrent || lpszCurrent <= lpszStart) return const_cast<LPSTR>(lpszStart);
    // Only a walk from the start tells lead bytes from trail bytes.
    LPCSTR p = lpszStart;
    for (;;) {
        LPCSTR next = CharNextA(p);
        // Returns the last character that begins before lpszCurrent, even when that points into
        // the middle of a pair. The test for no movement ends the walk if the terminator comes
        // first.
        if (next >= lpszCurrent || next == p) return const_cast<LPSTR>(p);
        p = next;
    }
}

namespace {
// Changes ASCII letters only, in place, and returns its argument.
LPSTR ConvertCase(LPSTR s, bool upper) {
    auto convert = [upper](unsigned char c) -> char {
        if (upper && c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
        return static_cast<char>(c);
    };
    auto value = reinterpret_cast<ULONG_PTR>(s);
    // By Win32 convention a pointer value below 0x10000 is a single character, not an address:
    // 0x61 comes back as 0x41 when uppercasing. Null also lands here and returns null.
    if ((value >> 16) == 0) {
        return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<unsigned char>(convert(value & 0xFF))));
    }
    for (char* p = s; *p;) {
        // Pairs are skipped whole, because a trail byte such as 0x61 looks like a letter and
        // changing it would make another character.
        if (IsLead(static_cast<unsigned char>(*p)) && p[1]) {
            p += 2;
        } else {
            *p = convert(static_cast<unsigned char>(*p));
            ++p;
        }
    }
    return s;
}
}  // namespace

LPSTR CharUpperA(LPSTR lpsz) { return ConvertCase(lpsz, true); }
LPSTR CharLowerA(LPSTR lpsz) { return ConvertCase(lpsz, false); }

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    // A count of -1 means null-terminated input; zero and other negative counts are errors. The
    // output pointer may be null only for a size query.
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!IsCp932(CodePage) && CodePage != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted, so "A" returns 2. With an explicit count
    // the output is terminated only if the input range holds a null.
    std::size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<std::size_t>(cbMultiByte);
    std::u16string wide;
    if (!ToUtf16(CodePage, reinterpret_cast<const unsigned char*>(lpMultiByteStr), n,
                 (dwFlags & MB_ERR_INVALID_CHARS) != 0, wide)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // A zero output size asks for the needed length in 16-bit units and writes nothing.
    if (cchWideChar == 0) return static_cast<int>(wide.size());
    // Tested before the copy, so a buffer that is too small is left untouched.
    if (wide.size() > static_cast<std::size_t>(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(WCHAR));
    return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    (void)dwFlags;
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool utf8 = CodePage == CP_UTF8;
    // UTF-8 can encode any code point, so asking for a default character or a report of its use is
    // an error there.
    if ((!IsCp932(CodePage) && !utf8) || (utf8 && (lpDefaultChar || lpUsedDefaultChar))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t n = 0;
    if (cchWideChar == -1) {
        while (lpWideCharStr[n]) ++n;
        // Includes the terminator in the input, so it is written and counted too.
        ++n;
    } else {
        n = static_cast<std::size_t>(cchWideChar);
    }
    const Cp932Tables& t = Tables();
    std::string out;
    bool usedDefault = false;
    for (std::size_t i = 0; i < n;) {
        Decoded d = DecodeUtf16(lpWideCharStr + i, n - i);
        i += d.len;
        if (utf8) {
            // A lone surrogate becomes U+FFFD, three bytes in UTF-8.
            AppendUtf8(out, d.cp == 0xFFFFFFFF ? U'\uFFFD' : d.cp);
            continue;
        }
        std::uint16_t code = d.cp < 0x10000 ? t.FromUnicode(d.cp) : kUnmapped;
        if (code == kUnmapped) {
            usedDefault = true;
            // Only the first byte of the caller's default is used, so a two-byte default character
            // is not written whole.
            if (lpDefaultChar) out += *lpDefaultChar;
            else out += '?';
        } else {
            AppendCp932(out, code);
        }
    }
    // Set before the size checks, so a size query or a failure for lack of room reports it as
    // well.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (cbMultiByte == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<std::size_t>(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return static_cast<int>(out.size());
}

int CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                   int cchCount2) {
    (void)Locale;
    if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // An explicit count is taken as given, so nulls inside it are compared like other bytes.
    std::string_view a = cchCount1 == -1 ? std::string_view(lpString1)
                                         : std::string_view(lpString1, static_cast<std::size_t>(cchCount1));
    std::string_view b = cchCount2 == -1 ? std::string_view(lpString2)
                                         : std::string_view(lpString2, static_cast<std::size_t>(cchCount2));
    int r = tqwin::CompareCp932(a, b, (dwCmpFlags & NORM_IGNORECASE) != 0);
    // The three results are all nonzero, which leaves zero to mean failure.
    return r < 0 ? CSTR_LESS_THAN : r > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

int lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) {
    // Null is treated as an empty string, so two nulls compare equal.
    return tqwin::CompareCp932(lpString1 ? lpString1 : "", lpString2 ? lpString2 : "", false);
}

int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
    return tqwin::CompareCp932(lpString1 ? lpString1 : "", lpString2 ? lpString2 : "", true);
}

// Counts bytes, not characters: 82 A0 has length 2.
int lstrlenA(LPCSTR lpString) { return lpString ? static_cast<int>(std::strlen(lpString)) : 0; }

LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2) {
    // Fails without touching the destination if either pointer is null. Otherwise the destination
    // must have room for the text and its terminator.
    if (!lpString1 || !lpString2) return nullptr;
    return std::strcpy(lpString1, lpString2);
}

LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
    if (!lpString1 || !lpString2) return nullptr;
    // With no room even for a terminator the buffer is left as it was.
    if (iMaxLength <= 0) return lpString1;
    int i = 0;
    // The limit includes the terminator: 4 turns "abcdef" into "abc".
    for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
    lpString1[i] = '\0';
    return lpString1;
}

// ---- wsprintfA ------------------------------------------------------------------------------------

namespace {

constexpr std::size_t kWsprintfLimit = 1024;  // bytes written, terminator included

// Collects formatted output in the caller's buffer and silently drops what exceeds the limit. The
// text is unterminated until Finish is called.
class BoundedOut {
public:
    explicit BoundedOut(char* out) : out_(out) {}
    void Put(char c) {
        // Keeps the last slot free, so at most 1023 characters are stored and Finish always has
        // room for the terminator.
        if (n_ < kWsprintfLimit - 1) out_[n_++] = c;
    }
    void Put(const char* s, std::size_t len) {
        for (std::size_t i = 0; i < len; ++i) Put(s[i]);
    }
    void Pad(std::size_t count, char c) {
        for (std::size_t i = 0; i < count; ++i) Put(c);
    }
    int Finish() {
        out_[n_] = '\0';
        return static_cast<int>(n_);
    }

private:
    char* out_;
    std::size_t n_ = 0;
};

// One wsprintf conversion: its flags, width and precision.
struct Conversion {
    bool left = false, zero = false, alt = false;
    std::size_t width = 0;
    // -1 means no precision was given, which differs from an explicit 0.
    int precision = -1;
};

// Spaces go before the prefix but zeros between prefix and digits: body "2a" with prefix "0x" and
// width 6 gives "0x002a" when zero-padded. Left alignment overrides the zero flag.
void PutField(BoundedOut& out, const Conversion& conv, const char* body, std::size_t len, const char* prefix,
              std::size_t prefixLen) {
    std::size_t total = len + prefixLen;
    std::size_t pad = conv.width > total ? conv.width - total : 0;
    if (!conv.left && !conv.zero) out.Pad(pad, ' ');
    out.Put(prefix, prefixLen);
    if (!conv.left && conv.zero) out.Pad(pad, '0');
    out.Put(body, len);
    if (conv.left) out.Pad(pad, ' ');
}

void PutNumber(BoundedOut& out, Conversion conv, std::uint64_t magnitude, bool negative, unsigned base, bool upper) {
    char digits[32];
    std::size_t n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come out lowest first and are reversed below. Zero yields none; the default minimum
    // of one digit then supplies "0", while an explicit precision of 0 leaves the number empty.
    while (magnitude) {
        digits[n++] = set[magnitude % base];
        magnitude /= base;
    }
    std::size_t minDigits = conv.precision >= 0 ? static_cast<std::size_t>(conv.precision) : 1;
    char body[96];
    std::size_t len = 0;
    // The cap of 64 leading zeros plus at most 20 digits of a 64-bit value keeps within body.
    for (std::size_t i = n; i < minDigits && len < 64; ++i) body[len++] = '0';
    while (n) body[len++] = digits[--n];
    char prefix[3];
    std::size_t prefixLen = 0;
    if (negative) prefix[prefixLen++] = '-';
    if (conv.alt && base == 16 && len && !(len == 1 && body[0] == '0')) {
        prefix[prefixLen++] = '0';
        prefix[prefixLen++] = upper ? 'X' : 'x';
    }
    // As in printf, a precision cancels zero padding: "%08.3d" of 5 gives five spaces and "005".
    if (conv.precision >= 0) conv.zero = false;
    PutField(out, conv, body, len, prefix, prefixLen);
}

}  // namespace

int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
    if (!lpOut) return 0;
    BoundedOut out(lpOut);
    if (!lpFmt) return out.Finish();
    va_list args;
    // Works on a copy, so the caller's list is not advanced.
    va_copy(args, arglist);
    for (const char* f = lpFmt; *f;) {
        if (*f != '%') {
            out.Put(*f++);
            continue;
        }
        ++f;
        Conversion conv;
        // Flags may come in any order. A leading 0 is taken here, so "%08d" sets zero padding and
        // a width of 8.
        for (;; ++f) {
            if (*f == '-') conv.left = true;
            else if (*f == '0') conv.zero = true;
            else if (*f == '#') conv.alt = true;
            else break;
        }
        while (*f >= '0' && *f <= '9') conv.width = conv.width * 10 + static_cast<std::size_t>(*f++ - '0');
        // Output cannot exceed this limit, so a larger width would change nothing.
        if (conv.width > kWsprintfLimit) conv.width = kWsprintfLimit;
        if (*f == '.') {
            ++f;
            conv.precision = 0;
            while (*f >= '0' && *f <= '9') {
                // Growth stops once the value reaches 1024, which prevents overflow, but the
                // remaining digits are still consumed so that they are not read as the type.
                if (conv.precision < static_cast<int>(kWsprintfLimit)) conv.precision = conv.precision * 10 + (*f - '0');
                ++f;
            }
        }
        // Decides which type va_arg reads below; a mismatch with the passed argument would misread
        // it and those after it.
        enum class Size { Int, Short, Int64 } size = Size::Int;
        if (*f == 'l') {
            ++f;  // Windows "long" is 32 bits
        } else if (*f == 'h') {
            size = Size::Short;
            ++f;
        } else if (f[0] == 'I' && f[1] == '6' && f[2] == '4') {
            size = Size::Int64;
            f += 3;
        }
        char type = *f;
        // The format ended inside a conversion, which is dropped.
        if (!type) break;
        ++f;
        switch (type) {
        case 'd':
        case 'i': {
            std::int64_t v;
            if (size == Size::Int64) v = va_arg(args, long long);
            else if (size == Size::Short) v = static_cast<short>(va_arg(args, int));
            else v = va_arg(args, int);
            // Negates in unsigned arithmetic because the smallest 64-bit value has no positive
            // counterpart in the signed type; it yields 2^63.
            std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            PutNumber(out, conv, mag, v < 0, 10, false);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            std::uint64_t v;
            if (size == Size::Int64) v = va_arg(args, unsigned long long);
            else if (size == Size::Short) v = static_cast<unsigned short>(va_arg(args, unsigned));
            else v = va_arg(args, unsigned);
            PutNumber(out, conv, v, false, type == 'u' ? 10 : 16, type == 'X');
            break;
        }
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            PutField(out, conv, &c, 1, nullptr, 0);
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s) s = "(null)";
            // A precision limits the bytes taken: "%.3s" of "abcdef" gives "abc".
            std::size_t len = 0;
            while (s[len] && (conv.precision < 0 || len < static_cast<std::size_t>(conv.precision))) ++len;
            // Strings are padded with spaces even when the zero flag is given.
            conv.zero = false;
            PutField(out, conv, s, len, nullptr, 0);
            break;
        }
        default:
            // No argument is consumed, and flags, width and precision already parsed have no
            // effect.
            out.Put(type);  // "%%" and unknown conversions copy the character
            break;
        }
    }
    va_end(args);
    return out.Finish();
}

int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
    va_list args;
    va_start(args, lpFmt);
    int n = wvsprintfA(lpOut, lpFmt, args);
    va_end(args);
    return n;
}

void OutputDebugStringA(LPCSTR lpOutputString) {
    if (!lpOutputString) return;
    std::function<void(std::string_view)> hook;
    {
        std::lock_guard guard(g_hookLock);
        // Copied under the lock, so the call below uses a valid function even if another thread
        // replaces the hook meanwhile.
        hook = Hook();
    }
    if (hook) {
        hook(lpOutputString);  // outside the lock: a hook may write debug output itself
        return;
    }
    // The variable only has to exist; its value is not looked at. Text is converted because the
    // program's strings are code page 932.
    if (std::getenv("TQ_DEBUG_OUTPUT")) {
        std::string text = tqwin::Cp932ToUtf8(lpOutputString);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

// ---- run-time library multibyte helpers -------------------------------------------------------------

namespace {

// Length of the character at p (a lead byte before the terminator stands alone).
std::size_t MbLen(const unsigned char* p) { return (IsLead(p[0]) && p[1]) ? 2 : 1; }

// Puts the lead byte on top, so 82 A0 gives 0x82A0. Every pair exceeds 0xFF and cannot equal a
// single byte.
unsigned MbValue(const unsigned char* p, std::size_t len) { return len == 2 ? (p[0] << 8) | p[1] : p[0]; }

}  // namespace

// Count is in bytes. With count 3 and source 82 A0 82 A2, the first pair is copied and the third
// byte becomes zero.
unsigned char* _mbsnbcpy(unsigned char* dest, const unsigned char* src, std::size_t count) {
    if (!dest || !src) return dest;
    std::size_t i = 0;
    while (i < count && src[i]) {
        std::size_t len = MbLen(src + i);
        if (i + len > count) break;  // never copy half a character
        for (std::size_t k = 0; k < len; ++k) dest[i + k] = src[i + k];
        i += len;
    }
    // Fills the rest with zeros as strncpy does; a source that fills the count exactly leaves no
    // terminator.
    for (; i < count; ++i) dest[i] = 0;
    return dest;
}

int _mbsnbcmp(const unsigned char* string1, const unsigned char* string2, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
        std::size_t l1 = MbLen(string1 + i), l2 = MbLen(string2 + i);
        if (i + 1 == count) l1 = l2 = 1;  // the count ends after a lead byte: only it is compared
        unsigned v1 = MbValue(string1 + i, l1), v2 = MbValue(string2 + i, l2);
        if (v1 != v2) return v1 < v2 ? -1 : 1;
        if (!v1) return 0;
        // Equal values imply equal lengths, so one step serves both strings.
        i += l1;
    }
    return 0;
}

int _mbscmp(const unsigned char* string1, const unsigned char* string2) {
    // The count is too large to be reached, so the terminator ends the comparison, and half the
    // range leaves i + 1 clear of overflow.
    return _mbsnbcmp(string1, string2, static_cast<std::size_t>(-1) / 2);
}

unsigned char* _mbsstr(const unsigned char* str, const unsigned char* strSearch) {
    std::size_t n = std::strlen(reinterpret_cast<const char*>(strSearch));
    // Steps by character, so a match cannot begin on a trail byte: searching for 5C passes over
    // the pair 83 5C. An empty search string matches at once and returns str.
    for (const unsigned char* p = str;; p += MbLen(p)) {
        if (std::strncmp(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(strSearch), n) == 0)
            return const_cast<unsigned char*>(p);
        if (!*p) return nullptr;
    }
}

unsigned char* _mbschr(const unsigned char* str, unsigned int c) {
    for (const unsigned char* p = str;; p += MbLen(p)) {
        std::size_t len = MbLen(p);
        // Pass a two-byte character as lead << 8 | trail. The match is tested before the end, so
        // searching for 0 finds the terminator.
        if (MbValue(p, len) == c) return const_cast<unsigned char*>(p);
        if (!*p) return nullptr;
    }
}

unsigned char* _mbsrchr(const unsigned char* str, unsigned int c) {
    const unsigned char* found = nullptr;
    // Walks forward to the end and keeps the last match, since going backwards could not tell lead
    // from trail bytes. Returns null if nothing matched.
    for (const unsigned char* p = str;; p += MbLen(p)) {
        std::size_t len = MbLen(p);
        if (MbValue(p, len) == c) found = p;
        if (!*p) return const_cast<unsigned char*>(found);
    }
}
