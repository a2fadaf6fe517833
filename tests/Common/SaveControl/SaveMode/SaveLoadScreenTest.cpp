// The save and load screen on the sample's layout and pictures, over slots written by the slot
// writer into a fresh save folder; driven by synthetic input and a fake frame clock.
#include "Common/SaveControl/SaveMode/SaveLoadScreen.h"

#include <windlg.h>

#include <filesystem>

#include "Common/DirectGraphics/Surface.h"
#include "Common/SaveControl/LocalSave/LocalSave.h"
#include "Common/SaveControl/LocalSave/SaveSlotFiles.h"
#include "Common/SaveControl/SaveFolder.h"
#include "Common/SaveControl/SaveMode/SaveModeLayout.h"
#include "Common/SaveControl/SaveMode/SaveThumbnail.h"
#include "Common/SaveControl/SaveSlots.h"
#include "Common/UserInterface/MessageDialog.h"
#include "Common/UserInterface/QueryDialog.h"
#include "Lib/app/Datapath.h"
#include "Lib/app/FileObject.h"
#include "Lib/dx/SurfacePng.h"
#include "tests/Common/SaveControl/FileBytes.h"
#include "tests/Common/UserInterface/DialogWorld.h"

namespace {

using dialogtest::DialogWorld;

// Plays the save and load screen frame by frame with synthetic clicks and keys, then checks its
// work area, the stored settings, the slot files and the boxes shown. MakeSlot writes real slots,
// whose body comes from the hook below. OpenLoad and OpenSave return once the screen accepts a
// selection; a test then clicks, steps frames until a question or message appears, answers it, and
// waits for the interrupt to end. Rows, result_ and the stored positions count from zero, while
// slot files and the numbers shown to the player count from one.
HRESULT WriteBody(CTaskInfo*, DWORD code, LPARAM parameter) {
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    if (code != kTaskMsgResult || !block || block->sender || block->code != 0) return S_OK;
    static const char body[] = "BODY";
    return reinterpret_cast<IRWFile*>(block->argument)->Write(body, 4);
}

class SaveLoadScreenTest : public DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        LoadDialogs();
        // The paging test presses Page Up and Page Down, so both keys need a binding before the
        // screen opens.
        MainInput().Assign(0x400, 0, static_cast<BYTE>(VK_PRIOR));
        MainInput().Assign(0x800, 0, static_cast<BYTE>(VK_NEXT));
        const std::filesystem::path hd = TQ_DATA_DIR;
        // The screen reads its layout and pictures from the data folder of the test, so the built
        // sample files are copied there; an unbuilt sample stops the test here with its name.
        for (const char* name : {"SaveMode.rcinfo.cd3", "Save.4ag", "Load.4ag"}) {
            const auto bytes = dialogtest::ReadFile(hd / "wnd" / name);
            ASSERT_FALSE(bytes.empty()) << "sample data not built: " << name;
            data_.Write("wnd.arc", name, bytes);
        }
        // The process in the name: other checkouts on the machine run the same tests at once.
        folder_ = FreshTestFolder(("saveload-" + std::to_string(GetCurrentProcessId()) + "-").c_str());
        SetSaveFolder((tqwin::ToWindowsPath(folder_.string()) + "\\").c_str());
        char a[MAX_PATH], q[MAX_PATH];
        BuildSaveSlotPatterns("tq5830", a, q);
        SaveSlot_SetNamePatterns(a, q);
        controller_.GetRoot()->SetMessageHook(WriteBody);
        // These settings are global and decide where the screen opens, so a value left by an
        // earlier test would move the starting row.
        g_GameSystemInf.SetSaveMemoOn(false);
        g_GameSystemInf.SetLastSaveSlot(-1);
        g_GameSystemInf.SetSavePage(0);
        LocalSave_ResetSummary();
        tqwin::ClearMessageBoxAnswers();
        tqwin::TakeShownMessageBoxes();
    }
    void TearDown() override {
        controller_.GetRoot()->SetMessageHook(nullptr);
        DialogWorld::TearDown();
        SaveMode_FreePictures();
        SaveMode_FreeLayout();
        ReleaseSaveCapture();
        ReleaseSaveThumbnails();
        SaveSlot_SetNamePatterns("", "");
        SetSaveFolder("");
        std::error_code ignored;
        // Gives back the write permission that the read-only test removes, before the folder is
        // deleted. The error code keeps a folder that cannot be opened from throwing here.
        for (auto& e : std::filesystem::recursive_directory_iterator(folder_, ignored))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        std::filesystem::remove_all(folder_);
    }

    std::filesystem::path Slot(DWORD n) const {
        char name[32];
        std::snprintf(name, sizeof name, "tq5830-a-%04u.bin", static_cast<unsigned>(n));
        return folder_ / name;
    }
    // A saved game in slot n with a memo, its thumbnails a flat colour.
    void MakeSlot(DWORD n, const char* memo) {
        // The memo and title stay in the live summary after the write, so a test that cares about
        // them must reset or set them again.
        std::strcpy(LocalSaveSummary().memo, memo);
        std::strcpy(LocalSaveSummary().title, "朝の部屋");
        CSSurface small, large;
        ASSERT_EQ(small.Create(&g_Graphics, 100, 75, static_cast<D3DFORMAT>(0)), S_OK);
        ASSERT_EQ(large.Create(&g_Graphics, 400, 300, static_cast<D3DFORMAT>(0)), S_OK);
        small.Fill(0xFF40A060);
        large.Fill(0xFF40A060);
        ASSERT_EQ(SaveSlot_Write(n, &small, &large), S_OK);
    }

    // Null while no interrupt runs. Fetch it again after stepping frames, because the screen may
    // have ended in between.
    CTWork_SaveLoadInter* Screen() { return GetInterruptDepth() ? WorkOf<CTWork_SaveLoadInter>(controller_.GetRoot()) : nullptr; }
    void OpenLoad() {
        ASSERT_EQ(StartSaveLoadScreen(nullptr, &result_, 0), S_OK);
        EXPECT_EQ(result_, -1);
        WaitForSelect();
    }
    void OpenSave() {
        ASSERT_EQ(StartSaveLoadScreenEx(nullptr, 0, true), S_OK);
        WaitForSelect();
    }
    // Gives the screen up to 100 frames to reach the selection step, and fails rather than hanging
    // if it does not.
    void WaitForSelect() {
        for (int i = 0; i < 100 && (!Screen() || Screen()->step != kSaveStepSelect); ++i) Frame();
        ASSERT_NE(Screen(), nullptr);
        ASSERT_EQ(Screen()->step, kSaveStepSelect);
    }
    void CloseFully() {
        for (int i = 0; i < 100 && GetInterruptDepth() != 0; ++i) Frame();
        EXPECT_EQ(GetInterruptDepth(), 0u);
    }
    // Cancel until the screen has gone: a selection first, then the screen.
    void CancelOut() {
        // One Escape may merely drop the selection, so it is repeated, at most four times, while
        // the screen still waits for a choice.
        for (int i = 0; i < 4 && Screen() && Screen()->step == kSaveStepSelect; ++i) {
            Key(VK_ESCAPE);
            Frames(3);
        }
        for (int i = 0; i < 100 && GetInterruptDepth() != 0; ++i) Frame();
        EXPECT_EQ(GetInterruptDepth(), 0u);
    }
    void ClickControl(WORD id) {
        const GsUIF::CItem* item = Screen()->controls[id].item;
        // Aims at the middle of the control, so the click does not depend on how its edges are
        // treated.
        Click(item->GetAbsX() + item->GetWidth() / 2, item->GetAbsY() + item->GetHeight() / 2);
    }
    // Query and Message look at the same task and give null when it is the other kind, which lets
    // a test tell a question from a notice.
    CTWork_QueryDialogEs* Query() { return Screen() ? WorkOf<CTWork_QueryDialogEs>(Screen()->question) : nullptr; }
    CTWork_MessageDialogEs* Message() { return Screen() ? WorkOf<CTWork_MessageDialogEs>(Screen()->question) : nullptr; }
    // The question's inner dialog appears some frames later and takes clicks from step 4 on, so
    // both are looked up anew for up to 60 frames. Button 0 is the one that agrees.
    void AnswerQuery(int button) {
        CTWork_QueryDialog* d = nullptr;
        for (int i = 0; i < 60; ++i) {
            d = Query() ? WorkOf<CTWork_QueryDialog>(Query()->dialog) : nullptr;
            if (d && d->GetStep() == 4) break;
            Frame();
        }
        ASSERT_NE(d, nullptr);
        const GsUIF::CItem* item = d->GetButton(button).item;
        Click(item->GetAbsX() + item->GetWidth() / 2, item->GetAbsY() + item->GetHeight() / 2);
    }
    void SavePng(const char* name) {
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(g_Graphics.GetDevice()->GetRenderTarget(0, &target), D3D_OK);
        EXPECT_EQ(SaveRenderTargetAsPng(tqwin::ToWindowsPath(std::filesystem::absolute(name).string()).c_str(), target), S_OK);
        // GetRenderTarget adds a reference, which has to be given back.
        target->Release();
    }

    // Starts at a value no test expects, so the -1 seen right after opening must have been written
    // by the screen.
    LONG result_ = 7;
    std::filesystem::path folder_;
};

TEST_F(SaveLoadScreenTest, TheRightButtonClosesTheLoadScreenWithNothingChosen) {
    // A load needs somewhere to put its answer, so a null result pointer is refused.
    EXPECT_EQ(StartSaveLoadScreen(nullptr, nullptr, 0), E_INVALIDARG);
    MakeSlot(2, "二つ目");
    OpenLoad();
    // Slot 2 is row 1 of the first page.
    EXPECT_TRUE(Screen()->EntryOfRow(1).hasData);
    EXPECT_STREQ(Screen()->EntryOfRow(1).header.memo, "二つ目");
    EXPECT_FALSE(Screen()->EntryOfRow(0).hasData);
    // The pointer's row shows its large thumbnail.
    const GsUIF::CItem* row1 = Screen()->controls[1].item;
    // Hovering is enough to focus a row; no click is involved.
    Frame({}, row1->GetAbsX() + 20, row1->GetAbsY() + 20);
    Frames(2);
    EXPECT_EQ(Screen()->focused, 1);
    Frames(30);
    SavePng("SaveLoadScreen-load.png");
    Click(400, 300, VK_RBUTTON);
    CloseFully();
    EXPECT_EQ(result_, -1);
}

TEST_F(SaveLoadScreenTest, AnEmptyRowChosenTwiceAsksAndStartsANewGame) {
    OpenLoad();
    ClickControl(0);
    EXPECT_EQ(Screen()->selected, 0);
    EXPECT_TRUE(Screen()->controls[kSaveDelete].item->IsDisabled()) << "nothing to delete";
    // The first click selected the row; a second click on the selected row acts like the execute
    // button.
    ClickControl(0);
    for (int i = 0; i < 5 && !Query(); ++i) Frame();
    ASSERT_NE(Query(), nullptr);
    EXPECT_EQ(Query()->message, "No.01 のデータは存在していません。\n初めから始めます。よろしいですか？");
    AnswerQuery(0);
    CloseFully();
    // An empty slot is still a valid choice: 0 stands for slot 1, unlike the -1 of a cancelled
    // screen.
    EXPECT_EQ(result_, 0);
}

TEST_F(SaveLoadScreenTest, ASlotThatDoesNotReadIsRefusedNotStartedAnew) {
    MakeSlot(3, "");
    auto bytes = ReadAll(Slot(3));
    bytes[bytes.size() - 3] ^= 0x55;  // the closing digest no longer matches
    WriteAll(Slot(3), bytes);
    WriteAll(Slot(4), Bytes{'Q', 'O', 'M', 'B'});  // there, but its summary does not read
    // Rows 2 and 3 are slots 3 and 4. The first has a readable summary and a damaged end, the
    // second just four bytes.
    for (int row : {2, 3}) {
        OpenLoad();
        ClickControl(static_cast<WORD>(row));
        ClickControl(kSaveExecute);
        for (int i = 0; i < 5 && !Query(); ++i) Frame();
        ASSERT_NE(Query(), nullptr);
        // The question is the one for loading, not for a new game: a file that exists counts as
        // data even when its summary cannot be read.
        EXPECT_EQ(Query()->message, "No.0" + std::to_string(row + 1) + " のデータをロードします。よろしいですか？");
        AnswerQuery(0);
        CloseFully();
        // After the agreed load fails the result is still -1, so the caller cannot mistake it for
        // a new game in that slot.
        EXPECT_EQ(result_, -1) << "row " << row;
        const auto boxes = tqwin::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("セーブファイルの読み込みに失敗しました。"), std::string::npos);
    }
}

TEST_F(SaveLoadScreenTest, AReadOnlySlotIsNeitherOverwrittenNorDeleted) {
    MakeSlot(1, "守る");
    const auto before = ReadAll(Slot(1));
    // Removing the write bits of owner, group and others is what makes the screen see the slot as
    // read-only.
    std::filesystem::permissions(Slot(1), std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                              std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    OpenSave();
    ASSERT_TRUE(Screen()->EntryOfRow(0).readOnly);
    ClickControl(0);
    EXPECT_TRUE(Screen()->controls[kSaveDelete].item->IsDisabled());
    EXPECT_TRUE(Screen()->controls[kSaveExecute].item->IsDisabled());
    // The disabled button does not block the second click on the row, so this path needs its own
    // refusal.
    ClickControl(0);
    for (int i = 0; i < 5 && !Message(); ++i) Frame();
    ASSERT_NE(Message(), nullptr) << "a message, not a question";
    EXPECT_EQ(Message()->text, "No.01 のデータは上書きが禁止されています。\nセーブすることはできません。");
    EXPECT_EQ(Query(), nullptr);
    // Return is pressed on repeated frames because the message may not take keys at once.
    for (int i = 0; i < 60 && Screen()->step != kSaveStepSelect; ++i) Key(VK_RETURN);
    EXPECT_EQ(Screen()->step, kSaveStepSelect) << "the message has gone";
    // Compares the whole file, so even a rewritten time stamp would be noticed.
    EXPECT_EQ(ReadAll(Slot(1)), before);
    CancelOut();
}

TEST_F(SaveLoadScreenTest, SavingIntoSlotSevenWithTheMemoOffKeepsItsMemo) {
    MakeSlot(7, "前のメモ");
    LocalSave_ResetSummary();
    // The live memo is set again after the reset, so it equals the slot's own when the save runs.
    std::strcpy(LocalSaveSummary().memo, "前のメモ");
    g_GameSystemInf.SetSavePage(5);  // page 2, row 0
    g_GameSystemInf.SetConfirm(1, true);
    OpenSave();
    EXPECT_EQ(Screen()->page, 1);
    // Row 1 of page 1, five rows to a page: 1 * 5 + 1 = 6, which is slot 7.
    ClickControl(1);
    ClickControl(kSaveExecute);
    for (int i = 0; i < 5 && !Query(); ++i) Frame();
    ASSERT_NE(Query(), nullptr);
    EXPECT_EQ(Query()->message, "No.07 のデータに上書きします。よろしいですか？");
    AnswerQuery(0);
    for (int i = 0; i < 60 && Screen()->step != kSaveStepSelect; ++i) Frame();
    // The last slot and the page position both take the zero-based 6 once the save is done.
    EXPECT_EQ(g_GameSystemInf.GetLastSaveSlot(), 6);
    EXPECT_EQ(g_GameSystemInf.GetSavePage(), 6);
    SLocalSaveHeader read{};
    // Reads the memo back from the file, not from the screen's copy; the two null pointers leave
    // the thumbnails out.
    ASSERT_EQ(LocalSave_ReadSummaryFile(tqwin::ToWindowsPath(Slot(7).string()).c_str(), &read, nullptr, nullptr), S_OK);
    EXPECT_STREQ(read.memo, "前のメモ");
    Frames(30);
    SavePng("SaveLoadScreen-save.png");
    CancelOut();
}

TEST_F(SaveLoadScreenTest, PagesWrapAndTheStartIsTheSavedPosition) {
    // With five rows to a page, 12 is page 2, row 2.
    g_GameSystemInf.SetSavePage(12);
    OpenLoad();
    EXPECT_EQ(Screen()->page, 2);
    EXPECT_EQ(Screen()->focused, 2);
    Key(VK_NEXT);
    // Waits for the selection step after a turn, so the next key is not pressed while the page is
    // still changing.
    WaitForSelect();
    EXPECT_EQ(Screen()->page, 3);
    for (int p = 3; p > 0; --p) {
        Key(VK_PRIOR);
        WaitForSelect();
    }
    EXPECT_EQ(Screen()->page, 0);
    // Page 0 is the first, so going back from it must land on 9, the last of ten.
    Key(VK_PRIOR);
    WaitForSelect();
    EXPECT_EQ(Screen()->page, 9) << "back from page 1 is page 10";
    Key(VK_NEXT);
    WaitForSelect();
    EXPECT_EQ(Screen()->page, 0);
    // A row has the focus but none is selected, so a single Escape closes the screen.
    Key(VK_ESCAPE);
    CloseFully();
}

}  // namespace
