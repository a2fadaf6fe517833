// The layouts of the popup menu, the tray, the choice window, the settings screen and the back log
// opened and drawn: the first byte chooses the window, the rest is its ".cd3" layout. Each window
// opens from its layout with a picture of our writer, is drawn for some frames under a pointer that
// goes over its middle and is closed again (the settings screen by its cancel button, the back log
// by the right button).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Common/BackLogControl/BackLogLayout.h"
#include "Common/BackLogControl/BackLogScreen.h"
#include "Common/BackLogControl/TextRecord.h"
#include "Common/DirectGraphics/PixelCopy.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/Menu/PartMenuRows.h"
#include "Common/Menu/PopupMenuTask.h"
#include "Common/Menu/ShortcutMenuLayout.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SystemOption/ConfigMode/ConfigMode.h"
#include "Common/SystemOption/ConfigModeLayout.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFrameHost.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/UserInterface/DialogLayout.h"
#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "Common/UserInterface/SystemTrayLayout.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/WindowControl/Dest/Dest.h"
#include "Common/WindowControl/DestLayout.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/fuzz/FuzzDevice.h"
#include "tests/fuzz/FuzzPictures.h"
#include "tests/fuzz/FuzzListing.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/boottables/LayoutFileBuilder.h"
#include "tools/gaf004/Gaf004Writer.h"

namespace {

// Turns each fuzz input into a loose layout file with a matching picture, and lets the window's
// own loading code read both. FuzzOne picks a row of kWindows, loads the images that window needs
// beforehand, calls the row's open function and frees those images again. An open function loads
// its layout first, then builds a CScene, whose Frame and Visit feed pointer, keys and a fixed
// time step to a task controller. SWorld is built once per thread and lasts over many inputs,
// while a CScene lasts for one window and puts the previous global controller back when it ends.
constexpr DWORD kFrameMs = 50;
// Each pair is a bit of the input's key words and the virtual key assigned to it. Frame takes the
// virtual key, so a key that is to be held there needs an entry here.
constexpr UINT kKeys[][2] = {{0x1, VK_LBUTTON}, {0x2, VK_RBUTTON}, {0x8, VK_UP},    {0x10, VK_DOWN},   {0x20, VK_LEFT},
                             {0x40, VK_RIGHT},  {0x80, VK_RETURN}, {0x100, VK_ESCAPE}, {0x200, VK_APPS},
                             {0x400, VK_PRIOR}, {0x800, VK_NEXT}};

class CHost final : public CNullTaskFrameHost {
public:
    bool HasDevice() override { return true; }
    void UpdateUi() override { g_UIControl.UpdateFrame(input); }
    void PushUiLayer() override { g_UIControl.PushLayer(); }
    void PopUiLayer() override { g_UIControl.PopLayer(); }
    void BeginDrawRing() override {
        g_Graphics.ApplyDefaultStateBlock();
        g_Graphics.ResetViewport();
    }
    HRESULT CopyScreenToTexture(CTexture* texture) override {
        return GsCopyScreenToTexture(texture, 0, 0, &g_Graphics, nullptr);
    }
    // UpdateUi passes this on to the widget control, so CScene::Frame has to fill it before it
    // runs the controller.
    GsUIF::SFrameInput input{};
};

FuzzBytes Picture4ag(const char* name, LONG w, LONG h) {
    std::vector<gaf004tool::SPackedPicture> pictures(1);
    pictures[0].color = FuzzPng(w, h, 6);
    return gaf004tool::Build4ag(name, pictures, kGaf004DefaultFormatId);
}

// What lasts the whole process: the device, the picture worker, the glyph cache, the faces, the
// settings the screen edits and the dialogs' look (the settings screen asks its questions with it).
struct SWorld {
    CThreadWorker worker;
    CTextFieldCharTextureBuffer cache;
    CVTexture* labels = nullptr;  // the part menus' label picture
    SWorld() {
        // The device comes first, as the glyph cache and the label texture below are made through
        // g_Graphics.
        FuzzEnsureDevice();
        SetMainThread();
        ResetToDefaults(&g_GameSystemInf);
        // The pointer positions used by the scenes refer to this 800 by 600 area, so (400, 300) is
        // its middle.
        g_ScreenViewport = SScreenViewport{0, 0, 800, 600, 1, 1};
        for (const auto& [bit, vk] : kKeys) MainInput().Assign(bit, 0, static_cast<BYTE>(vk));
        worker.Start(nullptr, 0);
        g_ThreadWorker = &worker;
        for (const auto& [id, name] : {std::pair{0, "ＭＳ ゴシック"}, std::pair{2, "ＭＳ 明朝"}}) {
            SFontFace face;
            face.faceId = id;
            std::strcpy(face.faceName, name);
            face.charSet = SHIFTJIS_CHARSET;
            g_FontTable.Faces()[id] = face;
        }
        const std::int32_t sizes[] = {512, 512};
        cache.Create(&g_Graphics, 2, sizes);
        g_Graphics.CreateVTexture(&labels, 256, 1, D3DFMT_UNKNOWN, false, "labels");
        SettingsDefaults().characterCount = 4;
        // The tables are allocated after the character count is set, and the defaults are then
        // applied a second time with the tables in place.
        g_GameSystemInf.AllocCharacterTables();
        ResetToDefaults(&g_GameSystemInf);
        SConfigModeCharacters& c = ConfigModeCharacters();
        // The lists of voice flags and plates have one entry per character, so their length has to
        // follow characterCount. With four characters and three rows per page, one character is
        // left for a second page.
        c.voiceFlags.assign(4, true);
        c.plates.assign(4, {SConfigImage{0, 0, 600, 304, 120, 24}, SConfigImage{124, 0, 720, 304, 60, 24}});
        c.placeholder = {SConfigImage{0, 0, 600, 280, 120, 24}, SConfigImage{124, 0, 720, 280, 60, 24}};
        c.rowsPerPage = 3;
    }
    ~SWorld() {
        g_Graphics.DeleteVTexture(labels);
        cache.Release();
        // The worker is stopped before the global pointer to it is cleared. The pointer must not
        // stay set, as it refers to a member that ends with this object.
        worker.Stop();
        g_ThreadWorker = nullptr;
    }
};

// Per thread, so that it ends before the thread's own state (as the device does).
SWorld& World() {
    // Built on the thread's first call, which FuzzOne makes before it touches any window, and
    // shared by the inputs that follow.
    thread_local SWorld world;
    return world;
}

// A task controller, the widget control and a screen task for one input.
class CScene {
public:
    CScene() {
        g_UIControl.BuildRootItem();
        previous_ = g_TaskController;
        // The controller is made the global one before the tasks are created, since CreateTask is
        // not told which controller to use. The old pointer is kept for the destructor.
        g_TaskController = &controller_;
        controller_.Initialize(&host_);
        // The root and the screen task get an empty step, so what happens in a frame comes from
        // the window opened under them.
        SetTaskProc(controller_.GetRoot(), EmptyTaskStep, nullptr);
        parent = CreateTask(TQ_HERE, nullptr, "screen");
        parent->SetReleaseCallback(&NoReleaseCallback);
        SetTaskProc(parent, EmptyTaskStep, nullptr);
        RegisterTask(controller_.GetRoot(), parent);
        ShowTask(parent);
    }
    ~CScene() {
        // The tasks are released while the global controller and the widget control are still in
        // place, so that a window's release code can reach both. The keys and the elapsed time are
        // reset last, so that no input carries over into the next scene.
        controller_.ReleaseAll();
        g_TaskController = previous_;
        g_UIControl.Clear();
        MainInput().ClearKeys();
        SetScenarioFrameElapsed(0);
    }
    // The global pointer and the controller hold addresses of members of this object, which a copy
    // would not take over.
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    // One frame with the pointer at (x, y) and the key held when given; none after a frame that
    // ended the program (a failed step), as the main loop stops there.
    void Frame(LONG x, LONG y, UINT held = 0) {
        if (ended_) return;
        // The key is latched before UpdateKeys works out the press, trigger, repeat and release
        // words, so it counts in this very frame. ClearKeys at the end keeps it from lasting into
        // the next.
        if (held) MainInput().LatchKey(held);
        MainInput().UpdateKeys(false, false, kFrameMs);
        MainInput().SetCursorPosition(MAKELPARAM(x, y));
        GsUIF::SFrameInput& in = host_.input;
        in = {};
        in.keys = {MainInput().GetPressWord(), MainInput().GetTriggerWord(), MainInput().GetRepeatWord(),
                   MainInput().GetReleaseWord()};
        in.x = x;
        in.y = y;
        in.pointerMoved = true;
        // The step is a constant and not read from the clock: twenty frames stand for one second
        // however fast they run.
        SetScenarioFrameElapsed(kFrameMs);
        ended_ = !controller_.Frame();
        MainInput().ClearKeys();
    }
    // Frames that take the pointer from the corner over (x, y) and click there.
    void Visit(LONG x, LONG y, int frames) {
        // Visit(400, 300, 4) moves through (0, 0), (100, 75), (200, 150) and (300, 225), then
        // clicks at (400, 300) and adds a frame there with the button up. With one frame the
        // pointer goes straight from the corner to the click.
        for (int i = 0; i < frames; ++i) Frame(x * i / frames, y * i / frames);
        Frame(x, y, VK_LBUTTON);
        Frame(x, y);
    }

    CTaskInfo* parent = nullptr;

private:
    CTaskController controller_;
    CHost host_;
    CTaskController* previous_ = nullptr;
    bool ended_ = false;
};

void OpenPopup() {
    if (FAILED(PopupMenu_LoadResources())) return;
    SWorld& w = World();
    for (int list = 1; list <= kPartMenuLists; ++list) {
        // Declared before the scene and so destroyed after it: the parameters carry the menu's
        // address into the popup task, which the scene releases.
        GsMenu::CMenu menu;
        if (FAILED(AddPartMenuRows(&menu, GetPartMenuList(list), w.labels))) continue;
        CScene scene;
        SPopupMenuParams p;
        p.x = 300;
        p.y = 200;
        p.control = &g_UIControl;
        p.menu = &menu;
        p.defaultFocus = true;
        CTaskInfo* slot = nullptr;
        if (FAILED(PopupMenu_Create(&slot, scene.parent, &p))) continue;
        scene.Visit(320, 220, 4);
        scene.Frame(320, 220, VK_DOWN);
        scene.Frame(320, 220, VK_RIGHT);
        scene.Frame(320, 220);
        // The click or the keys may have closed the menu already, so the task is killed only if it
        // still lives.
        if (slot && IsTaskAlive(slot)) KillTask(slot);
        scene.Frame(0, 0);
    }
}

void OpenTray() {
    if (FAILED(SystemTray_LoadLayout())) return;
    CScene scene;
    SSystemTrayParams p;
    p.control = &g_UIControl;
    p.availability = 3;
    CTaskInfo* slot = nullptr;
    if (FAILED(SystemTray_Create(&slot, scene.parent, &p))) return;
    SystemTray_SetActive(slot, true);
    const STrayLayout& l = g_TrayLayout;
    // The middle of the frame, moved by the tray's position: with trayX 10, left 20 and right 60
    // this gives 10 + 20 + 20 = 50.
    const LONG x = l.trayX + l.frame.left + (l.frame.right - l.frame.left) / 2;
    const LONG y = l.trayY + l.frame.top + (l.frame.bottom - l.frame.top) / 2;
    scene.Visit(x, y, 8);
    // The button count comes from the fuzzed layout, so the walk over the buttons' middles is
    // capped at eight.
    for (int i = 0; i < l.buttonCount && i < 8; ++i) {
        DWORD code = 0;
        SystemTray_Update(slot, &code, 0);
        scene.Frame(l.trayX + l.buttons[i].x + l.buttons[i].width / 2, l.trayY + l.buttons[i].y + l.buttons[i].height / 2);
    }
    KillTask(slot);
    scene.Frame(0, 0);
}

void OpenChoices() {
    if (FAILED(Dest_LoadLayout())) return;
    SWorld& w = World();
    // The choices stand before the scene, so they outlive the tasks that were given them. The
    // third has the shown-only condition, so both kinds of row are drawn.
    SDestChoice choices[3];
    std::strcpy(choices[0].text, "家に帰る");
    std::strcpy(choices[1].text, "もう少し待つ。雨が上がるまで、ここで空を見ている");
    std::strcpy(choices[2].text, "蓮を探す");
    choices[2].condition = kDestShownOnly;
    CScene scene;
    CTaskInfo* slot = nullptr;
    int result = -1;
    if (FAILED(Dest_Create(&slot, scene.parent, 15, 0xFE000005, 3, choices, &w.cache, &result, 0, nullptr))) return;
    // The picture is read by the worker: frames until the window stands, at most a second or so.
    auto* work = dynamic_cast<CTWork_Dest*>(slot->GetWork());
    for (int i = 0; i < 200 && work && work->GetStep() <= 2; ++i) {
        scene.Frame(0, 0);
        // Only step 2 sleeps, to give the worker thread time; 200 rounds of 5 ms make the limit of
        // about one second.
        if (work->GetStep() == 2) Sleep(5);
        // The work is fetched anew after each frame, since the frame may have ended the task. A
        // null result ends the wait.
        work = IsTaskAlive(slot) ? dynamic_cast<CTWork_Dest*>(slot->GetWork()) : nullptr;
    }
    scene.Visit(400, 300, 4);
    scene.Frame(400, 300, VK_DOWN);
    scene.Frame(400, 300);
    if (IsTaskAlive(slot)) KillTask(slot);
    scene.Frame(0, 0);
}

void OpenSettings() {
    if (FAILED(ConfigMode_LoadLayout())) return;
    {
        // The inner block ends the scene before the layout that its windows use is freed.
        CScene scene;
        BYTE mouse = 0;
        if (SUCCEEDED(StartConfigMode(&mouse))) {
            // Finds the settings screen through the root of the current controller, and gives null
            // when no interrupt is running or the dialog is not there. It is called afresh after
            // frames, as a kept pointer could outlive the screen.
            const auto screen = [] {
                auto* host = GetInterruptDepth() && g_TaskController
                                 ? dynamic_cast<CTWork_ConfigInter*>(g_TaskController->GetRoot()->GetWork())
                                 : nullptr;
                return host && host->dialog ? dynamic_cast<CTWork_ConfigMode*>(host->dialog->GetWork()) : nullptr;
            };
            // Waits at most 20 frames for state 5, the state in which the cancel button is pressed
            // below. A layout that never gets there still goes through the remaining frames.
            for (int i = 0; i < 20 && (!screen() || screen()->state != 5); ++i) scene.Frame(0, 0);
            scene.Visit(400, 300, 4);
            scene.Frame(400, 300, VK_RIGHT);
            scene.Frame(400, 300);
            // The state is checked again because the click and the key above may have changed it.
            // The button's item can be null, and then no click is made.
            if (CTWork_ConfigMode* s = screen(); s && s->state == 5)
                if (const GsUIF::CItem* cancel = s->GetButton(kConfigCancel).item)
                    scene.Visit(cancel->GetAbsX() + cancel->GetWidth() / 2, cancel->GetAbsY() + cancel->GetHeight() / 2, 1);
            for (int i = 0; i < 20 && GetInterruptDepth() != 0; ++i) scene.Frame(0, 0);
        }
    }
    ConfigModeFlag_Clear();
    ConfigMode_FreeLayout();
}

// A history of a few voiced and silent pages, long enough to scroll.
void FillHistory() {
    CTextRecord& h = TextHistory();
    h.Clear();
    h.SetMaxLines(500);
    for (int p = 0; p < 12; ++p) {
        const std::string text = "雨の音が少し遠くなった。" + std::to_string(p + 1);
        const STextPageItem items[] = {{true, 0, text}, {false, 10, {}}, {true, 0, text}};
        STextPageCommit c;
        // Even pages get a voice, page 0 the id 100 and page 2 the id 102; odd pages get 0 and
        // stay silent.
        c.voiceId = p % 2 == 0 ? 100 + p : 0;
        c.items = items;
        h.NextPage();
        if (FAILED(h.AppendPageText(&c))) return;
        h.RewindRead();
    }
}

// The history is filled before the screen opens, so there are pages to show. A failed layout load
// still goes through the release, to drop what was loaded up to then.
void OpenBackLogScreen() {
    if (FAILED(LoadBackLogLayout())) return ReleaseBackLogLayout();
    FillHistory();
    {
        CScene scene;
        if (SUCCEEDED(OpenBackLog(nullptr, 0))) {
            // Up to 20 frames for the log to come up; the loop stops early if the interrupt is
            // already over.
            for (int i = 0; i < 20 && GetInterruptDepth() != 0; ++i) scene.Frame(0, 0);
            scene.Visit(400, 300, 4);
            scene.Frame(400, 300, VK_PRIOR);
            scene.Frame(400, 300, VK_UP);
            scene.Frame(400, 300, VK_NEXT);
            scene.Frame(400, 300, VK_RBUTTON);
            for (int i = 0; i < 30 && GetInterruptDepth() != 0; ++i) scene.Frame(0, 0);
        }
    }
    TextHistory().Clear();
    ReleaseBackLogResources();
    ReleaseBackLogLayout();
}

struct SWindow {
    const char* archive;
    const char* content;
    const char* listing;  // sample/boot/<listing>.lst
    const char* picture;  // in "wnd.arc", or a PNG in it for the popup
    LONG width, height;
    void (*open)();
};

// The order of the rows is fixed: FuzzOne and PictureOf test for the indexes 0, 1 and 3, and the
// first byte of a seed is its row. Moving a row would make stored inputs open another window.
constexpr SWindow kWindows[] = {
    {"tq5810.bin", "ShortcutMenu.rcinfo.cd3", "ShortcutMenu.rcinfo", "MenuBase.png", 256, 256, OpenPopup},
    {"tq5810.bin", "TrayWnd.rcinfo.cd3", "TrayWnd.rcinfo", "SystemTray.4ag", 256, 256, OpenTray},
    {"wnd.arc", "SelectionWnd.rcinfo.cd3", "SelectionWnd.rcinfo", "SelectionWnd.4ag", 128, 128, OpenChoices},
    {"wnd.arc", "Config1.rcinfo.cd3", "Config1.rcinfo", "Config1.4ag", 1024, 512, OpenSettings},
    {"wnd.arc", "BackLog.rcinfo.cd3", "BackLog.rcinfo", "Log.4ag", 512, 512, OpenBackLogScreen},
};
constexpr unsigned kCount = sizeof kWindows / sizeof kWindows[0];

// Built at the first use and kept, since only the layout changes between inputs. Row 0 takes a
// plain PNG, the others a packed picture.
const FuzzBytes& PictureOf(unsigned which) {
    static FuzzBytes pictures[kCount];
    const SWindow& w = kWindows[which];
    if (pictures[which].empty())
        pictures[which] = which == 0 ? FuzzPng(w.width, w.height, 6) : Picture4ag(w.picture, w.width, w.height);
    return pictures[which];
}

FuzzBytes DialogGrey() {
    std::vector<gaf004tool::SPackedPicture> pictures(2);
    pictures[0].color = FuzzPng(256, 256, 6);
    pictures[1].color = FuzzPng(256, 256, 6);
    return gaf004tool::Build4ag("dialog.4ag", pictures, kGaf004DefaultFormatId);
}

}  // namespace

void FuzzOne(FuzzInput input) {
    World();
    const auto [which, data] = FuzzChoose(input, kCount);
    const SWindow& w = kWindows[which];
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    tq::boot::WriteLooseContent(folder.Host(), w.archive, w.content, FuzzBytes(data.begin(), data.end()));
    tq::boot::WriteLooseContent(folder.Host(), "wnd.arc", w.picture, PictureOf(which));
    // The data folder has to be set before the loads below, which look for the files just written.
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", folder.Win().c_str());
    if (which == 0) PopupMenu_LoadImage(&g_Graphics);
    if (which == 1) SystemTray_LoadSharedImage(nullptr);
    if (which == 3) {
        // The dialogs' layout and pictures are fixed and made only once; the input varies the
        // settings screen's own layout.
        static const FuzzBytes dialogLayout = FuzzSampleListing("Dialog.rcinfo");
        static const FuzzBytes dialogPictures = DialogGrey();
        tq::boot::WriteLooseContent(folder.Host(), "wnd.arc", "Dialog.rcinfo.cd3", dialogLayout);
        tq::boot::WriteLooseContent(folder.Host(), "wnd.arc", "dialog.4ag", dialogPictures);
        // The first failure skips the rest and the window itself, but the images are still
        // released.
        if (FAILED(QueryDialog_LoadLayout(nullptr)) || FAILED(MessageDialog_LoadLayout(nullptr)) ||
            FAILED(Dialog_UploadImages()))
            return Dialog_ReleaseImages();
    }
    w.open();
    if (which == 0) {
        PopupMenu_FreeImage(&g_Graphics);
        PopupMenu_FreeLayout();
    }
    if (which == 1) SystemTray_ReleaseSharedImage();
    if (which == 3) Dialog_ReleaseImages();
}

std::vector<FuzzSeed> FuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    // The prefix is the row's index, so seed 3 is the byte 3 followed by the Config1 listing and
    // opens the settings screen.
    for (unsigned i = 0; i < kCount; ++i)
        seeds.push_back({kWindows[i].listing, FuzzPrefixed(static_cast<std::uint8_t>(i), FuzzSampleListing(kWindows[i].listing))});
    return seeds;
}
