// The layout files the save and load screen and the back-log screen read when they open: the
// first byte chooses the file, the rest is its ".cd3" content in "wnd.arc".
#include <windows.h>

#include <cstdio>
#include <string>

#include "Common/BackLogControl/BackLogLayout.h"
#include "Common/SaveControl/SaveMode/SaveModeLayout.h"
#include "Lib/app/AppGlobals.h"
#include "tests/fuzz/FuzzListing.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/boottables/LayoutFileBuilder.h"

namespace {

struct SLayout {
    const char* content;
    const char* listing;  // sample/boot/<listing>.lst
    HRESULT (*read)();
    void (*free)();
};

// The back log's opening reads both sections again and its parameter block.
HRESULT ReadBackLog() {
    const HRESULT hr = LoadBackLogLayout();
    SBackLogParams params;
    return FAILED(hr) ? hr : LoadBackLogLayoutParams(&params);
}

constexpr SLayout kLayouts[] = {
    {"SaveMode.rcinfo.cd3", "SaveMode.rcinfo", SaveMode_ReadLayout, SaveMode_FreeLayout},
    {"BackLog.rcinfo.cd3", "BackLog.rcinfo", ReadBackLog, ReleaseBackLogLayout},
};
constexpr unsigned kCount = sizeof kLayouts / sizeof kLayouts[0];

}  // namespace

void FuzzOne(FuzzInput input) {
    const auto [which, data] = FuzzChoose(input, kCount);
    const SLayout& l = kLayouts[which];
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    tq::boot::WriteLooseContent(folder.Host(), "wnd.arc", l.content, FuzzBytes(data.begin(), data.end()));
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", folder.Win().c_str());
    l.read();
    l.free();
}

std::vector<FuzzSeed> FuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    for (unsigned i = 0; i < kCount; ++i) seeds.push_back({kLayouts[i].listing, FuzzPrefixed(static_cast<std::uint8_t>(i), FuzzSampleListing(kLayouts[i].listing))});
    return seeds;
}
