/*
 * Exercises background music, effects and voices end to end, from request through the live manager
 * to mixed samples, along with saved state, start-up and the Windows mixer wrapper. The fixture
 * encodes the archives once per suite and rebuilds settings, device, manager and stack around each
 * of its tests, because these are globals that would otherwise leak from one test into the next.
 * Two clocks have to be moved by hand: tqds::RenderVirtual advances the audio output, while Frame
 * advances the tasks that run fades and remove finished objects. A test that needs playback to end
 * and be noticed must therefore move both.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>

#include "Common/Initial/AppIdentity.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SoundControl/VoiceFade.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFrameHost.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/MixerHandy.h"
#include "Platform/mmsystem/MixerModel.h"
#include "tests/Lib/dx/SoundFixture.h"

using namespace AdvSound;
using namespace soundtest;

namespace {

class CHost final : public CNullTaskFrameHost {
public:
    bool HasDevice() override { return true; }
};

// Filled by CollectMessage once a test installs it on an object; SetUp empties it, so message
// counts start at zero.
std::vector<std::string> g_messages;
void CollectMessage(const char* text, DWORD) { g_messages.push_back(text); }

// A live manager on a task controller of its own, the data and voice folders with the sample
// archives, virtual-time output and settings with known volumes.
class SoundControl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitLog();
        CTempFolder& f = Folder();
        // The two lengths tell contents apart after decoding: 0.3 s at 22050 Hz is 6615 mono
        // samples, or 13230 bytes at 16 bits, against 0.05 s for the rest.
        const std::vector<std::uint8_t> blip = EncodeOggVorbis(Sine(22050, 0.05).samples, 1, 22050);
        const std::vector<std::uint8_t> marked = EncodeOggVorbis(Sine(22050, 0.3).samples, 1, 22050);
        // Writes count contents, with b at markedIndex and a elsewhere; -1 matches no index, so
        // that archive holds nothing but a.
        auto pack = [](const std::string& path, int count, int markedIndex, const std::vector<std::uint8_t>& a,
                       const std::vector<std::uint8_t>& b) {
            CSoundArchiveWriter w;
            for (int i = 0; i < count; ++i) w.Add(i == markedIndex ? b : a);
            std::string error;
            w.Write(path, &error);
        };
        // The marked positions are the ones the mapping test asks for: effect 300 has index 299 =
        // 1 * 256 + 43, voice 256 has index 255 = 0 * 256 + 255.
        pack(f.Host("K0001.bin"), 44, 43, blip, marked);
        pack(f.Host("BV0000"), 256, 255, blip, marked);
        pack(f.Host("k0000.bin"), 12, -1, blip, blip);
        // Channel 1 plays the 2.5 s tone of amplitude 16000 and channel 2 the 0.2 s tone; several
        // tests depend on these lengths and on that amplitude.
        WriteArchive(f.Host("BM0000.bin"), {Sine(22050, 2.5, 441, 16000), Sine(22050, 0.2)});
        WriteArchive(f.Host("silent.bin"), {Sine(22050, 0.1, 441, 0)});
    }
    static CTempFolder& Folder() {
        // Created on the first call and kept until the process ends, so the costly encoding is
        // done once and the tests share the files.
        static CTempFolder folder;
        return folder;
    }

    void SetUp() override {
        SetMainThread();
        // The global is pointed at a member of the fixture, so the old pointer is kept for
        // TearDown to put back before that member dies.
        previous_ = g_TaskController;
        g_TaskController = &controller_;
        controller_.Initialize(&host_);
        SetTaskProc(controller_.GetRoot(), EmptyTaskStep, nullptr);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", Folder().Win().c_str());
        SetVoiceFolder(Folder().Win().c_str());
        // Characters 0 to 7 exist in these tests; 4000 later serves as one beyond the table. The
        // count is set before the tables are allocated.
        SettingsDefaults().characterCount = 8;
        ASSERT_EQ(g_GameSystemInf.AllocCharacterTables(), S_OK);
        ResetToDefaults(&g_GameSystemInf);
        // Full volumes everywhere let a test lower a single factor and compute the resulting
        // attenuation by hand.
        for (DWORD i = 0; i < 5; ++i) g_GameSystemInf.SetVolume(i, 255);
        for (DWORD c = 0; c < 8; ++c) g_GameSystemInf.SetCharacterVoiceVolume(c, 255);
        // Virtual output is chosen before the device is created, so that the device opens on it
        // and time passes just as far as a test renders.
        tqds::SetVirtualOutput(true, true);
        ASSERT_TRUE(CreateDirectSound(nullptr));
        SetSoundReady(true);
        // The manager comes before the types and banks registered with it, and the stack last,
        // since it is bound to that manager.
        ASSERT_TRUE(SUCCEEDED(g_SoundManager.Init(&controller_, true)));
        ASSERT_TRUE(RegisterSoundTypes(&g_SoundManager));
        ASSERT_TRUE(RegisterSoundBanks(&g_SoundManager));
        ASSERT_TRUE(SUCCEEDED(g_SoundStack.Init(&g_SoundManager)));
        g_messages.clear();
    }
    // Undoes SetUp from the top down: snapshots and sound objects go while the device still
    // exists, and the task controller is swapped back last because the objects' tasks live on it.
    void TearDown() override {
        g_SoundStack.Clear();
        g_SoundManager.Clear();
        ReleaseStaticSe();
        ReleaseVoicePlaybackFade();
        SetSoundReady(false);
        ReleaseDirectSound();
        g_TaskController = previous_;
    }

    // Runs one task frame that believes ms milliseconds have passed. The audio output does not
    // move, so played samples need a separate RenderVirtual.
    void Frame(DWORD ms = 16) {
        SetScenarioFrameElapsed(ms);
        ASSERT_TRUE(controller_.Frame());
    }
    // An id holds the category in its top byte and the channel less one below it: effect channel
    // 300 becomes kSoundSe << 24 | 299, hence the name "SE-299". Yields null once the object has
    // been removed.
    CSndObject* Object(DWORD category, LONG channel) { return g_SoundManager.FindObject(category << 24 | (channel - 1)); }

    CHost host_;
    CTaskController controller_;
    CTaskController* previous_ = nullptr;
};

TEST_F(SoundControl, ChannelsMapToArchivesAndContents) {
    ASSERT_EQ(RequestSe(1, 300, false, 0, 256), S_OK);
    CSndObject* se = Object(kSoundSe, 300);
    ASSERT_TRUE(se);
    EXPECT_EQ(se->GetName(), "SE-299");
    EXPECT_EQ(se->GetDescription(), Folder().Win("K0001.bin") + "(1)");
    // Content 43 is the only one of 0.3 s.
    EXPECT_EQ(se->Player().m_dwBufferBytes, 2u * 6615);
    // Voice 256 is the last one of archive 0; index 256, one further, would already fall into the
    // next archive.
    ASSERT_EQ(RequestVoice(1, 256, 3, false, 0), S_OK);
    CSndObject* voice = Object(kSoundVoice, 256);
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->GetDescription(), Folder().Win("BV0000") + "(0)");
    EXPECT_EQ(voice->Player().m_dwBufferBytes, 2u * 6615);
    EXPECT_EQ(voice->GetCharacter(), 3);
    // Channel 0 is accepted as an address for the whole category, while a negative channel or an
    // unknown category is an argument error.
    EXPECT_EQ(RequestBgm(1, 0, false, 0, 256), S_OK);
    EXPECT_EQ(RequestBgm(1, -1, false, 0, 256), E_INVALIDARG);
    EXPECT_EQ(RequestSound(7, 1, 0, false, 0, 256, 0), E_INVALIDARG);
    // The result 1 is a success code that says nothing was done, so SUCCEEDED would not tell it
    // from S_OK.
    EXPECT_EQ(RequestBgm(2, 5, false, 0, 100), 1);  // no such channel
    EXPECT_FALSE(g_SoundManager.CreateObject(se->GetId(), 0, "again"));  // an id in use
    // With this flag an id in use hands back the existing object instead of null.
    EXPECT_EQ(g_SoundManager.CreateObject(se->GetId(), kCreateRenameExisting, "again"), se);
}

TEST_F(SoundControl, AFinishedOneShotDisappearsAndALoopStays) {
    ASSERT_EQ(RequestBgm(1, 2, false, 0, 256), S_OK);  // 0.2 s, once
    ASSERT_EQ(RequestBgm(1, 1, true, 0, 256), S_OK);   // 2.5 s, looping
    // State 2 is plain playback, 3 means a fade is running, and 0 means that the channel has no
    // object.
    EXPECT_EQ(GetSoundState(2, kSoundBgm), 2);
    // 441 frames are 10 ms at 44100 Hz, the same step as the task frame, so both clocks stay
    // level. Forty rounds give 0.4 s, twice the length of the one-shot, and bound the loop if it
    // never disappears.
    for (int i = 0; i < 40 && Object(kSoundBgm, 2); ++i) {
        tqds::RenderVirtual(441);
        Frame(10);
    }
    EXPECT_FALSE(Object(kSoundBgm, 2));
    EXPECT_EQ(GetSoundState(2, kSoundBgm), 0);
    EXPECT_TRUE(Object(kSoundBgm, 1));
    EXPECT_EQ(GetSoundState(1, kSoundBgm), 2);
}

TEST_F(SoundControl, FadeCurveAndItsEnd) {
    ASSERT_EQ(RequestBgm(1, 1, true, 1000, 256), S_OK);
    CSndObject* bgm = Object(kSoundBgm, 1);
    ASSERT_TRUE(bgm);
    // A fade-in starts from silence, whatever target volume was requested.
    EXPECT_EQ(bgm->GetVolume(), 0);
    EXPECT_EQ(GetSoundState(1, kSoundBgm), 3);
    Frame(0);  // the task's first move comes a frame after its registration
    Frame(500);
    // Half of the 1000 ms gives half of 256. The setting of 255 then scales it: 255 * 128 >> 8 =
    // 127, rounded down.
    EXPECT_EQ(bgm->GetVolume(), 128);
    EXPECT_EQ(bgm->GetAttenuation(), VolumeToAttenuation(255 * 128 >> 8));
    Frame(500);
    EXPECT_EQ(bgm->GetVolume(), 256);
    // Module 1 is the fade; it detaches itself on reaching the target, which also brings the state
    // back from 3 to 2.
    EXPECT_FALSE(bgm->FindModule(1));
    EXPECT_EQ(GetSoundState(1, kSoundBgm), 2);
    // A fade out with the stop bit stops it; the next frame ends it.
    ASSERT_EQ(RequestBgm(0, 0, false, 300, 256), S_OK);  // every BGM
    Frame(300);
    // The object is stopped but still present here, so the pointer is valid; after the next frame
    // it has been removed and bgm must not be used again.
    EXPECT_FALSE(bgm->IsPlaying());
    Frame(16);
    EXPECT_FALSE(Object(kSoundBgm, 1));
    // Attaching a fade without an object to carry it is refused as an argument error.
    EXPECT_EQ(AttachFadeModule(&g_SoundManager, nullptr, 100, 0, false), E_INVALIDARG);
}

TEST_F(SoundControl, MixedBgmHasTheVolumeOfItsSettings) {
    g_GameSystemInf.SetVolume(0, 128);
    ASSERT_EQ(RequestBgm(1, 1, true, 0, 256), S_OK);
    std::vector<short> out;
    tqds::RenderVirtual(22050, &out);
    // Attenuation is in hundredths of a decibel, so the linear gain is 10 to the power of
    // attenuation / 2000.
    const double gain = std::pow(10.0, VolumeToAttenuation(128) / 2000.0);
    // A sine has an RMS of its amplitude over the square root of 2. The window from 2205 to 19845
    // leaves out 50 ms at both ends, keeping the start of playback out of the measurement.
    EXPECT_NEAR(Rms(out, 0, 2205, 19845), 16000 / std::sqrt(2.0) * gain, 16000 * gain * 0.03);
    // The source is mono, so both output channels must carry the same level.
    EXPECT_NEAR(Rms(out, 1, 2205, 19845), Rms(out, 0, 2205, 19845), 1.0);
}

// The empty state and its chunk as bytes written by hand.
TEST_F(SoundControl, EmptyImageAndChunkBytes) {
    // Initialised without a task controller, this manager serves as a container for saved state
    // and plays nothing.
    CSndManager snapshot;
    ASSERT_EQ(snapshot.Init(nullptr, false), S_OK);
    // Two groups of ten bytes, both made of a four-letter tag, a 32-bit zero and a CRC stored high
    // byte first. The second group's number is the object count, read at offset 14 elsewhere.
    const BYTE image[20] = {'A', 'd', 'P', 'r', 0, 0, 0, 0, 0xEA, 0x4E, 'A', 'd', 'v', 'O', 0, 0, 0, 0, 0x7F, 0x33};
    // The CRCs: each group with its stored value runs to 0.
    EXPECT_EQ(Crc16Update(image, 10, nullptr), 0);
    EXPECT_EQ(Crc16Update(image + 10, 10, nullptr), 0);
    EXPECT_EQ(snapshot.Image(), std::vector<BYTE>(image, image + 20));
    std::vector<BYTE> live;
    // A live manager without objects must give the same bytes as the snapshot, so being live
    // leaves no trace in the image.
    ASSERT_EQ(g_SoundManager.BuildStateImage(&live), S_OK);
    EXPECT_EQ(live, snapshot.Image());
    const std::string path = Folder().Host("chunk.bin");
    HANDLE file = CreateFileA(Folder().Win("chunk.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_EQ(g_SoundManager.SaveChunk(file), S_OK);
    CloseHandle(file);
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> chunk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // 10 bytes of header, 20 of image and 2 of closing CRC. The header's 0x14 is the image length,
    // 20, low byte first.
    ASSERT_EQ(chunk.size(), 32u);
    EXPECT_EQ(std::memcmp(chunk.data(), "AdvM\x14\0\0\0", 8), 0);
    EXPECT_EQ(Crc16Update(chunk.data(), 10, nullptr), 0);
    EXPECT_EQ(std::vector<BYTE>(chunk.begin() + 10, chunk.begin() + 30), snapshot.Image());
    // The closing CRC is seeded with the CRC of the tag rather than starting afresh, so it also
    // ties the image to its chunk type. Running it over image and stored value, 22 bytes, ends at
    // 0.
    WORD crc = Crc16Update("AdvM", 4, nullptr);
    EXPECT_EQ(Crc16Update(chunk.data() + 10, 22, &crc), 0);
}

TEST_F(SoundControl, ImageKeepsLoopsWithTheirModulesAndDropsWhatStops) {
    ASSERT_EQ(RequestBgm(1, 1, true, 1000, 200), S_OK);  // looping, fading in: kept with its fade
    ASSERT_EQ(RequestBgm(1, 2, true, 0, 256), S_OK);
    ASSERT_EQ(RequestBgm(0, 2, false, 500, 256), 1);  // looping but fading out to stop: dropped
    ASSERT_EQ(RequestSe(1, 1, false, 0, 256), S_OK);     // one-shot: dropped
    std::vector<BYTE> image;
    ASSERT_EQ(g_SoundManager.BuildStateImage(&image), S_OK);
    // 123 bytes in total: the two leading groups take 20, the object record runs from 20 to 85,
    // and its modules follow from offset 86.
    ASSERT_EQ(image.size(), 10u + 10 + 66 + 7 + 12 + 18);
    DWORD count = 0;
    std::memcpy(&count, image.data() + 14, 4);
    // Three objects are alive at this point, but the effect and the stopping loop are left out of
    // the count as well as out of the data.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(std::memcmp(image.data() + 20, "OBJC", 4), 0);
    EXPECT_EQ(std::memcmp(image.data() + 86, "OMod", 4), 0);
    EXPECT_EQ(image[90], 100);
    // Saved and loaded into a snapshot, then applied: the same object, suspended until reopened.
    HANDLE file = CreateFileA(Folder().Win("one.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_EQ(g_SoundManager.SaveChunk(file), S_OK);
    // Saving leaves the file position at the end, and loading reads from wherever the position is.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    CSndManager snapshot;
    snapshot.Init(nullptr, false);
    ASSERT_EQ(snapshot.LoadChunk(file, nullptr, nullptr), S_OK);
    CloseHandle(file);
    // The live manager is emptied first, so whatever is found afterwards must have come from the
    // snapshot.
    g_SoundManager.DeleteAllObjects();
    ASSERT_EQ(g_SoundManager.CopyFrom(&snapshot, nullptr, nullptr), S_OK);
    ASSERT_EQ(g_SoundManager.ObjectCount(), 1u);
    CSndObject* back = Object(kSoundBgm, 1);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsLoop() && back->IsPlaying());
    ASSERT_TRUE(back->FindModule(1));
    // Restoring brings back the flags and modules but no running player; the task stays suspended
    // until ReopenAll opens the player and wakes it.
    EXPECT_TRUE(IsTaskSuspended(back->GetTask()));
    ASSERT_EQ(g_SoundManager.ReopenAll(), S_OK);
    EXPECT_FALSE(IsTaskSuspended(back->GetTask()));
    EXPECT_TRUE(back->IsPlayerActive());
    // A one-bit error anywhere in the image is refused before anything is deleted.
    image[30] ^= 1;
    EXPECT_EQ(g_SoundManager.LoadImage(&image, nullptr, nullptr), kHrBadData);
}

TEST_F(SoundControl, ChunksAreCheckedBeforeTheyReplaceAnything) {
    ASSERT_EQ(RequestBgm(1, 1, true, 0, 256), S_OK);
    // Tag and length are right, but zeros stand in for the CRC and the payload, so the loader has
    // to refuse the chunk with music still playing.
    const BYTE broken[32] = {'A', 'd', 'v', 'M', 20, 0, 0, 0, 0, 0};
    HANDLE file = CreateFileA(Folder().Win("broken.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, broken, sizeof broken, &written, nullptr);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    EXPECT_EQ(g_SoundManager.LoadChunk(file, nullptr, nullptr), kHrBadData);
    EXPECT_TRUE(Object(kSoundBgm, 1));  // still there
    // "ASSk" with 11 snapshots.
    BYTE stack[10] = {'A', 'S', 'S', 'k', 11, 0, 0, 0};
    // The header gets a correct CRC, high byte first, so that the refusal can come from the count
    // of 11, one above the depth of 10.
    const WORD crc = Crc16Update(stack, 8, nullptr);
    stack[8] = static_cast<BYTE>(crc >> 8);
    stack[9] = static_cast<BYTE>(crc);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    WriteFile(file, stack, sizeof stack, &written, nullptr);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    EXPECT_EQ(g_SoundStack.Load(file), kHrBadData);
    CloseHandle(file);
}

TEST_F(SoundControl, StackPushFullPopEmptyAndTheirChunk) {
    // Popping an empty stack is reported as a failure and leaves the live sound as it is.
    EXPECT_EQ(g_SoundStack.Pop(1, 0), HRESULT_FROM_WIN32(0x103));
    for (DWORD i = 0; i < kSoundStackDepth; ++i) ASSERT_EQ(g_SoundStack.Push(), S_OK);
    EXPECT_TRUE(g_SoundStack.IsFull());
    // A push onto a full stack fails without displacing the oldest snapshot, as the unchanged
    // count shows.
    EXPECT_EQ(g_SoundStack.Push(), E_FAIL);
    EXPECT_EQ(g_SoundStack.Count(), kSoundStackDepth);
    HANDLE file = CreateFileA(Folder().Win("stack.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_EQ(g_SoundStack.Save(file), S_OK);
    // A 10-byte header, then ten chunks of 32 bytes, the size of a chunk without objects.
    EXPECT_EQ(GetFileSize(file, nullptr), 10u + 10 * 32);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    g_SoundStack.Clear();
    ASSERT_EQ(g_SoundStack.Load(file), S_OK);
    CloseHandle(file);
    EXPECT_EQ(g_SoundStack.Count(), kSoundStackDepth);
}

TEST_F(SoundControl, PopRestoresThePushedBgmAndDropsTheRest) {
    ASSERT_EQ(RequestBgm(1, 1, true, 0, 256), S_OK);
    ASSERT_EQ(g_SoundStack.Push(), S_OK);
    // Stops channel 1 without a fade; the two frames after it let its task notice the stop and
    // remove the object.
    ASSERT_EQ(RequestBgm(0, 1, false, 0, 256), 1);
    Frame(0);
    Frame(16);
    ASSERT_FALSE(Object(kSoundBgm, 1));
    ASSERT_EQ(RequestBgm(1, 2, true, 0, 256), S_OK);
    ASSERT_EQ(RequestSe(1, 1, true, 0, 256), S_OK);
    ASSERT_EQ(RequestVoice(1, 1, 0, true, 0), S_OK);
    // The pushed music returns under a 1000 ms fade and the music now playing gets a fade that
    // stops it, so the two overlap. Effects and voices are cut at once.
    ASSERT_EQ(g_SoundStack.Pop(1, 1000), S_OK);
    EXPECT_TRUE(g_SoundStack.IsEmpty());
    CSndObject* pushed = Object(kSoundBgm, 1);
    CSndObject* other = Object(kSoundBgm, 2);
    ASSERT_TRUE(pushed && other);
    EXPECT_EQ(pushed->GetVolume(), 256);  // fades in from its saved volume
    ASSERT_TRUE(pushed->FindModule(1));
    ASSERT_TRUE(other->FindModule(1));
    EXPECT_TRUE(other->FindModule(1)->StopsOwner());
    EXPECT_FALSE(Object(kSoundSe, 1));
    EXPECT_FALSE(Object(kSoundVoice, 1));
}

TEST_F(SoundControl, PopWithKeepFlagLeavesTheLiveBgmAlone) {
    ASSERT_EQ(RequestBgm(1, 1, true, 0, 256), S_OK);
    ASSERT_EQ(g_SoundStack.Push(), S_OK);
    ASSERT_EQ(RequestBgm(1, 2, true, 0, 256), S_OK);
    // Taken out by hand, so that channel 1 can exist afterwards just because the pop restored it.
    g_SoundManager.RemoveObject(Object(kSoundBgm, 1));
    // 0x11 adds bit 0x10 to the plain pop of the previous test; with it the live music gets no
    // stopping fade.
    ASSERT_EQ(g_SoundStack.Pop(0x11, 500), S_OK);
    ASSERT_TRUE(Object(kSoundBgm, 1));
    ASSERT_TRUE(Object(kSoundBgm, 2));
    EXPECT_FALSE(Object(kSoundBgm, 2)->FindModule(1));
    EXPECT_TRUE(Object(kSoundBgm, 2)->IsPlaying());
}

TEST_F(SoundControl, OneSystemSoundPerFrameWithThreeDuplicates) {
    ASSERT_TRUE(LoadStaticSe());
    for (int i = 0; i < kStaticSeCount; ++i) EXPECT_TRUE(IsStaticSeLoaded(i)) << i;
    EXPECT_FALSE(RequestSystemSe(12));
    EXPECT_TRUE(RequestSystemSe(4));
    // A second request in the same frame is accepted but does not replace the first, so 4 stays
    // pending and 7 is dropped.
    EXPECT_TRUE(RequestSystemSe(7));
    EXPECT_EQ(PendingSystemSe(), 4);
    PlayPendingSystemSe();
    EXPECT_EQ(PendingSystemSe(), -1);
    // With the slot emptied by playing, the same sound can be requested again and now takes it.
    RequestSystemSe(7);
    PlayPendingSystemSe();
    std::vector<short> out;
    tqds::RenderVirtual(441, &out);
    EXPECT_GT(Rms(out, 0), 1000);
    // With the switch off nothing plays and the request is still taken.
    StopStaticSe(-1);
    g_GameSystemInf.SetSystemSeOn(false);
    RequestSystemSe(3);
    PlayPendingSystemSe();
    EXPECT_EQ(PendingSystemSe(), -1);
    out.clear();
    tqds::RenderVirtual(441, &out);
    EXPECT_EQ(Rms(out, 0), 0);
}

TEST_F(SoundControl, BgmIsLoweredWhileAVoiceIsListed) {
    g_GameSystemInf.SetVoiceFadeTime(1000);
    g_GameSystemInf.SetBgmDuckOn(true);
    // The lowered level is 102 / 255 = 0.4 of the normal one: a volume of 200 ends at 80. Halfway
    // through the 1000 ms ramp it is 140, and 500 + 600 ms is capped at the full ramp.
    g_GameSystemInf.SetVolume(4, 102);
    ASSERT_EQ(InitVoicePlaybackFade(), S_OK);
    EXPECT_EQ(ApplyBgmLowering(200), 200);
    ASSERT_TRUE(RegisterVoiceForFade(400012));
    // A voice already listed is refused, so one voice cannot be counted twice and hold the music
    // down after it ends.
    EXPECT_FALSE(RegisterVoiceForFade(400012));
    UpdateVoicePlaybackFade(500);
    EXPECT_EQ(ApplyBgmLowering(200), 140);
    UpdateVoicePlaybackFade(600);
    EXPECT_EQ(ApplyBgmLowering(200), 80);
    ASSERT_EQ(RequestBgm(1, 1, true, 0, 256), S_OK);
    EXPECT_EQ(GetVoiceFadeState(), 3);
    // Stage 1 keeps it lowered although nothing plays; once started and ended it goes.
    UpdateVoicePlaybackFade(100);
    EXPECT_EQ(VoiceFadeCount(), 1u);
    // Stage 2 marks the voice as started. As no such voice is playing, the next update takes it
    // for finished and drops it.
    SetVoiceFadeValue(400012, 2);
    UpdateVoicePlaybackFade(100);
    EXPECT_EQ(VoiceFadeCount(), 0u);
    EXPECT_EQ(GetVoiceFadeState(), 2);
    // A longer ramp keeps the level where it is.
    g_GameSystemInf.SetVoiceFadeTime(2000);
    const DWORD before = VoiceFadePosition();
    // The position is rescaled with the ramp: p of 1000 becomes 2p of 2000, the same fraction, so
    // the volume does not jump. Zero elapsed time keeps the ramp itself from moving.
    UpdateVoicePlaybackFade(0);
    EXPECT_EQ(VoiceFadePosition(), before * 2);
}

TEST_F(SoundControl, CharacterVoicesScaleAndSwitch) {
    g_GameSystemInf.SetCharacterVoiceVolume(4, 128);
    // The id divides by 100000 into character and voice: 400012 is voice 12 of character 4, and
    // 400000001 is voice 1 of character 4000.
    ASSERT_EQ(PlayVoiceById(400012), S_OK);
    CSndObject* v = Object(kSoundVoice, 12);
    ASSERT_TRUE(v);
    // The character's 128 scales the voice volume of 255: 255 * 128 / 255 = 128, and the full 256
    // of the request leaves it there.
    EXPECT_EQ(v->GetAttenuation(), VolumeToAttenuation(255 * 128 / 255 * 256 >> 8));
    g_GameSystemInf.DisableCharacterVoice(5);
    EXPECT_EQ(PlayVoiceById(500001), 1);
    EXPECT_FALSE(Object(kSoundVoice, 1));
    // Characters beyond the table are off and stay off.
    EXPECT_FALSE(g_GameSystemInf.IsCharacterVoiceOn(4000));
    g_GameSystemInf.SetCharacterVoiceOn(4000, true);
    EXPECT_EQ(PlayVoiceById(400000001), 1);
}

TEST_F(SoundControl, AMissingContentMutesItsCategory) {
    CSndObject* o = g_SoundManager.CreateObject(kSoundBgm << 24 | 8, 0, "BGM-8");  // BM0000.bin has two
    ASSERT_TRUE(o);
    o->SetMessageCallback(&CollectMessage, 0);
    o->SetContent(8);
    // Content 8 does not exist in an archive of two. Play answers 1 rather than a failure, and
    // switches the BGM setting off so that later requests do not run into the same problem.
    EXPECT_EQ(o->Play(), 1);
    EXPECT_FALSE(g_GameSystemInf.IsBgmOn());
    EXPECT_TRUE(g_SoundManager.IsTypeMuted(kSoundBgm));
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_NE(g_messages[0].find("BM0000.bin(8)"), std::string::npos);
    // A loop asked for while muted stays, flagged as playing, and starts once unmuted.
    ASSERT_EQ(RequestBgm(1, 1, true, 0, 256), S_OK);
    CSndObject* loop = Object(kSoundBgm, 1);
    ASSERT_TRUE(loop && loop->IsPlaying());
    EXPECT_FALSE(loop->IsPlayerActive());
    // Leaves the loop as the single object that UpdateObjects can start after unmuting.
    g_SoundManager.RemoveObject(o);
    g_GameSystemInf.SetBgmOn(true);
    ASSERT_TRUE(g_SoundManager.UpdateObjects());
    EXPECT_TRUE(loop->IsPlayerActive());
}

TEST(SoundStartUp, WithoutADeviceOneBoxAndEverythingAnswersSilently) {
    InitLog();
    SetMainThread();
    setenv("TQ_NO_AUDIO_DEVICE", "1", 1);
    // Discards boxes shown by earlier tests, so that the count below covers this start-up alone.
    tqwin::TakeShownMessageBoxes();
    // A missing device is no start-up failure: the result is true, and readiness has to be asked
    // for separately.
    EXPECT_TRUE(InitSoundSystem(nullptr));
    EXPECT_FALSE(IsSoundReady());
    EXPECT_EQ(tqwin::TakeShownMessageBoxes().size(), 1u);
    EXPECT_TRUE(LoadStaticSe());
    EXPECT_TRUE(PlayStaticSe(0, 0));
    EXPECT_EQ(PlayPreviewSound(&g_SilentPlayer, "x", 0, 255, false), 0);
    ShutdownSoundSystem();
    // The environment belongs to the whole process; later tests need their device back.
    unsetenv("TQ_NO_AUDIO_DEVICE");
}

TEST(SoundStartUp, SilentLoopPlaysForTheRunAndStopsAtShutdown) {
    InitLog();
    SetMainThread();
    CTempFolder folder;
    WriteArchive(folder.Host("silent.bin"), {Sine(22050, 0.1, 441, 0)});
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", folder.Win().c_str());
    tqds::SetVirtualOutput(true, true);
    EXPECT_TRUE(InitSoundSystem(nullptr));
    ASSERT_TRUE(IsSoundReady());
    EXPECT_TRUE(g_SilentPlayer.IsActive());
    WAVEFORMATEX f{};
    g_PrimaryBuffer->GetFormat(&f, sizeof f, nullptr);
    // 44100 frames of two 16-bit channels: 44100 * 4 = 176400 bytes a second.
    EXPECT_EQ(f.nAvgBytesPerSec, 176400u);
    // One second is ten times the length of the silent content, so a player still active after it
    // must be looping.
    tqds::RenderVirtual(44100);
    EXPECT_TRUE(g_SilentPlayer.IsActive());
    ShutdownSoundSystem();
    EXPECT_FALSE(IsSoundReady());
    EXPECT_FALSE(g_SilentPlayer.IsActive());
    EXPECT_FALSE(tqds::IsOutputOpen());
    EXPECT_TRUE(RequestSystemSe(2));  // stored, never played
    EXPECT_TRUE(PlayPendingSystemSe());  // taken silently: no request is left for the next test
    EXPECT_EQ(PendingSystemSe(), -1);
}

TEST(MixerHandle, LinesOfATypeAreSharedOutOnePerHandle) {
    InitLog();
    tqmm::SDestinationSpec d;
    d.line = {"Speakers", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, true, true};
    d.sources = {{"Wave A", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, true, true},
                 {"Wave B", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, true, true},
                 {"Line In", 0x1002, 2, true, true}};
    // Two wave-out sources for three handles: the first two take a line each and the third finds
    // none left.
    tqmm::SetMixerModel({d});
    CMixerHandy a, b, c;
    ASSERT_TRUE(a.Init(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 0));
    ASSERT_TRUE(b.Init(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 0));
    EXPECT_NE(a.line, b.line);
    // Counts the lines still free, not those present, so it rises to 1 when a is closed.
    EXPECT_EQ(CountMixerLines(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT), 0);
    EXPECT_FALSE(c.Init(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 0));
    EXPECT_EQ(c.initialised, 0u);
    ASSERT_TRUE(a.SetVolume(0x4000));
    DWORD v = 0;
    ASSERT_TRUE(a.GetVolume(&v));
    EXPECT_EQ(v, 0x4000u);
    c.Close();  // not initialised: nothing
    a.Close();
    EXPECT_EQ(CountMixerLines(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT), 1);
    b.Close();
    EXPECT_EQ(tqmm::OpenMixerHandles(), 0);
    // A speaker without controls yields no lines.
    d.line.volume = d.line.mute = false;
    d.sources.clear();
    tqmm::SetMixerModel({d});
    // Failing to find a line must also give back the handle opened for the search, which the next
    // check confirms.
    EXPECT_FALSE(a.Init(0, 0));
    EXPECT_EQ(tqmm::OpenMixerHandles(), 0);
    tqmm::ResetMixerModel();
}

}  // namespace

namespace {
// Counts error-level trace lines that mention OV.cpp; other trouble in the log does not fail the
// test. Atomic, so the count holds whichever thread writes the line.
std::atomic<int> g_streamErrors{0};
int CountStreamErrors(DWORD level, const char* line) {
    if (level == kLogError && std::strstr(line, "OV.cpp")) ++g_streamErrors;
    return 0;
}
}  // namespace

// Turning the BGM off and on again, at every distance from the last refill, reopens a stream
// that plays on without a decoding error and is heard.
TEST_F(SoundControl, BgmSwitchedOffAndOnAgainStreamsOn) {
    ASSERT_EQ(RequestBgm(1, 1, true, 0, 256), S_OK);  // 2.5 s, streamed
    CSndObject* bgm = Object(kSoundBgm, 1);
    ASSERT_TRUE(bgm);
    // The case needs a streamed sound; one held whole in its buffer would have no refills to
    // disturb.
    ASSERT_FALSE(bgm->Player().IsWhole());
    g_streamErrors = 0;
    SetTraceOutputHook(&CountStreamErrors);
    // The periods 23, 3 and 5 vary the time played before the switch and the time spent off. Round
    // 7 plays 80 ms and then renders 20 ms while off; rounds divisible by 3 switch back with no
    // output in between.
    for (DWORD round = 0; round < 60; ++round) {
        tqds::RenderVirtual(441 * (1 + round % 23));
        g_GameSystemInf.SetBgmOn(false);
        g_SoundManager.UpdateObjects();
        if (round % 3) tqds::RenderVirtual(441 * (round % 5));
        Frame(10);
        g_GameSystemInf.SetBgmOn(true);
        g_SoundManager.UpdateObjects();
        Frame(10);
    }
    std::vector<short> out;
    // Three seconds outlast the 2.5 s tone, so the reopened stream also has to pass its loop
    // point.
    tqds::RenderVirtual(44100 * 3, &out);
    SetTraceOutputHook(nullptr);
    EXPECT_EQ(g_streamErrors.load(), 0);
    EXPECT_TRUE(bgm->Player().IsActive());
    EXPECT_GT(Rms(out, 0, 0, 44100 * 3), 5000);
}

TEST(SoundErrorBox, NamesTheKindTheContentAndTheCodeUnderTheFrameworksCaption) {
    tqwin::TakeShownMessageBoxes();
    ShowSoundErrorBox(1, "C:\\game\\HD\\wsv.bin", 43, "音声", 0);
    const auto boxes = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kFrameworkName);
    // The mask 0xF0 leaves the icon bits of the box type and ignores its buttons.
    EXPECT_EQ(boxes[0].type & 0xF0u, static_cast<UINT>(MB_ICONINFORMATION));
    for (const char* part : {"音声", "(1)", "C:\\game\\HD\\wsv.bin", "43"})
        EXPECT_NE(boxes[0].text.find(part), std::string::npos) << part;
}
