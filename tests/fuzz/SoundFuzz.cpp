// The sound formats: the first byte chooses a sound archive (its entry table and the Ogg stream of
// each content, opened by the player on the virtual-time output), an "AdvM" chunk applied to a
// live manager, or an "ASSk" chunk; the rest is the file.
#include <windows.h>

#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFrameHost.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/dx/OV.h"
#include "Platform/dsound/AudioOutput.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/snd/SoundArchiveWriter.h"

namespace {

// Hands the input, minus its selector, to the archive player, the live manager or the sound stack.
// The three share one static SSound, built on first use with a virtual audio output, so the
// manager and stack branches empty what they loaded before the next input. FuzzSeeds uses the same
// instance: it builds an archive of two Ogg streams, saves manager and stack chunks through a
// temporary file, then empties both again.
class CHost final : public CNullTaskFrameHost {
public:
    bool HasDevice() override { return true; }
};

// Declaration order matters: the controller is initialised with the host's address, live with the
// controller's and stack with live's, so each is destroyed before the object it was given.
struct SSound {
    CHost host;
    CTaskController controller;
    AdvSound::CSndManager live;
    AdvSound::CSndManager snapshot;
    AdvSound::CSoundStack stack;
    SSound() {
        SetMainThread();
        g_TaskController = &controller;
        controller.Initialize(&host);
        live.Init(&controller, true);
        snapshot.Init(nullptr, false);
        stack.Init(&live);
        // The virtual output is selected before CreateDirectSound so that the device is created
        // with that choice already made.
        tqds::SetVirtualOutput(true, false);
        CreateDirectSound(nullptr);
    }
};

SSound& Sound() {
    static SSound sound;
    return sound;
}

// Calls f only if the file opens, and closes the handle afterwards, so f must not close it itself.
template <class F>
void WithFile(const std::string& path, F f) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    f(file);
    CloseHandle(file);
}

}  // namespace

void FuzzOne(FuzzInput input) {
    SSound& s = Sound();
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    const FuzzChoice choice = FuzzChoose(input, 3);
    const std::string path = folder.Write("sound.bin", choice.data);
    if (choice.which == 0) {
        // The seed archive has two entries, so index 2 also asks for one past its end.
        for (DWORD index = 0; index < 3; ++index) {
            COV player;
            if (player.OpenFile(path.c_str(), index) == 0) {
                // At most four decode calls, which bounds the time spent on a long stream; a
                // nonzero result ends the loop early.
                for (int i = 0; i < 4 && player.Decode() == 0; ++i) {
                }
            }
            player.Release();
        }
    } else if (choice.which == 1) {
        WithFile(path, [&](HANDLE f) { s.live.LoadChunk(f, nullptr, nullptr); });
        s.live.DeleteAllObjects();
        s.live.ReleasePresets();
    } else {
        WithFile(path, [&](HANDLE f) { s.stack.Load(f); });
        s.stack.Clear();
    }
}

std::vector<FuzzSeed> FuzzSeeds() {
    SSound& s = Sound();
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    std::vector<FuzzSeed> seeds;
    CSoundArchiveWriter archive;
    archive.Add(EncodeOggVorbis(MakeSine(22050, 1, 2205, 441, 8000), 1, 22050), 100, 0);
    archive.Add(EncodeOggVorbis(MakeSine(8000, 2, 800, 300, 8000), 2, 8000));
    seeds.push_back({"archive", FuzzPrefixed(0, archive.Build())});
    auto save = [&](const char* name, std::uint8_t which, auto write) {
        // Writing an empty file is just a way to get its path; CREATE_ALWAYS then truncates it for
        // the real content.
        const std::string path = folder.Write("seed.bin", {});
        HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        write(f);
        // The handle was opened without sharing, so it has to be closed before the file is read
        // back.
        CloseHandle(f);
        seeds.push_back({name, FuzzPrefixed(which, FuzzReadHostFile(folder.Host() / "seed.bin"))});
    };
    save("empty-advm", 1, [&](HANDLE f) { s.snapshot.SaveChunk(f); });
    // A looping object with a fade module, and a preset-free image around it.
    AdvSound::CSndObject* o = s.live.CreateObject(0x00000002, 0, "BGM-2");
    o->SetContent(2);
    o->SetLoop(true);
    AdvSound::CSndModule* fade = s.live.CreateModule(AdvSound::kModuleTypeFade);
    o->AddModule(1, fade);
    save("one-object", 1, [&](HANDLE f) { s.live.SaveChunk(f); });
    // Pushed while the looping object still exists; it is deleted only after the stack has been
    // saved.
    s.stack.Push();
    s.stack.Push();
    save("stack", 2, [&](HANDLE f) { s.stack.Save(f); });
    s.stack.Clear();
    s.live.DeleteAllObjects();
    return seeds;
}
