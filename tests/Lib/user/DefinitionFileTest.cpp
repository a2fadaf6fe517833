/*
 * Checks the reader of definition files in both its forms, text and compiled binary, and the
 * number parser that goes with it. A table of keyword rows names a format string and a handler for
 * each keyword; the handlers here only record what they were given in a Log, and the sink adds the
 * error texts to the same Log. Each test writes bytes to a temporary folder, reads them back
 * through a file handle and compares result code, calls and messages. The binary input comes
 * either from compiling text or from a small builder that can spoil a checksum on purpose.
 */
#include "Lib/user/DefinitionFile.h"

#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "tests/Lib/app/TestFolder.h"
#include "tools/dtfa/DtfaWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One handler call as recorded. The default comparison lets whole call lists be compared at once,
// which is how the text and binary forms are matched.
struct Call {
    std::string keyword;  // the row's name
    DWORD kind;
    std::vector<std::pair<std::string, DWORD>> tokens;
    bool operator==(const Call&) const = default;
};

// Travels as the user pointer to both the handlers and the sink, so both must be given the same
// object.
struct Log {
    std::vector<Call> calls;
    std::vector<std::string> messages;
    HRESULT failWith = S_OK;  // result of the handler named "fail"
};

// The keyword is a template argument because a row holds a plain function pointer, which has no
// room for a captured name. Each keyword thus gets a function of its own.
template <const char* Name>
HRESULT Record(DefTokens tokens, DWORD kind, void* user) {
    auto* log = static_cast<Log*>(user);
    Call c{Name, kind, {}};
    // The texts are copied into strings, so the log stays readable after the reader has moved on.
    for (const DefToken& t : tokens) c.tokens.emplace_back(t.text, t.type);
    log->calls.push_back(c);
    // The call is recorded before the failure is returned, so a failing handler still counts as
    // one call.
    return std::string(Name) == "fail" ? log->failWith : S_OK;
}

void Sink(const CSrcPos*, const DefMessage* m, void* user) { static_cast<Log*>(user)->messages.push_back(m->text); }

// Named arrays rather than literals, since a string literal cannot be a template argument.
constexpr char kSkin[] = "Skin", kColor[] = "Color", kEnd[] = "$EndBlock", kFile[] = "file", kCount[] = "count",
               kAny[] = "any", kFail[] = "fail", kBad[] = "bad", kList[] = "list";

// Rows that hold only inside a Skin block. The $EndBlock row receives the closing brace, and the
// row of nulls ends the table.
const DefKeywordRow kSkinRows[] = {
    {kColor, "ns", Record<kColor>, nullptr},
    {kEnd, "", Record<kEnd>, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
// In the formats n is a number, s a string, i an identifier and ? one argument of any type. A
// closing * lets more follow, or none: "list 1;" passes with n*, while "any x;" fails because ?
// still wants its argument. The x in the last row is no valid letter, and is reported only when
// that keyword is used.
const DefKeywordRow kTable[] = {
    {kSkin, "s", Record<kSkin>, kSkinRows},
    {kFile, "ss", Record<kFile>, nullptr},
    {kCount, "n", Record<kCount>, nullptr},
    {kAny, "i?*", Record<kAny>, nullptr},
    {kList, "n*", Record<kList>, nullptr},
    {kFail, "", Record<kFail>, nullptr},
    {kBad, "x", Record<kBad>, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

class DefinitionFileTest : public ::testing::Test {
protected:
    // Goes through a real file because the reader takes a handle and a size. The handle stays the
    // caller's: it is closed here whatever the result.
    HRESULT ReadBytes(const std::vector<unsigned char>& bytes, bool binary, Log* log,
                      const DefKeywordRow* table = kTable) {
        folder_.WriteFile("def.bin", bytes);
        HANDLE h = CreateFileA(folder_.Win("def.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        HRESULT hr = ReadDefinitionFile(h, static_cast<DWORD>(bytes.size()), binary, table, Sink, log);
        CloseHandle(h);
        return hr;
    }
    HRESULT ReadText(const std::string& text, Log* log) {
        return ReadBytes(std::vector<unsigned char>(text.begin(), text.end()), false, log);
    }
    // Turns text into the binary form: the text reader yields statements and WriteDtfa writes them
    // out. The input must be valid, as both steps are expected to succeed.
    std::vector<BYTE> Compile(const std::string& text) {
        folder_.WriteFile("src.def", std::vector<unsigned char>(text.begin(), text.end()));
        HANDLE h = CreateFileA(folder_.Win("src.def").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        std::vector<SDtfaStatement> statements;
        EXPECT_EQ(ReadDefinitionText(h, static_cast<DWORD>(text.size()), &statements), S_OK);
        CloseHandle(h);
        std::vector<BYTE> out;
        EXPECT_TRUE(WriteDtfa(statements, &out));
        return out;
    }

    CTestFolder folder_;
};

// Kind is 0 for a plain statement, 1 for one that opens a block and 2 for the block's end. The
// first token is the keyword itself, except at the end, which has no tokens.
TEST_F(DefinitionFileTest, BlockStatementsReachTheirHandlers) {
    Log log;
    EXPECT_EQ(ReadText("Skin \"a\" { Color 0x10 \"b\"; }", &log), S_OK);
    std::vector<Call> expected = {
        {"Skin", 1, {{"Skin", kDefIdentifier}, {"a", kDefString}}},
        {"Color", 0, {{"Color", kDefIdentifier}, {"0x10", kDefNumber}, {"b", kDefString}}},
        {"$EndBlock", 2, {}},
    };
    EXPECT_EQ(log.calls, expected);
    EXPECT_TRUE(log.messages.empty());
}

// One statement each: the result, the messages and whether the handler ran.
TEST_F(DefinitionFileTest, StatementTable) {
    // Too many arguments give a message, yet the handler runs and the result is S_OK; too few give
    // E_FAIL and no call. White space must follow ';' before the next word: in "count 1;count 2;"
    // the piece ";count" is read as one token and refused. A line break inside a string does not
    // advance the line number in messages.
    struct Case {
        const char* text;
        HRESULT result;
        std::vector<std::string> messages;
        size_t calls;
    } cases[] = {
        {"file \"a\" \"b\" \"c\";", S_OK, {"1 行目 : file の引数が多すぎます。"}, 1},
        {"file \"a\";", E_FAIL, {"1 行目 : file の引数が足りません。"}, 0},
        {"\"file\" \"a\" \"b\";", S_OK, {}, 1},  // a quoted keyword matches
        {"count 007;", kHrBadData, {"1 行目 : \"007\" は使用できない文字を含んでいます。"}, 0},
        {"count 07;", S_OK, {}, 1},
        {"count -7;", S_OK, {}, 1},
        {"count +;", S_OK, {}, 1},
        {"count 0b102;", kHrBadData, {"1 行目 : \"0b102\" は使用できない文字を含んでいます。"}, 0},
        {"count 0o78 ; count 0xZZ;", S_OK, {}, 2},  // pass the syntax; their value is ParseNumber's
        {"count \"7\";", kHrBadData, {"1 行目 : count : 第 1 引数は数値でなければなりません。"}, 0},
        {"file a \"b\";", kHrBadData, {"1 行目 : file : 第 1 引数は文字列でなければなりません。"}, 0},
        {"any 5;", kHrBadData, {"1 行目 : any : 第 1 引数は識別子でなければなりません。"}, 0},
        {"any x;", E_FAIL, {"1 行目 : any の引数が足りません。"}, 0},
        {"any x 1 \"s\" y;", S_OK, {}, 1},
        {"list 1;", S_OK, {}, 1},
        {"nope;", E_FAIL, {"1 行目 : nope は無効な識別子です。"}, 0},
        {"file \"a\" \"b\" {", kHrBadData, {"1 行目 : 無効なブロック開始 '{' です。"}, 0},
        {"}", kHrBadData, {"対応するブロック開始がありません。"}, 0},
        {"bad 1;", kHrBadData, {"bad : フォーマット定義に無効な文字 x が含まれています。"}, 0},
        {"\n\nSkin \"a\" {\n Color 1 \"b\";\n", kHrBadData,
         {"5 行目 : ブロック終端がありません。予期しないファイル終端です。"}, 2},
        {"count 1;\ncount 2", kHrBadData,
         {"2 行目 : ステートメント終端 ';' がありません。予期しないファイル終端です。"}, 1},
        {"# a comment line\n# another\nnope;", E_FAIL, {"3 行目 : nope は無効な識別子です。"}, 0},
        {"file \"two\nlines\" \"b\"; nope;", E_FAIL, {"1 行目 : nope は無効な識別子です。"}, 1},
        {"file \"日本語\" \"b\";", S_OK, {}, 1},
        {"count 日;", kHrBadData, {}, 0},  // double-byte text outside a string
        {"count 1; fail; count 2;", E_FAIL, {}, 2},  // a failing handler stops the reading
        {";", kHrBadData, {}, 0},                    // no keyword
        {"{ }", kHrBadData, {}, 0},
        {"   \n  # only a comment", S_OK, {}, 0},
        {"count 1;;", kHrBadData, {}, 1},  // punctuation after punctuation: a token of its own
        {"count 1;count 2;", kHrBadData, {"1 行目 : \";count\" は使用できない文字を含んでいます。"}, 0},
    };
    for (const Case& c : cases) {
        // A new log per case, so no calls or messages carry over. Only the "fail" keyword makes
        // use of failWith.
        Log log;
        log.failWith = E_FAIL;
        EXPECT_EQ(ReadText(c.text, &log), c.result) << c.text;
        EXPECT_EQ(log.messages, c.messages) << c.text;
        EXPECT_EQ(log.calls.size(), c.calls) << c.text;
    }
}

TEST_F(DefinitionFileTest, TokenLengthLimit) {
    Log log;
    // A token may have 259 characters; the 260th is refused. The limit covers unquoted tokens too,
    // as the 300 digits below show.
    std::string ok(259, 'a'), tooLong(260, 'a');
    EXPECT_EQ(ReadText("file \"" + ok + "\" \"b\";", &log), S_OK);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].tokens[1].first, ok);
    EXPECT_EQ(ReadText("file \"" + tooLong + "\" \"b\";", &log), kHrBadData);
    EXPECT_EQ(ReadText("count " + std::string(300, '1') + ";", &log), kHrBadData);
}

TEST_F(DefinitionFileTest, TextAndBinaryFormsDispatchAlike) {
    const std::string text =
        "# skins\n"
        "Skin \"Normal\" {\n"
        "  Color 0x10 \"frame\";\n"
        "  Color -3 \"名前\";\n"
        "}\n"
        "file \"a.png\" \"0123\";\n"
        "any _id 0b101 \"s\" other;\n"
        "Skin \"\" { }\n";
    Log fromText, fromBinary;
    ASSERT_EQ(ReadText(text, &fromText), S_OK);
    ASSERT_EQ(ReadBytes(Compile(text), true, &fromBinary), S_OK);
    // Skin, two Colors and the block's end, then file, any, and the empty Skin with its end: 4 + 1
    // + 1 + 2 = 8.
    EXPECT_EQ(fromText.calls.size(), 8u);
    EXPECT_EQ(fromText.calls, fromBinary.calls);
}

// A binary file built by hand: groups each closed by their CRC.
class DtfaBuilder {
public:
    DtfaBuilder& Bytes(std::initializer_list<BYTE> b) { return Raw(std::vector<BYTE>(b)); }
    DtfaBuilder& Raw(const std::vector<BYTE>& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // Low byte first: 0x1234 is stored as 34 12. U32 builds on this, low word first.
    DtfaBuilder& U16(WORD v) { return Bytes({static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)}); }
    DtfaBuilder& U32(DWORD v) { return U16(static_cast<WORD>(v)).U16(static_cast<WORD>(v >> 16)); }
    // Closes the group that began at start and opens the next one after the checksum, so no
    // checksum covers another. It is stored high byte first, unlike the other numbers. A flip
    // other than 0 spoils it.
    DtfaBuilder& Crc(WORD flip = 0) {
        WORD crc = Crc16Update(bytes.data() + start, static_cast<DWORD>(bytes.size() - start), nullptr) ^ flip;
        Bytes({static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)});
        start = bytes.size();
        return *this;
    }
    DtfaBuilder& Header(DWORD version = kDtfaVersion, WORD flip = 0) {
        return Bytes({'D', 'T', 'F', 'A'}).U32(version).Crc(flip);
    }
    // Statement header: a zero word of 32 bits, the kind, and the number of tokens that follow.
    // Kind 3 with no tokens is the end record, which a complete file needs.
    DtfaBuilder& Statement(DWORD kind, WORD count) { return U32(0).U32(kind).U16(count).Crc(); }
    // Two groups, header and text, each with its own checksum. The length is given apart from the
    // text, so the caller has to keep the two in step.
    DtfaBuilder& Token(DWORD type, const std::string& text, WORD length) {
        U16(0).U16(length).U32(type).Crc();
        for (char c : text) Bytes({static_cast<BYTE>(c ^ kDtfaTextKey)});
        return Crc();
    }
    std::vector<BYTE> bytes;
    // Index of the first byte not yet covered by a checksum.
    size_t start = 0;
};

TEST_F(DefinitionFileTest, BinaryFormRefusals) {
    // Each case breaks one thing and the last one breaks nothing, which shows that the builder's
    // own layout is accepted. Kind 7 is the one refusal that comes without a message.
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        HRESULT result;
        std::vector<std::string> messages;
    } cases[] = {
        {"header crc", DtfaBuilder().Header(kDtfaVersion, 1).Statement(3, 0).bytes, kHrBadData, {"ファイルが壊れています。"}},
        {"version", DtfaBuilder().Header(0x00010000).Statement(3, 0).bytes, kHrBadData, {"未対応のファイルバージョンです。"}},
        {"magic", DtfaBuilder().Bytes({'D', 'T', 'F', 'B'}).U32(kDtfaVersion).Crc().bytes, kHrBadData,
         {"異なるファイル形式か、ファイルが壊れています。"}},
        {"short header", DtfaBuilder().Bytes({'D', 'T'}).bytes, HRESULT_FROM_WIN32(ERROR_HANDLE_EOF),
         {"ファイル読み込みに失敗しました。"}},
        {"no end record", DtfaBuilder().Header().bytes, HRESULT_FROM_WIN32(ERROR_HANDLE_EOF),
         {"ファイル読み込みに失敗しました。"}},
        {"text of 260", DtfaBuilder().Header().Statement(0, 1).Token(0, std::string(260, 'a'), 260).bytes, kHrBadData,
         {"ファイルが壊れています。"}},
        {"text crc", [] {
             // Written out by hand because Token() cannot spoil a checksum. The token header is
             // correct; only the checksum of its text is off by one bit.
             DtfaBuilder b;
             b.Header().Statement(0, 1).U16(0).U16(4).U32(0).Crc().Raw({'c' ^ kDtfaTextKey, 'o', 'u', 'n'}).Crc(0x100);
             return b.bytes;
         }(), kHrBadData, {"ファイルが壊れています。"}},
        {"kind 7", DtfaBuilder().Header().Statement(7, 0).bytes, E_INVALIDARG, {}},
        {"ok", DtfaBuilder().Header().Statement(0, 2).Token(0, "count", 5).Token(2, "5", 1).Statement(3, 0).bytes, S_OK, {}},
    };
    for (const Case& c : cases) {
        Log log;
        EXPECT_EQ(ReadBytes(c.bytes, true, &log), c.result) << c.what;
        EXPECT_EQ(log.messages, c.messages) << c.what;
    }
}

TEST_F(DefinitionFileTest, BadCallsAndMissingSink) {
    Log log;
    EXPECT_EQ(ReadDefinitionFile(INVALID_HANDLE_VALUE, 10, FALSE, kTable, Sink, &log), E_INVALIDARG);
    EXPECT_EQ(ReadDefinitionFile(nullptr, 10, FALSE, kTable, Sink, &log), E_INVALIDARG);
    // The word "no" is not in kTable, so the E_FAIL of the final call shows that reading got as
    // far as looking up the keyword. The calls before it are refused for their arguments, with
    // E_INVALIDARG.
    folder_.WriteFile("x.def", {'n', 'o', ';'});
    HANDLE h = CreateFileA(folder_.Win("x.def").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    EXPECT_EQ(ReadDefinitionFile(h, 0, FALSE, kTable, Sink, &log), E_INVALIDARG);
    EXPECT_EQ(ReadDefinitionFile(h, 3, FALSE, nullptr, Sink, &log), E_INVALIDARG);
    EXPECT_EQ(ReadDefinitionFile(h, 3, FALSE, kTable, nullptr, nullptr), E_FAIL);  // message to the debug output
    CloseHandle(h);
}

TEST(ParseNumberTest, Forms) {
    // Prefixes work in either case, and a number without a usable digit gives 0. 0r takes pairs of
    // hex digits as bytes, lowest first: 0r12345678 becomes 0x78563412, and digits after the
    // eighth are ignored. A decimal that is too large stops at 2147483647, while 0x1ffffffff comes
    // out as -1.
    struct { const char* text; LONG value; } cases[] = {
        {"0b101", 5}, {"0o10", 8}, {"0xff", 255}, {"0XFF", 255}, {"0z1", 0}, {"0b2", 0}, {"42", 42},
        {"+5", 5}, {"-12", -12}, {"-", 0}, {"07", 7}, {"0r12", 0x12}, {"0r12345678", 0x78563412},
        {"0R1234567899", 0x78563412}, {"0rzz", 0}, {"0o8", 0}, {"0xg", 0}, {"0x1ffffffff", -1},
        {"99999999999", 2147483647},
    };
    for (auto c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << c.text;
}

}  // namespace
