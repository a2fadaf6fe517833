/*
 * Creates real debug windows and inspects their child controls through window messages. The list
 * window is tested for resizing and for its column layout, which is written to a file, read back
 * and refused when damaged. The log window is tested for saving its placement, notifying its owner
 * and switching between named pages. Each test has a folder of its own for files and captures the
 * log, so failures that are only logged can be checked too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/DebugControl/DebugWindows.h"
#include "Lib/app/TraceLog.h"
#include "tests/Common/TaskSystem/TaskTestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

HANDLE Open(const fs::path& p, bool write) {
    return CreateFileA(p.string().c_str(), write ? GENERIC_WRITE : GENERIC_READ, 0, nullptr, write ? CREATE_ALWAYS : OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

class DebugWindows : public ::testing::Test {
protected:
    void SetUp() override {
        BeginLogCapture();
        // The process id keeps test runs at the same time apart. The folder is emptied first in
        // case an earlier run ended without cleaning up.
        dir_ = fs::temp_directory_path() / ("tq-debugwin-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        EndLogCapture();
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(DebugWindows, TheListFillsTheWindowWithItsStyleAndFont) {
    CDebugListWindow w;
    ASSERT_TRUE(w.Create(nullptr, nullptr, "一覧", {10, 20, 410, 320}, true));
    HWND list = w.GetList();
    ASSERT_TRUE(IsWindow(list));
    EXPECT_NE(GetWindowLongPtrA(list, GWL_STYLE) & LVS_REPORT, 0);
    EXPECT_EQ(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
              static_cast<LRESULT>(LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_GRIDLINES));
    EXPECT_NE(w.GetToolTip(), nullptr);
    w.AddColumn("名前", 80);
    w.AddColumn("値", 60);
    EXPECT_EQ(w.AddRow({"a", "1"}), 0);
    EXPECT_EQ(w.AddRow({"b", "2"}), 1);
    // Resizing the parent must carry the list along: both client rectangles start at 0, so equal
    // right and bottom values mean equal sizes.
    MoveWindow(w.GetWindow(), 0, 0, 300, 200, TRUE);
    RECT client{}, inner{};
    GetClientRect(w.GetWindow(), &client);
    GetClientRect(list, &inner);
    EXPECT_EQ(inner.right, client.right);
    EXPECT_EQ(inner.bottom, client.bottom);
    w.Destroy();
    // The list is a child window, so it goes together with its parent.
    EXPECT_FALSE(IsWindow(list));
}

// The layout chunk against its bytes: tag, count 2, (80, position 1), (60, position 0), CRC.
TEST_F(DebugWindows, TheColumnLayoutIsTheDblwChunk) {
    CDebugListWindow w;
    ASSERT_TRUE(w.Create(nullptr, nullptr, "一覧", {0, 0, 400, 300}, false));
    w.AddColumn("名前", 80);
    w.AddColumn("値", 60);
    // The array names the column at each place from the left: column 1 first, then column 0. The
    // file stores the reverse, a position for each column, so column 0 gets 1 and column 1 gets 0.
    int order[2] = {1, 0};
    ASSERT_TRUE(SendMessageA(w.GetList(), LVM_SETCOLUMNORDERARRAY, 2, reinterpret_cast<LPARAM>(order)));
    const fs::path file = dir_ / "layout.bin";
    HANDLE out = Open(file, true);
    ASSERT_EQ(w.SaveLayout(out), S_OK);
    CloseHandle(out);
    std::vector<unsigned char> bytes = Slurp(file);
    const std::vector<unsigned char> body = {'D', 'B', 'L', 'W', 2, 0, 0, 0, 80, 0, 0, 0, 1, 0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0};
    // 4 bytes of tag, 4 of count and 2 * 8 for the columns make 24, followed by a checksum of 2.
    ASSERT_EQ(bytes.size(), body.size() + 2);
    EXPECT_TRUE(std::equal(body.begin(), body.end(), bytes.begin()));
    // Worked out here bit by bit, so the test does not depend on the checksum code it is checking.
    // The file holds the high byte first.
    WORD crc = 0;
    for (unsigned char b : body) {  // CRC-16, polynomial 0x1021, from 0
        crc ^= static_cast<WORD>(b << 8);
        for (int i = 0; i < 8; ++i) crc = static_cast<WORD>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    EXPECT_EQ(bytes[24], crc >> 8);
    EXPECT_EQ(bytes[25], crc & 0xFF);

    // Read into another list of two columns: widths and order come back.
    CDebugListWindow other;
    ASSERT_TRUE(other.Create(nullptr, nullptr, "一覧", {0, 0, 400, 300}, false));
    // Both columns start at width 10, so 80 and 60 can only have come from the file.
    other.AddColumn("名前", 10);
    other.AddColumn("値", 10);
    HANDLE in = Open(file, false);
    ASSERT_EQ(other.LoadLayout(in), S_OK);
    CloseHandle(in);
    EXPECT_EQ(SendMessageA(other.GetList(), LVM_GETCOLUMNWIDTH, 0, 0), 80);
    EXPECT_EQ(SendMessageA(other.GetList(), LVM_GETCOLUMNWIDTH, 1, 0), 60);
    int back[2] = {};
    SendMessageA(other.GetList(), LVM_GETCOLUMNORDERARRAY, 2, reinterpret_cast<LPARAM>(back));
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 0);

    // A flipped byte, a list of other columns and an order that is no permutation are refused.
    struct Case {
        std::size_t at;
        unsigned char value;
        int columns;
    } cases[] = {{9, 81, 2}, {4, 2, 3}, {12, 0, 2}};
    for (const Case& c : cases) {
        std::vector<unsigned char> damaged = bytes;
        damaged[c.at] = c.value;
        // Without a correct checksum the file would be refused before its positions were looked
        // at, and the permutation check would go untested.
        if (c.at == 12) {  // both positions 0, with the CRC made right again
            crc = 0;
            for (std::size_t i = 0; i < 24; ++i) {
                crc ^= static_cast<WORD>(damaged[i] << 8);
                for (int k = 0; k < 8; ++k) crc = static_cast<WORD>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
            }
            damaged[24] = static_cast<unsigned char>(crc >> 8);
            damaged[25] = static_cast<unsigned char>(crc);
        }
        std::ofstream(dir_ / "bad.bin", std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()), 26);
        CDebugListWindow target;
        ASSERT_TRUE(target.Create(nullptr, nullptr, "一覧", {0, 0, 400, 300}, false));
        for (int i = 0; i < c.columns; ++i) target.AddColumn("c", 10);
        HANDLE bad = Open(dir_ / "bad.bin", false);
        EXPECT_EQ(target.LoadLayout(bad), static_cast<HRESULT>(0x8007049C)) << c.at;
        CloseHandle(bad);
        // The refusal comes before the first width is set, so a bad file cannot leave a list half
        // changed.
        EXPECT_EQ(SendMessageA(target.GetList(), LVM_GETCOLUMNWIDTH, 0, 0), 10) << "nothing taken over";
    }
}

TEST_F(DebugWindows, ThePlacementGoesToTheIniFileAndTheOwnerHearsTheEnd) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TqDebugOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "TqDebugOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    {
        CDebugMultiPageLogWindow w;
        // No window is named for the notice, and it arrives at the owner given to Create.
        w.SetNotify(nullptr, WM_APP + 7);
        ASSERT_TRUE(w.Create(nullptr, owner, "ログ", {30, 40, 330, 240}));
        // The folder "none" does not exist, so the file cannot be created and the save has to
        // report it.
        w.SetIniFile((dir_ / "none" / "debug.ini").string().c_str());
        EXPECT_FALSE(w.SavePlacement());
        EXPECT_TRUE(LogContains("ini file open failed. : code="));
        w.SetIniFile("");
        EXPECT_FALSE(w.SavePlacement());
        EXPECT_TRUE(LogContains("no ini file name."));
        w.SetIniFile((dir_ / "debug.ini").string().c_str());
        // The handle is noted before Destroy, because the notice carries it and the window is gone
        // by then.
        const HWND window = w.GetWindow();
        w.Destroy();  // saves on the way out and tells the owner
        MSG m{};
        // The notice is posted and not sent, so it waits in the queue of the owner until it is
        // fetched here.
        ASSERT_TRUE(PeekMessageA(&m, owner, WM_APP + 7, WM_APP + 7, PM_REMOVE));
        EXPECT_EQ(reinterpret_cast<HWND>(m.wParam), window);
    }
    EXPECT_TRUE(LogContains("debug window ini save."));
    const std::vector<unsigned char> ini = Slurp(dir_ / "debug.ini");
    // rfind from position 0 finds only a match at the very start, so the file may go on after
    // these lines.
    EXPECT_EQ(std::string(ini.begin(), ini.end()).rfind("[Placement]\r\nLeft=30\r\nTop=40\r\nRight=330\r\nBottom=240\r\n", 0), 0u);
    // A new window takes the place back.
    CDebugListWindow again;
    // Created at another place and size, so 30 and 330 must come from the file.
    ASSERT_TRUE(again.Create(nullptr, nullptr, "一覧", {0, 0, 100, 100}, false));
    again.SetIniFile((dir_ / "debug.ini").string().c_str());
    ASSERT_TRUE(again.LoadPlacement());
    RECT r{};
    GetWindowRect(again.GetWindow(), &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.right, 330);
    again.SetIniFile("");
    DestroyWindow(owner);
}

TEST_F(DebugWindows, LogPagesAreChosenInASortedList) {
    CDebugMultiPageLogWindow w;
    ASSERT_TRUE(w.Create(nullptr, nullptr, "ログ", {0, 0, 300, 200}));
    w.AddLine("sound", "bgm 1");
    w.AddLine("script", "start");
    w.AddLine("sound", "se 3");
    ASSERT_EQ(w.Pages().size(), 2u);
    // Pages are kept in the order they first appeared, so index 0 is "sound" with two lines, while
    // the sorted combo box has "script" at index 0.
    EXPECT_EQ(w.Pages()[0].lines.size(), 2u);
    char first[32] = {};
    SendMessageA(w.GetCombo(), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_STREQ(first, "script");
    ASSERT_TRUE(w.SelectPage("sound"));
    EXPECT_EQ(SendMessageA(w.GetLines(), LB_GETCOUNT, 0, 0), 2);
    w.AddLine("sound", "voice 9");  // the shown page grows at once
    EXPECT_EQ(SendMessageA(w.GetLines(), LB_GETCOUNT, 0, 0), 3);
    // A choice in the combo box shows that page.
    SendMessageA(w.GetCombo(), CB_SETCURSEL, 0, 0);
    // CB_SETCURSEL does not notify the parent, so the message a user's choice would cause is sent
    // by hand. Index 0 must be taken as "script" with one line; used as a page index it would show
    // the three lines of "sound".
    SendMessageA(w.GetWindow(), WM_COMMAND, MAKEWPARAM(1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(w.GetCombo()));
    EXPECT_EQ(SendMessageA(w.GetLines(), LB_GETCOUNT, 0, 0), 1);
    EXPECT_FALSE(w.SelectPage("none"));
    RECT client{}, lines{};
    MoveWindow(w.GetWindow(), 0, 0, 400, 300, TRUE);
    GetClientRect(w.GetWindow(), &client);
    GetClientRect(w.GetLines(), &lines);
    EXPECT_EQ(lines.right, client.right);
    // The list box is 24 pixels shorter than the client area, which leaves a strip for the combo
    // box.
    EXPECT_EQ(lines.bottom, client.bottom - 24);
}

}  // namespace
