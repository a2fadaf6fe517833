// Starts the program in this process on a small boot data set next to the test binary, lets it
// run frames, ends it with the quit command and checks what the run leaves behind. Run by ctest
// with XDG_DATA_HOME pointing at a folder of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Common/Initial/AppIdentity.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/InitialSteps.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/main/AppMain.h"
#include "Lib/app/InputPlus.h"
#include "Platform/dinput/VirtualJoystick.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/LogFormat.h"
#include "Lib/app/WinHelpers.h"
#include "tests/Common/SaveControl/FileBytes.h"
#include "tests/Common/main/LogTexts.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/cd3/TableFileWriter.h"
#include "tools/gaf004/Gaf004Writer.h"
#include "Common/UserInterface/DialogLayout.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tools/cd3/VariableDefsWriter.h"

namespace fs = std::filesystem;

namespace {

void Put32(std::string& s, DWORD v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// The application configuration with one character, as the boot loader reads it.
Bytes ApplicationConfig() {
    std::string data;
    data.push_back(4);
    data += "main";
    for (DWORD v : {60u, 100u, 100u, 50u, 30u}) Put32(data, v);
    Put32(data, 1);  // title music
    Put32(data, 1);  // characters
    Put32(data, 10);
    const auto record = [&data](DWORD base, DWORD colour) {
        for (DWORD i = 0; i < 8; ++i) Put32(data, base + i);
        data.append("\x01\x01\x01", 3);
        data.push_back(static_cast<char>(colour));
        data.push_back(static_cast<char>(colour >> 8));
        data.push_back(static_cast<char>(colour >> 16));
    };
    record(100, 0xFFFFFF);
    const DWORD first = static_cast<DWORD>(data.size());
    record(10, 0x00FF00);
    const DWORD after = static_cast<DWORD>(data.size());
    data.push_back(3);
    data += "def";
    data.push_back(1);
    data += "A";
    tq::cd3::TableFileWriter w;
    w.AddData(data);
    w.AddUnit(1, 0, first);
    w.AddUnit(2, 0, after);
    const auto bytes = w.Build();
    return Bytes(bytes.begin(), bytes.end());
}


// What a task of the running program saw in its move steps (main thread, read after the run).
bool g_SawPadButton = false;
bool g_SawScreenTexture = false;
StepResult ProbeStep(CTaskInfo*) {
    // Controller button 0 of pad 1 is bound to the decide bit 0x80 by default.
    if (MainInput().IsPress(0x80)) g_SawPadButton = true;
    if (g_SharedScreenTexture && g_SharedScreenTexture->GetWidth() == 1024) g_SawScreenTexture = true;
    return kStepDone;
}

bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

TEST(ProgramRun, StartsRunsFramesAndStoresItsFilesWhenQuit) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(xdg, nullptr) << "run through ctest";
    const fs::path save = fs::path(xdg) / "Qomb" / "tq5830" / "Savedata";
    fs::remove_all(xdg);
    const fs::path hd = fs::current_path() / "HD";
    fs::remove_all(hd);
    fs::create_directories(hd / "tq5810");
    fs::create_directories(hd / "CDFiles");
    WriteAll(hd / "tq5810" / "Application.Config.cd3", ApplicationConfig());
    const auto vars = tq::cd3::BuildVariableDefs({{"clear", 0}, {"local", 0x8000}});
    WriteAll(hd / "CDFiles" / "tq5830var.bin", Bytes(vars.begin(), vars.end()));
    const std::string eudd = "# no external characters, no private fonts\n";
    WriteAll(hd / "eudd.def", Bytes(eudd.begin(), eudd.end()));
    // The start-up job loads the popup menu's image.
    fs::create_directories(hd / "wnd");
    WriteAll(hd / "wnd" / "MenuBase.png", imagetest::EncodePng(8, 8, 0, [](SEncodePixel* p, void*) {
                 p->pixel[0] = 0x80;
                 return 0;
             }));
    // The logo part enters once the start-up is over: its two pictures.
    fs::create_directories(hd / "gd");
    for (const char* logo : {"logo.png", "logoFog.png"})
        WriteAll(hd / "gd" / logo, imagetest::EncodePng(8, 8, 0, [](SEncodePixel* p, void*) {
                     p->pixel[0] = 0x20;
                     return 0;
                 }));
    // A slow run reaches the title before it quits: the title's two pictures (popup labels, atlas).
    std::vector<gaf004tool::SPackedPicture> titlePictures(2);
    for (auto& picture : titlePictures)
        picture.color = imagetest::EncodePng(8, 8, 0, [](SEncodePixel* p, void*) {
            p->pixel[0] = 0x30;
            return 0;
        });
    WriteAll(hd / "gd" / "Title.4ag", gaf004tool::Build4ag("Title.4ag", titlePictures, kGaf004DefaultFormatId));
    // And the dialogs' layout (all zero) and their two pictures.
    tq::cd3::TableFileWriter dialog;
    dialog.AddData(std::string(kDialogLayoutBytes, '\0'));
    dialog.AddUnit(0, 0, 0);
    const auto dialogBytes = dialog.Build();
    WriteAll(hd / "wnd" / "Dialog.rcinfo.cd3", Bytes(dialogBytes.begin(), dialogBytes.end()));
    std::vector<gaf004tool::SPackedPicture> dialogPictures(2);
    for (auto& picture : dialogPictures)
        picture.color = imagetest::EncodePng(8, 8, 0, [](SEncodePixel* p, void*) {
            p->pixel[0] = 0x40;
            return 0;
        });
    WriteAll(hd / "wnd" / "dialog.4ag", gaf004tool::Build4ag("dialog.4ag", dialogPictures, kGaf004DefaultFormatId));
    // The start-up waits for the window skins: one skin of one picture.
    const std::string skin = "Skin \"Run\" { ImageSet \"run.4ag\" ; }\n";
    WriteAll(hd / "skin.def", Bytes(skin.begin(), skin.end()));
    std::vector<gaf004tool::SPackedPicture> set(1);
    set[0].color = imagetest::EncodePng(4, 4, 2, [](SEncodePixel*, void*) { return 0; });
    WriteAll(hd / "wnd" / "run.4ag", gaf004tool::Build4ag("run.4ag", set, kGaf004DefaultFormatId));

    // Only the application configuration is written here; the layout tables are their owners' tests.
    for (int slot = 1; slot < 8; ++slot) ReplaceBootLoader(slot, [] { return S_OK; });
    // The only game pad is a scripted one: new settings have the game-pad option on.
    tqdi::SetHostDevicesEnabled(false);
    tqdi::VirtualJoystick pad;
    ASSERT_TRUE(PreInitialize(GetModuleHandleA(nullptr), "", 10));
    ASSERT_NE(g_MainWindow, nullptr);
    CTaskInfo* probe = CreateTask(TQ_HERE, nullptr, "probe");
    probe->SetReleaseCallback(&NoReleaseCallback);
    SetTaskProc(probe, &ProbeStep, nullptr);
    RegisterTask(nullptr, probe, 0);
    // No window system here gives the window its focus; frames pause while it is inactive.
    SendMessageA(g_MainWindow, WM_SETFOCUS, 0, 0);
    std::atomic<bool> secondRefused{false};
    std::thread quitter([&] {
        for (int i = 0; i < 1000 && GetFrameCount() < 20; ++i) Sleep(10);
        // A second start while this one runs is refused.
        secondRefused = !CheckSingleInstance(kProductIdentifier, kProductIdentifier, nullptr);
        // The pad's button held over some frames.
        pad.SetButton(0, true);
        const DWORD pressedAt = GetFrameCount();
        for (int i = 0; i < 1000 && GetFrameCount() < pressedAt + 10; ++i) Sleep(10);
        pad.SetButton(0, false);
        // Alt+Enter twice: full screen and back; frames go on after each switch.
        for (int n = 0; n < 2; ++n) {
            const DWORD before = GetFrameCount();
            PostMessageA(g_MainWindow, WM_COMMAND, kCmdToggleScreenMode, 0);
            for (int i = 0; i < 1000 && GetFrameCount() < before + 10; ++i) Sleep(10);
        }
        PostMessageA(g_MainWindow, WM_COMMAND, kCmdQuit, 0);
    });
    const int exitCode = RunMessageLoop();
    quitter.join();
    Terminate();
    EXPECT_EQ(exitCode, 0);
    EXPECT_GE(GetFrameCount(), 40u);
    EXPECT_TRUE(secondRefused);
    EXPECT_TRUE(g_SawPadButton) << "the pad's button reached the input words of a frame";
    EXPECT_TRUE(g_SawScreenTexture) << "the start-up made the shared screen texture";
    EXPECT_EQ(g_SharedScreenTexture, nullptr) << "the shutdown deleted it";
    EXPECT_EQ(g_MainWindow, nullptr);
    EXPECT_TRUE(fs::exists(save / "tq5830-Sys.bin"));
    EXPECT_TRUE(fs::exists(save / "tq5830-0000.bin"));
    const auto log = LogTexts(save / "tq5830.log");
    for (const char* line : {"\"tq5830\" boot.", "app initialization start.", "システム設定を新規作成",
                             "グローバルセーブを新規作成", "window was created.\n", "BootMode : adapter=0",
                             "main massage loop - enter", "main massage loop - leave", "BootSetting :\n  Width=",
                             "pc spec.\n  active processor mask = 0x", "ProductName=\"Virtual Pad\""})
        EXPECT_TRUE(Has(log, line)) << line;
    EXPECT_FALSE(Has(log, "ExitErrorReprot entry")) << "no fatal error on the way";
    fs::remove_all(hd);
}

}  // namespace
