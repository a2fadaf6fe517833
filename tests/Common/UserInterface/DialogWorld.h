// The world the dialog tests run in: the software device, a task controller whose frame host feeds
// the widget control with synthetic input and copies captures from the back buffer, the dialog
// layout and pictures in a data folder, a fake frame clock and the Japanese faces.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "Common/DirectGraphics/PixelCopy.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/FontTable.h"
#include "Common/UserInterface/DialogLayout.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/boottables/LayoutFileBuilder.h"
#include "tools/boottables/ScopedDataFolder.h"
#include "tools/gaf004/Gaf004Writer.h"

#include <gtest/gtest.h>

namespace dialogtest {

// Draws the frame's tasks on the device and routes the test's input to the widget control.
class FrameHost final : public CNullTaskFrameHost {
public:
    bool HasDevice() override { return true; }
    // Hands over whatever `input` holds at this moment, so DialogWorld::Frame has to fill it
    // before it runs the controller.
    void UpdateUi() override { g_UIControl.UpdateFrame(input); }
    void PushUiLayer() override { g_UIControl.PushLayer(); }
    void PopUiLayer() override { g_UIControl.PopLayer(); }
    void BeginDrawRing() override {
        g_Graphics.ApplyDefaultStateBlock();
        // Clear without rectangles covers the current viewport, so the viewport is reset first;
        // otherwise a smaller one left by the last frame would keep old pixels around it.
        g_Graphics.ResetViewport();
        g_Graphics.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    }
    HRESULT CopyScreenToTexture(CTexture* texture) override {
        return GsCopyScreenToTexture(texture, 0, 0, &g_Graphics, nullptr);
    }
    GsUIF::SFrameInput input{};
};

struct SLayoutValues {
    std::uint32_t fadeIn = 160, fadeOut = 80;
};
// Written into the layout file and used again in the tests' expected positions, so a change here
// moves both sides together.
constexpr LONG kMargin = 20, kMessageTop = 20, kGap = 10, kBottom = 16;

inline std::vector<std::uint8_t> DialogLayoutFile(const SLayoutValues& v) {
    tq::boot::LayoutFileBuilder b;
    // The order is the one DialogLayoutTest checks: margin and message top come first, font height
    // and face id last. Face id 2 is the entry that SetUp puts into g_FontTable.
    b.U32s({kMargin, kMessageTop, 4, kGap, kBottom, 22, 2});
    b.U32s({0, 0});
    b.U32s({2, 2, v.fadeIn, v.fadeOut, 0, 0, 0, 0});
    // Two frames of the same shape, side by side in the picture, the second 32 pixels to the
    // right.
    for (std::uint32_t x : {0u, 32u}) {
        b.U32s({8, 8, 8, 8, 16, 16});
        // Nine parts as x, y and a third number: four corners with 0, top and bottom edges with 1,
        // left and right edges with 16, and the centre with 17, which is 1 + 16. With borders of 8
        // and a middle of 16 a frame is 32 wide, so for x = 32 the right-hand corners start at 56
        // and the centre at (40, 8).
        b.U32s({x, 0, 0, x + 24, 0, 0, x, 24, 0, x + 24, 24, 0, x + 8, 0, 1, x + 8, 24, 1, x, 8, 16, x + 24, 8, 16,
                x + 8, 8, 17});
        b.U32s({0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0});
    }
    // Check box states stand below each other from y = 80 to y = 192, inside the 256 by 256
    // pictures that LoadDialogs makes.
    for (std::uint32_t i = 0; i < 8; ++i) b.U32s({0, 80 + 16 * i});
    b.UnitValue(0, 0);
    return b.Build();
}

inline int Grey(SEncodePixel* p, void*) {
    p->pixel[0] = p->pixel[1] = p->pixel[2] = 0x80;
    p->pixel[3] = 0xFF;
    return 0;
}

// A file that can't be opened gives an empty vector, which LoadSampleDialogs takes as "not there".
inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The screen under the dialogs: counts its frames and, given a colour, paints the back buffer.
struct SScreen {
    int moves = 0;
    D3DCOLOR color = 0;
};
// One object shared by the task functions and the tests; SetUp resets it, so neither the count nor
// the colour carries over to the next test.
inline SScreen g_screen;
inline StepResult ScreenMove(CTaskInfo*) {
    ++g_screen.moves;
    return kStepDone;
}
// Lighter bands at y 50-99, 150-199, ...: something for the dialog to stand over.
inline StepResult ScreenDraw(CTaskInfo*) {
    // Without a colour the black from BeginDrawRing stays.
    if (!g_screen.color) return kStepDone;
    IDirect3DDevice9* device = g_Graphics.GetDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, g_screen.color, 1.0f, 0);
    for (LONG y = 50; y < 600; y += 100) {
        const D3DRECT band{0, y, 800, y + 50};
        // The addition works on the whole number, so a channel above 0xDF would carry into its
        // neighbour. 0xFF506030 gives bands of 0xFF708050. Pixels above y = 50 keep the plain
        // colour, which is why tests sample there.
        device->Clear(1, &band, D3DCLEAR_TARGET, g_screen.color + 0x00202020, 1.0f, 0);
    }
    return kStepDone;
}

// Runs the real task controller one frame at a time. SetUp replaces process-wide state (task
// controller, widget control, key assignments, game settings, viewport) and TearDown restores or
// clears it, so a derived fixture that overrides SetUp must call this one first and load the
// dialogs afterwards.
class DialogWorld : public imagetest::DeviceTest {
protected:
    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        InitLog();
        if (std::getenv("TQ_TEST_TRACE")) SetTraceOutputHook([](DWORD, const char* line) {
            std::fprintf(stderr, "%s", line);
            return 0;
        });
        SetMainThread();
        ResetToDefaults(&g_GameSystemInf);
        g_ScreenViewport = SScreenViewport{0, 0, 800, 600, 1, 1};
        ASSERT_TRUE(g_UIControl.BuildRootItem());
        MainInput().ClearAssignments();
        // Input bit and the virtual key that sets it. Assignments were just cleared, so a test
        // that needs another key has to add it here.
        const std::pair<DWORD, UINT> keys[] = {{0x1, VK_LBUTTON}, {0x2, VK_RBUTTON}, {0x8, VK_UP},
                                               {0x10, VK_DOWN},   {0x20, VK_LEFT},   {0x40, VK_RIGHT},
                                               {0x80, VK_RETURN}, {0x100, VK_ESCAPE}, {0x1000, VK_CONTROL}};
        for (const auto& [bit, vk] : keys) MainInput().Assign(bit, 0, static_cast<BYTE>(vk));
        // Kept so that TearDown can put it back; controller_ is a member and dies with the
        // fixture.
        previous_ = g_TaskController;
        g_TaskController = &controller_;
        ASSERT_TRUE(controller_.Initialize(&host_));
        SetTaskProc(controller_.GetRoot(), EmptyTaskStep, nullptr);
        SFontFace mincho;
        mincho.faceId = 2;
        std::strcpy(mincho.faceName, "ＭＳ 明朝");
        mincho.charSet = SHIFTJIS_CHARSET;
        g_FontTable.Faces()[2] = mincho;
        parent = CreateTask(TQ_HERE, nullptr, "screen");
        parent->SetReleaseCallback(&NoReleaseCallback);
        g_screen = {};
        SetTaskProc(parent, ScreenMove, nullptr);
        SetTaskDrawProc(parent, ScreenDraw, nullptr);
        RegisterTask(controller_.GetRoot(), parent);
        ShowTask(parent);
    }
    void TearDown() override {
        // Tasks go first, while g_TaskController still points at their controller and the widgets
        // and images that the dialogs refer to still exist.
        controller_.ReleaseAll();
        g_TaskController = previous_;
        g_UIControl.Clear();
        Dialog_ReleaseImages();
        MainInput().ClearAssignments();
        ResetToDefaults(&g_GameSystemInf);
        SetScenarioFrameElapsed(0);
        imagetest::DeviceTest::TearDown();
    }

    // The test layout with grey pictures, or the sample game's layout and pictures.
    void LoadDialogs(const SLayoutValues& values = {}) {
        ASSERT_TRUE(data_.Write("wnd.arc", "Dialog.rcinfo.cd3", DialogLayoutFile(values)));
        std::vector<gaf004tool::SPackedPicture> pictures(2);
        pictures[0].color = imagetest::EncodePng(256, 256, 6, Grey);
        pictures[1].color = imagetest::EncodePng(256, 256, 6, Grey);
        ASSERT_TRUE(data_.Write("wnd.arc", "dialog.4ag",
                                gaf004tool::Build4ag("dialog.4ag", pictures, kGaf004DefaultFormatId)));
        Reload();
    }
    bool LoadSampleDialogs(const std::filesystem::path& hd) {
        const auto layout = ReadFile(hd / "wnd" / "Dialog.rcinfo.cd3");
        const auto pictures = ReadFile(hd / "wnd" / "dialog.4ag");
        // Leaves before anything is written, so the layout and pictures loaded earlier stay in use
        // and the caller can skip its test.
        if (layout.empty() || pictures.empty()) return false;
        data_.Write("wnd.arc", "Dialog.rcinfo.cd3", layout);
        data_.Write("wnd.arc", "dialog.4ag", pictures);
        Reload();
        return true;
    }
    void Reload() {
        // Old pictures are dropped first, so a test may call LoadDialogs again with other values.
        // The upload comes last because it is refused while nothing is loaded.
        Dialog_ReleaseImages();
        ASSERT_EQ(QueryDialog_LoadLayout(nullptr), S_OK);
        ASSERT_EQ(MessageDialog_LoadLayout(nullptr), S_OK);
        ASSERT_EQ(Dialog_UploadImages(), S_OK);
    }

    // One frame of ms milliseconds: the keys named are held in it; the pointer moves to (x, y)
    // when given.
    void Frame(std::initializer_list<UINT> held = {}, LONG x = -1, LONG y = -1, DWORD ms = 16) {
        // Keys are latched before UpdateKeys, which makes this frame's press, trigger, repeat and
        // release words from them. A key held over two frames must be named in both calls, and its
        // release shows in the first frame that leaves it out.
        for (UINT vk : held) MainInput().LatchKey(vk);
        MainInput().UpdateKeys(false, false, ms);
        GsUIF::SFrameInput& in = host_.input;
        in = {};
        in.keys = {MainInput().GetPressWord(), MainInput().GetTriggerWord(), MainInput().GetRepeatWord(),
                   MainInput().GetReleaseWord()};
        // A negative coordinate keeps the last position, so a frame with keys alone does not move
        // the pointer.
        in.x = x < 0 ? lastX_ : x;
        in.y = y < 0 ? lastY_ : y;
        in.pointerMoved = x >= 0;
        lastX_ = in.x;
        lastY_ = in.y;
        // Set before the controller runs, because the fades advance by this time and not by a real
        // clock: five frames of 16 ms are 80 ms, half of the default 160 ms fade-in.
        SetScenarioFrameElapsed(ms);
        ASSERT_TRUE(controller_.Frame());
        MainInput().ClearKeys();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Pointer over (x, y), a press and the release there.
    void Click(LONG x, LONG y, UINT button = VK_LBUTTON) {
        // The pointer arrives in a frame of its own, so the item under it is already hovered when
        // the button goes down. The last frame holds nothing and is the release on which a click
        // counts.
        Frame({}, x, y);
        Frame({button}, x, y);
        Frame({}, x, y);
    }
    void Key(UINT vk) {
        Frame({vk});
        Frame();
    }
    std::vector<std::uint32_t> Screen() {
        IDirect3DSurface9* target = nullptr;
        if (g_Graphics.GetDevice()->GetRenderTarget(0, &target) != D3D_OK) return {};
        auto pixels = tqd3d::ReadPixels(target);
        // GetRenderTarget adds a reference to the surface, which has to be given back. The pixels
        // are indexed as y * 800 + x.
        target->Release();
        return pixels;
    }
    template <class T>
    T* WorkOf(CTaskInfo* task) {
        // Null both for a missing task and for work of another type, so that wait loops can ask
        // before a dialog exists.
        return task ? dynamic_cast<T*>(task->GetWork()) : nullptr;
    }

    CTaskInfo* parent = nullptr;
    CTaskController controller_;
    FrameHost host_;
    CTaskController* previous_ = nullptr;
    tq::boot::ScopedDataFolder data_;
    LONG lastX_ = 0, lastY_ = 0;
};

}  // namespace dialogtest
