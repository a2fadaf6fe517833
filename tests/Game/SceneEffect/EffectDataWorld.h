// The transition world with a data folder of its own and a worker: the picture effects load their
// sheets and pictures from archives and background images that a test writes into it.
#pragma once

#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/EffectControl/SceneEffect/EffectBase.h"
#include "Lib/app/ThreadWorker.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/qarc/QarcWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace effecttest {

namespace fs = std::filesystem;

// Every texel the same colour (r, g, b, a).
inline imagetest::Bytes SolidPng(int w, int h, BYTE r, BYTE g, BYTE b, BYTE a = 255) {
    struct Colour {
        BYTE r, g, b, a;
    };
    static thread_local Colour c;
    c = {r, g, b, a};
    return imagetest::EncodePng(w, h, 6, [](SEncodePixel* p, void*) {
        p->pixel[0] = c.r;
        p->pixel[1] = c.g;
        p->pixel[2] = c.b;
        p->pixel[3] = c.a;
        return 0;
    });
}

class DataWorld : public transtest::World {
protected:
    void SetUp() override {
        World::SetUp();
        if (HasFatalFailure()) return;
        host_ = fs::temp_directory_path() / ("effectdata-" + std::to_string(getpid()));
        fs::create_directories(host_);
        std::strcpy(saved_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(host_.string()).c_str());
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
    }
    void TearDown() override {
        if (slot_) DeleteEffectTask(slot_);
        Frame(17);
        worker_.Stop();
        g_ThreadWorker = nullptr;
        std::strcpy(g_DataFolder, saved_);
        std::error_code ec;
        fs::remove_all(host_, ec);
        World::TearDown();
    }
    void Write(const std::string& name, const imagetest::Bytes& b) {
        std::ofstream(host_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // Frames until the effect's task satisfies `done`, at most a few seconds of real time.
    template <class F>
    bool FramesUntilTrue(F done) {
        for (int i = 0; i < 2000; ++i) {
            if (!slot_) return false;
            if (done()) return true;
            Frame(0);
            Sleep(1);
        }
        return false;
    }
    // Frames until the effect is shown (its pictures loaded).
    bool FramesUntilShown() {
        return FramesUntilTrue([&] { return IsTaskVisible(slot_); });
    }
    // Frames until the effect has left the step that waits for its loads.
    bool FramesUntilLoaded(TaskProc waitStep) {
        Frame(17);
        Frame(17);
        return FramesUntilTrue([&] { return slot_->GetMoveProc() != waitStep; });
    }
    // Frames of at most 17 ms until the effect clock reads `at`.
    void FramesUntil(DWORD at) {
        while (EffectNow() < at) Frame(std::min<DWORD>(17, at - EffectNow()));
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Frame(17);
    }

    CTaskInfo* slot_ = nullptr;
    fs::path host_;
    char saved_[MAX_PATH + 1] = {};
    CThreadWorker worker_;
};

}  // namespace effecttest
