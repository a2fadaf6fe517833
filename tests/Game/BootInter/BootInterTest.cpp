/*
 * Checks how Boot() turns the task made by CreateInterruptTask() into the controller's pending
 * interrupt. The test class counts its calls and can be told to fail or to make nothing, while the
 * fixture puts its own controller into g_TaskController. The tests compare Boot()'s result, the
 * call count and the pending interrupt, and one runs a further frame to see the interrupt taken
 * over.
 */
#include "Game/BootInter/BootInter.h"

#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFrameHost.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"

#include <gtest/gtest.h>

namespace {

class CTestBoot : public IBootInter {
public:
    HRESULT CreateInterruptTask(CTaskInfo** task) override {
        ++calls;
        EXPECT_EQ(*task, nullptr) << "null before the call";
        // With make off and result S_OK the call succeeds but leaves *task null, the case Boot()
        // reports as kHrNothingCreated.
        if (FAILED(result) || !make) return result;
        *task = CreateTask(TQ_HERE, nullptr, "");
        SetTaskProc(*task, EmptyTaskStep, nullptr);
        made = *task;
        return result;
    }
    HRESULT result = S_OK;
    bool make = true;
    int calls = 0;
    CTaskInfo* made = nullptr;
};

class CDrawingHost final : public CNullTaskFrameHost {
public:
    bool HasDevice() override { return true; }
};

class BootInter : public ::testing::Test {
protected:
    void SetUp() override {
        SetMainThread();
        ASSERT_TRUE(controller_.Initialize(&host_));
        // Boot() is given no controller, so the tests publish theirs here; TearDown clears the
        // pointer before controller_ is destroyed.
        g_TaskController = &controller_;
        SetTaskProc(controller_.GetRoot(), EmptyTaskStep, nullptr);
    }
    void TearDown() override {
        // A requested interrupt runs as the root and ends with the controller.
        for (int i = 0; i < 3; ++i) controller_.Frame();
        controller_.ReleaseAll();
        g_TaskController = nullptr;
    }
    CDrawingHost host_;
    CTaskController controller_;
};

TEST_F(BootInter, TheCreatedTaskBecomesThePendingInterrupt) {
    auto* boot = new CTestBoot;
    EXPECT_EQ(boot->Boot(), S_OK);
    EXPECT_EQ(controller_.GetPendingInterrupt(), boot->made);
    // The boot object goes before the frame runs, so the pending task must not depend on it.
    delete static_cast<IBootInter*>(boot);
    EXPECT_TRUE(controller_.Frame());
    EXPECT_EQ(controller_.GetPendingInterrupt(), nullptr) << "taken over in the next frame";
}

TEST_F(BootInter, APendingInterruptIsRefusedBeforeAnythingIsCreated) {
    CTestBoot first, second;
    ASSERT_EQ(first.Boot(), S_OK);
    EXPECT_EQ(second.Boot(), kHrShuttingDown);
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(controller_.GetPendingInterrupt(), first.made);
}

TEST_F(BootInter, NoTaskOrAFailureRequestsNothing) {
    CTestBoot empty;
    empty.make = false;
    EXPECT_EQ(empty.Boot(), kHrNothingCreated);
    CTestBoot failing;
    failing.result = E_OUTOFMEMORY;
    EXPECT_EQ(failing.Boot(), E_OUTOFMEMORY);
    EXPECT_EQ(controller_.GetPendingInterrupt(), nullptr);
}

}  // namespace
