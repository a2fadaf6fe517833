#include "Common/Menu/PopupMenuTask.h"

#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Lib/app/InputPlus.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/scenario-runner/ScenarioHarness.h"

#include <gtest/gtest.h>

using GsMenu::CMenu;
using GsMenu::CTWork_PopupMenu;
using GsUIF::CItem;

namespace {

// What the parent task was told, and what it answers to code 1.
std::vector<STaskResultBlock> g_told;
HRESULT g_answerToKeys = 0;
HRESULT ParentHook(CTaskInfo*, DWORD code, LPARAM parameter) {
    if (code != kTaskMsgResult) return 0;
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    g_told.push_back(*block);
    return block->code == 1 ? g_answerToKeys : 0;
}

constexpr LONG kW = 100, kH = 20, kSepH = 6, kSpacing = 2;

SMenuItem Entry(DWORD id, DWORD flags = 0) {
    SMenuItem e;
    e.id = id;
    e.flags = flags;
    return e;
}

class PopupMenuTask : public imagetest::DeviceTest {
protected:
    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        g_ScreenViewport = SScreenViewport{0, 0, 800, 600, 1, 1};
        ASSERT_TRUE(g_UIControl.BuildRootItem());
        MainInput().ClearAssignments();
        const std::pair<DWORD, UINT> keys[] = {{0x1, VK_LBUTTON}, {0x2, VK_RBUTTON}, {0x8, VK_UP},
                                               {0x10, VK_DOWN},   {0x20, VK_LEFT},   {0x40, VK_RIGHT},
                                               {0x80, VK_RETURN}, {0x100, VK_ESCAPE}, {0x200, VK_APPS}};
        for (const auto& [bit, vk] : keys) MainInput().Assign(bit, 0, vk);
        g_told.clear();
        g_answerToKeys = 0;
        parent = CreateTask(TQ_HERE, nullptr, "parent");
        parent->SetReleaseCallback(&NoReleaseCallback);
        parent->SetMessageHook(ParentHook);
        SetTaskProc(parent, EmptyTaskStep, nullptr);
        RegisterTask(g_TaskController->GetRoot(), parent);
        ASSERT_EQ(g_Graphics.CreateVTexture(&image, 256, 1, D3DFMT_UNKNOWN, false, "menu"), S_OK);
        // Regions of the image by colour: button looks in a column, the check mark to the right.
        image->FillARGB(0xFF000000);
        look.image = image;
        SPopupMenuLayout& l = look.layout;
        l.itemSpacing = kSpacing;
        l.buttonWidth = kW;
        l.buttonHeight = kH;
        for (int i = 0; i < 4; ++i) l.buttonLooks[i] = POINT{0, i * kH};
        l.disabledHover = POINT{0, 4 * kH};
        l.separatorWidth = kW;
        l.separatorHeight = kSepH;
        l.separator = POINT{0, 5 * kH};
        l.checkMark = SMenuMark{8, 8, 80, 6, {{200, 0}, {200, 0}, {200, 0}, {200, 0}}, 0};
    }
    void TearDown() override {
        if (slot) KillTask(slot);
        KillTask(parent);
        harness.Step();
        g_UIControl.Clear();
        g_Graphics.DeleteVTexture(image);
        MainInput().ClearAssignments();
        g_GameSystemInf.SetDefaultFocusOn(false);
        imagetest::DeviceTest::TearDown();
    }
    HRESULT Open(const CMenu& menu, LONG x, LONG y, bool rightClick = false) {
        SPopupMenuParams p;
        p.x = x;
        p.y = y;
        p.control = &g_UIControl;
        p.menu = &menu;
        p.rightClick = rightClick;
        p.defaultFocus = true;
        return PopupMenu_CreateWithLook(&slot, parent, &p, look);
    }
    CTWork_PopupMenu* Work() const { return slot ? dynamic_cast<CTWork_PopupMenu*>(slot->GetWork()) : nullptr; }
    // The items of the menu in creation order: top margin, entries, bottom margin, level by level.
    std::vector<CItem*> Items() const {
        std::vector<CItem*> out;
        for (CItem* c = Work()->GetRoot()->LastChild(); c; c = c->GetPrevSibling()) out.push_back(c);
        return out;
    }
    // One frame: the keys latched now are held in it; the pointer at (x, y) when given.
    void Frame(std::initializer_list<UINT> held = {}, LONG x = -1, LONG y = -1) {
        for (UINT vk : held) MainInput().LatchKey(vk);
        MainInput().UpdateKeys(false, false, 16);
        GsUIF::SFrameInput in{};
        in.keys = {MainInput().GetPressWord(), MainInput().GetTriggerWord(), MainInput().GetRepeatWord(),
                   MainInput().GetReleaseWord()};
        in.x = x < 0 ? lastX : x;
        in.y = y < 0 ? lastY : y;
        in.pointerMoved = x >= 0;
        lastX = in.x;
        lastY = in.y;
        g_UIControl.UpdateFrame(in);
        harness.Step();
        MainInput().ClearKeys();
    }
    void Click(LONG x, LONG y) {
        Frame({}, x, y);
        Frame({VK_LBUTTON}, x, y);
        Frame({}, x, y);
    }

    CScenarioHarness harness;
    CTaskInfo* parent = nullptr;
    CTaskInfo* slot = nullptr;
    CVTexture* image = nullptr;
    SPopupMenuLook look;
    LONG lastX = 0, lastY = 0;
};

TEST_F(PopupMenuTask, PlacementKeepsEveryLevelInsideTheBounds) {
    CMenu menu;
    for (DWORD id : {1u, 2u, 3u}) {
        SMenuItem e = Entry(id);
        menu.InsertItem(menu.GetItemCount(), &e);
    }
    menu.CreateSubMenu(1, nullptr);
    SMenuItem sub = Entry(21);
    menu.At(1)->submenu->InsertItem(0, &sub);
    // The bottom-right position: x = right - W, y = bottom - H (bottom = 600 - separator height).
    ASSERT_EQ(Open(menu, 800, 600), S_OK);
    auto items = Items();
    ASSERT_EQ(items.size(), 5u + 3u);
    EXPECT_EQ(items[0]->GetId(), 0xFFFF);
    EXPECT_EQ(items[7]->GetId(), 0xFFFF - 7);  // the submenu's ids lie below its level's
    EXPECT_EQ(items[1]->GetAbsX(), 800 - kW);
    EXPECT_EQ(items[1]->GetAbsY(), 600 - kSepH - (3 * kH + 2 * kSpacing));
    EXPECT_EQ(items[0]->GetAbsY(), items[1]->GetAbsY() - kSepH - kSpacing);
    // The submenu of the second entry does not fit to the right: it opens to the left, at its top.
    EXPECT_EQ(items[6]->GetAbsX(), 800 - 2 * kW);
    EXPECT_EQ(items[6]->GetAbsY(), items[2]->GetAbsY());
    // Only level 0 is enabled.
    EXPECT_FALSE(items[1]->IsDisabled());
    EXPECT_TRUE(items[6]->IsDisabled());
    KillTask(slot);
    harness.Step();
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(g_UIControl.GetRootItem()->GetChildCount(), 0u) << "the items go with the task";

    ASSERT_EQ(Open(menu, 10, 0), S_OK);  // top-left: to the right of the point, and of its entry
    items = Items();
    EXPECT_EQ(items[1]->GetAbsX(), 11);
    EXPECT_EQ(items[1]->GetAbsY(), kSepH);
    EXPECT_EQ(items[6]->GetAbsX(), 11 + kW + 1);
}

TEST_F(PopupMenuTask, PointerOpensSubmenusAndAClickReportsTheChosenId) {
    CMenu menu;
    const SMenuItem rows[] = {Entry(1), Entry(0), Entry(0, kMenuItemSeparator), Entry(3, kMenuItemDisabled)};
    for (const auto& r : rows) menu.InsertItem(menu.GetItemCount(), &r);
    CMenu* sub = nullptr;
    menu.CreateSubMenu(1, &sub);
    SMenuItem s1 = Entry(11), s2 = Entry(12);
    sub->InsertItem(0, &s1);
    sub->InsertItem(1, &s2);
    ASSERT_EQ(Open(menu, 100, 100), S_OK);
    auto items = Items();  // 0 margin, 1-4 entries, 5 margin, 6 margin, 7-8 sub entries, 9 margin
    ASSERT_EQ(items.size(), 10u);
    auto centre = [](const CItem* i) { return POINT{i->GetAbsX() + 5, i->GetAbsY() + 5}; };

    POINT p = centre(items[2]);
    Frame({}, p.x, p.y);
    EXPECT_EQ(Work()->GetOpenLevels(), 1);
    EXPECT_FALSE(items[7]->IsDisabled());
    p = centre(items[4]);  // a disabled entry closes nothing
    Frame({}, p.x, p.y);
    EXPECT_EQ(Work()->GetOpenLevels(), 1);
    EXPECT_EQ(static_cast<SPopupItemState*>(items[4]->GetUserData())->look, 1);
    // A disabled entry is not chosen: its release goes on to the parent like one outside the entries.
    g_answerToKeys = 1;
    Click(centre(items[4]).x, centre(items[4]).y);
    ASSERT_EQ(g_told.size(), 1u);
    EXPECT_EQ(g_told[0].code, 1u);
    g_told.clear();
    p = centre(items[1]);  // another entry of level 0 closes the submenu
    Frame({}, p.x, p.y);
    EXPECT_EQ(Work()->GetOpenLevels(), 0);
    EXPECT_TRUE(items[7]->IsDisabled());

    p = centre(items[2]);
    Frame({}, p.x, p.y);
    Click(centre(items[8]).x, centre(items[8]).y);
    ASSERT_EQ(g_told.size(), 1u);
    EXPECT_EQ(g_told[0].code, 0u);
    EXPECT_EQ(g_told[0].argument, 12);
    EXPECT_NE(g_told[0].sender, nullptr);
    EXPECT_EQ(slot, nullptr) << "released in the frame that chose";
}

TEST_F(PopupMenuTask, KeysMoveAndChooseAndAReleaseOutsideIsOfferedToTheParent) {
    g_GameSystemInf.SetDefaultFocusOn(true);
    CMenu menu;
    const SMenuItem rows[] = {Entry(1), Entry(0, kMenuItemSeparator), Entry(2), Entry(3)};
    for (const auto& r : rows) menu.InsertItem(menu.GetItemCount(), &r);
    ASSERT_EQ(Open(menu, 100, 100), S_OK);
    auto items = Items();
    EXPECT_EQ(g_UIControl.GetFocusItem(), items[1]) << "the default focus";
    EXPECT_TRUE(PopupMenu_HasFocus(slot));
    Frame({VK_UP});  // wraps to the last entry, skipping the separator
    EXPECT_EQ(g_UIControl.GetFocusItem(), items[4]);
    Frame();
    Frame({VK_DOWN});
    Frame();
    Frame({VK_DOWN});
    EXPECT_EQ(g_UIControl.GetFocusItem(), items[3]);
    Frame();

    // A click released outside every entry: offered with code 1; a parent that takes it keeps the menu.
    g_answerToKeys = 1;
    Click(700, 20);
    ASSERT_EQ(g_told.size(), 1u);
    EXPECT_EQ(g_told[0].code, 1u);
    EXPECT_EQ(g_told[0].argument, 1);
    EXPECT_TRUE(PopupMenu_IsOpen(slot));
    g_answerToKeys = 0;  // the cancel key, not taken: the menu closes with 0
    Frame({VK_ESCAPE});
    ASSERT_EQ(g_told.size(), 3u);
    EXPECT_EQ(g_told[1].code, 1u);
    EXPECT_EQ(g_told[1].argument, 0x100);
    EXPECT_EQ(g_told[2].code, 0u);
    EXPECT_EQ(g_told[2].argument, 0);
    Frame();
    EXPECT_EQ(slot, nullptr);

    ASSERT_EQ(Open(menu, 100, 100), S_OK);
    g_told.clear();
    Frame();
    Frame({VK_DOWN});
    Frame();
    Frame({VK_RETURN});
    ASSERT_EQ(g_told.size(), 1u);
    EXPECT_EQ(g_told[0].argument, 2);
}

TEST_F(PopupMenuTask, TheTwentyFirstLevelDoesNotOpen) {
    CMenu menu;
    CMenu* level = &menu;
    for (int i = 0; i < 22; ++i) {
        SMenuItem e = Entry(i == 21 ? 99 : 0);
        level->InsertItem(0, &e);
        if (i < 21) level->CreateSubMenu(0, &level);
    }
    g_GameSystemInf.SetDefaultFocusOn(true);
    ASSERT_EQ(Open(menu, 0, 0), S_OK);
    for (int i = 0; i < 22; ++i) {
        Frame({VK_RIGHT});
        Frame();
    }
    EXPECT_EQ(Work()->GetOpenLevels(), CTWork_PopupMenu::kMaxLevels);
}

// Item ids count down from 0xFFFF, level by level: a submenu whose entries would take them below
// 0 is refused, and what the levels before it made goes with the task.
TEST_F(PopupMenuTask, EntriesBeyondTheIdRangeAreRefused) {
    CMenu menu;
    for (DWORD id : {1u, 2u}) {
        SMenuItem e = Entry(id);
        menu.InsertItem(menu.GetItemCount(), &e);
    }
    CMenu* sub = nullptr;
    menu.CreateSubMenu(1, &sub);
    const SMenuItem e = Entry(7);
    // Level 0 takes 2 + 2 ids; the submenu's entries and margins need one more than are left.
    for (DWORD i = 0; i < 0xFFFF - 4 - 2 + 1; ++i) sub->InsertItem(sub->GetItemCount(), &e);
    EXPECT_EQ(Open(menu, 100, 100), E_FAIL);
    harness.Step();
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(g_UIControl.GetRootItem()->GetChildCount(), 0u) << "nothing is left in the control";
}

TEST_F(PopupMenuTask, ACheckedEntryDrawsItsMark) {
    CMenu menu;
    SMenuItem checked = Entry(1, kMenuItemCheckable | kMenuItemChecked), plain = Entry(2, kMenuItemCheckable);
    menu.InsertItem(0, &checked);
    menu.InsertItem(1, &plain);
    // The mark's source in a colour of its own.
    CSTexture source;
    ASSERT_EQ(source.Create(&g_Graphics, 256, D3DFMT_A8R8G8B8), S_OK);
    ASSERT_EQ(source.FillARGB(0xFF204060), S_OK);
    void* bits = nullptr;
    INT pitch = 0;
    ASSERT_EQ(source.LockRect(0, nullptr, 0, &bits, &pitch), S_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 200; x < 208; ++x) reinterpret_cast<DWORD*>(static_cast<BYTE*>(bits) + y * pitch)[x] = 0xFFFF0000;
    source.UnlockRect(0);
    ASSERT_EQ(image->AttachSurface(&source), S_OK);
    ASSERT_EQ(image->UpdateFromSurface(true), S_OK);
    ASSERT_EQ(Open(menu, 100, 100), S_OK);
    auto items = Items();
    g_Graphics.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(PopupMenu_DrawStep(slot), kStepDone);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(g_Graphics.GetDevice()->GetRenderTarget(0, &target), D3D_OK);
    const auto pixels = tqd3d::ReadPixels(target);
    target->Release();
    auto at = [&](LONG x, LONG y) { return pixels[static_cast<std::size_t>(y) * 800 + x] & 0xFFFFFF; };
    const LONG x = items[1]->GetAbsX(), y = items[1]->GetAbsY();
    EXPECT_EQ(at(x + 1, y + 1), 0x204060u) << "the button picture";
    EXPECT_EQ(at(x + 83, y + 9), 0xFF0000u) << "the check mark at its offset (80, 6)";
    EXPECT_EQ(at(items[2]->GetAbsX() + 83, items[2]->GetAbsY() + 9), 0x204060u) << "an unchecked entry has none";
    EXPECT_EQ(at(x - 2, y + 1), 0u) << "nothing left of the menu";
    image->DetachSurface();
}

}  // namespace
