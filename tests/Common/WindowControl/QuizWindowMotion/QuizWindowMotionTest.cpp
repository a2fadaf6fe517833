// The quiz window's scroll motion: the opacity by the elapsed share in both directions, finishing
// at once, and a start without its frame or text refused.
#include "Common/WindowControl/QuizWindowMotion/QuizWindowMotion.h"

#include "Common/TextControl/AdvText.h"
#include "Common/WindowControl/AdvWindow/WindowRender.h"
#include "Lib/app/TraceLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(QuizWindowMotion, OpensAndClosesByQuartersThenReportsFinished) {
    AdvWindow::CWindowRender frame;
    CAdvText text;
    for (BYTE direction : {1, 0}) {
        CQuizWindowMotion_Scroll m;
        ASSERT_EQ(m.Start(direction, 1000, &frame, &text), S_OK);
        std::vector<UINT> seen;
        while (!m.IsFinished()) {
            ASSERT_EQ(m.Update(250), S_OK);
            seen.push_back(frame.GetOpacity());
        }
        const std::vector<UINT> opening = {64, 128, 192, 256}, closing = {192, 128, 64, 0};
        EXPECT_EQ(seen, direction ? opening : closing);
        EXPECT_EQ(m.Update(250), S_OK);  // finished: nothing more
        EXPECT_EQ(frame.GetOpacity(), direction ? 256u : 0u);
    }
}

TEST(QuizWindowMotion, FinishAppliesTheEndAtOnceAndAStartNeedsFrameAndText) {
    AdvWindow::CWindowRender frame;
    CAdvText text;
    CQuizWindowMotion_Scroll m;
    ASSERT_EQ(m.Start(1, 1000, &frame, &text), S_OK);
    m.Update(100);
    EXPECT_EQ(m.Finish(), S_OK);
    EXPECT_EQ(frame.GetOpacity(), 256u);
    ASSERT_EQ(m.Start(0, 0, &frame, &text), S_OK);
    m.Update(0);  // no duration: ends at once
    EXPECT_TRUE(m.IsFinished());
    EXPECT_EQ(frame.GetOpacity(), 0u);
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    EXPECT_EQ(m.Start(1, 100, nullptr, &text), E_INVALIDARG);
    EXPECT_EQ(m.Start(1, 100, &frame, nullptr), E_INVALIDARG);
    SetTraceOutputHook(nullptr);
}

}  // namespace
