// Packed ".4ag" pictures (gaf004 containers with PNG and JPEG streams, EXAL alpha pictures,
// "MOZ0" mosaic blocks and "ORGN" origin trailers) into textures, as a background is loaded.
#include <windows.h>

#include <cstring>

#include "Common/DirectGraphics/Texture.h"
#include "Common/Utilitys/Image4ag.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Common/Utilitys/MosaicArea.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/fuzz/FuzzDevice.h"
#include "tests/fuzz/FuzzPictures.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/gaf004/Gaf004Writer.h"

namespace {

// Stores the input under the file name the program itself makes for a background, then drives the
// picture loaders over it: a short walk of the picture indices with their origins, the background
// load with its mosaic area, and a lookup by name. The data folder global has to point at the fuzz
// folder before the first load, because the loaders are given a bare file name or none at all.
constexpr DWORD kMaxPictures = 4;

std::string BgName() {
    char name[MAX_PATH];
    DWORD index = 0;
    MakeBgFileName(name, sizeof name, &index, 0);
    return name;
}

}  // namespace

void FuzzOne(FuzzInput input) {
    FuzzEnsureDevice();
    CFuzzFolder& folder = CFuzzFolder::Get();
    const std::string name = BgName();
    folder.Write(name, input);
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", folder.Win().c_str());
    // The first index that fails ends the walk. The seed holds three pictures, 0 to 2, so the
    // limit of four leaves room for one index past its end.
    for (DWORD index = 0; index < kMaxPictures; ++index) {
        CSTexture texture;
        SIZE size{};
        if (FAILED(Load4agFileToTextureEx(&texture, &size, name.c_str(), index, true, 0, 0, D3DFORMAT(0), nullptr,
                                          0)))
            break;
        POINT origin{};
        Read4agFileImageOrigin(&origin, name.c_str(), index, nullptr, 0);
    }
    CSTexture texture;
    SIZE size{};
    CEsMosaicArea mosaic;
    LoadBgImage(&texture, 0, true, &size, &mosaic, nullptr);
    DWORD found = 0;
    Find4agFileImageByName(&found, name.c_str(), "second", false, nullptr, 0);
}

std::vector<FuzzSeed> FuzzSeeds() {
    using namespace gaf004tool;
    std::vector<SPackedPicture> pictures(3);
    pictures[0].color = FuzzPng(12, 8, 2);
    pictures[0].alpha = FuzzPng(12, 8, 0);
    pictures[0].mosaic = {{0, {6, 4, 3, 2}}, {1, {0, 0, 4, 4}}};
    pictures[0].comment = "comment";
    pictures[1].color = FuzzJpeg(16, 9, 2);
    // The stored name has a folder part, while FuzzOne looks for plain "second", so the lookup
    // meets a name that is not an exact match.
    pictures[1].name = "folder\\second";
    pictures[1].origin = POINT{-3, 40};
    pictures[2].color = FuzzPng(5, 7, 6);
    pictures[2].alpha = FuzzJpeg(5, 7, 1);
    // Build4ag takes the file name too, so the seed is built for the same name that FuzzOne stores
    // it under.
    return {{"bg", Build4ag(BgName(), pictures, kGaf004DefaultFormatId)}};
}
