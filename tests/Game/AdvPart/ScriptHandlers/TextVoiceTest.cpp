// The voices of text pages on the running adventure with the sound layer: a page's voice starts with
// the page, and a page whose voice would meet the previous one still playing waits until that one
// has faded out.
#include <gtest/gtest.h>

#include <fstream>

#include "Common/BackLogControl/TextRecord.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/TextControl/FontTable.h"
#include "Game/AdvPart/ScriptHandlers/TextCommands.h"
#include "Game/Text5829/Text5829Task.h"
#include "tests/Game/AdvPart/ScriptHandlers/HandlerWorld.h"

namespace {

using namespace handlertest;

class TextVoice : public HandlerWorld {
protected:
    void SetUp() override {
        HandlerWorld::SetUp();
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(host_ / "wnd");
        const auto png = imagetest::EncodePng(64, 256, 6, [](SEncodePixel* p, void*) {
            p->pixel[0] = p->pixel[1] = p->pixel[2] = p->pixel[3] = 255;
            return 0;
        });
        std::ofstream(host_ / "wnd" / "TextState.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        SetText5829FrameTimer(&timer_);
        advparttest::UseSkinFontFaces();
        g_GameSystemInf.SetTextSpeed(0);
        TextHistory().Clear();
    }
    void TearDown() override {
        SetText5829FrameTimer(nullptr);
        SetText5829History(nullptr);
        TakeText5829SavedPage();
        TextHistory().Clear();
        HandlerWorld::TearDown();
        g_FontTable.Faces().clear();
    }
    ScenarioCommandHandler Callback() const {
        CTWork_Scenario* s = nullptr;
        return Work() && SUCCEEDED(GetTaskWork<CTWork_Scenario>(Work()->interpreterTask, &s)) ? s->GetCommandCallback()
                                                                                              : nullptr;
    }
    template <class F>
    bool RunUntil(F stop, int n = 200) {
        for (int i = 0; i < n; ++i) {
            if (stop()) return true;
            if (!Frame(kFrameMs)) return false;
            if (Work() && Work()->textTask && !IsText5829Ready(Work()->textTask)) Sleep(1);
        }
        return stop();
    }
    bool HistoryHas(const char* text) const {
        for (DWORD i = 0; i < TextHistory().GetLineCount(); ++i)
            if (TextHistory().GetLine(i)->Text() == text) return true;
        return false;
    }
};

TEST_F(TextVoice, TheNextPageWaitsForThePreviousVoiceToFadeOut) {
    g_GameSystemInf.SetKeepVoiceOnAdvance(1);  // the first voice goes on past its page
    Start("text voice 100001 \"一つ目。\"\ntext voice 100002 \"二つ目。\"");
    ASSERT_TRUE(RunUntil([&] { return Callback() == AdvPart::APS_TextPageEnd; }));
    EXPECT_TRUE(IsVoicePlaying());
    // The click goes on at once: the second page waits while the first voice fades.
    SetScenarioFrameInput({0, 0x1, 0});
    ASSERT_TRUE(Frame(kFrameMs));
    SetScenarioFrameInput({});
    ASSERT_TRUE(RunUntil([&] { return Callback() == AdvPart::APS_TextWait; }, 10));
    EXPECT_TRUE(IsVoicePlaying());
    EXPECT_FALSE(HistoryHas("二つ目。"));
    int frames = 0;
    while (Callback() == AdvPart::APS_TextWait && frames < 100) {
        ASSERT_TRUE(Frame(kFrameMs));
        ++frames;
    }
    EXPECT_GT(frames, 0);
    EXPECT_TRUE(HistoryHas("二つ目。"));
    EXPECT_TRUE(IsVoicePlaying()) << "the second page's voice";
}

}  // namespace
