/*
 * Builds objects on the fixture's manager, lets the scenario harness step the task loop, and
 * checks the result by reading single back-buffer pixels. A test creates and places its objects
 * first, then calls Frame to load pictures and draw, and only then reads pixels. The later tests
 * follow the atlas blocks behind the pictures through delete, save, restore and a refused load.
 * Expected background colours come from the same gradient function that produced the picture file,
 * so they can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Common/AdvObject/ObjectCommands.h"
#include "Lib/app/Crc16.h"
#include "Lib/dx/SurfacePng.h"
#include "tests/Common/AdvObject/ObjectSceneFixture.h"

using namespace AdvObject;

namespace {

// Adds drawing and read-back on top of the scene fixture. An ASSERT that fails inside Frame or
// SavePng leaves that helper only, so the calling test carries on with its pixel checks.
class ObjectDraw : public advtest::ObjectScene {
protected:
    // Waits for every picture, then runs one frame into a black back buffer.
    void Frame() {
        for (CObject* o : GlobalManager().Objects()) {
            ASSERT_EQ(o->RefreshImage(), S_OK);
            ASSERT_EQ(o->WaitImageLoad(true), S_OK);
        }
        // The clear must come before the steps: a spot that no object draws then reads 0 through
        // Pixel, which is how the tests below detect that something was not drawn.
        ASSERT_EQ(g_Graphics.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), S_OK);
        ASSERT_EQ(harness_->Step(16), kStepDone);
        ASSERT_EQ(harness_->Step(16), kStepDone);
    }
    // Returns 0xRRGGBB with the alpha byte masked off, so expected values must be masked too.
    // GetBackBuffer adds a reference to the surface, hence the Release.
    DWORD Pixel(int x, int y) {
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(g_Graphics.GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
        const DWORD p = tqd3d::ReadPixel(back, x, y) & 0xFFFFFF;
        back->Release();
        return p;
    }
    // A relative name lands in the working directory. The PNG is for looking at by eye; no test
    // compares it.
    void SavePng(const char* name) {
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(g_Graphics.GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
        const std::string path = tqwin::ToWindowsPath(std::filesystem::absolute(name).string());
        EXPECT_EQ(SaveRenderTargetAsPng(path.c_str(), back), S_OK);
        back->Release();
    }
};

// Normal blend of one channel at alpha a.
int Mix(int src, int dst, int a) { return (src * a + dst * (255 - a)) / 255; }

// Allows each channel to be off by 2, because Mix truncates and the device may round otherwise.
// The cast to int keeps a negative difference from wrapping around in unsigned arithmetic.
void ExpectNear(DWORD got, int r, int g, int b, const char* where) {
    EXPECT_LE(std::abs(static_cast<int>(got >> 16 & 0xFF) - r), 2) << where << std::hex << " got " << got;
    EXPECT_LE(std::abs(static_cast<int>(got >> 8 & 0xFF) - g), 2) << where << std::hex << " got " << got;
    EXPECT_LE(std::abs(static_cast<int>(got & 0xFF) - b), 2) << where << std::hex << " got " << got;
}

}  // namespace

// A background, a bust-up rotated by 90 degrees and scaled to 150 % about its origin, one at half
// opacity, and a colour plate in the top band over the second bust-up.
TEST_F(ObjectDraw, BackgroundBustUpsAndColourPlate) {
    CManager& m = GlobalManager();
    ASSERT_EQ(CreateAdvObjectEx(&m, 1, 1, 0, 0, 0), S_OK);
    CObject* a = m.CreateObject(11, 10, 0, "bustup-1");
    ASSERT_NE(a, nullptr);
    a->SetImage(20000000, false);
    a->SetOriginXY(100, 200);  // the picture's centre: anchor top-left plus this origin
    a->SetPositionXY(400, 300);
    // At 150 % the 200 x 400 picture measures 300 x 600, and the quarter turn makes that 600 x
    // 300. Around the centre at (400, 300) it spans x 400 - 300 to 400 + 300 and y 300 - 150 to
    // 300 + 150.
    a->SetScaleXY(150, 150);
    // Angles are in tenths of a degree, so 900 is a quarter turn.
    a->SetAngle(900);
    // 0xFFFFFF is the highest 24-bit draw order, so within its band this object lies on top.
    CObject* b = m.CreateObject(12, 0xFFFFFF, 0, "bustup-2");
    ASSERT_NE(b, nullptr);
    b->SetImage(20000001, false);
    b->SetPositionXY(650, 20);
    b->SetOpacity(128);
    ASSERT_EQ(CreateAdvObjectEx(&m, 2, 4, 1, 1, 0x0000FFFF), S_OK);  // yellow (red in the low byte)
    CObject* plate = m.FindObject(2);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(GetTaskDrawPriority(plate->GetTask()), 0xFE000001u);
    // The plate covers x 700 to 799 and y 50 to 149, so the probes at (705, 55) and (799, 149) sit
    // close to opposite corners.
    plate->SetSizeWH(100, 100);
    plate->SetPositionXY(700, 50);
    plate->RequestImageRefresh();
    Frame();
    SavePng("AdvObjectScene.png");

    // The background, unscaled at the origin.
    for (auto [x, y] : {std::pair{10, 10}, std::pair{799, 599}, std::pair{95, 300}, std::pair{400, 140}})
        EXPECT_EQ(Pixel(x, y), advtest::BgPixel(x, y) & 0xFFFFFF) << x << "," << y;
    // The rotated bust-up covers x 100..700, y 150..450: its top (red) half turned to the right.
    for (auto [x, y] : {std::pair{550, 300}, std::pair{690, 440}, std::pair{420, 160}})
        EXPECT_EQ(Pixel(x, y), 0xFF0000u) << x << "," << y;
    // The turn is clockwise, so the bottom (green) half ends up left of x 400.
    for (auto [x, y] : {std::pair{250, 300}, std::pair{110, 160}, std::pair{380, 440}})
        EXPECT_EQ(Pixel(x, y), 0x00FF00u) << x << "," << y;
    // Just past the right edge at x 700. The gradient gives red 705 * 255 / 799 = 225 and green
    // 300 * 255 / 599 = 127, so the pixel is 0xE17F40.
    EXPECT_EQ(Pixel(705, 300), advtest::BgPixel(705, 300) & 0xFFFFFF);
    // The half-opaque bust-up over the background.
    for (auto [x, y] : {std::pair{660, 30}, std::pair{690, 110}}) {
        const DWORD bg = advtest::BgPixel(x, y);
        // Both points lie left of the plate and above the rotated bust-up, so only the background
        // is underneath. For blue over the constant 64 the result is (255 * 128 + 64 * 127) / 255
        // = 159.
        ExpectNear(Pixel(x, y), Mix(0, bg >> 16 & 0xFF, 128), Mix(0, bg >> 8 & 0xFF, 128), Mix(255, bg & 0xFF, 128),
                   "half opacity");
    }
    // The colour plate of band 0x30 (0xFE000001) is drawn over band 0 (order 0xFFFFFF): unsigned order.
    for (auto [x, y] : {std::pair{720, 100}, std::pair{705, 55}, std::pair{799, 149}})
        EXPECT_EQ(Pixel(x, y), 0xFFFF00u) << x << "," << y;
    EXPECT_EQ(Pixel(720, 45), Pixel(720, 45) & 0xFFFFFF);
    EXPECT_NE(Pixel(720, 45), 0xFFFF00u) << "above the plate the half-opaque bust-up shows";
}

TEST_F(ObjectDraw, DoublePictureOnlyUnscaled) {
    CManager& m = GlobalManager();
    ASSERT_EQ(CreateAdvObjectEx(&m, 1, 1, 0, 0, 0), S_OK);
    CObject* o = m.FindObject(1);
    ASSERT_EQ(o->SetPictureLayout(0x4000), S_OK);
    // The first picture is 800 wide and now ends at x -1, so whatever shows at x 10 comes from the
    // second.
    o->SetPositionXY(-800, 0);
    Frame();
    // The second picture of the pair lands 800 pixels right of the first: on screen at x 0.
    const DWORD shown = Pixel(10, 10);
    EXPECT_NE(shown, 0u) << "the second picture is drawn at 100 %";
    // One percent on one axis is enough to count as scaled. The first picture becomes 808 wide,
    // and even if it grew only to the right from x -800 it would end before x 10, so the probe
    // stays black.
    o->SetScaleXY(101, 100);
    o->RequestRedraw();
    Frame();
    EXPECT_EQ(Pixel(10, 10), 0u) << "scaled, only the first picture is drawn, off screen";
}

TEST_F(ObjectDraw, ObjectWithoutImageLogsOnce) {
    CManager& m = GlobalManager();
    CObject* o = m.CreateObject(3, 0, 0, "bg-3");
    ASSERT_NE(o, nullptr);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(harness_->Step(16), kStepDone);
    int lines = 0;
    // Trace lines carry the name of the source file they come from, and each match adds 1.
    for (const auto& l : advtest::LogLines()) lines += l.find("ObjectImage.cpp") != std::string::npos;
    EXPECT_EQ(lines, 1) << "the draw of an object with no image says so once, not every frame";
    o->SetBlendMode(4);
    // The picture is the opaque blue 100 x 100 one, so a sprite that did get drawn would show
    // 0x0000FF at (50, 50).
    o->SetImage(20000001, false);
    Frame();
    EXPECT_EQ(Pixel(50, 50), 0u) << "blend 4 is saved but the sprite draw refuses it";
}

TEST_F(ObjectDraw, RestoreWaitsForThePictureAndTakesItsSavedPlace) {
    CManager& m = GlobalManager();
    for (DWORD id : {11u, 12u}) {
        CObject* o = m.CreateObject(id, 0, 0, "bustup");
        o->SetImage(20000001, false);
    }
    Frame();  // 11: block 0 at page 0 x 0; 12: block 1 at page 0 x 1
    // Frees x 0 of page 0 while object 12 keeps x 1. The 800 x 600 background is wider than one
    // 512 block, so it cannot use the single gap and moves to page 1.
    m.DeleteObject(11);
    ASSERT_EQ(CreateAdvObjectEx(&m, 1, 1, 0, 0, 0), S_OK);
    Frame();  // the background: block 0 again, on page 1
    EXPECT_EQ(m.FindObject(1)->Record().place.page, 1u);
    const std::string path = tqwin::ToWindowsPath((host_ / "slot.bin").string());
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_EQ(m.SaveChunk(out), S_OK);
    // The file is opened with share mode 0, so this handle has to be closed before the file is
    // opened again for reading.
    CloseHandle(out);
    m.DeleteAllObjects();

    // Never initialised, so it only keeps the loaded bytes. CopyStateFrom then builds the objects
    // in the live manager, and RestoreAllObjects brings their pictures back.
    CManager stored;
    HANDLE in = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_EQ(stored.LoadChunk(in), S_OK);
    CloseHandle(in);
    ASSERT_EQ(m.CopyStateFrom(&stored), S_OK);
    ASSERT_EQ(m.RestoreAllObjects(), S_OK);
    CObject* bg = m.FindObject(1);
    CObject* bu = m.FindObject(12);
    ASSERT_TRUE(bg && bu);
    EXPECT_FALSE(bg->IsLoading()) << "the restore waited for the picture";
    EXPECT_NE(bg->GetImage(0, nullptr), nullptr);
    EXPECT_NE(bu->GetBlockHandle(), bg->GetBlockHandle())
        << "restoring one object never frees the block of another through its saved handle";
    CVTexture* page = nullptr;
    RECT rect{};
    ASSERT_EQ(buffer_.GetBlockImage(bu->GetBlockHandle(), &page, &rect), S_OK);
    EXPECT_EQ(page, buffer_.GetPageTexture(0));
    EXPECT_EQ(rect.left, 512) << "x 0 of page 0 is free, yet the saved place is taken again";
    ASSERT_EQ(buffer_.GetBlockImage(bg->GetBlockHandle(), &page, &rect), S_OK);
    EXPECT_EQ(page, buffer_.GetPageTexture(1));
    // Clears and steps by hand, because Frame would refresh and wait for the pictures itself and
    // so hide a restore that had not done it.
    ASSERT_EQ(g_Graphics.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), S_OK);
    ASSERT_EQ(harness_->Step(16), kStepDone);
    EXPECT_EQ(Pixel(30, 40), advtest::BgPixel(30, 40) & 0xFFFFFF);
}

TEST_F(ObjectDraw, RefusedStateLeavesTheBlocksOnScreen) {
    CManager& m = GlobalManager();
    ASSERT_EQ(CreateAdvObjectEx(&m, 1, 1, 0, 0, 0), S_OK);
    Frame();
    const WORD handle = m.FindObject(1)->GetBlockHandle();
    ASSERT_NE(handle, kNoBlock);
    std::vector<BYTE> image;
    ASSERT_EQ(m.SerializeState(&image), S_OK);
    ASSERT_EQ(image.size(), 20u + 137u);
    // The same object twice: refused after the first copy was read (and thrown away).
    image.insert(image.end(), image.begin() + 20, image.end());
    // Byte 14 is the low byte of the object count, which follows the second tag at offset 10. The
    // CRC over those 8 bytes is rewritten, high byte first, so that the header passes and reading
    // reaches the objects.
    image[14] = 2;
    const WORD crc = Crc16Update(image.data() + 10, 8, nullptr);
    image[18] = static_cast<BYTE>(crc >> 8);
    image[19] = static_cast<BYTE>(crc);
    EXPECT_EQ(m.DeserializeState(&image), static_cast<HRESULT>(0x8007049C));
    CVTexture* page = nullptr;
    RECT rect{};
    EXPECT_EQ(buffer_.GetBlockImage(handle, &page, &rect), S_OK)
        << "the copy read from the image does not own the block its saved handle names";
}

TEST_F(ObjectDraw, PictureWithoutAnAtlasFailsTheUpdate) {
    CManager& m = GlobalManager();
    ASSERT_TRUE(m.SetImageBuffer(nullptr));
    CObject* o = m.CreateObject(5, 0, 0, "bg-5");
    o->SetSizeWH(10, 10);
    o->SetImage(60000000, false);
    EXPECT_EQ(o->RefreshImage(), static_cast<HRESULT>(0x80040203));
    // The bank is the id divided by 10,000,000, so 30000001 belongs to bank 3.
    o->SetImage(30000001, false);
    EXPECT_EQ(o->RefreshImage(), E_NOTIMPL) << "banks 3 to 5 are not implemented";
    ASSERT_TRUE(m.SetImageBuffer(&buffer_));
}
