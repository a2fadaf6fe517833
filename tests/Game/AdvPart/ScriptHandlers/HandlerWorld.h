// The adventure running a scenario with its picture, transition and sound commands: a temporary
// data folder with two backgrounds, four bust-ups (with and without origins, one too large) and
// sound archives, the worker that loads pictures, virtual-time sound output, the transition
// manager with the shared screen copy; the effects run on the adventure fixture's fake clock.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Common/EffectControl/EffectFrame.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/EffectControl/Transition/TransManager.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SoundControl/VoiceFade.h"
#include "Common/Tasks/InitialSteps.h"
#include "Common/TaskSystem/ExitError.h"
#include "Platform/dsound/AudioOutput.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/WinHelpers.h"
#include "Lib/dx/SurfacePng.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/Common/AdvObject/ObjectSceneFixture.h"
#include "tests/Game/AdvPart/AdventureFixture.h"
#include "tests/Lib/dx/SoundFixture.h"
#include "tools/gaf004/Gaf004Writer.h"

namespace handlertest {

using advparttest::CountLog;
using AdvPart::CTWork_Adventure;

inline int TealSource(SEncodePixel* p, void*) {
    p->pixel[0] = 0;
    p->pixel[1] = 128;
    p->pixel[2] = 128;
    return 0;
}

class HandlerWorld : public advparttest::AdventureTest {
protected:
    static constexpr DWORD kFrameMs = 16;

    void SetUp() override {
        AdventureTest::SetUp();
        if (HasFatalFailure()) return;
        namespace fs = std::filesystem;
        static int serial = 0;
        host_ = fs::temp_directory_path() / ("handlers-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(host_);
        std::strcpy(savedFolder_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(host_.string()).c_str());
        SetVoiceFolder(g_DataFolder);
        // The tray and the popup menu the adventure's start makes take the sample's pictures.
        fs::create_directories(host_ / "wnd");
        for (const char* name : {"SystemTray.4ag", "MenuItemAdv.png"})
            fs::copy_file(fs::path(TQ_DATA_DIR) / "wnd" / name, host_ / "wnd" / name);
        WritePictures();
        WriteSounds();
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
        savedEffects_ = g_GameSystemInf.GetEffectsEnabled(true);
        g_GameSystemInf.SetEffectsEnabled(1);

        SettingsDefaults().characterCount = 4;
        ASSERT_EQ(g_GameSystemInf.AllocCharacterTables(), S_OK);
        ResetToDefaults(&g_GameSystemInf);
        g_GameSystemInf.SetUiAnimation(false);
        g_GameSystemInf.SetEffectsEnabled(1);
        for (DWORD i = 0; i < 5; ++i) g_GameSystemInf.SetVolume(i, 255);
        for (DWORD c = 0; c < 4; ++c) g_GameSystemInf.SetCharacterVoiceVolume(c, 255);
        tqds::SetVirtualOutput(true, true);
        ASSERT_TRUE(CreateDirectSound(nullptr));
        SetSoundReady(true);
        ASSERT_TRUE(RegisterSoundTypes(&AdvSound::g_SoundManager));
        ASSERT_TRUE(RegisterSoundBanks(&AdvSound::g_SoundManager));
        ASSERT_EQ(AdvSound::g_SoundStack.Init(&AdvSound::g_SoundManager), S_OK);

        ASSERT_EQ(CreateSharedScreenTexture(&g_Graphics), S_OK);
        ASSERT_EQ(g_TransManager.Create(&g_Graphics), S_FALSE);
        harness_->SetFrameHook([this] {
            tqds::RenderVirtual(tqds::kOutputRate * kFrameMs / 1000);
            // As the game clears every frame (the 3D scene tests the depth).
            g_Graphics.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        });
    }

    void TearDown() override {
        harness_.reset();
        AdvSound::g_SoundStack.Clear();
        g_TransManager.Release();
        DeleteSharedScreenTexture(&g_Graphics);
        worker_.Stop();
        g_ThreadWorker = nullptr;
        g_GameSystemInf.SetEffectsEnabled(savedEffects_);
        SetSkipLatch(false);
        SetSkipModeFlag(0);
        SetAutoModeFlag(0);
        SetScenarioFrameInput({});
        AdventureTest::TearDown();
        ReleaseStaticSe();
        ReleaseVoicePlaybackFade();
        SetSoundReady(false);
        ReleaseDirectSound();
        SetVoiceFolder(nullptr);
        std::strcpy(g_DataFolder, savedFolder_);
        std::error_code ec;
        std::filesystem::remove_all(host_, ec);
    }

    // The adventure on `body` ($a becomes 1 past it), run to its main step and to the frame
    // before the body: the next frame runs its first command.
    void Start(const std::string& body) {
        AddStageScenario("set $c 100\nyield\n" + body);
        ASSERT_EQ(Create(), S_OK);
        ASSERT_GT(FramesToMain(), 0);
        for (int i = 0; i < 5 && harness_->Var("c") != 100; ++i) ASSERT_TRUE(Frame());
        ASSERT_EQ(harness_->Var("c"), 100);
    }
    // "main" with `body` after "start:"; $a becomes 1 past it.
    void AddStageScenario(const std::string& body) {
        tq::cd3::ScenarioAssembler asm_;
        asm_.Assemble("var local a\nvar local b\nvar local c\nvar local nCheat\nvar local rv\n" + extraVariables_, "vars");
        harness_->AddFile("main", asm_.Assemble("start:\n" + body + "\nset $a 1\nend:\nyield\ngoto end\n", "main.scn"));
        ASSERT_EQ(harness_->LoadVariables(asm_.BuildVariableFile()), S_OK);
        LocalSceneParam_SetName("main");
    }
    // True when `body` ends the script with an exit error within a few (or `frames`) frames.
    bool EndsWithExitError(const std::string& body, int frames = 30) {
        AddStageScenario(body);
        if (FAILED(Create())) return false;
        for (int i = 0; i < frames; ++i)
            if (!Frame()) return true;
        return HasExitError() && harness_->Var("a") == 0;
    }
    // Frames until done() holds (at most n); false when it never did or a frame failed.
    template <class Done>
    bool RunUntil(Done done, int n = 200) {
        for (int i = 0; i < n && !done(); ++i)
            if (!Frame()) return false;
        return done();
    }
    // The scenarios mark their stages in $c.
    bool RunUntilStage(LONG value, int n = 200) {
        return RunUntil([&] { return harness_->Var("c") == value; }, n);
    }
    LONG Stage() const { return harness_->Var("c"); }
    // Frames run until the scenario got past the body (at most n); -1 when it did not get there.
    int FramesToEnd(int n = 200) {
        for (int i = 0; i <= n; ++i) {
            if (harness_->Var("a") == 1) return i;
            if (i == n || !Frame()) break;
        }
        return -1;
    }
    DWORD Pixel(int x, int y) {
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(g_Graphics.GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
        const DWORD p = tqd3d::ReadPixel(back, x, y) & 0xFFFFFF;
        back->Release();
        return p;
    }
    void SavePng(const char* name) {
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(g_Graphics.GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
        const std::string path = tqwin::ToWindowsPath(std::filesystem::absolute(name).string());
        EXPECT_EQ(SaveRenderTargetAsPng(path.c_str(), back), S_OK);
        back->Release();
    }
    // The running game's save body, written to "body.bin" of the data folder; its bytes.
    std::vector<BYTE> SaveBody() {
        const std::string path = tqwin::ToWindowsPath((host_ / "body.bin").string());
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(Work()->SaveAll(h), S_OK);
        CloseHandle(h);
        std::ifstream in(host_ / "body.bin", std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The adventure ended and started again from the body SaveBody wrote, run to its main step.
    void LoadBody() {
        KillTask(task_);
        ASSERT_TRUE(Frame());
        ResetLocalState();
        const std::string path = tqwin::ToWindowsPath((host_ / "body.bin").string());
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_EQ(Create(h), S_OK);
        CloseHandle(h);
        ASSERT_GT(FramesToMain(100), 0);
    }
    AdvObject::CObject* Object(DWORD id) const { return AdvObject::GlobalManager().FindObject(id); }
    AdvSound::CSndObject* Sound(DWORD category, LONG channel) const {
        return AdvSound::g_SoundManager.FindObject(category << 24 | static_cast<DWORD>(channel - 1));
    }

    std::filesystem::path host_;
    // Declarations of further variables of the stage scenario.
    std::string extraVariables_;

private:
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(host_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Backgrounds 1 (a gradient), 2 (teal) and 3 (a picture whose header reads but whose body is
    // damaged); bust-ups 1 (red above green, 200 x 400, origin at
    // the middle of its foot), 2 (blue, 100 x 100, origin (50, 100)), 3 (no origin), 4 (too wide).
    void WritePictures() {
        using namespace gaf004tool;
        std::vector<SPackedPicture> bg(3), bu(4);
        bg[0].color = imagetest::EncodePng(800, 600, 2, advtest::BgSource);
        bg[1].color = imagetest::EncodePng(800, 600, 2, TealSource);
        bg[2].color = imagetest::EncodePng(800, 600, 2, advtest::BgSource);
        for (std::size_t i = bg[2].color.size() / 2; i < bg[2].color.size() / 2 + 64; ++i) bg[2].color[i] ^= 0x5A;
        bu[0].color = imagetest::EncodePng(200, 400, 6, advtest::HalvesSource);
        bu[0].origin = POINT{100, 400};
        bu[1].color = imagetest::EncodePng(100, 100, 6, advtest::BlueSource);
        bu[1].origin = POINT{50, 100};
        bu[2].color = imagetest::EncodePng(64, 64, 6, advtest::BlueSource);
        bu[3].color = imagetest::EncodePng(1100, 8, 6, advtest::BlueSource);
        bu[3].origin = POINT{0, 0};
        Write("bg0000.4ag", Build4ag("bg0000.4ag", bg, kGaf004DefaultFormatId));
        Write("bu0000.4ag", Build4ag("bu0000.4ag", bu, kGaf004FormatIds[2]));
    }
    // BGM channels 1-2, SE channels 1-4 (4 is long), voices 1-3.
    void WriteSounds() {
        using namespace soundtest;
        WriteArchive((host_ / "BM0000.bin").string(), {Sine(22050, 2.5), Sine(22050, 2.5, 330)});
        WriteArchive((host_ / "K0000.bin").string(),
                     {Sine(22050, 0.05), Sine(22050, 0.05), Sine(22050, 0.05), Sine(22050, 3.0)});
        WriteArchive((host_ / "BV0000").string(), {Sine(22050, 0.3), Sine(22050, 0.3), Sine(22050, 0.3)});
    }

    char savedFolder_[MAX_PATH + 1] = {};
    CThreadWorker worker_;
    DWORD savedEffects_ = 1;
};

}  // namespace handlertest
