// The adventure on the software device: a scenario harness for the task controller, the variable
// banks and the scenario contents, the live object and sound managers, and the adventure task
// created under the root, whose messages to its parent the test collects.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/AdvObject/Manager.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/Tasks/InitialSteps.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvPartWork.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Lib/app/FrameTimer.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/WindowControl/AdvWindow/SkinImages.h"
#include "Lib/app/AppGlobals.h"
#include "Platform/win32/PathMap.h"
#include "Lib/app/TraceLog.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/cd3/ScenarioAssembler.h"
#include "tools/scenario-runner/ScenarioHarness.h"

namespace advparttest {

// Captures what the adventure reports and drives it frame by frame on a clock the test moves.
// Trace lines and result messages go into function-local statics, because the hooks that fill them
// are plain functions without a test object. SetUp clears these lists, installs the hooks and
// brings up skins, harness and managers; a test then calls AddScenario, Create and Frame or
// FramesToMain. Much of this state is global, so TearDown releases or restores it for the next
// test.
inline std::vector<std::string>& LogLines() {
    static std::vector<std::string> lines;
    return lines;
}
inline int Capture(DWORD, const char* line) {
    LogLines().emplace_back(line);
    return 0;
}
// Counts lines, not occurrences: a line holding the text twice adds one.
inline int CountLog(const std::string& text) {
    int n = 0;
    for (const auto& l : LogLines()) n += l.find(text) != std::string::npos;
    return n;
}

// SetUp does not reset this clock; it runs on from test to test, so only differences between
// readings mean anything.
inline DWORD g_Now = 0;
inline DWORD FakeClock() { return g_Now; }

inline std::vector<STaskResultBlock>& ParentMessages() {
    static std::vector<STaskResultBlock> blocks;
    return blocks;
}
// Keeps a copy of the block, so the sender's memory need not outlive the message. Other codes and
// a null parameter are passed over with S_OK.
inline HRESULT CollectParentMessage(CTaskInfo*, DWORD code, LPARAM parameter) {
    if (code == kTaskMsgResult && parameter) ParentMessages().push_back(*reinterpret_cast<STaskResultBlock*>(parameter));
    return S_OK;
}

// The faces the sample skin's texts take: Gothic (0) and Mincho (2).
inline void UseSkinFontFaces() {
    for (int id : {0, 2}) {
        SFontFace face;
        face.faceId = static_cast<std::uint32_t>(id);
        std::strcpy(face.faceName, id ? "ＭＳ 明朝" : "ＭＳ ゴシック");
        face.charSet = SHIFTJIS_CHARSET;
        g_FontTable.Faces()[static_cast<std::uint32_t>(id)] = face;
    }
}

// The fixture holds task_ only as a pointer and never deletes it itself. Work() gives null before
// Create or when the task's work has another type.
class AdventureTest : public imagetest::DeviceTest {
protected:
    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        SetMainThread();
        LogLines().clear();
        ParentMessages().clear();
        // Set before the skins are loaded, so trace lines from the loading are captured too.
        SetTraceOutputHook(Capture);
        LoadSampleSkins();
        tqwin::ClearMessageBoxAnswers();
        tqwin::TakeShownMessageBoxes();
        ClearExitError();
        // Must come before the object and sound managers, which are handed g_TaskController below.
        harness_ = std::make_unique<CScenarioHarness>();
        timer_.Step();
        SetEffectFrameTimer(&timer_);
        ASSERT_TRUE(g_UIControl.BuildRootItem());
        ASSERT_EQ(AdvObject::GlobalManager().Initialize(800, 600, g_TaskController, &g_Graphics, 10), S_OK);
        ASSERT_EQ(AdvSound::g_SoundManager.Init(g_TaskController, true), S_OK);
        ASSERT_EQ(SetApplicationMode(1), S_OK);
        // The setting is global, so the old value is kept for TearDown.
        uiAnimation_ = g_GameSystemInf.IsUiAnimationOn();
        g_GameSystemInf.SetUiAnimation(false);
        g_RestartSlot = 0;
        ResetStartupServices();
        // The adventure is created directly under the root, so its messages to its parent arrive
        // at this hook.
        g_TaskController->GetRoot()->SetMessageHook(CollectParentMessage);
    }
    void TearDown() override {
        harness_.reset();
        GetAdvTextInfoPack(0)->Reset();
        g_UIControl.Clear();
        // timer_ is a member and dies with the fixture; the effects must not keep a pointer to it.
        SetEffectFrameTimer(nullptr);
        AdvObject::GlobalManager().Release();
        AdvSound::g_SoundManager.Clear();
        SetApplicationMode(0);
        g_GameSystemInf.SetUiAnimation(uiAnimation_);
        g_RestartSlot = 0;
        ResetStartupServices();
        ClearExitError();
        tqwin::TakeShownMessageBoxes();
        AdvWindow_ReleaseSkins();
        std::strcpy(g_DataFolder, savedFolder_);
        // Removed late, so that what the releases above trace is still captured.
        SetTraceOutputHook(nullptr);
        imagetest::DeviceTest::TearDown();
    }

    // The sample data as the data folder (the tray's picture) and its skins ("Normal" among them),
    // as the start-up loads them.
    void LoadSampleSkins() {
        std::strcpy(savedFolder_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\",
                      tqwin::ToWindowsPath(std::filesystem::path(TQ_DATA_DIR).string()).c_str());
        // Skins left from another folder go first; then the job is run directly on this thread, so
        // they are loaded when the call returns.
        AdvWindow_ReleaseSkins();
        CThreadJob_WindowSkinInit job;
        ASSERT_EQ(job.Execute(nullptr), kJobSucceeded);
    }
    // "main": `body` after "start:" and a restore-point label "rp"; $a counts the passes.
    void AddScenario(const std::string& body = "add $a 1\n") {
        tq::cd3::ScenarioAssembler asm_;
        // The variables are declared in the same assembler before the script, which names them as
        // $a and $b.
        asm_.Assemble("var local a\nvar local b\nvar local nCheat\nvar local rv\n", "vars");
        // The closing loop yields for ever, so the script does not run out however many frames a
        // test takes.
        harness_->AddFile("main", asm_.Assemble("start:\n" + body + "rp:\nset $b 1\nend:\nyield\ngoto end\n", "main.scn"));
        ASSERT_EQ(harness_->LoadVariables(asm_.BuildVariableFile()), S_OK);
        // Must match the name given to AddFile above.
        LocalSceneParam_SetName("main");
    }
    HRESULT Create(HANDLE stream = nullptr, const AdvPart::SSceneEntry* scene = nullptr) {
        return AdvPart::CreateAdventureTask(&task_, g_TaskController->GetRoot(), 100, stream, scene);
    }
    AdvPart::CTWork_Adventure* Work() const {
        return task_ ? dynamic_cast<AdvPart::CTWork_Adventure*>(task_->GetWork()) : nullptr;
    }
    // One frame of ms milliseconds on the fake clock.
    bool Frame(DWORD ms = 16) {
        // The clock moves before the timer steps, so the timer sees these ms in this frame; the
        // harness gets the same number.
        g_Now += ms;
        timer_.MarkFrameEnd();
        timer_.Step();
        return harness_->Step(ms) == kStepDone;
    }
    // Frames until the adventure runs its main step (at most n).
    int FramesToMain(int n = 20) {
        // Returns the number of the frame that reached the main step, from 1, or 0 if none of the
        // n did. A failed frame gives -1 and puts the captured log into the test's output.
        for (int i = 1; i <= n; ++i) {
            if (!Frame()) {
                for (const auto& line : LogLines()) ADD_FAILURE() << line;
                return -1;
            }
            if (task_ && task_->GetMoveProc() == AdvPart::CTWork_Adventure::StepMain) return i;
        }
        return 0;
    }

    std::unique_ptr<CScenarioHarness> harness_;
    CFrameTimer timer_{FakeClock};
    CTaskInfo* task_ = nullptr;
    bool uiAnimation_ = false;
    char savedFolder_[sizeof g_DataFolder] = {};
};

}  // namespace advparttest
