/*
 * Tests the boot settings library through BootCfgDlg, which checks stored display choices silently
 * or shows a dialog, and writes its outcome into the parameter block and the mode it points to. A
 * fake Direct3D object supplies the adapters, modes and capabilities, so a fixture test starts
 * from settings that fit, spoils some and compares what comes back. Dialog tests queue a script
 * before the call; it works the controls while the dialog is open. Errors the library reports land
 * in one shared list that SetUp empties. Further tests pass no Direct3D object, so that the
 * library uses its own, and one starts this program again under X servers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <commctrl.h>
#include <dlgdriver.h>

#include "Platform/gdi/GdiObjects.h"
#include "bootconfig/Ondrel.h"

namespace {

namespace drv = tqwin::driver;

// A Direct3D object with the adapters a test describes.
struct SFakeAdapter {
    std::string description;
    // Whether GetDeviceCaps answers for each device type; false makes it return
    // D3DERR_NOTAVAILABLE.
    bool hal = true;
    bool ref = true;
    // Reported for the HAL device only; the fake's other device types get 0.
    DWORD devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    DWORD filterCaps = 0x3000300;  // point and linear
    // Keyed by format. A format without a key counts as having no modes, so erasing a key takes
    // that colour depth from the adapter.
    std::map<D3DFORMAT, std::vector<D3DDISPLAYMODE>> modes;
    D3DDISPLAYMODE desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
};

// Stands in for the caller's IDirect3D9. Adapter, mode and capability queries answer from the
// adapters vector, and an index outside it gives D3DERR_INVALIDCALL or a count of 0. The format
// and multisample checks and CreateDevice return E_NOTIMPL, so no expectation here can depend on
// them.
class CFakeDirect3D final : public IDirect3D9 {
public:
    std::vector<SFakeAdapter> adapters;
    // Two separate tallies, not one reference count: Release returns how often it was called and
    // frees nothing, because the object is a member of the fixture. A test can thus require that
    // releases stays 0.
    int addRefs = 0, releases = 0;
    // A failure code here makes GetAdapterDisplayMode return it and leave the output untouched.
    HRESULT displayModeResult = S_OK;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++addRefs; }
    ULONG Release() override { return ++releases; }
    UINT GetAdapterCount() override { return static_cast<UINT>(adapters.size()); }
    HRESULT GetAdapterIdentifier(UINT a, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
        if (a >= adapters.size()) return D3DERR_INVALIDCALL;
        *id = {};
        // Bounded by the fixed Description array: a longer name is cut and still ends in a zero.
        snprintf(id->Description, sizeof id->Description, "%s", adapters[a].description.c_str());
        return S_OK;
    }
    UINT GetAdapterModeCount(UINT a, D3DFORMAT f) override {
        if (a >= adapters.size()) return 0;
        // Looks up with find because operator[] would insert an empty list for a format that was
        // merely asked about.
        auto it = adapters[a].modes.find(f);
        return it == adapters[a].modes.end() ? 0 : static_cast<UINT>(it->second.size());
    }
    HRESULT EnumAdapterModes(UINT a, D3DFORMAT f, UINT m, D3DDISPLAYMODE* out) override {
        // The count is 0 for an unknown adapter or format, so this one test rejects those as well
        // as a mode index past the end. The indexing below therefore never adds a map entry.
        if (m >= GetAdapterModeCount(a, f)) return D3DERR_INVALIDCALL;
        *out = adapters[a].modes[f][m];
        return S_OK;
    }
    // Unlike the other queries, an adapter index out of range throws from at() instead of giving
    // an error code.
    HRESULT GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* out) override {
        if (FAILED(displayModeResult)) return displayModeResult;
        *out = adapters.at(a).desktop;
        return S_OK;
    }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return E_NOTIMPL; }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override {
        return E_NOTIMPL;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return E_NOTIMPL; }
    HRESULT CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override { return E_NOTIMPL; }
    HRESULT GetDeviceCaps(UINT a, D3DDEVTYPE type, D3DCAPS9* caps) override {
        if (a >= adapters.size()) return D3DERR_INVALIDCALL;
        const SFakeAdapter& ad = adapters[a];
        // Only HAL and REF can be switched off. Another type, such as the 7 used in the device
        // type test, gets an answer here, so its rejection has to come from the library.
        if ((type == D3DDEVTYPE_HAL && !ad.hal) || (type == D3DDEVTYPE_REF && !ad.ref)) return D3DERR_NOTAVAILABLE;
        *caps = {};
        // REF has no hardware T&L whatever devCaps says, which the option row test uses to grey
        // out that row.
        caps->DevCaps = type == D3DDEVTYPE_HAL ? ad.devCaps : 0;
        caps->TextureFilterCaps = ad.filterCaps;
        return S_OK;
    }
    HMONITOR GetAdapterMonitor(UINT) override { return nullptr; }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override {
        return E_NOTIMPL;
    }
};

// One call of the error callback. The format text itself is not kept, only whether its pointer was
// null.
struct SReport {
    std::string file;
    int line;
    HRESULT hr;
    bool nullText;
};
// Global because the callback is a plain function and gets no pointer to the test.
std::vector<SReport> g_Reports;

// Matches the library's error callback type. The variable arguments are never read, and the code
// is handed back unchanged.
int RecordError(const char* file, int line, HRESULT hr, const char* format, ...) {
    g_Reports.push_back({file, line, hr, format == nullptr});
    return hr;
}

// Each triple is width, height and refresh rate; the one format is stamped on all of them. {800,
// 600, 75} with D3DFMT_R5G6B5 becomes the mode {800, 600, 75, D3DFMT_R5G6B5}.
std::vector<D3DDISPLAYMODE> Modes(D3DFORMAT f, std::initializer_list<std::array<UINT, 3>> list) {
    std::vector<D3DDISPLAYMODE> out;
    for (const auto& m : list) out.push_back({m[0], m[1], m[2], f});
    return out;
}

// Six 32-bit modes and a single 16-bit one. The order matters: tests count rows, with 800 x 600 at
// 60 Hz as row 1 and 1024 x 768 at 85 Hz as row 4. The rates of 1024 x 768 are listed as 60, 85,
// 70, so choosing the highest cannot be confused with taking the first or the last.
SFakeAdapter StandardAdapter() {
    SFakeAdapter a;
    a.description = "Test adapter";
    a.modes[D3DFMT_X8R8G8B8] = Modes(D3DFMT_X8R8G8B8, {{640, 480, 60}, {800, 600, 60}, {800, 600, 75},
                                                        {1024, 768, 60}, {1024, 768, 85}, {1024, 768, 70}});
    a.modes[D3DFMT_R5G6B5] = Modes(D3DFMT_R5G6B5, {{800, 600, 60}});
    return a;
}

class BootConfig : public ::testing::Test {
public:
    // Also called by hand between the cases of a table, so it assigns mode, the whole parameter
    // block and the adapters afresh. The counters of d3d and its displayModeResult are not reset
    // here; they start fresh with each test's fixture object.
    void SetUp() override {
        g_Reports.clear();
        d3d.adapters = {StandardAdapter()};
        // Row 4 of the standard 32-bit list, so the stored mode is on offer unless a test changes
        // something.
        mode = {1024, 768, 85, D3DFMT_X8R8G8B8};
        p = {};
        p.errorCallback = &RecordError;
        // The T&L bit has two roles: in capabilities it offers the option, in options it holds
        // whether the option is on.
        p.capabilities = kBootCapHideCheckBox | kBootCapHardwareTnL;
        p.options = kBootOptSkipDialog | kBootCapHardwareTnL;
        p.direct3D = &d3d;
        p.adapter = 0;
        p.deviceType = D3DDEVTYPE_HAL;
        p.displayModeIndex = 0;
        // The library writes through this pointer, which is why tests read the outcome from the
        // mode member after Run.
        p.mode = &mode;
        p.textureFormat = D3DFMT_A8R8G8B8;
        p.textureFilter = 2;
        // Both fallback pairs name 800 x 600, which the standard adapter offers in 32 and in 16
        // bit.
        p.fallbackWidth1 = p.fallbackWidth2 = 800;
        p.fallbackHeight1 = p.fallbackHeight2 = 600;
    }

    // The call itself must return 0; what happened (skipped, start or exit) comes back through the
    // first argument. EXPECT rather than ASSERT is used because a function with a return value
    // cannot use ASSERT.
    LONG Run() {
        LONG result = 0;
        EXPECT_EQ(BootCfgDlg(&result, &p), 0);
        return result;
    }

    CFakeDirect3D d3d;
    D3DDISPLAYMODE mode;
    BootCfgParam p;
};

// The high word holds 1 and the low word 0.
TEST(BootConfigVersion, IsOnePointZero) { EXPECT_EQ(DllVersion(), 0x10000u); }

// Every stored value is one the fake adapter supports, so a silent run must change none of them
// and report nothing.
TEST_F(BootConfig, SilentValidationKeepsWhatTheHardwareOffers) {
    EXPECT_EQ(Run(), kBootResultSkipped);
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(mode.Height, 768u);
    EXPECT_EQ(mode.RefreshRate, 85u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.textureFormat, static_cast<DWORD>(D3DFMT_A8R8G8B8));
    EXPECT_EQ(p.options, kBootOptSkipDialog | kBootCapHardwareTnL);
    EXPECT_EQ(p.textureFilter, 2u);
    EXPECT_TRUE(g_Reports.empty());
    EXPECT_EQ(d3d.releases, 0) << "the caller's object is never released";
}

TEST_F(BootConfig, SilentValidationCorrectsStoredChoices) {
    // One stored setting or hardware trait to spoil, followed by all the values expected after the
    // silent run. Among the texture formats 21 is D3DFMT_A8R8G8B8 and 26 is D3DFMT_A4R4G4B4; the 4
    // in the options is the T&L bit.
    struct Case {
        const char* what;
        // A lambda without captures converts to this plain function pointer, so the fixture has to
        // be passed in.
        void (*arrange)(BootConfig&);
        // For a stored width of 1600 no mode fits, so the fallback 800 x 600 is taken with its
        // highest rate, 75. A stored rate of 100 at 1024 x 768 keeps the size and becomes 85.
        UINT width, height, rate;
        D3DFORMAT format;
        DWORD textureFormat, options, filter, adapter;
    } cases[] = {
        {"adapter beyond the count", [](BootConfig& t) { t.p.adapter = 3; }, 1024, 768, 85, D3DFMT_X8R8G8B8, 21,
         kBootOptSkipDialog | 4, 2, 0},
        {"rate not offered: the highest of the size", [](BootConfig& t) { t.mode.RefreshRate = 100; }, 1024, 768, 85,
         D3DFMT_X8R8G8B8, 21, kBootOptSkipDialog | 4, 2, 0},
        {"size not offered: the fallback", [](BootConfig& t) { t.mode.Width = 1600; }, 800, 600, 75, D3DFMT_X8R8G8B8,
         21, kBootOptSkipDialog | 4, 2, 0},
        {"rate 0 counts as absent", [](BootConfig& t) { t.mode.RefreshRate = 0; }, 800, 600, 75, D3DFMT_X8R8G8B8, 21,
         kBootOptSkipDialog | 4, 2, 0},
        {"no hardware T&L clears its option",
         [](BootConfig& t) { t.d3d.adapters[0].devCaps = 0; }, 1024, 768, 85, D3DFMT_X8R8G8B8, 21, kBootOptSkipDialog,
         2, 0},
        {"16-bit only adapter",
         [](BootConfig& t) { t.d3d.adapters[0].modes.erase(D3DFMT_X8R8G8B8); }, 800, 600, 60, D3DFMT_R5G6B5, 26,
         kBootOptSkipDialog | 4, 2, 0},
        {"filter above the device's: the highest below it",
         [](BootConfig& t) { t.p.textureFilter = 5; }, 1024, 768, 85, D3DFMT_X8R8G8B8, 21, kBootOptSkipDialog | 4, 2,
         0},
        {"every colour depth listed: the stored 24-bit one stays",
         [](BootConfig& t) {
             // Lists the 24-bit format too, so it survives. The adapter has it only as 1024 x 768
             // at 60 Hz, so the size stays and the stored 85 Hz becomes 60.
             t.p.options |= kBootOptAllFormats;
             t.mode.Format = D3DFMT_R8G8B8;
             t.d3d.adapters[0].modes[D3DFMT_R8G8B8] = Modes(D3DFMT_R8G8B8, {{1024, 768, 60}});
         },
         1024, 768, 60, D3DFMT_R8G8B8, 21, kBootOptSkipDialog | kBootOptAllFormats | 4, 2, 0},
        {"neither the size nor a fallback: the stored values stay",
         [](BootConfig& t) {
             // Neither 1600 x 768 nor the 800 x 600 fallback is in the remaining list, so even the
             // unusable 1600 at 85 Hz must come back as stored.
             t.mode.Width = 1600;
             t.d3d.adapters[0].modes[D3DFMT_X8R8G8B8] = Modes(D3DFMT_X8R8G8B8, {{640, 480, 60}});
         },
         1600, 768, 85, D3DFMT_X8R8G8B8, 21, kBootOptSkipDialog | 4, 2, 0},
        {"second adapter kept", [](BootConfig& t) {
             // With two adapters index 1 is within the count and is kept; with one adapter the
             // index 3 of the first case becomes 0.
             t.d3d.adapters.push_back(StandardAdapter());
             t.p.adapter = 1;
         },
         1024, 768, 85, D3DFMT_X8R8G8B8, 21, kBootOptSkipDialog | 4, 2, 1},
    };
    for (const Case& c : cases) {
        // The previous run wrote its corrections into the mode and the parameters, so each case
        // has to start from fresh settings.
        SetUp();
        c.arrange(*this);
        EXPECT_EQ(Run(), kBootResultSkipped) << c.what;
        EXPECT_EQ(mode.Width, c.width) << c.what;
        EXPECT_EQ(mode.Height, c.height) << c.what;
        EXPECT_EQ(mode.RefreshRate, c.rate) << c.what;
        EXPECT_EQ(mode.Format, c.format) << c.what;
        EXPECT_EQ(p.textureFormat, c.textureFormat) << c.what;
        EXPECT_EQ(p.options, c.options) << c.what;
        EXPECT_EQ(p.textureFilter, c.filter) << c.what;
        EXPECT_EQ(p.adapter, c.adapter) << c.what;
    }
}

TEST_F(BootConfig, DeviceTypeFallsBackToHalThenRef) {
    const struct {
        bool hal, ref;
        // Device type 1 is HAL and 2 is REF. A stored type that is available stays, as in the
        // first row; a missing REF gives HAL, a missing HAL gives REF, and the unknown 7 gives
        // HAL.
        DWORD stored, chosen;
    } cases[] = {{true, true, 2, 2}, {true, false, 2, 1}, {false, true, 1, 2}, {true, true, 7, 1}};
    for (const auto& c : cases) {
        SetUp();
        d3d.adapters[0].hal = c.hal;
        d3d.adapters[0].ref = c.ref;
        p.deviceType = c.stored;
        EXPECT_EQ(Run(), kBootResultSkipped);
        EXPECT_EQ(p.deviceType, c.chosen);
    }
}

TEST_F(BootConfig, TheDialogShowsTheListsAndWritesTheChoiceBack) {
    // Leaves out kBootOptSkipDialog, so the dialog opens.
    p.options = kBootCapHardwareTnL;
    std::vector<std::string> adapters, colours, devices;
    int resolutionRows = 0;
    // Queued before Run because the call does not return until the dialog is closed. What the
    // lists held is copied out here and compared afterwards.
    tqwin::PushDialogScript([&](HWND d) {
        adapters = drv::Items(d, 1286);
        colours = drv::Items(d, 1288);
        devices = drv::Items(d, 1294);
        resolutionRows = static_cast<int>(drv::Items(d, 1187).size());
        EXPECT_EQ(drv::Selection(d, 1187), 4);  // 1024 x 768 at 85 Hz, as stored
        // Row 1 is 800 x 600 at 60 Hz, the mode expected back after Start.
        EXPECT_TRUE(drv::SelectList(d, 1187, 1));
        EXPECT_TRUE(drv::SelectCombo(d, 1003, 1));  // window
        EXPECT_TRUE(drv::Click(d, IDOK));
    });
    EXPECT_EQ(Run(), kBootResultStart);
    EXPECT_EQ(adapters, (std::vector<std::string>{"1. Test adapter"}));
    // One entry for each of the two formats the standard adapter has modes for.
    EXPECT_EQ(colours.size(), 2u);
    EXPECT_EQ(devices, (std::vector<std::string>{"HAL", "REF"}));
    EXPECT_EQ(resolutionRows, 6);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.RefreshRate, 60u);
    // The window entry picked in list 1003; SetUp had stored 0.
    EXPECT_EQ(p.displayModeIndex, 1u);
}

TEST_F(BootConfig, ExitAndTheSettingsButton) {
    p.options = 0;
    // Static because the callback below must be a plain function pointer, and a lambda that
    // captured locals would not convert to one.
    static HWND seenDialog = nullptr;
    static UINT seenCode = 0;
    p.settingsCallback = [](HWND dialog, UINT code, LONG_PTR, LONG_PTR, LONG_PTR) {
        seenDialog = dialog;
        seenCode = code;
        return 0;
    };
    HWND dialog = nullptr;
    tqwin::PushDialogScript([&](HWND d) {
        dialog = d;
        // The settings button calls the callback with the dialog's window and code 2 and leaves
        // the dialog open, so Escape still has a dialog to close.
        drv::Click(d, 1002);
        drv::Key(d, VK_ESCAPE);
    });
    // A copy, since p.mode points at the member that the run could change.
    const D3DDISPLAYMODE before = mode;
    EXPECT_EQ(Run(), kBootResultExit);
    EXPECT_EQ(seenDialog, dialog);
    EXPECT_EQ(seenCode, 2u);
    EXPECT_EQ(mode.Width, before.Width) << "exit copies nothing back";
}

TEST_F(BootConfig, DeviceTypeOptionsAndOptionRows) {
    // Offering T&L and mipmaps gives list 1192 two rows, in that order.
    p.capabilities = kBootCapHideCheckBox | kBootCapHardwareTnL | kBootCapMipMap;
    p.options = kBootCapHardwareTnL;
    d3d.adapters[0].ref = true;
    tqwin::PushDialogScript([&](HWND d) {
        EXPECT_TRUE(drv::Visible(d, 1292));
        // The fake reports no device capabilities for REF, so the T&L row turns grey although its
        // option is stored as on.
        EXPECT_TRUE(drv::SelectCombo(d, 1294, 1));  // REF: no hardware T&L
        drv::Focus(d, 1192);
        // Sets the row directly, so the key presses that follow start from a known place.
        SendDlgItemMessageA(d, 1192, LB_SETCURSEL, 0, 0);  // the T&L row
        drv::Key(d, VK_SPACE);                              // greyed: never toggles
        drv::Key(d, VK_DOWN);                               // arrows move
        EXPECT_EQ(drv::Selection(d, 1192), 1);
        drv::Key(d, VK_SPACE);  // mipmaps on
        drv::Key(d, 'A');       // letters do nothing
        EXPECT_EQ(drv::Selection(d, 1192), 1);
        // Ticking this box is what sets kBootOptDontShowAgain in the returned options.
        drv::Click(d, 1292);
        drv::Click(d, IDOK);
    });
    EXPECT_EQ(Run(), kBootResultStart);
    EXPECT_EQ(p.deviceType, static_cast<DWORD>(D3DDEVTYPE_REF));
    // The stored T&L bit is cleared by the choice of REF, not by the Space key, which has no
    // effect on a grey row.
    EXPECT_EQ(p.options & kBootCapHardwareTnL, 0u);
    EXPECT_NE(p.options & kBootCapMipMap, 0u);
    EXPECT_NE(p.options & kBootOptDontShowAgain, 0u);
}

TEST_F(BootConfig, NoModesKeepThePreviousSizeAndStartWaits) {
    // No stored size, no fallback size: nothing is selected, the stored values stay.
    p.fallbackWidth1 = p.fallbackWidth2 = 320;
    mode = {1280, 1024, 60, D3DFMT_X8R8G8B8};
    p.options = 0;
    bool startEnabled = true, startInWindow = false;
    tqwin::PushDialogScript([&](HWND d) {
        EXPECT_EQ(drv::Selection(d, 1187), -1);
        startEnabled = drv::Enabled(d, IDOK);
        // Start goes from disabled to enabled by this choice alone, with still no resolution
        // selected.
        drv::SelectCombo(d, 1003, 1);  // a window needs no resolution
        startInWindow = drv::Enabled(d, IDOK);
        drv::Click(d, IDOK);
    });
    EXPECT_EQ(Run(), kBootResultStart);
    EXPECT_FALSE(startEnabled);
    EXPECT_TRUE(startInWindow);
    // Starting without a selected resolution must not overwrite the stored size with anything.
    EXPECT_EQ(mode.Width, 1280u);
    EXPECT_EQ(mode.Height, 1024u);
    // An adapter without any format of the table: no colour entry is read, Start stays off.
    d3d.adapters[0].modes.clear();
    // Window mode already lifts the need for a resolution, so if Start is off in this second run,
    // the empty colour list is the reason.
    p.displayModeIndex = 1;
    tqwin::PushDialogScript([&](HWND d) {
        EXPECT_TRUE(drv::Items(d, 1288).empty());
        startEnabled = drv::Enabled(d, IDOK);
        drv::Click(d, IDCANCEL);
    });
    EXPECT_EQ(Run(), kBootResultExit);
    EXPECT_FALSE(startEnabled);
}

TEST(BootConfigSoftware, TheSoftwareAdaptersListsFillTheDialogAndTheChoiceComesBack) {
    D3DDISPLAYMODE mode{800, 600, 60, D3DFMT_X8R8G8B8};
    // Leaves direct3D null, so the lists come from the library's own adapter. The checks therefore
    // avoid its exact name and mode count.
    BootCfgParam p{};
    p.errorCallback = &RecordError;
    p.capabilities = kBootCapHardwareTnL;
    p.deviceType = D3DDEVTYPE_HAL;
    p.mode = &mode;
    p.textureFilter = 2;
    p.fallbackWidth1 = p.fallbackWidth2 = 800;
    p.fallbackHeight1 = p.fallbackHeight2 = 600;
    std::vector<std::string> adapters, devices, colours, filters, resolutions;
    // Stays -1 if the script does not run or nothing is selected; the assertion below catches both
    // before it is used as an index.
    int storedRow = -1;
    tqwin::PushDialogScript([&](HWND d) {
        adapters = drv::Items(d, 1286);
        devices = drv::Items(d, 1294);
        colours = drv::Items(d, 1288);
        filters = drv::Items(d, 1295);
        resolutions = drv::Items(d, 1187);
        storedRow = drv::Selection(d, 1187);
        // The last resolution, window mode and the first filter ("none").
        EXPECT_TRUE(drv::SelectList(d, 1187, static_cast<int>(resolutions.size()) - 1));
        EXPECT_TRUE(drv::SelectCombo(d, 1003, 1));
        EXPECT_TRUE(drv::SelectCombo(d, 1295, 0));
        drv::Click(d, IDOK);
    });
    LONG result = 0;
    EXPECT_EQ(BootCfgDlg(&result, &p), 0);
    EXPECT_EQ(result, kBootResultStart);
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].substr(0, 3), "1. ");
    EXPECT_FALSE(devices.empty());
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours[0].substr(0, 6), "32 bit");
    ASSERT_GE(filters.size(), 2u);
    ASSERT_GE(resolutions.size(), 2u);
    ASSERT_GE(storedRow, 0);
    // The first 11 characters are the size part of a row such as "0800 * 0600 : 060Hz", so the
    // refresh rate is left open.
    EXPECT_EQ(resolutions[storedRow].substr(0, 11), "0800 * 0600") << "the stored size is selected";
    // The last row's mode comes back.
    EXPECT_NE(mode.Width, 800u);
    // Writes the returned mode in the format of the list rows, so it can be compared with the last
    // row without knowing which mode that is.
    char text[64];
    std::snprintf(text, sizeof text, "%04u * %04u : %03uHz", mode.Width, mode.Height, mode.RefreshRate);
    EXPECT_EQ(resolutions.back(), text);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.displayModeIndex, 1u);
    // Index 0 is the "none" entry picked in the script, replacing the stored 2.
    EXPECT_EQ(p.textureFilter, 0u);
    EXPECT_EQ(p.textureFormat, static_cast<DWORD>(D3DFMT_A8R8G8B8));
    EXPECT_TRUE(g_Reports.empty());
}

TEST(BootConfigSoftware, AStoredChoiceToSkipTheDialogShowsNothing) {
    D3DDISPLAYMODE mode{800, 600, 60, D3DFMT_X8R8G8B8};
    BootCfgParam p{};
    p.errorCallback = &RecordError;
    p.options = kBootOptSkipDialog;
    p.deviceType = D3DDEVTYPE_HAL;
    p.mode = &mode;
    p.fallbackWidth1 = p.fallbackWidth2 = 800;
    p.fallbackHeight1 = p.fallbackHeight2 = 600;
    bool shown = false;
    // A trap: if the dialog opens after all, the script notes it and closes it, so the test fails
    // instead of hanging.
    tqwin::PushDialogScript([&](HWND d) {
        shown = true;
        drv::Click(d, IDOK);
    });
    LONG result = 0;
    EXPECT_EQ(BootCfgDlg(&result, &p), 0);
    // The script should still be queued at this point. Left there, it would run in the next test
    // that opens a dialog.
    tqwin::ClearDialogScripts();
    EXPECT_EQ(result, kBootResultSkipped);
    EXPECT_FALSE(shown);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Height, 600u);
}

TEST_F(BootConfig, AdapterDisplayMode) {
    D3DDISPLAYMODE m{};
    EXPECT_EQ(BootCfgDlg_GetAdapterDisplayMode(&m, &RecordError, &d3d), S_OK);
    EXPECT_EQ(m.Width, 1024u);
    EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
    // The failure code must be returned to the caller and also reported once. The successful call
    // before it adds no report, hence the count of 1.
    d3d.displayModeResult = D3DERR_NOTAVAILABLE;
    EXPECT_EQ(BootCfgDlg_GetAdapterDisplayMode(&m, &RecordError, &d3d), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(g_Reports.size(), 1u);
    // The line value is an argument the library passes to the callback, so it does not depend on
    // where this test stands.
    EXPECT_EQ(g_Reports[0].line, 688);
    EXPECT_TRUE(g_Reports[0].nullText);
    EXPECT_EQ(d3d.releases, 0);
}

// The library's own copy of the platform layer reports the X display's desktop: its size and depth
// as the adapter's display mode, and the modes its lists offer (a stored full-screen size of the
// display's, which the fixed default does not list, is kept). Without a display the fixed default
// stands. The test starts itself again under X servers of its own (tests/with-display.sh).
TEST(BootConfigDisplay, TheLibraryReportsTheDisplaysDesktop) {
    // Set only in the copies this test starts, to the width, height and format they should find,
    // for example "1280 720 22". Such a copy does these checks and returns, so it starts no
    // further copies.
    if (const char* screen = std::getenv("TQ_BOOT_SCREEN")) {
        UINT width = 0, height = 0;
        int format = 0;
        ASSERT_EQ(std::sscanf(screen, "%u %u %d", &width, &height, &format), 3);
        D3DDISPLAYMODE m{};
        EXPECT_EQ(BootCfgDlg_GetAdapterDisplayMode(&m, &RecordError, nullptr), S_OK);
        EXPECT_EQ(m.Width, width);
        EXPECT_EQ(m.Height, height);
        EXPECT_EQ(m.Format, static_cast<D3DFORMAT>(format));
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), static_cast<int>(width));
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), static_cast<int>(height));
        // Stores the display's own size. If the library did not list it, the 800 x 600 fallback
        // would come back and the size checks below would fail.
        D3DDISPLAYMODE stored{width, height, 60, static_cast<D3DFORMAT>(format)};
        BootCfgParam p{};
        p.errorCallback = &RecordError;
        p.options = kBootOptSkipDialog;
        p.deviceType = D3DDEVTYPE_HAL;
        p.mode = &stored;
        p.fallbackWidth1 = p.fallbackWidth2 = 800;
        p.fallbackHeight1 = p.fallbackHeight2 = 600;
        LONG result = 0;
        EXPECT_EQ(BootCfgDlg(&result, &p), 0);
        EXPECT_EQ(result, kBootResultSkipped);
        EXPECT_EQ(stored.Width, width) << "the display's size is listed";
        EXPECT_EQ(stored.Height, height);
        EXPECT_TRUE(g_Reports.empty());
        return;
    }
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // The fixed default can be checked only where the dummy video driver rules out a display. The
    // test then goes on to the X servers.
    if (driver && std::string(driver) == "dummy") {
        D3DDISPLAYMODE m{};
        EXPECT_EQ(BootCfgDlg_GetAdapterDisplayMode(&m, &RecordError, nullptr), S_OK);
        EXPECT_EQ(m.Width, 1920u) << "no display: the fixed default";
        EXPECT_EQ(m.Height, 1080u);
    }
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb missing";
    // Resolved here because in the shell command /proc/self/exe would name another program.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const struct {
        const char* screen;
        UINT width, height;
        D3DFORMAT format;
    } screens[] = {{"1280x720x24", 1280, 720, D3DFMT_X8R8G8B8}, {"1152x864x16", 1152, 864, D3DFMT_R5G6B5}};
    for (const auto& s : screens) {
        // Width, height and the format's number with spaces between, as the sscanf above reads
        // them.
        const std::string expect = std::to_string(s.width) + " " + std::to_string(s.height) + " " +
                                   std::to_string(static_cast<int>(s.format));
        // Removes SDL_VIDEODRIVER, since an inherited "dummy" would keep the copy off the X
        // server. The filter limits the copy to this test, and the quotes keep paths with spaces
        // whole.
        const std::string command = std::string("env -u SDL_VIDEODRIVER TQ_XVFB_SCREEN=") + s.screen +
                                    " TQ_BOOT_SCREEN='" + expect + "' '" TQ_WITH_DISPLAY "' '" + self +
                                    "' --gtest_filter=BootConfigDisplay.*";
        // A failed check makes the copy exit with a nonzero status, which passes through to here;
        // its details are in its own output.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

TEST_F(BootConfig, WithoutACallersObjectTheLibraryUsesItsOwn) {
    // Without a caller's object the library must still find a mode; only a nonzero size is
    // required, as its adapter is not described here.
    p.direct3D = nullptr;
    mode = {800, 600, 60, D3DFMT_X8R8G8B8};
    EXPECT_EQ(Run(), kBootResultSkipped);
    EXPECT_TRUE(g_Reports.empty());
    EXPECT_NE(mode.Width, 0u);
    D3DDISPLAYMODE m{};
    EXPECT_EQ(BootCfgDlg_GetAdapterDisplayMode(&m, &RecordError, nullptr), S_OK);
    EXPECT_GT(m.Width, 0u);
}

}  // namespace

namespace {

// The pixel as a COLORREF.
COLORREF At(const std::vector<DWORD>& pixels, int width, int x, int y) {
    // Rows lie one after another without padding, so the index is y * width + x. The caller keeps
    // x and y inside the surface.
    const DWORD p = pixels[static_cast<size_t>(y * width + x)];
    // The surface has red in bits 16 to 23, whereas a COLORREF has it lowest, so 0xFF112233
    // becomes RGB(0x11, 0x22, 0x33), stored as 0x00332211. Alpha is dropped.
    return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
}
// What part of a row of an owner-drawn list shows: its pixels that are not of its fill.
int InkIn(const std::vector<DWORD>& pixels, int width, RECT r, COLORREF fill) {
    int n = 0;
    // The right and bottom edges are excluded, as in GDI rectangles, and an empty rectangle gives
    // 0.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += At(pixels, width, x, y) != fill;
    return n;
}

TEST_F(BootConfig, TheRowsAreDrawnWithTheirTextsAndCheckSquares) {
    p.options = kBootCapHardwareTnL;
    constexpr int kWidth = 160, kHeight = 112;
    // One DWORD per pixel, all starting at 0, so whatever is found later was put there by the
    // painting.
    std::vector<DWORD> options(kWidth * kHeight), modes(kWidth * kHeight);
    int rowHeight = 0, selected = -1;
    tqwin::PushDialogScript([&](HWND d) {
        rowHeight = static_cast<int>(SendDlgItemMessageA(d, 1192, LB_GETITEMHEIGHT, 0, 0));
        selected = drv::Selection(d, 1187);
        // Painting happens inside the script because the two lists exist only while the dialog is
        // open.
        for (auto [id, pixels] : {std::pair{1192, &options}, std::pair{1187, &modes}}) {
            // The third size is the row length in bytes, 160 * 4 = 640.
            HDC dc = tqgdi::CreateSurfaceDC(pixels->data(), kWidth * 4, kWidth, kHeight, tqgdi::PixelLayout::Argb32);
            SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            EXPECT_TRUE(tqwin::PaintOwnerDrawn(GetDlgItem(d, id), dc, kWidth, kHeight, true));
            tqgdi::DeleteSurfaceDC(dc);
        }
        drv::Click(d, IDCANCEL);
    });
    EXPECT_EQ(Run(), kBootResultExit);
    ASSERT_GT(rowHeight, 0);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // The first option row (hardware T&L, on): a ticked square, then its label.
    EXPECT_EQ(At(options, kWidth, 2, 2), GetSysColor(COLOR_BTNSHADOW));
    // Looks only inside the square's border, so the border itself cannot pass for the tick.
    EXPECT_GT(InkIn(options, kWidth, {3, 3, rowHeight - 1, rowHeight - 3}, window), 8);
    EXPECT_GT(InkIn(options, kWidth, {rowHeight + 2, 0, kWidth, rowHeight}, window), 20);
    // Mode rows: "%04u * %04u : %03uHz" from x 4; the selected row in the highlight colours.
    ASSERT_GT(selected, 0);
    // The selected row has to lie wholly on the surface. For row 4 this means 5 * rowHeight < 112,
    // so a row may be up to 22 pixels high.
    ASSERT_LT((selected + 1) * rowHeight, kHeight);
    // Row 0 is unselected, as the assertion on the selected row ensures, so its background is the
    // plain window colour.
    EXPECT_GT(InkIn(modes, kWidth, {4, 0, kWidth, rowHeight}, window), 20);
    const int top = selected * rowHeight;
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // The text starts at x 4, so the pixel at x 1 shows the background alone.
    EXPECT_EQ(At(modes, kWidth, 1, top + 1), highlight);
    EXPECT_GT(InkIn(modes, kWidth, {4, top + 1, kWidth - 1, top + rowHeight - 1}, highlight), 20);
}

}  // namespace
