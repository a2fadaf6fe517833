// The sample skin as the adventure shows it: the message window at its default size with the
// name window above it, their texts drawn by text fields at the skin's text margins.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/WindowControl/AdvWindow/SkinImages.h"
#include "Common/WindowControl/AdvWindow/SkinInfo.h"
#include "Common/WindowControl/AdvWindow/WindowRender.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/dx/SurfacePng.h"
#include "Platform/win32/PathMap.h"
#include "tests/Common/DirectGraphics/GraphicsFixture.h"

namespace {

// Loads the sample skin with the real loading job, places the message window and its name window
// by the skin's own sizes and anchors, and draws both with text on top. The two renderers share
// one list of skin textures, and the two text fields share one glyph cache, to which they are
// attached before they get their text. The finished frame is saved as a PNG, and two pixels are
// compared with the clear colour. Without the built sample pictures the test is skipped.
class SkinnedMessageWindowTest : public gfxtest::ResourceTest {};

// Face, size and weight come from the skin's text settings; colour, quality and shadow are fixed
// here, so both fields look alike apart from what the skin says.
STextParam Text(const char* text, const SkinTextSettings& s) {
    STextParam p;
    p.text = text;
    p.faceId = static_cast<std::uint32_t>(s.face);
    p.fontHeight = static_cast<std::uint16_t>(s.textSize);
    p.fontWeight = static_cast<std::uint16_t>(s.textWeight);
    p.style.color = 0x00FFFFFF;
    p.style.quality = 6;
    p.style.flags = kGlyphShadow;
    p.style.shadowX = p.style.shadowY = 2;
    p.style.shadowAlpha = 200;
    return p;
}

TEST_F(SkinnedMessageWindowTest, NameAndThreeLinesOnTheSampleSkin) {
    const std::filesystem::path hd = TQ_DATA_DIR;
    // The skip comes before g_DataFolder is changed, so leaving here has nothing to restore.
    if (!std::filesystem::exists(hd / "wnd" / "SkinNormal.4ag")) GTEST_SKIP() << "sample pictures not built";
    char saved[sizeof g_DataFolder];
    std::strcpy(saved, g_DataFolder);
    // The job gets the folder in Windows form with a closing backslash, the same form the other
    // fixtures give g_DataFolder.
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(hd.string()).c_str());
    AdvWindow_ReleaseSkins();
    CThreadJob_WindowSkinInit job;
    ASSERT_EQ(job.Execute(nullptr), kJobSucceeded);
    // The folder is needed only while the job reads its files; from here on the test works with
    // what was decoded.
    std::strcpy(g_DataFolder, saved);
    const AdvWindow::CSkinInfo* skin = AdvWindow_FindSkin("Normal");
    ASSERT_NE(skin, nullptr);

    // The adventure's window: one skin texture of 1024.
    AdvWindow::CSkinVTextureList textures;
    const DWORD sizes[] = {1024};
    ASSERT_EQ(textures.Create(&g_Graphics, 1, sizes), S_OK);
    ASSERT_EQ(textures.AttachImages(AdvWindow_FindSkinImages(skin->GetImageSetName())), S_OK);
    ASSERT_EQ(textures.Upload(false), S_OK);
    AdvWindow::CWindowRender message, name;
    ASSERT_EQ(message.Build(skin->GetMessageWindow(), &textures), S_OK);
    ASSERT_EQ(name.Build(skin->GetNameWindow(), &textures), S_OK);

    // Placed as the window places itself: the name window anchored on the message window's span.
    SIZE size{};
    ASSERT_EQ(skin->GetMessageWindow()->GetDefaultSize(&size), S_OK);
    const POINT at{67, 50};  // the text pack's default position, where the adventure places it
    SkinAnchor ax, ay;
    ASSERT_EQ(skin->GetNamePosition(&ax, &ay), S_OK);
    // An anchor is resolved against the message window's span on its axis: x between 67 and 67 +
    // size.cx, y between 50 and 50 + size.cy. Moving the message window therefore moves the name
    // window with it.
    const POINT nameAt{AdvWindow_ResolveAnchor(at.x, at.x + size.cx, ax), AdvWindow_ResolveAnchor(at.y, at.y + size.cy, ay)};
    for (AdvWindow::CWindowRender* r : {&message, &name}) {
        ASSERT_EQ(r->SetPosition(r == &message ? &at : &nameAt), S_OK);
        ASSERT_EQ(r->SetSize(&size), S_OK);
        r->SetOpacity(256);
    }
    g_GameSystemInf.SetWindowOpacity(200);

    SFontFace mincho;
    mincho.faceId = 2;
    std::strcpy(mincho.faceName, "ＭＳ 明朝");
    mincho.charSet = SHIFTJIS_CHARSET;
    // The copy takes over the character set, so only the id and the name need changing.
    SFontFace gothic = mincho;
    gothic.faceId = 0;
    std::strcpy(gothic.faceName, "ＭＳ ゴシック");
    // The index in the table equals the face id. Slots 0 and 2 are filled before a field gets text
    // that names a face by its id.
    g_FontTable.Faces()[2] = mincho;
    g_FontTable.Faces()[0] = gothic;
    CTextFieldCharTextureBuffer cache;
    const std::int32_t cacheSizes[] = {512, 512};
    ASSERT_EQ(cache.Create(&g_Graphics, 2, cacheSizes), S_OK);
    const SkinTextSettings& mt = skin->GetMessageWindow()->TextSettings();
    const SkinTextSettings& nt = skin->GetNameWindow()->TextSettings();
    CTextField lines, speaker;
    ASSERT_EQ(lines.Create(&g_Graphics, nullptr, nullptr, 100, 0), S_OK);
    // The margins run left, top, right, bottom: 0 and 2 narrow the width, 1 and 3 the height, and
    // 0 and 1 shift the position. The speaker's field follows the same order.
    ASSERT_EQ(lines.SetSize(size.cx - mt.margin[0] - mt.margin[2], size.cy - mt.margin[1] - mt.margin[3]), S_OK);
    ASSERT_EQ(lines.SetPosition(at.x + mt.margin[0], at.y + mt.margin[1]), S_OK);
    lines.SetLineSpacing(mt.lineSpace);
    ASSERT_EQ(speaker.Create(&g_Graphics, nullptr, nullptr, 200, 0), S_OK);
    // GetNameSize(3) serves as the width of the name window and GetNameSize(4) as its height.
    ASSERT_EQ(speaker.SetSize(skin->GetNameSize(3) - nt.margin[0] - nt.margin[2], skin->GetNameSize(4) - nt.margin[1] - nt.margin[3]), S_OK);
    ASSERT_EQ(speaker.SetPosition(nameAt.x + nt.margin[0], nameAt.y + nt.margin[1]), S_OK);
    ASSERT_EQ(cache.AttachField(&lines), S_OK);
    ASSERT_EQ(cache.AttachField(&speaker), S_OK);
    // Lines of at most 22 full-width characters (24 pixels each) fit the window.
    STextParam body = Text("春の夜の夢、窓の外では桜が静かに散っていた。\n"
                           "「また明日、ここで会おう」と彼女は言った。\n"
                           "その約束を、僕はまだ覚えている。",
                           mt);
    ASSERT_EQ(lines.SetText(&body), S_OK);
    STextParam who = Text("美咲", nt);
    ASSERT_EQ(speaker.SetText(&who), S_OK);

    ASSERT_EQ(g_Graphics.BeginScene(), S_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF6080A0u, 1.0f, 0), S_OK);
    // Each window is drawn before its own text, which would otherwise be covered, and the name
    // window comes after the message so that it lies on top where they overlap.
    ASSERT_EQ(message.Draw(&g_Graphics, nullptr), S_OK);
    ASSERT_EQ(lines.Draw(255), S_OK);
    ASSERT_EQ(name.Draw(&g_Graphics, nullptr), S_OK);
    ASSERT_EQ(speaker.Draw(255), S_OK);
    ASSERT_EQ(g_Graphics.EndScene(), S_OK);
    IDirect3DSurface9* back = BackBuffer();
    ASSERT_NE(back, nullptr);
    const std::string png = tqwin::ToWindowsPath(std::filesystem::absolute("SkinnedMessageWindow.png").string());
    EXPECT_EQ(SaveRenderTargetAsPng(png.c_str(), back), S_OK);
    // Outside the windows the clear colour stays; inside the frame it does not.
    EXPECT_EQ(SurfacePixel(back, 20, 20) & 0xFFFFFF, 0x6080A0u);
    // Four pixels in from the left edge at half height lies on the frame. At a window opacity of
    // 200 the exact colour depends on the blend, so only a difference from the background is asked
    // for.
    EXPECT_NE(SurfacePixel(back, at.x + 4, at.y + size.cy / 2) & 0xFFFFFF, 0x6080A0u);
    back->Release();
    // The two line breaks give three lines at least; wrapping could only add more.
    ASSERT_GE(lines.GetVisualLineCount(), 3u);
    // The texture list lets go of the images before the skins that own them are released.
    textures.DetachAll();
    AdvWindow_ReleaseSkins();
}

}  // namespace
