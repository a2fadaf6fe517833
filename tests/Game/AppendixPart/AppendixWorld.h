// The appendix screens on the task controller with a fake clock, on the sample's data folder (its
// pictures, music and CG pictures): a stand-in hub task that answers the screens' result messages
// and records them, key and pointer helpers, the system sound each frame asked for, and shots of
// the screen written as PNG files into the build tree.
#pragma once

#include "tests/Game/TitlePart/TitleWorld.h"

#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/StaticSe.h"
#include "Game/AppendixPart/AppendixCommon.h"
#include "Lib/dx/SurfacePng.h"
#include "Platform/win32/PathMap.h"

namespace appendixtest {

namespace fs = std::filesystem;

inline std::vector<STaskResultBlock>& HubMessages() {
    static std::vector<STaskResultBlock> blocks;
    return blocks;
}
// What the stand-in hub answers to code 2 (its cross-fade runs).
inline int& HubFadeBusy() {
    static int busy = 0;
    return busy;
}
inline HRESULT StandInHub(CTaskInfo*, DWORD code, LPARAM parameter) {
    if (code != kTaskMsgResult || !parameter) return 0;
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    HubMessages().push_back(*block);
    return block->code == kAppendixMsgFadeBusy ? HubFadeBusy() : 0;
}

class World : public titletest::World {
protected:
    void SetUp() override {
        titletest::World::SetUp();
        if (HasFatalFailure()) return;
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\",
                      tqwin::ToWindowsPath(fs::path(TQ_DATA_DIR).string()).c_str());
        for (const auto& [bit, vk] : {std::pair<DWORD, UINT>{0x20, VK_LEFT}, {0x40, VK_RIGHT}, {0x100, VK_ESCAPE},
                                     {0x400, VK_PRIOR}, {0x800, VK_NEXT}, {0x1000, VK_CONTROL}})
            MainInput().Assign(bit, 0, vk);
        defaultFocus_ = g_GameSystemInf.IsDefaultFocusOn();
        g_GameSystemInf.SetDefaultFocusOn(true);
        ASSERT_EQ(AdvSound::g_SoundManager.Init(&controller_, true), S_OK);
        ASSERT_TRUE(RegisterSoundTypes(&AdvSound::g_SoundManager));
        RegisterSoundBanks(&AdvSound::g_SoundManager);
        HubMessages().clear();
        HubFadeBusy() = 0;
        hub_ = CreateTask(TQ_HERE, &hub_, "hub");
        SetTaskProc(hub_, EmptyTaskStep, nullptr);
        hub_->SetReleaseCallback(NoReleaseCallback);
        hub_->SetMessageHook(StandInHub);
        RegisterTask(nullptr, hub_, 1);
        ASSERT_EQ(res_.Load(), S_OK);
    }
    void TearDown() override {
        ResetTask(screen_);
        KillTask(hub_);
        Frame(16);
        AdvSound::g_SoundManager.Clear();
        PlayPendingSystemSe();
        // Before the device goes.
        AppendixDeleteVideo(&res_.video);
        res_.system.Release();
        g_GameSystemInf.SetDefaultFocusOn(defaultFocus_);
        titletest::World::TearDown();
    }
    template <class W>
    W* Screen() const {
        return screen_ ? dynamic_cast<W*>(screen_->GetWork()) : nullptr;
    }
    // Frames of 16 ms until the screen takes input (its state reaches `input`).
    bool Open(int input, int frames = 20) {
        for (int i = 0; i < frames; ++i) {
            auto* w = screen_ ? dynamic_cast<CTWork_AppendixScreen*>(screen_->GetWork()) : nullptr;
            if (w && w->GetState() == input) return true;
            if (!Step(16)) return false;
        }
        return false;
    }
    // The system sound the next frame asks for: the pending one is played (dropped) first.
    int SoundOf(const std::function<bool()>& frame) {
        PlayPendingSystemSe();
        EXPECT_TRUE(frame());
        return PendingSystemSe();
    }
    // One frame of ms with these keys held, the pointer moved to (x, y) when given; the control
    // reads the frame's input first, as the frame host does in the game.
    bool Step(DWORD ms, std::initializer_list<UINT> held = {}, LONG x = -1, LONG y = -1) override {
        for (UINT vk : held) MainInput().LatchKey(vk);
        if (x >= 0) MainInput().SetCursorPosition(MAKELPARAM(x, y));
        MainInput().UpdateKeys(false, false, ms);
        const CInputPlus& input = MainInput();
        GsUIF::SFrameInput in{};
        in.keys = {input.GetPressWord(), input.GetTriggerWord(), input.GetRepeatWord(), input.GetReleaseWord()};
        in.x = input.GetMouseX();
        in.y = input.GetMouseY();
        in.pointerMoved = x >= 0;
        g_UIControl.UpdateFrame(in);
        SetScenarioFrameElapsed(ms);  // the music fades
        const bool ok = Frame(ms);
        MainInput().ClearKeys();
        return ok;
    }
    bool ClickAt(LONG x, LONG y) {
        g_PointerMode = true;
        return Step(16, {}, x, y) && Step(16, {VK_LBUTTON}, x, y) && Step(16, {}, x, y);
    }
    void SavePng(const char* name) {
        IDirect3DSurface9* back = BackBuffer();
        EXPECT_EQ(SaveRenderTargetAsPng(tqwin::ToWindowsPath(fs::absolute(name).string()).c_str(), back), S_OK);
        back->Release();
    }
    std::vector<DWORD> Codes() const {
        std::vector<DWORD> codes;
        for (const auto& b : HubMessages()) codes.push_back(b.code);
        return codes;
    }

    CTaskInfo* hub_ = nullptr;
    CTaskInfo* screen_ = nullptr;
    CAppendixCommonRes res_;
    bool defaultFocus_ = false;
};

}  // namespace appendixtest
