// tqtool advm list
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/AdvObject/Manager.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFrameHost.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "Platform/win32/PathMap.h"
#include "tools/ToolCommand.h"

namespace {

// Prints one line for the object, then an indented line for each module it carries. Names are
// converted from CP932, so the output is UTF-8.
void Print(const char* kind, AdvObject::CObject* o) {
    const AdvObject::SObjectRecord& r = o->Record();
    std::printf("%s %u \"%s\" image %u at (%d, %d) size %dx%d band 0x%02x order 0x%06x opacity %u blend %u block %u:%u,%u\n",
                kind, static_cast<unsigned>(r.id), tqwin::Cp932ToUtf8(o->GetName()).c_str(),
                static_cast<unsigned>(r.imageId), static_cast<int>(r.x), static_cast<int>(r.y),
                static_cast<int>(r.width), static_cast<int>(r.height), static_cast<unsigned>(r.attributes & 0x30),
                static_cast<unsigned>(r.drawOrder), static_cast<unsigned>(r.opacity), static_cast<unsigned>(r.blend),
                static_cast<unsigned>(r.place.page), static_cast<unsigned>(r.place.x), static_cast<unsigned>(r.place.y));
    for (AdvObject::CModule* m : o->ModulesByKey()) {
        // Zeroed first, so a Describe that writes nothing prints as an empty text.
        char text[512] = {};
        m->Describe(text, sizeof text);
        std::printf("  module %u %s (%u): %s\n", static_cast<unsigned>(m->GetKey()), m->GetTypeName(),
                    static_cast<unsigned>(m->GetTypeId()), text);
    }
}

// Sets up a task controller and an object manager, loads the chunk through a Windows file handle,
// prints what was built and takes everything down again. Returns 0 when the chunk was loaded and 1
// when the file cannot be opened or read.
int List(const std::string& file) {
    SetMainThread();
    CNullTaskFrameHost host;
    CTaskController tasks;
    // The global points at a local controller, so it has to be cleared before this function
    // returns.
    g_TaskController = &tasks;
    tasks.Initialize(&host);
    AdvObject::CManager manager;
    // Live, so that the objects and modules are built; nothing is loaded or drawn.
    manager.Initialize(800, 600, &tasks, &g_Graphics, 10);
    // The path is made absolute and then put in Windows form, because CreateFileA takes it below;
    // messages keep the path as the user typed it.
    const std::string path = tqwin::ToWindowsPath(std::filesystem::absolute(file).string());
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    int code = 0;
    if (h == INVALID_HANDLE_VALUE) {
        // For a missing file GetLastError gives 2, which becomes 0x80070002 and prints as "no such
        // file".
        std::fprintf(stderr, "tqtool advm: cannot open \"%s\": %s\n", file.c_str(),
                     ToolResultText(HRESULT_FROM_WIN32(GetLastError())).c_str());
        code = 1;
    } else {
        const HRESULT hr = manager.LoadChunk(h);
        // Closed before the result is looked at, so both outcomes give the handle back.
        CloseHandle(h);
        if (FAILED(hr)) {
            std::fprintf(stderr, "tqtool advm: \"%s\" holds no readable AdvM chunk: %s\n", file.c_str(),
                         ToolResultText(hr).c_str());
            code = 1;
        } else {
            std::printf("%u preset sets, %u objects\n", static_cast<unsigned>(manager.GetPresetSetCount()),
                        static_cast<unsigned>(manager.Objects().size()));
            for (AdvObject::CObject* o : manager.Objects()) Print("object", o);
        }
    }
    // Both outcomes reach this point. The manager was initialized with the task controller, so it
    // is released while the controller still exists.
    manager.Release();
    tasks.ReleaseAll();
    g_TaskController = nullptr;
    return code;
}

// Returns 2 for wrong usage, apart from the 1 that List gives for a file it cannot read.
int Run(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "list") return List(args[1]);
    std::fprintf(stderr, "usage: tqtool advm list <file>\n");
    return 2;
}

const CToolCommand kAdvm("advm", "list <file>", &Run);

}  // namespace
