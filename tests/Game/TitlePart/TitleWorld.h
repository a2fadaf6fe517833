// The title screen on the task controller with a fake clock and a worker: a data folder made here
// with "gd\Title.4ag", the input object with the default keys, and helpers that run frames with keys
// held or the pointer at a place.
#pragma once

#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/DirectGraphics/VFS.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/TitlePart/Title5829.h"
#include "Game/TitlePart/TitlePart.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/gaf004/Gaf004Writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace titletest {

namespace fs = std::filesystem;

// Red and green tell the texel's x and y modulo 256, blue its high bits.
inline int Coded(SEncodePixel* p, void*) {
    p->pixel[0] = static_cast<BYTE>(p->x);
    p->pixel[1] = static_cast<BYTE>(p->y);
    p->pixel[2] = static_cast<BYTE>((p->x >> 8) << 4 | p->y >> 8);
    p->pixel[3] = 255;
    return 0;
}
inline std::uint32_t CodedAt(int x, int y) { return (x & 255) << 16 | (y & 255) << 8 | ((x >> 8) << 4 | y >> 8); }

class World : public transtest::World {
protected:
    void SetUp() override {
        transtest::World::SetUp();
        if (HasFatalFailure()) return;
        host_ = fs::temp_directory_path() / ("titlepart-" + std::to_string(getpid()));
        fs::create_directories(host_ / "gd");
        std::strcpy(saved_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(host_.string()).c_str());
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
        g_ScreenViewport = SScreenViewport{0, 0, 800, 600, 1, 1};
        ASSERT_TRUE(g_UIControl.BuildRootItem());
        MainInput().ClearAssignments();
        const std::pair<DWORD, UINT> keys[] = {{0x1, VK_LBUTTON}, {0x2, VK_RBUTTON},  {0x8, VK_UP},
                                               {0x10, VK_DOWN},   {0x80, VK_RETURN}, {0x200, VK_APPS}};
        for (const auto& [bit, vk] : keys) MainInput().Assign(bit, 0, vk);
        g_PointerMode = false;
        g_GameSystemInf.SetUiAnimation(true);
        SetApplicationMode(1);
        GlobalSave_Reset();
        ClearExitError();
        root_ = controller_.GetRoot();
        HideTask(scene_);
    }
    void TearDown() override {
        SetTaskProc(root_, EmptyTaskStep, nullptr);
        ReleaseTaskWork(root_);
        root_->SetMessageHook(nullptr);
        Frame(16);
        controller_.ReleaseAll();
        worker_.Stop();
        g_ThreadWorker = nullptr;
        g_UIControl.Clear();
        MainInput().ClearAssignments();
        g_PointerMode = false;
        GlobalSave_Reset();
        std::strcpy(g_DataFolder, saved_);
        std::error_code ec;
        fs::remove_all(host_, ec);
        ClearExitError();
        transtest::World::TearDown();
    }
    // Image 0 a small label sheet, image 1 the coded 1024 x 1024 atlas; or only image 0.
    void WriteTitle(bool withAtlas = true) {
        std::vector<gaf004tool::SPackedPicture> pictures(withAtlas ? 2 : 1);
        pictures[0].color = imagetest::EncodePng(64, 64, 6, Coded);
        if (withAtlas) pictures[1].color = imagetest::EncodePng(1024, 1024, 6, Coded);
        Write("Title.4ag", gaf004tool::Build4ag("Title.4ag", pictures, kGaf004DefaultFormatId));
    }
    void Write(const std::string& name, const imagetest::Bytes& b) {
        std::ofstream(host_ / "gd" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // One frame of ms with these keys held; the pointer moved to (x, y) when given.
    virtual bool Step(DWORD ms, std::initializer_list<UINT> held = {}, LONG x = -1, LONG y = -1) {
        for (UINT vk : held) MainInput().LatchKey(vk);
        if (x >= 0) MainInput().SetCursorPosition(MAKELPARAM(x, y));
        MainInput().UpdateKeys(false, false, ms);
        const bool ok = Frame(ms);
        MainInput().ClearKeys();
        return ok;
    }
    // A key pressed in one frame and released in the next.
    bool Press(UINT vk, DWORD ms = 16) { return Step(ms, {vk}) && Step(ms); }
    bool Frames(int n, DWORD ms = 16) {
        for (int i = 0; i < n; ++i)
            if (!Step(ms)) return false;
        return true;
    }

    CTWork_TitlePart* Part() const { return dynamic_cast<CTWork_TitlePart*>(root_->GetWork()); }
    CTaskInfo* TitleTask() const { return Part() ? Part()->titleTask : nullptr; }
    TWork_CTitle5829* Title() const {
        return TitleTask() ? dynamic_cast<TWork_CTitle5829*>(TitleTask()->GetWork()) : nullptr;
    }
    CTaskInfo* MenuTask() const { return TitleTask() ? TitleTask()->FirstChild() : nullptr; }
    TWork_CTitle5829Menu* Menu() const {
        for (CTaskInfo* c = TitleTask() ? TitleTask()->FirstChild() : nullptr; c; c = TitleTask()->NextChild(c))
            if (auto* w = dynamic_cast<TWork_CTitle5829Menu*>(c->GetWork())) return w;
        return nullptr;
    }
    TWork_CTitle5829Cursor* Cursor() const {
        return Menu() && Menu()->cursorTask ? dynamic_cast<TWork_CTitle5829Cursor*>(Menu()->cursorTask->GetWork())
                                            : nullptr;
    }
    // Enters the title part and runs frames of 0 ms until both pictures are loaded and the opening runs.
    bool EnterUntilOpening() {
        SetTaskProc(root_, TitlePart_Enter, nullptr);
        for (int i = 0; i < 3000; ++i) {
            if (!Step(0)) return false;
            if (Title() && Title()->phase != kTitlePhaseLoading) return true;
            Sleep(1);
        }
        return false;
    }
    // Through the opening by a click and the menu's entrance to the main page.
    bool EnterUntilMenu() {
        if (!EnterUntilOpening() || !Step(16, {VK_LBUTTON}) || !Step(16)) return false;
        return Frames(60) && Menu() && (Menu()->stateFlags & 2);
    }

    CTaskInfo* root_ = nullptr;
    fs::path host_;
    char saved_[MAX_PATH + 1] = {};
    CThreadWorker worker_;
};

}  // namespace titletest
