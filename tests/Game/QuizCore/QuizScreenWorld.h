// The quiz screens on the task controller with a fake clock and a worker, over the sample game's
// data folder (its "QG" and "qData" pictures and tables), the gothic face for the prompt texts and
// the input object with the mouse buttons, Enter and the fast-forward key; helpers that run frames
// with keys held or the pointer at a place, and write the screen as a PNG into the build tree.
#pragma once

#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/MainWindow/MainWindow.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TextControl/FontTable.h"
#include "Game/QuizCore/QuizConfig.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/dx/SurfacePng.h"
#include "Platform/win32/PathMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>

namespace quiztest {

class ScreenWorld : public transtest::World {
protected:
    void SetUp() override {
        transtest::World::SetUp();
        if (HasFatalFailure()) return;
        std::strcpy(saved_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", tqwin::ToWindowsPath(TQ_SAMPLE_HD).c_str());
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
        MainInput().ClearAssignments();
        const std::pair<DWORD, UINT> keys[] = {{0x1, VK_LBUTTON}, {0x2, VK_RBUTTON}, {0x80, VK_RETURN},
                                               {0x1000, VK_CONTROL}};
        for (const auto& [bit, vk] : keys) MainInput().Assign(bit, 0, vk);
        g_GameSystemInf.SetUiAnimation(true);
        for (std::uint32_t id = 0; id < 3; ++id) {
            SFontFace face;
            face.faceId = id;
            std::strcpy(face.faceName, "ＭＳ ゴシック");
            face.charSet = SHIFTJIS_CHARSET;
            face.pitchAndFamily = FIXED_PITCH;
            g_FontTable.Faces()[id] = face;
        }
        ASSERT_EQ(LoadQuizConfig(), S_OK);
        ClearExitError();
        HideTask(scene_);
    }
    void TearDown() override {
        controller_.ReleaseAll();
        worker_.Stop();
        g_ThreadWorker = nullptr;
        MainInput().ClearAssignments();
        MainInput().SetCursorPosition(MAKELPARAM(0, 0));
        g_FontTable.Faces().clear();
        ResetQuizConfig();
        std::strcpy(g_DataFolder, saved_);
        transtest::World::TearDown();
    }
    // One frame of ms with these keys held; the pointer moved to (x, y) when given.
    bool Step(DWORD ms, std::initializer_list<UINT> held = {}, LONG x = -1, LONG y = -1) {
        for (UINT vk : held) MainInput().LatchKey(vk);
        if (x >= 0) MainInput().SetCursorPosition(MAKELPARAM(x, y));
        MainInput().UpdateKeys(false, false, ms);
        const bool ok = Frame(ms);
        MainInput().ClearKeys();
        return ok;
    }
    // A click at (x, y): pressed in one frame, released in the next.
    bool Click(LONG x, LONG y, UINT vk = VK_LBUTTON) { return Step(16, {vk}, x, y) && Step(16); }
    bool Frames(int n, DWORD ms = 16) {
        for (int i = 0; i < n; ++i)
            if (!Step(ms)) return false;
        return true;
    }
    // Frames of ms (and real time for the loads) until done, at most a few seconds of real time.
    bool Until(const std::function<bool()>& done, DWORD ms = 100, int frames = 600) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            if (!Step(ms)) return false;
            Sleep(1);
        }
        return done();
    }
    void SavePng(const char* name) {
        IDirect3DSurface9* back = BackBuffer();
        EXPECT_EQ(SaveRenderTargetAsPng(name, back), S_OK);
        back->Release();
    }

    char saved_[MAX_PATH + 1] = {};
    CThreadWorker worker_;
};

}  // namespace quiztest
