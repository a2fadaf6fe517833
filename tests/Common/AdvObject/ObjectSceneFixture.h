// A scene-object world on the software device: pictures written into a temporary data folder
// ("bg0000.4ag": an 800 x 600 gradient; "bu0000.4ag": a 200 x 400 bust-up, red above green, and a
// 100 x 100 blue one), the worker that loads them, the global manager with a six-page atlas, and a
// scenario harness whose interpreter runs the object commands.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/ObjectCommands.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/Common/AdvObject/AdvObjectFixture.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/cd3/ScenarioAssembler.h"
#include "tools/gaf004/Gaf004Writer.h"
#include "tools/scenario-runner/ScenarioHarness.h"

namespace advtest {

// Maps 0 to 799 onto 0 to 255 with truncation: x 400 gives 102000 / 799 = 127. The tests compare
// exactly against these functions, so a change here changes both the picture and the expectation.
inline BYTE BgRed(DWORD x) { return static_cast<BYTE>(x * 255 / 799); }
inline BYTE BgGreen(DWORD y) { return static_cast<BYTE>(y * 255 / 599); }
inline constexpr BYTE kBgBlue = 64;
// Packed as 0xAARRGGBB. At (10, 10) red is 2550 / 799 = 3 and green 2550 / 599 = 4, which gives
// 0xFF030440.
inline DWORD BgPixel(DWORD x, DWORD y) { return 0xFF000000u | BgRed(x) << 16 | BgGreen(y) << 8 | kBgBlue; }

// Writes three channels because the background is encoded as PNG colour type 2, which has no
// alpha. The two bust-up sources fill a fourth one for type 6.
inline int BgSource(SEncodePixel* p, void*) {
    p->pixel[0] = BgRed(p->x);
    p->pixel[1] = BgGreen(p->y);
    p->pixel[2] = kBgBlue;
    return 0;
}
inline int HalvesSource(SEncodePixel* p, void*) {
    const bool top = p->y < 200;
    p->pixel[0] = top ? 255 : 0;
    p->pixel[1] = top ? 0 : 255;
    p->pixel[2] = 0;
    p->pixel[3] = 255;
    return 0;
}
inline int BlueSource(SEncodePixel* p, void*) {
    p->pixel[0] = 0;
    p->pixel[1] = 0;
    p->pixel[2] = 255;
    // Fully opaque, so in a blended draw only the object's own opacity decides the mix.
    p->pixel[3] = 255;
    return 0;
}

class ObjectScene : public imagetest::DeviceTest {
protected:
    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        SetMainThread();
        LogLines().clear();
        SetTraceOutputHook(Capture);
        namespace fs = std::filesystem;
        static int serial = 0;
        host_ = fs::temp_directory_path() / ("advscene-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(host_);
        // The global folder is saved before it is overwritten, and TearDown puts it back. The new
        // value ends in a backslash because file names are appended to it.
        std::strcpy(savedFolder_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(host_.string()).c_str());
        using namespace gaf004tool;
        std::vector<SPackedPicture> bg(1), bu(2);
        bg[0].color = imagetest::EncodePng(800, 600, 2, BgSource);
        bu[0].color = imagetest::EncodePng(200, 400, 6, HalvesSource);
        bu[1].color = imagetest::EncodePng(100, 100, 6, BlueSource);
        Write("bg0000.4ag", Build4ag("bg0000.4ag", bg, kGaf004DefaultFormatId));
        Write("bu0000.4ag", Build4ag("bu0000.4ag", bu, kGaf004FormatIds[2]));
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
        savedEffects_ = g_GameSystemInf.GetEffectsEnabled(true);
        g_GameSystemInf.SetEffectsEnabled(1);
        g_GameSystemInf.SetUiFlag(2, true);
        AdvObject::BindObjectCommands();
        // Blocks of 512 pixels, two to a page side, on six pages. The atlas must exist before
        // NewHarness, which hands it to the manager.
        ASSERT_EQ(buffer_.Create(&g_Graphics, 512, 2, 6), S_OK);
        NewHarness();
    }
    // A fresh interpreter (and task controller) with an empty live manager on it.
    void NewHarness() {
        // The manager goes first, because its objects have tasks on the old controller. The old
        // harness is then destroyed before the new one is built, so the two never exist together,
        // and Initialize picks up the new g_TaskController.
        AdvObject::GlobalManager().Release();
        harness_.reset();
        harness_ = std::make_unique<CScenarioHarness>();
        ASSERT_EQ(AdvObject::GlobalManager().Initialize(800, 600, g_TaskController, &g_Graphics, 10), S_OK);
        ASSERT_TRUE(AdvObject::GlobalManager().SetImageBuffer(&buffer_));
    }
    void TearDown() override {
        // Objects are released while the harness, atlas and worker they use still exist; those
        // follow one by one. The trace hook is removed late, so messages from the teardown still
        // reach the log.
        AdvObject::GlobalManager().Release();
        harness_.reset();
        buffer_.Release();
        worker_.Stop();
        g_ThreadWorker = nullptr;
        g_GameSystemInf.SetEffectsEnabled(savedEffects_);
        std::strcpy(g_DataFolder, savedFolder_);
        std::error_code ec;
        std::filesystem::remove_all(host_, ec);
        SetTraceOutputHook(nullptr);
        imagetest::DeviceTest::TearDown();
    }
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(host_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Assembles `body` after "start:"; the scenario sets $a to 1 when it gets past the body.
    void Run(const std::string& body) {
        tq::cd3::ScenarioAssembler asm_;
        // The variables are assembled first so that the body can refer to $a and $rv.
        asm_.Assemble("var local a\nvar local rv\n", "vars");
        // After the body the script yields in an endless loop, so it keeps running and later steps
        // do not meet its end.
        harness_->AddFile("main", asm_.Assemble("start:\n" + body + "\nset $a 1\nend:\nyield\ngoto end\n", "main.scn"));
        ASSERT_EQ(harness_->LoadVariables(asm_.BuildVariableFile()), S_OK);
        ASSERT_EQ(harness_->Start("main", "start"), S_OK);
    }
    // Becomes true only once the harness has been stepped past the body; a command that is still
    // waiting keeps it false.
    bool Finished() const { return harness_->Var("a") == 1; }

    std::filesystem::path host_;
    char savedFolder_[MAX_PATH + 1] = {};
    CThreadWorker worker_;
    DWORD savedEffects_ = 1;
    AdvObject::CImageBuffer buffer_;
    std::unique_ptr<CScenarioHarness> harness_;
};

}  // namespace advtest
