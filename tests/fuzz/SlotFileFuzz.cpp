// The save slot file: the header with both thumbnails into surfaces, the body record, the digest
// check, and opening the file at its body, as the load screen and a load read a slot.
#include <windows.h>

#include "Common/DirectGraphics/Surface.h"
#include "Common/SaveControl/LocalSave/LocalSave.h"
#include "Lib/app/FileObject.h"
#include "tests/fuzz/FuzzDevice.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/slot/SlotFileWriter.h"

void FuzzOne(FuzzInput input) {
    FuzzEnsureDevice();
    const std::string path = CFuzzFolder::Get().Write("slot.bin", input);
    SLocalSaveHeader header;
    CSSurface small, large;
    LocalSave_ReadSummaryFile(path.c_str(), &header, &small, &large);
    LocalSave_VerifyDigest(path.c_str());
    CRWFile body;
    if (SUCCEEDED(LocalSave_OpenBody(path.c_str(), &body))) {
        BYTE bytes[64];
        body.Read(bytes, sizeof bytes);
    }
}

std::vector<FuzzSeed> FuzzSeeds() {
    tq::slot::SSlotSummary s;
    s.title = "seed";
    s.memo = "memo";
    s.playTime = 123456;
    const tq::slot::Bytes small = tq::slot::BlankPng(100, 75), large = tq::slot::BlankPng(400, 300);
    const tq::slot::Bytes body{'A', 'D', 'V', 's', 1, 0, 0, 0};
    return {{"blank", tq::slot::BuildSlotFile(s, small, large, body)},
            {"no_body", tq::slot::BuildSlotFile(s, small, large, {})}};
}
