/*
 * Tests the entry list of CMenu and the loader of the shared menu picture. The entry tests build
 * menus on the stack and watch the order of entries, which calls delete a submenu, and which
 * HRESULT a refused call gives. The picture test writes PNG files into a temporary data folder,
 * points g_DataFolder at it and loads them through g_Graphics. The menu image and g_DataFolder are
 * global, so the fixture frees the one and restores the other after the test.
 */
#include "Common/Menu/PopupMenu.h"

#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/AppGlobals.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fs = std::filesystem;
using GsMenu::CMenu;

namespace {

constexpr HRESULT kNoSuchItem = static_cast<HRESULT>(0x80070490);

SMenuItem Entry(DWORD id, DWORD flags = 0) {
    SMenuItem item;
    item.id = id;
    item.flags = flags;
    return item;
}

// Counts the menus alive, to see the entries delete their submenus.
int g_alive = 0;
class CountedMenu : public CMenu {
public:
    CountedMenu() { ++g_alive; }
    ~CountedMenu() override { --g_alive; }
};

TEST(PopupMenuEntries, InsertGetSetAndRemoveKeepOrderAndOwnSubmenus) {
    // The counter is global and another test makes a CountedMenu too, so it starts from zero here.
    g_alive = 0;
    {
        CMenu menu;
        SMenuItem middle = Entry(2);
        ASSERT_EQ(menu.InsertItem(0, &middle), S_OK);
        SMenuItem first = Entry(1);
        EXPECT_EQ(menu.InsertItem(0, &first), S_OK);
        SMenuItem last = Entry(3);
        EXPECT_EQ(menu.InsertItem(99, &last), S_OK);  // past the end appends
        ASSERT_EQ(menu.GetItemCount(), 3u);
        for (DWORD i = 0; i < 3; ++i) EXPECT_EQ(menu.At(i)->id, i + 1);

        SMenuItem opener = Entry(0);
        opener.submenu = new CountedMenu();
        EXPECT_EQ(menu.SetItem(1, &opener), S_OK);
        EXPECT_EQ(g_alive, 1);
        // The copy carries the same submenu pointer. SetItem has to compare it with the stored one
        // before deleting, or the entry would keep a pointer to a dead menu.
        SMenuItem sameSub = opener;
        sameSub.flags = kMenuItemDisabled;
        EXPECT_EQ(menu.SetItem(1, &sameSub), S_OK);  // the same submenu stays
        EXPECT_EQ(g_alive, 1);
        SMenuItem plain = Entry(7);
        EXPECT_EQ(menu.SetItem(1, &plain), S_OK);  // a replaced submenu goes
        EXPECT_EQ(g_alive, 0);

        CMenu* sub = nullptr;
        // The call makes a plain CMenu, which g_alive does not count. Only the CountedMenu nested
        // in it shows that deletion goes down more than one level.
        EXPECT_EQ(menu.CreateSubMenu(0, &sub), S_OK);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(menu.At(0)->submenu, sub);
        SMenuItem nested = Entry(0);
        nested.submenu = new CountedMenu();
        EXPECT_EQ(sub->InsertItem(0, &nested), S_OK);
        EXPECT_EQ(g_alive, 1);
        EXPECT_EQ(menu.RemoveItem(0), 0);  // deletes the submenu and, with it, the nested one
        EXPECT_EQ(g_alive, 0);
        // An index past the end gives 1 instead of 0 and removes nothing: entries 7 and 3 stay.
        EXPECT_EQ(menu.RemoveItem(5), 1);
        EXPECT_EQ(menu.GetItemCount(), 2u);

        SMenuItem out;
        EXPECT_EQ(menu.GetItem(1, &out), S_OK);
        EXPECT_EQ(out.id, 3u);
        EXPECT_EQ(menu.GetItem(2, &out), kNoSuchItem);
        EXPECT_EQ(menu.GetItem(0, nullptr), E_INVALIDARG);

        SMenuItem kept = Entry(0);
        kept.submenu = new CountedMenu();
        EXPECT_EQ(menu.InsertItem(0, &kept), S_OK);
        EXPECT_EQ(g_alive, 1);
    }
    EXPECT_EQ(g_alive, 0);  // the menu's end deletes what its entries own
}

TEST(PopupMenuEntries, RefusedArguments) {
    CMenu menu;
    SMenuItem separator = Entry(0, kMenuItemSeparator);
    // This submenu lives on the stack, so a refused call must not take ownership: the menu would
    // later delete memory that did not come from new.
    CountedMenu sub;
    separator.submenu = &sub;
    EXPECT_EQ(menu.InsertItem(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(menu.InsertItem(0, &separator), E_INVALIDARG);
    separator.submenu = nullptr;
    ASSERT_EQ(menu.InsertItem(0, &separator), S_OK);
    separator.submenu = &sub;
    EXPECT_EQ(menu.SetItem(0, &separator), E_INVALIDARG);
    // Index 1 is past the end and the entry is invalid as well. E_INVALIDARG shows that the entry
    // is checked before the index.
    EXPECT_EQ(menu.SetItem(1, &separator), E_INVALIDARG);
    separator.submenu = nullptr;
    EXPECT_EQ(menu.SetItem(1, &separator), kNoSuchItem);
    CMenu* out = nullptr;
    EXPECT_EQ(menu.CreateSubMenu(0, &out), E_INVALIDARG);
    EXPECT_EQ(menu.CreateSubMenu(1, &out), kNoSuchItem);
    EXPECT_EQ(menu.EnableItemAt(1, false), kNoSuchItem);
    // The separator at index 0 has id 0, yet the calls by id refuse 0 rather than match it.
    EXPECT_EQ(menu.EnableItem(0, false), E_INVALIDARG);
    EXPECT_EQ(menu.CheckItem(0, true), E_INVALIDARG);
    EXPECT_EQ(menu.At(0)->submenu, nullptr);
}

TEST(PopupMenuEntries, EnableAndCheckByIdTouchOnlyWhatTheyMay) {
    CMenu menu;
    // Id 5 stands for a checkable entry, a plain one, a separator and an entry that gets a submenu
    // below. CheckItem may mark just the first of them, EnableItem reaches all four, and id 6
    // stays as it was.
    const SMenuItem rows[] = {Entry(5, kMenuItemCheckable), Entry(5), Entry(5, kMenuItemCheckable | kMenuItemSeparator),
                              Entry(6, kMenuItemCheckable), Entry(5, kMenuItemCheckable)};
    for (const auto& r : rows) ASSERT_EQ(menu.InsertItem(menu.GetItemCount(), &r), S_OK);
    ASSERT_EQ(menu.CreateSubMenu(4, nullptr), S_OK);  // a checkable entry with a submenu is not checked

    EXPECT_EQ(menu.CheckItem(5, true), S_OK);
    const DWORD checked[] = {kMenuItemChecked, 0, 0, 0, 0};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(menu.At(i)->flags & kMenuItemChecked, checked[i]) << i;
    EXPECT_EQ(menu.CheckItem(5, false), S_OK);
    EXPECT_EQ(menu.At(0)->flags & kMenuItemChecked, 0u);

    EXPECT_EQ(menu.EnableItem(5, false), S_OK);
    const DWORD disabled[] = {kMenuItemDisabled, kMenuItemDisabled, kMenuItemDisabled, 0, kMenuItemDisabled};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(menu.At(i)->flags & kMenuItemDisabled, disabled[i]) << i;
    EXPECT_EQ(menu.EnableItemAt(1, true), S_OK);
    EXPECT_EQ(menu.At(1)->flags & kMenuItemDisabled, 0u);
    menu.Clear();
    EXPECT_EQ(menu.GetItemCount(), 0u);
}

// Stores the low byte of x and y, so in a picture 300 wide the pattern wraps: x = 299 gives 43.
int Stripes(SEncodePixel* p, void*) {
    p->pixel[0] = static_cast<BYTE>(p->x);
    p->pixel[1] = static_cast<BYTE>(p->y);
    p->pixel[2] = 7;
    p->pixel[3] = 255;
    return 0;
}

class MenuImage : public imagetest::DeviceTest {
protected:
    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        SetMainThread();
        host_ = fs::temp_directory_path() / ("menuimage-" + std::to_string(getpid()));
        fs::create_directories(host_ / "wnd");
        std::strcpy(saved_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(host_.string()).c_str());
    }
    void TearDown() override {
        PopupMenu_FreeImage(&g_Graphics);
        std::strcpy(g_DataFolder, saved_);
        std::error_code ec;
        fs::remove_all(host_, ec);
        imagetest::DeviceTest::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // loader opens it. A second call replaces the first picture.
    void WritePicture(LONG w, LONG h) {
        const auto png = imagetest::EncodePng(w, h, 6, Stripes);
        std::ofstream(host_ / "wnd" / "MenuBase.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    fs::path host_;
    char saved_[MAX_PATH + 1] = {};
};

TEST_F(MenuImage, LoadsIntoTheFixedTextureAndRefusesALargerPicture) {
    EXPECT_TRUE(FAILED(PopupMenu_LoadImage(&g_Graphics)));  // no picture
    EXPECT_EQ(PopupMenu_GetImage(), nullptr);

    WritePicture(200, 140);
    ASSERT_EQ(PopupMenu_LoadImage(&g_Graphics), S_OK);
    CVTexture* image = PopupMenu_GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), kMenuImageEdge);
    ASSERT_NE(image->GetAttached(), nullptr);
    EXPECT_EQ(image->GetAttached()->GetWidth(), kMenuImageEdge);
    EXPECT_EQ(image->UpdateFromSurface(true), S_OK);

    // Only the width is too large here, and that is enough. The failed load also drops the image
    // left by the first one.
    WritePicture(300, 40);
    EXPECT_EQ(PopupMenu_LoadImage(&g_Graphics), static_cast<HRESULT>(0x8007000D));
    EXPECT_EQ(PopupMenu_GetImage(), nullptr);  // nothing half-loaded is left
}

}  // namespace
