#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFrameHost.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/BgLoadTask/BG5829.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/gaf004/Gaf004Writer.h"

namespace {

class CDrawingHost final : public CNullTaskFrameHost {
public:
    bool HasDevice() override { return true; }
};

int Red(SEncodePixel* p, void*) {
    p->pixel[0] = 255, p->pixel[1] = 0, p->pixel[2] = 0;
    return 0;
}
int Blue(SEncodePixel* p, void*) {
    p->pixel[0] = 0, p->pixel[1] = 0, p->pixel[2] = 255;
    return 0;
}

class BG5829 : public imagetest::DeviceTest {
protected:
    // pictures: how many pictures "bg0000.4ag" holds (80 and 81 red and blue, the rest 1 x 1).
    void Start(std::size_t pictures) {
        SetMainThread();
        namespace fs = std::filesystem;
        host_ = fs::temp_directory_path() / ("bg5829-" + std::to_string(getpid()));
        fs::create_directories(host_);
        std::strcpy(saved_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(host_.string()).c_str());
        std::vector<gaf004tool::SPackedPicture> bg(pictures);
        for (std::size_t i = 0; i < pictures; ++i)
            bg[i].color = i == 80 ? imagetest::EncodePng(800, 600, 2, Red)
                          : i == 81 ? imagetest::EncodePng(800, 600, 2, Blue)
                                    : imagetest::EncodePng(1, 1, 2, Red);
        const auto bytes = gaf004tool::Build4ag("bg0000.4ag", bg, kGaf004DefaultFormatId);
        std::ofstream(host_ / "bg0000.4ag", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
        g_TaskController = &tasks_;
        ASSERT_TRUE(tasks_.Initialize(&host__));
        SetTaskProc(tasks_.GetRoot(), EmptyTaskStep, nullptr);
        ClearExitError();
        ASSERT_EQ(StartBG5829Task(&task_, tasks_.GetRoot(), &input_), S_OK);
    }
    void TearDown() override {
        tasks_.ReleaseAll();
        g_TaskController = nullptr;
        worker_.Stop();
        g_ThreadWorker = nullptr;
        std::strcpy(g_DataFolder, saved_);
        std::error_code ec;
        std::filesystem::remove_all(host_, ec);
        ClearExitError();
        imagetest::DeviceTest::TearDown();
    }
    // One frame into a black back buffer; with space the key is newly pressed in it.
    bool Frame(bool space = false) {
        if (space) input_.LatchKey(VK_SPACE);
        input_.UpdateKeys(false, false, 16);
        g_Graphics.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        return tasks_.Frame();
    }
    // Frames until the picture job has been collected and the step after it has run. The job can
    // end between a frame and the check here: the wait step then sees it only in the next frame, and
    // the step after it runs in the one after that.
    void Settle() {
        for (int i = 0; i < 200 && !HasExitError(); ++i) {
            Frame();
            auto* work = dynamic_cast<TWork_CBG5829*>(task_ ? task_->GetWork() : nullptr);
            if (!work || work->loader.Finish() == 1) {
                Frame();
                if (!HasExitError()) Frame();
                return;
            }
            Sleep(5);
        }
    }
    DWORD Pixel(int x, int y) {
        IDirect3DSurface9* back = nullptr;
        g_Graphics.GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        const DWORD p = tqd3d::ReadPixel(back, x, y) & 0xFFFFFF;
        back->Release();
        return p;
    }

    std::filesystem::path host_;
    char saved_[MAX_PATH + 1] = {};
    CThreadWorker worker_;
    CDrawingHost host__;
    CTaskController tasks_;
    CTaskInfo* task_ = nullptr;
    CInputPlus input_;
};

}  // namespace

TEST_F(BG5829, LoadsAtSpaceDrawsThenCapturesThroughTheTarget) {
    Start(82);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
    EXPECT_FALSE(IsTaskVisible(task_)) << "without space the task waits";
    ASSERT_TRUE(Frame(true));
    Settle();
    EXPECT_TRUE(IsTaskVisible(task_));
    EXPECT_EQ(Pixel(50, 50), 0xFF0000u);
    ASSERT_TRUE(Frame(true));
    Settle();
    EXPECT_EQ(Pixel(50, 50), 0xFF0000u);
    EXPECT_EQ(Pixel(150, 50), 0x0000FFu) << "picture 81 is drawn 100 pixels further right";
    ASSERT_TRUE(Frame(true));  // children shown: the screen goes through the target
    EXPECT_EQ(Pixel(150, 50), 0x0000FFu);
    ASSERT_TRUE(Frame());      // captured; from now on the target is shown at (100, 100)
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Pixel(50, 50), 0u);
    EXPECT_EQ(Pixel(150, 150), 0xFF0000u) << "the target's (50, 50)";
    EXPECT_EQ(Pixel(250, 150), 0x0000FFu) << "the target's (150, 50)";
    EXPECT_FALSE(HasExitError());
}

TEST_F(BG5829, AMissingPictureEndsWithInvalidArg) {
    Start(3);
    ASSERT_TRUE(Frame());  // registered: sits this frame out
    ASSERT_TRUE(Frame());  // enters and creates its children
    Frame(true);
    Settle();
    ASSERT_TRUE(HasExitError());
    EXPECT_EQ(GetExitError().code, static_cast<DWORD>(E_INVALIDARG));
}
