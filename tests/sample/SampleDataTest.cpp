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
#include "Game/tashenUtility/RenderObjectScene.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/compiler/EudcDatabase.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "Lib/user/gaf004/Gaf004Loader.h"
#include "Common/ScenarioControl/CdReader3.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"

namespace {

// Points the program's global data folder at the sample and runs the real loaders against it. The
// fixture starts the log once for the suite and sets g_DataFolder again before each test, since
// the loaders called without a path have no other way to learn where to look. What they load
// outlives a single call, so a test that fills shared tables also frees them. Archive entries are
// opened through a local reader, whose handle is then passed to the image set loader or the scene.
class SampleData : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitLog(); }
    void SetUp() override {
        std::string folder = TQ_SAMPLE_HD;
        // Gives the path Windows separators: "a/b" becomes "a\b".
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
    // EXPECT lets the loop go on after a failure, so one run names every table that does not load.
    for (const Slot& s : slots) EXPECT_EQ(s.load(), S_OK) << s.name;
    EXPECT_STREQ(GetConfigStartScenario(), "start");
    EXPECT_EQ(GetConfigCharacterCount(), 2u);
    EXPECT_EQ(g_TrayLayout.buttonCount, 8);
    EXPECT_EQ(GetStaffResources().rolls.size(), 1u);
    EXPECT_EQ(GetExtraCGInfo().groups.size(), 2u);
    EXPECT_EQ(GetConfigModeLayout().basic.screenMode.size(), 2u);
    // Freed only after the checks above, which still read the staff roll, CG list and settings
    // tables.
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
    // Both arguments are passed by address; face starts at 0, so the value checked next must come
    // from this call. The lookup after it ties the character definition to the registered fonts.
    ASSERT_TRUE(MapEudcChar(&code, &face));
    EXPECT_EQ(face, 0x2000000u);
    EXPECT_NE(FindFontFace(face), nullptr);
    UnregisterFonts();
    ClearEudcDefinition();
}

// What the start-up job reads beside the boot tables: the dialog layout's values and the skin's
// image set, opened with the key of its content name as the skin loader opens it.
TEST_F(SampleData, DialogLayoutAndSkinImageSet) {
    CCdReader3Factor dialog;
    ASSERT_EQ(LoadArchiveEntry(dialog, "Dialog.rcinfo.cd3", "wnd.arc"), S_OK);
    // 7 + 2 + 8 + 82 + 16 = 115 values of 4 bytes, 460 bytes in all.
    EXPECT_EQ(dialog.GetDataSize(), (7 + 2 + 8 + 2 * 41 + 16) * 4u);

    CArchiveReader reader;
    ASSERT_EQ(OpenArchiveContent(&reader, "wnd.arc", "SkinNormal.4ag"), S_OK);
    IGaf004Loader* loader = nullptr;
    ASSERT_EQ(CreateGaf004Loader(0xB0001, &loader), 0u);
    BYTE key[kGaf004MaxKeyLength];
    // The key comes from the entry's name, so this must be the same name the reader opened above.
    const DWORD n = DeriveArchiveFileKey("SkinNormal.4ag", key);
    EXPECT_EQ(loader->OpenHandle(reader.Handle(), key, n), 0u);
    SGaf004Info info{};
    // The structure's size is filled in before the call; the braces have zeroed the rest.
    info.size = GAF004_INFO_SIZE;
    EXPECT_EQ(loader->GetInfo(&info), 0u);
    EXPECT_EQ(info.count, 1u);  // one picture: the game's window has one skin texture
    // strnlen stops at the field's end, so an identity that fills it without a closing zero is
    // still read within bounds.
    EXPECT_TRUE(IsGaf004FormatId(std::string_view(info.identity, strnlen(info.identity, sizeof info.identity))));
    // The loader was opened on the reader's handle, so it is closed and destroyed while the reader
    // still exists.
    loader->Close();
    DestroyGaf004Loader(loader);
}

}  // namespace

namespace {

TEST_F(SampleData, TheRoomSceneLoadsFromItsArchiveFolder) {
    CArchiveReader reader;
    ASSERT_EQ(OpenArchiveContent(&reader, "o3d.arc", "room.wed"), S_OK);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(reader.WindowStart());
    // LoadAll receives a handle and a size but no offset, so the file position must already be at
    // the entry's start.
    ASSERT_TRUE(SetFilePointerEx(reader.Handle(), at, nullptr, FILE_BEGIN));
    CRenderObjectScene scene;
    ASSERT_TRUE(scene.LoadAll(nullptr, reader.Handle(), reader.WindowSize()));
    ASSERT_TRUE(scene.LoadMapAndInfo(INVALID_HANDLE_VALUE, 0));
    EXPECT_TRUE(scene.HasMd5Chunk());
    EXPECT_EQ(scene.Materials().Count(), 3);
    EXPECT_EQ(scene.Textures().Count(), 3);
    ASSERT_EQ(scene.GetElementCount(), 3);
    // ASSERT keeps the loop below from passing on an empty scene without checking anything.
    ASSERT_EQ(scene.GetObjectCount(), 5);
    for (int i = 0; i < scene.GetObjectCount(); ++i) EXPECT_NE(scene.Object(i).GetElement(), nullptr) << i;
    EXPECT_EQ(scene.GetProjection().fieldOfView, 45.0f);
    EXPECT_EQ(scene.GetProjection().fogOn, 1u);
    EXPECT_EQ(scene.Cameras().size(), 1u);
    scene.Close(false);
}

}  // namespace
