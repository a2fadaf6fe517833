// The in-game settings screen on the sample layout and art: opened as an interrupt over a captured
// screen, driven by synthetic input and a fake frame clock; and each tab written as a PNG.
#include "Common/SystemOption/ConfigMode/ConfigMode.h"

#include <dlgdriver.h>
#include <windlg.h>

#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/SaveFolder.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Common/SystemOption/ConfigModeLayout.h"
#include "Common/SystemOption/SystemFile.h"
#include "Common/UserInterface/QueryDialog.h"
#include "Lib/dx/SurfacePng.h"
#include "Lib/dx/Wave2.h"
#include "Platform/dsound/AudioOutput.h"
#include "tests/Common/SaveControl/FileBytes.h"
#include "tests/Common/UserInterface/DialogWorld.h"

namespace {

using dialogtest::DialogWorld;

// Page Up and Page Down, bound in SetUp to the input bits 0x400 and 0x800 that switch tabs.
constexpr UINT kSwitchLeftKey = VK_PRIOR;
constexpr UINT kSwitchRightKey = VK_NEXT;

// Adds the screen's layout, settings, characters and a save folder to the dialog world. The tests
// steer by Screen()->state: 2 is the fade-in, 5 waits for input, 7 slides to another page, 17
// comes after applying and 25 waits for an answer.
class ConfigModeTest : public DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        LoadDialogs();
        MainInput().Assign(0x400, 0, static_cast<BYTE>(kSwitchLeftKey));
        MainInput().Assign(0x800, 0, static_cast<BYTE>(kSwitchRightKey));
        const std::filesystem::path hd = TQ_DATA_DIR;
        const auto layout = dialogtest::ReadFile(hd / "wnd" / "Config1.rcinfo.cd3");
        const auto art = dialogtest::ReadFile(hd / "wnd" / "Config1.4ag");
        ASSERT_FALSE(layout.empty() || art.empty()) << "sample data not built";
        // Both files must be in the archive before ConfigMode_LoadLayout runs, as it takes the
        // screen's description from there.
        data_.Write("wnd.arc", "Config1.rcinfo.cd3", layout);
        data_.Write("wnd.arc", "Config1.4ag", art);
        ASSERT_EQ(ConfigMode_LoadLayout(), S_OK);
        SFontFace gothic;  // the description's face
        gothic.faceId = 0;
        std::strcpy(gothic.faceName, "ＭＳ ゴシック");
        gothic.charSet = SHIFTJIS_CHARSET;
        g_FontTable.Faces()[0] = gothic;
        // A fresh folder for each test, since the existence of the settings file is taken as proof
        // that something was saved.
        folder_ = FreshTestFolder("tq-");
        SetSaveFolder((folder_.string() + "/").c_str());
        // Twenty characters; 0, 1, 4 and 7 have voices, three rows a page.
        SettingsDefaults().characterCount = 20;
        ASSERT_EQ(g_GameSystemInf.AllocCharacterTables(), S_OK);
        ResetToDefaults(&g_GameSystemInf);
        SConfigModeCharacters& c = ConfigModeCharacters();
        c = SConfigModeCharacters{};
        c.voiceFlags.assign(20, false);
        for (int i : {0, 1, 4, 7}) c.voiceFlags[i] = true;
        c.plates.assign(20, {SConfigImage{0, 0, 600, 304, 120, 24}, SConfigImage{124, 0, 720, 304, 60, 24}});
        c.placeholder = {SConfigImage{0, 0, 600, 280, 120, 24}, SConfigImage{124, 0, 720, 280, 60, 24}};
        c.rowsPerPage = 3;
    }
    // A test may end with the screen still open, so the dialog world goes down while the layout
    // and the character tables exist; they are released after it.
    void TearDown() override {
        DialogWorld::TearDown();
        ConfigModeFlag_Clear();
        ConfigMode_FreeLayout();
        ConfigModeCharacters() = SConfigModeCharacters{};
        g_GameSystemInf.FreeCharacterTables();
        SettingsDefaults().characterCount = 0;
        std::filesystem::remove_all(folder_);
    }

    // While the interrupt is open, the controller's root task belongs to it, and the screen hangs
    // below that as its dialog. Null before the screen is created and after it has closed, so
    // callers fetch it anew instead of keeping it.
    CTWork_ConfigMode* Screen() {
        auto* host = GetInterruptDepth() ? WorkOf<CTWork_ConfigInter>(controller_.GetRoot()) : nullptr;
        return host ? WorkOf<CTWork_ConfigMode>(host->dialog) : nullptr;
    }
    // Opens the screen and runs frames until it takes input; the frames it took.
    int Open() {
        EXPECT_EQ(StartConfigMode(&mouse), S_OK);
        int frames = 0;
        while ((!Screen() || Screen()->state != 5) && frames < 100) {
            Frame();
            ++frames;
        }
        EXPECT_NE(Screen(), nullptr);
        return frames;
    }
    // A result of 100 means the limit was reached with the screen possibly still open; tests that
    // care check the interrupt depth afterwards.
    int CloseFully() {
        int frames = 0;
        while (GetInterruptDepth() != 0 && frames < 100) {
            Frame();
            ++frames;
        }
        return frames;
    }
    // Returns without running a frame if the state already holds, so input that leaves state 5
    // must have been handled before waiting for 5 again. A failed ASSERT leaves just this helper,
    // not the calling test.
    void RunUntilState(int s) {
        for (int i = 0; i < 100 && Screen() && Screen()->state != s; ++i) Frame();
        ASSERT_NE(Screen(), nullptr);
        ASSERT_EQ(Screen()->state, s);
    }
    // Ids from kConfigDetails upwards are the screen's own buttons; smaller ones belong to the
    // page on display, so the same id can mean another control after a tab switch.
    GsUIF::CItem* Item(WORD id) {
        if (id >= kConfigDetails) return Screen()->GetButton(id).item;
        const SConfigPageItem* r = Screen()->pageObject->FindItem(id);
        return r ? r->item : nullptr;
    }
    // Offsets count from the item's top left corner and are turned into screen coordinates here.
    void ClickAt(const GsUIF::CItem* item, LONG dx, LONG dy) { Click(item->GetAbsX() + dx, item->GetAbsY() + dy); }
    void ClickItem(WORD id) {
        const GsUIF::CItem* item = Item(id);
        ASSERT_NE(item, nullptr);
        ClickAt(item, item->GetWidth() / 2, item->GetHeight() / 2);
    }
    // A slider's increment arrow (its part rectangle R1 of the layout).
    void Increment(WORD id) {
        const SConfigSliderParts& p = *Screen()->pageObject->FindItem(id)->slider;
        ClickAt(Item(id), p.r1.x + p.r1.width / 2, p.r1.y + p.r1.height / 2);
    }
    // The counterpart of Increment, aimed at the middle of R2.
    void Decrement(WORD id) {
        const SConfigSliderParts& p = *Screen()->pageObject->FindItem(id)->slider;
        ClickAt(Item(id), p.r2.x + p.r2.width / 2, p.r2.y + p.r2.height / 2);
    }
    // The question sits two levels down, in a carrier task that holds the dialog. Null when
    // nothing is being asked.
    CTWork_QueryDialog* Question() {
        auto* carrier = Screen() ? WorkOf<CTWork_QueryDialogEs>(Screen()->question) : nullptr;
        return carrier ? WorkOf<CTWork_QueryDialog>(carrier->dialog) : nullptr;
    }
    // Runs frames until the dialog reaches step 4, where it takes clicks, and then presses the
    // button. Button 0 is yes and 2 is the check box.
    void Answer(int button) {
        for (int i = 0; i < 60 && (!Question() || Question()->GetStep() != 4); ++i) Frame();
        ASSERT_NE(Question(), nullptr);
        ClickAt(Question()->GetButton(button).item, Question()->GetButton(button).item->GetWidth() / 2,
                Question()->GetButton(button).item->GetHeight() / 2);
    }
    bool SettingsFileSaved() { return std::filesystem::exists(folder_ / kSystemFileName); }
    void SavePng(const char* name) {
        IDirect3DSurface9* target = nullptr;
        // GetRenderTarget adds a reference to the surface, which the Release at the end gives
        // back.
        ASSERT_EQ(g_Graphics.GetDevice()->GetRenderTarget(0, &target), D3D_OK);
        const std::string png = tqwin::ToWindowsPath(std::filesystem::absolute(name).string());
        EXPECT_EQ(SaveRenderTargetAsPng(png.c_str(), target), S_OK);
        target->Release();
    }

    // Passed to StartConfigMode by address, so it lives in the fixture and outlasts the open
    // screen.
    BYTE mouse = 0;
    std::filesystem::path folder_;
};

TEST_F(ConfigModeTest, OkWithNothingChangedAppliesAndSavesWithoutAQuestion) {
    EXPECT_EQ(StartConfigMode(nullptr), S_OK);
    EXPECT_EQ(StartConfigMode(nullptr), kHrShuttingDown) << "one interrupt at a time";
    Frame();
    ASSERT_EQ(GetInterruptDepth(), 1u);
    // Written out instead of calling Open, because the screen was started with a null pointer here
    // and must cope with that.
    for (int i = 0; i < 100 && (!Screen() || Screen()->state != 5); ++i) Frame();
    ASSERT_NE(Screen(), nullptr);
    EXPECT_TRUE(ConfigModeFlag_Get()) << "settings saves are refused while the screen is open";
    EXPECT_EQ(SaveSystemSettings(), kHrMissing);
    ClickItem(kConfigOk);
    EXPECT_EQ(Screen()->question, nullptr);
    Frame();
    EXPECT_EQ(Screen()->state, 17) << "applied, about to fade out";
    // The file is written when the settings are applied, before the screen has faded, so a quit
    // during the fade loses nothing.
    EXPECT_TRUE(SettingsFileSaved());
    EXPECT_FALSE(ConfigModeFlag_Get());
    CloseFully();
    EXPECT_EQ(GetInterruptDepth(), 0u);
    EXPECT_EQ(g_UIControl.GetRootItem()->FindChild(kConfigRootId), nullptr) << "the screen's items are gone";
}

TEST_F(ConfigModeTest, OkQuestionAndConfirmationNine) {
    const DWORD speed = g_GameSystemInf.GetTextSpeed();
    Open();
    Increment(12);
    // One arrow click moves the text speed by 10, while the volume sliders used in other tests
    // move by 1.
    EXPECT_EQ(Screen()->working.GetTextSpeed(), speed + 10);
    EXPECT_EQ(g_GameSystemInf.GetTextSpeed(), speed) << "text speed is not previewed";
    EXPECT_EQ(Screen()->changed, 1);
    // Asked: ticking "do not ask again" and yes apply; bit 9 stays cleared, in the file too.
    ClickItem(kConfigOk);
    Answer(2);
    EXPECT_EQ(Screen()->state, 25) << "the check box does not answer";
    Answer(0);
    CloseFully();
    EXPECT_EQ(g_GameSystemInf.GetTextSpeed(), speed + 10);
    EXPECT_FALSE(g_GameSystemInf.IsConfirmOn(9));
    // Reading the file into a second settings object shows what is stored, independent of the live
    // settings. It needs character tables of its own before the load.
    CGameSystemInf stored;
    ASSERT_EQ(stored.AllocCharacterTables(), S_OK);
    CKeyAssignInfo keys;
    ASSERT_EQ(SystemFile_LoadFromPath((folder_ / kSystemFileName).c_str(), &stored, &keys, nullptr), S_OK);
    EXPECT_FALSE(stored.IsConfirmOn(9));

    // Switched off: OK applies at once.
    Open();
    Increment(12);
    ClickItem(kConfigOk);
    EXPECT_EQ(Screen()->question, nullptr);
    CloseFully();
    EXPECT_EQ(g_GameSystemInf.GetTextSpeed(), speed + 20);
}

TEST_F(ConfigModeTest, PageSwitchesStopAtTheEdges) {
    Open();
    // At the edge the key is swallowed: the state stays at 5 and no slide begins.
    Key(kSwitchLeftKey);
    EXPECT_EQ(Screen()->state, 5) << "no page left of the first";
    EXPECT_EQ(Screen()->page, 0);
    // Page 0 holds the basic settings; 1 and 2 are both voice pages of the same class, so the page
    // number tells them apart.
    for (int page = 1; page <= 2; ++page) {
        Key(kSwitchRightKey);
        RunUntilState(5);
        EXPECT_EQ(Screen()->page, page);
        EXPECT_NE(dynamic_cast<CConfigModePgae_Voice*>(Screen()->pageObject.get()), nullptr);
        // The frame that marks the current tab has to move along with the page.
        EXPECT_EQ(Screen()->GetTabFrame().GetX(), Screen()->GetTab(page).item->GetX());
    }
    Key(kSwitchRightKey);
    EXPECT_EQ(Screen()->state, 5) << "no page right of the last";
    Key(kSwitchLeftKey);
    RunUntilState(5);
    EXPECT_EQ(Screen()->page, 1);
    // A tab click goes straight to its page.
    ClickAt(Screen()->GetTab(0).item, 10, 10);
    RunUntilState(5);
    EXPECT_EQ(Screen()->page, 0);
    EXPECT_NE(dynamic_cast<CConfigModePgae_Basic*>(Screen()->pageObject.get()), nullptr);
}

TEST_F(ConfigModeTest, InputCompletesFadesAndSlides) {
    // Unhurried, the fade-in takes its 200 ms.
    EXPECT_GE(Open(), 200 / 16);
    EXPECT_EQ(Screen()->alpha, 255);
    EXPECT_EQ(Screen()->pageObject->GetOffsetX(), 0);
    // A key during the slide ends it.
    Frame({kSwitchRightKey});
    Frame();
    ASSERT_EQ(Screen()->state, 7);
    Frame({VK_RETURN});
    EXPECT_EQ(Screen()->state, 8);
    // Skipping moves the state on at once, but the new page takes its final place and opacity in
    // the frame after.
    Frame();
    EXPECT_EQ(Screen()->pageObject->GetAlpha(), 255) << "the new page stands at once";
    EXPECT_EQ(Screen()->pageObject->GetOffsetX(), 0);
    RunUntilState(5);
    ClickItem(kConfigCancel);
    CloseFully();

    // A key during the fade-in.
    ASSERT_EQ(StartConfigMode(nullptr), S_OK);
    for (int i = 0; i < 10 && (!Screen() || Screen()->state != 2); ++i) Frame();
    // One more frame lets the alpha start rising, and the check that it is below 255 shows the
    // fade was still running when the key came.
    Frame();
    ASSERT_EQ(Screen()->state, 2);
    EXPECT_LT(Screen()->alpha, 255);
    Frame({VK_RETURN});
    EXPECT_EQ(Screen()->state, 3);
    EXPECT_EQ(Screen()->alpha, 255);
    RunUntilState(5);
    ClickItem(kConfigCancel);
    CloseFully();

    // Without interface animation every fade ends in its first frame.
    g_GameSystemInf.SetUiAnimation(false);
    const int frames = Open();
    // The states are still stepped through one by one, so opening and closing take a few frames
    // even with no fade to wait for.
    EXPECT_LE(frames, 7);
    ClickItem(kConfigCancel);
    EXPECT_LE(CloseFully(), 6);
}

TEST_F(ConfigModeTest, DefaultResetsTheWorkingCopyButOkKeepsTheWindowMode) {
    // Start values away from the defaults, so that the reset shows in each of them.
    g_GameSystemInf.SetWindowedFlag(false);
    g_GameSystemInf.SetVolume(0, 10);
    g_GameSystemInf.SetTextSpeed(90);
    Open();
    ClickItem(kConfigDefault);
    Answer(0);
    RunUntilState(5);
    EXPECT_EQ(Screen()->working.GetVolume(0), 153);
    CGameSystemInf defaults;
    ResetToDefaults(&defaults);
    // Guards the next check: if 90 were the default speed, a reset that did nothing would pass.
    ASSERT_NE(defaults.GetTextSpeed(), 90u);
    EXPECT_EQ(Screen()->working.GetTextSpeed(), defaults.GetTextSpeed());
    EXPECT_TRUE(Screen()->working.GetWindowedFlag());
    EXPECT_EQ(g_GameSystemInf.GetVolume(0), 153) << "volumes are previewed";
    // Reads the scroll bar itself through the item's range, so a page that kept its old thumb
    // position would be noticed.
    EXPECT_EQ(ScrollBar_GetValue(dynamic_cast<GsUIF::CScrollBarForm*>(Item(16)->GetForm()),
                                 &Screen()->pageObject->FindItem(16)->range),
              153)
        << "the page shows the defaults";
    ClickItem(kConfigOk);
    CloseFully();
    EXPECT_FALSE(g_GameSystemInf.GetWindowedFlag()) << "the screen mode is not the default's";
    EXPECT_EQ(g_GameSystemInf.GetVolume(0), 153);
}

// The sample's music playing in the live sound manager on the virtual output.
class PlayingBgm {
public:
    // Follows the same order as starting the real sound: output, device, manager, types and banks,
    // then the request. The archive is copied before that, as the request opens it.
    PlayingBgm(CTaskController* controller, const std::filesystem::path& dataFolder) {
        std::filesystem::copy_file(std::filesystem::path(TQ_DATA_DIR) / "BM0000.bin", dataFolder / "BM0000.bin",
                                   std::filesystem::copy_options::overwrite_existing);
        tqds::SetVirtualOutput(true, true);
        EXPECT_TRUE(CreateDirectSound(nullptr));
        SetSoundReady(true);
        EXPECT_EQ(AdvSound::g_SoundManager.Init(controller, true), S_OK);
        EXPECT_TRUE(RegisterSoundTypes(&AdvSound::g_SoundManager));
        EXPECT_TRUE(RegisterSoundBanks(&AdvSound::g_SoundManager));
        EXPECT_EQ(RequestBgm(1, 1, true, 0, 256), S_OK);
    }
    // Objects go before the device they play on. The virtual output is switched off again because
    // it is a global setting that later tests would inherit.
    ~PlayingBgm() {
        AdvSound::g_SoundManager.Clear();
        SetSoundReady(false);
        ReleaseDirectSound();
        tqds::SetVirtualOutput(false);
    }
    // The attenuation the playing music is mixed with; 1 when it does not play.
    LONG Attenuation() const {
        // Channel 1 has index 0, so its id is the category alone.
        const AdvSound::CSndObject* bgm = AdvSound::g_SoundManager.FindObject(kSoundBgm << 24);
        // DirectSound attenuations are 0 or negative, so 1 cannot be mistaken for a volume.
        return bgm && bgm->IsPlaying() ? bgm->GetAttenuation() : 1;
    }
};

TEST_F(ConfigModeTest, LiveVolumeAndCancelOrQuitPutTheBackupBack) {
    g_GameSystemInf.SetVolume(0, 100);
    // Confirmation 10 is the question asked on cancelling with changes; with it off, Cancel closes
    // at once.
    g_GameSystemInf.SetConfirm(10, false);
    {
        // The inner block ends the music, and with it the sound manager's tasks, before the second
        // half opens the screen again.
        PlayingBgm music(&controller_, data_.Path());
        ASSERT_EQ(music.Attenuation(), VolumeToAttenuation(100));
        Open();
        Increment(16);
        EXPECT_EQ(g_GameSystemInf.GetVolume(0), 101) << "the BGM volume changes at once";
        EXPECT_EQ(music.Attenuation(), VolumeToAttenuation(101)) << "and so does the playing music";
        ClickItem(15);
        EXPECT_FALSE(g_GameSystemInf.IsBgmOn()) << "and so does the BGM switch";
        ClickItem(kConfigCancel);
        CloseFully();
        EXPECT_EQ(g_GameSystemInf.GetVolume(0), 100);
        EXPECT_TRUE(g_GameSystemInf.IsBgmOn());
        EXPECT_EQ(music.Attenuation(), VolumeToAttenuation(100)) << "the music back at the old volume";
    }

    // Quitting while the screen is open: message 6 restores the backup; the file can be saved.
    Open();
    Increment(16);
    // The screen still holds the save lock here; the broadcast both restores the volume and lifts
    // that lock.
    EXPECT_EQ(SaveSystemSettings(), kHrMissing);
    ASSERT_EQ(controller_.Broadcast(6, 0), S_OK);
    EXPECT_EQ(g_GameSystemInf.GetVolume(0), 100);
    EXPECT_FALSE(ConfigModeFlag_Get());
    EXPECT_EQ(SaveSystemSettings(), S_OK);
}

TEST_F(ConfigModeTest, CancelAfterTheDetailedDialogKeepsWhatItApplied) {
    g_GameSystemInf.SetVolume(0, 100);
    Open();
    Increment(16);
    ASSERT_EQ(Screen()->changed, 1);
    bool shown = false;
    // Answer and script are queued beforehand because the dialog is modal: it runs to its end
    // inside the click on the details button.
    tqwin::PushMessageBoxAnswer(IDYES);  // the dialog's own "save the settings?"
    tqwin::PushDialogScript([&](HWND d) {
        shown = true;
        // The flag is down just while the dialog runs; once it has closed, the screen sets it
        // again.
        EXPECT_FALSE(ConfigModeFlag_Get()) << "the dialog may save the settings file";
        tqwin::driver::Click(d, IDOK);
    });
    ClickItem(kConfigDetails);
    RunUntilState(5);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(SettingsFileSaved()) << "the dialog applied and saved the working copy";
    // The dialog's result becomes the new starting point, so the volume step made before it no
    // longer counts as an open change.
    EXPECT_EQ(Screen()->changed, 0);
    EXPECT_TRUE(ConfigModeFlag_Get());
    EXPECT_EQ(Screen()->byMouse, 1);
    // Nothing changed since: cancel asks nothing and keeps the dialog's settings.
    ClickItem(kConfigCancel);
    EXPECT_EQ(Screen()->question, nullptr);
    CloseFully();
    // 101 rather than 100: the backup was renewed with what the dialog applied, so Cancel goes
    // back to that and not to the values from before the screen opened.
    EXPECT_EQ(g_GameSystemInf.GetVolume(0), 101);
    tqwin::ClearDialogScripts();
    tqwin::ClearMessageBoxAnswers();
}

// A slider that reports its position without having moved (its thumb pressed and let go) changes
// nothing, and Cancel then asks nothing; a step of the slider does.
TEST_F(ConfigModeTest, ASliderThatDidNotMoveLeavesTheCopyUnchanged) {
    Open();
    // Handed straight to the screen's handler, with the slider standing where it was, so the
    // reported position equals the stored value.
    GsUIF::SNotify still{19, Item(12), nullptr, 0, 0};
    Screen()->OnItemEvent(nullptr, GsUIF::kEventNotify, &still);
    EXPECT_EQ(Screen()->changed, 0);
    Increment(12);
    EXPECT_EQ(Screen()->changed, 1);
}

TEST_F(ConfigModeTest, RadiosDoNotMarkTheCopyChanged) {
    ASSERT_TRUE(g_GameSystemInf.IsOptionalWaitOn());
    Open();
    const SConfigPageItem* wait = Screen()->pageObject->FindItem(23);
    // Option 1 is "off". Its hit rectangle counts from the item's corner, so it can be passed to
    // ClickAt as it is.
    const SConfigRadioOption& off = (*wait->radio)[1];
    ClickAt(wait->item, off.hit.x + off.hit.width / 2, off.hit.y + off.hit.height / 2);
    EXPECT_EQ(wait->chosen, 1);
    EXPECT_FALSE(Screen()->working.IsOptionalWaitOn());
    EXPECT_TRUE(g_GameSystemInf.IsOptionalWaitOn()) << "nothing until OK";
    EXPECT_EQ(Screen()->changed, 0);
    // OK applies the working copy whether or not it is marked changed; the mark decides just
    // whether a question comes first.
    ClickItem(kConfigOk);
    EXPECT_EQ(Screen()->question, nullptr) << "nothing else was edited: no question";
    CloseFully();
    EXPECT_FALSE(g_GameSystemInf.IsOptionalWaitOn());
}

TEST_F(ConfigModeTest, VoicePagesInCharacterOrder) {
    // The list holds the four characters with voices in display order, not in index order: 4 and 7
    // come before 0 and 1.
    EXPECT_EQ(ConfigMode_VoiceCharacters(ConfigModeCharacters()), (std::vector<DWORD>{4, 7, 0, 1}));
    Open();
    Key(kSwitchRightKey);
    RunUntilState(5);
    auto* voice = dynamic_cast<CConfigModePgae_Voice*>(Screen()->pageObject.get());
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->GetStart(), 0u);
    EXPECT_EQ(voice->GetRows(), 3u);
    // Two items a row, a switch and a volume, numbered from 10: three rows end at 15.
    EXPECT_EQ(voice->GetLastItem(nullptr), 15);
    // Row 0 is character 4: its switch and volume edit the working copy only.
    ASSERT_TRUE(Screen()->working.IsCharacterVoiceOn(4));
    ClickItem(10);
    EXPECT_FALSE(Screen()->working.IsCharacterVoiceOn(4));
    EXPECT_TRUE(g_GameSystemInf.IsCharacterVoiceOn(4));
    EXPECT_EQ(Screen()->changed, 1);
    const LONG before = Screen()->working.GetCharacterVoiceVolume(4);
    Decrement(11);
    EXPECT_EQ(Screen()->working.GetCharacterVoiceVolume(4), before - 1);
    EXPECT_EQ(g_GameSystemInf.GetCharacterVoiceVolume(4), before) << "no live preview";
    Key(kSwitchRightKey);
    RunUntilState(5);
    voice = dynamic_cast<CConfigModePgae_Voice*>(Screen()->pageObject.get());
    // The second page starts at entry 3 of four and so has one row, for character 1.
    EXPECT_EQ(voice->GetStart(), 3u);
    EXPECT_EQ(voice->GetRows(), 1u);
    EXPECT_EQ(voice->GetCharacters()[3], 1u);
    ClickItem(kConfigCancel);
    // The edits above marked the copy changed, so cancelling asks here, while the unchanged
    // screens below close without a question.
    Answer(0);
    CloseFully();

    // The second voice page starting at the end of the list of four, or past it: no rows and no
    // first item.
    for (DWORD rowsPerPage : {4u, 6u}) {
        ConfigModeCharacters().rowsPerPage = rowsPerPage;
        Open();
        Key(kSwitchRightKey);
        RunUntilState(5);
        Key(kSwitchRightKey);
        RunUntilState(5);
        voice = dynamic_cast<CConfigModePgae_Voice*>(Screen()->pageObject.get());
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->GetStart(), rowsPerPage);
        EXPECT_EQ(voice->GetRows(), 0u) << rowsPerPage;
        EXPECT_EQ(voice->GetFirstItem(nullptr), 0) << rowsPerPage;
        EXPECT_EQ(voice->ItemCount(), 0u) << rowsPerPage;
        ClickItem(kConfigCancel);
        CloseFully();
    }
}

TEST_F(ConfigModeTest, EachTabDrawnOverTheCapturedScreen) {
    dialogtest::g_screen.color = 0xFF3060A0;
    GlobalSave_AllocCharacterBits(20);
    GlobalSave_SetCharacterFlag(4);
    Frame();
    Open();
    // The qualified name is needed because the fixture's own Screen, which returns the dialog,
    // hides the base class function that returns the pixels.
    const auto pixels = Screen() ? DialogWorld::Screen() : std::vector<std::uint32_t>{};
    ASSERT_EQ(pixels.size(), 800u * 600u);
    // The header bar of list A over the capture; the footer of list B; the capture between.
    EXPECT_NE(pixels[20 * 800 + 400] & 0xFFFFFF, 0x3060A0u);
    ClickItem(11);  // focus on the opacity slider: the focus frame and its description
    EXPECT_TRUE(Screen()->IsFocusFrameShown());
    EXPECT_STRNE(Screen()->GetDescription(), "");
    Frame();
    SavePng("ConfigMode-tab0.png");
    for (const char* name : {"ConfigMode-tab1.png", "ConfigMode-tab2.png"}) {
        // Moves one tab right per name, and the wait for state 5 makes sure the picture is taken
        // after the slide and not during it.
        Key(kSwitchRightKey);
        RunUntilState(5);
        Frame();
        SavePng(name);
    }
    // The character bits are global and were allocated by this test, so it frees them itself;
    // TearDown does not.
    GlobalSave_FreeCharacterBits();
}

}  // namespace
