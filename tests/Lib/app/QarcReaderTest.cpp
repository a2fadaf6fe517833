/*
 * Checks the archive reader against archives that the writer builds in memory. A test takes the
 * writer's bytes, alters them where it wants a failure, puts them in a temporary folder and opens
 * contents by name or by number through helpers that gather return code, info, data and file
 * position in one record. The fixture adds the same four contents for each of its tests, so
 * expected names and numbers follow from the order of adding in its constructor. Failures are
 * compared as bare numbers, and some tests also check how those numbers map to HRESULT values.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Lib/app/Crc16.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/QarcFormat.h"
#include "Lib/app/QarcReader.h"
#include "TestFolder.h"
#include "tools/qarc/QarcWriter.h"

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The outcome of one open attempt. With a nonzero code the data stays empty and the position 0, so
// look at the code before the rest.
struct SLookup {
    UINT code;
    SQarcContentInfo info;
    Bytes data;
    ULONGLONG position = 0;
};

// Takes over the handle when the code is 0: it reads from where the opener left the file pointer
// and then closes the file. With a nonzero code the handle is left untouched.
SLookup Read(HANDLE h, UINT code, const SQarcContentInfo& info) {
    SLookup r{code, info, {}};
    if (code) return r;
    // The position has to be taken before the read, which moves the file pointer.
    GetFilePosition64(h, &r.position);
    r.data.resize(info.size);
    DWORD done = 0;
    if (info.size) ReadFile(h, r.data.data(), info.size, &done, nullptr);
    CloseHandle(h);
    return r;
}

SLookup ByName(const std::string& archive, const char* name) {
    HANDLE h = INVALID_HANDLE_VALUE;
    SQarcContentInfo info;
    UINT code = QarcOpenContentByName(&h, archive.c_str(), name, nullptr, &info);
    return Read(h, code, info);
}

SLookup ByIndex(const std::string& archive, DWORD index) {
    HANDLE h = INVALID_HANDLE_VALUE;
    SQarcContentInfo info;
    UINT code = QarcOpenContentByIndex(&h, archive.c_str(), index, nullptr, &info);
    return Read(h, code, info);
}

class QarcReaderTest : public ::testing::Test {
protected:
    QarcReaderTest() {
        // Content numbers in this order; the name index sorts them.
        writer_.Add("zeta.cd3", Text("last by name"));
        SQarcContent second;
        second.name = "Sub\\Alpha.TXT";
        // This content goes in through the full structure because its number and eight words are
        // checked too; the others use the short form with name and data.
        second.data = Text("alpha data");
        second.value = 0xA1B2C3D4;
        second.words = {1, 2, 3, 4, 5, 6, 7, 0xFFFF};
        writer_.Add(std::move(second));
        writer_.Add("empty.bin", {});
        // In Shift-JIS the first character ends in byte 0x5C, the code of a backslash, so this
        // name also tries the handling of double-byte characters.
        writer_.Add("ソース.txt", Text("double-byte name"));
    }
    // Returns the path in Windows form. The default name makes each call replace the file before
    // it, which the tests that write many variants rely on.
    std::string Write(const Bytes& bytes, const std::string& name = "test.arc") {
        folder_.WriteFile(name, bytes);
        return folder_.Win(name);
    }
    CTestFolder folder_;
    CQarcWriter writer_;
};

TEST_F(QarcReaderTest, FindsByNameIgnoringCaseAndReturnsStoredSpelling) {
    const auto arc = Write(writer_.BuildSingle());
    struct {
        const char* ask;
        const char* stored;
        const char* data;
    } cases[] = {
        {"sub\\alpha.txt", "Sub\\Alpha.TXT", "alpha data"},
        {"ZETA.CD3", "zeta.cd3", "last by name"},
        {"ソース.TXT", "ソース.txt", "double-byte name"},
    };
    for (const auto& c : cases) {
        auto r = ByName(arc, c.ask);
        ASSERT_EQ(r.code, 0u) << c.ask;
        EXPECT_STREQ(r.info.name, c.stored);
        // A lookup by name does not report the content's number; the field holds 0xFFFFFFFF
        // instead.
        EXPECT_EQ(r.info.index, 0xFFFFFFFFu);
        EXPECT_EQ(r.data, Text(c.data));
        EXPECT_STREQ(r.info.path, arc.c_str());
        // The opened handle already stands at the content's first data byte, so a caller can read
        // without seeking.
        EXPECT_EQ(r.position, r.info.dataOffset);
    }
    auto alpha = ByName(arc, "SUB\\ALPHA.TXT");
    EXPECT_EQ(alpha.info.value, 0xA1B2C3D4u);
    EXPECT_EQ(alpha.info.words[7], 0xFFFF);
    // Code 12 is the answer for a name that is not in the archive; QarcFindContent below gives the
    // same code without handing out a handle.
    EXPECT_EQ(ByName(arc, "missing.txt").code, 12u);
    EXPECT_EQ(QarcFindContent(arc.c_str(), "EMPTY.BIN"), 0u);
    EXPECT_EQ(QarcFindContent(arc.c_str(), "nothing"), 12u);
}

TEST_F(QarcReaderTest, FindsByNumberInAddOrder) {
    const auto arc = Write(writer_.BuildSingle());
    const char* names[] = {"zeta.cd3", "Sub\\Alpha.TXT", "empty.bin", "ソース.txt"};
    for (DWORD i = 0; i < 4; ++i) {
        auto r = ByIndex(arc, i);
        ASSERT_EQ(r.code, 0u);
        EXPECT_STREQ(r.info.name, names[i]);
        EXPECT_EQ(r.info.index, i);
    }
    // Four contents have the numbers 0 to 3, so 4 is the first one refused.
    EXPECT_EQ(ByIndex(arc, 4).code, 9u);
    DWORD count = 0;
    HANDLE h;
    // The info pointer may be null, and the count comes back along with the opened handle, which
    // still has to be closed.
    ASSERT_EQ(QarcOpenContentByIndex(&h, arc.c_str(), 0, &count, nullptr), 0u);
    CloseHandle(h);
    EXPECT_EQ(count, 4u);
}

TEST_F(QarcReaderTest, EmptyContentStandsAtTheEndOfItsDataRecord) {
    const auto arc = Write(writer_.BuildSingle());
    auto r = ByName(arc, "empty.bin");
    ASSERT_EQ(r.code, 0u);
    EXPECT_EQ(r.info.size, 0u);
    EXPECT_EQ(r.position, r.info.dataOffset);
}

TEST_F(QarcReaderTest, SingleContentArchive) {
    CQarcWriter one;
    one.Add("only", Text("1"));
    const auto arc = Write(one.BuildSingle());
    EXPECT_EQ(ByName(arc, "ONLY").code, 0u);
    EXPECT_EQ(ByIndex(arc, 0).code, 0u);
    EXPECT_EQ(ByIndex(arc, 1).code, 9u);
    EXPECT_EQ(QarcErrorToHResult(9), E_FAIL);
}

TEST_F(QarcReaderTest, ForeignAndMissingFiles) {
    // Long enough to be read as a header, so it is the wrong start that yields 10.
    const auto foreign = Write(Text("PK\x03\x04 not an archive at all"), "foreign.arc");
    EXPECT_EQ(ByName(foreign, "a").code, 10u);
    EXPECT_EQ(QarcErrorToHResult(10), static_cast<HRESULT>(0x8007049Cu));
    EXPECT_EQ(ByName(folder_.Win("missing.arc"), "a").code, 22u);
    EXPECT_EQ(QarcErrorToHResult(22), static_cast<HRESULT>(0x80070002u));
    EXPECT_EQ(ByName(folder_.Win("nofolder\\x.arc"), "a").code, 23u);
    // Four bytes cannot hold a header whose CRC alone lies at bytes 8 and 9, so the failure is a
    // read error, code 4, and not a format error.
    const auto shortFile = Write(Text("QARC"), "short.arc");
    EXPECT_EQ(ByIndex(shortFile, 0).code, 4u);
    // A volume of a split archive is not an archive of its own.
    auto split = writer_.BuildSplit("vol", "dat", 2, 2);
    EXPECT_EQ(ByName(Write(split.volumes[0], "vol00.dat"), "zeta.cd3").code, 10u);
    HANDLE h;
    // The file named here gives 10 when it is opened, so 8 shows that null arguments are refused
    // before the file's format is judged.
    EXPECT_EQ(QarcOpenContentByName(nullptr, foreign.c_str(), "a", nullptr, nullptr), 8u);
    EXPECT_EQ(QarcOpenContentByName(&h, foreign.c_str(), nullptr, nullptr, nullptr), 8u);
}

TEST_F(QarcReaderTest, FormatOtherThanTwoIsRefused) {
    Bytes bytes = writer_.BuildSingle();
    bytes[4] = 3;
    // Keep the header's CRC right so that the format itself is what fails.
    WORD crc = Crc16Update(bytes.data(), 8, nullptr);
    // The header stores its CRC high byte first: 0x1234 would put 0x12 at byte 8 and 0x34 at byte
    // 9.
    bytes[8] = static_cast<unsigned char>(crc >> 8);
    bytes[9] = static_cast<unsigned char>(crc);
    EXPECT_EQ(ByIndex(Write(bytes), 0).code, 18u);
}

// Every byte outside the contents' data belongs to a field group; changing it must make some
// lookup fail with a format error, and never hand out wrong metadata silently.
TEST_F(QarcReaderTest, EveryChangedFieldByteIsDetected) {
    const Bytes good = writer_.BuildSingle();
    // Marks the bytes of the contents' data. Changing one of them disturbs no lookup, so these are
    // the places where no error is expected.
    std::vector<bool> isData(good.size(), false);
    std::vector<SQarcContentInfo> expected;
    for (DWORD i = 0; i < 4; ++i) {
        auto r = ByIndex(Write(good), i);
        expected.push_back(r.info);
        for (DWORD k = 0; k < r.info.size; ++k) isData[r.info.dataOffset + k] = true;
    }
    // Code 12 is left out on purpose: a damaged archive must not look like one that lacks the
    // name.
    const std::set<UINT> formatErrors = {10, 11, 18, 19};
    const char* names[] = {"zeta.cd3", "sub\\alpha.txt", "empty.bin", "ソース.txt"};
    for (size_t at = 0; at < good.size(); ++at) {
        Bytes bad = good;
        // The mask is not zero, so the byte really changes whatever its value was.
        bad[at] ^= 0x5A;
        const auto arc = Write(bad);
        bool detected = false;
        for (DWORD i = 0; i < 4; ++i) {
            // Both ways of opening are tried for each content, so damage that only one of them
            // meets still counts as detected.
            for (const auto& r : {ByIndex(arc, i), ByName(arc, names[i])}) {
                if (r.code == 0) {  // whatever is found is found right
                    EXPECT_STREQ(r.info.name, expected[i].name) << at;
                    EXPECT_EQ(r.info.size, expected[i].size) << at;
                    EXPECT_EQ(r.info.dataOffset, expected[i].dataOffset) << at;
                    EXPECT_EQ(r.info.value, expected[i].value) << at;
                    continue;
                }
                EXPECT_TRUE(formatErrors.count(r.code)) << "byte " << at << " code " << r.code;
                detected = true;
            }
        }
        // Checks both directions: a changed field byte must be noticed, and a changed data byte
        // must not be reported.
        EXPECT_EQ(detected, !isData[at]) << "byte " << at;
    }
}

// The DATA record of a content with another size and its CRC made right again.
Bytes WithDataSize(Bytes bytes, ULONGLONG dataOffset, DWORD size) {
    // The record lies directly before the data. Its size field is at bytes 24 to 27, low byte
    // first, so 11 becomes 0B 00 00 00.
    BYTE* rec = bytes.data() + dataOffset - kQarcDataRecordSize;
    for (int i = 0; i < 4; ++i) rec[24 + i] = static_cast<BYTE>(size >> (8 * i));
    // The CRC covers the first 28 bytes and with them the size, so it can only be computed after
    // the size is written.
    const WORD crc = Crc16Update(rec, 28, nullptr);
    rec[28] = static_cast<BYTE>(crc >> 8);
    rec[29] = static_cast<BYTE>(crc);
    return bytes;
}

// A size that reaches into the next content's record or past the file is refused even when its
// CRC is right: the reader would hand out the bytes behind the content as its data.
TEST_F(QarcReaderTest, ContentSizeIsBoundedByTheNextContentAndTheFile) {
    const Bytes good = writer_.BuildSingle();
    std::vector<SQarcContentInfo> info;
    for (DWORD i = 0; i < 4; ++i) info.push_back(ByIndex(Write(good), i).info);
    for (DWORD i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ByIndex(Write(WithDataSize(good, info[i].dataOffset, info[i].size + 1)), i).code, 19u);
        EXPECT_EQ(ByIndex(Write(WithDataSize(good, info[i].dataOffset, info[i].size + 1000)), i).code, 19u);
        // The control case: writing the true size back opens normally, so the 19s above come from
        // the size and not from a badly rebuilt record.
        EXPECT_EQ(ByIndex(Write(WithDataSize(good, info[i].dataOffset, info[i].size)), i).code, 0u);
    }
    auto split = writer_.BuildSplit("vol", "dat", 3, 3);
    const auto index = Write(split.index, "split.arc");
    for (DWORD i = 0; i < 3; ++i) {  // the first volume's contents
        // Puts the intact volume back, since the previous pass left a changed one under this name.
        folder_.WriteFile("vol000.dat", split.volumes[0]);
        const auto ok = ByIndex(index, i);
        ASSERT_EQ(ok.code, 0u);
        folder_.WriteFile("vol000.dat", WithDataSize(split.volumes[0], ok.info.dataOffset, ok.info.size + 1));
        EXPECT_EQ(ByIndex(index, i).code, 19u) << i;
    }
}

TEST_F(QarcReaderTest, SplitArchiveReadsFromVolumes) {
    // Three digits in the volume number and three contents per volume: four contents give
    // vol000.dat with contents 0 to 2 and vol001.dat with content 3.
    auto split = writer_.BuildSplit("vol", "dat", 3, 3);
    ASSERT_EQ(split.volumes.size(), 2u);
    const auto index = Write(split.index, "split.arc");
    for (size_t v = 0; v < split.volumes.size(); ++v)
        folder_.WriteFile(CQarcWriter::VolumeName("vol", "dat", 3, static_cast<unsigned>(v)), split.volumes[v]);
    EXPECT_EQ(CQarcWriter::VolumeName("vol", "dat", 3, 1), "vol001.dat");
    auto alpha = ByName(index, "SUB\\alpha.txt");
    ASSERT_EQ(alpha.code, 0u);
    EXPECT_EQ(alpha.data, Text("alpha data"));
    // The reported path is that of the volume holding the data, not that of the index file that
    // was opened.
    EXPECT_EQ(std::string(alpha.info.path), folder_.Win("vol000.dat"));
    auto last = ByIndex(index, 3);  // fourth content: second volume
    ASSERT_EQ(last.code, 0u);
    EXPECT_EQ(last.data, Text("double-byte name"));
    EXPECT_EQ(std::string(last.info.path), folder_.Win("vol001.dat"));
    EXPECT_EQ(ByIndex(index, 2).info.size, 0u);
    std::filesystem::remove(folder_.Host() / "vol001.dat");
    EXPECT_EQ(ByIndex(index, 3).code, 22u);
}

TEST_F(QarcReaderTest, SplitVolumeNamesMustBePlainBoundedFileNames) {
    struct {
        std::string base, ext;
        UINT code;
    } cases[] = {
        {"..\\outside", "dat", 19},
        {"sub/vol", "dat", 19},
        {"C:vol", "dat", 19},
        {"vol", "d\\t", 19},
        {std::string(261, 'v'), "dat", 19},
        {std::string(255, 'v'), "dat", 19},  // fits the field, not a path of 260 bytes
        {"ソ", "", 22},                     // a trail byte 0x5C is no separator: only missing
    };
    for (const auto& c : cases) {
        // Only the index is written, so an accepted name ends in 22 for the missing volume, while
        // 19 means the name itself was refused. With 255 letters, two digits and ".dat" the file
        // name alone has 261 bytes.
        auto split = writer_.BuildSplit(c.base, c.ext, 2, 10);
        EXPECT_EQ(ByIndex(Write(split.index, "split.arc"), 0).code, c.code) << c.base;
    }
}

TEST(QarcErrorToHResult, Table) {
    struct {
        UINT code;
        DWORD hr;
    } cases[] = {{0, 0}, {1, 0x80004005u}, {2, 0x800704C7u}, {4, 0x8007001Eu}, {6, 0x8007006Eu},
                 {8, 0x80070057u}, {11, 0x8007049Cu}, {12, 0x8007049Cu}, {16, 0x80070019u}, {18, 0x8007049Cu},
                 {19, 0x8007000Du}, {20, 0x80070005u}, {21, 0x80070020u}, {23, 0x80070003u}, {24, 0x80004005u},
                 {1000, 0x80004005u}};
    // Compared as DWORD so that the high bit of a failure does not turn into a sign. The last row
    // shows that an unknown code such as 1000 gives E_FAIL.
    for (const auto& c : cases) EXPECT_EQ(static_cast<DWORD>(QarcErrorToHResult(c.code)), c.hr) << c.code;
}

TEST(QarcWriter, RefusesBadNames) {
    CQarcWriter w;
    std::string error;
    EXPECT_TRUE(w.Add("a.txt", {}));
    // Lookups ignore case, so two names that differ only in case could not be told apart and the
    // second is refused.
    EXPECT_FALSE(w.Add("A.TXT", {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(w.Add("", {}));
    // Names may have 1 to 260 bytes; 261 is the first length refused.
    EXPECT_FALSE(w.Add(std::string(261, 'n'), {}));
    EXPECT_TRUE(w.Add(std::string(260, 'n'), {}));
}

}  // namespace
