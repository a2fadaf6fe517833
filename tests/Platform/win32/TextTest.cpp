/*
 * Exercises the Win32 text calls and the _mbs functions on code page 932, from conversion and
 * character stepping to comparison, formatting and debug output. Plain literals must be compiled
 * to CP932 bytes, so "ソ" is 83 5C; UTF-8 text is written as escapes or u8 literals. Much of the
 * input has a trail byte equal to an ASCII character, which code working byte by byte would take
 * for a backslash or a letter. The table tests for conversion go through Wide and Narrow, which
 * ask for the size first and then fill a string of that size.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/Platform/win32/FileTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string Bytes(std::initializer_list<unsigned> bytes) {
    std::string s;
    for (unsigned b : bytes) s += static_cast<char>(b);
    return s;
}

// The explicit length keeps the terminator out of the count, so the result holds just the
// converted characters. A query that returns 0, as it does for empty input, skips the second call
// and yields an empty string.
std::u16string Wide(const std::string& cp932) {
    int n = MultiByteToWideChar(CP_ACP, 0, cp932.data(), static_cast<int>(cp932.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    if (n) MultiByteToWideChar(CP_ACP, 0, cp932.data(), static_cast<int>(cp932.size()), out.data(), n);
    return out;
}

// Passes null for both the default character and the used flag, so a character without a CP932
// form is replaced without notice. Only the returned bytes show it.
std::string Narrow(const std::u16string& wide) {
    int n = WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    if (n) WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// ---- code page 932 -----------------------------------------------------------------------------------

struct RoundTrip {
    std::string cp932;
    // One UTF-16 unit, so a character that needs a surrogate pair cannot be a row.
    char16_t unicode;
};

// Holds only codes that survive both directions. Byte pairs that share a character with a
// preferred pair belong in the next test.
TEST(Cp932, RoundTripsTheWindowsTable) {
    const std::vector<RoundTrip> rows = {
        {"\x5C", u'\u005C'},  {"\x7E", u'\u007E'},  {"\xB1", u'\uFF71'},  // yen/overline bytes stay ASCII
        {Bytes({0x81, 0x60}), u'\uFF5E'}, {Bytes({0x81, 0x5F}), u'\uFF3C'}, {Bytes({0x81, 0x7C}), u'\uFF0D'},
        {Bytes({0x81, 0x61}), u'\u2225'}, {Bytes({0x81, 0x91}), u'\uFFE0'}, {Bytes({0x81, 0xCA}), u'\uFFE2'},
        {Bytes({0x83, 0x5C}), u'\u30BD'}, {Bytes({0x95, 0x5C}), u'\u8868'}, {Bytes({0x88, 0x9F}), u'\u4E9C'},
        // NEC special characters (row 13)
        {Bytes({0x87, 0x40}), u'\u2460'}, {Bytes({0x87, 0x53}), u'\u2473'}, {Bytes({0x87, 0x54}), u'\u2160'},
        {Bytes({0x87, 0x82}), u'\u2116'},
        // IBM extensions
        {Bytes({0xFA, 0x40}), u'\u2170'}, {Bytes({0xFA, 0x55}), u'\uFFE4'}, {Bytes({0xFA, 0x5C}), u'\u7E8A'},
        {Bytes({0xFC, 0x4B}), u'\u9ED1'},
    };
    for (const RoundTrip& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<unsigned>(r.unicode));
        EXPECT_EQ(Wide(r.cp932), std::u16string(1, r.unicode));
        EXPECT_EQ(Narrow(std::u16string(1, r.unicode)), r.cp932);
    }
}

// Several byte pairs can decode to one character, so encoding has to pick one of them. EE F9 and
// FA 54 both give U+FFE2, and both come back as 81 CA.
TEST(Cp932, DuplicateCodesEncodeToTheirPreferredForm) {
    struct Row {
        std::string from;
        char16_t unicode;
        std::string back;
    };
    const std::vector<Row> rows = {
        {Bytes({0xED, 0x40}), u'\u7E8A', Bytes({0xFA, 0x5C})},  // NEC-selected IBM -> IBM
        {Bytes({0xEE, 0xF9}), u'\uFFE2', Bytes({0x81, 0xCA})},
        {Bytes({0xFA, 0x54}), u'\uFFE2', Bytes({0x81, 0xCA})},
        {Bytes({0x87, 0x90}), u'\u2252', Bytes({0x81, 0xE0})},  // NEC row 13 duplicates -> JIS row 2
        {Bytes({0x87, 0x9A}), u'\u2235', Bytes({0x81, 0xE6})},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Wide(r.from), std::u16string(1, r.unicode));
        EXPECT_EQ(Narrow(std::u16string(1, r.unicode)), r.back);
    }
}

TEST(Cp932, SizeQueriesTerminatorsAndShortBuffers) {
    const char* text = "aソ表";  // 1 + 2 + 2 bytes, 3 characters
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 4);  // terminator counted
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 5, nullptr, 0), 3);
    WCHAR small[3];
    // Cleared so that the code read after the call cannot be left over from an earlier failure.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, small, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    WCHAR wide[4];
    // An assertion, because the next line reads wide up to its terminator and needs the buffer
    // filled.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 4), 4);
    EXPECT_EQ(std::u16string(wide), u"aソ表");

    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr), 6);
    // Five bytes hold the text (1 + 2 + 2) but not the terminator, so the call must fail rather
    // than cut the text.
    char narrow[5];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, 5, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    SetLastError(0);
    // A length of 0 is an error here, not an empty conversion, although both would return 0; the
    // last error tells them apart.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 0, wide, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, text, -1, wide, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Cp932, UndefinedCharacters) {
    // A lone lead byte and an unassigned pair become U+30FB, or fail when asked to.
    const std::string bad = Bytes({'a', 0x85, 0x40, 0x81});
    // The pair 85 40 is consumed as one character and the final 81 as another, so four bytes give
    // three characters.
    EXPECT_EQ(Wide(bad), u"a\u30FB\u30FB");
    SetLastError(0);
    // The flag takes effect in the size query already, before there is a buffer to fill.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bad.data(), 4, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), 1113u);

    const char16_t text[] = u"x\u00E9y";
    char out[8];
    BOOL used = FALSE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 3, out, 8, "#", &used), 3);
    EXPECT_EQ(std::string(out, 3), "x#y");
    EXPECT_TRUE(used);
    // used is still TRUE from the call above, so this also shows that the flag is written when
    // nothing was replaced.
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ok", 2, out, 8, nullptr, &used), 2);
    EXPECT_FALSE(used);
}

TEST(Cp932, Utf8CodePageAndHelpers) {
    const char* utf8 = "\xE3\x82\xBD\xF0\x9F\x98\x80";  // U+30BD U+1F600
    WCHAR wide[4];
    // One unit for U+30BD, a surrogate pair for U+1F600 and the terminator make 4. The way back
    // needs 3 + 4 + 1 = 8 bytes.
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 4), 4);
    EXPECT_EQ(std::u16string(wide), u"\u30BD\U0001F600");
    char back[8];
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, back, 8, nullptr, nullptr), 8);
    EXPECT_STREQ(back, utf8);
    BOOL used;
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, back, 8, nullptr, &used), 0);  // not allowed for UTF-8
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The input is 83 5C 5C 95 5C, in which only the middle 5C is a backslash; the other two are
    // trail bytes.
    EXPECT_EQ(tqwin::Cp932ToUtf8("ソ\\表"), "\xE3\x82\xBD\\\xE8\xA1\xA8");
    EXPECT_EQ(tqwin::Utf8ToCp932("\xE3\x82\xBD\\\xE8\xA1\xA8"), "ソ\\表");
    EXPECT_EQ(tqwin::Utf8ToCp932("\xC3\xA9"), "?");  // no CP932 form
    EXPECT_EQ(tqwin::Cp932ToUtf16("表"), u"表");
    EXPECT_EQ(tqwin::Utf16ToCp932(u"表"), "表");
}

// ---- double-byte stepping and case -------------------------------------------------------------------

TEST(Dbcs, LeadBytes) {
    for (unsigned b = 0; b < 256; ++b) {
        // Bytes in the gap between the two ranges, such as B1, are complete characters and must
        // not swallow the byte after them.
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(IsDBCSLeadByte(static_cast<BYTE>(b)) != FALSE, lead) << b;
        EXPECT_EQ(IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(b)) != FALSE, lead) << b;
    }
    EXPECT_FALSE(IsDBCSLeadByteEx(CP_UTF8, 0x81));
}

TEST(Dbcs, CharNextAndPrevStepWholeCharacters) {
    const char text[] = "aソ\\b";  // 61 83 5C 5C 62
    const char* p = text;
    std::vector<std::ptrdiff_t> steps;
    while (*p) {
        p = CharNextA(p);
        steps.push_back(p - text);
    }
    EXPECT_EQ(steps, (std::vector<std::ptrdiff_t>{1, 3, 4, 5}));
    EXPECT_EQ(CharNextA(p), p);  // stays on the terminator
    // CharPrevA needs the start of the string, since a byte alone does not show whether it is a
    // trail byte. From offset 4 it steps back one byte to the backslash at 3, from offset 3 two
    // bytes to the lead byte at 1.
    EXPECT_EQ(CharPrevA(text, text + 5) - text, 4);
    EXPECT_EQ(CharPrevA(text, text + 4) - text, 3);
    EXPECT_EQ(CharPrevA(text, text + 3) - text, 1);  // 0x5C at 2 is a trail byte
    EXPECT_EQ(CharPrevA(text, text), text);
    const char lone[] = "a\x83";  // a lead byte before the terminator is one character
    EXPECT_EQ(CharNextA(lone + 1), lone + 2);
}

TEST(Dbcs, CaseConversionLeavesTrailBytes) {
    char text[] = "aアz";  // ア = 83 41: its trail byte is 'A'
    // Lowering the trail byte 41 to 61 would turn the character into a different one, 83 61.
    CharLowerA(text);
    EXPECT_EQ(std::string(text), "aアz");
    CharUpperA(text);
    EXPECT_EQ(std::string(text), "AアZ");
    char mixed[] = "Save\x83\x61";  // trail 'a' must stay lower-case
    CharUpperA(mixed);
    EXPECT_EQ(std::string(mixed), "SAVE\x83\x61");
    // A pointer argument with only its low word set is taken as a character, not an address. The
    // result comes back in the same form, so it is compared as an integer.
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(CharUpperA(reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>('q')))),
              static_cast<ULONG_PTR>('Q'));
}

// ---- comparison ------------------------------------------------------------------------------------

TEST(CompareString, IgnoreCaseOrdering) {
    struct Row {
        std::string a, b;
        int expect;
    };
    const std::vector<Row> rows = {
        {"abc", "ABC", CSTR_EQUAL},
        {"a", "B", CSTR_LESS_THAN},
        {"Zed", "apple", CSTR_GREATER_THAN},
        {"_", "a", CSTR_LESS_THAN},  // letters fold down: '_' (5F) sorts before them
        {"file", "file.txt", CSTR_LESS_THAN},
        {"", "", CSTR_EQUAL},
        {"ア", "\x83\x61", CSTR_LESS_THAN},  // trail bytes 41/61 are not letters
        {"ア", "あ", CSTR_GREATER_THAN},     // 83 41 > 82 A0
        {"\xB1", "ア", CSTR_GREATER_THAN},   // byte order: B1 > 83
        {"DATA\\ソ", "data\\ソ", CSTR_EQUAL},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.a + " | " + r.b);
        EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, r.a.c_str(), -1, r.b.c_str(), -1), r.expect);
        // The CSTR results are 1, 2 and 3, so swapping the operands turns r into 4 - r: 1 becomes
        // 3, and 2 stays 2.
        int mirrored = 4 - r.expect;
        EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, r.b.c_str(), -1, r.a.c_str(), -1), mirrored);
        int sign = lstrcmpiA(r.a.c_str(), r.b.c_str());
        // Only the sign of lstrcmpiA matters, so it is reduced to -1, 0 or 1; CSTR_LESS_THAN (1)
        // less 2 is -1.
        EXPECT_EQ((sign > 0) - (sign < 0), r.expect - 2);
    }
    // With no flag, case decides: 'a' (61) sorts after 'A' (41).
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, "abc", -1, "ABC", -1), CSTR_GREATER_THAN);
    EXPECT_LT(lstrcmpA("ABC", "abc"), 0);
    // The lengths stop both strings before the X and the Y that differ.
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, "abcX", 3, "ABCY", 3), CSTR_EQUAL);
    SetLastError(0);
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, nullptr, -1, "a", -1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(LStr, CopyAndLength) {
    char buf[6];
    // The count includes the terminator, so six allows five characters.
    EXPECT_EQ(lstrcpynA(buf, "abcdefgh", 6), buf);
    EXPECT_STREQ(buf, "abcde");
    lstrcpynA(buf, "ab", 6);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(lstrcpyA(buf, "xyz"), buf);
    EXPECT_STREQ(buf, "xyz");
    // Lengths are in bytes, not characters.
    EXPECT_EQ(lstrlenA("ソ"), 2);
    EXPECT_EQ(lstrlenA(nullptr), 0);
}

// ---- wsprintfA --------------------------------------------------------------------------------------

TEST(Wsprintf, Conversions) {
    struct Row {
        const char* expect;
        // Wraps the whole call, because a table cannot hold argument lists of differing types and
        // lengths. Returns what wsprintfA returned.
        std::function<int(char*)> format;
    };
    // The h forms keep the low 16 bits: 0x18000 becomes 0x8000, printed as -32768, and 0xFFFFF
    // becomes 65535. The two %c arguments 95 and 5C together form 表, so single bytes must pass
    // through unchanged.
    const std::vector<Row> rows = {
        {"-5|7", [](char* o) { return wsprintfA(o, "%d|%i", -5, 7); }},
        {"4294967295", [](char* o) { return wsprintfA(o, "%u", 0xFFFFFFFFu); }},
        {"0000beef", [](char* o) { return wsprintfA(o, "%08x", 0xBEEFu); }},
        {"0x80004005", [](char* o) { return wsprintfA(o, "0x%08X", 0x80004005u); }},
        {"ABCDEF", [](char* o) { return wsprintfA(o, "%X", 0xABCDEFu); }},
        {"-1 4000000000 ff", [](char* o) { return wsprintfA(o, "%ld %lu %lx", LONG{-1}, DWORD{4000000000u}, DWORD{255}); }},
        {"-1234567890123", [](char* o) { return wsprintfA(o, "%I64d", -1234567890123LL); }},
        {"18446744073709551615", [](char* o) { return wsprintfA(o, "%I64u", ~0ULL); }},
        {"[ab   ][   ab][ab]", [](char* o) { return wsprintfA(o, "[%-5s][%5s][%.2s]", "ab", "ab", "abcdef"); }},
        {"ソ表(100%)", [](char* o) { return wsprintfA(o, "%s%c%c(%d%%)", "ソ", '\x95', '\x5C', 100); }},
        {"(null)", [](char* o) { return wsprintfA(o, "%s", static_cast<const char*>(nullptr)); }},
        {"0x1f 0", [](char* o) { return wsprintfA(o, "%#x %#x", 31u, 0u); }},
        {"  -42|-0042|007", [](char* o) { return wsprintfA(o, "%5d|%05d|%.3d", -42, -42, 7); }},
        {"f", [](char* o) { return wsprintfA(o, "%f"); }},  // no floating point
        {"-32768 65535", [](char* o) { return wsprintfA(o, "%hd %hu", 0x18000, 0xFFFFF); }},
    };
    for (const Row& r : rows) {
        char out[1024];
        int n = r.format(out);
        EXPECT_STREQ(out, r.expect);
        // The return value counts bytes without the terminator.
        EXPECT_EQ(n, static_cast<int>(std::strlen(r.expect))) << r.expect;
    }
}

TEST(Wsprintf, NeverWritesMoreThan1024Bytes) {
    std::string longText(3000, 'x');
    std::vector<char> out(1024);  // exact size: ASan reports any overrun
    int n = wsprintfA(out.data(), "%s%s", longText.c_str(), "tail");
    // 1023 characters and the terminator fill the 1024 bytes; "tail" is dropped with the rest of
    // the long text.
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(out[1023], '\0');
    // Padding counts against the same limit as text, so a wide field is cut too.
    n = wsprintfA(out.data(), "%2000d", 1);
    EXPECT_EQ(n, 1023);
}

TEST(DebugOutput, HookReceivesTheText) {
    std::vector<std::string> seen;
    // The hook refers to the local seen, so it must be removed before the test returns. Neither
    // the null call nor the text sent after removal may add an entry.
    tqwin::SetDebugOutputHook([&](std::string_view s) { seen.emplace_back(s); });
    OutputDebugStringA("ソ line\n");
    OutputDebugStringA(nullptr);
    tqwin::SetDebugOutputHook(nullptr);
    OutputDebugStringA("after");
    EXPECT_EQ(seen, std::vector<std::string>{"ソ line\n"});
}

// The text reaches stderr as UTF-8 only when TQ_DEBUG_OUTPUT is set (checked in a child process).
std::string DebugOutputOfChild(bool enabled) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    // A child process keeps the changed environment and the redirected stderr away from the other
    // tests.
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        ::dup2(pipeFds[1], 2);
        if (enabled) ::setenv("TQ_DEBUG_OUTPUT", "1", 1);
        else ::unsetenv("TQ_DEBUG_OUTPUT");
        // The child then leaves through _exit, so output buffers copied from the test process are
        // not flushed a second time.
        OutputDebugStringA("ソ表\n");
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // The parent closed its write end above; otherwise the read loop would never see end of file.
    // It ends once the child's copies are closed too.
    std::string out;
    char buf[64];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    // Waiting comes after reading, since a child blocked on a full pipe would never exit.
    int status = 0;
    ::waitpid(child, &status, 0);
    return out;
}

TEST(DebugOutput, StderrOnlyWhenAsked) {
    EXPECT_EQ(DebugOutputOfChild(true), tqtest::U8(u8"ソ表\n"));
    EXPECT_EQ(DebugOutputOfChild(false), "");
}

// ---- run-time library multibyte helpers --------------------------------------------------------------

TEST(Mbs, SearchesSkipTrailBytes) {
    auto u = [](const char* s) { return reinterpret_cast<const unsigned char*>(s); };
    const char path[] = "ソ\\x\\ソ";  // 83 5C 5C 78 5C 83 5C
    // A search by bytes would stop at offset 1, the trail byte of the first ソ. The last backslash
    // is likewise at 4, not at the trail byte at 6.
    EXPECT_EQ(_mbschr(u(path), '\\') - u(path), 2);
    EXPECT_EQ(_mbsrchr(u(path), '\\') - u(path), 4);
    // A value above 0xFF stands for a double-byte character, lead byte in the high half. Searching
    // for 0 finds the terminator, at offset 7.
    EXPECT_EQ(_mbschr(u(path), 0x835C) - u(path), 0);
    EXPECT_EQ(_mbschr(u(path), 0) - u(path), 7);
    EXPECT_EQ(_mbschr(u("ソ"), '\\'), nullptr);
    EXPECT_EQ(_mbsstr(u(path), u("\\x")) - u(path), 2);
    EXPECT_EQ(_mbsstr(u("ソ"), u("\\")), nullptr);
    EXPECT_EQ(_mbsstr(u(path), u("")), u(path));
}

TEST(Mbs, ComparisonsByCharacter) {
    auto u = [](const char* s) { return reinterpret_cast<const unsigned char*>(s); };
    EXPECT_EQ(_mbscmp(u("abc"), u("abc")), 0);
    EXPECT_LT(_mbscmp(u("abc"), u("abd")), 0);
    EXPECT_LT(_mbscmp(u("ab"), u("abc")), 0);
    // The order is by character value, B1 below 8341. The CompareString test expects the opposite
    // for this pair, because it goes by bytes.
    EXPECT_LT(_mbscmp(u("\xB1"), u("ア")), 0);  // a single byte sorts below any double-byte character
    // The count is in bytes, so 2 covers one double-byte character. ア and イ share the lead byte 83
    // and differ only in the trail byte, while アイ and アウ differ past the limit.
    EXPECT_EQ(_mbsnbcmp(u("ア"), u("ア"), 2), 0);
    EXPECT_NE(_mbsnbcmp(u("ア"), u("イ"), 2), 0);
    EXPECT_EQ(_mbsnbcmp(u("アイ"), u("アウ"), 2), 0);
}

TEST(Mbs, CopyNeverSplitsACharacter) {
    unsigned char out[6];
    // The fill value shows which bytes the copy left alone.
    std::memset(out, 0xAA, sizeof out);
    // After 'a' one byte is left, too few for ア, so a zero is written in place of a lone lead
    // byte.
    _mbsnbcpy(out, reinterpret_cast<const unsigned char*>("aア"), 2);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0xAA);
    // The three bytes of text fit, and the rest of the count is padded with zeros.
    _mbsnbcpy(out, reinterpret_cast<const unsigned char*>("aア"), 5);
    EXPECT_EQ(std::memcmp(out, "a\x83\x41\0\0", 5), 0);
}

}  // namespace
