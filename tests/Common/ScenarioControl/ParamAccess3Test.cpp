#include "Common/ScenarioControl/ParamAccess3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/ScenarioControl/TableFileFormat.h"
#include "tools/cd3/TableFileWriter.h"

namespace {

using namespace tq::cdformat;
using tq::cd3::TableFileWriter;
constexpr HRESULT kBadData = static_cast<HRESULT>(0x8007049Cu);

// A command unit followed by its arguments, loaded and bound to an accessor with small banks.
class ParamFixture : public ::testing::Test {
protected:
    void Load(TableFileWriter& w) {
        ASSERT_EQ(file.LoadFromMemory(w.Build()), S_OK);
        access.Bind(&file, nullptr);
        access.SetVariableBanks(global, 4, 0x8000, local, 3);
    }
    std::uint32_t Str(TableFileWriter& w, const std::string& s) { return w.AddData(tq::cd3::ScrambleScriptString(s)); }

    CCdReader3Factor file;
    CParamAccess3 access;
    LONG global[4] = {10, 11, 12, 13};
    LONG local[3] = {20, 21, 22};
};

TEST_F(ParamFixture, DecodesEveryArgumentKind) {
    TableFileWriter w;
    w.AddUnit(99, 9, 0);
    w.AddUnit(kArgPair, 7, 0xABCD0005u);
    w.AddUnit(kArgRecord, 0, w.AddData32(0x11223344u));
    w.AddUnit(kArgInt, 0, static_cast<std::uint32_t>(-5));
    const std::uint32_t abc = Str(w, "abc");
    w.AddUnit(kArgString, 3, abc);
    w.AddUnit(kArgString, 0, kNoData);
    w.AddUnit(kArgVariable, 0x8000, 0);  // the split itself: local[0]
    w.AddUnit(kArgVariable, 3, 0);       // just below the bank end: global[3]
    w.AddUnit(kArgCell, 0, 77);
    w.AddUnit(40000, 0, 0);  // not an argument kind
    Load(w);
    CParamCtrl3 ctrl(access);
    ASSERT_EQ(ctrl.Setup(access.GetHeaderWord(1)), S_OK);
    ASSERT_EQ(ctrl.Count(), 9u);
    EXPECT_EQ(access.GetOffset(), 72u);  // on the last argument unit
    EXPECT_EQ(access.Cursor().ReadPointer(), file.GetDataStart() + abc + 3);  // behind the last text read
    const SParamValue* pair = ctrl.List()->At(0);
    EXPECT_EQ(pair->type, kParamPair);
    EXPECT_EQ(pair->address[0] | pair->address[1] << 8, 7);
    EXPECT_EQ(pair->address[2] | pair->address[3] << 8, 5);
    EXPECT_EQ(ctrl.GetType(1), kParamRecord);
    EXPECT_EQ(ctrl.List()->At(1)->address, file.GetDataStart());
    EXPECT_EQ(ctrl.GetInt(2), -5);
    EXPECT_STREQ(ctrl.GetString(3), "abc");
    EXPECT_STREQ(ctrl.GetString(4), "");
    EXPECT_EQ(ctrl.GetInt(5), 20);
    EXPECT_EQ(ctrl.GetInt(6), 13);
    EXPECT_EQ(ctrl.GetType(8), kParamNone);
    EXPECT_EQ(ctrl.GetInt(8), 0);
    EXPECT_EQ(ctrl.GetString(2), nullptr);

    // Cells: a constant has none, a cell argument writes into itself, a variable into its bank.
    EXPECT_EQ(ctrl.GetVariableRef(2), nullptr);
    LONG* cell = ctrl.GetVariableRef(7);
    ASSERT_NE(cell, nullptr);
    *cell = 5;
    EXPECT_EQ(ctrl.GetInt(7), 5);
    *ctrl.GetVariableRef(5) = 99;
    EXPECT_EQ(local[0], 99);
    EXPECT_EQ(ctrl.GetVariableRef(100), nullptr);
}

// The arithmetic commands' straight read of a variable and a value gives what the decoded list
// gives (cell, value, cursor, read pointer) for the kinds it takes, and leaves everything as it was
// for every other kind, a list running past the code block and a bound companion.
TEST_F(ParamFixture, CellAndValueReadFromTheUnitsAgreeWithTheDecodedList) {
    struct Unit { const char* what; std::uint16_t tag, word; std::uint32_t value; };
    const Unit units[] = {
        {"global var", kArgVariable, 2, 0},     {"local var", kArgVariable, 0x8001, 0},
        {"past global", kArgVariable, 4, 0},    {"past local", kArgVariable, 0x8003, 0},
        {"int", kArgInt, 0, 0xFFFFFFFBu},       {"cell", kArgCell, 0, 77},
        {"string", kArgString, 2, 0},           {"frame ref", kArgFrameRef, 0, 0},
        {"frame copy", kArgFrameCopy, 0, 0},    {"pair", kArgPair, 7, 5},
        {"record", kArgRecord, 0, 0},           {"unknown", 40000, 1, 2},
    };
    const auto simple = [](const Unit& u) { return u.tag == kArgVariable || u.tag == kArgInt; };
    for (const Unit& first : units)
        for (const Unit& second : units)
            for (const int layout : {0, 1, 2}) {  // both units, only the first one, a companion bound
                const std::string what = std::string(first.what) + ", " + second.what + ", layout " +
                                         std::to_string(layout);
                TableFileWriter w;
                const std::uint32_t text = Str(w, "ab");
                w.AddUnit(10, 2, 0);
                for (const Unit* u : {&first, &second}) {
                    if (u == &second && layout == 1) break;
                    w.AddUnit(u->tag, u->word, u->tag == kArgString || u->tag == kArgRecord ? text : u->value);
                }
                Load(w);
                if (layout == 2) access.Bind(&file, &file);
                local[1] = 21;

                CParamCtrl3 args(access);
                const HRESULT hr = args.Setup(2);
                const DWORD decodedOffset = access.GetOffset();
                const BYTE* decodedRead = access.Cursor().ReadPointer();
                LONG* decodedCell = args.GetVariableRef(0);
                const LONG decodedValue = args.GetInt(1);
                args.Free();

                access.Seek(0);
                access.Cursor().SetReadPointer(file.GetDataStart());
                LONG* cell = nullptr;
                LONG value = 12345;
                const bool read = access.ReadCellAndValue(&cell, &value);
                EXPECT_EQ(read, layout == 0 && first.tag == kArgVariable && simple(second)) << what;
                if (read) {
                    EXPECT_EQ(hr, S_OK) << what;
                    EXPECT_EQ(cell, decodedCell) << what;
                    EXPECT_EQ(value, decodedValue) << what;
                    EXPECT_EQ(access.GetOffset(), decodedOffset) << what;
                    EXPECT_EQ(access.Cursor().ReadPointer(), decodedRead) << what;
                } else {
                    EXPECT_EQ(access.GetOffset(), 0u) << what;
                    EXPECT_EQ(access.Cursor().ReadPointer(), file.GetDataStart()) << what;
                    EXPECT_EQ(cell, nullptr) << what;
                    EXPECT_EQ(value, 12345) << what;
                }
            }
}

// A goto's label read straight from its units gives the decoded text (cut at a NUL as the command
// reads it), the cursor and the read pointer Setup leaves; any other kinds, a text outside the data
// block, an empty or a long one, a list running past the code block or a companion leave everything.
TEST_F(ParamFixture, ShortLabelReadFromTheUnitsAgreesWithTheDecodedList) {
    // Layouts: 0 both units, 1 only the first, 2 a companion bound, 3 the text's offset past the data
    // block, 4 its length past it, 5 no data.
    struct Case {
        const char* what;
        std::uint16_t firstTag;
        std::string text;
        std::uint16_t secondTag;
        int layout;
        bool read;
    };
    const std::string longest(127, 'x');
    const std::string nul("ab\0cd", 5);
    const Case cases[] = {
        {"label, number", kArgString, "start", kArgInt, 0, true},
        {"one byte", kArgString, "s", kArgInt, 0, true},
        {"127 bytes", kArgString, longest, kArgInt, 0, true},
        {"128 bytes", kArgString, longest + "y", kArgInt, 0, false},
        {"a NUL inside", kArgString, nul, kArgInt, 0, true},
        {"empty", kArgString, "", kArgInt, 0, false},
        {"past the data block", kArgString, "start", kArgInt, 3, false},
        {"length past the data block", kArgString, "start", kArgInt, 4, false},
        {"no data", kArgString, "start", kArgInt, 5, false},
        {"a file", kArgString, "start", kArgString, 0, false},
        {"a variable for the file", kArgString, "start", kArgVariable, 0, false},
        {"a record for the file", kArgString, "start", kArgRecord, 0, false},
        {"a frame copy for the file", kArgString, "start", kArgFrameCopy, 0, false},
        {"a number for the label", kArgInt, "start", kArgInt, 0, false},
        {"a frame copy for the label", kArgFrameCopy, "start", kArgInt, 0, false},
        {"only the label", kArgString, "start", kArgInt, 1, false},
        {"a companion", kArgString, "start", kArgInt, 2, false},
    };
    for (const Case& c : cases) {
        TableFileWriter w;
        w.AddData("pad");
        const std::uint32_t at = Str(w, c.text);
        const std::uint32_t dataSize = at + static_cast<std::uint32_t>(c.text.size());
        const std::uint32_t value = c.layout == 3 ? dataSize + 1 : c.layout == 5 ? kNoData : at;
        const std::uint16_t length = static_cast<std::uint16_t>(c.text.size() + (c.layout == 4 ? 1 : 0));
        w.AddUnit(13, 2, 0);
        w.AddUnit(c.firstTag, c.firstTag == kArgString ? length : 0, c.firstTag == kArgString ? value : 0);
        if (c.layout != 1) w.AddUnit(c.secondTag, c.secondTag == kArgString ? 2 : 0, c.secondTag == kArgInt ? 0 : at);
        Load(w);
        if (c.layout == 2) access.Bind(&file, &file);

        CParamCtrl3 args(access);
        const HRESULT hr = args.Setup(2);
        const DWORD decodedOffset = access.GetOffset();
        const BYTE* decodedRead = access.Cursor().ReadPointer();
        const std::string decoded = args.GetString(0) ? args.GetString(0) : "(none)";
        const bool noFile = args.GetType(1) != kParamString;
        args.Free();

        access.Seek(0);
        access.Cursor().SetReadPointer(file.GetDataStart());
        char label[CParamAccess3::kMaxShortLabel];
        std::memset(label, '?', sizeof label);
        const bool read = access.ReadShortLabel(label);
        EXPECT_EQ(read, c.read) << c.what;
        if (read) {
            EXPECT_EQ(hr, S_OK) << c.what;
            EXPECT_TRUE(noFile) << c.what;
            EXPECT_EQ(std::string(label), decoded) << c.what;
            EXPECT_EQ(access.GetOffset(), decodedOffset) << c.what;
            EXPECT_EQ(access.Cursor().ReadPointer(), decodedRead) << c.what;
        } else {
            EXPECT_EQ(access.GetOffset(), 0u) << c.what;
            EXPECT_EQ(access.Cursor().ReadPointer(), file.GetDataStart()) << c.what;
        }
    }
}

TEST_F(ParamFixture, VariableIndicesOutsideTheirBankHaveNoCell) {
    TableFileWriter w;
    w.AddUnit(99, 3, 0);
    w.AddUnit(kArgVariable, 4, 0);       // global bank holds 4
    w.AddUnit(kArgVariable, 0x8003, 0);  // local bank holds 3
    w.AddUnit(kArgVariable, 0xFFFF, 0);
    Load(w);
    CParamCtrl3 ctrl(access);
    ASSERT_EQ(ctrl.Setup(3), S_OK);
    for (DWORD i = 0; i < 3; ++i) {
        EXPECT_EQ(ctrl.GetVariableRef(i), nullptr) << i;
        EXPECT_EQ(ctrl.GetInt(i), 0) << i;
    }
}

TEST_F(ParamFixture, StringOutsideTheDataBlockIsRefused) {
    TableFileWriter w;
    w.AddUnit(99, 1, 0);
    w.AddUnit(kArgString, 10, w.AddData("abc"));
    Load(w);
    ParamList list;
    EXPECT_EQ(access.ParamSetup(list, 1), kBadData);
    EXPECT_EQ(list, nullptr);
}

TEST_F(ParamFixture, FrameReferencesResolveOutwards) {
    // Frame 1 (older): {int 1, var global[2]}. Frame 0 (newest): {frame ref 1, frame ref 0 -> int, int}.
    TableFileWriter w;
    w.AddUnit(12, 2, 0);
    w.AddUnit(kArgInt, 0, 1);
    w.AddUnit(kArgVariable, 2, 0);
    w.AddUnit(12, 3, 0);
    w.AddUnit(kArgFrameRef, 0, 1);
    w.AddUnit(kArgFrameRef, 0, 0);
    w.AddUnit(kArgString, 2, Str(w, "hi"));
    w.AddUnit(99, 4, 0);
    w.AddUnit(kArgFrameRef, 0, 0);  // -> frame0[0] = ref 1 -> frame1[1] = global[2]
    w.AddUnit(kArgFrameRef, 0, 1);  // -> frame0[1] = ref 0 -> frame1[0] = constant: no cell
    w.AddUnit(kArgFrameCopy, 0, 2);  // copy of frame0[2]
    w.AddUnit(kArgFrameRef, 0, 9);   // no such argument
    Load(w);
    ASSERT_EQ(access.PushFrame(), S_OK);
    access.Advance();
    ASSERT_EQ(access.GetOpcode(), 12);
    ASSERT_EQ(access.PushFrame(), S_OK);
    EXPECT_EQ(access.FrameCount(), 2u);
    EXPECT_EQ(access.GetFrameArgType(2), kParamString);
    EXPECT_STREQ(access.GetFrameArgString(2), "hi");
    EXPECT_EQ(access.GetFrameArgValue(0), 1);
    access.Advance();
    CParamCtrl3 ctrl(access);
    ASSERT_EQ(ctrl.Setup(4), S_OK);
    EXPECT_EQ(ctrl.GetInt(0), 12);
    *ctrl.GetVariableRef(0) = -1;
    EXPECT_EQ(global[2], -1);
    EXPECT_EQ(ctrl.GetVariableRef(1), nullptr);
    EXPECT_EQ(ctrl.GetInt(1), 0);  // the cell is missing: never read through
    EXPECT_STREQ(ctrl.GetString(2), "hi");
    EXPECT_EQ(ctrl.GetVariableRef(3), nullptr);

    access.PopFrame();
    EXPECT_EQ(access.FrameCount(), 1u);
    access.PopFrame();
    access.PopFrame();  // empty: nothing happens
    EXPECT_EQ(access.FrameCount(), 0u);
}

// Frame records point into the bound file's block: binding another file drops them, even when the
// new file sits in the same object (or at a freed one's address).
TEST_F(ParamFixture, FrameRecordsAreDroppedWhenAnotherFileIsBound) {
    TableFileWriter w;
    w.AddUnit(12, 1, 0);
    w.AddUnit(kArgRecord, 0, w.AddData32(0x11223344u));
    Load(w);
    ASSERT_EQ(access.PushFrame(), S_OK);
    EXPECT_EQ(access.GetFrameArgAddress(0), file.GetDataStart());
    access.Bind(&file, nullptr);  // the same load again: kept
    EXPECT_EQ(access.GetFrameArgAddress(0), file.GetDataStart());
    ASSERT_EQ(file.LoadFromMemory(w.Build()), S_OK);
    access.Bind(&file, nullptr);
    EXPECT_EQ(access.GetFrameArgType(0), kParamRecord);
    EXPECT_EQ(access.GetFrameArgAddress(0), nullptr);
}

TEST_F(ParamFixture, FrameCopyWithoutAFrameIsAnEmptyString) {
    TableFileWriter w;
    w.AddUnit(99, 1, 0);
    w.AddUnit(kArgFrameCopy, 0, 0);
    Load(w);
    CParamCtrl3 ctrl(access);
    ASSERT_EQ(ctrl.Setup(1), S_OK);
    EXPECT_STREQ(ctrl.GetString(0), "");
}

TEST_F(ParamFixture, SavedStackRoundTripsAndDamageIsDetected) {
    TableFileWriter w;
    w.AddUnit(12, 6, 0);
    w.AddUnit(kArgString, 3, Str(w, "sub"));
    w.AddUnit(kArgInt, 0, 0xFFFFFFFFu);
    w.AddUnit(kArgVariable, 0x8001, 0);
    w.AddUnit(kArgFrameRef, 0, 4);
    w.AddUnit(kArgCell, 0, 42);
    w.AddUnit(kArgRecord, 0, w.AddData32(1));
    Load(w);
    ASSERT_EQ(access.PushFrame(), S_OK);
    tq::scn::CMemoryStream saved;
    ASSERT_EQ(access.WriteSavedata(saved), S_OK);
    // 4 + 4 + (4+4+3) + (4+4) * 4 + 4 (record: type only) + 2 CRC
    EXPECT_EQ(saved.Bytes().size(), 4u + 4 + 11 + 32 + 4 + 2);

    CParamAccess3 other;
    saved.Rewind();
    ASSERT_EQ(other.ReadSavedata(saved), S_OK);
    ASSERT_EQ(other.FrameCount(), 1u);
    const SParamStackFactor* f = other.Frame(0);
    ASSERT_EQ(f->Count(), 6u);
    EXPECT_EQ(f->At(0)->text, "sub");
    EXPECT_EQ(f->At(1)->value, -1);
    EXPECT_EQ(f->At(2)->type, kParamVariable);
    EXPECT_EQ(f->At(2)->value, 0x8001);
    EXPECT_EQ(f->At(3)->type, kParamFrameRef);
    EXPECT_EQ(f->At(4)->value, 42);
    EXPECT_EQ(f->At(5)->type, kParamRecord);
    EXPECT_EQ(f->At(5)->address, nullptr);

    struct Damage { const char* what; std::size_t cut; int flip; };
    const Damage cases[] = {{"last crc byte", 0, 1}, {"ends early", 5, -1}, {"type byte", 0, 12}};
    for (const Damage& d : cases) {
        std::vector<BYTE> bytes = saved.Bytes();
        if (d.cut) bytes.resize(bytes.size() - d.cut);
        if (d.flip == 1) bytes.back() ^= 1;
        if (d.flip > 1) bytes[d.flip] ^= 0x40;
        tq::scn::CMemoryStream in(bytes);
        CParamAccess3 fresh;
        EXPECT_EQ(fresh.ReadSavedata(in), kBadData) << d.what;
    }
}

TEST_F(ParamFixture, EmptyStackSavesAsCountAndCrc) {
    tq::scn::CMemoryStream saved;
    ASSERT_EQ(access.WriteSavedata(saved), S_OK);
    EXPECT_EQ(saved.Bytes().size(), 6u);
    saved.Rewind();
    CParamAccess3 other;
    EXPECT_EQ(other.ReadSavedata(saved), S_OK);
    EXPECT_EQ(other.FrameCount(), 0u);
}

}  // namespace
