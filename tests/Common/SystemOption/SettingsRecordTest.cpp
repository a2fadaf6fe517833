/*
 * Exercises the settings record and the key assignment in memory, without any file. The fixture
 * resets a record built from shared defaults, and the tests then push values at the edges of its
 * setters, character tables and copying. Key tables are built locally to check which entries are
 * refused, how they are sorted, and which command bits the input object reports once an assignment
 * is applied to it. The last test stands outside the fixture: it sets up its own defaults and
 * compares the record's raw fields with a table of expected values.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/Common/SaveControl/FileBytes.h"

#include "Common/SystemOption/GameSystemInf.h"
#include "Common/SystemOption/KeyAssignInfo.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

namespace {

// Five characters but only four colours, so that character 4 has table entries without a listed
// colour while character 5 lies outside the tables altogether.
class SettingsRecord : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestLog();
        // The defaults are shared by the whole program and read by the two calls below, so they
        // are filled in first.
        SettingsDefaults().characterCount = 5;
        SettingsDefaults().colours = {0x111111, 0x222222, 0x333333, 0x444444};
        ASSERT_EQ(r.AllocCharacterTables(), S_OK);
        ResetToDefaults(&r);
    }
    CGameSystemInf r;
};

TEST_F(SettingsRecord, ConfirmationNumbers) {
    // Switches off the whole range SetConfirm accepts. Of the higher numbers, 20 still reads as on
    // while 18, 19 and 21 read as off, and 18 cannot be set at all.
    for (DWORD n = 0; n < 18; ++n) r.SetConfirm(n, false);
    const struct {
        DWORD n;
        bool on;
    } cases[] = {{0, false}, {17, false}, {18, false}, {19, false}, {20, true}, {21, false}};
    for (const auto& c : cases) EXPECT_EQ(r.IsConfirmOn(c.n), c.on) << c.n;
    EXPECT_FALSE(r.SetConfirm(18, true));
}

TEST_F(SettingsRecord, ClampedAndMaskedSetters) {
    // A volume written under number 7 is read back under number 2, and both ends of the range are
    // held: 300 becomes 255 and -4 becomes 0.
    r.SetVolume(7, 300);
    EXPECT_EQ(r.GetVolume(2), 255);
    r.SetVolume(0, -4);
    EXPECT_EQ(r.GetVolume(0), 0);
    r.SetEffectsEnabled(2);
    // The flag chooses between the effective and the stored value: a stored 2 counts as off, yet
    // is still there when asked for with true.
    EXPECT_EQ(r.GetEffectsEnabled(false), 0u);
    EXPECT_EQ(r.GetEffectsEnabled(true), 2u);
    // While hiding is off the effective delay is 0xFFFFFFFF, though the stored 5000 is kept for
    // when it is switched on.
    EXPECT_EQ(r.GetCursorHideDelay(false), 0xFFFFFFFFu);
    EXPECT_EQ(r.GetCursorHideDelay(true), 5000u);
    r.SetCursorAutoHideOn(true);
    // Too short a delay is raised to 1000, and changing it must leave the auto-hide switch on.
    r.SetCursorHideDelay(50);
    EXPECT_EQ(r.GetCursorHideDelay(false), 1000u);
    EXPECT_TRUE(r.IsCursorAutoHideOn());
    // After the reset these two fields already hold 6 and 0, so the checks show that an invalid
    // value is not kept, whether it is ignored or replaced.
    r.SetGlyphFormat(0);
    EXPECT_EQ(r.GetGlyphFormat(), 6);
    r.SetGroup16Choice(3);
    EXPECT_EQ(r.GetGroup16Choice(), 0);
    // Here the value is pulled to the nearest limit, 500 from below and 10 from above, while the
    // cursor style and hidden choice after them answer an invalid value with false.
    r.SetVoiceFadeTime(100);
    EXPECT_EQ(r.GetVoiceFadeTime(), 500u);
    r.SetWheelSensitivity(40);
    EXPECT_EQ(r.GetWheelSensitivity(), 10);
    EXPECT_FALSE(r.SetCursorStyle(2));
    EXPECT_FALSE(r.SetHiddenChoice(4));
    r.SetWindowOpacity(1000);
    EXPECT_EQ(r.GetWindowOpacity(), 255);
}

TEST_F(SettingsRecord, CharacterTablesAfterReset) {
    // `forced` is the answer when the own-colour switch is passed over. Character 0 gives
    // 0xFFFFFFFF, meaning no own colour, but 0x111111 when forced; character 5 has no entry, so
    // both answers are 0xFFFFFFFF. White is 0xFFFFFF and must not be confused with that value.
    const struct {
        DWORD i;
        DWORD colour;
        DWORD forced;
    } cases[] = {{0, 0xFFFFFFFFu, 0x111111}, {2, 0xFFFFFFFFu, 0x333333}, {3, 0x444444, 0x444444},
                 {4, 0xFFFFFF, 0xFFFFFF},  // beyond the character table: white, own colour on
                 {5, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        EXPECT_EQ(r.GetCharacterColor(c.i, false), c.colour) << c.i;
        EXPECT_EQ(r.GetCharacterColor(c.i, true), c.forced) << c.i;
    }
    EXPECT_TRUE(r.IsCharacterVoiceOn(4));
    EXPECT_EQ(r.GetCharacterVoiceVolume(4), 255);
    // Reading past the tables gives 0 rather than the default 255.
    EXPECT_EQ(r.GetCharacterVoiceVolume(5), 0);
    // Unlike SetVolume, which clamps, this setter refuses 256 outright, as it does a character
    // outside the tables.
    EXPECT_FALSE(r.SetCharacterVoiceVolume(1, 256));
    EXPECT_FALSE(r.SetCharacterVoiceVolume(9, 1));
}

TEST_F(SettingsRecord, CopyFromCopiesRecordAndTables) {
    // Never given AllocCharacterTables here, so the volume read back below shows that CopyFrom
    // supplies the tables too.
    CGameSystemInf copy;
    r.SetCharacterVoiceVolume(3, 17);
    r.SetTextSpeed(9);
    ASSERT_TRUE(copy.CopyFrom(&r));
    EXPECT_EQ(copy.GetCharacterVoiceVolume(3), 17);
    EXPECT_EQ(copy.GetTextSpeed(), 9u);
    EXPECT_FALSE(copy.CopyFrom(nullptr));
    // Handing the record its own boot block is refused.
    EXPECT_FALSE(r.SetBootConfig(r.GetBootConfig()));
}

TEST_F(SettingsRecord, KeyAssignmentRefusals) {
    CKeyAssignInfo k;
    ASSERT_TRUE(ResetKeyAssignment(&k));
    EXPECT_EQ(k.Count(), 35u);
    SKeyRecord enter;
    enter.code = 0x0D;
    // A fresh key record carries the no-key code, which stands for a command that has no key.
    SKeyRecord none;
    EXPECT_EQ(k.Add(0x100, &enter), nullptr) << "Enter already confirms";
    EXPECT_EQ(k.Add(0x80, &none), nullptr) << "no-key entry for a command with keys";
    EXPECT_EQ(k.Add(kNoKey, &enter), nullptr);
    // Accepted, as this command has no key yet; the same entry was refused above for 0x80, which
    // has some.
    EXPECT_NE(k.Add(0x400000, &none), nullptr);
    // The refused attempt to give Enter to 0x100 must not have moved it.
    EXPECT_EQ(k.CommandOfKey(&enter), 0x80u);
    int found = 0;
    // FindNext takes no argument and goes on from the last FindFirst, so the search position lives
    // in the table and two searches cannot be interleaved on it.
    for (const SKeyAssignEntry* e = k.FindFirst(0x200); e; e = k.FindNext()) ++found;
    EXPECT_EQ(found, 3);
    // Refused even though the table now holds a no-key entry, the one added for 0x400000.
    EXPECT_FALSE(k.RemoveKey(&none));
    EXPECT_TRUE(k.RemoveKey(&enter));
    // Takes out all the entries of the command, which is why the repeat finds nothing and returns
    // false.
    EXPECT_TRUE(k.RemoveCommand(0x8));
    EXPECT_FALSE(k.RemoveCommand(0x8));
}

// Commands and key codes compare as signed 32-bit values: a command with the top bit and the
// no-key code sort first.
TEST_F(SettingsRecord, KeyAssignmentOrderIsSigned) {
    CKeyAssignInfo k;
    SKeyRecord none, a, pad, aCtrl;
    a.code = 'A';
    pad.code = 0x0120;
    aCtrl.code = 'B';
    aCtrl.ctrl = 1;
    // Differs from aCtrl only in Ctrl, so the two can be told apart only by the last sorting step.
    SKeyRecord b = aCtrl;
    b.ctrl = 0;
    // Added out of order on purpose: 0x120 goes in before 'A' (0x41), and 0x80000000, which is the
    // lowest signed value, after 0x10.
    ASSERT_NE(k.Add(0x10, &pad), nullptr);
    ASSERT_NE(k.Add(0x10, &a), nullptr);
    ASSERT_NE(k.Add(0x80000000u, &aCtrl), nullptr);
    ASSERT_NE(k.Add(0x80000000u, &b), nullptr);
    ASSERT_NE(k.Add(0x20, &none), nullptr);
    const std::vector<std::pair<DWORD, DWORD>> expected = {
        {0x80000000u, 'B'}, {0x80000000u, 'B'}, {0x10, 'A'}, {0x10, 0x0120}, {0x20, kNoKey}};
    ASSERT_EQ(k.Entries().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(k.Entries()[i].command, expected[i].first) << i;
        EXPECT_EQ(k.Entries()[i].key.code, expected[i].second) << i;
    }
    // The list above cannot tell the two 'B' entries apart. Without Ctrl the modifiers weigh 0 and
    // with it 4, so the one added later comes first.
    EXPECT_EQ(k.Entries()[0].key.ctrl, 0) << "then by Ctrl x 4 + Shift x 2 + Alt";
    EXPECT_EQ(k.Entries()[1].key.ctrl, 1);
}

TEST_F(SettingsRecord, AppliedAssignmentDrivesTheInputAndKeepsTheMouseButtons) {
    CKeyAssignInfo k;
    ResetKeyAssignment(&k);
    SKeyRecord leftAsKey;
    leftAsKey.code = 0x01;  // tries to take the left button for another command
    k.Add(0x400000, &leftAsKey);
    CInputPlus input;
    ASSERT_TRUE(ApplyKeyAssignment(&input, &k));
    EXPECT_FALSE(ApplyKeyAssignment(nullptr, &k));
    // The whole word is compared, so a stray extra bit fails as well. The left button reports 0x1
    // | 0x400000 = 0x400001: it gains the added command and keeps its own. Key 0x46 has no
    // assignment and gives 0.
    const struct {
        BYTE key;
        DWORD bits;
    } cases[] = {{0x0D, 0x80}, {0x1B, 0x100}, {0x44, 0x8000}, {0x01, 0x1 | 0x400000}, {0x02, 0x2}, {0x04, 0x4},
                 {0x46, 0}};
    const BYTE pad[64] = {};
    for (const auto& c : cases) {
        // Cleared for each case, so that one key at a time is down; the high bit 0x80 marks it as
        // pressed.
        BYTE keys[256] = {};
        keys[c.key] = 0x80;
        EXPECT_EQ(input.MapPressedWord(keys, pad), c.bits) << std::hex << int(c.key);
    }
    // No key is down here, so the confirm bit can come only from the pad.
    BYTE keys[256] = {};
    BYTE padDown[64] = {};
    padDown[0x20] = 0x80;
    EXPECT_EQ(input.MapPressedWord(keys, padDown), 0x80u) << "pad button 0x20 confirms";
}

}  // namespace

namespace {

// The defaults table of the record, field by field, as the settings documentation gives it.
TEST(SettingsDefaultsTable, EveryFieldTakesItsDocumentedDefault) {
    StartTestLog();
    // Set before the reset, which copies them into the boot block; Width, Height and RefreshRate
    // below must show these same numbers.
    SettingsDefaults().desktopWidth = 1280;
    SettingsDefaults().desktopHeight = 1024;
    SettingsDefaults().desktopRefreshRate = 75;
    SettingsDefaults().characterCount = 40;
    SettingsDefaults().colours = {0x111111, 0x222222, 0x333333, 0x444444};
    // Set here so that the volumes checked below do not depend on what an earlier test left in the
    // shared defaults.
    for (LONG& v : SettingsDefaults().volumes) v = 153;
    CGameSystemInf s;
    ASSERT_EQ(s.AllocCharacterTables(), S_OK);
    ResetToDefaults(&s);
    // The raw fields are read, not the getters, since a getter may give an effective value
    // instead: CursorHide holds 5000 while its getter can answer 0xFFFFFFFF.
    const SGameSystemRecord& r = s.Record();
    const struct {
        const char* field;
        // Wide enough for both signs: a signed -1, as in LastSettingsPage, and an unsigned
        // 0xFFFFFFFF, as in UiFlags, stay different numbers.
        long long actual, expected;
    } fields[] = {
        {"Width", r.Boot.Width, 1280},
        {"Height", r.Boot.Height, 1024},
        {"RefreshRate", r.Boot.RefreshRate, 75},
        {"DeviceIdentifier.Data1", r.Boot.DeviceIdentifier.Data1, 0},
        {"DeviceType", r.Boot.DeviceType, 1},
        {"ScreenFormat", r.Boot.ScreenFormat, 0},
        {"TextureFormat", r.Boot.TextureFormat, 21},
        {"TextureFilter", r.Boot.TextureFilter, 1},
        {"HardwareTnL", r.Boot.HardwareTnL, 1},
        {"VSync", r.Boot.VSync, 0},
        {"PixelShader", r.Boot.PixelShader, 1},
        {"VertexShader", r.Boot.VertexShader, 1},
        {"MipMap", r.Boot.MipMap, 0},
        {"WindowX", r.WindowX, 0},
        {"WindowY", r.WindowY, 0},
        {"CursorStyle", r.CursorStyle, 0},
        {"Windowed", r.Windowed, 1},
        {"Reserved1", r.Reserved1, 1},
        {"WindowOpacity", r.WindowOpacity, 60},
        {"EffectsEnabled", r.EffectsEnabled, 1},
        {"HeavyEffectsEnabled", r.HeavyEffectsEnabled, 1},
        {"UiFlags", r.UiFlags, 0xFFFFFFFF},
        {"ConfirmFlags", r.ConfirmFlags, 0xFFFFFFFF},
        {"SoundSwitches", r.SoundSwitches, 15},
        {"Volumes[0]", r.Volumes[0], 153},
        {"Volumes[4]", r.Volumes[4], 153},
        {"VoiceFadeTime", r.VoiceFadeTime, 1000},
        {"WaitFadeBeforeVoice", r.WaitFadeBeforeVoice, 0},
        {"VoiceBleep", r.VoiceBleep, 1},
        {"TextSpeed", r.TextSpeed, 50},
        {"PageWaitBase", r.PageWaitBase, 2000},
        {"PageWaitPerChar", r.PageWaitPerChar, 80},
        {"GlyphFormat", r.GlyphFormat, 6},
        {"TextDecoration", r.TextDecoration, 1},
        {"CharacterColorEnabled", r.CharacterColorEnabled, 1},
        {"SkipTextSimplified", r.SkipTextSimplified, 0},
        {"ChoiceCancelsSkip", r.ChoiceCancelsSkip, 1},
        {"ChoiceCancelsAuto", r.ChoiceCancelsAuto, 1},
        {"ClickCancelsSkip", r.ClickCancelsSkip, 1},
        {"ClickCancelsAuto", r.ClickCancelsAuto, 1},
        {"SkipUnreadAllowed", r.SkipUnreadAllowed, 0},
        {"Group12Bits", r.Group12Bits, 7},
        {"Group12Mask", r.Group12Mask, 1},
        {"LastSettingsPage", r.LastSettingsPage, -1},
        {"SavePage", r.SavePage, 0},
        {"LastSaveSlot", r.LastSaveSlot, -1},
        {"SaveMemo", r.SaveMemo, 1},
        {"Reserved2", r.Reserved2, 1},
        {"PopupMenuPos", r.PopupMenuPos, 0},
        {"Reserved3", r.Reserved3, 0},
        {"Reserved4", r.Reserved4, 500},
        {"WheelSensitivity", r.WheelSensitivity, 1},
        {"WheelOpensBacklog", r.WheelOpensBacklog, 1},
        {"WheelClosesBacklog", r.WheelClosesBacklog, 1},
        {"WheelAdvancesText", r.WheelAdvancesText, 1},
        {"CursorHide", r.CursorHide, 5000},
        {"PauseWhenInactive", r.PauseWhenInactive, 1},
        {"DefaultFocus", r.DefaultFocus, 0},
        {"Reserved5", r.Reserved5, 0},
        {"KeepDisplayOn", r.KeepDisplayOn, 0},
        {"DenyStandby", r.DenyStandby, 0},
        {"HiddenOptionA", r.HiddenOptionA, 0},
        {"GamePad", r.GamePad, 1},
        {"BootDialog", r.BootDialog, 0},
        {"OptionalWait", r.OptionalWait, 1},
        {"CgVoiceAutoPlay", r.CgVoiceAutoPlay, 1},
        {"VoiceExportFolderChoice", r.VoiceExportFolderChoice, 0},
        {"KeepVoiceOnAdvance", r.KeepVoiceOnAdvance, 0},
        {"HiddenChoice", r.HiddenChoice, 0},
        {"SaveThumbnail", r.SaveThumbnail, 1},
        {"HiddenOptionB", r.HiddenOptionB, 0},
        {"TrayState", r.TrayState, 0},
        {"ChapterOverwriteAuto", r.ChapterOverwriteAuto, 0},
        {"Group16Choice", r.Group16Choice, 0},
    };
    for (const auto& f : fields) EXPECT_EQ(f.actual, f.expected) << f.field;
    // An array does not fit the table's single number, so this part of the identifier and the two
    // option groups are compared element by element.
    for (BYTE b : r.Boot.DeviceIdentifier.Data4) EXPECT_EQ(b, 0);
    const BYTE group15[7] = {1, 0, 0, 1, 1, 1, 0};
    const BYTE group16[4] = {1, 1, 1, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(r.Group15Options[i], group15[i]) << "Group15Options " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.Group16Options[i], group16[i]) << "Group16Options " << i;
    // The tables: every voice on (bits past the count too), volume 255, the character table's
    // colours with characters 0..2 starting without their own colour.
    for (DWORD i = 0; i < 40; ++i) {
        EXPECT_TRUE(s.IsCharacterVoiceOn(i)) << i;
        EXPECT_EQ(s.GetCharacterVoiceVolume(i), 255) << i;
    }
    // Passing true gets past the switch and shows that the listed colour is stored even though the
    // character starts without using it.
    EXPECT_EQ(s.GetCharacterColor(0, true), 0x111111u);
    EXPECT_EQ(s.GetCharacterColor(2, false), 0xFFFFFFFFu) << "characters 0..2 start without an own colour";
    EXPECT_EQ(s.GetCharacterColor(3, false), 0x444444u);
    EXPECT_EQ(s.GetCharacterColor(4, false), 0xFFFFFFu) << "beyond the character table: white";
    s.FreeCharacterTables();
}

}  // namespace
