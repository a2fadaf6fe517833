/*
 * Drives the in-game and boot-time settings dialog, its key page, the key-name formatter and the
 * text-speed sample. Each dialog test prepares the live record, queues a script that acts as the
 * user, runs the dialog, and then compares the record with what the script did. The dialog edits
 * working copies, which OK stores and Cancel drops, but volumes act on the live record at once and
 * must be put back on Cancel. The tests share global state (record, key assignment, message box
 * answers, mixer model), so SetUp resets it before each one.
 */
#include <commctrl.h>
#include <dlgdriver.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "Common/SoundControl/SoundSystem.h"
#include "Common/SystemOption/KeyName.h"
#include "Common/SystemOption/SettingDialog/KeyEditBox.h"
#include "Common/SystemOption/SettingDialog/SettingDialog.h"
#include "Common/SystemOption/SettingDialog/SettingWork.h"
#include "Common/SystemOption/SystemFile.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/MixerHandy.h"
#include "Platform/mmsystem/MixerModel.h"

namespace drv = tqwin::driver;

namespace {

const char* Name(DWORD bit) {
    // Static, because the caller gets a bare pointer that must outlive the call. Slot 39 is kept
    // for "none"; a command bit uses the number of its lowest set bit, so 4 becomes "f2".
    static std::string names[40];
    const int i = bit == kNoKey ? 39 : static_cast<int>(__builtin_ctz(bit) % 39);
    names[i] = bit == kNoKey ? "none" : "f" + std::to_string(i);
    return names[i].c_str();
}

class SettingDialog : public ::testing::Test {
protected:
    void SetUp() override {
        InitLog();
        SetMainThread();
        // Set before the character tables are allocated, so the allocation sees a count of 4.
        SettingsDefaults().characterCount = 4;
        ASSERT_EQ(g_GameSystemInf.AllocCharacterTables(), S_OK);
        ResetToDefaults(&g_GameSystemInf);
        ResetKeyAssignment(&g_KeyAssignInfo);
        // No questions unless a test asks for them.
        g_GameSystemInf.SetConfirm(9, false);
        g_GameSystemInf.SetConfirm(10, false);
        SSettingsDialogHost host;
        host.keyFunctionName = &Name;
        host.keyFunctionDescription = &Name;
        SetSettingsDialogHost(host);
        tqwin::ClearMessageBoxAnswers();
        tqwin::TakeShownMessageBoxes();
    }
    void TearDown() override {
        tqwin::ClearDialogScripts();
        tqwin::ClearMessageBoxAnswers();
        // The sound flag and the mixer model are global; a test that changes them must not leave
        // the next one with a working sound device.
        SetSoundReady(false);
        tqmm::ResetMixerModel();
    }
    // Runs over the live record (no save unless `apply`) with `script` inside the dialog.
    bool Run(std::function<void(HWND)> script, bool settingsOnly = true, bool apply = false,
             CGameSystemInf* record = nullptr, CKeyAssignInfo* keys = nullptr) {
        // Queued first, because SettingsDialog_Run returns only after the dialog has closed. The
        // result is true when the values were stored and false on a cancel.
        tqwin::PushDialogScript(std::move(script));
        return SettingsDialog_Run(nullptr, nullptr, record, keys, settingsOnly, apply);
    }
    // Page names are the tree's texts. Control ids repeat between pages (1061 is a slider on one
    // and a tick box on another), so the right page must be showing before an id is used.
    static void Show(HWND d, const char* page) { ASSERT_TRUE(drv::SelectTree(d, 1142, page)); }
};

TEST_F(SettingDialog, SevenPagesInTheTreeAndTheLastPageRemembered) {
    g_GameSystemInf.SetLastSettingsPage(-1);
    std::vector<std::string> tree;
    std::string title;
    Run([&](HWND d) {
        tree = drv::TreeTexts(d, 1142);
        EXPECT_EQ(drv::TreeSelection(d, 1142), "サウンド");  // -1: the first page
        Show(d, "マウス");
        title = drv::Text(d, 1144);
        drv::Click(d, IDCANCEL);
    });
    EXPECT_EQ(tree, (std::vector<std::string>{"サウンド", "テキスト", "キー", "マウス", "画面", "確認", "その他"}));
    EXPECT_EQ(title, "マウス");
    // The page is remembered even though the run was cancelled. Page numbers are not tree
    // positions: this page is the fourth entry but is stored as 8.
    EXPECT_EQ(g_GameSystemInf.GetLastSettingsPage(), 8);
    std::string first;
    Run([&](HWND d) {
        first = drv::TreeSelection(d, 1142);
        drv::Click(d, IDCANCEL);
    });
    EXPECT_EQ(first, "マウス");
}

TEST_F(SettingDialog, OkStoresTheWorkingValuesAndCancelKeepsTheRecord) {
    g_GameSystemInf.SetLastSettingsPage(3);
    g_GameSystemInf.SetSaveMemoOn(false);
    EXPECT_TRUE(Run([&](HWND d) {
        EXPECT_TRUE(drv::Click(d, 1123));
        drv::Click(d, IDOK);
    }));
    EXPECT_TRUE(g_GameSystemInf.IsSaveMemoOn());
    // The click unticks the box in the working copy only; Cancel drops that copy, so the record
    // stays on.
    EXPECT_FALSE(Run([&](HWND d) {
        EXPECT_TRUE(drv::Click(d, 1123));
        drv::Click(d, IDCANCEL);
    }));
    EXPECT_TRUE(g_GameSystemInf.IsSaveMemoOn());
}

TEST_F(SettingDialog, ConfirmationQuestionsFollowBitsNineAndTen) {
    g_GameSystemInf.SetConfirm(9, true);
    g_GameSystemInf.SetConfirm(10, true);
    tqwin::PushMessageBoxAnswer(IDNO);   // cancel: keep the dialog open
    tqwin::PushMessageBoxAnswer(IDYES);  // cancel again: discard
    int shownAfterNo = 0;
    Run([&](HWND d) {
        drv::Click(d, IDCANCEL);
        // The No answer has to leave the window alive, or the second Cancel would have nothing to
        // close.
        shownAfterNo = IsWindow(d) ? 1 : 0;
        drv::Click(d, IDCANCEL);
    });
    EXPECT_EQ(shownAfterNo, 1);
    EXPECT_EQ(tqwin::TakeShownMessageBoxes().size(), 2u);
    // OK asks unless the in-game settings screen (config mode) is open.
    ConfigModeFlag_Set();
    EXPECT_TRUE(Run([&](HWND d) { drv::Click(d, IDOK); }));
    // Cleared before the next run, which expects the question to come back.
    ConfigModeFlag_Clear();
    EXPECT_TRUE(tqwin::TakeShownMessageBoxes().empty());
    tqwin::PushMessageBoxAnswer(IDYES);
    EXPECT_TRUE(Run([&](HWND d) { drv::Click(d, IDOK); }));
    EXPECT_EQ(tqwin::TakeShownMessageBoxes().size(), 1u);
    // With bit 10 off (unticked on the confirmations page) Cancel closes without a question.
    g_GameSystemInf.SetConfirm(9, false);
    g_GameSystemInf.SetConfirm(10, false);
    EXPECT_FALSE(Run([&](HWND d) { drv::Click(d, IDCANCEL); }));
    EXPECT_TRUE(tqwin::TakeShownMessageBoxes().empty());
}

TEST_F(SettingDialog, CancelRestoresLiveAndMixerVolumes) {
    tqmm::SDestinationSpec speakers;
    speakers.line = {"Speakers", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, true, true};
    speakers.sources = {{"Wave", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, true, true}};
    tqmm::SetMixerModel({speakers});
    CMixerHandy wave;
    ASSERT_TRUE(wave.Init(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 0));
    ASSERT_TRUE(wave.SetVolume(0x3000));
    // Closed before the dialog opens, since the line can be held by one user at a time and the
    // dialog needs it.
    wave.Close();
    SetSoundReady(true);
    g_GameSystemInf.SetVolume(0, 200);
    g_GameSystemInf.SetLastSettingsPage(1);
    LONG during = 0;
    Run(
        [&](HWND d) {
            // Position 215 on the inverted slider means a volume of 40, which the label shows.
            EXPECT_TRUE(drv::Slide(d, 1026, 255 - 40));  // inverted: the top is loud
            // Read while the dialog is open: the live volume follows the slider without waiting
            // for OK.
            during = g_GameSystemInf.GetVolume(0);
            EXPECT_EQ(drv::Text(d, 1164), "40");
            // Something else moves the system mixer meanwhile.
            CMixerHandy other;
            EXPECT_FALSE(other.Init(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 0));  // the dialog holds the line
            drv::Click(d, IDCANCEL);
        },
        false);
    EXPECT_EQ(during, 40);
    EXPECT_EQ(g_GameSystemInf.GetVolume(0), 200);
    // Opening the line again also shows that the dialog let go of it when it closed.
    ASSERT_TRUE(wave.Init(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 0));
    DWORD v = 0;
    ASSERT_TRUE(wave.GetVolume(&v));
    EXPECT_EQ(v, 0x3000u);
}

TEST_F(SettingDialog, ResetCurrentPageOnKeysOnlyTouchesTheWorkingKeysOnSoundAlsoTheLiveVolumes) {
    g_GameSystemInf.SetLastSettingsPage(5);
    // A single key is left so that the reset is visible: the list has one row before and more
    // after.
    g_KeyAssignInfo.Clear();
    SKeyRecord a{'A', 0, 0, 0};
    g_KeyAssignInfo.Add(1, &a);
    g_GameSystemInf.SetVolume(0, 10);
    std::size_t rowsAfterReset = 0;
    // One Yes for each of the two clicks on the reset button, which asks even though the
    // confirmation bits are off.
    tqwin::PushMessageBoxAnswer(IDYES);
    tqwin::PushMessageBoxAnswer(IDYES);
    Run([&](HWND d) {
        EXPECT_EQ(drv::Rows(d, 1117).size(), 1u);
        drv::Click(d, 1119);
        rowsAfterReset = drv::Rows(d, 1117).size();
        EXPECT_EQ(g_GameSystemInf.GetVolume(0), 10);  // the keys page leaves the sound alone
        Show(d, "サウンド");
        drv::Click(d, 1119);
        // The reset reaches the live volume at once, and the slider moves with it; the Cancel that
        // follows has to bring back 10.
        EXPECT_EQ(g_GameSystemInf.GetVolume(0), SettingsDefaults().volumes[0]);
        EXPECT_EQ(drv::Position(d, 1026), 255 - SettingsDefaults().volumes[0]);
        drv::Click(d, IDCANCEL);
    });
    EXPECT_GT(rowsAfterReset, 1u);
    EXPECT_EQ(g_KeyAssignInfo.Count(), 1u);  // Cancel: the live keys stay
    EXPECT_EQ(g_GameSystemInf.GetVolume(0), 10);
}

TEST_F(SettingDialog, ViewOnlyHidesOkAndItsCloseButtonStores) {
    // Passing a record and keys of one's own, with apply off, selects the view-only form; the live
    // record is not involved.
    CGameSystemInf copy;
    copy.AllocCharacterTables();
    copy.CopyFrom(&g_GameSystemInf);
    copy.SetLastSettingsPage(3);
    copy.SetSaveMemoOn(false);
    CKeyAssignInfo keys;
    keys.CopyFrom(&g_KeyAssignInfo);
    bool okVisible = true;
    std::string close;
    Run(
        [&](HWND d) {
            // Close is the IDCANCEL button under another caption, and in this form it stores the
            // ticked box into the copy.
            okVisible = drv::Visible(d, IDOK);
            close = drv::Text(d, IDCANCEL);
            drv::Click(d, 1123);
            drv::Click(d, IDCANCEL);
        },
        true, false, &copy, &keys);
    EXPECT_FALSE(okVisible);
    EXPECT_EQ(close, "閉じる");
    EXPECT_TRUE(copy.IsSaveMemoOn());
    // Record and key assignment go together.
    EXPECT_FALSE(SettingsDialog_Run(nullptr, nullptr, &copy, nullptr, true, false));
}

// Each point takes two runs: one moves the slider and presses OK, the other reopens the dialog and
// reads the position the stored value loads at. Both directions are needed, because they don't
// mirror each other at opacity 256, which stores 255 and loads at 255.
TEST_F(SettingDialog, SlidersMapPositionsToValues) {
    CGameSystemInf& r = g_GameSystemInf;
    struct Point {
        int position;
        LONG value;     // stored after the slider was moved to the position and OK pressed
        int loadedAt;   // the position the stored value loads at
    };
    struct Slider {
        const char* page;
        int id;
        std::function<LONG()> get;
        std::function<void(LONG)> set;
        std::vector<Point> points;
    };
    // Builds the table entry for one volume channel. Value and position add up to 255, so position
    // 55 stores 200 and 200 loads at 55.
    auto volume = [&](int id, DWORD channel) {
        // Inverted: the top of the slider is loud.
        return Slider{"サウンド", id, [&r, channel] { return r.GetVolume(channel); },
                      [&r, channel](LONG v) { r.SetVolume(channel, v); }, {{0, 255, 0}, {255, 0, 255}, {55, 200, 55}}};
    };
    // The remaining rows step evenly: text speed by 10, the base page wait by 500, the wait per
    // character by 20. The wheel stores 10 minus the position, and the hide delay stores 1000
    // times the position plus one, so position 4 gives 5000.
    const Slider sliders[] = {
        volume(1026, 0), volume(1027, 1), volume(1028, 2), volume(1029, 3), volume(1030, 4),
        // 500..5000 ms in 45 steps of 100 ms.
        {"サウンド", 1031, [&] { return static_cast<LONG>(r.GetVoiceFadeTime()); },
         [&](LONG v) { r.SetVoiceFadeTime(v); }, {{0, 500, 0}, {1, 600, 1}, {18, 2300, 18}, {45, 5000, 45}}},
        // 256 steps; the end stores 255, which loads one step short of it.
        {"テキスト", 1032, [&] { return static_cast<LONG>(r.GetWindowOpacity()); },
         [&](LONG v) { r.SetWindowOpacity(v); }, {{0, 0, 0}, {128, 128, 128}, {256, 255, 255}}},
        {"テキスト", 1034, [&] { return static_cast<LONG>(r.GetTextSpeed()); }, [&](LONG v) { r.SetTextSpeed(v); },
         {{0, 0, 0}, {3, 30, 3}, {10, 100, 10}}},
        {"テキスト", 1061, [&] { return static_cast<LONG>(r.GetPageWaitBase()); }, [&](LONG v) { r.SetPageWaitBase(v); },
         {{2, 1000, 2}, {10, 5000, 10}}},
        {"テキスト", 1060, [&] { return static_cast<LONG>(r.GetPageWaitPerChar()); },
         [&](LONG v) { r.SetPageWaitPerChar(v); }, {{5, 100, 5}, {10, 200, 10}}},
        // Inverted: leftmost is the slowest wheel, stored as 10.
        {"マウス", 1091, [&] { return static_cast<LONG>(r.GetWheelSensitivity()); },
         [&](LONG v) { r.SetWheelSensitivity(v); }, {{0, 10, 0}, {4, 6, 4}, {9, 1, 9}}},
        {"マウス", 1093, [&] { return static_cast<LONG>(r.GetCursorHideDelay(true)); },
         [&](LONG v) { r.SetCursorHideDelay(v); }, {{0, 1000, 0}, {4, 5000, 4}, {9, 10000, 9}}},
    };
    // The fade time and the hide delay are enabled by their switches.
    r.SetBgmDuckOn(true);
    // A disabled slider could not be moved by the driver.
    r.SetCursorAutoHideOn(true);
    for (const Slider& s : sliders)
        for (const Point& p : s.points) {
            r.SetLastSettingsPage(1);
            // Starts the record from a different value, so a slider that stores nothing is caught.
            s.set(p.value == 0 ? 1 : 0);  // something else before
            Run([&](HWND d) {
                Show(d, s.page);
                EXPECT_TRUE(drv::Slide(d, s.id, p.position)) << s.id;
                drv::Click(d, IDOK);
            });
            EXPECT_EQ(s.get(), p.value) << s.id << " at " << p.position;
            int at = -1;
            Run([&](HWND d) {
                Show(d, s.page);
                at = drv::Position(d, s.id);
                drv::Click(d, IDCANCEL);
            });
            EXPECT_EQ(at, p.loadedAt) << s.id << " loading " << p.value;
        }
    // Values between the steps load at the nearest step.
    r.SetTextSpeed(35);
    // 35 lies halfway between steps 3 and 4 and rounds up to 4. A fade of 549 is 49 ms past the
    // first step, short of half, and stays at 0.
    r.SetVoiceFadeTime(549);
    r.SetLastSettingsPage(2);
    // Both start at -1, so a position of 0 can only have been read from the dialog.
    int speed = -1, fade = -1;
    Run([&](HWND d) {
        speed = drv::Position(d, 1034);
        Show(d, "サウンド");
        fade = drv::Position(d, 1031);
        drv::Click(d, IDCANCEL);
    });
    EXPECT_EQ(speed, 4);
    EXPECT_EQ(fade, 0);
}

TEST_F(SettingDialog, PagesEnableTheirGroups) {
    g_GameSystemInf.SetLastSettingsPage(1);
    g_GameSystemInf.SetBgmDuckOn(true);
    g_GameSystemInf.SetWaitFadeBeforeVoice(true);
    g_GameSystemInf.SetConfirm(13, false);
    Run([&](HWND d) {
        EXPECT_TRUE(drv::Enabled(d, 1031));
        // Switching this box off greys out the fade-time slider that depends on it.
        drv::Click(d, 1160);
        EXPECT_FALSE(drv::Enabled(d, 1031));
        EXPECT_TRUE(drv::Checked(d, 1161));  // keeps what its own box shows
        Show(d, "確認");
        EXPECT_TRUE(drv::Enabled(d, 1152));
        // Ticks the box for bit 13, which started off. Controls 1152 and 1062 depend on that bit
        // being off and are greyed out.
        drv::Click(d, 1061);
        EXPECT_FALSE(drv::Enabled(d, 1152));
        EXPECT_FALSE(drv::Enabled(d, 1062));
        Show(d, "画面");
        // On this page 1117 is a radio button; on the key page the same id is the key list.
        EXPECT_FALSE(drv::Visible(d, 1117));  // the frame-rate radios are hidden
        drv::Click(d, IDOK);
    });
    EXPECT_FALSE(g_GameSystemInf.IsBgmDuckOn());
    // Stored as on, because the box kept its tick while the ducking switch was turned off.
    EXPECT_TRUE(g_GameSystemInf.IsWaitFadeBeforeVoice());
    EXPECT_TRUE(g_GameSystemInf.IsConfirmOn(13));
}

TEST_F(SettingDialog, ASettingsOnlyRunWithoutSoundKeepsTheSoundControls) {
    g_GameSystemInf.SetLastSettingsPage(1);
    // Neither run sets the sound flag, so both see a missing sound device; only the settingsOnly
    // argument differs.
    bool settingsOnly = false, inGame = true;
    Run([&](HWND d) {
        settingsOnly = drv::Enabled(d, 1026);
        drv::Click(d, IDCANCEL);
    });
    Run(
        [&](HWND d) {
            inGame = drv::Enabled(d, 1026);
            drv::Click(d, IDCANCEL);
        },
        false);
    EXPECT_TRUE(settingsOnly);
    EXPECT_FALSE(inGame);  // in game with no sound device
}

TEST(TextSample, CyclesBlankRevealWaitBlank) {
    // The states run from 0 (blank) through 1 (revealing) and 2 (full line, waiting) to 3 (blank
    // again), and back to 0. The test advances the sample with explicit times, so it depends on no
    // timer.
    TextSample s;
    s.speed = 10;
    s.waitBase = 100;
    s.waitPerChar = 0;
    TextSample_Step(s, 16);
    EXPECT_EQ(s.state, 0);
    TextSample_Step(s, 16);  // 32 ms blank
    EXPECT_EQ(s.state, 1);
    TextSample_Step(s, 25);
    // 25 ms at 10 ms per character reveal two characters and leave 5 ms. That the rest is exactly
    // 5 shows that time left over from the blank phase is not carried into this one.
    EXPECT_EQ(s.shown, 2);
    EXPECT_EQ(s.elapsed, 5);
    // 28 characters remain, or 280 ms less the 5 in hand, which 18 steps of 16 ms cover. The limit
    // of 20 only keeps a stuck sample from looping for ever.
    for (int i = 0; i < 20 && s.state == 1; ++i) TextSample_Step(s, 16);
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.shown, 30);
    // Exactly the wait: base 100 plus nothing per character.
    TextSample_Step(s, 100);
    EXPECT_EQ(s.state, 3);
    TextSample_Step(s, 30);
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.shown, 0);
    // Speed 0 shows the whole line in one step.
    TextSample z;
    // Starts in the revealing state to skip the blank phase.
    z.state = 1;
    TextSample_Step(z, 16);
    EXPECT_EQ(z.shown, 30);
    EXPECT_EQ(z.state, 2);
}

TEST_F(SettingDialog, TheTextSampleRunsOnItsTimer) {
    g_GameSystemInf.SetLastSettingsPage(2);
    g_GameSystemInf.SetTextSpeed(0);
    tqwin::PushDialogScript([&](HWND d) {
        // Ends itself once the sample line is full.
        SetTimer(d, 77, 5, [](HWND w, UINT, UINT_PTR, DWORD) {
            if (drv::Text(w, 1121).size() >= 60) PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        });
    });
    SettingsDialog_Run(nullptr, nullptr, nullptr, nullptr, true, false);
    // Getting here is the result: the dialog closes only once its own timer has filled the sample
    // line.
    SUCCEED();
}

}  // namespace

namespace {

class KeyPage : public SettingDialog {
protected:
    void SetUp() override {
        SettingDialog::SetUp();
        g_GameSystemInf.SetLastSettingsPage(5);
        g_KeyAssignInfo.Clear();
        // Gives command 2 an entry with no key, which the list shows as an unassigned row.
        // Commands are single bits, so 1, 2 and 4 appear as f0, f1 and f2.
        const SKeyRecord none{};
        const SKeyRecord a{'A', 0, 0, 0}, b{'B', 0, 0, 0};
        g_KeyAssignInfo.Add(1, &a);
        g_KeyAssignInfo.Add(2, &none);
        g_KeyAssignInfo.Add(4, &b);
    }
    static void Press(HWND d, UINT key, bool repeat = false) {
        // The key box takes focus only while it is enabled, so a row must have been selected
        // before.
        ASSERT_TRUE(drv::Focus(d, 1153));
        drv::Key(d, key, repeat);
    }
    using Rows = std::vector<std::vector<std::string>>;
};

TEST_F(KeyPage, AssignReplacesAKeylessRowOrAddsOneUnderTheFunction) {
    Rows rows;
    bool assignWhenBound = true;
    std::string boundTo;
    Run([&](HWND d) {
        EXPECT_EQ(drv::Rows(d, 1117), (Rows{{"f0", "A"}, {"f1", "<未設定>"}, {"f2", "B"}}));
        EXPECT_FALSE(drv::Enabled(d, 1153));  // nothing selected yet
        // Row 1 is f1, the function without a key.
        drv::ClickRow(d, 1117, 1);
        Press(d, 'A');  // bound to f0 already
        // The key belongs to another function, so it can't be assigned, and the label names its
        // present owner.
        assignWhenBound = drv::Enabled(d, 1120);
        boundTo = drv::Text(d, 1157);
        Press(d, 'C');
        EXPECT_TRUE(drv::Click(d, 1120));  // replaces the keyless row
        drv::ClickRow(d, 1117, 0);
        Press(d, 'D');
        EXPECT_TRUE(drv::Click(d, 1120));  // a second key under f0
        rows = drv::Rows(d, 1117);
        drv::Click(d, IDOK);
    });
    EXPECT_FALSE(assignWhenBound);
    EXPECT_EQ(boundTo, "f0");
    // A further key of the same function gets its own row below the first, with the name column
    // left empty.
    EXPECT_EQ(rows, (Rows{{"f0", "A"}, {"", "D"}, {"f1", "C"}, {"f2", "B"}}));
    const SKeyRecord c{'C', 0, 0, 0};
    EXPECT_EQ(g_KeyAssignInfo.CommandOfKey(&c), 2u);
}

TEST_F(KeyPage, DeletingTheLastKeyLeavesAKeylessRow) {
    Rows rows;
    Run([&](HWND d) {
        drv::ClickRow(d, 1117, 2);
        EXPECT_TRUE(drv::Click(d, 1154));
        rows = drv::Rows(d, 1117);
        EXPECT_FALSE(drv::Enabled(d, 1154));  // a keyless row cannot be deleted
        drv::Click(d, IDCANCEL);
    });
    EXPECT_EQ(rows, (Rows{{"f0", "A"}, {"f1", "<未設定>"}, {"f2", "<未設定>"}}));
    // The entry without a key is counted too, which is why three functions with two keys give 3.
    EXPECT_EQ(g_KeyAssignInfo.Count(), 3u);  // cancelled: the live keys stay
}

TEST_F(KeyPage, DeletingOneOfTwoKeysKeepsTheFunctionNameOnItsFirstRow) {
    const SKeyRecord d{'D', 0, 0, 0};
    // Added last, yet listed directly under f0's first key: rows are grouped by function and don't
    // follow the order of Add.
    g_KeyAssignInfo.Add(1, &d);
    Rows before, afterFirst, afterLast;
    // Matches no row, so the final check cannot pass unless the script has read the selection.
    int selected = -2;
    Run([&](HWND dlg) {
        before = drv::Rows(dlg, 1117);
        drv::ClickRow(dlg, 1117, 0);  // f0's first key
        EXPECT_TRUE(drv::Click(dlg, 1154));
        afterFirst = drv::Rows(dlg, 1117);
        // Deleting f0's first key moved the rows up by one, so f2 is now row 2 where it was row 3.
        drv::ClickRow(dlg, 1117, 2);  // the last row: f2's only key
        EXPECT_TRUE(drv::Click(dlg, 1154));
        afterLast = drv::Rows(dlg, 1117);
        selected = drv::SelectedRow(dlg, 1117);
        drv::Click(dlg, IDOK);
    });
    EXPECT_EQ(before, (Rows{{"f0", "A"}, {"", "D"}, {"f1", "<未設定>"}, {"f2", "B"}}));
    // D takes over the function name because it is now the first row of f0.
    EXPECT_EQ(afterFirst, (Rows{{"f0", "D"}, {"f1", "<未設定>"}, {"f2", "B"}}));
    EXPECT_EQ(afterLast, (Rows{{"f0", "D"}, {"f1", "<未設定>"}, {"f2", "<未設定>"}}));
    // The row stays in place without its key, and the selection stays on it.
    EXPECT_EQ(selected, 2);
    const SKeyRecord a{'A', 0, 0, 0};
    EXPECT_EQ(g_KeyAssignInfo.CommandOfKey(&a), kNoKey) << "A is no longer bound";
    EXPECT_EQ(g_KeyAssignInfo.CommandOfKey(&d), 1u);
}

TEST_F(KeyPage, ShiftAloneIsAKeyAndAutoRepeatIsIgnored) {
    std::string afterShift, afterRepeat, afterCtrlA;
    Run([&](HWND d) {
        drv::ClickRow(d, 1117, 1);
        Press(d, VK_SHIFT);
        afterShift = drv::Text(d, 1153);
        // Sent as an auto-repeat, so the box keeps showing Shift.
        Press(d, 'Q', true);
        afterRepeat = drv::Text(d, 1153);
        // Modifier options 0: Ctrl held does not latch onto the next key.
        HWND edit = drv::Find(d, 1153);
        // Sent directly to the edit control, so that Ctrl is still down when Z arrives. The last
        // argument is a repeat count of 1 with the previous-state bit clear, which marks a first
        // press.
        SendMessageA(edit, WM_KEYDOWN, VK_CONTROL, 1);
        SendMessageA(edit, WM_KEYDOWN, 'Z', 1);
        afterCtrlA = drv::Text(d, 1153);
        SendMessageA(edit, WM_CHAR, 'x', 1);  // typing never edits
        EXPECT_EQ(drv::Text(d, 1153), "Z");
        drv::Click(d, IDCANCEL);
    });
    EXPECT_EQ(afterShift, "Shift");
    EXPECT_EQ(afterRepeat, "Shift");
    EXPECT_EQ(afterCtrlA, "Z");
}

TEST(KeyName, FormsOfKeysAndPadButtons) {
    struct Case {
        SKeyRecord key;
        const char* text;
    };
    // Modifiers are written in the order Ctrl, Shift, Alt, but a modifier key on its own ignores
    // the flags. From 0x0100 up the high byte is the pad and the low byte the input, with buttons
    // starting at 32: 0x0325 is pad 3, input 37, Button 6. Pads go up to 32, so 0x2100 is no
    // device. Codes without a name are printed in hex as [@..].
    const Case cases[] = {
        {{kNoKey, 0, 0, 0}, "<未設定>"},
        {{'7', 0, 0, 0}, "7"},
        {{'A', 1, 1, 0}, "Ctrl+Shift+A"},
        {{VK_RETURN, 1, 1, 1}, "Ctrl+Shift+Alt+Enter"},
        {{VK_SHIFT, 1, 0, 0}, "Shift"},
        {{0x11, 0, 1, 1}, "Ctrl"},
        {{0x07, 0, 0, 0}, "[@07]"},
        {{0x14, 0, 0, 0}, "[@14]"},  // no row for the caps lock
        {{0x0C, 0, 0, 0}, "Clear"},
        {{0x1C, 0, 0, 0}, "Convert"},
        {{0x1D, 0, 0, 0}, "NonConvert"},
        {{0x25, 0, 0, 0}, "Left"},
        {{0x26, 0, 0, 0}, "Up"},
        {{0x27, 0, 0, 0}, "Right"},
        {{0x28, 0, 0, 0}, "Down"},
        {{0x2F, 0, 0, 0}, "Help"},
        {{0x5D, 0, 0, 0}, "Apps"},
        {{0x60, 0, 0, 0}, "NumPad 0"},
        {{0x69, 0, 0, 0}, "NumPad 9"},
        {{0x6F, 0, 0, 0}, "NumPad /"},
        {{0x7C, 0, 0, 0}, "F13"},
        {{0x87, 0, 0, 0}, "F24"},
        {{0x88, 0, 0, 0}, "[@88]"},
        {{0x90, 0, 0, 0}, "NumLock"},
        {{0x91, 0, 0, 0}, "ScrollLock"},
        {{0xDC, 0, 0, 0}, "\\"},
        {{0xE2, 0, 0, 0}, "BackSlash"},
        {{0x0100, 0, 0, 0}, "GamePad 1 - X(+)"},
        {{0x0101, 0, 0, 0}, "GamePad 1 - X(-)"},
        {{0x010D, 0, 0, 0}, "GamePad 1 - Slider2(+)"},
        {{0x010E, 0, 0, 0}, "GamePad 1 - Slider1(-)"},
        {{0x010F, 0, 0, 0}, "GamePad 1 - Slider2(-)"},
        {{0x0210, 0, 0, 0}, "GamePad 2 - Pov1 Up"},
        {{0x0217, 0, 0, 0}, "GamePad 2 - Pov4 Right"},
        {{0x0218, 0, 0, 0}, "GamePad 2 - Pov1 Down"},
        {{0x021F, 0, 0, 0}, "GamePad 2 - Pov4 Left"},
        {{0x0100 | 32, 0, 0, 0}, "GamePad 1 - Button 1"},
        {{0x0325, 1, 1, 1}, "GamePad 3 - Button 6"},  // pads take no modifiers
        {{0x2000 | 63, 0, 0, 0}, "GamePad 32 - Button 32"},
        {{0x0140, 0, 0, 0}, "GamePad 1 - [@40]"},
        {{0x2100, 0, 0, 0}, "no device"},
        {{0x2800, 0, 0, 0}, "no device"},
    };
    for (const Case& c : cases) {
        char text[64];
        ASSERT_TRUE(KeyName_Format(text, sizeof text, &c.key));
        EXPECT_STREQ(text, c.text) << std::hex << c.key.code;
    }
    // Every row of the key table has a name: of the codes that are not digits or letters, 77.
    int named = 0;
    for (DWORD code = 0; code < 0x100; ++code) {
        // Digits and letters are named by their own character and need no row in the table, so
        // these 36 codes are left out of the count.
        if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) continue;
        const SKeyRecord key{code, 0, 0, 0};
        char text[64];
        KeyName_Format(text, sizeof text, &key);
        // A result starting with "[@" is the fallback for an unnamed code. Adding or removing a
        // table row changes the expected total.
        named += std::strncmp(text, "[@", 2) != 0;
    }
    EXPECT_EQ(named, 77);
    char small[4];
    const SKeyRecord enter{VK_RETURN, 0, 0, 0};
    // A short buffer is not an error: the name is cut to what fits, three characters and the
    // terminator, and the call still succeeds.
    EXPECT_TRUE(KeyName_Format(small, sizeof small, &enter));
    EXPECT_STREQ(small, "Ent");
}

}  // namespace
