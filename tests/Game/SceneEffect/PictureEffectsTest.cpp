// The snake and the scroll load their pictures from a data folder made here and run whole frames.
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Game/SceneEffect/PictureEffects.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/gaf004/Gaf004Writer.h"
#include "tools/qarc/QarcWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Red and green tell the texel's x and y modulo 256, blue its high bits.
int Coded(SEncodePixel* p, void*) {
    p->pixel[0] = static_cast<BYTE>(p->x);
    p->pixel[1] = static_cast<BYTE>(p->y);
    p->pixel[2] = static_cast<BYTE>((p->x >> 8) << 4 | p->y >> 8);
    return 0;
}
std::uint32_t CodedAt(int x, int y) { return (x & 255) << 16 | (y & 255) << 8 | ((x >> 8) << 4 | y >> 8); }

int Green(SEncodePixel* p, void*) {
    p->pixel[0] = p->pixel[2] = 0;
    p->pixel[1] = p->pixel[3] = 255;
    return 0;
}

class PictureEffects : public transtest::World {
protected:
    void SetUp() override {
        World::SetUp();
        if (HasFatalFailure()) return;
        host_ = fs::temp_directory_path() / ("pictureeffects-" + std::to_string(getpid()));
        fs::create_directories(host_);
        std::strcpy(saved_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(host_.string()).c_str());

        std::vector<gaf004tool::SPackedPicture> bg(1);
        bg[0].color = imagetest::EncodePng(1024, 1024, 2, Coded);
        Write("bg0000.4ag", gaf004tool::Build4ag("bg0000.4ag", bg, kGaf004DefaultFormatId));
        CQarcWriter pics;
        // Snake 2: an opaque red frame with a clear middle over a green background.
        ASSERT_TRUE(pics.Add("HEBI2.png", imagetest::EncodePng(640, 480, 6, [](SEncodePixel* p, void*) {
            const bool frame = p->x < 100 || p->x >= 540;
            p->pixel[0] = 255;
            p->pixel[1] = p->pixel[2] = 0;
            p->pixel[3] = frame ? 255 : 0;
            return 0;
        })));
        ASSERT_TRUE(pics.Add("HEBI2BG.png", imagetest::EncodePng(640, 480, 6, Green)));
        ASSERT_TRUE(WriteHostFile((host_ / "tq5829.bin").string(), pics.BuildSingle()));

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
    // Frames until the effect is shown (its pictures loaded), at most a few seconds of real time.
    bool FramesUntilShown() {
        for (int i = 0; i < 2000; ++i) {
            if (!slot_) return false;
            if (IsTaskVisible(slot_)) return true;
            Frame(0);
            Sleep(1);
        }
        return false;
    }

    CTaskInfo* slot_ = nullptr;
    fs::path host_;
    char saved_[MAX_PATH + 1] = {};
    CThreadWorker worker_;
};

TEST_F(PictureEffects, ScrollRefusesBadParameters) {
    const DWORD cases[][3] = {{0, 1000, 1}, {5, 1000, 1}, {1, 0, 1}, {1, 1000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(StartEffectScroll(&slot_, scene_, c[0], c[1], static_cast<LONG>(c[2])), E_INVALIDARG);
        EXPECT_EQ(slot_, nullptr);
    }
}

TEST_F(PictureEffects, ScrollPansAndEnds) {
    ASSERT_EQ(StartEffectScroll(&slot_, scene_, 2, 1000, 1), S_OK);
    ASSERT_TRUE(FramesUntilShown());
    auto* w = dynamic_cast<TWork_CEffectScroll*>(slot_->GetWork());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->offset, 0.0f);
    for (int i = 0; i < 25; ++i) Frame(20);
    EXPECT_FLOAT_EQ(w->offset, -300.0f);
    // A shows its lower half at the top, B its upper half below.
    auto s = Screen();
    EXPECT_EQ(At(s, 100, 0), CodedAt(101, 301));
    EXPECT_EQ(At(s, 500, 10), CodedAt(101, 913));   // A's tile 2
    EXPECT_EQ(At(s, 700, 200), CodedAt(905, 263));  // A's tile 4
    EXPECT_EQ(At(s, 100, 300), CodedAt(503, 1));    // B's tile 1
    EXPECT_EQ(At(s, 700, 550), CodedAt(703, 853));  // B's tile 2
    EXPECT_EQ(PollScrollEffectEnd(slot_), 0);
    for (int i = 0; i < 26; ++i) Frame(20);
    EXPECT_FLOAT_EQ(w->offset, -600.0f);
    EXPECT_EQ(PollScrollEffectEnd(slot_), 1);
    EXPECT_FALSE(IsTaskActive(slot_));
}

TEST_F(PictureEffects, SkippedScrollEndsInItsFirstStep) {
    ASSERT_EQ(StartEffectScroll(&slot_, scene_, 3, 5000, 1), S_OK);
    SkipScrollEffect(slot_);  // before the picture has loaded
    ASSERT_TRUE(FramesUntilShown());
    EXPECT_FLOAT_EQ(dynamic_cast<TWork_CEffectScroll*>(slot_->GetWork())->offset, 0.0f);
    EXPECT_EQ(PollScrollEffectEnd(slot_), 1);
}

TEST_F(PictureEffects, SnakeFadesInAndOutOnceThenEndsItself) {
    ASSERT_EQ(StartEffectSnake(&slot_, scene_, 2), S_OK);
    for (int i = 0; i < 2000 && slot_; ++i) {
        Frame(0);
        Sleep(1);
        auto* w = dynamic_cast<TWork_CEffectSnake*>(slot_->GetWork());
        if (w && w->picture) break;
    }
    auto* w = dynamic_cast<TWork_CEffectSnake*>(slot_->GetWork());
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->picture, nullptr) << "HEBI2.png and HEBI2BG.png";
    EXPECT_STREQ(w->backName, "HEBI2BG.png");
    Frame(17);
    EXPECT_FALSE(IsTaskVisible(slot_));  // waits for its begin flag
    BeginEffect(slot_);
    Frame(17);  // one Update on beginning
    EXPECT_EQ(w->alpha, 2);
    for (int i = 0; i < 126; ++i) Frame(17);
    EXPECT_EQ(w->alpha, 254);
    Frame(17);
    EXPECT_EQ(w->alpha, 255);  // the 128th tick turns it round
    auto s = Screen();
    EXPECT_EQ(At(s, 10, 300), 0xFF0000u);  // the frame of the main picture
    EXPECT_EQ(At(s, 400, 300), 0x00FF00u);  // the turning background through its middle
    for (int i = 0; i < 128; ++i) Frame(17);
    EXPECT_EQ(w->alpha, 0);
    EXPECT_NEAR(w->angle, 2.56f, 0.01f);
    Frame(17);
    EXPECT_EQ(slot_, nullptr);  // killed itself, the slot cleared
}

}  // namespace
