/*
 * Starts the program, runs its frames and takes it down again. WinMain calls PreInitialize, which
 * sets up folders, log, settings, window and device in that order, then RunMessageLoop, which
 * calls AppFrame whenever the message queue is empty, and finally Terminate. Shutdown is not
 * called from here directly: it is installed as a window hook and posts the quit message that ends
 * the loop. The steps share the globals below, and many of them rely on what an earlier step has
 * stored there, so their order matters.
 */
#include "Common/main/AppMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "Common/Initial/AppIdentity.h"
#include "Common/Initial/BootExchange.h"
#include "Common/Initial/ShutdownSteps.h"
#include "Common/Initial/StartupSteps.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SaveControl/SaveMode/SaveModeLayout.h"
#include "Common/SaveControl/SaveMode/SaveThumbnail.h"
#include "Common/SaveControl/SaveFolder.h"
#include "Common/ScenarioControl/BitSwitchDynamic.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SoundControl/VoiceFade.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/SystemOption/SystemFile.h"
#include "Common/SystemOption/KeyAssignInfo.h"
#include "Common/SystemOption/SettingDialog/SettingDialog.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/SaveControl/LocalSave/AutoSave.h"
#include "Common/SaveControl/LocalSave/LocalSaveHeader.h"
#include "Common/SaveControl/LocalSave/SaveSlotFiles.h"
#include "Common/SaveControl/SaveSlots.h"
#include "Common/Tasks/InitialSteps.h"
#include "Common/Tasks/MovieTask.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/Transition/TransManager.h"
#include "Common/Initial/DeviceHooks.h"
#include "Common/Initial/InputSetup.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/main/GraphicsFrameHost.h"
#include "Common/main/FramePacing.h"
#include "Common/main/WheelAccumulator.h"
#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/ObjectCommands.h"
#include "Common/BackLogControl/BackLogLayout.h"
#include "Common/BackLogControl/BackLogScreen.h"
#include "Common/BackLogControl/TextRecord.h"
#include "Common/DebugControl/DebugMessageOverlay.h"
#include "Common/Menu/PopupMenu.h"
#include "Common/Menu/ShortcutMenuLayout.h"
#include "Common/SystemOption/ConfigModeLayout.h"
#include "Common/UserInterface/DialogLayout.h"
#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "Common/UserInterface/SystemTrayLayout.h"
#include "Common/WindowControl/DestLayout.h"
#include "Common/WindowControl/AdvWindow/SkinImages.h"
#include "Game/AdvPart/AdvPart.h"
#include "Game/AppendixPart/ExtraCGInfo.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/SceneEffect/EnvironmentEffects.h"
#include "Game/LogoPart/LogoPart.h"
#include "Game/TitlePart/TitlePart.h"
#include "Game/StaffRole/StaffResources.h"
#include "Game/Text5829/Text5829Task.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/CpuFeatures.h"
#include "Lib/app/Datapath.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/FpsCounter.h"
#include "Lib/app/HResult.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TextUtil.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/compiler/EudcDatabase.h"
#include "Lib/app/WinHelpers.h"

namespace {

// MAX_PATH is 260, so a folder of 210 characters leaves 49 for a file name and one for the NUL.
constexpr size_t kMaxFolderLength = 210;
constexpr UINT kTimerId = 1;

HINSTANCE g_Instance = nullptr;
char g_ProgramFolder[MAX_PATH] = {};
char g_InstallFolder[MAX_PATH] = {};
char g_CdFolder[MAX_PATH] = {};
char g_SlotPatternA[MAX_PATH] = {};
char g_SlotPatternQ[MAX_PATH] = {};
// Four version numbers packed one to a byte, highest first: 0x01020003 is logged as 1.2.0.3. All
// bits set means that no version could be read.
DWORD g_FileVersion = 0xFFFFFFFFu;

CFrameTimer g_FrameTimer;
CFpsCounter g_FpsCounter;
HACCEL g_Accelerators = nullptr;
// Milliseconds until a held key or pad button may next be reported to the system as activity;
// AppFrame counts it down.
LONG g_PadKeepAlive = 0;
CGraphicsFrameHost g_FrameHost;
CThreadWorker g_Worker;
std::unique_ptr<CTaskController> g_Tasks;
// The reference the device is created from. AppInitialize takes it and Shutdown releases it after
// the device is gone; the object used to read the desktop mode is a separate, short-lived one.
IDirect3D9* g_Direct3D = nullptr;

// The presenter's target as the device hooks rebuild it.
class CVfsTarget final : public IPresenterTarget {
public:
    void ReleaseTarget() override { g_VFS.ReleaseTarget(); }
    HRESULT CreateTarget() override { return g_VFS.Create(g_Graphics.GetDevice(), 800, 600); }
};
CVfsTarget g_VfsTarget;

bool OnDeviceLostHook(CGraphics*, UINT_PTR) { return OnGraphicsDeviceLost(g_TaskController, &g_VfsTarget); }
bool OnDeviceResetHook(CGraphics*, UINT_PTR) {
    return OnGraphicsDeviceReset(g_TaskController, &g_VfsTarget, g_App.presenterEnabled);
}

// Only the viewport is kept; the two scale factors are required outputs that nothing here uses.
void UpdateLetterbox(UINT width, UINT height) {
    double sx = 1, sy = 1;
    CalcLetterboxViewport(&g_ScreenViewport, &sx, &sy, width, height);
}

// The table is not const because ReplaceBootLoader may swap an entry. SetupFoldersAndBootData runs
// it once, so a swap has an effect only before that.
BootLoader g_BootLoaderTable[8] = {
    &LoadApplicationConfig,    // 0 "Application.Config.cd3"
    &PopupMenu_LoadResources,  // 1 "ShortcutMenu.rcinfo.cd3"
    &ConfigMode_LoadLayout,    // 2 "Config1.rcinfo.cd3"
    &SystemTray_LoadLayout,    // 3 "TrayWnd.rcinfo.cd3"
    &Dest_LoadLayout,          // 4 "SelectionWnd.rcinfo.cd3"
    &LoadBackLogLayout,        // 5 "BackLog.rcinfo.cd3"
    &LoadExtraCGInfo,          // 6 "ExtraCG.CGInfo.cd3"
    &StaffResources_Load,      // 7 "sc0.Info.cd3"
};
// Slots 0-5 of the application table: the terminate hooks; slot 6, the frame, is called directly.
void (*const kTerminateHooks[6])() = {&StaffResources_Free, &ReleaseExtraCGInfo,  &ReleaseBackLogLayout,
                                      &ConfigMode_FreeLayout, &PopupMenu_FreeLayout, &FreeApplicationConfig};

// True means that the path was refused and the user has already been told, so callers just return
// false. A path of exactly 210 characters still passes.
bool TooLong(const char* path, const char* which) {
    if (std::strlen(path) <= kMaxFolderLength) return false;
    MsgBox(g_MainWindow, MB_OK | MB_ICONERROR, nullptr, "フォルダのパスが長すぎます。%s\n%s", which, path);
    Trace(TQ_HERE, kLogError, "error");
    return true;
}

// Copies a folder already checked to be at most 210 characters.
template <size_t N>
void KeepFolder(char (&out)[N], const std::string& folder) {
    // The copy below includes the NUL, at most 211 bytes, which the assertion guarantees to fit.
    static_assert(N > kMaxFolderLength);
    std::memcpy(out, folder.c_str(), folder.size() + 1);
}

// Cuts the program's path behind its last separator and keeps that separator, so file names can be
// appended directly: C:\Game\app.exe becomes C:\Game\.
bool SetupProgramFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A return value equal to the buffer size means that the path was cut short, so it counts as a
    // failure just as 0 does.
    if (n == 0 || n >= sizeof path) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    char* cut = std::strrchr(path, '\\');
    // Both kinds of separator are searched, and the one further to the right wins.
    if (char* slash = std::strrchr(path, '/'); slash > cut) cut = slash;
    if (cut) cut[1] = '\0';
    if (TooLong(path, "")) return false;
    KeepFolder(g_ProgramFolder, path);
    return true;
}

// When the data path library names the folders, they are used and the install counts as
// multi-user. Otherwise they are derived from g_ProgramFolder, which must therefore be set
// already. The multi-user flag set here later decides where saves go.
bool SetupDataFolders() {
    char install[MAX_PATH] = {}, hd[MAX_PATH] = {}, cd[MAX_PATH] = {};
    BYTE flag = 0;
    std::string i, h, c;
    auto getFolders = g_Datapath.DatapathGetFolders();
    if (getFolders && getFolders(install, hd, &flag, cd)) {
        DWORD a = 0, b = 0, d = 0;
        if (auto prepare = g_Datapath.DatapathPrepare()) prepare(0, &a, &b, &d, 800, 600);
        SetMultiUserInstall(true);
        i = install, h = hd, c = cd;
    } else {
        i = g_ProgramFolder;
        h = std::string(g_ProgramFolder) + "HD\\";
        c = std::string(g_ProgramFolder) + "CD\\";
        SetMultiUserInstall(false);
    }
    // The three lengths are checked before the first copy, so a refusal leaves none of the folder
    // globals half set.
    if (TooLong(i.c_str(), "(Install)") || TooLong(c.c_str(), "(CD)") || TooLong(h.c_str(), "(HD)")) return false;
    KeepFolder(g_InstallFolder, i);
    KeepFolder(g_CdFolder, c);
    SetVoiceFolder(g_CdFolder);
    KeepFolder(g_DataFolder, h);
    return true;
}

// A read-only or full save folder is told at the start, once, instead of by the retry questions
// of every save: a page of probe bytes written, flushed and removed again.
bool CanWriteIn(const std::string& folder) {
    const std::string probe = folder + "tq5830-probe.tmp";
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // The error code is fetched at once, since later system calls may overwrite it. For the same
    // reason a failed write fetches it again before CloseHandle, which also deletes the probe
    // file.
    DWORD code = GetLastError();
    bool ok = file != INVALID_HANDLE_VALUE;
    if (ok) {
        static const char page[4096] = {};
        DWORD written = 0;
        ok = WriteFile(file, page, sizeof page, &written, nullptr) && written == sizeof page && FlushFileBuffers(file);
        if (!ok) code = GetLastError();
        CloseHandle(file);
    }
    if (ok) return true;
    Trace(TQ_HERE, kLogError, "error : code=%u path=\"%s\"", static_cast<unsigned>(code), folder.c_str());
    MsgBox(nullptr, MB_OK | MB_ICONERROR, kFrameworkName,
           "セーブフォルダに書き込めません。空き容量とアクセス権を確かめてください。\nプログラムを終了します。\ncode=%u\npath=\"%s\"",
           static_cast<unsigned>(code), folder.c_str());
    return false;
}

// Picks the save folder by the multi-user flag, creates it if needed and publishes it through
// SetSaveFolder only once the write probe has passed. SetupDataFolders must have run before, as it
// sets both the flag and g_InstallFolder.
bool BuildAndEnsureSaveFolder(const char* documents) {
    std::string save = IsMultiUserInstall() ? std::string(documents) + kSaveSubPath
                                            : std::string(g_ProgramFolder) + kProgramSaveFolder;
    if (TooLong(save.c_str(), "")) return false;
    const DWORD installAttributes = GetFileAttributesA(g_InstallFolder);
    if (installAttributes == INVALID_FILE_ATTRIBUTES || !(installAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        MsgBox(nullptr, MB_OK | MB_ICONERROR, nullptr,
               "インストールフォルダ \"%s\" が存在しません。\nインストールが壊れているか、フォルダが移動された可能性があります。",
               g_InstallFolder);
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // Removes the last character, so both save path constants have to end in a separator;
    // CanWriteIn relies on the same when it appends its file name.
    const std::string bare = save.substr(0, save.size() - 1);
    const DWORD attributes = GetFileAttributesA(bare.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        Trace(TQ_HERE, kLogInfo, "セーブフォルダを作成。\n");
        if (!CreateFolderChain(bare.c_str())) return false;
        Trace(TQ_HERE, kLogInfo, "セーブフォルダ作成完了。\n");
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        MsgBox(nullptr, MB_OK | MB_ICONERROR, nullptr,
               "セーブフォルダと同じ名前のファイルがあります。移動するか削除してください。\n%s", bare.c_str());
        Trace(TQ_HERE, kLogError, "error");
        return false;
    } else {
        Trace(TQ_HERE, kLogInfo, "セーブフォルダは存在。\n");
    }
    if (!CanWriteIn(save)) return false;
    SetSaveFolder(save.c_str());
    return true;
}

// Called once the log file is set and g_FileVersion is known, as it prints the version's four
// bytes.
void WriteBootLog() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    Trace(TQ_HERE, kLogInfo, "exe : \"%s\"", path);
    Trace(TQ_HERE, kLogInfo, "\"%s\" boot.", kProductCode);
    Trace(TQ_HERE, kLogInfo, "%s : release build", kFrameworkName);
    Trace(TQ_HERE, kLogInfo, "Linux edition");
    Trace(TQ_HERE, kLogInfo, "exe ver. %u.%u.%u.%u", g_FileVersion >> 24, (g_FileVersion >> 16) & 0xFF,
          (g_FileVersion >> 8) & 0xFF, g_FileVersion & 0xFF);
    Trace(TQ_HERE, kLogInfo, "Main Thread ID : 0x%x", static_cast<unsigned>(GetCurrentThreadId()));
    char video[1024];
    QueryDisplayDevices(video, sizeof video);
    Trace(TQ_HERE, kLogInfo, "video spec.\n%s", video);
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    Trace(TQ_HERE, kLogInfo,
          "pc spec.\n  active processor mask = 0x%08x \n  number of processer = %u \n  processer architecture = %u \n"
          "  processer type = %u \n  processer level = 0x%08x \n  processer revision = 0x%08x \n",
          static_cast<unsigned>(system.dwActiveProcessorMask), static_cast<unsigned>(system.dwNumberOfProcessors),
          static_cast<unsigned>(system.wProcessorArchitecture), static_cast<unsigned>(system.dwProcessorType),
          static_cast<unsigned>(system.wProcessorLevel), static_cast<unsigned>(system.wProcessorRevision));
}

// Each step needs an earlier one: the log folder comes first so that later failures are written
// down, the program folder before the data folders, and those before the save folder. A false
// answer ends the start-up; PreInitialize then checks whether a message box has already explained
// why.
bool SetupFoldersAndBootData() {
    const char* subPath = "";
    if (auto get = g_Datapath.DatapathGetSaveSubPath()) get(&subPath, 0);
    char documents[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, documents))) {
        MsgBox(nullptr, MB_OK | MB_ICONWARNING, nullptr, "マイドキュメントフォルダが見つかりません。\nプログラムを終了します。");
        return false;
    }
    // The library may set the sub path to null, which is treated as an empty one.
    const std::string logFolder = std::string(documents) + (subPath ? subPath : "");
    // The chain's own box has named the folder and the system's code: a second box here would show
    // the code the first box left behind instead.
    if (!CreateFolderChain(logFolder.c_str())) return false;
    SetLogFile((logFolder + kLogFileName).c_str());
    if (!SetupProgramFolder()) return false;
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, sizeof module);
    g_FileVersion = GetFileVersion(module);
    if (g_FileVersion == 0xFFFFFFFFu) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    WriteBootLog();
    SetDebugOutputHook(nullptr);
    SetTraceOutputHook(nullptr);
    GetCpuFeatures();
    if (!SetupDataFolders()) {
        Trace(TQ_HERE, kLogError, "error");
        Trace(TQ_HERE, kLogError, "read registry failed.");
        return false;
    }
    g_App.desktop = SDesktopMode{};
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) {
        TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        return false;
    }
    D3DDISPLAYMODE mode{};
    const HRESULT hr = d3d->GetAdapterDisplayMode(0, &mode);
    // Released before the result is checked, so the failure path does not leak the object.
    d3d->Release();
    if (FAILED(hr)) {
        TraceHr(hr, TQ_HERE, kLogError, "error");
        return false;
    }
    g_App.desktop = {mode.Width, mode.Height, mode.RefreshRate, static_cast<DWORD>(mode.Format)};
    // The defaults get the desktop's values here, before either AppInitialize or RunSettingsOnly
    // loads or creates the settings.
    SettingsDefaults().desktopWidth = mode.Width;
    SettingsDefaults().desktopHeight = mode.Height;
    SettingsDefaults().desktopRefreshRate = mode.RefreshRate;
    if (!BuildAndEnsureSaveFolder(documents)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // The loaders run last, when the data and save folders have been set.
    if (!RunBootLoaders(g_BootLoaderTable)) return false;
    Trace(TQ_HERE, kLogInfo,
          "マルチユーザー環境 : %s\r\nインストール先 : %s\r\nCD データフォルダ : %s\r\nHD データフォルダ: %s\r\nセーブデータフォルダ: %s\r\n",
          IsMultiUserInstall() ? "有効" : "無効", g_InstallFolder, g_CdFolder, g_DataFolder, GetSaveFolder());
    return true;
}

// Flips the settings' window flag and resets the device in the new mode; a lost device is
// restored by the frame later.
bool ToggleScreenMode() {
    // The movie is suspended before the device is reset and resumed at the new viewport once the
    // reset has succeeded.
    SuspendMovie();
    const bool windowed = !g_GameSystemInf.GetWindowedFlag();
    g_GameSystemInf.SetWindowedFlag(windowed);
    // Mode 1 is full screen and 0 is windowed, as in CreateDevice.
    int mode = 1;
    if (windowed) {
        g_Graphics.SetWindowPosition(g_GameSystemInf.GetWindowX(), g_GameSystemInf.GetWindowY());
        mode = 0;
    } else {
        // Before going full screen the window's normal position is stored, so that the next switch
        // back can put the window where it was.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (GetWindowPlacement(g_MainWindow, &placement))
            g_GameSystemInf.SetWindowPos(placement.rcNormalPosition.left, placement.rcNormalPosition.top);
    }
    if (g_Graphics.TestCooperativeLevel() == D3DERR_DEVICELOST) return true;
    const HRESULT hr = g_Graphics.Reset(mode, false);
    if (FAILED(hr)) {
        RecordExitError(TQ_HERE, kExitGeneric, kExitTypeHResult, static_cast<DWORD>(hr));
        return false;
    }
    UpdateLetterbox(windowed ? 800 : g_Graphics.GetFullScreenWidth(), windowed ? 600 : g_Graphics.GetFullScreenHeight());
    ResumeMovieAt(RECT{g_ScreenViewport.x, g_ScreenViewport.y, g_ScreenViewport.width, g_ScreenViewport.height});
    return true;
}

// False means that the user declined, which AppInitialize turns into a cancelled start instead of
// an error.
bool AskFullScreenStart() {
    if (MsgBox(nullptr, MB_YESNO | MB_ICONQUESTION, nullptr, "フルスクリーンで起動しますか？") == IDYES) return true;
    Trace(TQ_HERE, kLogInfo, "ユーザーはフルスクリーン起動をキャンセルしました。");
    return false;
}

// Decides whether a window is possible at all and otherwise forces full screen. It reads and
// changes the windowed flag, so the settings must be loaded first.
bool CheckDesktopMode() {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        MsgBox(nullptr, MB_OK | MB_ICONERROR, nullptr, "画面の情報を取得できませんでした。\nプログラムを終了します。");
        Trace(TQ_HERE, kLogError, "CreateCompatibleDC failed.");
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    const int bits = GetDeviceCaps(dc, BITSPIXEL);
    const int width = GetDeviceCaps(dc, HORZRES);
    const int height = GetDeviceCaps(dc, VERTRES);
    DeleteDC(dc);
    Trace(TQ_HERE, kLogInfo, "desktop resolution : %ux%u pixel %u bit colors", width, height, bits);
    if (bits < 16) {
        Trace(TQ_HERE, kLogInfo, "デスクトップの色数が少ないため、ウィンドウモードは使えません。");
        // This flag outlives the check: PreInitialize copies it into the boot block for the start
        // settings.
        g_App.forceFullScreen = true;
        g_GameSystemInf.SetWindowedFlag(false);
        return AskFullScreenStart();
    }
    // The borders count as well, so a desktop of exactly 800 by 600 is too small for a window with
    // an 800 by 600 client area.
    RECT outer{0, 0, 800, 600};
    AdjustWindowRectEx(&outer, 0x02CB0000u, FALSE, 0);
    if (width >= outer.right - outer.left && height >= outer.bottom - outer.top) return true;
    Trace(TQ_HERE, kLogInfo, "デスクトップが小さいため、ウィンドウモードは使えません。");
    // The question is put only if the settings ask for a window; a user who already chose full
    // screen gets no surprise from it.
    if (g_GameSystemInf.GetWindowedFlag() && !AskFullScreenStart()) return false;
    g_App.forceFullScreen = true;
    g_GameSystemInf.SetWindowedFlag(false);
    return true;
}

// Goes from the scenario system and saved settings through the desktop check to the window, fonts,
// accelerators and Direct3D object. The device itself follows later in CreateDevice, after the
// boot settings are settled. On failure nothing is undone here; the caller goes through ExitPath.
HRESULT AppInitialize(HINSTANCE instance, int show) {
    Trace(TQ_HERE, kLogInfo, "app initialization start.");
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    HRESULT hr = InitScenarioSystem();
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    bool newSettings = false;
    hr = LoadOrCreateSaveFiles(&newSettings);
    if (FAILED(hr)) return hr;
    if (!CheckDesktopMode()) {
        Trace(TQ_HERE, kLogError, "error");
        // A code of its own, so that PreInitialize can leave quietly instead of reporting a fatal
        // error.
        return kHrCancelled;
    }
    g_App.runFlags |= kRunColourDepthOk;
    if (g_App.forceFullScreen) g_GameSystemInf.SetWindowedFlag(false);
    // Remembers the pad setting as it was at the start. SetupInput and the settings dialog get
    // this copy, so a later change of the setting does not alter what they were told.
    g_App.gamePadAtStart = g_GameSystemInf.IsGamePadOn();
    // Filled with the whole desktop first, so a usable area remains if the system call below
    // fails.
    RECT work{0, 0, static_cast<LONG>(g_App.desktop.width), static_cast<LONG>(g_App.desktop.height)};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const POINT pos = MainWindowPosition(work, newSettings, g_GameSystemInf.GetWindowX(), g_GameSystemInf.GetWindowY(),
                                         GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME),
                                         GetSystemMetrics(SM_CYCAPTION));
    g_GameSystemInf.SetWindowPos(pos.x, pos.y);
    g_WheelAccumulator.SetStep(1);
    g_WheelAccumulator.SetResetDelay(1000);
    hr = SetUpCursors(instance);
    if (FAILED(hr)) return hr;

    // The hooks are set before the window exists, because creating a window already sends messages
    // to its procedure.
    MainWindowHooks().shutdown = &Shutdown;
    MainWindowHooks().toggleScreenMode = &ToggleScreenMode;
    MainWindowHooks().pauseMovie = &PauseMovie;
    MainWindowHooks().resumeMovie = &ResumeMovie;
    MainWindowHooks().stopMovie = &StopMovie;
    if (!RegisterMainWindowClass(instance, g_Datapath.LoadAppIcon()) || !CreateMainWindow(instance, pos.x, pos.y)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    (void)show;
    if (!TestSaveFolderFile(0, "DisableVFS")) g_App.presenterEnabled = false;
    // The presenter flag is settled here. CreateDevice, the reset hook and AppFrame follow it when
    // they build g_VFS's target or draw through it.
    SetPresenterEnabled(g_App.presenterEnabled);
    // With ES_CONTINUOUS the request stays in force until it is replaced; Shutdown does that by
    // setting ES_CONTINUOUS alone.
    SetThreadExecutionState(ES_CONTINUOUS | (g_GameSystemInf.IsDisplayKeptOn() ? ES_DISPLAY_REQUIRED : 0));
    SetForegroundWindow(g_MainWindow);
    Trace(TQ_HERE, kLogInfo, "window was created.\n");
    hr = LoadEudcDefinition(g_DataFolder);
    if (FAILED(hr)) return ReportFatalHResult(TQ_HERE, hr);
    hr = RegisterFonts(g_DataFolder);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        // A missing font table costs some characters at worst, so it only warns; other font errors
        // end the start.
        if (hr != kHrMissing) return ReportFatalHResult(TQ_HERE, hr);
        MsgBox(g_MainWindow, MB_OK | MB_ICONWARNING, nullptr,
               "フォントテーブルを作成できませんでした。\n一部の文字が表示されない可能性があります。");
    }
    // Table 106: Alt+Enter switches the screen mode, Ctrl+Alt+F4 quits.
    ACCEL table[2] = {{FVIRTKEY | FALT, VK_RETURN, kCmdToggleScreenMode},
                      {FVIRTKEY | FALT | FCONTROL, VK_F4, kCmdQuit}};
    g_Accelerators = CreateAcceleratorTableA(table, 2);
    g_Direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!g_Direct3D) {
        RecordExitError(TQ_HERE, kExitDirect3DFailed, kExitTypeNone, 0);
        return E_FAIL;
    }
    return S_OK;
}

// Builds the answer from the current settings at each call. CreateDevice installs it as the
// source, so a changed setting is picked up without installing anything again.
SSkipSettings ReadSkipSettings() {
    SSkipSettings s;
    s.wheelAdvancesText = g_GameSystemInf.IsWheelAdvancesText();
    s.clickCancelsAuto = g_GameSystemInf.IsClickCancelsAuto();
    s.clickCancelsSkip = g_GameSystemInf.IsClickCancelsSkip();
    s.choiceCancelsAuto = g_GameSystemInf.IsChoiceCancelsAuto();
    s.choiceCancelsSkip = g_GameSystemInf.IsChoiceCancelsSkip();
    return s;
}

// What the settings dialog needs of the program: the input object, the cursors, the key functions' names
// and the pads.
void SetUpSettingsDialog() {
    SSettingsDialogHost host;
    host.input = &MainInput();
    host.cursorOfStyle = &CursorOfStyle;
    host.keyFunctionName = &GetKeyFunctionName;
    host.keyFunctionDescription = &GetKeyFunctionDescription;
    // Turns the lookup's success flag into a pointer, so the dialog gets null for an index without
    // a pad.
    host.pad = [](int index) {
        IJoyStick* pad = nullptr;
        return MainInput().GetPad(static_cast<DWORD>(index), &pad) ? pad : nullptr;
    };
    host.gamePadAtStart = g_App.gamePadAtStart;
    SetSettingsDialogHost(host);
}

// Needs the window and the Direct3D object from AppInitialize. Window styles, input and display
// format come first, then the device, and after it whatever draws on it or runs against it:
// presenter target, worker, task controller and sound. The frame sources are connected last. Any
// failure is returned for PreInitialize to report.
HRESULT CreateDevice(SBootBlock& block, DWORD fullScreenFormat) {
    g_Graphics.SetWindowStyles(0, {0x02CB0000u, 0});
    g_Graphics.SetWindowStyles(1, {0x82000000u, 8});
    g_Graphics.ApplyWindowPlacement(g_MainWindow, 0, block.width, block.height, false);
    SetWindowPos(g_MainWindow, nullptr, g_GameSystemInf.GetWindowX(), g_GameSystemInf.GetWindowY(), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(g_MainWindow, SW_SHOW);
    UpdateWindow(g_MainWindow);
    SetFocus(g_MainWindow);
    if (HRESULT hr = SetupInput(g_Instance, g_MainWindow, g_App.gamePadAtStart, MainInput(), g_KeyAssignInfo); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    SetUpSettingsDialog();
    D3DFORMAT display;
    // A screen format of 0 stands for a window, which has to use the desktop's current format;
    // otherwise the format picked during the boot exchange is used.
    if (block.screenFormat != 0) {
        g_GameSystemInf.SetWindowedFlag(false);
        display = static_cast<D3DFORMAT>(fullScreenFormat);
    } else {
        g_GameSystemInf.SetWindowedFlag(true);
        D3DDISPLAYMODE desktop{};
        const HRESULT hr = BootCfgDlg_GetAdapterDisplayMode(&desktop, &BootDialogLogCallback, nullptr);
        if (FAILED(hr)) return static_cast<HRESULT>(TraceRet(static_cast<DWORD>(hr), TQ_HERE, kLogError, "error"));
        display = desktop.Format;
    }
    Trace(TQ_HERE, kLogInfo, "BootMode : adapter=%u, type=%u, screen=%u, texture=%u", block.adapter, block.deviceType,
          block.screenFormat, block.textureFormat);
    D3DADAPTER_IDENTIFIER9 id{};
    // The adapter's details only go to the log, so a failure here does not stop the start.
    if (SUCCEEDED(g_Direct3D->GetAdapterIdentifier(block.adapter, 0, &id))) {
        const GUID& g = id.DeviceIdentifier;
        Trace(TQ_HERE, kLogInfo,
              "AdapterIdentifier :\n  Driver=\"%s\"\n  Description=\"%s\"\n  DeviceName=\"%s\"\n  DriverVersion=%u.%u.%u.%u\n"
              "  VendorId=0x%08x\n  DeviceId=0x%08x\n  SubSysId=0x%08x\n  Revision=0x%08x\n"
              "  DeviceIdentifier={%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}\n  WHQLLevel=0x%08x\n",
              id.Driver, id.Description, id.DeviceName, static_cast<unsigned>(id.DriverVersion.HighPart) >> 16,
              static_cast<unsigned>(id.DriverVersion.HighPart) & 0xFFFF, id.DriverVersion.LowPart >> 16,
              id.DriverVersion.LowPart & 0xFFFF, id.VendorId, id.DeviceId, id.SubSysId, id.Revision, g.Data1, g.Data2,
              g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7],
              id.WHQLLevel);
    }
    const bool windowed = g_GameSystemInf.GetWindowedFlag();
    D3DPRESENT_PARAMETERS present{};
    present.BackBufferFormat = display;
    present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    present.hDeviceWindow = g_MainWindow;
    present.Windowed = windowed;
    present.EnableAutoDepthStencil = TRUE;
    present.AutoDepthStencilFormat = D3DFMT_D16;
    present.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // The multithreaded flag is needed because start-up job steps use g_Graphics from the worker
    // thread while the main thread runs frames.
    const DWORD behaviour =
        D3DCREATE_MULTITHREADED | (block.hardwareTnL ? D3DCREATE_MIXED_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    g_Graphics.Reset(windowed ? 0 : 1, false);
    g_Graphics.SetWindowPosition(g_GameSystemInf.GetWindowX(), g_GameSystemInf.GetWindowY());
    // Installed before Create, so the hooks are in place by the time there is a device that can be
    // lost.
    g_Graphics.SetDeviceHooks(&OnDeviceLostHook, &OnDeviceResetHook, 0);
    HRESULT hr = g_Graphics.Create(g_Direct3D, block.adapter, static_cast<D3DDEVTYPE>(block.deviceType), g_MainWindow,
                                   behaviour, &present, display, static_cast<D3DFORMAT>(block.textureFormat),
                                   static_cast<int>(block.textureFilter), block.width, block.height, 800, 600,
                                   block.mipMap != 0);
    if (FAILED(hr)) {
        // An unavailable mode gets its own exit code, apart from other device failures, and so can
        // be reported differently.
        RecordExitError(TQ_HERE, hr == D3DERR_NOTAVAILABLE ? kExitModeNotSupported : kExitDeviceFailed,
                        kExitTypeHResult, static_cast<DWORD>(hr));
        return hr;
    }
    UpdateLetterbox(windowed ? 800 : block.width, windowed ? 600 : block.height);
    if (g_Graphics.IsOwnerThread() && g_App.presenterEnabled) {
        // The target has the same 800 by 600 size that g_VfsTarget uses when the target is rebuilt
        // after a device reset.
        hr = g_VFS.Create(g_Graphics.GetDevice(), 800, 600);
        if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    const UINT textureMemory = g_Graphics.GetAvailableTextureMem();
    char size[32];
    FormatByteSize(size, sizeof size, textureMemory);
    Trace(TQ_HERE, kLogInfo, "AvailableTextureMem : %sB ( %u byte )", size, textureMemory);
    Trace(TQ_HERE, kLogInfo, "SetDialogBoxMode : hr=0x%08x\n",
          static_cast<unsigned>(g_Graphics.GetDevice()->SetDialogBoxMode(TRUE)));
    // Stored only now that the device exists, so a choice that failed to start is not written back
    // here.
    StoreBootSettings(block, &g_GameSystemInf);
    if (!g_UIControl.BuildRootItem()) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    if (g_Worker.Start(g_MainWindow, kMsgJobFinished) != 0) return ReportHResult(TQ_HERE, E_FAIL);
    // Other code reaches the worker and the task controller through global pointers to the objects
    // owned here; Shutdown clears both pointers.
    g_ThreadWorker = &g_Worker;
    g_FrameHost.Attach(&g_Graphics, &g_FrameTimer);
    g_Tasks = std::make_unique<CTaskController>();
    if (!g_Tasks->Initialize(&g_FrameHost)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    g_TaskController = g_Tasks.get();
    InitSoundSystem(g_MainWindow);
    if (!LoadStaticSe() || FAILED(InitVoicePlaybackFade())) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    // The scenario layer reads the frame's time, input and wheel through these.
    SetScenarioFrameSources(&g_FrameTimer, &MainInput(), &GetWheelNotches);
    SetSkipSettingsSource(&ReadSkipSettings);
    // Transitions, screen effects and the text task advance by the frame timer.
    SetEffectFrameTimer(&g_FrameTimer);
    SetText5829FrameTimer(&g_FrameTimer);
    // The timer's messages also end WaitMessage in the main loop, so a paused program looks again
    // about every 100 ms whether it may run.
    SetTimer(g_MainWindow, kTimerId, 100, nullptr);
    return S_OK;
}

// The command-line mode "setting": the settings dialog alone, no window and no device.
bool RunSettingsOnly() {
    if (FAILED(LoadSystemSettings())) {
        MsgBox(nullptr, MB_OK | MB_ICONINFORMATION, nullptr,
               "設定ファイルが見つかりませんでした。\n初期設定で新しく作成します。");
        Trace(TQ_HERE, kLogInfo, "system setting is newly created.\n");
        ResetSystemSettings();
        const RECT work{0, 0, static_cast<LONG>(g_App.desktop.width), static_cast<LONG>(g_App.desktop.height)};
        // New settings have no stored position, so one is worked out from the desktop size alone.
        const POINT pos = MainWindowPosition(work, true, 0, 0, 0, 0, 0);
        g_GameSystemInf.SetWindowPos(pos.x, pos.y);
    }
    LoadCursors(g_Instance);  // the mouse page shows the cursor of each style
    SetUpSettingsDialog();
    SettingsDialog_RunFromWindow(nullptr, nullptr, nullptr, true, true);
    SaveSystemSettings();
    return true;
}

// The way out for each PreInitialize failure after the log is open, and for the settings-only run.
// The report comes first, while the window can still own its box. With a window, the destroy
// message is sent and handled before the call returns; without one, only the read-text flags and
// the scenario system need clearing.
void ExitPath() {
    ShowExitErrorReport(g_MainWindow);
    if (g_MainWindow) {
        SendMessageA(g_MainWindow, WM_DESTROY, 0, 0);
    } else {
        ReadTextFlags().Clear();
        ReadTextFlags2().Clear();
        EndScenarioSystem();
    }
}

}  // namespace

// False means that the message loop must not be entered, which is no error in itself: the
// settings-only run ends that way too. WinMain calls Terminate in either case.
bool PreInitialize(HINSTANCE instance, const char* commandLine, int show) {
    int errorIndex = 0;
    DWORD errorCode = 0;
    if (!g_Datapath.Load(&errorIndex, &errorCode)) {
        MsgBox(nullptr, MB_OK | MB_ICONERROR, kFrameworkName,
               "\"%s\" を読み込めませんでした。\nプログラムを終了します。\n\nErrorIndex(%d), Error(%d : 0x%08X)",
               kDatapathLibraryName, errorIndex, static_cast<int>(errorCode), static_cast<unsigned>(errorCode));
        return false;
    }
    const char* baseName = "";
    if (auto get = g_Datapath.DatapathGetBaseName()) get(&baseName);
    static const char* identity[6] = {kFrameworkName, kProductIdentifier, kSaveSubPath,
                                            kProgramSaveFolder, "tq5830-Sys.bin", "tq5830-0000.bin"};
    DWORD initOut = 0;
    if (auto init = g_Datapath.DatapathInit())
        init(&identity[0], &identity[1], &identity[2], &identity[3], &identity[4], &identity[5], &initOut);
    BuildSaveSlotPatterns(baseName ? baseName : "", g_SlotPatternA, g_SlotPatternQ);
    SaveSlot_SetNamePatterns(g_SlotPatternA, g_SlotPatternQ);
    SaveSlot_SetModeSource(GetApplicationMode);
    // A refused second instance leaves here, before the log is opened or a folder is touched, and
    // so without ExitPath.
    if (!CheckSingleInstance(kProductIdentifier, kProductIdentifier, nullptr)) return false;

    InitLog();
    g_Instance = instance;
    SetMainThread();
    // The counter shows whether the failing step has put up a box of its own. If it has not moved,
    // a generic error is recorded, so the user sees one message and not two or none.
    const DWORD boxesBefore = GetShownBoxCount();
    if (!SetupFoldersAndBootData()) {
        if (GetShownBoxCount() == boxesBefore) RecordExitError(TQ_HERE, kExitGeneric, kExitTypeNone, 0);
        ExitPath();
        return false;
    }
    const CommandLineWord word = ReadCommandLineWord(commandLine);
    // This has to come after the folders are known, since the settings are loaded and saved, and
    // before AppInitialize, which would create the window.
    if (word == CommandLineWord::Setting) {
        RunSettingsOnly();
        ExitPath();
        return false;
    }
    if (word == CommandLineWord::Cheat) g_App.cheat = true;
    HRESULT hr = AppInitialize(instance, show);
    if (FAILED(hr)) {
        if (hr == kHrCancelled)
            Trace(TQ_HERE, kLogDisplayOnly, "cancel");
        else
            ReportFatalHResult(TQ_HERE, hr);
        ExitPath();
        return false;
    }
    // The block starts from the stored settings, the boot exchange may change it, and CreateDevice
    // uses the result and stores it.
    SBootBlock block;
    block.forceFullScreen = g_App.forceFullScreen;
    ReadBootSettings(g_GameSystemInf, &block);
    if (word == CommandLineWord::Boot) g_GameSystemInf.SetBootDialogOn(true);
    DWORD fullScreenFormat = 0;
    HBITMAP picture = g_Datapath.LoadBootBitmap();
    hr = RunBootExchange(instance, g_App.presenterEnabled, picture, &block, &fullScreenFormat);
    // The picture is freed whether or not the exchange succeeded, as it is not needed after it.
    if (picture) DeleteObject(picture);
    if (FAILED(hr)) {
        ExitPath();
        return false;
    }
    hr = CreateDevice(block, fullScreenFormat);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        ExitPath();
        return false;
    }
    return true;
}

// One pass of the program: device check, time, input, tasks, drawing and a closing sleep. False
// asks the loop to quit, while a device that is still lost returns true, so the program keeps
// trying.
bool AppFrame(DWORD) {
    g_Graphics.TestCooperativeLevel();
    if (g_Graphics.IsDeviceLost()) {
        const HRESULT hr = g_Graphics.CheckAndRestoreDevice(true);
        if (FAILED(hr)) {
            RecordExitError(TQ_HERE, kExitGeneric, kExitTypeHResult, static_cast<DWORD>(hr));
            return false;
        }
        if (g_Graphics.IsDeviceLost()) return true;
        g_Graphics.ClearResetFlag();
        // Without this the time spent waiting for the device would arrive as one huge frame.
        g_FrameTimer.SkipNextElapsed();
    }
    // Fixes this frame's time for everything below. The worker, the keep-alive countdown and the
    // play time take the raw difference; the keys, fades, overlay and wheel take the clamped one,
    // so a long stall does not make them jump.
    g_FrameTimer.Step();
    g_Worker.Tick(g_FrameTimer.GetRawDelta());
    if (!g_Graphics.GetDevice()) return false;
    CInputPlus& input = MainInput();
    // The old position is kept so that a real movement of the mouse can be told apart and switch
    // pointer mode on.
    const LONG lastX = input.GetMouseX(), lastY = input.GetMouseY();
    POINT cursor;
    if (IsMouseInsideMainWindow() && GetCursorPos(&cursor) && ScreenToClient(g_MainWindow, &cursor))
        input.SetCursorPosition(MAKELPARAM(cursor.x, cursor.y));
    if (input.GetMouseX() != lastX || input.GetMouseY() != lastY) g_PointerMode = true;
    const bool active = IsMainWindowActive() && GetForegroundWindow() == g_MainWindow;
    input.UpdateKeys(active, TakeFocusRegained(), g_FrameTimer.GetClampedDelta());
    // A held pad alone does not count as user activity to the system: a key nobody uses keeps
    // the screen saver and power saving away once a second.
    g_PadKeepAlive -= static_cast<LONG>(g_FrameTimer.GetRawDelta());
    if (GetForegroundWindow() == g_MainWindow && (input.GetPressWord() || input.GetTriggerWord())) {
        // A new press reports at once, a held one only when the countdown has run out. With frames
        // of 16 ms the next report of a held button comes after 63 frames, or 1008 ms.
        if (g_PadKeepAlive <= 0 || input.GetTriggerWord()) {
            g_PadKeepAlive = 1000;
            INPUT events[2]{};
            for (int i = 0; i < 2; ++i) {
                events[i].type = INPUT_KEYBOARD;
                events[i].ki.wVk = 0xE8;
                events[i].ki.dwFlags = i ? KEYEVENTF_KEYUP : 0;
                events[i].ki.time = timeGetTime();
            }
            SendInput(2, events, sizeof(INPUT));
        }
    } else if (g_PadKeepAlive <= 0) {
        // Holds the countdown at zero while nothing is pressed, so it does not keep falling.
        g_PadKeepAlive = 0;
    }
    // The two lowest bits turn pointer mode on, other keys turn it off. Bit 0x1000, read below as
    // the fast-forward key, is left out of the second mask, so holding it alone changes nothing.
    if (input.IsPress(0x3) || input.IsTrigger(0x3) || input.IsRelease(0x3) || input.IsRepeat(0x3))
        g_PointerMode = true;
    else if (input.IsPress(~0x1003u))
        g_PointerMode = false;
    UpdateVoicePlaybackFade(g_FrameTimer.GetClampedDelta());
    // The target has to be begun before the tasks run, because their drawing is what it collects.
    if (g_App.presenterEnabled) g_VFS.BeginTarget();
    if (!g_Tasks || !g_Tasks->Frame()) return false;
    if (g_PlayTimeCounting) AddPlayTime(g_FrameTimer.GetRawDelta());
    PlayPendingSystemSe();
    DebugMessage_Frame(g_FrameTimer.GetClampedDelta());
    if (g_App.presenterEnabled) {
        // The target must be ended before the back buffer is cleared and the finished picture is
        // scaled into the viewport. The clear also covers the margins beside it.
        g_VFS.EndTarget();
        g_Graphics.Clear();
        g_Graphics.BeginScene();
        g_Graphics.ApplyDefaultStateBlock();
        g_Graphics.EndScene();
        g_VFS.Present(g_ScreenViewport.x, g_ScreenViewport.y, g_ScreenViewport.width, g_ScreenViewport.height,
                      g_Graphics.GetMinFilter(), g_Graphics.GetMagFilter());
    }
    // A playing movie shows its own frames.
    if (!IsMoviePlaying() && FAILED(g_Graphics.Present(nullptr, nullptr, nullptr, nullptr)))
        g_Graphics.TestCooperativeLevel();
    g_FpsCounter.Step();
    // Collects what decides the length of the closing sleep. It is filled before ClearKeys, since
    // the fast-forward key is still read here.
    SFramePacingInput pacing{};
    pacing.elapsed = g_FrameTimer.GetElapsedNow();
    pacing.period = g_GameSystemInf.GetFramePeriod();
    pacing.periodOverride = g_FramePeriodOverride;
    pacing.presentSynced = g_Graphics.IsPresentIntervalSynced();
    pacing.skipPending = g_FrameTimer.IsSkipPending();
    pacing.fastForwardHeld = input.IsPress(0x1000) != 0;
    pacing.skipMode = GetSkipModeFlag() != 0;
    pacing.workerBusy = g_Worker.IsBusy();
    Sleep(FrameSleepMs(pacing));
    g_WheelAccumulator.Advance(g_FrameTimer.GetClampedDelta());
    // Keys are cleared only after the tasks and the pacing have read them.
    input.ClearKeys();
    g_FrameTimer.MarkFrameEnd();
    return true;
}

// The destroy request is posted, so the window goes down from the message loop and not in the
// middle of a frame. As the loop empties its queue before the next frame, the request is handled
// before AppFrame could run again.
void RequestQuit() {
    ShowExitErrorReport(g_MainWindow);
    if (g_MainWindow) PostMessageA(g_MainWindow, kMsgDestroyRequest, 0, 0);
}

// Takes everything down in dependency order: tasks and worker, settings, shared images and
// buffers, the device, input, the Direct3D object and sound. It needs the window to be alive
// still, and ends with the quit message that lets RunMessageLoop return.
void Shutdown(HWND window) {
    KillTimer(window, kTimerId);
    // The tasks hear of the end while they and the systems they use still exist.
    if (g_Tasks) g_Tasks->Broadcast(kTaskMsgShutdown, 0);
    g_App.runFlags = 0;
    // Paused before the objects and tasks are released, so that no new job works on them; the
    // worker is stopped for good once they are gone.
    g_Worker.Pause();
    AdvObject::GlobalManager().Release();
    AdvSound::g_SoundManager.Clear();
    g_Tasks.reset();
    g_TaskController = nullptr;
    g_Worker.Stop();
    g_ThreadWorker = nullptr;
    // The stored position is the fallback. The normal placement is preferred because it stays
    // valid while the window is minimised or maximised.
    POINT normal{g_GameSystemInf.GetWindowX(), g_GameSystemInf.GetWindowY()};
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (GetWindowPlacement(window, &placement))
        normal = POINT{placement.rcNormalPosition.left, placement.rcNormalPosition.top};
    // Has to run before the device is destroyed, because the back buffer format is asked from it.
    StoreSettingsAtShutdown(g_GameSystemInf.GetWindowedFlag(), normal,
                            static_cast<DWORD>(g_Graphics.GetBackBufferFormat()));
    StopScenarioSounds();
    g_UIControl.Clear();
    EndScenarioSystem();
    ReadTextFlags().Clear();
    ReadTextFlags2().Clear();
    ReleaseStaticSe();
    SystemTray_ReleaseSharedImage();
    AdvWindow_ReleaseSkins();
    Sleep(500);
    // From here to the Destroy call the shared pictures, buffers and targets are released; they
    // belong to the device and must go before it.
    ReleaseTransitionManager();
    DeleteSharedScreenTexture(&g_Graphics);
    PopupMenu_FreeImage(&g_Graphics);
    ReleaseBackLogResources();
    Dialog_ReleaseImages();
    SaveMode_FreePictures();
    ReleaseSaveThumbnails();
    ReleaseSaveCapture();
    ReleaseSpriteVertexBuffer();
    SetEffectFrameTimer(nullptr);
    g_VFS.ReleaseTarget();
    g_Graphics.Destroy();
    UnregisterFonts();
    ClearEudcDefinition();
    ReleaseInputDevices(MainInput());
    g_FrameHost.Attach(nullptr, nullptr);
    if (g_Direct3D) g_Direct3D->Release();
    g_Direct3D = nullptr;
    ShutdownSoundSystem();
    if (g_Accelerators) DestroyAcceleratorTable(g_Accelerators);
    g_Accelerators = nullptr;
    g_MainWindow = nullptr;
    SetThreadExecutionState(ES_CONTINUOUS);
    // The exit code 0 given here comes back as wParam of the quit message and becomes WinMain's
    // result.
    PostQuitMessage(0);
}

// Runs at the end of each start, even one that failed before the boot loaders ran, so a terminate
// hook must cope with data that was never loaded.
bool Terminate() {
    ShowExitErrorReport(g_MainWindow);
    for (auto hook : kTerminateHooks) hook();
    return true;
}

// Hands the start-up task the functions it calls, then alternates between messages and frames
// until the quit message comes. The device, g_Tasks and the worker must exist, which a true answer
// from PreInitialize guarantees.
int RunMessageLoop() {
    StartupServices().createSharedScreenTexture = [] { return CreateSharedScreenTexture(&g_Graphics); };
    StartupServices().initTransitionManager = &InitTransitionManager;
    StartupServices().jobSteps[1] = [](const CThreadJob_Initial*) { return PopupMenu_LoadImage(&g_Graphics); };
    StartupServices().jobSteps[2] = [](const CThreadJob_Initial*) { return CreateSpriteVertexBufferStep(&g_Graphics); };
    StartupServices().jobSteps[3] = [](const CThreadJob_Initial*) { return MessageDialog_LoadLayout(g_DataFolder); };
    StartupServices().jobSteps[4] = [](const CThreadJob_Initial*) { return QueryDialog_LoadLayout(g_DataFolder); };
    StartupServices().uploadDialogImages = &Dialog_UploadImages;
    AdvObject::BindObjectCommands();
    InstallEnvironmentEffects();
    // The scene-object manager becomes live in the start-up job, on the worker.
    StartupServices().jobSteps[5] = [](const CThreadJob_Initial*) {
        return AdvObject::GlobalManager().Initialize(800, 600, g_TaskController, &g_Graphics, 10);
    };
    StartupServices().jobSteps[6] = [](const CThreadJob_Initial*) {
        // The manager must be initialised before the sound types are registered with it, and the
        // types come before the banks. A failure in either of the first two steps fails the job
        // step.
        const HRESULT hr = AdvSound::g_SoundManager.Init(g_TaskController, true);
        if (FAILED(hr)) return hr;
        if (!RegisterSoundTypes(&AdvSound::g_SoundManager)) return E_FAIL;
        RegisterSoundBanks(&AdvSound::g_SoundManager);
        return S_OK;
    };
    StartupServices().jobSteps[7] = [](const CThreadJob_Initial*) { return TextHistory().SetMaxLines(kTextHistoryLines); };
    StartupServices().initSoundStack = [] { return AdvSound::g_SoundStack.Init(&AdvSound::g_SoundManager); };
    StartupServices().startSkinLoading = &AdvWindow_StartSkinLoading;
    StartupServices().advPartEnter = &AdvPart_Enter;
    StartupServices().logoPartEnter = &LogoPart_Enter;
    StartupServices().titlePartEnter = &TitlePart_Enter;
    StartupServices().loadSlotHeader = &SaveSlot_ReadSummary;
    StartupServices().autoSave = &AutoSave;
    StartupServices().restoreWorking[0] = &SaveSlot_RestoreCompanion200;
    StartupServices().restoreWorking[1] = &SaveSlot_RestoreCompanion54;
    StartupServices().restoreWorking[2] = [](DWORD slot) { return SaveSlot_RestoreCompanion201(CompanionB(slot)); };
    // Set after the services table is filled, because InitialStep runs from the first frame on and
    // uses it.
    SetTaskProc(g_Tasks->GetRoot(), &InitialStep, nullptr);
    g_App.runFlags |= kRunLoop | kRunModeSettled;
    Trace(TQ_HERE, kLogInfo, "main massage loop - enter");
    // Raises the timer resolution to 1 ms, without which the short sleep at the end of each frame
    // would be coarse; it is undone after the loop.
    timeBeginPeriod(1);
    MSG msg{};
    for (;;) {
        // Waiting messages are handled first, one per turn; a frame runs only when the queue is
        // empty.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;
            // A key press taken as an accelerator is not dispatched again as an ordinary key.
            if (!g_Accelerators || !TranslateAcceleratorA(g_MainWindow, g_Accelerators, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            continue;
        }
        const bool inactive = !IsMainWindowActive();
        if (!IsRunnableState(g_App.runFlags, inactive, g_GameSystemInf.IsPauseWhenInactive(), g_RunAnyway)) {
            // While the program may not run, it sleeps until some message arrives instead of
            // spinning.
            WaitMessage();
        } else if (!AppFrame(0)) {
            RequestQuit();
        }
    }
    timeEndPeriod(1);
    Trace(TQ_HERE, kLogInfo, "main massage loop - leave");
    return static_cast<int>(msg.wParam);
}

DWORD GetFrameCount() { return g_FpsCounter.frames; }

// A slot outside 0 to 7 or a null loader is ignored without notice, so the table never holds a
// null entry.
void ReplaceBootLoader(int slot, HRESULT (*loader)()) {
    if (slot >= 0 && slot < 8 && loader) g_BootLoaderTable[slot] = loader;
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A start that ends early gives exit code 0, for failures as well as for the settings-only
    // run.
    const int exitCode = PreInitialize(instance, commandLine, show) ? RunMessageLoop() : 0;
    Terminate();
    CoUninitialize();
    // The log closes last, so the steps before it can still write to it.
    ShutdownLog();
    return exitCode;
}
