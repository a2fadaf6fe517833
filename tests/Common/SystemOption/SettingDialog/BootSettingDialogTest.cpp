/*
 * Drives the boot settings dialog with scripts and checks what it shows, what it writes into the
 * settings block and how it ends. A script is queued before the dialog runs and gets the dialog's
 * window once it is open; it reads controls, clicks, and has to close the dialog itself. The
 * fixture hands the dialog a Direct3D object that forwards to the software adapter but can be told
 * to refuse, plus a stored block that matches this adapter. The last test needs no dialog and
 * feeds device capabilities straight to the check function.
 */
#include <commctrl.h>
#include <dlgdriver.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/SystemOption/SettingDialog/BootSettingDialog.h"
#include "Common/SystemOption/SettingDialog/SettingDialog.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "tests/Common/TaskSystem/TaskTestSupport.h"

namespace drv = tqwin::driver;

namespace {

// Control ids the driver uses to find the dialog's controls; they have to agree with the dialog
// template.
constexpr int kAdapter = 1286, kDeviceType = 1294, kDisplayMode = 1287, kColour = 1288, kFilter = 1295;
constexpr int kTnL = 1188, kDontShow = 1292, kSettings = 1289, kVSync = 1291;

bool Logged(const std::string& text) { return LogContains(text); }

// The software adapter, with the answers a test wants changed.
class CAdapterOverride final : public IDirect3D9 {
public:
    CAdapterOverride() : real_(Direct3DCreate9(D3D_SDK_VERSION)) {}
    ~CAdapterOverride() { real_->Release(); }
    // Makes GetAdapterCount answer 0; the other queries still reach the real adapter.
    bool noAdapter = false;
    // Fails each CheckDeviceType call, so no combination of device type and formats counts as
    // usable, although the adapter is still listed.
    bool refusesDeviceType = false;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The count is fixed because the fixture owns this object as a member. A Release from the
    // dialog code must not destroy it, and the real interface is released once, in the destructor.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    UINT GetAdapterCount() override { return noAdapter ? 0 : real_->GetAdapterCount(); }
    HRESULT GetAdapterIdentifier(UINT a, DWORD f, D3DADAPTER_IDENTIFIER9* id) override { return real_->GetAdapterIdentifier(a, f, id); }
    UINT GetAdapterModeCount(UINT a, D3DFORMAT f) override { return real_->GetAdapterModeCount(a, f); }
    HRESULT EnumAdapterModes(UINT a, D3DFORMAT f, UINT m, D3DDISPLAYMODE* out) override { return real_->EnumAdapterModes(a, f, m, out); }
    HRESULT GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* out) override { return real_->GetAdapterDisplayMode(a, out); }
    HRESULT CheckDeviceType(UINT a, D3DDEVTYPE t, D3DFORMAT d, D3DFORMAT b, BOOL w) override {
        return refusesDeviceType ? D3DERR_NOTAVAILABLE : real_->CheckDeviceType(a, t, d, b, w);
    }
    HRESULT CheckDeviceFormat(UINT a, D3DDEVTYPE t, D3DFORMAT d, DWORD u, D3DRESOURCETYPE r, D3DFORMAT c) override {
        return real_->CheckDeviceFormat(a, t, d, u, r, c);
    }
    HRESULT CheckDeviceMultiSampleType(UINT a, D3DDEVTYPE t, D3DFORMAT f, BOOL w, D3DMULTISAMPLE_TYPE m, DWORD* q) override {
        return real_->CheckDeviceMultiSampleType(a, t, f, w, m, q);
    }
    HRESULT CheckDepthStencilMatch(UINT a, D3DDEVTYPE t, D3DFORMAT d, D3DFORMAT r, D3DFORMAT s) override {
        return real_->CheckDepthStencilMatch(a, t, d, r, s);
    }
    HRESULT CheckDeviceFormatConversion(UINT a, D3DDEVTYPE t, D3DFORMAT s, D3DFORMAT d) override {
        return real_->CheckDeviceFormatConversion(a, t, s, d);
    }
    HRESULT GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS9* caps) override { return real_->GetDeviceCaps(a, t, caps); }
    HMONITOR GetAdapterMonitor(UINT a) override { return real_->GetAdapterMonitor(a); }
    // These tests stop at the choice of settings, so a device is not available from this object.
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override { return E_NOTIMPL; }

private:
    IDirect3D9* real_;
};

class BootSettingDialog : public ::testing::Test {
protected:
    void SetUp() override {
        BeginLogCapture();
        tqwin::ClearMessageBoxAnswers();
        // Taking the list empties it, so boxes shown by an earlier test don't count in this one.
        tqwin::TakeShownMessageBoxes();
        ASSERT_EQ(g_GameSystemInf.AllocCharacterTables(), S_OK);
        ResetToDefaults(&g_GameSystemInf);
        g_GameSystemInf.SetBootDialogOn(true);
        D3DADAPTER_IDENTIFIER9 id{};
        ASSERT_EQ(d3d_.GetAdapterIdentifier(0, 0, &id), S_OK);
        // Kept apart from the block because the dialog writes the block; the first test compares
        // the two afterwards.
        identifier_ = id.DeviceIdentifier;
        block_.deviceIdentifier = identifier_;
        // 1 is HAL and 2 is REF, the values of D3DDEVTYPE. Display mode 0 below stands for running
        // in a window.
        block_.deviceType = 1;
        block_.displayMode = 0;
        block_.colourDepth = D3DFMT_A8R8G8B8;
        block_.textureFilter = 1;
        state_.d3d = &d3d_;
        state_.block = &block_;
        // The dialog writes the window centre through this pointer. Both entries start at -1, so a
        // value of 0 or more shows that it did.
        state_.windowCentre = centre_;
    }
    void TearDown() override {
        EndLogCapture();
        // Drops a script that no dialog picked up, which would otherwise run in the next test's
        // dialog.
        tqwin::ClearDialogScripts();
        tqwin::ClearMessageBoxAnswers();
    }
    // With a null script nothing operates the dialog, so that form suits only runs that end by
    // themselves.
    INT_PTR Run(std::function<void(HWND)> script) {
        if (script) tqwin::PushDialogScript(std::move(script));
        return BootSettingDialog_Run(nullptr, nullptr, &state_);
    }
    // Combo entries carry the stored value as item data. This returns that value for the selected
    // entry, for instance D3DFMT_A8R8G8B8, where drv::Selection would give only its index.
    static int DataOf(HWND d, int id) {
        return static_cast<int>(SendMessageA(drv::Find(d, id), CB_GETITEMDATA, static_cast<WPARAM>(drv::Selection(d, id)), 0));
    }

    CAdapterOverride d3d_;
    BootSettingBlock block_;
    CBootSetting state_;
    GUID identifier_{};
    int centre_[2] = {-1, -1};
};

TEST_F(BootSettingDialog, TheListsComeFromTheSoftwareAdapterAndTheChoiceIsWrittenBack) {
    std::vector<std::string> types, modes, coloursWindow, coloursFull;
    std::string title;
    bool adapterEnabled = true, vSyncVisible = true;
    EXPECT_EQ(Run([&](HWND d) {
                  char caption[128] = {};
                  GetWindowTextA(d, caption, sizeof caption);
                  title = caption;
                  EXPECT_EQ(drv::Items(d, kAdapter), (std::vector<std::string>{"Software Direct3D 9 device"}));
                  adapterEnabled = drv::Enabled(d, kAdapter);
                  // Read while the window entry is still the selected display mode.
                  vSyncVisible = drv::Visible(d, kVSync);
                  types = drv::Items(d, kDeviceType);
                  modes = drv::Items(d, kDisplayMode);
                  coloursWindow = drv::Items(d, kColour);
                  EXPECT_EQ(DataOf(d, kColour), D3DFMT_A8R8G8B8);
                  EXPECT_EQ(DataOf(d, kFilter), 1);
                  // Full screen in 16 bits: the colour depths of that display format.
                  ASSERT_TRUE(drv::SelectCombo(d, kDisplayMode, 1));
                  coloursFull = drv::Items(d, kColour);
                  EXPECT_TRUE(drv::Enabled(d, IDOK));
                  drv::Click(d, kDontShow);
                  drv::Click(d, IDOK);
              }),
              IDOK);
    EXPECT_EQ(title, std::string(g_AppStrings[0]) + " - 起動設定");
    EXPECT_FALSE(adapterEnabled);
    EXPECT_FALSE(vSyncVisible);
    EXPECT_EQ(types, (std::vector<std::string>{"HAL", "REF"}));
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_EQ(modes[0], "ウィンドウ");
    EXPECT_FALSE(coloursWindow.empty());
    EXPECT_FALSE(coloursFull.empty());
    EXPECT_TRUE(Logged("前回の設定が見つかりました。"));
    EXPECT_EQ(block_.deviceType, 1);
    // Entry 1 is a full-screen mode, so the stored value is a display format and no longer the 0
    // the block started with.
    EXPECT_NE(block_.displayMode, 0);
    EXPECT_EQ(std::memcmp(&block_.deviceIdentifier, &identifier_, sizeof(GUID)), 0);
    EXPECT_GE(centre_[0], 0);
    EXPECT_GE(centre_[1], 0);
    // Ticking "do not show again" turns the dialog off for later starts.
    EXPECT_FALSE(g_GameSystemInf.IsBootDialogOn());
}

TEST_F(BootSettingDialog, WithTheDialogOffAValidStoredChoiceStartsWithoutWaiting) {
    g_GameSystemInf.SetBootDialogOn(false);
    block_.deviceType = 2;
    block_.hardwareTnL = 1;
    // No script is queued: the IDOK has to come from the stored choice alone.
    EXPECT_EQ(Run(nullptr), IDOK);
    EXPECT_EQ(block_.deviceType, 2);
    EXPECT_EQ(block_.displayMode, 0);
    EXPECT_EQ(block_.colourDepth, D3DFMT_A8R8G8B8);
    EXPECT_EQ(block_.hardwareTnL, 0);  // REF has no hardware T&L
    EXPECT_FALSE(g_GameSystemInf.IsBootDialogOn());
    EXPECT_TRUE(tqwin::TakeShownMessageBoxes().empty());
}

TEST_F(BootSettingDialog, AnInvalidStoredChoiceStaysOpenAndTurnsTheDialogOn) {
    g_GameSystemInf.SetBootDialogOn(false);
    // The stored block itself is unchanged and matches the adapter; it becomes invalid only
    // because the device type check now fails.
    d3d_.refusesDeviceType = true;
    bool open = false;
    EXPECT_EQ(Run([&](HWND d) {
                  open = IsWindow(d) != FALSE;
                  drv::Click(d, IDCANCEL);
              }),
              IDCANCEL);
    EXPECT_TRUE(open);
    EXPECT_EQ(tqwin::TakeShownMessageBoxes().size(), 1u);
    // The switch is turned back on even though the user cancelled, so the next start shows the
    // dialog again.
    EXPECT_TRUE(g_GameSystemInf.IsBootDialogOn());
    EXPECT_EQ(block_.colourDepth, D3DFMT_A8R8G8B8);  // nothing written
}

TEST_F(BootSettingDialog, AStoredFormatNoLongerListedSelectsTheFirstEntry) {
    block_.displayMode = D3DFMT_A2R10G10B10;
    block_.textureFilter = 6;
    // Starts at -1, so the 0 expected below must have come from the dialog's first entry.
    int mode = -1;
    EXPECT_EQ(Run([&](HWND d) {
                  mode = drv::Selection(d, kDisplayMode);
                  drv::Click(d, IDCANCEL);
              }),
              IDCANCEL);
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(Logged("新しい設定を選びました。"));
}

TEST_F(BootSettingDialog, SwitchingToRefDisablesAndClearsHardwareTnL) {
    block_.hardwareTnL = 1;
    // Each flag starts as the opposite of what is expected, so the test fails if the script never
    // runs.
    bool before = false, after = true, enabledAfter = true;
    Run([&](HWND d) {
        before = drv::Checked(d, kTnL) && drv::Enabled(d, kTnL);
        ASSERT_TRUE(drv::SelectCombo(d, kDeviceType, 1));
        after = drv::Checked(d, kTnL);
        enabledAfter = drv::Enabled(d, kTnL);
        drv::Click(d, IDOK);
    });
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_FALSE(enabledAfter);
    EXPECT_EQ(block_.deviceType, 2);
    EXPECT_EQ(block_.hardwareTnL, 0);
}

TEST_F(BootSettingDialog, NoUsableAdapterWarnsAndCancels) {
    d3d_.noAdapter = true;
    EXPECT_EQ(Run(nullptr), IDCANCEL);
    const auto boxes = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The one message box has to name the 3D device as the reason.
    EXPECT_NE(boxes[0].text.find("3D デバイス"), std::string::npos);
    EXPECT_TRUE(Logged("error"));
}

TEST_F(BootSettingDialog, TheSettingsButtonOpensTheSettingsDialogOverIt) {
    SSettingsDialogHost host;
    host.keyFunctionName = host.keyFunctionDescription = [](DWORD) { return "key"; };
    SetSettingsDialogHost(host);
    // With bit 10 on, cancelling the settings dialog would ask a question first.
    g_GameSystemInf.SetConfirm(10, false);
    HWND boot = nullptr, owner = nullptr;
    // Scripts are used in the order the dialogs open. The click on the settings button runs the
    // second dialog to its end inside this script, and only then does the script cancel the boot
    // dialog.
    tqwin::PushDialogScript([&](HWND d) {
        boot = d;
        drv::Click(d, kSettings);
        drv::Click(d, IDCANCEL);
    });
    tqwin::PushDialogScript([&](HWND d) {
        owner = GetParent(d);
        drv::Click(d, IDCANCEL);
    });
    EXPECT_EQ(BootSettingDialog_Run(nullptr, nullptr, &state_), IDCANCEL);
    // Without this check the comparison below would also pass if both handles had stayed null.
    EXPECT_NE(boot, nullptr);
    EXPECT_EQ(owner, boot);
}

TEST(BootSettingCaps, FatalAndMildRequirements) {
    // Each numeric value sits exactly on its minimum, so lowering one is enough to miss it: a
    // texture height of 1023 already fails against 1024.
    D3DCAPS9 full{};
    full.PrimitiveMiscCaps = D3DPMISCCAPS_BLENDOP;
    full.MaxTextureWidth = full.MaxTextureHeight = 1024;
    full.MaxTextureBlendStages = 2;
    full.MaxStreams = 1;
    full.MaxStreamStride = 128;
    full.NumSimultaneousRTs = 1;
    full.DevCaps2 = D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
    struct Case {
        // Breaks a single capability in a fresh copy of the full set, so the expected log line can
        // be traced to it.
        void (*spoil)(D3DCAPS9&);
        const char* line;
        // False for a fatal requirement. True with a line means the shortfall is logged but the
        // device is still accepted, as for a stream stride of 64.
        bool ok;
    };
    const Case cases[] = {
        {[](D3DCAPS9&) {}, nullptr, true},
        {[](D3DCAPS9& c) { c.PrimitiveMiscCaps = 0; }, "no support : D3DPMISCCAPS_BLENDOP", false},
        {[](D3DCAPS9& c) { c.MaxTextureWidth = 512; }, "no support : MaxTextureWidth 1024", false},
        {[](D3DCAPS9& c) { c.MaxTextureHeight = 1023; }, "no support : MaxTextureHeight 1024", false},
        {[](D3DCAPS9& c) { c.MaxTextureBlendStages = 1; }, "no support : MaxTextureBlendStages 2", true},
        {[](D3DCAPS9& c) { c.MaxStreams = 0; }, "DirectX9 に対応していない", false},
        {[](D3DCAPS9& c) { c.MaxStreamStride = 64; }, "no support : MaxStreamStride 128", true},
        {[](D3DCAPS9& c) { c.NumSimultaneousRTs = 0; }, "no support : NumSimultaneousRTs 1", false},
        {[](D3DCAPS9& c) { c.DevCaps2 = 0; }, "no support : D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES", true},
    };
    for (const Case& c : cases) {
        // Captured anew for each case, so a line logged for one case cannot satisfy the next, and
        // the full set can be checked for logging nothing.
        BeginLogCapture();
        D3DCAPS9 caps = full;
        c.spoil(caps);
        EXPECT_EQ(BootSetting_CheckCaps(caps), c.ok) << (c.line ? c.line : "full");
        if (c.line) EXPECT_TRUE(Logged(c.line)) << c.line;
        else EXPECT_TRUE(LoggedLines().empty());
        EndLogCapture();
    }
}

}  // namespace
