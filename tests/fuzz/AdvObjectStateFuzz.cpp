// The scene objects' save data: the first byte chooses the "AdvM" chunk read into a live manager,
// the chunk read into a stored manager and copied into a live one, or the bare state image
// ("AdPr"/"AdvO" with "OBJC", "OMod" and "Modl" records) deserialised into a live manager.
#include <windows.h>

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Module/ModuleTypes.h"
#include "Common/AdvObject/Module/MotionModules.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFrameHost.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// A live manager on a task controller of its own; both are emptied when it ends.
struct LiveWorld {
    // Members are destroyed in reverse order, so the manager goes before the task controller it
    // was given, and the controller before its host.
    CNullTaskFrameHost host;
    CTaskController tasks;
    AdvObject::CManager manager;
    CTaskController* previous;

    // The old global controller is saved before the body replaces it. The controller is
    // initialised before its root task gets a step and before the manager receives it.
    LiveWorld() : previous(g_TaskController) {
        SetMainThread();
        g_TaskController = &tasks;
        tasks.Initialize(&host);
        SetTaskProc(tasks.GetRoot(), EmptyTaskStep, nullptr);
        manager.Initialize(800, 600, &tasks, &g_Graphics, 10);
    }
    ~LiveWorld() {
        // The manager is released while its controller is still working; the tasks are emptied
        // next, and the global pointer is put back last.
        manager.Release();
        tasks.ReleaseAll();
        g_TaskController = previous;
    }
};

HANDLE OpenRead(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

void FuzzOne(FuzzInput input) {
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    const FuzzChoice choice = FuzzChoose(input, 3);
    LiveWorld world;
    // The bare image is deserialised from memory, so this choice needs no file; returning still
    // runs the teardown of the live world.
    if (choice.which == 2) {
        const std::vector<BYTE> image(choice.data.begin(), choice.data.end());
        world.manager.DeserializeState(&image);
        return;
    }
    const std::string path = folder.Write("chunk.bin", choice.data);
    HANDLE file = OpenRead(path);
    if (file == INVALID_HANDLE_VALUE) return;
    if (choice.which == 0) {
        world.manager.LoadChunk(file);
    } else {
        // This manager is never given a task controller: it only holds the loaded state, which is
        // copied to the live one if the load succeeded.
        AdvObject::CManager stored;
        if (SUCCEEDED(stored.LoadChunk(file))) world.manager.CopyStateFrom(&stored);
    }
    CloseHandle(file);
}

// Builds one scene with two objects and six modules, then saves it both as a chunk file and as a
// memory image, so the seeds reach the different module records.
std::vector<FuzzSeed> FuzzSeeds() {
    using namespace AdvObject;
    LiveWorld world;
    CManager& m = world.manager;
    CObject* bg = m.CreateObject(1, 3, 0x10, "bg-1");
    CObject* bu = m.CreateObject(11, 7, 0x30, "bustup-1");
    bg->SetPositionXY(10, -20);
    bu->SetOpacity(128);
    bg->AddModule(0, m.CreateModule(kModuleNull));
    CModule* color = m.CreateModule(kModuleFilterColor);
    const BYTE colorParams[8] = {255, 0, 0, 0, 0x10, 0x20, 0x30, 0};
    color->SetParams(colorParams, sizeof colorParams);
    bg->AddModule(1, color);
    CModule* preset = m.CreateModule(kModulePreset);
    const DWORD number = 4;
    // The second argument is the size of the DWORD in bytes; that the value is also 4 is a
    // coincidence.
    preset->SetParams(&number, 4);
    bg->AddModule(2, preset);
    // The cast is unchecked and holds only because the module was created with the key-frame
    // motion type.
    auto* motion = static_cast<CModule_Animation_KeyFrameMotion*>(m.CreateModule(kModuleKeyFrameMotion));
    SKeyFrameMotionKey keys[3];
    keys[1].time = 200;
    keys[1].position[0] = 50;
    keys[2].time = 500;
    keys[2].opacity = 30;
    SKeyFrameMotionBlock block;
    // The count must equal the length of the keys array, since the block carries only a pointer to
    // it.
    block.count = 3;
    // The flags combine to 0x3F2.
    block.option = 0x40 | 0x200 | 0x10 | 0x20 | 0x80 | 0x100 | 2;
    block.keys = keys;
    motion->SetMotion(&block);
    bu->AddModule(11, motion);
    CModule* vibrate = m.CreateModule(kModuleVibrate);
    SVibrateParams v;
    v.time = 300;
    v.interval = 16;
    v.speed = 40;
    v.begin[0] = 6;
    vibrate->SetParams(&v, sizeof v);
    bu->AddModule(12, vibrate);
    CModule* shake = m.CreateModule(kModuleShake);
    SShakeParams s;
    s.time = 200;
    s.cycle = 4;
    s.rangeX = 8;
    shake->SetParams(&s, sizeof s);
    bu->AddModule(13, shake);

    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    // Writing an empty file first yields the Windows path, which is then opened again for writing.
    const std::string path = folder.Write("seed.bin", {});
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    m.SaveChunk(out);
    // Closed before the chunk is read back through the host path.
    CloseHandle(out);
    const FuzzBytes chunk = FuzzReadHostFile(folder.Host() / "seed.bin");
    std::vector<BYTE> image;
    m.SerializeState(&image);
    // No object is created in this manager, so its reset stored bytes give the image choice a seed
    // without scene content.
    CManager empty;
    empty.ResetStoredState();
    // The leading byte is the choice that FuzzOne takes off again: 0 live, 1 stored, 2 image. The
    // first two seeds share the same chunk, because those choices differ only in which manager
    // loads it.
    return {{"live", FuzzPrefixed(0, chunk)},
            {"stored", FuzzPrefixed(1, chunk)},
            {"image", FuzzPrefixed(2, FuzzBytes(image.begin(), image.end()))},
            {"empty", FuzzPrefixed(2, FuzzBytes(empty.StoredBytes().begin(), empty.StoredBytes().end()))}};
}
