// The sample game's look of a choice: the message window of the sample skin with a line of text,
// three Japanese choices above it (the second one under the pointer) and the tray, pinned, at
// the top right; all from the sample data folder's layouts and pictures.
#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "Common/WindowControl/AdvWindow/SkinImages.h"
#include "Common/WindowControl/AdvWindow/SkinInfo.h"
#include "Common/WindowControl/AdvWindow/WindowRender.h"
#include "Common/WindowControl/Dest/Dest.h"
#include "Lib/dx/SurfacePng.h"
#include "tests/Common/WindowControl/Dest/DestFixture.h"

namespace {

namespace fs = std::filesystem;
using GsUIF::CItem;

// Puts a whole choice scene together from the sample data and checks it in the back buffer. A
// frame hook clears the screen and draws the message window and its line, then the harness runs
// the tray and choice tasks, which draw over them. The test steps frames until the choice window
// reaches step 9, moves the pointer onto the second choice and looks for text colours row by row.
// The base fixture supplies the parent task, glyph cache and frame stepping, and its TearDown puts
// back the data folder and both layouts.
class ChoiceSceneTest : public desttest::World {};

TEST_F(ChoiceSceneTest, ThreeChoicesAndTheTrayOnTheSampleSkin) {
    const fs::path hd = TQ_DATA_DIR;
    if (!fs::exists(hd / "wnd" / "SystemTray.4ag")) GTEST_SKIP() << "sample pictures not built";
    // SetUp had pointed the folder at its temporary directory and saved the earlier value, which
    // TearDown copies back, so nothing is saved here.
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(hd.string()).c_str());
    // The two layout loads replace the ones SetUp filled in by hand, and they have to come before
    // the tasks that are built from them.
    ASSERT_EQ(SystemTray_LoadLayout(), S_OK);
    ASSERT_EQ(Dest_LoadLayout(), S_OK);
    ASSERT_EQ(SystemTray_LoadSharedImage(g_DataFolder), S_OK);
    AdvWindow_ReleaseSkins();
    CThreadJob_WindowSkinInit job;
    ASSERT_EQ(job.Execute(nullptr), kJobSucceeded);
    const AdvWindow::CSkinInfo* skin = AdvWindow_FindSkin("Normal");
    ASSERT_NE(skin, nullptr);
    AdvWindow::CSkinVTextureList textures;
    const DWORD sizes[] = {1024};
    ASSERT_EQ(textures.Create(&g_Graphics, 1, sizes), S_OK);
    ASSERT_EQ(textures.AttachImages(AdvWindow_FindSkinImages(skin->GetImageSetName())), S_OK);
    ASSERT_EQ(textures.Upload(false), S_OK);
    AdvWindow::CWindowRender message;
    ASSERT_EQ(message.Build(skin->GetMessageWindow(), &textures), S_OK);
    SIZE size{};
    ASSERT_EQ(skin->GetMessageWindow()->GetDefaultSize(&size), S_OK);
    // Leaves 16 pixels between the window's lower edge and the bottom of the 600-pixel screen,
    // whatever height the skin gives.
    const POINT at{40, 600 - size.cy - 16};
    ASSERT_EQ(message.SetPosition(&at), S_OK);
    ASSERT_EQ(message.SetSize(&size), S_OK);
    message.SetOpacity(256);
    g_GameSystemInf.SetWindowOpacity(200);
    const SkinTextSettings& mt = skin->GetMessageWindow()->TextSettings();
    CTextField line;
    ASSERT_EQ(line.Create(&g_Graphics, nullptr, nullptr, 100, 0), S_OK);
    ASSERT_EQ(line.SetSize(size.cx - mt.margin[0] - mt.margin[2], size.cy - mt.margin[1] - mt.margin[3]), S_OK);
    ASSERT_EQ(line.SetPosition(at.x + mt.margin[0], at.y + mt.margin[1]), S_OK);
    ASSERT_EQ(cache.AttachField(&line), S_OK);
    STextParam text;
    text.text = "分かれ道に出た。どちらへ進もうか。";
    text.faceId = static_cast<std::uint32_t>(mt.face);
    text.fontHeight = static_cast<std::uint16_t>(mt.textSize);
    text.fontWeight = static_cast<std::uint16_t>(mt.textWeight);
    text.style.color = 0xFFFFFF;
    text.style.quality = 6;
    text.style.flags = kGlyphShadow;
    text.style.shadowX = text.style.shadowY = 2;
    text.style.shadowAlpha = 200;
    ASSERT_EQ(line.SetText(&text), S_OK);
    // Copied from the face SetUp put in slot 2, which brings its character set along.
    SFontFace gothic = g_FontTable.Faces()[2];
    gothic.faceId = 0;
    std::strcpy(gothic.faceName, "ＭＳ ゴシック");
    g_FontTable.Faces()[0] = gothic;

    // The scene behind the windows, drawn before the tasks draw.
    harness.SetFrameHook([&] {
        if (FAILED(g_Graphics.BeginScene())) return;
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF385070u, 1.0f, 0);
        message.Draw(&g_Graphics, nullptr);
        line.Draw(255);
        g_Graphics.EndScene();
    });

    g_GameSystemInf.SetTrayState(false);  // pinned: shown once the pointer came near
    SSystemTrayParams tp;
    tp.control = &g_UIControl;
    ASSERT_EQ(SystemTray_Create(&traySlot, parent, &tp), S_OK);
    ShowTask(traySlot);
    ASSERT_EQ(SystemTray_SetActive(traySlot, true), S_OK);
    SDestChoice choices[3];
    const char* texts[] = {"右の細い道を行く", "左の明るい道を行く", "来た道を引き返す"};
    for (int i = 0; i < 3; ++i) std::strcpy(choices[i].text, texts[i]);
    int result = -1;
    ASSERT_EQ(Dest_Create(&slot, parent, 15, 0xFE000005, 3, choices, &cache, &result, 1, traySlot), S_OK);
    // Brings the pointer near the tray at the top right, the approach that makes a pinned tray
    // appear.
    Frame(16, {}, 700, 20);
    CTWork_Dest* dest = nullptr;
    // The window's picture is loaded by a worker thread, which needs real time, while Frame only
    // advances the fixed 16 ms. Sleep gives the worker that time, and the limit of 2000 rounds
    // keeps a stuck load from hanging the test.
    for (int i = 0; i < 2000; ++i) {
        // The work is fetched anew each round because the slot can become empty when the task
        // ends; the loop then stops and the null check below fails the test.
        dest = slot ? dynamic_cast<CTWork_Dest*>(slot->GetWork()) : nullptr;
        if (!dest || dest->GetStep() == 9) break;
        Frame(16);
        Sleep(1);
    }
    ASSERT_NE(dest, nullptr);
    ASSERT_EQ(dest->GetStep(), 9);
    const CItem* second = dest->GetSlot(1).button;
    // The position is taken from the button itself, 100 pixels in and 20 down, so it follows the
    // sample layout.
    Frame(16, {}, second->GetAbsX() + 100, second->GetAbsY() + 20);
    Frame(16);
    EXPECT_EQ(dest->GetHovered(), 1);
    auto* tray = dynamic_cast<CTWork_SystemTray*>(traySlot->GetWork());
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->GetState(), 4) << "pinned, it stays after the pointer left";
    EXPECT_EQ(tray->GetTransparency(), 0);

    IDirect3DSurface9* back = BackBuffer();
    ASSERT_NE(back, nullptr);
    const std::string png = tqwin::ToWindowsPath(fs::absolute("ChoicesAndTray.png").string());
    EXPECT_EQ(SaveRenderTargetAsPng(png.c_str(), back), S_OK);
    // The choices stand at 100 + 40 x 1 and 40 pixels apart, from x = 136; the first one's text
    // is white, the hovered one's yellow; the rest of the row and the gap above stay background.
    auto rowHas = [&](int top, auto test) {
        // Scans one row of 40 lines over x 136 to 663, which is 528 pixels centred on a screen of
        // 800: (800 - 528) / 2 = 136. One matching pixel is enough.
        for (int y = top; y < top + 40; ++y)
            for (int x = 136; x < 664; ++x)
                if (test(SurfacePixel(back, x, y) & 0xFFFFFF)) return true;
        return false;
    };
    auto white = [](DWORD c) { return (c & 0xF0F0F0) == 0xF0F0F0; };
    // Text edges blend into the background, so both tests use limits, not exact colours. White
    // needs blue of at least 0xF0 and yellow blue below 0xA0, so no pixel counts as both.
    auto yellow = [](DWORD c) { return (c >> 16 & 0xFF) > 0xE0 && (c >> 8 & 0xFF) > 0xE0 && (c & 0xFF) < 0xA0; };
    EXPECT_TRUE(rowHas(140, white));
    EXPECT_FALSE(rowHas(140, yellow));
    EXPECT_TRUE(rowHas(180, yellow));
    EXPECT_FALSE(rowHas(100, white)) << "nothing above the first choice";
    EXPECT_EQ(SurfacePixel(back, 20, 20) & 0xFFFFFF, 0x385070u);
    // Tray position plus button offset plus half of a 28-pixel button: x = 532 + 8 + 14 = 554, y =
    // 4 + 4 + 14 = 22, the middle of the first button.
    EXPECT_NE(SurfacePixel(back, 532 + 8 + 14, 4 + 4 + 14) & 0xFFFFFF, 0x385070u) << "the auto button";
    back->Release();
    // The choice task was given the address of the local result, so it is ended, and one more
    // frame run, before this function returns.
    KillTask(slot);
    Frame(16);
    // TearDown steps the harness once more, when message and line no longer exist, so the hook has
    // to be gone by then.
    harness.SetFrameHook({});
    line.Release();
    textures.DetachAll();
    AdvWindow_ReleaseSkins();
}

}  // namespace
