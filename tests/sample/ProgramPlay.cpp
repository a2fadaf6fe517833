// The program in this process on a copy of the sample data under SDL's dummy video driver, played
// with input sent through the platform's input path (SendInput): the logos are clicked away, "new
// game" is chosen on the title menu, the start scenario's pages are clicked through into the text
// history (each page waits for its click in the opened message window, the speaker's name in the
// name window, the skin's wait icon inside the window, the voice of a character the application
// configuration has), the scenario returns to the title, and its quit item ends the run cleanly. A
// task of the test watches the root task's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Common/BackLogControl/TextRecord.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/main/AppMain.h"
#include "Common/WindowControl/AdvWindow/AdvWindowApi.h"
#include "Common/WindowControl/AdvWindow/AdvWindowTask.h"
#include "Common/WindowControl/AdvWindow/WaitIcon.h"
#include "Game/AdvPart/AdvPart.h"
#include "Game/AdvPart/AdvPartWork.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/LogoPart/LogoPart.h"
#include "Game/TitlePart/Title5829.h"
#include "Game/Text5829/Text5829Task.h"
#include "Game/TitlePart/TitlePart.h"
#include "Lib/app/AppGlobals.h"
#include "tests/Common/main/LogTexts.h"

namespace fs = std::filesystem;

namespace {

// What the watching task saw, frame by frame (written on the main thread, read by the player).
enum EStage : int { kBooting, kLogo, kTitle, kMenu, kAdventure, kTitleAgain, kMenuAgain };
std::atomic<int> g_Stage{kBooting};
std::atomic<bool> g_SawLogoShown{false};
std::atomic<DWORD> g_MenuCursor{0};
std::atomic<DWORD> g_HistoryLines{0};
std::atomic<bool> g_Ended{false};  // the message loop has returned
std::atomic<int> g_PagesWaiting{0};   // frames at a page's click wait with the window open
std::atomic<int> g_NamedPages{0};     // of those, frames with a name in the name window
std::atomic<int> g_IconsShown{0};     // of those, frames with the wait icon shown
std::atomic<int> g_IconsOutside{0};   // of those, frames with the icon's cell not inside the message window
std::atomic<DWORD> g_VoicedLines{0};  // lines of the text history with a voice
std::atomic<DWORD> g_StrangerLines{0};  // of those, voices of a character the configuration does not have

TWork_CTitle5829Menu* TitleMenu(CTaskInfo* root) {
    auto* part = dynamic_cast<CTWork_TitlePart*>(root->GetWork());
    CTaskInfo* title = part ? part->titleTask : nullptr;
    for (CTaskInfo* c = title ? title->FirstChild() : nullptr; c; c = title->NextChild(c))
        if (auto* menu = dynamic_cast<TWork_CTitle5829Menu*>(c->GetWork())) return menu;
    return nullptr;
}

StepResult WatchStep(CTaskInfo*) {
    CTaskInfo* root = g_TaskController ? g_TaskController->GetRoot() : nullptr;
    if (!root) return kStepDone;
    g_HistoryLines = std::max<DWORD>(g_HistoryLines, TextHistory().GetLineCount());
    const TaskProc step = root->GetMoveProc();
    const bool again = g_Stage >= kAdventure;
    if (step == LogoPart_Wait) {
        g_Stage = kLogo;
        auto* part = dynamic_cast<CTWork_LogoPart*>(root->GetWork());
        if (part && IsTaskVisible(part->logoTask)) g_SawLogoShown = true;
    } else if (step == TitlePart_WaitTitle) {
        const TWork_CTitle5829Menu* menu = TitleMenu(root);
        const bool ready = menu && (menu->stateFlags & 2);
        g_Stage = again ? (ready ? kMenuAgain : kTitleAgain) : (ready ? kMenu : kTitle);
        if (menu) g_MenuCursor = menu->cursor;
    } else if (auto* part = dynamic_cast<CTWork_AdvPart*>(root->GetWork())) {
        g_Stage = kAdventure;
        AdvPart::CTWork_Adventure* adv = nullptr;
        CTWork_AdvWindow* window = nullptr;
        if (part->adventureTask && SUCCEEDED(GetTaskWork<AdvPart::CTWork_Adventure>(part->adventureTask, &adv)) &&
            adv->textTask && IsText5829Waiting(adv->textTask) && AdvWindow_IsOpen(adv->messageWindow) &&
            SUCCEEDED(GetTaskWork<CTWork_AdvWindow>(adv->messageWindow, &window))) {
            ++g_PagesWaiting;
            if ((window->Flags() & kAdvWindowNameShown) && !window->NameText().Field().Cells().empty()) ++g_NamedPages;
            CTWork_WaitIcon* icon = nullptr;
            POINT at{};
            SIZE size{};
            if (adv->waitIcon && IsTaskVisible(adv->waitIcon) && SUCCEEDED(GetTaskWork<CTWork_WaitIcon>(adv->waitIcon, &icon)) &&
                SUCCEEDED(AdvWindow_GetPositions(adv->messageWindow, &at, &size))) {
                ++g_IconsShown;
                if (icon->x < at.x || icon->y < at.y || icon->x + icon->icon.width > at.x + size.cx ||
                    icon->y + icon->icon.height > at.y + size.cy)
                    ++g_IconsOutside;
            }
        }
    }
    // Each voice names its speaker by its character number (voice id / 100000), which the
    // settings screen's voice pages and the per-character switches go by.
    DWORD voiced = 0, strangers = 0;
    for (DWORD i = 0; i < TextHistory().GetLineCount(); ++i)
        if (const CTextLine* line = TextHistory().GetLine(i); line && line->VoiceId() > 0) {
            ++voiced;
            if (static_cast<DWORD>(line->VoiceId()) / 100000 >= GetConfigCharacterCount()) ++strangers;
        }
    g_VoicedLines = std::max<DWORD>(g_VoicedLines, voiced);
    g_StrangerLines = std::max<DWORD>(g_StrangerLines, strangers);
    return kStepDone;
}

// The pointer to a point of the window's 800 x 600 client area, then optionally a left click.
void PointAt(LONG x, LONG y, bool click) {
    POINT p{x, y};
    ClientToScreen(g_MainWindow, &p);
    const LONG w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in[3]{};
    in[0].type = INPUT_MOUSE;
    in[0].mi.dx = static_cast<LONG>((static_cast<long long>(p.x) * 65536 + w - 1) / w);
    in[0].mi.dy = static_cast<LONG>((static_cast<long long>(p.y) * 65536 + h - 1) / h);
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].type = in[2].type = INPUT_MOUSE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, in, sizeof(INPUT));
    if (!click) return;
    Sleep(100);
    SendInput(1, in + 1, sizeof(INPUT));
    Sleep(100);
    SendInput(1, in + 2, sizeof(INPUT));
}

bool WaitFor(int stage, int seconds) {
    for (int i = 0; i < seconds * 100 && g_Stage < stage && !g_Ended; ++i) Sleep(10);
    return g_Stage >= stage;
}

bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

TEST(ProgramPlay, LogoTitleNewGamePagesAndBackToTheTitle) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(xdg, nullptr) << "run through ctest";
    const fs::path home = xdg;
    fs::remove_all(home);
    const fs::path hd = fs::current_path() / "HD";
    fs::remove_all(hd);
    fs::copy(TQ_SAMPLE_HD, hd, fs::copy_options::recursive);
    // The voices of the start scenario.
    const fs::path cd = fs::current_path() / "CD";
    fs::remove_all(cd);
    fs::copy(fs::path(TQ_SAMPLE_HD).parent_path() / "CD", cd, fs::copy_options::recursive);

    ASSERT_TRUE(PreInitialize(GetModuleHandleA(nullptr), "", 10));
    ASSERT_NE(g_MainWindow, nullptr);
    CTaskInfo* watch = CreateTask(TQ_HERE, nullptr, "watch");
    watch->SetReleaseCallback(&NoReleaseCallback);
    SetTaskProc(watch, &WatchStep, nullptr);
    RegisterTask(nullptr, watch, 0);
    SendMessageA(g_MainWindow, WM_SETFOCUS, 0, 0);
    std::atomic<bool> logo{false}, title{false}, pointed{false}, adventure{false}, again{false}, quitByCommand{false};
    std::atomic<DWORD> logoToTitleMs{0};
    std::thread player([&] {
        logo = WaitFor(kLogo, 60);
        // Once the first picture shows, a click ends the logos.
        for (int i = 0; i < 6000 && !g_SawLogoShown; ++i) Sleep(10);
        const DWORD clicked = timeGetTime();
        if (logo) PointAt(400, 300, true);
        title = WaitFor(kTitle, 60);
        logoToTitleMs = timeGetTime() - clicked;
        title = title && WaitFor(kMenu, 60);
        // The pointer over "new game": the menu follows the pointer.
        if (title) PointAt(400, 390, false);
        for (int i = 0; i < 500 && g_MenuCursor != 1; ++i) Sleep(10);
        pointed = g_MenuCursor == 1;
        // "New game", then clicks through the scenario's pages until it returns to the title.
        if (pointed) PointAt(400, 390, true);
        adventure = WaitFor(kAdventure, 60);
        for (int i = 0; adventure && i < 240 && g_Stage < kTitleAgain && !g_Ended; ++i) {
            Sleep(500);
            // Also on the first choice when the choice is up; every other click on the "no" of
            // the questions on the way home.
            if (i % 2) PointAt(500, 322, true);
            else PointAt(400, 120, true);
        }
        again = WaitFor(kMenuAgain, 60);
        // The quit item ends the program; should it not, the quit command does.
        PointAt(400, 520, true);
        for (int i = 0; i < 3000 && !g_Ended; ++i) Sleep(10);
        if (!g_Ended) {
            quitByCommand = true;
            PostMessageA(g_MainWindow, WM_COMMAND, kCmdQuit, 0);
        }
    });
    const int exitCode = RunMessageLoop();
    g_Ended = true;
    player.join();
    Terminate();
    EXPECT_TRUE(logo) << "the logo part entered after the start-up";
    EXPECT_TRUE(g_SawLogoShown);
    EXPECT_TRUE(title) << "the click ended the logos and the title menu came up";
    EXPECT_LT(logoToTitleMs, 11000u) << "the logos alone last 11 s";
    EXPECT_TRUE(pointed) << "the pointer over the first item selects it";
    EXPECT_TRUE(adventure) << "new game entered the adventure part";
    EXPECT_GE(g_HistoryLines, 20u) << "the scene's pages reached the text history";
    EXPECT_GT(g_PagesWaiting, 0) << "the pages waited for their clicks in the open message window";
    EXPECT_GT(g_NamedPages.load(), 0) << "the speakers' pages name them";
    EXPECT_LT(g_NamedPages.load(), g_PagesWaiting.load()) << "the narration's pages name nobody";
    EXPECT_GT(g_IconsShown, 0) << "the skin's wait icon shows while a page waits";
    EXPECT_EQ(g_IconsOutside, 0) << "the wait icon lies inside the message window";
    EXPECT_GE(g_VoicedLines, 3u) << "every page of the sample has its voice";
    EXPECT_EQ(g_StrangerLines, 0u) << "every voice is of a character of the application configuration";
    EXPECT_TRUE(again) << "the scenario returned to the title";
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(quitByCommand) << "the quit item ended the run";
    const auto log = LogTexts(home / "Qomb" / "tq5830" / "Savedata" / "tq5830.log");
    EXPECT_FALSE(Has(log, "ExitErrorReprot entry"));
    EXPECT_FALSE(Has(log, "Title.4ag"));
    EXPECT_FALSE(Has(log, "BV0000")) << "the voices were found";
    fs::remove_all(hd);
    fs::remove_all(cd);
}

}  // namespace
