#include "Common/UserInterface/SystemTray/SystemTray.h"

#include "Common/ScenarioControl/SkipState.h"
#include "Lib/dx/SurfacePng.h"
#include "tests/Common/WindowControl/Dest/DestFixture.h"

namespace {

namespace fs = std::filesystem;
using desttest::ParentLog;
using GsUIF::CItem;

class SystemTrayTest : public desttest::World {
protected:
    void SetUp() override {
        World::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(SystemTray_LoadSharedImage(nullptr), S_OK);
        // The owner polls the tray before the tray's own move step, as the adventure's waits do.
        harness.SetFrameHook([this] {
            if (!traySlot || !polling) return;
            DWORD code = 0xDEAD;
            ASSERT_EQ(SystemTray_Update(traySlot, &code, 0), S_OK);
            codes.push_back(code);
        });
    }
    // Created as the adventure makes it, then shown and unpaused as the message window opens.
    void Open(DWORD availability = 3) {
        SSystemTrayParams p;
        p.control = &g_UIControl;
        p.availability = availability;
        ASSERT_EQ(SystemTray_Create(&traySlot, parent, &p), S_OK);
        ASSERT_EQ(SystemTray_SetActive(traySlot, false), S_OK);
        HideTask(traySlot);
        ShowTask(traySlot);
        ASSERT_EQ(SystemTray_SetActive(traySlot, true), S_OK);
        Frame(0, {}, 100, 300);  // a task made between frames first moves in the frame after
    }
    CTWork_SystemTray* Tray() const { return traySlot ? dynamic_cast<CTWork_SystemTray*>(traySlot->GetWork()) : nullptr; }
    POINT Button(int slot) const { return POINT{532 + 8 + 32 * slot + 14, 4 + 4 + 14}; }
    // Brings the tray in with the pointer and waits until it is shown.
    void Reveal() {
        const POINT p = Button(0);
        Frame(16, {}, p.x, p.y + 30);  // inside the hover margin, below the buttons
        for (int i = 0; i < 20 && Tray()->GetState() != 4; ++i) Frame(16);
        ASSERT_EQ(Tray()->GetState(), 4);
    }
    std::vector<DWORD> TakeCodes() { return std::exchange(codes, {}); }
    // The code of the frame in which the key goes down (it is let go in the next).
    DWORD PressCode(UINT vk) {
        TakeCodes();
        Frame(16, {vk});
        const DWORD code = codes.empty() ? 0xDEAD : codes.back();
        Frame(16);
        TakeCodes();
        return code;
    }
    std::vector<DWORD> Told() {
        std::vector<DWORD> out;
        for (const auto& b : ParentLog().told) out.push_back(b.code);
        ParentLog().told.clear();
        return out;
    }

    bool polling = true;
    std::vector<DWORD> codes;
};

TEST_F(SystemTrayTest, FadesInNearThePointerAndOutWhenItLeavesUnlessPinned) {
    Open();
    CTWork_SystemTray* t = Tray();
    EXPECT_EQ(t->GetState(), 7);
    EXPECT_EQ(t->GetTransparency(), 255);
    Frame(25);
    EXPECT_EQ(t->GetState(), 8) << "hidden, waiting for the pointer";
    Frame(25, {}, 530, 50);  // inside the hover rectangle (516..812, -4..64)
    EXPECT_EQ(t->GetState(), 1);
    // 100 ms in: 25 ms frames take the transparency down by a quarter each.
    const int fadeIn[] = {191, 127, 63, 0};
    for (int expected : fadeIn) {
        Frame(25);
        EXPECT_EQ(t->GetTransparency(), expected);
    }
    EXPECT_EQ(t->GetState(), 3);
    Frame(25);
    EXPECT_EQ(t->GetState(), 4);
    Frame(25, {}, 100, 300);
    EXPECT_EQ(t->GetState(), 5);
    // 200 ms out: 50 ms frames.
    const int fadeOut[] = {63, 127, 191, 255};
    for (int expected : fadeOut) {
        Frame(50);
        EXPECT_EQ(t->GetTransparency(), expected);
    }
    EXPECT_EQ(t->GetState(), 7);
    EXPECT_TRUE(t->GetRoot()->GetOwnerMark1());

    // The pointer back: in again from the hidden state.
    Frame(16, {}, 530, 50);
    EXPECT_EQ(t->GetState(), 1);
    for (int i = 0; i < 20 && t->GetState() != 4; ++i) Frame(16);
    ASSERT_EQ(t->GetState(), 4);

    // Pinned (auto-hide off), the tray stays when the pointer leaves.
    g_GameSystemInf.SetTrayState(false);
    Frame(16, {}, 100, 300);
    Frame(16);
    EXPECT_EQ(t->GetState(), 4);
    EXPECT_EQ(t->GetTransparency(), 0);
}

TEST_F(SystemTrayTest, ClicksAndKeysBecomeCodesOfferedToTheOwnerFirst) {
    Open();
    Reveal();
    TakeCodes();
    Told();
    // A click on the auto button: 4 to the owner, and back from the poll when it does not take it.
    const POINT autoButton = Button(0);
    Click(autoButton.x, autoButton.y);
    EXPECT_EQ(Told(), (std::vector<DWORD>{4}));
    EXPECT_EQ(TakeCodes(), (std::vector<DWORD>{0, 1, 4})) << "the held button is the tray's input";
    // The back-log button: 14 by the pointer, 13 by the confirm key while it has the focus.
    const POINT backLog = Button(2);
    Click(backLog.x, backLog.y);
    EXPECT_EQ(TakeCodes().back(), 14u);
    Frame(16, {VK_RETURN});
    EXPECT_EQ(TakeCodes(), (std::vector<DWORD>{13}));
    EXPECT_EQ(Tray()->GetFocusedButton(), -1) << "a key choice drops the focus";
    Told();

    // A click on the frame outside any button is taken by the tray: 1, and nothing to the owner.
    Click(532 + 4, 4 + 34);
    EXPECT_EQ(TakeCodes(), (std::vector<DWORD>{0, 1, 0}));
    EXPECT_TRUE(Told().empty());

    // Held on the save button and let go outside it: the tray keeps the input, no function.
    const POINT save = Button(3);
    Frame(16, {}, save.x, save.y);
    Frame(16, {VK_LBUTTON}, save.x, save.y);
    Frame(16, {VK_LBUTTON}, 100, 300);
    Frame(16, {}, 100, 300);
    EXPECT_EQ(TakeCodes(), (std::vector<DWORD>{0, 1, 1, 0}));
    EXPECT_EQ(Tray()->GetFocusedButton(), -1);
    EXPECT_TRUE(Told().empty());

    // The save key: 9; with its enable bit cleared nothing; consumed by the owner it reports 1.
    EXPECT_EQ(PressCode('S'), 0u) << "not assigned yet";
    MainInput().Assign(0x100000, 0, 'S');
    EXPECT_EQ(PressCode('S'), 9u);
    ASSERT_EQ(SystemTray_SetButtonEnables(traySlot, 511 & ~0x8u), S_OK);
    EXPECT_EQ(Tray()->GetEnableMask(), 511u & ~0x8u);
    EXPECT_TRUE(Tray()->GetSlot(3).item->IsDisabled());
    EXPECT_EQ(PressCode('S'), 0u);
    ASSERT_EQ(SystemTray_SetButtonEnables(traySlot, 511), S_OK);
    Told();
    ParentLog().answer = 1;
    EXPECT_EQ(PressCode('S'), 1u);
    EXPECT_EQ(Told(), (std::vector<DWORD>{9}));
    ParentLog().answer = 0;

    // A second poll in the same frame reports 1 for any code, never the code itself.
    polling = false;
    MainInput().LatchKey('S');
    MainInput().UpdateKeys(false, false, 16);
    DWORD first = 0, second = 0;
    ASSERT_EQ(SystemTray_Update(traySlot, &first, 0), S_OK);
    ASSERT_EQ(SystemTray_Update(traySlot, &second, 0), S_OK);
    EXPECT_EQ(first, 9u);
    EXPECT_EQ(second, 1u);
    harness.Step(16);
    MainInput().ClearKeys();
    polling = true;

    // The menu key, the right button's release and the wheel turned away (back log on).
    EXPECT_EQ(PressCode(VK_APPS), 15u);
    Frame(16, {VK_RBUTTON});
    Frame(16);
    EXPECT_EQ(TakeCodes(), (std::vector<DWORD>{0, 16}));
    Frame(16, {}, -1, -1, 1);
    EXPECT_EQ(TakeCodes(), (std::vector<DWORD>{14}));
    Frame(16, {}, -1, -1, -1);
    EXPECT_EQ(TakeCodes(), (std::vector<DWORD>{0})) << "towards the player: nothing";
}

TEST_F(SystemTrayTest, HiddenOrPausedTraysProduceNothingAndTheCountdownTicks) {
    Open();
    MainInput().Assign(0x4000, 0, 'A');
    // Shown but faded: the shortcut keys still work.
    EXPECT_EQ(Tray()->GetState(), 7);
    Frame(16);
    EXPECT_EQ(Tray()->GetState(), 8);
    EXPECT_EQ(PressCode('A'), 4u);
    // Hidden and faded: nothing at all.
    HideTask(traySlot);
    EXPECT_FALSE(SystemTray_IsVisible(traySlot));
    EXPECT_EQ(PressCode('A'), 0u);
    ShowTask(traySlot);
    EXPECT_TRUE(SystemTray_IsVisible(traySlot));
    // Paused (menus or dialogs open): the root is disabled.
    ASSERT_EQ(SystemTray_SetActive(traySlot, false), S_OK);
    EXPECT_TRUE(Tray()->GetRoot()->IsDisabled());
    EXPECT_EQ(PressCode('A'), 0u);
    ASSERT_EQ(SystemTray_SetActive(traySlot, true), S_OK);
    EXPECT_EQ(PressCode('A'), 4u);

    // 40 ms of countdown in 16 ms frames: 19 twice, then the frame that is not shorter ends it.
    Told();
    ASSERT_EQ(SystemTray_SetAutoWait(traySlot, 40), S_OK);
    EXPECT_TRUE(SystemTray_IsCounting(traySlot));
    Frame(16);
    Frame(16);
    EXPECT_EQ(Told(), (std::vector<DWORD>{19, 19}));
    EXPECT_EQ(Tray()->GetCountdown(), 8u);
    Frame(16);
    EXPECT_TRUE(Told().empty());
    EXPECT_FALSE(SystemTray_IsAutoWaitRunning(traySlot));

    // Null trays.
    DWORD code = 0;
    EXPECT_EQ(SystemTray_Update(nullptr, &code, 0), static_cast<HRESULT>(0x80040201));
    EXPECT_EQ(SystemTray_SetAutoWait(nullptr, 5), static_cast<HRESULT>(0x80040201));
    EXPECT_EQ(SystemTray_SetButtonEnables(nullptr, 0), 1);
    EXPECT_EQ(SystemTray_SetActive(nullptr, true), 1);
    EXPECT_FALSE(SystemTray_IsAutoWaitRunning(nullptr));
    EXPECT_EQ(SystemTray_GetItem(nullptr, 1), nullptr);
    EXPECT_EQ(SystemTray_Update(parent, &code, 0), static_cast<HRESULT>(0x80040203)) << "a task without work";
}

TEST_F(SystemTrayTest, ModesEndOnOtherCodesAndOnClicksThatCancelThem) {
    Open();
    Reveal();
    TakeCodes();
    // A code other than 4 ends auto mode, other than 5 skip mode.
    MainInput().Assign(0x100000, 0, 'S');
    SetAutoModeFlag(1);
    SetSkipModeFlag(1);
    EXPECT_EQ(PressCode('S'), 9u);
    EXPECT_EQ(GetAutoModeFlag(), 0);
    EXPECT_EQ(GetSkipModeFlag(), 0);
    SetSkipModeFlag(1);
    const POINT skip = Button(1);
    Click(skip.x, skip.y);
    EXPECT_EQ(TakeCodes().back(), 5u);
    EXPECT_EQ(GetSkipModeFlag(), 1) << "the skip button's own code leaves it to the owner";
    // A click elsewhere while skipping: the tray ends skip mode and reports 1.
    Frame(16, {}, 100, 300);
    Frame(16, {VK_LBUTTON});
    EXPECT_EQ(TakeCodes(), (std::vector<DWORD>{0, 1}));
    EXPECT_EQ(GetSkipModeFlag(), 0);
    // Unless the setting says clicks do not cancel it.
    g_GameSystemInf.SetClickCancelsSkip(false);
    SetSkipModeFlag(1);
    Frame(16);
    Frame(16, {VK_LBUTTON});
    EXPECT_EQ(TakeCodes(), (std::vector<DWORD>{0, 0}));
    EXPECT_EQ(GetSkipModeFlag(), 1);
}

TEST_F(SystemTrayTest, KeysWrapAcrossTheButtonsAndLeaveUpOrDownThroughTheOwner) {
    Open();
    CTWork_SystemTray* t = Tray();
    Frame(16);
    EXPECT_EQ(t->GetState(), 8);
    // A focused button brings the hidden tray in.
    t->GetSlot(0).item->SetFocus(false);
    Frame(16);
    EXPECT_EQ(t->GetFocusedButton(), 0);
    EXPECT_EQ(t->GetState(), 1);
    Key(VK_LEFT);
    EXPECT_EQ(t->GetFocusedButton(), 7);
    Key(VK_RIGHT);
    EXPECT_EQ(t->GetFocusedButton(), 0);
    Key(VK_RIGHT);
    EXPECT_EQ(t->GetFocusedButton(), 1);
    EXPECT_EQ(SystemTray_GetItem(traySlot, 1), t->GetSlot(0).item);
    EXPECT_EQ(SystemTray_GetItem(traySlot, 0), t->GetSlot(7).item);

    // Up: code 20 with the up bit; the owner's item takes the focus.
    GsUIF::SItemDesc d{};
    d.id = 5;
    d.flags = GsUIF::kItemFocusable;
    d.width = d.height = 10;
    CItem* elsewhere = g_UIControl.CreateItem(nullptr, "Button", &d, nullptr);
    ASSERT_NE(elsewhere, nullptr);
    ParentLog().told.clear();
    ParentLog().offer = elsewhere;
    Key(VK_UP);
    ASSERT_EQ(ParentLog().told.size(), 1u);
    EXPECT_EQ(ParentLog().told[0].code, 20u);
    EXPECT_EQ(ParentLog().told[0].argument, 0x8);
    EXPECT_EQ(g_UIControl.GetFocusItem(), elsewhere);
    EXPECT_EQ(t->GetFocusedButton(), -1);
    t->GetSlot(4).item->SetFocus(false);
    ParentLog().offer = nullptr;
    Key(VK_DOWN);
    EXPECT_EQ(ParentLog().told.back().argument, 0x10);
    EXPECT_EQ(g_UIControl.GetFocusItem(), nullptr);
}

TEST_F(SystemTrayTest, ThePinFlipsAutoHideAndDrawsChecked) {
    Open(1);  // load not available
    Reveal();
    EXPECT_TRUE(g_GameSystemInf.GetTrayState());
    const POINT pin = Button(7);
    Click(pin.x, pin.y);
    EXPECT_FALSE(g_GameSystemInf.GetTrayState()) << "auto-hide off";
    EXPECT_EQ(TakeCodes().back(), 8u);
    Frame(16, {}, 100, 300);  // parks the pointer: the pin and its neighbours are ready
    Frame(16);

    ASSERT_EQ(g_Graphics.BeginScene(), S_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), S_OK);
    ASSERT_EQ(g_Graphics.EndScene(), S_OK);
    ASSERT_EQ(SystemTray_Draw(traySlot), kStepDone);
    IDirect3DSurface9* back = BackBuffer();
    ASSERT_NE(back, nullptr);
    const std::string png = tqwin::ToWindowsPath(fs::absolute("SystemTray.png").string());
    EXPECT_EQ(SaveRenderTargetAsPng(png.c_str(), back), S_OK);
    auto at = [&](int slot) { return SurfacePixel(back, Button(slot).x, Button(slot).y) & 0xFFFFFF; };
    EXPECT_EQ(at(0), desttest::CellColor(0, 0) & 0xFFFFFF) << "ready";
    EXPECT_EQ(at(4), SurfacePixel(back, Button(4).x - 16, Button(4).y) & 0xFFFFFF)
        << "load is not available: only the frames between the neighbours";
    EXPECT_EQ(at(7), 0xFFFFFFu) << "the pin drawn from its checked cells";
    // The outer frame's border at the tray's corner, nothing left of the tray.
    EXPECT_NE(SurfacePixel(back, 533, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(SurfacePixel(back, 520, 20) & 0xFFFFFF, 0u);
    // Disabled buttons take the disabled cell.
    ASSERT_EQ(SystemTray_SetButtonEnables(traySlot, 0), S_OK);
    ASSERT_EQ(g_Graphics.BeginScene(), S_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), S_OK);
    ASSERT_EQ(g_Graphics.EndScene(), S_OK);
    ASSERT_EQ(SystemTray_Draw(traySlot), kStepDone);
    EXPECT_EQ(at(1), desttest::CellColor(1, 3) & 0xFFFFFF);
    EXPECT_EQ(at(3), desttest::CellColor(3, 3) & 0xFFFFFF);
    EXPECT_EQ(at(7), 0xFFFFFFu) << "the pin has no enable bit";
    back->Release();
}

TEST_F(SystemTrayTest, CreationAndTheSharedImage) {
    SSystemTrayParams p;
    EXPECT_EQ(SystemTray_Create(&traySlot, parent, nullptr), E_INVALIDARG);
    EXPECT_EQ(SystemTray_Create(&traySlot, parent, &p), E_INVALIDARG) << "no control";
    p.control = &g_UIControl;
    p.rootId = 0;
    EXPECT_EQ(SystemTray_Create(&traySlot, parent, &p), E_INVALIDARG);
    p.rootId = 1000;
    // Loaded once; without it the tray cannot be set up.
    CVTexture* image = SystemTray_GetSharedImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(SystemTray_LoadSharedImage(nullptr), S_OK);
    EXPECT_EQ(SystemTray_GetSharedImage(), image);
    SystemTray_ReleaseSharedImage();
    EXPECT_EQ(SystemTray_GetSharedImage(), nullptr);
    EXPECT_EQ(SystemTray_Create(&traySlot, parent, &p), static_cast<HRESULT>(0x80040203));
    Frame(16);
    EXPECT_EQ(traySlot, nullptr);
    EXPECT_EQ(g_UIControl.GetRootItem()->GetChildCount(), 0u);
    // A missing picture leaves nothing half-loaded.
    fs::remove(host_ / "wnd" / "SystemTray.4ag");
    EXPECT_TRUE(FAILED(SystemTray_LoadSharedImage(nullptr)));
    EXPECT_EQ(SystemTray_GetSharedImage(), nullptr);
}

}  // namespace
