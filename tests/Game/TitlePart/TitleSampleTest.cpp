// The title screen on the sample game's "Title.4ag" and popup layout: the finished screen written as
// "title_screen.png" (each rectangle of the sample atlas has a colour of its own), and the popup
// menu with the sound switches opened by a right click inside the picture only.
#include "tests/Game/TitlePart/TitleWorld.h"

#include "Common/Initial/AppIdentity.h"
#include "Common/Menu/PopupMenu.h"
#include "Common/Menu/PopupMenuTask.h"
#include "Common/Menu/ShortcutMenuLayout.h"
#include "Game/TitlePart/TitleTentacle.h"
#include "Lib/dx/SurfacePng.h"

namespace {

class TitleOnSample : public titletest::World {
protected:
    void SetUp() override {
        titletest::World::SetUp();
        if (HasFatalFailure()) return;
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", tqwin::ToWindowsPath(TQ_SAMPLE_HD).c_str());
        ASSERT_EQ(PopupMenu_LoadResources(), S_OK);
        ASSERT_EQ(PopupMenu_LoadImage(&g_Graphics), S_OK);
    }
    void TearDown() override {
        PopupMenu_FreeLayout();
        PopupMenu_FreeImage(&g_Graphics);
        g_App.forceFullScreen = false;
        titletest::World::TearDown();
    }
    static std::uint32_t Rgb(const char* hex) { return static_cast<std::uint32_t>(std::strtoul(hex + 1, nullptr, 16)); }
};

TEST_F(TitleOnSample, TheFinishedTitleScreen) {
    ASSERT_TRUE(EnterUntilMenu());
    ASSERT_TRUE(Press(VK_DOWN));
    ASSERT_TRUE(Frames(30));  // the bar fades in over 300 ms
    EXPECT_EQ(Cursor()->state, TWork_CTitle5829Cursor::kShown);
    IDirect3DSurface9* back = BackBuffer();
    EXPECT_EQ(SaveRenderTargetAsPng("title_screen.png", back), S_OK);
    back->Release();
    auto s = Screen();
    // Item corners without text: new game selected, load normal, quit normal; item 3 left out.
    EXPECT_EQ(At(s, 332, 372), Rgb("#5080e0"));
    EXPECT_EQ(At(s, 332, 413), Rgb("#304070"));
    EXPECT_EQ(At(s, 332, 503), Rgb("#304070"));
    EXPECT_NE(At(s, 332, 454), Rgb("#304070")) << "no extras item before the game is cleared";
    // The ornaments of set A under the half-transparent set B, and the three marks.
    EXPECT_EQ(At(s, 190, 146), Rgb("#ff2020"));
    EXPECT_EQ(At(s, 364, 146), Rgb("#20ff20"));
    EXPECT_EQ(At(s, 531, 146), Rgb("#2020ff"));
    const std::uint32_t ornament = At(s, 84, 114);
    EXPECT_GT(ornament >> 16 & 0xFF, 0x60u) << std::hex << ornament << ": red of set A shows through";
    EXPECT_GT(ornament & 0xFF, 0x80u) << std::hex << ornament << ": blue of set B over it";
}

TEST_F(TitleOnSample, ARightClickInsideThePictureOpensThePopupWithTheSwitches) {
    ASSERT_TRUE(EnterUntilMenu());
    g_GameSystemInf.SetBgmOn(true);
    g_GameSystemInf.SetSeOn(false);
    g_App.forceFullScreen = true;
    // On the letterbox beside the picture: nothing.
    g_ScreenViewport = SScreenViewport{100, 0, 800, 600, 1, 1};
    ASSERT_TRUE(Step(16, {VK_RBUTTON}, 50, 300));
    ASSERT_TRUE(Step(16, {}, 50, 300));
    EXPECT_EQ(Menu()->popupTask, nullptr);
    ASSERT_TRUE(Step(16, {VK_RBUTTON}, 500, 300));
    ASSERT_TRUE(Step(16, {}, 500, 300));
    ASSERT_NE(Menu()->popupTask, nullptr);
    const GsMenu::CMenu& menu = Menu()->popupMenu;
    ASSERT_EQ(menu.GetItemCount(), 7u);
    const DWORD ids[] = {1, 2, 3, 4, 0, 5, 6};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(menu.At(i)->id, ids[i]) << i;
    EXPECT_TRUE(menu.At(0)->flags & kMenuItemChecked) << "BGM on";
    EXPECT_FALSE(menu.At(1)->flags & kMenuItemChecked) << "SE off";
    EXPECT_TRUE(menu.At(4)->flags & kMenuItemSeparator);
    EXPECT_TRUE(menu.At(6)->flags & kMenuItemDisabled) << "no window mode on this desktop";
    EXPECT_EQ(menu.At(0)->labelImage, Menu()->popupImage);
    // The menu key closes it without a choice: nothing changes, the page runs again.
    ASSERT_TRUE(Step(16, {VK_APPS}));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Step(16));
    EXPECT_TRUE(g_GameSystemInf.IsBgmOn());
    EXPECT_EQ(Menu()->popupCommand, 0u);
    Menu()->cursor = 0;
    ASSERT_TRUE(Press(VK_DOWN));
    EXPECT_EQ(Menu()->cursor, 1u) << "back on the main page";
}

TEST(TitlePopupCommands, SwitchesTurnOverAndSettingsAreLeftToTheCaller) {
    g_GameSystemInf.SetBgmOn(true);
    g_GameSystemInf.SetVoiceOn(false);
    g_GameSystemInf.SetSystemSeOn(true);
    EXPECT_EQ(ExecuteTitlePopupCommand(kTitleCmdBgm), 1);
    EXPECT_FALSE(g_GameSystemInf.IsBgmOn());
    EXPECT_EQ(ExecuteTitlePopupCommand(kTitleCmdVoice), 1);
    EXPECT_TRUE(g_GameSystemInf.IsVoiceOn());
    EXPECT_EQ(ExecuteTitlePopupCommand(kTitleCmdSystemSe), 1);
    EXPECT_FALSE(g_GameSystemInf.IsSystemSeOn());
    EXPECT_EQ(ExecuteTitlePopupCommand(kTitleCmdSettings), 0);
    EXPECT_EQ(ExecuteTitlePopupCommand(0), 1) << "closed without a choice: nothing";
    EXPECT_EQ(ExecuteTitlePopupCommand(99), 1);
    g_GameSystemInf.SetBgmOn(true);
    g_GameSystemInf.SetSystemSeOn(true);
    GsMenu::CMenu menu;
    EXPECT_EQ(TitlePartMenu_Fill(&menu, nullptr), E_INVALIDARG);
    EXPECT_EQ(TitlePartMenu_Fill(nullptr, nullptr), E_INVALIDARG);
}

}  // namespace
