/*
 * Drives the scenario jump dialog with scripts in place of a user and checks what it offers,
 * refuses and returns. The fixture fills a folder under the temp directory with loose .cd3 tables
 * and an archive, then points g_DataFolder at it. A test hands Run a lambda, which is queued
 * before the modal dialog starts and gets the dialog's window once it is up. Results come back
 * through the return code, the record and the captured message boxes. Scripts, boxes and
 * g_DataFolder are global, so they are cleared around the tests.
 */
#include <commctrl.h>
#include <dlgdriver.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Common/DebugControl/ScenarioJumpDialog.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "tools/cd3/TableFileWriter.h"
#include "tools/qarc/QarcWriter.h"

namespace fs = std::filesystem;
namespace drv = tqwin::driver;

namespace {

constexpr int kScenario = 1092, kLabel = 1093, kTree = 1095, kChosenScenario = 1096, kChosenLabel = 1097;

// Adds one record per label, numbered 0, 1, 2 in list order, and one unit of zeros. An empty list
// still gives a table with its unit but without labels, as empty.cd3 needs.
std::vector<std::uint8_t> TableWithLabels(std::initializer_list<const char*> labels) {
    tq::cd3::TableFileWriter w;
    std::uint32_t at = 0;
    for (const char* l : labels) w.AddRecord(1, l, at++);
    w.AddUnit(0, 0, 0);
    return w.Build();
}

// The temporary stream closes at the end of the statement, before the next step reads the file.
// Binary mode keeps 0x0A bytes from being expanded.
void Write(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs the messages the dialog posted to itself (a script runs inside its loop).
void Settle() {
    // A null window with PM_REMOVE takes the messages of all windows of this thread; the loop ends
    // when the queue is empty.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

class ScenarioJump : public ::testing::Test {
protected:
    void SetUp() override {
        InitLog();
        SetMainThread();
        // The process id keeps test programs running side by side out of each other's folder;
        // remove_all drops what an earlier process with the same id left.
        root_ = fs::temp_directory_path() / ("tq-jump-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "CDFiles");
        // Loose files and archive contents: "b" in both, "empty" without labels, a text file.
        Write(root_ / "CDFiles" / "b.cd3", TableWithLabels({"start", "middle"}));
        Write(root_ / "CDFiles" / "empty.cd3", TableWithLabels({}));
        CQarcWriter arc;
        arc.Add("a.cd3", TableWithLabels({"open"}));
        // This b has a label the loose b lacks, so the label list shows which copy the dialog
        // read.
        arc.Add("b.cd3", TableWithLabels({"other"}));
        arc.Add("note.txt", {1, 2, 3});
        Write(root_ / "CDFiles.arc", arc.BuildSingle());
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s/", root_.string().c_str());
        // Answers and shown boxes outlive a test; both are dropped so that this one counts its own
        // boxes.
        tqwin::ClearMessageBoxAnswers();
        tqwin::TakeShownMessageBoxes();
    }
    void TearDown() override {
        // A script that was queued but not run would otherwise be waiting for the next test's
        // dialog.
        tqwin::ClearDialogScripts();
        g_DataFolder[0] = 0;
        fs::remove_all(root_);
    }
    // The script is queued first because ScenarioJumpDialog_Run returns only when the dialog is
    // over. A null script queues nothing, for calls expected to return without input.
    INT_PTR Run(std::function<void(HWND)> script, SScenarioJumpRecord* record) {
        if (script) tqwin::PushDialogScript(std::move(script));
        return ScenarioJumpDialog_Run(nullptr, nullptr, record);
    }
    fs::path root_;
};

TEST_F(ScenarioJump, NamesFromTheFolderAndTheArchiveSortedOnce) {
    const auto names = ScenarioJump_CollectNames();
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "empty"}));
}

TEST_F(ScenarioJump, AScenarioThenALabelAndTheJump) {
    SScenarioJumpRecord record;
    std::vector<std::string> labels;
    bool okBefore = true, okAfter = false;
    std::string shownScenario, shownLabel;
    EXPECT_EQ(Run(
                  [&](HWND d) {
                      EXPECT_EQ(drv::Items(d, kScenario), (std::vector<std::string>{"a", "b", "empty"}));
                      EXPECT_FALSE(drv::Enabled(d, kLabel));
                      okBefore = drv::Enabled(d, IDOK);
                      ASSERT_TRUE(drv::SelectCombo(d, kScenario, 1));
                      labels = drv::Items(d, kLabel);
                      // The label order is not assumed, so the index is looked up: in the order
                      // middle, start it would be 1.
                      ASSERT_TRUE(drv::SelectCombo(d, kLabel, static_cast<int>(std::find(labels.begin(), labels.end(), "start") - labels.begin())));
                      okAfter = drv::Enabled(d, IDOK);
                      shownScenario = drv::Text(d, kChosenScenario);
                      shownLabel = drv::Text(d, kChosenLabel);
                      drv::Click(d, IDOK);
                  },
                  &record),
              IDOK);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"middle", "start"}));  // the loose file comes first
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(okAfter);
    EXPECT_EQ(shownScenario, "b");
    EXPECT_EQ(shownLabel, "start");
    EXPECT_STREQ(record.scenario, "b");
    EXPECT_STREQ(record.label, "start");
}

TEST_F(ScenarioJump, AScenarioWithoutLabelsCannotJump) {
    SScenarioJumpRecord record;
    std::vector<std::string> labels;
    bool labelEnabled = true, okEnabled = true;
    EXPECT_EQ(Run(
                  [&](HWND d) {
                      ASSERT_TRUE(drv::SelectCombo(d, kScenario, 2));
                      labels = drv::Items(d, kLabel);
                      labelEnabled = drv::Enabled(d, kLabel);
                      okEnabled = drv::Enabled(d, IDOK);
                      // Enter off the tree with no label: refused with a box.
                      drv::Focus(d, kScenario);
                      // The command is sent directly because the OK button is disabled.
                      // SendMessageA returns after the handler, so the next line already sees
                      // whether the dialog stayed open.
                      SendMessageA(d, WM_COMMAND, IDOK, 0);
                      EXPECT_TRUE(IsWindow(d));
                      drv::Click(d, IDCANCEL);
                  },
                  &record),
              IDCANCEL);
    // The box shows one placeholder line instead of being empty; it is disabled, so the line
    // cannot be taken for a label.
    EXPECT_EQ(labels, (std::vector<std::string>{"scene が存在していません"}));
    EXPECT_FALSE(labelEnabled);
    EXPECT_FALSE(okEnabled);
    const auto boxes = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ラベル情報が無いのでジャンプできません。");
    EXPECT_EQ(boxes[0].caption, "ScenarioJumbDialog");
}

TEST_F(ScenarioJump, TheClearTreeChecksFamiliesTogether) {
    SScenarioJumpRecord record;
    Run(
        [&](HWND d) {
            EXPECT_EQ(drv::TreeTexts(d, kTree).size(), 17u);  // three groups, fourteen things
            ASSERT_TRUE(drv::CheckTree(d, kTree, "サウンド"));
            // Lets the dialog pass the mark on to related items before they are read.
            Settle();
            EXPECT_TRUE(drv::TreeChecked(d, kTree, "ＢＧＭを停止"));
            EXPECT_TRUE(drv::TreeChecked(d, kTree, "効果音を停止"));
            // A child unchecked unchecks its parent; checked again, the parent follows.
            ASSERT_TRUE(drv::CheckTree(d, kTree, "効果音を停止"));
            Settle();
            EXPECT_FALSE(drv::TreeChecked(d, kTree, "サウンド"));
            EXPECT_TRUE(drv::TreeChecked(d, kTree, "ＢＧＭを停止"));
            ASSERT_TRUE(drv::CheckTree(d, kTree, "効果音を停止"));
            Settle();
            EXPECT_TRUE(drv::TreeChecked(d, kTree, "サウンド"));
            // Space on the focused item, and Enter while the tree has the focus, toggle it too.
            ASSERT_TRUE(drv::SelectTree(d, kTree, "背景を消去"));
            drv::Focus(d, kTree);
            drv::Key(d, VK_SPACE);
            Settle();
            EXPECT_TRUE(drv::TreeChecked(d, kTree, "背景を消去"));
            EXPECT_FALSE(drv::TreeChecked(d, kTree, "表示"));
            ASSERT_TRUE(drv::SelectTree(d, kTree, "その他"));
            // With the focus in the tree, IDOK toggles the selected item. No Settle follows, so
            // the mark has to reach the child before SendMessageA returns.
            SendMessageA(d, WM_COMMAND, IDOK, 0);
            EXPECT_TRUE(drv::TreeChecked(d, kTree, "ハイパーリンク情報をクリア"));
            EXPECT_TRUE(IsWindow(d));  // the dialog stays
            drv::Click(d, IDCANCEL);
        },
        &record);
}

TEST_F(ScenarioJump, WithoutARecordOrScenariosTheDialogCancels) {
    EXPECT_EQ(Run(nullptr, nullptr), IDCANCEL);
    // Removed only after the first call, so that call can fail for the null record alone. Each
    // call adds one box, which fixes the order checked below.
    fs::remove_all(root_ / "CDFiles");
    fs::remove(root_ / "CDFiles.arc");
    SScenarioJumpRecord record;
    EXPECT_EQ(Run(nullptr, &record), IDCANCEL);
    const auto boxes = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "引数が無効です。");
    EXPECT_EQ(boxes[1].text, "CDFiles フォルダ、または CDFiles.arc 内に .cd3 ファイルがありません。");
}

}  // namespace
