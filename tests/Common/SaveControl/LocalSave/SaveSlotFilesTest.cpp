// Slots by number: the companion files a save stores and a load restores, the refused slot zero,
// the deletion of the last-used slot, and the auto-save ring.
#include "Common/SaveControl/LocalSave/SaveSlotFiles.h"

#include "Common/SaveControl/LocalSave/AutoSave.h"
#include "Common/SaveControl/LocalSave/LocalSave.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/HResult.h"
#include "Platform/win32/WinMessage.h"
#include "tests/Common/SaveControl/LocalSave/SlotTestWorld.h"

namespace {

// Runs the numbered slot functions on real files in a fresh folder and checks what is left on
// disk, in the shared summary and in the auto-save ring. Ring, summary and message-box queues
// outlive a test, so SetUp resets them once World has its folder and slot names in place. Put and
// Get treat slots as short texts, so a copied companion is known by its words. Real saves take
// their body from World's message hook, and Answer() decides whether that write succeeds.
// Message-box answers are queued before the call that shows the boxes, and the shown boxes are
// taken afterwards.
class SaveSlotFiles : public slottest::World {
protected:
    void SetUp() override {
        World::SetUp();
        AutoSave_ResetRing();
        LocalSave_ResetSummary();
        tqwin::ClearMessageBoxAnswers();
        // Taking the list empties it, so the dropped result leaves later counts with this test's
        // boxes alone.
        tqwin::TakeShownMessageBoxes();
    }
    void TearDown() override {
        AutoSave_ResetRing();
        tqwin::ClearMessageBoxAnswers();
        World::TearDown();
    }
    void Put(DWORD n, const std::string& text) { WriteAll(Slot(n), Bytes(text.begin(), text.end())); }
    // A missing file reads as "-" while an empty one reads as "", so joined results such as "---"
    // prove that three files are absent.
    std::string Get(DWORD n) {
        if (!std::filesystem::exists(Slot(n))) return "-";
        const Bytes b = ReadAll(Slot(n));
        return std::string(b.begin(), b.end());
    }
};

TEST_F(SaveSlotFiles, CompanionNumbers) {
    // The ranges are offsets: 1-50 add 299, 51-53 add 349, 65-114 add 435 and 115-117 add 485.
    // Slot 54 is the exception with 201. Pairs at both ends of a range catch a boundary that is
    // off by one.
    const std::pair<DWORD, DWORD> a[] = {{1, 300}, {50, 349}, {51, 400}, {53, 402}, {65, 500}, {114, 549},
                                         {115, 600}, {117, 602}, {54, 201}, {0, kNoCompanion}, {55, kNoCompanion},
                                         {118, kNoCompanion}};
    for (auto [n, want] : a) EXPECT_EQ(CompanionA(n), want) << n;
    // Companion B is n + 64 for 1 to 53, so its results fall in the 65-117 range that has a
    // companion A of its own.
    const std::pair<DWORD, DWORD> b[] = {{1, 65}, {53, 117}, {54, kNoCompanion}, {0, kNoCompanion}};
    for (auto [n, want] : b) EXPECT_EQ(CompanionB(n), want) << n;
}

TEST_F(SaveSlotFiles, ASaveStoresTheCompanionsAndALoadRestoresThem) {
    Put(54, "extra");
    Put(200, "repair");
    Put(201, "extra repair");
    ASSERT_EQ(SaveSlot_Save(12), S_OK);
    // For slot 12 the targets are 54 to B(12) = 76, 200 to A(12) = 311, and 201 to A(76) = 511.
    SaveSlot_StoreCompanions(12);
    EXPECT_EQ(Get(76), "extra");
    EXPECT_EQ(Get(311), "repair");
    EXPECT_EQ(Get(511), "extra repair");
    // The seven are slot 12, the sources 54, 200 and 201, and the copies 76, 311 and 511.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 7) << "no temporaries";

    // The sources must go first, or the checks below would pass on the old files without a
    // restore.
    std::filesystem::remove(Slot(54));
    std::filesystem::remove(Slot(200));
    std::filesystem::remove(Slot(201));
    ASSERT_EQ(SaveSlot_RestoreCompanion200(12), S_OK);
    ASSERT_EQ(SaveSlot_RestoreCompanion54(12), S_OK);
    // This call takes the companion slot, not the slot loaded: B(12) is 76, and A(76) = 511 is the
    // file copied to 201.
    ASSERT_EQ(SaveSlot_RestoreCompanion201(CompanionB(12)), S_OK);
    EXPECT_EQ(Get(200), "repair");
    EXPECT_EQ(Get(54), "extra");
    EXPECT_EQ(Get(201), "extra repair");
    // A(54) is 201, so the same call copies 201 over 200 here.
    ASSERT_EQ(SaveSlot_RestoreCompanion200(54), S_OK);
    EXPECT_EQ(Get(200), "extra repair") << "loading slot 54 makes 201 the repair slot";

    // Without the sources the companions go.
    for (DWORD n : {54u, 200u, 201u}) std::filesystem::remove(Slot(n));
    SaveSlot_StoreCompanions(12);
    EXPECT_EQ(Get(76) + Get(311) + Get(511), "---");
    Put(200, "repair 2");
    // The same rule on an auto-save slot: A(52) = 401, B(52) = 116 and A(116) = 601. Just 200
    // exists, so one copy appears and two stay absent.
    SaveSlot_StoreCompanions(52);
    EXPECT_EQ(Get(401), "repair 2");
    EXPECT_EQ(Get(116) + Get(601), "--");
    // A copy that cannot be made (its temporary's name is taken by a folder) keeps the old companion.
    Put(311, "old");
    std::filesystem::create_directory(folder_ / (Slot(311).filename().string() + ".new"));
    EXPECT_TRUE(FAILED(SaveSlot_StoreCompanion200(12)));
    EXPECT_EQ(Get(311), "old");
    std::filesystem::remove(folder_ / (Slot(311).filename().string() + ".new"));
    EXPECT_EQ(SaveSlot_StoreCompanion200(54), S_OK) << "54 has a companion A";
    // Slot 54 has no companion B, so there is no target for the copy and the call refuses instead
    // of reporting success.
    EXPECT_EQ(SaveSlot_StoreCompanion54(54), E_INVALIDARG);
    EXPECT_EQ(SaveSlot_RestoreCompanion54(60), E_INVALIDARG);
}

TEST_F(SaveSlotFiles, SlotZeroIsRefusedAndTheLoadedSummaryContinues) {
    EXPECT_EQ(SaveSlot_Write(0, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(SaveSlot_Save(0), E_INVALIDARG);
    EXPECT_EQ(SaveSlot_ReadSummary(0), E_INVALIDARG);
    // The refusal comes before a file is created, so the folder is still empty.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 0);

    LocalSaveSummary().playTime = 5000;
    LocalSaveSummary().clearCount = 3;
    ASSERT_EQ(SaveSlot_Save(5), S_OK);
    EXPECT_NE(LocalSaveSummary().saveTime.dwHighDateTime, 0u) << "stamped";
    // Clearing the live summary means the values checked below can come from the file alone.
    LocalSave_ResetSummary();
    ASSERT_EQ(SaveSlot_ReadSummary(5), S_OK);
    EXPECT_EQ(LocalSaveSummary().playTime, 5000u);
    EXPECT_EQ(LocalSaveSummary().clearCount, 3u);
    EXPECT_EQ(SaveSlot_Verify(5), S_OK);
    CRWFile body;
    EXPECT_EQ(SaveSlot_Read(5, &body), S_OK);
    // After SaveSlot_Read the file stands at the start of the body, so the first four bytes are
    // the ones the hook wrote.
    BYTE tag[4];
    ASSERT_EQ(body.Read(tag, 4), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tag), 4), "BODY");
}

TEST_F(SaveSlotFiles, DeletingTheLastUsedSlotForgetsIt) {
    Put(7, "x");
    // The setting counts from zero, so 6 stands for slot 7; -1 means that no slot is remembered.
    g_GameSystemInf.SetLastSaveSlot(6);
    EXPECT_TRUE(SaveSlot_Delete(7));
    EXPECT_EQ(g_GameSystemInf.GetLastSaveSlot(), -1);
    EXPECT_FALSE(SaveSlot_Delete(7));
    EXPECT_FALSE(SaveSlot_Delete(0));
}

TEST_F(SaveSlotFiles, AFailedSaveAsksAgainUntilThePlayerGivesUp) {
    // Yes to the first box causes a second attempt and No to the second ends the loop: two boxes,
    // two body requests, and the last failure as the result.
    tqwin::PushMessageBoxAnswer(IDYES);
    tqwin::PushMessageBoxAnswer(IDNO);
    slottest::Answer().result = E_ACCESSDENIED;
    EXPECT_EQ(SaveSlot_SaveWithRetry(3), E_ACCESSDENIED);
    const auto boxes = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(slottest::Answer().requests, 2);
    EXPECT_NE(boxes[1].text.find("hr=0x80070005, ix=3\n保存先ファイルのアクセス権がありません。"), std::string::npos)
        << boxes[1].text;
    // A failed body write must not leave a partial slot behind.
    EXPECT_FALSE(std::filesystem::exists(Slot(3)));
}

// Lists the ring newest first; an entry not yet used has slot 0.
std::vector<DWORD> RingSlots() {
    std::vector<DWORD> out;
    for (DWORD i = 0; i < 3; ++i) {
        SAutoSaveEntry e;
        EXPECT_EQ(AutoSave_GetEntry(i, &e), S_OK);
        out.push_back(e.slot);
    }
    return out;
}

TEST_F(SaveSlotFiles, TheAutoSaveRingKeepsTheNewestThree) {
    ASSERT_EQ(AutoSave_Write(kAutoSaveChoice), S_OK);
    EXPECT_EQ(AutoSave_Count(), 1u);
    EXPECT_EQ(RingSlots(), (std::vector<DWORD>{51, 0, 0}));
    ASSERT_EQ(AutoSave_Write(kAutoSaveStart), S_OK);
    ASSERT_EQ(AutoSave_Write(kAutoSaveChoice), S_OK);
    // The ordinal counts back within one situation, not over the ring: the choice save in 53 is
    // the newest of its kind (1), the one in 51 is the second (2), and the start save in 52 is the
    // newest start (1).
    struct SWant {
        DWORD slot, situation, ordinal;
    } want[] = {{53, 1, 1}, {52, 0, 1}, {51, 1, 2}};
    for (DWORD i = 0; i < 3; ++i) {
        SAutoSaveEntry e;
        ASSERT_EQ(AutoSave_GetEntry(i, &e), S_OK);
        EXPECT_EQ(e.slot, want[i].slot);
        EXPECT_EQ(e.situation, want[i].situation);
        EXPECT_EQ(e.ordinal, want[i].ordinal);
    }
    Put(54, "extra");
    // The fourth save goes round to 51, the oldest slot. B(51) is 115, which is where the copy of
    // 54 has to appear.
    ASSERT_EQ(AutoSave_Write(kAutoSaveChoice), S_OK);
    EXPECT_EQ(RingSlots(), (std::vector<DWORD>{51, 53, 52}));
    EXPECT_EQ(Get(115), "extra") << "the companions of the slot saved";
    EXPECT_EQ(AutoSave_Write(3), E_INVALIDARG);
    EXPECT_EQ(RingSlots(), (std::vector<DWORD>{51, 53, 52})) << "unchanged";
    SAutoSaveEntry e;
    EXPECT_EQ(AutoSave_GetEntry(3, &e), E_INVALIDARG);
    // Four saves went through; the refused situation 3 never asked for a body.
    EXPECT_EQ(slottest::Answer().requests, 4);
}

TEST_F(SaveSlotFiles, AFailedAutoSaveLeavesTheRingAndIsShownOnce) {
    tqwin::PushMessageBoxAnswer(IDNO);
    slottest::Answer().result = E_FAIL;
    // The caller gets S_OK although the write failed; the failure shows in the boxes and in a ring
    // that stays empty.
    EXPECT_EQ(AutoSave(kAutoSaveStart), S_OK);
    const auto boxes = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u) << "the retry box, then the error box";
    EXPECT_NE(boxes[1].text.find("[0x80004005]"), std::string::npos) << boxes[1].text;
    EXPECT_EQ(AutoSave_Count(), 0u);
    EXPECT_STREQ(AutoSave_SituationName(1), "選択");
    EXPECT_STREQ(AutoSave_SituationName(7), "<invalid>");
}

}  // namespace
