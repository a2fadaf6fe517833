// The scene parameters' save chunks "LSNP" and "CLST", then a use of what was read.
#include <windows.h>

#include <cstring>

#include "Common/ScenarioControl/LocalSceneParam.h"
#include "tests/fuzz/FuzzTarget.h"

void FuzzOne(FuzzInput input) {
    LocalSceneParam_Reset();
    tq::scn::CMemoryStream in(std::span<const BYTE>(input.data(), input.size()));
    LocalSceneParam_Read(in);
    // What a load leaves must stay usable: texts terminated, the title stack in bounds.
    char title[37];
    LocalSceneParam_CopyTitle(title);
    (void)std::strlen(LocalSceneParam_GetName());
    (void)std::strlen(LocalSceneParam_GetRestorePointName());
    LocalSceneParam_PushTitle();
    while (SUCCEEDED(LocalSceneParam_PopTitle())) (void)std::strlen(LocalSceneParam_GetTitle());
    ScenarioReturnPoint p;
    while (SUCCEEDED(LocalSceneParam_PopCall(&p))) {
    }
    LocalSceneParam_Reset();
}

std::vector<FuzzSeed> FuzzSeeds() {
    LocalSceneParam_Reset();
    LocalSceneParam_SetTitle("序章", 4);
    LocalSceneParam_PushTitle();
    LocalSceneParam_SetName("start");
    LocalSceneParam_SetRestorePointName("here");
    ScenarioReturnPoint p;
    std::strcpy(p.fileName, "start");
    std::strcpy(p.returnLabel, "back");
    LocalSceneParam_PushCall(&p);
    LocalSceneParam_PushCall(&p);
    tq::scn::CMemoryStream out;
    LocalSceneParam_Write(out);
    LocalSceneParam_Reset();
    return {{"scene", FuzzBytes(out.Bytes().begin(), out.Bytes().end())}};
}
