// The in-game dialogs laid out and drawn from "Dialog.rcinfo.cd3": part 0 is the layout, part 1
// (when given) the pictures "dialog.4ag", else two pictures of our writer. Both dialogs' looks are
// loaded, then the yes/no question with its check box and the message box are opened, drawn until
// they stand and closed.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "Common/ScenarioControl/SkipState.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFrameHost.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/FontTable.h"
#include "Common/UserInterface/DialogLayout.h"
#include "Common/UserInterface/MessageDialog.h"
#include "Common/UserInterface/QueryDialog.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/fuzz/FuzzDevice.h"
#include "tests/fuzz/FuzzPictures.h"
#include "tests/fuzz/FuzzListing.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/boottables/LayoutFileBuilder.h"
#include "tools/gaf004/Gaf004Writer.h"

namespace {

// Frames of 100 ms: a dialog has faded in within a few, and a frame of the software device is
// dear in a sanitised build.
constexpr int kMaxFrames = 8;
constexpr DWORD kFrameMs = 100;

class CHost final : public CNullTaskFrameHost {
public:
    bool HasDevice() override { return true; }
    void UpdateUi() override { g_UIControl.UpdateFrame(GsUIF::SFrameInput{}); }
    void PushUiLayer() override { g_UIControl.PushLayer(); }
    void PopUiLayer() override { g_UIControl.PopLayer(); }
    void BeginDrawRing() override {
        g_Graphics.ApplyDefaultStateBlock();
        g_Graphics.ResetViewport();
    }
};

struct SWorld {
    CHost host;
    CTaskController controller;
    CTaskInfo* parent = nullptr;
    SWorld() {
        FuzzEnsureDevice();
        SetMainThread();
        ResetToDefaults(&g_GameSystemInf);
        g_ScreenViewport = SScreenViewport{0, 0, 800, 600, 1, 1};
        g_UIControl.BuildRootItem();
        g_TaskController = &controller;
        controller.Initialize(&host);
        SetTaskProc(controller.GetRoot(), EmptyTaskStep, nullptr);
        SFontFace mincho;
        mincho.faceId = 2;
        std::strcpy(mincho.faceName, "ＭＳ 明朝");
        mincho.charSet = SHIFTJIS_CHARSET;
        g_FontTable.Faces()[2] = mincho;
        parent = CreateTask(TQ_HERE, nullptr, "screen");
        parent->SetReleaseCallback(&NoReleaseCallback);
        SetTaskProc(parent, EmptyTaskStep, nullptr);
        RegisterTask(controller.GetRoot(), parent);
        ShowTask(parent);
    }
};

SWorld& World() {
    static SWorld world;
    return world;
}

// Frames until the dialog's carrier has ended, then it is ended at once.
void Run(SWorld& w, CTaskInfo*& carrier) {
    for (int i = 0; i < kMaxFrames && carrier && IsTaskAlive(carrier); ++i) {
        SetScenarioFrameElapsed(kFrameMs);
        w.controller.Frame();
    }
    if (carrier && IsTaskAlive(carrier)) KillTask(carrier);
    w.controller.Frame();
    carrier = nullptr;
}

FuzzBytes Pictures() {
    std::vector<gaf004tool::SPackedPicture> pictures(2);
    pictures[0].color = FuzzPng(64, 64, 6);
    pictures[1].color = FuzzPng(192, 96, 6);
    return gaf004tool::Build4ag("dialog.4ag", pictures, kGaf004DefaultFormatId);
}

}  // namespace

void FuzzOne(FuzzInput input) {
    SWorld& w = World();
    const auto parts = FuzzSplit(input, 2);
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    tq::boot::WriteLooseContent(folder.Host(), "wnd.arc", "Dialog.rcinfo.cd3", FuzzBytes(parts[0].begin(), parts[0].end()));
    static const FuzzBytes pictures = Pictures();
    tq::boot::WriteLooseContent(folder.Host(), "wnd.arc", "dialog.4ag",
                                parts.size() > 1 ? FuzzBytes(parts[1].begin(), parts[1].end()) : pictures);
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", folder.Win().c_str());
    Dialog_ReleaseImages();
    if (SUCCEEDED(QueryDialog_LoadLayout(nullptr)) && SUCCEEDED(MessageDialog_LoadLayout(nullptr)) &&
        SUCCEEDED(Dialog_UploadImages())) {
        int answer = 0;
        BYTE mouse = 0;
        CTaskInfo* carrier = nullptr;
        if (QueryDialogEs_Create(&carrier, w.parent, 0, 100, &answer, &mouse, "このスロットに上書きセーブします。\nよろしいですか？",
                                 nullptr, nullptr, 0x111, 17) == S_OK)
            Run(w, carrier);
        if (MessageDialogEs_Create(&carrier, w.parent, 0, 100, &mouse, "未読テキストをスキップすることはできません。", 20, 0, 0) ==
            S_OK)
            Run(w, carrier);
    }
    Dialog_ReleaseImages();
}

std::vector<FuzzSeed> FuzzSeeds() {
    const FuzzBytes layout = FuzzSampleListing("Dialog.rcinfo");
    return {{"sample-layout", layout}, {"sample-layout-and-pictures", FuzzJoin({layout, Pictures()})}};
}
