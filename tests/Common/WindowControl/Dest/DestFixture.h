// What the choice window's and the tray's tests share: the software device, a task controller
// stepped with a fixed frame time, the widget control fed with synthetic keys, pointer positions
// and wheel notches, a worker for the window's picture job, a data folder holding
// "wnd/SelectionWnd.4ag" and "wnd/SystemTray.4ag", both layouts, a glyph cache and the face the
// choices are set in.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Common/DirectGraphics/VFS.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/WindowControl/DestLayout.h"
#include "Common/main/WheelAccumulator.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "Platform/win32/PathMap.h"
#include "tests/Common/DirectGraphics/GraphicsFixture.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/gaf004/Gaf004Writer.h"
#include "tools/scenario-runner/ScenarioHarness.h"

namespace desttest {

namespace fs = std::filesystem;

// The parent task's messages 13, and the item it offers when the focus leaves its child.
struct SParentLog {
    std::vector<STaskResultBlock> told;
    GsUIF::CItem* offer = nullptr;
    HRESULT answer = 0;
};
inline SParentLog& ParentLog() {
    static SParentLog log;
    return log;
}

// The logical keys of the tests: mouse buttons, directions, confirm, cancel, menu, fast-forward.
inline constexpr std::pair<DWORD, UINT> kKeys[] = {
    {0x1, VK_LBUTTON}, {0x2, VK_RBUTTON}, {0x4, VK_MBUTTON}, {0x8, VK_UP},     {0x10, VK_DOWN},
    {0x20, VK_LEFT},   {0x40, VK_RIGHT},  {0x80, VK_RETURN}, {0x100, VK_ESCAPE}, {0x200, VK_APPS},
    {0x1000, VK_CONTROL}};

// A 64 x 64 frame picture: a border and a translucent middle.
inline imagetest::Bytes FramePicture() {
    return imagetest::EncodePng(64, 64, 6, [](SEncodePixel* p, void*) {
        const bool border = p->x < 4 || p->y < 4 || p->x >= 60 || p->y >= 60;
        p->pixel[0] = border ? 255 : 32;
        p->pixel[1] = border ? 224 : 48;
        p->pixel[2] = border ? 160 : 96;
        p->pixel[3] = border ? 255 : 160;
        return 0;
    });
}

// A nine-slice descriptor over a 32 x 32 area at (x, y): 8-pixel borders, stretched edges.
inline SPolyWindowDesc NineSlice(std::int32_t x, std::int32_t y) {
    SPolyWindowDesc d;
    const std::int32_t slices[6] = {8, 8, 8, 8, 16, 16};
    std::memcpy(d.slices, slices, sizeof slices);
    const std::int32_t parts[9][3] = {{0, 0, 0},  {24, 0, 0}, {0, 24, 0}, {24, 24, 0}, {8, 0, 1},
                                      {8, 24, 1}, {0, 8, 16}, {24, 8, 16}, {8, 8, 17}};
    for (int i = 0; i < 9; ++i) d.parts[i] = SPolyWindowPart{x + parts[i][0], y + parts[i][1], static_cast<std::uint32_t>(parts[i][2])};
    d.minWidth = d.minHeight = d.maxWidth = d.maxHeight = -1;
    return d;
}

// The tray picture: two 32 x 32 frames at (0, 0) and (32, 0); the cell of function f in visual
// state v at (28 f, 32 + 28 v), filled with CellColor(f, v); the pin's checked cells at u = 224.
inline DWORD CellColor(int f, int v) { return static_cast<DWORD>(0xFF000000u | (20 + 28 * f) << 16 | (40 + 50 * v) << 8 | 200); }
inline imagetest::Bytes TrayPicture() {
    return imagetest::EncodePng(256, 256, 6, [](SEncodePixel* p, void*) {
        DWORD c = 0;
        if (p->y < 32 && p->x < 64) {
            const int fx = p->x % 32;
            const bool border = fx < 3 || p->y < 3 || fx >= 29 || p->y >= 29;
            c = border ? 0xFFC0D0FFu : 0xC0203050u;
        } else if (p->y >= 32 && p->y < 32 + 4 * 28) {
            const int f = static_cast<int>(p->x) / 28, v = (static_cast<int>(p->y) - 32) / 28;
            c = f < 8 ? CellColor(f, v) : 0xFFFFFFFFu;
        }
        p->pixel[0] = static_cast<BYTE>(c >> 16);
        p->pixel[1] = static_cast<BYTE>(c >> 8);
        p->pixel[2] = static_cast<BYTE>(c);
        p->pixel[3] = static_cast<BYTE>(c >> 24);
        return 0;
    });
}

// The sample game's tray: at (532, 4), functions 0-7 with enable bits 1, 2, 4, 8, 16, 128, 256 and
// none for the pin; buttons of 28 x 28 from x = 8 every 32 pixels.
inline STrayLayout TrayLayout() {
    STrayLayout l;
    l.buttonCount = 8;
    const std::int32_t bits[8] = {1, 2, 4, 8, 16, 128, 256, -1};
    for (int i = 0; i < 8; ++i) {
        l.function[i] = i;
        l.enableBit[i] = bits[i];
        STrayButtonRecord& b = l.buttons[i];
        b.x = 8 + 32 * i;
        b.y = 4;
        b.width = b.height = b.cellWidth = b.cellHeight = 28;
        for (int v = 0; v < 4; ++v) b.cells[v] = b.cells[4 + v] = POINT{28 * i, 32 + 28 * v};
        if (i == 7)
            for (int v = 0; v < 4; ++v) b.cells[4 + v] = POINT{224, 32 + 28 * v};
    }
    l.trayX = 532;
    l.trayY = 4;
    l.insetX = l.insetY = 4;
    l.frame = RECT{0, 0, 264, 36};
    l.hover = RECT{-16, -8, 280, 60};
    l.outer = NineSlice(0, 0);
    l.inner = NineSlice(32, 0);
    return l;
}

class World : public gfxtest::ResourceTest {
protected:
    void SetUp() override {
        gfxtest::ResourceTest::SetUp();
        if (HasFatalFailure()) return;
        g_ScreenViewport = SScreenViewport{0, 0, 800, 600, 1, 1};
        ASSERT_TRUE(g_UIControl.BuildRootItem());
        MainInput().ClearAssignments();
        for (const auto& [bit, vk] : kKeys) MainInput().Assign(bit, 0, static_cast<BYTE>(vk));
        ParentLog() = SParentLog{};
        parent = CreateTask(TQ_HERE, nullptr, "parent");
        parent->SetReleaseCallback(&NoReleaseCallback);
        parent->SetMessageHook(&ParentHook);
        SetTaskProc(parent, EmptyTaskStep, nullptr);
        RegisterTask(g_TaskController->GetRoot(), parent);

        host_ = fs::temp_directory_path() / ("desttest-" + std::to_string(getpid()));
        fs::create_directories(host_ / "wnd");
        std::strcpy(saved_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(host_.string()).c_str());
        std::vector<gaf004tool::SPackedPicture> pictures(1);
        pictures[0].color = FramePicture();
        Write("wnd/SelectionWnd.4ag", gaf004tool::Build4ag("SelectionWnd.4ag", pictures, kGaf004DefaultFormatId));
        std::vector<gaf004tool::SPackedPicture> tray(1);
        tray[0].color = TrayPicture();
        Write("wnd/SystemTray.4ag", gaf004tool::Build4ag("SystemTray.4ag", tray, kGaf004DefaultFormatId));
        savedTray_ = g_TrayLayout;
        g_TrayLayout = TrayLayout();
        SetScenarioFrameSources(nullptr, &MainInput(), &GetWheelNotches);
        g_GameSystemInf.SetTrayState(true);
        g_GameSystemInf.SetClickCancelsAuto(true);
        g_GameSystemInf.SetClickCancelsSkip(true);
        g_GameSystemInf.SetWheelOpensBacklog(true);
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;

        savedLayout_ = g_DestLayout;
        SDestLayout& l = g_DestLayout;
        l.buttonWidth = 528;
        l.buttonHeight = 40;
        l.verticalGap = 8;
        l.textOffsetX = 16;
        l.textOffsetY = 8;
        l.frameA = NineSlice(0, 0);
        l.frameB = NineSlice(32, 0);
        for (int i = 0; i < 4; ++i) l.frameAStates[i] = l.frameBStates[i] = POINT{0, 32 * i};

        SFontFace mincho;
        mincho.faceId = 2;
        std::strcpy(mincho.faceName, "ＭＳ 明朝");
        mincho.charSet = SHIFTJIS_CHARSET;
        g_FontTable.Faces()[2] = mincho;
        const std::int32_t sizes[] = {512, 512};
        ASSERT_EQ(cache.Create(&g_Graphics, 2, sizes), S_OK);
        g_GameSystemInf.SetUiAnimation(true);
        g_GameSystemInf.SetDefaultFocusOn(false);
    }
    void TearDown() override {
        for (CTaskInfo** t : {&slot, &traySlot})
            if (*t) KillTask(*t);
        KillTask(parent);
        harness.Step();
        g_UIControl.Clear();
        cache.Release();
        SystemTray_ReleaseSharedImage();
        g_TrayLayout = savedTray_;
        SetScenarioFrameSources(nullptr, nullptr, nullptr);
        SetSkipModeFlag(0);
        SetAutoModeFlag(0);
        worker_.Stop();
        g_ThreadWorker = nullptr;
        g_DestLayout = savedLayout_;
        std::strcpy(g_DataFolder, saved_);
        std::error_code ec;
        fs::remove_all(host_, ec);
        MainInput().ClearAssignments();
        MainInput().ClearKeys();
        g_GameSystemInf.SetUiAnimation(true);
        g_GameSystemInf.SetDefaultFocusOn(false);
        gfxtest::ResourceTest::TearDown();
    }

    static HRESULT ParentHook(CTaskInfo*, DWORD code, LPARAM parameter) {
        if (code != kTaskMsgResult) return 0;
        auto* block = reinterpret_cast<STaskResultBlock*>(parameter);
        ParentLog().told.push_back(*block);
        // A key move out of a child asks for an item to take the focus.
        if (block->code == 0 || block->code == kTrayFocusLeaves)
            static_cast<SChildMessageBlock*>(block)->item = ParentLog().offer;
        return ParentLog().answer;
    }

    void Write(const std::string& name, const imagetest::Bytes& b) {
        std::ofstream(host_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    // One frame of `ms`: the keys latched now are held in it; the pointer moves to (x, y) when
    // given; wheel notches away from the player when non-zero.
    void Frame(DWORD ms, std::initializer_list<UINT> held = {}, LONG x = -1, LONG y = -1, LONG notches = 0) {
        for (UINT vk : held) MainInput().LatchKey(vk);
        MainInput().UpdateKeys(false, false, ms);
        if (x >= 0) {
            lastX = x;
            lastY = y;
        }
        MainInput().SetCursorPosition(MAKELPARAM(lastX, lastY));
        if (notches) g_WheelAccumulator.AddDelta(notches * g_WheelAccumulator.NotchSize());
        GsUIF::SFrameInput in{};
        in.keys = {MainInput().GetPressWord(), MainInput().GetTriggerWord(), MainInput().GetRepeatWord(),
                   MainInput().GetReleaseWord()};
        in.x = lastX;
        in.y = lastY;
        in.pointerMoved = x >= 0;
        in.notches = notches;
        in.linesPerNotch = 3;
        g_UIControl.UpdateFrame(in);
        harness.Step(ms);
        MainInput().ClearKeys();
        g_WheelAccumulator.Advance(ms);
    }
    void Click(LONG x, LONG y) {
        Frame(16, {}, x, y);
        Frame(16, {VK_LBUTTON}, x, y);
        Frame(16, {}, x, y);
    }
    void Key(UINT vk) {
        Frame(16, {vk});
        Frame(16);
    }

    CScenarioHarness harness;
    CTaskInfo* parent = nullptr;
    CTaskInfo* slot = nullptr;
    CTaskInfo* traySlot = nullptr;
    CTextFieldCharTextureBuffer cache;
    LONG lastX = 0, lastY = 0;

    fs::path host_;

private:
    CThreadWorker worker_;
    char saved_[MAX_PATH + 1] = {};
    SDestLayout savedLayout_;
    STrayLayout savedTray_;
};

}  // namespace desttest
