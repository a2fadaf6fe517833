// A skin applied to the adventure's message window and drawn: the first byte chooses the text
// form (even) or the binary form (odd) of the definition; part 0 is the definition, part 1 the
// picture set "SkinNormal.4ag" it names. Every skin that loads is put on a message window, placed
// at its default size, opened and drawn for two frames.
#include <windows.h>

#include <cstdio>
#include <memory>

#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/WindowControl/AdvWindow/AdvWindowApi.h"
#include "Common/WindowControl/AdvWindow/SkinImages.h"
#include "Common/WindowControl/AdvWindow/SkinInfo.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/fuzz/FuzzDevice.h"
#include "tests/fuzz/FuzzPictures.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/boottables/LayoutFileBuilder.h"
#include "tools/gaf004/Gaf004Writer.h"
#include "tools/scenario-runner/ScenarioHarness.h"
#include "tools/skin/SkinWriter.h"

namespace {

// Runs the window skin job on a definition and its picture set, then has ShowSkin try skins 0 to 3
// on message windows and step the frames. The harness, parent task and text pack sit in one static
// host shared by all inputs, while the data folder and loaded skins are reset for each. Seeds join
// the sample definition with a generated picture set, as text and, if it compiles, as binary.
constexpr char kPictureSet[] = "SkinNormal.4ag";

// The harness is a member, so it is fully built before the constructor body reaches
// g_TaskController, and being declared first it is destroyed after the pack. The parent task does
// no work of its own; it is there to own the windows.
struct SWindowHost {
    CScenarioHarness harness;
    CTaskInfo* parent = nullptr;
    CAdvTextInfoPack pack;
    SWindowHost() {
        parent = CreateTask(TQ_HERE, nullptr, "parent");
        parent->SetReleaseCallback(&NoReleaseCallback);
        SetTaskProc(parent, EmptyTaskStep, nullptr);
        RegisterTask(g_TaskController->GetRoot(), parent);
    }
};

SWindowHost& Host() {
    static SWindowHost host;
    return host;
}

void ShowSkin(SWindowHost& host, int index) {
    const AdvWindow::CSkinInfo* skin = AdvWindow::SkinDatabase().GetSkin(static_cast<std::size_t>(index));
    // The caller tries fixed indices, so one without a skin is expected and simply skipped.
    if (!skin) return;
    static const DWORD sizes[] = {1024};
    AdvWindowCreateParams p;
    p.movePriority = 10;
    p.drawPriority = 0x6000000 + 10040;
    // Must match the length of sizes, because the parameters carry a pointer without a length.
    p.textureCount = 1;
    p.textureSizes = sizes;
    p.lineCapacity = 8;
    p.infoPack = &host.pack;
    CTaskInfo* window = nullptr;
    if (FAILED(AdvWindow_Create(&window, host.parent, &p))) return;
    host.harness.Step(0);
    AdvWindowSkinParams params;
    if (SUCCEEDED(AdvWindow_GetSkinParams(skin, &params)) && SUCCEEDED(AdvWindow_SetSkin(window, index, &params))) {
        const POINT at{67, 50};
        const POINT natural{-1, -1};
        AdvWindow_SetPositions(window, &at, &natural);
        AdvWindow_Open(window, false);
        host.harness.Step(16);
        host.harness.Step(16);
    }
    // Reached even when the skin was refused, so a window created for one index is not left
    // running for the next.
    KillTask(window);
    host.harness.Step(0);
}

FuzzBytes PictureSet() {
    std::vector<gaf004tool::SPackedPicture> pictures(1);
    pictures[0].color = FuzzPng(160, 96, 6);
    return gaf004tool::Build4ag(kPictureSet, pictures, kGaf004DefaultFormatId);
}

}  // namespace

void FuzzOne(FuzzInput input) {
    FuzzEnsureDevice();
    SWindowHost& host = Host();
    const auto [which, data] = FuzzChoose(input, 2);
    const auto parts = FuzzSplit(data, 2);
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    // The file name carries the form. Because the folder was just cleared, a definition of the
    // other form from an earlier input cannot be picked up instead.
    folder.Write(which == 1 ? "skin.bin" : "skin.def", parts[0]);
    // An input with a single part leaves the picture set out, which exercises a definition whose
    // images are missing.
    if (parts.size() > 1)
        tq::boot::WriteLooseContent(folder.Host(), "wnd.arc", kPictureSet, FuzzBytes(parts[1].begin(), parts[1].end()));
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", folder.Win().c_str());
    // Drops skins still loaded before the job runs, so the indices below refer to this input's
    // definition.
    AdvWindow_ReleaseSkins();
    CThreadJob_WindowSkinInit job;
    if (job.Execute(nullptr) == kJobSucceeded)
        for (int i = 0; i < 4; ++i) ShowSkin(host, i);
    AdvWindow_ReleaseSkins();
}

std::vector<FuzzSeed> FuzzSeeds() {
    const FuzzBytes text = FuzzReadHostFile(TQ_SOURCE_DIR "/sample/skin/skin.def");
    const FuzzBytes pictures = PictureSet();
    std::vector<FuzzSeed> seeds{{"sample-text", FuzzPrefixed(0, FuzzJoin({text, pictures}))}};
    std::vector<BYTE> binary;
    if (skintool::CompileSkinText(std::string(text.begin(), text.end()), &binary))
        seeds.push_back({"sample-binary", FuzzPrefixed(1, FuzzJoin({FuzzBytes(binary.begin(), binary.end()), pictures}))});
    return seeds;
}
