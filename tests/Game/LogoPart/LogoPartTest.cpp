// The logo part on the task controller with a fake clock: its timing, the skip rules, the hand-over
// to the title part and its failures, on logo pictures written into a data folder made here.
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/MainWindow/MainWindow.h"
#include "Common/TaskSystem/ExitError.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/LogoPart/LogoPart.h"
#include "Game/LogoPart/LogoPartWork.h"
#include "Game/TitlePart/TitlePart.h"
#include "Lib/app/InputPlus.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// logo.png red, logoFog.png blue.
int Red(SEncodePixel* p, void*) {
    // A solid colour lets a test tell from one pixel which picture is drawn and how opaque it is.
    p->pixel[0] = 255;
    p->pixel[1] = p->pixel[2] = 0;
    return 0;
}
int Blue(SEncodePixel* p, void*) {
    p->pixel[0] = p->pixel[1] = 0;
    p->pixel[2] = 255;
    return 0;
}

// Runs the logo part as the controller's root task. Step() feeds the keys and the time of one
// frame, and Part() and Logo() look up the live works again at each call, because either can
// disappear during a frame.
class LogoPart : public transtest::World {
protected:
    void SetUp() override {
        World::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked before the world is used.
        if (HasFatalFailure()) return;
        host_ = fs::temp_directory_path() / ("logopart-" + std::to_string(getpid()));
        fs::create_directories(host_ / "gd");
        // The folder is global; it is kept here and put back in TearDown for the tests that
        // follow.
        std::strcpy(saved_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(host_.string()).c_str());
        Write("logo.png", imagetest::EncodePng(800, 600, 2, Red));
        Write("logoFog.png", imagetest::EncodePng(800, 600, 2, Blue));
        MainInput().ClearAssignments();
        const std::pair<DWORD, UINT> keys[] = {
            {0x1, VK_LBUTTON}, {0x2, VK_RBUTTON}, {0x80, VK_RETURN}, {0x100, VK_ESCAPE}, {0x1000, VK_CONTROL}, {0x8, VK_UP}};
        // VK_UP gets a bit as well, so that a test can press a key that reaches the input but does
        // not skip.
        for (const auto& [bit, vk] : keys) MainInput().Assign(bit, 0, vk);
        // Starts in another mode than the part's own, so that the change to mode 1 on entry can be
        // seen.
        SetApplicationMode(2);
        ClearExitError();
        root_ = controller_.GetRoot();
        HideTask(scene_);  // only the logo draws
    }
    void TearDown() override {
        // The root outlives the part: its procedure is replaced first, so that the frame below
        // does not run the part with its work released.
        SetTaskProc(root_, EmptyTaskStep, nullptr);
        ReleaseTaskWork(root_);
        Frame(16);
        MainInput().ClearAssignments();
        std::strcpy(g_DataFolder, saved_);
        std::error_code ec;
        fs::remove_all(host_, ec);
        ClearExitError();
        World::TearDown();
    }
    void Write(const std::string& name, const imagetest::Bytes& b) {
        std::ofstream(host_ / "gd" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // One frame with these keys held (newly pressed when they were not held before).
    bool Step(DWORD ms, std::initializer_list<UINT> held = {}) {
        // The order matters: keys are latched, UpdateKeys() turns them into this frame's input,
        // and the frame then reads it. Clearing them afterwards means a key counts as held only in
        // frames that name it.
        for (UINT vk : held) MainInput().LatchKey(vk);
        MainInput().UpdateKeys(false, false, ms);
        const bool ok = Frame(ms);
        MainInput().ClearKeys();
        return ok;
    }
    CTWork_LogoPart* Part() const { return dynamic_cast<CTWork_LogoPart*>(root_->GetWork()); }
    // Null once the part has no logo task or the root carries no logo work, which the tests use as
    // the sign that the logos are over.
    CTWrok_Logo* Logo() const {
        return Part() && Part()->logoTask ? dynamic_cast<CTWrok_Logo*>(Part()->logoTask->GetWork()) : nullptr;
    }
    // Enters the part and runs frames until the logo task has run its first state (state 1).
    void EnterToFirstState() {
        // The first frame runs LogoPart_Enter, which creates the logo task but leaves it in state
        // 1; that state runs in the second frame.
        SetTaskProc(root_, LogoPart_Enter, nullptr);
        ASSERT_TRUE(Step(16));
        ASSERT_NE(Logo(), nullptr);
        EXPECT_EQ(Logo()->state, 1u);
        ASSERT_TRUE(Step(16));
        EXPECT_EQ(Logo()->state, 2u) << "state 1 ran";
    }
    // Frames of ms until the root task hands over to the title part; the frames it took.
    int FramesUntilTitle(DWORD ms, int limit) {
        // Returns 1 to limit for the frame of the hand-over, 0 when the limit passes without one,
        // and -1 when a frame fails.
        for (int i = 1; i <= limit; ++i) {
            if (!Step(ms)) return -1;
            if (root_->GetMoveProc() == TitlePart_Enter) {
                // The title part is not under test here.
                SetTaskProc(root_, EmptyTaskStep, nullptr);
                return i;
            }
        }
        return 0;
    }

    CTaskInfo* root_ = nullptr;
    fs::path host_;
    char saved_[MAX_PATH + 1] = {};
};

TEST_F(LogoPart, ShowsBothPicturesForElevenSecondsThenHandsOverToTheTitle) {
    EnterToFirstState();
    EXPECT_EQ(GetApplicationMode(), 1u) << "the adventure mode";
    // 11000 ms of timed states in 10 ms frames, plus one frame per untimed state.
    int frames = 0;
    DWORD shownRed = 0, shownBlue = 0;
    // The limit of 2000 frames keeps a logo that never ends from hanging the test; the expected
    // count is 1106.
    while (Logo() && frames < 2000) {
        ASSERT_TRUE(Step(10));
        ++frames;
        // The work can go during the step just made, so it is looked up again before its state is
        // read.
        if (!Logo()) break;
        if (Logo()->state == 5 && Logo()->imageIndex == 0) ++shownRed;
        if (Logo()->state == 5 && Logo()->imageIndex == 1) ++shownBlue;
    }
    EXPECT_EQ(shownRed, 300u) << "3000 ms held";
    EXPECT_EQ(shownBlue, 300u);
    // States 2, 3 (100 frames), 4, 5 (300), 6, 7 (100), 8, 9 (100), 3 (100), 4, 5 (300), 6, 7 (100).
    EXPECT_EQ(frames, 1100 + 6) << "11 s of 10 ms frames and the six untimed states";
    const int more = FramesUntilTitle(10, 5);
    EXPECT_GT(more, 0);
    EXPECT_EQ(root_->GetWork(), nullptr) << "the part released its work";
    EXPECT_FALSE(HasExitError());
}

TEST_F(LogoPart, DrawsThePictureAtTheFadedOpacity) {
    EnterToFirstState();
    ASSERT_TRUE(Step(16));  // state 2: shown
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(Step(10));
    // 500 ms into the fade-in: opacity 500 x 255 / 1000 = 127 over the cleared black screen.
    EXPECT_EQ(Logo()->opacity, 127u);
    auto s = Screen();
    const std::uint32_t px = At(s, 400, 300);
    // Red sits in bits 16 to 23, and the tolerance of 2 leaves room for rounding in the blend. The
    // low 16 bits, green and blue, must stay 0.
    EXPECT_NEAR(static_cast<int>(px >> 16 & 0xFF), 127, 2) << std::hex << px;
    EXPECT_EQ(px & 0xFFFF, 0u);
}

TEST_F(LogoPart, ASlowFrameCountsAtMostOneHundredMilliseconds) {
    EnterToFirstState();
    ASSERT_TRUE(Step(16));  // state 2
    // The 750 ms frame is counted as 100 ms, so a long stall cannot jump through the fade: 100 x
    // 255 / 1000 = 25.
    ASSERT_TRUE(Step(750));
    EXPECT_EQ(Logo()->state, 3u);
    EXPECT_EQ(Logo()->elapsed, 100u);
    EXPECT_EQ(Logo()->opacity, 25u);
}

TEST_F(LogoPart, AClickInTheFirstFrameIsIgnored) {
    SetTaskProc(root_, LogoPart_Enter, nullptr);
    ASSERT_TRUE(Step(16));
    // State 1 runs in this frame and skippable is still 0, so the click is dropped.
    ASSERT_TRUE(Step(16, {VK_LBUTTON}));  // state 1
    EXPECT_NE(Logo(), nullptr);
    EXPECT_TRUE(IsTaskAlive(Part()->logoTask));
    EXPECT_EQ(Logo()->skippable, 0);
}

TEST_F(LogoPart, FromTheSecondStateEachSkipInputEndsTheLogos) {
    const UINT inputs[] = {VK_LBUTTON, VK_RBUTTON, VK_RETURN, VK_ESCAPE, VK_CONTROL};
    for (UINT vk : inputs) {
        SCOPED_TRACE(vk);
        EnterToFirstState();
        // Held from state 1 on: the press that counts is the one of the frame of state 2.
        ASSERT_TRUE(Step(16, {vk}));
        EXPECT_FALSE(IsTaskAlive(Part()->logoTask)) << "ended in the frame of state 2";
        EXPECT_EQ(FramesUntilTitle(16, 3), 2) << "the title part starts in a following frame";
        // LogoPart_Enter refuses a root that still carries a work, so the root is emptied before
        // the next key is tried.
        ReleaseTaskWork(root_);
        Step(16);
    }
}

TEST_F(LogoPart, AKeyThatIsNotASkipKeyDoesNotEndThem) {
    EnterToFirstState();
    ASSERT_TRUE(Step(16, {VK_UP}));
    ASSERT_TRUE(Step(16, {VK_UP}));
    EXPECT_TRUE(IsTaskAlive(Part()->logoTask));
}

TEST_F(LogoPart, HoldingTheSkipKeyEndsThemBeforeAnythingIsDrawn) {
    SetTaskProc(root_, LogoPart_Enter, nullptr);
    // Control is down from the frame of entry, so in state 2 it is held and not newly pressed, and
    // it still ends the logos.
    ASSERT_TRUE(Step(16, {VK_CONTROL}));
    ASSERT_TRUE(Step(16, {VK_CONTROL}));  // state 1: hidden
    ASSERT_TRUE(Step(16, {VK_CONTROL}));  // state 2: shown and ended
    EXPECT_FALSE(IsTaskAlive(Part()->logoTask));
    auto s = Screen();
    EXPECT_EQ(At(s, 400, 300), 0u) << "nothing of the logo was drawn";
}

TEST_F(LogoPart, ReturningFromTheTitleReplaysThemInTheAdventureMode) {
    EnterToFirstState();
    ASSERT_TRUE(Step(16, {VK_RETURN}));
    ASSERT_GT(FramesUntilTitle(16, 3), 0);
    // Set away from mode 1 again, so that the second entry has to restore it by itself.
    SetApplicationMode(2);
    EnterToFirstState();
    EXPECT_EQ(GetApplicationMode(), 1u);
    EXPECT_EQ(Logo()->imageIndex, 0u);
}

TEST_F(LogoPart, AMissingPictureEndsTheProgramWithAnExitError) {
    // logoFog.png is the second picture, index 1, which is the number the log line must name. The
    // failure already stops the frame in which the part is entered.
    fs::remove(host_ / "gd" / "logoFog.png");
    SetTaskProc(root_, LogoPart_Enter, nullptr);
    EXPECT_FALSE(Step(16));
    EXPECT_TRUE(HasExitError());
    bool named = false;
    for (const std::string& l : gfxtest::LogLines()) named |= l.find("error : param=0x00000001, (0n1)") != std::string::npos;
    EXPECT_TRUE(named) << "the index of the picture that failed";
}

TEST_F(LogoPart, ARootTaskThatStillCarriesAWorkIsRefused) {
    // The work is of the part's own type, so the refusal is about any work being present and not
    // about a wrong type.
    AttachTaskWork(root_, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_LogoPart>());
    SetTaskProc(root_, LogoPart_Enter, nullptr);
    EXPECT_FALSE(Step(16));
    bool logged = false;
    for (const std::string& l : gfxtest::LogLines()) logged |= l.find("タスクのワークが設定されたままです。") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(LogoWork, StatesOutsideTheTableAreRefused) {
    CTWrok_Logo w;
    // 9 is the last valid state. A refused SetState() leaves the state as it was.
    EXPECT_EQ(w.SetState(9), S_OK);
    EXPECT_EQ(w.SetState(10), E_INVALIDARG);
    EXPECT_EQ(w.state, 9u);
    EXPECT_STREQ(w.GetClassName(), "CTWork_Logo");
}

}  // namespace
