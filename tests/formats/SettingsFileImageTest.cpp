// The settings file "tq5830-Sys.bin" by hand, for two characters: the "SYSM" header, the body of
// version 1 in file order (which is not the record's order) and the "KyAI" key block with two
// entries. Defaults where the record's table gives them, a few fields set apart so that a field
// read or written in the wrong place shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include "Common/SystemOption/GameSystemInf.h"
#include "Common/SystemOption/KeyAssignInfo.h"
#include "Common/SystemOption/SystemFile.h"
#include "Lib/app/TraceLog.h"
#include "tests/Common/SaveControl/FileBytes.h"
#include "tests/formats/ByteImage.h"

namespace {

fmt::Image SettingsImage() {
    fmt::Image f;
    f.Tag("QOMB").Raw(std::string("tq5830")).Tag("SYSM").U32(1).Crc();  // header, version 1
    f.U32(1024).U32(768).U32(60);                        //  1-3 Width, Height, RefreshRate
    f.U32(0x11223344).U16(0x5566).U16(0x7788);           //  4   DeviceIdentifier
    for (std::uint8_t b = 1; b <= 8; ++b) f.U8(b);
    f.U32(1).U32(22).U32(21).U32(1);                     //  5-8 DeviceType, ScreenFormat, TextureFormat, TextureFilter
    f.U8(1).U8(0).U8(1).U8(1).U8(0);                     //  9-13 HardwareTnL, VSync, PixelShader, VertexShader, MipMap
    f.U32(30).U32(static_cast<std::uint32_t>(-20));      // 14-15 WindowX, WindowY
    f.U8(0).U8(1).U8(1);                                 // 16-18 CursorStyle, Windowed, Reserved1
    f.U16(60);                                           // 19 WindowOpacity
    f.U32(1).U32(1).U32(0xFFFFFFFF).U32(0xFFFFFEFF);     // 20-23 Effects, HeavyEffects, UiFlags, ConfirmFlags (bit 8 off)
    f.U8(7).U8(1);                                       // 24-25 Group12Bits, Group12Mask
    f.U32(15);                                           // 26 SoundSwitches
    for (std::uint32_t v : {10u, 20u, 30u, 40u, 50u}) f.U32(v);  // 27 Volumes
    f.U32(0xFFFFFFFD);                                   // 28 VoiceOnBits: character 1 off
    f.U16(255).U16(100);                                 // 29 VoiceVolumes
    f.U32(1000);                                         // 30 VoiceFadeTime
    f.U8(0).U8(1);                                       // 31-32 WaitFadeBeforeVoice, VoiceBleep
    f.U8(6).U8(1).U8(1).U8(0);                           // 33-36 GlyphFormat, TextDecoration, CharacterColorEnabled, SkipTextSimplified
    f.U32(77).U32(2000).U32(80);                         // 37-39 TextSpeed, PageWaitBase, PageWaitPerChar
    f.U8(1).U8(1).U8(1).U8(1).U8(0);                     // 40-44 choice and click cancels, SkipUnreadAllowed
    f.U32(0xFF111111).U32(0x00123456);                   // 45 CharacterColors: 0 without, 1 with its own
    f.U32(0xFFFFFFFF).U32(0).U32(12);                    // 46-48 LastSettingsPage, SavePage, LastSaveSlot
    f.U8(1).U8(1).U8(0).U8(0);                           // 49-52 SaveMemo, Reserved2, PopupMenuPos, Reserved3
    f.U32(500);                                          // 53 Reserved4
    f.U8(1).U8(1).U8(1).U8(1);                           // 54-57 wheel
    f.U32(5000);                                         // 58 CursorHide
    f.U8(1).U8(0).U8(0).U8(0).U8(0).U8(0).U8(1).U8(0);   // 59-66 PauseWhenInactive .. GamePad, BootDialog
    f.U8(1).U8(0).U8(0).U8(0).U8(1).U8(0).U8(0).U8(0);   // 67-74 CgVoiceAutoPlay .. ChapterOverwriteAuto
    f.U32(1);                                            // 75 OptionalWait
    for (std::uint8_t b : {1, 0, 0, 1, 1, 1, 0}) f.U8(b);  // 76-82 Group15Options
    for (std::uint8_t b : {1, 1, 1, 0}) f.U8(b);         // 83-86 Group16Options
    f.U8(2);                                             // 87 Group16Choice
    f.Crc();                                             // body CRC
    f.Tag("KyAI").U32(2).Crc();                          // key block: tag, entries
    f.Tag("As@:").U32(0x80).U32(0x0D).U8(0).U8(0).U8(0).Crc();   // confirm: Enter
    f.Tag("As@:").U32(0x100).U32(0x121).U8(0).U8(1).U8(0).Crc(); // cancel: Shift + pad 1 control 0x21
    return f;
}

class SettingsFileImage : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestLog();
        SettingsDefaults().desktopWidth = 1280;
        SettingsDefaults().desktopHeight = 1024;
        SettingsDefaults().desktopRefreshRate = 75;
        SettingsDefaults().characterCount = 2;
        SettingsDefaults().colours = {0x111111, 0x222222};
        path_ = std::filesystem::temp_directory_path() / ("tq-sys-image-" + std::to_string(getpid()) + ".bin");
    }
    void TearDown() override { std::filesystem::remove(path_); }
    HANDLE Open(bool write) {
        return CreateFileA(path_.c_str(), write ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                           write ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
    }
    std::filesystem::path path_;
};

TEST_F(SettingsFileImage, TheReaderReadsEveryFieldAndTheWriterWritesTheSameBytes) {
    const fmt::Image image = SettingsImage();
    ASSERT_EQ(image.Size(), 20u + 191 + 4 + 4 + 8 + 2 + 2 + 2 * 21);
    fmt::WriteFile(path_, image.Data());
    CGameSystemInf read;
    ASSERT_EQ(read.AllocCharacterTables(), S_OK);
    CKeyAssignInfo keys;
    HANDLE file = Open(false);
    DWORD size = 0;
    ASSERT_EQ(SystemFile_Read(file, &read, &keys, &size), S_OK);
    CloseHandle(file);
    EXPECT_EQ(size, image.Size());
    const SGameSystemRecord& r = read.Record();
    EXPECT_EQ(r.Boot.Width, 1024u);
    EXPECT_EQ(r.Boot.DeviceIdentifier.Data3, 0x7788);
    EXPECT_EQ(r.Boot.DeviceIdentifier.Data4[7], 8);
    EXPECT_EQ(r.Boot.ScreenFormat, 22u);
    EXPECT_EQ(r.WindowY, -20);
    EXPECT_EQ(r.ConfirmFlags, 0xFFFFFEFFu);
    EXPECT_EQ(r.Group12Bits, 7);
    EXPECT_EQ(r.Volumes[4], 50);
    EXPECT_FALSE(read.IsCharacterVoiceOn(1));
    EXPECT_TRUE(read.IsCharacterVoiceOn(0));
    EXPECT_EQ(read.GetCharacterVoiceVolume(1), 100);
    EXPECT_EQ(r.TextSpeed, 77u);
    EXPECT_EQ(read.GetCharacterColor(0, false), 0xFFFFFFFFu);
    EXPECT_EQ(read.GetCharacterColor(1, false), 0x123456u);
    EXPECT_EQ(r.LastSaveSlot, 12);
    EXPECT_EQ(r.OptionalWait, 1u);
    EXPECT_EQ(r.Group15Options[3], 1);
    EXPECT_EQ(r.Group16Choice, 2);
    ASSERT_EQ(keys.Count(), 2u);
    EXPECT_EQ(keys.Entries()[1].command, 0x100u);
    EXPECT_EQ(keys.Entries()[1].key.code, 0x121u);
    EXPECT_EQ(keys.Entries()[1].key.shift, 1);

    CGameSystemInf s;
    ASSERT_EQ(s.AllocCharacterTables(), S_OK);
    ResetToDefaults(&s);
    SGameSystemRecord& w = s.Record();
    w.Boot.Width = 1024;
    w.Boot.Height = 768;
    w.Boot.RefreshRate = 60;
    w.Boot.DeviceIdentifier = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    w.Boot.ScreenFormat = 22;
    s.SetWindowPos(30, -20);
    s.SetConfirm(8, false);
    for (DWORD i = 0; i < 5; ++i) s.SetVolume(i, static_cast<LONG>(10 * (i + 1)));
    s.SetCharacterVoiceOn(1, false);
    s.SetCharacterVoiceVolume(1, 100);
    s.SetTextSpeed(77);
    s.SetCharacterColor(1, 0x123456);
    s.SetCharacterColorOn(1, true);
    s.SetLastSaveSlot(12);
    s.SetGroup16Choice(2);
    CKeyAssignInfo k;
    const SKeyRecord enter{0x0D, 0, 0, 0}, shiftPad{0x121, 1, 0, 0};
    ASSERT_NE(k.Add(0x100, &shiftPad), nullptr);
    ASSERT_NE(k.Add(0x80, &enter), nullptr);
    file = Open(true);
    ASSERT_EQ(SystemFile_Write(file, &s, &k, nullptr), S_OK);
    CloseHandle(file);
    const fmt::Bytes written = fmt::ReadFile(path_);
    EXPECT_EQ(written, image.Data()) << fmt::FirstDifference(written, image.Data());
}

}  // namespace
