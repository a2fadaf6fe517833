// A replay's world: the adventure on the sample's skins with the worker, the sound types, a save
// folder of its own, the left button and the pointer, and frames with the pointer at a place (given
// to the UI control too when asked).
#pragma once

#include "tests/Game/AdvPart/AdventureFixture.h"

#include <unistd.h>

#include "Common/DirectGraphics/VFS.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/SaveFolder.h"
#include "Common/SaveControl/SaveSlots.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/ThreadWorker.h"

namespace appendixtest {

namespace fs = std::filesystem;

class ReplayWorld : public advparttest::AdventureTest {
protected:
    void SetUp() override {
        AdventureTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
        g_ScreenViewport = SScreenViewport{0, 0, 800, 600, 1, 1};
        MainInput().ClearAssignments();
        MainInput().Assign(0x1, 0, VK_LBUTTON);
        g_PointerMode = true;
        ASSERT_TRUE(RegisterSoundTypes(&AdvSound::g_SoundManager));
        RegisterSoundBanks(&AdvSound::g_SoundManager);
        saves_ = fs::temp_directory_path() / ("replay-" + std::to_string(getpid()));
        fs::create_directories(saves_);
        SetSaveFolder((tqwin::ToWindowsPath(saves_.string()) + "\\").c_str());
        SaveSlot_SetNamePatterns("tq5830-a-%04u.bin", "tq5830-q-%04u.bin");
        GlobalSave_Reset();
        g_GameSystemInf.SetEffectsEnabled(1);
    }
    void TearDown() override {
        Frame();
        g_ThreadWorker = nullptr;
        worker_.Stop();
        MainInput().ClearAssignments();
        g_PointerMode = false;
        GlobalSave_Reset();
        SaveSlot_SetNamePatterns("", "");
        std::error_code ec;
        fs::remove_all(saves_, ec);
        AdventureTest::TearDown();
    }
    // One frame with the pointer at (x, y), the left button held when asked.
    bool Input(LONG x, LONG y, bool press = false, DWORD ms = 16) {
        if (press) MainInput().LatchKey(VK_LBUTTON);
        MainInput().SetCursorPosition(MAKELPARAM(x, y));
        MainInput().UpdateKeys(false, false, ms);
        if (feedControl_) {
            const CInputPlus& input = MainInput();
            GsUIF::SFrameInput in{};
            in.keys = {input.GetPressWord(), input.GetTriggerWord(), input.GetRepeatWord(), input.GetReleaseWord()};
            in.x = x;
            in.y = y;
            in.pointerMoved = true;
            g_UIControl.UpdateFrame(in);
        }
        const bool ok = Frame(ms);
        MainInput().ClearKeys();
        if (!ok)
            for (const auto& l : advparttest::LogLines()) ADD_FAILURE() << l;
        return ok;
    }
    std::vector<std::string> SlotFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(saves_)) names.push_back(e.path().filename().string());
        return names;
    }

    CThreadWorker worker_;
    fs::path saves_;
    bool feedControl_ = false;  // the UI control reads each frame's input first
};

}  // namespace appendixtest
