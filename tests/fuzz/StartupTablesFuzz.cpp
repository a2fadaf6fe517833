// The data tables the program loads at start-up, each from its content in the data folder: the
// first byte chooses the table (kTables), part 0 is its ".cd3" file and, for the staff roll, part 1
// is the credit file "sc1.cd3".
#include <windows.h>

#include <cstdio>
#include <string>

#include "Common/BackLogControl/BackLogLayout.h"
#include "Common/Menu/ShortcutMenuLayout.h"
#include "Common/SystemOption/ConfigModeLayout.h"
#include "Common/UserInterface/DialogLayout.h"
#include "Common/UserInterface/SystemTrayLayout.h"
#include "Common/WindowControl/DestLayout.h"
#include "Game/AppendixPart/ExtraCGInfo.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/StaffRole/StaffResources.h"
#include "Lib/app/AppGlobals.h"
#include "tests/fuzz/FuzzListing.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/boottables/LayoutFileBuilder.h"

namespace {

// Loads one start-up table per input with the program's own loader, then frees it. The selector
// indexes kTables in both FuzzOne and FuzzSeeds, so reordering the rows changes which table a
// stored input reaches. FuzzOne writes the parts into a cleared folder and points g_DataFolder at
// it before calling load. The load result is ignored and free follows regardless, so a row's free
// function must cope with a load that failed.
struct STable {
    const char* archive;
    const char* content;
    const char* listing;  // sample/boot/<listing>.lst
    HRESULT (*load)();
    void (*free)();
};

// Fills the free column for the tray and selection window rows, so FuzzOne can call it without a
// null check.
void NoFree() {}

// Each dialog reads its own copy of the look; without "dialog.4ag" both fail after reading it.
HRESULT LoadDialogLooks() {
    // Both loads run before either result is tested, so a failure in the first does not hide the
    // second. If both fail, the query dialog's code is returned.
    const HRESULT query = QueryDialog_LoadLayout(nullptr);
    const HRESULT message = MessageDialog_LoadLayout(nullptr);
    return FAILED(query) ? query : message;
}

constexpr STable kTables[] = {
    {"tq5810.bin", "Application.Config.cd3", "Application.Config", LoadApplicationConfig, FreeApplicationConfig},
    {"tq5810.bin", "ShortcutMenu.rcinfo.cd3", "ShortcutMenu.rcinfo", PopupMenu_LoadResources, PopupMenu_FreeLayout},
    {"tq5810.bin", "TrayWnd.rcinfo.cd3", "TrayWnd.rcinfo", SystemTray_LoadLayout, NoFree},
    {"tq5810.bin", "ExtraCG.CGInfo.cd3", "ExtraCG.CGInfo", LoadExtraCGInfo, ReleaseExtraCGInfo},
    {"tq5810.bin", "sc0.Info.cd3", "sc0.Info", StaffResources_Load, StaffResources_Free},
    {"wnd.arc", "Config1.rcinfo.cd3", "Config1.rcinfo", ConfigMode_LoadLayout, ConfigMode_FreeLayout},
    {"wnd.arc", "SelectionWnd.rcinfo.cd3", "SelectionWnd.rcinfo", Dest_LoadLayout, NoFree},
    {"wnd.arc", "BackLog.rcinfo.cd3", "BackLog.rcinfo", LoadBackLogLayout, ReleaseBackLogLayout},
    {"wnd.arc", "Dialog.rcinfo.cd3", "Dialog.rcinfo", LoadDialogLooks, Dialog_ReleaseImages},
};
// Derived from the table, so a new row widens the selector range and gains a seed by itself.
constexpr unsigned kCount = sizeof kTables / sizeof kTables[0];
// Index of the sc0.Info row, counted from zero: four rows stand before it. Inserting or removing a
// row above it means changing this number, or the credit file is attached to another table's seed.
constexpr unsigned kStaff = 4;

}  // namespace

void FuzzOne(FuzzInput input) {
    const auto [which, data] = FuzzChoose(input, kCount);
    const STable& t = kTables[which];
    const auto parts = FuzzSplit(data, 2);
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    tq::boot::WriteLooseContent(folder.Host(), t.archive, t.content, FuzzBytes(parts[0].begin(), parts[0].end()));
    // Written for whichever table was chosen, although only the staff roll seed supplies a second
    // part.
    if (parts.size() > 1)
        tq::boot::WriteLooseContent(folder.Host(), "tq5810.bin", "sc1.cd3", FuzzBytes(parts[1].begin(), parts[1].end()));
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", folder.Win().c_str());
    t.load();
    t.free();
}

std::vector<FuzzSeed> FuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    for (unsigned i = 0; i < kCount; ++i) {
        std::vector<FuzzBytes> parts{FuzzSampleListing(kTables[i].listing)};
        if (i == kStaff) parts.push_back(FuzzSampleListing("sc1"));
        seeds.push_back({kTables[i].listing, FuzzPrefixed(static_cast<std::uint8_t>(i), FuzzJoin(parts))});
    }
    return seeds;
}
