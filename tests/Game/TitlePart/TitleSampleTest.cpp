// The title screen on the sample game's "Title.4ag" and popup layout: the finished screen written as
// "title_screen.png" (the lights, petals and sparkles of the sample atlas over its title), and the popup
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
    // The ornaments and marks over the title band are lights, petals and sparkles: pixels far
    // lighter than the sky of their row, the cool ones bluish (the logo's letters are warm).
    int coolLight = 0, warmLight = 0;
    for (int y = 90; y < 230; ++y) {
        const std::uint32_t sky = At(s, 20, y);
        const auto sum = [](std::uint32_t c) { return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF); };
        for (int x = 60; x < 760; ++x) {
            const std::uint32_t c = At(s, x, y);
            if (sum(c) < sum(sky) + 200) continue;
            ((c & 0xFF) > (c >> 16 & 0xFF) ? coolLight : warmLight)++;
        }
    }
    EXPECT_GT(coolLight, 300) << "the cool lights and sparkles over the title";
    EXPECT_GT(warmLight, 300) << "the name and the warm lights";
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
