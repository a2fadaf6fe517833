// The adventure text task on the software device: a data folder holding "TextState.png" of
// "wnd.arc", the worker that loads it, a fake frame clock, the settings' text speed, and a glyph
// rasteriser of fixed metrics (a cell h high, double-byte characters h wide, ink (h - 2) x 3h/4 from
// one pixel right of the pen) so that placement is arithmetic; frames run on a scenario harness.
#pragma once

#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/Text5829/Text5829Task.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/GdiFont.h"
#include "Lib/app/ThreadWorker.h"
#include "tests/Common/TextControl/FixedRasterizer.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/boottables/ScopedDataFolder.h"
#include "tools/scenario-runner/ScenarioHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace text5829test {

inline DWORD g_Now = 0;
inline DWORD FakeClock() { return g_Now; }

using texttest::CFixedRasterizer;

inline int IndicatorSource(SEncodePixel* p, void*) {
    p->pixel[0] = p->pixel[1] = p->pixel[2] = p->pixel[3] = 255;
    return 0;
}

class TextTaskWorld : public imagetest::DeviceTest {
protected:
    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        if (HasFatalFailure()) return;
        SetMainThread();
        ASSERT_TRUE(folder_.Write("wnd.arc", "TextState.png", imagetest::EncodePng(64, 256, 6, IndicatorSource)));
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
        if (fixedGlyphs_) previous_ = SetGlyphRasterizer(&fixed_);
        savedSpeed_ = g_GameSystemInf.GetTextSpeed();
        g_Now = 10000;
        timer_.Step();
        SetText5829FrameTimer(&timer_);
        harness_ = std::make_unique<CScenarioHarness>();
    }
    void TearDown() override {
        harness_.reset();
        SetText5829FrameTimer(nullptr);
        SetText5829History(nullptr);
        TakeText5829SavedPage();
        g_GameSystemInf.SetTextSpeed(savedSpeed_);
        if (fixedGlyphs_) SetGlyphRasterizer(previous_);
        worker_.Stop();
        g_ThreadWorker = nullptr;
        imagetest::DeviceTest::TearDown();
    }

    // One frame of ms milliseconds on the fake clock.
    void Frame(DWORD ms = 16) {
        g_Now += ms;
        timer_.MarkFrameEnd();
        timer_.Step();
        ASSERT_EQ(harness_->Step(ms), kStepDone);
    }
    // The task, created and run until its indicator is loaded.
    void MakeTask() {
        ASSERT_EQ(CreateText5829Task(&task_, nullptr), S_OK);
        for (int i = 0; i < 200 && !IsText5829Ready(task_); ++i) {
            Sleep(1);
            Frame(0);
        }
        ASSERT_TRUE(IsText5829Ready(task_));
    }
    TWork_CText5829* Work() { return Work_(task_); }
    static TWork_CText5829* Work_(CTaskInfo* task) {
        TWork_CText5829* w = nullptr;
        EXPECT_EQ(GetTaskWork<TWork_CText5829>(task, &w), S_OK);
        return w;
    }

    bool fixedGlyphs_ = true;
    tq::boot::ScopedDataFolder folder_;
    CThreadWorker worker_;
    CFixedRasterizer fixed_;
    IGlyphRasterizer* previous_ = nullptr;
    DWORD savedSpeed_ = 50;
    CFrameTimer timer_{FakeClock};
    std::unique_ptr<CScenarioHarness> harness_;
    CTaskInfo* task_ = nullptr;
};

// Blocks written as a list: "text" runs, and value items by code (with a parameter).
struct BlockItem {
    WORD code;
    const char* text;
    WORD param = 0;
};
inline std::unique_ptr<S5829Block> MakeBlock(std::initializer_list<BlockItem> items) {
    auto b = std::make_unique<S5829Block>();
    for (const BlockItem& i : items) {
        S5829BlockItem item;
        if (i.text) {
            item.kind = k5829TextItem;
            item.text = i.text;
        } else {
            item.code = i.code;
            item.param = i.param;
        }
        b->items.push_back(item);
    }
    return b;
}
inline BlockItem T(const char* text) { return {0, text}; }
inline BlockItem V(WORD code, WORD param = 0) { return {code, nullptr, param}; }

}  // namespace text5829test
