// The sample game's data folder as the build leaves it: every start-up table loads, and the
// external characters and private fonts register.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Common/BackLogControl/BackLogLayout.h"
#include "Common/Menu/ShortcutMenuLayout.h"
#include "Common/SystemOption/ConfigModeLayout.h"
#include "Common/TextControl/FontTable.h"
#include "Common/UserInterface/SystemTrayLayout.h"
#include "Common/WindowControl/DestLayout.h"
#include "Game/AppendixPart/ExtraCGInfo.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/StaffRole/StaffResources.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/compiler/EudcDatabase.h"

namespace {

class SampleData : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitLog(); }
    void SetUp() override {
        std::string folder = TQ_SAMPLE_HD;
        for (char& c : folder)
            if (c == '/') c = '\\';
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", folder.c_str());
    }
};

TEST_F(SampleData, EveryBootTableLoads) {
    struct Slot {
        const char* name;
        HRESULT (*load)();
    } slots[] = {
        {"application configuration", LoadApplicationConfig},
        {"popup menu", PopupMenu_LoadResources},
        {"settings screen", ConfigMode_LoadLayout},
        {"system tray", SystemTray_LoadLayout},
        {"choice window", Dest_LoadLayout},
        {"back log", LoadBackLogLayout},
        {"CG list", LoadExtraCGInfo},
        {"staff roll", StaffResources_Load},
    };
    for (const Slot& s : slots) EXPECT_EQ(s.load(), S_OK) << s.name;
    EXPECT_STREQ(GetConfigStartScenario(), "start");
    EXPECT_EQ(GetConfigCharacterCount(), 2u);
    EXPECT_EQ(g_TrayLayout.buttonCount, 8);
    EXPECT_EQ(GetStaffResources().rolls.size(), 1u);
    EXPECT_EQ(GetExtraCGInfo().groups.size(), 2u);
    EXPECT_EQ(GetConfigModeLayout().basic.screenMode.size(), 2u);
    StaffResources_Free();
    ReleaseExtraCGInfo();
    ReleaseBackLogLayout();
    ConfigMode_FreeLayout();
    PopupMenu_FreeLayout();
    FreeApplicationConfig();
}

TEST_F(SampleData, ExternalCharactersAndPrivateFontsRegister) {
    ASSERT_EQ(LoadEudcDefinition(g_DataFolder), S_OK);
    EXPECT_EQ(RegisterFonts(g_DataFolder), S_OK);
    std::uint32_t code = 0xF041, face = 0;
    ASSERT_TRUE(MapEudcChar(&code, &face));
    EXPECT_EQ(face, 0x2000000u);
    EXPECT_NE(FindFontFace(face), nullptr);
    UnregisterFonts();
    ClearEudcDefinition();
}

}  // namespace
