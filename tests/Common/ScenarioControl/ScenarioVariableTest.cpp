/*
 * Checks scenario variables from definition file to saved bank. BuildVariableDefs turns a list of
 * names and numbers into file bytes, ReadDefs parses them into a CVeskVariableDataBase, and
 * BuildScenarioBanks turns that set into a global and a local bank. Numbers from 0x8000 up belong
 * to the local bank, with the index counted from there. The two banks are shared state reached
 * through free functions, so the Banks fixture ends the scenario system after its tests. Saved
 * values go back by name into a bank built beforehand from definitions.
 */
#include "Common/ScenarioControl/ScenarioVariable.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "Common/ScenarioControl/GlobalVariableBank.h"
#include "tools/cd3/VariableDefsWriter.h"

namespace {

using tq::cd3::BuildVariableDefs;
using tq::cd3::VariableDef;
// Expected for damaged or oversized definitions and for a save that does not fit the bank. A
// repeated name and a number out of range have codes of their own.
constexpr HRESULT kBadData = static_cast<HRESULT>(0x8007049Cu);

HRESULT ReadDefs(const std::vector<std::uint8_t>& bytes, CVeskVariableDataBase& set) {
    tq::scn::CMemoryStream in(bytes);
    return ReadScenarioVariableDefs(&in, &set);
}

// Definitions named prefix0, prefix1, ... numbered from first.
std::vector<VariableDef> Numbered(const char* prefix, int n, int first = 0) {
    // The buffer holds 15 characters and the terminator, and snprintf cuts anything longer.
    // Numbered("v", 321) gives v0 to v320 with the numbers 0 to 320.
    std::vector<VariableDef> defs;
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%s%d", prefix, i);
        defs.push_back({name, static_cast<std::uint16_t>(first + i)});
    }
    return defs;
}
std::vector<VariableDef> ManyGlobals(int n) { return Numbered("g", n); }

TEST(VariableDefs, LimitsOfTheFile) {
    CVeskVariableDataBase set;
    const std::vector<VariableDef> many = Numbered("v", 321);
    // The iterator pair leaves out just the last of the 321 definitions, which pins the limit at
    // exactly 320.
    EXPECT_EQ(ReadDefs(BuildVariableDefs({many.begin(), many.begin() + 320}), set), S_OK);
    EXPECT_EQ(set.Size(), 320u);
    EXPECT_EQ(ReadDefs(BuildVariableDefs(many), set), kBadData);
    EXPECT_EQ(ReadDefs(BuildVariableDefs({{std::string(64, 'n'), 1}}), set), S_OK);
    EXPECT_EQ(ReadDefs(BuildVariableDefs({{std::string(65, 'n'), 1}}), set), kBadData);
    EXPECT_EQ(ReadDefs(BuildVariableDefs({{"twice", 1}, {"twice", 2}}), set), static_cast<HRESULT>(0x80071392u));
}

TEST(VariableDefs, DamageIsDetected) {
    const auto good = BuildVariableDefs({{"rv", 0}, {"x", 0x8000}});
    CVeskVariableDataBase set;
    ASSERT_EQ(ReadDefs(good, set), S_OK);
    ASSERT_NE(set.Find("x"), nullptr);
    EXPECT_EQ(set.Find("x")->number, 0x8000);
    const std::size_t flips[] = {0, 4, 20, 33, good.size() - 1};
    for (std::size_t at : flips) {
        // A fresh copy per position keeps the damage to a single bit, so one check cannot hide
        // behind another.
        auto bad = good;
        bad[at] ^= 0x04;
        EXPECT_EQ(ReadDefs(bad, set), kBadData) << at;
    }
    auto cut = good;
    cut.resize(cut.size() - 1);
    // For a missing last byte the test asks for some failure code, not a particular one.
    EXPECT_LT(ReadDefs(cut, set), 0);
}

class Banks : public ::testing::Test {
protected:
    HRESULT Build(const std::vector<VariableDef>& defs) {
        CVeskVariableDataBase set;
        const HRESULT hr = ReadDefs(BuildVariableDefs(defs), set);
        // A parse error is returned as it is and no bank is built, so a test sees which of the two
        // stages refused.
        return FAILED(hr) ? hr : BuildScenarioBanks(set);
    }
    void TearDown() override { EndScenarioSystem(); }
};

TEST_F(Banks, BuildsBothBanksAndFindsLocalFirst) {
    ASSERT_EQ(Build({{"rv", 0x8000}, {"g", 3}, {"same", 1}, {"same2", 0x8005}}), S_OK);
    EXPECT_EQ(GlobalSave_Variables().Count(), 20u);
    EXPECT_EQ(LocalScenarioVariables().Count(), 300u);
    EXPECT_EQ(FindScenarioVariable("rv"), LocalScenarioVariables().Values());
    // Number 3 is below 0x8000 and lands in the global bank at index 3, while 0x8005 lands in the
    // local bank at index 5.
    EXPECT_EQ(FindScenarioVariable("g"), GlobalSave_Variables().Values() + 3);
    EXPECT_EQ(FindScenarioVariable("same2"), LocalScenarioVariables().Values() + 5);
    EXPECT_EQ(FindScenarioVariable("none"), nullptr);
    EXPECT_EQ(LocalScenarioVariables().GetByIndex(300), nullptr);
}

TEST_F(Banks, StartUpLimits) {
    // Too many globals and a number beyond its bank are told apart: 21 definitions give E_FAIL,
    // one definition numbered 25 gives E_INVALIDARG. 0x8000 + 300 is local index 300, one past the
    // last.
    EXPECT_EQ(Build(ManyGlobals(21)), E_FAIL);
    EXPECT_EQ(Build({{"far", 25}}), E_INVALIDARG);
    EXPECT_EQ(Build({{"far", 0x8000 + 300}}), E_INVALIDARG);
    EXPECT_EQ(Build(ManyGlobals(20)), S_OK);
}

TEST_F(Banks, SvarRoundTripsIntoAFreshBank) {
    ASSERT_EQ(Build({{"a", 0x8000}, {"b", 0x8001}, {"c", 0x8002}}), S_OK);
    CScenarioVariable& bank = LocalScenarioVariables();
    *bank.Find("a") = -7;
    *bank.Find("c") = 0x12345678;
    tq::scn::CMemoryStream saved;
    DWORD written = 0;
    ASSERT_EQ(bank.Save(saved, &written), S_OK);
    EXPECT_EQ(written, saved.Bytes().size());
    EXPECT_EQ(std::string(saved.Bytes().begin(), saved.Bytes().begin() + 4), "SVAR");

    // Building again with the same names sets the values back to 0, so what is found after Load
    // must come from the stream. The bank is fetched anew from here on instead of through the
    // earlier reference.
    ASSERT_EQ(Build({{"a", 0x8000}, {"b", 0x8001}, {"c", 0x8002}}), S_OK);
    EXPECT_EQ(*LocalScenarioVariables().Find("a"), 0);
    saved.Rewind();
    DWORD read = 0;
    ASSERT_EQ(LocalScenarioVariables().Load(saved, &read), S_OK);
    EXPECT_EQ(read, written);
    EXPECT_EQ(*LocalScenarioVariables().Find("a"), -7);
    EXPECT_EQ(*LocalScenarioVariables().Find("c"), 0x12345678);

    // A flipped byte anywhere in the covered part, or a name the bank lacks, is refused.
    for (std::size_t at : {std::size_t{12}, std::size_t{13}, saved.Bytes().size() - 1}) {
        auto bad = saved.Bytes();
        bad[at] ^= 0x01;
        tq::scn::CMemoryStream in(bad);
        EXPECT_EQ(LocalScenarioVariables().Load(in), kBadData) << at;
    }
    // The save still carries "c", which this smaller bank does not have.
    ASSERT_EQ(Build({{"a", 0x8000}, {"b", 0x8001}}), S_OK);
    saved.Rewind();
    EXPECT_EQ(LocalScenarioVariables().Load(saved), kBadData);
}

TEST(ScenarioVariableBank, SavingWithoutNames) {
    CScenarioVariable bank;
    tq::scn::CMemoryStream out;
    // A bank without cells and a bank with cells but no names fail with different codes, and
    // neither attempt writes a byte.
    EXPECT_EQ(bank.Save(out), static_cast<HRESULT>(0x80040203u));
    ASSERT_EQ(bank.Allocate(4), S_OK);
    EXPECT_EQ(bank.Save(out), static_cast<HRESULT>(0x8007000Du));
    EXPECT_TRUE(out.Bytes().empty());
    EXPECT_EQ(bank.Allocate(0), E_INVALIDARG);
    // The refused Allocate(0) leaves the four cells in place: index 4 is out of range, 3 is
    // accepted. A second "x" fails even at a free index.
    EXPECT_EQ(bank.Register("x", 4), E_INVALIDARG);
    EXPECT_EQ(bank.Register("x", 3), S_OK);
    EXPECT_EQ(bank.Register("x", 2), E_FAIL);
}

}  // namespace
